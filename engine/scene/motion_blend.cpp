/*
 * Samples one or two motions onto a skeleton, either straight into bone matrices or into a pose
 * buffer where several motions can be layered first. Each of the two motion formats has a track
 * walker that maps tracks to local bones and skips those outside a limit; sampling then starts
 * from the bone's rest pose. In the buffer path a reset or set comes first, blends follow, and
 * SetBonePoses or SetBoneLogPoses comes last, depending on whether rotations are quaternions or
 * rotation vectors. Bones that no track drives keep what they held.
 */
#include "engine/scene/motion_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orgl {

namespace {

constexpr f32 kPi = 3.14159265358979f;

// A1G and edit ids go through the first map part; ids it does not hold, -1
// entries and bones at or past `limit` skip.
bool MapBone(const S_MODEL_SKELETON& skeleton, u32 id, u32 limit, u32* bone) {
  if (id >= skeleton.mapCountA) return false;
  const u16 entry = skeleton.Map()[id];
  // The limit can be below the skeleton's bone count when the pose buffer is shorter, so a valid
  // map entry may still be refused. *bone is written only on success.
  if (entry == kUnmappedBone || entry >= limit) return false;
  *bone = entry;
  return true;
}

// Copies a bone record byte for byte as a pose. The assertion compares sizes only, so the field
// order of the two structs has to be kept in step by hand.
S_MOTION_POSE Rest(const S_MODEL_SKELETON& skeleton, u32 bone) {
  static_assert(sizeof(S_MODEL_BONE) == sizeof(S_MOTION_POSE));
  S_MOTION_POSE pose;
  std::memcpy(&pose, &skeleton.bones[bone], sizeof pose);
  return pose;
}

// Holds the time between 0 and the motion's duration: for a duration of 2, a time of 5 gives 2 and
// -1 gives 0.
f32 ClampTime(const CMotionData& motion, f32 time) {
  if (!(time > 0)) return 0;  // NaN too
  return std::min(time, motion.GetDuration());
}

template <class F>
void ForEachA1gTrack(const S_MODEL_SKELETON& skeleton, u32 limit, const CMotionData& motion, u32 set, F f) {
  const u32 count = motion.GetTrackCount(set);
  for (u32 k = 0; k < count; ++k) {
    S_MOTION_TRACK track;
    u32 bone;
    // GetTrack has to succeed first because it fills in the bone id that MapBone looks up. The
    // callback also gets the raw index k, with which a caller can fetch the matching track of a
    // second motion.
    if (motion.GetTrack(set, k, &track) && MapBone(skeleton, track.boneId, limit, &bone)) f(k, track, bone);
  }
}

// Tracks of an A2G motion with the local bone each drives (below `limit`).
template <class F>
void ForEachA2gTrack(const S_MODEL_SKELETON& skeleton, u32 limit, const CMotionData2& motion, u32 count, F f) {
  for (u32 k = 0; k < count; ++k) {
    u32 bone;
    // A track for the motion's root bone resolves but is not a local bone, so it is left out
    // before the value can be used as an index.
    if (motion.ResolveTrackBone(k, skeleton, &bone) && bone != kMotionRootBone && bone < limit) f(k, bone);
  }
}

// The rotation field holds either a quaternion or three angles, and nothing in the pose says
// which, so the caller passes the form. Without scale the pose's scale is ignored.
void SampleToMatrix(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& s, bool quaternion, bool scale) {
  if (quaternion) {
    if (scale) MatrixFromScaleRotTrans(out, &s.scale.x, &s.rotation, &s.translation);
    else QuaternionTranslationToMatrix(out, &s.rotation, &s.translation);
  } else {
    if (scale) MatrixFromScaleEulerTranslation(out, &s.scale.x, &s.rotation.x, &s.translation);
    else MatrixFromEulerTranslation(out, &s.rotation.x, &s.translation);
  }
}

// Goes through a rotation matrix so that the angle order matches the one used when Euler poses are
// composed. The result overwrites the angles in place.
void EulerToQuat(S_MOTION_POSE* pose) {
  S_FLOAT_MATRIX44 m;
  const S_FLOAT_VECTOR4 zero = {0, 0, 0, 1};
  MatrixFromEulerTranslation(&m, &pose->rotation.x, &zero);
  MatrixToQuaternion(&pose->rotation, &m);
}

void Normalize4(S_FLOAT_QUATERNION* q) {
  const f32 length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
  // A zero quaternion has no direction and stays as it is, which avoids a division by zero.
  if (length > 0) *q = {q->x / length, q->y / length, q->z / length, q->w / length};
}

// This form gives exactly a at w = 0 and exactly b at w = 1 for finite inputs. The weight is not
// clamped, so values outside that range extrapolate.
f32 Lerp(f32 a, f32 b, f32 w) { return (1 - w) * a + w * b; }

void LerpInto(f32* out, const f32* a, const f32* b, u32 n, f32 w) {
  // Each element is read before it is written, so out may be the same array as a or b; BlendPose
  // relies on this.
  for (u32 i = 0; i < n; ++i) out[i] = Lerp(a[i], b[i], w);
}

// Angle distance with the single wrap the Euler blend uses.
f32 AngleDistance(f32 d) {
  if (d > kPi) return 2 * kPi - d;
  if (d < -kPi) return d + 2 * kPi;
  return std::fabs(d);
}

// diag(scale) × rotation of a rotation vector, translation as row 3.
void LogPoseMatrix(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& pose, bool scale) {
  RotationVectorToMatrix(out, &pose.rotation);
  if (scale) {
    const f32 s[3] = {pose.scale.x, pose.scale.y, pose.scale.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out->m[r][c] *= s[r];
  }
  // Row 3 is written last and is not scaled, so the scale affects the axes only.
  out->m[3][0] = pose.translation.x;
  out->m[3][1] = pose.translation.y;
  out->m[3][2] = pose.translation.z;
  out->m[3][3] = 1;
}

// Operations 0 and 2 differ in order: with row vectors, 0 applies g after the bone's matrix and 2
// applies it before. The product goes to t first so that no input is overwritten while it is still
// being read. An unknown operation leaves the matrix alone.
void ApplyMatrixOp(S_FLOAT_MATRIX44* m, const S_FLOAT_MATRIX44& g, u32 op) {
  S_FLOAT_MATRIX44 t;
  switch (op) {
    case 0: *m = *Mat44Multiply(&t, m, &g); break;
    case 1:
      // Multiplies the 3x3 parts only. Starting from zero and setting [3][3] gives a translation
      // of (0, 0, 0), so the bone's own offset is dropped along with that of g.
      t = {};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m[r][c] = m->m[r][0] * g.m[0][c] + m->m[r][1] * g.m[1][c] + m->m[r][2] * g.m[2][c];
      t.m[3][3] = 1;
      *m = t;
      break;
    case 2: *m = *Mat44Multiply(&t, &g, m); break;
    case 3: *m = g; break;
    case 4:
      // Multiplies the translation rows element by element: (1, 2, 3, 1) with (2, 2, 2, 1) gives
      // (2, 4, 6, 1).
      for (int c = 0; c < 4; ++c) m->m[3][c] *= g.m[3][c];
      break;
    default: break;
  }
}

// Callers fill this by position, so the order of the fields is part of its use: motions, mask,
// times, weight, then sets.
struct S_A1G_PAIR {
  const CMotionData* a;
  const CMotionData* b;
  const u8* mask;  // null: every bone blended
  f32 timeA, timeB, weight;
  u32 setA, setB;
};

// Walks the tracks of motion A and pairs each with the track of B at the same index k, not with
// the same bone id, so the two sets need matching track order. B may be null; A may not.
void SampleA1gPair(S_MODEL_OBJECT* object, const S_A1G_PAIR& p) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*object);
  if (!skeleton || !object->boneMatrices || !p.a) return;
  const f32 timeA = ClampTime(*p.a, p.timeA), timeB = p.b ? ClampTime(*p.b, p.timeB) : 0;
  const bool quaternions = p.a->RotationsAreQuaternions();
  const bool scale = (skeleton->flags & 1) || p.a->TracksCarryScale();
  const S_MOTION_POSE unitScale = {{1, 1, 1, 0}, {}, {}};
  ForEachA1gTrack(*skeleton, skeleton->localBoneCount, *p.a, p.setA, [&](u32 k, const S_MOTION_TRACK& ta, u32 i) {
    // Mapped ids lie inside the map, so the mask (one byte a bone id) is read in range.
    const u8 mode = p.mask ? p.mask[ta.boneId] : kMaskBlend;
    S_MOTION_POSE rest = Rest(*skeleton, i);
    // When neither the skeleton nor motion A uses scale, the rest scale is replaced by one, so a
    // stored rest scale cannot enter through the sample's starting value.
    if (!scale) rest.scale = unitScale.scale;
    S_MOTION_TRACK tb;
    const bool haveB = p.b && p.b->GetTrack(p.setB, k, &tb);
    S_MOTION_POSE sa = rest, sb = rest;
    S_FLOAT_MATRIX44* out = &object->boneMatrices[i];
    // A blend without a track in B falls back to A at full strength; weight plays no part.
    if (mode == kMaskMotionA || (mode == kMaskBlend && !haveB)) {
      const u32 form = CMotionData::SampleBoneTrack(&sa, ta, rest, timeA);
      SampleToMatrix(out, sa, quaternions || form == kRotationQuaternion, scale);
    } else if (mode == kMaskMotionB) {
      // The mask asked for B alone, so without a track there the bone keeps its present matrix.
      // Mask values that match no branch have the same effect.
      if (!haveB) return;
      const u32 form = CMotionData::SampleBoneTrack(&sb, tb, rest, timeB);
      SampleToMatrix(out, sb, quaternions || form == kRotationQuaternion, scale);
    } else if (mode == kMaskBlend) {
      const bool qa = CMotionData::SampleBoneTrack(&sa, ta, rest, timeA) == kRotationQuaternion || quaternions;
      const bool qb = CMotionData::SampleBoneTrack(&sb, tb, rest, timeB) == kRotationQuaternion || quaternions;
      // Two Euler samples are blended as angles. If only one is a quaternion, the other is
      // converted first, since the components of the two forms cannot be mixed.
      if (!qa && !qb) {
        ComposeBlendedPoseEuler(out, sa, sb, p.weight);
        return;
      }
      if (!qa) EulerToQuat(&sa);
      if (!qb) EulerToQuat(&sb);
      ComposeBlendedPoseQuat(out, sa, sb, p.weight);
    }
  });
}

