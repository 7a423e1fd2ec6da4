// The gallery's chapter and entry pages: which chapters are listed, locked
// rows, choosing an entry, the chapter tab and the completion.
#include "game/menu/library/gallery_pages.h"

#include <gtest/gtest.h>

#include "game/data/progress_queries.h"
#include "game/menu/library/library_test_support.h"

namespace talv::testing {
namespace {

// The fixture gives every test the same small gallery: chapter 2 half unlocked, chapter 3 locked,
// and chapter 4 fully unlocked. Only entry 10 is new. The tests change this before
// LoadLibraryData.
class GalleryPagesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the data is touched.
    if (HasFatalFailure()) return;
    // Chapter 2: entries 10 (order 1) and 11 (order 0); chapter 3: entry 20,
    // locked; chapter 4: entry 30.
    SetGallery(10, 1, 2);
    // Entry 11 has the higher index but the lower order, so a list sorted by index would fail the
    // row checks below.
    SetGallery(11, 0, 2);
    SetGallery(20, 0, 3);
    SetGallery(30, 0, 4);
    SetGameFlag(eFLAG_GALLERY + 10);
    SetGameFlag(eFLAG_GALLERY_NEW + 10);
    SetGameFlag(eFLAG_GALLERY + 30);
  }
};

TEST_F(GalleryPagesTest, ALockedChapterIsListedOnlyAsTheCurrentStoryChapter) {
  LoadLibraryData();
  auto* page = Own(static_cast<CGalleryChapterPage*>(CreateGalleryChapterPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  OpenPage(page);
  ASSERT_EQ(page->list->count, 2u) << "chapter 3 has nothing unlocked";
  EXPECT_EQ(page->rowChapters[0], 2u);
  EXPECT_EQ(page->list->unlocked[0], 1u);
  EXPECT_EQ(page->list->totals[0], 2u);
  EXPECT_EQ(page->list->isNew[0], 1u);
  EXPECT_EQ(page->list->isNew[1], 0u);
  // Entries 10 and 30 are unlocked out of four, so the total is 2 / 4 = 50 percent.
  EXPECT_EQ(page->completion->value, 50u);
  EXPECT_EQ(page->completion->kind, CCompletionPart::kGallery);

  Run(page, 10);
  Tap(page, kCancel);
  EXPECT_TRUE(page->IsClosing());
  Run(page, 20);

  // With the story in chapter 3, that chapter is listed without an unlocked entry, and the rows
  // become chapters 2, 3 and 4.
  SetStoryGalleryChapter(3);
  LoadLibraryData();
  OpenPage(page);
  ASSERT_EQ(page->list->count, 3u);
  EXPECT_EQ(page->rowChapters[1], 3u);
  Tap(page, kUiButtonDown);
  Tap(page, kDecide);
  EXPECT_EQ(page->chosenChapter, 3u);
  EXPECT_EQ(page->closeResult, 1u);
}

TEST_F(GalleryPagesTest, ChoosingAnEntryClearsItsNewFlagAndWaitsForTheRoot) {
  SetStoryGalleryChapter(3);
  LoadLibraryData();
  auto* page = Own(static_cast<CGalleryEntryPage*>(CreateGalleryEntryPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->SetChapter(2);
  OpenPage(page);
  ASSERT_EQ(page->list->count, 2u);
  // Row 0 is entry 11, which is locked; row 1 is entry 10, which is unlocked and new.
  EXPECT_EQ(page->rowEntries[0], 11u) << "by order";
  EXPECT_STREQ(page->list->itemTexts[0], "m6.1") << "locked";
  EXPECT_EQ(page->list->unlocked, 1u);
  EXPECT_EQ(page->list->total, 2u);
  EXPECT_EQ(page->chapterCount, 3u);
  EXPECT_EQ(page->tab.index, 0u);

  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_FALSE(page->HasChoice());

  Tap(page, kUiButtonDown);
  // This drops the sounds of the cursor move, so the next check sees the decide sound alone.
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_TRUE(page->HasChoice());
  EXPECT_EQ(page->chosenIndex, 10u);
  EXPECT_FALSE(IsGameFlagSet(eFLAG_GALLERY_NEW + 10));
  EXPECT_EQ(page->list->isNew[1], 0u);
  EXPECT_EQ(page->list->inputOn, 0u);
  EXPECT_TRUE(page->IsOpen()) << "the page stays";

  // The input comes back after 0.3 s.
  Run(page, 15);
  EXPECT_EQ(page->list->inputOn, 0u);
  // At 60 steps a second, 15 steps are 0.25 s, still inside the delay, and 20 are 0.33 s, past it.
  Run(page, 5);
  EXPECT_EQ(page->list->inputOn, 1u);
  EXPECT_EQ(page->tab.cycling, 1u);
  u32 hasNew = 0;
  (void)CountChapterGallery(2, &hasNew);
  EXPECT_EQ(hasNew, 0u) << "the chapter page's badge goes";
}

TEST_F(GalleryPagesTest, WithOneListedChapterTheTabNeverTakesInput) {
  // This takes entries 20 and 30 out of their chapters. Entry 30 is unlocked, so chapter 4 would
  // otherwise be listed as well.
  for (u32 n : {20u, 30u}) SetGallery(n, 65535, 0);
  SetStoryGalleryChapter(2);
  LoadLibraryData();
  auto* page = Own(static_cast<CGalleryEntryPage*>(CreateGalleryEntryPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->SetChapter(2);
  OpenPage(page);
  EXPECT_EQ(page->chapterCount, 1u);
  EXPECT_EQ(page->tab.cycling, 0u);
  // Row 1 is the unlocked entry, so deciding starts the input delay. When it ends, the list gets
  // its input back but the tab must not.
  Tap(page, kUiButtonDown);
  Tap(page, kDecide);
  Run(page, 30);
  EXPECT_EQ(page->list->inputOn, 1u);
  EXPECT_EQ(page->tab.cycling, 0u);
}

TEST_F(GalleryPagesTest, TheChapterTabSwitchesTheEntries) {
  LoadLibraryData();
  auto* page = Own(static_cast<CGalleryEntryPage*>(CreateGalleryEntryPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->SetChapter(2);
  OpenPage(page);
  Run(page, 10);
  // The tab steps through listed chapters only, so it goes from 2 straight to 4.
  Tap(page, kUiButtonPageForward);
  EXPECT_EQ(page->chapter, 4u);
  ASSERT_EQ(page->list->count, 1u);
  EXPECT_EQ(page->rowEntries[0], 30u);
}

TEST_F(GalleryPagesTest, OneUnlockedEntryOf246ShowsOnePercent) {
  // Fifty entries go to each chapter, so 246 fill chapters 0 to 3 and leave 46 for chapter 4.
  for (u32 n = 0; n < kGalleryCount; ++n) SetGallery(n, static_cast<u16>(n % 50), static_cast<u8>(n / 50));
  // The explicit 0 also locks entries 10 and 30 again, which SetUp had unlocked. One of 246 is
  // about 0.4 percent, yet must show as 1.
  for (u32 n = 0; n < kGalleryCount; ++n) SetGameFlag(eFLAG_GALLERY + n, n == 7 ? 1 : 0);
  LoadLibraryData();
  EXPECT_EQ(GetGalleryCompletion().percent, 1u);
  for (u32 n = 0; n < kGalleryCount; ++n) SetGameFlag(eFLAG_GALLERY + n, n == 7 ? 0 : 1);
  EXPECT_EQ(GetGalleryCompletion().percent, 99u) << "100 only when every entry is unlocked";
  SetGameFlag(eFLAG_GALLERY + 7);
  EXPECT_EQ(GetGalleryCompletion().percent, 100u);
}

}  // namespace
}  // namespace talv::testing
