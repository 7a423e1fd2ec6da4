// The save and load screen under a scripted owner that calls it the way
// flow state 71 does, with the project's save manager (its worker threads)
// on a disk in memory: the slot list read before the page is stepped, the
// confirmed slot saved with request 7 or loaded with request 8, the new
// summary handed back and success shown.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/test_system.h"
#include "game/data/game_data_table.h"
#include "game/data/save_data_manager.h"
#include "game/data/save_fakes.h"
#include "game/data/save_services.h"
#include "game/data/system_data.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/save/save_load_page.h"
#include "tools/fixtures/save_screen_data.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/wait.h"

namespace talv::testing {
namespace {

class SaveLoadOwnerTest : public OptionsTest {
 protected:
  void SetUp() override {
    mainText = fixtures::SaveScreenMainText;
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    menuText = fixtures::SaveScreenMenuText;
    ReloadTextBanks();
    if (HasFatalFailure()) return;
    g_CampaignServices.options = &host;
    g_CampaignServices.stageResult = &stageResult;
    g_CampaignServices.sceneQueue = &sceneQueue;
    plat::test::SetDocumentsFolder(dir.path());
    g_SaveServices = {&settings, &prompt, &message, &saveSound};
    SetSaveFileIo(&io);
    ASSERT_TRUE(CSaveDataManager::Create(&mainHeap));
  }
  void ReleaseMenuObjects() override {
    CSaveDataManager::Destroy();
    SetSaveFileIo(nullptr);
    g_SaveServices = {};
    plat::test::ResetDocumentsFolder();
    OptionsTest::ReleaseMenuObjects();
    UnloadGameDataTables();
  }

  // The owner's Enter and first steps: the page with the kept summaries,
  // the slot list read (the page drawn, not stepped), the summaries anew.
  CSaveLoadPage* Enter(u32 ownerMode) {
    CSaveLoadPage* page = Own(CreateSaveLoadPage(&mainHeap));
    if (!page) return nullptr;
    u32 words[kSlotSummaryWords];
    for (const CSaveSlotHeader& header : g_SystemData.headers) {
      GetSlotSummaryWords(header, words);
      page->AddSlotSummary(words);
    }
    page->SetMode(ownerMode == 7 ? 0 : 1);
    page->OpenWithParam(0);
    CSaveDataManager& manager = *g_pSaveDataManager;
    EXPECT_EQ(manager.Request(eSAVE_REQ_LIST_SLOTS, &mainHeap, 0, 0), 1u);
    EXPECT_TRUE(WaitUntil([&] {
      Drawn([&] { page->Render(7); });
      return manager.Update() == 0;
    }));
    manager.Finish();
    for (u32 n = 0; n < kSaveSlotCount; ++n) {
      GetSlotSummaryWords(g_SystemData.headers[n], words);
      page->SetSlotSummary(n, words);
    }
    for (int i = 0; i < 30 && !page->IsOpen(); ++i) page->Step(1.0f);
    sound.Take();
    return page;
  }

  // The owner's frames from a confirmed slot to the page's close: the
  // request of the decision, the outcome, success or failure each frame.
  // The page's close result (0: it did not close) and the request's bits.
  std::pair<u32, u8> RunDecision(CSaveLoadPage* page, u32 request) {
    CSaveDataManager& manager = *g_pSaveDataManager;
    bool requested = false, done = false;
    u8 result = 0;
    // A hang guard of seconds: the workers run while the frames go on.
    for (int frame = 0; frame < 10000; ++frame) {
      if (!requested && page->TakeDecision()) {
        EXPECT_EQ(manager.Request(request, &mainHeap, 0, page->GetCursor()), 1u);
        requested = true;
      }
      if (requested && !done && manager.Update() == 0) {
        done = true;
        result = manager.GetResult();
        manager.Finish();
        if (result & eSAVE_RESULT_SAVED) {
          u32 words[kSlotSummaryWords];
          GetSlotSummaryWords(g_SystemData.headers[page->GetCursor()], words);
          page->SetSlotSummary(page->GetCursor(), words);
        }
      }
      if (done) {
        if (result & (eSAVE_RESULT_SAVED | eSAVE_RESULT_LOADED))
          page->ShowSuccess();
        else
          page->ResumeAfterFailure();
      }
      // The success message is dismissed once it shows.
      const bool message = !page->GetMessageBox()->IsHidden() && frame % 20 == 0;
      if (message) input.Press(0, kDecide);
      const u32 closed = page->Step(1.0f);
      input.Release();
      if (closed) return {closed, result};
      if (done && !(result & (eSAVE_RESULT_SAVED | eSAVE_RESULT_LOADED))) return {0, result};
      if (requested && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {0, result};
  }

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

TEST_F(SaveLoadOwnerTest, SavesIntoTheChosenSlotThenLoadsItBack) {
  g_GameFlags.m_playTime = 4321;
  CSaveLoadPage* save = Enter(7);
  ASSERT_NE(save, nullptr);
  ASSERT_EQ(save->GetCursor(), 1u);  // never slot 0
  EXPECT_FALSE(save->panels[1]->IsUsed());
  Tap(save, kUiButtonDown);
  Tap(save, kDecide);
  EXPECT_STREQ(save->GetPromptBox()->GetText(), "m5.50");
  Answer(save, true);
  const auto [saved, saveBits] = RunDecision(save, eSAVE_REQ_AUTO_SAVE_2);
  EXPECT_EQ(saveBits, eSAVE_RESULT_SAVED);
  EXPECT_EQ(saved, 1u);
  EXPECT_EQ(g_SystemData.headers[2].inUse, 1u);
  EXPECT_TRUE(save->panels[2]->IsUsed());
  EXPECT_EQ(settings.slot.load(), 2u);

  g_GameFlags.m_playTime = 0;
  host.settings[20] = 2;
  CSaveLoadPage* load = Enter(8);
  ASSERT_NE(load, nullptr);
  ASSERT_EQ(load->GetCursor(), 2u);
  EXPECT_TRUE(load->panels[2]->IsUsed());
  EXPECT_EQ(load->captionMessage, 283u);
  Tap(load, kDecide);
  EXPECT_STREQ(load->GetPromptBox()->GetText(), "m5.55");
  Answer(load, true);
  const auto [loaded, loadBits] = RunDecision(load, eSAVE_REQ_AUTO_LOAD_2);
  EXPECT_EQ(loadBits, eSAVE_RESULT_LOADED);
  EXPECT_EQ(loaded, 1u);
  EXPECT_EQ(g_GameFlags.m_playTime, 4321u);
}

TEST_F(SaveLoadOwnerTest, AFailedLoadReturnsToBrowsing) {
  // The header says slot 3 is in use, but it has no file.
  g_SystemData.headers[3].inUse = 1;
  host.settings[20] = 3;
  CSaveLoadPage* load = Enter(8);
  ASSERT_NE(load, nullptr);
  // The slot list read the disk: no file, no slot in use.
  EXPECT_FALSE(load->panels[3]->IsUsed());
  load->SetSlotSummary(3, fixtures::UsedSlotSummary().data());
  Tap(load, kDecide);
  Answer(load, true);
  const auto [closed, bits] = RunDecision(load, eSAVE_REQ_AUTO_LOAD_2);
  EXPECT_EQ(bits & eSAVE_RESULT_LOADED, 0);
  EXPECT_EQ(closed, 0u);
  EXPECT_EQ(load->phase, CSaveLoadPage::kPhaseBrowsing);
  EXPECT_TRUE(load->IsOpen());
}

}  // namespace
}  // namespace talv::testing
