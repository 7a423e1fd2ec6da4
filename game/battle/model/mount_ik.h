#pragma once
// A mount's ground adaptation: the body pitched along the ground between its
// hind and fore feet, so a horse climbs a slope nose up instead of walking
// through it. Works on the model set's working pose like the leg IK.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/battle/model/chara_model_set.h"

class CMountIk {
 public:
  // The default limits: at most 30 degrees either way, reached at a rate of
  // 8 per second of the remaining difference.
  static constexpr f32 kDefaultMaxPitch = 0.5235988f;
  static constexpr f32 kDefaultRate = 8.0f;

  CMountIk() = default;
  CMountIk(const CMountIk&) = delete;
  CMountIk& operator=(const CMountIk&) = delete;
  // Null when memory cannot be had or the model set has no pose yet.
  [[nodiscard]] static CMountIk* Create(orgl::IMemoryAllocator* allocator, const CCharaModelSet& set);
  static void Destroy(CMountIk* ik);

  // Pitches the root joint of the set's working pose toward the slope from
  // ground[0] (hind) to ground[1] (fore), both world points under `world`
  // (the mount's ground frame, +z forward). `mode` is the leg IK's: 2 leaves
  // the pose alone, 3 (in the air) eases back to level. `weight` (0-1)
  // scales the pitch shown; `seconds` eases toward it (0: at once). True
  // when the pose changed.
  bool Update(CCharaModelSet& set, u32 mode, const orgl::S_FLOAT_MATRIX44& world, f32 seconds,
              const orgl::S_FLOAT_VECTOR4 (&ground)[2], f32 weight);

  f32 Pitch() const { return m_pitch; }
  f32 maxPitch = kDefaultMaxPitch;
  f32 rate = kDefaultRate;

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  f32 m_pitch = 0.0f;
  u8 m_started = 0;
};

// The hind and fore ground points of a mount standing at `world`'s origin
// (+z forward) with its body `reach` units either way, on the stage's ground
// (a CStage; null: flat ground at 0).
void MountGroundPoints(const void* stage, const orgl::S_FLOAT_MATRIX44& world, f32 reach,
                       orgl::S_FLOAT_VECTOR4 (&out)[2]);
