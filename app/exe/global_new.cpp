// Global allocation for the game executable: the main heap with the game's
// tag once it exists; the system allocator before it is set up, after it is
// gone, or when it is full. Never returns null.
#include <cstdlib>
#include <new>

#include "app/memory_blocks.h"

namespace {

constexpr orgl::S_ALLOCATION_INFO kGameInfo = orgl::AllocInfo(orgl::kAllocTagGame);

// Where the main heap lay, kept after its block is freed: objects it handed
// out (static containers among them) may be deleted at exit, after the
// block is gone, and must not reach free().
u8* g_mainHeapBase = nullptr;

bool InMainHeap(void* p) {
  return g_mainHeapBase && p >= g_mainHeapBase && p < g_mainHeapBase + kMainHeapSize;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (g_MainHeap.GetBaseAllocator()->IsInitialized()) {
    void* p = alignment > 16 ? g_MainHeap.AllocAligned(size, alignment, &kGameInfo) : g_MainHeap.Alloc(size, &kGameInfo);
    if (p) {
      g_mainHeapBase = static_cast<u8*>(g_pGameBlock);
      return p;
    }
  }
  void* p = alignment > 16 ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                           : std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void Release(void* p) {
  if (!p) return;
  if (InMainHeap(p)) g_MainHeap.Free(p);  // a no-op once the heap is terminated
  else std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, 16); }
void* operator new[](std::size_t size) { return Allocate(size, 16); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, 16);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, 16);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
