#pragma once
// A unit in battle, as far as the presentation reads it: where it stands and
// faces, its state words, its action and the ground under it. The battle
// world fills these each frame; cameras and sound only read them.
#include <span>

#include "engine/core/maths.h"
#include "platform/types.h"

// First state word bits.
constexpr u64 kCharaStateFollowSlow = u64{1} << 13;  // with third-word bit 33: the slow-follow flags
constexpr u64 kCharaStateRaised = u64{1} << 20;      // the focus sits 140 units higher
constexpr u64 kCharaStateAltFrameFacing = u64{1} << 35;  // camera frames take the alternate facing
constexpr u64 kCharaStateVisualPose = u64{1} << 62;  // with bit 63: the joint pose may be read
constexpr u64 kCharaStateVisual = u64{1} << 63;      // the visual record is live
// Third state word bits.
constexpr u64 kCharaState3KeepDistance = u64{1} << 0;  // no low-pitch pull-in of the camera
constexpr u64 kCharaState3Lowered = u64{1} << 2;       // the look point drops by 100
constexpr u64 kCharaState3AltFacing = u64{1} << 11;    // the alternate facing applies
constexpr u64 kCharaState3FollowSlow = u64{1} << 33;

// Appearance flag word bits.
constexpr u32 kCharaAppearanceSized = 1u << 23;  // the extension record's size byte applies

struct SCharaAppearanceExtension {
  i8 size = 0;  // tenths over normal size
};

// Status flag word bits.
constexpr u32 kCharaStatusPresent = 1u << 0;  // present in the battle

// The controller driving a character; a zero state word means it has let go.
struct SCharaController {
  u32 stateWord = 0;
};

// What the character's visual record reports for the two frames it holds.
struct SCharaVisual {
  bool hasPose = false;
  bool flagShown = false;  // the flag for the frame being shown
  bool flagCurrent = false;  // the flag for the frame being built
};

class CCharacter {
 public:
  static constexpr u32 kJointSlotCount = 62;

  bool IsPresent() const { return (m_statusFlags & kCharaStatusPresent) != 0; }
  bool HasJointPose() const {
    return (m_stateWord1 & (kCharaStateVisualPose | kCharaStateVisual)) == (kCharaStateVisualPose | kCharaStateVisual) &&
           m_visual.hasPose;
  }
  bool IsVisualFlagSet() const { return (m_stateWord1 & kCharaStateVisual) != 0 && m_visual.flagShown; }
  bool IsVisualFlagSetCurrent() const { return (m_stateWord1 & kCharaStateVisual) != 0 && m_visual.flagCurrent; }
  // The translation of the joint the joint table names at slot (slots
  // above the table's last count as the last); false when the slot names no
  // joint of the pose.
  [[nodiscard]] bool GetJointTranslation(i32 slot, orgl::S_FLOAT_VECTOR4* translation) const {
    if (slot < 0) return false;
    const i16 joint = m_jointTable[slot < i32{kJointSlotCount} ? slot : i32{kJointSlotCount} - 1];
    if (joint < 0 || static_cast<size_t>(joint) >= m_jointTranslations.size()) return false;
    *translation = m_jointTranslations[static_cast<size_t>(joint)];
    return true;
  }

  // First-word bit 13 or third-word bit 33.
  bool HasFollowFlags() const {
    return (m_stateWord1 & kCharaStateFollowSlow) != 0 || (m_stateWord3 & kCharaState3FollowSlow) != 0;
  }
  // The facing in use: the alternate one while third-word bit 11 is set.
  const orgl::S_FLOAT_VECTOR4& GetEffectiveFacing() const {
    return (m_stateWord3 & kCharaState3AltFacing) ? m_alternateFacing : m_facing;
  }

  orgl::S_FLOAT_VECTOR4 m_position{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_secondPosition{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_facing{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 m_alternateFacing{0.0f, 0.0f, 1.0f, 0.0f};
  u64 m_stateWord1 = 0;
  u64 m_stateWord3 = 0;
  u16 m_actionState = 0;  // the action state id
  u16 m_actionKind = 0;   // the kind of the current action
  f32 m_groundHeight = 0.0f;
  u32 m_playerIndex = 0;  // the battle world maps it to a player slot
  u32 m_statusFlags = kCharaStatusPresent;
  const SCharaController* m_controller = nullptr;  // null: nobody drives it
  SCharaVisual m_visual;
  f32 m_height = 0.0f;
  f32 m_scale = 1.0f;
  u32 m_appearanceFlags = 0;
  const SCharaAppearanceExtension* m_appearanceExtension = nullptr;
  i32 m_modelSize = 0;  // the model data's size value
  const CCharacter* m_lockOnPartner = nullptr;
  i16 m_jointTable[kJointSlotCount] = {};                  // joint index per slot; -1 none
  std::span<const orgl::S_FLOAT_VECTOR4> m_jointTranslations;  // the current pose, world space
};
