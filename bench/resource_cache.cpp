// The part-texture cache's batch bookkeeping: requests, the insertion sort
// and Process with stubbed loads, for 1,000 and 8,868 pending ids in random
// order, beside std::stable_sort of the same requests. The insertion sort
// must stay under 1 ms for 1,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "game/data/resources/resource_loaders.h"

namespace {

// Times the cache's own bookkeeping, with a loader that merely marks an entry as loaded and clears
// it again. RandomIds supplies distinct ids in a repeatable order. The batch benchmark resets the
// cache, requests all ids, sorts and processes them; the sort-only one times just the sorting. A
// std::stable_sort over records made from the same ids serves as the reference.
class CStubLoader final : public CSingleResourceLoaderBase {
 public:
  u32 Load(u32, Entry* out, orgl::CScene*, u32, u32) override {
    out->payload.count = 1;
    out->handle = &m_mark;
    return 1;
  }
  void Unload(u32, Entry* entry) override {
    entry->payload.count = 0;
    entry->handle = nullptr;
  }

 private:
  u32 m_mark = 0;
};

using CStubPartTextureCache = TResourceCache<S_SINGLE_RESOURCE_PAYLOAD, CPartTextureCache::kCapacity, CStubLoader>;

std::vector<u32> RandomIds(u32 count) {
  // Shuffling the whole id range and cutting it off gives distinct ids. The count must not exceed
  // the capacity, or resize would pad with zeros. Seeding with the count repeats the same order on
  // each run.
  std::vector<u32> ids(CPartTextureCache::kCapacity);
  std::iota(ids.begin(), ids.end(), 0u);
  std::mt19937 random(count);
  std::shuffle(ids.begin(), ids.end(), random);
  ids.resize(count);
  return ids;
}

void BM_PartTextureBatch(benchmark::State& state) {
  const std::vector<u32> ids = RandomIds(static_cast<u32>(state.range(0)));
  auto cache = std::make_unique<CStubPartTextureCache>(true);
  for (auto _ : state) {
    cache->Reset(nullptr);
    for (u32 id : ids) (void)cache->Request(id, id & 0xFF, (id & 1) != 0, 0);
    cache->SortPending();
    benchmark::DoNotOptimize(cache->Process(nullptr));
    // Unloading is not part of the batch, so it runs with the clock stopped.
    state.PauseTiming();
    cache->DestroyAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PartTextureSortOnly(benchmark::State& state) {
  const std::vector<u32> ids = RandomIds(static_cast<u32>(state.range(0)));
  auto cache = std::make_unique<CStubPartTextureCache>(true);
  for (auto _ : state) {
    // The requests are made afresh each time because an insertion sort over already sorted entries
    // would take linear time.
    state.PauseTiming();
    cache->Reset(nullptr);
    for (u32 id : ids) (void)cache->Request(id, id & 0xFF, (id & 1) != 0, 0);
    state.ResumeTiming();
    cache->SortPending();
    benchmark::DoNotOptimize(cache->GetPendingId(0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct S_PENDING {
  u32 id, a, b;
  u8 flags;
};

void BM_StdStableSort(benchmark::State& state) {
  const std::vector<u32> ids = RandomIds(static_cast<u32>(state.range(0)));
  std::vector<S_PENDING> source;
  for (u32 id : ids) source.push_back({id, id & 0xFF, 0, static_cast<u8>(id & 1)});
  std::vector<S_PENDING> pending;
  for (auto _ : state) {
    // The sort works in place, so it needs an unsorted copy; the copying is timed with it.
    pending = source;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const S_PENDING& l, const S_PENDING& r) { return l.id < r.id; });
    benchmark::DoNotOptimize(pending.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// An insertion sort of random input moves about n * n / 4 entries: 250,000 for 1,000 ids, but some
// 19.7 million for 8,868.
BENCHMARK(BM_PartTextureBatch)->Arg(1000)->Arg(8868)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartTextureSortOnly)->Arg(1000)->Arg(8868)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdStableSort)->Arg(1000)->Arg(8868)->Unit(benchmark::kMicrosecond);
