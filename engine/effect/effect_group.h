#pragma once
// Group elements (kinds 3 and 8): their particles carry a transform and
// spawn particles into other elements through spawners; their child
// elements are stepped, reset, created and released with them. Kind 8 adds
// a draw state, a texture pattern and a cubic spline through its children's
// particles for the chain kind.
#include <cstddef>

#include "engine/effect/effect_element.h"
#include "engine/effect/emit_target.h"

namespace orgl {

struct S_CUBIC_SPLINE;
struct S_TRANSFORM_TRACKER;

// The group's kind part, from element offset 504.
struct S_GROUP_PART {
  u8 reserved504[8];
  i32 motionModule;
  u32 moduleCount;
  i32 modules;
  u8 groupFlags;
  u8 reserved525[3];
  i32 regionAction;
  u32 word532;
  u32 spawnerCount;
  u32 burstCount;
  u32 childCount;
  u32 fieldCount;
  i32 spawners;
  i32 bursts;
  i32 children;
  i32 fields;
  i32 collisionRecord;
  u32 word572;
  // Kind 8 only.
  u16 chainFlags;
  u16 splineCapacity;
  i32 texturePattern;
};
constexpr u32 kGroupPartAt = 504;
static_assert(kGroupPartAt + offsetof(S_GROUP_PART, motionModule) == 512);
static_assert(kGroupPartAt + offsetof(S_GROUP_PART, groupFlags) == 524);
static_assert(kGroupPartAt + offsetof(S_GROUP_PART, spawners) == 552);
static_assert(kGroupPartAt + offsetof(S_GROUP_PART, collisionRecord) == 568);
static_assert(kGroupPartAt + offsetof(S_GROUP_PART, chainFlags) == 576);
static_assert(kGroupPartAt + offsetof(S_GROUP_PART, texturePattern) == 580);
// Record sizes of kinds 3 and 8, and of the chain kind (its group link at
// 560 and its spawning leader at 568).
constexpr u32 kGroupRecordSize = 576;
constexpr u32 kGroupVariantRecordSize = 584;
constexpr u32 kChainRecordSize = 576;
constexpr u32 kChainGroupLinkAt = 560;
constexpr u32 kChainLeaderAt = 568;

inline bool IsGroupKind(u32 kind) { return kind == kElementGroup || kind == kElementGroupVariant; }
inline S_GROUP_PART* GroupPart(S_EFFECT_ELEMENT* e) {
  return reinterpret_cast<S_GROUP_PART*>(reinterpret_cast<u8*>(e) + kGroupPartAt);
}

// Group flags (u8 at 524).
constexpr u8 kGroupEndAtLife = 1u << 0;
constexpr u8 kGroupEndBelowAlpha = 1u << 1;
constexpr u8 kGroupEndOrphans = 1u << 4;
constexpr u8 kGroupEndFinished = 1u << 5;
// Chain flags (u16 at 576).
constexpr u16 kChainAlongV = 1u << 0;
constexpr u16 kChainReversed = 1u << 1;
constexpr u16 kChainSpanByCount = 1u << 2;
constexpr u16 kChainByDistance = 1u << 3;
constexpr u16 kChainSpline = 1u << 4;

// Where a group particle keeps its fields.
struct S_GROUP_PARTICLE_LAYOUT {
  u32 matrix, tracker, age, life, slots;
};
constexpr S_GROUP_PARTICLE_LAYOUT kGroupParticleLayout = {32, 96, 320, 324, 332};
constexpr S_GROUP_PARTICLE_LAYOUT kGroupVariantParticleLayout = {64, 144, 140, 136, 368};
inline const S_GROUP_PARTICLE_LAYOUT& GroupParticleLayout(u32 kind) {
  return kind == kElementGroupVariant ? kGroupVariantParticleLayout : kGroupParticleLayout;
}
// A spawn slot: a word not read, the rate, the remainder.
constexpr u32 kSpawnSlotBytes = 12;
constexpr u32 kSpawnSlotRate = 4;
constexpr u32 kSpawnSlotRemainder = 8;
// The kind-3 particle's spawn slot count (read only by the finished test).
constexpr u32 kGroupSlotCountAt = 328;
// Kind 8: the spline pointer in P and in each particle.
constexpr u32 kGroupSplineAt = 56;
// Bytes of a child particle the spline keys read.
constexpr u32 kSplineKeyBytes = 140;
// Least strides: kind 3 to its spawn slots, kind 8 past its one slot.
constexpr u32 kGroupMinStride = 336;
constexpr u32 kGroupVariantMinStride = 384;
// Parameter blocks hold a whole particle template up to the tracker's end.
constexpr u32 kGroupParamsSize = 336;
constexpr u32 kGroupVariantParamsSize = 384;

// Below this a rate counts as zero for the finished test.
constexpr f32 kGroupRateEpsilon = 0.0011920929f;
// Children, spawner targets and burst targets nest at most this deep.
constexpr u32 kMaxGroupDepth = 16;

// The spawner record.
struct S_GROUP_SPAWNER {
  u32 word0;
  u32 flags;
  u32 targetCount;
  u32 slotIndex;  // kind-3 parents
  i32 shape;
  i32 targets;  // -> array of self-relative offsets of S_EMIT_TARGET
  u32 word24;
  i32 owner;    // -> the group element
  void* parent;  // run time
};
static_assert(offsetof(S_GROUP_SPAWNER, parent) == 32);
static_assert(sizeof(S_GROUP_SPAWNER) == 40);
constexpr u32 kSpawnerRateModeMask = 7;
constexpr u32 kSpawnerReset = 1u << 3;
constexpr u32 kSpawnerFades = 1u << 5;
constexpr u32 kSpawnerSubStep = 1u << 6;
constexpr u32 kSpawnerShapeBasis = 1u << 7;
constexpr u32 kSpawnerWholeStep = 1u << 8;
constexpr u32 kSpawnerVariantParent = 1u << 9;
constexpr u32 kAttrSpawnScale = 41;

// One run of a spawner for the parent stored in it.
void SpawnerStep(S_GROUP_SPAWNER* spawner, f32 step);
// One spawn into one target entry.
void SpawnIntoEntry(S_EMIT_TARGET* entry, const S_FLOAT_VECTOR4& position, const S_FLOAT_VECTOR4& point,
                    S_GROUP_SPAWNER* spawner, const S_FLOAT_MATRIX44& basis, f32 time);
// The parent's spawn slot for the spawner.
u8* SpawnSlotOf(S_GROUP_SPAWNER* spawner, void* parent);

// Kind 8's particle fields the attribute initialiser writes.
constexpr u32 kGroupVariantDrawStateAt = 32;
constexpr u32 kGroupVariantTextureSlotAt = 44;
constexpr u32 kGroupVariantColourAt = 48;
constexpr u32 kGroupVariantPatternAt = 128;
// The spawn slot's first word is the initial rate the release restores.
constexpr u32 kGroupVariantInitialRateAt = 368;

// The attribute initialiser of kind-8 particles (render record 7 of the
// element's list): age 0, the slot's rates from P+368 and remainder 0, a
// fresh tracker, the draw state with the entry's texture draw added to its
// slot, the pattern started at the entry's frame draw, the colour scaled by
// the entry's colour curves, and with the spline flag the spline pointer.
// `entry` may be null (no draws, unscaled colour).
void InitGroupParticle(S_EFFECT_ELEMENT* element, void* particle, S_EMIT_TARGET* entry);
// The release side of it: the rate back to the initial one, age and
// remainder 0, the tracker's matrix back to the particle's with its inverse.
void ResetTransformState(S_EFFECT_ELEMENT* element, void* particle);

// The per-element step the particle effect runs for every element (groups
// for their children): the walk when the element runs its update, then at
// most one empty block returned.
void StepElement(S_EFFECT_ELEMENT* element, f32 step, bool withRegion);

// Group operations (the rows of kinds 3 and 8).
void UpdateGroupParticle(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle, f32 step);
void UpdateGroupParticles(S_EFFECT_ELEMENT* element, f32 step, bool withRegion);
void HandleGroupMessage(S_EFFECT_ELEMENT* element, u32 command, const void* value, void* entry);
void ResetGroupKind(S_EFFECT_ELEMENT* element);
void RegisterGroupDraw(S_EFFECT_ELEMENT* element, IEffectEngine* reg, const CEffectCamera* camera);
void EndGroupOrphans(S_EFFECT_ELEMENT* element);
void BindGroupMotionModule(S_EFFECT_ELEMENT* element);
void RefreshGroupParticle(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);
void TagGroupParticle(S_EFFECT_ELEMENT* element, S_EFFECT_PARTICLE* particle);
bool IsGroupBusy(S_EFFECT_ELEMENT* element);
u8* GroupColour(S_EFFECT_ELEMENT* element, void* record);
void* GroupRegionAction(S_EFFECT_ELEMENT* element);
bool CreateGroupResources(S_EFFECT_ELEMENT* element, IMemoryAllocator* allocator);
void ReleaseGroupResources(S_EFFECT_ELEMENT* element, IMemoryAllocator* allocator);
void UpdateGroupRegion(S_EFFECT_ELEMENT* element, f32 step);
void SetGroupMeshContainer(S_EFFECT_ELEMENT* element, u64 container);
void ClearGroupRuntime(S_EFFECT_ELEMENT* element);
void SetGroupCollisionGroup(S_EFFECT_ELEMENT* element, void* group);
bool GroupHasCollision(S_EFFECT_ELEMENT* element);
void SetGroupCollisionCallbackA(S_EFFECT_ELEMENT* element, u64 callback);
void SetGroupCollisionCallbackB(S_EFFECT_ELEMENT* element, u64 callback);
// Classes 146 (burst emitters), 147 and 149 (children), 148 (force fields);
// byte 3 of the command picks one entry, 255 every entry.
void ForwardMessage(S_EFFECT_ELEMENT* group, u32 command, u64 value);
// The group particle's spline (kind 8), or null.
S_CUBIC_SPLINE* GroupSpline(S_EFFECT_ELEMENT* element);

// Kind 12: each visible particle's 144-byte light record goes to the
// register.
void RegisterLightDraw(S_EFFECT_ELEMENT* element, IEffectEngine* reg, const CEffectCamera* camera);

}  // namespace orgl
