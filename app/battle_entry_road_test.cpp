// The road through flow state 51 to the battle-entry selection screen, on
// the game's flow-state manager: a stand-in of the sequence's class (not
// built yet) in row 51 makes the screen calls of the sequence's
// steps, in their order, against the root with a fake map view: the new
// goal's place announced in "NOTICE_PLACE", the goal chosen in
// "BATTLE_SELECT", the free character page's two answers for the goal in
// "CHARA_SELECT" (cancel, then a chara and yes), the banner closed in "OUT", and in
// chapter-select mode the chapter page of "WAR_SELECT" behind which the
// screen follows the highlighted chapter.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "game/session/battle_session.h"
#include "game/session/flow_services.h"
#include "game/session/flow_test_support.h"
#include "game/session/states/battle_entry_sequence_state.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/progress_data.h"
#include "game/battle/rules/stage_result.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/battle_select_layout.h"
#include "game/menu/battleentry/chapter_select_page.h"
#include "game/menu/battleentry/chara_select_step.h"
#include "game/menu/battleentry/free_chara_page.h"
#include "game/menu/battleentry/story_chara_page.h"
#include "game/menu/battleentry/goal_list_page.h"
#include "game/menu/battleentry/title_banner.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"
#include "tools/fixtures/ui_sheets.h"

namespace flowtest {
namespace {

constexpr u32 kEntrySequenceState = 51;
constexpr i32 kEntryGoalPlace = 150;
constexpr u32 kEntryPlaceFile = 7493;
constexpr u32 kEntryChapter = 0;

enum ESequenceStep : i32 {
  eSTEP_IN,
  eSTEP_WAR_NAME,
  eSTEP_MAP_IN,
  eSTEP_NOTICE_PLACE,
  eSTEP_INTRODUCTION_PRE,
  eSTEP_INTRODUCTION,
  eSTEP_BATTLE_SELECT,
  eSTEP_CHARA_SELECT,
  eSTEP_OUT,
  eSTEP_WAR_SELECT,
  eSTEP_COUNT
};
const char* const kEntryStepNames[eSTEP_COUNT] = {"IN",           "WAR_NAME",      "MAP_IN",       "NOTICE_PLACE",
                                             "INTRODUCTION_PRE", "INTRODUCTION", "BATTLE_SELECT", "CHARA_SELECT",
                                             "OUT",          "WAR_SELECT"};

talv::testing::CFakeUiInput* g_entryPads = nullptr;
// The character page's answers, one per visit: 2 back, 1 on.
std::vector<u32> g_entryCharaAnswers;

// The screen calls of flow state 51's steps, in its order. Enter p1: 1 a
// new goal to announce, 2 chapter-select mode.
class CBattleEntrySequenceStandIn final : public CSteppedFlowState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:51" + Params(p1, p2, p3, p4));
    freeSelection_ = p1 == 2;
    announce_ = p1 == 1;
    // The load's banner, then the pages.
    if (!CreateTitleBanner(nullptr)) return false;
    SetTitleImage(g_pTitleBanner, 103, static_cast<i32>(kEntryChapter));
    root_ = CreateBattleSelectLayout(nullptr);
    storyCharas_ = CreateStoryCharaPage(nullptr);
    freeCharas_ = CreateFreeCharaPage(nullptr);
    chapters_ = CreateChapterSelectPage(nullptr);
    if (!root_ || !storyCharas_ || !freeCharas_ || !chapters_) return false;
    root_->SetChapterSelectLock(freeSelection_);
    if (!freeSelection_) {
      root_->SetupBattleSelect(kEntryChapter, announce_ ? 1 : 0, true, true);
      Log("Focus " + std::to_string(root_->GetFocusPlace()));
      if (announce_) root_->FocusWarMapPlace(kEntryGoalPlace);
    }
    root_->SetBattleSelectEnabled(false);
    RequestStep(freeSelection_ ? eSTEP_WAR_SELECT : announce_ ? eSTEP_NOTICE_PLACE : eSTEP_BATTLE_SELECT, -1.0f);
    return true;
  }
  void Leave() override {
    CMenuObject::Destroy(nullptr, chapters_);
    CMenuObject::Destroy(nullptr, freeCharas_);
    CMenuObject::Destroy(nullptr, storyCharas_);
    CMenuObject::Destroy(nullptr, root_);
    freeCharas_ = nullptr;
    storyCharas_ = nullptr;
    DestroyTitleBanner(nullptr);
    chapters_ = nullptr;
    root_ = nullptr;
    Log("Leave:51");
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the sequence is still running after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_entryPads->Release();
    CSteppedFlowState::Update(factor);
  }

