/*
 * Drives the limiter, detector and meter through in-place passes and compares what they publish
 * with values worked out by hand. An effect is locked for a channel count before its first pass,
 * and the order of passes matters, because gain, hold time, peak hold and the RMS ring carry over
 * from one pass to the next. The limiter and meter cases run both without processor features and
 * with SSE2; the last case compares the scalar and vector measuring functions directly.
 */
#include "sound/fx_dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "sound/fx_testing.h"

namespace {

using orsl_testing::Lock;
using orsl_testing::Pass;
using orsl_testing::Sine;

using orsl_testing::kFrames;

std::vector<f32> Constant(f32 value, u32 channels, u32 frames = kFrames) {
  return std::vector<f32>(static_cast<size_t>(frames) * channels, value);
}

class LimiterTest : public ::testing::TestWithParam<u32> {};

// With slope 0 the target gain is 10^(-6/20), about 0.501, and at 0.1 s each 10 ms pass closes a
// fifth of the remaining distance: from 1 the gain goes to 0.900, 0.820 and 0.757.
TEST_P(LimiterTest, SlopeZeroBringsAFullScaleSineToTheThresholdAFifthAPass) {
  f32 published = 0.0f;
  COrslFXSimpleLimiter limiter(&published, GetParam());
  Lock(&limiter, 2);
  const COrslFXSimpleLimiter::SParams p{0.0f, -6.0f, 0.1f, 0.1f, 1.0f};
  limiter.SetParameters(&p, sizeof(p));
  const f32 target = std::pow(10.0f, -0.3f);
  EXPECT_NEAR(target, 0.501f, 0.0005f);
  f32 gain = 1.0f;
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<f32> audio = Sine(1.0, 1000.0, kFrames, 2);
    const std::vector<f32> original = audio;
    Pass(&limiter, audio, 2);
    gain += (target - gain) / 5.0f;
    EXPECT_NEAR(published, gain, 1e-5f) << pass;
    // Index 25 is frame 12 of the right channel, a quarter of the 48-sample cycle, so the gain is
    // checked on the crest.
    EXPECT_NEAR(audio[25], original[25] * gain, 1e-5f) << pass;
  }
  // Quiet audio lets the gain rise again at the release rate.
  std::vector<f32> quiet = Constant(0.0f, 2);
  // Silence puts the target back at 1, and a fifth of the way up from 0.757 gives 0.805.
  Pass(&limiter, quiet, 2);
  gain += (1.0f - gain) / 5.0f;
  EXPECT_NEAR(published, gain, 1e-5f);
}

TEST_P(LimiterTest, SlopeOneNeverReducesButTheOutputGainApplies) {
  f32 published = 0.0f;
  COrslFXSimpleLimiter limiter(&published, GetParam());
  Lock(&limiter, 1);
  const COrslFXSimpleLimiter::SParams p{1.0f, -40.0f, 0.0f, 0.0f, 0.5f};
  limiter.SetParameters(&p, sizeof(p));
  std::vector<f32> loud = Constant(0.9f, 1);
  Pass(&limiter, loud, 1);
  // The smoothed gain leaves out the output gain: it stays at exactly 1 even for 0.9 against -40
  // dB, while the published value includes the factor 0.5.
  EXPECT_EQ(limiter.GetCurrentGain(), 1.0f);
  EXPECT_EQ(published, 0.5f);
  EXPECT_FLOAT_EQ(loud[7], 0.45f);
}

