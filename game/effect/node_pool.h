#pragma once
// A fixed-capacity pool of nodes in one zeroed block: a used list in taking
// order and a free list. Node types carry their own `next` and `prev` links
// and are default-constructed when the pool is initialised.
#include <cassert>
#include <new>

#include "engine/core/memory.h"
#include "platform/types.h"

template <class Node>
class NodePool {
 public:
  NodePool() = default;
  ~NodePool() { Release(); }
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  // Frees an existing block first; false when the block cannot be had.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, u32 count) {
    Release();
    if (!allocator || count == 0) return false;
    void* block = allocator->AllocAlignedZeroed(u64{sizeof(Node)} * count, 16, nullptr);
    if (!block) return false;
    m_allocator = allocator;
    m_nodes = static_cast<Node*>(block);
    m_capacity = count;
    for (u32 i = 0; i < count; ++i) new (m_nodes + i) Node();
    for (u32 i = 0; i < count; ++i) m_nodes[i].next = i + 1 < count ? m_nodes + i + 1 : nullptr;
    m_free = m_nodes;
    return true;
  }

  void Release() {
    if (m_nodes) {
      for (u32 i = 0; i < m_capacity; ++i) m_nodes[i].~Node();
      m_allocator->Free(m_nodes);
    }
    m_nodes = nullptr;
    m_usedHead = m_usedTail = m_free = nullptr;
    m_used = m_capacity = 0;
  }

  // Null when every node is in use.
  Node* Take() {
    Node* node = m_free;
    if (!node) return nullptr;
    m_free = node->next;
    node->next = nullptr;
    node->prev = m_usedTail;
    if (m_usedTail)
      m_usedTail->next = node;
    else
      m_usedHead = node;
    m_usedTail = node;
    ++m_used;
    return node;
  }

  void Return(Node* node) {
    assert(node && m_used > 0 && Owns(node));
    if (node->prev)
      node->prev->next = node->next;
    else
      m_usedHead = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      m_usedTail = node->prev;
    node->prev = nullptr;
    node->next = m_free;
    m_free = node;
    --m_used;
  }

  // The whole used list goes in front of the free list.
  void Reset() {
    if (m_usedTail) {
      m_usedTail->next = m_free;
      m_free = m_usedHead;
    }
    for (Node* n = m_free; n; n = n->next) n->prev = nullptr;
    m_usedHead = m_usedTail = nullptr;
    m_used = 0;
  }

  bool Owns(const Node* node) const { return node >= m_nodes && node < m_nodes + m_capacity; }
  Node* First() const { return m_usedHead; }
  Node* At(u32 i) const { return i < m_capacity ? m_nodes + i : nullptr; }
  u32 GetUsedCount() const { return m_used; }
  u32 GetCapacity() const { return m_capacity; }

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  Node* m_nodes = nullptr;
  Node* m_usedHead = nullptr;
  Node* m_usedTail = nullptr;
  Node* m_free = nullptr;
  u32 m_used = 0;
  u32 m_capacity = 0;
};
