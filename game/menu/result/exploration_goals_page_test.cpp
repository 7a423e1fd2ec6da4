// The exploration goals page in its two modes: the rewards of the levels
// reached during an exploration, the tutorial pop-up, the area panel's goal
// rows, gauges and badges, and goal tables with out-of-range data.
#include "game/menu/result/exploration_goals_page.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/menu/common/item_detail_panel.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/menu_test_support.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/fixtures/goal_table.h"
#include "tools/testing/failing_allocator.h"

namespace exploration_goals_test {

using talv::fixtures::SGoalFixture;

// The area that the written goal table, the progress row and the start levels all share. If one of
// them used another area, the page would compare levels that don't belong together.
constexpr u32 kArea = 2;

// Stands in for the battle results service and answers the level each goal had when the
// exploration began. A row other than the test area, or a goal past 4, answers -1, the same answer
// the tests use for a start that was not recorded.
class CStartLevels : public test::MenuBattleResultsDefaults {
 public:
  i32 StartGoalLevel(u32 row, u32 goal) override { return row == kArea && goal < 5 ? start[goal] : -1; }

  i32 start[5] = {};
};
// The fake service table takes a plain function, which can't capture the fixture, so Levels
// reaches the fixture's object through this pointer. SetUp points it at the member and
// ReleaseMenuObjects clears it.
CStartLevels* g_levels = nullptr;
IMenuBattleResults* Levels() { return g_levels; }

// Goals 0-3 with 1, 2, 3 and 3 levels; goal 4 (the post-game goal) with 2.
SGoalFixture Goal(u16 kind, u16 levels, u16 rewardKind, u16 rewardCount) {
  // Thresholds run 10, 20, 30, 40 and reward ids run 1, 2, 3. A reward's id is therefore also its
  // level number, which lets the tests tell from a list row which level earned it.
  SGoalFixture g;
  g.kind = kind;
  g.event = 5;
  g.levelCount = levels;
  for (u16 k = 0; k < 4; ++k) g.thresholds[k] = static_cast<u16>(10 * (k + 1));
  for (u16 k = 0; k < 3; ++k) g.rewards[k] = {rewardKind, static_cast<u16>(k + 1), rewardCount};
  return g;
}

// Holds the goal definitions, the start levels and the page under test. A test edits goals and
// calls LoadGoals, sets levels with Reach, then opens the page; the page is destroyed either by
// the test or by ReleaseMenuObjects.
class ExplorationGoalsTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be checked here before its results are used.
    if (HasFatalFailure()) return;
    goals[0] = Goal(eGOAL_COUNTER, 1, 0, 2);
    goals[1] = Goal(eGOAL_EVENT_COUNTER, 2, 1, 100);
    goals[2] = Goal(eGOAL_EXPLORATION, 3, 2, 50);
    goals[3] = Goal(eGOAL_COLLECTION, 3, 0, 4);
    goals[4] = Goal(eGOAL_COUNTER, 2, 1, 7);
    g_levels = &levels;
    test::UseMenuFakes().battle.battleResults = &Levels;
    // The tutorial is behind the player unless a test says otherwise.
    g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CExplorationGoalsPage::kTutorialPopup, true);
    LoadGoals();
  }
  // Writes the goals array as the table file and loads it afresh. Changes to goals have no effect
  // on the page until this runs again, which is why tests call it after each edit.
  void LoadGoals() {
    files.Set(7490, talv::fixtures::WriteGoalTable(kArea, goals));
    LoadGameData();
    g_GoalTable.Unload();
    ASSERT_TRUE(g_GoalTable.Load());
  }
  void ReleaseMenuObjects() override {
    // The page goes before the pop-up panel and the goal table it works with. A test that has
    // already destroyed its page must have set the pointer to null, or it would be destroyed twice
    // here.
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    CPopupPanel::Destroy(&mainHeap);
    g_GoalTable.Unload();
    g_levels = nullptr;
  }
  // Goal g at `level`, its counter at `count`.
  void Reach(u32 g, u8 level, u32 count = 0) {
    // Progress is global rather than part of the page, so it outlasts a destroyed page. The count
    // fills the first four bytes of the goal's data, and leaving it out writes zero there.
    S_GOAL_PROGRESS& p = g_ProgressData.m_rows[kArea].goals[g];
    p.level = level;
    std::memcpy(p.data, &count, sizeof count);
  }
  // Setup comes before OpenWithParam because the mode and area must be known when the page opens.
  // The 20 settling frames let the opening transition finish, so a following Press reaches a page
  // that takes input.
  void Open(u32 resultMode, i32 area = static_cast<i32>(kArea)) {
    page = static_cast<CExplorationGoalsPage*>(CreateExplorationGoalsPage(&mainHeap));
    ASSERT_NE(page, nullptr);
    page->Setup(0, area, 1, resultMode);
    page->OpenWithParam(0);
    Settle();
  }
  // Frames until transitions end; the results the page answered.
  std::vector<u32> Settle(u32 frames = 20) {
    std::vector<u32> results;
    for (u32 i = 0; i < frames; ++i) results.push_back(page->Step(1));
    return results;
  }
  // Holds the button for exactly one frame, then runs 20 more without it. All 21 answers are
  // returned because a closing page may give its result some frames after the press.
  std::vector<u32> Press(u32 button) {
    input.Press(0, button);
    std::vector<u32> results{page->Step(1)};
    input.Release();
    const std::vector<u32> more = Settle();
    results.insert(results.end(), more.begin(), more.end());
    return results;
  }
  void DismissMessage() {
    // Alternates a pressed and a released frame so that each round is a new press. The limit of
    // 200 rounds makes a box that never closes end in a failed check instead of a hang, and the
    // sounds made meanwhile are dropped so later sound checks start empty.
    for (u32 i = 0; i < 200 && page->IsBoxBusy(); ++i) {
      input.Press(0, kUiButtonDecide);
      (void)page->Step(1);
      input.Release();
      (void)page->Step(1);
    }
    (void)sound.Take();
  }
  static bool Has(const std::vector<u32>& v, u32 x) { return std::find(v.begin(), v.end(), x) != v.end(); }
  // Counts the badges of one panel draw. Each drawn goal adds one badge per level, reached or not,
  // so the total shows which rows were drawn.
  u32 BadgesDrawn(CExplorationAreaPanel& panel) {
    return static_cast<u32>(talv::testing::SpritesOf(Drawn([&] { panel.Draw(7); }),
                                                     CExplorationGoalCell::kBadgeSprite)
                                .size());
  }

  SGoalFixture goals[5];
  CStartLevels levels;
  CExplorationGoalsPage* page = nullptr;
};

