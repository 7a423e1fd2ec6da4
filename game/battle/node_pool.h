#pragma once
// A fixed pool of battle objects: an array built once, a doubly linked
// active list in take order and a singly linked free list, both threaded
// through the elements' own next and prev links. Elements are never freed
// one by one. The array comes from the given engine allocator (game tag),
// or from the C++ heap without one.
#include <cassert>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/memory.h"
#include "platform/types.h"

template <typename T, T* T::*Next = &T::next, T* T::*Prev = &T::prev>
class TNodePool {
 public:
  TNodePool() = default;
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  ~TNodePool() { Term(); }

  // Builds `count` elements, all free in array order. False when the array
  // cannot be had (the pool is then empty).
  [[nodiscard]] bool Init(u32 count, orgl::IMemoryAllocator* from = nullptr) {
    Term();
    if (count == 0) return true;
    if (from) {
      const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
      void* block = from->AllocAligned(u64{count} * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, &info);
      if (!block) return false;
      m_elements = static_cast<T*>(block);
      m_allocator = from;
    } else {
      m_elements = static_cast<T*>(::operator new(sizeof(T) * count, std::align_val_t{alignof(T)}, std::nothrow));
      if (!m_elements) return false;
    }
    for (u32 i = 0; i < count; ++i) new (&m_elements[i]) T();
    m_active.assign(count, 0);
    m_capacity = count;
    for (u32 i = 0; i < count; ++i) {
      m_elements[i].*Prev = nullptr;
      m_elements[i].*Next = i + 1 < count ? &m_elements[i + 1] : nullptr;
    }
    m_freeHead = &m_elements[0];
    return true;
  }

  void Term() {
    if (m_elements) {
      for (u32 i = m_capacity; i-- > 0;) m_elements[i].~T();
      if (m_allocator) m_allocator->Free(m_elements);
      else ::operator delete(m_elements, std::align_val_t{alignof(T)});
    }
    m_elements = nullptr;
    m_allocator = nullptr;
    m_active.clear();
    m_capacity = 0;
    m_activeHead = m_activeTail = m_freeHead = nullptr;
    m_activeCount = 0;
  }

  // The free head, appended to the active list (at its head when
  // `atHead`); null when none is free.
  T* Take(bool atHead = false) {
    T* node = m_freeHead;
    if (!node) return nullptr;
    m_freeHead = node->*Next;
    if (atHead) {
      node->*Prev = nullptr;
      node->*Next = m_activeHead;
      if (m_activeHead) {
        m_activeHead->*Prev = node;
      } else {
        m_activeTail = node;
      }
      m_activeHead = node;
    } else {
      node->*Next = nullptr;
      node->*Prev = m_activeTail;
      if (m_activeTail) {
        m_activeTail->*Next = node;
      } else {
        m_activeHead = node;
      }
      m_activeTail = node;
    }
    m_active[IndexOf(node)] = 1;
    ++m_activeCount;
    return node;
  }

  // Unlinks an active element and pushes it on the free list. A null, a
  // foreign or an already free element is refused (false): releasing it
  // twice would tie the free list into a loop.
  bool Release(T* node) {
    if (!IsActive(node)) return false;
    if (node->*Prev) {
      (node->*Prev)->*Next = node->*Next;
    } else {
      m_activeHead = node->*Next;
    }
    if (node->*Next) {
      (node->*Next)->*Prev = node->*Prev;
    } else {
      m_activeTail = node->*Prev;
    }
    node->*Prev = nullptr;
    node->*Next = m_freeHead;
    m_freeHead = node;
    m_active[IndexOf(node)] = 0;
    assert(m_activeCount > 0);
    --m_activeCount;
    return true;
  }

  // The whole active list put in front of the free list.
  void ReleaseAll() {
    if (!m_activeHead) return;
    for (T* node = m_activeHead; node; node = node->*Next) m_active[IndexOf(node)] = 0;
    m_activeTail->*Next = m_freeHead;
    if (m_freeHead) m_freeHead->*Prev = m_activeTail;
    m_freeHead = m_activeHead;
    m_activeHead = m_activeTail = nullptr;
    m_activeCount = 0;
  }

  bool Contains(const T* node) const { return node && m_elements && node >= m_elements && node < m_elements + m_capacity; }
  bool IsActive(const T* node) const { return Contains(node) && m_active[IndexOf(node)] != 0; }

  T* ActiveHead() const { return m_activeHead; }
  T* ActiveTail() const { return m_activeTail; }
  T* FreeHead() const { return m_freeHead; }
  u32 ActiveCount() const { return m_activeCount; }
  u32 Capacity() const { return m_capacity; }
  T& At(u32 i) {
    assert(i < m_capacity);
    return m_elements[i];
  }

 private:
  size_t IndexOf(const T* node) const { return static_cast<size_t>(node - m_elements); }

  T* m_elements = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  std::vector<u8> m_active;  // per element: in the active list
  u32 m_capacity = 0;
  T* m_activeHead = nullptr;
  T* m_activeTail = nullptr;
  T* m_freeHead = nullptr;
  u32 m_activeCount = 0;
};
