// The picture gallery page: category and picture lists from the gallery
// table, the preview and the full view in the picture viewer, paging in
// the full view and backing out.
#include "game/menu/system/picture_gallery_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/text_bank.h"
#include "game/menu/options/options_test_support.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/image_slideshow.h"
#include "tools/fixtures/glossary_tables.h"

namespace talv::testing {
namespace {

// Serves the page from a small text bank and gallery table held in memory, with a live picture
// viewer. The tests press buttons on the page and read the outcome from the global viewer, the
// page's own fields and the recorded sounds.
class PictureGalleryPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // tested here before anything is loaded on top of it.
    if (HasFatalFailure()) return;
    // The text names its own source: "C" for list 0 and "N" for the others, then the entry number.
    // Category 2 thus reads "C2" and picture 30 "N30", and a mixed-up list or entry shows in the
    // row.
    files.Set(g_LibraryTextBank.GetFileId(), BuildTextBankFile(g_LibraryTextBank, [](u32 list, u32 entry) {
                return (list == 0 ? "C" : "N") + std::to_string(entry);
              }));
    ASSERT_TRUE(g_LibraryTextBank.Load());
    ASSERT_TRUE(g_LibraryTextBank.Commit(&mainHeap));
    // Category 2: pictures 30, 31, 32 among others; category 5: picture 50 alone.
    files.Set(7504, fixtures::WriteGalleryTable({{10, 0}, {30, 2}, {11, 0}, {31, 2}, {50, 5}, {32, 2}, {60, 9}}));
    ASSERT_TRUE(g_LibraryTable.Load());
    ASSERT_NE(CImageSlideshow::Create(nullptr), nullptr);
  }
  // After the base class's release, the viewer, the table and the text bank go in the reverse of
  // the order SetUp made them.
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    CImageSlideshow::Destroy(nullptr);
    g_LibraryTable.Unload();
    g_LibraryTextBank.Unload();
  }
  CPictureGalleryPage* Open(u32 player = 0) {
    auto* page = static_cast<CPictureGalleryPage*>(Own(CreatePictureGalleryPage(&mainHeap)));
    // A null page is handed back unopened, so the caller's ASSERT_NE reports the failed creation.
    if (page) OpenPage(page, player);
    return page;
  }
  // Picks category row `c` with player 0's cursor.
  void Pick(CPictureGalleryPage* page, u32 c) {
    // The second argument is player two's row; -1 stands for the cursor not in use.
    page->categoryList->ScrollTo(static_cast<i32>(c), -1);
    Tap(page, kDecide);
  }
  // Copies the row texts into strings so that the comparisons go by content and not by pointer.
  static std::vector<std::string> Rows(const CMenuListEx& list) {
    std::vector<std::string> out;
    for (u32 i = 0; i < list.count; ++i) out.push_back(list.itemTexts[i]);
    return out;
  }
};

TEST_F(PictureGalleryPageTest, ListsEveryCategoryAndItsPicturesInEntryOrder) {
  CPictureGalleryPage* page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->phase, CPictureGalleryPage::kPhaseCategory);
  EXPECT_EQ(page->captionMessage, CPictureGalleryPage::kCaptionCategory);
  EXPECT_EQ(page->iconGroup, CPictureGalleryPage::kTitleIconGroup);
  // The table's entries name only categories 0, 2, 5 and 9, yet the rows run from C0 to C8: a
  // category is listed even without pictures, and picture 60's category 9 has no row.
  ASSERT_EQ(page->categoryList->count, 9u);
  EXPECT_EQ(Rows(*page->categoryList).front(), "C0");
  EXPECT_EQ(Rows(*page->categoryList).back(), "C8");
  // Filled directly, without a decide. Pictures 30, 31 and 32 are scattered between other
  // categories in the table and must come out together.
  page->FillPictureList(2);
  EXPECT_EQ(Rows(*page->pictureList), (std::vector<std::string>{"N30", "N31", "N32"}));
  // No entry has category 8, so the refill must also drop the three pictures counted for category
  // 2.
  page->FillPictureList(8);
  EXPECT_EQ(page->pictureCount, 0u);
}

