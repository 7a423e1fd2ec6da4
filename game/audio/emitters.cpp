/*
 * Hands out sound nodes from one fixed array, plays ids on them and takes them back when they fall
 * silent. The three play functions share PlayOn, which fades the old sound and records the new
 * one; they differ in the start they pass in and in whether the node follows its position.
 * EmitterStop only marks a node, and UpdateEmitters returns it to the free list on a later pass.
 * Everything works on g_pool, so CreateEmitterPool has to succeed before AcquireEmitter can give a
 * node.
 */
#include "game/audio/emitters.h"

#include <algorithm>

#include "game/audio/se_manager.h"
#include "game/audio/se_positioned.h"
#include "game/audio/sound_world.h"
#include "game/battle/state/battle_flags.h"

namespace {

constexpr u32 kSwitchFadeFrames = 30;

// Owns the node array. A node is in exactly one list: free ones are chained through next alone,
// active ones through both links.
struct S_EMITTER_POOL {
  orgl::IMemoryAllocator* allocator = nullptr;
  S_SE_EMITTER* nodes = nullptr;
  u32 count = 0;
  S_SE_EMITTER* free = nullptr;
  S_SE_EMITTER* head = nullptr;  // the active list
  S_SE_EMITTER* tail = nullptr;
  u32 active = 0;
};
S_EMITTER_POOL g_pool;

void ResetNode(S_SE_EMITTER& n) {
  n.handle = 0;
  n.values[0] = n.values[1] = 1.0f;
  n.id = se::kNoId;
  n.position = {0.0f, 0.0f, 0.0f, 1.0f};
  n.flags = 0;
  n.next = n.previous = nullptr;
}

void StopSound(S_SE_EMITTER& n) {
  if (n.handle && g_pSeManager) (void)g_pSeManager->StopSe(n.handle);
  n.handle = 0;
}

// Takes active nodes only. The handle is left as it is, so callers stop the sound first;
// AcquireEmitter zeroes it on reuse and a live voice could no longer be reached.
void Unlink(S_SE_EMITTER* n) {
  (n->previous ? n->previous->next : g_pool.head) = n->next;
  (n->next ? n->next->previous : g_pool.tail) = n->previous;
  n->next = g_pool.free;
  n->previous = nullptr;
  g_pool.free = n;
  --g_pool.active;
}

// Drops the node's current sound over 30 frames and starts `id` with `start`.
template <typename Start>
u32 PlayOn(S_SE_EMITTER* node, u32 id, Start start) {
  if (!node || node->id == id) return 0;
  if (node->handle && g_pSeManager) (void)g_pSeManager->FadeOutSe(node->handle, kSwitchFadeFrames);
  // The old sound finishes its fade unattended; a later stop reaches only the new one.
  node->handle = 0;
  node->id = id;
  u32 handle = 0;
  const u32 result = start(&handle);
  node->handle = handle;
  return handle ? result : 0;
}

}  // namespace

bool CreateEmitterPool(orgl::IMemoryAllocator* allocator, u32 count) {
  DestroyEmitterPool();
  if (!allocator || count == 0) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  auto* nodes = static_cast<S_SE_EMITTER*>(allocator->Alloc(u64{count} * sizeof(S_SE_EMITTER), &info));
  if (!nodes) return false;
  g_pool = {allocator, nodes, count, nullptr, nullptr, nullptr, 0};
  // Pushing from the back leaves nodes[0] on top: with a count of 3 the order is 2, 1, 0, and the
  // first acquire gets nodes[0].
  for (u32 i = count; i-- > 0;) {
    ResetNode(nodes[i]);
    nodes[i].next = g_pool.free;
    g_pool.free = &nodes[i];
  }
  return true;
}

void DestroyEmitterPool() {
  if (!g_pool.nodes) return;
  for (u32 i = 0; i < g_pool.count; ++i) StopSound(g_pool.nodes[i]);
  g_pool.allocator->Free(g_pool.nodes);
  g_pool = {};
}

