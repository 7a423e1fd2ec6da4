// Flow state 71 over the project's save manager (its worker threads) on a
// disk in memory: the result of the manager's flags, the dim and the save
// icon of the automatic kinds, the messages shown when asked for, a push
// while another request runs, and the slot list of kinds 7 and 8.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "game/session/boot_states.h"
#include "game/session/flow_state_manager.h"
#include "app/memory_blocks.h"
#include "game/session/states/save_load_state.h"
#include "engine/core/test_system.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/save_data_manager.h"
#include "game/data/save_fakes.h"
#include "game/data/save_services.h"
#include "game/data/system_data.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/save/save_load_page.h"
#include "tools/fixtures/save_screen_data.h"
#include "tools/testing/temp_dir.h"

namespace talv::testing {
namespace {

class SaveLoadStateTest : public OptionsTest {
 protected:
  void SetUp() override {
    mainText = fixtures::SaveScreenMainText;
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ReserveMemory());
    SetupHeaps();
    menuText = fixtures::SaveScreenMenuText;
    ReloadTextBanks();
    if (HasFatalFailure()) return;
    g_CampaignServices.stageResult = &stageResult;
    g_CampaignServices.sceneQueue = &sceneQueue;
    plat::test::SetDocumentsFolder(dir.path());
    g_SaveServices = {&settings, &prompt, &message, &saveSound};
    SetSaveFileIo(&io);
    g_BootServices.getSystemText = [](u32 role) -> const char* {
      switch (role) {
        case eSYSTEXT_LOAD_NOTICE: return "L";
        case eSYSTEXT_SAVE_NO_DATA: return "N";
        case eSYSTEXT_NO_SPACE: return "F %d %s";
        default: return "?";
      }
    };
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
  }
  void ReleaseMenuObjects() override {
    CSaveDataManager::Destroy();
    test::ResetFlowStateManager();
    g_BootServices = {};
    SetSaveFileIo(nullptr);
    g_SaveServices = {};
    plat::test::ResetDocumentsFolder();
    OptionsTest::ReleaseMenuObjects();
    UnloadGameDataTables();
    ReleaseMemory();
  }

