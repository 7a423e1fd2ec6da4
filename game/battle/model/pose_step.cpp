/*
 * Builds one frame's joint pose from the motions in a channel's two slots and can lay a third
 * motion over the upper joints. UpdateCharacterPose starts from the stored pose, picks a sampler
 * by which slots are filled, and shares its buffers, motions and limits with that sampler through
 * a PoseJobContext. The samplers change the working pose in place, so the order counts: base
 * motion first, then the layer, then the parent indices. The result is copied back to the stored
 * pose, from which the next frame starts and eases.
 */
#include "game/battle/model/pose_step.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/battle_param_tables.h"

using orgl::CMotionData2;
using orgl::S_FLOAT_QUATERNION;

namespace {

// A channel whose step is smaller than this in magnitude counts as held.
constexpr f32 kPoseNearZero = 1.1920929e-5f;
constexpr u32 kHipJoint = 1, kLowerRootJoint = 61;
// Both ends are included: with fixedRange set, these joints take the sample at full weight, even
// in a held pose.
constexpr u32 kFixedRangeFirst = 61, kFixedRangeLast = 87;

S_FLOAT_QUATERNION RotationOf(const PoseJoint& j) {
  return {j.rotation[0], j.rotation[1], j.rotation[2], j.rotation[3]};
}
void SetRotation(PoseJoint* j, const S_FLOAT_QUATERNION& q) {
  j->rotation[0] = q.x;
  j->rotation[1] = q.y;
  j->rotation[2] = q.z;
  j->rotation[3] = q.w;
}
// Here t = 1 gives `b`, whereas w = 1 in BlendLinear gives its first pose. Callers swap the
// arguments so that rotation and translation lean the same way.
S_FLOAT_QUATERNION SlerpPose(const S_FLOAT_QUATERNION& a, const S_FLOAT_QUATERNION& b, f32 t) {
  S_FLOAT_QUATERNION q;
  QuatSlerp(&q, &a, &b, t);
  return q;
}
// Scale and translation as a x w + b x (1 - w).
void BlendLinear(PoseJoint* out, const PoseJoint& a, const PoseJoint& b, f32 w) {
  for (int k = 0; k < 3; ++k) {
    out->scale[k] = a.scale[k] * w + b.scale[k] * (1.0f - w);
    out->position[k] = a.position[k] * w + b.position[k] * (1.0f - w);
  }
}

u32 MotionTimeOf(const CMotionData2& motion, f32 seconds) { return motion.FrameTime(seconds); }

}  // namespace

// The reduced test comes first and wins. With bit 22 set, kind 60 of class 0 fails it (60 is not
// above 70) and gets 96, while the same kind in class 1 gets 59.
u32 PoseJointLimit(bool kindBit22, u8 charaClass, u16 modelKind, u32 modelParamFlags) {
  if (kindBit22 && (charaClass != 0 || modelKind > 70)) return kPoseJointsReduced;
  if ((modelParamFlags & ModelSetParams::kFlagTalks) || (modelKind >= 59 && modelKind <= 61)) return kPoseJointsLayered;
  return kPoseJointsAll;
}

bool PoseUsesLayer(bool kindBit23, u16 modelKind, u32 modelParamFlags) {
  return kindBit23 || (modelParamFlags & ModelSetParams::kFlagTalks) || (modelKind >= 59 && modelKind <= 61);
}

// The same test as PoseUsesLayer without kind bit 23, so a model layered by that bit alone gets
// the long layer, up to joint 118.
bool PoseLayerIsShort(u16 modelKind, u32 modelParamFlags) {
  return (modelParamFlags & ModelSetParams::kFlagTalks) || (modelKind >= 59 && modelKind <= 61);
}

