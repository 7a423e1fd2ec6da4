/*
 * Writes layout files in memory with the fixture writer, loads them and checks what the layout's
 * getters return. A file is a 64-byte head followed by the chunk, so chunk offset n lies at file
 * byte 64 + n, and the tests patch single words by that rule. Damage to the heads or the length
 * makes the load return null, while damage to offsets and counts deeper in the chunk still loads
 * and shows up as a missing record or shape. Loaded layouts come from the fixture's heap, except
 * in the test of the null allocator, and must be released before the test ends, because the
 * fixture expects an empty heap.
 */
#include "game/audio/slod_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/test_system.h"
#include "sound/engine_sound.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/slod_file.h"

namespace {

using namespace talv::fixtures;

// Each test gets a new fixture and so a fresh 4 MiB heap, and nothing one test allocates can
// disturb the count of another.
class SlodDataTest : public ::testing::Test {
 protected:
  SlodDataTest() : m_memory(4 << 20) { m_heap.Initialize(m_memory.data(), m_memory.size(), 4, 4, 16); }
  // Runs after the test body while the heap still exists. A test that an ASSERT cuts short before
  // its release fails here as well, so look at the first failure.
  ~SlodDataTest() override { EXPECT_EQ(m_heap.GetUsedSize(), 0u) << "a layout kept memory"; }

  // Gives the caller the only reference, or null for a refused file. The stream ends with this
  // call and some callers pass a temporary file, so the layout must not depend on either
  // afterwards.
  CSlodData* Load(const std::vector<u8>& file) {
    orgl::CByteArrayInputStream stream;
    stream.Open(file.data(), 0, file.size());
    return LoadSlodData(&stream, &m_heap);
  }

