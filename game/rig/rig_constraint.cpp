/*
 * Computes the matrices of joints that swing after their drivers. RunConstraintNode fills the
 * results in one pass, blend, aim, then side items, with one running index shared by results and
 * weights. For each item SwingAngle measures how far the target leans from the pivot's X axis,
 * Mat44FromAxisAngle makes a rotation of it, and PlaceUnder adds the offset and the parent.
 * Vectors are rows, so products apply from left to right and row 3 holds the translation. The kAlt
 * variant differs in its rule for blend items; aim and side items come out the same in both.
 */
#include "game/rig/rig_constraint.h"

#include <cmath>

#include "game/rig/rig_matrix.h"

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

namespace {

constexpr f32 kHalfPiBits = 1.5707964f;  // 0x3FC90FDB
constexpr f32 kPiBits = 3.1415927f;      // 0x40490FDB
constexpr f32 kDegreesToRadians = 0.017453292f;

// Result i of the call as a matrix slot.
S_FLOAT_MATRIX44 MatrixOperand(const S_FLOAT_VECTOR4* array, i32 start) { return RigMatrixAt(array, start, 0); }

// The rotation with row 3 set to the item's offset, then under its parent.
S_FLOAT_MATRIX44 PlaceUnder(S_FLOAT_MATRIX44 rotation, const S_FLOAT_VECTOR4& offset, const S_FLOAT_MATRIX44& parent) {
  // The offset replaces row 3 before the product, so the swing turns the item in place and the
  // parent alone moves the offset. Under an identity parent, offset (0, 2, 0) stays at (0, 2, 0)
  // whatever the rotation. `rotation` is a copy, so the caller's matrix keeps its own row 3.
  rotation.m[3][0] = offset.x;
  rotation.m[3][1] = offset.y;
  rotation.m[3][2] = offset.z;
  rotation.m[3][3] = 1.0f;
  return RigProduct(rotation, parent);
}

S_FLOAT_QUATERNION QuaternionOf(const S_FLOAT_MATRIX44& rotation) {
  S_FLOAT_QUATERNION q;
  MatrixToQuaternion(&q, &rotation);
  return q;
}

// (1 − t)·q1 + t·q2 normalised; two swings that cancel keep the first.
S_FLOAT_QUATERNION BlendSwings(const S_FLOAT_QUATERNION& q1, const S_FLOAT_QUATERNION& q2, f32 t) {
  const f32 u = 1.0f - t;
  S_FLOAT_QUATERNION q = {u * q1.x + t * q2.x, u * q1.y + t * q2.y, u * q1.z + t * q2.z, u * q1.w + t * q2.w};
  f32 lengthSq = ((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w;
  // The negated test catches NaN as well as 0. With t = 0.5 and q2 = −q1 the sum is zero and has
  // no direction, so q1 is used and its length taken afresh for the division below.
  if (!(lengthSq > 0.0f)) {
    q = q1;
    lengthSq = ((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w;
  }
  const f32 k = 1.0f / std::sqrt(lengthSq);
  return {q.x * k, q.y * k, q.z * k, q.w * k};
}

// The angle (about Z) of `driver` relative to `hub`.
f32 TurnAboutZ(const S_FLOAT_MATRIX44& driver, const S_FLOAT_MATRIX44& hub) {
  // The hub's inverse on the right takes the hub's own motion out: a driver that merely moves
  // along with the hub gives identity and an angle of 0.
  const S_FLOAT_MATRIX44 relative = RigProduct(driver, RigInverse(hub));
  f32 angles[3];
  MatrixToEuler(angles, &relative);
  return angles[2];
}

// Steps 1-11 of the swing; the rotation axis and the final angle.
f32 SwingAngle(const S_FLOAT_MATRIX44& parent, const S_FLOAT_VECTOR4& target, const S_FLOAT_MATRIX44& pivot,
               const S_FLOAT_VECTOR4& offset, f32 floor, S_FLOAT_VECTOR4* axis) {
  // Takes the target into the pivot's own frame, where d[0] lies along the X axis and d[1], d[2]
  // are the lean away from it. A target with w 0 picks up no translation. The axis is then X × d =
  // (0, −d[2], d[1]): d = (0.8, 0.6, 0) gives (0, 0, 0.6), a turn about +Z.
  const S_FLOAT_MATRIX44 frame = RigInverse(RigProduct(pivot, parent));
  f32 d[4];
  for (int c = 0; c < 4; ++c)
    d[c] = ((target.x * frame.m[0][c] + target.y * frame.m[1][c]) + target.z * frame.m[2][c]) +
           target.w * frame.m[3][c];
  *axis = {0.0f, -d[2], d[1], 0.0f};
  // Straight behind the pivot the cross product vanishes: swing about the
  // pivot's Z axis rather than let the zero axis scale the frame.
  if (d[1] == 0.0f && d[2] == 0.0f) *axis = {0.0f, 0.0f, 1.0f, 0.0f};

  // A target on the X axis has leanLength 0, and 0/0 makes both lean values NaN. That is left to
  // run on into the alignment, where the comparison with the floor deals with it.
  const f32 leanLength = std::sqrt(d[1] * d[1] + d[2] * d[2]);
  const f32 leanY = d[1] / leanLength, leanZ = d[2] / leanLength;
  f32 cosine = d[0] / std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
  // Rounding can push the quotient slightly past ±1, where acos gives NaN.
  if (cosine >= 1.0f) cosine = 1.0f;
  if (cosine <= -1.0f) cosine = -1.0f;
  const f32 swing = std::acos(cosine);

  // Just the item's place around the pivot counts, not its X. An offset with the pivot's Y and Z
  // has length 0 here, so it takes the floor too.
  const f32 sideY = offset.y - pivot.m[3][1], sideZ = offset.z - pivot.m[3][2];
  const f32 sideLength = std::sqrt(sideY * sideY + sideZ * sideZ);
  // The cosine between the lean and the item's side: with a lean toward +Y, an item at +Y gets 1
  // and one at −Y gets −1, which the floor then raises.
  const f32 alignment = leanY * (sideY / sideLength) + leanZ * (sideZ / sideLength);
  // An undefined alignment (NaN) compares false and takes the floor.
  const f32 factor = alignment > floor ? alignment : floor;
  // Alignment is applied before the boost, so the scaled angle decides: a swing of 2.0 with factor
  // 1 becomes about 2.546, with factor 0.5 it is 1.0 and stays 1.0.
  return RigConstraintBoostAndCap(swing * factor);
}

// The kAlt form never touches angleOut, so null is fine there; the other form writes through it
// and needs a valid pointer.
template <bool kAlt>
S_FLOAT_MATRIX44* Step(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* parent, const S_FLOAT_VECTOR4* target,
                       const S_FLOAT_MATRIX44* pivot, const S_FLOAT_VECTOR4* offset, f32 floor, f32* angleOut) {
  S_FLOAT_VECTOR4 axis;
  const f32 angle = SwingAngle(*parent, *target, *pivot, *offset, floor, &axis);
  if constexpr (!kAlt) *angleOut = angle;
  return Mat44FromAxisAngle(out, &axis, angle);
}

S_FLOAT_MATRIX44 Swing(bool alt, const S_FLOAT_MATRIX44& parent, const S_FLOAT_VECTOR4& target,
                       const S_FLOAT_MATRIX44& pivot, const S_FLOAT_VECTOR4& offset, f32 floor) {
  S_FLOAT_MATRIX44 out;
  f32 angle;
  if (alt) return *Step<true>(&out, &parent, &target, &pivot, &offset, floor, nullptr);
  return *Step<false>(&out, &parent, &target, &pivot, &offset, floor, &angle);
}

// The aim origin's X axis (row 0, four lanes) turned onto the direction
// from the aim origin to the aim target point.
S_FLOAT_VECTOR4 AimRow(const S_FLOAT_MATRIX44& origin, const S_FLOAT_MATRIX44& targetJoint,
                       const S_FLOAT_MATRIX44& targetOffset) {
  const S_FLOAT_MATRIX44 target = RigProduct(targetOffset, targetJoint);
  // The direction is divided by its length, so the aim point must not coincide with the aim
  // origin.
  f32 gx = target.m[3][0] - origin.m[3][0], gy = target.m[3][1] - origin.m[3][1], gz = target.m[3][2] - origin.m[3][2];
  const f32 gLength = std::sqrt((gx * gx + gy * gy) + gz * gz);
  gx /= gLength;
  gy /= gLength;
  gz /= gLength;
  const f32* f = origin.m[0];
  const f32 fLength = std::sqrt((f[0] * f[0] + f[1] * f[1]) + f[2] * f[2]);
  // Turning about f × g by the angle between the two carries f onto g by the shorter way. The
  // row's length is divided out for the cosine, not for the axis.
  const S_FLOAT_VECTOR4 axis = {f[1] * gz - f[2] * gy, f[2] * gx - f[0] * gz, f[0] * gy - f[1] * gx, 0.0f};
  f32 cosine = ((f[0] / fLength) * gx + (f[1] / fLength) * gy) + (f[2] / fLength) * gz;
  if (cosine >= 1.0f) cosine = 1.0f;
  if (cosine <= -1.0f) cosine = -1.0f;
  S_FLOAT_MATRIX44 turn;
  Mat44FromAxisAngle(&turn, &axis, std::acos(cosine));
  f32 row[4];
  // Turns the row at its original length; SwingAngle divides by the target's length, so the scale
  // does not change the angle.
  for (int c = 0; c < 4; ++c)
    row[c] = ((f[0] * turn.m[0][c] + f[1] * turn.m[1][c]) + f[2] * turn.m[2][c]) + f[3] * turn.m[3][c];
  return {row[0], row[1], row[2], row[3]};
}

S_FLOAT_VECTOR4 Row0(const S_FLOAT_MATRIX44& m) { return {m.m[0][0], m.m[0][1], m.m[0][2], m.m[0][3]}; }

// Both variants: blend items (their own rule), then aim and side items.
template <bool kAlt>
void RunConstraintNode(const RigConstraintOperands& o, f32 blendLimitDegrees) {
  // These five matrices are read on each call, even with no blend or side items, so their operands
  // must always be valid. The aim operands are read only when aimCount is above 0.
  const S_FLOAT_MATRIX44 hub = MatrixOperand(o.hub, o.hubStart);
  const S_FLOAT_MATRIX44 driver1 = MatrixOperand(o.sideDriver1, o.sideDriver1Start);
  const S_FLOAT_MATRIX44 driver2 = MatrixOperand(o.sideDriver2, o.sideDriver2Start);
  const S_FLOAT_MATRIX44 pivot1 = MatrixOperand(o.sidePivot1, o.sidePivot1Start);
  const S_FLOAT_MATRIX44 pivot2 = MatrixOperand(o.sidePivot2, o.sidePivot2Start);
  const S_FLOAT_VECTOR4 target1 = Row0(driver1), target2 = Row0(driver2);
  const f32* weights = o.weights + o.weightStart;

  if (o.blendCount > 0) {
    f32 z1 = 0.0f, z2 = 0.0f, limit = 0.0f;
    if constexpr (!kAlt) {
      z1 = TurnAboutZ(driver1, hub);
      z2 = TurnAboutZ(driver2, hub);
      limit = blendLimitDegrees * kDegreesToRadians;
    }
    for (i32 i = 0; i < o.blendCount; ++i) {
      const S_FLOAT_VECTOR4& offset = o.blendOffsets[o.blendOffsetStart + i];
      S_FLOAT_MATRIX44 r1, r2, m;
      if constexpr (kAlt) {
        RigConstraintStepAlt(&r1, &hub, &target1, &pivot1, &offset, weights[i]);
        RigConstraintStepAlt(&r2, &hub, &target2, &pivot2, &offset, weights[i]);
        const S_FLOAT_QUATERNION q = BlendSwings(QuaternionOf(r1), QuaternionOf(r2), 0.5f);
        QuatToMatrix(&m, &q);
      } else {
        f32 angle1, angle2;
        // The floor is 0 because the weight serves as roll gain in this variant. A side whose
        // driver leans away from the item adds no swing rather than a negative one.
        RigConstraintStep(&r1, &hub, &target1, &pivot1, &offset, 0.0f, &angle1);
        RigConstraintStep(&r2, &hub, &target2, &pivot2, &offset, 0.0f, &angle2);
        const f32 t = RigConstraintBlendWeight(angle1, angle2, limit);
        const S_FLOAT_QUATERNION q = BlendSwings(QuaternionOf(r1), QuaternionOf(r2), t);
        // Item 0 answers the drivers' negative turns about Z, the others the positive ones.
        const f32 roll = i == 0 ? std::fmin(z2, 0.0f) - std::fmin(z1, 0.0f) : std::fmax(z2, 0.0f) - std::fmax(z1, 0.0f);
        QuatToMatrix(&m, &q);
        // With z1 = 0.2 and z2 = −0.1, item 0 gets −0.1 − 0 = −0.1 and item 1 gets 0 − 0.2 = −0.2,
        // each then scaled by its gain.
        MatrixRotateLocalX(&m, &m, roll * weights[i]);
      }
      RigStoreMatrixAt(o.results, o.resultStart, i, PlaceUnder(m, offset, hub));
    }
  }

  // A negative count is taken as 0, here and for sideFirst, so it can't shift the groups behind
  // it. Two blend and six aim items put the side items at 8.
  const i32 aimFirst = o.blendCount > 0 ? o.blendCount : 0;
  if (o.aimCount > 0) {
    const S_FLOAT_MATRIX44 parent =
        RigProduct(MatrixOperand(o.aimParentOffset, o.aimParentOffsetStart), MatrixOperand(o.aimParent, o.aimParentStart));
    const S_FLOAT_VECTOR4 aim = AimRow(MatrixOperand(o.aimOrigin, o.aimOriginStart),
                                       MatrixOperand(o.aimTarget, o.aimTargetStart),
                                       MatrixOperand(o.aimTargetOffset, o.aimTargetOffsetStart));
    const S_FLOAT_MATRIX44 pivot = MatrixOperand(o.aimPivot, o.aimPivotStart);
    for (i32 k = 0; k < o.aimCount; ++k) {
      const i32 i = aimFirst + k;
      // Offsets are counted within the group (k), weights and results over all groups (i); mixing
      // the two would pair an item with another group's data.
      const S_FLOAT_VECTOR4& offset = o.aimOffsets[o.aimOffsetStart + k];
      const S_FLOAT_MATRIX44 r = Swing(kAlt, parent, aim, pivot, offset, weights[i]);
      RigStoreMatrixAt(o.results, o.resultStart, i, PlaceUnder(r, offset, parent));
    }
  }

  const i32 sideFirst = aimFirst + (o.aimCount > 0 ? o.aimCount : 0);
  for (i32 j = 0; j < o.sideCount; ++j) {
    const i32 i = sideFirst + j;
    // Integer halving gives an odd item to side 2: of 5 items, 2 follow driver 1 and 3 follow
    // driver 2, and a single item follows driver 2.
    const bool first = j < o.sideCount / 2;
    const S_FLOAT_VECTOR4& offset = o.sideOffsets[o.sideOffsetStart + j];
    const S_FLOAT_MATRIX44 r = Swing(kAlt, hub, first ? target1 : target2, first ? pivot1 : pivot2, offset, weights[i]);
    RigStoreMatrixAt(o.results, o.resultStart, i, PlaceUnder(r, offset, hub));
  }
}

}  // namespace

f32 RigConstraintBoostAndCap(f32 angle) {
  // Up to π/2 the factor is 1 and the angle is unchanged; beyond it the result is angle² / (π/2),
  // which reaches the cap at π/√2, about 2.221.
  const f32 quotient = angle / kHalfPiBits;
  angle *= quotient > 1.0f ? quotient : 1.0f;
  // Written so that a NaN angle compares false and comes out as π.
  return kPiBits > angle ? angle : kPiBits;
}

f32 RigConstraintBlendWeight(f32 angle1, f32 angle2, f32 limit) {
  // Equal angles give 0.5, a lead of `limit` for side 2 gives 1, and the same lead for side 1
  // gives 0. With limit 0.4887 and side 2 ahead by 0.2443, x is 0.5 and the weight 0.75. The limit
  // must be above 0, since it is the divisor.
  const f32 x = (angle2 - angle1) / limit;
  if (x > 1.0f) return 1.0f;
  const f32 t = 0.5f * x + 0.5f;
  return t < 0.0f ? 0.0f : t;
}

S_FLOAT_MATRIX44* RigConstraintStep(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* parent,
                                    const S_FLOAT_VECTOR4* target, const S_FLOAT_MATRIX44* pivot,
                                    const S_FLOAT_VECTOR4* offset, f32 floor, f32* angleOut) {
  return Step<false>(out, parent, target, pivot, offset, floor, angleOut);
}

S_FLOAT_MATRIX44* RigConstraintStepAlt(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* parent,
                                       const S_FLOAT_VECTOR4* target, const S_FLOAT_MATRIX44* pivot,
                                       const S_FLOAT_VECTOR4* offset, f32 floor) {
  return Step<true>(out, parent, target, pivot, offset, floor, nullptr);
}

void RigConstraintNode(const RigConstraintOperands& operands, f32 blendLimitDegrees) {
  RunConstraintNode<false>(operands, blendLimitDegrees);
}

// The 0 limit is never divided by: the code that uses it is compiled only for the other variant.
void RigConstraintNodeAlt(const RigConstraintOperands& operands) { RunConstraintNode<true>(operands, 0.0f); }