  bool EnterStep() override {
    Log(kEntryStepNames[GetCurrentStep()]);
    switch (GetCurrentStep()) {
      case eSTEP_NOTICE_PLACE:
        root_->SetBattleSelectEnabled(true);
        root_->OpenWithParam(0);
        root_->StartPlaceFocus();
        OpenBannerWhenHidden();
        break;
      case eSTEP_BATTLE_SELECT:
        root_->SetBattleSelectEnabled(true);
        if (root_->IsHidden()) {
          root_->SetupBattleSelect(kEntryChapter, lastWasGoal_ ? 1 : 0, true, !freeSelection_);
          root_->OpenWithParam(0);
        }
        OpenBannerWhenHidden();
        break;
      case eSTEP_CHARA_SELECT:
        // A goal: the free page with the battle data's default pair.
        charaPage_ = OpenCharaSelect({storyCharas_, freeCharas_}, kCharaSelectGoal,
                                     static_cast<u32>(g_SelectionState.selectedRow), kNoPair, 0);
        EXPECT_EQ(charaPage_, freeCharas_);
        charaFrames_ = 0;
        break;
      case eSTEP_OUT:
        g_pTitleBanner->animate = 0;
        g_pTitleBanner->Close();
        break;
      case eSTEP_WAR_SELECT:
        OpenBannerWhenHidden();
        chapters_->OpenWithParam(0);
        break;
      default:
        break;
    }
    return true;
  }

  void UpdateStep(f32 factor) override {
    switch (GetCurrentStep()) {
      case eSTEP_NOTICE_PLACE:
        (void)root_->Step(factor);
        if (!root_->IsPlaceFocusRunning()) RequestStep(eSTEP_BATTLE_SELECT, -1.0f);
        break;
      case eSTEP_BATTLE_SELECT:
        SelectOnce(factor);
        break;
      case eSTEP_CHARA_SELECT:
        CharaSelectOnce(factor);
        break;
      case eSTEP_OUT:
        (void)g_pTitleBanner->Step(factor);
        PopFlowState(result_, 0, 0, 0);
        break;
      case eSTEP_WAR_SELECT:
        WarSelectOnce(factor);
        break;
      default:
        break;
    }
  }

  CBattleSelectLayout* root_ = nullptr;

 private:
  static constexpr int kMaxUpdates = 3000;

  void OpenBannerWhenHidden() {
    if (!g_pTitleBanner->IsHidden()) return;
    g_pTitleBanner->animate = 0;
    g_pTitleBanner->Open();
    Log("BannerOpen");
  }

  // Decide on a goal row once the goal page takes input; chapter-select
  // mode leaves with cancel.
  void SelectOnce(f32 factor) {
    CMenuWindow* page = root_->IsValidPage(root_->currentPage) ? root_->pages[root_->currentPage] : nullptr;
    if (page && page->IsOpen() && root_->IsOpen() && !rest_) {
      g_entryPads->Press(0, freeSelection_ ? kUiButtonCancel : kUiButtonDecide);
      rest_ = true;
    } else {
      rest_ = false;
    }
    if (freeSelection_ && (g_entryPads->pads[0].pressed & kUiButtonCancel) && !root_->IsWarPageBusy()) {
      root_->Close();
      Log("Cancel");
      RequestStep(eSTEP_WAR_SELECT, -1.0f);
      return;
    }
    const u32 r = root_->Step(factor);
    if (!root_->IsHidden() || (r != 1 && r != 2)) return;
    lastWasGoal_ = root_->currentPage == CBattleSelectLayout::kGoalPage;
    Log("Result:" + std::to_string(r) + " page " + std::to_string(root_->currentPage));
    if (r == 1 && root_->IsGoalEntryChosen()) {
      result_ = 2;
      RequestStep(eSTEP_CHARA_SELECT, -1.0f);
    } else {
      result_ = 5;
      RequestStep(eSTEP_OUT, -1.0f);
    }
  }