  // Declared before the heap that lives in it: members are destroyed in reverse order, so the
  // buffer outlasts the heap.
  std::vector<u8> m_memory;
  orgl::CMemoryAllocator m_heap;
};

// At namespace scope because the checks in the corruption table are plain function pointers, made
// from lambdas that cannot capture a local. Tests that declare their own shape hide this one.
S_SLOD_SHAPE g_shape;
S_SLOD_SHAPE* const shape = &g_shape;

// The expectations of the tests below repeat these values, and the patched offsets depend on how
// many points, vertices and triangles there are. A change here has to be followed there.
SlodLayout FullLayout() {
  SlodLayout l;
  l.bankCount = 3;
  l.presets.resize(2);
  l.presets[1][0] = 0xAB;
  l.defaultPreset = 1;
  l.slotDefaults = {{0, 5}, {-1, -1}, {2, 300}};
  SlodEmitter point;
  point.flags = kSlodEmitterOwnDistances;
  point.bank = 2;
  point.wave = 7;
  point.volume = 0.5f;
  point.repeatMin = 100;
  point.repeatSpan = 50;
  point.shape = SlodPointShape({1, 2, 3, 1});
  SlodEmitter line;
  line.kind = eSLOD_SHAPE_LINE_SET;
  // Two segments over points 0 to 2, which makes 3 the first index that names a missing point.
  line.shape = SlodLineSetShape({{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 0, 10, 1}}, {{0, 1}, {1, 2}});
  SlodEmitter prism;
  prism.kind = eSLOD_SHAPE_PRISM;
  prism.flags = kSlodEmitterQuaternion;
  // A 4 by 4 square cut into two triangles, over a grid of two cells by one. The first cell lists
  // triangles 0 and 1, the second only triangle 0.
  prism.shape = SlodPrismShape({5, 0, 5}, {0, 0, 0, 1}, {4, 2, 4}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
                               {{0, 1, 2}, {0, 2, 3}}, 2, 1, {{0, 1}, {0}}, kSlodEmitterShapeStart);
  l.emitters = {point, line, prism};
  SlodArea box;
  box.group = 1;
  box.flags = kSlodAreaInside;
  box.kind = 0;
  box.priority = 2;
  box.role = 1;
  // The second one-shot is left at its defaults, and its wave index reads back as 0xFFFFFFFF.
  box.oneShots = {{4, 3, 2, 9, 10}, {}};
  box.shape = SlodBoxShape({1, 1, 1}, {0.1f, 0.2f, 0.3f}, {2, 2, 2});
  SlodArea sheet;
  sheet.kind = 1;
  sheet.shape = SlodSheetShape({{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 1, 1}}, 0.25f);
  l.areas = {box, sheet};
  SlodZone zone;
  zone.kind = eSLOD_SHAPE_BOX;
  zone.falloff = 20;
  zone.items = {{kSlodItemFalloff, 1, 4, 0.5f, 100, 200}, {kSlodItemAttenuator, 2, 0, 0.25f, 0, 0}};
  zone.shape = SlodBoxShape({0, 0, 0}, {}, {8, 8, 8});
  l.zones = {zone};
  l.hasIndexLists = true;
  // In binary 1101. It reads back as 5, or 0101, so the bit worth 8 does not reach the caller.
  l.indexFlags = 0x0D;
  l.indexLists = {{{1, 2, -1, 0}, {-1, 0, 0, 0}, {3, 4, 5, 6}}};
  l.hasStreams = true;
  l.streamSources = 5;
  l.streamChannels = {{2, 0.75f, 300}, {-1, 1, 0}};
  return l;
}

TEST_F(SlodDataTest, WrittenLayoutReadsBack) {
  const std::vector<u8> file = MakeSlodFile(FullLayout());
  CSlodData* d = Load(file);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetRefCount(), 1u);
  // The size is that of the chunk alone, without the 64 bytes of the file's head.
  EXPECT_EQ(d->GetSize(), static_cast<i64>(file.size() - 64));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d->GetImage()) % 64, 0u);
  EXPECT_EQ(d->GetBankCount(), 3);
  EXPECT_EQ(d->GetDefaultPreset(), 1);
  ASSERT_NE(d->GetPreset(1), nullptr);
  EXPECT_EQ(d->GetPreset(1)->bytes[0], 0xAB);

  ASSERT_NE(d->GetSlotDefault(2), nullptr);
  EXPECT_EQ(d->GetSlotDefault(2)->bankIndex, 2);
  EXPECT_EQ(d->GetSlotDefault(2)->waveIndex, 300);

  ASSERT_EQ(d->GetEmitterCount(), 3);
  const S_SLOD_EMITTER* e = d->GetEmitter(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->flags, kSlodEmitterOwnDistances);
  EXPECT_EQ(e->bankIndex, 2);
  EXPECT_EQ(e->waveIndex, 7);
  EXPECT_FLOAT_EQ(e->volume, 0.5f);
  EXPECT_EQ(e->repeatMinMs, 100);
  EXPECT_EQ(e->repeatSpanMs, 50);

  S_SLOD_SHAPE shape;
  ASSERT_TRUE(d->GetEmitterShape(0, &shape));
  EXPECT_EQ(shape.kind, eSLOD_SHAPE_POINT);
  EXPECT_FLOAT_EQ(shape.point->z, 3);
  ASSERT_TRUE(d->GetEmitterShape(1, &shape));
  EXPECT_EQ(shape.kind, eSLOD_SHAPE_LINE_SET);
  EXPECT_EQ(shape.pointCount, 3u);
  ASSERT_EQ(shape.segmentCount, 2u);
  EXPECT_EQ(shape.segments[1].b, 2);
  EXPECT_FLOAT_EQ(shape.points[2].z, 10);
  ASSERT_TRUE(d->GetEmitterShape(2, &shape));
  EXPECT_EQ(shape.kind, eSLOD_SHAPE_PRISM);
  // This comes from the emitter's quaternion flag. The box area further down has no such flag, and
  // its rotation is read as three numbers instead.
  EXPECT_TRUE(shape.quaternion);
  EXPECT_EQ(shape.vertexCount, 4u);
  EXPECT_FLOAT_EQ(shape.vertices[2].z, 4);
  EXPECT_EQ(shape.triangles[1].v[2], 3);
  EXPECT_EQ(shape.CellEntry(0, 0, 0), 0);
  EXPECT_EQ(shape.CellEntry(0, 0, 1), 1);
  // The cell holds two entries, so the third reads as the negative end mark.
  EXPECT_LT(shape.CellEntry(0, 0, 2), 0);
  // Entries are four bytes wide, so this index times four is 2 to the power 32. In 32-bit
  // arithmetic it would wrap to 0 and give the valid first entry again.
  EXPECT_LT(shape.CellEntry(0, 0, 1u << 30), 0) << "past the chunk";
  EXPECT_EQ(shape.CellEntry(1, 0, 0), 0);
  // The grid has columns 0 and 1, so column 2 is the first one outside it.
  EXPECT_LT(shape.CellEntry(2, 0, 0), 0);

  ASSERT_EQ(d->GetAreaCount(), 2);
  const S_SLOD_AREA* a = d->GetArea(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->oneShotGroup, 1);
  EXPECT_EQ(a->role, 1);
  ASSERT_TRUE(d->GetAreaShape(0, &shape));
  EXPECT_EQ(shape.kind, eSLOD_SHAPE_BOX);
  EXPECT_FALSE(shape.quaternion);
  EXPECT_FLOAT_EQ(shape.rotation->y, 0.2f);
  EXPECT_FLOAT_EQ(shape.size->x, 2);
  ASSERT_TRUE(d->GetAreaShape(1, &shape));
  EXPECT_EQ(shape.kind, eSLOD_SHAPE_SHEET);
  EXPECT_FLOAT_EQ(shape.thickness, 0.25f);

  // Starts at a value neither call should give, so the first check fails if the getter leaves the
  // count alone. The second call must then bring it from 2 down to 0.
  u32 count = 99;
  const S_SLOD_ONE_SHOT* shots = d->GetAreaOneShots(0, &count);
  ASSERT_NE(shots, nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(shots[0].waveIndex, 4u);
  EXPECT_EQ(shots[0].maxSeconds, 9u);
  EXPECT_EQ(shots[1].waveIndex, 0xFFFFFFFFu);
  EXPECT_EQ(d->GetAreaOneShots(1, &count), nullptr);
  EXPECT_EQ(count, 0u);

  ASSERT_EQ(d->GetZoneCount(), 1);
  ASSERT_TRUE(d->GetZoneShape(0, &shape));
  EXPECT_FLOAT_EQ(shape.size->y, 8);
  const S_SLOD_ZONE_ITEM* item = d->GetZoneItem(0, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->flags, kSlodItemAttenuator);
  EXPECT_EQ(item->channel, 2);
  EXPECT_EQ(d->GetZoneItem(0, 0)->source, 4);
  EXPECT_EQ(d->GetZoneItem(0, 0)->fadeOutMs, 200u);
  EXPECT_EQ(d->GetZoneItem(0, 2), nullptr);

  u8 flags = 0;
  i32 list[4] = {};
  ASSERT_TRUE(d->GetIndexList(2, &flags, &list));
  // The flags belong to the whole block, not to list 2. There are three lists, so index 3 is
  // refused.
  EXPECT_EQ(flags, 5);
  EXPECT_EQ(list[3], 6);
  EXPECT_FALSE(d->GetIndexList(3, &flags, &list));

  EXPECT_EQ(d->GetStreamSourceCount(), 5);
  ASSERT_EQ(d->GetStreamChannelCount(), 2);
  EXPECT_EQ(d->GetStreamChannel(0)->defaultSource, 2);
  EXPECT_EQ(d->GetStreamChannel(0)->defaultFadeMs, 300u);
  EXPECT_EQ(d->GetStreamChannel(2), nullptr);
  orgl::ReleaseOwnedResource(d);
}

