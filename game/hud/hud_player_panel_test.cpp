// The player status panel's timers and counters: KO milestones, the combo
// milestones, the level notices, the low-life band and the stock glint.
#include "game/hud/hud_player_panel.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "game/battle/state/battle_flags.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_test_support.h"
#include "game/hud/notice_strip.h"
#include "game/ui/menu/blink_pulse.h"

namespace {

SHudPlayerReadout* g_readout = nullptr;

class PlayerPanelTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    g_readout = &readout;
    test::UseHudFakes().rules.playerReadout = [](u32, SHudPlayerReadout* out) {
      *out = *g_readout;
      return true;
    };
    readout.maxLife = 1000;
    readout.life = 1000;
    readout.commandActive = true;
    sound.Take();
  }
  void TearDown() override {
    g_readout = nullptr;
    HudTest::TearDown();
  }
  // Steps until the pop timers let the next change through.
  void Settle(f32 seconds = 0.5f) {
    for (f32 t = 0.0f; t < seconds; t += 0.05f) panel.Update(0.05f);
  }
  // Steps in small steps until the shown combo count changes.
  void NextCombo() {
    const u32 before = panel.comboShown;
    for (int i = 0; i < 1000 && panel.comboShown == before; ++i) panel.Update(0.01f);
  }
  static std::vector<u32> Digits(const u32* d, u32 n) { return std::vector<u32>(d, d + n); }

  SHudPlayerReadout readout;
  CHudPlayerPanel panel{Hud()};
};

TEST_F(PlayerPanelTest, KoCountIsCappedAndSplitIntoDigits) {
  readout.koTally = 12345;
  panel.SetPlayer(1);
  EXPECT_EQ(panel.koShown, 9999u);
  EXPECT_EQ(Digits(panel.koDigits, 6), (std::vector<u32>{9, 9, 9, 9, 0, 0}));
  EXPECT_EQ(panel.pouchPlayer, 1u);
}

