/*
 * Edits a character's pose in place, joint by joint, after it has been filled in. AdjustPose runs
 * the sequence: it scales the root height, carries height and yaw over to the character's position
 * and facing, applies the bone overrides, then makes corrections tied to certain models and
 * actions. Overrides turn a joint either about its own axes or, through ApplyChainRotation, about
 * axes derived from the whole chain above it. The scales and height records live in the
 * character's m_poseAdjust, and the root height stored by one call is read by the next. Because
 * the edits multiply, a second run on the same pose would apply them twice.
 */
#include "game/battle/character_pose_adjust.h"

#include <cmath>
#include <cstring>

#include "game/battle/character.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

// Angles and lengths below this count as zero, and two times closer than this count as equal.
constexpr f32 kPoseEpsilon = 1.1920929e-5f;
constexpr f32 kHandScale = 0.695f;

S_FLOAT_QUATERNION LoadRotation(const PoseJoint& j) {
  return {j.rotation[0], j.rotation[1], j.rotation[2], j.rotation[3]};
}
void StoreRotation(PoseJoint& j, const S_FLOAT_QUATERNION& q) {
  j.rotation[0] = q.x;
  j.rotation[1] = q.y;
  j.rotation[2] = q.z;
  j.rotation[3] = q.w;
}

// The joint's rotation followed by q about the given unit axis.
void TurnJoint(PoseJoint& j, const S_FLOAT_VECTOR4& axis, f32 angle) {
  // A quaternion holds the half angle: a quarter turn gives s = c = 0.7071.
  f32 s = 0.0f, c = 1.0f;
  SinCos(angle * 0.5f, &s, &c);
  const S_FLOAT_QUATERNION q{axis.x * s, axis.y * s, axis.z * s, c};
  const S_FLOAT_QUATERNION r = LoadRotation(j);
  S_FLOAT_QUATERNION out;
  QuatMultiply(&out, &r, &q);
  // Normalising after each product keeps rounding from building up over several turns; it works in
  // place because the result is built before it is stored.
  QuatNormalize(&out, &out);
  StoreRotation(j, out);
}

void ScaleTranslation(PoseJoint& j, f32 f) {
  j.position[0] *= f;
  j.position[1] *= f;
  j.position[2] *= f;
  j.w *= f;
}

}  // namespace

S_FLOAT_QUATERNION* QuatNormalize(S_FLOAT_QUATERNION* out, const S_FLOAT_QUATERNION* q) {
  const f32 len = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
  // A zero quaternion has no direction: keep it rather than spread NaN through the pose.
  const f32 inv = len > 0.0f ? 1.0f / len : 1.0f;
  *out = {q->x * inv, q->y * inv, q->z * inv, q->w * inv};
  return out;
}

// Turns one joint by angles[0..2] about three axes taken from the accumulated rotation of its
// chain. Only that joint is written; its ancestors are just read.
void ApplyChainRotation(const PoseAdjustInputs& in, i32 joint, const f32* angles) {
  const i32 n = static_cast<i32>(in.jointCount);
  if (joint < 0 || joint >= n || in.pose == nullptr) return;
  // Chain from the joint up to its root; stops at the first index outside the pose.
  i32 chain[256];
  // A chain without repeats cannot exceed the joint count, so this cap also ends the climb if the
  // parent table loops.
  const i32 cap = n < 256 ? n : 256;
  i32 len = 0;
  chain[len++] = joint;
  if (in.parents != nullptr) {
    // The chain table may name another joint whose parent starts the climb; the joint itself stays
    // entry 0. An index outside the pose leaves a chain of that one joint.
    const i32 first = in.chainTable != nullptr ? in.chainTable[joint] : joint;
    i32 p = (first >= 0 && first < n) ? in.parents[first] : -1;
    while (p >= 0 && p < n && len < cap) {
      chain[len++] = p;
      p = in.parents[p];
    }
  }
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  // Runs from the topmost ancestor down to the joint. The conjugate of a unit quaternion is its
  // inverse, so m gathers the inverse rotations.
  for (i32 k = len - 1; k >= 0; --k) {
    const S_FLOAT_QUATERNION r = LoadRotation(in.pose[chain[k]]);
    const S_FLOAT_QUATERNION conj{-r.x, -r.y, -r.z, r.w};
    S_FLOAT_MATRIX44 rm;
    QuatToMatrix(&rm, &conj);
    S_FLOAT_MATRIX44 next;
    MatrixMultiplyAffine(&next, &rm, &m);
    m = next;
  }
  const S_FLOAT_VECTOR4 forward{m.m[2][0], m.m[2][1], m.m[2][2], 0.0f};
  const S_FLOAT_VECTOR4 up{m.m[1][0], m.m[1][1], m.m[1][2], 0.0f};
  S_FLOAT_MATRIX44 basis;
  // The axes are fixed before the first turn, so turning about one does not move the next.
  MatrixLookDirection(&basis, &forward, &up);
  PoseJoint& j = in.pose[joint];
  for (u32 k = 0; k < 3; ++k) {
    if (std::fabs(angles[k]) < kPoseEpsilon) continue;
    const S_FLOAT_VECTOR4 axis{basis.m[k][0], basis.m[k][1], basis.m[k][2], 0.0f};
    TurnJoint(j, axis, angles[k]);
  }
}