// Takes the nearest wrong indices, -1 and the count itself, where a signed compare or an
// off-by-one would slip.
TEST_F(SlodDataTest, IndicesOutsideTheTablesGiveNull) {
  CSlodData* d = Load(MakeSlodFile(FullLayout()));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetArea(-1), nullptr);
  EXPECT_EQ(d->GetArea(d->GetAreaCount()), nullptr);
  EXPECT_EQ(d->GetEmitter(3), nullptr);
  EXPECT_EQ(d->GetZone(1), nullptr);
  EXPECT_EQ(d->GetPreset(2), nullptr);
  EXPECT_EQ(d->GetSlotDefault(-1), nullptr);
  EXPECT_EQ(d->GetSlotDefault(3), nullptr);
  S_SLOD_SHAPE shape;
  EXPECT_FALSE(d->GetAreaShape(2, &shape));
  orgl::ReleaseOwnedResource(d);

  // A layout that was never loaded has no image, and its getters must still answer. It lives on
  // the stack and so is not released.
  CSlodData empty;
  EXPECT_EQ(empty.GetArea(0), nullptr);
  EXPECT_EQ(empty.GetStreamChannelCount(), 0);
}

// One area and nothing else. The missing stream and index blocks must read as empty and must not
// make the load fail.
TEST_F(SlodDataTest, OptionalBlocksMayBeAbsent) {
  SlodLayout l;
  l.areas.resize(1);
  l.areas[0].shape = SlodBoxShape({}, {}, {1, 1, 1});
  CSlodData* d = Load(MakeSlodFile(l));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetStreamSourceCount(), 0);
  EXPECT_EQ(d->GetStreamChannelCount(), 0);
  EXPECT_EQ(d->GetStreamChannel(0), nullptr);
  // With no index block the call fails before it needs its outputs, so null pointers are accepted
  // here.
  EXPECT_FALSE(d->GetIndexList(0, nullptr, nullptr));
  u32 count = 7;
  EXPECT_EQ(d->GetAreaOneShots(0, &count), nullptr);
  orgl::ReleaseOwnedResource(d);
}

