// The tips list: which entries are listed and in what order, placeholder
// titles, refusal of unreadable entries, and the pop-up taking the pad.
#include "game/menu/system/tips_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/options/options_test_support.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "tools/fixtures/glossary_tables.h"

namespace talv::testing {
namespace {

// Runs the page against a pop-up table chosen by each test, with the real caption bar and pop-up
// panel. The game flags, which hold the seen bits, are cleared on both sides of a test so that no
// entry counts as seen by accident.
class TipsPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    // List 0 gives "Title n" and the others "Page n", so a row shows at once whether it was filled
    // from the title list.
    files.Set(g_HelpTextBank.GetFileId(), BuildTextBankFile(g_HelpTextBank, [](u32 list, u32 entry) {
                return (list == 0 ? "Title " : "Page ") + std::to_string(entry);
              }));
    ASSERT_TRUE(g_HelpTextBank.Load());
    ASSERT_TRUE(g_HelpTextBank.Commit(&mainHeap));
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    ASSERT_NE(CPopupPanel::Create(nullptr), nullptr);
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    CPopupPanel::Destroy(nullptr);
    CCaptionBar::Destroy(nullptr);
    g_HelpTopicTable.Unload();
    g_HelpTextBank.Unload();
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  }
  CTipsPage* Open(std::vector<u8> table) {
    files.Set(7497, std::move(table));
    // The table must be loaded before the page opens, because opening reads, sorts and lists its
    // records.
    EXPECT_TRUE(g_HelpTopicTable.Load());
    auto* page = static_cast<CTipsPage*>(Own(CreateTipsPage(&mainHeap)));
    if (page) OpenPage(page);
    return page;
  }
  static std::vector<std::string> Rows(const CTipsPage& page) {
    std::vector<std::string> out;
    for (u32 i = 0; i < page.list->count; ++i) out.push_back(page.list->itemTexts[i]);
    return out;
  }
};

TEST_F(TipsPageTest, ListsExistingEntriesByKeyEqualKeysInEntryOrder) {
  std::vector<u8> table = fixtures::WritePopupTable({{10, 0, 1, 5}, {11, 0, 1, 3}, {12, 0, 1, 3}, {13, 0, 1, 1},
                                                     {14, 0, 1, 255}, {15, 0, 0, 2}});
  // Marks all six as seen, so that placeholders play no part and only the listing rules are
  // tested.
  for (u32 n : {10u, 11u, 12u, 13u, 14u, 15u}) SetGameFlag(CPopupPanel::kSeenFlag + n);
  CTipsPage* page = Open(table);
  ASSERT_NE(page, nullptr);
  // 14 has key 255 and 15 no first page: absent.
  EXPECT_EQ(std::vector<u32>(page->entries, page->entries + page->entryCount), (std::vector<u32>{13, 11, 12, 10}));
  // The keys in row order are 1, 3, 3 and 5; 11 stays ahead of 12 because their keys are equal.
  EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Title 13", "Title 11", "Title 12", "Title 10"}));
  EXPECT_EQ(page->captionMessage, CTipsPage::kCaption);
}

TEST_F(TipsPageTest, UnseenEntriesShowThePlaceholderAndOnlyAlwaysReadableOpen) {
  CTipsPage* page = Open(fixtures::WritePopupTable({{20, 0, 1, 0}, {21, 0, 2, 1, 1}}));
  ASSERT_NE(page, nullptr);
  // Entry 20 is neither seen nor always readable and shows the placeholder, list 6 entry 2 of the
  // menu texts. Entry 21 is unseen too, but its last value makes it always readable.
  EXPECT_EQ(Rows(*page), (std::vector<std::string>{"m6.2", "Title 21"}));
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(g_pPopupPanel->IsHidden());

  Tap(page, kUiButtonDown);
  // Drops the sounds of the cursor move.
  sound.Take();
  ASSERT_EQ(page->list->cursor, 1u);
  Tap(page, kDecide);
  EXPECT_FALSE(g_pPopupPanel->IsHidden());
  EXPECT_EQ(g_pPopupPanel->entry, 21);
  EXPECT_EQ(page->list->inputOn, 0u);
  // Entry 21 has two pages, hence the first-page caption; the one-page entries of the next test
  // get another.
  EXPECT_EQ(page->captionMessage, CPopupPanel::kCaptionFirst);
  // Reading an entry from this list must not mark it as seen.
  EXPECT_FALSE(IsGameFlagSet(CPopupPanel::kSeenFlag + 21));
}

TEST_F(TipsPageTest, WhileThePopupShowsTheListAndButtonsAreIgnored) {
  CTipsPage* page = Open(fixtures::WritePopupTable({{1, 0, 1, 0, 1}, {2, 0, 1, 1, 1}}));
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  // The panel needs several steps to open; the limit keeps a stuck one from looping forever, and
  // the assert after it reports that.
  for (int i = 0; i < 12 && !g_pPopupPanel->IsOpen(); ++i) page->Step(1.0f);
  ASSERT_TRUE(g_pPopupPanel->IsOpen());
  EXPECT_EQ(page->captionMessage, CPopupPanel::kCaptionOnePage);
  sound.Take();
  Tap(page, kUiButtonDown);
  // The list's input is off while the panel shows, so the cursor can't leave row 0.
  EXPECT_EQ(page->list->cursor, 0u);
  Tap(page, kCancel);  // the panel's own: nothing for the page
  EXPECT_TRUE(page->IsOpen());
  // Decide on the one page closes the panel; the list takes input again.
  for (int i = 0; i < 20 && !g_pPopupPanel->IsHidden(); ++i) Tap(page, kDecide), page->Step(1.0f);
  ASSERT_TRUE(g_pPopupPanel->IsHidden());
  // The list gets its input back in UpdateMain, so a step is run before reading it.
  page->Step(1.0f);
  EXPECT_EQ(page->list->inputOn, 1u);
  EXPECT_EQ(page->captionMessage, CTipsPage::kCaption);

  sound.Take();
  // The same button that left the page open under the panel now closes it.
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  u32 result = 0;
  // Result 2 comes only after some steps, so the loop runs until a result is nonzero, at most 30
  // times.
  for (int i = 0; i < 30 && !result; ++i) result = page->Step(1.0f);
  EXPECT_EQ(result, 2u);
}

}  // namespace
}  // namespace talv::testing