// Entries run in index order on the live pose, so a chain rotation sees what earlier entries did
// to its ancestors. An entry needs both its own enabled flag and its bit in the mask; a bad bone
// index skips that entry alone.
void ApplyBoneOverrides(CCharacter& c, const PoseAdjustInputs& in) {
  SCharaPoseAdjust& st = c.m_poseAdjust;
  for (u32 i = 0; i < SCharaPoseAdjust::kOverrideCount; ++i) {
    const BoneOverride& o = st.boneOverrides[i];
    if ((o.flags & kBoneOverrideEnabled) == 0 || (st.boneOverrideMask & (1u << i)) == 0) continue;
    if (o.boneIndex < 0 || o.boneIndex >= static_cast<i32>(in.jointCount) || in.pose == nullptr) continue;
    PoseJoint& j = in.pose[o.boneIndex];
    if (o.flags & kBoneOverrideRotate) {
      if (o.flags & kBoneOverrideOwnAxes) {
        static constexpr S_FLOAT_VECTOR4 kAxes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        const f32 a[3] = {o.angles.x, o.angles.y, o.angles.z};
        for (u32 k = 0; k < 3; ++k) {
          if (std::fabs(a[k]) >= kPoseEpsilon) TurnJoint(j, kAxes[k], a[k]);
        }
      } else {
        f32 a[3] = {o.angles.x, o.angles.y, o.angles.z};
        // For these characters the entry's own angles are ignored and only the shared pitch is
        // used, negated, about the first axis.
        if (c.m_kindFlags & kCharaKindPitchOverride) {
          a[0] = -st.overridePitch;
          a[1] = 0.0f;
          a[2] = 0.0f;
        }
        ApplyChainRotation(in, o.boneIndex, a);
      }
    }
    if (o.flags & kBoneOverrideScale) {
      j.position[0] *= o.translationScale.x;
      j.position[1] *= o.translationScale.y;
      j.position[2] *= o.translationScale.z;
      j.w *= o.translationScale.w;
    }
    // Translation comes after scaling, so an added offset is not scaled: position 2, scale 3,
    // offset 1 gives 7. Replacing discards the scaled position but leaves the scaled w.
    if (o.flags & kBoneOverrideTranslate) {
      if (o.flags & kBoneOverrideReplace) {
        j.position[0] = o.translation.x;
        j.position[1] = o.translation.y;
        j.position[2] = o.translation.z;
      } else {
        j.position[0] += o.translation.x;
        j.position[1] += o.translation.y;
        j.position[2] += o.translation.z;
      }
    }
  }
}

