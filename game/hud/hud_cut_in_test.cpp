// The order cut-in: its start, timeline, one-shot screen effects and pips.
#include "game/hud/hud_cut_in.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::CountSprite;

// Screen effects with live handles; what was played where, released and stopped.
class CScreenEffects final : public IHudEffects {
 public:
  struct SStart {
    u32 effect, layer;
    f32 x, y, depth;
  };
  void PlayAtOrigin(u32 effect, SHudEffect* out) override { *out = SHudEffect{effect, next, 0}; }
  void PlayOnScreen(u32 effect, u32 layer, const f32 screen[3], f32, SHudEffect* out) override {
    starts.push_back({effect, layer, screen[0], screen[1], screen[2]});
    *out = SHudEffect{effect, next, 0};
    // The handle above took the serial before this increment, so both hold the same number. Each
    // start gets its own serial, which lets a replay of the same effect be told from the earlier
    // one.
    live.insert(next++);
  }
  bool IsAlive(const SHudEffect& e) override { return live.count(e.serial) != 0; }
  void Release(const SHudEffect& e) override {
    // Logs the effect id, which the tests compare, while life is tracked by serial.
    released.push_back(e.id);
    live.erase(e.serial);
  }
  void StopEmitters(const SHudEffect& e) override { stopped.push_back(e.id); }
  u32 next = 1;
  std::set<u32> live;
  std::vector<SStart> starts;
  std::vector<u32> released, stopped;
};

// Global because the fake that counts into it captures nothing; SetUp zeroes it for each test.
u32 g_orderClears = 0;

class CutInTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    g_HudServices.effects = &fx;
    g_HudServices.battle = &battle;
    battle.resourceSetFlagged = true;  // the order presentation holds the player's set
    g_orderClears = 0;
    test::UseHudFakes().support.clearOrderActive = [] { ++g_orderClears; };
    sound.Take();
  }
  // Steps in 0.01 s until at least `seconds` have passed since the start.
  void RunTo(f32 seconds) {
    while (cutIn.IsBusy() && cutIn.Elapsed() < seconds) cutIn.Update(0.01f);
  }
  std::vector<u32> Started() const {
    std::vector<u32> ids;
    for (const auto& s : fx.starts) ids.push_back(s.effect);
    return ids;
  }
  CScreenEffects fx;
  talv::testing::CFakeHudBattle battle;
  CHudFullScreenCutIn cutIn;
};

TEST_F(CutInTest, OrdersPast169StartNothingAndOthersRunForTwoPointTwoSeconds) {
  // 170 equals kOrders and is the first id refused; the refusal comes before the timer, state and
  // sound are touched.
  cutIn.Start(170, 3);
  EXPECT_FALSE(cutIn.IsBusy());
  EXPECT_TRUE(sound.Take().empty());
  cutIn.Start(169, 3);
  EXPECT_TRUE(cutIn.IsBusy());
  EXPECT_EQ(cutIn.timer, 2.2f);
  EXPECT_EQ(cutIn.remainingPips, 3u);
  EXPECT_EQ(cutIn.pipIndex, 3u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{CHudFullScreenCutIn::kSeStart});
  // Busy exactly until state 6, also after the timer ran out.
  RunTo(2.15f);
  EXPECT_TRUE(cutIn.IsBusy());
  EXPECT_EQ(cutIn.state, CHudFullScreenCutIn::kRunning);
  // Passes 2.2 s by a clear margin. The timer must read exactly 0 afterwards, not the negative
  // remainder.
  cutIn.Update(0.1f);
  EXPECT_EQ(cutIn.state, CHudFullScreenCutIn::kIdle);
  EXPECT_FALSE(cutIn.IsBusy());
  EXPECT_EQ(cutIn.timer, 0.0f);
  // An idle cut-in returns before it lowers the timer.
  cutIn.Update(0.1f);
  EXPECT_FALSE(cutIn.IsBusy());
}

