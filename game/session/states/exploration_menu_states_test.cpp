// The exploration menus 40-43 and the field reload 44 one frame at a time,
// with their real roots over stub pages (each closes with the result and
// choice a test gives it) and fake field and battle roads; and the menu
// block under its filler.
#include "game/session/states/exploration_menu_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/session/states/field_road_test_support.h"
#include "game/session/states/field_states.h"
#include "engine/core/system.h"
#include "game/data/fake_file_source.h"
#include "game/menu/fieldroots/exploration_menu_roots.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/ui_services.h"
#include "game/ui/ui_test_support.h"
#include "tools/testing/test_block.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

// Stands in for a real page: it needs no resources, and its choice is a plain field that a test
// can write.
class CEmStubPage : public CMenuWindow, public IMenuPageChoice {
 public:
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  i32 MenuPageChoice() const override { return choice; }
  i32 choice = -1;
};
CMenuWindow* EmMakeStub(orgl::IMemoryAllocator* a) { return CMenuObject::Create<CEmStubPage>(a); }

const MenuPageFactory* EmStubPages() {
  // Static because SetRootPageFactories keeps the pointer and not a copy. The 24 entries cover the
  // 21 that it asks for.
  static MenuPageFactory pages[24];
  for (MenuPageFactory& f : pages) f = &EmMakeStub;
  return pages;
}

// Puts the manager's state into one string, so that a test can compare kind, target id and all
// four parameters at once, as in "push 11(0,0,0,0)".
std::string MenuRequest() {
  const CFlowStateManager& m = g_FlowStateManager;
  const std::string params = Params(m.GetParameter(0), m.GetParameter(1), m.GetParameter(2), m.GetParameter(3));
  const auto text = [&](u32 kind) -> std::string {
    switch (kind) {
      case eFLOW_CHANGE: return "change " + std::to_string(m.GetPendingId()) + params;
      case eFLOW_PUSH: return "push " + std::to_string(m.GetPendingId()) + params;
      case eFLOW_POP: return "pop" + params;
      default: return "none";
    }
  };
  // A reserved request is reported first and marked as such. This lets the tests tell "reserved
  // pop" from the "pop" that a later update applies.
  if (m.GetPreparedKind() != eFLOW_NONE) return "reserved " + text(m.GetPreparedKind());
  return text(m.GetRequestKind());
}

// Lets a test raise the online status flag in the middle of a menu, between two updates.
class COnlineFlag final : public IOnlineHooks {
 public:
  void UpdateFront(f32) override {}
  bool IsStatusFlagSet() override { return flag; }
  bool flag = false;
};

