// The chapter select page: which chapters are offered, the highlighted
// chapter as the campaign's chapter, cancel, and the cursor kept between
// openings.
#include "game/menu/battleentry/chapter_select_page.h"

#include "game/menu/battleentry/war_entry_test_support.h"

namespace {

// Fixture with one page over charted data in which chapters 0, 2, 5 and 12 stand at the offered
// state and chapter 3 one short of it.
class ChapterSelectPageTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    page = CreateChapterSelectPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    LoadEntryData();
    for (u32 c : {0u, 2u, 5u, 12u}) g_WarRecordData.m_cursors[c].state = 3;
    g_WarRecordData.m_cursors[3].state = 2;  // opened, not far enough
    g_BattleEntryState.setTitleImage = [](u32 kind, u32 index) { titles.push_back({kind, index}); };
    // titles is static and outlives a test, so what an earlier test recorded is dropped here.
    titles.clear();
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, page); }
  void OpenFully() {
    page->OpenWithParam(0);
    // The step limit turns a page that never finishes opening into a failed assertion instead of
    // an endless loop.
    for (int i = 0; i < 12 && !page->IsOpen(); ++i) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
  }
  // The press lasts for exactly one step; it is released before returning, so the next plain Step
  // sees no button.
  u32 StepWith(u32 bits) {
    input.Press(0, bits);
    const u32 r = page->Step(1.0f);
    input.Release();
    return r;
  }

  // Static because the setTitleImage lambda captures nothing and so cannot reach a member of the
  // fixture object.
  static inline std::vector<std::pair<u32, u32>> titles;
  CChapterSelectPage* page = nullptr;
};

TEST_F(ChapterSelectPageTest, OffersOpenedChaptersAndFollowsTheHighlight) {
  OpenFully();
  ASSERT_EQ(page->chapterList->count, 3u) << "chapter 12 never, chapter 3 not yet";
  // Rows and chapters differ: rows 0, 1 and 2 hold chapters 0, 2 and 5.
  EXPECT_EQ(page->chapterList->chapters[2], 5u);
  EXPECT_EQ(titles.front(), std::make_pair(103u, 12u));
  EXPECT_EQ(GetCurrentEntryChapter(), 0u);
  EXPECT_EQ(page->chapterList->rowRects[1][1], 240 + 42 + 66);

  EXPECT_EQ(StepWith(kUiButtonDown), CChapterSelectPage::kMoved) << "down: chapter 2";
  EXPECT_EQ(GetCurrentEntryChapter(), 2u);
  // A step without input reports no move, and the campaign's chapter must still be the highlighted
  // one.
  EXPECT_EQ(page->Step(1.0f), 0u);
  EXPECT_EQ(GetCurrentEntryChapter(), 2u);

  // Cancel without a pending entry does nothing.
  (void)sound.Take();
  StepWith(kUiButtonCancel);
  EXPECT_FALSE(page->IsBoxBusy());
  EXPECT_TRUE(page->IsOpen());
  // The sounds of the earlier move were taken before the cancel, so an empty list means the cancel
  // itself was silent.
  EXPECT_TRUE(sound.Take().empty());

  titles.clear();
  StepWith(kUiButtonDecide);
  EXPECT_TRUE(page->IsClosing());
  EXPECT_EQ(page->closeResult, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(titles, (std::vector<std::pair<u32, u32>>{{103, 2}}));
  // The page has to be hidden before it is opened again; closing takes several steps.
  for (int i = 0; i < 12; ++i) page->Step(1.0f);
  ASSERT_TRUE(page->IsHidden());

  OpenFully();
  // Row 1 is chapter 2, the one confirmed above.
  EXPECT_EQ(page->chapterList->cursor, 1u) << "back on the chapter chosen before";
  EXPECT_EQ(GetCurrentEntryChapter(), 2u);
}

TEST_F(ChapterSelectPageTest, CancelLeavesThroughThePendingUnlockEntry) {
  g_BattleEntryState.pendingUnlockEntry = 6;
  // Just one entry has a text, so "Go?" in the box shows that list 5, entry 128 was read.
  menuText = [](u32 list, u32 entry) { return list == 5 && entry == 128 ? std::string("Go?") : std::string(); };
  LoadGameData();
  OpenFully();
  StepWith(kUiButtonCancel);
  // The entry is requested as soon as cancel is pressed, before the question is answered.
  EXPECT_EQ(g_BattleEntryState.requestedUnlockEntry, 6);
  ASSERT_TRUE(page->IsBoxBusy());
  EXPECT_STREQ(page->GetPromptBox()->GetText(), "Go?");
  input.Press(0, 4);
  // The press is not released here, unlike in StepWith; the limit of 100 steps keeps a box that
  // never closes from hanging the test.
  for (int i = 0; i < 100 && !page->IsClosing(); ++i) page->Step(1.0f);
  EXPECT_EQ(page->closeResult, 2u);
}

}  // namespace
