/*
 * Checks the constraint node through a small harness, and its step, boost and blend functions
 * directly. Call owns every operand, with identity frames by default; a test changes some fields,
 * Run wires them into RigConstraintOperands and picks the variant, and Result gives the matrices
 * back. Items are told apart by the x of their offsets and swings by the angle about z, since the
 * drivers are turned about z alone.
 */
#include "game/rig/rig_constraint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace rig_constraint_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// In degrees, as RigConstraintNode takes it; a direct call of RigConstraintBlendWeight needs it in
// radians.
constexpr f32 kLimit = 28.0f;

S_FLOAT_MATRIX44 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
// Row 0, the axis that a driver hands on as target, leans toward +y for a positive angle.
S_FLOAT_MATRIX44 TurnZ(f32 angle) {
  const f32 angles[3] = {0, 0, angle};
  S_FLOAT_MATRIX44 m;
  EulerToMatrix(&m, angles);
  return m;
}
// A view into `m`, not a copy, so the matrix must outlive the pointer. Run passes members of Call,
// which do.
const S_FLOAT_VECTOR4* Rows(const S_FLOAT_MATRIX44& m) { return reinterpret_cast<const S_FLOAT_VECTOR4*>(&m); }

// A node call with identity frames and pivots at the origin unless a test
// changes them; result i is `Result(i)`.
struct Call {
  // The 6 + 6 + 2 items fill the 14 weights and results exactly. A larger count needs both
  // enlarged, and the offset list of its group as well.
  i32 aim = 6, side = 6, blend = 2;
  S_FLOAT_MATRIX44 aimParent = Identity(), aimOrigin = Identity(), aimTarget = Identity(), hub = Identity();
  S_FLOAT_MATRIX44 driver1 = Identity(), driver2 = Identity();
  S_FLOAT_MATRIX44 aimParentOffset = Identity(), aimTargetOffset = Identity(), aimPivot = Identity();
  S_FLOAT_MATRIX44 pivot1 = Identity(), pivot2 = Identity();
  std::vector<S_FLOAT_VECTOR4> aimOffsets, sideOffsets, blendOffsets;
  f32 weights[14] = {};
  std::vector<S_FLOAT_MATRIX44> results = std::vector<S_FLOAT_MATRIX44>(14);

  Call() {
    // Distinct offsets: aim items at x = 1..6, side at x = 11.., blend at x = 21..
    for (int k = 0; k < 6; ++k) aimOffsets.push_back({1.0f + k, 0, 1, 0});
    for (int k = 0; k < 6; ++k) sideOffsets.push_back({11.0f + k, 1, 0, 0});
    for (int k = 0; k < 2; ++k) blendOffsets.push_back({21.0f + k, 1, 0, 0});
    // Also keeps the aim point off the origin, where the direction would have no length.
    aimTarget.m[3][0] = 5;  // the aim points along +X from the origin
  }
  void Run(bool alt) {
    // Cleared so that a second Run can't pass on matrices left by the first.
    for (S_FLOAT_MATRIX44& m : results) m = {};
    // Value-initialised, so each start index is 0 and every operand begins at the first row of its
    // array.
    RigConstraintOperands o{};
    o.aimCount = aim;
    o.sideCount = side;
    o.blendCount = blend;
    o.results = reinterpret_cast<S_FLOAT_VECTOR4*>(results.data());
    o.aimParent = Rows(aimParent);
    o.aimOrigin = Rows(aimOrigin);
    o.aimTarget = Rows(aimTarget);
    o.hub = Rows(hub);
    o.sideDriver1 = Rows(driver1);
    o.sideDriver2 = Rows(driver2);
    o.aimParentOffset = Rows(aimParentOffset);
    o.aimTargetOffset = Rows(aimTargetOffset);
    o.aimPivot = Rows(aimPivot);
    o.sidePivot1 = Rows(pivot1);
    o.sidePivot2 = Rows(pivot2);
    o.aimOffsets = aimOffsets.data();
    o.sideOffsets = sideOffsets.data();
    o.blendOffsets = blendOffsets.data();
    o.weights = weights;
    if (alt) {
      RigConstraintNodeAlt(o);
    } else {
      RigConstraintNode(o, kLimit);
    }
  }
  const S_FLOAT_MATRIX44& Result(int i) const { return results[i]; }
};

// The angle of the rotation about z in a result's rows.
f32 AngleAboutZ(const S_FLOAT_MATRIX44& m) { return std::atan2(m.m[0][1], m.m[0][0]); }