// Gives the number of poses that may be touched, the smaller of bone count and buffer capacity: 40
// bones with room for 32 give 32. Zero also stands for a missing object, skeleton or buffer, so
// callers need no separate null checks for those.
u32 PoseLimit(const S_POSE_CONTEXT& c, const S_MODEL_SKELETON** skeleton) {
  *skeleton = c.object ? GetObjectSkeleton(*c.object) : nullptr;
  if (!*skeleton || !c.poses) return 0;
  return std::min<u32>((*skeleton)->localBoneCount, c.capacity);
}

// Copies three scale components and leaves scale.w as it was, as BlendPose also does.
void ReplacePose(S_MOTION_POSE* pose, const S_MOTION_POSE& s) {
  pose->scale.x = s.scale.x;
  pose->scale.y = s.scale.y;
  pose->scale.z = s.scale.z;
  pose->rotation = s.rotation;
  pose->translation = s.translation;
}

void BlendPose(S_MOTION_POSE* pose, const S_MOTION_POSE& s, f32 w) {
  LerpInto(&pose->scale.x, &pose->scale.x, &s.scale.x, 3, w);
  LerpInto(&pose->translation.x, &pose->translation.x, &s.translation.x, 4, w);
  QuatSlerp(&pose->rotation, &pose->rotation, &s.rotation, w);
  // Later blends start from this result, so it is brought back to unit length each time and
  // rounding errors do not build up over the layers.
  Normalize4(&pose->rotation);
}

