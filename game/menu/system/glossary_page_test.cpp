// The glossary page: the category tabs, browsing a term's pages, reading a
// term (flags, new mark, achievements), and the event mode's close mask and
// stepping through the message's terms.
#include "game/menu/system/glossary_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/system/glossary_list.h"
#include "game/menu/system/glossary_term_view.h"
#include "game/ui/parts/menu_dialog.h"
#include "tools/fixtures/glossary_tables.h"

namespace talv::testing {
namespace {

// Runs glossary pages on cleared flags with a fake achievement service, so a test can see both
// effects of reading a term: the flags that change and the achievements asked for.
class GlossaryPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // A fatal failure in the base's SetUp does not stop this function, so it has to be asked for.
    if (HasFatalFailure()) return;
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    g_CampaignServices.achievements = &achievements;
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    g_TipTable.Unload();
    g_RecordTextBank.Unload();
    // The fake is a member of the fixture, so the global pointer must not outlive it.
    g_CampaignServices.achievements = nullptr;
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  }
  // The glossary table, term names "T<n>" unless named, page texts "P<n>".
  void Load(const std::vector<fixtures::GlossaryTerm>& terms, const std::vector<u16>& pageOwners,
            std::map<u32, std::string> names = {}) {
    files.Set(17545, fixtures::WriteGlossaryTermTable(terms, pageOwners));
    ASSERT_TRUE(g_TipTable.Load());
    // List 0 gives the page texts, any other list the names. Unnamed terms sort as text, so "T10"
    // comes before "T9"; a test that needs another order has to name its terms.
    files.Set(g_RecordTextBank.GetFileId(), BuildTextBankFile(g_RecordTextBank, [&](u32 l, u32 e) {
                if (l == 0) return "P" + std::to_string(e);
                const auto it = names.find(e);
                return it != names.end() ? it->second : "T" + std::to_string(e);
              }));
    ASSERT_TRUE(g_RecordTextBank.Load());
    ASSERT_TRUE(g_RecordTextBank.Commit(&mainHeap));
  }
  static void Know(std::initializer_list<u32> terms) {
    for (u32 t : terms) {
      // Sets the known bit and the new bit together, as for a term that has been met but not read.
      SetGameFlag(glossary::kKnownFlag + t);
      SetGameFlag(glossary::kNewFlag + t);
    }
  }
  CGlossaryPage* Browse(u32 selection = 0) {
    auto* page = Own(CreateGlossaryPage(&mainHeap));
    if (!page) return nullptr;
    // Setup looks up the categories with known terms, so a test has to call Know before it calls
    // Browse.
    page->Setup(CGlossaryPage::kModeBrowse, selection, 0);
    OpenPage(page);
    return page;
  }
  CGlossaryPage* Event(const std::vector<u32>& terms, u32 selection, u32 mask) {
    auto* page = Own(CreateGlossaryPage(&mainHeap));
    if (!page) return nullptr;
    page->Setup(CGlossaryPage::kModeEvent, selection, mask);
    // Setup empties the list and the opening shows the selected row, so the terms have to be added
    // between the two.
    for (u32 t : terms) page->AddTerm(t, false);
    page->OpenWithParam(0);
    // Sets the opening's sounds aside, so that later checks of the sound log start empty.
    openSounds = sound.Take();
    return page;
  }
  static std::vector<u32> Terms(const CGlossaryPage& page) {
    return std::vector<u32>(page.list->terms, page.list->terms + page.list->count);
  }

  // The quads the term view draws inside its page counter's box (browse layout).
  u32 CounterQuads(const CGlossaryPage& page) {
    const f32 l = page.view->rect[0], t = page.view->rect[1];
    u32 n = 0;
    for (const S_CAPTURED_QUAD& q : Drawn([&] { page.view->Draw(7); }))
      n += q.Left() >= l + 522 && q.Right() <= l + 642 && q.Top() >= t + 540 && q.Bottom() <= t + 582;
    return n;
  }

  CFakeAchievements achievements;
  std::vector<u32> openSounds;
};

