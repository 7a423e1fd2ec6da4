// The battle HUD's answers to the battle rules and the AI: nothing without
// a HUD, the strip's busy test, the talk window, the mission panel's
// objectives, the rises' banners for the own force and badges for the other.
#include "game/session/adapters/battle_hud.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/session/battle_session.h"
#include "game/session/adapters/hud.h"
#include "game/session/states/field_host.h"

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/fake_file_source.h"
#include "game/hud/battle_hud.h"
#include "game/ui/menu/popup_panel.h"

namespace battle_hud_adapter_test {
namespace {

class BattleHudAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    adapters::FillBattleHudRules(rules);
    savedMain = g_pBattleMain;
    savedForces = g_pForceTable;
    g_pBattleMain = &main;
    g_pForceTable = forces.get();
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = 1;
  }
  void TearDown() override {
    if (main.m_battleHud) {
      main.m_battleHud->Term(&heap);
      main.m_battleHud = nullptr;
    }
    g_pBattleMain = savedMain;
    g_pForceTable = savedForces;
    g_BattleGlobals = SBattleGlobals{};
  }
  CBattleHud& MakeHud() {
    EXPECT_TRUE(hud.Init(&heap));
    main.m_battleHud = &hud;
    return hud;
  }
  SBattleRulesServices rules{};
  IAiHud& ai = *adapters::BattleHudAi();
  CBattleMain main;
  std::unique_ptr<CForceTable> forces = std::make_unique<CForceTable>();
  CTestHeap heap;
  CBattleHud hud;
  CBattleMain* savedMain = nullptr;
  CForceTable* savedForces = nullptr;
};

TEST_F(BattleHudAdapter, WithoutAHudNothingIsBusyAndNothingBreaks) {
  ASSERT_NE(rules.hudMessages, nullptr);
  ASSERT_NE(rules.hudPanels, nullptr);
  EXPECT_FALSE(rules.hudMessages->HudBlocking());
  EXPECT_FALSE(ai.IsHudPanelBusy());
  rules.hudMessages->ShowAnnouncement("text", 0, -1);
  rules.hudMessages->OpenTalk(3, 3, "line", -1, 0, false);
  rules.hudPanels->OnForceLevelUp(forces->Get(0), 1, 2);
  rules.hudPanels->OnForceRankUp(forces->Get(1));
  ai.ShowEnemyLife(nullptr);
  rules.hudPanels->ShowObjectivePanel(2, "objective");
  rules.hudPanels->AddObjectiveLine("objective", 3);
  rules.hudPanels->RefreshObjectiveList();
}

TEST_F(BattleHudAdapter, TheStripAndTheTalkWindowBlockTheEventsAndTheBannersTheAi) {
  CBattleHud& h = MakeHud();
  EXPECT_FALSE(rules.hudMessages->HudBlocking());
  rules.hudMessages->ShowAnnouncement("Hold the line", 0, -1);
  EXPECT_TRUE(rules.hudMessages->HudBlocking());
  h.panelState = CHudMessagePanel::kIdle;
  rules.hudMessages->OpenTalk(3, 3, "Onward", -1, 0, true);
  EXPECT_NE(h.speechPanel.panelState, CHudMessagePanel::kIdle);
  EXPECT_TRUE(rules.hudMessages->HudBlocking());
  EXPECT_FALSE(ai.IsHudPanelBusy());
  h.briefingBanner.SetState(CHudBannerBase::kStarted);
  EXPECT_TRUE(ai.IsHudPanelBusy());
}

// Without the battle view's portrait cut-in a cut-in's line is the talk
// window's, with its voice.
TEST_F(BattleHudAdapter, ACutInsLineShowsInTheTalkWindow) {
  ASSERT_NE(rules.hudMessages, nullptr);
  rules.hudMessages->ShowCutIn(4, 1, "nobody", 12, 0, -1, true);  // nothing without a HUD
  CBattleHud& h = MakeHud();
  rules.hudMessages->ShowCutIn(4, 1, "To the bridge", 12, 0, -1, true);
  EXPECT_NE(h.speechPanel.panelState, CHudMessagePanel::kIdle);
  EXPECT_EQ(h.speechPanel.voiceId, 12);
  EXPECT_TRUE(rules.hudMessages->HudBlocking());
}

