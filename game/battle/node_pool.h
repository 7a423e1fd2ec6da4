#pragma once
// A fixed-capacity pool of nodes with an intrusive active list and a free
// list. TNode carries `next` and `prev` pointers for the lists.
#include <cassert>
#include <new>

#include "engine/core/memory.h"
#include "platform/types.h"

template <typename TNode>
struct TNodePool {
  orgl::IMemoryAllocator* allocator = nullptr;
  TNode* nodes = nullptr;
  TNode* activeHead = nullptr;
  TNode* activeTail = nullptr;
  TNode* freeHead = nullptr;
  u32 activeCount = 0;
  u32 capacity = 0;

  TNodePool() = default;
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  ~TNodePool() { Term(); }

  // Frees an earlier array, then makes `count` nodes, all free in array
  // order. False when the memory cannot be had (the pool is then empty).
  [[nodiscard]] bool Init(u32 count, orgl::IMemoryAllocator* from) {
    Term();
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* block = from->AllocAligned(u64{count} * sizeof(TNode), 16, &info);
    if (!block && count) return false;
    allocator = from;
    nodes = static_cast<TNode*>(block);
    capacity = count;
    for (u32 i = 0; i < count; ++i) new (&nodes[i]) TNode();
    ResetFree();
    return true;
  }

  void Term() {
    if (nodes) allocator->Free(nodes);
    nodes = activeHead = activeTail = freeHead = nullptr;
    activeCount = capacity = 0;
  }

  // The free head moved to the tail of the active list; null when none is free.
  TNode* Take() {
    TNode* node = freeHead;
    if (!node) return nullptr;
    freeHead = node->next;
    node->next = nullptr;
    node->prev = activeTail;
    if (activeTail) activeTail->next = node;
    else activeHead = node;
    activeTail = node;
    ++activeCount;
    return node;
  }

  // Unlinks an active node and pushes it on the free list.
  void Return(TNode* node) {
    assert(node >= nodes && node < nodes + capacity && activeCount > 0);
    if (node->prev) node->prev->next = node->next;
    else activeHead = node->next;
    if (node->next) node->next->prev = node->prev;
    else activeTail = node->prev;
    node->prev = nullptr;
    node->next = freeHead;
    freeHead = node;
    --activeCount;
  }

  // The whole active list put in front of the free list.
  void ReturnAll() {
    if (!activeHead) return;
    activeTail->next = freeHead;
    freeHead = activeHead;
    activeHead = activeTail = nullptr;
    activeCount = 0;
  }

 private:
  void ResetFree() {
    for (u32 i = 0; i < capacity; ++i) {
      nodes[i].prev = nullptr;
      nodes[i].next = i + 1 < capacity ? &nodes[i + 1] : nullptr;
    }
    freeHead = capacity ? nodes : nullptr;
    activeHead = activeTail = nullptr;
    activeCount = 0;
  }
};