TEST(RigConstraint, ResultsGoBlendAimSide) {
  Call call;
  call.Run(false);
  // With identity parents an offset reaches row 3 unchanged, so x names the item: result 0 shows
  // 21, result 2 shows 1 and result 8 shows 11.
  for (int i = 0; i < 14; ++i) {
    const f32 x = call.Result(i).m[3][0];
    EXPECT_EQ(x, i < 2 ? 21.0f + i : (i < 8 ? 1.0f + (i - 2) : 11.0f + (i - 8))) << i;
  }
  Call noBlend;
  noBlend.blend = 0;
  noBlend.Run(false);
  EXPECT_EQ(noBlend.Result(0).m[3][0], 1.0f);  // aim items start at 0
  EXPECT_EQ(noBlend.Result(6).m[3][0], 11.0f);  // side items at a
}

TEST(RigConstraint, SideItemsSplitByHalfTheirCount) {
  // Side 1 leans toward +y (turn about +z), side 2 toward −y.
  for (const auto& [count, firstOfSide2] : {std::pair{6, 3}, std::pair{5, 2}, std::pair{1, 0}}) {
    SCOPED_TRACE(count);
    Call call;
    call.blend = 0;
    call.aim = 0;
    call.side = count;
    call.driver1 = TurnZ(0.5f);
    call.driver2 = TurnZ(-0.5f);
    for (S_FLOAT_VECTOR4& o : call.sideOffsets) o = {0, 0, 1, 0};  // along z: alignment 0, floor 1
    for (f32& w : call.weights) w = 1.0f;
    call.Run(false);
    for (int j = 0; j < count; ++j) EXPECT_NEAR(AngleAboutZ(call.Result(j)), j < firstOfSide2 ? 0.5f : -0.5f, 1e-5f) << j;
  }
}

