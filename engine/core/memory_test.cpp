/*
 * Checks the heap from the outside: exact layouts and sizes for small hand-computed cases, then
 * long random runs compared with a model of the live blocks. Most cases build a fresh fixture heap
 * with 16-byte alignment and 16 classes, where a header takes 32 bytes and the list heads 128.
 * CheckHeap is called after many of the steps, so damage to links or lists is caught even when the
 * returned pointers look right.
 */
#include "engine/core/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using orgl::CMemoryAllocator;
using orgl::S_ALLOCATION_INFO;

constexpr S_ALLOCATION_INFO kInfo{45, 0};

struct Heap {
  // The base sits on 256 bytes so that layouts under larger alignments do
  // not depend on where the vector's memory lands.
  explicit Heap(u64 size = 1 << 20) : memory(size + 256) {
    // Rounding up skips at most 255 bytes, which the 256 extra bytes of the vector cover.
    base = reinterpret_cast<u8*>((reinterpret_cast<uptr>(memory.data()) + 255) & ~uptr{255});
    EXPECT_TRUE(heap.Initialize(base, size, 4, 4, 16));
  }
  bool Check(CMemoryAllocator::S_HEAP_REPORT* r = nullptr) { return heap.CheckHeap(r); }
  std::vector<u8> memory;
  u8* base;
  CMemoryAllocator heap;
};

TEST(MemoryAllocator, LayoutAfterInitialize) {
  Heap h(1 << 20);
  // 16 list heads take 128 bytes; one free block spans the rest.
  EXPECT_EQ(h.heap.GetHeaderSize(), 32u);
  EXPECT_EQ(h.heap.GetAlignment(), 16u);
  EXPECT_EQ(h.heap.GetClassCount(), 16u);
  EXPECT_EQ(h.heap.GetFirstBlock(), h.base + 128);
  EXPECT_EQ(h.heap.GetTotalSize(), (1u << 20) - 128);
  // The single free block loses one header: 1048576 - 128 - 32 = 1048416.
  EXPECT_EQ(h.heap.GetLargestFreeSize(), (1u << 20) - 128 - 32);
  EXPECT_EQ(h.heap.GetUsedSize(), 0u);
  EXPECT_EQ(h.heap.CountUsedBlocks(), 0u);
  EXPECT_TRUE(h.Check());
}

TEST(MemoryAllocator, HeaderSizeFollowsLargeAlignment) {
  std::vector<u8> memory(1 << 16);
  CMemoryAllocator heap;
  // The offset moves the base to a 64-byte boundary, at most 64 bytes in, and the vector is twice
  // the region's size, so it still fits.
  ASSERT_TRUE(heap.Initialize(memory.data() + (64 - reinterpret_cast<uptr>(memory.data()) % 64), 1 << 15, 6, 4, 4));
  EXPECT_EQ(heap.GetHeaderSize(), 64u);
  EXPECT_EQ(heap.GetClassShift(), 6u);  // never below the alignment
  void* p = heap.Alloc(1, &kInfo);
  EXPECT_EQ(reinterpret_cast<uptr>(p) % 64, 0u);
  EXPECT_EQ(heap.GetBlockSize(p), 64u);
  EXPECT_TRUE(heap.CheckHeap(nullptr));
}

TEST(MemoryAllocator, RegionTooSmallStaysDisabled) {
  std::vector<u8> memory(256);
  CMemoryAllocator heap;
  // The heads take 128 of the 150 bytes; the 22 left round down to 16, less than the 48 needed for
  // a header and the smallest payload.
  EXPECT_FALSE(heap.Initialize(memory.data(), 150, 4, 4, 16));
  EXPECT_EQ(heap.Alloc(1, &kInfo), nullptr);
}

TEST(MemoryAllocator, ZeroAndSmallSizesRoundToAlignment) {
  Heap h;
  void* a = h.heap.Alloc(0, &kInfo);
  void* b = h.heap.Alloc(17, &kInfo);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(h.heap.GetBlockSize(a), 16u);
  EXPECT_EQ(h.heap.GetBlockSize(b), 32u);
  EXPECT_EQ(reinterpret_cast<uptr>(a) % 16, 0u);
  // Payloads only, 16 + 32; the two headers are not counted as used.
  EXPECT_EQ(h.heap.GetUsedSize(), 48u);
  EXPECT_EQ(h.heap.GetBlockHeader(a)->tag, 45u);
  EXPECT_TRUE(h.Check());
}