  // The planned answer pressed on the page (2 cancel, 1 decide and yes) on
  // every other frame once it is open or asks; its result leads on.
  void CharaSelectOnce(f32 factor) {
    const u32 answer = g_entryCharaAnswers.empty() ? 1 : g_entryCharaAnswers.front();
    if ((freeCharas_->IsOpen() || freeCharas_->IsBoxBusy()) && (++charaFrames_ % 2) == 0)
      g_entryPads->Press(0, answer == 2 ? kUiButtonCancel : kUiButtonDecide);
    const u32 r = StepCharaSelect(charaPage_, factor);
    if (r == 0) return;
    if (!g_entryCharaAnswers.empty()) g_entryCharaAnswers.erase(g_entryCharaAnswers.begin());
    Log("Chara:" + std::to_string(r));
    RequestStep(r == 1 ? eSTEP_OUT : eSTEP_BATTLE_SELECT, -1.0f);
  }

  // The chapter page; behind it the screen follows the highlighted chapter.
  void WarSelectOnce(f32 factor) {
    if ((chapters_->IsOpen() || chapters_->IsBoxBusy()) && !rest_ && warFrames_ > 3) {
      g_entryPads->Press(0, chapters_->IsBoxBusy() ? kUiButtonDecide : kUiButtonCancel);
      rest_ = true;
    } else {
      rest_ = false;
    }
    const u32 r = chapters_->Step(factor);
    if (r == 1 || r == 2) {
      Log("Chapter:" + std::to_string(r));
      result_ = 5;
      RequestStep(r == 1 ? eSTEP_MAP_IN : eSTEP_OUT, -1.0f);
      return;
    }
    if (chapters_->IsBoxBusy()) return;
    root_->SetupBattleSelect(GetCurrentEntryChapter(), 0, true, false);
    if (++warFrames_ == 1) Log("Setup " + std::to_string(root_->chapter));
  }

  CChapterSelectPage* chapters_ = nullptr;
  CStoryCharaPage* storyCharas_ = nullptr;
  CFreeCharaPage* freeCharas_ = nullptr;
  CMenuWindow* charaPage_ = nullptr;
  static constexpr u32 kNoPair[2] = {kChoiceNoChara, kChoiceNoChara};
  u32 charaFrames_ = 0;
  bool freeSelection_ = false;
  bool announce_ = false;
  bool lastWasGoal_ = false;
  bool rest_ = false;
  u32 result_ = 5;
  int updates_ = 0;
  int warFrames_ = 0;
};

CFlowState* MakeEntrySequenceStandIn() { return new CBattleEntrySequenceStandIn(); }

