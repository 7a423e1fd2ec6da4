// The goal list page's input: the shoulders on a row without an active
// entry, the question of an unlock row and its yes, cancel without a
// pending entry, and deciding a goal.
#include "game/menu/battleentry/goal_list_page.h"

#include <vector>

#include "game/menu/battleentry/hint_bar_part.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "game/ui/menu/menu_text_box.h"

namespace {

// Opens the page on a two-row list, goal 0 in row 0 and unlock entry 3 in row 1. Each test starts
// on the goal row with the sounds of opening already taken, so its sound checks see just what its
// own presses cause.
class GoalListPageTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so it must be checked
    // here before the page is made.
    if (HasFatalFailure()) return;
    page = CreateGoalListPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    menuText = [](u32 list, u32 entry) {
      return list == 5 && entry == 128 ? std::string("Leave for %s?") : std::string();
    };
    // Byte 7 of an 8-byte place record is its group. The 0xFF fill puts every place in group 255,
    // which is no display group, so the list takes just the two places set below; goal 0's byte is
    // 8 * 150 + 7 = 1207.
    places.assign(8 * 200, 0xFF);
    places[8 * 150 + 7] = 0;  // goal 0 in group 0
    places[8 * 3 + 7] = 1;    // entry 3 in group 1
    g_BattleEntryState.mapPlaces = talv::testing::PlaceRecords(places);
    g_BattleEntryState.mapPlaceCount = 200;
    g_BattleEntryState.goalOpened[0] = 1;
    g_BattleEntryState.unlockOpenBits = 1u << 3;
    LoadEntryData();
    ASSERT_EQ(page->FillGoalList(), 2u);
    page->OpenWithParam(0);
    // The page is still opening after OpenWithParam; the cap of 20 steps turns a page that stays
    // shut into a failed ASSERT, not an endless loop.
    for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
    ASSERT_TRUE(page->IsOpen());
    (void)sound.Take();
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, page); }

  // Calls UpdateInput without a Step, so a pulse started by the press can still be compared with
  // the full kPulseTime.
  void Press(u32 bits) {
    input.Press(0, bits);
    page->UpdateInput(1.0f);
    input.Release();
  }

  CGoalListPage* page = nullptr;
  std::vector<u8> places;
};

TEST_F(GoalListPageTest, ShouldersOnARowWithoutAnActiveEntry) {
  ASSERT_TRUE(page->IsGoalRow());
  ASSERT_FALSE(page->IsGoalRowWithEntry());
  const u32 panel = page->currentPanel;
  Press(CGoalListPage::kButtonRight);
  EXPECT_EQ(page->hint->rightPulse, 0.0f) << "0x80 does nothing at all";
  EXPECT_EQ(page->pendingPanel, u32{CGoalListPage::kNoPanel});
  Press(CGoalListPage::kButtonLeft);
  EXPECT_EQ(page->hint->leftPulse, CHintBarPart::kPulseTime) << "0x40 pulses the left arrow";
  EXPECT_EQ(page->pendingPanel, u32{CGoalListPage::kNoPanel});
  EXPECT_EQ(page->currentPanel, panel);
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(GoalListPageTest, DecidingAnUnlockRowAsksAndYesClosesWithTwo) {
  page->list->SetSelection(1, -1);
  ASSERT_TRUE(page->IsUnlockRow());
  Press(kUiButtonDecide);
  EXPECT_STREQ(page->question, "Leave for ?");  // the fixture names no entry
  EXPECT_EQ(g_BattleEntryState.requestedUnlockEntry, 3);
  EXPECT_TRUE(page->IsBoxBusy());
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  // Yes is the default answer.
  for (int n = 0; n < 60 && page->IsBoxBusy(); ++n) {
    // The answer goes through Step, not Press, because the question box has to run its own frames
    // to take it.
    input.Press(0, kUiButtonDecide);
    page->Step(1.0f);
    input.Release();
  }
  for (int n = 0; n < 30 && !page->IsClosing() && !page->IsHidden(); ++n) page->Step(1.0f);
  EXPECT_TRUE(page->IsClosing() || page->IsHidden());
  EXPECT_EQ(page->closeResult, 2u);
}

TEST_F(GoalListPageTest, CancelWithoutAPendingEntryDoesNothingAndAGoalClosesWithOne) {
  Press(kUiButtonCancel);
  EXPECT_FALSE(page->IsBoxBusy());
  EXPECT_TRUE(page->IsOpen());
  EXPECT_TRUE(sound.Take().empty());
  Press(CGoalListPage::kButtonRewards);
  EXPECT_EQ(page->detailRequest, u32{CGoalListPage::kRewardListRequest});
  EXPECT_EQ(page->GetChosenGoal(), 0);
  // Values the decision must overwrite: selectedRow goes from -1 to goal 0, selectionEntry from 3
  // to -1.
  g_BattleEntryState.selectionEntry = 3;
  g_SelectionState.selectedRow = -1;
  Press(kUiButtonDecide);
  EXPECT_TRUE(page->IsClosing());
  EXPECT_EQ(page->closingChosen, 1u);
  EXPECT_EQ(page->closeResult, 1u);
  EXPECT_EQ(g_SelectionState.selectedRow, 0) << "the decided goal is the current selection";
  EXPECT_EQ(g_ProgressData.m_phase, 3u);
  EXPECT_EQ(g_BattleEntryState.selectionEntry, -1);
  ResetSelection();
}

}  // namespace