// Commands 19, 20 and 23: mask null with `blend` set blends every bone.
void PoseA1g(const S_POSE_CONTEXT& c, const CMotionData* motion, const u8* mask, f32 time, f32 weight, u32 set,
             bool blend) {
  const S_MODEL_SKELETON* skeleton;
  const u32 limit = PoseLimit(c, &skeleton);
  if (!limit || !motion) return;
  time = ClampTime(*motion, time);
  ForEachA1gTrack(*skeleton, limit, *motion, set, [&](u32, const S_MOTION_TRACK& track, u32 i) {
    // A mask, when given, decides per bone id and overrides the blend flag, so one call can
    // replace some bones and blend others. Bones with any other mask value keep their pose.
    const u8 mode = mask ? mask[track.boneId] : blend ? kMaskBlend : kMaskReplace;
    if (mode != kMaskReplace && mode != kMaskBlend) return;
    const S_MOTION_POSE rest = Rest(*skeleton, i);
    S_MOTION_POSE sample = rest;
    CMotionData::SampleBoneTrack(&sample, track, rest, time);
    if (mode == kMaskReplace) ReplacePose(&c.poses[i], sample);
    else BlendPose(&c.poses[i], sample, weight);
  });
}

enum eA2gPose { eA2G_SET, eA2G_BLEND, eA2G_LOG_SET, eA2G_LOG_BLEND };