class BattleEntryRoad : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap_;
    g_UiServices.input = &pads_;
    g_UiServices.sound = &sounds_;
    g_entryPads = &pads_;
    g_entryCharaAnswers.clear();
    g_MenuServices = {};
    test::UseMenuFakes().warMap.moveMapCamera = [](f32 x, f32, f32 z, f32 s) {
      Log("Camera " + std::to_string(int(x)) + "," + std::to_string(int(z)) + " " + std::to_string(s));
      return true;
    };
    test::UseMenuFakes().warMap.setMapIconShown = [](i32 p, u32 on) {
      Log("Icon " + std::to_string(p) + " " + std::to_string(on));
    };
    test::UseMenuFakes().warMap.focusMapIcon = [](i32 p) { Log("FocusIcon " + std::to_string(p)); };
    // A map of 200 places: goal 0's at place 150 (x 100, z 300), the goal page's class, group 0.
    places_.assign(8 * 200, 0);
    for (u32 p = 0; p < 200; ++p) places_[8 * p + 7] = 0xFF;
    places_[8 * kEntryGoalPlace + 0] = 100;
    places_[8 * kEntryGoalPlace + 4] = 0x2C;
    places_[8 * kEntryGoalPlace + 5] = 0x01;
    places_[8 * kEntryGoalPlace + 6] = 1;
    places_[8 * kEntryGoalPlace + 7] = 0;
    g_BattleEntryState = SBattleEntryState();
    g_ProgressData.GetRow(0)->opened = 1;
    // Goal 0 is fought by chara 12 alone.
    AddCampaignGameData(data_.source);
    data_.source.Set(kEntryPlaceFile, places_);
    std::vector<u8>& goals = data_.source.Get(7490);
    PutField<u16>(goals, 2, 1);
    PutField<u16>(goals, CGoalTable::kSetupOffset + 12 + 4, 12);
    PutField<u16>(goals, CGoalTable::kSetupOffset + 12 + 6, 70);
    goals[CGoalTable::kSetupOffset + 12 + 8] = 0x01;
    for (CGameDataTable* table : {static_cast<CGameDataTable*>(&g_GoalTable), static_cast<CGameDataTable*>(&g_CharaParamTable),
                                  static_cast<CGameDataTable*>(&g_PersonTable), static_cast<CGameDataTable*>(&g_MapPointTable)})
      ASSERT_TRUE(table->Load());
    // What the sequence's Load hands the pages.
    FillShownBattleEntryData(SBattleEntryState::kNone, kChoiceNoChara);
    test::SetFlowStateCreator(kEntrySequenceState, MakeEntrySequenceStandIn);
  }
  void TearDown() override {
    FlowFixture::TearDown();
    EXPECT_EQ(uiHeap_.CountUsedBlocks(), 0u) << "the screen, its pages and the banner were given back";
    EXPECT_EQ(g_pTitleBanner, nullptr);
    g_UiServices = S_UI_SERVICES{};
    g_MenuServices = {};
    ClearShownBattleEntryData();
    g_BattleEntryState = SBattleEntryState();
    g_ProgressData.GetRow(0)->opened = 0;
    g_MapPointTable.Unload();
    ResetSelection();
    g_entryPads = nullptr;
  }
  void PushSequence(u32 mode) {
    g_scripts[1].logParams = true;
    g_scripts[1].onUpdate = [mode](ScriptedState&, int update) {
      if (update == 0) PushFlowState(kEntrySequenceState, mode, 0, 0, 0);
      if (update == 1) RequestQuit();
    };
  }
  // The log without the frame's own entries.
  static std::vector<std::string> Road() {
    return TakeRoadLog(/*keepFades=*/false);
  }

  CGameDataTestEnvironment data_;
  CTestHeap uiHeap_;
  talv::testing::CFakeUiInput pads_;
  talv::testing::CFakeUiSound sounds_;
  std::vector<u8> places_;
};

TEST_F(BattleEntryRoad, ANewGoalIsAnnouncedChosenAndOnTheSecondCharaAnswerTheSequencePops) {
  PushSequence(1);
  g_entryCharaAnswers = {2, 1};
  Run();
  const std::vector<std::string> want = {"Enter:1(0,0,0,0)",
                                         "Suspend:1",
                                         "Enter:51(1,0,0,0)",
                                         "Focus 150",
                                         "Icon 150 0",
                                         "NOTICE_PLACE",
                                         "BannerOpen",
                                         "Camera 100,300 1.500000",
                                         "Icon 150 1",
                                         "FocusIcon 150",
                                         "BATTLE_SELECT",
                                         "Result:1 page 1",
                                         "CHARA_SELECT",
                                         "Chara:2",
                                         "BATTLE_SELECT",
                                         "Result:1 page 1",
                                         "CHARA_SELECT",
                                         "Chara:1",
                                         "OUT",
                                         "Leave:51",
                                         "UnbindAll",
                                         "Resume:1(2,0,0,0)",
                                         "Leave:1"};
  EXPECT_EQ(Road(), want);
  EXPECT_EQ(g_SelectionState.selectedRow, 0) << "the chosen goal is the current selection";
  EXPECT_EQ(g_SelectionState.pair[0], 12u) << "the goal's chara, confirmed";
  EXPECT_EQ(g_SelectionState.pair[1], 70u);
}

TEST_F(BattleEntryRoad, InChapterSelectModeTheScreenFollowsTheChapterPageAndCancelLeaves) {
  PushSequence(2);
  // A pending unlock entry lets the chapter page leave through its question.
  g_BattleEntryState.pendingUnlockEntry = 0;
  const i32 saved = g_WarRecordData.m_lastOpenedList;
  SetCurrentEntryChapter(2);
  Run();
  g_WarRecordData.m_lastOpenedList = saved;
  const std::vector<std::string> road = Road();
  // The campaign's current chapter is set up behind the page.
  const std::vector<std::string> want = {"Enter:1(0,0,0,0)", "Suspend:1", "Enter:51(2,0,0,0)", "WAR_SELECT",
                                         "BannerOpen",       "Setup 2",   "Chapter:2",         "OUT",
                                         "Leave:51",         "UnbindAll", "Resume:1(5,0,0,0)", "Leave:1"};
  EXPECT_EQ(road, want);
}