TEST(MemoryAllocator, FreeingMiddleOfThreeCoalesces) {
  Heap h;
  void* a = h.heap.Alloc(64, &kInfo);
  void* b = h.heap.Alloc(64, &kInfo);
  void* c = h.heap.Alloc(64, &kInfo);
  // Keeps c from merging with the tail, so that the block counts below show each merge separately.
  void* guard = h.heap.Alloc(64, &kInfo);
  h.heap.Free(a);
  h.heap.Free(c);
  CMemoryAllocator::S_HEAP_REPORT r;
  ASSERT_TRUE(h.Check(&r));
  EXPECT_EQ(r.freeBlocks, 3u);  // a, c and the tail
  h.heap.Free(b);
  ASSERT_TRUE(h.Check(&r));
  EXPECT_EQ(r.freeBlocks, 2u);  // a+b+c as one, and the tail
  // The merged block spans the three payloads and the two absorbed headers.
  void* big = h.heap.Alloc(64 * 3 + 32 * 2, &kInfo);
  // The merged 256 bytes and the tail share the open last class, and the block freed last stands
  // at the head of that list, so it is found first.
  EXPECT_EQ(big, a);
  h.heap.Free(big);
  h.heap.Free(guard);
  ASSERT_TRUE(h.Check(&r));
  EXPECT_EQ(r.freeBlocks, 1u);
  EXPECT_EQ(h.heap.CountUsedBlocks(), 0u);
}

TEST(MemoryAllocator, BlockSlightlyLargerIsTakenWhole) {
  Heap h;
  void* a = h.heap.Alloc(96, &kInfo);
  void* guard = h.heap.Alloc(16, &kInfo);
  // The 96 bytes land in class 6 while the tail is in class 15, the only class the next request
  // searches. The guard prevents the two from merging.
  h.heap.Free(a);
  // 96 bytes free: a request of 80 leaves 16, too little for a header.
  void* p = h.heap.Alloc(80, &kInfo);
  // The tail of the region is larger, so it is carved first.
  EXPECT_NE(p, a);
  h.heap.Free(p);
  (void)guard;
  EXPECT_TRUE(h.Check());
}

TEST(MemoryAllocator, TakenWholeCountsWholePayload) {
  // A heap whose only free block is just above the request.
  std::vector<u8> memory(4096);
  CMemoryAllocator heap;
  u8* base = memory.data() + (16 - reinterpret_cast<uptr>(memory.data()) % 16) % 16;
  // Room for the list heads, one header and 96 bytes. A request of 80 cannot be split off, since
  // that needs more than 112.
  ASSERT_TRUE(heap.Initialize(base, 128 + 32 + 96, 4, 4, 16));
  EXPECT_EQ(heap.GetLargestFreeSize(), 96u);
  void* p = heap.Alloc(80, &kInfo);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(heap.GetBlockSize(p), 96u);
  EXPECT_EQ(heap.GetUsedSize(), 96u);
  // Nothing is free any more, and even a zero-size request needs a block of 16.
  EXPECT_EQ(heap.Alloc(0, &kInfo), nullptr);
}

TEST(MemoryAllocator, ReallocShrinkKeepsPointerAndChangesTag) {
  Heap h;
  void* p = h.heap.Alloc(100, &kInfo);
  S_ALLOCATION_INFO other{7, 99};
  EXPECT_EQ(h.heap.Realloc(p, 50, &other), p);
  EXPECT_EQ(h.heap.GetBlockHeader(p)->tag, 7u);
  EXPECT_EQ(h.heap.GetBlockHeader(p)->extra, 99u);
  // 100 was rounded up to 112, and shrinking to 50 gives nothing back.
  EXPECT_EQ(h.heap.GetBlockSize(p), 112u);
}

TEST(MemoryAllocator, ReallocGrowCopiesAndFailedReallocKeepsOldBlock) {
  Heap h(4096);
  auto* p = static_cast<u8*>(h.heap.Alloc(32, &kInfo));
  for (int i = 0; i < 32; ++i) p[i] = static_cast<u8>(i);
  auto* q = static_cast<u8*>(h.heap.Realloc(p, 64, &kInfo));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(q[i], i);
  // Larger than the whole heap, so the inner allocation fails before the old block is touched.
  EXPECT_EQ(h.heap.Realloc(q, 1 << 20, &kInfo), nullptr);
  EXPECT_EQ(h.heap.GetBlockSize(q), 64u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(q[i], i);
  EXPECT_EQ(h.heap.CountUsedBlocks(), 1u);
  EXPECT_TRUE(h.Check());
}

TEST(MemoryAllocator, AlignedAllocationHonoursAlignmentAndLeavesGapFree) {
  Heap h;
  void* first = h.heap.Alloc(16, &kInfo);
  // From the base, the free payload starts at 208 and the aligned one at 256. The pad of 48 holds
  // the new block's 32-byte header and leaves a gap block with 16 bytes.
  void* p = h.heap.AllocAligned(100, 256, &kInfo);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uptr>(p) % 256, 0u);
  CMemoryAllocator::S_HEAP_REPORT r;
  ASSERT_TRUE(h.Check(&r));
  EXPECT_EQ(r.usedBlocks, 2u);
  EXPECT_EQ(r.freeBlocks, 2u);  // the gap before p and the tail
  h.heap.Free(p);
  h.heap.Free(first);
  ASSERT_TRUE(h.Check(&r));
  EXPECT_EQ(r.freeBlocks, 1u);

  // An alignment of 16 or less is a plain allocation.
  Heap a, b;
  // The two heaps live in different memory, so offsets from their bases are compared, not
  // pointers.
  EXPECT_EQ(static_cast<u8*>(a.heap.AllocAligned(40, 16, &kInfo)) - a.base,
            static_cast<u8*>(b.heap.Alloc(40, &kInfo)) - b.base);
  EXPECT_EQ(a.heap.AllocAligned(40, 48, &kInfo), nullptr);  // not a power of two
}

