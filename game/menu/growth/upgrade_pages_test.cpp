/*
 * Drives the upgrade pages with button taps against growth records, money and experience stock set
 * up by the fixture, and checks rows, captions, sounds, prompts and what gets paid. Each test
 * makes its records before it opens a page, because the list is checked against them right after
 * opening. A raise takes a decide on the list, which puts up a prompt, then an answer: yes changes
 * the record, takes the price and puts up a message, no leaves everything as it was. The
 * experience page adds a step in between, where a target level is chosen. Recorded sounds pile up
 * until sound.Take, so tests drain them before the press they judge.
 */
#include "game/menu/growth/upgrade_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "game/menu/common/chara_list.h"
#include "game/menu/growth/chara_skill_page.h"
#include "game/menu/growth/growth_test_support.h"
#include "game/ui/parts/number_label.h"

namespace talv::testing {
namespace {

namespace cu = chara_upgrade;

// The size test comes first because the subtraction would wrap for a text shorter than the ending.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Shared by the stage, level-cap and experience page tests. The helpers go through the pages' own
// list, prompt and message objects, so a test sees the state the page itself works with.
class UpgradePagesTest : public CharaUpgradeTest {
 protected:
  // The cast is unchecked, so T must be the class the factory builds or a base of it, as with
  // CUpgradeListPage in the loop over factories. A failed creation comes back as null without
  // being opened, which is why callers assert on the pointer first.
  template <class T>
  T* Open(CMenuWindow* made) {
    T* page = Own(static_cast<T*>(made));
    if (page) OpenPage(page);
    return page;
  }
  std::vector<u32> ListedCharas(const CUpgradeListPage* page) {
    std::vector<u32> out;
    for (u32 r = 0; r < page->RowCount(); ++r) out.push_back(page->charaList->rows[r].chara);
    return out;
  }
  // Moves the list's cursor onto chara c (down presses).
  void Select(CUpgradeListPage* page, u32 c) {
    // The limit of 80 presses ends the loop when the chara is not in the list; the assertion then
    // reports it. The sounds of the cursor moves are dropped at the end, so the next Take holds
    // just what the caller's own press caused.
    for (int i = 0; i < 80 && page->SelectedChara() != c; ++i) {
      Tap(page, kUiButtonDown);
      Run(page, 1);
    }
    ASSERT_EQ(page->SelectedChara(), c);
    sound.Take();
  }
  std::string PromptText(CMenuWindow* page) { return page->GetPromptBox()->GetText(); }
  std::string MessageText(CMenuWindow* page) { return page->GetMessageBox()->GetText(); }
};

TEST_F(UpgradePagesTest, LevelCapStageAtNinetyPromptsAndReportsNinetyNineAndCapNinetyNineIsRefused) {
  // Cap stage 4 means level cap 90 and stage 5 means 99, the last one. Chara 3 therefore has one
  // raise left and chara 4 has none, which gives one row with the badge and one without.
  CCharaGrowth& at90 = Make(3, 90, 4);
  Make(4, 99, 5);
  g_RosterData.m_money = 5000;
  auto* page = Open<CLevelCapPage>(CreateLevelCapPage(&mainHeap));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->captionMessage, 254u);
  EXPECT_EQ(page->iconGroup, 48);
  ASSERT_EQ(ListedCharas(page), (std::vector<u32>{3, 4}));
  EXPECT_EQ(page->charaList->rows[0].valueB, 1u) << "cap 90 reached: the badge";
  EXPECT_EQ(page->charaList->rows[1].valueB, 0u);

  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  // The space before 99 makes the whole last number match, so a text ending in 199 would fail.
  EXPECT_TRUE(EndsWith(PromptText(page), " 99")) << PromptText(page);
  EXPECT_EQ(PromptText(page).rfind("P137 ", 0), 0u);
  EXPECT_EQ(page->charaList->inputOn, 0u) << "the list waits for the answer";
  Answer(page, true);
  EXPECT_EQ(at90.m_capStage, 5);
  EXPECT_EQ(at90.GetLevelCap(at90.m_capStage), 99u);
  // 1005 is the price of going from cap stage 4 to 5, so 3995 must remain.
  EXPECT_EQ(g_RosterData.m_money, 5000u - 1005u);
  EXPECT_TRUE(EndsWith(MessageText(page), " 99")) << MessageText(page);
  EXPECT_EQ(MessageText(page).rfind("P138 ", 0), 0u);
  EXPECT_EQ(page->charaList->rows[0].valueB, 0u) << "the row shows the raise";
  EXPECT_EQ(page->charaList->inputOn, 1u);
  EXPECT_EQ(page->captionMessage, 254u);

