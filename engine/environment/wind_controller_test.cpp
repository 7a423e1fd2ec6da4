/*
 * Steps controllers through gusts and checks states, powers and timings against the scene settings
 * or settings picked to hit an edge. The generator is shared by the whole process, so the tests
 * cannot assume particular drawn values: they check ranges, or copy the generator state and replay
 * the draws.
 */
#include "engine/environment/wind_controller.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test {
namespace {

// The returned controller is calm with a pause length of 0, so its first positive step starts a
// gust.
orgl::CWindController SceneController() {
  orgl::CWindController wind;
  wind.SetSettings(orgl::kSceneWindSettings);
  wind.SetDirection(orgl::kSceneWindDirection);
  return wind;
}

TEST(WindControllerTest, FirstPositiveStepStartsAGustAndReportsIt) {
  orgl::CWindController wind = SceneController();
  u32 flag = 7;
  // The calm ends only when the timer exceeds the pause, and 0 > 0 is false. The flag starts at 7
  // to show that Update writes it in a step without a gust too.
  wind.Update(0.0f, &flag);
  EXPECT_EQ(flag, 0u) << "a zero step does not pass the zero pause";
  EXPECT_EQ(wind.GetState(), orgl::CWindController::eCALM);
  EXPECT_FLOAT_EQ(wind.GetPower(), 0.3f);
  wind.Update(1.0f / 60.0f, &flag);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(wind.GetState(), orgl::CWindController::eRISING);
  wind.Update(1.0f / 60.0f, &flag);
  EXPECT_EQ(flag, 0u);
  EXPECT_FLOAT_EQ(wind.GetRunningTime(), 2.0f / 60.0f);
  EXPECT_FLOAT_EQ(wind.GetLastStep(), 1.0f / 60.0f);
  EXPECT_EQ(wind.GetOutputDirection().z, 1.0f);
}

TEST(WindControllerTest, PeaksPausesAndGustLengthStayInTheirRanges) {
  orgl::CWindController wind = SceneController();
  const f32 dt = 1.0f / 64.0f;  // exact in binary: times add up without drift
  // Negative means not seen yet; running times start at 0.
  f32 gustStart = -1.0f, lastCalmStart = -1.0f;
  u32 gusts = 0;
  orgl::CWindController::E_STATE previous = wind.GetState();
  // A cycle takes at most 14 s of gust plus a 9.5 s pause, so 20 gusts fit well within the 600 s
  // bound, which only stops a stuck controller from looping on.
  for (u32 step = 0; step < 64 * 600 && gusts < 20; ++step) {
    u32 flag = 0;
    wind.Update(dt, &flag);
    const orgl::CWindController::E_STATE state = wind.GetState();
    EXPECT_GE(wind.GetPower(), 0.3f - 1e-5f);
    EXPECT_LE(wind.GetPower(), wind.GetPeak() + 1e-5f);
    if (flag) {
      // The scene's peak is 2 +- 0.25.
      EXPECT_GE(wind.GetPeak(), 1.75f);
      EXPECT_LE(wind.GetPeak(), 2.25f);
      // The first gust has no measured calm before it. The pause length can still be read here
      // because it is redrawn only when a gust ends.
      if (lastCalmStart >= 0.0f) {
        // The calm lasted the drawn pause (to within one step).
        EXPECT_NEAR(wind.GetRunningTime() - lastCalmStart, wind.GetPauseLength(), 2 * dt);
      }
      gustStart = wind.GetRunningTime();
      ++gusts;
    }
    // The change of state is the only sign that a gust ended, since the flag reports starts alone.
    if (previous == orgl::CWindController::eFALLING && state == orgl::CWindController::eCALM) {
      // The scene's pause is 7 +- 2.5.
      EXPECT_GE(wind.GetPauseLength(), 4.5f);
      EXPECT_LE(wind.GetPauseLength(), 9.5f);
      // Rise, hold and fall may each overrun their time by a step, hence the tolerance of four.
      EXPECT_NEAR(wind.GetRunningTime() - gustStart, 3.0f + 8.0f + 3.0f, 4 * dt);
      EXPECT_FLOAT_EQ(wind.GetPower(), 0.3f) << "back at the base at 2 pi";
      lastCalmStart = wind.GetRunningTime();
    }
    if (state == orgl::CWindController::eHOLDING) {
      EXPECT_FLOAT_EQ(wind.GetPower(), wind.GetPeak());
    }
    previous = state;
  }
  EXPECT_EQ(gusts, 20u);
}

TEST(WindControllerTest, BasePowerIsLimitedBelowTheLowestPeakAndAtZero) {
  struct Case {
    f32 base, expected;
  };
  // The lowest peak is 2 - 0.25 = 1.75. Bases at, above and below it are tried, then zero and a
  // negative one.
  const Case cases[] = {{1.9f, 1.75f}, {1.75f, 1.75f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {-0.5f, 0.0f}};
  for (const Case& c : cases) {
    orgl::S_WIND_SETTINGS s = orgl::kSceneWindSettings;
    s.basePower = c.base;
    orgl::CWindController wind;
    wind.SetSettings(s);
    EXPECT_EQ(wind.GetSettings().basePower, c.expected) << c.base;
  }
}

TEST(WindControllerTest, ZeroRiseTimeReachesThePeakInOneStepAndPowerIsNeverNegative) {
  orgl::S_WIND_SETTINGS s = orgl::kSceneWindSettings;
  s.riseTime = 0.0f;
  orgl::CWindController wind;
  wind.SetSettings(s);
  // The length of (3, 0, 4) is 5, giving 0.6 and 0.8; the 9 in w must neither count nor survive.
  wind.SetDirection({3.0f, 0.0f, 4.0f, 9.0f});
  EXPECT_FLOAT_EQ(wind.GetOutputDirection().x, 0.0f) << "output copied only by a step";
  wind.Update(0.5f);  // starts the gust
  wind.Update(0.0f);  // a zero step with a zero rise time keeps the phase finite
  EXPECT_EQ(wind.GetState(), orgl::CWindController::eRISING);
  EXPECT_FALSE(std::isnan(wind.GetPower()));
  // A positive step over a zero rise time makes the phase infinite, which the limit at pi brings
  // back to the peak.
  wind.Update(0.5f);
  EXPECT_EQ(wind.GetState(), orgl::CWindController::eHOLDING);
  EXPECT_FLOAT_EQ(wind.GetPower(), wind.GetPeak());
  const orgl::S_FLOAT_VECTOR4 d = wind.GetOutputDirection();
  EXPECT_FLOAT_EQ(d.x, 0.6f);
  EXPECT_FLOAT_EQ(d.z, 0.8f);
  EXPECT_EQ(d.w, 0.0f);

  // Settings that would make the curve dip below zero.
  s = {0.2f, 0.4f, 1.0f, 1.0f, 1.0f, -3.0f, 1.0f, 0.0f};
  orgl::CWindController low;
  low.SetSettings(s);
  // The lowest peak is 0 here and the base of -3 is raised to 0. The 6 s cover a whole gust of 3
  // s, the 1 s pause and part of the next gust.
  for (u32 i = 0; i < 600; ++i) {
    low.Update(0.01f);
    EXPECT_GE(low.GetPower(), 0.0f);
  }
}

TEST(WindControllerTest, ChangedPeakSettingsMoveTheCurrentPeakAtTheNextStep) {
  orgl::CWindController wind = SceneController();
  wind.Update(0.1f);
  // Four seconds exceed the rise time of 3, so a single step passes pi.
  wind.Update(4.0f);  // holding
  ASSERT_EQ(wind.GetState(), orgl::CWindController::eHOLDING);
  orgl::S_WIND_SETTINGS s = orgl::kSceneWindSettings;
  s.peakMean = 5.0f;
  s.peakRange = 1.0f;
  wind.SetSettings(s);
  wind.Update(0.1f);
  // The old peak was at most 2.25 and is lifted to the new lower limit, 5 - 0.5 = 4.5. While
  // holding, the power follows the peak directly.
  EXPECT_FLOAT_EQ(wind.GetPeak(), 4.5f);
  EXPECT_FLOAT_EQ(wind.GetPower(), 4.5f);
}

TEST(WindControllerTest, TwoControllersDrawFromOneSequence) {
  orgl::CWindController a = SceneController();
  orgl::CWindController b = SceneController();
  // Taken as a copy after both constructions, because earlier tests may have advanced the
  // generator. Replaying on the copy predicts the draws without disturbing them.
  u32 expected = orgl::CWindController::GetSharedGeneratorState();
  a.Update(0.1f);  // a draws first
  b.Update(0.1f);
  const f32 peakA = orgl::CWindController::DrawAround(&expected, 2.0f, 0.5f);
  const f32 peakB = orgl::CWindController::DrawAround(&expected, 2.0f, 0.5f);
  EXPECT_EQ(a.GetPeak(), peakA);
  EXPECT_EQ(b.GetPeak(), peakB);
  // Equal end states prove that the two steps made exactly two draws.
  EXPECT_EQ(orgl::CWindController::GetSharedGeneratorState(), expected);
}

TEST(WindControllerTest, DrawsFollowTheSharedRecurrenceFrom12345) {
  // The first draw of a fresh program: x = 12345 x 69069 + 1.
  u32 x = 12345;
  // Uses a local state, so the shared sequence is untouched. The state becomes 852656806, its
  // upper half is 13010, and the draw is about 2.1507.
  const f32 v = orgl::CWindController::DrawAround(&x, 2.0f, 0.5f);
  EXPECT_EQ(x, 12345u * 69069u + 1u);
  EXPECT_FLOAT_EQ(v, 2.0f + (0.5f - f32(x >> 16) / 65535.0f) * 0.5f);
}

}  // namespace
}  // namespace test