TEST(MemoryAllocator, ReallocAlignedKeepsOnlyAlignedBlocks) {
  Heap h;
  void* p = h.heap.AllocAligned(64, 256, &kInfo);
  EXPECT_EQ(h.heap.ReallocAligned(p, 32, 256, &kInfo), p);
  void* q = h.heap.Alloc(16, &kInfo);
  if (reinterpret_cast<uptr>(q) % 512 != 0) {
    // The size already fits, so misalignment is the only reason to move.
    void* r = h.heap.ReallocAligned(q, 16, 512, &kInfo);
    EXPECT_NE(r, q);
    EXPECT_EQ(reinterpret_cast<uptr>(r) % 512, 0u);
  }
  EXPECT_TRUE(h.Check());
}

TEST(MemoryAllocator, SizesByTagCompareLow16Bits) {
  Heap h;
  // 0x10045 is cut to 0x45, which is 69 and so distinct from the decimal 45 of b.
  S_ALLOCATION_INFO a{0x10045, 0}, b{45, 0}, c{46, 0};
  h.heap.Alloc(32, &a);
  h.heap.Alloc(48, &b);
  h.heap.Alloc(64, &c);
  EXPECT_EQ(h.heap.GetUsedSizeByTag(0x0045), 32u);
  EXPECT_EQ(h.heap.GetUsedSizeByTag(45), 48u);
  EXPECT_EQ(h.heap.GetUsedSizeByTag(46), 64u);
}

TEST(MemoryAllocator, HugeSizesAreRefusedNotWrapped) {
  Heap h;
  // The first value would wrap when rounded up, the second when a header is added, the third does
  // not fit a signed size, and the last is simply larger than the 1 MiB heap.
  for (u64 size : {~u64{0}, ~u64{0} - 15, u64{1} << 63, u64{1} << 21}) {
    EXPECT_EQ(h.heap.Alloc(size, &kInfo), nullptr) << size;
    EXPECT_EQ(h.heap.AllocAligned(size, 256, &kInfo), nullptr) << size;
  }
  void* p = h.heap.Alloc(16, &kInfo);
  EXPECT_EQ(h.heap.Realloc(p, ~u64{0}, &kInfo), nullptr);
  EXPECT_EQ(h.heap.GetBlockSize(p), 16u);
  EXPECT_TRUE(h.Check());
}

TEST(MemoryAllocator, PeakTracksUntilReset) {
  Heap h;
  void* a = h.heap.Alloc(1000, &kInfo);
  h.heap.Free(a);
  // 1000 rounds up to 1008, and the peak survives the free. The reset brings it down to the
  // current use, which is 0.
  EXPECT_EQ(h.heap.GetPeakUsedSize(), 1008u);
  EXPECT_EQ(h.heap.ResetPeakUsedSize(), 0u);
  EXPECT_EQ(h.heap.GetPeakUsedSize(), 0u);
}

TEST(MemoryAllocator, TerminatedHeapRefusesEverything) {
  Heap h;
  void* p = h.heap.Alloc(16, &kInfo);
  h.heap.Terminate();
  EXPECT_EQ(h.heap.Alloc(16, &kInfo), nullptr);
  EXPECT_EQ(h.heap.AllocAligned(16, 64, &kInfo), nullptr);
  EXPECT_EQ(h.heap.Realloc(p, 64, &kInfo), nullptr);
  // Ignored on a disabled heap: the header is not read and no counter changes.
  h.heap.Free(p);
  EXPECT_EQ(h.heap.GetUsedSize(), 0u);
  EXPECT_EQ(h.heap.GetTotalSize(), 0u);
  EXPECT_EQ(h.heap.GetLargestFreeSize(), 0u);
  EXPECT_EQ(h.heap.CountUsedBlocks(), 0xFFFFFFFFu);
}