TEST_F(PictureGalleryPageTest, DecidePreviewsTheFirstPictureAndTheFullViewPagesWithinTheCategory) {
  CPictureGalleryPage* page = Open();
  ASSERT_NE(page, nullptr);
  Pick(page, 2);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(page->phase, CPictureGalleryPage::kPhasePicture);
  EXPECT_EQ(page->captionMessage, CPictureGalleryPage::kCaptionPicture);
  // The decide alone brings up row 0's picture; no cursor move is needed first.
  EXPECT_EQ(g_pImageSlideshow->index, 30);
  EXPECT_EQ(g_pImageSlideshow->mode, CPictureGalleryPage::kDisplayPreview);
  EXPECT_FALSE(g_pImageSlideshow->IsHidden());
  EXPECT_EQ(page->previewedRow, 0);

  // Moving the cursor previews the row's picture.
  Run(page, 10);  // the picture list opens
  Tap(page, kUiButtonDown);
  EXPECT_EQ(g_pImageSlideshow->index, 31);
  EXPECT_EQ(page->previewedRow, 1);

  Tap(page, kDecide);
  EXPECT_TRUE(page->IsFullView());
  EXPECT_EQ(g_pImageSlideshow->index, 31);
  EXPECT_EQ(g_pImageSlideshow->mode, CPictureGalleryPage::kDisplayFull);
  EXPECT_EQ(page->captionMessage, CPictureGalleryPage::kCaptionFull);
  EXPECT_EQ(page->iconGroup, -1);

  // One tap in the full view and the picture it must lead to, counted from where the tap before it
  // ended.
  struct SPage {
    u32 bits;
    i32 picture;
  };
  // Starting at 31, row 1 of 3: next gives 32, next wraps to 30, previous wraps back to 32 and
  // previous gives 31. The round trip ends on the row it began with, which the cancel below relies
  // on.
  const SPage pages[] = {{CPictureGalleryPage::kNextPicture, 32}, {CPictureGalleryPage::kNextPicture, 30},
                         {CPictureGalleryPage::kPreviousPicture, 32}, {CPictureGalleryPage::kPreviousPicture, 31}};
  for (const SPage& p : pages) {
    Tap(page, p.bits);
    EXPECT_EQ(g_pImageSlideshow->index, p.picture);
    EXPECT_EQ(g_pImageSlideshow->mode, CPictureGalleryPage::kDisplayFull);
  }

  Tap(page, kCancel);  // back to the preview of the row
  EXPECT_FALSE(page->IsFullView());
  EXPECT_EQ(g_pImageSlideshow->index, 31);
  EXPECT_EQ(g_pImageSlideshow->mode, CPictureGalleryPage::kDisplayPreview);
  EXPECT_EQ(page->captionMessage, CPictureGalleryPage::kCaptionPicture);
  EXPECT_EQ(page->iconGroup, CPictureGalleryPage::kTitleIconGroup);
}

TEST_F(PictureGalleryPageTest, OnePictureShowsItselfAgainAndCancelStopsTheViewer) {
  CPictureGalleryPage* page = Open();
  ASSERT_NE(page, nullptr);
  Pick(page, 5);
  Tap(page, kDecide);
  // With a single picture both directions wrap to the same row, so the index stays at 50.
  for (u32 bits : {CPictureGalleryPage::kNextPicture, CPictureGalleryPage::kPreviousPicture}) {
    Tap(page, bits);
    EXPECT_EQ(g_pImageSlideshow->index, 50);
  }
  // This cancel only leaves the full view. Its sounds are then discarded, so that the next Take
  // holds those of the second cancel alone.
  Tap(page, kCancel);
  sound.Take();
  Tap(page, kCancel);  // the picture list: back to the categories
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->phase, CPictureGalleryPage::kPhaseCategory);
  EXPECT_EQ(page->previewedRow, -1);
  EXPECT_EQ(page->captionMessage, CPictureGalleryPage::kCaptionCategory);
  EXPECT_TRUE(g_pImageSlideshow->IsHidden());
  EXPECT_EQ(g_pImageSlideshow->index, -1);
  // Further steps give a preview that ignored the phase the chance to show itself by moving
  // previewedRow off -1.
  Run(page, 3);
  EXPECT_EQ(page->previewedRow, -1) << "no preview while the categories are listed";

  // Reopening a category previews its first picture again.
  Pick(page, 2);
  // The last preview was also row 0, in category 5. Without the reset to -1 checked above, a
  // comparison by row alone would miss that the picture is a different one.
  EXPECT_EQ(g_pImageSlideshow->index, 30);

  // An empty category opens an empty list and shows nothing.
  Tap(page, kCancel);
  Pick(page, 8);
  EXPECT_EQ(page->pictureCount, 0u);
  EXPECT_TRUE(g_pImageSlideshow->IsHidden());
  // With no rows there is no picture under the cursor, so decide must leave the page in the list.
  Tap(page, kDecide);
  EXPECT_FALSE(page->IsFullView());
}

TEST_F(PictureGalleryPageTest, CancelOnTheCategoriesClosesWithTwo) {
  CPictureGalleryPage* page = Open();
  ASSERT_NE(page, nullptr);
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // The result arrives in one of the steps after the cancel, so all twenty are searched for it.
  const std::vector<u32> results = Run(page, 20);
  EXPECT_NE(std::find(results.begin(), results.end(), 2u), results.end());
  EXPECT_TRUE(page->IsHidden());
}

TEST_F(PictureGalleryPageTest, PlayerTwoUsesTheSecondCursor) {
  CPictureGalleryPage* page = Open(1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->categoryList->player2Cursor, 0u);
  // Moves only the second cursor, to category 5, whose one picture proves below which cursor the
  // page read.
  page->categoryList->ScrollTo(-1, 5);
  // The press goes to pad 1, the page's player, and is held for exactly one step.
  input.Press(1, kDecide);
  page->Step(1.0f);
  input.Release();
  EXPECT_EQ(g_pImageSlideshow->index, 50);
  EXPECT_EQ(g_pImageSlideshow->pad, 1u);
}

}  // namespace
}  // namespace talv::testing
