// Storing and loading the 2.5 MB save block (sums, staging, take-over) and
// the byte sum alone.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/save_block.h"

namespace {

struct S_CAMPAIGN {
  S_CAMPAIGN() {
    AddCampaignGameData(env.source);
    // Loading comes before set-up, and the short circuit skips set-up when loading fails. The
    // source must already hold the campaign data.
    if (!LoadGameDataTables() || !SetupGameDataTables()) std::abort();
    block.resize(save_block::kSize);
  }
  CGameDataTestEnvironment env;
  std::vector<u8> block;
};

void BM_StoreSaveBlock(benchmark::State& state) {
  S_CAMPAIGN campaign;
  // Every iteration overwrites the same buffer, so its allocation stays out of the timing.
  for (auto _ : state) benchmark::DoNotOptimize(StoreSaveBlock(campaign.block.data(), campaign.block.size()));
  state.SetBytesProcessed(state.iterations() * save_block::kSize);
}

void BM_LoadSaveBlock(benchmark::State& state) {
  S_CAMPAIGN campaign;
  // The load needs a block with valid contents, so one is stored before timing starts; only a
  // return of exactly 1 counts as accepted.
  StoreSaveBlock(campaign.block.data(), campaign.block.size());
  for (auto _ : state) {
    if (LoadSaveBlock(campaign.block.data(), campaign.block.size()) != 1) state.SkipWithError("refused");
  }
  state.SetBytesProcessed(state.iterations() * save_block::kSize);
}

void BM_ByteSum32(benchmark::State& state) {
  std::vector<u8> bytes(save_block::kSize, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(ByteSum32(bytes.data(), bytes.size()));
  // The rate counts one pass over the whole block per iteration.
  state.SetBytesProcessed(state.iterations() * save_block::kSize);
}

}  // namespace

BENCHMARK(BM_StoreSaveBlock);
BENCHMARK(BM_LoadSaveBlock);
BENCHMARK(BM_ByteSum32);
