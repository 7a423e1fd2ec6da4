// The progress entry page over the entry table and the entry states: the two
// groups and their order, the rows never listed, icons, name fitting, the
// detail's bytes by state, the empty page and cancel.
#include "game/menu/pause/progress_entry_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/progress_data.h"
#include "game/hud/fieldmenu/field_parts.h"
#include "game/menu/options/options_test_support.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/parts_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace talv::testing {
namespace {

namespace pe = progress_entry;

// A test describes its entries with Entry, then calls MakeOpen, which loads the rows and opens the
// page. The page builds its list on opening, so Entry calls made later would not show.
class ProgressEntryPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be checked here.
    if (HasFatalFailure()) return;
    // Zero rows have the listable bit clear, so only entries that a test names can be listed.
    rows.assign(kEntryCount * 44, 0);
    g_ProgressData.Reset();
    // Sets the states directly, so the tests do not depend on what Reset leaves in them.
    for (u32 e = 0; e < kEntryCount; ++e) g_ProgressData.m_entries[e][0] = 0;
  }
  void ReleaseMenuObjects() override {
    // The menu objects go first, while the tables they read are still loaded.
    OptionsTest::ReleaseMenuObjects();
    g_EntryConditionTable.Unload();
    g_ProgressData.Reset();
  }
  // Entry e listable (or not) of kind `kind` with sort key `key` in state `state`.
  void Entry(u32 e, u8 state, u8 key, bool listable = true, u8 kind = 0) {
    rows[44 * e + pe::kKindByte] = kind;
    // 0x7F sets the other seven bits, which shows that the top bit alone decides.
    rows[44 * e + pe::kListableByte] = listable ? 0x80 : 0x7F;
    rows[44 * e + pe::kSortKeyByte] = key;
    g_ProgressData.m_entries[e][0] = state;
  }
  void LoadRows() {
    // Unloaded first, so that Load takes the new rows in place of earlier ones.
    g_EntryConditionTable.Unload();
    files.Set(7492, rows);
    ASSERT_TRUE(g_EntryConditionTable.Load());
  }
  CProgressEntryPage* MakeOpen() {
    LoadRows();
    auto* page = static_cast<CProgressEntryPage*>(Own(CreateProgressEntryPage(&mainHeap)));
    // A null page is handed back as it is, and the test's own ASSERT_NE stops there.
    if (page) OpenPage(page);
    return page;
  }
  static std::vector<i32> Ids(const CProgressEntryPage& page) {
    return std::vector<i32>(page.list->ids, page.list->ids + page.list->count);
  }
  std::vector<u8> rows;
};

TEST_F(ProgressEntryPageTest, EntriesUnderWayComeBeforeFinishedOnesEachByKeyHighestFirst) {
  Entry(3, 4, 200);  // finished, highest key of all
  Entry(5, 2, 10);
  Entry(7, 3, 50);
  Entry(9, 5, 20);
  Entry(10, 2, 10);  // the same key as 5: after it
  Entry(11, 4, 20);  // the same key as 9: after it
  Entry(12, 3, 90, false);   // not listable
  Entry(13, 3, 90, true, 2);  // kind 2
  Entry(14, 1, 90);           // not started
  Entry(127, 2, 10);          // the table's last row
  CProgressEntryPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  // Entry 7 leads with key 50; 5, 10 and 127 share key 10 and stay in table order. Then come the
  // finished ones: 3 with key 200, and 9 and 11 with 20. Key 200 does not lift entry 3 out of its
  // group.
  EXPECT_EQ(Ids(*page), (std::vector<i32>{7, 5, 10, 127, 3, 9, 11}));
  EXPECT_EQ(page->hasSelection, 1u);
  EXPECT_EQ(page->detail->entry, 7);
  EXPECT_EQ(page->detail->state, 3u);
  EXPECT_EQ(page->bar->count, 7);
  // The field menu's entry panel above the detail shows the same entry.
  ASSERT_NE(page->goalPanel, nullptr);
  EXPECT_EQ(page->goalPanel->entry, 7);
  EXPECT_EQ(page->goalPanel->entryKind, 3u);
  EXPECT_FALSE(page->goalPanel->IsHidden());
  EXPECT_EQ((std::vector<f32>(page->goalPanel->rect, page->goalPanel->rect + 4)),
            (std::vector<f32>{1008, 240, 1740, 576}));

  // The cursor carries the detail; cancel closes with 2 and sound 2.
  Tap(page, kUiButtonDown);
  // One step down from 7 reaches 5, the second id in the list.
  EXPECT_EQ(page->detail->entry, 5);
  EXPECT_EQ(page->detail->state, 2u);
  EXPECT_EQ(page->goalPanel->entry, 5);
  EXPECT_EQ(page->goalPanel->entryKind, 2u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCursor}));
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCancel}));
  u32 result = 0;
  // Closing may take several steps before the result appears; 60 bounds the wait if it never does.
  for (int i = 0; i < 60 && !result; ++i) result = page->Step(1.0f);
  EXPECT_EQ(result, 2u);
}

