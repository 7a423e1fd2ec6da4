// Arbitrary terrain files through the parser; a file it accepts must be
// readable at every sample, attribute and water tile it declares, and a
// grid laid over it must set up and answer queries.
#include <vector>

#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_terrain_data.h"
#include "game/render/warmap/map_terrain_query.h"
#include "game/render/warmap/map_terrain_fixture.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr u32 kSlots = 4, kPages = 3;
  static std::vector<u8> storage(CMapTerrainData::StorageBytes(kSlots, kPages));
  CMapTerrainData t;
  if (!t.Allocate(kSlots, kPages, storage.data())) __builtin_trap();
  if (!t.Parse(data, size)) return 0;
  u32 sum = 0;
  // Heights are read up to and including the far edge, since a map of N samples a side has N + 1
  // height records a side; attributes below stop at N - 1.
  for (u32 sz = 0; sz <= t.SamplesZ(); ++sz)
    for (u32 sx = 0; sx <= t.SamplesX(); ++sx) sum += t.Height(sx, sz).heightAndCode;
  for (u32 sz = 0; sz < t.SamplesZ(); ++sz)
    for (u32 sx = 0; sx < t.SamplesX(); ++sx) sum += t.Attribute(sx, sz).flags;
  // A water tile spans 4 samples, so a 32-sample page has 8 tiles a side.
  for (u32 tz = 0; tz < t.PagesZ() * 8; ++tz)
    for (u32 tx = 0; tx < t.PagesX() * 8; ++tx) sum += t.WaterByte(tx, tz);
  // Corner (0, 0) lies on the map border, where parsing replaces the file's normal with a flat
  // one.
  if (t.Height(0, 0).normal[1] != 255) __builtin_trap();

  SMapGridDesc d{};
  d.spacingX = d.spacingZ = 2.5f, d.samplesX = t.SamplesX(), d.samplesZ = t.SamplesZ();
  d.blockSamplesX = d.blockSamplesZ = 32;
  d.terrain = &t;
  CMapBlockGrid grid;
  if (!grid.Initialize(d)) __builtin_trap();
  for (const SMapBlockBounds& b : grid.blocks)
    if (b.minHeight > b.maxHeight) __builtin_trap();
  MapVec hit;
  // At height scale 165 the tallest sample is about 42.2, so this ray starts below that ceiling
  // and is walked from its own origin.
  if (PickTerrain(grid, &hit, {1.0f, 40.0f, 1.0f, 1.0f}, {1.0f, -0.4f, 0.7f, 0.0f})) sum += static_cast<u32>(hit.y);
  // The volatile store keeps the optimiser from dropping the reads above.
  volatile u32 sink = sum;
  (void)sink;
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  ::test::MapTerrainFile a(64, 64);
  a.SetHeight(3, 3, 500, 63);
  a.SetWater(1, 1, 9);
  a.SetStoredPages(3);
  // Slots 1 and 3 share page 1, which fills the four slots and three pages of the fuzz storage
  // exactly.
  a.PageIndex() = {0, 1, 2, 1};
  seeds.push_back(a.Bytes());
  seeds.push_back(::test::MapTerrainFile(32, 32).Bytes());
  return seeds;
}
