#pragma once
// The emitter pool: 500 nodes through which characters and stage objects
// hold looping or following sounds. An owner acquires a node at a position,
// keeps the position current and plays ids on it; a node that follows its
// position has its voice moved every frame; a stopped node goes back to the
// pool once its fading sound has ended. Main thread only.
#include "engine/core/maths.h"
#include "engine/core/memory.h"

class CCharacter;

constexpr u32 kSeEmitterCount = 500;

struct S_SE_EMITTER {
  u32 handle;  // the current sound's handle, 0 when none
  f32 values[2];
  u32 id;  // 65535 when none
  orgl::S_FLOAT_VECTOR4 position;
  u8 flags;  // kSeEmitter*
  S_SE_EMITTER* next;
  S_SE_EMITTER* previous;
};
constexpr u8 kSeEmitterHeld = 0x1;     // the update skips the node
constexpr u8 kSeEmitterRelease = 0x4;  // back to the pool once silent
constexpr u8 kSeEmitterFollows = 0x8;  // a positioned sound that follows the node

// Destroys an old pool, then takes `count` nodes from the allocator; false
// when the memory cannot be had.
bool CreateEmitterPool(orgl::IMemoryAllocator* allocator, u32 count);
// Stops every node's sound and frees the pool.
void DestroyEmitterPool();
// A node at the position; null when every node is active.
S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4& position);
// 0 when the node already plays the id or the start gave no handle; else
// the start's result.
u32 EmitterPlay(S_SE_EMITTER* node, u32 id);
u32 EmitterPlay3d(S_SE_EMITTER* node, u32 id);
u32 EmitterPlayForCharacter(S_SE_EMITTER* node, u32 id, const CCharacter* character);
// Fades the node's sound out over `frames` and lets the node go once it is
// silent; the owner must not touch it afterwards. Always 1.
u32 EmitterStop(S_SE_EMITTER* node, u32 frames);
// Battle end: every active node's sound stopped and the node freed.
void ReleaseAllEmitters();
// Once a frame, first of the sound update.
void UpdateEmitters();
u32 CountActiveEmitters();