TEST_P(LimiterTest, DisabledPassesAndBadParametersLeaveTheAudioAlone) {
  f32 published = 0.0f;
  COrslFXSimpleLimiter limiter(&published, GetParam());
  Lock(&limiter, 1);
  std::vector<f32> audio = Constant(0.9f, 1);
  Pass(&limiter, audio, 1);  // the neutral start passes audio unchanged
  EXPECT_EQ(audio[0], 0.9f);
  const COrslFXSimpleLimiter::SParams mute{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  limiter.SetParameters(&mute, sizeof(mute));
  // The muting block is already set, so untouched audio shows that a disabled pass does not apply
  // it.
  Pass(&limiter, audio, 1, false);
  EXPECT_EQ(audio[0], 0.9f);
  EXPECT_EQ(published, 1.0f);
  Pass(&limiter, audio, 1);
  EXPECT_EQ(audio[0], 0.0f);  // output gain 0 clears
  const COrslFXSimpleLimiter::SParams bad{1.0f, 0.0f, 0.0f, 0.0f, std::numeric_limits<f32>::quiet_NaN()};
  limiter.SetParameters(&bad, sizeof(bad));
  std::vector<f32> again = Constant(0.9f, 1);
  Pass(&limiter, again, 1);
  EXPECT_EQ(again[0], 0.0f);  // the last finite block still holds
  EXPECT_EQ(published, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(ScalarAndVector, LimiterTest, ::testing::Values(0u, kOrslFeatureSse2));

TEST(OrslLevelDetector, StaysActiveForTheHoldTimeThenTurnsNegative) {
  f32 result = 1.0f;
  COrslFXLevelDetector detector(&result, kOrslFeatureSse2);
  Lock(&detector, 1);
  const COrslFXLevelDetector::SParams p{0.5f, 0.5f};
  detector.SetParameters(&p, sizeof(p));
  std::vector<f32> loud = Constant(0.8f, 1);
  Pass(&detector, loud, 1);
  EXPECT_FLOAT_EQ(result, 0.8f);
  int positive = 0;
  // A hold of 0.5 s is 50 passes of 10 ms, so 80 quiet passes run well past it; the bounds below
  // allow one pass either way.
  for (int pass = 0; pass < 80; ++pass) {
    std::vector<f32> quiet = Constant(0.1f, 1);
    Pass(&detector, quiet, 1);
    if (result > 0.0f) {
      // The count equals the pass number only while no earlier pass was idle, so a result that
      // drops and comes back fails here.
      ASSERT_EQ(positive, pass) << "turned positive again";
      ++positive;
    } else {
      EXPECT_FLOAT_EQ(result, -0.1f);
    }
  }
  EXPECT_GE(positive, 49);
  EXPECT_LE(positive, 51);
  Pass(&detector, loud, 1, false);
  EXPECT_EQ(result, 0.0f);
  // Negative zero compares equal to 0, so only the sign bit shows the idle state.
  EXPECT_TRUE(std::signbit(result));
  std::vector<f32> silent = Constant(0.0f, 1);
  Pass(&detector, silent, 1, true, false);  // a silent buffer measures 0
  EXPECT_TRUE(std::signbit(result));
}

class LevelMeterTest : public ::testing::TestWithParam<u32> {};

TEST_P(LevelMeterTest, PeakHoldResetsOnReadAndRmsSpansThirtyPasses) {
  COrslFXLevelMeter meter(GetParam());
  Lock(&meter, 2);
  // The left sign flips every frame, so the peak has to come from absolute values.
  auto pass = [&](f32 left, f32 right) {
    std::vector<f32> audio;
    for (u32 f = 0; f < kFrames; ++f) audio.insert(audio.end(), {f % 2 ? left : -left, right});
    Pass(&meter, audio, 2);
  };
  COrslFXLevelMeter::SResult r;
  pass(0.5f, 0.25f);
  pass(0.1f, 0.1f);
  meter.GetParameters(&r, sizeof(r));
  EXPECT_FLOAT_EQ(r.peak[0], 0.5f);  // held over the second pass
  EXPECT_FLOAT_EQ(r.peak[1], 0.25f);
  EXPECT_EQ(r.channels, 2.0f);
  pass(0.1f, 0.2f);
  meter.GetParameters(&r, sizeof(r));
  EXPECT_FLOAT_EQ(r.peak[0], 0.1f);  // only what came since the last read
  EXPECT_FLOAT_EQ(r.peak[1], 0.2f);
  // Thirty passes push the three earlier ones out of the ring.
  for (int i = 0; i < 30; ++i) pass(0.5f, 0.0f);
  meter.GetParameters(&r, sizeof(r));
  EXPECT_NEAR(r.rms[0], 0.5f, 1e-5f);
  EXPECT_EQ(r.rms[1], 0.0f);
  // One loud pass stays in the window: sqrt(0.25 / 30) is about 0.091. The thirtieth silent pass
  // then pushes it out.
  for (int i = 0; i < 29; ++i) pass(0.0f, 0.0f);
  meter.GetParameters(&r, sizeof(r));
  EXPECT_NEAR(r.rms[0], std::sqrt(0.25f / 30.0f), 1e-5f);
  pass(0.0f, 0.0f);
  meter.GetParameters(&r, sizeof(r));
  EXPECT_EQ(r.rms[0], 0.0f);
  EXPECT_EQ(r.peak[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(ScalarAndVector, LevelMeterTest, ::testing::Values(0u, kOrslFeatureSse2));

TEST(OrslLevels, VectorPathsMatchTheScalarOnes) {
  for (u32 channels : {1u, 2u, 3u, 4u, 8u, 12u}) {
    std::vector<f32> audio = Sine(0.7, 440.0, 479, channels);
    // Seven shares no factor with any of the widths, so the negated, raised samples reach every
    // channel.
    for (size_t i = 0; i < audio.size(); i += 7) audio[i] *= -1.3f;
    // The result arrays hold 8 channels; at width 12 the last four must be stepped over without
    // being measured.
    const u32 measured = std::min(channels, 8u);
    f32 peak[2][8], ms[2][8];
    OrslChannelLevels(audio.data(), 479, channels, measured, peak[0], ms[0], false);
    OrslChannelLevels(audio.data(), 479, channels, measured, peak[1], ms[1], true);
    for (u32 c = 0; c < measured; ++c) {
      // A maximum does not round, so peaks must match exactly; sums added in another order can
      // differ slightly.
      EXPECT_EQ(peak[0][c], peak[1][c]) << channels;
      EXPECT_NEAR(ms[0][c], ms[1][c], 1e-6f) << channels;
    }
    EXPECT_EQ(OrslPeakAbs(audio.data(), static_cast<u32>(audio.size()), false),
              OrslPeakAbs(audio.data(), static_cast<u32>(audio.size()), true));
  }
}

}  // namespace