// The program's sequence (row 51's own class) over the program's host: the
// war layout listed in its new-war form for war 0, no map (the test has no
// graphics device), the goal decided (the command page's second choice),
// the free character page answered and the sequence popping with 3 once the
// tint has darkened; everything the host made is given back.
class BattleEntryProgramRoad : public BattleEntryRoad {
 protected:
  void SetUp() override {
    BattleEntryRoad::SetUp();
    if (HasFatalFailure()) return;
    test::SetFlowStateCreator(kEntrySequenceState, NewFlowState<CBattleEntrySequenceState>);
    // The pictures the sequence's Load reads.
    const CBattleSession::SEntryPictureFiles pictures = CBattleSession::EntryPictureFiles(0, true);
    for (const std::vector<u32>* list : {&pictures.hud, &pictures.mapIcons, &pictures.common, &pictures.banners})
      for (u32 id : *list) data_.source.Set(id, talv::fixtures::WriteSheetFile(1, true));
    // The 2-D queue on this test's heap: the sequence draws its pages.
    ASSERT_TRUE(Draw2DInit());
    g_FlowServices = {};
    g_FlowServices.battleEntry = &CBattleSession::Program();
    road_.selectedWar = 0;
    road_.Install(&g_FlowServices);
    ResetStageResultState();
    // No war has an introduction pending.
    savedWars_ = g_WarRecordData;
    g_WarRecordData.Reset();
    s_frames = 0;
    s_steps.clear();
    test::SetFlowFrameObserver([] {
      plat::test::AdvanceClock(16667);
      if (g_FlowStateManager.GetCurrentId() == kEntrySequenceState) {
        auto* seq = static_cast<CBattleEntrySequenceState*>(g_FlowStateManager.GetCurrentState());
        const std::string name = CBattleEntrySequenceState::StepName(seq->GetCurrentStep());
        if (!name.empty() && (s_steps.empty() || s_steps.back() != name)) s_steps.push_back(name);
      }
      // Decide on every other frame; frames spent loading do not count.
      if (g_FlowStateManager.IsLoading()) return;
      if (++s_frames % 2 == 0) {
        g_entryPads->Press(0, kUiButtonDecide);
      } else {
        g_entryPads->Release();
      }
      if (s_frames == 3000) RequestQuit();
    });
  }
  void TearDown() override {
    test::SetFlowFrameObserver(nullptr);
    g_FlowServices = {};
    ResetStageResultState();
    g_WarRecordData = savedWars_;
    Draw2DTerm();
    BattleEntryRoad::TearDown();
  }

  FakeBattleRoad road_;
  CWarRecordData savedWars_{};
  static inline int s_frames = 0;
  static inline std::vector<std::string> s_steps;
};

TEST_F(BattleEntryProgramRoad, TheGoalIsChosenOnTheProgramsPagesAndTheSequencePopsWithTheSecondChoice) {
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kEntrySequenceState, CBattleEntrySequenceState::kStepBattleSelect, 2, 0, 0);
  };
  g_scripts[1].onResume = [] { RequestQuit(); };
  Run();
  EXPECT_LT(s_frames, 3000) << ::testing::PrintToString(s_steps);
  const std::vector<std::string> want = {"MAP_IN", "BATTLE_SELECT", "CHARA_SELECT", "OUT"};
  EXPECT_EQ(s_steps, want);
  bool popped = false;
  for (const std::string& line : Road()) popped = popped || line == "Resume:1(3,0,0,0)";
  EXPECT_TRUE(popped) << "the goal's battle as an exploration";
  EXPECT_EQ(g_SelectionState.selectedRow, 0) << "the chosen goal is the current selection";
  EXPECT_EQ(g_SelectionState.pair[0], 12u) << "the goal's chara, confirmed";
  EXPECT_EQ(CBattleSession::Program().EntryIconLayer(), nullptr) << "the icon layer went with the sequence";
}

}  // namespace
}  // namespace flowtest
