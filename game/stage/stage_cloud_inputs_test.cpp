// The cloud inputs: sizes, limits, levels and rates as the cloud update
// hands them on.
#include "game/stage/stage_cloud_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stage_cloud_inputs_test {
namespace {

TEST(StageCloudInputsTest, SizesStayAboveZeroAndScalesFollowTheirRatio) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  EXPECT_EQ(ClampCloudSize(0.0f), kStageCloudMinSize);
  EXPECT_EQ(ClampCloudSize(-5.0f), kStageCloudMinSize);
  // Every comparison with NaN is false, so the size falls to the minimum.
  EXPECT_EQ(ClampCloudSize(nan), kStageCloudMinSize);
  EXPECT_EQ(ClampCloudSize(2.5f), 2.5f);
  EXPECT_FLOAT_EQ(CloudSizeRatio(4.0f, 2.0f), 2.0f);
  // The old size of 0 is raised to the minimum first, so the ratio is large, about 335,544, but
  // finite.
  EXPECT_TRUE(std::isfinite(CloudSizeRatio(4.0f, 0.0f)));
  EXPECT_FLOAT_EQ(CloudSizeRatio(0.0f, kStageCloudMinSize), 1.0f);
  // Half a turn times size 2 gives 1.
  EXPECT_FLOAT_EQ(CloudAngleTurns(180.0f, 2.0f), 1.0f);
}

TEST(StageCloudInputsTest, RatesOfZeroGiveZeroInsteadOfADivision) {
  EXPECT_EQ(CloudRateRatio(3.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(CloudRateRatio(3.0f, 2.0f), 1.5f);
  EXPECT_EQ(CloudParticleRate(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(CloudParticleRate(2.0f), 1.0f / 60.0f);
  // The divisor is not zero, so it passes the zero test, and only the finite check catches the
  // quotient.
  EXPECT_EQ(CloudRateRatio(1.0f, 1e-45f), 0.0f);  // overflow is no rate either
}

TEST(StageCloudInputsTest, LimitsAreOrderedInsideZeroToOne) {
  struct Case {
    f32 in[4];
    f32 out[4];
  };
  // The third case shows the cap moving down: 0.6 stays, 0.7 and 0.8 are cut to it, and -1 rises
  // to 0. In the last, the top limit becomes 0 and pulls the rest to 0.
  const Case cases[] = {
      {{0.1f, 0.2f, 0.3f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.9f}},
      {{0.5f, 0.2f, 0.3f, 2.0f}, {0.2f, 0.2f, 0.3f, 1.0f}},
      {{-1.0f, 0.8f, 0.7f, 0.6f}, {0.0f, 0.6f, 0.6f, 0.6f}},
      {{0.4f, 0.4f, 0.4f, -3.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    // The limits are clamped in place, so a copy keeps the case's input intact.
    f32 v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    ClampCloudLimits(v);
    for (u32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.out[i]) << i;
  }
}

TEST(StageCloudInputsTest, LevelAmountAndCountStayInRange) {
  // A negative level has to give 0, not the 31 an unsigned reading would give.
  EXPECT_EQ(ClampCloudLevel(-4), 0u);
  EXPECT_EQ(ClampCloudLevel(12), 12u);
  EXPECT_EQ(ClampCloudLevel(40), 31u);
  EXPECT_EQ(ClampCloudAmount(1.5f), 1.0f);
  EXPECT_EQ(ClampCloudAmount(-0.5f), 0.0f);
  EXPECT_EQ(ClampCloudParticleCount(600, 500), 500u);
  EXPECT_EQ(ClampCloudParticleCount(20, 500), 20u);
}

}  // namespace
}  // namespace stage_cloud_inputs_test
