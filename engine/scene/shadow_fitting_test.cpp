// Light-space fitting: the clip-volume kit, its intersections, and the
// directional, point and spot fits.
#include "engine/scene/shadow_fitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/scene/shadow_fitting_test_support.h"

namespace {

namespace o = orgl;
using o::S_FLOAT_MATRIX44;
using o::S_FLOAT_VECTOR4;
using ::test::Box;
using ::test::ShadowViewLooking;

// Both volumes come from one box, so each corner of one touches the other volume and both sets are
// kept: 8 + 8 = 16 points, in pairs with b's corner at 2k and a's at 2k + 1. The exact count
// leaves no room for extra points from edges cut by planes.
TEST(ShadowFitting, TwoEqualBoxesIntersectToTheirCornersWithoutTheEdgePhase) {
  o::S_CLIP_VOLUME a, b;
  const S_FLOAT_MATRIX44 box = Box({1, 2, 3}, {2, 1, 0.5f});
  o::BuildBoxClipVolume(&a, box);
  o::BuildBoxClipVolume(&b, box);
  o::S_CLIP_POINT_LIST list;
  o::IntersectClipVolumes(&list, a, b);
  ASSERT_EQ(list.count, 16u);
  for (u32 k = 0; k < 8; ++k) {
    EXPECT_EQ(list.points[2 * k].x, b.corners[k].x);
    EXPECT_EQ(list.points[2 * k + 1].z, a.corners[k].z);
  }
}

// Every point of an intersection lies inside both volumes (within rounding).
TEST(ShadowFitting, IntersectionPointsLieInsideBothVolumes) {
  // The fixed seed repeats the same rounds from run to run, so the round number in a failure
  // message is enough to find the case again.
  std::mt19937 random(66);
  std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
  // The result has w 0, which suits axes and directions; a point such as the eye needs its w set
  // to 1 afterwards.
  const auto vec = [&](f32 scale) {
    const f32 x = unit(random);
    const f32 y = unit(random);
    const f32 z = unit(random);
    return S_FLOAT_VECTOR4{x * scale, y * scale, z * scale, 0};
  };
  // Plane normals point into the volume, so a negative signed distance means outside. A point on a
  // face can round to either side, hence the slack of 0.001.
  const auto inside = [](const o::S_CLIP_VOLUME& v, const S_FLOAT_VECTOR4& p) {
    for (const S_FLOAT_VECTOR4& plane : v.planes) {
      if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w * p.w < -1e-3f) return false;
    }
    return true;
  };
  u32 nonEmpty = 0;
  for (int round = 0; round < 300; ++round) {
    // A rotated, scaled box.
    S_FLOAT_MATRIX44 rotation;
    S_FLOAT_VECTOR4 axis = vec(1.0f);
    const f32 angle = unit(random) * 3.0f;
    ::Mat44FromAxisAngle(&rotation, &axis, angle);
    S_FLOAT_MATRIX44 box{};
    for (u32 r = 0; r < 3; ++r) {
      // Half sizes run from 0.5 to 4.5, so a box never collapses to a plane. Rows 0 to 2 become
      // the half axes and row 3 the centre, the same layout that Box produces.
      const f32 half = 0.5f + 4.0f * std::fabs(unit(random));
      for (u32 c = 0; c < 3; ++c) box.m[r][c] = rotation.m[r][c] * half;
    }
    const S_FLOAT_VECTOR4 centre = vec(6.0f);
    box.m[3][0] = centre.x, box.m[3][1] = centre.y, box.m[3][2] = centre.z, box.m[3][3] = 1.0f;
    o::S_CLIP_VOLUME boxVolume, frustum;
    o::BuildBoxClipVolume(&boxVolume, box);
    // A frustum from a random eye along a random direction.
    S_FLOAT_VECTOR4 eye = vec(10.0f);
    eye.w = 1.0f;
    S_FLOAT_VECTOR4 direction = vec(1.0f);
    ::Vec3NormalizeSafe(&direction);
    S_FLOAT_MATRIX44 look;
    o::BuildLookMatrix(&look, direction, o::ShadowUpHint(direction), eye);
    // Rows 0 and 1 of the look matrix are read as the right and up axes in world space, so the
    // frustum's axes belong to the same frame as its direction.
    const S_FLOAT_VECTOR4 right = {look.m[0][0], look.m[0][1], look.m[0][2], 0};
    const S_FLOAT_VECTOR4 up = {look.m[1][0], look.m[1][1], look.m[1][2], 0};
    const f32 nearZ = 0.1f + std::fabs(unit(random));
    // The far plane lies 5 to 25 beyond the near plane, so the frustum always has depth.
    const f32 farZ = nearZ + 5.0f + 20.0f * std::fabs(unit(random));
    const f32 tangent = 0.2f + std::fabs(unit(random));
    o::BuildFrustumClipVolume(&frustum, eye, direction, up, right, nearZ, farZ, tangent * 1.5f, tangent);

    o::S_CLIP_POINT_LIST full, masked;
    o::IntersectClipVolumes(&full, boxVolume, frustum);
    // The operands are swapped here, so the two lists may differ in order and count. Only
    // containment and being empty or not are compared.
    o::IntersectClipVolumesMasked(&masked, frustum, boxVolume);
    for (const o::S_CLIP_POINT_LIST* list : {&full, &masked}) {
      for (u32 i = 0; i < list->count; ++i) {
        ASSERT_TRUE(inside(boxVolume, list->points[i])) << "round " << round << " point " << i;
        ASSERT_TRUE(inside(frustum, list->points[i])) << "round " << round << " point " << i;
      }
    }
    nonEmpty += full.count > 0;
    EXPECT_EQ(full.count > 0, masked.count > 0) << "round " << round;
  }
  // The containment checks pass on an empty list, so more than 30 of the 300 rounds must give
  // points for the test to mean anything.
  EXPECT_GT(nonEmpty, 30u);
}

