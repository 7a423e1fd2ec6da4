// Euler, quaternion, axis-angle and 3×3 inverse conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/maths.h"

namespace rotation_conversions_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kTwoPi = 6.2831853f;

// Rx(x)·Ry(y)·Rz(z) from double-precision trig, so that conversions back are
// tested on their own, not against the fast sine.
S_FLOAT_MATRIX44 Euler(double x, double y, double z) {
  const double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
               cz = std::cos(z);
  const double r[3][3] = {{cy * cz, cy * sz, -sy},
                          {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
                          {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
  // Starting from the identity leaves row 3 and column 3 as (0, 0, 0, 1), since only the 3×3 block
  // is written.
  S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = static_cast<f32>(r[i][j]);
  return m;
}

TEST(RotationConversions, MatrixToEulerCases) {
  struct Case {
    const char* name;
    double x, y, z;
    f32 ex, ey, ez;
    f32 tolerance;
  };
  // At y = ±π/2 only one combination of x and z survives. With sy = 1, entry [1][0] becomes sin(x
  // − z), so 0.7 and 0.3 fold to x = 0.4; with sy = −1 it is −sin(x + z), giving 1.0. The pair
  // 1.56 and 1.569 brackets the gimbal bound: cos y is about 0.0108 for the first, which still
  // round-trips, and 0.0018 for the second, which snaps to the pole.
  const Case cases[] = {
      {"north pole folds z into x", 0.7, M_PI / 2, 0.3, 0.4f, kHalfPi, 0.0f, 1e-5f},
      {"south pole adds z to x", 0.7, -M_PI / 2, 0.3, 1.0f, -kHalfPi, 0.0f, 1e-5f},
      {"small cosine path round-trips", 0.7, 1.56, 0.3, 0.7f, 1.56f, 0.3f, 2e-6f},
      {"just inside the gimbal bound", 0.7, 1.569, 0.3, 0.4f, kHalfPi, 0.0f, 1e-5f},
      {"general", -2.0, 1.0, 0.1, -2.0f, 1.0f, 0.1f, 1e-6f},
      {"general 2", 0.3, -0.4, 1.2, 0.3f, -0.4f, 1.2f, 1e-6f},
  };
  for (const Case& c : cases) {
    const S_FLOAT_MATRIX44 m = Euler(c.x, c.y, c.z);
    // 9 lies outside every expected angle, so a component left unwritten fails the check.
    f32 angles[3] = {9, 9, 9};
    EXPECT_EQ(MatrixToEuler(angles, &m), angles);
    EXPECT_NEAR(angles[0], c.ex, c.tolerance) << c.name;
    EXPECT_NEAR(angles[1], c.ey, c.tolerance) << c.name;
    EXPECT_NEAR(angles[2], c.ez, c.tolerance) << c.name;
  }
  f32 angles[3];
  MatrixToEuler(angles, &orgl::kIdentityMatrix);
  EXPECT_EQ(angles[0], 0.0f);
  EXPECT_EQ(angles[2], 0.0f);
  EXPECT_EQ(angles[1], 0.0f);
  // Negative zero compares equal to 0.0f, so the sign expected of y needs a check of its own.
  EXPECT_TRUE(std::signbit(angles[1]));
}

TEST(RotationConversions, EulerFormsAgree) {
  const f32 zero[3] = {0, 0, 0};
  S_FLOAT_MATRIX44 m;
  S_FLOAT_QUATERNION q;
  // Compared without tolerance: zero angles must give exactly the identity, here and as a
  // quaternion below.
  EulerToMatrix(&m, zero);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], orgl::kIdentityMatrix.m[i][j]);
  EulerToQuaternion(&q, zero);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);

  // Each y stays within ±π/2 and each x and z within ±π, so the angles read back are the ones put
  // in, not an equivalent triple.
  const f32 angles[][3] = {{0.3f, -0.4f, 1.2f}, {-2.0f, 1.0f, 0.1f}, {2.5f, 0.2f, -3.0f}};
  for (const f32* a : angles) {
    const S_FLOAT_MATRIX44 exact = Euler(a[0], a[1], a[2]);
    EulerToMatrix(&m, a);
    S_FLOAT_MATRIX44 fromQuat;
    EulerToQuaternion(&q, a);
    QuatToMatrix(&fromQuat, &q);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(m.m[i][j], exact.m[i][j], 5e-5f);
        EXPECT_NEAR(fromQuat.m[i][j], exact.m[i][j], 5e-5f);
      }
    }
    EXPECT_EQ(m.m[3][3], 1.0f);
    f32 back[3];
    // Reads the double-precision matrix, so errors of EulerToMatrix don't enter and the tolerance
    // can be tighter than above.
    MatrixToEuler(back, &exact);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], a[i], 1e-5f);
  }
}

