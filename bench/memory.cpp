// Alloc/free pairs on the engine heaps against glibc malloc, in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/memory.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kInfo{45, 0};
constexpr int kLive = 64;

u64 SizeAt(int i) { return 16 + static_cast<u64>((i * 37) % 480); }

template <typename Heap>
void Churn(benchmark::State& state, Heap& heap) {
  void* slots[kLive] = {};
  int i = 0;
  for (auto _ : state) {
    int k = i % kLive;
    if (slots[k]) heap.Free(slots[k]);
    slots[k] = heap.Alloc(SizeAt(i), &kInfo);
    benchmark::DoNotOptimize(slots[k]);
    ++i;
  }
  for (void* p : slots) heap.Free(p);
  state.SetItemsProcessed(state.iterations());
}

struct Region {
  explicit Region(u64 size) : memory(size) {}
  std::vector<u8> memory;
};

void BM_CMemoryAllocator(benchmark::State& state) {
  Region r(64 << 20);
  orgl::CMemoryAllocator heap;
  heap.Initialize(r.memory.data(), r.memory.size(), 4, 4, 16);
  Churn(state, heap);
}
BENCHMARK(BM_CMemoryAllocator);

// One heap shared by every thread of the run, as the game's heaps are.
struct SharedHeap {
  SharedHeap() : region(256 << 20) { heap.Initialize(region.memory.data(), region.memory.size(), 4, 4, 16); }
  Region region;
  orgl::CSafeMemoryAllocator heap;
};
// Made at its first run, not when the binary starts: every benchmark source
// shares the binary.
SharedHeap& Shared() {
  static SharedHeap shared;
  return shared;
}

void BM_CSafeMemoryAllocator(benchmark::State& state) { Churn(state, Shared().heap); }
BENCHMARK(BM_CSafeMemoryAllocator)->Threads(1)->Threads(4)->UseRealTime();

struct Malloc {
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO*) { return std::malloc(size); }
  void Free(void* p) { std::free(p); }
};

void BM_GlibcMalloc(benchmark::State& state) {
  Malloc heap;
  Churn(state, heap);
}
BENCHMARK(BM_GlibcMalloc)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