TEST(ShadowFitting, UpHintTurnsToZForVerticalDirections) {
  // The 0.998 row is nearly vertical and must still get the y hint, which places the switch to z
  // somewhere between 0.998 and 1.
  const struct {
    S_FLOAT_VECTOR4 direction;
    f32 upZ;
  } cases[] = {{{0, -1, 0, 0}, 1}, {{0, 1, 0, 0}, 1}, {{0, 0.998f, 0.06f, 0}, 0}, {{1, 0, 0, 0}, 0}};
  for (const auto& c : cases) {
    const S_FLOAT_VECTOR4 up = o::ShadowUpHint(c.direction);
    EXPECT_EQ(up.z, c.upZ) << c.direction.y;
    // The hint is one pure axis or the other: upZ 1 expects y 0, and upZ 0 expects y 1.
    EXPECT_EQ(up.y, 1.0f - c.upZ);
  }
  // The directional fit's light frame for a sun straight down.
  o::S_SHADOW_VIEW view = ShadowViewLooking({0, 10, 0, 1}, {0, 0, -1, 1});
  view.light[0] = {0, -1, 0, 0};
  o::S_DIRECTIONAL_SHADOW_FIT record = o::MakeDirectionalShadowFit();
  S_FLOAT_MATRIX44 lightView;
  const S_FLOAT_MATRIX44 ground = Box({0, 0, -20}, {30, 1, 30});
  view.receiverCount = 1;
  EXPECT_TRUE(o::FinishBoundsDirectional(&record, &lightView, view, &ground));
  EXPECT_EQ(record.lightToWorld.m[1][2], 1.0f);  // light up = world z
  // Row 2 is the direction in which the light looks, so its y equals the sun's -1.
  EXPECT_EQ(record.lightToWorld.m[2][1], -1.0f);
}