  // The steps before and after the decide let the message box take that press and be gone before
  // the list is driven again.
  Run(page, 40);
  Tap(page, kDecide);  // closes the message
  Run(page, 40);
  Select(page, 4);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_FALSE(page->GetPromptBox()->IsActive());
}

TEST_F(UpgradePagesTest, StageRaiseRefusedWithoutMoneyOrRuleAndStageBReportsWithItsCaption) {
  // Level 25: stage B may reach 2 (price 200).
  CCharaGrowth& g = Make(5, 25, 1, 0, 1, 0);
  g_RosterData.m_money = 199;
  auto* page = Open<CUpgradeStageBPage>(CreateUpgradeStageBPage(&mainHeap));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->charaList->rows[0].valueA, 1u);
  // The badge is set although 199 does not pay the price of 200: it follows the level rule and not
  // the money.
  EXPECT_EQ(page->charaList->rows[0].valueB, 1u) << "below its maximum of 2";
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "199 does not pay 200";
  EXPECT_FALSE(page->GetPromptBox()->IsActive());

  // Exactly the price is enough and leaves 0, the boundary of the refusal above.
  g_RosterData.m_money = 200;
  Tap(page, kDecide);
  EXPECT_EQ(PromptText(page).rfind("P135 ", 0), 0u);
  Answer(page, true);
  EXPECT_EQ(g.m_rankA, 2);
  EXPECT_EQ(g_RosterData.m_money, 0u);
  EXPECT_TRUE(EndsWith(MessageText(page), " 2")) << MessageText(page);
  EXPECT_EQ(page->captionMessage, 248u);
  EXPECT_EQ(page->charaList->rows[0].valueA, 2u);
  EXPECT_EQ(page->charaList->rows[0].valueB, 0u);

  Run(page, 40);
  Tap(page, kDecide);  // the message
  Run(page, 40);
  // With plenty of money the level is the one reason left to refuse: the record is now at stage B
  // 2 and level 25.
  g_RosterData.m_money = 10000;
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "stage B 3 needs level 40";

  // No: nothing changes, the list takes input again.
  g.m_level = 45;
  Tap(page, kDecide);
  Answer(page, false);
  EXPECT_EQ(g.m_rankA, 2);
  EXPECT_EQ(page->charaList->inputOn, 1u);
  EXPECT_EQ(page->captionMessage, 248u);
}

// Byte 34 of a chara's record is its link. Giving 7 and 8 the same value must fold them into one
// row, so the stage pages list two rows (the pair and 9) and the other two pages list three, with
// 61. The bytes are changed before the reload and before any page is made, so that the lists are
// built from them.
TEST_F(UpgradePagesTest, StagePagesLeaveOutChara61AndListALinkGroupOnce) {
  CharaByte(7, 34) = 7;  // 7 and 8 are one chara
  CharaByte(8, 34) = 7;
  ReloadTextBanks();
  Make(61, 30);
  Make(7, 30);
  Make(8, 30);
  Make(9, 30);
  struct S_CASE {
    CMenuWindow* (*factory)(orgl::IMemoryAllocator*);
    bool lists61;
  };
  const S_CASE cases[] = {{&CreateUpgradeStageAPage, false}, {&CreateUpgradeStageBPage, false},
                          {&CreateUpgradeStageCPage, false}, {&CreateLevelCapPage, true},
                          {&CreateExpStockLevelPage, true}};
  for (const S_CASE& c : cases) {
    auto* page = Open<CUpgradeListPage>(c.factory(&mainHeap));
    ASSERT_NE(page, nullptr);
    const std::vector<u32> listed = ListedCharas(page);
    u32 linked = 0, with61 = 0;
    for (u32 chara : listed) {
      // Each comparison adds 0 or 1; a sum of 2 would mean that both linked charas got a row.
      linked += chara == 7 || chara == 8;
      with61 += chara == 61;
    }
    EXPECT_EQ(linked, 1u);
    EXPECT_EQ(with61, c.lists61 ? 1u : 0u);
    EXPECT_EQ(listed.size(), c.lists61 ? 3u : 2u);
  }
}