TEST_F(ExplorationGoalsTest, ResultModeListsTheLevelsReachedDuringTheExploration) {
  struct Case {
    const char* name;
    // The start level is unsigned, so 255 marks a missing start and is turned into -1 below.
    u8 reachedGoal1, startGoal1;
    u16 rewardCount;
    bool closesAtOnce;
    u32 rows;
  };
  // Rows are the levels above the start up to the reached one: from 1 to 2 gives one row, from 0
  // to 2 gives two. An unknown start counts as nothing gained. In the last case a level is gained
  // but its reward count is 0, so the list opens without rows and the page still waits for a
  // second confirmation.
  const Case cases[] = {
      {"no level gained", 2, 2, 100, true, 0},
      {"no copy of the start", 2, 255, 100, true, 0},
      {"one level gained", 2, 1, 100, false, 1},
      {"two levels gained", 2, 0, 100, false, 2},
      {"a gained level rewarding nothing", 1, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    goals[1].rewards[0].count = goals[1].rewards[1].count = c.rewardCount;
    LoadGoals();
    for (u32 g = 0; g < 5; ++g) levels.start[g] = 0;
    levels.start[1] = c.startGoal1 == 255 ? -1 : c.startGoal1;
    Reach(1, c.reachedGoal1);
    Open(1);
    ASSERT_EQ(page->captionMessage, CExplorationGoalsPage::kResultCaption);
    (void)sound.Take();
    const std::vector<u32> results = Press(kUiButtonDecide);
    EXPECT_EQ(sound.Take(), c.rows ? (std::vector<u32>{kSeDecide, kSeOpen}) : std::vector<u32>{kSeDecide})
        << "the message only over rows";
    DismissMessage();
    EXPECT_EQ(Has(results, 1), c.closesAtOnce);
    EXPECT_EQ(page->rewardList->IsHidden(), c.closesAtOnce);
    EXPECT_EQ(page->rewardList->RowCount(), c.rows);
    if (!c.closesAtOnce) {
      EXPECT_TRUE(Has(Press(kUiButtonCancel), 1)) << "the next confirmation closes";
    }
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    Reach(1, 0);
  }
}

// Goal 0 rises from 0 to 1 and goal 2 from 1 to 3, which makes one row plus two.
TEST_F(ExplorationGoalsTest, TheRewardListOpensWithItsMessageOnce) {
  Reach(0, 1);
  Reach(2, 3);
  levels.start[2] = 1;
  Open(1);
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  CGoalRewardList& list = *page->rewardList;
  ASSERT_EQ(list.RowCount(), 3u);
  EXPECT_EQ(list.rect[0], 282.0f);
  EXPECT_EQ(list.rect[1], 240.0f);
  EXPECT_EQ(list.rect[2], 282.0f + 1362.0f);
  EXPECT_EQ(list.pageSize, 8u);
  EXPECT_EQ(list.rowHeight, 36);
  EXPECT_EQ(list.textSize, 36);
  EXPECT_EQ(list.inputOn, 1u);
  EXPECT_EQ(list.cursor, 0u);
  EXPECT_EQ(list.scrollBar, page->infoPanel);
  EXPECT_TRUE(page->areaPanel->IsHidden());
  // Goal order, then level order: goal 0 level 1, goal 2 levels 2 and 3.
  EXPECT_EQ(list.Row(0).goal, 0u);
  EXPECT_EQ(list.Row(0).kind, 0u);
  EXPECT_EQ(list.Row(1).goal, 2u);
  EXPECT_EQ(list.Row(1).id, 2);
  EXPECT_EQ(list.Row(2).id, 3);
  EXPECT_EQ(page->infoBox->itemId, 1) << "the first row's material";
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeDecide, kSeOpen}));
  EXPECT_TRUE(page->GetMessageBox() && page->IsBoxBusy());
  // The message goes away; it does not come back.
  DismissMessage();
  ASSERT_FALSE(page->IsBoxBusy());
  (void)Settle(40);
  EXPECT_FALSE(page->IsBoxBusy());
  EXPECT_EQ(page->messageDone, 1u);
  EXPECT_TRUE(Has(Press(kUiButtonDecide), 1));
}