TEST_F(CutInTest, EffectsPlayOnceOnTheirScheduleAndTheOrderBitClearsNearTheEnd) {
  cutIn.Start(4, 2);
  RunTo(0.65f);
  EXPECT_TRUE(fx.starts.empty());
  RunTo(0.7f);
  ASSERT_EQ(Started(), std::vector<u32>{CHudFullScreenCutIn::kEffectFlash});
  EXPECT_EQ(fx.starts[0].layer, 3u);
  EXPECT_EQ(fx.starts[0].x, 0.0f);
  EXPECT_EQ(fx.starts[0].depth, 0.0f);
  RunTo(1.2f);
  ASSERT_EQ(Started(), (std::vector<u32>{CHudFullScreenCutIn::kEffectFlash, CHudFullScreenCutIn::kEffectBurst}));
  // Pip 2 of the origin (876, 678), offset (108, 0), then (35, 25); depth 400.
  EXPECT_EQ(fx.starts[1].x, 876.0f + 108.0f + 35.0f);
  EXPECT_EQ(fx.starts[1].y, 678.0f + 25.0f);
  EXPECT_EQ(fx.starts[1].depth, 400.0f);
  EXPECT_TRUE(fx.released.empty());
  RunTo(1.4f);
  // The two effects end differently: the flash is released at 1.4 s, while the burst only has its
  // emitters stopped at 1.7 s.
  EXPECT_EQ(fx.released, std::vector<u32>{CHudFullScreenCutIn::kEffectFlash});
  EXPECT_TRUE(fx.stopped.empty());
  RunTo(1.55f);
  EXPECT_EQ(g_orderClears, 0u);
  // From 0.6 s before the end the order-active bit is cleared.
  RunTo(1.7f);
  // The clearing repeats on each update of the last 0.6 s, so the count is above one. The stop
  // repeats as well while the burst is alive, hence the look at only the first entry below.
  EXPECT_GT(g_orderClears, 0u);
  ASSERT_FALSE(fx.stopped.empty());
  EXPECT_EQ(fx.stopped.front(), CHudFullScreenCutIn::kEffectBurst);
  // RunTo gives up once the cut-in is idle, so a time past 2.2 s simply plays the run to its end.
  RunTo(3.0f);
  EXPECT_EQ(fx.starts.size(), 2u) << "nothing replays at the end";
  EXPECT_FALSE(cutIn.IsBusy());
}

TEST_F(CutInTest, ARestartKeepsTheOneShotEffectsAndANewRunPlaysThemAgain) {
  cutIn.Start(1, 4);
  RunTo(1.3f);
  ASSERT_EQ(fx.starts.size(), 2u);
  // The restart puts elapsed time back to 0, so the second RunTo crosses the 0.7 and 1.2 s marks
  // again; only the flags still set from before hold the effects back.
  cutIn.Start(1, 3);
  EXPECT_EQ(cutIn.timer, 2.2f);
  RunTo(1.3f);
  EXPECT_EQ(fx.starts.size(), 2u) << "a restart does not replay its effects";
  RunTo(3.0f);
  ASSERT_FALSE(cutIn.IsBusy());
  // The finished run zeroed the flags, so this start adds two more effects to the two already
  // logged.
  cutIn.Start(1, 2);
  RunTo(1.3f);
  EXPECT_EQ(fx.starts.size(), 4u);
}

TEST_F(CutInTest, TheFlashLivesOnlyWhileThePlayersResourceSetIsFlagged) {
  battle.resourceSetFlagged = false;
  cutIn.Start(0, 1);
  // Update checks the resource set before it starts the flash, so the flash survives the update
  // that starts it and is released by the next one.
  RunTo(0.7f);
  ASSERT_EQ(Started(), std::vector<u32>{CHudFullScreenCutIn::kEffectFlash});
  EXPECT_TRUE(fx.released.empty());
  cutIn.Update(0.05f);
  EXPECT_EQ(fx.released, std::vector<u32>{CHudFullScreenCutIn::kEffectFlash});
  cutIn.Term();
  EXPECT_FALSE(cutIn.IsBusy());
  EXPECT_EQ(cutIn.flashStarted, 0u);
}

