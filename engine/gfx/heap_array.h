#pragma once
// A fixed-size array on an engine heap, its elements constructed in place:
// the per-mip and per-subresource tables of the GPU resource classes.
#include <new>
#include <type_traits>

#include "engine/core/memory.h"

namespace orgl {

template <class T>
class CHeapArray {
 public:
  CHeapArray() = default;
  CHeapArray(const CHeapArray&) = delete;
  CHeapArray& operator=(const CHeapArray&) = delete;
  ~CHeapArray() { Reset(); }

  // Elements made from the arguments (value-initialised without); false
  // (and empty) when the allocation fails.
  template <class... Args>
  [[nodiscard]] bool Init(IMemoryAllocator* allocator, u32 count, const Args&... args) {
    Reset();
    if (count == 0) return true;
    const S_ALLOCATION_INFO info = AllocInfo(0);
    void* memory = allocator->Alloc(u64{sizeof(T)} * count, &info);
    if (!memory) return false;
    m_data = static_cast<T*>(memory);
    for (u32 i = 0; i < count; ++i) new (m_data + i) T(args...);
    m_allocator = allocator;
    m_count = count;
    return true;
  }

  // Elements left as they are, for buffers filled right away.
  [[nodiscard]] bool InitUninitialized(IMemoryAllocator* allocator, u32 count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    Reset();
    if (count == 0) return true;
    const S_ALLOCATION_INFO info = AllocInfo(0);
    m_data = static_cast<T*>(allocator->Alloc(u64{sizeof(T)} * count, &info));
    if (!m_data) return false;
    m_allocator = allocator;
    m_count = count;
    return true;
  }

  void Reset() {
    if (!m_data) return;
    for (u32 i = m_count; i-- > 0;) m_data[i].~T();
    m_allocator->Free(m_data);
    m_data = nullptr;
    m_count = 0;
  }

  u32 Size() const { return m_count; }
  T* Data() const { return m_data; }
  T& operator[](u32 i) const { return m_data[i]; }
  T* begin() const { return m_data; }
  T* end() const { return m_data + m_count; }

 private:
  T* m_data = nullptr;
  u32 m_count = 0;
  IMemoryAllocator* m_allocator = nullptr;
};

}  // namespace orgl