// Records which callback ran, as a number from 1 to 4, so that the order of calls can be compared.
struct RecordingHandler : orgl::IAllocationFailureHandler {
  std::vector<int> calls;
  void OnAllocFailed(u64, const S_ALLOCATION_INFO*, CMemoryAllocator*) override { calls.push_back(1); }
  void OnAllocAlignedFailed(u64, u64, const S_ALLOCATION_INFO*) override { calls.push_back(2); }
  void OnReallocFailed(void*, u64, const S_ALLOCATION_INFO*) override { calls.push_back(3); }
  void OnReallocAlignedFailed(void*, u64, u64, const S_ALLOCATION_INFO*) override { calls.push_back(4); }
};

TEST(MemoryAllocator, FailuresReachTheObserver) {
  Heap h(4096);
  RecordingHandler handler;
  orgl::g_pAllocationFailureHandler = &handler;
  h.heap.Alloc(1 << 20, &kInfo);
  h.heap.AllocAligned(1 << 20, 8, &kInfo);  // delegates to Alloc: both hear of it
  h.heap.AllocAligned(1 << 20, 256, &kInfo);
  void* p = h.heap.Alloc(16, &kInfo);
  // Reported twice: first by the inner Alloc (1), then by Realloc (3). The aligned form below
  // gives 2 and 4 in the same way.
  h.heap.Realloc(p, 1 << 20, &kInfo);
  h.heap.ReallocAligned(p, 1 << 20, 256, &kInfo);
  // The handler is local to this test, while the global pointer outlives it.
  orgl::g_pAllocationFailureHandler = nullptr;
  EXPECT_EQ(handler.calls, (std::vector<int>{1, 1, 2, 2, 1, 3, 2, 4}));
}

// A random run checked against a model of the live blocks.
void RandomRun(orgl::IMemoryAllocator& heap, CMemoryAllocator& base, u32 seed, int steps, bool check) {
  std::mt19937 rng(seed);
  std::map<u8*, std::pair<u64, u8>> live;  // pointer -> (requested size, fill byte)
  // Samples every seventh byte of the requested size for the block's fill value; a mismatch means
  // something else wrote there.
  auto verify = [&](u8* p) {
    auto [size, fill] = live[p];
    for (u64 i = 0; i < size; i += 7) ASSERT_EQ(p[i], fill);
  };
  for (int step = 0; step < steps; ++step) {
    int op = static_cast<int>(rng() % 10);
    if (op < 5 || live.empty()) {
      u64 size = (rng() % 4 == 0) ? rng() % 4096 : rng() % 200;
      // Alignments run from 1 to 512, so both the plain path (16 or less) and the gap-making path
      // are used.
      u64 align = (rng() % 5 == 0) ? (u64{1} << (rng() % 10)) : 0;
      auto* p = static_cast<u8*>(align ? heap.AllocAligned(size, align, &kInfo) : heap.Alloc(size, &kInfo));
      if (!p) continue;
      if (align) {
        ASSERT_EQ(reinterpret_cast<uptr>(p) % align, 0u);
      }
      ASSERT_GE(heap.GetBlockSize(p), size);
      // A pointer that is still live must never be handed out again.
      ASSERT_EQ(live.count(p), 0u);
      u8 fill = static_cast<u8>(rng());
      std::memset(p, fill, size);
      live[p] = {size, fill};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      u8* p = it->first;
      verify(p);
      if (op < 8) {
        heap.Free(p);
        live.erase(it);
      } else {
        u64 size = rng() % 3000;
        auto [old, fill] = it->second;
        auto* q = static_cast<u8*>(heap.Realloc(p, size, &kInfo));
        if (!q) continue;  // the old block stays valid
        // Erased before the new entry is stored, because q may equal p. old and fill are copies
        // and stay usable.
        live.erase(p);
        for (u64 i = 0; i < std::min(old, size); i += 7) ASSERT_EQ(q[i], fill);
        std::memset(q, fill, size);
        live[q] = {size, fill};
      }
    }
    // CheckHeap walks every block and list, so it runs only every 50th step.
    if (check && step % 50 == 0) {
      CMemoryAllocator::S_HEAP_REPORT r;
      ASSERT_TRUE(base.CheckHeap(&r)) << "step " << step;
      ASSERT_EQ(r.usedBlocks, live.size());
    }
  }
  for (auto& [p, v] : live) {
    verify(p);
    heap.Free(p);
  }
}

TEST(MemoryAllocator, RandomRunAgainstModel) {
  for (u32 seed : {1u, 2u, 3u}) {
    Heap h(1 << 18);
    RandomRun(h.heap, h.heap, seed, 4000, true);
    CMemoryAllocator::S_HEAP_REPORT r;
    ASSERT_TRUE(h.Check(&r));
    // One block means that every free merged completely, whatever the order.
    EXPECT_EQ(r.freeBlocks, 1u);
    EXPECT_EQ(h.heap.GetUsedSize(), 0u);
  }
}

}  // namespace