TEST_F(PlayerPanelTest, HundredsMilestoneShowsTheTruncatedCount) {
  readout.koTally = 290;
  panel.SetPlayer(0);
  readout.koTally = 347;
  panel.Update(0.01f);
  EXPECT_EQ(panel.koShown, 347u);
  EXPECT_EQ(panel.milestoneBig, 0u);
  EXPECT_FLOAT_EQ(panel.milestoneTimer, CHudPlayerPanel::kMilestoneTime);
  EXPECT_EQ(Digits(panel.milestoneDigits, 6), (std::vector<u32>{0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(Digits(panel.koOldDigits, 6), (std::vector<u32>{0, 9, 2, 0, 0, 0}));
  EXPECT_EQ(Digits(panel.koDigits, 6), (std::vector<u32>{7, 4, 3, 0, 0, 0}));
  EXPECT_FLOAT_EQ(panel.koPop, 0.2f);

  // While the pop runs the count waits; a change within the hundred starts
  // no milestone.
  readout.koTally = 350;
  panel.Update(0.1f);
  EXPECT_EQ(panel.koShown, 347u);
  Settle(1.0f);
  EXPECT_EQ(panel.koShown, 350u);
  EXPECT_LE(panel.milestoneTimer, 0.0f);
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(PlayerPanelTest, ReachingAThousandIsTheBigMilestoneWithItsSound) {
  readout.koTally = 999;
  panel.SetPlayer(0);
  readout.koTally = 1000;
  panel.Update(0.006f);
  EXPECT_EQ(panel.milestoneBig, 1u);
  EXPECT_FLOAT_EQ(panel.milestoneTimer, CHudPlayerPanel::kBigMilestoneTime);
  EXPECT_EQ(Digits(panel.milestoneDigits, 6), (std::vector<u32>{0, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(sound.Take().empty());
  panel.Update(0.006f);  // the 0.01 s delay is not over yet
  EXPECT_TRUE(sound.Take().empty());
  panel.Update(0.006f);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CHudPlayerPanel::kSeMilestone}));
  EXPECT_EQ(panel.milestoneSoundDelay, 0.0f);
}

TEST_F(PlayerPanelTest, MilestoneInProgressIsNotRestarted) {
  readout.koTally = 90;
  panel.SetPlayer(0);
  readout.koTally = 100;
  panel.Update(0.01f);
  const f32 first = panel.milestoneTimer;
  Settle(0.3f);  // past the pop, milestone still showing
  ASSERT_GT(panel.milestoneTimer, 0.0f);
  readout.koTally = 200;
  panel.Update(0.01f);
  EXPECT_EQ(panel.koShown, 200u);
  EXPECT_LT(panel.milestoneTimer, first);
  EXPECT_EQ(panel.milestoneDigits[2], 1u);
}

TEST_F(PlayerPanelTest, ComboJumpShowsEachMilestoneInTurnThenTheCount) {
  readout.comboCount = 90;
  panel.Update(0.01f);
  EXPECT_EQ(panel.comboShown, 90u);
  EXPECT_EQ(panel.comboPeriod, CHudPlayerPanel::kComboNoPulse);
  EXPECT_EQ(panel.comboGlow, 0.0f);

  struct Step {
    u32 shown;
    f32 period, glow;
    bool burst;
  };
  const Step steps[] = {{100, 1.5f, 64.0f, true}, {500, 0.833f, 96.0f, true}, {600, 0.833f, 96.0f, false}};
  readout.comboCount = 600;
  u32 old = 90;
  for (const Step& s : steps) {
    NextCombo();
    EXPECT_EQ(panel.comboShown, s.shown) << s.shown;
    EXPECT_FLOAT_EQ(panel.comboPeriod, s.period) << s.shown;
    EXPECT_FLOAT_EQ(panel.comboGlow, s.glow) << s.shown;
    if (s.burst)
      EXPECT_FLOAT_EQ(panel.comboBurst, 0.25f) << s.shown;
    else
      EXPECT_LE(panel.comboBurst, 0.0f) << s.shown;
    std::vector<u32> oldDigits(4), newDigits(4);
    CHudPlayerPanel::SplitDigits(old, oldDigits.data(), 4);
    CHudPlayerPanel::SplitDigits(s.shown, newDigits.data(), 4);
    EXPECT_EQ(Digits(panel.comboOldDigits, 4), oldDigits);
    EXPECT_EQ(Digits(panel.comboDigits, 4), newDigits);
    old = s.shown;
  }
  // Falling back below 100 ends the pulse.
  readout.comboCount = 3;
  Settle(0.6f);
  EXPECT_EQ(panel.comboShown, 3u);
  EXPECT_EQ(panel.comboPeriod, CHudPlayerPanel::kComboNoPulse);
}

TEST_F(PlayerPanelTest, ComboMilestoneStartsABurstThatHoldsTheNextCheck) {
  readout.comboCount = 150;
  panel.Update(0.01f);
  EXPECT_EQ(panel.comboShown, 100u);
  EXPECT_FLOAT_EQ(panel.comboBurst, 0.25f);
  EXPECT_FLOAT_EQ(panel.comboPop, 0.0833f);
  panel.Update(0.2f);  // burst and pop run down together
  EXPECT_NEAR(panel.comboBurst, 0.05f, 1e-6f);
  EXPECT_EQ(panel.comboShown, 100u);
  panel.Update(0.1f);  // burst ends; the pop is already over
  EXPECT_EQ(panel.comboShown, 100u);
  panel.Update(0.01f);
  EXPECT_EQ(panel.comboShown, 150u);
}

TEST_F(PlayerPanelTest, ComboPulseWrapsByItsPeriod) {
  readout.comboCount = 1200;
  panel.Update(0.01f);  // 100 crossing: period 1.5, the pulse starts next frame
  EXPECT_EQ(panel.comboPulse, 0.0f);
  panel.Update(1.0f);
  EXPECT_NEAR(panel.comboPulse, 0.5f, 1e-6f);
  panel.Update(0.6f);
  EXPECT_NEAR(panel.comboPulse, 1.4f, 1e-6f);
}

TEST_F(PlayerPanelTest, EventsSetTheirTimersAndSounds) {
  struct Case {
    u32 code;
    f32 CHudPlayerPanel::*timer;
    f32 value;
    bool sound;
  };
  const Case cases[] = {
      {0, &CHudPlayerPanel::noticeTimer, 2.0f, true},       {1, &CHudPlayerPanel::noticeTimer, 2.0f, true},
      {3, &CHudPlayerPanel::comboBurst, 0.25f, false},      {4, &CHudPlayerPanel::milestoneTimer, 0.8333f, false},
      {5, &CHudPlayerPanel::partnerLevelBadge, 1.1f, false}, {6, &CHudPlayerPanel::partnerGradeBadge, 1.1f, false},
  };
  for (const Case& c : cases) {
    CHudPlayerPanel p;
    p.ShowEvent(c.code);
    EXPECT_FLOAT_EQ(p.*c.timer, c.value) << c.code;
    EXPECT_EQ(sound.Take(), c.sound ? std::vector<u32>{8} : std::vector<u32>{}) << c.code;
  }
  CHudPlayerPanel p;
  p.ShowEvent(0);
  p.ShowEvent(1);
  EXPECT_EQ(p.levelNotice, 1u);
  EXPECT_EQ(p.gradeNotice, 1u);
  p.ShowEvent(2);
  p.ShowEvent(99);
  sound.Take();
  p.StartPartnerFlash();
  EXPECT_FLOAT_EQ(p.partnerFlash, 3.0f);
  EXPECT_FLOAT_EQ(p.partnerBlink, 0.13f);
  p.OnItemPickup();
  EXPECT_EQ(sound.Take(), (std::vector<u32>{32, 144}));
}

TEST_F(PlayerPanelTest, LevelNoticesEndTogetherAfterTwoSeconds) {
  panel.ShowEvent(0);
  panel.ShowEvent(1);
  for (int i = 0; i < 119; ++i) panel.Update(1.0f / 60.0f);
  EXPECT_EQ(panel.levelNotice, 1u);
  panel.Update(1.0f / 60.0f);
  panel.Update(1.0f / 60.0f);
  EXPECT_EQ(panel.levelNotice, 0u);
  EXPECT_EQ(panel.gradeNotice, 0u);
  EXPECT_EQ(panel.noticeTimer, -1.0f);
}

TEST_F(PlayerPanelTest, LowLifeBandRepeatsBelowAQuarterWhileTheCommandIsActive) {
  readout.life = 250;  // exactly a quarter: no band
  panel.Update(0.1f);
  EXPECT_LT(panel.lowLifeBand, 0.0f);
  readout.life = 249;
  panel.Update(0.1f);
  EXPECT_FLOAT_EQ(panel.lowLifeBand, 1.2f);
  panel.Update(1.0f);
  EXPECT_NEAR(panel.lowLifeBand, 0.2f, 1e-6f);
  panel.Update(0.3f);  // ran out: restarts at once
  EXPECT_FLOAT_EQ(panel.lowLifeBand, 1.2f);
  readout.commandActive = false;
  panel.Update(0.5f);
  EXPECT_FLOAT_EQ(panel.lowLifeBand, 1.2f);
}

TEST_F(PlayerPanelTest, StockGlintSweepsThenPauses) {
  panel.glintCount = 2;  // sweep length (2 + 1) x 0.13 = 0.39 s
  readout.stockValue = 1000;
  panel.Update(0.2f);
  EXPECT_FLOAT_EQ(panel.glintTime, 0.2f);
  panel.Update(0.2f);
  EXPECT_EQ(panel.glintTime, 0.0f);
  EXPECT_NEAR(panel.glintPause, 0.0f, 1e-6f);  // set to 0.2, ran down in the same frame
  readout.hudHidden = true;
  panel.Update(0.1f);
  EXPECT_EQ(panel.glintTime, 0.0f);
  readout.hudHidden = false;
  readout.stockValue = 999;
  panel.Update(0.1f);
  EXPECT_EQ(panel.glintTime, 0.0f);
}

TEST_F(PlayerPanelTest, LampsAwakenFadeAndSawtooth) {
  const struct {
    i32 special;
    u32 mask;
  } lamps[] = {{0, 0}, {199, 0}, {200, 1}, {599, 3}, {1000, 31}, {5000, 31}, {-400, 0}};
  for (const auto& l : lamps) EXPECT_EQ(CHudPlayerPanel::LitLamps(l.special), l.mask) << l.special;

  readout.specialValue = 450;
  panel.Update(0.1f);
  EXPECT_EQ(panel.litLamps, 3u);
  EXPECT_NEAR(panel.sawtooth, 0.9f, 1e-6f);

  readout.awakened = true;
  panel.Update(0.1f);
  EXPECT_EQ(panel.litLamps, 0u);
  EXPECT_NEAR(panel.awakenFade, 0.15f, 1e-6f);  // set to 0.25 and run down in the same frame
  panel.Update(0.3f);
  EXPECT_EQ(panel.awakenFade, -1.0f);
  panel.Update(0.1f);  // stays done for the battle
  EXPECT_EQ(panel.awakenFade, -1.0f);
}

TEST_F(PlayerPanelTest, DecidedBattleFreezesThePanel) {
  readout.decided = true;
  readout.koTally = 500;
  panel.ShowEvent(0);
  panel.Update(1.0f);
  EXPECT_EQ(panel.clock, 0.0f);
  EXPECT_EQ(panel.koShown, 0u);
  EXPECT_FLOAT_EQ(panel.noticeTimer, 2.0f);
}

TEST_F(PlayerPanelTest, ResetStartsTheBlinkPulseAndPlacementCopiesThePouchOrigin) {
  g_BlinkPulse.Stop();
  panel.clock = 5.0f;
  panel.ResetForBattle();
  EXPECT_EQ(panel.clock, 0.0f);
  EXPECT_EQ(g_BlinkPulse.running, 1u);
  EXPECT_EQ(g_BlinkPulse.phaseTime, 0.0f);
  g_BlinkPulse.Stop();
  const f32 rect[4] = {96, 828, 510, 1026};
  panel.SetPlacement(rect);
  EXPECT_EQ(std::vector<f32>(panel.pouchOrigin, panel.pouchOrigin + 4), std::vector<f32>(rect, rect + 4));
}

TEST_F(PlayerPanelTest, WithoutAReadoutTheCountersKeepWhatTheyShow) {
  readout.koTally = 42;
  readout.comboCount = 7;
  panel.SetPlayer(0);
  panel.Update(0.01f);
  test::UseHudFakes().rules.playerReadout = nullptr;
  Settle(1.0f);
  panel.ResetPartnerFlash();
  EXPECT_EQ(panel.koShown, 42u);
  EXPECT_EQ(panel.comboShown, 7u);
}

// ---- drawing

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

class PlayerPanelDrawTest : public PlayerPanelTest {
 protected:
  template <class F>
  Quads Draw(F f) {
    NewFrame();
    return Capture(f);
  }
  static long CountAt(const Quads& q, f32 l, f32 t, f32 r, f32 b, f32 tol = 0.01f) {
    return std::count_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
      return std::fabs(c.Left() - l) < tol && std::fabs(c.Top() - t) < tol && std::fabs(c.Right() - r) < tol &&
             std::fabs(c.Bottom() - b) < tol;
    });
  }
};

TEST_F(PlayerPanelDrawTest, KoCountOfZeroShowsOneDigitBesideTheLabel) {
  const Quads q = Draw([&] { panel.DrawKoCounter(); });
  ASSERT_EQ(q.size(), 4u);  // label and digit, each plain and additive
  EXPECT_EQ(CountAt(q, 1458 + 330, 936 + 24, 1458 + 402, 936 + 96), 2);
  EXPECT_EQ(CountAt(q, 1728, 936, 1800, 1032), 2);
}

TEST_F(PlayerPanelDrawTest, KoPopMovesOnlyTheChangedDigit) {
  readout.koTally = 347;
  panel.SetPlayer(0);
  readout.koTally = 348;
  panel.Update(0.01f);
  panel.koPop = 0.05f;  // 0.15 s into the pop: p = 0.4, flash q = 0.9
  const Quads q = Draw([&] { panel.DrawKoCounter(); });
  // Hundreds and tens plain, twice each.
  EXPECT_EQ(CountAt(q, 1728 - 108, 936, 1800 - 108, 1032), 2);
  EXPECT_EQ(CountAt(q, 1728 - 54, 936, 1800 - 54, 1032), 2);
  EXPECT_EQ(CountAt(q, 1728, 936, 1800, 1032), 0);
  // The ones digit scaled by 1.9 about its centre and moved 24 px down-right.
  EXPECT_EQ(CountAt(q, 1719.6f, 916.8f, 1856.4f, 1099.2f, 0.1f), 2);
  // Its flash in pop frame 0, scaled by 1.02 and moved (-6, 6).
  EXPECT_EQ(CountAt(q, 1669.0f, 941.0f, 1767.0f, 1039.0f, 0.1f), 1);
  EXPECT_EQ(q.size(), 2u + 4u + 2u + 1u);

  // Before the new digit shows, the old one stands in its place.
  panel.koPop = 0.15f;
  EXPECT_EQ(CountAt(Draw([&] { panel.DrawKoCounter(); }), 1728, 936, 1800, 1032), 2);
}

TEST_F(PlayerPanelDrawTest, LowLifeBandPulsesOverTheWholeScreen) {
  const struct {
    f32 t, alpha;
  } cases[] = {{1.3f, 0},   {1.2f, 0},   {1.05f, 127.5f}, {0.9f, 255}, {0.75f, 255},
               {0.6f, 255}, {0.45f, 127.5f}, {0.3f, 0},      {0.29f, 0},  {-1.0f, 0}};
  for (const auto& c : cases) EXPECT_NEAR(CHudPlayerPanel::GetLowLifeBandAlpha(c.t), c.alpha, 0.01f) << c.t;

  panel.lowLifeBand = 0.75f;
  const Quads q = Draw([&] { panel.DrawLowLifeBand(); });
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(CountAt(q, 0, 0, 1920, 1080), 1);
  for (const f32 t : {0.1f, -1.0f}) {
    panel.lowLifeBand = t;
    EXPECT_TRUE(Draw([&] { panel.DrawLowLifeBand(); }).empty()) << t;
  }
}

TEST_F(PlayerPanelDrawTest, LevelNoticeRisesAndWinsOverTheGradeNotice) {
  const SUiSpriteRecord* s115 = HudSprite(Hud(), kHudSheetId, 115);
  ASSERT_NE(s115, nullptr);
  const f32 w115 = GetSpriteRect(*s115).w;
  panel.ShowEvent(1);
  panel.ShowEvent(0);
  Quads q = Draw([&] { panel.DrawLevelNotices(); });
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Left(), 150.0f);
  EXPECT_EQ(q[0].Top(), 485.0f);
  EXPECT_EQ(q[0].Width(), w115);
  EXPECT_EQ(q[1].Left(), 150.0f + w115);
  panel.noticeTimer = 1.0f;  // risen all the way
  q = Draw([&] { panel.DrawLevelNotices(); });
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Top(), 395.0f);

  panel.levelNotice = 0;  // the grade notice: its own sprite, then 115
  panel.noticeTimer = 2.0f;
  q = Draw([&] { panel.DrawLevelNotices(); });
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Top(), 500.0f);
  EXPECT_EQ(q[1].Width(), w115);
  panel.gradeNotice = 0;
  EXPECT_TRUE(Draw([&] { panel.DrawLevelNotices(); }).empty());
}

