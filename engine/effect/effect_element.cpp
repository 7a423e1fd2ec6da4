/*
 * Manages the life of an element's particles: their memory, emission, end and reset. Particles
 * live in slots of a chain of pool blocks that starts at firstBlock, and cursor has to point into
 * that chain or be null. Some blocks are standalone and others are taken from the particle memory
 * in e->memory; resetting and releasing pools treat the two differently. EmitParticle takes a slot
 * through AllocateParticle, prepares it and runs the first update, and EndParticle undoes the
 * particle's ties before it returns the slot.
 */
#include "engine/effect/effect_element.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/effect/effect_chain.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/gpu_element.h"
#include "engine/effect/particle_init_ops.h"
#include "engine/effect/transform_tracker.h"

namespace orgl {
namespace {

u64 PoolSlots(const S_EFFECT_ELEMENT* e) { return u64{e->particleCount} * e->blockMultiplier; }

// A block begins with its node, so the two share an address, and a null node stays a null block.
S_POOL_BLOCK* BlockOf(S_PARTICLE_NODE* node) { return reinterpret_cast<S_POOL_BLOCK*>(node); }

// ResolveOffset gets the address of each entry where it lies in the list, not a copy of its value.
// Entries that resolve to null are skipped.
void ForEachModule(S_EFFECT_ELEMENT* e, i32* list, u32 count, void (*fn)(S_PARTICLE_MODULE*, S_EFFECT_ELEMENT*)) {
  i32* entries = ResolveOffset<i32>(list);
  if (!entries) return;
  for (u32 i = 0; i < count; ++i) {
    if (auto* m = ResolveOffset<S_PARTICLE_MODULE>(&entries[i])) fn(m, e);
  }
}

// The record the particle's owning-emitter attribute points at, or null.
S_PARTICLE_OWNER* OwnerOf(const S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p) {
  if (!HasAttribute(e, kAttrOwningEmitter)) return nullptr;
  S_PARTICLE_OWNER* owner;
  std::memcpy(&owner, ParticleAttribute(e, p, kAttrOwningEmitter), sizeof owner);
  return owner;
}

}  // namespace

S_POOL_BLOCK* TakePoolMemory(S_PARTICLE_NODE* root, u32 bytes) {
  if (!root) return nullptr;
  const u64 need = u64{bytes} + kPoolBlockHeadSize;
  // The order is the power of two that holds need: 1500 bytes give bit_width(1499) = 11, or 2048.
  // Without the -1, a need of exactly 2048 would take 4096.
  const u32 k = need <= 1024 ? kMinParticleOrder : static_cast<u32>(std::bit_width(need - 1));
  if (k > kMaxParticleOrder) return nullptr;
  if (root->flags & kNodeStandalone) return BlockOf(BuddyAlloc(root, k));
  LockParticleMemory(root);
  S_PARTICLE_NODE* node = BuddyAlloc(root, k);
  UnlockParticleMemory(root);
  return BlockOf(node);
}

// Takes a single block, not a chain, because the block's own next is cleared. first must not be
// null.
void AppendBlock(S_POOL_BLOCK* first, S_POOL_BLOCK* block) {
  S_POOL_BLOCK* last = first;
  while (last->next) last = last->next;
  last->next = block;
  block->prev = last;
  block->next = nullptr;
}

// Lays out the first block on demand, then takes a free slot from the chain, and adds a block only
// when the chain is full and a growth flag is set. Null means an element on the GPU, no memory or
// a full pool. The slot's old contents are not cleared.
S_EFFECT_PARTICLE* AllocateParticle(S_EFFECT_ELEMENT* e) {
  if (e->flags & kElementOnGPU) return nullptr;
  const u8* params = ElementParams(e);
  const u32 stride = ElementStride(e);
  const bool grows = (e->flags & (kElementGrowStandalone | kElementGrowFromMemory)) != 0;
  const u64 slots = PoolSlots(e);
  if (!e->firstBlock) {
    // Without growth a first block is laid out for exactly the pool's slots:
    // an empty pool has nothing to lay out.
    if (!grows && slots == 0) return nullptr;
    S_POOL_BLOCK* block = TakePoolMemory(e->memory, static_cast<u32>(slots * stride));
    if (!block) return nullptr;
    if (grows) {
      RelayoutPool(block, params);
    } else {
      LayoutPool(block, params, static_cast<u32>(slots), stride);
    }
    e->firstBlock = block;
  }
  S_POOL_BLOCK* from = nullptr;
  if (S_PARTICLE_SLOT* slot = TakeSlot(e->firstBlock, &from)) {
    e->cursor = from;
    return reinterpret_cast<S_EFFECT_PARTICLE*>(slot);
  }
  S_POOL_BLOCK* added;
  // If both growth flags are set, particle memory is used, and a failure there does not fall back
  // to a standalone block.
  if (e->flags & kElementGrowFromMemory) {
    added = TakePoolMemory(e->memory, static_cast<u32>(slots * stride));
    if (!added) return nullptr;
    RelayoutPool(added, params);
  } else if (e->flags & kElementGrowStandalone) {
    added = CreatePoolBlock(GetParticleMemoryAllocator(&e->firstBlock->node), params, static_cast<u32>(slots));
    if (!added) return nullptr;
  } else {
    return nullptr;
  }
  AppendBlock(e->firstBlock, added);
  S_PARTICLE_SLOT* slot = TakeSlot(added, &from);
  if (!slot) return nullptr;  // a block too small for one slot
  e->cursor = from;
  return reinterpret_cast<S_EFFECT_PARTICLE*>(slot);
}

// The order matters: stale pointers are cleared first, initialisers may then set them, and the
// first update sees the result. A non-null return does not mean that the particle is still live,
// since that update may have ended it.
S_EFFECT_PARTICLE* EmitParticle(S_EFFECT_ELEMENT* e, f32 stepRemainder) {
  S_EFFECT_PARTICLE* p = AllocateParticle(e);
  if (!p) return nullptr;
  // A slot keeps what its last user left: the pointers the element follows
  // start null until an initialiser sets them.
  for (u32 id : {kAttrOwningEmitter, kAttrCollisionBody})
    if (HasAttribute(e, id)) std::memset(ParticleAttribute(e, p, id), 0, sizeof(void*));
  // Kind 8's spline pointer is set only by its initialiser.
  if (e->kind == kElementGroupVariant) std::memset(reinterpret_cast<u8*>(p) + kGroupSplineAt, 0, sizeof(void*));
  // A chain particle's leader: the group particle spawning into it now.
  if (e->kind == kElementChain)
    std::memcpy(reinterpret_cast<u8*>(p) + kChainLeaderField, reinterpret_cast<u8*>(e) + kChainLeaderAt, sizeof(void*));
  const bool hashed = HasAttribute(e, kAttrSlotHash);
  // Initialisers and the first update read 0 here; the real hash is written after them.
  if (hashed) std::memset(ParticleAttribute(e, p, kAttrSlotHash), 0, 4);
  // A generator's emission into this element runs the element's list.
  const S_EMISSION* emission = CurrentEmission();
  const u8* list = ResolveOffset<const u8>(&e->initialisers);
  if (list && emission && ResolveOffset<S_EFFECT_ELEMENT>(&emission->entry->element) == e) {
    const S_SPAWN_CONTEXT context{emission->entry, emission->basis, emission->position,
                                  const_cast<S_TRANSFORM_TRACKER*>(emission->tracker)};
    RunParticleInitOps(list, e, p, &context);
  }
  OperationsOf(e).updateParticle(e, p, stepRemainder);
  // The particle may have ended in its first step; the hash is still its slot's.
  if (hashed && e->firstBlock) {
    // The index is the byte distance from the first block divided by the stride. A slot in a block
    // lower in memory gives a negative one, which the mask brings into 0..255: with stride 64, a
    // distance of -640 gives -10, then 246.
    const u32 low = static_cast<u32>(reinterpret_cast<uintptr_t>(p)) -
                    static_cast<u32>(reinterpret_cast<uintptr_t>(e->firstBlock));
    const i32 index = static_cast<i32>(low) / static_cast<i32>(ElementStride(e));
    const u32 hash = static_cast<u32>(NoisePermute(index & 255));
    std::memcpy(ParticleAttribute(e, p, kAttrSlotHash), &hash, 4);
  }
  return p;
}

// The slot goes back last, because the steps before it still read the particle's attributes. block
// must be the one that holds p.
void EndParticle(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, S_POOL_BLOCK* block) {
  if (const u8* list = ResolveOffset<const u8>(&e->initialisers)) RunParticleReleaseOps(list, e, p);
  if (S_PARTICLE_OWNER* owner = OwnerOf(e, p)) --owner->liveCount;
  DropCollisionBody(e, p);
  ReturnSlot(block, reinterpret_cast<S_PARTICLE_SLOT*>(p));
}

void ResetElement(S_EFFECT_ELEMENT* e) {
  ReleaseCollision(e, false);
  if (e->firstBlock) {
    ResetPoolChain(e->firstBlock, ElementStride(e));
    S_POOL_BLOCK* block = e->firstBlock;
    while (block) {
      S_POOL_BLOCK* next = block->next;
      // Standalone blocks stay for reuse and the others are given back. next was read beforehand
      // because the block is gone after FreeBlock, and firstBlock moves on before its block is
      // unlinked.
      if (!(block->node.flags & kNodeStandalone)) {
        if (block == e->firstBlock) e->firstBlock = next;
        UnlinkBlock(block);
        FreeBlock(&block->node);
      }
      block = next;
    }
  }
  e->cursor = e->firstBlock;
  e->clearedOnReset = 0;
  std::memset(e->gpuEmission, 0, sizeof e->gpuEmission);
  if (e->gpuParticleBuffer) e->flags |= kElementClearGPUBuffer;
  OperationsOf(e).resetKind(e);
  e->flags |= kElementWasReset;
}

// Cuts the chain at the first block that is not standalone and frees from there to the end. The
// links are cleared on both sides of the cut, and cursor is set again because it may point into
// the freed part.
void ReleasePools(S_EFFECT_ELEMENT* e) {
  S_POOL_BLOCK* block = e->firstBlock;
  while (block && (block->node.flags & kNodeStandalone)) block = block->next;
  if (!block) return;
  if (block == e->firstBlock) e->firstBlock = nullptr;
  if (block->prev) block->prev->next = nullptr;
  block->prev = nullptr;
  FreeBlockChain(block);
  e->cursor = e->firstBlock;
}

// Adds to the totals without clearing them, so the caller must set both to a start value and can
// sum over several elements.
void GetParticleCounts(S_EFFECT_ELEMENT* e, u32* live, u32* size) {
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next) {
    *live += block->liveCount;
    *size += block->node.size;
  }
}