TEST_F(SlodDataTest, AnAreaWithoutOneShotCountHasNoPair) {
  SlodLayout l = FullLayout();
  std::vector<u8> file = MakeSlodFile(l);
  CSlodData* d = Load(file);
  ASSERT_NE(d, nullptr);
  // The record's distance from the image start, plus the file's head, gives its place in the file.
  // It must be worked out before the release, since both pointers belong to the layout, and it
  // holds for later loads because only the count word changes.
  const size_t area = 64 + (reinterpret_cast<const u8*>(d->GetArea(0)) - d->GetImage());
  orgl::ReleaseOwnedResource(d);

  // Byte 40 of an area record holds its one-shot count. At 0 the pair counts as absent, although
  // its data is still in the file.
  PutAt<u32>(&file, area + 40, 0);
  d = Load(file);
  ASSERT_NE(d, nullptr);
  u32 count = 1;
  EXPECT_EQ(d->GetAreaOneShots(0, &count), nullptr);
  EXPECT_EQ(count, 0u);
  orgl::ReleaseOwnedResource(d);

  // A count past the pair reads the pair only.
  PutAt<u32>(&file, area + 40, 1000);
  d = Load(file);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->GetAreaOneShots(0, &count), nullptr);
  EXPECT_EQ(count, 2u);
  orgl::ReleaseOwnedResource(d);
}

