// Flow state 6 on the title page of game/menu/title: its pictures loaded
// on the loader thread with no play time, the decided entries and the
// requests they lead to after the fade, the notices of the system flag
// byte, the online step requested directly and the return from a push.
#include "game/session/states/title_state.h"

#include <gtest/gtest.h>

#include "game/session/boot_states.h"
#include "game/session/flow_state_manager.h"
#include "app/memory_blocks.h"
#include "game/session/flow_services.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/audio/bgm_player.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/system_data.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/title/title_screen.h"
#include "game/online/net_connect_dialog.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/screen_fade.h"
#include "tools/fixtures/game_folder.h"
#include "tools/fixtures/ui_sheets.h"
#include "game/data/flow_state_ids.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace talv::testing {
namespace {

class TitleStateTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ReserveMemory());
    SetupHeaps();
    ResetSystemData();
    g_BootServices.getSystemText = [](u32 role) -> const char* {
      return role == eSYSTEXT_TITLE_NOTICE0 ? "T0" : role == eSYSTEXT_TITLE_NOTICE1 ? "T1" : "?";
    };
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
    g_ScreenFade = CScreenFade{};
    // A music player without a device: silent, but it keeps the request.
    ASSERT_EQ(g_pBgmPlayer, nullptr);
    g_pBgmPlayer = &music;
  }
  void ReleaseMenuObjects() override {
    g_pBgmPlayer = nullptr;
    g_NetConnectDialog.Term();
    test::ResetFlowStateManager();
    g_BootServices = {};
    ResetSystemData();
    OptionsTest::ReleaseMenuObjects();
    ReleaseMemory();
  }
  // Frames of the state with the fade stepped as the UI's draw does; true
  // once a request was applied.
  bool Frame(CTitleState& state) {
    state.Update(1.0f);
    Drawn([] { g_ScreenFade.Update(); });  // the fade steps in the UI's draw
    return g_FlowStateManager.GetRequestKind() != eFLOW_NONE;
  }
  static constexpr i32 kTitleMusicKey = static_cast<i32>(CTitleState::kTitleMusic * 10);

  CBgmPlayer music;
};

TEST_F(TitleStateTest, LoadsThePicturesWithoutPlayTimeAndLeaveUndoesIt) {
  for (u32 id : fixtures::kTitleSheetFiles) files.Set(id, fixtures::WriteSheetFile(1, true));
  for (u32 id : fixtures::TitlePictureFiles()) files.Set(id, fixtures::WriteSheetFile(1, true));
  g_PlayTimeSwitch = 1;
  {
    CTitleState state;
    ASSERT_TRUE(state.Load(0, 0, 0, 0));
    EXPECT_EQ(g_PlayTimeSwitch.load(), 0u);
    EXPECT_TRUE(g_UiResourceGroups[2].HasSheet(kTitleSheetId));
    EXPECT_TRUE(g_UiResourceGroups[2].HasSheet(16747));
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    EXPECT_NE(state.GetTitleScreen(), nullptr);
    EXPECT_TRUE(IsGameDataReady());
    state.Leave();
    EXPECT_EQ(g_PlayTimeSwitch.load(), 1u);
    EXPECT_TRUE(g_UiResourceGroups[2].IsEmpty());
    EXPECT_TRUE(g_ImageBank.Group(1).IsEmpty());
  }
  // A missing picture fails the load (and the game ends there).
  files.Remove(fixtures::TitlePictureFiles().back());
  CTitleState state;
  EXPECT_FALSE(state.Load(0, 0, 0, 0));
  state.Leave();
}

