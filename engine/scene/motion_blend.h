#pragma once
// The motion commands of the model-object channel: sampling one or two
// motions into local bone matrices, or building up a pose buffer (one
// S_MOTION_POSE per local bone) that a later command turns into matrices.
// Every command is one walk over the tracks or bones of one object, with no
// allocation. Tracks whose bones the skeleton does not hold are skipped.
#include "engine/scene/model_object.h"
#include "engine/scene/motion_data.h"

namespace orgl {

// A model object and the pose buffer its pose commands work on.
struct S_POSE_CONTEXT {
  S_MODEL_OBJECT* object = nullptr;
  S_MOTION_POSE* poses = nullptr;
  u32 capacity = 0;  // pose records the buffer holds
};
// Pairs an object with a pose buffer of `capacity` records.
void SetPair(S_POSE_CONTEXT* context, S_MODEL_OBJECT* object, S_MOTION_POSE* poses, u32 capacity);

// An edit entry (commands 16 and 26): the bone id is mapped through the
// skeleton's map; `value` points at a matrix (16) or four floats (26).
struct S_BONE_EDIT {
  u16 boneId;
  u8 operation;
  u8 unused[5];
  const void* value;
};
static_assert(sizeof(S_BONE_EDIT) == 16);

// Mask values.
constexpr u8 kMaskMotionA = 1, kMaskMotionB = 2, kMaskBlend = 3;
constexpr u8 kMaskReplace = 2;

// Blends two poses into a matrix: scale and translation lerped, rotation
// slerped, the matrix from the rotation with the factor 2 / |q|² (a zero
// quaternion gives no rotation).
void ComposeBlendedPoseQuat(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& a, const S_MOTION_POSE& b, f32 weight);
// Euler poses: b's angles are first replaced by the equivalent triple when
// that lies closer to a's; then scale, angles and translation are lerped.
void ComposeBlendedPoseEuler(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& a, const S_MOTION_POSE& b, f32 weight);
// Rotation and translation only; the scale is not read.
void ComposeBlendedPoseRT(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& a, const S_MOTION_POSE& b, f32 weight);
// Rotation rows of q scaled by 2 / |q|² (identity rotation for a zero q).
void NormalizedQuatRows(S_FLOAT_MATRIX44* out, const S_FLOAT_QUATERNION& q);

// ---- Bone matrices (commands 1-6, 9, 16). A null motion does nothing.
void BlendMotionsMasked(S_MODEL_OBJECT* object, const CMotionData* a, const CMotionData* b, const u8* mask, f32 timeA,
                        f32 timeB, f32 weight, u32 setA, u32 setB);
void BlendMotions(S_MODEL_OBJECT* object, const CMotionData* a, const CMotionData* b, f32 timeA, f32 timeB, f32 weight,
                  u32 setA, u32 setB);
void BlendMotions2(S_MODEL_OBJECT* object, const CMotionData2* a, const CMotionData2* b, f32 timeA, f32 timeB,
                   f32 weight);
void SampleMotion(S_MODEL_OBJECT* object, const CMotionData* motion, f32 time, u32 set);
void SampleMotion2(S_MODEL_OBJECT* object, const CMotionData2* motion, f32 time);
void SetRestPoseMatrices(S_MODEL_OBJECT* object);
// Modes: 0 M = M G, 1 rotation parts multiplied (translation dropped),
// 2 M = G M, 3 M = G, 4 translation rows multiplied per component.
void CombineBoneMatrices(S_MODEL_OBJECT* object, u32 mode, const S_FLOAT_MATRIX44* matrices);
void EditBoneMatrices(S_MODEL_OBJECT* object, u32 count, const S_BONE_EDIT* edits);

// ---- Pose buffer, quaternion form (commands 11, 19-26).
void SetBonePoses(const S_POSE_CONTEXT& context);
void ResetToBindPose(const S_POSE_CONTEXT& context);
void PoseSetMotion(const S_POSE_CONTEXT& context, const CMotionData* motion, f32 time, u32 set);
void PoseBlendMotion(const S_POSE_CONTEXT& context, const CMotionData* motion, f32 time, f32 weight, u32 set);
void PoseBlendMotionMasked(const S_POSE_CONTEXT& context, const CMotionData* motion, const u8* mask, f32 time,
                           f32 weight, u32 set);
void PoseSetMotion2(const S_POSE_CONTEXT& context, const CMotionData2* motion, f32 time);
void PoseBlendMotion2(const S_POSE_CONTEXT& context, const CMotionData2* motion, f32 time, f32 weight);
void PoseBlendMotion2Masked(const S_POSE_CONTEXT& context, const CMotionData2* motion, const u8* mask, f32 time,
                            f32 weight);
// Operations 1-3 translation =, +=, ×=; 4-6 the same on the scale; 7
// rotation = V; 8 rotation ⊗ V; 9 V ⊗ rotation.
void EditPoses(const S_POSE_CONTEXT& context, u32 count, const S_BONE_EDIT* edits);

// ---- Pose buffer, rotation-vector form (commands 12, 28-30).
void SetBoneLogPoses(const S_POSE_CONTEXT& context);
void ResetToBindLogPose(const S_POSE_CONTEXT& context);
void LogPoseSetMotion2(const S_POSE_CONTEXT& context, const CMotionData2* motion, f32 time);
void LogPoseBlendMotion2(const S_POSE_CONTEXT& context, const CMotionData2* motion, f32 time, f32 weight);

}  // namespace orgl