// Each test drives one state by hand and checks two things: the request it left in the flow
// manager, and the log of calls the fakes received, in order.
class ExplorationMenuStep : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = orgl::CDX11System::Create(systemBlock_.data(), systemBlock_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
    Fresh();
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap;
    g_UiServices.input = &pads;
    g_UiServices.sound = &sounds;
    g_FrameServices = {};
    g_FrameServices.ui = &ui;
    g_FlowServices = {};
    // The general fakes go in first and the battle and field fakes after them, so where they fill
    // the same service the later one counts.
    s_flowFakes.Install(&g_FlowServices);
    battle.Install(&g_FlowServices);
    field.Install(&g_FlowServices);
    LogFieldSound(s_flowFakes.sound);
    // Set after LogFieldSound so that the stop call and its frame count show in the log too.
    s_flowFakes.sound.stopBgm = [](u32 frames) { Log("StopBgm:" + std::to_string(frames)); };
    s_flowFakes.campaignScreens.termPopupPanel = [] { Log("PopupTerm"); };
    exploration_menus::test::SetRootPageFactories(EmStubPages());
    // Drops whatever the setup logged, so that a test's first look at the log shows only its own
    // calls.
    TakeLog();
  }
  void TearDown() override {
    exploration_menus::test::SetRootPageFactories(nullptr);
    g_FlowServices = {};
    g_FrameServices = {};
    g_UiServices = S_UI_SERVICES{};
    test::ResetFlowStateManager();
    TakeLog();
    // The states are locals of the test bodies and are destroyed by now, so a block still in use
    // was not given back by a Release.
    EXPECT_EQ(uiHeap.CountUsedBlocks(), 0u) << "the roots, prompts and menu blocks were given back";
    orgl::ReleaseResourceRef(system_);
  }
  static void Fresh() {
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(2);
  }
  // One update and the request it left; an applied request is forgotten
  // before the next update, a reserved one waits to be applied.
  std::string Step(CFlowState& state) {
    // Only an applied request is wiped. A reserved one sits in the prepared kind, which this check
    // does not look at, so it lives on to the next update.
    if (g_FlowStateManager.GetRequestKind() != eFLOW_NONE) Fresh();
    state.Update(1.0f);
    return MenuRequest();
  }
  // Updates until one leaves a request (at most 60).
  std::string StepUntilRequest(CFlowState& state) {
    // The limit ends the loop when no request comes; the caller then gets "none" and its
    // comparison fails.
    for (int i = 0; i < 60; ++i)
      if (const std::string r = Step(state); r != "none") return r;
    return "none";
  }
  // The root's current page closes with `result` and `choice`.
  static void Close(CFieldMenuRoot* root, u32 result, i32 choice = -1) {
    ASSERT_TRUE(root->IsValidPage(root->currentPage));
    auto* page = dynamic_cast<CEmStubPage*>(root->pages[root->currentPage]);
    ASSERT_NE(page, nullptr);
    page->choice = choice;
    page->CloseWithResult(result);
  }
  // The root closes decided with exit code `code`.
  static void Decide(CFieldMenuRoot* root, u32 code) {
    // A close result of 1 is what the states take for a decision, and the exit code says which
    // one. Passing kNoExit to a camp root means going into the field.
    root->exitCode = code;
    root->Close();
    root->closeResult = 1;
  }
  static void Answer(CMenuPromptBox* prompt, u32 answer) {
    // Writes the two fields that TakeAnswer reads, so the prompt needs no input and no closing
    // time.
    prompt->textState = CMenuTextBox::kClosed;
    prompt->answer = answer;
  }

  talv::testing::CTestBlock systemBlock_{4 << 20};
  orgl::CDX11System* system_ = nullptr;
  CTestHeap uiHeap;
  talv::testing::CFakeUiInput pads;
  talv::testing::CFakeUiSound sounds;
  FakeUi ui;
  FakeBattleRoad battle;
  FakeFieldRoad field;
};

// ---- the menu block ------------------------------------------------------------

TEST_F(ExplorationMenuStep, MenuBlockLandsAboveAFillerOrComesDirectlyFromASmallHeap) {
  // The two sizes lie on either side of the 5 MB limit. At 16 MB the filler takes about 13 MB and
  // the block lands above it; at 4 MB no filler is taken.
  for (const u64 size : {u64{16} << 20, u64{4} << 20}) {
    SCOPED_TRACE(size);
    talv::testing::CTestBlock memory{size};
    orgl::CSafeMemoryAllocator heap;
    ASSERT_TRUE(heap.Initialize(memory.data(), memory.size(), 4, 4, 16));
    const u32 blocksBefore = heap.CountUsedBlocks();
    {
      // The inner scope ends before the last count, so it is the destructor that has to give the
      // block back.
      exploration_menus::CMenuBlock block;
      ASSERT_TRUE(block.Make(&heap));
      ASSERT_NE(block.Allocator(), nullptr);
      EXPECT_EQ(heap.CountUsedBlocks(), blocksBefore + 1) << "only the block stays; the filler is freed";
      const u8* at = static_cast<const u8*>(block.Block());
      // Position is checked only for the large heap; without a filler the block may land anywhere.
      if (size > (u64{5} << 20)) {
        EXPECT_GT(at, memory.data() + size / 2) << "the filler pushed the block to the top";
      }
      const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(45);
      void* object = block.Allocator()->Alloc(4096, &info);
      ASSERT_NE(object, nullptr);
      // The object must lie inside the 2 MB block, which shows that it came from the private
      // allocator and not from the heap around it.
      EXPECT_GE(static_cast<u8*>(object), at);
      EXPECT_LT(static_cast<u8*>(object), at + exploration_menus::kMenuBlockSize);
      block.Allocator()->Free(object);
    }
    EXPECT_EQ(heap.CountUsedBlocks(), blocksBefore) << "the block is given back";
    heap.Terminate();
  }
}

