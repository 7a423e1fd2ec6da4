/*
 * Runs the three nodes on small packed arrays and compares the results with matrices built from
 * the same maths functions. Test matrices are packed into vectors, passed to a node, and read back
 * as matrices by item index. The euler tests start from one shared item and override the fields
 * they care about, while the aiming tests feed two equal items so that both mirror branches run.
 * Comparisons allow for rounding, except where a zero slide must match bit for bit.
 */
#include "game/rig/rig_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace rig_nodes_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;
using Vectors = std::vector<S_FLOAT_VECTOR4>;

S_FLOAT_MATRIX44 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
// Keeps the node formulas' operand order, so expected values read like them: Mul(Mul(d, c), a) is
// D·C·A.
S_FLOAT_MATRIX44 Mul(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b) {
  S_FLOAT_MATRIX44 out;
  Mat44Multiply(&out, &a, &b);
  return out;
}
// A rigid transform: euler angles (x, y, z) and a translation.
S_FLOAT_MATRIX44 Rigid(f32 x, f32 y, f32 z, f32 tx, f32 ty, f32 tz) {
  const f32 angles[3] = {x, y, z};
  S_FLOAT_MATRIX44 m;
  EulerToMatrix(&m, angles);
  // The matrix starts uninitialised, so EulerToMatrix has to fill it before the translation goes
  // into row 3.
  m.m[3][0] = tx;
  m.m[3][1] = ty;
  m.m[3][2] = tz;
  return m;
}
// Works on a by-value copy and leaves row 3 alone, so the translation keeps its length.
S_FLOAT_MATRIX44 Scaled(S_FLOAT_MATRIX44 m, f32 s) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] *= s;
  return m;
}
// Each matrix becomes four consecutive vectors, one per row, so item i starts at vector 4·i, which
// At relies on.
Vectors Pack(std::initializer_list<S_FLOAT_MATRIX44> matrices) {
  Vectors v;
  for (const S_FLOAT_MATRIX44& m : matrices)
    for (int r = 0; r < 4; ++r) v.push_back({m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]});
  return v;
}
S_FLOAT_MATRIX44 At(const Vectors& v, int item) {
  S_FLOAT_MATRIX44 m;
  std::memcpy(&m, &v[4 * item], sizeof m);
  return m;
}
void ExpectMatrixNear(const S_FLOAT_MATRIX44& got, const S_FLOAT_MATRIX44& want, f32 tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << r << " " << c;
}

// Operands of one item of the euler nodes.
struct EulerItem {
  S_FLOAT_MATRIX44 a, b, c, d;
  // Both nodes read the weights w; the slide gains x reach only SlideNode.
  S_FLOAT_VECTOR4 w, x;
};

S_FLOAT_MATRIX44 WeightNode(const EulerItem& item) {
  const Vectors a = Pack({item.a}), b = Pack({item.b}), c = Pack({item.c}), d = Pack({item.d});
  // A separate buffer of one matrix, because the nodes' output may not overlap their inputs.
  Vectors out(4);
  RigEulerWeightNode(1, out.data(), 0, a.data(), 0, b.data(), 0, c.data(), 0, d.data(), 0, &item.w, 0);
  return At(out, 0);
}
S_FLOAT_MATRIX44 SlideNode(const EulerItem& item) {
  const Vectors a = Pack({item.a}), b = Pack({item.b}), c = Pack({item.c}), d = Pack({item.d});
  Vectors out(4);
  RigEulerSlideNode(1, out.data(), 0, a.data(), 0, b.data(), 0, c.data(), 0, d.data(), 0, &item.w, 0, &item.x, 0);
  return At(out, 0);
}

EulerItem SomeItem() {
  // The weights and gains are zero in their first three lanes, so a test must set those it needs.
  // The 1.2 scale on c makes the row normalisation matter.
  return {Rigid(0.3f, -0.2f, 0.5f, 1, 2, 3), Rigid(-0.4f, 0.6f, 0.1f, 0.5f, -1, 2), Scaled(Rigid(0.1f, 0.2f, -0.3f, 0.2f, 0, 0.1f), 1.2f),
          Rigid(0.05f, 0, 0.1f, 0, 0.3f, 0), {0, 0, 0, 1}, {0, 0, 0, 1}};
}

TEST(RigNodes, NonPositiveCountsWriteNothing) {
  const Vectors in = Pack({Identity(), Identity()});
  const S_FLOAT_VECTOR4 w = {1, 1, 1, 1};
  for (i32 count : {0, -1}) {
    // Filled with 7 so that a stray matrix write would show up in the x lanes checked below.
    Vectors out(8, S_FLOAT_VECTOR4{7, 7, 7, 7});
    RigEulerWeightNode(count, out.data(), 0, in.data(), 0, in.data(), 0, in.data(), 0, in.data(), 0, &w, 0);
    RigEulerSlideNode(count, out.data(), 0, in.data(), 0, in.data(), 0, in.data(), 0, in.data(), 0, &w, 0, &w, 0);
    RigAxisAngleNode(count, out.data(), 0, in.data(), 0, in.data(), 0, in.data(), 0, in.data(), 0, in.data(), 0, 1, 1,
                     1, 1, 1, 1);
    for (const S_FLOAT_VECTOR4& v : out) EXPECT_EQ(v.x, 7.0f);
  }
}

