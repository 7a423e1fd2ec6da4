/*
 * Drives the three campaign states through the real state manager and checks the log of what they
 * entered, called and left. Fixtures replace the neighbouring states with scripted ones, and a
 * per-frame hook closes the page or box a state has open, so a run advances without input. Scripts
 * and hooks must be set before Run(), which plays until a quit is requested: by the script of
 * states 6, 39 and 54, by a failing load, or by the boot script in the notice tests. The checks
 * then compare the filtered log, the texts shown and the game data.
 */
#include "game/session/states/campaign_states.h"

#include <gmock/gmock.h>

#include <deque>

#include "game/session/states/campaign_states_test_support.h"
#include "game/data/campaign_grants.h"
#include "game/menu/title/settings_setup_root.h"
#include "game/data/flow_state_ids.h"

namespace flowtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Null while a state of another type is on top, so the per-frame hooks can call this at any time
// and simply do nothing then.
template <class T>
T* Current() {
  return dynamic_cast<T*>(g_FlowStateManager.GetCurrentState());
}

// ---- new campaign ---------------------------------------------------------------

class NewCampaign : public CampaignFlowTest {
 protected:
  void SetUp() override {
    CampaignFlowTest::SetUp();
    // The pushed screens return at once.
    for (u32 id : {9u, 10u, 71u}) {
      // MakeScripted takes its id as a template argument, which a loop variable cannot supply,
      // hence the choice by hand.
      test::SetFlowStateCreator(id, id == 9 ? MakeScripted<9> : id == 10 ? MakeScripted<10> : MakeScripted<71>);
      g_scripts[id].logParams = true;
      g_scripts[id].onUpdate = [](ScriptedState&, int) { PopFlowState(0); };
    }
    StartIn(7);
  }
  // The set-up page closes with `result` (1 accepted, 2 backed out) once open.
  void AnswerPage(u32 result) {
    campaignUi_.onFrame = [result] {
      CNewCampaignState* state = Current<CNewCampaignState>();
      // The hook runs before the states update, from the first frame on, so it must wait until the
      // state is on top and its page exists and is open.
      if (!state || !state->GetPage() || !state->GetPage()->IsOpen()) return;
      state->GetPage()->closeResult = result;
      state->GetPage()->Close();
    };
  }
};

TEST_F(NewCampaign, BackingOutOfThePageReturnsToTheTitleWithoutPushingAnything) {
  AnswerPage(2);
  Run();
  const std::vector<std::string> road = Road();
  EXPECT_TRUE(InRoadOrder({"LoadScreen:7", "EnterScreen:7", "CreateSaveManager", "ResetFieldNotices", "DestroySaveManager",
                       "LeaveScreen:7", "Enter:6(0,0,0,0)"},
                      road));
  for (const char* pushed : {"Enter:10(1,0,0,0)", "Enter:9(0,0,0,0)", "Enter:71(3,0,0,0)", "StopBgm:100"})
    EXPECT_THAT(road, Not(Contains(pushed)));
  EXPECT_EQ(g_ProgressData.GetEntryState(0), eENTRY_LOCKED) << "nothing was unlocked";
}

TEST_F(NewCampaign, AcceptingRunsTheBonusesTheCheckAndTheFirstSaveThenTheStory) {
  AnswerPage(1);
  Run();
  EXPECT_TRUE(InRoadOrder({"EnterScreen:7", "ApplyDisplayOptions", "Enter:10(1,0,0,0)", "Enter:9(0,0,0,0)",
                       "Enter:71(3,0,0,0)", "StopBgm:100", "DestroySaveManager", "LeaveScreen:7", "Enter:54(0,0,0,0)"},
                      Road()));
  for (u32 entry = 0; entry < kInitialEntryCount; ++entry) EXPECT_NE(g_ProgressData.GetEntryState(entry), eENTRY_LOCKED);
}