// Each entry fades out over 0.5 s and then changes or pushes.
TEST_F(TitleStateTest, EntriesLeadToTheirStatesOnceTheScreenIsBlack) {
  const struct {
    u32 entry;
    u32 kind;
    u32 id;
    u32 p1;
  } kCases[] = {
      {CTitleScreen::kExitNewGame, eFLOW_CHANGE, 7, 0},
      {CTitleScreen::kExitContinue, eFLOW_CHANGE, 8, 0},
      {CTitleScreen::kExitOptions, eFLOW_PUSH, 11, 2},
      {CTitleScreen::kExitFurtherMode, eFLOW_CHANGE, 54, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.entry);
    g_ScreenFade = CScreenFade{};
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
    CTitleState state;
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(Frame(state));
    state.Decide(c.entry);
    EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
    int frames = 0;
    while (!Frame(state) && frames < 600) ++frames;
    EXPECT_GE(frames, 29) << "not before the 0.5-s fade is black";
    EXPECT_LT(frames, 40);
    EXPECT_EQ(g_FlowStateManager.GetRequestKind(), c.kind);
    EXPECT_EQ(g_FlowStateManager.GetPendingId(), c.id);
    EXPECT_EQ(g_FlowStateManager.GetParameter(0), c.p1);
    EXPECT_EQ(state.GetNextRequest().id, eSTATE_NONE);
    if (c.entry == CTitleScreen::kExitFurtherMode) {
      EXPECT_EQ(g_ProgressData.m_chapter, CTitleState::kFurtherModeStoryStep);
      EXPECT_FALSE(IsGameDataReady()) << "this campaign is not saved";
      EXPECT_TRUE(g_ProgressData.m_chapterFlags & kStoryScenesPending);
      EXPECT_TRUE(g_ProgressData.m_storyFlags2 & kStoryFurtherMode);
    } else {
      EXPECT_TRUE(IsGameDataReady());
    }
    state.Leave();
  }
  SetAutoSaveBlock(false);
}

// Entry 12 starts a fresh campaign: the field notices and the stage result
// are reset with the campaign data, and the sequence state starts over.
TEST_F(TitleStateTest, TheFurtherModeResetsTheFieldNoticesAndTheStageResult) {
  flowtest::FakeBattleRoad road;
  s_flowFakes.Install(&g_FlowServices);
  road.Install(&g_FlowServices);
  s_flowFakes.battleData.resetFieldNotices = [] { flowtest::Log("ResetFieldNotices"); };
  (void)flowtest::TakeLog();
  g_SequenceState.pendingCount = 3;
  CTitleState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  state.Decide(CTitleScreen::kExitFurtherMode);
  EXPECT_EQ(flowtest::TakeLog(), (std::vector<std::string>{"ResetFieldNotices", "ResetStageResult"}));
  EXPECT_EQ(g_SequenceState.pendingCount, 0u);
  EXPECT_EQ(g_SequenceState.currentId, kDefaultSequenceId);
  EXPECT_EQ(state.GetNextRequest().id, 54u);
  // Without the providers the entry still leads to the story.
  g_FlowServices = {};
  state.Decide(CTitleScreen::kExitFurtherMode);
  EXPECT_TRUE(flowtest::TakeLog().empty());
  EXPECT_EQ(state.GetNextRequest().id, 54u);
  state.Leave();
  SetAutoSaveBlock(false);
}

// The menu's cursor starts on the continue entry when a slot is in use;
// the page itself enables that entry by the same slots.
TEST_F(TitleStateTest, TheCursorStartsOnContinueOnlyWithASlotInUse) {
  for (const bool used : {false, true}) {
    SCOPED_TRACE(used);
    g_SystemData.headers[2].inUse = used ? 1 : 0;
    CTitleState state;
    ASSERT_TRUE(state.Enter(1, 0, 0, 0));
    EXPECT_EQ(state.GetTitleScreen()->startPage, static_cast<u32>(CTitleScreen::kMenu));
    EXPECT_EQ(state.GetTitleScreen()->menuPage->preselectedKind,
              used ? static_cast<u32>(CTitleMenuPage::kContinue) : static_cast<u32>(CTitleMenuPage::kNewGame));
    state.Leave();
  }
  ResetSystemData();
}

TEST_F(TitleStateTest, AnyOtherEntryDoesNothing) {
  CTitleState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  state.Decide(CMenuLayout::kNoExit);
  for (int i = 0; i < 60; ++i) ASSERT_FALSE(Frame(state));
  EXPECT_EQ(state.GetCurrentStep(), CTitleState::kStepMenu);
  state.Leave();
}