S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4& position) {
  S_SE_EMITTER* n = g_pool.free;
  if (!n) return nullptr;
  g_pool.free = n->next;
  n->next = nullptr;
  n->previous = g_pool.tail;
  n->flags = 0;
  n->handle = 0;
  n->id = se::kNoId;
  (g_pool.tail ? g_pool.tail->next : g_pool.head) = n;
  g_pool.tail = n;
  ++g_pool.active;
  n->position = position;
  return n;
}

u32 EmitterPlay(S_SE_EMITTER* node, u32 id) {
  return PlayOn(node, id, [&](u32* handle) {
    // Cleared in case the node's last sound was positioned; otherwise UpdateEmitters would go on
    // moving this one.
    node->flags &= static_cast<u8>(~kSeEmitterFollows);
    return g_pSeManager ? g_pSeManager->Play(id, handle) : 0;
  });
}

u32 EmitterPlay3d(S_SE_EMITTER* node, u32 id) {
  return PlayOn(node, id, [&](u32* handle) {
    node->flags |= kSeEmitterFollows;
    return g_pSeManager ? g_pSeManager->Play3d(id, node->position, handle) : 0;
  });
}

u32 EmitterPlayForCharacter(S_SE_EMITTER* node, u32 id, const CCharacter* character) {
  return PlayOn(node, id, [&](u32* handle) {
    IGameSoundWorld& world = GameSoundWorld();
    S_CHARACTER_SOUND_INFO info{};
    // Player numbers from 2 up compare as 2, so 5 counts as the listener when GetListeningPlayer
    // gives 2. If any condition fails, the sound plays without a position.
    const bool positioned = (world.GetBattleFlags() & eBF_ONLINE) &&
                            world.GetCharacterSoundInfo(character, &info) && info.isPlayerCharacter &&
                            std::min<u32>(info.playerNumber, 2) != world.GetListeningPlayer() && info.hasRootMatrix;
    if (!g_pSeManager) return u32{0};
    if (positioned) {
      node->flags |= kSeEmitterFollows;
      return g_pSeManager->Play3d(id, info.position, handle);
    }
    node->flags &= static_cast<u8>(~kSeEmitterFollows);
    return g_pSeManager->Play(id, handle);
  });
}

u32 EmitterStop(S_SE_EMITTER* node, u32 frames) {
  if (!node) return 1;
  // A repeated stop finds no id and leaves the running fade alone.
  if (node->id != se::kNoId) {
    node->id = se::kNoId;
    // The handle stays, so that the node waits for the fade to end; with no
    // fade the sound stops at once.
    if (node->handle && g_pSeManager) {
      if (frames == 0) {
        StopSound(*node);
      } else {
        (void)g_pSeManager->FadeOutSe(node->handle, frames);
      }
    }
  }
  node->flags |= kSeEmitterRelease;
  return 1;
}

void ReleaseAllEmitters() {
  while (g_pool.head) {
    StopSound(*g_pool.head);
    Unlink(g_pool.head);
  }
}

void UpdateEmitters() {
  for (S_SE_EMITTER* n = g_pool.head; n;) {
    // Read before Unlink, which points the node's next into the free list.
    S_SE_EMITTER* next = n->next;
    if (n->flags & kSeEmitterHeld) {
      n = next;
      continue;
    }
    if (n->handle && (n->flags & kSeEmitterFollows) && g_pSeManager) {
      orgl::S_FLOAT_VECTOR4 at = n->position;
      (void)ResolveListenerPosition(n->id, n->position, &at, nullptr);
      (void)g_pSeManager->SetPosition(n->handle, at.x, at.y, at.z);
    }
    if ((n->flags & kSeEmitterRelease) && !(n->handle && g_pSeManager && g_pSeManager->IsPlaying(n->handle))) {
      StopSound(*n);
      Unlink(n);
    }
    n = next;
  }
}

u32 CountActiveEmitters() { return g_pool.active; }