// The sampler is seeded with the joint's present values, which is how groups missing from the
// track survive. The joint's parent is not touched.
void SampleMotionTrack(PoseJoint* out, const CMotionData2& motion, u32 track, u32 time) {
  assert(track < motion.GetTrackCount());
  orgl::S_MOTION_POSE pose;
  pose.scale = {out->scale[0], out->scale[1], out->scale[2], 0.0f};
  // A track without rotation leaves (1, 1, 1) and this w.
  pose.rotation = {out->rotation[0], out->rotation[1], out->rotation[2], 0.0f};
  pose.translation = {out->position[0], out->position[1], out->position[2], out->w};
  motion.SamplePose(&pose, track, time);
  out->scale[0] = pose.scale.x;
  out->scale[1] = pose.scale.y;
  out->scale[2] = pose.scale.z;
  SetRotation(out, pose.rotation);
  out->position[0] = pose.translation.x;
  out->position[1] = pose.translation.y;
  out->position[2] = pose.translation.z;
  out->w = pose.translation.w;
}

// Joints past the bind pose's count keep what the working pose already holds, which is the stored
// pose copied in at the start of the step.
void ResetPoseToBind(PoseJobContext* ctx) {
  const u32 n = std::min(ctx->bindJointCount, ctx->poseRecord->capacity);
  std::memcpy(ctx->working, ctx->bindPose, sizeof(PoseJoint) * n);
}

// Weight 1 gives the current motion and 0 the previous one. Only joints named by the current
// motion's tracks are written; the others stay at the bind pose set just before.
void BlendTwoMotions(PoseJobContext* ctx) {
  const CMotionData2& cur = *ctx->current;
  const CMotionData2& prev = *ctx->previous;
  const MotionChannel& ch = *ctx->channel;
  const u32 tc = MotionTimeOf(cur, ch.frame), tp = MotionTimeOf(prev, ch.frameAtBlend);
  const f32 w = ch.blendWeight;
  const u32 curTracks = std::min(cur.GetTrackCount(), ctx->jointLimit);
  const u32 prevTracks = std::min(prev.GetTrackCount(), ctx->jointLimit);
  const u32 end = ctx->JointEnd();
  for (u32 i = 0; i < curTracks; ++i) {
    const u32 j = cur.GetTrackBone(i);
    if (j >= end) continue;
    // Both samples start from the bind pose, so a group or track that one motion lacks blends
    // against the bind value.
    PoseJoint a = ctx->working[j], b = a;
    // The previous motion is read by the current motion's track index, not by bone, so the two
    // must list their bones in the same order to match.
    if (j > 0) {
      SampleMotionTrack(&a, cur, i, tc);
      if (i < prevTracks) SampleMotionTrack(&b, prev, i, tp);
    } else {
      if (i < prevTracks) SampleMotionTrack(&b, prev, i, tp);
      SampleMotionTrack(&a, cur, i, tc);
      // The previous motion's root travel is not carried into the blend.
      b.position[0] = b.position[2] = 0.0f;
    }
    PoseJoint& out = ctx->working[j];
    BlendLinear(&out, a, b, w);
    out.parent = b.parent;
    out.w = b.w;
    SetRotation(&out, SlerpPose(RotationOf(b), RotationOf(a), w));
  }
}