TEST_F(PlayerPanelDrawTest, ComboCounterHidesBelowTenHitsAndPopsChangedDigits) {
  const f32 ones[4] = {90 + 144, 480, 90 + 204, 480 + 80};
  readout.comboDisplay = 1.0f;
  readout.comboCount = 9;
  panel.Update(0.01f);
  EXPECT_TRUE(Draw([&] { panel.DrawComboPulse(); }).empty());
  readout.comboDisplay = 0.0f;
  panel.comboShown = 12;
  CHudPlayerPanel::SplitDigits(12, panel.comboDigits, 4);
  panel.Update(0.01f);
  panel.comboPop = 0.0f;
  EXPECT_TRUE(Draw([&] { panel.DrawComboPulse(); }).empty());

  readout.comboDisplay = 1.0f;
  readout.comboCount = 13;
  panel.Update(0.01f);
  ASSERT_EQ(panel.comboShown, 13u);
  // As the pop starts the changed digit is still transparent.
  Quads q = Draw([&] { panel.DrawComboPulse(); });
  EXPECT_EQ(q.size(), 3u);
  panel.comboPop = 0.0f;
  q = Draw([&] { panel.DrawComboPulse(); });
  ASSERT_EQ(q.size(), 4u);  // label twice, two digits
  EXPECT_EQ(CountAt(q, 90 + 192, 480 + 24, 90 + 336, 480 + 84), 2);
  EXPECT_EQ(CountAt(q, ones[0] - 48, ones[1], ones[2] - 48, ones[3]), 1);
  // Half way through the pop the changed ones digit is 10 px high.
  panel.comboPop = 0.0833f / 2;
  q = Draw([&] { panel.DrawComboPulse(); });
  EXPECT_EQ(CountAt(q, ones[0], ones[1] - 10, ones[2], ones[3] - 10), 1);
  EXPECT_EQ(CountAt(q, ones[0] - 48, ones[1], ones[2] - 48, ones[3]), 1);
}

TEST_F(PlayerPanelDrawTest, ComboPulseSwellsAndTheBurstZoomsTheAdditiveCopy) {
  readout.comboDisplay = 1.0f;
  readout.comboCount = 150;
  panel.Update(0.01f);  // the 100 milestone: period 1.5, burst 0.25
  ASSERT_EQ(panel.comboShown, 100u);
  panel.comboPop = 0.0f;
  panel.comboPulse = 0.75f;  // the top of the pulse: scale 1.07
  const f32 label[4] = {90 + 192, 480 + 24, 90 + 336, 480 + 84};
  const f32 cx = (label[0] + label[2]) / 2, cy = (label[1] + label[3]) / 2;
  const f32 hw = (label[2] - label[0]) / 2, hh = (label[3] - label[1]) / 2;
  // The burst at 0.25 s: the additive copy at scale 1.
  Quads q = Draw([&] { panel.DrawComboPulse(); });
  EXPECT_EQ(CountAt(q, cx - hw * 1.07f, cy - hh * 1.07f, cx + hw * 1.07f, cy + hh * 1.07f, 0.05f), 2);
  EXPECT_EQ(CountAt(q, label[0], label[1], label[2], label[3], 0.05f), 2);
  // Without the burst the additive copy swells with the counter.
  panel.comboBurst = 0.0f;
  q = Draw([&] { panel.DrawComboPulse(); });
  EXPECT_EQ(CountAt(q, cx - hw * 1.07f, cy - hh * 1.07f, cx + hw * 1.07f, cy + hh * 1.07f, 0.05f), 4);
}

TEST_F(PlayerPanelDrawTest, KoMilestonesMoveBetweenTheirKeyFrames) {
  // 300: three digits of kind 0, half way from B to C, each plain and additive.
  panel.milestoneDigits[2] = 3;
  panel.milestoneTimer = CHudPlayerPanel::kMilestoneTime - (0.1667f + 0.25f);
  Quads q = Draw([&] { panel.DrawKoMilestone(kHudLayerMain); });
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(CountAt(q, 1018.5f, 390.5f, 1018.5f + 237, 390.5f + 298.5f, 0.05f), 2);
  EXPECT_EQ(CountAt(q, 664.5f, 390.5f, 664.5f + 237, 390.5f + 298.5f, 0.05f), 2);
  // At its start the number is still transparent.
  panel.milestoneTimer = CHudPlayerPanel::kMilestoneTime;
  EXPECT_TRUE(Draw([&] { panel.DrawKoMilestone(kHudLayerMain); }).empty());

  // 1,000: four digits, once each.
  panel.milestoneBig = 1;
  panel.milestoneDigits[2] = 0;
  panel.milestoneDigits[3] = 1;
  panel.milestoneTimer = CHudPlayerPanel::kBigMilestoneTime - (0.3333f + 0.5f);
  q = Draw([&] { panel.DrawKoMilestone(kHudLayerMain); });
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(CountAt(q, 1134.5f, 296, 1134.5f + 294, 296 + 391.5f, 0.05f), 1);
  EXPECT_EQ(CountAt(q, 450, 296, 450 + 294, 296 + 391.5f, 0.05f), 1);
  panel.milestoneTimer = 0.0f;
  EXPECT_TRUE(Draw([&] { panel.DrawKoMilestone(kHudLayerMain); }).empty());
}

// The widths of the clip rectangles the draws ran under, in order, each once.
std::vector<i32> ClipWidths(const std::vector<talv::testing::S_CAPTURED_DRAW>& draws) {
  std::vector<i32> out;
  i32 lastLeft = -1, lastRight = -1;
  for (const auto& d : draws) {
    if (!d.scissorEnable || d.quads.empty()) continue;
    const i32 w = d.scissor.right - d.scissor.left;
    if (w >= 1920 || (d.scissor.left == lastLeft && d.scissor.right == lastRight)) continue;
    lastLeft = d.scissor.left;
    lastRight = d.scissor.right;
    out.push_back(w);
  }
  return out;
}

TEST_F(PlayerPanelDrawTest, LifeGaugeClipsTheGhostThenTheFill) {
  const struct {
    i32 maxLife, life, ghost;
    std::vector<i32> clips;
  } cases[] = {
      {1000, 1, 500, {126, 4}},     // the minimum fill of 0.016
      {1000, 600, 600, {151}},      // no ghost beyond the fill
      {1000, 0, 0, {}},             // empty
      {1000, 1000, 1000, {252}},    // full
      {0, 10, 10, {}},              // no maximum: no bar, no division
  };
  for (const auto& c : cases) {
    NewFrame();
    BeginCapture();
    panel.DrawLifeGauge(96, 828, c.maxLife, c.life, c.ghost, 0, false);
    Draw2DFlushLayers(device);
    EXPECT_EQ(ClipWidths(EndCapture()), c.clips) << c.maxLife << " " << c.life;
  }
  const struct {
    i32 life;
    u32 state;
  } states[] = {{249, 2}, {250, 1}, {499, 1}, {500, 0}, {1000, 0}};
  for (const auto& s : states) EXPECT_EQ(CHudPlayerPanel::LifeColourState(1000, s.life), s.state) << s.life;
  // The flash adds an additive copy of the fill.
  panel.sawtooth = 0.25f;
  const Quads plain = Draw([&] { panel.DrawLifeGauge(96, 828, 1000, 500, 500, 1, false); });
  const Quads flash = Draw([&] { panel.DrawLifeGauge(96, 828, 1000, 500, 500, 1, true); });
  EXPECT_GT(flash.size(), plain.size());
}