// Receiver bounds [-10, 10] × [-10, 10] × [0, 50] in an identity light space.
o::S_DIRECTIONAL_SHADOW_FIT IdentityRecord() {
  o::S_DIRECTIONAL_SHADOW_FIT record = o::MakeDirectionalShadowFit();
  record.receivers = {{-10, -10, 0, 1}, {10, 10, 50, 1}};
  // Set by hand, because these bounds do not come from FinishBoundsDirectional.
  record.receiversFound = 1;
  return record;
}

// Boxes have half size 4, and bounds that merely touch do not overlap: centre z 54 starts at 50,
// the receivers' largest depth, and is refused. There is no limit on the near side, since a caster
// between the light and the receivers still throws its shadow onto them; z -30 is accepted.
TEST(ShadowFitting, DirectionalCasterTestTable) {
  const struct {
    const char* name;
    ::test::Vec3 centre;
    bool accepted;
  } cases[] = {
      {"beyond the receivers' largest depth", {0, 0, 55}, false},  // min z 51
      {"starting at the largest depth", {0, 0, 54}, false},        // min z 50
      {"touching along an x edge", {14, 0, 10}, false},            // x from 10
      {"touching along a y edge", {0, -14, 10}, false},
      {"overlapping", {12, 0, 10}, true},
      {"in front of the receivers", {0, 0, -30}, true},
  };
  const S_FLOAT_MATRIX44 identity = o::kIdentityMatrix;
  for (const auto& c : cases) {
    // A fresh record for each row keeps castersFound and the caster bounds of one case out of the
    // next.
    o::S_DIRECTIONAL_SHADOW_FIT record = IdentityRecord();
    const S_FLOAT_MATRIX44 box = Box({c.centre.x, c.centre.y, c.centre.z}, {4, 4, 4});
    EXPECT_EQ(o::TestCasterDirectional(record, box, identity), c.accepted) << c.name;
    f32 depth = -1.0f;
    // Adding must reach the same verdict as the plain test above, and only an accepted box may
    // change castersFound.
    EXPECT_EQ(o::AddCasterDirectional(&record, box, &depth, identity), c.accepted) << c.name;
    EXPECT_EQ(record.castersFound, c.accepted ? 1u : 0u) << c.name;
    if (c.accepted) {
      // The reported depth is the box's smallest z, even in front of the receivers: centre -30
      // gives -34.
      EXPECT_EQ(depth, c.centre.z - 4.0f) << c.name;
      // Caster bounds take in the whole box without clipping it to the receivers: centre x 12
      // gives a minimum of 8.
      EXPECT_EQ(record.casters.min.x, c.centre.x - 4.0f) << c.name;
    }
  }
}

// A camera at the origin looking along +z with a far-plane diagonal of 100.
o::S_SHADOW_VIEW DiagonalView() {
  o::S_SHADOW_VIEW view = ShadowViewLooking({0, 0, 0, 1}, {0, 0, 1, 1});
  view.camera.nearZ = 0.0f;
  view.camera.fieldOfView = 1.5707964f;  // tangents 1: far diagonal 2√2 far
  view.camera.aspect = 1.0f;
  // With both tangents 1 the far plane is 2 * farZ on a side, so its diagonal is 2√2 * farZ; farZ
  // of about 35.36 makes that 100.
  view.camera.farZ = 100.0f / (2.0f * std::sqrt(2.0f));
  return view;
}