TEST_F(ExplorationGoalsTest, ASpecialRewardShowsItsPopupOnce) {
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  goals[0].rewards[0] = {3, 0, 1};
  LoadGoals();
  Reach(0, 1);
  // Both passes earn the same reward of kind 3, since neither the levels nor the start change.
  // Only the pop-up may differ, and resetting its entry to -1 shows whether the second pass asked
  // for it again.
  for (u32 pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    g_pPopupPanel->entry = -1;
    Open(1);
    (void)Press(kUiButtonDecide);
    EXPECT_EQ(page->rewardList->RowCount(), 1u);
    EXPECT_EQ(g_pPopupPanel->entry, pass == 0 ? static_cast<i32>(CExplorationGoalsPage::kSpecialRewardPopup) : -1);
    g_pPopupPanel->Hide();
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
  }
}

// Decide must give neither a result nor a sound here, while cancel answers 2, not the 1 that
// result mode closes with.
TEST_F(ExplorationGoalsTest, ViewModeClosesOnCancelOnly) {
  Reach(0, 1);
  Open(0);
  EXPECT_EQ(page->captionMessage, CExplorationGoalsPage::kViewCaption);
  EXPECT_EQ(page->iconGroup, static_cast<i32>(CExplorationGoalsPage::kTitleIcon));
  (void)sound.Take();
  EXPECT_FALSE(Has(Press(kUiButtonDecide), 1));
  EXPECT_TRUE(page->rewardList->IsHidden());
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_TRUE(Has(Press(kUiButtonCancel), 2));
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
}

