/*
 * Fills the fixture's battle with goals, officers and stage points, opens the page on a map panel
 * and checks rows, detail, labels and closing. MakeOpen reads the goals as it opens the page, so
 * each test prepares its battle data before calling it. Labels and RowGoals reduce the page's
 * state to plain vectors for comparison.
 */
#include "game/menu/field/objectives_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/menu/field/field_test_support.h"
#include "game/menu/field/map_labels.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/field/stage_info_panel.h"

namespace talv::testing {
namespace {

class ObjectivesTest : public FieldMenuTest {
 protected:
  void SetUp() override {
    FieldMenuTest::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it has to be checked before
    // going on.
    if (HasFatalFailure()) return;
    LoadWar();
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
    for (u32 p = 0; p < 16; ++p) {
      // Spreads the sixteen points 1000 apart, so that no two share a place.
      menuBattle.stagePoints[p][0] = 1000.0f * static_cast<f32>(p);
      menuBattle.stagePoints[p][2] = 1.0f;
    }
  }
  CObjectivesPage* MakeOpen() {
    auto* page = static_cast<CObjectivesPage*>(Own(CreateObjectivesPage(&mainHeap)));
    if (!page) return nullptr;
    // Handed over before opening, because OnOpen sets the layout on the panel and opens it.
    page->SetMapPanel(mapPanel);
    OpenPage(page);
    return page;
  }
  static std::vector<i32> RowGoals(const CObjectivesPage& page) {
    return std::vector<i32>(page.rowGoal, page.rowGoal + page.goalCount);
  }
  static std::vector<u32> Labels(const CObjectivesPage& page) {
    std::vector<u32> out;
    // Joins kind and id into one number: officer 10 gives 10 and stage point 4 gives 1004.
    for (u32 i = 0; i < page.labels->count; ++i)
      out.push_back(static_cast<u32>(page.labels->slots[i].kind) * 1000 + page.labels->slots[i].id);
    std::sort(out.begin(), out.end());  // arranged by their map points
    return out;
  }

  CMenuMapPanel* mapPanel = nullptr;
};

TEST_F(ObjectivesTest, SettledGoalsAreLeftOutAndTheRowsCloseUp) {
  menuBattle.PutGoal(0);
  menuBattle.PutGoal(5);
  menuBattle.PutGoal(3);
  menuBattle.PutGoal(9);
  menuBattle.PutGoal(1);
  menuBattle.PutGoalDisplay(0, "first", "detail0", 1);
  menuBattle.PutGoalDisplay(2, "third", "detail2", 1);
  menuBattle.PutGoalDisplay(4, "fifth", "detail4", 0);
  CObjectivesPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(RowGoals(*page), (std::vector<i32>{0, 2, 4}));
  ASSERT_EQ(page->list->count, 3u);
  EXPECT_STREQ(page->list->itemTexts[1], "third");
  EXPECT_EQ(page->list->rowKind[1], 3u);
  EXPECT_EQ(page->list->rowFlag[1], 1u);
  EXPECT_EQ(page->list->rowFlag[2], 0u);
  // The row after the last listed goal keeps the reset value and so has no icon.
  EXPECT_EQ(page->list->rowKind[3], CObjectiveList::kNoKind);
  EXPECT_EQ(page->detail->goal, 0);
  EXPECT_EQ(page->captionMessage, 79u);
  EXPECT_EQ(page->iconGroup, 14);
  EXPECT_EQ(mapPanel->layout, 1);
  // The separate count has to agree with the three rows.
  EXPECT_EQ(CountOpenGoals(), 3);
}

TEST_F(ObjectivesTest, AGoalWithoutADisplaySlotHasNoTitleAndFlagZero) {
  menuBattle.PutGoal(1);
  CObjectivesPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->goalCount, 1u);
  EXPECT_STREQ(page->list->itemTexts[0], "");
  EXPECT_EQ(page->list->rowFlag[0], 0u);
  (void)Drawn([&] { page->Render(7); });
}

TEST_F(ObjectivesTest, MoreThanTwentyTwoGoalsListTheFirstTwentyTwo) {
  // States 0 and 1 are both listed, so only the row limit can cut the 30 goals down.
  for (u32 n = 0; n < 30; ++n) menuBattle.PutGoal(static_cast<u8>(n % 2));
  CObjectivesPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->goalCount, 22u);
  EXPECT_EQ(page->rowGoal[21], 21);
}

TEST_F(ObjectivesTest, MovingTheCursorChangesDetailAndLabelsInTheSameFrame) {
  menuBattle.PutOfficer(4, 1, 1000, 1000).flagBytes[0] = 1;
  menuBattle.PutOfficer(6, 0, 2000, 1000).flagBytes[0] = 1;
  // Each goal names a different officer, so the single label tells which goal the page is showing.
  menuBattle.PutGoal(0).officers[0] = 4;
  menuBattle.PutGoal(0).officers[0] = 6;
  CObjectivesPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Labels(*page), (std::vector<u32>{4}));
  (void)Tap(page, kUiButtonDown);
  EXPECT_EQ(page->currentRow, 1);
  EXPECT_EQ(page->detail->goal, 1);
  EXPECT_EQ(Labels(*page), (std::vector<u32>{6}));
}

TEST_F(ObjectivesTest, ThreeOfficersAndSevenPointsLabelThreeOfficersAndFivePoints) {
  SMenuGoal& goal = menuBattle.PutGoal(0);
  for (u8 k = 0; k < 3; ++k) {
    menuBattle.PutOfficer(10 + k, 0, 1000.0f * k, 500).flagBytes[0] = 1;
    // Uses entries 0, 2 and 4, which shows that gaps do not end the officer scan.
    goal.officers[2 * k] = static_cast<u8>(10 + k);
  }
  // Flagged officers get no label.
  menuBattle.PutOfficer(20, 0, 0, 0).flagBytes[1] = 0x20;
  menuBattle.PutOfficer(21, 0, 0, 0).flagBytes[3] = 0x40;
  goal.officers[9] = 20;
  goal.officers[10] = 21;
  // Asks for seven points where three officers have left five of the eight slots; points 5 and 6
  // fall away.
  for (u8 k = 0; k < 7; ++k) goal.points[k] = k;
  CObjectivesPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Labels(*page), (std::vector<u32>{10, 11, 12, 1000, 1001, 1002, 1003, 1004}));
}

TEST_F(ObjectivesTest, WithoutAnEventSystemTheListIsEmptyAndCancelEndsWithTwo) {
  menuBattle.eventSystem = false;
  // -1 tells a battle without an event system apart from one with no open goals.
  EXPECT_EQ(CountOpenGoals(), -1);
  CObjectivesPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->goalCount, 0u);
  EXPECT_EQ(page->detail->goal, -1);
  // The map panel is set up even though the list is empty.
  EXPECT_EQ(mapPanel->layout, 1);
  (void)Drawn([&] { page->Render(7); });
  (void)Tap(page, kCancel);
  // This 2 is the cancel sound's number; the one expected from RunToClose is the page's result.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2}));
  EXPECT_TRUE(mapPanel->IsClosing());
  EXPECT_EQ(RunToClose(page), 2u);
}

}  // namespace
}  // namespace talv::testing
