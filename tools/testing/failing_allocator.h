/*
 * Each of the four allocating calls first asks Take for one unit of the budget and reaches the
 * base heap only if it gets one. Frees and queries go straight to the base, so blocks handed out
 * before the budget ran out can still be measured and released.
 */
#pragma once
// An allocator for tests of allocation failures: forwards to a heap until
// its budget of allocations is spent, then fails every one (budget -1:
// never fails).
#include "engine/core/memory.h"

namespace talv::testing {

class CFailingAllocator : public orgl::IMemoryAllocator {
 public:
  explicit CFailingAllocator(orgl::IMemoryAllocator* base, i64 allocations = -1)
      : budget(allocations), m_base(base) {}
  // Public, so a test can change it between calls: 0 makes the next allocation fail, a negative
  // value lifts the limit.
  i64 budget;

  u64 GetLargestFreeSize() override { return m_base->GetLargestFreeSize(); }
  u64 GetUsedSizeByTag(u16 tag) override { return m_base->GetUsedSizeByTag(tag); }
  u64 GetUsedSize() override { return m_base->GetUsedSize(); }
  u64 GetTotalSize() override { return m_base->GetTotalSize(); }
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    return Take() ? m_base->Alloc(size, info) : nullptr;
  }
  void* AllocAligned(u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    return Take() ? m_base->AllocAligned(size, alignment, info) : nullptr;
  }
  // A refused resize never reaches the base, so the old block stays allocated and the caller still
  // has to free it.
  void* Realloc(void* pointer, u64 size, const orgl::S_ALLOCATION_INFO* info) override {
    return Take() ? m_base->Realloc(pointer, size, info) : nullptr;
  }
  void* ReallocAligned(void* pointer, u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    return Take() ? m_base->ReallocAligned(pointer, size, alignment, info) : nullptr;
  }
  // Gives no budget back: the count is of calls made, not of live blocks.
  void Free(void* pointer) override { m_base->Free(pointer); }
  u32 CountUsedBlocks() override { return m_base->CountUsedBlocks(); }
  u64 GetPeakUsedSize() override { return m_base->GetPeakUsedSize(); }
  u64 ResetPeakUsedSize() override { return m_base->ResetPeakUsedSize(); }
  u64 GetBlockSize(void* pointer) override { return m_base->GetBlockSize(pointer); }
  bool IsSafe() override { return m_base->IsSafe(); }
  orgl::S_ALLOCATION_INFO* GetBlockHeader(void* pointer) override { return m_base->GetBlockHeader(pointer); }

 private:
  // With budget 2, two calls pass (2 to 1 to 0) and the third fails; stopping at 0 matters, since
  // a negative count would mean no limit.
  bool Take() {
    if (budget == 0) return false;
    if (budget > 0) --budget;
    return true;
  }
  // Not owned: it must outlive this object.
  orgl::IMemoryAllocator* m_base;
};

}  // namespace talv::testing
