#include "engine/effect/particle_memory.h"

#include <cassert>
#include <cstring>

#include "platform/sync.h"

namespace orgl {

struct alignas(16) S_PARTICLE_HEAP_CONTROL {
  plat::CRITICAL_SECTION lock;
  IMemoryAllocator* allocator;
  u32 hasLock;  // 0 for a standalone pool block
};

namespace {

u8* Bytes(S_PARTICLE_NODE* node) { return reinterpret_cast<u8*>(node); }
S_PARTICLE_NODE* NodeAt(u8* at) { return reinterpret_cast<S_PARTICLE_NODE*>(at); }

S_PARTICLE_NODE* ChildOf(S_PARTICLE_NODE* node, u32 j) { return NodeAt(Bytes(node) + (u64{1} << (node->order - j))); }
S_PARTICLE_NODE* SmallestChild(S_PARTICLE_NODE* node) { return ChildOf(node, node->splits); }
S_PARTICLE_NODE* ParentOf(S_PARTICLE_NODE* node) { return NodeAt(Bytes(node) - (u64{1} << node->order)); }
bool IsRoot(const S_PARTICLE_NODE* node) { return (node->flags & kNodeRoot) != 0; }
bool InUse(const S_PARTICLE_NODE* node) { return (node->flags & kNodeInUse) != 0; }
bool IsWhollyFree(const S_PARTICLE_NODE* node) { return node->splits == 0 && !InUse(node); }

void WriteNode(S_PARTICLE_NODE* node, u32 order, u16 flags, u32 freeBytes, u32 size) {
  node->order = static_cast<u8>(order);
  node->splits = 0;
  node->flags = flags;
  node->freeBytes = freeBytes;
  node->size = size;
}

// Folds the node's smallest children back while they are wholly free.
void AbsorbFreeChildren(S_PARTICLE_NODE* node) {
  while (node->splits > 0 && IsWhollyFree(SmallestChild(node))) --node->splits;
}

bool IsSmallestChildOf(const S_PARTICLE_NODE* child, const S_PARTICLE_NODE* parent) {
  return parent->splits > 0 && parent->order == parent->splits + child->order;
}

// The smallest order >= 10 whose block holds `bytes`; 64 when none does.
u32 OrderFor(u64 bytes) {
  u32 k = kMinParticleOrder;
  while (k < 64 && (u64{1} << k) < bytes) ++k;
  return k;
}

// A slot holds its 32-byte head, and its links must stay aligned.
bool IsValidStride(u32 stride) { return stride >= sizeof(S_PARTICLE_SLOT) && stride % alignof(S_PARTICLE_SLOT) == 0; }

S_PARTICLE_HEAP_CONTROL* ControlOfRoot(S_PARTICLE_NODE* root) {
  assert(IsRoot(root));
  return reinterpret_cast<S_PARTICLE_HEAP_CONTROL*>(root) - 1;
}

}  // namespace

S_PARTICLE_NODE* CreateParticleMemory(IMemoryAllocator* allocator, u64 size) {
  if (!allocator) return nullptr;
  const u32 n = OrderFor(size);
  if (n > kMaxParticleOrder) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* memory = allocator->AllocZeroed(sizeof(S_PARTICLE_HEAP_CONTROL) + (u64{1} << n), &info);
  if (!memory) return nullptr;
  auto* control = new (memory) S_PARTICLE_HEAP_CONTROL{};
  control->allocator = allocator;
  plat::InitializeCriticalSection(&control->lock);
  control->hasLock = 1;
  auto* root = reinterpret_cast<S_PARTICLE_NODE*>(control + 1);
  WriteNode(root, n, kNodeRoot, u32(u64{1} << n), u32(u64{1} << n));
  return root;
}

S_PARTICLE_HEAP_CONTROL* FindHeapControl(S_PARTICLE_NODE* node) {
  while (!IsRoot(node)) node = ParentOf(node);
  return ControlOfRoot(node);
}

void DestroyParticleMemory(S_PARTICLE_NODE* node) {
  if (!node) return;
  S_PARTICLE_HEAP_CONTROL* control = FindHeapControl(node);
  if (control->hasLock) plat::DeleteCriticalSection(&control->lock);
  IMemoryAllocator* allocator = control->allocator;
  control->~S_PARTICLE_HEAP_CONTROL();
  allocator->Free(control);
}

void LockParticleMemory(S_PARTICLE_NODE* node) {
  S_PARTICLE_HEAP_CONTROL* control = FindHeapControl(node);
  if (control->hasLock) plat::EnterCriticalSection(&control->lock);
}

void UnlockParticleMemory(S_PARTICLE_NODE* node) {
  S_PARTICLE_HEAP_CONTROL* control = FindHeapControl(node);
  if (control->hasLock) plat::LeaveCriticalSection(&control->lock);
}

IMemoryAllocator* GetParticleMemoryAllocator(S_PARTICLE_NODE* node) { return FindHeapControl(node)->allocator; }

S_PARTICLE_NODE* BuddyAlloc(S_PARTICLE_NODE* node, u32 k) {
  // An order beyond the node's can never fit (and 2^k would overflow).
  if (k > node->order) return nullptr;
  const u32 r = u32(u64{1} << k);
  if (node->freeBytes < r) return nullptr;
  const u32 n = node->order;
  u32 s = node->splits;
  i32 d = i32(n - k);
  if (i32(s) == d && !InUse(node)) {
    node->flags |= kNodeInUse;
    node->freeBytes -= r;
    return node;
  }
  if (i32(s) < d && InUse(node)) d = i32(s);
  if (d > i32(s)) {
    // The head block is free and larger than asked: halve it until it fits.
    while (i32(s) < d) {
      ++s;
      const u32 childOrder = n - s;
      WriteNode(NodeAt(Bytes(node) + (u64{1} << childOrder)), childOrder, 0, u32(u64{1} << childOrder),
                u32(u64{1} << childOrder));
    }
    node->splits = static_cast<u8>(s);
    node->flags |= kNodeInUse;
    node->freeBytes -= r;
    return node;
  }
  if (d <= 0) return nullptr;
  for (u32 j = u32(d); j >= 1; --j) {
    if (S_PARTICLE_NODE* block = BuddyAlloc(ChildOf(node, j), k)) {
      node->freeBytes -= r;
      return block;
    }
  }
  return nullptr;
}

S_PARTICLE_NODE* MergeUp(S_PARTICLE_NODE* g, S_PARTICLE_NODE* c) {
  while (IsSmallestChildOf(c, g) && !InUse(g)) {
    AbsorbFreeChildren(g);
    if (g->splits > 0 || IsRoot(g)) break;
    g->freeBytes = u32(u64{1} << g->order);
    c = g;
    g = ParentOf(g);
  }
  return g;
}

void FreeBlock(S_PARTICLE_NODE* node) {
  assert(InUse(node));
  S_PARTICLE_HEAP_CONTROL* control = FindHeapControl(node);
  if (control->hasLock) plat::EnterCriticalSection(&control->lock);
  const u32 sz = node->size >> node->splits;
  node->flags &= u16(~kNodeInUse);
  node->freeBytes += sz;
  AbsorbFreeChildren(node);
  if (IsRoot(node)) {
    if (node->flags & kNodeStandalone) {
      DestroyParticleMemory(node);
      return;
    }
    if (control->hasLock) plat::LeaveCriticalSection(&control->lock);
    return;
  }
  S_PARTICLE_NODE* p = ParentOf(node);
  S_PARTICLE_NODE* reached = p;
  if (node->splits == 0 && IsSmallestChildOf(node, p) && !InUse(p)) {
    --p->splits;
    AbsorbFreeChildren(p);
    if (p->splits == 0 && !IsRoot(p)) {
      p->freeBytes = u32(u64{1} << p->order);
      reached = MergeUp(ParentOf(p), p);
    }
  }
  for (S_PARTICLE_NODE* at = reached;; at = ParentOf(at)) {
    at->freeBytes += sz;
    if (IsRoot(at)) break;
  }
  if (control->hasLock) plat::LeaveCriticalSection(&control->lock);
}

S_POOL_BLOCK* CreatePoolBlock(IMemoryAllocator* allocator, const void* particleTemplate, u32 count) {
  u32 stride;
  std::memcpy(&stride, particleTemplate, sizeof stride);
  // The payload must fit the 32-bit size and the count the 16-bit capacity.
  if (!allocator || !IsValidStride(stride) || count == 0 || count > 0xFFFF) return nullptr;
  const u64 payload = u64{stride} * count;
  if (payload + kPoolBlockHeadSize > 0xFFFFFFFFu) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* memory = allocator->AllocZeroed(sizeof(S_PARTICLE_HEAP_CONTROL) + payload + kPoolBlockHeadSize, &info);
  if (!memory) return nullptr;
  auto* control = new (memory) S_PARTICLE_HEAP_CONTROL{};
  control->allocator = allocator;
  control->hasLock = 0;
  auto* block = reinterpret_cast<S_POOL_BLOCK*>(control + 1);
  WriteNode(&block->node, OrderFor(payload), kNodeRoot | kNodeInUse | kNodeStandalone, 0,
            u32(payload + kPoolBlockHeadSize));
  RelayoutPool(block, particleTemplate);
  return block;
}

void LayoutPool(S_POOL_BLOCK* block, const void* particleTemplate, u32 count, u32 stride) {
  assert(count > 0 && count <= 0xFFFF && IsValidStride(stride));
  const u8* tmpl = static_cast<const u8*>(particleTemplate);
  block->capacity = static_cast<u16>(count);
  block->liveCount = 0;
  block->prev = nullptr;
  block->next = nullptr;
  block->firstLive = nullptr;
  block->firstFree = PoolSlot(block, 0, stride);
  for (u32 i = 0; i < count; ++i) {
    S_PARTICLE_SLOT* slot = PoolSlot(block, i, stride);
    std::memcpy(slot, tmpl, 8);
    std::memcpy(slot->tail, tmpl + 24, 8);
    slot->prev = i > 0 ? PoolSlot(block, i - 1, stride) : nullptr;
    slot->next = i + 1 < count ? PoolSlot(block, i + 1, stride) : nullptr;
  }
}

void RelayoutPool(S_POOL_BLOCK* block, const void* particleTemplate) {
  u32 stride;
  std::memcpy(&stride, particleTemplate, sizeof stride);
  const u32 head = block->node.size >> block->node.splits;
  u64 count = 0;
  if (IsValidStride(stride) && head > kPoolBlockHeadSize) count = (head - kPoolBlockHeadSize) / stride;
  if (count > 0xFFFF) count = 0xFFFF;
  if (count == 0) {
    // Nothing fits: an empty pool that never hands out a slot.
    block->capacity = 0;
    block->liveCount = 0;
    block->prev = block->next = nullptr;
    block->firstFree = block->firstLive = nullptr;
    return;
  }
  LayoutPool(block, particleTemplate, u32(count), stride);
}

void ResetPoolChain(S_POOL_BLOCK* first, u32 stride) {
  for (S_POOL_BLOCK* block = first; block; block = block->next) {
    block->liveCount = 0;
    block->firstLive = nullptr;
    const u32 count = block->capacity;
    block->firstFree = count ? PoolSlot(block, 0, stride) : nullptr;
    for (u32 i = 0; i < count; ++i) {
      S_PARTICLE_SLOT* slot = PoolSlot(block, i, stride);
      slot->prev = i > 0 ? PoolSlot(block, i - 1, stride) : nullptr;
      slot->next = i + 1 < count ? PoolSlot(block, i + 1, stride) : nullptr;
    }
  }
}

S_PARTICLE_SLOT* TakeSlot(S_POOL_BLOCK* first, S_POOL_BLOCK** outBlock) {
  S_POOL_BLOCK* block = first;
  while (block && !block->firstFree) block = block->next;
  if (!block) return nullptr;
  S_PARTICLE_SLOT* slot = block->firstFree;
  block->firstFree = slot->next;
  if (slot->next) slot->next->prev = nullptr;
  slot->prev = nullptr;
  slot->next = block->firstLive;
  if (block->firstLive) block->firstLive->prev = slot;
  block->firstLive = slot;
  slot->flags = 7;
  ++block->liveCount;
  if (outBlock) *outBlock = block;
  return slot;
}

void ReturnSlot(S_POOL_BLOCK* block, S_PARTICLE_SLOT* slot) {
  assert(block->liveCount > 0);
  if (block->firstLive == slot) block->firstLive = slot->next;
  if (slot->prev) slot->prev->next = slot->next;
  if (slot->next) slot->next->prev = slot->prev;
  slot->prev = nullptr;
  slot->flags = 0;
  slot->next = block->firstFree;
  if (block->firstFree) block->firstFree->prev = slot;
  block->firstFree = slot;
  --block->liveCount;
}

void UnlinkBlock(S_POOL_BLOCK* block) {
  if (block->prev) block->prev->next = block->next;
  if (block->next) block->next->prev = block->prev;
  block->prev = block->next = nullptr;
}

void FreeBlockChain(S_POOL_BLOCK* first) {
  while (first) {
    S_POOL_BLOCK* next = first->next;
    UnlinkBlock(first);
    FreeBlock(&first->node);
    first = next;
  }
}

}  // namespace orgl