// Fields are written by byte offset: two identity matrices at 16 and 80, then zeros from 144 up to
// 216.
void InitTransformTracker(void* tracker) {
  u8* t = static_cast<u8*>(tracker);
  const u32 size = 224;
  const u16 source = 1;
  const u32 one = 1;
  const f32 zero = 0.0f;
  std::memcpy(t, &size, 4);
  std::memcpy(t + 4, &source, 2);
  std::memcpy(t + 8, &one, 4);
  std::memcpy(t + 12, &zero, 4);
  std::memcpy(t + 16, &kIdentityMatrix, 64);
  std::memcpy(t + 80, &kIdentityMatrix, 64);
  std::memset(t + 144, 0, 72);
}

// Shared operations.

void ResetKind(S_EFFECT_ELEMENT* e) {
  if (auto* motion = ResolveOffset<S_MODULE_HEAD>(&e->motionModule)) {
    BindMotionTree(motion);
    SelectMotionRow(motion, e->particleCallback != nullptr);
  }
  if (auto* region = ResolveOffset<S_REGION_ACTION>(&e->regionAction))
    StartRegionAction(region, EffectAttachList(ElementBody(e)));
  if (auto* record = ResolveOffset(&e->collisionRecord)) BindElementCollisionModule(record);
  auto beginAndReset = [](S_PARTICLE_MODULE* m, S_EFFECT_ELEMENT* element) {
    BeginModule(m);
    ResetModule(m, element);
  };
  ForEachModule(e, &e->firstList, e->firstListCount, beginAndReset);
  ForEachModule(e, &e->secondList, e->secondListCount, beginAndReset);
}

