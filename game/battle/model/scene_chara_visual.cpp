/*
 * Poses one character for a scene and keeps its tint, material, eye, head and attachment state.
 * Pose samples motions over the bind pose, or adds layers, then turns the joint records into local
 * bone matrices, turns the eyes and head, and has the body carry the bones to the world. Bone
 * followers, part masks, cloth requests and fades come after that. The eye, head and fade calls
 * mostly record what is wanted, and the next pose applies it. The work is done on the buffers and
 * parts of the model set, so without one little here has an effect.
 */
#include "game/battle/model/scene_chara_visual.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/scene/motion_blend.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/pose_step.h"

namespace {

constexpr u32 kSceneVisualSetVisible = 1u << 0;

}  // namespace

CSceneCharaVisual::CSceneCharaVisual() = default;

void CSceneCharaVisual::SubmitForDraw(ISceneDrawBatches* batches) {
  if (!batches || !modelSet || !(modelSet->flags & kSceneVisualSetVisible)) return;
  batches->TakeModelSet(modelSet);
}

// One word equal to its "none" value is enough for the visual to count as having no identity.
bool CSceneCharaVisual::HasModelIdentity() const {
  for (u32 i = 0; i < 3; ++i)
    if (modelIdentity[i] == kNoModelIdentity[i]) return false;
  return true;
}

// Returns null when the heap has no room. The visual must go back through DestroySceneCharaVisual
// with the same heap.
CSceneCharaVisual* CreateSceneCharaVisual(orgl::IMemoryAllocator* heap) {
  assert(heap);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* block = heap->AllocAligned(sizeof(CSceneCharaVisual), alignof(CSceneCharaVisual), &info);
  return block ? new (block) CSceneCharaVisual() : nullptr;
}

void DestroySceneCharaVisual(CSceneCharaVisual* visual, orgl::IMemoryAllocator* heap) {
  if (!visual) return;
  assert(heap);
  // The models go back to the pools before the visual goes.
  visual->Release();
  // The visual was built in place in a heap block, so its destructor runs by hand before the block
  // is freed.
  visual->~CSceneCharaVisual();
  heap->Free(visual);
}

// ---- eye, head and face

namespace {

// Only NaN differs from itself, so NaN becomes 0 and infinities pass through.
f32 ZeroIfNaN(f32 a) { return a == a ? a : 0.0f; }

void ReadJoint(orgl::S_MOTION_POSE* pose, const PoseJoint& j) {
  pose->scale = {j.scale[0], j.scale[1], j.scale[2], 0.0f};
  pose->rotation = {j.rotation[0], j.rotation[1], j.rotation[2], j.rotation[3]};
  pose->translation = {j.position[0], j.position[1], j.position[2], j.w};
}

// The joint's parent is not part of a motion pose and stays as it was.
void WriteJoint(PoseJoint* j, const orgl::S_MOTION_POSE& pose) {
  j->scale[0] = pose.scale.x;
  j->scale[1] = pose.scale.y;
  j->scale[2] = pose.scale.z;
  j->rotation[0] = pose.rotation.x;
  j->rotation[1] = pose.rotation.y;
  j->rotation[2] = pose.rotation.z;
  j->rotation[3] = pose.rotation.w;
  j->position[0] = pose.translation.x;
  j->position[1] = pose.translation.y;
  j->position[2] = pose.translation.z;
  j->w = pose.translation.w;
}

// The tracks of `motion` up to the first bone at or above `limit`; bones
// the pose does not hold are passed by.
void SampleSceneMotion(PoseJoint* working, u32 joints, const orgl::CMotionData2& motion, f32 seconds, u32 limit,
                       bool additive, f32 weight) {
  const u32 time = motion.FrameTime(seconds);
  for (u32 k = 0; k < motion.GetTrackCount(); ++k) {
    const u32 bone = motion.GetTrackBone(k);
    // This ends the walk instead of skipping one track, so tracks must be in rising bone order for
    // the limit to cut off just the upper bones.
    if (bone >= limit) break;
    if (bone >= joints) continue;
    if (!additive) {
      SampleMotionTrack(&working[bone], motion, k, time);
      continue;
    }
    // An additive sample starts from the joint as it stands, so it builds on what earlier motions
    // left there.
    orgl::S_MOTION_POSE pose;
    ReadJoint(&pose, working[bone]);
    motion.SampleBlendPose(&pose, k, time, weight);
    WriteJoint(&working[bone], pose);
  }
}

}  // namespace

