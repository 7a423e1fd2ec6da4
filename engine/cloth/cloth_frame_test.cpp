/*
 * Checks the step frame built from root motion, and the free routines beneath it, against values
 * that can be worked out by hand. FrameCase owns one cloth whose root frame has been reset, so the
 * first Build of a case is a fresh one with zero accelerations. The cases move the root by
 * rewriting pose matrix 0 between builds.
 */
#include "engine/cloth/cloth_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/cloth/cloth_test_support.h"

namespace {

constexpr f32 kDt = 1.0f / 60;

struct FrameCase : ::test::ClothFixture {
  // Declared before object, so the grid exists when Create is given it and outlasts the release in
  // the destructor.
  std::unique_ptr<::test::VerletGrid> grid = ::test::MakeGrid(2, 2, 5);
  orgl::CVerletClothObject* object = Create(*grid);
  FrameCase() { object->ResetRootFrame(nullptr); }
  ~FrameCase() { orgl::ReleaseOwnedResource(object); }
  FrameCase(const FrameCase&) = delete;
  FrameCase& operator=(const FrameCase&) = delete;
  bool Build(orgl::ClothStepFrame* frame) {
    u8 snapped = 0;
    return object->BuildStepFrame(frame, kDt, 1 / kDt, nullptr, &snapped);
  }
};

TEST(ClothStepFrame, StillRootGivesZeroAccelerationsAndPlainGravity) {
  FrameCase c;
  c.pose.matrices[0] = ::test::Translation(10, 20, 30);
  // Makes the new place the baseline. Otherwise the first Build would record 10 x 60 = 600 units a
  // second along x, and the second would see that speed stop.
  c.object->ResetRootFrame(nullptr);
  orgl::ClothStepFrame frame;
  ASSERT_TRUE(c.Build(&frame));
  EXPECT_FALSE(c.object->GetFlags() & orgl::kClothRootFresh);
  ASSERT_TRUE(c.Build(&frame));
  EXPECT_EQ(frame.rootAcceleration.x, 0.0f);
  EXPECT_EQ(frame.rootAngularAcceleration.y, 0.0f);
  EXPECT_EQ(frame.gravity.y, -980.0f);
}

TEST(ClothStepFrame, AfterResetAJumpGivesZeroAccelerationsButUpdatesVelocities) {
  FrameCase c;
  c.pose.matrices[0] = ::test::Translation(60, 0, 0);
  orgl::ClothStepFrame frame;
  ASSERT_TRUE(c.Build(&frame));
  EXPECT_EQ(frame.rootAcceleration.x, 0.0f);
  EXPECT_NEAR(c.object->GetRootVelocity().x, 3600.0f, 0.1f);
}

TEST(ClothStepFrame, WarpBeyondTheLimitsFailsUnlessSettling) {
  for (bool settling : {false, true}) {
    FrameCase c;
    orgl::ClothStepFrame frame;
    ASSERT_TRUE(c.Build(&frame));  // uses up the fresh root
    c.object->SetFlagsLocked(orgl::kClothWarpCheck, true);
    if (settling) c.object->BeginSettle();
    c.pose.matrices[0] = ::test::Translation(10000, 0, 0);
    EXPECT_EQ(c.Build(&frame), settling);
  }
}

TEST(ClothStepFrame, SoftLimitHalvesTheMotionLimitAcceleration) {
  FrameCase c;
  orgl::ClothStepFrame frame;
  ASSERT_TRUE(c.Build(&frame));
  // A displacement of a dt^2 from rest gives a = 7200. Halving it to 3600 means the limit is 7200
  // too, since the soft limit divides by 1 + |a| / limit.
  c.pose.matrices[0] = ::test::Translation(7200 * kDt * kDt, 0, 0);
  ASSERT_TRUE(c.Build(&frame));
  EXPECT_NEAR(frame.rootAcceleration.x, 3600.0f, 1.0f);
  EXPECT_NEAR(frame.gravity.x, -3600.0f, 1.0f);
}

TEST(ClothStepFrame, RotationVectors) {
  orgl::S_FLOAT_VECTOR4 v;
  orgl::RotationVectorFromMatrix(&v, orgl::kIdentityMatrix);
  EXPECT_EQ(::Vec3Length(&v), 0.0f);

  orgl::S_FLOAT_MATRIX44 m;
  const orgl::S_FLOAT_VECTOR4 y{0, 1, 0, 0};
  ::Mat44FromAxisAngle(&m, &y, orgl::trig::kHalfPi);
  orgl::RotationVectorFromMatrix(&v, m);
  // At a quarter turn t is 2, so the approximation gives pi - sqrt(2), about 1.727, rather than
  // the exact 1.571.
  EXPECT_NEAR(::Vec3Length(&v), orgl::trig::kPi - std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(v.x, 0, 1e-5f);
  EXPECT_NEAR(v.z, 0, 1e-5f);

  // A half turn about (1, 1, 0): the axis comes from the symmetric part.
  const orgl::S_FLOAT_VECTOR4 axis{0.70710677f, 0.70710677f, 0, 0};
  ::Mat44FromAxisAngle(&m, &axis, orgl::trig::kPi);
  orgl::RotationVectorFromMatrix(&v, m);
  // Either sign of the axis is the same half turn, so only the size is checked; x and y must still
  // agree in sign.
  EXPECT_NEAR(std::fabs(v.x), orgl::trig::kPi * 0.70710677f, 1e-3f);
  EXPECT_NEAR(v.x, v.y, 1e-3f);
  EXPECT_NEAR(v.z, 0, 1e-3f);
}

TEST(ClothStepFrame, NoiseVanishesOnLatticePointsAndStaysBounded) {
  for (int x = -3; x <= 3; ++x)
    for (int y = -2; y <= 2; ++y) EXPECT_EQ(orgl::PerlinNoise3(x, y, 7), 0.0f);
  for (int i = 0; i < 200; ++i) {
    const f32 n = orgl::PerlinNoise3(i * 0.37f, i * 0.11f, -i * 0.23f);
    EXPECT_LE(std::fabs(n), 1.1f);
  }
  // Points a diverged cloth hands in give no gust instead of an invalid
  // conversion to the lattice.
  for (f32 bad : {std::nanf(""), 1e30f, -std::numeric_limits<f32>::infinity()})
    EXPECT_EQ(orgl::PerlinNoise3(1.5f, bad, 0.5f), 0.0f);
}

TEST(ClothStepFrame, FrameAccelerationAndNormals) {
  orgl::ClothStepFrame frame{};
  frame.gravity = {0, -980, 0, 0};
  frame.rootAngularVelocity = {0, 2, 0, 0};
  orgl::S_FLOAT_VECTOR4 a, outside;
  // Here w x r is (0, 0, -2) and w x (w x r) is (-4, 0, 0), which is subtracted.
  orgl::CalcFrameAcceleration(frame, &a, {1, 0, 0, 1}, {0, 0, 0, 0}, &outside);
  EXPECT_FLOAT_EQ(a.x, 4);  // centrifugal: w^2 r outward
  EXPECT_FLOAT_EQ(outside.z, -2);

  const orgl::S_FLOAT_VECTOR4 points[2] = {{0, 0, 0, 1}, {1, 0, 0, 1}};
  // Row 0 stands for point 0 four times and row 1 has a zero second edge, so both cross products
  // vanish and take the zero-normal branch.
  const i32 rows[2][4] = {{-1, -1, -1, -1}, {0, 1, 0, 0}};
  orgl::S_FLOAT_VECTOR4 normals[2];
  orgl::CalcPointNormals(0, 2, normals, points, rows, sizeof rows[0]);
  EXPECT_EQ(normals[0].x, 0.0f);
  EXPECT_EQ(normals[0].w, 0.0f);
  EXPECT_EQ(normals[1].z, 0.0f);
}

}  // namespace