void PoseA2g(const S_POSE_CONTEXT& c, const CMotionData2* motion, const u8* mask, f32 time, f32 weight, eA2gPose kind) {
  const S_MODEL_SKELETON* skeleton;
  const u32 limit = PoseLimit(c, &skeleton);
  if (!limit || !motion) return;
  const u32 frame = motion->FrameTime(time);
  // Tracks are counted against the whole skeleton, while limit drops the bones that do not fit the
  // buffer. The time was turned into a frame position once, as all tracks share it.
  ForEachA2gTrack(*skeleton, limit, *motion, motion->CountTracks(skeleton->localBoneCount), [&](u32 k, u32 i) {
    // Each bone starts from the requested kind in its own variable, so a mask that turns a blend
    // into a set for one bone does not carry over to the next.
    eA2gPose run = kind;
    if (mask) {
      // Masks are as long as the map: ids past it skip the bone.
      const u32 id = motion->GetTrackBone(k);
      if (id >= skeleton->mapCountA) return;
      const u8 mode = mask[id];
      if (mode == kMaskReplace) run = eA2G_SET;
      else if (mode != kMaskBlend) return;
    }
    const S_MOTION_POSE rest = Rest(*skeleton, i);
    switch (run) {
      case eA2G_SET: motion->SamplePoseWithRest(&c.poses[i], k, frame, rest); break;
      case eA2G_BLEND: motion->SampleBlendPoseWithRest(&c.poses[i], k, frame, rest, weight); break;
      case eA2G_LOG_SET: motion->SampleLogPoseWithRest(&c.poses[i], k, frame, rest); break;
      case eA2G_LOG_BLEND: motion->SampleBlendLogPose(&c.poses[i], k, frame, rest, weight); break;
    }
  });
}

}  // namespace

// Stores the pointers without taking ownership; object and poses must stay valid while the context
// is in use.
void SetPair(S_POSE_CONTEXT* context, S_MODEL_OBJECT* object, S_MOTION_POSE* poses, u32 capacity) {
  context->object = object;
  context->poses = poses;
  context->capacity = capacity;
}