// Index 0 is the left eye and 1 the right. Setting either pitch or yaw switches eye turning on for
// the poses that follow, with the other angle at whatever it last held.
void CSceneCharaVisual::SetEyePitch(f32 a, f32 b) {
  eyeState = 1;
  eyePitch[0] = ZeroIfNaN(a);
  eyePitch[1] = ZeroIfNaN(b);
}

void CSceneCharaVisual::SetEyeYaw(f32 a, f32 b) {
  eyeState = 1;
  eyeYaw[0] = ZeroIfNaN(a);
  eyeYaw[1] = ZeroIfNaN(b);
}

void CSceneCharaVisual::SetHeadPitch(f32 a) {
  headState = 1;
  headPitch = ZeroIfNaN(a);
}

void CSceneCharaVisual::SetHeadYaw(f32 a) {
  headState = 1;
  headYaw = ZeroIfNaN(a);
}

// Faces belong to the body, which is part 0; without one the call does nothing.
void CSceneCharaVisual::SetFaceData(orgl::CFaceData* face) {
  if (modelSet && modelSet->partCount > 0 && modelSet->parts[0]) modelSet->parts[0]->SetFaceData(face);
}

void CSceneCharaVisual::SetFaceSequence(orgl::CFaceSequenceData* sequence) {
  if (modelSet && modelSet->partCount > 0 && modelSet->parts[0]) modelSet->parts[0]->SetFaceSequence(sequence);
}

u32 CSceneCharaVisual::RoleBone(u32 role) const {
  const orgl::S_MODEL_SKELETON* skeleton = modelSet ? modelSet->poseView.skeleton : nullptr;
  if (!skeleton || role >= skeleton->mapCountA) return kNoRoleBone;
  const u16 bone = skeleton->Map()[role];
  // TurnEyesAndHead and StepBoneFollowers test the result only against the bone count, so
  // kNoRoleBone must stay above any real count.
  return bone == orgl::kUnmappedBone ? kNoRoleBone : bone;
}

// A count of 0 also stands for a missing model set, matrix array or pose buffer, so callers that
// test an index against it need no null checks of their own.
u32 CSceneCharaVisual::GetBoneCount() const {
  if (!modelSet || !modelSet->poseView.jointMatrices || !modelSet->poseRecord) return 0;
  return std::min(modelSet->poseView.jointCount, modelSet->poseRecord->capacity);
}

// The pointer leads into the live matrices, not to a copy, so the next pose changes what it shows.
const orgl::S_FLOAT_MATRIX44* CSceneCharaVisual::GetBoneMatrix(u32 bone) const {
  return bone < GetBoneCount() ? &modelSet->poseView.jointMatrices[bone] : nullptr;
}

// ---- bone followers

bool CSceneCharaVisual::AttachBoneFollowers(orgl::IMemoryAllocator* heap) {
  if (HoldsBoneFollowers()) return true;
  ReleaseBoneFollowers();
  // A heap selects swing points and no heap selects spring joints. If creation fails the flag
  // stays 0.
  const bool made = heap ? CreateCharaSwingPoints(heap, springs) : CreateSpringJoints();
  hasBoneFollowers = made ? 1 : 0;
  return made;
}

void CSceneCharaVisual::ReleaseBoneFollowers() {
  ReleaseSpringJoints();
  hasBoneFollowers = 0;
}

// Without followers the values are dropped, not kept for later, so attach the followers first.
void CSceneCharaVisual::SetFollowerSettle(f32 step, u32 count) {
  if (HoldsBoneFollowers()) SetSpringStep(step, count);
}

void CSceneCharaVisual::StepBoneFollowers() {
  const u32 count = GetBoneCount();
  const u32 a = RoleBone(kRoleFollowerA), b = RoleBone(kRoleFollowerB);
  // Roles the skeleton lacks, or bones past the posed ones, carry none.
  StepSpringJointsAt(a < count ? static_cast<i32>(a) : -1, b < count ? static_cast<i32>(b) : -1);
}

// ---- tint and material fades

namespace {

constexpr f32 kTintClearSeconds = 0.5f;

// `value` moved toward `target` by `rate` x `step`; a rate of 0 arrives at once.
f32 StepToward(f32 value, f32 target, f32 rate, f32 step) {
  // The rate is tested before the step, so a rate of 0 arrives even with a step of 0, which the
  // instant calls below rely on. A step that is zero, negative or NaN otherwise changes nothing.
  // From 0.2 toward 1 at rate 2, a step of 0.1 gives 0.4.
  if (rate <= 0.0f || !(step > 0.0f)) return rate <= 0.0f ? target : value;
  const f32 move = rate * step;
  return value < target ? std::min(value + move, target) : std::max(value - move, target);
}

template <class F>
void ForEachSetModel(CCharaModelSet* set, F f) {
  if (!set) return;
  for (u32 i = 0; i < set->partCount && i < CCharaModelSet::kMaxParts; ++i)
    if (set->parts[i]) f(*set->parts[i]);
}

}  // namespace

