// The save manager's question and closing message as the UI's boxes: a save
// that asks is answered with the pad (left, then decide) and its message
// dismissed with decide; cancel ends it with nothing written; a box is drawn
// only while the manager waits on it.
#include "game/session/adapters/save_boxes.h"

#include <filesystem>
#include <string>

#include "engine/core/test_system.h"
#include "game/data/save_files_test_support.h"
#include "game/data/save_data_manager.h"
#include "game/data/save_fakes.h"
#include "game/data/text_bank.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/ui_test_support.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/wait.h"

namespace {

using talv::testing::CFakeUiInput;
using talv::testing::CFakeUiSound;

class SaveBoxesTest : public SaveFilesTest {
 protected:
  void SetUp() override {
    SaveFilesTest::SetUp();
    g_SaveServices = {&settings, adapters::SavePromptBox(), adapters::SaveMessageBox(), &saveSound};
    SetSaveFileIo(&io);
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.input = &input;
    g_UiServices.sound = &uiSound;
    adapters::StopSaveBoxes();
    ASSERT_TRUE(CSaveDataManager::Create(&env.mainHeap));
  }
  void TearDown() override {
    CSaveDataManager::Destroy();
    adapters::StopSaveBoxes();
    g_UiServices = S_UI_SERVICES{};
    SetSaveFileIo(nullptr);
    g_SaveServices = {};
    plat::test::ResetDocumentsFolder();
    SaveBlockTest::TearDown();
  }

  // Runs the request to its end as a player would: each frame the pad
  // holds what `answer` wants for the box that is up, then the manager
  // updates. The frames taken; 0 when the request does not end.
  template <class Answer>
  int RunAnswering(Answer answer) {
    int frames = 0;
    const bool ended = talv::testing::WaitUntil([&] {
      ++frames;
      input.Release();
      answer();
      return g_pSaveDataManager->Update() == 0;
    });
    return ended ? frames : 0;
  }
  bool PromptShown() const { return adapters::SavePromptBox()->GetPhase() == CMenuFadePanel::kShown; }
  bool MessageShown() const { return adapters::SaveMessageBox()->GetPhase() == CMenuFadePanel::kShown; }

  orgl::test::CTestSystem system_;
  CFakeSaveSettings settings;
  CFakeSaveSound saveSound;
  CMemorySaveFileIo io;
  CFakeUiInput input;
  CFakeUiSound uiSound;
};

TEST_F(SaveBoxesTest, TheFirstChoiceSavesAndTheMessageWaitsForDecide) {
  settings.slot = 2;
  ASSERT_EQ(g_pSaveDataManager->Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  bool asked = false, told = false;
  const int frames = RunAnswering([&] {
    if (PromptShown()) {
      asked = true;
      // The question opens on the second choice: move to the first, then decide.
      input.Press(0, adapters::SavePromptBox()->GetAnswer() == 1 ? kUiButtonLeft : kUiButtonDecide);
    } else if (MessageShown()) {
      told = true;
      input.Press(0, kUiButtonDecide);
    }
  });
  ASSERT_GT(frames, 0) << "the request does not end";
  EXPECT_TRUE(asked);
  EXPECT_TRUE(told);
  EXPECT_EQ(g_pSaveDataManager->GetResult(), eSAVE_RESULT_SAVED);
  EXPECT_NE(io.Find(u"SAVEDATA0001.dat"), nullptr);
  EXPECT_EQ(adapters::SavePromptBox()->GetAnswer(), 0u);
  // Dismissed and reset: the message is idle again, ready for the next request.
  EXPECT_EQ(adapters::SaveMessageBox()->GetPhase(), CMenuFadePanel::kIdle);
  EXPECT_EQ(uiSound.Take(), (std::vector<u32>{kSeCursor, kSeDecide, kSeDecide}));
  g_pSaveDataManager->Finish();
}

TEST_F(SaveBoxesTest, CancelEndsTheRequestWithNothingWrittenAndNoMessage) {
  ASSERT_EQ(g_pSaveDataManager->Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  bool messageSeen = false;
  ASSERT_GT(RunAnswering([&] {
              if (PromptShown()) input.Press(0, kUiButtonCancel);
              messageSeen = messageSeen || adapters::SaveMessageBox()->GetPhase() != CMenuFadePanel::kIdle;
            }),
            0);
  EXPECT_EQ(g_pSaveDataManager->GetResult(), 0);
  EXPECT_EQ(io.Find(u"SAVEDATA0001.dat"), nullptr);
  EXPECT_FALSE(messageSeen);
  EXPECT_EQ(adapters::SavePromptBox()->GetAnswer(), 1u);
  EXPECT_EQ(adapters::SavePromptBox()->GetPhase(), kSaveBoxDone);
  g_pSaveDataManager->Finish();
}

TEST_F(SaveBoxesTest, BoxesAreDrawnOnlyWhileTheManagerWaitsOnThem) {
  EXPECT_EQ(adapters::SaveBoxesToDraw(), 0u);
  ASSERT_EQ(g_pSaveDataManager->Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    (void)g_pSaveDataManager->Update();
    return PromptShown();
  }));
  EXPECT_EQ(adapters::SaveBoxesToDraw(), adapters::kSavePromptShown);

  // A request ended while its question is up leaves the box shown but
  // unstepped: it must not stay on screen.
  g_pSaveDataManager->Reset();
  EXPECT_TRUE(PromptShown());
  EXPECT_EQ(adapters::SaveBoxesToDraw(), 0u);

  // The message, while the manager waits for decide.
  ASSERT_EQ(g_pSaveDataManager->Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  u32 drawnWithMessage = 0;
  ASSERT_GT(RunAnswering([&] {
              if (PromptShown()) {
                input.Press(0, adapters::SavePromptBox()->GetAnswer() == 1 ? kUiButtonLeft : kUiButtonDecide);
              } else if (MessageShown()) {
                drawnWithMessage = adapters::SaveBoxesToDraw();
                input.Press(0, kUiButtonDecide);
              }
            }),
            0);
  EXPECT_EQ(drawnWithMessage, adapters::kSaveMessageShown);
  EXPECT_EQ(adapters::SaveBoxesToDraw(), 0u);
  CSaveDataManager::Destroy();
  EXPECT_EQ(adapters::SaveBoxesToDraw(), 0u);
}

}  // namespace
