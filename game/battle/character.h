#pragma once
// A unit in battle, as far as the presentation reads it: where it stands and
// faces, its state words, its action and the ground under it. The battle
// world fills these each frame; cameras and sound only read them.
#include "engine/core/maths.h"
#include "platform/types.h"

// First state word bits.
constexpr u64 kCharaStateFollowSlow = u64{1} << 13;  // with third-word bit 33: the slow-follow flags
constexpr u64 kCharaStateRaised = u64{1} << 20;      // the focus sits 140 units higher
// Third state word bits.
constexpr u64 kCharaState3KeepDistance = u64{1} << 0;  // no low-pitch pull-in of the camera
constexpr u64 kCharaState3Lowered = u64{1} << 2;       // the look point drops by 100
constexpr u64 kCharaState3AltFacing = u64{1} << 11;    // the alternate facing applies
constexpr u64 kCharaState3FollowSlow = u64{1} << 33;

class CCharacter {
 public:
  // First-word bit 13 or third-word bit 33.
  bool HasFollowFlags() const {
    return (m_stateWord1 & kCharaStateFollowSlow) != 0 || (m_stateWord3 & kCharaState3FollowSlow) != 0;
  }
  // The facing in use: the alternate one while third-word bit 11 is set.
  const orgl::S_FLOAT_VECTOR4& GetEffectiveFacing() const {
    return (m_stateWord3 & kCharaState3AltFacing) ? m_alternateFacing : m_facing;
  }

  orgl::S_FLOAT_VECTOR4 m_position{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_facing{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 m_alternateFacing{0.0f, 0.0f, 1.0f, 0.0f};
  u64 m_stateWord1 = 0;
  u64 m_stateWord3 = 0;
  u16 m_actionState = 0;  // the action state id
  u16 m_actionKind = 0;   // the kind of the current action
  f32 m_groundHeight = 0.0f;
  u32 m_playerIndex = 0;  // the battle world maps it to a player slot
};
