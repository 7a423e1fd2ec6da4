// The battle clock gauge: set-up, the day/night switch with its event and
// sound, and what the dial draws.
#include "game/hud/hud_clock_gauge.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

// The event fake below captures nothing, so it can reach the fixture's block only through this
// global. SetUp points it at the running test's block and TearDown clears it before that block is
// destroyed.
std::vector<u8>* g_lastBlock = nullptr;

class ClockGaugeTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    g_lastBlock = &block;
    // The length is in hours: scenario 7's 8 hours become four two-hour periods, which leaves
    // eight dimmed sectors to count.
    test::UseHudFakes().gameData.scenarioBattleLength = [](u32 id) { return id == 7 ? 8u : 24u; };
    test::UseHudFakes().rules.postBattleEvent = [](u32 kind, const u8* data, u32 size) {
      talv::testing::HudFake()->Add("Event " + std::to_string(kind) + " " + std::to_string(size));
      g_lastBlock->assign(data, data + size);
    };
    // The clock must be set before SetupBattleClockGauge, which takes the night flag from it. With
    // a limit of 100, an elapsed 50 is exactly half the battle.
    g_BattleGlobals.clock = 36000.0f;  // 10:00, period 5 (day)
    g_BattleGlobals.elapsed = 0.0f;
    g_BattleGlobals.timeLimit = 100.0f;
    ASSERT_TRUE(gauge.Init(nullptr));
    SetupBattleClockGauge(&gauge, 5, 7, CHudClockGauge::kModeRunning);
    gauge.state = CMenuObject::kOpen;
    // Drops whatever was played so far, so each test sees only its own sounds.
    sound.Take();
  }
  void TearDown() override {
    g_lastBlock = nullptr;
    // The globals outlive the fixture. A night clock or a game mode left here would carry over
    // into the next test.
    g_BattleGlobals.clock = 0.0f;
    g_BattleGlobals.gameMode = 0;
    HudTest::TearDown();
  }
  Quads Draw() {
    NewFrame();
    return Capture([&] { gauge.Draw(kHudLayerMain); });
  }

  std::vector<u8> block;
  CHudClockGauge gauge{Hud(), Common()};
};

TEST_F(ClockGaugeTest, SetupTakesTheSpanAndTheNightFlag) {
  EXPECT_EQ(gauge.startPeriod, 5u);
  EXPECT_EQ(gauge.periodCount, 4u);
  EXPECT_EQ(gauge.isNight, 0u);
  // The dial is 204 wide and high, so its centre is (198, 152), the point that the hand test turns
  // about.
  const f32 r[4] = {96, 50, 300, 254};
  EXPECT_EQ(std::vector<f32>(gauge.rect, gauge.rect + 4), std::vector<f32>(r, r + 4));
  for (u32 p = 0; p < 12; ++p) EXPECT_EQ(CHudClockGauge::IsNightPeriod(p), p <= 3 || p >= 10 ? 1u : 0u) << p;
  // The edges of the period: 7199 s still truncates to 0 and 7200 s starts 1. A clock past a day
  // wraps, and a negative one wraps backwards, so -1 is the last period, 11.
  const struct {
    f32 clock;
    u32 period;
  } periods[] = {{0, 0}, {7199, 0}, {7200, 1}, {86399, 11}, {86400 + 7200, 1}, {-1, 11}};
  for (const auto& c : periods) {
    g_BattleGlobals.clock = c.clock;
    EXPECT_EQ(CHudClockGauge::CurrentPeriod(), c.period) << c.clock;
  }
}