TEST_F(PlayerPanelDrawTest, StockGaugeFillsSegmentsAndSweepsTheGlint) {
  const struct {
    i32 max;
    u32 segments;
  } counts[] = {{0, 1}, {999, 1}, {1000, 1}, {2000, 2}, {3000, 3}, {9000, 3}};
  for (const auto& c : counts) EXPECT_EQ(CHudPlayerPanel::StockSegments(c.max), c.segments) << c.max;

  NewFrame();
  BeginCapture();
  panel.DrawStockGauge(96, 828, 3000, 2500);
  Draw2DFlushLayers(device);
  EXPECT_EQ(ClipWidths(EndCapture()), (std::vector<i32>{84, 84, 42}));
  EXPECT_EQ(panel.glintCount, 2u);

  // Slot 1 of the sweep: segment 1's glint, twice.
  panel.glintTime = 0.14f;
  Quads q = Draw([&] { panel.DrawStockGauge(96, 828, 3000, 2500); });
  EXPECT_EQ(CountAt(q, 96 + 222, 828 + 138, 96 + 342, 828 + 174), 2);
  EXPECT_EQ(CountAt(q, 96 + 132, 828 + 132, 96 + 264, 828 + 180), 0);
  // The slot after the last full segment: the closing glint, only when all are full.
  panel.glintTime = 0.40f;
  q = Draw([&] { panel.DrawStockGauge(96, 828, 3000, 3000); });
  EXPECT_EQ(CountAt(q, 96 + 408, 828 + 144, 96 + 492, 828 + 168), 2);
  EXPECT_EQ(panel.glintCount, 3u);
  panel.glintTime = 0.27f;
  q = Draw([&] { panel.DrawStockGauge(96, 828, 3000, 2500); });
  EXPECT_EQ(CountAt(q, 96 + 312, 828 + 132, 96 + 432, 828 + 180), 0);  // segment 2 is not full
  // No glint during the pause.
  panel.glintTime = 0.14f;
  panel.glintPause = 0.1f;
  q = Draw([&] { panel.DrawStockGauge(96, 828, 3000, 2500); });
  EXPECT_EQ(CountAt(q, 96 + 222, 828 + 138, 96 + 342, 828 + 174), 0);
}

TEST_F(PlayerPanelDrawTest, PanelDrawShowsTheGaugesOnlyWithAnActiveCommand) {
  const f32 block[4] = {96, 828, 510, 1026};
  panel.SetPlacement(block);
  readout.stockMax = 1000;
  readout.stockValue = 500;
  panel.Update(0.01f);
  const Quads withCommand = Draw([&] { panel.Draw(kHudLayerMain); });
  // The life frame at rect 12 of the block.
  EXPECT_GT(std::count_if(withCommand.begin(), withCommand.end(),
                          [](const S_CAPTURED_QUAD& c) { return c.Left() == 96 + 150 && c.Top() == 828 + 120; }),
            0);
  // The portrait frame (rect 0) and the special cap (rect 2); no portrait for person 69.
  EXPECT_EQ(CountAt(withCommand, 96 + 6, 828, 96 + 186, 828 + 192), 1);
  EXPECT_EQ(CountAt(withCommand, 96, 828 + 126, 96 + 156, 828 + 198), 1);
  // Awakened: the cap fades with the awakened fade and is gone once it ends.
  readout.awakened = true;
  panel.Update(0.01f);
  EXPECT_EQ(CountAt(Draw([&] { panel.Draw(kHudLayerMain); }), 96, 828 + 126, 96 + 156, 828 + 198), 1);
  panel.Update(0.5f);
  EXPECT_EQ(CountAt(Draw([&] { panel.Draw(kHudLayerMain); }), 96, 828 + 126, 96 + 156, 828 + 198), 0);
  readout.awakened = false;
  readout.commandActive = false;
  panel.Update(0.01f);
  const Quads without = Draw([&] { panel.Draw(kHudLayerMain); });
  EXPECT_EQ(without.size(), 4u);  // the KO counter alone: label and 0, each twice
}

// A player's portrait comes from its sheet (8627 + the portrait index) in
// the HUD group, where the battle's HUD list loads it.
TEST_F(PlayerPanelDrawTest, ThePortraitIsDrawnFromTheSheetTheHudGroupHolds) {
  const f32 block[4] = {96, 828, 510, 1026};
  panel.SetPlacement(block);
  readout.person = 5;
  readout.portraitIndex = 2;
  panel.Update(0.01f);
  EXPECT_EQ(CountAt(Draw([&] { panel.Draw(kHudLayerMain); }), 96 + 12, 828 - 36, 96 + 192, 828 + 180), 0)
      << "neither the group nor the image bank holds it";
  CUiResourceGroup& hud = g_UiResourceGroups[talv::testing::kHudGroup];
  hud.Unload();
  files.Set(8629, talv::fixtures::WriteSheetFile(1, true));
  files.Set(8698, talv::fixtures::WriteSheetFile(1, true));  // of the range after the portraits
  S_UI_GROUP_FILE f[3];
  f[0].fileId = kHudSheetId;
  f[0].spriteCount = 167;
  f[1].fileId = 8629;
  f[2].fileId = 8698;
  f[1].spriteCount = f[2].spriteCount = 1;
  f[0].compressed = f[1].compressed = f[2].compressed = 1;
  ASSERT_TRUE(hud.Load(f, 3, nullptr));
  ASSERT_TRUE(hud.Poll());
  EXPECT_EQ(CountAt(Draw([&] { panel.Draw(kHudLayerMain); }), 96 + 12, 828 - 36, 96 + 192, 828 + 180), 1);
  // A portrait index past the 69 sheets names a sheet of another range.
  readout.portraitIndex = 69 + 2;
  panel.Update(0.01f);
  EXPECT_EQ(CountAt(Draw([&] { panel.Draw(kHudLayerMain); }), 96 + 12, 828 - 36, 96 + 192, 828 + 180), 0);
}

TEST_F(PlayerPanelDrawTest, PartnerFlashSweepsItsLampsAndBadgesRiseAsTheyFade) {
  const f32 c[4] = {366, 696, 456, 768};
  panel.SetRectC(c);
  panel.StartPartnerFlash();
  panel.partnerBlink = 0.0f;  // the step ran out: the sweep moves on
  Quads q = Draw([&] { panel.DrawPartnerFlash(); });
  EXPECT_EQ(panel.partnerBlinkStep, 1u);
  EXPECT_FLOAT_EQ(panel.partnerBlink, 0.13f);
  EXPECT_EQ(CountAt(q, 366, 696, 426, 756), 1);
  EXPECT_EQ(CountAt(q, 360, 690, 432, 762), 1);
  for (u32 i = 0; i < 4; ++i) {
    panel.partnerBlink = -0.01f;
    (void)Draw([&] { panel.DrawPartnerFlash(); });
  }
  EXPECT_EQ(panel.partnerBlinkStep, 0u);  // 0-4, then back to 0
  panel.partnerFlash = 0.0f;
  EXPECT_TRUE(Draw([&] { panel.DrawPartnerFlash(); }).empty());

  const struct {
    f32 remaining, alpha;
  } alphas[] = {{1.1f, 0}, {0.95f, 127.5f}, {0.8f, 255}, {0.5f, 255}, {0.15f, 127.5f}, {0.0f, 0}};
  for (const auto& a : alphas) EXPECT_NEAR(CHudPlayerPanel::BadgeAlpha(a.remaining), a.alpha, 0.01f) << a.remaining;
  panel.ShowEvent(5);
  panel.partnerLevelBadge = 0.5f;  // full alpha: lifted 25.5 px
  panel.partnerGradeBadge = 0.0f;
  q = Draw([&] { panel.DrawPartnerBadges(); });
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(CountAt(q, 168, 654 - 25.5f, 444, 714 - 25.5f), 1);
}


// Effects with distinct handles whose starts can be refused.
class CLampEffects : public IHudEffects {
 public:
  struct SStart {
    u32 effect, layer;
    f32 x, y, depth, scale;
  };
  void PlayAtOrigin(u32 effect, SHudEffect* out) override {
    origin.push_back(effect);
    Start(effect, out);
  }
  void PlayOnScreen(u32 effect, u32 layer, const f32 screen[3], f32 scale, SHudEffect* out) override {
    starts.push_back({effect, layer, screen[0], screen[1], screen[2], scale});
    Start(effect, out);
  }
  bool IsAlive(const SHudEffect& e) override { return live.count(e.serial) != 0; }
  void Release(const SHudEffect& e) override {
    released.push_back(e.serial);
    live.erase(e.serial);
  }
  void StopEmitters(const SHudEffect& e) override {
    if (live.count(e.serial)) stopped.push_back(e.serial);
  }
  bool refuse = false;
  u32 next = 1;
  std::set<u32> live;
  std::vector<SStart> starts;
  std::vector<u32> origin, released, stopped;

