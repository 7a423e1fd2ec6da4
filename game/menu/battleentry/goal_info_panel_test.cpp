// The goal panel's grade row (stars by the goal scenario's grade byte, at
// most its ten boxes), a goal outside the table drawing nothing, and the
// goal list page's panels following the cursor row.
#include "game/menu/battleentry/goal_info_panel.h"

#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/progress_data.h"
#include "game/menu/battleentry/goal_list_page.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_test_support.h"

namespace {

// Keeps one stand-alone panel on the main heap. Tests that change the data files do so before
// LoadEntryData, and a panel or page is pointed at a goal only after it.
class GoalInfoPanelTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    // An ASSERT in the base SetUp returns from that function only, so without this check the panel
    // would be created on a half-built fixture.
    if (HasFatalFailure()) return;
    panel = CreateGoalInfoPanel(&mainHeap);
    ASSERT_NE(panel, nullptr);
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, panel); }

  // Goal g uses set-up record g + 1, whose scenario 30 + g has grade byte `grade`.
  void PutGoalGrade(u32 goal, u8 grade) {
    // Goal rows are 20 bytes with the set-up record number at byte 2, set-up records are 12 bytes
    // and scenario records 60. For goal 2 this writes 3 at byte 42, 32 at byte 36 of the set-up
    // table and the grade at 60 * 32 + 43 = 1963.
    PutField<u16>(File(7490), 20 * goal + 2, static_cast<u16>(goal + 1));
    PutField<u16>(File(7490), CGoalTable::kSetupOffset + 12 * (goal + 1), static_cast<u16>(30 + goal));
    File(kScenarioFile)[60 * (30 + goal) + 43] = grade;
  }

  CGoalInfoPanel* panel = nullptr;
};

TEST_F(GoalInfoPanelTest, TheGradeRowDrawsGradePlusOneStarsUpToItsTenBoxes) {
  struct SCase {
    u8 grade;
    size_t stars;
  };
  // Grade 9 just fills the row and 10 is the first to be capped. 255 covers the byte limit: 255 +
  // 1 kept in a byte would wrap to 0 stars.
  const SCase cases[] = {{0, 1}, {4, 5}, {9, 10}, {10, 10}, {255, 10}};
  for (u32 g = 0; g < 5; ++g) PutGoalGrade(g, cases[g].grade);
  LoadEntryData();
  for (u32 g = 0; g < 5; ++g) {
    SCOPED_TRACE(int(cases[g].grade));
    panel->SetGoal(g);
    panel->Show();
    const auto stars = talv::testing::SpritesOf(Drawn([&] { panel->Render(7); }), CGoalInfoPanel::kGradeSprite);
    EXPECT_EQ(stars.size(), cases[g].stars);
  }
}

TEST_F(GoalInfoPanelTest, AGoalOutsideTheTableDrawsNothing) {
  LoadEntryData();
  for (const u32 goal : {32u, 1000u, 0xFFFFFFFFu}) {
    panel->SetGoal(goal);
    panel->Show();
    EXPECT_TRUE(Drawn([&] { panel->Render(7); }).empty()) << goal;
    EXPECT_EQ(GetGoalActiveEntry(static_cast<i32>(goal)), -1);
  }
}