void SampleCurrentMotion(PoseJobContext* ctx, bool hold, bool heightA, bool riding, bool fixedRange, bool heightB) {
  const CMotionData2& cur = *ctx->current;
  const MotionChannel& ch = *ctx->channel;
  // A held pose has weight 0: outside the fixed range and the height transfer below, the stored
  // pose stays as it was.
  const f32 w = hold ? 0.0f : ch.blendWeight;
  const u32 t = MotionTimeOf(cur, ch.frame);
  const u32 end = ctx->JointEnd();
  PoseJoint* pose = ctx->working;
  // The hip's stored x and z travel is dropped. A lower root that hangs on joint 0 gives up the
  // same amount, which keeps its horizontal offset from the hip: hip x 1 and lower root x 10
  // become 0 and 9.
  if (!riding && end > kHipJoint) {
    if (end > kLowerRootJoint && ctx->poseRecord->parents && ctx->poseRecord->parents[kLowerRootJoint] == 0) {
      pose[kLowerRootJoint].position[0] -= pose[kHipJoint].position[0];
      pose[kLowerRootJoint].position[2] -= pose[kHipJoint].position[2];
    }
    pose[kHipJoint].position[0] = pose[kHipJoint].position[2] = 0.0f;
  }
  const bool keepHeight = heightA || hold || heightB;
  f32 d = 0.0f;
  const u32 tracks = std::min(cur.GetTrackCount(), ctx->jointLimit);
  for (u32 i = 0; i < tracks; ++i) {
    const u32 j = cur.GetTrackBone(i);
    if (j >= end) continue;
    const f32 wj = fixedRange && j >= kFixedRangeFirst && j <= kFixedRangeLast ? 1.0f : w;
    PoseJoint& record = pose[j];
    PoseJoint sample = record;
    SampleMotionTrack(&sample, cur, i, t);
    // The output is also the second input. That works because each component is read before it is
    // written, and the rotation is left for the slerp that follows.
    BlendLinear(&record, sample, record, wj);
    S_FLOAT_QUATERNION q = SlerpPose(RotationOf(record), RotationOf(sample), wj);
    // The result is stored and blended again next frame, so length errors would build up without
    // this. A zero quaternion is left alone to avoid dividing by zero.
    const f32 len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0.0f) q = {q.x / len, q.y / len, q.z / len, q.w / len};
    SetRotation(&record, q);
    if (keepHeight) {
      if (j == kHipJoint) {
        // The hip takes the full sampled height and the lower root moves by what the blend had
        // left over. The hip's track must come before the lower root's, or `d` is still 0 there.
        d = sample.position[1] - record.position[1];
        record.position[1] = sample.position[1];
      } else if (j == kLowerRootJoint) {
        record.position[1] += d;
      }
    }
  }
}

void SamplePreviousMotion(PoseJobContext* ctx) {
  const CMotionData2& prev = *ctx->previous;
  // Alone in its slot, the previous motion runs on `frame`, not on `frameAtBlend` as in the
  // two-motion blend.
  const u32 t = MotionTimeOf(prev, ctx->channel->frame);
  const u32 tracks = std::min(prev.GetTrackCount(), ctx->jointLimit);
  const u32 end = ctx->JointEnd();
  for (u32 i = 0; i < tracks; ++i) {
    const u32 j = prev.GetTrackBone(i);
    if (j < end) SampleMotionTrack(&ctx->working[j], prev, i, t);
  }
}

void ApplyLayerMotion(PoseJobContext* ctx, const CMotionData2* layer, const CMotionData2* reference, u32 time,
                      u32 firstJoint, u32 endJoint) {
  const u32 refTracks = reference ? reference->GetTrackCount() : 0;
  // The reserved pair depends on the reference's track count and is skipped by the layer in each
  // case, but only counts of 117 and 119 supply a rotation for it.
  const u32 reserved[2] = {refTracks == 119 ? 102u : 99u, refTracks == 119 ? 110u : 108u};
  const u32 joints = ctx->poseView->jointCount;
  if (refTracks == 119 || refTracks == 117) {
    for (const u32 j : reserved) {
      // Joint j reads track j - 1 here, so with 119 tracks joint 102 takes its rotation from track
      // 101.
      if (j >= joints || j - 1 >= refTracks) continue;
      PoseJoint sample = ctx->working[j];
      SampleMotionTrack(&sample, *reference, j - 1, time);
      std::memcpy(ctx->working[j].rotation, sample.rotation, sizeof sample.rotation);
    }
  }
  // The caller has already switched the context to the layer's channel, so this is the layer's own
  // time; the reference's time comes in as `time`.
  const u32 tl = layer->FrameTime(ctx->channel->frame);
  for (u32 j = firstJoint; j < endJoint; ++j) {
    if (j == reserved[0] || j == reserved[1]) continue;
    const u32 track = j - firstJoint;
    // Layer motions shorter than the range, or naming joints the skeleton
    // lacks, leave those joints alone.
    if (track >= layer->GetTrackCount()) break;
    const u32 target = layer->GetTrackBone(track);
    if (target < joints) SampleMotionTrack(&ctx->working[target], *layer, track, tl);
  }
}