 private:
  void Start(u32 effect, SHudEffect* out) {
    *out = SHudEffect{};
    if (refuse) return;
    *out = SHudEffect{effect, next, 0};
    live.insert(next++);
  }
};

// Force n stands at forcePos[n]; cell (x, z) of the 32 x 32 grid holds point cell[z][x].
class CCellMap : public test::HudMapDataDefaults {
 public:
  bool GetForcePosition(u32 force, f32* x, f32* z) override {
    if (force >= 2) return false;
    *x = forcePos[force][0];
    *z = forcePos[force][1];
    return true;
  }
  u32 GetCellPoint(u32 x, u32 y) override { return x == 2 && y == 1 ? 5u : kHudNoPoint; }
  f32 forcePos[2][2] = {{12000.0f, 7000.0f}, {0.0f, 0.0f}};
};

class PlayerPanelEffectTest : public PlayerPanelTest {
 protected:
  void SetUp() override {
    PlayerPanelTest::SetUp();
    if (HasFatalFailure()) return;
    g_HudServices.effects = &fx;
    g_HudServices.mapData = &cells;
    const f32 block[4] = {96, 828, 510, 1026};
    panel.SetPlacement(block);
  }
  CLampEffects fx;
  CCellMap cells;
};

TEST_F(PlayerPanelEffectTest, LampEffectsStartOnTheLitLampsAndARefusedStartIsRetried) {
  readout.specialValue = 450;  // lamps 0 and 1
  fx.refuse = true;
  panel.Update(0.1f);
  EXPECT_EQ(panel.lampMask, 0u);  // waits for live effects
  EXPECT_GE(fx.starts.size(), 2u);

  fx.refuse = false;
  fx.starts.clear();
  panel.Update(0.1f);
  EXPECT_EQ(panel.lampMask, 3u);
  ASSERT_EQ(fx.starts.size(), 2u);
  for (u32 k = 0; k < 2; ++k) {
    const auto& st = fx.starts[k];
    EXPECT_EQ(st.effect, 1254u);
    EXPECT_EQ(st.layer, 3u);
    EXPECT_FLOAT_EQ(st.x, 96 + 42 + 24.0f * static_cast<f32>(k));
    EXPECT_FLOAT_EQ(st.y, 828 + 156);
    EXPECT_FLOAT_EQ(st.depth, 675);
    EXPECT_FLOAT_EQ(st.scale, 0.75f);
  }
  panel.Update(0.1f);  // running effects are kept
  EXPECT_EQ(fx.starts.size(), 2u);

  // Lamp 1 goes out: its emitters stop, the record follows.
  readout.specialValue = 250;
  panel.Update(0.1f);
  EXPECT_EQ(panel.lampMask, 1u);
  EXPECT_FALSE(fx.stopped.empty());
  EXPECT_EQ(fx.stopped.back(), panel.lampEffects[1].serial);

  // Hidden: everything stops and nothing counts as lit.
  readout.hudHidden = true;
  panel.Update(0.1f);
  EXPECT_EQ(panel.lampMask, 0u);
}

TEST_F(PlayerPanelEffectTest, ChargeChangeAndReleaseDropTheLampEffects) {
  readout.specialValue = 450;
  panel.Update(0.1f);
  ASSERT_EQ(panel.lampMask, 3u);
  const u32 first = panel.lampEffects[0].serial, second = panel.lampEffects[1].serial;

  readout.chargeCount = 2;
  panel.Update(0.1f);
  EXPECT_EQ(panel.chargeShown, 2u);
  EXPECT_EQ(fx.released, (std::vector<u32>{first, second}));
  EXPECT_TRUE(fx.live.empty());
  panel.Update(0.1f);  // rebuilt on the next frame
  EXPECT_EQ(fx.live.size(), 2u);

  panel.ReleaseLampEffects();
  EXPECT_EQ(panel.lampMask, 0u);
  EXPECT_EQ(panel.chargeShown, 0u);
  EXPECT_TRUE(fx.live.empty());

  // The decided battle releases every effect, the capture effect too.
  panel.Update(0.1f);
  ASSERT_TRUE(panel.PlayCaptureEffect(5));
  readout.decided = true;
  panel.Update(0.1f);
  EXPECT_TRUE(fx.live.empty());
}

TEST_F(PlayerPanelEffectTest, CaptureEffectPlaysOnlyForThePointUnderThePlayer) {
  EXPECT_EQ(panel.GetStagePointUnderPlayer(), 5u);  // (12000, 7000) is cell (2, 1)
  EXPECT_FALSE(panel.PlayCaptureEffect(4));
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_TRUE(panel.PlayCaptureEffect(5));
  EXPECT_EQ(fx.origin, (std::vector<u32>{1261}));
  EXPECT_EQ(sound.Take(), (std::vector<u32>{37}));
  EXPECT_TRUE(fx.IsAlive(panel.captureEffect));
  panel.StopCaptureEffect();
  EXPECT_TRUE(fx.live.empty());

  const struct {
    f32 x, z;
  } cases[] = {{-1.0f, 7000.0f}, {12000.0f, -0.5f}, {4999.0f, 7000.0f}, {1e30f, 7000.0f}};
  for (const auto& c : cases) {
    cells.forcePos[0][0] = c.x;
    cells.forcePos[0][1] = c.z;
    EXPECT_EQ(panel.GetStagePointUnderPlayer(), kHudNoPoint) << c.x << " " << c.z;
  }
  readout.force = 3;  // no such force
  EXPECT_EQ(panel.GetStagePointUnderPlayer(), kHudNoPoint);
}

TEST_F(PlayerPanelEffectTest, StagePointNoticeTriesPanelZeroThenPanelOneInSplitView) {
  talv::testing::CFakeHudMap map;
  g_HudServices.battleMap = &map;
  // Panel 0's player stands off the point; panel 1's on it.
  cells.forcePos[0][0] = 0.0f;
  cells.forcePos[1][0] = 12000.0f;
  cells.forcePos[1][1] = 7000.0f;
  static SHudPlayerReadout second;
  second = readout;
  second.force = 1;
  test::UseHudFakes().rules.playerReadout = [](u32 p, SHudPlayerReadout* out) {
    *out = p == 1 ? second : *g_readout;
    return true;
  };
  CHudPlayerPanel other{Hud()};
  other.SetPlayer(1);
  CHudNoticeStrip strip;
  strip.SetPanels(&panel, &other);
  SHudNoticeRecord rec;
  rec.words[4] = 1u << 5;
  for (bool split : {false, true}) {
    g_BattleGlobals.flags = split ? u64{eBF_SPLIT_VIEW} : 0;
    fx.origin.clear();
    strip.Show("taken", 4, rec);
    EXPECT_EQ(fx.origin.size(), split ? 1u : 0u) << split;
    EXPECT_EQ(fx.IsAlive(other.captureEffect), split);
  }
  g_BattleGlobals.flags = 0;
  other.ReleaseEffects();
}


class CFakePouch : public IHudPouch {
 public:
  u32 GetSlotCount() override { return count; }
  u32 GetCurrentSlot() override { return current; }
  void SetCurrentSlot(u32 slot) override { current = slot; }
  u32 GetSlotItem(u32 slot) override { return slot < 4 ? items[slot] : kHudNoItem; }
  bool IsUsableNow(u32 item) override { return item != unusable; }
  void UseItem(u32 player, u32 item) override { used.push_back(player * 100 + item); }
  u32 count = 4, current = 0, unusable = 99;
  u32 items[4] = {3, 60, 7, 56};
  std::vector<u32> used;
};

class PlayerPanelPouchTest : public PlayerPanelTest {
 protected:
  void SetUp() override {
    PlayerPanelTest::SetUp();
    if (HasFatalFailure()) return;
    g_HudServices.pouch = &pouch;
    panel.SetPlayer(0);
    sound.Take();
  }
  // One frame with the pad: pressed bits and repeat bits.
  void Frame(u32 pressed, u32 repeat, f32 step = 0.02f) {
    input.pads[0] = S_UI_PAD{pressed | repeat, pressed, repeat, {}};
    panel.Update(step);
    input.Release();
  }
  CFakePouch pouch;
};

TEST_F(PlayerPanelPouchTest, UseStartsTheCooldownAndRefusesEmptySlots) {
  constexpr u32 kUse = CHudPlayerPanel::kPadPouchUse;
  Frame(kUse, 0);
  EXPECT_EQ(pouch.used, (std::vector<u32>{3}));
  EXPECT_EQ(panel.pouchUsedItem, 3u);
  EXPECT_FLOAT_EQ(panel.pouchCooldown, 1.5f);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{14}));
  Frame(kUse, 0);  // cooling down: no input
  EXPECT_EQ(pouch.used.size(), 1u);
  for (int i = 0; i < 80; ++i) Frame(0, 0);
  EXPECT_LE(panel.pouchCooldown, 0.0f);
  EXPECT_EQ(panel.pouchListTime, 0.0f);

  // An empty slot, slot 4, and an item not usable at this time of day.
  const struct {
    u32 slot, unusable;
  } refused[] = {{1, 99}, {3, 99}, {4, 99}, {0, 3}};
  for (const auto& c : refused) {
    pouch.current = c.slot;
    pouch.unusable = c.unusable;
    sound.Take();
    Frame(kUse, 0);
    EXPECT_EQ(sound.Take(), (std::vector<u32>{4})) << c.slot;
    EXPECT_LE(panel.pouchCooldown, 0.0f) << c.slot;
  }
  EXPECT_EQ(pouch.used.size(), 1u);

  // Blocked while the battle is paused.
  pouch.current = 0;
  pouch.unusable = 99;
  g_BattleGlobals.flags = eBF_PAUSED;
  Frame(kUse, 0);
  g_BattleGlobals.flags = 0;
  EXPECT_EQ(pouch.used.size(), 1u);
}

