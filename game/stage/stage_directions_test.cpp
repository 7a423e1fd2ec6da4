/*
 * Checks the yaw-to-octant truncation against a table of hand-worked yaws, and the eight launch
 * directions against normalised horizontal vectors.
 */
#include "game/stage/stage_directions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(StageDirections, YawOctantsFollowTheTruncation) {
  struct Case {
    f32 yaw;
    u32 octant, minus2;
  };
  // (r +- 0.628) x 8 / 2 pi, truncated toward 0, then AND 7.
  const Case cases[] = {
      {0.0f, 0, 6},        {-0.1f, 0, 6} /* -0.93 */, {0.2f, 1, 7} /* 1.05 */,
      {0.985f, 2, 0},      {3.1415927f, 4, 2},        {-1.6f, 6, 4} /* -2.84 */,
      {-3.0f, 4, 2} /* -4.62 */, {6.2f, 0, 6} /* 8.69 */, {std::numeric_limits<f32>::quiet_NaN(), 0, 6},
      {1e30f, 0, 6},
  };
  // For yaw -1.6 the truncation gives -2, and -2 AND 7 is 6; taking 2 more gives -4, and -4 AND 7
  // is 4. Octant 0 wraps to 6 in the same way.
  for (const Case& c : cases) {
    EXPECT_EQ(GetYawOctant(c.yaw), c.octant) << c.yaw;
    EXPECT_EQ(GetYawOctantMinus2(c.yaw), c.minus2) << c.yaw;
  }
}

TEST(StageDirections, LaunchDirectionsRiseAt45Degrees) {
  const f32 horizontal[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
  for (u32 o = 0; o < 8; ++o) {
    orgl::S_FLOAT_VECTOR4 d;
    GetOctantLaunchDirection(o, &d);
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-6f) << o;
    EXPECT_NEAR(d.y, std::sqrt(0.5f), 1e-6f) << o;
    // Diagonals have length sqrt(2), so octant 1 expects x = -1 / 1.414 x 0.707 = -0.5.
    const f32 len = std::hypot(horizontal[o][0], horizontal[o][1]);
    EXPECT_NEAR(d.x, horizontal[o][0] / len * std::sqrt(0.5f), 1e-6f) << o;
    EXPECT_NEAR(d.z, horizontal[o][1] / len * std::sqrt(0.5f), 1e-6f) << o;
  }
}