// The rate covers the full range from 0 to 1 in `fade` seconds, so 2 seconds give 0.5 a second and
// a tint already half up arrives in one. The dirty mark sends a new colour to the models even when
// the level stays put.
void CSceneCharaVisual::SetTintFade(u32 colour, f32 fade) {
  tintOn = 1;
  tintColourIndex = colour;
  tintTarget = 1.0f;
  tintFadeRate = fade > 0.0f ? 1.0f / fade : 0.0f;
  tintDirty = 1;
}

// The colour index is kept, because the models still need it while the level runs down.
void CSceneCharaVisual::ClearTintFade(bool instant) {
  tintOn = 0;
  tintTarget = 0.0f;
  tintFadeRate = instant ? 0.0f : 1.0f / kTintClearSeconds;
  tintDirty = 1;
  // The rate is 0 here, so a step of no length is enough to drop the level and update the models
  // at once.
  if (instant) StepTintFades(0.0f);
}

// A level may be negative; its magnitude gives the rate, and StepToward finds the direction. A
// level of 0.8 over 2 seconds moves by 0.4 a second.
void CSceneCharaVisual::SetMaterialFade(u32 variant, f32 level, f32 fade) {
  materialOn = 1;
  materialVariant = variant;
  materialLevel = level;
  // From nothing up to the level over the fade time.
  materialFadeRate = fade > 0.0f ? std::fabs(level) / fade : 0.0f;
  materialDirty = 1;
}

void CSceneCharaVisual::RestoreMaterial() {
  materialOn = 0;
  materialVariant = 0;
  materialLevel = 0.0f;
  materialFadeRate = 0.0f;
  materialDirty = 1;
  // The fields must be cleared first: with the material off and the rate at 0, this step brings
  // the shown level to 0 and puts the models back on row 0.
  StepMaterialFades(0.0f);
}

void CSceneCharaVisual::StepTintFades(f32 step) {
  const f32 level = StepToward(tintLevel, tintTarget, tintFadeRate, step);
  // The models are left alone while nothing changes (others may set them).
  if (level == tintLevel && !tintDirty) return;
  tintLevel = level;
  tintDirty = 0;
  // A faded-out tint lets go of its colour row.
  const u8 row = tintLevel > 0.0f ? static_cast<u8>(tintColourIndex) : 0;
  // Row 0 goes together with a scale of 1, so models do not keep a partly faded scale once the
  // tint has ended.
  ForEachSetModel(modelSet, [&](CGameCharaModel& m) {
    m.SetTintIndex(row);
    m.tintScale = row ? tintLevel : 1.0f;
  });
}

void CSceneCharaVisual::StepMaterialFades(f32 step) {
  // A material that is off heads for 0 whatever level is still recorded.
  const f32 level = StepToward(materialShown, materialOn ? materialLevel : 0.0f, materialFadeRate, step);
  if (level == materialShown && !materialDirty) return;
  materialShown = level;
  materialDirty = 0;
  // Variant v is the model's material row v + 1; row 0 is its default.
  const u8 row = materialOn && materialShown != 0.0f ? static_cast<u8>(materialVariant + 1) : 0;
  // Only the row is passed on; the level decides when it switches. In a fade from 0 the variant
  // appears at the first step that leaves 0.
  ForEachSetModel(modelSet, [&](CGameCharaModel& m) { m.SetRmIndex(row); });
}

// ---- pose hook and attachment cloth

namespace {

// One switch for the hooks of every visual; a hook runs only while this is on.
bool g_scenePoseHookEnabled = false;

}  // namespace

void SetScenePoseHookEnabled(bool on) { g_scenePoseHookEnabled = on; }
bool IsScenePoseHookEnabled() { return g_scenePoseHookEnabled; }

// The data is copied, so the caller's buffer may go away afterwards. Shorter data is padded with
// zeros and longer data is cut at the fixed size.
void CSceneCharaVisual::SetPoseHook(ScenePoseHook hook, const void* data, u32 bytes) {
  poseHook = hook;
  std::fill(std::begin(poseHookData), std::end(poseHookData), u8{0});
  if (data) std::memcpy(poseHookData, data, std::min(bytes, kScenePoseHookDataBytes));
}