// Builds rotation rows from a quaternion of any length by dividing by its squared length, which
// saves a square root. For (0, 0, 1, 1), n is 2 and k is 1, and the first row becomes (0, 1, 0): a
// quarter turn about z. A zero quaternion gives the identity.
void NormalizedQuatRows(S_FLOAT_MATRIX44* out, const S_FLOAT_QUATERNION& q) {
  const f32 n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  const f32 k = n > 0 ? 2 / n : 0;
  const f32 x = q.x, y = q.y, z = q.z, w = q.w;
  *out = {{{1 - k * (y * y + z * z), k * (x * y + w * z), k * (x * z - w * y), 0},
           {k * (x * y - w * z), 1 - k * (x * x + z * z), k * (y * z + w * x), 0},
           {k * (x * z + w * y), k * (y * z - w * x), 1 - k * (x * x + y * y), 0},
           {0, 0, 0, 1}}};
}

void ComposeBlendedPoseQuat(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& a, const S_MOTION_POSE& b, f32 weight) {
  S_FLOAT_QUATERNION q;
  QuatSlerp(&q, &a.rotation, &b.rotation, weight);
  // This writes all sixteen elements, so it has to come before the scale and the translation.
  // LerpInto then fills three elements of row 3 and leaves the 1 in [3][3].
  NormalizedQuatRows(out, q);
  f32 scale[3];
  LerpInto(scale, &a.scale.x, &b.scale.x, 3, weight);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out->m[r][c] *= scale[r];
  LerpInto(out->m[3], &a.translation.x, &b.translation.x, 3, weight);
}

void ComposeBlendedPoseEuler(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& a, const S_MOTION_POSE& b, f32 weight) {
  const f32* ra = &a.rotation.x;
  f32 rb[3] = {b.rotation.x, b.rotation.y, b.rotation.z};
  // A second set of angles, with a half turn on x and z and y mirrored about a quarter turn; for
  // an angle order with y in the middle it is the same rotation. Taking the sign from rb keeps
  // angles that started within ±π in that range.
  const f32 other[3] = {rb[0] >= 0 ? rb[0] - kPi : rb[0] + kPi, rb[1] >= 0 ? kPi - rb[1] : -kPi - rb[1],
                        rb[2] >= 0 ? rb[2] - kPi : rb[2] + kPi};
  f32 gain = 0;
  // Adds up how much farther b's angles lie from a than the alternative set does. With a = (-3, 0,
  // -3) and b = (0, 3, 0) the sums are 9 and about 0.42, so the blend heads for (-3.14, 0.14,
  // -3.14) and avoids a large swing. On a tie b's own angles stay.
  for (int j = 0; j < 3; ++j) gain += AngleDistance(rb[j] - ra[j]) - AngleDistance(other[j] - ra[j]);
  if (gain > 0) std::copy(other, other + 3, rb);
  f32 scale[3], angles[3];
  LerpInto(scale, &a.scale.x, &b.scale.x, 3, weight);
  LerpInto(angles, ra, rb, 3, weight);
  S_FLOAT_VECTOR4 t = {Lerp(a.translation.x, b.translation.x, weight), Lerp(a.translation.y, b.translation.y, weight),
                       Lerp(a.translation.z, b.translation.z, weight), 1};
  MatrixFromScaleEulerTranslation(out, scale, angles, &t);
}

// Blends rotation and translation only; the scales of both poses are ignored and the axes have
// unit length.
void ComposeBlendedPoseRT(S_FLOAT_MATRIX44* out, const S_MOTION_POSE& a, const S_MOTION_POSE& b, f32 weight) {
  S_FLOAT_QUATERNION q;
  QuatSlerp(&q, &a.rotation, &b.rotation, weight);
  NormalizedQuatRows(out, q);
  LerpInto(out->m[3], &a.translation.x, &b.translation.x, 3, weight);
}

