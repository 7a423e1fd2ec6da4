// The proceed menu driven as flow state 25 drives it: the first entry's
// question and its type-4 request, the dialog list and the way back to
// the second entry, leave and cancel, and a failing page factory.
#include "game/menu/pause/proceed_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/menu/menu_role_fakes.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/system/glossary_page.h"
#include "tools/testing/failing_allocator.h"

namespace talv::testing {
namespace {

// Outside the fixture because the fake below captures nothing. It outlives each test, so SetUp
// empties it.
std::vector<i32> g_proceedRequests;

class ProceedMenuTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    g_proceedRequests.clear();
    // Stands in for the real request: it records the priority and reports success, so a test can
    // see both that a request was made and with which value.
    test::UseMenuFakes().field.requestSequenceType4 = [](i32 priority) {
      g_proceedRequests.push_back(priority);
      return true;
    };
  }

  CProceedMenuLayout* OpenRoot() {
    CProceedMenuLayout* root = Own(CreateProceedMenuLayout(&mainHeap));
    if (!root) return nullptr;
    root->OpenWithParam(0);
    WaitFor(root, CProceedMenuLayout::kTop);
    sound.Take();
    return root;
  }
  void WaitFor(CProceedMenuLayout* root, i32 page) {
    // Waits for the page to be open as well as current; after 60 steps the expectations below
    // report a switch that never finished.
    for (int i = 0; i < 60 && !(root->currentPage == page && root->pages[page]->IsOpen()); ++i) root->Step(1.0f);
    EXPECT_EQ(root->currentPage, page);
    EXPECT_TRUE(root->pages[page]->IsOpen());
  }
  static CProceedMenuPage& Top(CProceedMenuLayout* root) {
    // The unchecked cast holds because OpenRoot passes no factories, so this slot has the root's
    // own page.
    return *static_cast<CProceedMenuPage*>(root->pages[CProceedMenuLayout::kTop]);
  }
  // Five taps are more than the three entries need. A failed ASSERT here returns from this helper
  // only, and the calling test runs on.
  void MoveTo(CProceedMenuLayout* root, i32 id) {
    for (int i = 0; i < 5 && GetPanelSelectionId(Top(root).panel) != id; ++i) {
      Tap(root, kUiButtonDown);
      Run(root, 2);
    }
    ASSERT_EQ(GetPanelSelectionId(Top(root).panel), id);
    // Drops the sounds of moving, so that the next check sees only the decision's.
    sound.Take();
  }
  // Steps until the root reports a close; that result (0 when it never does).
  u32 RunToClose(CProceedMenuLayout* root) {
    // Results other than 1 and 2 are passed over as not yet closed.
    for (int i = 0; i < 60; ++i) {
      const u32 r = root->Step(1.0f);
      if (r == 1 || r == 2) return r;
    }
    return 0;
  }
};

// Answers no first, then yes, on the same page. This shows that a no leaves the menu usable and
// queues nothing, and that the one request recorded comes from the yes.
TEST_F(ProceedMenuTest, TheFirstEntryAsksAndOnYesQueuesTypeFourAndEndsTheScreen) {
  CProceedMenuLayout* root = OpenRoot();
  ASSERT_NE(root, nullptr);
  CProceedMenuPage& top = Top(root);
  ASSERT_EQ(top.panel->count, 3u);
  EXPECT_EQ(GetPanelSelectionId(top.panel), 0);
  EXPECT_EQ(top.captionMessage, 263u);

  Tap(root, kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  ASSERT_TRUE(top.GetPromptBox()->IsActive());
  EXPECT_STREQ(top.GetPromptBox()->text, "m5.190");
  EXPECT_EQ(top.GetPromptBox()->answer, 1u) << "no is preselected";
  // With its input off, the panel cannot change the selection while the question is up.
  EXPECT_EQ(top.panel->inputOn, 0u);

  // No: the panel takes input again, nothing is queued.
  Answer(&top, false, root);
  EXPECT_EQ(top.panel->inputOn, 1u);
  EXPECT_TRUE(g_proceedRequests.empty());
  EXPECT_TRUE(top.IsOpen());

  Tap(root, kUiButtonDecide);
  const std::vector<u32> results = Answer(&top, true, root);
  EXPECT_EQ(g_proceedRequests, std::vector<i32>{500});
  // Answer steps the root itself and returns those results, so the closing 1 may already be among
  // them; RunToClose alone would then miss it.
  const bool closedAlready = std::find(results.begin(), results.end(), 1u) != results.end();
  EXPECT_TRUE(closedAlready || RunToClose(root) == 1u) << "the screen pops as on cancel";
}

// Each round opens a new root, first for the leave entry and then for the cancel button; both must
// give the same sound and result and queue nothing.
TEST_F(ProceedMenuTest, LeaveAndCancelBothEndTheScreenWithTwo) {
  for (const bool cancel : {false, true}) {
    CProceedMenuLayout* root = OpenRoot();
    ASSERT_NE(root, nullptr);
    if (cancel) {
      Tap(root, kUiButtonCancel);
    } else {
      MoveTo(root, CProceedMenuPage::kEntryLeave);
      Tap(root, kUiButtonDecide);
    }
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel}) << cancel;
    EXPECT_EQ(RunToClose(root), 2u) << cancel;
    EXPECT_TRUE(g_proceedRequests.empty());
  }
}

// The way back depends on the root's entry table: the dialog list is page 1, entry 1 leads there,
// so that entry is selected again rather than the first.
TEST_F(ProceedMenuTest, TheDialogListReturnsToTheSecondEntry) {
  CProceedMenuLayout* root = OpenRoot();
  ASSERT_NE(root, nullptr);
  MoveTo(root, CProceedMenuPage::kEntryDialogs);
  Tap(root, kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  WaitFor(root, CProceedMenuLayout::kDialogs);
  auto* dialogs = dynamic_cast<CGlossaryPage*>(root->pages[CProceedMenuLayout::kDialogs]);
  ASSERT_NE(dialogs, nullptr) << "the dialog list is the glossary";
  EXPECT_EQ(dialogs->mode, CGlossaryPage::kModeBrowse);
  Tap(root, kUiButtonCancel);
  WaitFor(root, CProceedMenuLayout::kTop);
  EXPECT_EQ(GetPanelSelectionId(Top(root).panel), static_cast<i32>(CProceedMenuPage::kEntryDialogs));
  EXPECT_TRUE(g_proceedRequests.empty());
}

// Raises the allocation budget from 0 until creation succeeds, so creation fails at one point
// after another. After each failure the heap must hold as many blocks as before.
TEST_F(ProceedMenuTest, AFailingPageFailsTheRootAndGivesEverythingBack) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  for (; budget < 200; ++budget) {
    CFailingAllocator heap(&mainHeap, budget);
    CProceedMenuLayout* made = CreateProceedMenuLayout(&heap);
    if (made) {
      // Given back through the allocator it was made with, before that goes out of scope.
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "budget " << budget;
  }
  // Proves that a creation did succeed; had the loop run out, only failures would have been
  // tested.
  EXPECT_LT(budget, 200);
  EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks);
}

}  // namespace
}  // namespace talv::testing
