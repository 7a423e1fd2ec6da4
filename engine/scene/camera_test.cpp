// Cameras: lazy matrices, roll, projections, the moves.
#include "engine/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/shader/shader_state_manager.h"

namespace {

using namespace orgl;

// The tests below repeat these numbers: angle 0.9, near 0.5, far 500 and aspect 1.5.
CCamera Looking(S_FLOAT_VECTOR4 eye, S_FLOAT_VECTOR4 target, f32 roll = 0.0f) {
  CCamera c;
  c.SetupAndUpdate(eye, target, *CCamera::GetDefaultUpVector(), roll, 0.9f, 0.5f, 500.0f, 1.5f, 0.0f);
  return c;
}

f32 Distance(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(Camera, RollTurnsOnlyTheFirstTwoColumns) {
  const CCamera plain = Looking({1, 2, 3, 1}, {4, 0, -2, 1});
  // Bitwise equality holds because a roll of exactly zero copies the matrix instead of rotating
  // it.
  EXPECT_EQ(std::memcmp(&plain.view, &plain.cameraMatrix, sizeof plain.view), 0);
  EXPECT_EQ(plain.viewDirty, 0);
  EXPECT_EQ(plain.projectionDirty, 0);
  // Looks down −z: the target lies at negative view z.
  S_FLOAT_VECTOR4 t;
  Vec4Transform(&t, &plain.view, &plain.target);
  EXPECT_LT(t.z, 0.0f);

  const CCamera rolled = Looking({1, 2, 3, 1}, {4, 0, -2, 1}, 0.3f);
  // A turn about z mixes columns 0 and 1 only, so the other two must match exactly, not just
  // closely.
  for (u32 r = 0; r < 4; ++r) {
    EXPECT_EQ(rolled.view.m[r][2], plain.view.m[r][2]);
    EXPECT_EQ(rolled.view.m[r][3], plain.view.m[r][3]);
  }
  EXPECT_NE(rolled.view.m[0][0], plain.view.m[0][0]);
}

TEST(Camera, Projections) {
  CCamera c = Looking({0, 0, 10, 1}, {0, 0, 0, 1});
  S_FLOAT_MATRIX44 expected;
  BuildPerspective(&expected, 0.9f, 1.5f, 0.5f, 500.0f, 2, 1.0f);
  EXPECT_EQ(std::memcmp(&c.projection, &expected, sizeof expected), 0);
  // Reversed depth exchanges near and far.
  c.flags |= kCameraReversedDepth;
  // Writing flags directly raises no dirty flag, so the projection has to be forced.
  c.Update(false, true);
  BuildPerspective(&expected, 0.9f, 1.5f, 500.0f, 0.5f, 2, 1.0f);
  EXPECT_EQ(std::memcmp(&c.projection, &expected, sizeof expected), 0);

  // Drops the reversed depth set above; the two setters then mark the projection dirty, so an
  // unforced Update is enough.
  c.flags = 0;
  c.SetOrthographic(true);
  c.SetOrthoZoom(2.0f);
  c.Update(false, false);
  EXPECT_EQ(c.projection.m[3][3], 0.5f);
  // The eye is 10 from the target, and 0.45 is half the angle.
  const f32 height = 10.0f * std::tan(0.45f) * 2.0f;
  EXPECT_FLOAT_EQ(c.projection.m[1][1], 2.0f / height);
  EXPECT_FLOAT_EQ(c.projection.m[0][0], 2.0f / (height * 1.5f));
  S_FLOAT_MATRIX44 vp;
  Mat44Multiply(&vp, &c.view, &c.projection);
  EXPECT_EQ(std::memcmp(&vp, &c.viewProjection, sizeof vp), 0);
}

TEST(Camera, DollyDragsTheTargetButNeverPassesIt) {
  CCamera c = Looking({0, 0, 10, 1}, {0, 0, 0, 1});
  // 4² is less than 10², so only the eye moves, from z 10 to 6.
  c.Dolly(4.0f);
  EXPECT_FLOAT_EQ(c.eye.z, 6.0f);
  EXPECT_EQ(c.target.z, 0.0f);
  EXPECT_EQ(c.viewDirty, 1);
  // Backing away never drags the target, even when the step is longer than the gap.
  c.Dolly(-20.0f);
  EXPECT_FLOAT_EQ(c.eye.z, 26.0f);
  EXPECT_EQ(c.target.z, 0.0f);
  // The gap is 26, so the step of 30 moves both points by −30: the eye from 26 to −4, the target
  // from 0 to −30.
  c.Dolly(30.0f);  // past the target: dragged
  EXPECT_FLOAT_EQ(c.eye.z, -4.0f);
  EXPECT_FLOAT_EQ(c.target.z, -30.0f);
}

TEST(Camera, PanAndOrbit) {
  CCamera c = Looking({0, 0, 10, 1}, {0, 0, 0, 1});
  // Looking down −z with y up, the view's first two columns are world x and y, so the steps show
  // up unchanged.
  c.Pan(2.0f, 1.0f);
  EXPECT_FLOAT_EQ(c.eye.x, 2.0f);
  EXPECT_FLOAT_EQ(c.target.x, 2.0f);
  EXPECT_FLOAT_EQ(c.eye.y, 1.0f);
  EXPECT_FLOAT_EQ(c.target.y, 1.0f);

  // Separate axes: the second turn is about the world vertical through
  // the target.
  CCamera o = Looking({0, 3, 10, 1}, {0, 0, 0, 1});
  const f32 d = Distance(o.eye, o.target);
  // A quarter turn about the vertical keeps the height of 3 and swings the horizontal offset of 10
  // from z onto x; the sign of x is left open.
  o.Orbit(0.0f, 1.5707964f, true);
  EXPECT_FLOAT_EQ(o.eye.y, 3.0f);
  EXPECT_NEAR(o.eye.z, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(o.eye.x), 10.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Distance(o.eye, o.target), d);
  EXPECT_EQ(o.target.x, 0.0f);
  // In the camera's frame the same turn tilts off the world vertical.
  CCamera f = Looking({0, 3, 10, 1}, {0, 0, 0, 1});
  f.Orbit(0.0f, 1.5707964f, false);
  EXPECT_FLOAT_EQ(Distance(f.eye, f.target), d);
  // Orbit leaves the view dirty and GetAttachMatrix reads it as it stands, so it is refreshed
  // first.
  f.Update(false, false);
  // The world matrix is the view's inverse.
  S_FLOAT_MATRIX44 world, product;
  f.GetAttachMatrix(0, &world);
  Mat44Multiply(&product, &world, &f.view);
  for (u32 r = 0; r < 4; ++r)
    for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(product.m[r][k], r == k ? 1.0f : 0.0f, 1e-5f);
  EXPECT_EQ(f.GetMatrixPointer(0), nullptr);
}

TEST(Camera, RotateXYIsRxThenRy) {
  const S_FLOAT_MATRIX44 m = {{{1, 2, 3, 7}, {4, 5, 6, 8}, {7, 8, 9, 9}, {1, 1, 1, 1}}};
  S_FLOAT_MATRIX44 viaTwo, once;
  Mat44RotateX(&viaTwo, &m, 0.3f);
  Mat44RotateY(&viaTwo, &viaTwo, -0.7f);
  // The combined product rounds differently from two separate turns, hence the tolerance below.
  Mat44RotateXY(&once, &m, 0.3f, -0.7f);
  for (u32 r = 0; r < 4; ++r)
    for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(once.m[r][k], viaTwo.m[r][k], 1e-4f);
}

}  // namespace