// Part 0 is the body and is passed over, so only the attachments' cloth pauses.
void CSceneCharaVisual::SetAttachmentClothPaused(bool paused) {
  clothPaused = paused ? 1 : 0;
  if (!modelSet) return;
  for (u32 i = 1; i < modelSet->partCount && i < CCharaModelSet::kMaxParts; ++i) {
    if (CGameCharaModel* m = modelSet->parts[i]; m && m->GetClothSet()) m->GetClothSet()->SetPaused(paused);
  }
}

// ---- posing

bool CSceneCharaVisual::UpdatePose(const SSceneVisualPose& pose) { return Pose(pose, nullptr, 0, false); }

bool CSceneCharaVisual::UpdatePoseLayered(const SSceneVisualPose& pose, const SSceneVisualLayer* layers,
                                          u32 layerCount) {
  return Pose(pose, layers, layerCount, true);
}

// The early returns come before any change, so a false result leaves the visual and its buffers as
// they were.
bool CSceneCharaVisual::Pose(const SSceneVisualPose& pose, const SSceneVisualLayer* layers, u32 layerCount,
                             bool layered) {
  CCharaModelSet* set = modelSet;
  if (!set || !set->poseRecord || !set->poseView.jointMatrices || !set->poseView.bindPose) return false;
  SCharaPoseView& view = set->poseView;
  SPoseBuffer& record = *set->poseRecord;
  // The matrix step walks every joint of the view: it must fit the buffers.
  if (view.jointCount == 0 || view.jointCount > record.capacity) return false;
  // The engine poses the body's model object: its bones become the view's
  // joint matrices (the draw side may still hold last frame's).
  CGameCharaModel* body = set->partCount > 0 ? set->parts[0] : nullptr;
  if (!body) return false;
  body->boneMatrices = view.jointMatrices;
  const u32 joints = view.jointCount;
  PoseJoint* working = record.working;

  // Starting from the bind pose keeps joints without a track from holding on to last frame's
  // values.
  std::copy_n(view.bindPose, std::min(view.bindJointCount, joints), working);
  if (layered) {
    // Without a kept pose the layers start from the bind pose.
    if (keepsPose && hasStoredPose) std::copy_n(record.stored, joints, working);
    // Each layer is added to the result of the one before it, with its own time, weight and bone
    // limit.
    for (u32 i = 0; i < layerCount; ++i) {
      if (layers[i].motion)
        SampleSceneMotion(working, joints, *layers[i].motion, layers[i].time, layers[i].boneLimit, true,
                          layers[i].weight);
    }
  } else {
    // The second motion is not averaged in: it is sampled at full weight after the first, so it
    // replaces whatever its tracks cover, with no bone limit.
    if (pose.motion) SampleSceneMotion(working, joints, *pose.motion, pose.time, pose.boneLimit, false, 1.0f);
    if (pose.blend && pose.motionB)
      SampleSceneMotion(working, joints, *pose.motionB, pose.timeB, 0xFFFFFFFF, false, 1.0f);
  }
  // The root is cleared before the pose is stored, so later layered poses do not pick the travel
  // up again.
  if (pose.clearRootXZ) working[0].position[0] = working[0].position[2] = 0.0f;
  if (pose.clearRootY) working[0].position[1] = 0.0f;
  // Stored ahead of the hook, so the hook's changes show this frame but do not feed into the next
  // one.
  if (keepsPose || layered) {
    std::copy_n(working, joints, record.stored);
    hasStoredPose = 1;
  }
  if (g_scenePoseHookEnabled && poseHook) {
    // The hook gets scratch space and its own copy of the data.
    alignas(16) static u8 work[kScenePoseHookWorkBytes];
    u8 data[kScenePoseHookDataBytes];
    std::memcpy(data, poseHookData, sizeof data);
    poseHook(working, joints, work, kScenePoseHookWorkBytes, data);
  }

  // Local bone matrices from the pose records.
  thread_local std::vector<orgl::S_MOTION_POSE> poses;
  // The buffer only grows and is reused by later poses on the same thread. It may be longer than
  // this skeleton, which is why the count is passed on separately.
  if (poses.size() < joints) poses.resize(joints);
  for (u32 j = 0; j < joints; ++j) ReadJoint(&poses[j], working[j]);
  orgl::S_POSE_CONTEXT context;
  orgl::SetPair(&context, body, poses.data(), joints);
  orgl::SetBonePoses(context);

  // Record 0 exists because a view without joints was refused at the start.
  rootPose = poses[0];
  orgl::S_FLOAT_MATRIX44 root = pose.world;
  if (pose.rootFlag) {
    // Hung on a parent bone: the root's own transform is taken out first.
    const f32 scale[3] = {rootPose.scale.x, rootPose.scale.y, rootPose.scale.z};
    const orgl::S_FLOAT_QUATERNION q{rootPose.rotation.x, rootPose.rotation.y, rootPose.rotation.z,
                                     rootPose.rotation.w};
    const orgl::S_FLOAT_VECTOR4 t{rootPose.translation.x, rootPose.translation.y, rootPose.translation.z, 1.0f};
    // Multiplying the world by the inverse cancels the root's own transform once the bones are
    // carried through it, so joint 0 lands exactly on `pose.world`. If the matrix has no inverse,
    // the plain world matrix is used.
    orgl::S_FLOAT_MATRIX44 own, inverse;
    MatrixFromScaleRotTrans(&own, scale, &q, &t);
    if (InverseAffineMatrix(&inverse, &own)) Mat44Multiply(&root, &inverse, &pose.world);
  }

  // With blending on but no second motion, `timeB` serves as the face's time instead, and -1 means
  // that there is none.
  if (pose.blend && !pose.motionB && pose.timeB != -1.0f) body->EvaluateFace(pose.timeB);
  // The eyes and head turn in their own frames, before the hierarchy
  // carries them to the world.
  TurnEyesAndHead();
  body->ApplyPose(&root);
  // This has to wait for ApplyPose, so that the followers move with this frame's world-space
  // bones.
  if (boneFollowerFlag && HoldsBoneFollowers()) StepBoneFollowers();

  worldMatrix = pose.world;
  // The low bit of `drawBuffer` picks one of two slots. This one keeps the mask as it was asked
  // for; PoseAttachments puts the filtered mask in `partMasks`.
  requestedMasks[drawBuffer & 1] = pose.partMask;
  SCharaViewBlock& block = set->blocks[set->CurrentHalf()];
  block.root = pose.world;
  PoseAttachments(pose);
  return true;
}