TEST_F(UpgradePagesTest, StageAHandsItsCharaToTheSkillPageAndRemembersTheRow) {
  Make(2, 30, 1, 0);
  // Row 0 is chara 2 and row 1 is chara 6. The stored stage A counts from 0, so 6 is listed as 7,
  // and since it stands at its gate the skill page must be told that no raise is possible.
  Make(6, 30, 1, 6);  // level 30 reaches six stage-A steps: at its gate
  auto* skill = Own(static_cast<CCharaSkillPage*>(CreateCharaSkillPage(&mainHeap)));
  auto* page = Open<CUpgradeStageAPage>(CreateUpgradeStageAPage(&mainHeap));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(skill, nullptr);
  EXPECT_EQ(page->charaList->rows[1].valueA, 7u) << "stage A + 1";
  EXPECT_EQ(page->charaList->rows[1].valueB, 0u);
  Tap(page, CUpgradeStageAPage::kSkillButton);
  EXPECT_TRUE(page->IsOpen()) << "no skill page known: nothing";
  EXPECT_TRUE(sound.Take().empty());

  page->SetSkillPage(skill);
  Select(page, 6);
  Tap(page, CUpgradeStageAPage::kSkillButton);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(skill->chara, 6u);
  EXPECT_EQ(skill->canRaise, 0u);
  EXPECT_EQ(page->rememberedRow, 1u);
  // Result 1 is the way out to the skill page; leaving by cancel gives 2, as the experience page
  // test shows.
  EXPECT_EQ(StepUntilResult(page), 1u);
  OpenPage(page);
  EXPECT_EQ(page->SelectedChara(), 6u) << "back on the remembered row";
}

// ---- the experience page ---------------------------------------------------------------------------

class ExpStockPageTest : public UpgradePagesTest {
 protected:
  CExpStockLevelPage* OpenExp() { return Open<CExpStockLevelPage>(CreateExpStockLevelPage(&mainHeap)); }
  // Level L begins at LevelExp(L - 1), so Need(10, 11) is LevelExp(10) - LevelExp(9): the stock
  // that lifts a chara from the start of level 10 to the start of 11.
  static u32 Need(u32 from, u32 to) { return LevelExp(to - 1) - LevelExp(from - 1); }
};

TEST_F(ExpStockPageTest, StockForOneLevelLetsTheTargetMoveOneFurtherButNotBeDecided) {
  CCharaGrowth& g = Make(3, 10, 1);  // cap 60
  SetStock(Need(10, 11));
  auto* page = OpenExp();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->captionMessage, 242u);
  EXPECT_EQ(page->iconGroup, 49);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  ASSERT_EQ(page->choosing, 1u);
  EXPECT_EQ(page->captionMessage, 243u);
  EXPECT_EQ(page->targetLevel, 11u);
  // The stock reaches level 11, and one level more can be looked at, so the choice ends at 12.
  // Deciding on 12 is refused further down, and stepping back to 11 makes it possible again.
  EXPECT_EQ(page->highestLevel, 12u);
  EXPECT_FALSE(page->numberLabel->IsHidden());
  EXPECT_EQ(page->numberLabel->value, 11);

  Tap(page, kUiButtonUp);
  EXPECT_EQ(page->targetLevel, 12u);
  EXPECT_EQ(page->numberLabel->value, 12);
  EXPECT_GT(page->numberLabel->upBump, 0.0f);
  Tap(page, kUiButtonUp);
  EXPECT_EQ(page->targetLevel, 12u) << "one above the affordable level at most";
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_FALSE(page->GetPromptBox()->IsActive());

  Tap(page, kUiButtonDown);
  Tap(page, kDecide);
  ASSERT_TRUE(page->GetPromptBox()->IsActive());
  EXPECT_EQ(PromptText(page).rfind("P143 ", 0), 0u);
  Answer(page, true);
  EXPECT_EQ(g.m_level, 11u);
  EXPECT_EQ(g_RosterData.GetExpStock(), 0u);
  EXPECT_EQ(page->choosing, 0u);
  EXPECT_EQ(page->captionMessage, 242u);
  EXPECT_EQ(MessageText(page).rfind("P144 ", 0), 0u);
  EXPECT_EQ(page->charaList->rows[0].valueA, 11u);
  EXPECT_EQ(page->charaList->inputOn, 1u);
}

