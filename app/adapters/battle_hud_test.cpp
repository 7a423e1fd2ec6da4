// The battle HUD's answers to the battle rules and the AI: nothing without
// a HUD, the strip's busy test, the talk window, the mission panel's
// objectives, the rises' banners for the own force and badges for the other.
#include "app/adapters/battle_hud.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/fake_file_source.h"
#include "game/hud/battle_hud.h"

namespace battle_hud_adapter_test {
namespace {

// The fixture fills both service tables and puts its own battle main object and force table into
// the globals. No HUD exists until a test calls MakeHud, so a test that leaves it out covers the
// battle without a HUD.
class BattleHudAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    adapters::FillBattleHudRules(rules);
    adapters::FillBattleHudAi(ai);
    // The earlier pointers are kept before they are replaced, because main and forces die with the
    // fixture and the globals must not go on pointing at them.
    savedMain = g_pBattleMain;
    savedForces = g_pForceTable;
    g_pBattleMain = &main;
    g_pForceTable = forces.get();
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = 1;
  }
  void TearDown() override {
    // The HUD is ended with the heap it was set up on. hud is declared after main and so destroyed
    // before it; clearing the pointer keeps main from holding a dead HUD.
    if (main.m_battleHud) {
      main.m_battleHud->Term(&heap);
      main.m_battleHud = nullptr;
    }
    g_pBattleMain = savedMain;
    g_pForceTable = savedForces;
    // The whole struct is reset, so the flags, local player and force numbers one test sets do not
    // reach the next.
    g_BattleGlobals = SBattleGlobals{};
  }
  CBattleHud& MakeHud() {
    // An ASSERT cannot be used in a function that returns a value, so a failed Init is reported
    // here and the test still runs on.
    EXPECT_TRUE(hud.Init(&heap));
    main.m_battleHud = &hud;
    return hud;
  }
  SBattleRulesServices rules{};
  SAiServices ai{};
  CBattleMain main;
  std::unique_ptr<CForceTable> forces = std::make_unique<CForceTable>();
  CTestHeap heap;
  CBattleHud hud;
  CBattleMain* savedMain = nullptr;
  CForceTable* savedForces = nullptr;
};

TEST_F(BattleHudAdapter, WithoutAHudNothingIsBusyAndNothingBreaks) {
  EXPECT_FALSE(rules.hudBlocking());
  EXPECT_FALSE(ai.isHudPanelBusy());
  rules.showAnnouncement("text", 0, -1);
  rules.openTalk(3, 3, "line", -1, 0, false);
  rules.onForceLevelUp(forces->Get(0), 1, 2);
  rules.onForceRankUp(forces->Get(1));
  ai.showEnemyLife(nullptr);
  rules.showObjectivePanel(2, "objective");
  rules.addObjectiveLine("objective", 3);
  rules.refreshObjectiveList();
  // These two must stop the test on failure, since destroyBattleHud is called through its pointer
  // right after.
  ASSERT_NE(rules.createBattleHud, nullptr);
  ASSERT_NE(rules.destroyBattleHud, nullptr);
  rules.destroyBattleHud();  // nothing to tear down
}

TEST_F(BattleHudAdapter, TheStripAndTheTalkWindowBlockTheEventsAndTheBannersTheAi) {
  CBattleHud& h = MakeHud();
  EXPECT_FALSE(rules.hudBlocking());
  rules.showAnnouncement("Hold the line", 0, -1);
  EXPECT_TRUE(rules.hudBlocking());
  // The strip is set back to idle by hand, so that the next blocking answer comes from the talk
  // window and not from the announcement.
  h.panelState = CHudMessagePanel::kIdle;
  rules.openTalk(3, 3, "Onward", -1, 0, true);
  EXPECT_NE(h.speechPanel.panelState, CHudMessagePanel::kIdle);
  EXPECT_TRUE(rules.hudBlocking());
  // The AI's test is a separate one: the open talk window that blocks the events leaves it free,
  // and a started briefing banner makes it busy.
  EXPECT_FALSE(ai.isHudPanelBusy());
  h.briefingBanner.SetState(CHudBannerBase::kStarted);
  EXPECT_TRUE(ai.isHudPanelBusy());
}

TEST_F(BattleHudAdapter, TheOwnForcesRisesShowTheBannersAndAnotherForcesTheBadges) {
  CBattleHud& h = MakeHud();
  // Player 0 owns force 2, so a rise of force 2 is the own one and a rise of force 1 is another
  // force's.
  g_BattleGlobals.forceOfPlayer[0] = 2;
  rules.onForceLevelUp(forces->Get(2), 4, 5);
  EXPECT_TRUE(h.bannerA->IsOpening());
  rules.onForceRankUp(forces->Get(2));
  EXPECT_TRUE(h.bannerB->IsOpening());
  // The rank banner's opening sends the level banner into its closing, so the two do not open
  // together.
  EXPECT_TRUE(h.bannerA->IsClosing());
  EXPECT_EQ(h.playerPanels[0]->partnerLevelBadge, 0.0f);
  rules.onForceLevelUp(forces->Get(1), 4, 5);
  EXPECT_GT(h.playerPanels[0]->partnerLevelBadge, 0.0f);
  rules.onForceRankUp(forces->Get(1));
  EXPECT_GT(h.playerPanels[0]->partnerGradeBadge, 0.0f);
  // Online, the local player's force is the own one.
  g_BattleGlobals.flags = eBF_ONLINE;
  // With the online flag set the own force is forceOfPlayer[1] = 1, although forceOfPlayer[0]
  // still holds 2. Force 1, which raised only badges above, now opens the banner.
  g_BattleGlobals.localPlayer = 1;
  g_BattleGlobals.forceOfPlayer[1] = 1;
  h.HideBanners();
  rules.onForceLevelUp(forces->Get(1), 4, 5);
  EXPECT_TRUE(h.bannerA->IsOpening());
}

TEST_F(BattleHudAdapter, AnActivatedObjectiveIsShownAndARestoredOneListedQuietly) {
  CBattleHud& h = MakeHud();
  rules.addObjectiveLine("Hold the gate", 5);
  // The listed line takes its number and title into the panel, but announce stays 0, which is the
  // difference from showObjectivePanel below.
  EXPECT_EQ(h.missionPanel.current, 5u);
  EXPECT_STREQ(h.missionPanel.title, "Hold the gate");
  EXPECT_EQ(h.missionPanel.announce, 0u);

  rules.showObjectivePanel(2, "Rout the vanguard");
  EXPECT_EQ(h.missionPanel.current, 2u);
  EXPECT_STREQ(h.missionPanel.title, "Rout the vanguard");
  EXPECT_NE(h.missionPanel.announce, 0u);
  rules.refreshObjectiveList();
  EXPECT_EQ(h.missionPanel.current, 2u);
  // An objective past the panel's 22 shows nothing new.
  rules.showObjectivePanel(CHudMissionPanel::kMissions, "none");
  EXPECT_EQ(h.missionPanel.current, 2u);
}

}  // namespace
}  // namespace battle_hud_adapter_test
