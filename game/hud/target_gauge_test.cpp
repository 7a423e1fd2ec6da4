/*
 * Checks the gauge against fake units, first its fields after hits, steps and Clear, then the
 * quads it draws. The state tests create the fakes before they call the gauge, because it finds
 * its units through g_HudServices. The drawing tests use a fixture that captures quads and tell
 * the bars from the frame by their top and bottom.
 */
#include "game/hud/target_gauge.h"

#include <gtest/gtest.h>

#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_HUD_FAKES;

TEST(HudTargetGauge, AQualifyingHitShowsForThreeSecondsOfSteps) {
  S_HUD_FAKES f;
  CHudTargetGauge gauge;
  gauge.SetTarget(f.units.Command(0));
  // Fake unit 0 has 800 of 1000 life, a trail of 900 and serial 7; later tests rely on these
  // numbers.
  EXPECT_EQ(gauge.timer, 3.0f);
  EXPECT_EQ(gauge.maxLife, 1000.0f);
  EXPECT_EQ(gauge.life, 800.0f);
  EXPECT_EQ(gauge.lifeTrail, 900.0f);
  EXPECT_EQ(gauge.targetSerial, 7u);
  // 179 steps of 1/60 s leave it shown; the 180th ends it.
  for (int i = 0; i < 179; ++i) gauge.Update(1.0f / 60.0f);
  EXPECT_TRUE(gauge.IsShown());
  gauge.Update(1.0f / 60.0f);
  // Repeated float subtraction of 1/60 need not land exactly on 0, so one step more keeps the
  // check independent of rounding.
  gauge.Update(1.0f / 60.0f);
  EXPECT_FALSE(gauge.IsShown());
}

TEST(HudTargetGauge, AHitThatDoesNotQualifyChangesNothing) {
  S_HUD_FAKES f;
  f.units.units[1].qualifies = false;
  CHudTargetGauge gauge;
  gauge.SetTarget(f.units.Command(0));
  // A value other than the starting 3 makes an unwanted restart visible.
  gauge.timer = 1.0f;
  gauge.SetTarget(f.units.Command(1));
  EXPECT_EQ(gauge.target, f.units.Command(0));
  EXPECT_EQ(gauge.timer, 1.0f);
}

TEST(HudTargetGauge, AUnitWithoutCharacterRestartsTheTimerAndKeepsThePreviousValues) {
  S_HUD_FAKES f;
  f.units.units[1].hasCharacter = false;
  CHudTargetGauge gauge;
  gauge.SetTarget(f.units.Command(0));
  // Takes the timer to 2 first, so that the 3 below proves a restart.
  gauge.Update(1.0f);
  gauge.SetTarget(f.units.Command(1));
  EXPECT_EQ(gauge.timer, 3.0f);
  EXPECT_EQ(gauge.target, f.units.Command(1));
  EXPECT_EQ(gauge.life, 800.0f);
  EXPECT_EQ(gauge.targetSerial, 7u);
}

TEST(HudTargetGauge, UpdatesFollowTheUnitUntilItsRecordIsReused) {
  S_HUD_FAKES f;
  CHudTargetGauge gauge;
  gauge.SetTarget(f.units.Command(0));
  f.units.units[0].life = SHudUnitLife{1000, 300, 500, 0};
  gauge.Update(0.5f);
  EXPECT_EQ(gauge.life, 300.0f);
  EXPECT_EQ(gauge.lifeTrail, 500.0f);
  // Removed: still shown, both bars empty.
  f.units.units[0].removed = true;
  gauge.Update(0.5f);
  EXPECT_TRUE(gauge.IsShown());
  EXPECT_EQ(gauge.life, 0.0f);
  EXPECT_EQ(gauge.lifeTrail, 0.0f);
  // Reused for another unit: ends at once.
  f.units.units[0].serial = 8;
  gauge.Update(0.1f);
  EXPECT_EQ(gauge.timer, 0.0f);
}

TEST(HudTargetGauge, ClearKeepsTheIdentityWord) {
  S_HUD_FAKES f;
  CHudTargetGauge gauge;
  gauge.SetTarget(f.units.Command(0));
  gauge.Clear();
  EXPECT_FALSE(gauge.IsShown());
  EXPECT_EQ(gauge.target, nullptr);
  EXPECT_EQ(gauge.maxLife, 0.0f);
  EXPECT_EQ(gauge.targetSerial, 7u);
}

class HudTargetGaugeDraw : public talv::testing::HudDrawTest {};

TEST_F(HudTargetGaugeDraw, TheTrailingBarGoesBehindTheLifeBarOnlyWhileLonger) {
  CHudTargetGauge gauge;
  gauge.SetTarget(fakes.units.Command(0));
  NewFrame();
  // Frame: three parts from 722 to 1202; trail 900 / 1000 of 468; life 800.
  auto quads = Capture([&] { gauge.Draw(11); });
  // The frame spans 81 to 105, so matching 85 and 101 exactly leaves it out.
  std::vector<talv::testing::S_CAPTURED_QUAD> bars;
  for (const auto& q : quads)
    if (q.Top() == 85.0f && q.Bottom() == 101.0f) bars.push_back(q);
  ASSERT_GE(bars.size(), 2u);
  f32 trailEnd = 0, lifeEnd = 0;
  for (const auto& q : bars) {
    // The trail is queued first, so the first bar's colour marks its parts and any other colour is
    // life. The ends are 1149.2 and 1102.4.
    if (q.Colour() == bars.front().Colour()) trailEnd = std::max(trailEnd, q.Right());
    else lifeEnd = std::max(lifeEnd, q.Right());
  }
  EXPECT_NEAR(trailEnd, 728.0f + 468.0f * 0.9f, 1e-3);
  EXPECT_NEAR(lifeEnd, 728.0f + 468.0f * 0.8f, 1e-3);
  EXPECT_NEAR(bars.front().Left(), 728.0f, 1e-3);

  // Trail not longer: one colour of bars only.
  gauge.lifeTrail = gauge.life;
  NewFrame();
  quads = Capture([&] { gauge.Draw(11); });
  u32 firstColour = 0;
  bool oneColour = true;
  for (const auto& q : quads) {
    if (q.Top() != 85.0f || q.Bottom() != 101.0f) continue;
    // 0 stands for no bar seen yet, so the last check also proves that a bar was drawn.
    if (!firstColour) firstColour = q.Colour();
    oneColour = oneColour && q.Colour() == firstColour;
  }
  EXPECT_TRUE(oneColour);
  EXPECT_NE(firstColour, 0u);
}

TEST_F(HudTargetGaugeDraw, NothingIsDrawnOnceTheTimeIsUp) {
  CHudTargetGauge gauge;
  NewFrame();
  // A new gauge has timer 0, and Draw returns before it touches the text printer.
  EXPECT_TRUE(Capture([&] { gauge.Draw(11); }).empty());
}

}  // namespace