// The window starts at the far-plane diagonal and is halved while the half still covers the
// extent: 25 covers 20 but 12.5 would not, so it stops at 25. The width therefore moves only in
// powers of two as the bounds change. In the matrix, x carries a negative scale and y a positive
// one.
TEST(ShadowFitting, StabilisedWindowHalvesTheDiagonal) {
  o::S_DIRECTIONAL_SHADOW_FIT record = IdentityRecord();
  record.casters = record.receivers;
  record.castersFound = 1;
  record.stabilise = 1;
  const o::S_SHADOW_VIEW view = DiagonalView();
  S_FLOAT_MATRIX44 lightView = o::kIdentityMatrix, lightViewProjection = o::kNullShadowMatrix;
  f32 depth[8] = {};
  o::ComputeProjectionDirectional(&record, &lightViewProjection, &lightView, depth, &view);
  // x extent 20: 100, 50, 25.
  EXPECT_NEAR(-2.0f / lightViewProjection.m[0][0], 25.0f, 1e-3f);
  EXPECT_NEAR(2.0f / lightViewProjection.m[1][1], 25.0f, 1e-3f);
  // The depth reaches the frustum's far side from the nearest caster.
  EXPECT_NEAR(record.depthRange, view.camera.farZ, 1e-3f);
  // Negative zero compares equal to zero, so the sign is not tested. Together with the 1 below,
  // this is the constant w of an orthographic projection.
  EXPECT_EQ(depth[3], -0.0f);
  EXPECT_EQ(depth[7], 1.0f);
}

TEST(ShadowFitting, TexelSnappingDropsTheTranslationRemainder) {
  o::S_DIRECTIONAL_SHADOW_FIT record = o::MakeDirectionalShadowFit();
  record.receivers = {{-32.3f, -8, 0, 1}, {31.7f, 8, 40, 1}};  // width 64, centre x -0.3
  record.casters = record.receivers;
  record.receiversFound = record.castersFound = 1;
  record.stabilise = 1;
  // A width of 64 over 1024 texels makes a texel 0.0625. The translation of 0.3 is 4 texels and
  // 0.05 over, and dropping the remainder leaves 0.25.
  record.mapWidth = record.mapHeight = 1024;
  S_FLOAT_MATRIX44 lightView = o::kIdentityMatrix, lightViewProjection{};
  f32 depth[8] = {};
  // Without a view there is no far-plane diagonal to start from, so the window keeps the
  // receivers' own width of 64.
  o::ComputeProjectionDirectional(&record, &lightViewProjection, &lightView, depth, nullptr);
  EXPECT_NEAR(lightView.m[3][0], 0.25f, 1e-6f);  // 0.3 - fmodf(0.3, 0.0625)
  EXPECT_NEAR(-2.0f / lightViewProjection.m[0][0], 64.0f, 1e-4f);
}

