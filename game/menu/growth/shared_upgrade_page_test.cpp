/*
 * Checks the shared upgrade page through its rows, sounds, boxes and roster values. Each test sets
 * the chapter data, level or money first, because the rows are built when OpenShared opens the
 * page, then taps buttons and reads the result.
 */
#include "game/menu/growth/shared_upgrade_page.h"

#include <gtest/gtest.h>

#include <string>

#include "game/menu/common/item_list.h"
#include "game/menu/growth/growth_test_support.h"

namespace talv::testing {
namespace {

class SharedUpgradePageTest : public CharaUpgradeTest {
 protected:
  CSharedUpgradePage* OpenShared() {
    auto* page = Own(static_cast<CSharedUpgradePage*>(CreateSharedUpgradePage(&mainHeap)));
    if (page) page->OpenWithParam(0);
    // Gives the opening 30 steps and drops the sounds made so far, so a test sees only those that
    // follow.
    Run(page, 30);
    sound.Take();
    return page;
  }
  struct S_ROW {
    u32 step, done, price;
    bool operator==(const S_ROW&) const = default;
  };
  std::vector<S_ROW> Rows(const CSharedUpgradePage* page) {
    std::vector<S_ROW> out;
    for (u32 i = 0; i < page->list->rowCount; ++i)
      out.push_back({page->list->rows[i]->step, page->list->rows[i]->done, page->list->rows[i]->price});
    return out;
  }
};

TEST_F(SharedUpgradePageTest, RowsFollowTheLevelAndLevelTwoRefusesEveryDecide) {
  g_ProgressData.m_chapter = 5;
  struct S_CASE {
    u8 level;
    std::vector<S_ROW> rows;
  };
  // Chapter 5 opens both steps, so the level decides the rows: the steps already bought plus the
  // next one, if there is one.
  const S_CASE cases[] = {
      {0, {{0, 0, 500}}},
      {1, {{0, 1, 500}, {1, 0, 900}}},
      {2, {{0, 1, 500}, {1, 1, 900}}},
  };
  for (const S_CASE& c : cases) {
    g_RosterData.m_selectedValue = c.level;
    CSharedUpgradePage* page = OpenShared();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Rows(page), c.rows) << int{c.level};
    EXPECT_EQ(page->captionMessage, 252u);
    EXPECT_EQ(page->iconGroup, 76);
    if (c.level != 2) continue;
    for (u32 row = 0; row < 2; ++row) {
      // The cursor is set directly to try both done rows. Neither index equals level 2, so each
      // decide is refused whatever the money.
      page->list->cursor = row;
      Tap(page, kDecide);
      EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << row;
      EXPECT_FALSE(page->GetPromptBox()->IsActive());
    }
  }
}

TEST_F(SharedUpgradePageTest, OnlyTheNextStepIsDecidedAndYesRaisesAndMovesTheCursor) {
  g_ProgressData.m_chapter = 5;
  g_RosterData.m_selectedValue = 1;
  g_RosterData.m_money = 1000;
  CSharedUpgradePage* page = OpenShared();
  ASSERT_NE(page, nullptr);
  // A new page has no earlier row to return to, so it starts on row 0, the done step.
  EXPECT_EQ(GetActiveSelection(*page->list), 0u);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "the done step";
  Tap(page, kUiButtonDown);
  Run(page, 2);
  EXPECT_EQ(GetActiveSelection(*page->list), 1u);
  // Drops any sound of the cursor move before the decide is checked.
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(std::string(page->GetPromptBox()->GetText()), "P139 2");
  EXPECT_EQ(page->list->inputOn, 0u);
  Answer(page, true);
  EXPECT_EQ(g_RosterData.m_selectedValue, 2);
  // The second step costs 900: 1000 - 900 = 100.
  EXPECT_EQ(g_RosterData.m_money, 100u);
  EXPECT_EQ(std::string(page->GetMessageBox()->GetText()), "P140 2");
  EXPECT_EQ(Rows(page), (std::vector<S_ROW>{{0, 1, 500}, {1, 1, 900}}));
  // No step is left to move on to, so the cursor stays on row 1, the last one.
  EXPECT_EQ(GetActiveSelection(*page->list), 1u);
  EXPECT_EQ(page->list->inputOn, 1u);
}

TEST_F(SharedUpgradePageTest, AChapterOpeningNoStepLeavesTheListEmptyAndCancelLeaves) {
  for (u32 k = 1; k <= 6; ++k) File(kCharaFile)[28119 + 8 * k] = 200;  // no stage record reached
  ReloadTextBanks();
  CSharedUpgradePage* page = OpenShared();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Rows(page).empty());
  // FillSharedUpgradeRows returns before it opens the list when the chapter gives no step.
  EXPECT_TRUE(page->list->IsHidden());
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(StepUntilResult(page), 2u);
}

TEST_F(SharedUpgradePageTest, APriceAboveTheMoneyIsDrawnShortAndRefused) {
  g_RosterData.m_money = 499;
  CSharedUpgradePage* page = OpenShared();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(g_RosterData.m_selectedValue, 0);
  // The price is the row's last text: its glyphs in colour 3, and 51 once paid.
  auto priceColour = [&] {
    NewFrame();
    page->list->rows[0]->Draw(7);
    return Glyph(g_TextPrinter.GetPrimitiveCount() - 1)->colour;
  };
  const u32 shortColour = priceColour();
  // Only the money changes, with no refill: 499 was below the price of 500, and 500 is enough.
  g_RosterData.m_money = 500;
  const u32 paidColour = priceColour();
  EXPECT_NE(shortColour, paidColour);
  g_TextPrinter.ResetStyle();
  (void)g_TextPrinter.SetColor(3);
  EXPECT_EQ(shortColour, g_TextPrinter.GetTextColour(0));
  (void)g_TextPrinter.SetColor(51);
  EXPECT_EQ(paidColour, g_TextPrinter.GetTextColour(0));
  // The printer is global, so its colour must not carry into later tests.
  g_TextPrinter.ResetStyle();
}

}  // namespace
}  // namespace talv::testing
