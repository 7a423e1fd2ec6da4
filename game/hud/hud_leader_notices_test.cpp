// The leaders' state notices: a raised line fades in and stays while raised,
// fades out once not; split view draws both players' lines, one view its
// own player's.
#include "game/hud/hud_leader_notices.h"

#include <string>

#include "game/battle/state/battle_state.h"
#include "game/hud/hud_test_support.h"

namespace {

class LeaderNoticesTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal assertion only leaves the function it is in, so the base set-up's failure has to be
    // checked here.
    if (HasFatalFailure()) return;
    g_HudServices.battle = &battle;
    NewFrame();
  }
  // Counts the quads of one draw. A line may take several, so the tests compare counts instead of
  // expecting one per line.
  size_t Drawn() { return Capture([&] { notices.Draw(kHudLayerMain); }).size(); }

  talv::testing::CFakeHudBattle battle;
  CHudLeaderNotices notices;
};

TEST_F(LeaderNoticesTest, ARaisedNoticeFadesInAndOutOnceNoLongerRaised) {
  // Each update adds 0.25, so alpha is full after four; the last two show that it holds at 1.
  for (int f = 0; f < 6; ++f) {
    notices.Raise(0, 3);
    notices.Update(0.05f);
  }
  EXPECT_FLOAT_EQ(notices.Alpha(0, 3), 1.0f) << "in over 0.2 s, then held";
  EXPECT_EQ(notices.Alpha(0, 2), 0.0f);
  notices.Update(0.1f);
  EXPECT_FLOAT_EQ(notices.Alpha(0, 3), 0.5f) << "not raised this frame";
  notices.Update(0.1f);
  EXPECT_EQ(notices.Alpha(0, 3), 0.0f);
  // Player 2 and kind 5 are the first values out of range.
  notices.Raise(2, 0);
  notices.Raise(0, CHudLeaderNotices::kKinds);
  notices.Update(0.1f);
  for (u32 p = 0; p < CHudLeaderNotices::kPlayers; ++p)
    for (u32 k = 0; k < CHudLeaderNotices::kKinds; ++k) EXPECT_EQ(notices.Alpha(p, k), 0.0f) << "out of range";
}

TEST_F(LeaderNoticesTest, OneViewDrawsItsOwnPlayersLinesAndSplitViewBoth) {
  EXPECT_EQ(Drawn(), 0u) << "nothing raised";
  notices.Raise(1, 4);
  // One second is a step of 5, clamped to 1, so a single update shows the line in full.
  notices.Update(1.0f);
  EXPECT_EQ(Drawn(), 0u) << "player 1 has no view of its own";
  g_BattleGlobals.flags = eBF_ONLINE;
  g_BattleGlobals.localPlayer = 1;
  EXPECT_GT(Drawn(), 0u) << "online, the local player's view";
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  // Player 0's alpha is still 0, so this counts player 1's line alone.
  const size_t one = Drawn();
  EXPECT_GT(one, 0u);
  notices.Raise(0, 4);
  notices.Raise(1, 4);
  notices.Update(1.0f);
  EXPECT_EQ(Drawn(), 2 * one) << "the same line in each view";
  battle.suppressed = true;
  EXPECT_EQ(Drawn(), 0u) << "the HUD's overhead parts are off";
  // Left on, suppression would make the count 0, and the check below would pass without testing
  // the text.
  battle.suppressed = false;
  test::UseHudFakes().gameData.hudText = [](u32, u32) { return "Out of bounds"; };
  EXPECT_NE(Drawn(), 2 * one) << "the bank's text replaces the built-in line";
  // These globals outlive the test.
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.localPlayer = 0;
}

}  // namespace
