// The battle road's and the in-battle state's hosts where they reach the
// stage-result state, the game flags and the pop-up panel: the post-battle
// epilogue's war choice and entry flag, the pause check's flags, and a
// battle without a pop-up panel.
#include "app/adapters/battle_road.h"

#include <gtest/gtest.h>

#include "app/adapters/flow_states.h"
#include "app/adapters/in_battle.h"
#include "app/flow_services.h"
#include "app/memory_blocks.h"
#include "game/battle/rules/stage_result.h"
#include "game/data/game_flags.h"
#include "game/event/field/field_event_manager.h"
#include "game/ui/menu/popup_panel.h"

namespace {

class BattleHostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapters::FillBattleRoadFlowServices(&services);
    road = services.battleRoad;
    ASSERT_NE(road, nullptr);
    savedResult = GetStageResultState();
    savedFlags = g_GameFlags;
  }
  void TearDown() override {
    GetStageResultState() = savedResult;
    g_GameFlags = savedFlags;
  }

  S_FLOW_SERVICES services{};
  IFlowBattleRoad* road = nullptr;
  IInBattleHost* host = adapters::InBattleHost();
  SStageResultState savedResult{};
  CGameFlags savedFlags{};
};

TEST_F(BattleHostsTest, TheEpiloguesStageResultCallsReachTheStageResultState) {
  SStageResultState& state = GetStageResultState();
  state.war = 7;
  state.chapter = 3;
  state.characters[0] = 12;
  road->ResetStageResultState();
  EXPECT_EQ(state.war, -1);
  EXPECT_EQ(state.chapter, -1);
  EXPECT_EQ(state.characters[0], 70u) << "no character";

  road->SetStageResultFlag(1);
  EXPECT_EQ(state.flags, kStageFlagGameMode2);
  road->SetStageResultFlag(64);
  EXPECT_EQ(state.flags, kStageFlagGameMode2) << "a bit past the word changes nothing";

  struct Case {
    u32 war;
    i32 selected;
  };
  // The war number comes from a record or the save: past list 12 is none.
  // It is the stage-result state's chapter list; the war entry stays.
  state.war = 5;
  for (const Case c : {Case{0, 0}, Case{12, 12}, Case{13, -1}, Case{61, -1}, Case{0xFFFFFFFFu, -1}}) {
    road->SelectWar(c.war);
    EXPECT_EQ(state.chapter, c.selected) << c.war;
    EXPECT_EQ(road->GetSelectedWar(), c.selected < 0 ? 13u : static_cast<u32>(c.selected)) << c.war;
    EXPECT_EQ(state.war, 5) << "the war entry is not the war";
  }
}

TEST_F(BattleHostsTest, ThePauseChecksGameFlagsAreTheGamesFlags) {
  SetGameFlag(8106, 0);
  EXPECT_FALSE(host->GameFlag(8106));
  host->SetGameFlag(8106);
  EXPECT_TRUE(IsGameFlagSet(8106));
  EXPECT_TRUE(host->GameFlag(8106));
  EXPECT_FALSE(host->GameFlag(CGameFlags::kFlagCount)) << "past the flag area";
}

TEST_F(BattleHostsTest, WithoutAPopupPanelThePopupIsClosedAtOnce) {
  ASSERT_EQ(g_pPopupPanel, nullptr);
  host->ShowPopup(0, 59);
  EXPECT_TRUE(host->StepPopupMenus(1.0f));
  host->Draw2D(true);  // nothing to draw, nothing to crash
}

// The in-battle host makes the field event manager, queues the progress
// data's field-event flags on it as kind 15 and saves its queue when the
// battle leaves for an event; the road counts the saved entries until the
// title's further mode resets them.
TEST_F(BattleHostsTest, TheFieldEventManagerQueuesSavesAndForgetsItsEntries) {
  ASSERT_TRUE(ReserveMemory());  // the manager lives on the main heap
  ASSERT_TRUE(SetupHeaps());
  EXPECT_FALSE(host->HasFieldEventManager());
  host->PushFieldEventEntry(3);  // nothing to queue it in
  EXPECT_FALSE(host->FieldEventHasEntry());
  host->EnsureFieldEventManager();
  ASSERT_TRUE(host->HasFieldEventManager());
  CFieldEventManager* manager = CFieldEventManager::Get();
  EXPECT_EQ(g_pFieldEventManager, manager);
  host->EnsureFieldEventManager();
  EXPECT_EQ(CFieldEventManager::Get(), manager) << "one manager";
  host->PushFieldEventEntry(3);
  host->PushFieldEventEntry(31);
  EXPECT_TRUE(host->FieldEventHasEntry());
  EXPECT_FALSE(host->FieldEventWindowOpen());
  EXPECT_EQ(adapters::EventHideConditions(), 0u) << "no window open: the field stays shown";
  EXPECT_EQ(manager->GetQueue().GetEntry(1).kind, 15u);
  EXPECT_EQ(manager->GetQueue().GetEntry(1).args[0], 31u);
  host->SaveFieldEventQueue();
  CFieldEventManager::Destroy();
  EXPECT_EQ(g_pFieldEventManager, nullptr);
  EXPECT_EQ(adapters::EventHideConditions(), 0u);
  ASSERT_NE(services.savedFieldEventCount, nullptr);
  EXPECT_EQ(services.savedFieldEventCount(), 2u);
  S_FLOW_SERVICES campaign{};
  adapters::FillCampaignFlowServices(&campaign);
  ASSERT_NE(campaign.resetFieldNotices, nullptr);
  campaign.resetFieldNotices();
  EXPECT_EQ(services.savedFieldEventCount(), 0u);
  ReleaseMemory();
}

}  // namespace