TEST_F(BattleHudAdapter, TheOwnForcesRisesShowTheBannersAndAnotherForcesTheBadges) {
  CBattleHud& h = MakeHud();
  g_BattleGlobals.forceOfPlayer[0] = 2;
  rules.hudPanels->OnForceLevelUp(forces->Get(2), 4, 5);
  EXPECT_TRUE(h.bannerA->IsOpening());
  rules.hudPanels->OnForceRankUp(forces->Get(2));
  EXPECT_TRUE(h.bannerB->IsOpening());
  EXPECT_TRUE(h.bannerA->IsClosing());
  EXPECT_EQ(h.playerPanels[0]->partnerLevelBadge, 0.0f);
  rules.hudPanels->OnForceLevelUp(forces->Get(1), 4, 5);
  EXPECT_GT(h.playerPanels[0]->partnerLevelBadge, 0.0f);
  rules.hudPanels->OnForceRankUp(forces->Get(1));
  EXPECT_GT(h.playerPanels[0]->partnerGradeBadge, 0.0f);
  // Online, the local player's force is the own one.
  g_BattleGlobals.flags = eBF_ONLINE;
  g_BattleGlobals.localPlayer = 1;
  g_BattleGlobals.forceOfPlayer[1] = 1;
  h.HideBanners();
  rules.hudPanels->OnForceLevelUp(forces->Get(1), 4, 5);
  EXPECT_TRUE(h.bannerA->IsOpening());
}

TEST_F(BattleHudAdapter, AnActivatedObjectiveIsShownAndARestoredOneListedQuietly) {
  CBattleHud& h = MakeHud();
  rules.hudPanels->AddObjectiveLine("Hold the gate", 5);
  EXPECT_EQ(h.missionPanel.current, 5u);
  EXPECT_STREQ(h.missionPanel.title, "Hold the gate");
  EXPECT_EQ(h.missionPanel.announce, 0u);

  rules.hudPanels->ShowObjectivePanel(2, "Rout the vanguard");
  EXPECT_EQ(h.missionPanel.current, 2u);
  EXPECT_STREQ(h.missionPanel.title, "Rout the vanguard");
  EXPECT_NE(h.missionPanel.announce, 0u);
  rules.hudPanels->RefreshObjectiveList();
  EXPECT_EQ(h.missionPanel.current, 2u);
  // An objective past the panel's 22 shows nothing new.
  rules.hudPanels->ShowObjectivePanel(CHudMissionPanel::kMissions, "none");
  EXPECT_EQ(h.missionPanel.current, 2u);
}

TEST_F(BattleHudAdapter, TheMessageLineIsTheNoticeStripAndTheGaugeDisplayTheStripsGauge) {
  rules.hudMessages->ShowHudMessage("nobody", 0, nullptr, -1);  // nothing without a HUD
  rules.hudPanels->ShowGaugeDisplay(0);
  rules.hudPanels->ShowComponentDisplay();
  rules.hudPanels->OpenObjectivePage();
  CBattleHud& h = MakeHud();
  ASSERT_NE(h.noticeStrip, nullptr);
  SMapRefList cell;
  ASSERT_TRUE(cell.Add({0, eMRK_GRID_CELL, 0, 3, 4}));
  rules.hudMessages->ShowHudMessage("Raiders sighted", 1, &cell, -1);
  EXPECT_EQ(h.noticeStrip->kind, 1);
  EXPECT_STREQ(h.noticeStrip->text, "Raiders sighted");
  EXPECT_EQ(h.noticeStrip->targetPos[0], 3500.0f);
  EXPECT_EQ(h.noticeStrip->targetPos[1], 4500.0f);
  // The gauge shows beside the line the strip shows, until the next one.
  rules.hudMessages->ShowAnnouncement("Our morale rises", 0, -1);
  EXPECT_EQ(h.gaugeVisible, 0u);
  rules.hudPanels->ShowGaugeDisplay(0);
  EXPECT_EQ(h.gaugeVisible, 1u);
  rules.hudMessages->ShowAnnouncement("Next", 0, -1);
  EXPECT_EQ(h.gaugeVisible, 0u);
  // The component display of message class 17 raises the same display flag.
  rules.hudPanels->ShowComponentDisplay();
  EXPECT_EQ(h.gaugeVisible, 1u);
}