TEST(RigNodes, ZeroWeightsGiveTheRestPlacementWithItsLocalOffset) {
  const EulerItem item = SomeItem();
  // Zero weights make the turn an identity whatever the driver b holds, leaving D·C·A.
  ExpectMatrixNear(WeightNode(item), Mul(Mul(item.d, item.c), item.a), 1e-6f);
  // Slide gains of zero change nothing, for any weights.
  EulerItem weighted = item;
  weighted.w = {0.7f, 0.2f, 1.0f, 0};
  const S_FLOAT_MATRIX44 w = WeightNode(weighted), s = SlideNode(weighted);
  EXPECT_EQ(std::memcmp(&w, &s, sizeof w), 0);
}

TEST(RigNodes, FullWeightsFollowTheDriversAxes) {
  EulerItem item = SomeItem();
  // Without D the result is just the turn times the rest placement. Full weights restore the
  // driver's rotation, the rest scale of 1.2 returns, and the position stays at the rest origin.
  item.d = Identity();
  item.c = Scaled(Rigid(0.1f, 0.2f, -0.3f, 0.2f, 0, 0.1f), 1.2f);
  item.w = {1, 1, 1, 0};
  const S_FLOAT_MATRIX44 rest = Mul(item.c, item.a);
  const S_FLOAT_MATRIX44 out = WeightNode(item);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.m[r][c], 1.2f * item.b.m[r][c], 3e-5f) << r << " " << c;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.m[3][c], rest.m[3][c], 1e-5f);
}

TEST(RigNodes, SlideMovesAlongTheResultsOwnAxes) {
  EulerItem item = SomeItem();
  const S_FLOAT_MATRIX44 rest = Mul(item.c, item.a);
  // The driver: the rest placement turned 10 degrees about its own z axis.
  item.b = Mul(Rigid(0, 0, 10.0f * 0.017453292f, 0, 0, 0), rest);
  // The weights stay zero, so nothing turns, yet the slide still sees the raw 10 degrees: 10 · 0.5
  // = 5 along row 1.
  item.x = {0, 0.5f, 0, 0};
  const S_FLOAT_MATRIX44 p = Mul(item.d, rest);
  const S_FLOAT_MATRIX44 out = SlideNode(item);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.m[r][c], p.m[r][c], 1e-6f);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.m[3][c], p.m[3][c] + 5.0f * p.m[1][c], 1e-3f) << c;
}

// Axis-angle items over the rest placement T aimed in its own x-z plane at
// angle θ: over T = I the aiming turn is Ry(θ), read back as (0, θ, 0).
struct AimCase {
  f32 theta;
  f32 s1, s2, s3, s4, s5, s6;
};
Vectors AimNode(const AimCase& k, const S_FLOAT_MATRIX44& rest) {
  // Two units from the rest origin along cos θ · row 0 − sin θ · row 2.
  S_FLOAT_MATRIX44 target = Identity();
  // The minus sign matches a positive turn about y, which carries +x towards -z: over an identity
  // rest, θ = 0.4 points along about (0.921, 0, -0.389). The node normalises the distance of 2
  // away.
  for (int c = 0; c < 3; ++c)
    target.m[3][c] = rest.m[3][c] + 2.0f * (std::cos(k.theta) * rest.m[0][c] - std::sin(k.theta) * rest.m[2][c]);
  // Both items get the same data, so any difference between their outputs comes from the item
  // index alone.
  const Vectors a = Pack({rest, rest}), b = Pack({target, target}), i = Pack({Identity(), Identity()});
  Vectors out(8);
  RigAxisAngleNode(2, out.data(), 0, a.data(), 0, b.data(), 0, i.data(), 0, i.data(), 0, i.data(), 0, k.s1, k.s2, k.s3,
                   k.s4, k.s5, k.s6);
  return out;
}

TEST(RigNodes, AxisAngleAtTheRestAxisKeepsTheRestPlacement) {
  const S_FLOAT_MATRIX44 rest = Rigid(0.3f, 0.4f, -0.2f, 1, 2, 3);
  // At θ = 0 the angles vanish, and the s values only multiply angles, so arbitrary non-zero ones
  // must still leave the rest placement.
  const AimCase k = {0.0f, 0.7f, 0.3f, 0.5f, 0.9f, 0.4f, 0.01f};
  const Vectors out = AimNode(k, rest);
  ExpectMatrixNear(At(out, 0), rest, 1e-5f);
  ExpectMatrixNear(At(out, 1), rest, 1e-5f);
}

TEST(RigNodes, AxisAngleItemsMirror) {
  const f32 s3 = 0.5f, s4 = 0.8f, s6 = 0.01f;
  for (f32 theta : {0.4f, -0.4f}) {
    SCOPED_TRACE(theta);
    const Vectors out = AimNode({theta, 1, 0, s3, s4, 1, s6}, Identity());
    // Item 0 takes s3 below zero, item 1 above; item 0 slides when its angle
    // is positive (t.z = −t.x), item 1 when negative (t.z = t.x).
    const f32 g0 = theta < 0 ? theta * s3 : theta * s4;
    const f32 g1 = theta > 0 ? theta * s3 : theta * s4;
    S_FLOAT_MATRIX44 want0 = Rigid(0, g0, 0, 0, 0, 0), want1 = Rigid(0, g1, 0, 0, 0, 0);
    if (g0 > 0) {
      want0.m[3][0] = RigDegrees(g0 * s6);
      want0.m[3][2] = -RigDegrees(g0 * s6);
    }
    if (g1 < 0) want1.m[3][0] = want1.m[3][2] = RigDegrees(-(g1 * s6));
    ExpectMatrixNear(At(out, 0), want0, 1e-5f);
    ExpectMatrixNear(At(out, 1), want1, 1e-5f);
  }
}

}  // namespace rig_nodes_test
