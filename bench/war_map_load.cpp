// The war map's terrain load of one boot: both grids' files parsed and each
// block grid set up (atlas tables, every sample's pattern codes, every
// block's bounds and flags), as the scene builds them. Flat: the fixture
// folder's grids (flat, every page slot on one stored page), the load every
// road that reaches the war map does. Varied: grid 0 over stored pages of
// its own, with patches of pattern kinds, heights and
// surface codes that change from sample to sample, and water in some tiles,
// so that samples blend up to three overlay layers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_terrain_data.h"
#include "tools/fixtures/war_map_folder.h"

namespace {

using talv::fixtures::kWarMapGridSamples;

// Page slots and stored pages the scene gives each grid's storage.
constexpr u32 kSlots[2] = {1152, 216};
constexpr u32 kPages[2] = {491, 126};

std::vector<u8> VariedTerrain(u32 samplesX, u32 samplesZ, u32 pages) {
  const u32 pagesX = samplesX / 32, slots = pagesX * (samplesZ / 32);
  std::vector<u8> out(28, 0);
  const u32 header[7] = {0x4D415054u, 1, samplesX, samplesZ, 0, 0, pages};
  std::memcpy(out.data(), header, sizeof header);
  u32 seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (u32 p = 0; p < pages; ++p) {
    for (u32 i = 0; i < 33 * 33; ++i) {
      const u32 r = next() >> 8;
      const u16 heightAndCode = static_cast<u16>((r & 0x3FF) | (((r >> 10) % 64) << 10));
      const u8 record[8] = {static_cast<u8>(heightAndCode), static_cast<u8>(heightAndCode >> 8), 127, 255, 127, 255, 127, 127};
      out.insert(out.end(), record, record + 8);
    }
    // Kinds in 4 x 4-sample patches.
    for (u32 i = 0; i < 1024; ++i) {
      const u32 patch = ((i / 32) / 4) * 8 + (i % 32) / 4 + p * 7;
      const u8 triplet[3] = {0, static_cast<u8>((patch * 11) % 28), 0};
      out.insert(out.end(), triplet, triplet + 3);
    }
  }
  for (u32 s = 0; s < slots; ++s) {
    const u16 page = static_cast<u16>(s % pages);
    out.insert(out.end(), reinterpret_cast<const u8*>(&page), reinterpret_cast<const u8*>(&page) + 2);
  }
  for (u32 i = 0; i < slots * 64; ++i) out.push_back(i % 7 == 0 ? static_cast<u8>(20 + i % 3) : 0);
  return out;
}

struct GridLoad {
  std::vector<u8> file;
  std::vector<u8> storage;
  CMapTerrainData terrain;
  std::vector<u16> blockTextures;
  CMapBlockGrid grid;
  u32 index;

  GridLoad(u32 g, std::vector<u8> bytes) : file(std::move(bytes)), index(g) {
    storage.assign(CMapTerrainData::StorageBytes(kSlots[g], kPages[g]), 0);
    if (!terrain.Allocate(kSlots[g], kPages[g], storage.data())) std::abort();
    blockTextures.assign((kWarMapGridSamples[g][0] / 32) * (kWarMapGridSamples[g][1] / 32), 1);
  }
  void Load() {
    if (!terrain.Parse(file.data(), file.size())) std::abort();
    if (!grid.Initialize(MakeMapGridDesc(index, &terrain, blockTextures.data()))) std::abort();
  }
};

void BM_WarMapTerrainLoadFixtureGrids(benchmark::State& state) {
  SetMapGridConstants();
  GridLoad grids[2] = {
      {0, talv::fixtures::FlatWarMapTerrain(kWarMapGridSamples[0][0], kWarMapGridSamples[0][1])},
      {1, talv::fixtures::FlatWarMapTerrain(kWarMapGridSamples[1][0], kWarMapGridSamples[1][1])}};
  for (auto _ : state) {
    for (GridLoad& g : grids) g.Load();
    benchmark::DoNotOptimize(grids[0].grid.Block(0, 0).flags);
  }
  state.SetItemsProcessed(state.iterations() * (kWarMapGridSamples[0][0] * kWarMapGridSamples[0][1] +
                                                kWarMapGridSamples[1][0] * kWarMapGridSamples[1][1]));
}
BENCHMARK(BM_WarMapTerrainLoadFixtureGrids)->Unit(benchmark::kMillisecond);

void BM_WarMapTerrainLoadVariedGrid0(benchmark::State& state) {
  SetMapGridConstants();
  GridLoad grid(0, VariedTerrain(kWarMapGridSamples[0][0], kWarMapGridSamples[0][1], kPages[0]));
  for (auto _ : state) {
    grid.Load();
    benchmark::DoNotOptimize(grid.grid.Block(0, 0).flags);
  }
  state.SetItemsProcessed(state.iterations() * kWarMapGridSamples[0][0] * kWarMapGridSamples[0][1]);
}
BENCHMARK(BM_WarMapTerrainLoadVariedGrid0)->Unit(benchmark::kMillisecond);

}  // namespace
