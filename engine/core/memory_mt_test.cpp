/*
 * Eight threads allocate, reallocate and free on one locked heap. Each stamps its blocks with a
 * random byte and later reads the stamp back, so memory handed to two threads at once shows up as
 * a changed byte. When all have finished, the heap must have merged back into one free block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/core/memory.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kInfo{45, 0};

struct Worker {
  orgl::CSafeMemoryAllocator* heap;
  u32 seed;
  bool ok = true;
};

plat::DWORD HeapWorker(void* p) {
  auto* w = static_cast<Worker*>(p);
  std::mt19937 rng(w->seed);
  // Private to the thread: requested size and fill byte by pointer. Only the heap itself is
  // shared.
  std::map<u8*, std::pair<u64, u8>> live;
  for (int step = 0; step < 3000; ++step) {
    if (rng() % 2 || live.empty()) {
      u64 size = rng() % 512;
      u64 align = rng() % 6 == 0 ? 64 : 0;
      auto* q = static_cast<u8*>(align ? w->heap->AllocAligned(size, align, &kInfo) : w->heap->Alloc(size, &kInfo));
      if (!q) continue;
      u8 fill = static_cast<u8>(rng());
      std::memset(q, fill, size);
      live[q] = {size, fill};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      for (u64 i = 0; i < it->second.first; ++i) {
        if (it->first[i] != it->second.second) w->ok = false;
      }
      if (rng() % 3 == 0) {
        u64 size = rng() % 1024;
        auto* q = static_cast<u8*>(w->heap->Realloc(it->first, size, &kInfo));
        // A failed Realloc leaves the old block valid, so its entry stays in the map.
        if (!q) continue;
        u8 fill = it->second.second;
        live.erase(it);
        std::memset(q, fill, size);
        live[q] = {size, fill};
      } else {
        w->heap->Free(it->first);
        live.erase(it);
      }
    }
  }
  for (auto& [q, v] : live) w->heap->Free(q);
  return 0;
}

TEST(SafeMemoryAllocator, SurvivesEightThreads) {
  std::vector<u8> memory(8 << 20);
  orgl::CSafeMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), memory.size(), 4, 4, 16));
  EXPECT_TRUE(heap.IsSafe());
  std::vector<Worker> workers(8);
  std::vector<plat::HANDLE> threads;
  for (u32 i = 0; i < workers.size(); ++i) {
    workers[i] = Worker{&heap, 100 + i};
    threads.push_back(plat::CreateThread(0, HeapWorker, &workers[i], 0, nullptr));
  }
  // Waits for all threads, since the ok flags are plain bools and CheckHeap below runs on the
  // inner heap without the lock.
  plat::WaitForMultipleObjects(static_cast<plat::DWORD>(threads.size()), threads.data(), true, plat::INFINITE);
  for (auto h : threads) plat::CloseHandle(h);
  for (auto& w : workers) EXPECT_TRUE(w.ok);
  orgl::CMemoryAllocator::S_HEAP_REPORT r;
  ASSERT_TRUE(heap.GetBaseAllocator()->CheckHeap(&r));
  EXPECT_EQ(r.usedBlocks, 0u);
  EXPECT_EQ(r.freeBlocks, 1u);
  heap.Terminate();
  EXPECT_EQ(heap.Alloc(16, &kInfo), nullptr);
}

}  // namespace