void UpdateCharacterPose(const SPoseStepInputs& in, CCharaModelSet* set) {
  SCharaPoseView& view = set->poseView;
  SPoseBuffer* record = view.poseRecord;
  if (!record || !record->working || !record->stored) return;
  assert(view.jointCount <= record->capacity && "the pose buffer holds every joint of the skeleton");
  const u32 joints = std::min(view.jointCount, record->capacity);

  // Without sway the root keeps what the working pose holds.
  const u32 first = in.sway ? 0 : 1;
  if (joints > first) std::memcpy(record->working + first, record->stored + first, sizeof(PoseJoint) * (joints - first));

  PoseJobContext ctx;
  ctx.poseView = &view;
  ctx.poseRecord = record;
  ctx.working = record->working;
  ctx.channel = &set->channels[0];
  ctx.bindJointCount = view.bindJointCount;
  ctx.bindPose = view.bindPose;
  ctx.jointLimit = in.jointLimit;

  const MotionChannel& ch = set->channels[0];
  const SCharaMotion* cur = ch.motionIn;
  const SCharaMotion* prev = ch.motion;
  // Two motions blend over the bind pose, a lone `motionIn` eases in from the stored pose, and a
  // lone `motion` plays in full over the bind pose. Unusable motions leave the bind pose.
  if (cur && prev) {
    ResetPoseToBind(&ctx);
    if (IsMotionUsable(cur) && IsMotionUsable(prev)) {
      ctx.current = cur->data;
      ctx.previous = prev->data;
      BlendTwoMotions(&ctx);
    }
  } else if (cur) {
    if (IsMotionUsable(cur)) {
      ctx.current = cur->data;
      const bool hold = std::fabs(ch.stepSeconds) < kPoseNearZero;
      SampleCurrentMotion(&ctx, hold, in.heightA, in.riding, in.fixedRange, false);
      // An index past the skeleton switches the pull off. At weight 0.5 the joint goes a quarter
      // of the way to no rotation.
      if (ch.pullJoint < joints) {
        PoseJoint& pulled = record->working[ch.pullJoint];
        SetRotation(&pulled, SlerpPose(RotationOf(pulled), {0.0f, 0.0f, 0.0f, 1.0f}, ch.blendWeight * ch.blendWeight));
      }
    } else {
      ResetPoseToBind(&ctx);
    }
  } else {
    ResetPoseToBind(&ctx);
    if (prev && IsMotionUsable(prev)) {
      ctx.previous = prev->data;
      SamplePreviousMotion(&ctx);
    }
  }
  if (joints > 0) record->working[0].w = 1.0f;

  // `ctx.previous` is set only where a usable previous motion was sampled, so a lone current
  // motion gets no layer.
  if (in.layered && in.worldStepSeconds > 0.0f && in.actionModelSet && in.actionChannels && ctx.previous) {
    const MotionChannel& layerChannel = in.actionChannels->channels[2];
    if (IsMotionUsable(layerChannel.motion)) {
      const orgl::CMotionData2* reference = ctx.previous;
      const u32 time = reference->FrameTime(ch.frame);
      ctx.channel = &layerChannel;
      ctx.previous = layerChannel.motion->data;
      ctx.current = nullptr;
      const u32 end = in.shortLayer ? 117 : 119;
      ApplyLayerMotion(&ctx, layerChannel.motion->data, reference, time, kLayerFirstJoint, end);
    }
  }

  // The bind pose and the blend copy whole joints, parent included, so the skeleton's own indices
  // are written last.
  if (record->parents)
    for (u32 j = 0; j < joints; ++j) record->working[j].parent = record->parents[j];
  std::memcpy(record->stored, record->working, sizeof(PoseJoint) * joints);
}