TEST_F(PlayerPanelPouchTest, OneSlotUsesItemsButNeverOpensTheList) {
  pouch.count = 1;
  Frame(0, CHudPlayerPanel::kPadPouchForward);
  EXPECT_EQ(panel.pouchListTime, 0.0f);
  EXPECT_TRUE(sound.Take().empty());
  Frame(CHudPlayerPanel::kPadPouchUse, 0);
  EXPECT_EQ(pouch.used.size(), 1u);
}

TEST_F(PlayerPanelPouchTest, StepsWrapOverTheSlotsSkippingEmptyOnes) {
  constexpr u32 kFwd = CHudPlayerPanel::kPadPouchForward, kBack = CHudPlayerPanel::kPadPouchBack;
  // The first press opens the list.
  Frame(0, kFwd);
  EXPECT_FLOAT_EQ(panel.pouchListTime, 2.0f);
  EXPECT_EQ(panel.pouchListOpen, 1u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{17}));
  EXPECT_EQ(pouch.current, 0u);

  // Items 3 (slot 0) and 7 (slot 2); slots 1 (60) and 3 (56) are empty.
  const struct {
    u32 bits, slot, back;
  } steps[] = {{kFwd, 2, 0}, {kFwd, 0, 0}, {kBack, 2, 1}, {kBack, 0, 1}};
  for (const auto& st : steps) {
    Frame(0, st.bits);
    EXPECT_EQ(pouch.current, st.slot);
    EXPECT_EQ(panel.pouchStepBack, st.back);
    EXPECT_EQ(panel.pouchListOpen, 0u);
    EXPECT_FLOAT_EQ(panel.pouchSlide, 0.05f);
    EXPECT_EQ(sound.Take(), (std::vector<u32>{13}));
  }

  // A single item: the step finds nothing else and stays silent.
  pouch.items[2] = 57;
  Frame(0, kFwd);
  EXPECT_EQ(pouch.current, 0u);
  EXPECT_TRUE(sound.Take().empty());

  // The list closes when its time runs out.
  for (int i = 0; i < 110; ++i) Frame(0, 0);
  EXPECT_LE(panel.pouchListTime, 0.0f);
}


TEST(PlayerPanelStatus, EntriesStopAtTheFirstUnderAFrameAndSkipIdsWithoutIcons) {
  using S = SHudPlayerReadout::SStatus;
  const struct {
    std::vector<S> entries;
    std::vector<u32> shown;
  } cases[] = {
      {{{1, 5.0f}, {2, 5.0f}}, {0, 1}},
      {{{1, 5.0f}, {2, 0.01f}, {3, 5.0f}}, {0}},        // 0.6 frames left: it and the rest hide
      {{{60, 0.0f}, {1, 5.0f}, {56, 5.0f}, {2, 5.0f}}, {1, 3}},  // no icon above 55
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {0, 1, 2, 3}},
      {{}, {}},  // id 0 with no time left
  };
  for (const auto& c : cases) {
    S list[13];
    for (S& e : list) e = S{99, 0.0f};
    for (size_t i = 0; i < c.entries.size(); ++i) list[i] = c.entries[i];
    if (c.entries.empty()) list[0] = S{0, 0.0f};
    u32 out[4] = {};
    const u32 n = CHudPlayerPanel::ShownStatusEntries(list, out);
    EXPECT_EQ(std::vector<u32>(out, out + n), c.shown);
  }
  // The blink: zero at whole periods, peak m / 2 half-way.
  EXPECT_NEAR(CHudPlayerPanel::GetBlinkAlpha(120.0f, 60.0f, 255.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(CHudPlayerPanel::GetBlinkAlpha(90.0f, 60.0f, 255.0f), 127.5f, 1e-3f);
  EXPECT_EQ(CHudPlayerPanel::GetBlinkAlpha(5.0f, 0.0f, 255.0f), 0.0f);
}


// Force 0 stands at (12000, 7000), the cell of point 5.
class CBandMap : public CCellMap {
 public:
  bool GetPointBand(u32 point, SHudPointBand* out) override {
    if (point != 5) return false;
    *out = band;
    return true;
  }
  SHudPointBand band;
};

TEST_F(PlayerPanelDrawTest, StagePointBandShowsTheOwnerOfAShownPointUnderThePlayer) {
  CBandMap cells;
  g_HudServices.mapData = &cells;
  auto uvOf = [&](u32 sprite) {
    const f32 screen[4] = {0, 0, 1920, 1080};
    const Quads q = Draw([&] { DrawHudSprite(HudSprite(Hud(), kHudSheetId, sprite), screen, 4, 255); });
    return q.empty() ? -1.0f : q[0].corner[0].u * 1000.0f + q[0].corner[3].u;
  };
  const f32 uv[3] = {0.0f, uvOf(20), uvOf(21)};
  ASSERT_NE(uv[1], uv[2]);
  const struct {
    u32 owner;
    bool shown;
    u32 level;
    bool onPoint;
    u32 bands, plates;
  } cases[] = {
      {1, true, 0, true, 1, 0},   // level 0: no plate
      {2, true, 3, true, 1, 1},
      {0, true, 3, true, 0, 0},   // no owner
      {1, false, 3, true, 0, 0},  // not shown
      {1, true, 3, false, 0, 0},  // the player stands elsewhere
  };
  for (const auto& c : cases) {
    cells.band = SHudPointBand{c.owner, c.shown, c.level};
    cells.forcePos[0][0] = c.onPoint ? 12000.0f : 500.0f;
    const Quads q = Draw([&] { panel.DrawStagePointBand(); });
    EXPECT_EQ(CountAt(q, 0, 0, 1920, 1080), static_cast<long>(c.bands)) << c.owner << c.shown << c.level;
    EXPECT_EQ(CountAt(q, 1675, 431, 1837, 479), static_cast<long>(c.plates)) << c.owner << c.shown << c.level;
    if (c.bands && !q.empty()) {
      EXPECT_EQ(q[0].corner[0].u * 1000.0f + q[0].corner[3].u, uv[c.owner]) << c.owner;
    }
  }
}


TEST_F(PlayerPanelDrawTest, SpecialBarIsFullFromTwoHundredPerLampAndOtherwiseShowsTheRemainder) {
  const struct {
    i32 v;
    u32 lamps;
    i32 r;
  } rem[] = {{1000, 5, 200}, {450, 2, 200}, {450, 5, 50}, {399, 2, 199}, {0, 5, 0}, {-50, 5, 0}, {120, 0, 200}};
  for (const auto& c : rem) EXPECT_EQ(CHudPlayerPanel::SpecialRemainder(c.v, c.lamps), c.r) << c.v << " " << c.lamps;

  const f32 x = 96, y = 828;
  const f32 bar[4] = {x, y + 150, x + 156, y + 198};
  // Full: the bar, the overlay and the additive copy over rect 3; five lamps.
  Quads q = Draw([&] { panel.DrawSpecialGauge(x, y, 1000, 5, false, 255, 0.25f); });
  EXPECT_EQ(CountAt(q, bar[0], bar[1], bar[2], bar[3]), 3);
  EXPECT_EQ(CountAt(q, x + 24, y + 132, x + 60, y + 180), 1);
  EXPECT_EQ(CountAt(q, x + 120, y + 132, x + 156, y + 180), 1);

  // 450 over five lamps leaves 50: the straight stretch from the bend, 50/110 of it.
  q = Draw([&] { panel.DrawSpecialGauge(x, y, 450, 5, false, 255, 0.25f); });
  EXPECT_EQ(CountAt(q, bar[0], bar[1], bar[2], bar[3]), 0);
  EXPECT_EQ(CountAt(q, x + 54, bar[1], x + 54 + 102.0f * 50 / 110, bar[3], 0.05f), 2);  // plain and additive

  // Above 110 the rest bends up from the bend point.
  q = Draw([&] { panel.DrawSpecialGauge(x, y, 170, 5, false, 255, 0.25f); });
  EXPECT_EQ(CountAt(q, x + 54, bar[1], x + 156, bar[3], 0.05f), 2);
  const long bent = std::count_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
    return std::fabs(c.corner[1].x - (x + 54)) < 0.05f && c.corner[0].y < bar[1] - 1.0f;
  });
  EXPECT_EQ(bent, 2);

  // Awakened: full in its own colour, no additive copy.
  q = Draw([&] { panel.DrawSpecialGauge(x, y, 10, 5, true, 0, 0.25f); });
  EXPECT_EQ(CountAt(q, bar[0], bar[1], bar[2], bar[3]), 1);
}