TEST(RotationConversions, MatrixToQuaternionBranches) {
  struct Case {
    f32 d0, d1, d2;
    S_FLOAT_QUATERNION expected;
  };
  // The identity and the half turns about x, y and z, each making a different component the
  // largest. For (1, −1, −1), 1 + d0 − d1 − d2 = 4, whose halved root gives x = 1 exactly.
  const Case cases[] = {{1, 1, 1, {0, 0, 0, 1}},
                        {1, -1, -1, {1, 0, 0, 0}},
                        {-1, 1, -1, {0, 1, 0, 0}},
                        {-1, -1, 1, {0, 0, 1, 0}}};
  for (const Case& c : cases) {
    const S_FLOAT_MATRIX44 m = {{{c.d0, 0, 0, 0}, {0, c.d1, 0, 0}, {0, 0, c.d2, 0}, {0, 0, 0, 1}}};
    S_FLOAT_QUATERNION q;
    MatrixToQuaternion(&q, &m);
    EXPECT_EQ(q.x, c.expected.x);
    EXPECT_EQ(q.y, c.expected.y);
    EXPECT_EQ(q.z, c.expected.z);
    EXPECT_EQ(q.w, c.expected.w);
  }
  // Off a rotation the largest-diagonal root stays at 1 or more: finite.
  const S_FLOAT_MATRIX44 odd[] = {{},
                                  {{{-3, 5, 0, 0}, {2, -3, 1, 0}, {0, 7, -3, 0}, {0, 0, 0, 1}}},
                                  {{{0.5f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, -0.9f, 0}, {0, 0, 0, 1}}}};
  // With −3 along the diagonal, 1 + trace is −8 and has no real root, while 1 + d0 − d1 − d2 is 4.
  // The third matrix gives 1 + 0.5 − 0.2 + 0.9 = 2.2.
  for (const S_FLOAT_MATRIX44& m : odd) {
    S_FLOAT_QUATERNION q;
    MatrixToQuaternion(&q, &m);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
  }
}

TEST(RotationConversions, QuaternionToAxisAngleCases) {
  const f32 theta = 1.0f;
  struct Case {
    S_FLOAT_QUATERNION q;
    S_FLOAT_VECTOR4 expected;
  };
  // Without a vector part the axis defaults to z with angle 0, even for w = 2, outside the arc
  // cosine's domain, and for w = −1, where 2·acos(w) would be 2π. The negated quaternion for theta
  // = 1 isn't folded to the short way round: 2·acos(−cos 0.5) = 2π − 1. In the last case 0.3 is
  // the half angle, hence 0.6.
  const Case cases[] = {
      {{0, 0, 0, 1}, {0, 0, 1, 0}},
      {{0, 0, 0, 2}, {0, 0, 1, 0}},
      {{0, 0, 0, -1}, {0, 0, 1, 0}},
      {{1, 0, 0, 0}, {1, 0, 0, 3.1415927f}},
      {{0, 0, -std::sin(theta / 2), -std::cos(theta / 2)}, {0, 0, -1, kTwoPi - theta}},
      {{0, std::sin(0.3f), 0, std::cos(0.3f)}, {0, 1, 0, 0.6f}},
  };
  for (const Case& c : cases) {
    S_FLOAT_VECTOR4 out;
    EXPECT_EQ(QuaternionToAxisAngle(&out, &c.q), &out);
    EXPECT_NEAR(out.x, c.expected.x, 2e-5f);
    EXPECT_NEAR(out.y, c.expected.y, 2e-5f);
    EXPECT_NEAR(out.z, c.expected.z, 2e-5f);
    EXPECT_NEAR(out.w, c.expected.w, 2e-5f);
  }
}

TEST(RotationConversions, Matrix33Inverse) {
  S_FLOAT_MATRIX44 rigid = Euler(0.3, -0.4, 1.2);
  // A translation that must not reach the result: row 3 of the inverse is expected to be (0, 0, 0,
  // 1).
  rigid.m[3][0] = 5;
  rigid.m[3][1] = 6;
  rigid.m[3][2] = 7;
  S_FLOAT_MATRIX44 inverse;
  ASSERT_TRUE(Matrix33Inverse(&inverse, &rigid));
  // A rotation's inverse is its transpose, hence the swapped indices.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(inverse.m[i][j], rigid.m[j][i], 1e-6f);
  const S_FLOAT_VECTOR4 row3 = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], inverse.m[3][3]};
  EXPECT_EQ(row3.x, 0.0f);
  EXPECT_EQ(row3.y, 0.0f);
  EXPECT_EQ(row3.z, 0.0f);
  EXPECT_EQ(row3.w, 1.0f);

  // In place: an invertible block becomes its inverse, a singular one stays.
  S_FLOAT_MATRIX44 inPlace = rigid;
  ASSERT_TRUE(Matrix33Inverse(&inPlace, &inPlace));
  // Bytewise equality shows that no input element is overwritten before its last use.
  EXPECT_EQ(std::memcmp(&inPlace, &inverse, sizeof inverse), 0);
  // Row 1 is twice row 0 in the 3×3 block, so its determinant is zero. The distinct values in row
  // 3 and column 3 let the whole-matrix comparison catch a stray write there too.
  S_FLOAT_MATRIX44 singular = {{{1, 2, 3, 4}, {2, 4, 6, 5}, {0, 0, 1, 6}, {7, 8, 9, 1}}};
  const S_FLOAT_MATRIX44 before = singular;
  EXPECT_FALSE(Matrix33Inverse(&singular, &singular));
  EXPECT_EQ(std::memcmp(&singular, &before, sizeof before), 0);
}

}  // namespace rotation_conversions_test