// ---- bone matrices ------------------------------------------------------------------

void BlendMotionsMasked(S_MODEL_OBJECT* object, const CMotionData* a, const CMotionData* b, const u8* mask, f32 timeA,
                        f32 timeB, f32 weight, u32 setA, u32 setB) {
  // A null mask would blend every bone; command 1 always names one.
  if (!mask) return;
  SampleA1gPair(object, {a, b, mask, timeA, timeB, weight, setA, setB});
}

void BlendMotions(S_MODEL_OBJECT* object, const CMotionData* a, const CMotionData* b, f32 timeA, f32 timeB, f32 weight,
                  u32 setA, u32 setB) {
  SampleA1gPair(object, {a, b, nullptr, timeA, timeB, weight, setA, setB});
}

void BlendMotions2(S_MODEL_OBJECT* object, const CMotionData2* a, const CMotionData2* b, f32 timeA, f32 timeB,
                   f32 weight) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*object);
  if (!skeleton || !object->boneMatrices || !a || !b) return;
  const u32 local = skeleton->localBoneCount;
  const u32 frameA = a->FrameTime(timeA), frameB = b->FrameTime(timeB);
  // Track k is read from both motions, so the loop stops at the shorter one. The bone for each k
  // is resolved through A alone.
  const u32 count = std::min(a->CountTracks(local), b->GetTrackCount());
  ForEachA2gTrack(*skeleton, local, *a, count, [&](u32 k, u32 i) {
    const S_MOTION_POSE rest = Rest(*skeleton, i);
    S_MOTION_POSE pose = rest;
    // A has to be sampled first: SampleBlendLogPose then blends B into the same pose by weight.
    // The result holds a rotation vector, hence LogPoseMatrix.
    a->SampleLogPoseWithRest(&pose, k, frameA, rest);
    b->SampleBlendLogPose(&pose, k, frameB, rest, weight);
    LogPoseMatrix(&object->boneMatrices[i], pose, true);
  });
}

void SampleMotion(S_MODEL_OBJECT* object, const CMotionData* motion, f32 time, u32 set) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*object);
  if (!skeleton || !object->boneMatrices || !motion) return;
  time = ClampTime(*motion, time);
  const bool quaternions = motion->RotationsAreQuaternions();
  // Scale counts if either the skeleton or the motion uses it. Otherwise the rest scale is set to
  // one, and SampleToMatrix picks a form without scale.
  const bool scale = (skeleton->flags & 1) || motion->TracksCarryScale();
  ForEachA1gTrack(*skeleton, skeleton->localBoneCount, *motion, set, [&](u32, const S_MOTION_TRACK& track, u32 i) {
    S_MOTION_POSE rest = Rest(*skeleton, i);
    if (!scale) rest.scale = {1, 1, 1, 0};
    S_MOTION_POSE sample = rest;
    const u32 form = CMotionData::SampleBoneTrack(&sample, track, rest, time);
    SampleToMatrix(&object->boneMatrices[i], sample, quaternions || form == kRotationQuaternion, scale);
  });
}

// Writes matrices only for bones that have a track, so the others show their earlier contents
// unless SetRestPoseMatrices ran first.
void SampleMotion2(S_MODEL_OBJECT* object, const CMotionData2* motion, f32 time) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*object);
  if (!skeleton || !object->boneMatrices || !motion) return;
  const u32 local = skeleton->localBoneCount;
  const u32 frame = motion->FrameTime(time);
  ForEachA2gTrack(*skeleton, local, *motion, motion->CountTracks(local), [&](u32 k, u32 i) {
    motion->SampleMatrix(&object->boneMatrices[i], k, frame, Rest(*skeleton, i));
  });
}