TEST_F(NewCampaign, ACampaignThatMustNotBeSavedSkipsTheFirstSave) {
  // The block is global; the fixture's TearDown lifts it again so that later tests still save.
  SetAutoSaveBlock(true);
  AnswerPage(1);
  Run();
  const std::vector<std::string> road = Road();
  EXPECT_TRUE(InRoadOrder({"Enter:10(1,0,0,0)", "Enter:9(0,0,0,0)", "StopBgm:100", "Enter:54(0,0,0,0)"}, road));
  EXPECT_THAT(road, Not(Contains("Enter:71(3,0,0,0)")));
}

TEST_F(NewCampaign, AFailedLoadOrMissingImagesEndTheGame) {
  s_flowFakes.campaignScreens.loadCampaignScreen = [](u32) { return false; };
  Run();
  EXPECT_TRUE(g_FlowStateManager.IsQuitRequested());
  EXPECT_THAT(Road(), Not(Contains("CreateSaveManager")));

  // The first half ended in a quit request, so the manager is rebuilt for the second.
  // InstallFlowServices puts back the succeeding load fake, which leaves the failing enter as the
  // one cause under test.
  g_FlowStateManager.DestroyFlowStates();
  test::ResetFlowStateManager();
  ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
  InstallFlowServices();
  s_flowFakes.campaignScreens.enterCampaignScreen = [](u32) { return false; };
  Run();
  EXPECT_THAT(Road(), Not(Contains("CreateSaveManager")));
}

// ---- loaded campaign ------------------------------------------------------------

struct SLoadCase {
  const char* name;
  std::vector<u32> results;  // what the save screen answers, in turn
  bool suspended;            // the loaded save holds a valid suspend record
  // False leaves the battle service unset, so a valid suspend record has no host to hand it to.
  bool battleHost;
  std::vector<std::string> road;  // in order
  std::vector<std::string> absent;
  std::vector<std::string> shown;
  bool setupRefused = false;  // the battle side cannot prepare the suspended battle
};

class LoadCampaign : public CampaignFlowTest, public ::testing::WithParamInterface<SLoadCase> {
 protected:
  void SetUp() override {
    CampaignFlowTest::SetUp();
    test::SetFlowStateCreator(9, MakeScripted<9>);
    g_scripts[9].logParams = true;
    g_scripts[9].onUpdate = [](ScriptedState&, int) { PopFlowState(0); };
    StartIn(8);
  }
  // The answers are static and outlive the fixture object, so unused ones are dropped before the
  // next case. The suspend flag needs no reset because the test body assigns it.
  void TearDown() override {
    CampaignFlowTest::TearDown();
    s_results.clear();
  }
  static inline std::deque<u32> s_results;
  static inline bool s_suspended = false;
};

TEST_P(LoadCampaign, RoutesByTheSaveScreensResult) {
  const SLoadCase& c = GetParam();
  s_results.assign(c.results.begin(), c.results.end());
  s_suspended = c.suspended;
  CFakeBattleHost battle;
  battle.refusesSetup = c.setupRefused;
  if (c.battleHost) g_CampaignServices.battle = &battle;
  // The save screen loads the campaign and answers its result.
  g_scripts[71].onUpdate = [](ScriptedState&, int) {
    // 5 is none of the named save results and leads back to the title, as the NothingDone case
    // shows. An unplanned extra visit to the save screen therefore ends the run instead of reading
    // an empty queue.
    const u32 result = s_results.empty() ? 5 : s_results.front();
    if (!s_results.empty()) s_results.pop_front();
    // The record appears only with a successful load. With answers {4, 0} the first visit leaves
    // the suspend data alone and the second could fill it.
    if (result == kSaveResultLoaded && s_suspended) {
      g_BattleSuspendData.m_flags = eSUSPEND_VALID;
      g_BattleSuspendData.m_gameMode = 2;
      g_BattleSuspendData.m_scenario = 12;
      g_BattleSuspendData.m_firstChara = 4;
      g_BattleSuspendData.m_secondChara = 70;
    }
    PopFlowState(result);
  };
  campaignUi_.onFrame = [] {
    if (CLoadCampaignState* state = Current<CLoadCampaignState>()) AnswerBox("prompt", state->PromptBox());
  };
  Run();
  const std::vector<std::string> road = Road();
  // The road may hold other entries between the wanted ones, so unwanted steps have to be ruled
  // out separately through the absent list.
  EXPECT_TRUE(InRoadOrder(c.road, road));
  for (const std::string& entry : c.absent) EXPECT_THAT(road, Not(Contains(entry)));
  // An exact comparison: an unexpected prompt fails the case just as a missing one does.
  EXPECT_EQ(g_shown, c.shown);
  // This also covers the refusing host: it is asked exactly once, and the road then falls back to
  // the story dispatcher, state 54.
  if (c.suspended && c.battleHost) {
    ASSERT_EQ(battle.setups.size(), 1u);
    EXPECT_EQ(battle.setups[0][0], 12u) << "the suspended scenario is set up";
    EXPECT_EQ(battle.setups[0][3], 4u);
  } else {
    EXPECT_TRUE(battle.setups.empty());
  }
}