TEST_F(PlayerPanelDrawTest, ChargeGaugeAtTheLimitTakesTheLimitColoursAndAFullInnerPie) {
  const auto below = CHudPlayerPanel::ChargeLook(2, 3, 80.0f);
  const auto at = CHudPlayerPanel::ChargeLook(3, 3, 80.0f);
  EXPECT_EQ(below.innerValue, 80.0f);
  EXPECT_EQ(at.innerValue, 200.0f);
  EXPECT_EQ(std::vector<u8>(below.ring, below.ring + 4), (std::vector<u8>{255, 240, 152, 255}));
  EXPECT_EQ(std::vector<u8>(at.ring, at.ring + 4), (std::vector<u8>{255, 108, 64, 255}));
  EXPECT_EQ(std::vector<u8>(at.glow, at.glow + 4), (std::vector<u8>{255, 120, 56, 255}));
  EXPECT_EQ(std::vector<u8>(at.digit, at.digit + 4), (std::vector<u8>{240, 96, 96, 255}));

  SHudPlayerReadout r;
  r.chargeEnabled = true;
  r.chargeCount = 2;
  r.lampLimit = 3;
  r.chargeValue = 6.0f;  // half a turn
  r.chargeFill = 100.0f;
  const f32 plate[4] = {882, 100, 1038, 352};
  Quads q = Draw([&] { panel.DrawChargeGauge(r); });
  EXPECT_EQ(CountAt(q, plate[0], plate[1], plate[2], plate[3]), 1);
  const size_t half = q.size();
  r.chargeValue = 18.0f;  // a full turn more
  q = Draw([&] { panel.DrawChargeGauge(r); });
  EXPECT_GT(q.size(), half);

  // Hidden: no count, no value, or stopped at the limit.
  const auto hidden = [&](auto change) {
    SHudPlayerReadout h = r;
    change(h);
    return Draw([&] { panel.DrawChargeGauge(h); }).empty();
  };
  EXPECT_TRUE(hidden([](SHudPlayerReadout& h) { h.chargeCount = 0; }));
  EXPECT_TRUE(hidden([](SHudPlayerReadout& h) { h.chargeValue = 0.0f; }));
  EXPECT_TRUE(hidden([](SHudPlayerReadout& h) { h.chargeEnabled = false; }));
  EXPECT_TRUE(hidden([](SHudPlayerReadout& h) {
    h.chargeStopsAtLimit = true;
    h.chargeCount = 3;
  }));
  EXPECT_FALSE(hidden([](SHudPlayerReadout& h) { h.chargeCount = 3; }));
}


TEST_F(PlayerPanelDrawTest, PartnerPanelShowsThePartnersLampsAndGauges) {
  const f32 b[4] = {120, 690, 396, 786};
  panel.SetRectB(b);
  CTroop leader;
  leader.flags = eTF_IN_USE | eTF_SPAWNED;
  readout.leaderTroop = &leader;
  readout.lampLimit = 3;
  readout.specialValue = 450;  // two lamps lit of three
  readout.stockMax = 2000;
  // The partner slot's portrait (its character's, from the battle's data)
  // in its frame.
  struct CPortraits final : test::HudMapDataDefaults {
    const SUiSpriteRecord* GetPlayerPortrait(u32 slot) override { return slot == 1 ? portrait : nullptr; }
    const SUiSpriteRecord* portrait = nullptr;
  } portraits;
  portraits.portrait = HudSprite(7);
  ASSERT_NE(portraits.portrait, nullptr);
  IHudMapData* const savedData = g_HudServices.mapData;
  g_HudServices.mapData = &portraits;
  Quads q = Draw([&] { panel.DrawPartnerPanel(1); });
  g_HudServices.mapData = savedData;
  EXPECT_EQ(CountAt(q, 120 + 12, 690, 120 + 96, 690 + 84), 1) << "the portrait";
  q = Draw([&] { panel.DrawPartnerPanel(1); });
  EXPECT_EQ(CountAt(q, 120 + 12, 690, 120 + 96, 690 + 84), 0) << "no portrait loaded: none";
  for (u32 k = 0; k < 3; ++k) {
    const f32 dx = 24.0f * static_cast<f32>(k);
    EXPECT_EQ(CountAt(q, 120 + 90 + dx, 690 + 6, 120 + 126 + dx, 690 + 54), 1) << k;
    EXPECT_EQ(CountAt(q, 120 + 96 + dx, 690 + 18, 120 + 120 + dx, 690 + 42), k < 2 ? 1 : 0) << k;
  }
  // Online the panel moves 77 px up.
  g_BattleGlobals.flags = eBF_ONLINE;
  q = Draw([&] { panel.DrawPartnerPanel(1); });
  g_BattleGlobals.flags = 0;
  EXPECT_EQ(CountAt(q, 120 + 90, 690 - 77 + 6, 120 + 126, 690 - 77 + 54), 1);
  // Without a leader (or one whose flag word is negative) only the force's
  // emblem draws (the flash is not running).
  leader.flags |= u64{1} << 63;
  q = Draw([&] { panel.DrawPartnerPanel(1); });
  ASSERT_EQ(q.size(), 1u);
  readout.leaderTroop = nullptr;
  q = Draw([&] { panel.DrawPartnerPanel(1); });
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(CountAt(q, 120 - 18, 690 - 24, 120 + 30, 690 + 24), 1);
}

TEST_F(PlayerPanelDrawTest, PartnerPanelShowsTheEmblemOfflineAndTheNameOnline) {
  const f32 b[4] = {120, 690, 396, 786};
  panel.SetRectB(b);
  readout.leaderTroop = nullptr;
  const struct {
    u32 emblem, sprite;
  } emblems[] = {{0, 146}, {2, 148}, {7, 146}};
  for (const auto& e : emblems) {
    readout.forceEmblem = e.emblem;
    const Quads q = Draw([&] { panel.DrawPartnerPanel(1); });
    ASSERT_EQ(q.size(), 1u) << e.emblem;
    const Quads want = Draw([&] {
      const f32 r[4] = {102, 666, 150, 714};
      DrawHudSprite(HudSprite(Hud(), kHudSheetId, e.sprite), r, kHudLayerMain, 255);
    });
    ASSERT_EQ(want.size(), 1u);
    EXPECT_EQ(q[0].corner[0].u, want[0].corner[0].u) << e.emblem;
    EXPECT_EQ(q[0].corner[0].v, want[0].corner[0].v) << e.emblem;
  }
  // Game mode 3 has no emblem.
  g_BattleGlobals.gameMode = 3;
  EXPECT_TRUE(Draw([&] { panel.DrawPartnerPanel(1); }).empty());
  g_BattleGlobals.gameMode = 0;
  // Online: the partner's name and no emblem.
  test::UseHudFakes().gameData.hudText = [](u32 which, u32) { return which == eHT_PARTNER_NAME ? "AB" : ""; };
  g_BattleGlobals.flags = eBF_ONLINE;
  const Quads q = Draw([&] { panel.DrawPartnerPanel(1); });
  g_BattleGlobals.flags = 0;
  ASSERT_EQ(q.size(), 2u);  // two glyphs
  EXPECT_NEAR(q[0].Left(), 96.0f, 4.0f);
  EXPECT_EQ(CountAt(q, 102, 666, 150, 714), 0);
}

