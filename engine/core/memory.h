#pragma once
// Heaps: the allocator interface, the boundary-tag heap with segregated free
// lists, and its locked form shared by every thread.
#include <new>
#include <utility>

#include "platform/types.h"

namespace orgl {

// Copied into every block's header; tags total memory by owner and are
// compared on their low 16 bits only.
struct S_ALLOCATION_INFO {
  u64 tag;
  u64 extra;
};

// Owner tags in use.
constexpr u32 kAllocTagSystem = 2;    // engine threads, critical sections, system memory
constexpr u32 kAllocTagPad = 3;       // engine pads
constexpr u32 kAllocTagShader = 6;    // shaders and their tables
constexpr u32 kAllocTagScene = 7;     // models, motions, scene contexts
constexpr u32 kAllocTagChannel = 12;  // worker channels
constexpr u32 kAllocTagPose = 18;     // poses
constexpr u32 kAllocTagGame = 45;     // the game's own objects

constexpr S_ALLOCATION_INFO AllocInfo(u32 tag) { return S_ALLOCATION_INFO{tag, 0}; }
inline constexpr S_ALLOCATION_INFO kAllocInfoGame = AllocInfo(kAllocTagGame);

class CMemoryAllocator;

// Optional observer of failed allocations; the program installs none.
class IAllocationFailureHandler {
 public:
  virtual ~IAllocationFailureHandler() = default;
  virtual void OnAllocFailed(u64 size, const S_ALLOCATION_INFO* info, CMemoryAllocator* allocator) = 0;
  virtual void OnAllocAlignedFailed(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) = 0;
  virtual void OnReallocFailed(void* pointer, u64 size, const S_ALLOCATION_INFO* info) = 0;
  virtual void OnReallocAlignedFailed(void* pointer, u64 size, u64 alignment, const S_ALLOCATION_INFO* info) = 0;
};
extern IAllocationFailureHandler* g_pAllocationFailureHandler;

class IMemoryAllocator {
 public:
  virtual ~IMemoryAllocator() = default;
  virtual u64 GetLargestFreeSize() = 0;
  virtual u64 GetUsedSizeByTag(u16 tag) = 0;
  virtual u64 GetUsedSize() = 0;
  virtual u64 GetTotalSize() = 0;
  virtual void* Alloc(u64 size, const S_ALLOCATION_INFO* info) = 0;
  virtual void* AllocZeroed(u64 size, const S_ALLOCATION_INFO* info);
  virtual void* AllocAligned(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) = 0;
  virtual void* AllocAlignedZeroed(u64 size, u64 alignment, const S_ALLOCATION_INFO* info);
  virtual void* Realloc(void* pointer, u64 size, const S_ALLOCATION_INFO* info) = 0;
  virtual void* ReallocAligned(void* pointer, u64 size, u64 alignment, const S_ALLOCATION_INFO* info) = 0;
  virtual void Free(void* pointer) = 0;
  virtual u32 CountUsedBlocks() = 0;
  virtual u64 GetPeakUsedSize() = 0;
  virtual u64 ResetPeakUsedSize() = 0;
  virtual u64 GetBlockSize(void* pointer) = 0;
  virtual bool IsSafe() = 0;
  virtual S_ALLOCATION_INFO* GetBlockHeader(void* pointer) = 0;
  virtual CMemoryAllocator* GetBaseAllocator() { return nullptr; }
};

// Not thread-safe: one thread at a time, or under the owner's lock.
class CMemoryAllocator : public IMemoryAllocator {
 public:
  // What a heap walk finds; see CheckHeap.
  struct S_HEAP_REPORT {
    u32 usedBlocks;
    u32 freeBlocks;
    u64 usedBytes;   // payloads of used blocks
    u64 freeBytes;   // payloads of free blocks
    u64 spanBytes;   // headers + payloads of every block
  };

  CMemoryAllocator() = default;
  ~CMemoryAllocator() override = default;

  // Lays out the region (free-list heads first, then one free block).
  // False when the region cannot hold a single block; the heap stays disabled.
  bool Initialize(void* base, u64 size, u32 alignLog2, u32 classShift, u32 classCount);
  void Reset();
  // Disables the heap; the memory is not touched.
  void Terminate() { m_base = nullptr; }
  bool IsInitialized() const { return m_base != nullptr; }