TEST_F(GlossaryPageTest, TabsAreTheCategoriesWithKnownTerms) {
  // The names run against the numbers in category 3: term 12 is "a" and term 11 is "b", so an
  // unsorted fill would show.
  Load({{10, 1}, {11, 3}, {12, 3}, {13, 2}}, {}, {{11, "b"}, {12, "a"}, {10, "c"}});
  Know({10, 11, 12});  // 13 (category 2) unknown
  CGlossaryPage* page = Browse();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetCategoryCount(), 2u);
  EXPECT_STREQ(page->dialog->label, "m6.390");
  EXPECT_EQ(page->dialog->arrowsOn, 1u);
  EXPECT_EQ(Terms(*page), std::vector<u32>{10});
  EXPECT_EQ(page->captionMessage, CGlossaryPage::kCaptionBrowse);
  EXPECT_EQ(page->iconGroup, CGlossaryPage::kTitleIconGroup);

  // The next tab is category 3, label 389 + 3 = 392, because the unknown term 13 leaves category 2
  // without a tab.
  Tap(page, kUiButtonPageForward);
  EXPECT_STREQ(page->dialog->label, "m6.392");
  EXPECT_EQ(Terms(*page), (std::vector<u32>{12, 11})) << "sorted by name";
  // The tab change has put the cursor on row 0, which the sort gave to term 12.
  EXPECT_EQ(page->GetSelectedTerm(), 12);
  Tap(page, kUiButtonPageForward);
  EXPECT_STREQ(page->dialog->label, "m6.390") << "the tabs wrap";
}

TEST_F(GlossaryPageTest, ReadingATermMarksItReadAtOnceAndAsksForTheAchievements) {
  std::vector<fixtures::GlossaryTerm> terms;
  // Terms 0-49 are in group 0 and 50-59 in group 200. Only the first fifty are needed for the
  // achievement for reading all.
  for (u16 t = 0; t < 60; ++t) terms.push_back({t, 0, static_cast<u16>(t < 50 ? 0 : 200)});
  Load(terms, {});
  for (u32 t = 0; t < 60; ++t) Know({t});
  // With 48 terms read beforehand, each term opened below moves the count over one threshold at a
  // time.
  for (u32 t = 0; t < 48; ++t) SetGameFlag(glossary::kReadFlag + t);
  CGlossaryPage* page = Browse();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->list->count, 60u);
  const auto openTerm = [&](u32 term) {
    // Rows are in the order of the names "T0", "T1", "T10" and so on, so a term's row is not its
    // number and has to be searched for.
    u32 row = 0;
    while (row < page->list->count && page->list->terms[row] != term) ++row;
    page->list->cursor = row;
    Tap(page, kDecide);
    EXPECT_EQ(page->viewState, CGlossaryPage::kViewTerm);
    EXPECT_EQ(page->view->term, static_cast<i32>(term));
    EXPECT_TRUE(IsGameFlagSet(glossary::kReadFlag + term));
    EXPECT_FALSE(IsGameFlagSet(glossary::kNewFlag + term));
    Tap(page, kDecide);  // a term without pages: decide goes back to the list
    EXPECT_EQ(page->viewState, CGlossaryPage::kViewList);
  };
  openTerm(55);  // 49 read, 55 not counted
  EXPECT_EQ(achievements.requested, std::vector<u32>{glossary::kFirstReadAchievement});
  // Cleared so that the next checks see only what opening term 48 asks for.
  achievements.requested.clear();
  // Terms 0-47, 55 and 48 make fifty. Term 55 counts here, while reading all still lacks term 49.
  openTerm(48);  // fifty read
  EXPECT_TRUE(achievements.Has(glossary::kFiftyReadAchievement));
  EXPECT_FALSE(achievements.Has(glossary::kAllReadAchievement));
  openTerm(49);  // the last of the counted ones (50-59 are in group 200)
  // Nothing was cleared since this achievement was found absent, so the request can only come from
  // term 49.
  EXPECT_TRUE(achievements.Has(glossary::kAllReadAchievement));
}

