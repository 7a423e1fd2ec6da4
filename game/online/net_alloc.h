#pragma once
// The online layer's own heap. Every object of the layer comes from one
// locked engine heap that only the platform's online service gives memory;
// without one (the absent service) every allocation answers null and every
// creator stores the null. The layer counts as set up only while
// g_NetLayerSetUp is set, which the service's set-up does.
#include <new>
#include <utility>

#include "engine/core/memory.h"

extern orgl::CSafeMemoryAllocator g_NetAllocator;
extern u32 g_NetLayerSetUp;

// A block of at least `size` bytes (4 for 0), tag 45; null without memory.
[[nodiscard]] void* NetAlloc(u64 alignment, u64 size);
// Null is ignored.
void NetFree(void* pointer);

// Allocate (alignment 16) and construct; null when the heap has no room.
template <typename T, typename... Args>
[[nodiscard]] T* NetNew(Args&&... args) {
  static_assert(alignof(T) <= 16);
  void* memory = NetAlloc(16, sizeof(T));
  return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// Destruct and free; null is ignored.
template <typename T>
void NetDelete(T* object) {
  if (!object) return;
  object->~T();
  NetFree(object);
}

// The platform set-up's part: the heap takes the region (which must outlive
// it); false when the region cannot hold a block.
[[nodiscard]] bool GiveNetLayerHeap(void* base, u64 size);

namespace net_test {
// Gives the layer's heap a region (tests only; the game never does). False
// when the region cannot hold a block.
bool GiveNetAllocatorMemory(void* base, u64 size);
// Takes the region away again: allocations answer null.
void TakeNetAllocatorMemory();
}  // namespace net_test