  // One update; true once the state asked to pop (its result in p1).
  bool Step(CSaveLoadState& state) {
    state.Update(1.0f);
    return g_FlowStateManager.GetRequestKind() == eFLOW_POP;
  }
  // Updates until the pop (a hang guard of seconds: the workers run
  // meanwhile); the number of updates, -1 without a pop.
  int RunToPop(CSaveLoadState& state, int limit = 20000) {
    for (int n = 1; n <= limit; ++n) {
      if (Step(state)) return n;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }
  u32 Popped() const { return g_FlowStateManager.GetParameter(0); }

  orgl::test::CTestSystem system;
  CFakeStageResult stageResult;
  CFakeSceneQueue sceneQueue;
  CFakeSaveSettings settings;
  CFakeSavePrompt prompt;
  CFakeSaveMessage message;
  CFakeSaveSound saveSound;
  CMemorySaveFileIo io;
  TempDir dir;
};

TEST(SaveLoadResult, FlagsAreTestedInTheOrderLoadedSavedNoSpaceNoDataDamaged) {
  const struct {
    u8 flags;
    u32 result;
  } kCases[] = {
      {eSAVE_RESULT_LOADED, eSAVELOAD_LOADED},
      {eSAVE_RESULT_LOADED | eSAVE_RESULT_SAVED | eSAVE_RESULT_DAMAGED, eSAVELOAD_LOADED},
      {eSAVE_RESULT_LOADED | eSAVE_RESULT_NOTICE, eSAVELOAD_LOADED},
      {eSAVE_RESULT_SAVED, eSAVELOAD_SAVED},
      {eSAVE_RESULT_SAVED | eSAVE_RESULT_NO_SPACE, eSAVELOAD_SAVED},
      {eSAVE_RESULT_NO_SPACE, eSAVELOAD_NO_SPACE},
      {eSAVE_RESULT_NO_SPACE | eSAVE_RESULT_NO_DATA, eSAVELOAD_NO_SPACE},
      {eSAVE_RESULT_NO_DATA, eSAVELOAD_NO_DATA},
      {eSAVE_RESULT_NO_DATA | eSAVE_RESULT_DAMAGED, eSAVELOAD_NO_DATA},
      {eSAVE_RESULT_DAMAGED, eSAVELOAD_DAMAGED},
      {0, eSAVELOAD_NOTHING},
      {eSAVE_RESULT_NOTICE, eSAVELOAD_NOTHING},
  };
  for (const auto& c : kCases) EXPECT_EQ(CSaveLoadState::ResultFromFlags(c.flags), c.result) << int(c.flags);
}

// Kind 5 writes the system data at once, yet the icon stays 120 frames;
// the dim climbs by 19 to 192, then falls by 19 to 0 and the state pops.
TEST_F(SaveLoadStateTest, TheSaveIconStays120FramesAndTheDimRisesAndFallsBy19) {
  CSaveLoadState state;
  ASSERT_TRUE(state.Enter(5, 0, 0, 0));
  EXPECT_TRUE(state.ShowsSaveIcon());
  EXPECT_TRUE(state.CreatedManager());
  EXPECT_EQ(state.GetPhase(), CSaveLoadState::kPhaseRequest);
  int frames = 0;
  u8 lastDim = 0;
  while (state.GetResult() == eSAVELOAD_WAITING && frames < 20000) {
    ASSERT_FALSE(Step(state));
    ++frames;
    const u8 dim = state.GetDimAlpha();
    EXPECT_EQ(dim, std::min<u32>(lastDim + 19u, 192u));
    lastDim = dim;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(frames, 120);
  EXPECT_GE(state.GetIconFrames(), CSaveLoadState::kMinIconFrames);
  EXPECT_EQ(state.GetResult(), eSAVELOAD_SAVED);
  EXPECT_EQ(state.GetDimStep(), -19);
  EXPECT_EQ(lastDim, 192);
  // 192 falls to 0 in 11 updates; the one that reaches 0 pops.
  EXPECT_EQ(RunToPop(state), 11);
  EXPECT_EQ(Popped(), eSAVELOAD_SAVED);
  ASSERT_NE(io.Find(u"SYSDATA.dat"), nullptr);
  state.Leave();
  EXPECT_EQ(g_pSaveDataManager, nullptr) << "the manager it made goes with it";
}

// A negative kind is an auto-save to slot -1.
TEST_F(SaveLoadStateTest, ANegativeKindIsAnAutoSave) {
  CSaveLoadState state;
  ASSERT_TRUE(state.Enter(static_cast<u32>(-1), 0, 0, 0));
  EXPECT_EQ(state.GetKind(), 3u);
  EXPECT_TRUE(state.ShowsSaveIcon());
  ASSERT_NE(g_pSaveDataManager, nullptr);
  EXPECT_EQ(g_pSaveDataManager->GetKind(), 3u);
  EXPECT_GT(RunToPop(state), 120);
  state.Leave();
}

// No system data with the messages asked for: text N shows, the dim stays
// until the box is closed, then falls and the state pops with 3; without
// them the state pops with 3 silently.
TEST_F(SaveLoadStateTest, NoDataShowsTextNOnlyWhenAskedAndPopsAfterTheBoxCloses) {
  for (const u32 messages : {1u, 0u}) {
    SCOPED_TRACE(messages);
    CSaveLoadState state;
    ASSERT_TRUE(state.Enter(6, messages, 0, 0));
    EXPECT_FALSE(state.ShowsSaveIcon());
    for (int n = 0; n < 20000 && state.GetResult() == eSAVELOAD_WAITING; ++n) {
      ASSERT_FALSE(Step(state));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(state.GetResult(), eSAVELOAD_NO_DATA);
    if (messages) {
      EXPECT_TRUE(state.MessageBox().IsBoxVisible());
      EXPECT_STREQ(state.MessageBox().text, "N");
      const u8 dim = state.GetDimAlpha();
      for (int n = 0; n < 30; ++n) ASSERT_FALSE(Step(state));
      EXPECT_GE(state.GetDimAlpha(), dim) << "the dim holds while the box shows";
      for (int n = 0; n < 300 && state.MessageBox().IsBoxVisible(); ++n) {
        input.Press(0, kDecide);
        ASSERT_FALSE(Step(state));
        input.Release();
        ASSERT_FALSE(Step(state));
      }
      ASSERT_FALSE(state.MessageBox().IsBoxVisible());
    } else {
      EXPECT_EQ(state.MessageBox().textState, CMenuFadePanel::kIdle);
    }
    EXPECT_GT(RunToPop(state), 0);
    EXPECT_EQ(Popped(), eSAVELOAD_NO_DATA);
    state.Leave();
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
  }
}

// A load whose data asks for the notice shows text L (messages asked for
// or not), and pops with 0 once the box is closed.
TEST_F(SaveLoadStateTest, ALoadThatAsksForTheNoticeShowsTextL) {
  g_ProgressData.SetBit(eNOTICE_AFTER_LOAD, true);
  {
    CSaveLoadState save;
    ASSERT_TRUE(save.Enter(3, 0, 0, 0));
    ASSERT_GT(RunToPop(save), 0);
    ASSERT_EQ(Popped(), eSAVELOAD_SAVED);
    save.Leave();
  }
  test::ResetFlowStateManager();
  test::SetFlowStackDepth(1);
  CSaveLoadState load;
  ASSERT_TRUE(load.Enter(4, 0, 0, 0));
  for (int n = 0; n < 20000 && load.GetResult() == eSAVELOAD_WAITING; ++n) {
    ASSERT_FALSE(Step(load));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(load.GetResult(), eSAVELOAD_LOADED);
  EXPECT_STREQ(load.MessageBox().text, "L");
  for (int n = 0; n < 300 && load.MessageBox().IsBoxVisible(); ++n) {
    input.Press(0, kDecide);
    ASSERT_FALSE(Step(load));
    input.Release();
    ASSERT_FALSE(Step(load));
  }
  EXPECT_GT(RunToPop(load), 0);
  EXPECT_EQ(Popped(), eSAVELOAD_LOADED);
  load.Leave();
}

// A request of another state still runs (a save waiting for its
// question): the push pops with 5 at once and leaves that request alone.
TEST_F(SaveLoadStateTest, APushWhileTheManagerIsBusyPopsWith5) {
  prompt.updatesToAnswer = 1000000;
  ASSERT_TRUE(CSaveDataManager::Create(&g_MainHeap));
  ASSERT_EQ(g_pSaveDataManager->Request(eSAVE_REQ_SAVE, &g_FileHeap, 0, 1), 1u);
  ASSERT_TRUE(g_pSaveDataManager->IsBusy());
  CSaveLoadState state;
  ASSERT_TRUE(state.Enter(3, 0, 0, 0));
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_POP);
  EXPECT_EQ(Popped(), eSAVELOAD_NOTHING);
  EXPECT_EQ(g_pSaveDataManager->GetKind(), eSAVE_REQ_SAVE);
  EXPECT_FALSE(state.CreatedManager());
  state.Leave();  // returns although the question waits for the player
  EXPECT_NE(g_pSaveDataManager, nullptr) << "not this state's manager";
}

// Kinds 7 and 8 list the slots (request 10) before anything else; the list
// read, the rows are refreshed; cancelling the list pops with 5.
TEST_F(SaveLoadStateTest, TheSlotKindsListTheSlotsFirstAndCancelPops5) {
  for (const u32 kind : {7u, 8u}) {
    SCOPED_TRACE(kind);
    CSaveLoadState state;
    ASSERT_TRUE(state.Enter(kind, 0, 0, 0));
    ASSERT_NE(state.GetSlotPage(), nullptr);
    EXPECT_EQ(state.GetSlotPage()->mode, kind - 7);
    EXPECT_EQ(state.GetPhase(), CSaveLoadState::kPhaseSlotList);
    ASSERT_NE(g_pSaveDataManager, nullptr);
    EXPECT_EQ(g_pSaveDataManager->GetKind(), CSaveLoadState::kListKind);
    EXPECT_TRUE(state.IsWaitingForList());
    for (int n = 0; n < 20000 && state.IsWaitingForList(); ++n) {
      ASSERT_FALSE(Step(state));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(state.IsWaitingForList());
    bool popped = false;
    for (int n = 0; n < 200 && !popped; ++n) {
      input.Press(0, kCancel);
      popped = Step(state);
      input.Release();
      if (!popped) popped = Step(state);
    }
    EXPECT_TRUE(popped);
    EXPECT_EQ(Popped(), eSAVELOAD_NOTHING);
    state.Leave();
    EXPECT_EQ(state.GetSlotPage(), nullptr);
    EXPECT_EQ(g_pSaveDataManager, nullptr);
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
  }
}

// Kind 7: the slot chosen in the list is saved (request 7 on that slot), its
// row refreshed from the new header, and the page's close pops with 1.
TEST_F(SaveLoadStateTest, TheChosenSlotIsSavedAndItsRowRefreshedBeforeThePop) {
  g_GameFlags.m_playTime = 4321;
  CSaveLoadState state;
  ASSERT_TRUE(state.Enter(7, 0, 0, 0));
  for (int n = 0; n < 20000 && state.IsWaitingForList(); ++n) {
    ASSERT_FALSE(Step(state));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CSaveLoadPage* page = state.GetSlotPage();
  ASSERT_NE(page, nullptr);
  for (int n = 0; n < 30 && !page->IsOpen(); ++n) ASSERT_FALSE(Step(state));
  ASSERT_TRUE(page->IsOpen());
  ASSERT_EQ(page->GetCursor(), 1u);  // never slot 0
  EXPECT_FALSE(page->panels[1]->IsUsed());
  Tap(page, kDecide);
  Answer(page, true);
  EXPECT_EQ(state.GetPhase(), CSaveLoadState::kPhaseSlotList);
  ASSERT_FALSE(Step(state));  // the decision: the request on the chosen slot
  EXPECT_EQ(state.GetPhase(), CSaveLoadState::kPhaseRequest);
  ASSERT_NE(g_pSaveDataManager, nullptr);
  EXPECT_EQ(g_pSaveDataManager->GetKind(), eSAVE_REQ_AUTO_SAVE_2);
  bool popped = false;
  for (int n = 0; n < 20000 && !popped; ++n) {
    // The success message is dismissed once it shows.
    const bool dismiss = !page->GetMessageBox()->IsHidden() && n % 20 == 0;
    if (dismiss) input.Press(0, kDecide);
    popped = Step(state);
    input.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(popped);
  EXPECT_EQ(Popped(), eSAVELOAD_SAVED);
  EXPECT_EQ(g_SystemData.headers[1].inUse, 1u);
  EXPECT_TRUE(page->panels[1]->IsUsed()) << "the row shows the new header";
  ASSERT_NE(io.Find(u"SAVEDATA0001.dat"), nullptr);
  state.Leave();
}

}  // namespace
}  // namespace talv::testing