TEST(ShadowFitting, InfiniteDiagonalKeepsThePreviousProjection) {
  for (const f32 farZ : {std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::quiet_NaN()}) {
    o::S_DIRECTIONAL_SHADOW_FIT record = IdentityRecord();
    record.casters = record.receivers;
    record.castersFound = 1;
    record.stabilise = 1;
    o::S_SHADOW_VIEW view = DiagonalView();
    // Halving infinity gives infinity again and NaN fails every ordered comparison, so neither can
    // lead to a usable window size.
    view.camera.farZ = farZ;
    S_FLOAT_MATRIX44 lightView = o::kIdentityMatrix;
    S_FLOAT_MATRIX44 lightViewProjection = o::kIdentityMatrix;
    // The nines are markers: one still in place after the call shows that the depth parameters
    // were not rewritten.
    f32 depth[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    o::ComputeProjectionDirectional(&record, &lightViewProjection, &lightView, depth, &view);
    EXPECT_EQ(lightViewProjection.m[0][0], 1.0f);
    EXPECT_EQ(depth[2], 9.0f);
  }
}

// A new record has no casters, so both calls take the fallback. Without a view the last element is
// 1; with one it is twice the far distance, about 70.7 here. The matrix starts as identity, so the
// 0 in its first element shows that it was written.
TEST(ShadowFitting, DirectionalWithoutCastersFallsBack) {
  o::S_DIRECTIONAL_SHADOW_FIT record = o::MakeDirectionalShadowFit();
  S_FLOAT_MATRIX44 lightView = o::kIdentityMatrix, lightViewProjection = o::kIdentityMatrix;
  f32 depth[8] = {};
  o::ComputeProjectionDirectional(&record, &lightViewProjection, &lightView, depth, nullptr);
  EXPECT_EQ(lightViewProjection.m[0][0], 0.0f);
  EXPECT_EQ(lightViewProjection.m[3][3], 1.0f);
  const o::S_SHADOW_VIEW view = DiagonalView();
  o::ComputeProjectionDirectional(&record, &lightViewProjection, &lightView, depth, &view);
  EXPECT_EQ(lightViewProjection.m[3][3], 2.0f * view.camera.farZ);
}

// A sun from above, ground below the camera, a caster on the ground: the
// fitted projection maps the caster into the map.
TEST(ShadowFitting, DirectionalFrameMapsTheCasterIntoTheMap) {
  o::S_SHADOW_VIEW view = ShadowViewLooking({0, 10, 20, 1}, {0, 0, 0, 1});
  view.light[0] = {0.3f, -0.9f, 0.3f, 0};
  ::Vec3NormalizeSafe(&view.light[0]);
  const S_FLOAT_MATRIX44 ground = Box({0, -1, 0}, {40, 1, 40});
  view.receiverCount = 1;
  o::S_DIRECTIONAL_SHADOW_FIT record = o::MakeDirectionalShadowFit();
  S_FLOAT_MATRIX44 lightView, lightViewProjection = o::kNullShadowMatrix;
  // The order matters from here on: the bounds give the light view, casters are added in that
  // view, and the projection is then built from both. The assertion stops the test if the first
  // step fails.
  ASSERT_TRUE(o::FinishBoundsDirectional(&record, &lightView, view, &ground));
  const S_FLOAT_MATRIX44 caster = Box({2, 2, 0}, {1, 2, 1});
  f32 casterDepth = 0.0f;
  ASSERT_TRUE(o::AddCasterDirectional(&record, caster, &casterDepth, lightView));
  f32 depth[8] = {};
  o::ComputeProjectionDirectional(&record, &lightViewProjection, &lightView, depth, &view);
  S_FLOAT_VECTOR4 clip;
  const S_FLOAT_VECTOR4 centre = {2, 2, 0, 1};
  ::Vec4Transform(&clip, &lightViewProjection, &centre);
  // The fitted directional projection is orthographic, so w is 1 and the clip position can be
  // compared without a divide.
  EXPECT_LE(std::fabs(clip.x), 1.0f);
  EXPECT_LE(std::fabs(clip.y), 1.0f);
  EXPECT_GE(clip.z, 0.0f);
  EXPECT_LE(clip.z, 1.0f);
}

// A point projects inside the map's clip square, in front of the light.
void ExpectInTheMap(const S_FLOAT_MATRIX44& lightViewProjection, S_FLOAT_VECTOR4 point) {
  S_FLOAT_VECTOR4 clip;
  ::Vec4Transform(&clip, &lightViewProjection, &point);
  // This is checked before the divides, because a point behind the light has a negative w and
  // dividing by it could mirror the point back into the square.
  ASSERT_GT(clip.w, 0.0f);
  EXPECT_LE(std::fabs(clip.x / clip.w), 1.0f);
  EXPECT_LE(std::fabs(clip.y / clip.w), 1.0f);
}

o::S_SHADOW_VIEW PointView(S_FLOAT_VECTOR4 light, f32 range) {
  o::S_SHADOW_VIEW view = ShadowViewLooking({0, 10, 20, 1}, {0, 0, 0, 1});
  view.mode = o::kShadowModePoint;
  view.light[0] = light;
  // The fit reads the light's range squared from this element: a range of 60 is stored as 3600.
  view.light[3].w = range * range;
  return view;
}

TEST(ShadowFitting, PointLightWithoutReceiversInRangeFindsNone) {
  const S_FLOAT_MATRIX44 ground = Box({0, -1, 0}, {10, 1, 10});
  // The ground's top is at y 0 and the light at y 20, so the nearest receiver is 20 away: a range
  // of 3 misses it and 50 reaches it.
  for (const f32 range : {3.0f, 50.0f}) {
    o::S_SHADOW_VIEW view = PointView({0, 20, 0, 1}, range);
    view.receiverCount = 1;
    o::S_POINT_SHADOW_FIT record = o::MakePointShadowFit();
    S_FLOAT_MATRIX44 lightView;
    o::FinishBoundsPoint(&record, &lightView, view, &ground);
    EXPECT_EQ(record.receiversFound, range > 20.0f ? 1u : 0u) << range;
  }
}

TEST(ShadowFitting, PointLightFrameMapsTheCaster) {
  o::S_SHADOW_VIEW view = PointView({0, 20, 0, 1}, 60.0f);
  const S_FLOAT_MATRIX44 ground = Box({0, -1, 0}, {10, 1, 10});
  view.receiverCount = 1;
  o::S_POINT_SHADOW_FIT record = o::MakePointShadowFit();
  S_FLOAT_MATRIX44 lightView, lightViewProjection{};
  o::FinishBoundsPoint(&record, &lightView, view, &ground);
  ASSERT_EQ(record.receiversFound, 1u);
  f32 casterDepth = 0.0f;
  const S_FLOAT_MATRIX44 caster = Box({1, 3, 1}, {1, 1, 1});
  ASSERT_TRUE(o::AddCasterPoint(&record, caster, &casterDepth, lightView));
  // The caster's top is at y 4, which is 16 below the light. The tolerance leaves room for a light
  // axis that is not exactly vertical.
  EXPECT_NEAR(casterDepth, 16.0f, 1.5f);
  f32 depth[8] = {};
  o::ComputeProjectionPoint(&record, &lightViewProjection, lightView, depth);
  ExpectInTheMap(lightViewProjection, {1, 3, 1, 1});
  EXPECT_EQ(depth[3], -1.0f);
}

TEST(ShadowFitting, ZeroTangentsBuildNoPerspectiveProjection) {
  for (const bool spot : {false, true}) {
    // Starting from identity makes the zeros expected on the diagonal proof that the matrix was
    // written.
    S_FLOAT_MATRIX44 lightViewProjection = o::kIdentityMatrix;
    f32 depth[8] = {};
    if (spot) {
      o::S_SPOT_SHADOW_FIT record = o::MakeSpotShadowFit();
      // A caster count of 1 gets past the case without casters, so the zero extents themselves are
      // what the projection has to handle; a scale of 1 / 0 would be infinite.
      record.castersFound = 1;  // extents never widened
      o::ComputeProjectionSpot(&record, &lightViewProjection, o::kIdentityMatrix, depth);
    } else {
      o::S_POINT_SHADOW_FIT record = o::MakePointShadowFit();
      record.castersFound = 1;
      o::ComputeProjectionPoint(&record, &lightViewProjection, o::kIdentityMatrix, depth);
    }
    for (u32 r = 0; r < 4; ++r) {
      for (u32 c = 0; c < 4; ++c) EXPECT_EQ(lightViewProjection.m[r][c], r == 3 && c == 3 ? 1.0f : 0.0f);
    }
  }
}

// A light at the centre of the receivers' sphere has no direction to them.
TEST(ShadowFitting, PointLightAtTheSphereCentreStaysFinite) {
  o::S_SHADOW_VIEW view = PointView({0, 0, 0, 1}, 60.0f);
  // With a count of 0 there is no receiver to read, so the null array below is allowed.
  view.receiverCount = 0;
  o::S_POINT_SHADOW_FIT record = o::MakePointShadowFit();
  S_FLOAT_MATRIX44 lightView;
  o::FinishBoundsPoint(&record, &lightView, view, nullptr);
  for (const auto& row : lightView.m) {
    // Normalising a zero vector by plain division would put NaN into the view, and this would
    // catch it.
    for (const f32 v : row) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(ShadowFitting, SpotLightFrameMapsTheCaster) {
  o::S_SHADOW_VIEW view = ShadowViewLooking({0, 10, 20, 1}, {0, 0, 0, 1});
  view.mode = o::kShadowModeSpot;
  view.light[0] = {0, 20, 0, 1};
  view.light[1] = {0, -1, 0, 0};
  // For a spot light the squared range sits in row 4, not in row 3 as for a point light.
  view.light[4].w = 50.0f * 50.0f;
  view.light[5].z = 1.2f;
  const S_FLOAT_MATRIX44 receivers[2] = {Box({0, -1, 0}, {10, 1, 10}), Box({200, -1, 0}, {5, 1, 5})};
  view.receiverCount = 2;
  o::S_SPOT_SHADOW_FIT record = o::MakeSpotShadowFit();
  S_FLOAT_MATRIX44 lightView, lightViewProjection{};
  o::FinishBoundsSpot(&record, &lightView, view, receivers);
  ASSERT_EQ(record.receiversFound, 1u);
  EXPECT_LE(record.receivers.maxZ, 22.0f);  // the far receiver is outside the cone
  f32 casterDepth = 0.0f;
  // This box is 100 to the side and only 15 below the light, far outside the cone.
  EXPECT_FALSE(o::TestCasterSpot(record, Box({100, 5, 0}, {1, 1, 1}), lightView));
  ASSERT_TRUE(o::AddCasterSpot(&record, Box({1, 3, 1}, {1, 1, 1}), &casterDepth, lightView));
  f32 depth[8] = {};
  o::ComputeProjectionSpot(&record, &lightViewProjection, lightView, depth);
  ExpectInTheMap(lightViewProjection, {1, 3, 1, 1});
}

TEST(ShadowFitting, ProjectionsAndSphereHelpers) {
  S_FLOAT_MATRIX44 m = o::kIdentityMatrix;
  // A width this close to zero is refused and the matrix stays as it was, which the next line
  // checks.
  EXPECT_FALSE(o::BuildShadowOrthoProjection(&m, 1e-6f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(m.m[0][0], 1.0f);
  ASSERT_TRUE(o::BuildShadowOrthoProjection(&m, 2.0f, 4.0f, 3.0f, 3.0f));
  EXPECT_EQ(m.m[0][0], -0.5f);
  EXPECT_EQ(m.m[2][2], 100.0f);  // an empty depth range becomes 0.01
  S_FLOAT_VECTOR4 sphere = {0, 0, 0, 0};
  const S_FLOAT_VECTOR4 points[2] = {{4, 0, 0, 1}, {-4, 0, 0, 1}};
  // The points at x 4 and -4 lie on opposite sides of the origin, so the sphere keeps its centre
  // and w, its radius, grows from 0 to 4.
  o::GrowBoundingSphere(&sphere, points, 2);
  EXPECT_NEAR(sphere.w, 4.0f, 1e-5f);
  EXPECT_TRUE(o::TestSphereInCone({0, 0, 10, 1}, 0.1f, 20.0f));
  // The cone is only about 1 wide at depth 10, so a sphere of radius 1 that is 5 off the axis
  // stays clear of it.
  EXPECT_FALSE(o::TestSphereInCone({5, 0, 10, 1}, 0.1f, 20.0f));
  // The centre is past the range of 20, but the sphere reaches back to 19.5 and so still counts.
  // At z -3 below, it ends at -2, behind the tip.
  EXPECT_TRUE(o::TestSphereInCone({0, 0, 20.5f, 1}, 0.1f, 20.0f));
  EXPECT_FALSE(o::TestSphereInCone({0, 0, -3, 1}, 0.1f, 20.0f));
}

}  // namespace