TEST_F(PlayerPanelDrawTest, PouchDrawsItsFrameSelectionAndMoreArrow) {
  CFakePouch pouch;
  g_HudServices.pouch = &pouch;
  panel.common = Common();
  const f32 block[4] = {96, 828, 510, 1026};
  panel.SetPlacement(block);
  const f32 px = 96 + 180, py = 828;
  const auto hasRight = [](const Quads& q, f32 right) {
    return std::any_of(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) { return std::fabs(c.Right() - right) < 0.01f; });
  };
  // One slot: the closed frame, no arrow, and no frame while a list timer runs.
  pouch.count = 1;
  Quads q = Draw([&] { panel.DrawPouch(11); });
  EXPECT_EQ(q.size(), 3u);
  EXPECT_TRUE(hasRight(q, px + 164));
  panel.pouchListTime = 1.0f;
  EXPECT_TRUE(Draw([&] { panel.DrawPouch(11); }).empty());
  // Four slots, list hidden: the closed frame and the more-items arrow.
  pouch.count = 4;
  panel.pouchListTime = 0.0f;
  q = Draw([&] { panel.DrawPouch(11); });
  EXPECT_EQ(q.size(), 4u);
  EXPECT_EQ(CountAt(q, px + 129, py + 18, px + 165, py + 66), 1);
  // List shown, stepped (not just opened): widened by three slots and the
  // selection frame over the current slot.
  panel.pouchListTime = 1.0f;
  panel.pouchListOpen = 0;
  q = Draw([&] { panel.DrawPouch(11); });
  EXPECT_TRUE(hasRight(q, px + 164 + 3 * 96));
  EXPECT_EQ(CountAt(q, px + 36, py - 12, px + 156, py + 108), 1);
  // Just opened: 0.05 s in, the frame has eased sin(45 deg) of the way.
  panel.pouchListTime = 1.95f;
  panel.pouchListOpen = 1;
  q = Draw([&] { panel.DrawPouch(11); });
  EXPECT_TRUE(hasRight(q, px + 164 + 3 * 96 * std::sin(3.14159265f / 4.0f)));
  // Cooling down: only the use animation's plate, as wide as the frame plus the name.
  test::UseHudFakes().gameData.hudText = [](u32 which, u32) { return which == eHT_ITEM_NAME ? "Herb" : ""; };
  panel.pouchCooldown = 1.0f;
  q = Draw([&] { panel.DrawPouch(11); });
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = g_TextPrinter.lineHeight = 42.0f;
  f32 width = 0.0f;
  g_TextPrinter.MeasureWidth("Herb", &width, nullptr, 0);
  EXPECT_GT(width, 0.0f);
  EXPECT_TRUE(hasRight(q, px + 164 + width));
  EXPECT_EQ(CountAt(q, px + 36, py - 12, px + 156, py + 108), 0);
  g_HudServices.pouch = nullptr;
  EXPECT_TRUE(Draw([&] { panel.DrawPouch(11); }).empty());
}

TEST_F(PlayerPanelDrawTest, PlatePrintsTheLevelThroughTheBankFormat) {
  class CLevelPoint : public test::HudMapDataDefaults {
   public:
    bool GetPointBand(u32, SHudPointBand* out) override {
      out->level = 4;
      out->shown = true;
      return true;
    }
  } data;
  g_HudServices.mapData = &data;
  // A format from the data is never printf's: a stray %s stays as it is.
  test::UseHudFakes().gameData.hudText = [](u32 which, u32) { return which == eHT_POINT_FORMAT ? "L%d%s" : ""; };
  const Quads q = Draw([&] { panel.DrawStagePointPlate(0); });
  g_HudServices.mapData = nullptr;
  // The plate, the icon (not in the common test sheet: skipped) and four glyphs.
  EXPECT_EQ(q.size(), 1u + 4u);
}


TEST_F(PlayerPanelDrawTest, ComboPulseGlowsOverTheSpecialRemainder) {
  const f32 block[4] = {96, 828, 510, 1026};
  panel.SetPlacement(block);
  readout.specialValue = 450;  // glows over 50
  panel.Update(0.01f);
  panel.comboPeriod = 1.5f;
  panel.comboPulse = 0.5f;
  const auto stretches = [&] {
    const Quads q = Draw([&] { panel.DrawComboPulse(); });
    return CountAt(q, 96 + 54, 828 + 150, 96 + 54 + 102.0f * 50 / 110, 828 + 198, 0.05f);
  };
  EXPECT_EQ(stretches(), 1);
  panel.comboPeriod = 10.0f;  // no pulse, no glow
  EXPECT_EQ(stretches(), 0);
}

f32 g_leaderLife = 0.0f, g_leaderMax = 0.0f;

// The partner's life: a spawned leader's character (its life twice, as
// life and ghost), else the leader record's values x 10, life 0 while the
// record is not in use or excluded.
TEST(PartnerLeaderLife, FromTheCharacterOnceSpawnedElseFromTheRecord) {
  const SHudServices keep = g_HudServices;
  test::UseHudFakes().rules.troopLeaderLife = [](const CTroop*, f32* life, f32* maxLife) {
    *life = g_leaderLife;
    *maxLife = g_leaderMax;
    return true;
  };
  g_leaderLife = 350.0f;
  g_leaderMax = 900.0f;
  const struct {
    u64 flags;
    u32 life, maxLife;
    i32 wantLife, wantMax;
  } cases[] = {
      {eTF_IN_USE | eTF_SPAWNED, 1, 1, 350, 900},             // the character's
      {eTF_IN_USE, 30, 45, 300, 450},                          // the record's, x 10
      {0, 30, 45, 0, 450},                                     // not in use: no life
      {eTF_IN_USE | eTF_WITHDRAWN, 30, 45, 0, 450},            // excluded (0x80)
      {eTF_IN_USE | (u64{1} << 19), 30, 45, 0, 450},           // excluded (0x80000)
      {eTF_IN_USE, 0xFFFFFFFFu, 0xFFFFFFFFu, 2147483640, 2147483640},  // saturated, not wrapped
  };
  for (const auto& c : cases) {
    CTroop t;
    t.flags = c.flags;
    t.leaderLife = c.life;
    t.leaderMaxLife = c.maxLife;
    const SHudLeaderLife got = ReadPartnerLeaderLife(t);
    EXPECT_EQ(got.life, c.wantLife) << c.flags;
    EXPECT_EQ(got.secondary, c.wantLife) << c.flags;
    EXPECT_EQ(got.maxLife, c.wantMax) << c.flags;
  }
  // The lamps count the character's special value once spawned, else the
  // record's own gauge (bounded to the gauge's 1,000).
  CTroop t;
  SHudPlayerReadout r;
  r.specialValue = 640;
  t.gaugeB = 410.0f;
  EXPECT_EQ(PartnerSpecialValue(t, r), 410);
  t.gaugeB = 5000.0f;
  EXPECT_EQ(PartnerSpecialValue(t, r), 1000);
  t.flags = eTF_SPAWNED;
  EXPECT_EQ(PartnerSpecialValue(t, r), 640);
  EXPECT_FALSE(IsPartnerLeaderShown(nullptr));
  t.flags = u64{1} << 63;
  EXPECT_FALSE(IsPartnerLeaderShown(&t));
  g_HudServices = keep;
}

// In a two-player battle the panel's draw ends its main block with the
// partner panel of the other player, and the badges the rules post draw
// over it for their 1.1 s.
TEST_F(PlayerPanelDrawTest, TwoPlayerDrawShowsThePartnerPanelAndItsBadges) {
  const f32 block[4] = {96, 828, 510, 1026}, b[4] = {120, 690, 396, 786};
  panel.SetPlacement(block);
  panel.SetRectB(b);
  CTroop leader;
  leader.flags = eTF_IN_USE;
  leader.leaderMaxLife = 100;
  leader.leaderLife = 50;
  readout.leaderTroop = &leader;
  readout.stockMax = 1000;
  panel.Update(0.01f);
  // The partner's first lamp (five by default) stands for its panel.
  const auto partnerLife = [&](const Quads& q) { return CountAt(q, 120 + 90, 690 + 6, 120 + 126, 690 + 54); };
  EXPECT_EQ(partnerLife(Draw([&] { panel.Draw(kHudLayerMain); })), 0) << "one player: no partner panel";
  g_BattleGlobals.playerCount = 2;
  Quads q = Draw([&] { panel.Draw(kHudLayerMain); });
  EXPECT_EQ(partnerLife(q), 1);
  EXPECT_EQ(CountAt(q, 120 - 18, 690 - 24, 120 + 30, 690 + 24), 1) << "the partner force's emblem";
  // A partner level-up: the badge rises and fades over 1.1 s, then stops.
  panel.ShowEvent(CHudPlayerPanel::kEventPartnerLevel);
  const auto badge = [&](const Quads& quads) {
    return std::count_if(quads.begin(), quads.end(), [](const S_CAPTURED_QUAD& c) {
      return std::fabs(c.Left() - 168.0f) < 0.01f && std::fabs(c.Right() - 444.0f) < 0.01f;
    });
  };
  std::vector<f32> lifts;
  for (int frame = 0; frame < 80; ++frame) {
    q = Draw([&] { panel.Draw(kHudLayerMain); });
    for (const S_CAPTURED_QUAD& c : q)
      if (std::fabs(c.Left() - 168.0f) < 0.01f && std::fabs(c.Right() - 444.0f) < 0.01f) lifts.push_back(654.0f - c.Top());
    panel.Update(1.0f / 60.0f);
  }
  ASSERT_GE(lifts.size(), 60u);
  EXPECT_LE(lifts.size(), 67u) << "1.1 s at 60 frames a second";
  EXPECT_NEAR(*std::max_element(lifts.begin(), lifts.end()), 25.5f, 0.01f) << "full alpha lifts it 25.5 px";
  EXPECT_LT(lifts.front(), 2.0f) << "it ramps in";
  EXPECT_EQ(badge(Draw([&] { panel.Draw(kHudLayerMain); })), 0);
  // A leader whose flag word is negative shows no partner panel.
  leader.flags |= u64{1} << 63;
  EXPECT_EQ(partnerLife(Draw([&] { panel.Draw(kHudLayerMain); })), 0);
  g_BattleGlobals.playerCount = 1;
}

}  // namespace
