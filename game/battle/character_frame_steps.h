#pragma once
// The character steps the world's frame runs through its step slots.
#include "game/battle/battle_world.h"
#include "game/battle/character_pose_adjust.h"
#include "game/battle/model/pose_step.h"

// What the pose step reads of the character; the model-kind limits and
// the layer are not derived yet (every joint, no layer).
[[nodiscard]] SPoseStepInputs MakePoseStepInputs(const CCharacter& c, const SWorldFrameContext& frame);
// The pose step of a character's model set (the kCharaStepMotion slot).
void StepCharacterPose(CCharacter* c, const SCharaStepContext& context);

// What pose adjustment reads of the character: the working pose the pose
// step left in its model set, the running slot's blend and action id. A
// character without a pose gives inputs with no joints (nothing adjusted).
[[nodiscard]] PoseAdjustInputs MakePoseAdjustInputs(const CCharacter& c);
// Pose adjustment (the kCharaStepMotionHeight slot): root height, the
// root-yaw turn and the bone overrides on the working pose.
void StepCharacterPoseAdjust(CCharacter* c, const SCharaStepContext& context);
// The stage collision of a character (the kCharaStepGround slot): the move
// since the last frame swept against the published stage; nothing while no
// stage is published.
void StepCharacterStageCollision(CCharacter* c, const SCharaStepContext& context);
// The post-move (the kCharaStepPostMove slot): the ground height under the
// character's new position on the published stage; nothing while no stage
// is published.
void StepCharacterPostMove(CCharacter* c, const SCharaStepContext& context);
// The skeleton matrices of a character's model set (the kCharaStepPose
// slot, the first late step after the placement).
void StepCharacterSkeletonMatrices(CCharacter* c, const SCharaStepContext& context);

// The view visibility test of a character's model set (the
// kCharaStepMatrices slot, after the body centre) against the frame's view
// records; nothing while the frame has none.
void StepCharacterVisibility(CCharacter* c, const SCharaStepContext& context);

// Whether a position lies outside the published stage's route grid
// (negative, or not below the grid's extent); false while no stage with a
// route grid is published.
[[nodiscard]] bool IsOutsideStageGrid(const orgl::S_FLOAT_VECTOR4& position);

// Whether the support-joint rig runs for the character this frame: an
// active character whose model set holds a rig and its parameters, with
// the rig's update gate open.
[[nodiscard]] bool ShouldRunCharacterRig(const CCharacter& c);
// The support-joint rig over the working pose of a rigged character (the
// deferred step, on the main thread). A parameter resource that is not a
// rig block of the size the rig copies, or a pose shorter than the joints
// the rig rewrites, runs nothing.
void RunCharacterSupportRig(CCharacter* c);

// Figure mimicry before a deferred figure's steps: a mimic figure (kind 27)
// whose owner asked for it, or a linked figure (kinds 14, 27) whose owner
// landed, requests the owner's action. True when the owner's motion is to
// be copied after the steps (CopyOwnerMotion).
[[nodiscard]] bool RequestOwnerAction(CCharacter* figure);
// The figure takes its owner's channel-0 motion and running slot (and the
// slot's record from its own tables when the owner's slot has motion).
void CopyOwnerMotion(CCharacter* figure);
// The leg IK mode of a character this frame (ECharaLegIkMode): feet planted
// for a grounded, free character standing (action 0, the stand actions, or
// reactions 4 and 9) when the action mode counts; the motion's legs in the
// air, while held or while state B bit 56 asks; the motion's legs otherwise.
[[nodiscard]] u32 ChooseLegIkMode(const CCharacter& c, bool actionMode);
// The body's leg IK under the character's ground frame (the deferred step,
// on the main thread, after the joints' parents are restored); a mount
// carrying a player instead pitches along the ground under its feet, eased
// over `seconds`. Clears state B bit 56.
void UpdateCharacterLegIk(CCharacter* c, bool actionMode, f32 seconds = 0.0f);
// The ground frame of the leg IK: the facing levelled ((0, 0, 1) when it
// has no level part) at the ground position.
[[nodiscard]] orgl::S_FLOAT_MATRIX44 LegIkGroundFrame(const CCharacter& c);

// The two figure planes of attachment 0 spanned between joints by state
// word C bits 55, 56 and 46, and hidden with none of them.
void UpdateWeaponPlanes(CCharacter* c);
