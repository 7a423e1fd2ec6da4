#pragma once
// Effect particle memory: a binary buddy heap whose block headers live inside
// the blocks, shared by every effect of an effect system, and the pool blocks
// of particle slots carved from it (or standalone, straight from an
// allocator, with the same headers so one free serves both).
//
// A node of order n with s splits keeps its first 2^(n-s) bytes (its head
// block, which starts with the node header) and has children of orders
// n-1 .. n-s at A + 2^(n-1) .. A + 2^(n-s), the largest first. A node's
// parent is at A - 2^n.
#include "engine/core/memory.h"
#include "platform/types.h"

namespace orgl {

// Node flags.
constexpr u16 kNodeRoot = 1;        // the heap control record precedes it
constexpr u16 kNodeInUse = 2;
constexpr u16 kNodeStandalone = 4;  // a standalone pool block

constexpr u32 kAllocTagEffect = 9;
// The smallest heap and block order (1 KiB); the largest order a node's
// 32-bit size can hold.
constexpr u32 kMinParticleOrder = 10;
constexpr u32 kMaxParticleOrder = 31;

struct S_PARTICLE_NODE {
  u8 order;
  u8 splits;
  u16 flags;
  u32 freeBytes;  // free bytes of the node's subtree
  u32 size;       // 2^order; payload + 48 for a standalone pool block
};
static_assert(sizeof(S_PARTICLE_NODE) == 12);

// The first 32 bytes of every slot.
struct S_PARTICLE_SLOT {
  u8 head[6];
  u16 flags;  // 7 while taken, 0 when returned
  S_PARTICLE_SLOT* prev;
  S_PARTICLE_SLOT* next;
  u8 tail[8];
};
static_assert(sizeof(S_PARTICLE_SLOT) == 32);

struct S_POOL_BLOCK {
  S_PARTICLE_NODE node;
  u16 capacity;
  u16 liveCount;
  S_POOL_BLOCK* prev;  // the owner's chain
  S_POOL_BLOCK* next;
  S_PARTICLE_SLOT* firstFree;
  S_PARTICLE_SLOT* firstLive;
};
static_assert(sizeof(S_POOL_BLOCK) == 48);
constexpr u32 kPoolBlockHeadSize = sizeof(S_POOL_BLOCK);

struct S_PARTICLE_HEAP_CONTROL;

// A heap of at least `size` bytes rounded up to a power of two (at least
// 1 KiB); null when the allocation fails or the size needs more than 2^31.
[[nodiscard]] S_PARTICLE_NODE* CreateParticleMemory(IMemoryAllocator* allocator, u64 size);
// Any node of the heap (or a standalone pool block): frees the whole allocation.
void DestroyParticleMemory(S_PARTICLE_NODE* node);
S_PARTICLE_HEAP_CONTROL* FindHeapControl(S_PARTICLE_NODE* node);
// The heap's lock: entered and left around BuddyAlloc by callers; a
// standalone pool block has none (both do nothing then).
void LockParticleMemory(S_PARTICLE_NODE* node);
void UnlockParticleMemory(S_PARTICLE_NODE* node);
IMemoryAllocator* GetParticleMemoryAllocator(S_PARTICLE_NODE* node);

// A block of 2^k bytes from the node's subtree, or null. Not locked.
[[nodiscard]] S_PARTICLE_NODE* BuddyAlloc(S_PARTICLE_NODE* node, u32 k);
// Returns a block to its heap under the heap lock (a standalone pool block
// frees its whole allocation).
void FreeBlock(S_PARTICLE_NODE* node);
// Merges fully free nodes from C upwards; the first node that stays split.
S_PARTICLE_NODE* MergeUp(S_PARTICLE_NODE* g, S_PARTICLE_NODE* c);

// Pool blocks. `particleTemplate` is the owning element's parameter block:
// its u32 at 0 is the slot stride, its first 32 bytes the slot template.
[[nodiscard]] S_POOL_BLOCK* CreatePoolBlock(IMemoryAllocator* allocator, const void* particleTemplate, u32 count);
void LayoutPool(S_POOL_BLOCK* block, const void* particleTemplate, u32 count, u32 stride);
// Lays the block out for as many slots as its head block holds.
void RelayoutPool(S_POOL_BLOCK* block, const void* particleTemplate);
void ResetPoolChain(S_POOL_BLOCK* first, u32 stride);
[[nodiscard]] S_PARTICLE_SLOT* TakeSlot(S_POOL_BLOCK* first, S_POOL_BLOCK** outBlock);
void ReturnSlot(S_POOL_BLOCK* block, S_PARTICLE_SLOT* slot);
void UnlinkBlock(S_POOL_BLOCK* block);
void FreeBlockChain(S_POOL_BLOCK* first);

// Slot i of a block laid out with `stride`.
inline S_PARTICLE_SLOT* PoolSlot(S_POOL_BLOCK* block, u32 i, u32 stride) {
  return reinterpret_cast<S_PARTICLE_SLOT*>(reinterpret_cast<u8*>(block) + kPoolBlockHeadSize + u64{i} * stride);
}

}  // namespace orgl
