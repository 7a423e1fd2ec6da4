// The library root: its pages, the transitions that carry the chosen
// chapter and war, the gallery request and closing.
#include "game/menu/library/library_layout.h"

#include <gtest/gtest.h>

#include "game/data/progress_queries.h"
#include "game/menu/library/gallery_pages.h"
#include "game/menu/library/library_pages.h"
#include "game/menu/library/library_test_support.h"
#include "game/menu/library/war_pages.h"

namespace talv::testing {
namespace {

// Drives the whole screen through its root, with pad taps and steps, so that page switches and
// handlers run together.
class LibraryLayoutTest : public LibraryTest {
 protected:
  // Returns once the menu page is open, with the sounds made so far discarded, or null when the
  // screen could not be created.
  CLibraryLayout* OpenScreen() {
    CLibraryLayout* root = Own(CreateLibraryLayout(&mainHeap));
    if (!root) return nullptr;
    root->OpenWithParam(0);
    WaitFor(root, CLibraryLayout::kPageMenu);
    sound.Take();
    return root;
  }
  // The loop gives up after 60 steps, so a switch that never comes fails the two checks instead of
  // hanging the test.
  void WaitFor(CLibraryLayout* root, i32 page) {
    for (int i = 0; i < 60 && !(root->currentPage == page && root->pages[page]->IsOpen()); ++i) root->Step(1.0f);
    EXPECT_EQ(root->currentPage, page);
    EXPECT_TRUE(root->pages[page]->IsOpen());
  }
  // Moves the menu page's cursor to id `id` and decides.
  void Choose(CLibraryLayout* root, u32 id) {
    // Eight moves are twice the number of menu rows, enough to reach any id from any start if the
    // cursor wraps.
    for (int i = 0; i < 8 && root->MenuPage()->GetSelectedId() != id; ++i) {
      Tap(root, kUiButtonDown);
      Run(root, 2);
    }
    ASSERT_EQ(root->MenuPage()->GetSelectedId(), id);
    Tap(root, kDecide);
  }
};

TEST_F(LibraryLayoutTest, OpensOnTheMenuWithTheBackdropAndEightPages) {
  LoadLibraryData();
  CLibraryLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->pageCount, 8);
  EXPECT_NE(root->overlays[CLibraryLayout::kPageBackdrop], nullptr);
  EXPECT_FALSE(root->pages[CLibraryLayout::kPageBackdrop]->IsHidden());
  // Gallery indices run from 0 to 245, so 246 stands for no entry.
  EXPECT_EQ(root->galleryIndex, 246u);
  EXPECT_FALSE(root->TakeGalleryRequest(nullptr));
}

TEST_F(LibraryLayoutTest, MenuRowThreeSwitchesNoPage) {
  LoadLibraryData();
  CLibraryLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  Choose(root, 3);
  Run(root, 5);
  EXPECT_EQ(root->currentPage, CLibraryLayout::kPageMenu);
  // Even a decided result with row 3 selected goes nowhere.
  EXPECT_EQ(root->rows[0].onResult(root, 1), 0u);
  EXPECT_EQ(root->currentPage, CLibraryLayout::kPageMenu);
}

TEST_F(LibraryLayoutTest, TheGalleryRequestRisesAtOnceAndCancelGoesBackAPage) {
  // This is the only unlocked entry, so it sits under the cursor on both gallery pages and the
  // test needs no cursor moves.
  SetGallery(12, 0, 2);
  SetGameFlag(eFLAG_GALLERY + 12);
  LoadLibraryData();
  CLibraryLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  Choose(root, 1);
  WaitFor(root, CLibraryLayout::kPageGalleryChapters);
  Tap(root, kDecide);
  WaitFor(root, CLibraryLayout::kPageGalleryEntries);
  EXPECT_EQ(root->GalleryEntryPage()->chapter, 2u);

  Tap(root, kDecide);
  EXPECT_EQ(root->galleryRequest, 1u) << "in the same step";
  EXPECT_EQ(root->galleryIndex, 12u);
  EXPECT_EQ(root->currentPage, CLibraryLayout::kPageGalleryEntries);
  u32 index = 0;
  EXPECT_TRUE(root->TakeGalleryRequest(&index));
  EXPECT_EQ(index, 12u);
  // The first take cleared the flag, so the same choice cannot be replayed twice.
  EXPECT_FALSE(root->TakeGalleryRequest(&index));

  // After the replay a second choice raises it again.
  Run(root, 30);
  // The steps above let the entry page's 0.3 s input delay run out; a decide during it would not
  // reach the list.
  Tap(root, kDecide);
  EXPECT_TRUE(root->TakeGalleryRequest(&index));

  Tap(root, kCancel);
  WaitFor(root, CLibraryLayout::kPageGalleryChapters);
  Tap(root, kCancel);
  WaitFor(root, CLibraryLayout::kPageMenu);
  // The menu reopens on the row whose target is the page just left: page 2 belongs to row 1.
  EXPECT_EQ(root->MenuPage()->GetSelectedId(), 1u) << "back on the gallery row";
}

TEST_F(LibraryLayoutTest, TheWarRecordReturnsToTheWarListOnItsRow) {
  SetCollectibles({4, 4});
  // Three wars go into chapter 1, so war 2 is on row 2 of the list.
  PutLibraryWar(0, 1, 10, 4);
  PutLibraryWar(1, 1, 11, 4);
  PutLibraryWar(2, 1, 12, 4);
  for (u32 w = 0; w < 3; ++w) SetWarState(w, 4);
  OpenChapter(1);
  LoadLibraryData();
  CLibraryLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  Choose(root, 2);
  WaitFor(root, CLibraryLayout::kPageWarChapters);
  Tap(root, kDecide);
  WaitFor(root, CLibraryLayout::kPageWarList);
  EXPECT_EQ(root->chosenChapter, 1u);
  Tap(root, kUiButtonDown);
  Run(root, 2);
  Tap(root, kUiButtonDown);
  Run(root, 2);
  // The row is known to the root while the list is still open, before anything is decided.
  EXPECT_EQ(root->chosenRow, 2u);
  Tap(root, kDecide);
  WaitFor(root, CLibraryLayout::kPageWarRecord);
  EXPECT_EQ(root->WarRecordPage()->war, 2u);

  Tap(root, kCancel);
  WaitFor(root, CLibraryLayout::kPageWarList);
  EXPECT_EQ(root->WarListPage()->list->cursor, 2u) << "on the war last shown";
  Tap(root, kCancel);
  WaitFor(root, CLibraryLayout::kPageWarChapters);
}

TEST_F(LibraryLayoutTest, CancelOnTheMenuClosesTheScreenWithTwo) {
  LoadLibraryData();
  CLibraryLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  // Cancel only raises the question; the screen starts to close once it is answered with yes.
  Tap(root, kCancel);
  (void)Answer(root->MenuPage(), true, root);
  u32 result = 0;
  // Closing takes a number of steps, so the root is stepped until it answers, up to 60 times.
  for (int i = 0; i < 60 && result == 0; ++i) result = root->Step(1.0f);
  EXPECT_EQ(result, 2u);
  EXPECT_TRUE(root->IsHidden());
}

TEST_F(LibraryLayoutTest, AFailingPageFailsTheScreen) {
  // The null slots keep their own factories, so the war list page in slot 5 is the only one to
  // fail.
  const MenuPageFactory broken[CLibraryLayout::kPageCount] = {
      nullptr, nullptr, nullptr, nullptr, nullptr, [](orgl::IMemoryAllocator*) -> CMenuWindow* { return nullptr; },
      nullptr, nullptr};
  EXPECT_EQ(CreateLibraryLayoutWith(&mainHeap, broken), nullptr);
}

}  // namespace
}  // namespace talv::testing