TEST(RigConstraint, TargetAlongThePivotsXDoesNotTurn) {
  Call call;
  // The lean has no length, so its alignment is NaN and the floor 0.7 applies. The swing itself is
  // acos(1) = 0, so no floor can turn these items.
  for (f32& w : call.weights) w = 0.7f;
  call.Run(false);
  for (int i = 2; i < 14; ++i)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(call.Result(i).m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << i;
}

TEST(RigConstraint, FarSideItemsSwingByTheirFloor) {
  // The driver leans toward +y by 0.6; items at −y lie on the far side.
  for (f32 floor : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(floor);
    Call call;
    // With the other groups empty, side items start at result 0 and use weights 0 and 1.
    call.blend = call.aim = 0;
    call.side = 2;
    call.driver1 = call.driver2 = TurnZ(0.6f);
    // The first item has alignment −1 and is raised to the floor, so floor 0.5 gives 0.6 × 0.5 =
    // 0.3. The second has alignment 1, which no floor used here exceeds.
    call.sideOffsets = {{0, -1, 0, 0}, {0, 1, 0, 0}};
    call.weights[0] = call.weights[1] = floor;
    call.Run(true);
    EXPECT_NEAR(AngleAboutZ(call.Result(0)), 0.6f * floor, 1e-5f);
    EXPECT_NEAR(AngleAboutZ(call.Result(1)), 0.6f, 1e-5f);  // the near side swings fully
  }
}

TEST(RigConstraint, BoostCapAndBlendWeight) {
  EXPECT_EQ(RigConstraintBoostAndCap(1.0f), 1.0f);
  // 2.0 is past π/2, so it becomes 2.0 × 2.0 / 1.5708, about 2.5465.
  EXPECT_NEAR(RigConstraintBoostAndCap(2.0f), 2.5464790f, 1e-6f);
  // The first value lies at about π/√2, where the boost alone already arrives at π; the larger
  // ones rely on the cap.
  for (f32 angle : {2.2214416f, 2.25f, 3.0f, 10.0f}) EXPECT_EQ(RigConstraintBoostAndCap(angle), 3.1415927f) << angle;
  const f32 limit = kLimit * 0.017453292f;
  EXPECT_EQ(RigConstraintBlendWeight(0.3f, 0.3f, limit), 0.5f);
  // The difference is half the limit, so x = 0.5 and the weight is 0.5 × 0.5 + 0.5 = 0.75.
  EXPECT_NEAR(RigConstraintBlendWeight(0.1f, 0.1f + 0.2443461f, limit), 0.75f, 1e-6f);
  EXPECT_EQ(RigConstraintBlendWeight(0.0f, 0.48869219f, limit), 1.0f);
  EXPECT_EQ(RigConstraintBlendWeight(0.0f, 2.0f, limit), 1.0f);
  EXPECT_EQ(RigConstraintBlendWeight(0.48869219f, 0.0f, limit), 0.0f);
}

TEST(RigConstraint, StepReportsItsAngle) {
  S_FLOAT_MATRIX44 out;
  const S_FLOAT_MATRIX44 parent = Identity(), pivot = Identity();
  // A unit target 0.6 off the X axis and an item on the side it leans to: alignment 1 and an angle
  // below π/2, so neither floor nor boost changes the 0.6.
  const S_FLOAT_VECTOR4 target = {std::cos(0.6f), std::sin(0.6f), 0, 0}, offset = {0, 2, 0, 0};
  f32 angle = 0;
  EXPECT_EQ(RigConstraintStep(&out, &parent, &target, &pivot, &offset, 0.0f, &angle), &out);
  EXPECT_NEAR(angle, 0.6f, 1e-6f);
  EXPECT_NEAR(AngleAboutZ(out), 0.6f, 1e-6f);
  S_FLOAT_MATRIX44 alt;
  RigConstraintStepAlt(&alt, &parent, &target, &pivot, &offset, 0.0f);
  // Compared bit for bit: the two variants must run the same arithmetic, not just come close.
  EXPECT_EQ(std::memcmp(&alt, &out, sizeof out), 0);
}

TEST(RigConstraint, TargetBehindThePivotSwingsAboutItsZ) {
  const S_FLOAT_MATRIX44 parent = Identity(), pivot = Identity();
  // The target has no lean, so the item's side is irrelevant and the floor 1.0 lets the full swing
  // of π through. The boost would double it, and the cap brings it back to π.
  const S_FLOAT_VECTOR4 target = {-1, 0, 0, 0}, offset = {0, 1, 0, 0};
  S_FLOAT_MATRIX44 out;
  RigConstraintStepAlt(&out, &parent, &target, &pivot, &offset, 1.0f);
  // A turn by π about z, not the point reflection −I.
  const f32 want[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.m[r][c], want[r][c], 1e-6f);
}

TEST(RigConstraint, BlendItemsRollByTheirGains) {
  // Side driver 1 turned 0.2 about z, side 2 −0.1; gains 0.4, 0.3.
  Call rolled, plain;
  for (Call* c : {&rolled, &plain}) {
    c->driver1 = TurnZ(0.2f);
    c->driver2 = TurnZ(-0.1f);
  }
  // `plain` keeps its gains at 0 and so has no roll; everything else is equal, which leaves the
  // roll as the sole difference between the two.
  rolled.weights[0] = 0.4f;
  rolled.weights[1] = 0.3f;
  rolled.Run(false);
  plain.Run(false);
  // Item 0 takes the negative turns: (−0.1 − 0) × 0.4 = −0.04. Item 1 takes the positive ones: (0
  // − 0.2) × 0.3 = −0.06.
  const f32 want[2] = {-0.04f, -0.06f};
  for (int i = 0; i < 2; ++i) {
    // rolled = Rx(roll) · plain in the rotation rows.
    S_FLOAT_MATRIX44 a = rolled.Result(i), b = plain.Result(i), inverse, roll;
    // Both translations are cleared so that the product with the inverse compares rotations alone.
    a.m[3][0] = a.m[3][1] = a.m[3][2] = 0;
    b.m[3][0] = b.m[3][1] = b.m[3][2] = 0;
    Mat44InverseOrthonormal(&inverse, &b);
    Mat44Multiply(&roll, &a, &inverse);
    // In a turn about X, row 1 is (0, cos, sin), which gives the angle; m[0][0] near 1 shows that
    // no other axis took part.
    EXPECT_NEAR(std::atan2(roll.m[1][2], roll.m[1][1]), want[i], 1e-5f) << i;
    EXPECT_NEAR(roll.m[0][0], 1.0f, 1e-5f) << i;
  }
}

TEST(RigConstraint, AltBlendsHalfWay) {
  Call call;
  call.aim = call.side = 0;
  call.driver1 = TurnZ(0.6f);  // swing 1: 0.6 about z
  call.driver2 = Identity();   // swing 2: none
  // At +y both items have alignment 1 with swing 1. Swing 2 has no lean and a swing of 0, so it is
  // the identity, and the even blend halves 0.6 to 0.3.
  call.blendOffsets = {{0, 1, 0, 0}, {0, 1, 0, 0}};
  call.Run(true);
  EXPECT_NEAR(AngleAboutZ(call.Result(0)), 0.3f, 1e-5f);
  EXPECT_NEAR(AngleAboutZ(call.Result(1)), 0.3f, 1e-5f);
}

}  // namespace rig_constraint_test