TEST_F(ExplorationGoalsTest, TheTutorialPopupComesAfterSixtyFramesAndInputWaitsForIt) {
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CExplorationGoalsPage::kTutorialPopup, false);
  // The page is opened by hand because Open would already use up 20 of the 60 frames being
  // counted.
  page = static_cast<CExplorationGoalsPage*>(CreateExplorationGoalsPage(&mainHeap));
  ASSERT_NE(page, nullptr);
  page->Setup(0, kArea, 1, 0);
  page->OpenWithParam(0);
  // Cancel stays held through the whole wait, so an answer of 2 in the first 59 frames would mean
  // that input got past the pending tutorial.
  input.Press(0, kUiButtonCancel);
  for (u32 i = 0; i < 59; ++i) EXPECT_NE(page->Step(1), 2u);
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
  (void)page->Step(1);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CExplorationGoalsPage::kTutorialPopup));
  EXPECT_FALSE(g_pPopupPanel->IsHidden());
  EXPECT_TRUE(page->WaitsForTutorial());
  EXPECT_TRUE(IsGameFlagSet(CPopupPanel::kSeenFlag + CExplorationGoalsPage::kTutorialPopup));
  input.Release();
  g_pPopupPanel->Hide();
  EXPECT_FALSE(page->WaitsForTutorial());
  EXPECT_TRUE(Has(Press(kUiButtonCancel), 2));
  // Seen once, it does not come again.
  CMenuObject::Destroy(&mainHeap, page);
  page = nullptr;
  g_pPopupPanel->entry = -1;
  // Opening takes 20 frames and the wait below another 80, well past the 60 after which the pop-up
  // would appear.
  Open(0);
  (void)Settle(80);
  EXPECT_EQ(g_pPopupPanel->entry, -1);
}

TEST_F(ExplorationGoalsTest, ThePanelDrawsOpenGoalsOnly) {
  CExplorationAreaPanel panel;
  panel.SetArea(kArea);
  // No page opens this panel, so its state is set directly.
  panel.state = CMenuObject::kOpen;
  EXPECT_EQ(BadgesDrawn(panel), 1u + 2u + 3u + 3u) << "goal 4 is closed";
  // The flag alone does not open goal 4: goals 0 to 3 must also stand at their last level. Once
  // they do, its two badges raise the total from 9 to 11.
  g_GameFlags.SetFlag(eFLAG_POST_GAME, true);
  EXPECT_EQ(BadgesDrawn(panel), 9u) << "goals 0-3 are not at their top";
  for (u32 g = 0; g < 4; ++g) Reach(g, static_cast<u8>(goals[g].levelCount));
  EXPECT_TRUE(panel.IsGoalShown(4));
  EXPECT_EQ(BadgesDrawn(panel), 11u);
  panel.SetArea(32);
  EXPECT_FALSE(panel.HasArea());
  EXPECT_EQ(BadgesDrawn(panel), 0u);
  EXPECT_FALSE(panel.IsGoalShown(0));
}

// Goal 1 has two levels, so its last threshold is 20, and the 30 and 40 also in its record do not
// count. A count of 19 falls just short and 20 completes it.
TEST_F(ExplorationGoalsTest, TheCompletionSignNeedsTheLastThreshold) {
  CExplorationAreaPanel panel;
  panel.SetArea(kArea);
  panel.state = CMenuObject::kOpen;
  const auto signs = [&] {
    return talv::testing::SpritesOf(Drawn([&] { panel.Draw(7); }), CExplorationAreaPanel::kDoneSprite).size();
  };
  Reach(1, 1, 19);
  EXPECT_EQ(signs(), 0u);
  EXPECT_FALSE(panel.IsGoalComplete(1));
  Reach(1, 2, 20);
  EXPECT_TRUE(panel.IsGoalComplete(1));
  EXPECT_EQ(signs(), 1u);
}