void SetRestPoseMatrices(S_MODEL_OBJECT* object) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*object);
  if (!skeleton || !object->boneMatrices) return;
  for (u32 i = 0; i < skeleton->localBoneCount; ++i)
    BoneRecordMatrix(&object->boneMatrices[i], *skeleton, skeleton->bones[i]);
}

// Applies one operation to all local bones. The matrices are indexed by local bone, not by bone
// id, so the array must hold one for each of them.
void CombineBoneMatrices(S_MODEL_OBJECT* object, u32 mode, const S_FLOAT_MATRIX44* matrices) {
  if (!matrices || !object->boneMatrices) return;
  const u32 local = GetLocalBoneCount(*object);
  for (u32 i = 0; i < local; ++i) ApplyMatrixOp(&object->boneMatrices[i], matrices[i], mode);
}

// Edits run in array order, so several for the same bone build on one another. Each value is read
// as a full matrix, while EditPoses reads four floats from the same field. Entries with a null
// value or an unmapped bone are skipped and the rest still run.
void EditBoneMatrices(S_MODEL_OBJECT* object, u32 count, const S_BONE_EDIT* edits) {
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*object);
  if (!skeleton || !object->boneMatrices || !edits) return;
  for (u32 e = 0; e < count; ++e) {
    u32 i;
    if (!edits[e].value || !MapBone(*skeleton, edits[e].boneId, skeleton->localBoneCount, &i)) continue;
    ApplyMatrixOp(&object->boneMatrices[i], *static_cast<const S_FLOAT_MATRIX44*>(edits[e].value), edits[e].operation);
  }
}

// ---- pose buffer -------------------------------------------------------------------------

void SetBonePoses(const S_POSE_CONTEXT& c) {
  const S_MODEL_SKELETON* skeleton;
  const u32 limit = PoseLimit(c, &skeleton);
  if (!limit || !c.object->boneMatrices) return;
  for (u32 i = 0; i < limit; ++i) {
    const S_MOTION_POSE& p = c.poses[i];
    // Bit 0 of the skeleton's flags decides whether the buffered scale reaches the matrix; without
    // it, scale edits and blends have no effect here.
    if (skeleton->flags & 1) MatrixFromScaleRotTrans(&c.object->boneMatrices[i], &p.scale.x, &p.rotation, &p.translation);
    else QuaternionTranslationToMatrix(&c.object->boneMatrices[i], &p.rotation, &p.translation);
  }
}

// Gives blends a defined starting point, since they read the pose already in the buffer. A limit
// of zero simply runs no iteration.
void ResetToBindPose(const S_POSE_CONTEXT& c) {
  const S_MODEL_SKELETON* skeleton;
  const u32 limit = PoseLimit(c, &skeleton);
  for (u32 i = 0; i < limit; ++i) c.poses[i] = Rest(*skeleton, i);
}

void PoseSetMotion(const S_POSE_CONTEXT& c, const CMotionData* motion, f32 time, u32 set) {
  PoseA1g(c, motion, nullptr, time, 1, set, false);
}

void PoseBlendMotion(const S_POSE_CONTEXT& c, const CMotionData* motion, f32 time, f32 weight, u32 set) {
  PoseA1g(c, motion, nullptr, time, weight, set, true);
}

void PoseBlendMotionMasked(const S_POSE_CONTEXT& c, const CMotionData* motion, const u8* mask, f32 time, f32 weight,
                           u32 set) {
  // The null check belongs here because PoseA1g takes a null mask to mean that every bone is
  // blended.
  if (mask) PoseA1g(c, motion, mask, time, weight, set, true);
}

void PoseSetMotion2(const S_POSE_CONTEXT& c, const CMotionData2* motion, f32 time) {
  PoseA2g(c, motion, nullptr, time, 1, eA2G_SET);
}

void PoseBlendMotion2(const S_POSE_CONTEXT& c, const CMotionData2* motion, f32 time, f32 weight) {
  PoseA2g(c, motion, nullptr, time, weight, eA2G_BLEND);
}

