/*
 * Computes the expected results in three groups that do not feed each other: follow items fill
 * `euler`, swing frames fill constraints 0-13 and aim items fill 14-15. ReferenceEvaluate first
 * strips the scale from the joints it reads, then passes them with matrices and weights from the
 * block to RefFollow, RefSwing and RefAim. Vectors are rows and translations sit in row 3, so in a
 * product the left matrix applies first and operand order matters throughout. RefModelFrame stands
 * apart and builds a joint's model frame straight from the joint records.
 */
#pragma once
// A plain reference of one rig evaluation, written per item from the
// network's stage description: no batching, no scratch arrays, each node's
// arithmetic spelled out on single matrices. Tests compare the evaluators
// with it; the benchmark runs it beside them. It takes the gathered
// model-space matrices of joints 0-20 and the block copy, and gives the 26
// model-space results of joints 62-87 as the block's output areas hold them
// (EulerResults 0-9, then ConstraintResults 0-15).
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "game/rig/rig_frame.h"
#include "game/rig/rig_kit.h"

namespace rig_test {

using RefMatrix = orgl::S_FLOAT_MATRIX44;
using RefVector = orgl::S_FLOAT_VECTOR4;

// The variants differ in the swing frames alone. kNode blends frames 0 and 1 by their angles and
// adds a roll, kNodeNoRoll does the same with a roll gain of 0, and kAlt blends them half and half
// without roll and gives frames 2-7 the floor that the others give to 8 and 11.
enum class RefVariant { kNode, kNodeNoRoll, kAlt };

struct RefResults {
  RefMatrix euler[10];
  RefMatrix constraint[16];
};

// The product is built in a local, so calls can be nested and a result assigned over one of its
// operands.
inline RefMatrix RefMul(const RefMatrix& a, const RefMatrix& b) {
  RefMatrix out;
  Mat44Multiply(&out, &a, &b);
  return out;
}
inline RefMatrix RefInv(const RefMatrix& m) {
  RefMatrix out;
  MatrixInverse(&out, nullptr, &m);
  return out;
}
// `firstFloat` counts floats, not bytes. The copy leaves the block untouched and spares callers a
// cast.
inline RefMatrix RefBlockMatrix(const f32* block, u32 firstFloat) {
  RefMatrix m;
  std::memcpy(&m, block + firstFloat, sizeof m);
  return m;
}
// Reference matrices lie back to back from float 388: k = 20 starts at 708, and k = 25, the
// highest used here, ends at 803.
inline RefMatrix RefReference(const f32* block, u32 k) { return RefBlockMatrix(block, 388 + 16 * k); }
inline RefMatrix RefIdentity() {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}
// Rows 0-2 become unit length and row 3, the translation, stays. A row of zero length has no
// direction and turns into non-finite values.
inline void RefNormalizeRows(RefMatrix* m) {
  for (int r = 0; r < 3; ++r) {
    f32* v = m->m[r];
    const f32 k = 1.0f / std::sqrt(((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) + v[3] * v[3]);
    for (int c = 0; c < 4; ++c) v[c] *= k;
  }
}
inline f32 RefDeg(f32 v) { return (v * 180.0f) / 3.1415927f; }
// Rounding can push the cosine of two parallel vectors just past 1, where acos returns NaN;
// 1.0000001 becomes 1. A NaN fails both tests and passes through.
inline f32 RefClampCos(f32 c) { return c >= 1.0f ? 1.0f : (c <= -1.0f ? -1.0f : c); }

// The model frame of joint j by recursion over its parents, no cache: rows
// 0-2 unscaled, the accumulated scale to `scale`.
inline RefMatrix RefModelFrame(const JointPoseRecord* joints, i32 j, f32 scale[3]) {
  const JointPoseRecord& r = joints[j];
  RefMatrix m;
  if (r.parent < 0) {
    for (int k = 0; k < 3; ++k) scale[k] = r.scale[k];
    QuaternionTranslationToMatrix(&m, &r.rotation, &r.translation);
    return m;
  }
  f32 parentScale[3];
  // The recursion ends at a negative parent, so the chain must hold no cycle; parents stored below
  // their children guarantee that.
  const RefMatrix parent = RefModelFrame(joints, r.parent, parentScale);
  // The parent's accumulated scale moves the child's origin but never enters the matrix: under a
  // parent scale of 2, a translation of 3 becomes 6 while the rows stay unscaled. The child's own
  // scale goes out through `scale`, for its children.
  const RefVector t = {parentScale[0] * r.translation.x, parentScale[1] * r.translation.y,
                       parentScale[2] * r.translation.z, 0};
  for (int k = 0; k < 3; ++k) scale[k] = parentScale[k] * r.scale[k];
  RefMatrix local;
  QuaternionTranslationToMatrix(&local, &r.rotation, &t);
  Mat44Multiply(&m, &local, &parent);
  return m;
}

// Jk without its scale: its rotation and translation rebuilt at unit scale.
inline RefMatrix RefUnscaled(const RefMatrix& j) {
  RefVector axisAngle, translation;
  // The matrix is read as four row vectors and split; the axis-angle and translation are kept and
  // recomposed below with a scale of 1.
  RigDecomposeMatrices(1, nullptr, 0, &axisAngle, 0, &translation, 0, reinterpret_cast<const RefVector*>(&j), 0);
  const RefVector unit = {1, 1, 1, 1};
  RefMatrix out;
  RigComposeMatrices(1, reinterpret_cast<RefVector*>(&out), 0, &unit, 0, &axisAngle, 0, &translation, 0, 0, 0, 0);
  return out;
}

// Follow item: D · euler⁻¹(e·W) · (C·A), plus the slide by the unweighted angles.
inline RefMatrix RefFollow(const RefMatrix& a, const RefMatrix& b, const RefMatrix& c, const RefMatrix& d, f32 wx,
                           f32 wy, f32 wz, f32 kx, f32 ky, f32 kz) {
  // M = C·A is the rest frame carried along by joint A. B·M⁻¹ is then B seen from that frame, and
  // normalising its rows removes the scale C may bring in before the angles are taken.
  const RefMatrix m = RefMul(c, a);
  RefMatrix y = RefMul(b, RefInv(m));
  RefNormalizeRows(&y);
  f32 e[3];
  MatrixToEuler(e, &y);
  // Weights of 0 leave D·M, a rigid follow of A; weights of 1 take over the whole turn of B.
  const f32 weighted[4] = {e[0] * wx, e[1] * wy, e[2] * wz, 0};
  RefMatrix g;
  EulerToMatrix(&g, weighted);
  RefMatrix out = RefMul(RefMul(d, g), m);
  RefMatrix slide = RefIdentity();
  // The slide uses the unweighted angles in degrees, so 0.5236 radians with kx = 0.1 moves 3
  // units. Note the crossing: angle 2 drives y and angle 1 drives z. Multiplied from the left, the
  // slide runs along the item's own axes.
  slide.m[3][0] = RefDeg(e[0]) * kx;
  slide.m[3][1] = RefDeg(e[2]) * ky;
  slide.m[3][2] = RefDeg(e[1]) * kz;
  return RefMul(slide, out);
}

// Turns M1's x axis toward the origin of M2, splits that turn into angles, weights them with `s`
// and applies the result on top of M1. `first` picks the side: the second item uses the same
// settings with mirrored signs.
inline RefMatrix RefAim(bool first, const RefMatrix& a, const RefMatrix& b, const RefMatrix& c, const RefMatrix& d,
                        const RefMatrix& e, const f32 s[6]) {
  const RefMatrix m1 = RefMul(c, a);
  const RefMatrix m2 = RefMul(d, b);
  const f32 dx = m2.m[3][0] - m1.m[3][0], dy = m2.m[3][1] - m1.m[3][1], dz = m2.m[3][2] - m1.m[3][2];
  // The two origins must differ: at zero distance k is infinite and the direction NaN.
  const f32 k = 1.0f / std::sqrt((dx * dx + dy * dy) + dz * dz);
  const f32 dir[3] = {dx * k, dy * k, dz * k};
  const f32* x = m1.m[0];
  const RefVector axis = {x[1] * dir[2] - x[2] * dir[1], x[2] * dir[0] - x[0] * dir[2], x[0] * dir[1] - x[1] * dir[0],
                          0};
  // `dir` already has unit length, so dividing by the length of x is enough to get a cosine.
  const f32 cosine = ((x[0] * dir[0] + x[1] * dir[1]) + x[2] * dir[2]) * (1.0f / std::sqrt((x[0] * x[0] + x[1] * x[1]) + x[2] * x[2]));
  RefMatrix r;
  Mat44FromAxisAngle(&r, &axis, std::acos(RefClampCos(cosine)));
  RefMatrix q = RefMul(RefMul(RefMul(m1, r), RefInv(RefMul(e, m1))), RefInv(e));
  RefNormalizeRows(&q);
  f32 ang[3];
  MatrixToEuler(ang, &q);
  // The share of angle 2 changes sign between the sides: angles 0.2 and 0.1 with s[0] = 1 and s[1]
  // = 0.5 give 0.25 for the first and 0.15 for the second.
  const f32 nx = first ? ang[0] * s[0] + ang[2] * s[1] : ang[0] * s[0] - ang[2] * s[1];
  // Angle 1 has one gain per direction, and the sides swap which direction takes s[2].
  const bool useS3 = first ? ang[1] < 0 : ang[1] > 0;
  const f32 ny = (useS3 ? s[2] : s[3]) * ang[1];
  f32 p = 0, qz = 0;
  // A slide appears in one direction of ny per side. With s[5] = 0.1, ny = 0.5 on the first side
  // gives p = 2.865 and qz = -2.865; ny = -0.5 on the second gives 2.865 for both.
  if (first && ny > 0) {
    p = RefDeg(ny * s[5]);
    qz = RefDeg(-(ny * s[5]));
  } else if (!first && ny < 0) {
    p = qz = RefDeg(-(ny * s[5]));
  }
  const f32 angles[4] = {nx, ny, ang[2] * s[4], 0};
  RefMatrix t;
  EulerToMatrix(&t, angles);
  t.m[3][0] = p;
  t.m[3][1] = 0;
  t.m[3][2] = qz;
  t.m[3][3] = 1;
  return RefMul(t, m1);
}

// One swing toward `driverRow` seen from reference L over base M; the angle to *angle.
inline RefMatrix RefSwing(const RefMatrix& base, const RefVector& driverRow, const RefMatrix& reference,
                          const RefVector& point, f32 minimum, f32* angle) {
  // Brings the driver row into the space of the reference placed on the base. There the rest
  // direction is the x axis, so the swing angle is the acos of the normalised first component.
  const RefMatrix inv = RefInv(RefMul(reference, base));
  f32 d[4];
  for (int c = 0; c < 4; ++c)
    d[c] = ((driverRow.x * inv.m[0][c] + driverRow.y * inv.m[1][c]) + driverRow.z * inv.m[2][c]) +
           driverRow.w * inv.m[3][c];
  const f32 a = std::acos(RefClampCos(d[0] / std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2])));
  const f32 ll = std::sqrt(d[1] * d[1] + d[2] * d[2]);
  const f32 py = point.y - reference.m[3][1], pz = point.z - reference.m[3][2];
  const f32 pl = std::sqrt(py * py + pz * pz);
  // Cosine, in the yz plane, between the way the driver swings and the side the point lies on: 1
  // for a point on that side, -1 for one opposite.
  const f32 alignment = (d[1] / ll) * (py / pl) + (d[2] / ll) * (pz / pl);
  // Points on the far side turn by the floor's share instead of backwards. The comparison also
  // catches NaN: when the driver lies on the x axis or the point on the reference's, 0/0 fails the
  // test and the floor is taken.
  f32 theta = a * (alignment > minimum ? alignment : minimum);
  // Past a quarter turn the angle grows faster: 2.0 becomes 2.546, while 1.5 stays. The next line
  // caps it at pi, and its negated test sends NaN there too.
  theta *= std::fmax(theta / 1.5707964f, 1.0f);
  if (!(theta < 3.1415927f)) theta = 3.1415927f;
  if (angle) *angle = theta;
  RefVector axis = {0, -d[2], d[1], 0};
  // A driver along the x axis leaves a zero axis, so z stands in to give the rotation a valid one.
  if (d[1] == 0 && d[2] == 0) axis = {0, 0, 1, 0};
  RefMatrix out;
  Mat44FromAxisAngle(&out, &axis, theta);
  return out;
}