void CSceneCharaVisual::TurnEyesAndHead() {
  const u32 count = GetBoneCount();
  // With no bones the pointer is null, but `turn` then rejects every role before using it.
  orgl::S_FLOAT_MATRIX44* m = count ? modelSet->poseView.jointMatrices : nullptr;
  auto turn = [&](u32 role, f32 yaw, f32 second, bool aboutZ) {
    const u32 bone = RoleBone(role);
    if (bone >= count) return;  // absent, or past the skeleton's bones
    // Yaw comes first and the second turn follows in the already turned frame; swapping them gives
    // another direction. The matrices are rebuilt from the pose each time, so the angles are
    // absolute and do not add up.
    MatrixRotateLocalY(&m[bone], &m[bone], yaw);
    if (aboutZ) {
      MatrixRotateLocalZ(&m[bone], &m[bone], second);
    } else {
      MatrixRotateLocalX(&m[bone], &m[bone], second);
    }
  };
  if (eyeState) {
    turn(kRoleEyeLeft, eyeYaw[0], eyePitch[0], false);
    turn(kRoleEyeRight, eyeYaw[1], eyePitch[1], false);
  }
  if (headState) turn(kRoleHead, headYaw, headPitch, true);
}

void CSceneCharaVisual::PoseAttachments(const SSceneVisualPose& pose) {
  CCharaModelSet* set = modelSet;
  // Parts the set does not hold, or without detail levels beyond the
  // visual's, lose their bit; the second list follows the first.
  u32& mask = partMasks[drawBuffer & 1];
  mask = set->GetEffectiveMask(pose.partMask, detailLevel);
  // Built from the mask just filtered, so a part refused there cannot come back through the second
  // list.
  set->blocks[set->CurrentHalf()].secondMask = set->FilterSecondListMask(mask);
  set->SetClothVector(pose.clothVector);
  // While attachment posing is off, requests held in `stateWord` are neither used nor cleared, and
  // wait until it is on.
  if (attachmentPosing) {
    if (pose.clothReset || (stateWord & kSceneVisualClothReset)) set->RequestClothResetParts();
    if (stateWord & kSceneVisualClothBlend) set->clothSettleTime = clothBlendTime;
    set->flags |= kModelSetResetCloth;
    // Both requests work once. Clearing them here, with the blend time back at -1, keeps the next
    // pose from resetting the cloth again.
    stateWord &= ~(kSceneVisualClothReset | kSceneVisualClothBlend);
    clothBlendTime = -1.0f;
  }
  set->blocks[set->CurrentHalf()].partMask = mask;
  // The fades move by the pose's own step, so they stand still when the visual is not posed.
  StepTintFades(pose.step);
  StepMaterialFades(pose.step);
}