// Results 3 and 4 both show text 0, but 3 goes on to the title while 4 opens the save screen
// again. Results 2 and 5 reach the title without a prompt. The case name becomes part of the test
// name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Results, LoadCampaign,
    ::testing::Values(
        SLoadCase{"Loaded", {0}, false, true,
                  {"LoadScreen:8", "ResetFieldNotices", "EnterScreen:8", "Enter:71(8,0,0,0)", "Enter:9(0,0,0,0)",
                   "StopBgm:100", "LeaveScreen:8", "DestroySaveManager", "Enter:54(1,0,0,0)"},
                  {"Enter:39(44,0,0,0)"}, {}},
        SLoadCase{"LoadedSuspended", {0}, true, true,
                  {"Enter:71(8,0,0,0)", "Enter:9(0,0,0,0)", "ResumeMode:2", "StopBgm:100", "Enter:39(44,0,0,0)"},
                  {"Enter:54(1,0,0,0)"}, {}},
        SLoadCase{"SuspendedWithoutBattleSetUp", {0}, true, false,
                  {"Enter:9(0,0,0,0)", "StopBgm:100", "Enter:54(1,0,0,0)"}, {"ResumeMode:2"}, {}},
        SLoadCase{"SuspendedBattleRefusingItsSetUp", {0}, true, true,
                  {"Enter:9(0,0,0,0)", "StopBgm:100", "Enter:54(1,0,0,0)"}, {"ResumeMode:2", "Enter:39(44,0,0,0)"}, {},
                  true},
        SLoadCase{"NoData", {3}, false, true, {"Enter:71(8,0,0,0)", "Enter:6(0,0,0,0)"},
                  {"Enter:9(0,0,0,0)", "StopBgm:100"}, {"prompt:T0"}},
        SLoadCase{"DamagedThenLoaded", {4, 0}, false, true,
                  {"Enter:71(8,0,0,0)", "Enter:71(8,0,0,0)", "Enter:9(0,0,0,0)", "Enter:54(1,0,0,0)"}, {},
                  {"prompt:T0"}},
        SLoadCase{"NothingDone", {5}, false, true, {"Enter:71(8,0,0,0)", "Enter:6(0,0,0,0)"},
                  {"Enter:9(0,0,0,0)"}, {}},
        SLoadCase{"Refused", {2}, false, true, {"Enter:6(0,0,0,0)"}, {"Enter:9(0,0,0,0)"}, {}}),
    [](const ::testing::TestParamInfo<SLoadCase>& info) { return std::string(info.param.name); });

// ---- bonus notices -------------------------------------------------------------------

class BonusNotices : public CampaignFlowTest {
 protected:
  void SetUp() override {
    CampaignFlowTest::SetUp();
    // The notice state is pushed, not changed to, so state 1 stays beneath it and gets its second
    // update after the pop, which ends the run.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) PushFlowState(eSTATE_BONUS_NOTICE, 1);
      if (update == 1) RequestQuit();
    };
    campaignUi_.onFrame = [] {
      if (CBonusNoticeState* state = Current<CBonusNoticeState>()) AnswerBox("message", *state->MessageBox());
    };
  }
};