// `rotation` is taken by value because its translation row is overwritten. The point is placed in
// the base's space, and its w is ignored in favour of 1.
inline RefMatrix RefAt(RefMatrix rotation, const RefVector& point, const RefMatrix& base) {
  rotation.m[3][0] = point.x;
  rotation.m[3][1] = point.y;
  rotation.m[3][2] = point.z;
  rotation.m[3][3] = 1;
  return RefMul(rotation, base);
}

// t = 0 gives r1 and t = 1 gives r2. The components are mixed with the signs MatrixToQuaternion
// returns, without turning one quaternion to the nearer sign, and the sum is then normalised.
inline orgl::S_FLOAT_QUATERNION RefNlerp(const RefMatrix& r1, const RefMatrix& r2, f32 t) {
  orgl::S_FLOAT_QUATERNION q1, q2;
  MatrixToQuaternion(&q1, &r1);
  MatrixToQuaternion(&q2, &r2);
  orgl::S_FLOAT_QUATERNION q = {(1 - t) * q1.x + t * q2.x, (1 - t) * q1.y + t * q2.y, (1 - t) * q1.z + t * q2.z,
                                (1 - t) * q1.w + t * q2.w};
  const f32 l = std::sqrt(((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w);
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// `gathered` holds the model-space matrices of joints 0-20 (at least).
inline void ReferenceEvaluate(const RefMatrix* gathered, const f32* block, RefVariant variant, RefResults* out) {
  // Each use strips its joint's scale again: nothing is shared between items.
  struct Unscaled {
    const RefMatrix* gathered;
    RefMatrix operator[](int k) const { return RefUnscaled(gathered[k]); }
  } const u{gathered};
  const RefMatrix r0 = RefReference(block, 0);
  f32 s[3];
  // The row lengths of reference 0 serve as the rig's scale. `scaled` multiplies from the left, so
  // it stretches rows 0-2 of a reference and leaves its translation row alone.
  for (int r = 0; r < 3; ++r) s[r] = std::sqrt((r0.m[r][0] * r0.m[r][0] + r0.m[r][1] * r0.m[r][1]) + r0.m[r][2] * r0.m[r][2]);
  RefMatrix ms = RefIdentity();
  for (int r = 0; r < 3; ++r) ms.m[r][r] = s[r];
  const auto scaled = [&](u32 k) { return RefMul(ms, RefReference(block, k)); };
  const auto c = [&](u32 n) { return block[n]; };
  const RefMatrix I = RefIdentity();

  // Follow items 0-5, slide-follow items 0-3.
  out->euler[0] = RefFollow(u[13], u[15], scaled(1), I, c(1060), c(1061), c(1062), 0, 0, 0);
  out->euler[1] = RefFollow(u[14], u[16], scaled(2), I, c(1060), c(1061), c(1062), 0, 0, 0);
  // Items 2-5 weight a single angle, z for 2 and 3, x for 4 and 5. They read the gathered joints
  // 15-18, not the results of items 0 and 1.
  out->euler[2] = RefFollow(u[15], u[17], RefReference(block, 3), RefReference(block, 5), 0, 0, c(1072), 0, 0, 0);
  out->euler[3] = RefFollow(u[16], u[18], RefReference(block, 4), RefReference(block, 6), 0, 0, c(1072), 0, 0, 0);
  out->euler[4] = RefFollow(u[17], u[19], RefReference(block, 13), RefReference(block, 15), c(1073), 0, 0, 0, 0, 0);
  out->euler[5] = RefFollow(u[18], u[20], RefReference(block, 14), RefReference(block, 16), c(1073), 0, 0, 0, 0, 0);
  out->euler[6] = RefFollow(u[2], u[3], scaled(7), I, c(1064), c(1065), c(1066), c(1068), c(1069), c(1070));
  out->euler[7] = RefFollow(u[2], u[4], scaled(8), I, c(1064), c(1065), c(1066), c(1068), c(1069), c(1070));
  out->euler[8] = RefFollow(u[3], u[5], RefReference(block, 9), RefReference(block, 11), c(1074), c(1074), c(1074), 0, 0, 0);
  out->euler[9] = RefFollow(u[4], u[6], RefReference(block, 10), RefReference(block, 12), c(1074), c(1074), c(1074), 0, 0, 0);

  // Swing frames: blended (0, 1), aim-driven (2-7), driver pair (8-13).
  const auto point = [&](u32 first, u32 m) {
    // Takes the translation row of the m-th matrix from `first`: point(260, 1) reads floats
    // 288-290. The scale is applied here because the frames get theirs later on the left, which
    // does not reach the translation.
    const f32* row = block + first + 16 * m + 12;
    return RefVector{s[0] * row[0], s[1] * row[1], s[2] * row[2], 0};
  };
  const f32 v = c(1076);
  const bool alt = variant == RefVariant::kAlt;
  // Indexed like `frames`: 8 and 11, the first frame of each driver's three, have the floor v.
  f32 minimum[14] = {0, 0, 0, 0, 0, 0, 0, 0, v, 0, 0, v, 0, 0};
  if (alt)
    for (int i = 2; i < 8; ++i) minimum[i] = v;
  const RefMatrix hub = u[2];
  const RefMatrix l3 = RefReference(block, 20), l4 = RefReference(block, 21);
  const RefVector x3 = {u[3].m[0][0], u[3].m[0][1], u[3].m[0][2], u[3].m[0][3]};
  const RefVector x4 = {u[4].m[0][0], u[4].m[0][1], u[4].m[0][2], u[4].m[0][3]};
  RefMatrix frames[14];
  for (int i = 0; i < 2; ++i) {
    const RefVector p = point(356, i);
    f32 a1 = 0, a2 = 0;
    const RefMatrix r1 = RefSwing(hub, x3, l3, p, 0, &a1);
    const RefMatrix r2 = RefSwing(hub, x4, l4, p, 0, &a2);
    RefMatrix m;
    if (alt) {
      const orgl::S_FLOAT_QUATERNION q = RefNlerp(r1, r2, 0.5f);
      QuatToMatrix(&m, &q);
    } else {
      // The larger swing gets more weight: equal angles give 0.5, a lead of 14 degrees for the
      // second gives 0.75, and 28 or more gives 1.
      const f32 b = std::fmin(std::fmax(0.5f * ((a2 - a1) / (28.0f * 0.017453292f)) + 0.5f, 0.0f), 1.0f);
      const orgl::S_FLOAT_QUATERNION q = RefNlerp(r1, r2, b);
      QuatToMatrix(&m, &q);
      f32 e3[3], e4[3];
      const RefMatrix z3 = RefMul(u[3], RefInv(hub)), z4 = RefMul(u[4], RefInv(hub));
      MatrixToEuler(e3, &z3);
      MatrixToEuler(e4, &z4);
      const f32 gain = variant == RefVariant::kNodeNoRoll ? 0.0f : (i == 0 ? 0.4f : 0.3f);
      // Frame 0 reacts to negative z angles and frame 1 to positive ones. With -0.5 for joint 3
      // and 0.2 for joint 4, frame 0 rolls by 0.5 * 0.4 = 0.2 and frame 1 by 0.2 * 0.3 = 0.06.
      const f32 roll = i == 0 ? std::fmin(e4[2], 0) - std::fmin(e3[2], 0) : std::fmax(e4[2], 0) - std::fmax(e3[2], 0);
      MatrixRotateLocalX(&m, &m, roll * gain);
    }
    frames[i] = RefAt(m, p, hub);
  }
  const RefMatrix aimBase = RefMul(RefReference(block, 17), u[10]);
  const RefMatrix target = RefMul(RefReference(block, 18), u[12]);
  const RefMatrix origin = u[11];
  RefVector g = {target.m[3][0] - origin.m[3][0], target.m[3][1] - origin.m[3][1], target.m[3][2] - origin.m[3][2], 0};
  const f32 gl = std::sqrt((g.x * g.x + g.y * g.y) + g.z * g.z);
  g = {g.x / gl, g.y / gl, g.z / gl, 0};
  // Points into the named copy; u[11] returns a temporary, and a pointer into that would dangle.
  const f32* f = origin.m[0];
  const f32 fl = std::sqrt((f[0] * f[0] + f[1] * f[1]) + f[2] * f[2]);
  const RefVector turnAxis = {f[1] * g.z - f[2] * g.y, f[2] * g.x - f[0] * g.z, f[0] * g.y - f[1] * g.x, 0};
  RefMatrix turn;
  Mat44FromAxisAngle(&turn, &turnAxis, std::acos(RefClampCos(((f[0] / fl) * g.x + (f[1] / fl) * g.y) + (f[2] / fl) * g.z)));
  f32 aimRow[4];
  // Turns joint 11's x axis onto the direction to the target; the result drives the six swings
  // over aimBase.
  for (int k = 0; k < 4; ++k)
    aimRow[k] = ((f[0] * turn.m[0][k] + f[1] * turn.m[1][k]) + f[2] * turn.m[2][k]) + f[3] * turn.m[3][k];
  const RefVector aimDriver = {aimRow[0], aimRow[1], aimRow[2], aimRow[3]};
  for (int k = 0; k < 6; ++k) {
    const RefVector p = point(260, k);
    frames[2 + k] = RefAt(RefSwing(aimBase, aimDriver, RefReference(block, 19), p, minimum[2 + k], nullptr), p, aimBase);
  }
  for (int k = 0; k < 6; ++k) {
    const RefVector p = point(964, k);
    const bool first = k < 3;
    frames[8 + k] = RefAt(RefSwing(hub, first ? x3 : x4, first ? l3 : l4, p, minimum[8 + k], nullptr), p, hub);
  }
  // Multiplying from the left scales the frames' rows 0-2 only, since their points already carry
  // the scale.
  for (int i = 0; i < 14; ++i) out->constraint[i] = RefMul(ms, frames[i]);

  // Aim items.
  const f32 settings[6] = {c(1077), c(1078), c(1080), c(1081), c(1082), c(1084)};
  out->constraint[14] = RefAim(true, u[13], u[15], scaled(22), RefReference(block, 3), RefReference(block, 24), settings);
  out->constraint[15] = RefAim(false, u[14], u[16], scaled(23), RefReference(block, 4), RefReference(block, 25), settings);
}

}  // namespace rig_test