// Bits 4 and 1: only the all-wars notice; the next visit the further
// mode's; then none.
TEST_F(TitleStateTest, NoticesShowOnceEachTheAllWarsNoticeFirst) {
  SetSystemFlagBits(CTitleState::kFlagAllWars | CTitleState::kFlagFurther, true);
  const struct {
    u32 kind;
    const char* text;
    u8 flagsAfter;
  } kVisits[] = {
      {CTitleState::kNoticeAllWars, "T1", 0x1D},
      {CTitleState::kNoticeFurther, "T0", 0x1F},
  };
  for (const auto& visit : kVisits) {
    SCOPED_TRACE(visit.text);
    CTitleState state;
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    ASSERT_TRUE(state.CollectNotices());
    EXPECT_EQ(state.GetNoticeCount(), 1u);
    EXPECT_EQ(state.GetNotice(0), visit.kind);
    state.RequestStep(CTitleState::kStepNotices, -1.0f);
    ASSERT_FALSE(Frame(state));  // the step changes
    ASSERT_FALSE(Frame(state));  // the notice shows
    EXPECT_STREQ(state.MessageBox().text, visit.text);
    EXPECT_EQ(GetSystemFlagByte(), visit.flagsAfter);
    for (int i = 0; i < 300 && state.MessageBox().IsBoxVisible(); ++i) {
      input.Press(0, kDecide);
      Frame(state);
      input.Release();
      Frame(state);
    }
    ASSERT_FALSE(state.MessageBox().IsBoxVisible());
    Frame(state);
    Frame(state);
    EXPECT_EQ(state.GetCurrentStep(), CTitleState::kStepMenu);
    state.Leave();
  }
  CTitleState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_FALSE(state.CollectNotices());
  state.Leave();
}

// Back from a pushed state other than the save screen (the system menu):
// the menu reopens in its second form at step 0 behind a fade-in, with the
// title's music again.
TEST_F(TitleStateTest, ResumeAfterAPushReopensTheMenuInItsSecondForm) {
  CTitleState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_EQ(music.GetRequestedTrack(), kTitleMusicKey);
  EXPECT_EQ(state.GetTitleScreen()->startPage, static_cast<u32>(CTitleScreen::kPressStart));
  state.Decide(CTitleScreen::kExitOptions);
  for (int i = 0; i < 60 && !Frame(state); ++i) {
  }
  ASSERT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_PUSH);
  test::ResetFlowStateManager();
  test::SetFlowStackDepth(1);
  StopBgm(0);  // as the system menu may
  ASSERT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_EQ(music.GetRequestedTrack(), kTitleMusicKey);
  EXPECT_EQ(state.GetTitleScreen()->startPage, static_cast<u32>(CTitleScreen::kMenu));
  EXPECT_EQ(state.GetTitleScreen()->menuPage->preselectedKind, static_cast<u32>(CTitleMenuPage::kContinue));
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  Frame(state);
  EXPECT_EQ(state.GetCurrentStep(), CTitleState::kStepMenu);
  // Back from the save screen nothing reopens and the music goes on as it is.
  StopBgm(0);
  test::SetFlowPreviousId(71);
  ASSERT_TRUE(state.Resume(1, 0, 0, 0));
  EXPECT_EQ(music.GetRequestedTrack(), -1);
  state.Leave();
}

// The online step is entered by no transition: requested directly, it
// starts the connect dialog with the online notice.
TEST_F(TitleStateTest, TheOnlineStepStartsTheConnectDialog) {
  CTitleState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_EQ(state.GetOnlineSubStep(), 3u);
  state.RequestStep(CTitleState::kStepOnline, -1.0f);
  Frame(state);
  EXPECT_EQ(state.GetCurrentStep(), CTitleState::kStepOnline);
  EXPECT_EQ(state.GetOnlineSubStep(), 1u);
  EXPECT_NE(g_NetConnectDialog.state, kNetConnectIdle);
  state.Leave();
}

}  // namespace
}  // namespace talv::testing
