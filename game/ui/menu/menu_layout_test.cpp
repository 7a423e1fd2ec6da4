// The menu layout: page switches, results through the row handlers, the
// layout's own close, the caption bar and the icon plate kept in step.
#include "game/ui/menu/menu_layout.h"

#include <vector>

#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/ui_test_support.h"

namespace {

// A page that reports whatever the test puts in result, on each UpdateMain.
class CScriptedPage : public CMenuWindow {
 public:
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  u32 UpdateMain(f32) override { return result; }
  u32 result = 0;
};

// Three pages with distinct captions (10-12) and icon groups (100-102), so a test can tell which
// page the bar and plate follow. The log records handler calls.
class CTestLayout : public CMenuLayout {
 public:
  bool OnInit(orgl::IMemoryAllocator* allocator) override {
    for (i32 i = 0; i < kPages; ++i) {
      pages[i] = CMenuObject::Create<CScriptedPage>(allocator);
      if (!pages[i]) return false;
      pages[i]->captionMessage = 10 + static_cast<u32>(i);
      pages[i]->iconGroup = 100 + i;
      pages[i]->iconIndex = i;
    }
    // Only these two handlers are replaced; results still go through DefaultPageResult. Leaving
    // page 0 logs 0, as -0 is plain 0 for an int, and entering page 1 logs 1.
    rows[1].onEnter = [](CMenuLayout* l) { static_cast<CTestLayout*>(l)->log.push_back(+1); };
    rows[0].onLeave = [](CMenuLayout* l) { static_cast<CTestLayout*>(l)->log.push_back(-0); };
    return true;
  }
  void OnTerm(orgl::IMemoryAllocator* allocator) override {
    // Init can fail before the pages array exists, hence the test in the loop condition. Slots
    // that were never filled are null, which Destroy ignores.
    for (i32 i = 0; i < kPages && pages; ++i) CMenuObject::Destroy(allocator, pages[i]);
  }
  void OnOpen(u32) override { SwitchPage(0); }
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPages; }
  CScriptedPage* Page(i32 i) const { return static_cast<CScriptedPage*>(pages[i]); }

  static constexpr i32 kPages = 3;
  std::vector<int> log;
};

// The caption bar is global and is made before the layout, then destroyed after it, so the layout
// has it for its whole life.
class MenuLayoutTest : public talv::testing::UiLogicTest {
 protected:
  void SetUp() override {
    UiLogicTest::SetUp();
    ASSERT_TRUE(CCaptionBar::Create(&heap));
    layout = CMenuObject::Create<CTestLayout>(&heap);
    ASSERT_NE(layout, nullptr);
  }
  void TearDown() override {
    CMenuObject::Destroy(&heap, layout);
    CCaptionBar::Destroy(&heap);
    CPopupPanel::Destroy(&heap);
    UiLogicTest::TearDown();
  }
  void OpenFully() {
    layout->OpenWithParam(7);
    // Layout and first page have separate transitions, so both are awaited, with 20 steps as the
    // limit.
    for (int i = 0; i < 20 && !(layout->IsOpen() && layout->Page(0)->IsOpen()); ++i) layout->Step(1.0f);
    ASSERT_TRUE(layout->IsOpen());
  }
  CTestLayout* layout = nullptr;
};

TEST_F(MenuLayoutTest, OpensOnItsFirstPageWithTheCaptionAndIcon) {
  EXPECT_EQ(layout->exitCode, CMenuLayout::kNoExit);
  OpenFully();
  EXPECT_EQ(layout->currentPage, 0);
  EXPECT_EQ(layout->Page(0)->param, 7u);
  // The caption is set only once the page is open, so it needs further steps to finish its own
  // opening.
  for (int i = 0; i < 12; ++i) layout->Step(1.0f);
  EXPECT_EQ(g_pCaptionBar->messageId, 10u);
  EXPECT_TRUE(g_pCaptionBar->IsOpen());
  EXPECT_EQ(layout->iconPlate->group, 100u);
  EXPECT_TRUE(layout->iconPlate->IsOpen());
}

