// The exploration result screen: which pages an outcome shows, the walk
// through them, and flow state 49's drive of the screen after an
// exploration that reached a goal level.
#include "game/menu/result/exploration_result_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/menu_test_support.h"
#include "game/menu/result/exploration_goals_page.h"
#include "game/menu/result/growth_result_page.h"
#include "game/menu/result/result_sequence.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/fixtures/goal_table.h"
#include "tools/testing/failing_allocator.h"

namespace exploration_result_test {

// The tests share this area number: it picks the selected menu row, the place of the goals in the
// table and the progress row. The three have to agree for goal 0 to be found.
constexpr u32 kArea = 4;

// Its fields set the outcome a test wants. A start level of 0 for any goal makes each level held
// in the progress data count as gained during the exploration.
class COutcome : public test::MenuBattleResultsDefaults {
 public:
  bool ObtainedSkills() override { return rewardCounts; }
  bool MaterialGained() override { return materials; }
  i32 StartGoalLevel(u32, u32) override { return 0; }
  u32 ResultCode() override { return code; }

  bool rewardCounts = false, materials = false;
  u32 code = 0;
};
// The service hooks below are lambdas without captures, so they reach the running test's outcome
// and game mode through these two globals.
COutcome* g_outcome = nullptr;
u32 g_gameMode = 3;

class ExplorationResultTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function; without this check the
    // rest would run on a half-made environment.
    if (HasFatalFailure()) return;
    g_outcome = &outcome;
    g_gameMode = 3;
    test::UseMenuFakes().battle.battleResults = [] { return static_cast<IMenuBattleResults*>(g_outcome); };
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return g_gameMode; };
    g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CExplorationGoalsPage::kTutorialPopup, true);
    ResetSelection();
    g_SelectionState.selectedRow = kArea;
    // 70 means no chara, so the party on the growth page is chara 12 alone.
    g_SelectionState.pair[0] = 12;
    g_SelectionState.pair[1] = 70;
    talv::fixtures::SGoalFixture goals[5] = {};
    // Goal 0 has two levels, at counts 5 and 10; the other four definitions stay zeroed.
    goals[0].kind = eGOAL_COUNTER;
    goals[0].levelCount = 2;
    goals[0].thresholds[0] = 5;
    goals[0].thresholds[1] = 10;
    goals[0].rewards[0] = {0, 3, 2};
    goals[0].rewards[1] = {1, 0, 500};
    // The file must be in the source before Load below reads it.
    files.Set(7490, talv::fixtures::WriteGoalTable(kArea, goals));
    LoadGameData();
    ASSERT_TRUE(g_GoalTable.Load());
  }
  void ReleaseMenuObjects() override {
    // The root goes first, while the pop-up panel and goal table its pages use still exist. It is
    // null here when a test has destroyed its own screen.
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
    CPopupPanel::Destroy(&mainHeap);
    g_GoalTable.Unload();
    ResetSelection();
    g_outcome = nullptr;
  }
  // Every page confirmed in turn (closed with 1 by the test): the pages
  // shown, and whether the root closed with 1.
  std::vector<i32> Walk(bool* closedWith1) {
    std::vector<i32> shown;
    *closedWith1 = false;
    // 20 rounds are more than the 16 entries a sequence can hold, so a screen that never closes
    // ends the walk instead of hanging the test.
    for (u32 guard = 0; guard < 20; ++guard) {
      std::vector<u32> r;
      // 30 steps give a page change time to finish. The results are kept because the closing 1 may
      // be returned by any of these steps.
      for (u32 i = 0; i < 30; ++i) r.push_back(root->Step(1));
      if (std::find(r.begin(), r.end(), 1u) != r.end() || root->IsHidden()) {
        *closedWith1 = std::find(r.begin(), r.end(), 1u) != r.end();
        break;
      }
      shown.push_back(root->currentPage);
      root->pages[root->currentPage]->CloseWithResult(1);
    }
    return shown;
  }

  COutcome outcome;
  CExplorationResultScreen* root = nullptr;
};

TEST_F(ExplorationResultTest, TheOutcomeChoosesThePages) {
  struct Case {
    const char* name;
    u32 code, mode;
    bool rewardCounts, materials;
    std::vector<i32> pages;
  };
  // The first three rows show that codes 2 to 4 cut the sequence to page 0 whatever was gained. In
  // the others a page without content is left out: materials without reward counts give 0, 1, 3,
  // 4.
  const Case cases[] = {
      {"result code 3", 3, 3, true, true, {0}},
      {"result code 2", 2, 3, true, true, {0}},
      {"result code 4", 4, 3, false, false, {0}},
      {"full, materials, mode 3", 0, 3, false, true, {0, 1, 3, 4}},
      {"full, everything, mode 3", 1, 3, true, true, {0, 1, 2, 3, 4}},
      {"full, nothing, mode 3", 0, 3, false, false, {0, 1, 4}},
      {"full, everything, mode 1", 0, 1, true, true, {0, 1, 2, 3}},
      {"full, everything, mode 0", 0, 0, true, true, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcome.code = c.code;
    outcome.rewardCounts = c.rewardCounts;
    outcome.materials = c.materials;
    g_gameMode = c.mode;
    // The outcome and mode are set before this call because the sequence is built from them while
    // the screen is opened.
    root = OpenExplorationResultScreen(&mainHeap);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->area, kArea);
    EXPECT_EQ(root->secondWord, -1);
    bool closed = false;
    EXPECT_EQ(Walk(&closed), c.pages);
    EXPECT_TRUE(closed);
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
  }
}

