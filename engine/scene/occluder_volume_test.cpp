#include "engine/scene/occluder_volume.h"

#include <gtest/gtest.h>

namespace {

using orgl::COccluder;
using orgl::S_FLOAT_VECTOR4;
using orgl::S_OCCLUSION_VOLUME;
using orgl::SBoundingBox;
using orgl::SBoxShape;

// The camera looks down -z; the view plane faces it, so a point's depth is -z.
constexpr S_FLOAT_VECTOR4 kViewPlane{0, 0, 1, 0};

// Inside: |x| < 1, |y| < 1 and z < -near.
S_OCCLUSION_VOLUME Volume(f32 nearDepth) {
  S_OCCLUSION_VOLUME v{};
  v.planes[0] = {-1, 0, 0, 1};
  v.planes[1] = {1, 0, 0, 1};
  v.planes[2] = {0, -1, 0, 1};
  v.planes[3] = {0, 1, 0, 1};
  v.planes[4] = {0, 0, -1, -nearDepth};
  v.nearDepth = nearDepth;
  return v;
}

SBoundingBox Aabb(f32 x0, f32 x1, f32 z0, f32 z1) { return {{x1, 0.5f, z1, 1}, {x0, -0.5f, z0, 1}}; }

// Half extent h along both rotated axes (45 degrees about z).
SBoxShape Obb(f32 h, f32 zCentre) {
  constexpr f32 r = 0.70710678f;
  return {{0, 0, zCentre, 1}, {{r, r, 0, 0}, {-r, r, 0, 0}, {0, 0, 1, 0}}, {h, h, 0.5f, 0}};
}

TEST(OccluderVolume, NearDepthIsTheNearestCornerAlongTheViewPlane) {
  EXPECT_FLOAT_EQ(COccluder::GetAabbNearDepth(kViewPlane, Aabb(-1, 1, -8, -7)), 7.0f);
  EXPECT_FLOAT_EQ(COccluder::GetAabbNearDepth({0, 0, 1, -2}, Aabb(-1, 1, -8, -7)), 9.0f);
  EXPECT_FLOAT_EQ(COccluder::GetObbNearDepth(kViewPlane, Obb(0.3f, -6)), 5.5f);
}

TEST(OccluderVolume, Containment) {
  struct Case {
    const char* what;
    SBoundingBox box;
    bool inside;
  };
  const Case cases[] = {
      {"well inside", Aabb(-0.5f, 0.5f, -8, -7), true},
      {"touches the side plane", Aabb(-0.5f, 1.0f, -8, -7), false},
      {"crosses the side plane", Aabb(0.5f, 1.5f, -8, -7), false},
      {"touches the near plane", Aabb(-0.5f, 0.5f, -8, -5), false},
      {"in front of the volume", Aabb(-0.5f, 0.5f, -3, -2), false},
  };
  const S_OCCLUSION_VOLUME volume = Volume(5);
  for (const Case& c : cases) EXPECT_EQ(COccluder::IsAabbInsideVolume(volume, c.box), c.inside) << c.what;

  EXPECT_TRUE(COccluder::IsObbInsideVolume(volume, Obb(0.3f, -8)));
  // Rotated, a half extent of 0.8 reaches x = 1.13.
  EXPECT_FALSE(COccluder::IsObbInsideVolume(volume, Obb(0.8f, -8)));
}

TEST(OccluderVolume, ZeroNormalPlaneIsPassedOver) {
  S_OCCLUSION_VOLUME volume = Volume(5);
  volume.planes[4] = {0, 0, 0, -100};  // would refuse everything if it were tested
  EXPECT_TRUE(COccluder::IsAabbInsideVolume(volume, Aabb(-0.5f, 0.5f, -3, -2)));
  volume.planes[0] = {0, 0, 0, 0};
  EXPECT_TRUE(COccluder::IsAabbInsideVolume(volume, Aabb(-0.5f, 5.0f, -3, -2)));
}

TEST(OccluderVolume, OcclusionWalksVolumesInDepthOrder) {
  S_OCCLUSION_VOLUME volumes[2] = {Volume(5), Volume(6)};
  volumes[1].planes[0].w = 10;  // wider: |x| < 10 on one side
  volumes[1].planes[1].w = 10;
  COccluder occluder;
  occluder.SetViewPlane(kViewPlane);
  occluder.SetVolumes(volumes, 2);

  struct Case {
    const char* what;
    bool enabled;
    i32 count;
    SBoundingBox box;
    bool occluded;
  };
  const Case cases[] = {
      {"hidden by the first", true, 2, Aabb(-0.5f, 0.5f, -9, -8), true},
      {"hidden by the second", true, 2, Aabb(2, 3, -9, -8), true},
      {"too wide for both", true, 2, Aabb(-20, 20, -9, -8), false},
      {"between the two depths: only the first is tried", true, 2, Aabb(2, 3, -5.5f, -5.2f), false},
      {"in front of every volume", true, 2, Aabb(-0.5f, 0.5f, -3, -2), false},
      {"disabled", false, 2, Aabb(-0.5f, 0.5f, -9, -8), false},
      {"empty", true, 0, Aabb(-0.5f, 0.5f, -9, -8), false},
      {"negative count", true, -1, Aabb(-0.5f, 0.5f, -9, -8), false},
  };
  for (const Case& c : cases) {
    occluder.SetEnabled(c.enabled);
    occluder.SetVolumes(volumes, c.count);
    EXPECT_EQ(occluder.IsAabbOccluded(c.box), c.occluded) << c.what;
  }

  occluder.SetEnabled(true);
  occluder.SetVolumes(volumes, 2);
  EXPECT_TRUE(occluder.IsObbOccluded(Obb(0.3f, -8)));
  EXPECT_FALSE(occluder.IsObbOccluded(Obb(0.3f, -3)));
}

TEST(OccluderVolume, WalkStopsAtTheFirstDeeperVolume) {
  // Out of order on purpose: the second volume would hide the box, but the
  // first is already deeper than the box, so the walk never reaches it.
  S_OCCLUSION_VOLUME volumes[2] = {Volume(5), Volume(1)};
  COccluder occluder;
  occluder.SetEnabled(true);
  occluder.SetViewPlane(kViewPlane);
  occluder.SetVolumes(volumes, 2);
  EXPECT_FALSE(occluder.IsAabbOccluded(Aabb(-0.5f, 0.5f, -3, -2)));
  EXPECT_TRUE(COccluder::IsAabbInsideVolume(volumes[1], Aabb(-0.5f, 0.5f, -3, -2)));
}

}  // namespace
