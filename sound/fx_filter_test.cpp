/*
 * Checks the equaliser and the biquad filter sample for sample against sections run directly
 * through OrslBiquadRun. The reference stages live in the test and carry their history from pass
 * to pass as the effects do, so a history lost, kept too long or applied in the wrong order shows
 * up as a difference. Input tones continue across passes through the start frame.
 */
#include "sound/fx_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "sound/fx_testing.h"

namespace {

using orsl_testing::Lock;
using orsl_testing::Pass;
using orsl_testing::Sine;

using orsl_testing::kFrames;

SOrslBiquadCoef LowPass(f32 hz) {
  SOrslBiquadCoef c{};
  EXPECT_TRUE(OrslBiquadLowPass(&c, hz * kOrslHzToFraction, 0.7071f));
  return c;
}

// Filters the audio with a stage of its own, as the reference.
std::vector<f32> Reference(const SOrslBiquadCoef& coef, std::vector<f32> audio, u32 channels,
                           SOrslBiquadStage* stage) {
  // The caller owns the stage: passing the same one again continues its history, a fresh one
  // starts from silence. The audio is taken by value, so the caller's samples stay unfiltered for
  // the effect.
  stage->coef = coef;
  OrslBiquadRun(stage, audio.data(), static_cast<u32>(audio.size() / channels), channels);
  return audio;
}

TEST(OrslFXBiquadFilter, FiltersEveryChannelWidthLikeTheSection) {
  for (u32 features : {0u, kOrslFeatureSse2}) {
    for (u32 channels : {1u, 2u, 5u, 12u}) {
      COrslFXBiquadFilter filter(features);
      Lock(&filter, channels);
      const SOrslBiquadCoef coef = LowPass(2000.0f);
      filter.SetParameters(&coef, sizeof(coef));
      SOrslBiquadStage stage{};
      // The second pass depends on the history left by the first, so a filter that restarted at
      // the pass boundary would fail here.
      for (int pass = 0; pass < 2; ++pass) {
        std::vector<f32> audio = Sine(0.5, 5000.0, kFrames, channels, pass * kFrames);
        const std::vector<f32> want = Reference(coef, audio, channels, &stage);
        Pass(&filter, audio, channels);
        // The comparison is bitwise, so the scalar and vector kernels must both reproduce the
        // reference exactly.
        ASSERT_EQ(std::memcmp(audio.data(), want.data(), audio.size() * sizeof(f32)), 0) << channels;
      }
    }
  }
}

TEST(OrslFXBiquadFilter, OffRecordsDisabledPassesAndWideBuffersPassUnchanged) {
  COrslFXBiquadFilter filter(kOrslFeatureSse2);
  Lock(&filter, 2);
  std::vector<f32> audio = Sine(0.5, 5000.0, kFrames, 2);
  const std::vector<f32> original = audio;
  Pass(&filter, audio, 2);  // zeroed parameters: off
  EXPECT_EQ(audio, original);
  SOrslBiquadCoef coef = LowPass(500.0f);
  filter.SetParameters(&coef, sizeof(coef));
  // The coefficients are valid here, so only the disabled flag keeps the audio unchanged.
  Pass(&filter, audio, 2, false);
  EXPECT_EQ(audio, original);
  coef.a1 = std::numeric_limits<f32>::infinity();  // would poison the history: taken as off
  filter.SetParameters(&coef, sizeof(coef));
  Pass(&filter, audio, 2);
  EXPECT_EQ(audio, original);

  COrslFXBiquadFilter wide(kOrslFeatureSse2);
  // Sixteen channels exceed the limit of 12, so no kernel is chosen even though the record is on.
  Lock(&wide, 16);
  const SOrslBiquadCoef low = LowPass(500.0f);
  wide.SetParameters(&low, sizeof(low));
  std::vector<f32> sixteen = Sine(0.5, 5000.0, kFrames, 16);
  const std::vector<f32> kept = sixteen;
  Pass(&wide, sixteen, 16);
  EXPECT_EQ(sixteen, kept);
}

TEST(OrslFXBiquadFilter, AnOffRecordClearsTheHistory) {
  COrslFXBiquadFilter filter(0);
  Lock(&filter, 1);
  const SOrslBiquadCoef on = LowPass(500.0f);
  SOrslBiquadCoef off = on;
  off.valid = 0;
  std::vector<f32> a = Sine(0.5, 300.0, kFrames, 1);
  filter.SetParameters(&on, sizeof(on));
  Pass(&filter, a, 1);
  filter.SetParameters(&off, sizeof(off));
  std::vector<f32> b = Sine(0.5, 300.0, kFrames, 1, kFrames);
  Pass(&filter, b, 1);
  filter.SetParameters(&on, sizeof(on));
  std::vector<f32> c = Sine(0.5, 300.0, kFrames, 1, 2 * kFrames);
  // The first pass left a history behind; matching a fresh stage proves that the off pass in
  // between cleared it.
  SOrslBiquadStage fresh{};
  const std::vector<f32> want = Reference(on, c, 1, &fresh);
  Pass(&filter, c, 1);
  EXPECT_EQ(c, want);
}

TEST(OrslFXParamEQ, BandsRunInOrderAndAnOffBandKeepsItsHistory) {
  COrslFXParamEQ eq(kOrslFeatureSse2);
  Lock(&eq, 2);
  // Bands 1 and 3 stay zeroed and therefore off, so the expected result is band 0 followed by band
  // 2.
  SOrslBiquadCoef bands[4] = {};
  ASSERT_TRUE(OrslBiquadPeaking(&bands[0], 100 * kOrslHzToFraction, 1.0f, 2.0f));
  ASSERT_TRUE(OrslBiquadPeaking(&bands[2], 2000 * kOrslHzToFraction, 1.0f, 0.5f));
  eq.SetParameters(bands, sizeof(bands));
  SOrslBiquadStage s0{}, s2{};
  std::vector<f32> audio = Sine(0.3, 150.0, kFrames, 2);
  std::vector<f32> want = Reference(bands[2], Reference(bands[0], audio, 2, &s0), 2, &s2);
  Pass(&eq, audio, 2);
  ASSERT_EQ(audio, want);

  // Band 2 off for a pass: its history waits for it.
  SOrslBiquadCoef partly[4] = {bands[0], bands[1], bands[2], bands[3]};
  partly[2].valid = 0;
  eq.SetParameters(partly, sizeof(partly));
  audio = Sine(0.3, 150.0, kFrames, 2, kFrames);
  // Only s0 advances here; s2 keeps what it held after the first pass.
  want = Reference(bands[0], audio, 2, &s0);
  Pass(&eq, audio, 2);
  ASSERT_EQ(audio, want);
  eq.SetParameters(bands, sizeof(bands));
  audio = Sine(0.3, 150.0, kFrames, 2, 2 * kFrames);
  // s2 resumes across the gap, so the output matches only if the effect neither cleared nor
  // advanced band 2 while it was off.
  want = Reference(bands[2], Reference(bands[0], audio, 2, &s0), 2, &s2);
  Pass(&eq, audio, 2);
  EXPECT_EQ(audio, want);
}

}  // namespace