TEST_F(MenuLayoutTest, SwitchingReportsFourAndStepsTheOldPageUntilHidden) {
  OpenFully();
  layout->log.clear();
  layout->SwitchPage(0);  // the current page: nothing
  EXPECT_TRUE(layout->log.empty());
  EXPECT_EQ(layout->pageSwitched, 0u);

  layout->Page(1)->result = 3;  // a result in the switching step becomes 4
  layout->SwitchPage(1);
  // The old page's onLeave comes before the new page's onEnter.
  EXPECT_EQ(layout->log, (std::vector<int>{-0, +1}));
  EXPECT_EQ(layout->previousPage, 0);
  EXPECT_EQ(layout->Step(1.0f), 4u);
  int steps = 0;
  // previousPage is cleared one step after the page becomes hidden, so the loop also covers that
  // extra step.
  while (layout->previousPage != -1 && steps < 20) {
    layout->Step(1.0f);
    ++steps;
  }
  EXPECT_TRUE(layout->Page(0)->IsHidden());
  EXPECT_EQ(layout->previousPage, -1);
  // The page's result 3 passes while open.
  for (int i = 0; i < 10 && !layout->Page(1)->IsOpen(); ++i) layout->Step(1.0f);
  EXPECT_EQ(layout->Step(1.0f), 3u);
}

TEST_F(MenuLayoutTest, APageResultOneClosesTheLayoutAndIsReportedOnce) {
  OpenFully();
  for (int i = 0; i < 12; ++i) layout->Step(1.0f);
  // Decided on the page: it closes and reports 1, which closes the layout.
  layout->Page(0)->CloseWithResult(1);
  std::vector<u32> results;
  int closedAt = -1;
  // Thirty steps cover the page's closing, the layout's closing and a hidden tail, where a second
  // report of the result would show up.
  for (int i = 0; i < 30; ++i) {
    results.push_back(layout->Step(1.0f));
    if (closedAt < 0 && layout->IsClosing()) closedAt = i;
  }
  ASSERT_GE(closedAt, 0);
  std::vector<u32> expected(30, 0);
  // The step that closes the layout returns 0. The timer then loses 1.0 a step, and the ninth step
  // after it returns closeResult.
  expected[static_cast<size_t>(closedAt) + 9] = 1;  // nine units after the close, once
  EXPECT_EQ(results, expected);
  EXPECT_TRUE(layout->IsHidden());
  EXPECT_EQ(layout->closeResult, 1u);
  // The caption bar was given back.
  EXPECT_EQ(g_pCaptionBar->messageId, CCaptionBar::kNoMessage);
  EXPECT_FALSE(g_pCaptionBar->IsOpen());
}

TEST_F(MenuLayoutTest, ThePopupKeepsTheCaptionAndAClosingBarIsLeftAlone) {
  OpenFully();
  for (int i = 0; i < 12; ++i) layout->Step(1.0f);
  ASSERT_NE(CPopupPanel::Create(&heap), nullptr);
  g_pPopupPanel->Show(0, 0, CPopupPanel::kNormal, 0, 0, 0);  // one page: 185
  // If the layout still updated the caption, it would put page 0's message 10 back during these
  // steps.
  for (int i = 0; i < 12; ++i) layout->Step(1.0f);
  EXPECT_EQ(g_pCaptionBar->messageId, 185u);
  g_pPopupPanel->Hide();
  // One step is enough, because the caption is compared with the page's message on each Update.
  layout->Step(1.0f);
  EXPECT_EQ(g_pCaptionBar->messageId, 10u);

  // Close with the bar already closing: it keeps its message.
  g_pCaptionBar->Close();
  // The bar is already on its way out, so Close skips it and does not set its message to none.
  layout->Close();
  EXPECT_EQ(g_pCaptionBar->messageId, 10u);
  EXPECT_TRUE(layout->IsClosing());
}

TEST_F(MenuLayoutTest, InitFailsWithoutTheIconPlate) {
  // Enough for the arrays, not for the plate.
  heap.FailAfter(3);
  // Create has to turn a false from Init into a null pointer.
  auto* failed = CMenuObject::Create<CTestLayout>(&heap);
  EXPECT_EQ(failed, nullptr);
}

}  // namespace