bool IsBusy(S_EFFECT_ELEMENT* e) {
  for (S_POOL_BLOCK* block = e->firstBlock; block; block = block->next)
    if (block->liveCount > 0) return true;
  return false;
}

// True means that nothing failed, not that a pool exists: an empty pool or kElementNoCreationPool
// also returns true.
bool CreateResources(S_EFFECT_ELEMENT* e, IMemoryAllocator* allocator) {
  if (e->flags & kElementOnGPU) return CreateGpuResources(e);
  const u64 slots = PoolSlots(e);
  if (e->firstBlock || slots == 0 || (e->flags & kElementNoCreationPool)) return true;
  S_POOL_BLOCK* block = CreatePoolBlock(allocator, ElementParams(e), static_cast<u32>(slots));
  if (!block) return false;
  e->firstBlock = e->cursor = block;
  return true;
}

void ReleaseResources(S_EFFECT_ELEMENT* e, IMemoryAllocator* /*allocator*/) {
  if (e->firstBlock) FreeBlockChain(e->firstBlock);
  e->firstBlock = e->cursor = nullptr;
  std::memset(e->gpuEmission, 0, sizeof e->gpuEmission);
  ReleaseGpuBuffers(e);
}

// Forgets the pointers without freeing anything, unlike ReleaseResources, so blocks still held by
// the element would be lost.
void ClearRuntime(S_EFFECT_ELEMENT* e) {
  e->memory = nullptr;
  e->firstBlock = e->cursor = nullptr;
  e->clearedOnReset = 0;
  e->gpuManager = nullptr;
  std::memset(e->gpuEmission, 0, sizeof e->gpuEmission);
  e->gpuParticleBuffer = e->gpuDrawBuffer = nullptr;
}