void PoseBlendMotion2Masked(const S_POSE_CONTEXT& c, const CMotionData2* motion, const u8* mask, f32 time, f32 weight) {
  // As with the other format, a null mask must stop here, or the whole skeleton would be blended.
  if (mask) PoseA2g(c, motion, mask, time, weight, eA2G_BLEND);
}

void EditPoses(const S_POSE_CONTEXT& c, u32 count, const S_BONE_EDIT* edits) {
  const S_MODEL_SKELETON* skeleton;
  const u32 limit = PoseLimit(c, &skeleton);
  if (!limit || !edits) return;
  for (u32 e = 0; e < count; ++e) {
    u32 i;
    if (!edits[e].value || !MapBone(*skeleton, edits[e].boneId, limit, &i)) continue;
    S_FLOAT_VECTOR4 v;
    std::memcpy(&v, edits[e].value, sizeof v);
    S_MOTION_POSE& p = c.poses[i];
    const u32 op = edits[e].operation;
    // Operations 1 to 3 set, add to or multiply the translation, and 4 to 6 do the same to the
    // scale. Operation 3 with (2, 2, 2) turns a translation of (1, 2, 3) into (2, 4, 6). The
    // fourth component is not touched.
    f32* target = op >= 1 && op <= 3 ? &p.translation.x : &p.scale.x;
    const f32 value[3] = {v.x, v.y, v.z};
    switch (op) {
      case 1: case 4: std::copy(value, value + 3, target); break;
      case 2: case 5: for (int k = 0; k < 3; ++k) target[k] += value[k]; break;
      case 3: case 6: for (int k = 0; k < 3; ++k) target[k] *= value[k]; break;
      case 7: p.rotation = v; break;
      // Operations 8 and 9 differ only in the order of the factors, which matters because
      // quaternion products do not commute. The edit's four floats are used as given, without
      // normalising.
      case 8: QuatMultiply(&p.rotation, &p.rotation, &v); break;
      case 9: QuatMultiply(&p.rotation, &v, &p.rotation); break;
      default: break;
    }
  }
}

// The counterpart of SetBonePoses for buffers that hold rotation vectors, as left by
// ResetToBindLogPose and the LogPose functions.
void SetBoneLogPoses(const S_POSE_CONTEXT& c) {
  const S_MODEL_SKELETON* skeleton;
  const u32 limit = PoseLimit(c, &skeleton);
  if (!limit || !c.object->boneMatrices) return;
  for (u32 i = 0; i < limit; ++i) LogPoseMatrix(&c.object->boneMatrices[i], c.poses[i], skeleton->flags & 1);
}

void ResetToBindLogPose(const S_POSE_CONTEXT& c) {
  const S_MODEL_SKELETON* skeleton;
  const u32 limit = PoseLimit(c, &skeleton);
  for (u32 i = 0; i < limit; ++i) {
    c.poses[i] = Rest(*skeleton, i);
    // The result goes into the field the quaternion is read from, so the input is copied out
    // first.
    const S_FLOAT_QUATERNION q = c.poses[i].rotation;
    QuatToRotationVector(&c.poses[i].rotation, &q);
  }
}

void LogPoseSetMotion2(const S_POSE_CONTEXT& c, const CMotionData2* motion, f32 time) {
  PoseA2g(c, motion, nullptr, time, 1, eA2G_LOG_SET);
}

void LogPoseBlendMotion2(const S_POSE_CONTEXT& c, const CMotionData2* motion, f32 time, f32 weight) {
  // Blends into the rotation vector already in the buffer, so ResetToBindLogPose or
  // LogPoseSetMotion2 has to come before it, not the quaternion versions.
  PoseA2g(c, motion, nullptr, time, weight, eA2G_LOG_BLEND);
}

}  // namespace orgl