TEST_F(ExpStockPageTest, TenStepsStopAtTheNextLevelAndAtTheCap) {
  Make(3, 1, 0);  // base cap 50
  // The stock would pay for level 60, so the cap of 50 is what limits the choice.
  SetStock(LevelExp(60));
  auto* page = OpenExp();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  ASSERT_EQ(page->choosing, 1u);
  EXPECT_EQ(page->highestLevel, 50u) << "never above the cap";
  for (int i = 0; i < 3; ++i) Tap(page, kUiButtonUp);
  EXPECT_EQ(page->targetLevel, 5u);
  // Ten down from 5 would pass the current level 1, so the target stops at 2, the lowest level
  // that is still a raise.
  Tap(page, kUiButtonLeft);
  EXPECT_EQ(page->targetLevel, 2u);
  EXPECT_GT(page->numberLabel->downBump, 0.0f);
  // From 2 the presses give 12, 22, 32, 42 and then 50 instead of 52; the other three change
  // nothing.
  for (int i = 0; i < 8; ++i) Tap(page, kUiButtonRight);
  EXPECT_EQ(page->targetLevel, 50u);
  sound.Take();
  Tap(page, kUiButtonRight);
  EXPECT_TRUE(sound.Take().empty()) << "no change, no sound";
}

TEST_F(ExpStockPageTest, CancellingThePromptKeepsChoosingAndCancelLeavesIt) {
  Make(3, 10, 1);
  SetStock(Need(10, 12));
  auto* page = OpenExp();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  // The first decide starts choosing with level 11 as the target, the second asks about it.
  Tap(page, kDecide);
  Answer(page, false);
  EXPECT_EQ(page->choosing, 1u);
  EXPECT_FALSE(page->numberLabel->IsHidden());
  EXPECT_FALSE(page->numberLabel->IsClosing());
  EXPECT_EQ(page->charaList->inputOn, 0u);
  EXPECT_EQ(g_RosterData.m_growth[3].m_level, 10u);

  sound.Take();
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->choosing, 0u);
  EXPECT_TRUE(page->IsOpen()) << "cancel only stopped choosing";
  EXPECT_EQ(page->captionMessage, 242u);
  EXPECT_EQ(page->charaList->inputOn, 1u);
  Tap(page, kCancel);
  EXPECT_EQ(StepUntilResult(page), 2u);
}

TEST_F(ExpStockPageTest, TheYesPaysOnlyWhatTheStockStillHolds) {
  CCharaGrowth& g = Make(3, 10, 1);
  SetStock(Need(10, 11));
  auto* page = OpenExp();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  Tap(page, kDecide);
  ASSERT_TRUE(page->GetPromptBox()->IsActive());
  // The stock is cut by one point after the prompt has opened, so the page has to compare it with
  // the price again on the yes. Nothing may be paid, and choosing goes on.
  SetStock(Need(10, 11) - 1);  // spent elsewhere while the prompt was up
  sound.Take();
  Answer(page, true);
  EXPECT_EQ(g.m_level, 10u);
  EXPECT_EQ(g_RosterData.GetExpStock(), Need(10, 11) - 1);
  // Only the last sound is compared, since the answer may add sounds of its own before the
  // refusal.
  EXPECT_EQ(sound.Take().back(), kSeRefuse);
  EXPECT_EQ(page->choosing, 1u);
}

TEST_F(ExpStockPageTest, AtTheCapOrShortOfOneLevelTheDecideIsRefused) {
  Make(3, 60, 1);  // at cap 60
  Make(4, 10, 1);
  // One point short of level 11 for chara 4; chara 3 is refused for its cap whatever the stock
  // holds.
  SetStock(Need(10, 11) - 1);
  auto* page = OpenExp();
  ASSERT_NE(page, nullptr);
  for (u32 c : {3u, 4u}) {
    Select(page, c);
    Tap(page, kDecide);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << c;
    EXPECT_EQ(page->choosing, 0u);
  }
}

}  // namespace
}  // namespace talv::testing