TEST_F(SlodDataTest, HeaderChecks) {
  struct Case {
    const char* what;
    size_t at;  // file offset
    u32 value;
    bool loads;
  };
  // The true chunk size, from which the size cases step up by one or down by 100.
  const u32 chunk = static_cast<u32>(MakeSlodFile(FullLayout()).size() - 64);
  // The version word has the major number in its upper half and the minor in its lower: 0x00040302
  // is 4 and 770. Major 4 with minor 770 or more loads. The chunk's size word may be smaller than
  // what the file holds, but not larger. The total at file byte 8 includes the head, so 64 + 15
  // leaves a chunk of 15 bytes.
  const Case cases[] = {
      {"minor 769", 64 + kSlodChunkVersion, 0x00040301, false},
      {"minor 770", 64 + kSlodChunkVersion, 0x00040302, true},
      {"minor 65535", 64 + kSlodChunkVersion, 0x0004FFFF, true},
      {"major 5", 64 + kSlodChunkVersion, 0x0005FFFF, false},
      {"major 3", 64 + kSlodChunkVersion, 0x00030302, false},
      {"chunk size too large", 64 + kSlodChunkSize, chunk + 1, false},
      {"chunk size smaller", 64 + kSlodChunkSize, chunk - 100, true},
      {"reserved word", 64 + kSlodChunkReserved, 1, false},
      {"file magic", 0, 0x534C4F5E, false},
      {"file version", 4, 0x31303030, false},
      {"chunk magic", 64, 0x444F4C54, false},
      {"total size below the head", 8, 63, false},
      {"empty chunk", 8, 64, false},
      {"chunk shorter than its own head", 8, 64 + 15, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one patch never adds to another.
    std::vector<u8> file = MakeSlodFile(FullLayout());
    PutAt(&file, c.at, c.value);
    CSlodData* d = Load(file);
    EXPECT_EQ(d != nullptr, c.loads) << c.what;
    if (d) {
      EXPECT_EQ(d->GetSize(), static_cast<i64>(chunk)) << "the whole remainder is read: " << c.what;
      orgl::ReleaseOwnedResource(d);
    }
  }
}

TEST_F(SlodDataTest, TruncatedFilesAreRefused) {
  const std::vector<u8> file = MakeSlodFile(FullLayout());
  // The sizes sit on the edges: 63 is one byte short of the head, 64 is a head without a chunk,
  // 100 cuts into the chunk and the last lacks a single byte of the file.
  for (size_t size : {size_t{0}, size_t{10}, size_t{63}, size_t{64}, size_t{100}, file.size() - 1}) {
    const std::vector<u8> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(Load(cut), nullptr) << size;
  }
  EXPECT_EQ(LoadSlodData(nullptr, &m_heap), nullptr);
}

TEST_F(SlodDataTest, NullAllocatorIsTheSystems) {
  const std::vector<u8> file = MakeSlodFile(FullLayout());
  // Must exist before the load, because that is where a null allocator is looked up. It is
  // destroyed at the end of the test, after the layout has gone back to its heap.
  orgl::test::CTestSystem system;
  ASSERT_NE(system.Get(), nullptr);
  orgl::IMemoryAllocator* heap = system.Get()->GetAllocator();
  // The system's heap may already hold other sound memory, so the test compares with this figure
  // and not with zero.
  const u64 before = heap->GetUsedSizeByTag(orgl::kAllocTagSound);
  orgl::CByteArrayInputStream stream;
  stream.Open(file.data(), 0, file.size());
  CSlodData* d = LoadSlodData(&stream, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_allocator, heap);
  EXPECT_GT(heap->GetUsedSizeByTag(orgl::kAllocTagSound), before);
  orgl::ReleaseOwnedResource(d);
  EXPECT_EQ(heap->GetUsedSizeByTag(orgl::kAllocTagSound), before);
}

// Offsets that point outside the chunk, counts that overrun it and indices
// that name missing points: the record or its shape reads as missing.
TEST_F(SlodDataTest, CorruptOffsetsAndShapesReadAsMissing) {
  const std::vector<u8> good = MakeSlodFile(FullLayout());
  CSlodData* d = Load(good);
  ASSERT_NE(d, nullptr);
  // Captures the layout by reference and so works only until the release below. The offsets it
  // returns stay right for every later load of the same bytes.
  auto fileAt = [&](const void* p) { return 64 + static_cast<size_t>(static_cast<const u8*>(p) - d->GetImage()); };
  const size_t point = fileAt(d->GetEmitter(0)), line = fileAt(d->GetEmitter(1)), prism = fileAt(d->GetEmitter(2));
  const size_t zone = fileAt(d->GetZone(0)), sheet = fileAt(d->GetArea(1));
  const u32 size = static_cast<u32>(d->GetSize());
  // The header gives the table's chunk offset, so this is the file place of the table's first
  // entry, which holds the offset of zone 0.
  const size_t zoneEntry = 64 + static_cast<u32>(d->HeaderInt(kSlodChunkZoneTable));
  orgl::ReleaseOwnedResource(d);

  struct Case {
    const char* what;
    size_t at;
    u32 value;
    // True while the record or shape still reads correctly. A null pointer or a failed shape query
    // gives false.
    bool (*stillGood)(const CSlodData*);
  };
  // An emitter's shape starts 64 bytes after its record. A line set has its point count there, its
  // segment count 4 bytes on and its points from byte 16: three points of 16 bytes, then segments
  // of two 4-byte indices. A prism has a 64-byte head with counts at 48, 52 and 56, then 32 bytes
  // of vertices, 24 of triangles, one 4-byte offset per cell and the cell lists. The overrun case
  // asks for 2 times 0x40000000 cells of four bytes, a product that is 0 in 32 bits.
  const Case cases[] = {
      {"emitter table past the end", 64 + kSlodChunkEmitterTable, size - 2,
       [](const CSlodData* x) { return x->GetEmitter(0) != nullptr; }},
      {"area table huge", 64 + kSlodChunkAreaTable, 0xFFFFFFF0,
       [](const CSlodData* x) { return x->GetArea(0) != nullptr; }},
      {"record running past the end", zoneEntry, size - 40,
       [](const CSlodData* x) { return x->GetZone(0) != nullptr; }},
      {"emitter kind 5", point + 12, 5, [](const CSlodData* x) { return x->GetEmitterShape(0, shape); }},
      {"line point count huge", line + 64, 0x7FFFFFFF, [](const CSlodData* x) { return x->GetEmitterShape(1, shape); }},
      {"line segments 0", line + 68, 0, [](const CSlodData* x) { return x->GetEmitterShape(1, shape); }},
      {"line segment names a missing point", line + 64 + 16 + 48 + 4, 3,
       [](const CSlodData* x) { return x->GetEmitterShape(1, shape); }},
      {"sheet of two points", sheet + 64, 2, [](const CSlodData* x) { return x->GetAreaShape(1, shape); }},
      {"prism vertex count 2", prism + 64 + 48, 2, [](const CSlodData* x) { return x->GetEmitterShape(2, shape); }},
      {"prism no cells", prism + 64 + 52, 0, [](const CSlodData* x) { return x->GetEmitterShape(2, shape); }},
      {"prism cells overrun", prism + 64 + 56, 0x40000000,
       [](const CSlodData* x) { return x->GetEmitterShape(2, shape); }},
      {"prism triangle names a missing vertex", prism + 64 + 64 + 32, 4,
       [](const CSlodData* x) { return x->GetEmitterShape(2, shape); }},
      {"prism cell list outside", prism + 64 + 64 + 32 + 24, 0xFFFFFF00,
       [](const CSlodData* x) { return x->GetEmitterShape(2, shape) && shape->CellEntry(0, 0, 0) == 0; }},
      {"prism cell list names a missing triangle", prism + 64 + 64 + 32 + 24 + 8 + 4, 2,
       [](const CSlodData* x) { return x->GetEmitterShape(2, shape) && shape->CellEntry(0, 0, 1) == 1; }},
      {"zone items outside", zone + 24, 0x7FFFFFF0, [](const CSlodData* x) { return x->GetZoneItem(0, 0) != nullptr; }},
  };
  for (const Case& c : cases) {
    d = Load(good);
    ASSERT_NE(d, nullptr);
    // Shows that the check passes on the unpatched file, so a false result below can only come
    // from the patched word.
    EXPECT_TRUE(c.stillGood(d)) << "baseline " << c.what;
    orgl::ReleaseOwnedResource(d);
    std::vector<u8> file = good;
    PutAt(&file, c.at, c.value);
    d = Load(file);
    // The load itself must still succeed, as these faults are found when the record or shape is
    // asked for.
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_FALSE(c.stillGood(d)) << c.what;
    orgl::ReleaseOwnedResource(d);
  }
}

}  // namespace