TEST_F(ExplorationGoalsTest, GaugeFillAndBadgePlaces) {
  struct Fill {
    u32 level;
    f32 ratio;
    u32 levels;
    f32 fraction;
  };
  // For example (0 + 0.5) / 2 is 0.25 and (1 + 0.5) / 3 is 0.5. Level 5 is capped at the three
  // levels and gives a full gauge, and zero levels give 0 rather than a division by zero.
  const Fill fills[] = {{0, 0.5f, 2, 0.25f}, {1, 0.5f, 3, 0.5f}, {3, 1.0f, 3, 1.0f},
                        {5, 0.9f, 3, 1.0f},  {0, 0.0f, 1, 0.0f}, {2, 0.5f, 0, 0.0f}};
  for (const Fill& f : fills) EXPECT_FLOAT_EQ(GoalFillFraction(f.level, f.ratio, f.levels), f.fraction);
  struct Badges {
    u32 levels;
    std::vector<f32> lefts;
  };
  // The last badge sits at 468 and the others at equal parts of it: 468 / 3 gives 156 and 312.
  // Four levels are treated as three, which keeps the writes inside the three-element array.
  const Badges badges[] = {{0, {}}, {1, {468}}, {2, {234, 468}}, {3, {156, 312, 468}}, {4, {156, 312, 468}}};
  for (const Badges& b : badges) {
    f32 lefts[kGoalLevelLimit] = {};
    const u32 n = GoalBadgeLefts(b.levels, lefts);
    EXPECT_EQ(std::vector<f32>(lefts, lefts + n), b.lefts) << b.levels;
  }
}

TEST_F(ExplorationGoalsTest, OutOfRangeGoalDataIsBounded) {
  goals[0].levelCount = 0;  // skipped: no gauge, no reward
  goals[1].levelCount = 9;  // three levels
  goals[1].rewards[0] = {7, 1, 5};    // a kind without text
  goals[1].rewards[1] = {0, 300, 5};  // a material past the table
  goals[1].rewards[2] = {0, 129, 5};
  LoadGoals();
  SGoalView view;
  EXPECT_FALSE(ReadExplorationGoal(kArea, 0, &view));
  ASSERT_TRUE(ReadExplorationGoal(kArea, 1, &view));
  EXPECT_EQ(view.levels, 3u);
  EXPECT_FALSE(ReadExplorationGoal(32, 1, &view));
  EXPECT_FALSE(ReadExplorationGoal(kArea, 5, &view));
  view.kind = 4;
  // Starts non-empty so that the check proves the name was really cleared.
  char name[64] = "x";
  FormatGoalName(view, name, sizeof name);
  EXPECT_STREQ(name, "");

  // The text sources are replaced before LoadGoals, which reloads the game data along with the
  // table.
  mainText = [](u32 list, u32 entry) { return list == 17 ? "material " + std::to_string(entry) : std::string(); };
  menuText = [](u32 list, u32 entry) { return list == 6 && entry == 380 ? std::string("money") : std::string(); };
  LoadGoals();
  Reach(0, 1);
  // Level 9 lies above the three usable levels, so only three rows may result, including those
  // whose kind or material has no text.
  Reach(1, 9);
  Open(1);
  (void)Press(kUiButtonDecide);
  const CGoalRewardList& list = *page->rewardList;
  ASSERT_EQ(list.RowCount(), 3u) << "goal 0 earns nothing";
  EXPECT_STREQ(list.itemTexts[0], "");
  EXPECT_STREQ(list.itemTexts[1], "");
  EXPECT_STREQ(list.itemTexts[2], "material 129");
  (void)Drawn([&] { page->Render(7); });
}

TEST_F(ExplorationGoalsTest, ThePageCanBeMadeOnlyWhole) {
  const u64 used = mainHeap.GetUsedSize();
  bool made = false;
  // Raises the allocation budget round by round until the page can be built. Each earlier round
  // must return null and leave the heap as full as before, so a failure at any step of the
  // construction has to release what was already made.
  for (i64 budget = 0; budget < 100 && !made; ++budget) {
    talv::testing::CFailingAllocator failing(&mainHeap, budget);
    CMenuWindow* window = CreateExplorationGoalsPage(&failing);
    made = window != nullptr;
    CMenuObject::Destroy(&failing, window);
    EXPECT_EQ(mainHeap.GetUsedSize(), used) << budget;
  }
  EXPECT_TRUE(made);
}

}  // namespace exploration_goals_test