TEST_F(GlossaryPageTest, NewMarksFollowTheNewBit) {
  Load({{1, 0}, {2, 0}}, {});
  Know({1, 2});
  CGlossaryPage* page = Browse();
  ASSERT_NE(page, nullptr);
  // The marks are the 96 x 48 cells, 28 px left of and 10 px above their rows.
  const auto marks = [&] {
    u32 n = 0;
    for (const S_CAPTURED_QUAD& q : Drawn([&] { page->list->Draw(7); })) {
      for (u32 r = 0; r < page->list->RowCount(); ++r) {
        f32 row[4];
        page->list->GetRowRect(row, static_cast<i32>(r));
        // Both size and place must match a row to within half a unit, which keeps the quads of
        // texts and other parts out of the count.
        n += std::abs(q.Width() - 96) < 0.5f && std::abs(q.Height() - 48) < 0.5f &&
             std::abs(q.Left() - (row[0] - 28)) < 0.5f && std::abs(q.Top() - (row[1] - 10)) < 0.5f;
      }
    }
    return n;
  };
  // Both terms are known and new, and neither has been opened yet.
  EXPECT_EQ(marks(), 2u);
  Tap(page, kDecide);  // reads term 1
  // The term is still open here, so the mark goes at the moment of reading and not on the return
  // to the list.
  EXPECT_EQ(marks(), 1u) << "the mark goes with the read";
}

TEST_F(GlossaryPageTest, PagesOfATermAndTheirCaptions) {
  Load({{4, 0}, {5, 0}}, {4, 5, 4, 4});  // term 4: pages 0, 2, 3; term 5: page 1
  Know({4, 5});
  CGlossaryPage* page = Browse();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetSelectedTerm(), 4);
  Tap(page, kDecide);
  // Opening plays exactly one sound; taking it also empties the log for the leafing below.
  EXPECT_EQ(sound.Take(), std::vector<u32>{CGlossaryPage::kSeOpenTerm});
  EXPECT_EQ(page->dialog->arrowsOn, 0u);
  ASSERT_EQ(page->view->pageCount, 3u);
  EXPECT_EQ(page->view->layout, CGlossaryTermView::kBrowseLayout);
  // The counter's three characters give at least three quads in the box.
  EXPECT_GE(CounterQuads(*page), 3u) << "1/3";
  EXPECT_EQ(page->captionMessage, CGlossaryPage::kCaptionTerm);
  Tap(page, kDecide);
  EXPECT_EQ(page->view->pageIndex, 1u);
  EXPECT_EQ(page->captionMessage, CGlossaryPage::kCaptionTerm);
  Tap(page, kDecide);
  EXPECT_EQ(page->view->pageIndex, 2u);
  EXPECT_EQ(page->captionMessage, CGlossaryPage::kCaptionLastPage);
  Tap(page, kCancel);
  EXPECT_EQ(page->view->pageIndex, 1u);
  EXPECT_EQ(page->captionMessage, CGlossaryPage::kCaptionTerm);
  // Two steps forward and one back, each with the cursor sound and none with another.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCursor, kSeCursor, kSeCursor}));
  // The first cancel goes from page 1 to page 0 with the cursor sound; only the second leaves the
  // term, with the cancel sound.
  Tap(page, kCancel);
  Tap(page, kCancel);  // page 0: back to the list
  EXPECT_EQ(page->viewState, CGlossaryPage::kViewList);
  EXPECT_EQ(page->captionMessage, CGlossaryPage::kCaptionBrowse);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCursor, kSeCancel}));

  // A one-page term: no counter, decide returns to the list.
  page->list->cursor = 1;
  Tap(page, kDecide);
  EXPECT_EQ(page->view->pageCount, 1u);
  EXPECT_EQ(CounterQuads(*page), 0u);
  // The single page is both first and last, so one decide is enough to leave.
  Tap(page, kDecide);
  EXPECT_EQ(page->viewState, CGlossaryPage::kViewList);

  // Cancel on the list closes the page with 2.
  Tap(page, kCancel);
  std::vector<u32> results = Run(page, 20);
  // Looks for 2 anywhere in the collected results, so the test does not depend on the step at
  // which the closing reports it.
  EXPECT_NE(std::find(results.begin(), results.end(), 2u), results.end());
  EXPECT_TRUE(page->IsHidden());
}

