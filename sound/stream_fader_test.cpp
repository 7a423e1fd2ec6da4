// The stream fader: its curves, steps, the end of a fade and the restart.
#include <gtest/gtest.h>

#include "sound/stream_fader.h"

namespace {

// Does the owner's part: the ratio 1/1 leaves time unscaled, and with startTime at 1000 a step to
// 1100 means 100 ms elapsed.
SOrslFader Started(u32 duration, f32 from, f32 to, u32 curve) {
  SOrslFader f{};
  f.timeScaleNumerator = 1;
  f.timeScaleDenominator = 1;
  OrslFaderStart(&f, duration, from, to, curve);
  f.startTime = 1000;  // what the owner does when it sees the restart
  f.restart = 0;
  return f;
}

TEST(StreamFader, CurvesHalfWay) {
  struct Case {
    const char* what;
    f32 from, to;
    u32 curve;
    f32 halfWay;
  } cases[] = {
      {"linear rising", 0.0f, 1.0f, eORSL_FADE_LINEAR, 0.5f},
      {"square falling", 1.0f, 0.0f, eORSL_FADE_SQUARE, 0.25f},
      {"square rising", 0.0f, 1.0f, eORSL_FADE_SQUARE, 0.25f},
      {"S-curve rising", 0.2f, 0.6f, eORSL_FADE_S_CURVE, 0.4f},
      {"S-curve falling", 1.0f, 0.0f, eORSL_FADE_S_CURVE, 0.5f},
      {"sine rising", 0.0f, 1.0f, eORSL_FADE_SINE, 0.70710678f},
      {"curve 0 is linear", 0.0f, 1.0f, 0, 0.5f},
      {"curve 5 is linear", 1.0f, 0.0f, 5, 0.5f},
  };
  for (const Case& c : cases) {
    SOrslFader f = Started(200, c.from, c.to, c.curve);
    EXPECT_EQ(f.current, c.from) << c.what;
    EXPECT_TRUE(OrslFaderStep(&f, 1100)) << c.what;
    EXPECT_NEAR(f.current, c.halfWay, 2e-5f) << c.what;
    // At 200 ms the time is no longer below the duration, so the step stores the target itself and
    // EXPECT_EQ can compare exactly.
    EXPECT_TRUE(OrslFaderStep(&f, 1200)) << c.what;
    EXPECT_EQ(f.current, c.to) << c.what;
    EXPECT_EQ(f.duration, 0.0f) << c.what;  // over
    EXPECT_FALSE(OrslFaderStep(&f, 1300)) << c.what;
  }
  SOrslFader f{};
  OrslFaderSetCurve(&f, 4);
  EXPECT_EQ(f.curve, 4u);
  OrslFaderSetCurve(&f, 0);
  EXPECT_EQ(f.curve, 1u);
}

TEST(StreamFader, ZeroDurationJumpsToTheTargetAndNeverSteps) {
  SOrslFader f = Started(0, 1.0f, 0.25f, eORSL_FADE_SINE);
  EXPECT_EQ(f.current, 0.25f);
  // The zero duration stops the step at its first check, whatever the time.
  EXPECT_FALSE(OrslFaderStep(&f, 5000));
  EXPECT_EQ(f.current, 0.25f);
}

TEST(StreamFader, FrozenUntilRestartedThenAccumulatesAndScales) {
  SOrslFader f{};
  f.timeScaleNumerator = 1;
  f.timeScaleDenominator = 1;
  OrslFaderStart(&f, 100, 0.0f, 1.0f, eORSL_FADE_LINEAR);
  EXPECT_FALSE(OrslFaderStep(&f, 50));  // the owner has not taken the restart yet
  EXPECT_EQ(f.current, 0.0f);
  f.restart = 0;
  f.accumulate = 1;
  EXPECT_TRUE(OrslFaderStep(&f, 30));
  // Deltas add up in `elapsed`: 30 + 20 = 50 of 100 ms.
  EXPECT_TRUE(OrslFaderStep(&f, 20));
  EXPECT_NEAR(f.current, 0.5f, 1e-6f);
  // Time running at twice the speed: 20 more ms count as 40.
  f.timeScaleNumerator = 2;
  // The ratio applies to the whole sum: (50 + 20) * 2 / 1 = 140, past 100, so the fade ends on its
  // target.
  EXPECT_TRUE(OrslFaderStep(&f, 20));
  EXPECT_NEAR(f.current, 1.0f, 1e-6f);
  EXPECT_EQ(f.duration, 0.0f);
}

}  // namespace
