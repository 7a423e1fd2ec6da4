#pragma once
// Work memory of cloth steps: a block used as a stack of areas, pushed and
// popped in reverse order. Objects reserve at creation the most their step
// needs, so a step never allocates. A cloth set holds a handle on a stack;
// a channel worker rebinds it to its own stack while stepping the set.
#include <atomic>

#include "engine/core/memory.h"

namespace orgl {

constexpr u32 kAllocTagCloth = 8;
constexpr u32 kScratchMinimumBlock = 65536;
// The stack bytes one push of n bytes takes (its link word and alignment).
constexpr u64 ScratchPushBytes(u64 n) { return (n + 23) & ~u64{15}; }

class ScratchStack {
 public:
  ScratchStack() = default;
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;
  ~ScratchStack() { FreeMemory(); }

  // Grows the block to at least n bytes (65,536 at the least for a first
  // block); content is not kept. False without an allocator or memory.
  [[nodiscard]] bool Reserve(u32 n);
  // Replaces allocator and block (size 0 keeps the capacity). False when no
  // block could be made.
  bool SetAllocator(IMemoryAllocator* allocator, u32 size);
  void FreeMemory();

  void AddUser() { m_users.fetch_add(1, std::memory_order_acq_rel); }
  // The last user frees the block and forgets the allocator.
  void DropUser();

  // An area of n bytes at the top, or null when the block cannot hold it.
  [[nodiscard]] void* Push(u64 n);
  // Pops the area pushed last; `area` must be it.
  void Pop(void* area);
  template <class T>
  [[nodiscard]] T* PushArray(u64 count) {
    return static_cast<T*>(Push(count * sizeof(T)));
  }

  IMemoryAllocator* GetAllocator() const { return m_allocator; }
  u32 GetCapacity() const { return m_capacity; }
  u32 GetUsers() const { return m_users.load(std::memory_order_acquire); }
  const u8* GetBase() const { return m_base; }
  const u8* GetTop() const { return m_top; }

 private:
  bool Allocate();

  IMemoryAllocator* m_allocator = nullptr;
  u8* m_base = nullptr;
  u8* m_top = nullptr;
  u32 m_capacity = 0;
  std::atomic<u32> m_users{0};
};

// The calling thread's shared stack (one per thread: two threads stepping
// sets at once never share a top; each lives to program exit); gains a user.
ScratchStack* GetSharedScratchStack();

// The first field of every cloth set.
struct ScratchStackHandle {
  IMemoryAllocator* allocator = nullptr;
  ScratchStack* stack = nullptr;
  u32 reservations = 0;

  void Init();
  void SetAllocator(IMemoryAllocator* newAllocator);
  bool Reserve(u32 n);
  void Unreserve();
  void Release();
  // Null: the calling thread's shared stack. A handle with reservations
  // carries the old stack's capacity over.
  void Bind(ScratchStack* target);
};

// Pushes on construction, pops on destruction.
template <class T>
class ScratchArray {
 public:
  ScratchArray(ScratchStack* stack, u64 count) : m_stack(stack), m_items(stack->PushArray<T>(count)) {}
  ~ScratchArray() {
    if (m_items) m_stack->Pop(m_items);
  }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  T* get() const { return m_items; }
  explicit operator bool() const { return m_items != nullptr; }

 private:
  ScratchStack* m_stack;
  T* m_items;
};

}  // namespace orgl