TEST_F(CutInTest, TermReleasesBothEffects) {
  cutIn.Start(0, 0);
  // Between 1.2 and 1.4 s both effects are alive: the burst has started and the flash is not yet
  // released.
  RunTo(1.25f);
  ASSERT_EQ(fx.live.size(), 2u);
  ASSERT_EQ(g_orderClears, 0u) << "the bit clears only in the last 0.6 s";
  cutIn.Term();
  EXPECT_TRUE(fx.live.empty());
  EXPECT_FALSE(cutIn.IsBusy());
  // Cut short, it still drops the order bit, or the call notice would wait
  // for it for good; an idle cut-in leaves the bit alone.
  EXPECT_EQ(g_orderClears, 1u);
  // The first Term left the state idle, so this one has no order to clear.
  cutIn.Term();
  EXPECT_EQ(g_orderClears, 1u);
}

TEST_F(CutInTest, TheSpentPipStaysLitUntilOnePointThreeFiveSeconds) {
  // Five remaining makes pip 5 the spent one, so all six are lit at first. At time 0 neither the
  // pips (from 0.2 s), the band (0.8 s) nor the emblem (0.9 s) has begun.
  cutIn.Start(7, 5);
  NewFrame();
  EXPECT_TRUE(Capture([&] { cutIn.Draw(11); }).empty()) << "nothing before the band or the pips";
  RunTo(1.3f);
  NewFrame();
  auto q = Capture([&] { cutIn.Draw(11); });
  EXPECT_EQ(CountSprite(q, CHudFullScreenCutIn::kPipFrameSprite, kCommonSheetId), 6u);
  EXPECT_EQ(CountSprite(q, CHudFullScreenCutIn::kPipLitSprite, kCommonSheetId), 6u);
  RunTo(1.4f);
  NewFrame();
  q = Capture([&] { cutIn.Draw(11); });
  EXPECT_EQ(CountSprite(q, CHudFullScreenCutIn::kPipLitSprite, kCommonSheetId), 5u);
  EXPECT_EQ(cutIn.LitPips(), 5u);
  // The band opens from the left: at 0.9 s sin(45 deg) of the screen.
  cutIn.timer = 2.2f - 0.9f;
  NewFrame();
  q = Capture([&] { cutIn.Draw(11); });
  // Half way through its 0.2 s opening the band's right edge is at 1920 * 0.7071, about 1357.6.
  bool band = false;
  for (const auto& quad : q)
    band |= std::fabs(quad.Left()) < 0.01f && std::fabs(quad.Right() - 1920.0f * std::sin(3.14159265f / 4.0f)) < 0.5f;
  EXPECT_TRUE(band);
}

TEST_F(CutInTest, MoreOrdersThanPipsLightSixAndFlashNone) {
  cutIn.Start(2, 9);
  // At 1.25 s the pip flash would be showing, its window being 1.0 to 1.3 s, so its absence below
  // comes from the count of 9 alone.
  RunTo(1.25f);
  EXPECT_EQ(Started(), std::vector<u32>{CHudFullScreenCutIn::kEffectFlash}) << "no pip to burst from";
  EXPECT_EQ(cutIn.LitPips(), 6u);
  NewFrame();
  const auto q = Capture([&] { cutIn.Draw(11); });
  EXPECT_EQ(talv::testing::CountSprite(q, CHudFullScreenCutIn::kPipFlashSprite, kHudSheetId), 0u);
}

TEST_F(CutInTest, TheWholeFadesOutOverTheLastSixTenths) {
  cutIn.Start(0, 1);
  EXPECT_EQ(cutIn.Alpha(), 255.0f);
  cutIn.timer = 2.2f - 1.9f;
  EXPECT_NEAR(cutIn.Alpha(), 127.5f, 0.01f);
  // At the very end 1 - 0.6 / 0.6 may miss zero by a rounding error, hence the tolerance.
  cutIn.timer = 0.0f;
  EXPECT_NEAR(cutIn.Alpha(), 0.0f, 1e-3f);
}

}  // namespace