// ---- 40 and 42 -------------------------------------------------------------------

TEST_F(ExplorationMenuStep, PreparationMenuDecisionFadesStopsTheMusicAndChangesToTheEntry) {
  CExplorationMenuState state;
  ASSERT_TRUE(state.Load(0, 0, 0, 0));
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  auto* root = dynamic_cast<CFieldCampMenu*>(state.GetRoot());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->introFlag, 1u) << "war state 1: the first visit";
  EXPECT_EQ(TakeRoadLog(true), (std::vector<std::string>{"LoadGroups", "VisitWar", "Bgm:123", "FadeIn:0.250000"}));
  EXPECT_EQ(Step(state), "none");
  EXPECT_EQ(TakeRoadLog(true), std::vector<std::string>{"QueueContents:1"}) << "the first update queues half 1";
  // The system entry pushes the system menu over the camp.
  for (int i = 0; i < 20; ++i) Step(state);
  Decide(root, CFieldCampMenu::kExitSystem);
  EXPECT_EQ(StepUntilRequest(state), "push 11(0,0,0,0)");
  EXPECT_EQ(root->exitCode, CMenuLayout::kNoExit);
  // Pushing the system menu must not end this one, so the phase is still running.
  EXPECT_EQ(state.GetPhase(), CPreparationMenuState::kPhaseRunning);
  // Deciding the camp.
  root->OpenWithParam(0);
  for (int i = 0; i < 20; ++i) Step(state);
  TakeLog();
  // The cleared exit code together with close result 1 is read as the decision, since only the
  // system code is treated differently.
  Decide(root, CMenuLayout::kNoExit);
  EXPECT_EQ(StepUntilRequest(state), "reserved change 45(0,0,0,0)");
  EXPECT_EQ(state.GetPhase(), CPreparationMenuState::kPhaseEnding);
  const std::vector<std::string> log = TakeRoadLog(true);
  EXPECT_EQ(log, (std::vector<std::string>{"FadeOut:0.250000", "StopBgm:14"}));
  // The change waits for black.
  EXPECT_EQ(Step(state), "reserved change 45(0,0,0,0)");
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  EXPECT_EQ(Step(state), "change 45(0,0,0,0)");
  state.Leave();
  // The panel goes first, then the groups, then the kept object. CancelReads is absent because the
  // online flag did not end this menu.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"PopupTerm", "UnloadGroups", "ReleaseKept"}));
}

TEST_F(ExplorationMenuStep, PreparationMenuCancelPopsAtOnceAndKeepsTheKeptObject) {
  // These two settings matter only to the other menu's MakeRoot. They are set so that a visit or a
  // music change made here by mistake would show in the log.
  field.warState = 3;
  field.quietStep = true;
  CGoalExplorationMenuState state;
  ASSERT_TRUE(state.Load(0, 0, 0, 0));
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  ASSERT_NE(dynamic_cast<CExplorationCampMenu*>(state.GetRoot()), nullptr);
  EXPECT_EQ(TakeRoadLog(true), (std::vector<std::string>{"LoadGroups", "FadeIn:0.250000"}))
      << "the goal menu touches no war entry and no music";
  for (int i = 0; i < 20; ++i) Step(state);
  state.GetRoot()->Close();
  // A close result of 2 is the cancel, which reserves the pop and clears both the decided flag and
  // the wait for black.
  state.GetRoot()->closeResult = 2;
  EXPECT_EQ(StepUntilRequest(state), "reserved pop(0,0,0,0)");
  EXPECT_FALSE(state.IsDecided());
  EXPECT_EQ(Step(state), "pop(0,0,0,0)") << "no fade to wait for";
  TakeLog();
  state.Leave();
  // ReleaseKept is missing because a cancel clears m_decided, unlike the decision and the online
  // end.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"PopupTerm", "UnloadGroups"}));
}