  u64 GetLargestFreeSize() override;
  u64 GetUsedSizeByTag(u16 tag) override;
  u64 GetUsedSize() override { return m_base ? m_usedSize : 0; }
  u64 GetTotalSize() override { return m_base ? m_totalSize : 0; }
  void* Alloc(u64 size, const S_ALLOCATION_INFO* info) override;
  void* AllocAligned(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override;
  void* Realloc(void* pointer, u64 size, const S_ALLOCATION_INFO* info) override;
  void* ReallocAligned(void* pointer, u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override;
  void Free(void* pointer) override;
  u32 CountUsedBlocks() override;
  u64 GetPeakUsedSize() override { return m_peakUsedSize; }
  u64 ResetPeakUsedSize() override { return m_peakUsedSize = m_usedSize; }
  u64 GetBlockSize(void* pointer) override;
  bool IsSafe() override { return false; }
  S_ALLOCATION_INFO* GetBlockHeader(void* pointer) override;
  CMemoryAllocator* GetBaseAllocator() override { return this; }

  u64 GetAlignment() const { return m_alignment; }
  u64 GetHeaderSize() const { return m_headerSize; }
  u32 GetClassShift() const { return m_classShift; }
  u32 GetClassCount() const { return m_classCount; }
  void* GetFirstBlock() const { return m_firstBlock; }

  // Walks every block and every free list and checks the heap's invariants:
  // linked neighbours, no two adjacent free blocks, every free block listed
  // once in its own class, sizes adding up to the usable size. Debug aid.
  bool CheckHeap(S_HEAP_REPORT* report) const;

 private:
  struct Block;

  u64 RoundSize(u64 size) const;
  u32 ClassOf(u64 payload) const;
  i32 FindSearchClass();
  Block* NextOf(Block* block) const;
  void PushFree(Block* block);
  void RemoveFree(Block* block);
  void* TakeBlock(Block* block, u64 rounded, bool listed, const S_ALLOCATION_INFO* info);
  void* AllocAlignedImpl(u64 size, u64 alignment, const S_ALLOCATION_INFO* info);

  u64 m_alignment = 0;
  u64 m_totalSize = 0;
  u64 m_headerSize = 0;
  u8* m_base = nullptr;  // null: disabled
  Block* m_firstBlock = nullptr;
  u8* m_end = nullptr;
  Block** m_freeLists = nullptr;
  u32 m_classShift = 0;
  u32 m_classCount = 0;
  i32 m_highestClass = 0;  // never below the highest non-empty class
  u64 m_peakUsedSize = 0;
  u64 m_usedSize = 0;
};

// The same heap with every operation under the engine's allocator lock; all
// safe heaps of the process serialise each other.
class CSafeMemoryAllocator : public IMemoryAllocator {
 public:
  CSafeMemoryAllocator() = default;
  ~CSafeMemoryAllocator() override = default;

  bool Initialize(void* base, u64 size, u32 alignLog2, u32 classShift, u32 classCount);
  void Terminate();

  u64 GetLargestFreeSize() override;
  u64 GetUsedSizeByTag(u16 tag) override;
  u64 GetUsedSize() override;
  u64 GetTotalSize() override;
  void* Alloc(u64 size, const S_ALLOCATION_INFO* info) override;
  void* AllocZeroed(u64 size, const S_ALLOCATION_INFO* info) override;
  void* AllocAligned(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override;
  void* AllocAlignedZeroed(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override;
  void* Realloc(void* pointer, u64 size, const S_ALLOCATION_INFO* info) override;
  void* ReallocAligned(void* pointer, u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override;
  void Free(void* pointer) override;
  u32 CountUsedBlocks() override;
  u64 GetPeakUsedSize() override;
  u64 ResetPeakUsedSize() override;
  u64 GetBlockSize(void* pointer) override;
  bool IsSafe() override { return true; }
  S_ALLOCATION_INFO* GetBlockHeader(void* pointer) override;
  CMemoryAllocator* GetBaseAllocator() override { return &m_allocator; }

 private:
  CMemoryAllocator m_allocator;
};

// The layout every heap of the program uses: 16-byte alignment, 16-byte
// size classes, 16 classes.
constexpr u32 kHeapAlignLog2 = 4;
constexpr u32 kHeapClassShift = 4;
constexpr u32 kHeapClassCount = 16;

// Allocate, construct; null when the allocation fails.
template <typename T, typename... Args>
T* NewObject(IMemoryAllocator* allocator, u32 tag, Args&&... args) {
  const S_ALLOCATION_INFO info = AllocInfo(tag);
  void* memory = alignof(T) > 16 ? allocator->AllocAligned(sizeof(T), alignof(T), &info)
                                 : allocator->Alloc(sizeof(T), &info);
  return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// Destruct, free through the allocator the object came from; null is ignored.
template <typename T>
void DeleteObject(IMemoryAllocator* allocator, T* object) {
  if (!object) return;
  object->~T();
  allocator->Free(object);
}

}  // namespace orgl