TEST_F(BonusNotices, EachAskedBonusNotShownYetIsGrantedOnceWithItsText) {
  // Bonus words 93-102 (the battle parameter file); 101 would overflow money.
  std::vector<u8>& words = env_.source.Get(7478);
  // Word 102 ends at byte 4 * 103 = 412; the file grows to that size if shorter and is never cut.
  words.resize(std::max<size_t>(words.size(), 4 * 103));
  // Bonus 0 uses the first three values, bonus 1 the next two (40 and 50, which must not turn up),
  // bonus 2 the next three and bonus 3 the last two.
  const u32 values[10] = {500, 7, 3, 40, 50, 60, 8, 2, 0xFFFFFFF0u, 9};
  for (u32 k = 0; k < 10; ++k) PutField<u32>(words, 4 * (kFirstBonusWord + k), values[k]);
  // SetUp already loaded the tables from the unpatched file, so they are loaded again to pick up
  // the new words.
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());
  g_ProgressData.m_bonusFlags = 2 | 4 | 8 | 16;
  MarkBonusShown(kBonusShownBits[1]);  // bonus 1 was granted by an earlier campaign

  Run();
  const std::string name7 = g_ItemTable.GetName(7), name8 = g_ItemTable.GetName(8);
  // Bonus 3 has no item name, so its %s stays in the text as it is, and its amount 0xFFFFFFF0
  // prints through %d as -16.
  EXPECT_THAT(g_shown, ElementsAre("message:T1 500 " + name7 + " 3", "message:T3 60 " + name8 + " 2",
                                   "message:T4 -16 %s 9"));
  // Bonuses 0 and 3 both pay money; a plain 32-bit sum of 500 and 0xFFFFFFF0 would wrap to 484.
  EXPECT_EQ(g_RosterData.m_money, kMaxMoney) << "an amount past the cap saturates";
  EXPECT_EQ(g_RosterData.m_materialStock[7], 3u);
  EXPECT_EQ(g_RosterData.m_materialStock[8], 2u);
  EXPECT_EQ(g_RosterData.m_points, 60u);
  EXPECT_EQ(g_RosterData.m_secondCounter, 9u) << "bonus 1 was not granted again";
  // Three bits come from this run's grants and one from the mark set beforehand.
  EXPECT_EQ(GetBonusShownFlags(), 8 | 16 | 32 | 64);
  const std::vector<std::string> road = Road();
  EXPECT_EQ(std::count(road.begin(), road.end(), "Se:9"), 3);
  EXPECT_THAT(road, Contains("Resume:1(0,0,0,0)"));

  // Asked again: everything was shown, so the state pops without a notice.
  g_shown.clear();
  // Only the state manager is rebuilt. The progress data keeps its asked and shown flags, and
  // those must stop the second round.
  g_FlowStateManager.DestroyFlowStates();
  test::ResetFlowStateManager();
  ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
  Run();
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(g_RosterData.m_secondCounter, 9u);
}

TEST_F(BonusNotices, ATextIsDataAndIsNeverAFormatOfItsOwn) {
  // Given to printf as a format, this text would read arguments that were never passed, write
  // through one of them at %n and pad a number to 999999999 characters.
  s_flowFakes.campaignScreens.getCampaignText = [](u32) { return "%n%s%s%s%d%d%d%999999999d"; };
  g_ProgressData.m_bonusFlags = 4;
  Run();
  ASSERT_EQ(g_shown.size(), 1u);
  // 8 is the length of the "message:" prefix, so the text itself may have at most 279 characters,
  // which leaves room for the terminator in 280 bytes.
  EXPECT_LT(g_shown[0].size(), 8 + CBonusNoticeState::kTextBytes);
}

}  // namespace
}  // namespace flowtest