void AdjustPose(CCharacter& c, const PoseAdjustInputs& in) {
  // The root (joint 1) and the yaw joint (2) must exist; a smaller pose is left alone.
  if (in.pose == nullptr || in.jointCount < 3) return;
  SCharaPoseAdjust& st = c.m_poseAdjust;
  PoseJoint& root = in.pose[1];
  st.rootHeightRaw = root.position[1];
  // During a blend the scale is interpolated: from 1.0 to 0.5 at a quarter of the time gives
  // 0.875. Without a blend time the single scale is used, which also avoids dividing by zero.
  if (in.slotBlendTime > 0.0f) {
    const f32 t = in.blendElapsed / in.slotBlendTime;
    root.position[1] *= (1.0f - t) * st.verticalScaleStart + t * st.verticalScaleEnd;
  } else {
    root.position[1] *= st.verticalScale;
  }
  const f32 rootY = root.position[1];
  // rootHeight still holds the previous call's value here, so it must be stored only afterwards.
  // With ground 10, old root 100 and new root 60, the ground moves to 50 and the position stays at
  // 110. The flag is used up by one call.
  if (c.m_stateA & kCharaStateAKeepHeight) {
    c.m_groundPosition.y += st.rootHeight - rootY;
    c.m_position.y = c.m_groundPosition.y + rootY;
    c.m_stateA &= ~kCharaStateAKeepHeight;
  }
  st.rootHeight = rootY;

  if (c.m_stateA & (kCharaStateATurnByRootY | kCharaStateATurnByRootX)) {
    const S_FLOAT_QUATERNION q = LoadRotation(in.pose[2]);
    // If both flags are set, the y probe wins.
    const S_FLOAT_VECTOR4 probe =
        (c.m_stateA & kCharaStateATurnByRootY) ? S_FLOAT_VECTOR4{0, 1, 0, 0} : S_FLOAT_VECTOR4{1, 0, 0, 0};
    S_FLOAT_VECTOR4 v;
    QuatRotateVector(&v, &q, &probe);
    const f32 len = std::sqrt(v.x * v.x + v.z * v.z);
    // A probe along y has no yaw: dividing by its zero length would put NaN in facing.
    if (len >= kPoseEpsilon) {
      const f32 cs = v.z / len;
      // The sign is opposite to v.x: a probe turned to +x gives cs 0 and sn -1, which takes a
      // facing of +z to -x. The fmax guards against cs * cs rounding to just above 1.
      const f32 sn = std::copysign(std::sqrt(std::fmax(0.0f, 1.0f - cs * cs)), -v.x);
      const S_FLOAT_VECTOR4 f = c.m_facing;
      c.m_facing = {f.x * cs + f.z * sn, f.y, -f.x * sn + f.z * cs, f.w};
    }
    // Cleared even when no yaw was found, so the request is not retried on a later pose.
    c.m_stateA &= ~(kCharaStateATurnByRootY | kCharaStateATurnByRootX);
  }

  // Runs after the root height and yaw are taken, so an override on joint 1 or 2 does not reach
  // the stored height or the facing.
  if (st.boneOverrideMask != 0) ApplyBoneOverrides(c, in);

  const u16 id = in.currentActionId;
  const bool hasHands = in.jointCount > 22;
  if (st.characterType == 103 && (c.m_stateC & kCharaStateCShrinkHands) && hasHands) {
    ScaleTranslation(in.pose[21], kHandScale);
    ScaleTranslation(in.pose[22], kHandScale);
    // The factor is 1 / 0.695, the inverse of the hand scale: a root at 69.5 rises to 100. The
    // stored rootHeight does not include it.
    if (id == 83 || id == 84 || id == 209) in.pose[1].position[1] *= 1.438849f;
  }
  if (st.modelKind == 64 && hasHands && ((id >= 1639 && id <= 1651) || (id >= 1660 && id <= 1665))) {
    ScaleTranslation(in.pose[21], kHandScale);
    ScaleTranslation(in.pose[22], kHandScale);
  }
  if (st.modelKind == 56 && in.jointCount > 19 && (id == 900 || id == 920)) {
    // Action 900 holds the full effect, while 920 grows into it with the blend: halfway, a is 1.2
    // and b is 1.1.
    const f32 t = id == 900 ? 1.0f : (in.slotBlendTime > 0.0f ? in.blendElapsed / in.slotBlendTime : 1.0f);
    const f32 a = 1.0f + 0.4f * t;
    const f32 b = 1.0f + 0.2f * t;
    // Unlike a and b this is a step: during action 920 it stays 0 until the elapsed time meets the
    // blend time, then joint 18 drops to 0.6 at once.
    const f32 u =
        (id == 900 || std::fabs(in.blendElapsed - in.slotBlendTime) <= kPoseEpsilon) ? 1.0f : 0.0f;
    in.pose[17].scale[1] *= a;
    in.pose[17].scale[2] *= b;
    // Joint 19 is divided by the same factors that joint 17 was multiplied by, so the two changes
    // cancel as a product.
    in.pose[19].scale[1] /= a;
    in.pose[19].scale[2] /= b;
    in.pose[18].scale[1] *= 1.0f - 0.4f * u;
  }
}