TEST_F(BattleHudAdapter, TheMessageLinesRecordPointsAtTheOfficerTheCellOrTheStagePoints) {
  SMapRefList refs;
  ASSERT_TRUE(refs.Add({7, eMRK_OFFICER, 0, 0, 0}));
  ASSERT_TRUE(refs.Add({0, eMRK_GRID_CELL, 0, 12, 9}));
  ASSERT_TRUE(refs.Add({8, eMRK_OFFICER, 0, 0, 0}));
  struct Case {
    u32 style;
    const SMapRefList* refs;
    i32 noticeId;
    u32 word4, word7, word8;
  };
  const Case cases[] = {
      {2, &refs, -1, 7, 12, 9},    // the first officer and the first cell
      {4, &refs, 0x12, 0x12, 12, 9},  // kind 4: the notice id's stage points
      {4, nullptr, -1, 0, 0, 0},   // no id: no point
      {0, nullptr, 5, 0, 0, 0},    // another kind ignores the id
  };
  for (const Case& c : cases) {
    const SHudNoticeRecord r = adapters::HudMessageRecord(c.style, c.refs, c.noticeId);
    EXPECT_EQ(r.words[4], c.word4) << c.style << " " << c.noticeId;
    EXPECT_EQ(r.words[7], c.word7) << c.style;
    EXPECT_EQ(r.words[8], c.word8) << c.style;
  }
}

// A leader's chatter is a strip line pointing at the leader, for the player
// the view shows; the state notices reach the composite's notice lines.
TEST_F(BattleHudAdapter, ChatterIsAStripLineAtTheLeaderAndNoticesReachTheirLines) {
  rules.hudMessages->ShowForceChatter(0, 0, nullptr);  // nothing without a HUD
  rules.hudMessages->ShowLeaderNotice(0, eLN_RIDING);
  CBattleHud& h = MakeHud();
  COfficerTable* officers = CreateOfficerTable(&heap);
  ASSERT_NE(officers, nullptr);
  COfficerTable* savedOfficers = g_pOfficerTable;
  g_pOfficerTable = officers;
  COfficer* leader = officers->Get(7);
  leader->side = 1;

  rules.hudMessages->ShowForceChatter(1, 0, leader);
  EXPECT_FALSE(h.noticeStrip->IsShown()) << "player 1 has no view of its own";
  rules.hudMessages->ShowForceChatter(0, 1, leader);
  EXPECT_TRUE(h.noticeStrip->IsShown());
  EXPECT_EQ(h.noticeStrip->kind, 3) << "an officer of side 1";
  EXPECT_STREQ(h.noticeStrip->text, hud::HudText(eHT_FORCE_CHATTER, 1));
  leader->side = 2;
  rules.hudMessages->ShowForceChatter(0, 0, leader);
  EXPECT_EQ(h.noticeStrip->kind, -1) << "no side, no icon";

  rules.hudMessages->ShowLeaderNotice(0, eLN_OUT_OF_BOUNDS);
  h.leaderNotices.Update(1.0f);
  EXPECT_FLOAT_EQ(h.leaderNotices.Alpha(0, eLN_OUT_OF_BOUNDS), 1.0f);
  g_pOfficerTable = savedOfficers;
  DestroyOfficerTable(officers);
}

// The event banner is the strip's briefing line in the style's frame; help
// pop-ups wait in the HUD's queue for the guide pop-up; captions are queued
// once each.
TEST_F(BattleHudAdapter, EventBannersPopUpsAndCaptionsReachTheHud) {
  rules.hudMessages->ShowEventBanner("nobody", 26, 0);  // nothing without a HUD
  rules.hudMessages->ShowHelpPopup(4);
  EXPECT_FALSE(rules.hudMessages->QueueCaption(3));
  CBattleHud& h = MakeHud();
  // Pop-ups first: a banner on show suspends the HUD, which then shows none.
  ASSERT_NE(CPopupPanel::Create(&heap), nullptr);
  rules.hudMessages->ShowHelpPopup(4);
  rules.hudMessages->ShowHelpPopup(9);
  rules.hudMessages->ShowHelpPopup(98);  // past the table
  h.UpdateHud(1.0f);
  EXPECT_EQ(g_pPopupPanel->entry, 4);
  EXPECT_FALSE(g_pPopupPanel->IsHidden());
  h.UpdateHud(1.0f);
  EXPECT_EQ(g_pPopupPanel->entry, 4) << "the next one waits while the pop-up shows";
  g_pPopupPanel->state = CMenuObject::kHidden;
  h.UpdateHud(1.0f);
  EXPECT_EQ(g_pPopupPanel->entry, 9);
  EXPECT_TRUE(h.helpPopups.IsEmpty());

  rules.hudMessages->ShowEventBanner("March on the gate", 26, 0);
  EXPECT_EQ(h.category, CHudAnnouncePanel::kCategoryBriefing);
  EXPECT_STREQ(h.text, "March on the gate");
  rules.hudMessages->ShowEventBanner("The beacons burn", 26, 1);
  EXPECT_EQ(h.category, CHudAnnouncePanel::kCategoryCutIn);

  EXPECT_TRUE(rules.hudMessages->QueueCaption(12));
  EXPECT_FALSE(rules.hudMessages->QueueCaption(12));
  EXPECT_FALSE(rules.hudMessages->QueueCaption(170));
  CPopupPanel::Destroy(&heap);
}

