#pragma once
// Pose adjustment: root height into the character, a one-shot turn by the
// pose's root yaw, procedural bone overrides and fixed per-type corrections.
#include "engine/core/maths.h"
#include "game/battle/model/chara_model_set.h"
#include "platform/types.h"

class CCharacter;

constexpr u32 kBoneOverrideEnabled = 1u << 0;
constexpr u32 kBoneOverrideScale = 1u << 1;
constexpr u32 kBoneOverrideRotate = 1u << 6;
constexpr u32 kBoneOverrideTranslate = 1u << 7;
constexpr u32 kBoneOverrideReplace = 1u << 8;   // else the translation is added
constexpr u32 kBoneOverrideOwnAxes = 1u << 9;   // else axes fixed in the world

// One procedural bone override (sway, look and similar corrections).
struct BoneOverride {
  orgl::S_FLOAT_VECTOR4 translation{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 angles{0.0f, 0.0f, 0.0f, 0.0f};  // radians about x, y, z
  orgl::S_FLOAT_VECTOR4 translationScale{1.0f, 1.0f, 1.0f, 1.0f};
  i32 boneIndex = -1;  // negative: none
  u32 flags = 0;
};

// The character's pose-adjustment state (CCharacter::m_poseAdjust).
struct SCharaPoseAdjust {
  static constexpr u32 kOverrideCount = 10;
  BoneOverride boneOverrides[kOverrideCount];
  u32 boneOverrideMask = 0;  // bit i enables override i
  f32 rootHeight = 0.0f;     // root height of the last frame, scaled
  f32 rootHeightRaw = 0.0f;  // as the pose step stored it
  f32 verticalScale = 1.0f;
  f32 verticalScaleStart = 1.0f;  // blended over the slot's blend time
  f32 verticalScaleEnd = 1.0f;
  f32 overridePitch = 0.0f;  // replaces the angles of characters with kind bit 21
  u16 characterType = 0;  // the descriptor's type (motion set)
  i16 modelKind = 0;      // the descriptor's model id (56 and 64 have pose fixes)
};

// What the step reads of the running action.
struct PoseAdjustInputs {
  PoseJoint* pose = nullptr;      // the working pose
  const i16* parents = nullptr;   // parent index per joint
  const i16* chainTable = nullptr;  // joint index per joint for chain walks; null: identity
  u32 jointCount = 0;
  f32 slotBlendTime = 0.0f;       // the current slot's blend time
  f32 blendElapsed = 0.0f;        // motion channel 0's
  u16 currentActionId = 65535;
};

// State bits the step reads and clears.

// Normalises all four components.
orgl::S_FLOAT_QUATERNION* QuatNormalize(orgl::S_FLOAT_QUATERNION* out, const orgl::S_FLOAT_QUATERNION* q);

void AdjustPose(CCharacter& c, const PoseAdjustInputs& in);
void ApplyBoneOverrides(CCharacter& c, const PoseAdjustInputs& in);
// Turns joint `joint` by angles about the world axes as seen from the joint.
void ApplyChainRotation(const PoseAdjustInputs& in, i32 joint, const f32* angles);
