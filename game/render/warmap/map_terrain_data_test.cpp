/*
 * Builds small terrain files in memory, loads them into storage of a chosen size and checks what
 * the accessors return. The accepted files cover field decoding, flattened map borders and page
 * slots that share a stored page; the refused ones each break one size, count or page number. The
 * last test covers the arena, which is a global pointer and so has to be cleared before its local
 * backing goes away.
 */
#include "game/render/warmap/map_terrain_data.h"

#include <gtest/gtest.h>

#include "game/render/warmap/map_terrain_fixture.h"

namespace {

TEST(MapTerrainData, ParsesSamplesAttributesAndWater) {
  ::test::MapTerrainFile file(64, 32);
  file.SetHeight(5, 7, 1023, 63);
  file.SetHeight(64, 32, 40, 2);  // last sample of the map
  // Both pages store column x = 32, and the fixture writes both copies, so the check holds
  // whichever one is read.
  file.SetHeight(32, 10, 7, 1);   // shared by both pages
  // The file's flag byte lands three bits up: 0x08 x 8 = 0x40, which is bit 6, the flipped quad.
  file.SetAttribute(33, 1, 0x08, 27, 0xAB);
  file.SetAttribute(2, 3, 0xFF, 4);
  // 64 x 32 samples make 16 x 8 water tiles, so (15, 7) is the last one.
  file.SetWater(15, 7, 1);
  ::test::OwnedMapTerrain t;
  ASSERT_TRUE(t.Load(file.Bytes(), 2, 2));
  const CMapTerrainData& d = t.data;
  EXPECT_EQ(d.PagesX(), 2u);
  EXPECT_EQ(d.PagesZ(), 1u);

  EXPECT_EQ(HeightUnits(d.Height(5, 7)), 1023u);
  EXPECT_EQ(SurfaceCode(d.Height(5, 7)), 63u);
  EXPECT_FLOAT_EQ(d.SampleHeight(5, 7), 1023 * 165 * 0.00025f);
  // One height unit is 165 x 0.00025 = 0.04125 of world height.
  EXPECT_FLOAT_EQ(d.SampleHeight(64, 32), 40 * 0.04125f);
  EXPECT_EQ(SurfaceCode(d.Height(64, 32)), 2u);
  EXPECT_EQ(HeightUnits(d.Height(32, 10)), 7u);
  // (samplesX, samplesZ) is the last record of the last page slot.
  EXPECT_EQ(&d.Height(64, 32) - &d.Height(32, 0), 32 * 33 + 32);

  EXPECT_EQ(d.Attribute(33, 1).flags, kMapFlagFlippedQuad);
  EXPECT_EQ(d.Attribute(33, 1).kind, 27);
  EXPECT_EQ(d.Attribute(33, 1).extra, 0xAB);
  // The file reaches flag bits 3-10 only.
  EXPECT_EQ(d.Attribute(2, 3).flags, 0xFF * 8);
  // Bits 11-15 stay clear, among them the fourth overlay layer's bit (11) and the variant bit
  // (14).
  EXPECT_EQ(d.Attribute(2, 3).flags & 0xF800, 0);

  EXPECT_EQ(d.WaterByte(15, 7), 1);
  EXPECT_EQ(d.WaterByte(14, 7), 0);
  // (1 + 0.075) x 165 x 0.001 = 0.177375.
  EXPECT_FLOAT_EQ(WaterLevelFromByte(1), 0.177375f);
  EXPECT_EQ(WaterLevelFromByte(0), 0.0f);
  EXPECT_FLOAT_EQ(DecodeUnitByte(255), 1.0f);
  EXPECT_FLOAT_EQ(DecodeUnitByte(0), -1.0f);
}

TEST(MapTerrainData, BordersAreFlatAndInteriorKeepsFileNormals) {
  ::test::MapTerrainFile file(32, 64);
  for (u32 sz = 0; sz <= 64; ++sz)
    for (u32 sx = 0; sx <= 32; ++sx)
      file.EditHeight(sx, sz, [](SMapHeightRecord& r) {
        // Values unlike the flat ones, so that an overwritten record and an untouched one can be
        // told apart.
        r.normal[0] = 1, r.normal[1] = 2, r.normal[2] = 3;
        r.tangent[0] = 4, r.tangent[1] = 5, r.tangent[2] = 6;
      });
  ::test::OwnedMapTerrain t;
  ASSERT_TRUE(t.Load(file.Bytes(), 2, 2));
  for (auto [sx, sz] : {std::pair{0u, 0u}, {0u, 40u}, {32u, 7u}, {32u, 64u}, {17u, 0u}, {17u, 64u}, {32u, 32u}}) {
    const SMapHeightRecord& r = t.data.Height(sx, sz);
    // Byte 127 decodes to about -0.004, as near zero as a byte gets, so the flat normal points up
    // +y and the flat tangent along -z.
    EXPECT_EQ(r.normal[0], 127) << sx << "," << sz;
    EXPECT_EQ(r.normal[1], 255);
    EXPECT_EQ(r.normal[2], 127);
    EXPECT_EQ(r.tangent[0], 127);
    EXPECT_EQ(r.tangent[1], 127);
    EXPECT_EQ(r.tangent[2], 0);
  }
  EXPECT_EQ(t.data.Height(1, 1).normal[0], 1);
  // Row 33 is in the second page; the seam between pages at z = 32 is not a map border.
  EXPECT_EQ(t.data.Height(31, 33).tangent[2], 6);
}

TEST(MapTerrainData, SharedPagesServeSeveralSlots) {
  ::test::MapTerrainFile file(64, 32);
  file.SetHeight(3, 4, 99);
  file.PageIndex() = {0, 0};
  file.SetStoredPages(1);
  ::test::OwnedMapTerrain t;
  ASSERT_TRUE(t.Load(file.Bytes(), 2, 1));
  // Sample 35 is column 3 of slot 1, and slot 1 names page 0, so this reads the record written at
  // (3, 4).
  EXPECT_EQ(HeightUnits(t.data.Height(35, 4)), 99u);
}

TEST(MapTerrainData, RefusesShortAndInconsistentFiles) {
  ::test::MapTerrainFile good(64, 32);
  const std::vector<u8> bytes = good.Bytes();
  struct Case {
    const char* what;
    std::vector<u8> file;
    u32 slots, pages;
  };
  std::vector<Case> cases;
  cases.push_back({"header only", std::vector<u8>(bytes.begin(), bytes.begin() + 28), 2, 2});
  cases.push_back({"empty", {}, 2, 2});
  cases.push_back({"one byte short", std::vector<u8>(bytes.begin(), bytes.end() - 1), 2, 2});
  cases.push_back({"more pages than storage", bytes, 2, 1});
  cases.push_back({"more slots than storage", bytes, 1, 2});
  {
    ::test::MapTerrainFile f(64, 32);
    // Two pages are stored, numbered 0 and 1, so 2 is the first number out of range.
    f.PageIndex() = {0, 2};
    cases.push_back({"page number past the stored pages", f.Bytes(), 2, 2});
  }
  // Header words 2 and 3 are the sample counts in x and z.
  for (u32 word : {2u, 3u}) {
    std::vector<u8> f = bytes;
    f[word * 4] = 33;  // not whole pages
    cases.push_back({"partial page", f, 2, 2});
    std::vector<u8> z = bytes;
    std::memset(&z[word * 4], 0, 4);
    cases.push_back({"no samples", z, 2, 2});
  }
  {
    std::vector<u8> f = bytes;
    // Bytes 24-27 hold the stored page count; at 0xFFFFFFFF a file size computed from it in 32
    // bits would wrap.
    f[24] = 0xFF, f[25] = 0xFF, f[26] = 0xFF, f[27] = 0xFF;
    cases.push_back({"huge page count", f, 2, 2});
  }
  for (const Case& c : cases) {
    ::test::OwnedMapTerrain t;
    EXPECT_FALSE(t.Load(c.file, c.slots, c.pages)) << c.what;
    EXPECT_FALSE(t.data.IsReady()) << c.what;
  }
}

TEST(MapTerrainData, ArenaHandsOutUntilFull) {
  // Ten spare bytes are too few for the second request, which needs 27,144 + 2 + 64.
  std::vector<u8> memory(CMapTerrainData::StorageBytes(2, 2) + 10);
  SMapTerrainArena arena{memory.data(), 0, memory.size()};
  SetMapTerrainArena(&arena);
  CMapTerrainData a, b;
  EXPECT_TRUE(a.Allocate(2, 2, nullptr));
  EXPECT_EQ(arena.used, CMapTerrainData::StorageBytes(2, 2));
  EXPECT_EQ(CMapTerrainData::StorageBytes(2, 2), 2u * 27144 + 2 * 2 + 2 * 64);
  EXPECT_FALSE(b.Allocate(1, 1, nullptr));
  // A refused request takes nothing from the arena.
  EXPECT_EQ(arena.used, CMapTerrainData::StorageBytes(2, 2));
  // The arena is a local, so the global pointer must not outlive this test; with none set,
  // allocation fails as well.
  SetMapTerrainArena(nullptr);
  EXPECT_FALSE(b.Allocate(1, 1, nullptr));
  // The scene's sizes for its two grids.
  EXPECT_EQ(CMapTerrainData::StorageBytes(1152, 491), 13403736u);
  // 126 x 27,144 bytes of pages plus 216 x 66 bytes of page numbers and water.
  EXPECT_EQ(CMapTerrainData::StorageBytes(216, 126), 3434400u);
}

}  // namespace