TEST_F(ExplorationMenuStep, PreparationMenuOnlineFlagEndsItAndCancelsTheReads) {
  COnlineFlag online;
  g_FrameServices.online = &online;
  CExplorationMenuState state;
  ASSERT_TRUE(state.Load(0, 0, 0, 0));
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  // One normal update comes first, so the contents job is already queued when the flag goes up.
  Step(state);
  online.flag = true;
  TakeLog();
  EXPECT_EQ(Step(state), "reserved pop(0,0,0,0)");
  EXPECT_EQ(TakeRoadLog(true), std::vector<std::string>{"FadeOut:0.250000"});
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  EXPECT_EQ(Step(state), "pop(0,0,0,0)");
  state.Leave();
  // ReleaseKept shows up although nothing was decided: m_decided starts at 1 and only a cancel
  // clears it.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"PopupTerm", "UnloadGroups", "CancelReads", "ReleaseKept"}));
}

TEST_F(ExplorationMenuStep, PreparationMenuFailsWithoutItsGroups) {
  field.groupsLoad = false;
  {
    CExplorationMenuState state;
    // Load has already made the menu block when the groups fail. The state is never left, so its
    // destructor has to free the block, and the count in TearDown checks that.
    EXPECT_FALSE(state.Load(0, 0, 0, 0));
  }
  field.groupsLoad = true;
  field.groupsPoll = false;
  {
    CExplorationMenuState state;
    ASSERT_TRUE(state.Load(0, 0, 0, 0));
    // Here the groups were started but are not ready. Enter gives up before it makes a root, and
    // the destructor cleans up again.
    EXPECT_FALSE(state.Enter(0, 0, 0, 0));
  }
}

// ---- 41 ------------------------------------------------------------------------

TEST_F(ExplorationMenuStep, FieldMenuOpensOnItsPageAndPromptsBeforeLeaving) {
  {
    CExplorationFieldMenuState state;
    ASSERT_TRUE(state.Enter(0, 1, 0, 0));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"PauseAll:1"});
    // Enter only requests the root step, so one update is needed before the start page is set.
    Step(state);
    EXPECT_EQ(state.GetRoot()->startPage, static_cast<u32>(CFieldPauseMenu::kCommand)) << "root kind 1: page 3";
  }
  // The first state ended without Leave, and its destructor resumed the sound; that entry is
  // dropped here.
  TakeLog();
  CExplorationFieldMenuState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  Step(state);
  CFieldPauseMenu* root = state.GetRoot();
  EXPECT_EQ(root->startPage, 0u);
  // The leave entry: the prompt; its second answer reopens the root on the
  // system page.
  for (int i = 0; i < 20; ++i) Step(state);
  Decide(root, CFieldPauseMenu::kExitPrompt1);
  // The root takes some updates to report its close, so the loop runs until the step changes, for
  // at most 40 updates. The assertion after it catches a change that never came.
  for (int i = 0; i < 40 && state.GetCurrentStep() != CExplorationFieldMenuState::kStepLeave; ++i) Step(state);
  ASSERT_EQ(state.GetCurrentStep(), CExplorationFieldMenuState::kStepLeave);
  Answer(state.GetPrompt(), 1);
  // This update takes the answer and asks for the root step; the next one enters that step and
  // uses up the reopen flag.
  Step(state);
  EXPECT_TRUE(state.ReopensOnPage5());
  Step(state);
  EXPECT_EQ(state.GetCurrentStep(), CExplorationFieldMenuState::kStepRoot);
  EXPECT_EQ(root->startPage, static_cast<u32>(CFieldPauseMenu::kSystem));
  EXPECT_FALSE(state.ReopensOnPage5());
  // The first answer leaves the field behind a 0.5 s fade.
  for (int i = 0; i < 20; ++i) Step(state);
  Decide(root, CFieldPauseMenu::kExitPrompt1);
  for (int i = 0; i < 40 && state.GetCurrentStep() != CExplorationFieldMenuState::kStepLeave; ++i) Step(state);
  ASSERT_EQ(state.GetCurrentStep(), CExplorationFieldMenuState::kStepLeave);
  TakeLog();
  Answer(state.GetPrompt(), 0);
  EXPECT_EQ(Step(state), "reserved pop(0,0,0,0)");
  // Leaving sets its flag and fades. ClearSuspend would be listed here too if the player had given
  // up instead.
  EXPECT_EQ(TakeRoadLog(true), (std::vector<std::string>{"Flags:4096", "FadeOut:0.500000"}));
  state.Leave();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"ResumeAll:0"});
}

