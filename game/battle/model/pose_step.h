#pragma once
// The per-frame pose step: samples the motions of a model set's first
// channel into its working pose, blends them, corrects the root motion,
// overlays the layer channel on the upper joints of some models and keeps
// the result as the stored pose the matrix step reads.
#include "game/battle/model/chara_model_set.h"

// Joint limits: every joint, the upper-body layer models, the reduced rigs.
constexpr u32 kPoseJointsAll = 65535, kPoseJointsLayered = 96, kPoseJointsReduced = 59;
constexpr u32 kLayerFirstJoint = 96;
// A sway angle at least this large (in magnitude) makes the root sampled too.
constexpr f32 kPoseSwayThreshold = 1.1920929e-5f;

struct PoseJobContext {
  SCharaPoseView* poseView = nullptr;
  SPoseBuffer* poseRecord = nullptr;
  PoseJoint* working = nullptr;
  const MotionChannel* channel = nullptr;
  const orgl::CMotionData2* current = nullptr;
  const orgl::CMotionData2* previous = nullptr;
  u32 bindJointCount = 0;
  const PoseJoint* bindPose = nullptr;
  u32 jointLimit = kPoseJointsAll;

  u32 JointEnd() const { return std::min(poseView->jointCount, jointLimit); }
};

// What the step reads of the character and of its action choice.
struct SPoseStepInputs {
  u32 jointLimit = kPoseJointsAll;  // PoseJointLimit
  bool sway = false;                // the character sways: the root is resampled too
  bool heightA = false;             // stateFlags3 bit 0
  bool riding = false;              // the character rides a mount
  bool fixedRange = false;          // statFlags bit 35: joints 61-87 take the full sample
  bool layered = false;             // PoseUsesLayer
  bool shortLayer = false;          // the layer ends at joint 117 (else 119): PoseLayerIsShort
  f32 worldStepSeconds = 0.0f;
  const CCharaModelSet* actionModelSet = nullptr;   // set once the action choice got past its early stop
  const CCharaModelSet* actionChannels = nullptr;   // the set whose third channel is the layer's
};

// The joint limit of a model: 59 for reduced rigs, 96 for models whose
// upper joints come from the layer, else every joint.
u32 PoseJointLimit(bool kindBit22, u8 charaClass, u16 modelKind, u32 modelParamFlags);
// Whether the layer channel drives joints 96 and up.
bool PoseUsesLayer(bool kindBit23, u16 modelKind, u32 modelParamFlags);
bool PoseLayerIsShort(u16 modelKind, u32 modelParamFlags);

void UpdateCharacterPose(const SPoseStepInputs& inputs, CCharaModelSet* set);

void ResetPoseToBind(PoseJobContext* ctx);
void BlendTwoMotions(PoseJobContext* ctx);
void SampleCurrentMotion(PoseJobContext* ctx, bool hold, bool heightA, bool riding, bool fixedRange, bool heightB);
void SamplePreviousMotion(PoseJobContext* ctx);
// The layer's tracks from `firstJoint` to `endJoint` - 1 on top of the pose;
// `reference` decides which two joints keep its rotation.
void ApplyLayerMotion(PoseJobContext* ctx, const orgl::CMotionData2* layer, const orgl::CMotionData2* reference,
                      u32 time, u32 firstJoint, u32 endJoint);
// One track of `motion` at `time` (16.16 frames) into `out`: groups the
// track lacks leave their words alone, a missing rotation gives (1, 1, 1, 0).
void SampleMotionTrack(PoseJoint* out, const orgl::CMotionData2& motion, u32 track, u32 time);