TEST_F(GlossaryPageTest, DecideWithoutATermDoesNothing) {
  // No term is known, so there is no tab, the list is empty and the selected term is -1.
  Load({}, {});
  CGlossaryPage* page = Browse();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetCategoryCount(), 0u);
  EXPECT_EQ(page->GetSelectedTerm(), -1);
  Tap(page, kDecide);
  EXPECT_EQ(page->viewState, CGlossaryPage::kViewList);
  // InputBrowse returns on the negative term before it plays the opening sound.
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(GlossaryPageTest, EventModeClosesOnTheMaskAndStepsThroughTheTerms) {
  Load({}, {7, 7});  // term 7: two pages
  // Selection 1 is the second added term, 7. No known bit is set: event mode shows the added terms
  // without asking for it.
  CGlossaryPage* page = Event({3, 7, 5}, 1, 0x2);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->view->term, 7) << "the initial selection is shown at the opening";
  EXPECT_EQ(openSounds, std::vector<u32>{CGlossaryPage::kSeOpenTerm});
  EXPECT_NE(page->view->layout, CGlossaryTermView::kBrowseLayout);
  EXPECT_EQ(page->captionMessage, CGlossaryPage::kCaptionTerm);
  EXPECT_TRUE(IsGameFlagSet(glossary::kReadFlag + 7));
  // Waits until the page has opened, in at most twenty steps so that a page that never opens
  // cannot hang the test.
  for (int i = 0; i < 20 && !page->IsOpen(); ++i) page->Step(1.0f);
  sound.Take();

  struct SStep {
    u32 bits;
    bool repeat;
    i32 term;
  };
  // From index 1 of the rows 3, 7, 5 the index goes to 2, then wraps to 0, back to 2 and down to
  // 1, which shows the terms 5, 3, 5, 7.
  const SStep steps[] = {
      {kUiButtonRight, false, 5}, {kUiButtonRight, false, 3},  // wraps forwards
      {kUiButtonLeft, false, 5},  {kUiButtonLeft, true, 7},    // held: repeats step too
  };
  for (const SStep& s : steps) {
    if (s.repeat)
      input.Repeat(0, s.bits);
    else
      input.Press(0, s.bits);
    // One step takes the input and updates the view, so the new term can be checked right after
    // it.
    page->Step(1.0f);
    input.Release();
    EXPECT_EQ(page->view->term, s.term);
    EXPECT_EQ(page->GetSelectedTerm(), s.term);
    // Stepping onto a term reads it just as opening it does.
    EXPECT_TRUE(IsGameFlagSet(glossary::kReadFlag + static_cast<u32>(s.term)));
  }
  EXPECT_EQ(page->GetSelectedIndex(), 1u);
  Tap(page, kDecide);
  // Term 7 has two pages, so decide leafs to the second and does not close yet.
  EXPECT_EQ(page->view->pageIndex, 1u);
  sound.Take();
  Tap(page, 0x2);  // the close mask: at once, whatever the page
  // On page 1 a plain cancel would only leaf back with the cursor sound; the cancel sound alone
  // shows that the mask was tested first.
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  std::vector<u32> results = Run(page, 20);
  EXPECT_NE(std::find(results.begin(), results.end(), 2u), results.end());
}

TEST_F(GlossaryPageTest, EventModeLeavesAfterTheFirstOrLastPage) {
  Load({}, {7});
  CGlossaryPage* page = Event({7}, 0, 0x1);
  ASSERT_NE(page, nullptr);
  for (int i = 0; i < 20 && !page->IsOpen(); ++i) page->Step(1.0f);
  sound.Take();
  Tap(page, kUiButtonRight);  // a single term does not step
  // With one row InputEvent returns before the stepping, so neither the index nor the sound log
  // changes.
  EXPECT_TRUE(sound.Take().empty());
  Tap(page, kCancel);  // page 0: closes
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // The page is still closing here: the cancel starts the closing, which is not over after one
  // tap.
  EXPECT_TRUE(page->IsClosing());
}

}  // namespace
}  // namespace talv::testing