TEST_F(ClockGaugeTest, NightfallSendsTheEventAndPlaysTheSwitch) {
  g_BattleGlobals.gameMode = 1;
  g_BattleGlobals.clock = 72000.0f;  // 20:00, night
  // The update that notices the change sends the event and only arms the switch; its 0.1 s is not
  // counted in switchTime.
  gauge.Update(0.1f);
  EXPECT_EQ(gauge.isNight, 1u);
  EXPECT_EQ(gauge.switchState, CHudClockGauge::kSwitchStart);
  ASSERT_TRUE(world.Has("Event 5 40"));
  // The whole 40-byte block is compared, so bytes 20 to 39 must stay 0xff. Bytes 16 to 19 are the
  // number 1, low byte first.
  std::vector<u8> expected(40, 0xff);
  for (u32 i = 0; i < 16; ++i) expected[i] = 0;
  expected[8] = 21;
  expected[16] = 1;
  expected[17] = expected[18] = expected[19] = 0;
  EXPECT_EQ(block, expected);

  // The first step leaves kSwitchStart with the time still 0. Reaching 1.2 s starts the return,
  // and the step from 1.39 to 1.41 s ends it with the time set to 1.8, not 1.41. One more update
  // goes idle and zeroes the time.
  const struct {
    f32 dt;
    u32 state;
    f32 time;
  } steps[] = {{0.1f, 2, 0.0f}, {1.1f, 2, 1.1f}, {0.1f, 4, 1.2f}, {0.19f, 4, 1.39f}, {0.02f, 5, 1.8f}, {0.1f, 6, 0.0f}};
  for (const auto& s : steps) {
    gauge.Update(s.dt);
    EXPECT_EQ(gauge.switchState, s.state) << s.dt;
    EXPECT_NEAR(gauge.switchTime, s.time, 1e-5f) << s.dt;
  }
  // Taken after all six steps, so this also proves that the sound is not repeated in the later
  // states.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CHudClockGauge::kSeSwitch}));
  EXPECT_EQ(world.Count("Event 5 40"), 1u);
}

TEST_F(ClockGaugeTest, StoryModePlaysItsOwnSoundAndMode3OnlyTracksTheFlag) {
  // Midnight is period 0, a night period, while the flag from set-up is day. The game mode is left
  // at 0 here, which selects the story sound.
  g_BattleGlobals.clock = 0.0f;
  gauge.Update(0.1f);
  gauge.Update(0.1f);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{CHudClockGauge::kSeSwitchStory}));

  CHudClockGauge other{Hud(), Common()};
  ASSERT_TRUE(other.Init(nullptr));
  // Back to day before the set-up, so that the flag starts at 0 and the later midnight counts as a
  // change.
  g_BattleGlobals.clock = 36000.0f;
  SetupBattleClockGauge(&other, 5, 7, CHudClockGauge::kModeRunning);
  other.state = CMenuObject::kOpen;
  g_BattleGlobals.gameMode = 3;
  g_BattleGlobals.clock = 0.0f;
  world.log.clear();
  other.Update(0.1f);
  EXPECT_EQ(other.isNight, 1u);
  EXPECT_EQ(other.switchState, CHudClockGauge::kSwitchIdle);
  EXPECT_TRUE(world.log.empty());

  // A gauge not running ignores the change altogether.
  SetupBattleClockGauge(&other, 5, 7, 1);
  // The clock still says midnight, so a running gauge would turn this 0 into 1 on the next update.
  other.isNight = 0;
  other.Update(0.1f);
  EXPECT_EQ(other.isNight, 0u);
}

TEST_F(ClockGaugeTest, DialDimsThePeriodsOutsideTheBattle) {
  EXPECT_EQ(Draw().size(), 1u + 8u + 1u + 1u);  // dial, eight dimmed, hand, end marker
  gauge.periodCount = 12;
  EXPECT_EQ(Draw().size(), 3u);
  // A span longer than the dial must dim nothing, just as a full one does, rather than run below
  // zero sectors.
  gauge.periodCount = 13;
  EXPECT_EQ(Draw().size(), 3u);
  // Frozen hand: the overlay, no end marker, the hand at the start.
  gauge.periodCount = 4;
  // The total is 11 again, but made up differently: overlay, dial, eight dimmed sectors and hand.
  // The overlay comes first and reaches 6 beyond the 204-wide dial on both sides, hence 216.
  gauge.clockMode = CHudClockGauge::kModeFrozenHand;
  g_BattleGlobals.elapsed = 50.0f;
  EXPECT_FLOAT_EQ(gauge.HandAngle(), 5 * 30.0f - 15.0f);
  const Quads q = Draw();
  ASSERT_EQ(q.size(), 1u + 1u + 8u + 1u);
  EXPECT_EQ(q[0].Left(), 96.0f - 6.0f);
  EXPECT_EQ(q[0].Width(), 216.0f);
}