// Does nothing before the first reset, since ResetKind binds the motion tree and then selects the
// row itself. Later calls select it again for the current callback.
void BindMotionModule(S_EFFECT_ELEMENT* e) {
  if (!(e->flags & kElementWasReset)) return;
  if (auto* motion = ResolveOffset<S_MODULE_HEAD>(&e->motionModule)) SelectMotionRow(motion, e->particleCallback != nullptr);
}

void EndOrphans(S_EFFECT_ELEMENT* e) {
  // Only particles that know their emitter can outlive it.
  if (!HasAttribute(e, kAttrOwningEmitter)) return;
  ForEachLiveParticle(e, [e](S_EFFECT_PARTICLE* p, S_POOL_BLOCK* block) {
    const S_PARTICLE_OWNER* owner = OwnerOf(e, p);
    // The owner's record must still be readable here, and EndParticle then lowers its liveCount.
    if (owner && owner->state > 1) EndParticle(e, p, block);
  });
}

void TagParticle(S_EFFECT_ELEMENT* /*e*/, S_EFFECT_PARTICLE* p) { p->flags |= kParticleTagged; }

}  // namespace orgl

namespace orgl {

f32 EffectBodyFadeFactor(const u8* body) { return body ? LoadField<f32>(body + kBodyFadeFactorOffset) : 1.0f; }

CEffectContainer* EffectAttachList(const u8* body) {
  if (!body) return nullptr;
  const CEffect* effect = LoadField<const CEffect*>(body + kBodyEffectOffset);
  return effect ? effect->GetSecondContainer() : nullptr;
}

IModelAttachment* GetEffectAttachment(const u8* body, i32 index) {
  // Tested before the cast, which would turn -1 into 4294967295.
  if (index < 0) return nullptr;
  const CEffectContainer* list = EffectAttachList(body);
  return list ? list->GetAttachment(static_cast<u32>(index)) : nullptr;
}

}  // namespace orgl