TEST_F(ExplorationResultTest, OnlyAConfirmationLeavesAPage) {
  root = OpenExplorationResultScreen(&mainHeap);
  ASSERT_NE(root, nullptr);
  for (u32 i = 0; i < 30; ++i) (void)root->Step(1);
  ASSERT_EQ(root->currentPage, CExplorationResultScreen::kFirst);
  auto* first = dynamic_cast<CGrowthResultPage*>(root->pages[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->count, 1u) << "chara 12; 70 is none";
  EXPECT_EQ(first->party[0], 12u);
  // The page closes with 2, which is no confirmation: the screen must neither advance nor return
  // 1.
  root->pages[0]->CloseWithResult(2);
  for (u32 i = 0; i < 30; ++i) EXPECT_NE(root->Step(1), 1u);
  EXPECT_EQ(root->currentPage, CExplorationResultScreen::kFirst);
  EXPECT_FALSE(root->IsHidden());
}

TEST_F(ExplorationResultTest, TheSequenceIsBounded) {
  root = CreateExplorationResultScreen(&mainHeap);
  ASSERT_NE(root, nullptr);
  for (u32 k = 0; k < 20; ++k) EXPECT_EQ(root->AppendPage(k % 5), k < 16);
  EXPECT_EQ(root->length, 16);
  CMenuObject::Destroy(&mainHeap, root);
  // A page number past the pages closes the screen.
  root = CreateExplorationResultScreen(&mainHeap);
  ASSERT_NE(root, nullptr);
  // Writing the entry directly gets 9, which is past the 7 pages, into the sequence without going
  // through AppendPage.
  root->sequence[0] = 9;
  root->length = 1;
  root->OpenWithParam(0);
  bool closed = false;
  EXPECT_TRUE(Walk(&closed).empty());
  EXPECT_TRUE(closed);
}

TEST_F(ExplorationResultTest, TheBackgroundIsAnOverlayUnderEveryPage) {
  root = OpenExplorationResultScreen(&mainHeap);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->overlays[CExplorationResultScreen::kBackground], root->pages[CExplorationResultScreen::kBackground]);
  auto* background = dynamic_cast<CResultBackgroundPage*>(root->pages[CExplorationResultScreen::kBackground]);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->area, kArea);
  EXPECT_FALSE(background->IsHidden());
}

TEST_F(ExplorationResultTest, TheScreenIsMadeWholeOrNotAtAll) {
  const u64 used = mainHeap.GetUsedSize();
  bool made = false;
  // The budget grows by one each round until creation succeeds, so it runs out at successive
  // points of the set-up. Used size must return to its start after each failure and after the one
  // success.
  for (i64 budget = 0; budget < 200 && !made; ++budget) {
    talv::testing::CFailingAllocator failing(&mainHeap, budget);
    CExplorationResultScreen* screen = CreateExplorationResultScreen(&failing);
    made = screen != nullptr;
    CMenuObject::Destroy(&failing, screen);
    EXPECT_EQ(mainHeap.GetUsedSize(), used) << budget;
  }
  EXPECT_TRUE(made);
}

// Flow state 49 as its owner drives it: the screen opened after an
// exploration that raised goal 0 by two levels, stepped and drawn each frame
// with the player deciding every 20th frame, until it closes with 1.
TEST_F(ExplorationResultTest, FlowStateFortyNineRunsTheScreenToItsEnd) {
  outcome.materials = true;
  // Level 2 against a start level of 0 makes two new levels, and a counter of 10 equals the second
  // threshold; hence the two reward rows expected at the end.
  S_GOAL_PROGRESS& progress = g_ProgressData.m_rows[kArea].goals[0];
  progress.level = 2;
  const u32 counter = 10;
  std::memcpy(progress.data, &counter, sizeof counter);
  root = OpenExplorationResultScreen(&mainHeap);
  ASSERT_NE(root, nullptr);
  std::vector<i32> shown;
  u32 rows = 0;
  bool closed = false;
  for (u32 frame = 0; frame < 3000 && !closed; ++frame) {
    // The press is released right after the step, so a decide lasts one frame and cannot confirm
    // two pages in a row.
    if (frame % 20 == 0) input.Press(0, kUiButtonDecide);
    closed = root->Step(1) == 1;
    input.Release();
    (void)Drawn([&] { root->Render(7); });
    // A page is noted when it differs from the last one noted, so frames spent on the same page
    // add no repeats.
    if (!closed && root->IsValidPage(root->currentPage) &&
        (shown.empty() || shown.back() != root->currentPage))
      shown.push_back(root->currentPage);
    // The largest count seen is kept, since the list need not be filled in every frame.
    if (auto* goals = dynamic_cast<CExplorationGoalsPage*>(root->pages[CExplorationResultScreen::kGoals]))
      rows = std::max(rows, goals->rewardList->RowCount());
  }
  EXPECT_TRUE(closed);
  // Page 2 is missing because the outcome's rewardCounts stays false.
  EXPECT_EQ(shown, (std::vector<i32>{0, 1, 3, 4}));
  EXPECT_EQ(rows, 2u) << "both levels were reached during the exploration";
}

}  // namespace exploration_result_test
