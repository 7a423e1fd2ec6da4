// The pop-up panel's pictures, loaded on the background-read thread once
// the panel shows and drawn once that job is done.
#include <vector>

#include "engine/core/back_read.h"
#include "game/data/campaign_data.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

class PopupPicturesMt : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<u8> table(CPopupPanel::kEntryCount * 16, 255);
    table[5 * 16 + 6] = 0;  // entry 5: picture 18178 on its one page, text 0
    table[5 * 16 + 9] = 0;
    table[6 * 16 + 6] = 200;  // entry 6: a picture no archive holds
    table[6 * 16 + 9] = 0;
    files.Set(7497, table);
    ASSERT_TRUE(g_HelpTopicTable.Load());
    files.Set(CPopupPanel::kFirstPictureId, talv::fixtures::WriteSheetFile(1, true));
    ASSERT_NE(CBackReadMgr::Create(&mainHeap), nullptr);
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    ASSERT_NE(CPopupPanel::Create(nullptr), nullptr);
  }
  void ReleaseParts() override {
    CPopupPanel::Destroy(nullptr);
    CCaptionBar::Destroy(nullptr);
    CBackReadMgr::Destroy();
    g_HelpTopicTable.Unload();
  }
  void RunJobs() {
    for (int frame = 0; frame < 100 && g_pBackReadMgr->HasJobs(); ++frame) g_pBackReadMgr->Update(true);
    ASSERT_FALSE(g_pBackReadMgr->HasJobs());
  }
  // Quads of the picture box of a picture panel at (132, 264).
  u32 PicturesDrawn() {
    const auto quads = Capture([] { g_pPopupPanel->Render(9); });
    u32 n = 0;
    for (const auto& q : quads) n += q.Left() == 210 && q.Top() == 450 && q.Width() == 696 && q.Height() == 392;
    return n;
  }
};

TEST_F(PopupPicturesMt, ThePictureShowsOnceItsJobIsDone) {
  g_pPopupPanel->Show(0, 5, CPopupPanel::kNormal, 0, 0, 0);
  for (int i = 0; i < 10; ++i) g_pPopupPanel->Step(1.0f);
  ASSERT_TRUE(g_pPopupPanel->IsOpen());
  EXPECT_EQ(g_pPopupPanel->loadRequested, 1);
  EXPECT_EQ(PicturesDrawn(), 0u);  // the job is still queued
  RunJobs();
  EXPECT_EQ(PicturesDrawn(), 1u);

  // A picture past the archives: the group fails quietly, nothing is drawn.
  g_pPopupPanel->Show(0, 6, CPopupPanel::kNormal, 0, 0, 0);
  for (int i = 0; i < 10; ++i) g_pPopupPanel->Step(1.0f);
  RunJobs();
  EXPECT_EQ(PicturesDrawn(), 0u);
  EXPECT_EQ(g_pPopupPanel->pictures[0].GetRecordCount(), 0u);
}

}  // namespace