TEST_F(ProgressEntryPageTest, WithNothingStartedOnlyTheCentredEmptyTextShows) {
  // Two ways to stay off the list: entry 4 has the bit but only state 1, entry 6 has state 3 but
  // no bit.
  Entry(4, 1, 5);
  Entry(6, 3, 5, false);
  CProgressEntryPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->list->count, 0u);
  EXPECT_EQ(page->hasSelection, 0u);
  EXPECT_EQ(page->goalPanel->entry, -1);
  EXPECT_TRUE(page->goalPanel->IsHidden());
  const auto quads = Drawn([&] { page->Render(7); });
  EXPECT_TRUE(SpritesOf(quads, 62).empty());  // no detail frame
  EXPECT_TRUE(SpritesOf(quads, 57).empty());  // no highlight
  const std::vector<S_PRINTED_GLYPH> glyphs = PrintedGlyphs();
  ASSERT_FALSE(glyphs.empty());
  f32 left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const S_PRINTED_GLYPH& g : glyphs) {
    left = std::min(left, g.rect[0]);
    right = std::max(right, g.rect[2]);
    top = std::min(top, g.rect[1]);
    bottom = std::max(bottom, g.rect[3]);
  }
  // 960, 540 is the middle of a 1920 by 1080 layout. The margin of 20 allows for uneven glyph
  // boxes.
  EXPECT_NEAR((left + right) / 2, 960.0f, 20.0f);
  EXPECT_NEAR((top + bottom) / 2, 540.0f, 20.0f);
}

TEST_F(ProgressEntryPageTest, ReachedAndFinishedRowsCarryTheirIcons) {
  Entry(1, 2, 9);
  Entry(2, 3, 8);
  Entry(3, 3, 7);
  Entry(4, 4, 6);
  Entry(5, 6, 5);  // finished, but only state 4 has the icon
  CProgressEntryPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  // Renders the list alone, so sprites from the panels cannot enter the counts.
  const auto quads = Drawn([&] { page->list->Render(7); });
  EXPECT_EQ(SpritesOf(quads, 42).size(), 2u);
  EXPECT_EQ(SpritesOf(quads, 43).size(), 1u);
}

TEST_F(ProgressEntryPageTest, ALongNameShrinksUntilItFits) {
  const std::string shortName = "abc", longName(80, 'W');
  EXPECT_EQ(CProgressEntryList::FitNameSize(shortName.c_str()), 36.0f);
  const f32 size = CProgressEntryList::FitNameSize(longName.c_str());
  EXPECT_LT(size, 36.0f);
  g_TextPrinter.size = size;
  f32 w = 0;
  g_TextPrinter.MeasureWidth(longName.c_str(), &w, nullptr, 1);
  EXPECT_LE(w, CProgressEntryList::kNameRoom);
  // One size larger must overflow, which proves that the loop stopped at the first size that fits
  // and did not shrink further.
  g_TextPrinter.size = size + 1.0f;
  g_TextPrinter.MeasureWidth(longName.c_str(), &w, nullptr, 1);
  EXPECT_GT(w, CProgressEntryList::kNameRoom);
  g_TextPrinter.ResetStyle();
}

TEST_F(ProgressEntryPageTest, TheDetailReadsItsBytesByStateAndNamesNobodyPastThePersonTable) {
  // Four different values, so reading the wrong byte cannot pass by chance.
  rows[44 * 8 + pe::kPersonByte] = 1;
  rows[44 * 8 + pe::kDonePersonByte] = 2;
  rows[44 * 8 + pe::kUnlockByte] = 3;
  rows[44 * 8 + pe::kDoneUnlockByte] = 4;
  LoadRows();
  struct Case {
    u32 state, person, unlock;
  } const cases[] = {{2, 1, 3}, {3, 2, 4}, {4, 1, 3}, {5, 1, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(CProgressEntryDetail::PersonRecordOf(8, c.state), c.person) << c.state;
    EXPECT_EQ(CProgressEntryDetail::UnlockOf(8, c.state), c.unlock) << c.state;
  }
  // Starts non-empty, so the checks show that PersonText clears the buffer. 204 is the first
  // record past the table and 255 the largest a row byte can hold.
  char name[64] = "x";
  CProgressEntryDetail::PersonText(204, name, sizeof name);
  EXPECT_STREQ(name, "");
  CProgressEntryDetail::PersonText(255, name, sizeof name);
  EXPECT_STREQ(name, "");
}

TEST_F(ProgressEntryPageTest, MakingFailsCleanlyWhenMemoryRunsOut) {
  Entry(1, 2, 9);
  LoadRows();
  const u64 used = mainHeap.GetUsedSize();
  bool made = false;
  // A larger budget lets creation get further before it fails, so the rounds stop at different
  // points. The loop ends with the first page that is made.
  for (i64 budget = 0; budget < 20 && !made; ++budget) {
    CFailingAllocator failing(&mainHeap, budget);
    CMenuWindow* page = CreateProgressEntryPage(&failing);
    made = page != nullptr;
    CMenuObject::Destroy(&failing, page);
    // Holds for failed rounds, where page is null, and for the round that succeeds and is
    // destroyed.
    EXPECT_EQ(mainHeap.GetUsedSize(), used) << budget;
  }
  // Without this, a run in which creation failed at all 20 budgets would pass.
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace talv::testing
