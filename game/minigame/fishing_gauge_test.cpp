/*
 * Checks the gauge and the bite sign as numbers. Most tests set a context and a bite step by hand,
 * without running a game, and compare the returned layout with positions worked out from the HUD
 * origin (735, 810). The last one creates a real game and counts what the step's two draw methods
 * put on layer 2.
 */
#include "game/minigame/fishing_gauge.h"

#include <gtest/gtest.h>

#include "game/minigame/mini_game_test_support.h"

namespace talv::testing {
namespace {

class FishingGaugeTest : public ::testing::Test {
 protected:
  // A rank 0 cast: a 1.0 s window makes the hook timer equal to the share of the bar passed, which
  // keeps the expected positions easy to work out.
  void SetUp() override {
    c.hudX = 735.0f;
    c.hudY = 810.0f;
    c.perfectFraction = 0.2f;
    c.bite.window = 1.0f;
    c.bite.delay = 0.5f;
  }
  // Leaves `done` at 0, so the window is still running unless a test ends it.
  void Bitten(f32 hookTimer) {
    c.bite.bitten = 1;
    step.hookTimer = hookTimer;
  }
  FishingContext c;
  CFishingBiteStep step;
};

TEST_F(FishingGaugeTest, ThePerfectZoneIsTheLastFractionOfTheBar) {
  Bitten(0.25f);
  const FishingGaugeLayout g = LayoutFishingGauge(c, step);
  EXPECT_TRUE(g.panel);
  EXPECT_TRUE(g.filled);
  EXPECT_FLOAT_EQ(g.bar.x, 735.0f + 72.0f);
  EXPECT_FLOAT_EQ(g.bar.w, 360.0f);
  // 0.8 x 360 = 288 lies before the zone, which leaves 72 for it.
  EXPECT_FLOAT_EQ(g.zoneLeft, g.bar.x + 288.0f);
  EXPECT_FLOAT_EQ(g.bar.x + g.bar.w - g.zoneLeft, 72.0f);
  EXPECT_TRUE(g.edgeLine);
  // Pointer and button centred on the zone.
  EXPECT_FLOAT_EQ(g.pointerRect.x + g.pointerRect.w / 2.0f, g.bar.x + 324.0f);
  EXPECT_FLOAT_EQ(g.buttonRect.x + g.buttonRect.w / 2.0f, g.bar.x + 324.0f);
  // The pip and icon follow the hook timer: a quarter of 360.
  EXPECT_FLOAT_EQ(g.pipRect.x, 735.0f + 54.0f + 90.0f);
  EXPECT_FLOAT_EQ(g.iconRect.x, 735.0f + 24.0f + 90.0f);
}

TEST_F(FishingGaugeTest, AfterAHookThePipAndIconStayAndOnlyTheFlashPulses) {
  Bitten(0.5f);
  c.bite.done = 1;
  c.result = kFishingHooked;
  step.flash = 15;
  const FishingGaugeLayout first = LayoutFishingGauge(c, step);
  EXPECT_FLOAT_EQ(first.iconScale, 1.0f);
  step.flash = 8;
  // The hold timer moves on while the hook timer stays, and the marks may follow only the latter:
  // half of 360 is 180 in both layouts.
  step.holdTimer = 0.3f;
  const FishingGaugeLayout peak = LayoutFishingGauge(c, step);
  EXPECT_FLOAT_EQ(peak.iconScale, 1.3f);
  EXPECT_FLOAT_EQ(peak.pipRect.x, first.pipRect.x);
  EXPECT_FLOAT_EQ(peak.iconRect.x, first.iconRect.x);
  EXPECT_FLOAT_EQ(peak.pipRect.x, 735.0f + 54.0f + 180.0f);
  step.flash = 0;
  EXPECT_FLOAT_EQ(LayoutFishingGauge(c, step).iconScale, 1.0f);
}

TEST_F(FishingGaugeTest, AnEarlyPullKeepsTheEmptyBar) {
  c.bite.done = 1;
  c.result = kFishingEarly;
  // Even with the lead-in under way, the missing bite keeps the gauge unfilled.
  step.leadIn = 3;
  const FishingGaugeLayout g = LayoutFishingGauge(c, step);
  EXPECT_TRUE(g.panel);
  EXPECT_FALSE(g.filled);
  EXPECT_FALSE(g.edgeLine);
  step.recordIndex = 1;
  EXPECT_FALSE(LayoutFishingGauge(c, step).panel);
}

TEST_F(FishingGaugeTest, TheMarksSlideInOverTheLeadIn) {
  EXPECT_FALSE(LayoutFishingGauge(c, step).pip);
  step.leadIn = 1;
  const FishingGaugeLayout start = LayoutFishingGauge(c, step);
  ASSERT_TRUE(start.pip);
  // One of seven updates has passed, so 6/7 of the 50 units remain: the pip is still about 42.9
  // too low and the pointer as much too high.
  EXPECT_FLOAT_EQ(start.pipRect.y, 810.0f + 51.0f + 50.0f * 6.0f / 7.0f);
  EXPECT_FLOAT_EQ(start.pointerRect.y, 810.0f - 6.0f - 50.0f * 6.0f / 7.0f);
  step.leadIn = kFishingLeadInUpdates;
  const FishingGaugeLayout placed = LayoutFishingGauge(c, step);
  EXPECT_FLOAT_EQ(placed.pipRect.y, 810.0f + 51.0f);
  EXPECT_FLOAT_EQ(placed.iconRect.y, 810.0f + 63.0f);
  EXPECT_FLOAT_EQ(placed.buttonRect.y, 810.0f);
}

TEST_F(FishingGaugeTest, AMissShowsTheMissIconThenDriftsAndFades) {
  Bitten(1.0f);
  c.bite.done = 1;
  // Below half of the 1.0 s hold, so the miss icon still stands at the end of the bar. The result
  // is left at its default, which is a miss.
  step.holdTimer = 0.4f;
  FishingGaugeLayout g = LayoutFishingGauge(c, step);
  EXPECT_EQ(g.iconSprite, 2u);
  EXPECT_FLOAT_EQ(g.iconRect.x, 735.0f + 384.0f);
  EXPECT_FLOAT_EQ(g.pipRect.x, 735.0f + 414.0f);
  EXPECT_FALSE(g.edgeLine);
  EXPECT_TRUE(g.emptyOver);
  step.holdTimer = 0.75f;
  g = LayoutFishingGauge(c, step);
  EXPECT_EQ(g.iconSprite, 0u);
  // A quarter of the 144 unit drift is 36. The alpha of 0.75 x 255 = 191.25 is cut, not rounded,
  // to 191.
  EXPECT_FLOAT_EQ(g.iconRect.x, 735.0f + 384.0f + 36.0f);
  EXPECT_EQ(g.iconAlpha, 191);
}

TEST_F(FishingGaugeTest, TheSignFloatsThenTheExclamationRisesWhileFadingIn) {
  FishingBiteSign s = LayoutFishingBiteSign(c, step, 0.0f, 0.0f, 0.5f);
  ASSERT_TRUE(s.visible);
  EXPECT_EQ(s.sprite, kFishingFloatSprite);
  EXPECT_FLOAT_EQ(s.x, 960.0f);
  EXPECT_FLOAT_EQ(s.y, 540.0f);
  // Behind the camera, or past the far plane: no sign.
  EXPECT_FALSE(LayoutFishingBiteSign(c, step, 0.0f, 0.0f, -0.2f).visible);
  EXPECT_FALSE(LayoutFishingBiteSign(c, step, 0.0f, 0.0f, 1.5f).visible);

  Bitten(0.0f);
  struct Case {
    f32 fade;
    f32 rise;
    u8 alpha;
  };
  // The sign starts 50 above the projected point and comes down to it: at 0.3375, three quarters
  // of the way, 12.5 are left. The alpha is full from halfway on.
  for (const Case& k : {Case{0.0f, 50.0f, 0}, Case{0.225f, 25.0f, 255}, Case{0.3375f, 12.5f, 255}}) {
    step.exclamationFade = k.fade;
    s = LayoutFishingBiteSign(c, step, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(s.visible) << k.fade;
    EXPECT_EQ(s.sprite, kFishingExclamationSprite);
    EXPECT_FLOAT_EQ(s.x, 1440.0f);
    EXPECT_FLOAT_EQ(s.y, 270.0f - k.rise) << k.fade;
    EXPECT_EQ(s.alpha, k.alpha) << k.fade;
  }
  step.exclamationFade = 0.1125f;
  // Half of the fade-in gives 127.5, cut to 127.
  EXPECT_EQ(LayoutFishingBiteSign(c, step, 0.5f, 0.5f, 0.5f).alpha, 127);
  // The end of the fade is exclusive, so at exactly 0.45 the sign is already gone.
  step.exclamationFade = 0.45f;
  EXPECT_FALSE(LayoutFishingBiteSign(c, step, 0.5f, 0.5f, 0.5f).visible);
}

// Without the sheets loaded only the untextured parts reach layer 2: the
// zone's clip and its edge line once the fish has bitten.
TEST_F(MiniGameTest, TheFishingGaugeDrawsOnLayer2WithoutItsSheets) {
  FishingGameHolder* holder = CreateFishingGame(&heap);
  ASSERT_NE(holder, nullptr);
  // The step is drawn straight from the holder without any update, and it reads its state through
  // the holder's context, so the changes below reach it.
  auto& step = *static_cast<CFishingBiteStep*>(holder->game.GetStep(2));
  holder->context.bite.window = 1.0f;
  auto layer2 = [&] { return DrawMiniGamePicture([&] { step.Draw2D(); step.Draw(); }).layers[2]; };
  // Before the bite the gauge consists of sprites alone, so without sheets nothing is counted.
  EXPECT_EQ(layer2(), 0u);
  holder->context.bite.bitten = 1;
  // The clip, its reset and the edge line need no sheet.
  EXPECT_GE(layer2(), 3u);
  step.recordIndex = 1;
  EXPECT_EQ(layer2(), 0u);
  DestroyMiniGameHolder(&heap, holder);
}

}  // namespace
}  // namespace talv::testing