TEST_F(ClockGaugeTest, HandTurnsWithBattleTime) {
  // The hand starts at 3 * 30 - 15 = 75 degrees, and half of the four-period span adds 0.5 * 4 *
  // 30 = 60. The end marker stands at (3 + 4) * 30 = 210, without the 15 degrees taken off.
  gauge.startPeriod = 3;
  g_BattleGlobals.elapsed = 50.0f;
  EXPECT_FLOAT_EQ(gauge.HandAngle(), 90.0f - 15.0f + 60.0f);
  EXPECT_FLOAT_EQ(gauge.EndAngle(), 210.0f);
  const Quads q = Draw();
  // Quad 0 is the dial, 1 to 8 the dimmed sectors, 9 the hand and 10 the end marker. The hand's
  // quad covers the whole dial, so its corner lies 102 * sqrt(2) from the centre.
  ASSERT_EQ(q.size(), 11u);
  // 135 degrees about the dial centre (198, 152): the top-left corner ends
  // at (198 + 144.25, 152).
  EXPECT_NEAR(q[9].corner[0].x, 198.0f + 102.0f * std::sqrt(2.0f), 0.05f);
  EXPECT_NEAR(q[9].corner[0].y, 152.0f, 0.05f);
  g_BattleGlobals.timeLimit = 0.0f;  // no limit: the hand stays at the start
  EXPECT_FLOAT_EQ(gauge.HandAngle(), 75.0f);
}

TEST_F(ClockGaugeTest, SwitchShowsTheGaugeMidScreenWithTwoFlashes) {
  // A full span removes the dimmed sectors, so dial, hand and end marker make three quads and
  // anything above that is a flash copy.
  gauge.periodCount = 12;
  gauge.switchState = CHudClockGauge::kSwitchFlash;
  gauge.switchTime = 0.0f;
  EXPECT_EQ(Draw().size(), 3u);  // both flashes still transparent
  gauge.switchTime = 0.5f;
  f32 alpha = 0, scale = 0;
  gauge.FlashCopy(0.3f, &alpha, &scale);
  // At 0.5 s the copy with a 0.3 s lead has alpha of about 113.3 and scale of about 1.83.
  EXPECT_NEAR(alpha, 127.0f * (1.0f - 0.11f / 1.02f), 1e-3f);
  EXPECT_NEAR(scale, 1.0f + 3.0f * 0.35f / 1.26f, 1e-5f);
  Quads q = Draw();
  ASSERT_EQ(q.size(), 5u);
  // The flash is centred on the displaced dial: 198 + 762 = 960 and 152 + 460 = 612. Its half size
  // is 96 * 1.83, about 176.
  const f32 h = 96.0f * scale;
  EXPECT_NEAR(q[1].Left(), 960.0f - h, 0.01f);
  EXPECT_NEAR(q[1].Top(), 612.0f - h, 0.01f);
  EXPECT_EQ(q[2].Left(), 96.0f + 762.0f);  // the dial, displaced
  EXPECT_EQ(q[2].Top(), 50.0f + 460.0f);
  // Half way back to the corner.
  gauge.switchState = CHudClockGauge::kSwitchReturn;
  // The return runs from 1.2 to 1.4 s, so 1.3 s leaves half of the 762 displacement, 381. Both
  // flash copies are still drawn.
  gauge.switchTime = 1.3f;
  q = Draw();
  ASSERT_EQ(q.size(), 5u);
  EXPECT_NEAR(q[2].Left(), 96.0f + 381.0f, 0.01f);
  gauge.Close();
  EXPECT_TRUE(gauge.IsHidden());
}

TEST_F(ClockGaugeTest, AMenusFadingSlideKindFadesTheWholeGaugeInButCloseStillHidesAtOnce) {
  // The battle's gauge never fades.
  for (const S_CAPTURED_QUAD& q : Draw()) EXPECT_EQ(q.Colour() >> 24, 255u);
  gauge.slideKind = 3;
  // Set-up forced the gauge open, so it has to be hidden first for Open to run the fade from its
  // beginning.
  gauge.Hide();
  gauge.Open();
  gauge.Step(3.0f);  // a third of the way in
  Quads q = Draw();
  ASSERT_EQ(q.size(), 11u);
  for (const S_CAPTURED_QUAD& quad : q) EXPECT_EQ(quad.Colour() >> 24, 85u);
  EXPECT_EQ(q[0].Left(), 96.0f);  // fades without moving
  // A third took 3 frames, so the fade lasts 9; ten more steps are sure to finish it.
  for (int i = 0; i < 10; ++i) gauge.Step(1.0f);
  EXPECT_TRUE(gauge.IsOpen());
  for (const S_CAPTURED_QUAD& quad : Draw()) EXPECT_EQ(quad.Colour() >> 24, 255u);
  gauge.Close();
  EXPECT_TRUE(gauge.IsHidden());
}

}  // namespace