TEST_F(GoalInfoPanelTest, TheListPagesPanelFollowsTheRow) {
  auto* page = CreateGoalListPage(&mainHeap);
  ASSERT_NE(page, nullptr);
  std::vector<u8> places(8 * 200, 0xFF);
  places[8 * 150 + 7] = 0;  // goal 0 in group 0
  places[8 * 3 + 7] = 1;    // entry 3 in group 1
  g_BattleEntryState.mapPlaces = talv::testing::PlaceRecords(places);
  g_BattleEntryState.mapPlaceCount = 200;
  g_BattleEntryState.goalOpened[0] = 1;
  g_BattleEntryState.unlockOpenBits = 1u << 3;
  LoadEntryData();
  // Rows are filled group by group, so goal 0 of group 0 is row 0 and entry 3 of group 1 is row 1.
  // One press of Down therefore lands on the unlock row.
  ASSERT_EQ(page->FillGoalList(), 2u);
  page->OpenWithParam(0);
  for (int n = 0; n < 30 && !page->IsOpen(); ++n) page->Step(1.0f);
  EXPECT_EQ(page->currentPanel, 0u);
  EXPECT_EQ(page->panels[0]->view, u32{CGoalInfoPanel::kGoalView});
  EXPECT_EQ(page->panels[0]->subject, 0u);
  EXPECT_FALSE(page->panels[0]->IsHidden());
  input.Press(0, kUiButtonDown);
  page->Step(1.0f);
  input.Release();
  for (int n = 0; n < 30; ++n) page->Step(1.0f);
  ASSERT_TRUE(page->IsUnlockRow());
  EXPECT_EQ(page->panels[0]->view, u32{CGoalInfoPanel::kUnlockView});
  EXPECT_EQ(page->panels[0]->subject, 3u);
  // Unlock rows use panel 0 as well, so the page only gives that panel a new subject and panel 1
  // stays hidden.
  EXPECT_EQ(page->currentPanel, 0u);
  EXPECT_TRUE(page->panels[1]->IsHidden());
  CMenuObject::Destroy(&mainHeap, page);
}

TEST_F(GoalInfoPanelTest, OnAGoalWithAnActiveEntryTheShoulderSlidesTheOtherPanelInOnceTheOldIsGone) {
  auto* page = CreateGoalListPage(&mainHeap);
  ASSERT_NE(page, nullptr);
  std::vector<u8> places(8 * 200, 0xFF);
  places[8 * 150 + 7] = 0;  // goal 0 in group 0
  g_BattleEntryState.mapPlaces = talv::testing::PlaceRecords(places);
  g_BattleEntryState.mapPlaceCount = 200;
  g_BattleEntryState.goalOpened[0] = 1;
  PutGoalLink(File(7490), 1, 9, 0);  // entry 9 names goal 0
  LoadEntryData();
  // The link alone does not make the entry active; GetGoalActiveEntry also wants it in state 2.
  g_ProgressData.m_entries[9][0] = 2;
  ASSERT_EQ(page->FillGoalList(), 1u);
  page->OpenWithParam(0);
  for (int n = 0; n < 30 && !page->IsOpen(); ++n) page->Step(1.0f);
  ASSERT_TRUE(page->IsGoalRowWithEntry());
  EXPECT_EQ(GetGoalActiveEntry(0), 9);
  EXPECT_EQ(page->currentPanel, 1u) << "a goal with an active entry opens on its entry view";
  EXPECT_EQ(page->panels[1]->titleMode, u32{CGoalInfoPanel::kTitleWithEntry});
  (void)sound.Take();
  input.Press(0, CGoalListPage::kButtonRight);
  page->Step(1.0f);
  input.Release();
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeOpen});
  EXPECT_EQ(page->pendingPanel, 0u);
  EXPECT_TRUE(page->panels[1]->IsClosing());
  EXPECT_TRUE(page->panels[0]->IsHidden()) << "the new panel waits for the old one";
  // ShowPanel clears pendingPanel once panel 1 is hidden. The limit of 30 steps turns a stuck
  // slide into a failed check instead of an endless loop.
  for (int n = 0; n < 30 && page->pendingPanel != CGoalListPage::kNoPanel; ++n) page->Step(1.0f);
  EXPECT_EQ(page->currentPanel, 0u);
  EXPECT_TRUE(page->panels[1]->IsHidden());
  EXPECT_FALSE(page->panels[0]->IsHidden());
  EXPECT_EQ(page->panels[0]->slideKind, u32{CMenuObject::kSlideRight});
  EXPECT_EQ(page->panels[0]->subject, 0u);
  // g_ProgressData is global and outlives the test, so the entry goes back to 0 before another
  // test can find goal 0 active.
  g_ProgressData.m_entries[9][0] = 0;
  CMenuObject::Destroy(&mainHeap, page);
}

}  // namespace