// A player force's pick-up goes to the HUD's pick-up log with the force's
// index; the notice holds the battle events while it is up.
TEST_F(BattleHudAdapter, PickUpsReachTheLogAndTheNoticeHoldsTheEvents) {
  rules.hudPanels->LogPickup(forces->Get(0), 3, 30);  // nothing without a HUD
  EXPECT_FALSE(rules.hudMessages->AdvanceNoticePanel());
  CBattleHud& h = MakeHud();
  rules.hudPanels->LogPickup(forces->Get(1), 7, 500);
  rules.hudPanels->LogPickup(forces->Get(0), 0, 300);
  ASSERT_EQ(h.pickupLogCount, 2u);
  EXPECT_EQ(h.pickupLog[0].force, 1u);
  EXPECT_EQ(h.pickupLog[0].kind, 7u);
  EXPECT_EQ(h.pickupLog[0].amount, 500u);
  EXPECT_EQ(h.pickupLog[1].force, 0u);
  EXPECT_EQ(h.pickupLog[1].amount, 300u);
  for (u32 n = 2; n < CBattleHud::kItemLogCapacity + 2; ++n) rules.hudPanels->LogPickup(forces->Get(0), 5, n);
  EXPECT_EQ(h.pickupLogCount, CBattleHud::kItemLogCapacity) << "a full log takes no more";
  EXPECT_EQ(h.pickupLog[CBattleHud::kItemLogCapacity - 1].amount, CBattleHud::kItemLogCapacity - 1);

  EXPECT_FALSE(rules.hudMessages->AdvanceNoticePanel());
  ASSERT_TRUE(h.notice.Post(4));
  EXPECT_TRUE(rules.hudMessages->AdvanceNoticePanel());
  h.notice.Step(CHudNoticePart::kShowFrames);
  EXPECT_FALSE(rules.hudMessages->AdvanceNoticePanel()) << "down after its ten seconds";
}

// The exploration state's support call is the HUD's call notice: the word
// is a call on show, the gauge the call points, and using it starts the
// order (the state has taken the cost); a running order holds the next use.
TEST_F(BattleHudAdapter, TheFieldsSupportCallIsTheHudsCallNotice) {
  const SHudServices savedHud = g_HudServices;
  g_HudServices = adapters::HudServices();
  IFieldHost& field = CBattleSession::Program();
  EXPECT_FALSE(field.SupportRequested()) << "no HUD";
  EXPECT_FALSE(field.SummonSupport()) << "nothing to use";
  CBattleHud& h = MakeHud();
  EXPECT_FALSE(field.SupportRequested()) << "no call on show";
  ASSERT_TRUE(h.supportCallNotice.Request(21));
  EXPECT_TRUE(field.SupportRequested());
  EXPECT_TRUE(field.SupportPanelIdle());
  EXPECT_FALSE(field.SupportCharacterOut());
  field.SetSupportGauge(9000);
  EXPECT_EQ(field.SupportGauge(), 6000u) << "the call points stop at 6000";
  field.SetSupportGauge(3000);
  EXPECT_TRUE(field.SummonSupport());
  EXPECT_EQ(GetCallPoints(), 3000u) << "the state took the cost already";
  EXPECT_TRUE(field.SupportCharacterOut());
  EXPECT_FALSE(field.SupportPanelIdle());
  EXPECT_EQ(h.fullScreenCutIn.remainingPips, 3u);
  EXPECT_FALSE(field.SupportRequested()) << "the used call is ending";
  SetCallPoints(0);
  ClearOrderActive();
  g_HudServices = savedHud;
}

}  // namespace
}  // namespace battle_hud_adapter_test
