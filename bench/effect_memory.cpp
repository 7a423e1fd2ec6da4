// Effect particle memory: buddy block pairs of orders 10-14 beside malloc of
// the same sizes, and slot take/return beside a plain free list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/effect/particle_memory.h"

namespace {

constexpr int kLive = 32;

struct Heap {
  Heap() : memory(64u << 20) { heap.Initialize(memory.data(), memory.size(), 4, 4, 16); }
  std::vector<u8> memory;
  orgl::CMemoryAllocator heap;
};

u32 OrderAt(int i) { return 10 + static_cast<u32>((i * 7) % 5); }

// Keeps kLive blocks alive, replacing one each iteration, with the heap lock.
void BM_BuddyAllocFree(benchmark::State& state) {
  Heap h;
  orgl::S_PARTICLE_NODE* root = orgl::CreateParticleMemory(&h.heap, 4u << 20);
  orgl::S_PARTICLE_NODE* live[kLive] = {};
  int i = 0;
  for (auto _ : state) {
    const int k = i % kLive;
    if (live[k]) orgl::FreeBlock(live[k]);
    orgl::LockParticleMemory(root);
    live[k] = orgl::BuddyAlloc(root, OrderAt(i));
    orgl::UnlockParticleMemory(root);
    benchmark::DoNotOptimize(live[k]);
    ++i;
  }
  for (auto* b : live)
    if (b) orgl::FreeBlock(b);
  orgl::DestroyParticleMemory(root);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuddyAllocFree);

void BM_MallocFree(benchmark::State& state) {
  void* live[kLive] = {};
  int i = 0;
  for (auto _ : state) {
    const int k = i % kLive;
    std::free(live[k]);
    live[k] = std::malloc(size_t{1} << OrderAt(i));
    benchmark::DoNotOptimize(live[k]);
    ++i;
  }
  for (void* p : live) std::free(p);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocFree);

constexpr u32 kStride = 128;
constexpr u32 kSlots = 256;

// Takes and returns slots in a rolling window of half the pool.
void BM_TakeReturnSlot(benchmark::State& state) {
  Heap h;
  u8 tmpl[32] = {};
  std::memcpy(tmpl, &kStride, 4);
  orgl::S_POOL_BLOCK* block = orgl::CreatePoolBlock(&h.heap, tmpl, kSlots);
  orgl::S_PARTICLE_SLOT* live[kSlots / 2] = {};
  u32 i = 0;
  for (auto _ : state) {
    const u32 k = i % (kSlots / 2);
    if (live[k]) orgl::ReturnSlot(block, live[k]);
    live[k] = orgl::TakeSlot(block, nullptr);
    benchmark::DoNotOptimize(live[k]);
    ++i;
  }
  orgl::FreeBlock(&block->node);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeReturnSlot);

// The same window over a singly linked free list of the same stride.
void BM_PlainFreeList(benchmark::State& state) {
  std::vector<u8> pool(kStride * kSlots);
  void* head = nullptr;
  for (u32 s = kSlots; s-- > 0;) {
    void* slot = pool.data() + s * kStride;
    std::memcpy(slot, &head, sizeof head);
    head = slot;
  }
  void* live[kSlots / 2] = {};
  u32 i = 0;
  for (auto _ : state) {
    const u32 k = i % (kSlots / 2);
    if (live[k]) {
      std::memcpy(live[k], &head, sizeof head);
      head = live[k];
    }
    live[k] = head;
    std::memcpy(&head, head, sizeof head);
    benchmark::DoNotOptimize(live[k]);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFreeList);

}  // namespace