TEST_F(ExplorationMenuStep, FieldMenuSaveWritesTheSuspendDataAndComesBackOnTheSystemPage) {
  CExplorationFieldMenuState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  Step(state);
  CFieldPauseMenu* root = state.GetRoot();
  for (int i = 0; i < 20; ++i) Step(state);
  TakeLog();
  Decide(root, CFieldPauseMenu::kExitSave);
  for (int i = 0; i < 40 && state.GetCurrentStep() != CExplorationFieldMenuState::kStepSave; ++i) Step(state);
  ASSERT_EQ(state.GetCurrentStep(), CExplorationFieldMenuState::kStepSave);
  EXPECT_EQ(MenuRequest(), "reserved push 71(7,0,0,0)") << "step 1 saves in the update that enters it";
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"FlushReads", "WriteSuspend"}));
  // With no fade to wait for, the very next update turns the reserved push into a real one.
  EXPECT_EQ(Step(state), "push 71(7,0,0,0)");
  // Plays the return from the save menu: Resume asks for the root step that UpdateSave had noted
  // down.
  ASSERT_TRUE(state.Resume(1, 0, 0, 0));
  Step(state);
  EXPECT_EQ(state.GetCurrentStep(), CExplorationFieldMenuState::kStepRoot);
  EXPECT_EQ(root->startPage, static_cast<u32>(CFieldPauseMenu::kSystem));
}

// ---- 43 ------------------------------------------------------------------------

TEST_F(ExplorationMenuStep, GoalFieldMenuGiveUpSetsTheResultAndItsDeclineReopensOnPageZero) {
  // Starts from a result other than 0, so that the 0 written by giving up is a real change.
  field.result = 5;
  CGoalExplorationFieldMenuState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  Step(state);
  CExplorationPauseMenu* root = state.GetRoot();
  // Used twice: once to decline the prompt and, after the root has reopened, once to accept it.
  const auto toGiveUp = [&] {
    for (int i = 0; i < 20; ++i) Step(state);
    Decide(root, CExplorationPauseMenu::kExitPrompt2);
    for (int i = 0; i < 40 && state.GetCurrentStep() != CGoalExplorationFieldMenuState::kStepGiveUp; ++i) Step(state);
  };
  toGiveUp();
  ASSERT_EQ(state.GetCurrentStep(), CGoalExplorationFieldMenuState::kStepGiveUp);
  Answer(state.GetPrompt(), 1);
  Step(state);
  Step(state);
  EXPECT_EQ(root->startPage, 0u) << "declining the give-up reopens on page 0";
  EXPECT_FALSE(state.ReopensOnPage4());
  toGiveUp();
  ASSERT_EQ(state.GetCurrentStep(), CGoalExplorationFieldMenuState::kStepGiveUp);
  TakeLog();
  Answer(state.GetPrompt(), 0);
  EXPECT_EQ(Step(state), "reserved pop(0,0,0,0)");
  // The result is written before the flags, and 16512 is the two flags of the goal give-up joined
  // in one value (16384 + 128).
  EXPECT_EQ(TakeRoadLog(true), (std::vector<std::string>{"Result:0", "Flags:16512", "FadeOut:0.500000"}));
  state.Leave();
  // This menu closes the pop-up panel before it resumes the sound; the plain field menu has no
  // such entry in its log.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"PopupTerm", "ResumeAll:0"}));
}

