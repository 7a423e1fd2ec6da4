#pragma once
// The records the visibility jobs write into a player's lists, and what the
// scene builder does with them once a job is done: the occluder test of the
// gathered objects (after step 5) and the per-player instance fades (after
// step 6).
#include "engine/collision/primitives.h"
#include "engine/core/maths.h"

namespace orgl {
class COccluder;
}

// List A: one entry per gathered stage object.
struct StageGatheredObject {
  f32 colour[3];
  f32 fade;
  f32 distance;
  f32 secondFade;  // the fade; 0.0 once an occluder hides the object
  u16 object;
  u8 castsIntoCascade;
  u8 castsIntoSecondView;
  u8 drawValue0;
  u8 drawKind;
  u8 drawValue1;
  u8 drawValue2;
};
static_assert(sizeof(StageGatheredObject) == 32);

// Owner word of a list-B record that stands for a stage instance.
constexpr u16 kStageInstanceOwner = 0xFFFF;

// List B: one record per culled instance or free-standing object.
struct alignas(16) StageCulledInstance {
  f32 colour[3];
  f32 fade;
  u16 instance;
  u8 cascadeBits;
  u8 level;  // bits 0-6 the detail level, bit 7 casts into the second view
  u8 flags;
  u8 variant;
  u16 owner;
  f32 distance;
  f32 finalFade;
  u8 drawFlag;
  u8 seeThrough;
  u8 drawValue2;
  i32 fadeCap;
};
static_assert(sizeof(StageCulledInstance) == 48);

// A stage object's box in its own frame and the matrix into the world.
struct StageObjectBox {
  orgl::S_FLOAT_VECTOR4 centre;
  orgl::S_FLOAT_VECTOR4 halfExtent;
  const orgl::S_FLOAT_MATRIX44* world;
};

// One f32 of every stage instance record: instance i's at
// first + i * stride bytes.
struct StageFadeColumn {
  f32* first;
  u32 stride;
  u32 count;
};

// What the builder's step finishes read and write of the stage: filled by
// the stage (its object data and player views). Called on the builder
// thread while the main thread waits for the step.
class IStageVisibilityData {
 public:
  virtual ~IStageVisibilityData() = default;
  // The player's occluder; null when the view has no occluder set.
  virtual const orgl::COccluder* GetOccluder(u32 slot) = 0;
  // False when the stage has no object of that number.
  virtual bool GetObjectBox(u32 object, StageObjectBox* box) = 0;
  // The player's per-player fade of every stage instance.
  virtual StageFadeColumn GetInstanceFades(u32 slot) = 0;
  // Every stage object's per-player instance update (SetPlayerFade).
  virtual void UpdateObjectPlayerFades(u32 slot) = 0;
};

// The world box the occluder tests: centre and extent each carried through
// the world matrix as 4-vectors; per axis the larger and smaller of c + e and
// c - e, a flat axis widened downwards by 0.0011920929.
[[nodiscard]] orgl::SBoundingBox MakeOccluderTestBox(const StageObjectBox& box);

// Sets the second fade of every gathered object the occluder hides to 0.0;
// objects the stage does not know are left alone. Returns the hidden count.
u32 HideOccludedObjects(const orgl::COccluder& occluder, IStageVisibilityData* data, StageGatheredObject* items,
                        u32 count);

// The player's instance fades after the instance-culling job: every
// instance's fade 1.0, then the final fade of each visible stage-instance
// record, then the stage objects' own update; each stage-instance record's
// final fade is then capped by its instance's fade. Records naming an
// instance beyond the table are passed over.
void ApplyPlayerInstanceFades(IStageVisibilityData* data, u32 slot, StageCulledInstance* items, u32 count);