TEST_F(ExplorationMenuStep, GoalFieldMenuLeaveDeclineAndCommandZeroReopenOnPageFour) {
  CGoalExplorationFieldMenuState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  Step(state);
  CExplorationPauseMenu* root = state.GetRoot();
  // Both ways must end on the system page: declining the leave prompt, and exit code 0, which has
  // no save behind it in this menu.
  for (const u32 code : {u32{CExplorationPauseMenu::kExitPrompt1}, u32{0}}) {
    SCOPED_TRACE(code);
    for (int i = 0; i < 20; ++i) Step(state);
    Decide(root, code);
    for (int i = 0; i < 40 && state.GetCurrentStep() == CGoalExplorationFieldMenuState::kStepRoot; ++i) Step(state);
    if (code == CExplorationPauseMenu::kExitPrompt1) {
      ASSERT_EQ(state.GetCurrentStep(), CGoalExplorationFieldMenuState::kStepLeave);
      Answer(state.GetPrompt(), 1);
    } else {
      // The step has already asked for the root when it is seen here, but the change takes hold in
      // a later update, so the number is still 1.
      ASSERT_EQ(state.GetCurrentStep(), 1);
    }
    for (int i = 0; i < 3 && state.GetCurrentStep() != CGoalExplorationFieldMenuState::kStepRoot; ++i) Step(state);
    EXPECT_EQ(state.GetCurrentStep(), CGoalExplorationFieldMenuState::kStepRoot) << "no step keeps the menu";
    EXPECT_EQ(root->startPage, static_cast<u32>(CExplorationPauseMenu::kSystem));
  }
}

// ---- 44 ------------------------------------------------------------------------

TEST_F(ExplorationMenuStep, FieldReloadShowsTheRootOnceAndChangesToTheField) {
  CFieldReloadState state;
  ASSERT_TRUE(state.Load(0, 0, 0, 0));
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  // The log fixes the order: contents, player models and field come first, and only then the music
  // and the fade in.
  EXPECT_EQ(TakeRoadLog(true), (std::vector<std::string>{"LoadContents", "PreparePlayerModels", "SetUpField",
                                                         "PauseEffects", "ClearSuspend", "Bgm:122",
                                                         "FadeIn:0.250000"}));
  Step(state);
  CFieldPauseMenu* root = state.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->mode, 1u);
  for (int i = 0; i < 20; ++i) Step(state);
  Decide(root, CFieldPauseMenu::kExitSystem);
  // The second parameter is 1 here, where the preparation menu pushes the same system menu with 0.
  EXPECT_EQ(StepUntilRequest(state), "push 11(0,1,0,0)");
  EXPECT_EQ(root->exitCode, CMenuLayout::kNoExit);
  root->OpenWithParam(0);
  for (int i = 0; i < 20; ++i) Step(state);
  root->Close();
  root->closeResult = 2;
  // Close result 2 leads on to the field here instead of popping. The first parameter is -1 seen
  // as an unsigned 32-bit number.
  EXPECT_EQ(StepUntilRequest(state), "change 46(4294967295,0,0,0)");
  state.Leave();
  EXPECT_EQ(TakeRoadLog(true).back(), "ResumeEffects");
}

TEST_F(ExplorationMenuStep, FieldReloadPopsAFailedSetUpAtOnce) {
  // The same failure runs with flags 0 and 8; only the second run is expected to report a network
  // error.
  for (const u64 flags : {u64{0}, u64{8}}) {
    SCOPED_TRACE(flags);
    field.flags = flags;
    field.status = 0;
    field.contentsResult = false;
    CFieldReloadState state;
    ASSERT_TRUE(state.Load(0, 0, 0, 0));
    Fresh();
    TakeLog();
    // Enter still returns true on a failed set-up. The failure shows as a pop request that is
    // there without any update, and as a missing root.
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    EXPECT_EQ(MenuRequest(), "pop(0,0,0,0)");
    EXPECT_EQ(state.GetRoot(), nullptr);
    std::vector<std::string> expected = {"PauseEffects", "ClearSuspend"};
    // The error comes last, after the suspend data has been cleared.
    if (flags) expected.push_back("NetError:" + std::to_string(field_road::kOnlineError));
    EXPECT_EQ(TakeRoadLog(true), expected);
  }
}

}  // namespace
}  // namespace flowtest
