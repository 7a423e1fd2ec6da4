// The battle-entry selection screen: the tab switch with and without a goal
// tab, chapter-select mode, hiding the screen, a new goal's announcement at
// either frame rate, and how page results close the screen or switch to a
// detail page and back.
#include "game/menu/battleentry/battle_select_layout.h"

#include <string>
#include <vector>

#include "game/data/suspend_data.h"
#include "game/hud/fieldmenu/common_menu_part.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/battleentry/goal_list_page.h"
#include "game/menu/battleentry/tab_header.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/battleentry/war_list_page.h"
#include "game/menu/menu_role_fakes.h"

namespace {

// Each entry reads "x,z s", with x and z cut to whole numbers and s printed with six decimals; the
// hook's second argument is not recorded.
std::vector<std::string> g_cameraMoves;

class BattleSelectLayoutTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    // A fatal assertion in the base only leaves the base's own SetUp, so the check stops this one
    // from building on a half-prepared fixture.
    if (HasFatalFailure()) return;
    g_cameraMoves.clear();
    test::UseMenuFakes().warMap.moveMapCamera = [](f32 x, f32, f32 z, f32 s) {
      g_cameraMoves.push_back(std::to_string(int(x)) + "," + std::to_string(int(z)) + " " + std::to_string(s));
      return true;
    };
    // Records are 8 bytes each, so place p starts at byte 8 * p and its display group is byte 7.
    // Zero would be a real group, the one AddGoal uses, hence the 0xFF fill.
    places.assign(8 * 200, 0);
    for (u32 p = 0; p < 200; ++p) places[8 * p + 7] = 0xFF;  // no display group
    PutWar(0, 0, 10, 0);
    PutWar(1, 0, 11, 0);
    g_BattleEntryState.mapPlaces = talv::testing::PlaceRecords(places);
    g_BattleEntryState.mapPlaceCount = 200;
    layout = CreateBattleSelectLayout(&mainHeap);
    ASSERT_NE(layout, nullptr);
  }
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, layout);
    // The counter is a global that the guide part test raises, so it goes back to 0 here for the
    // tests that follow.
    g_WarRecordData.m_warCounter = 0;
  }

  // Goal 0 opened at place 150 (x 100, z 300) in group 0.
  void AddGoal() {
    // Must run before Open, because SetupBattleSelect fills the tabs and a goal opened later would
    // have no row.
    places[8 * 150 + 0] = 100;
    // Coordinates are stored low byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    places[8 * 150 + 4] = 0x2C;
    places[8 * 150 + 5] = 0x01;
    places[8 * 150 + 6] = 1;  // a goal-page class
    places[8 * 150 + 7] = 0;
    g_BattleEntryState.goalOpened[0] = 1;
  }
  // May be called repeatedly in one test once the screen is hidden again: the entry data is loaded
  // on the first call only, while the tabs are set up anew on each. It returns with the start page
  // ready for input and the opening sounds dropped, so a test hears only what it causes itself.
  void Open(u32 start = 0, bool goalTab = true) {
    if (!loaded) LoadEntryData();
    loaded = true;
    for (u32 w = 0; w < 2; ++w) g_WarRecordData.m_wars[w].state = 1;
    layout->SetupBattleSelect(0, start, true, goalTab);
    layout->SetBattleSelectEnabled(true);
    layout->OpenWithParam(0);
    StepUntil([&] { return layout->IsOpen() && layout->pages[layout->currentPage]->IsOpen(); });
    (void)sound.Take();
  }
  // Tests the condition before each step, so one that already holds costs no frame. Reaching the
  // limit is not reported as a failure; callers have to check the state they waited for.
  template <class F>
  int StepUntil(F done, int limit = 300) {
    int n = 0;
    for (; !done() && n < limit; ++n) last = layout->Step(1.0f);
    return n;
  }
  void Press(u32 bits) {
    // The button is down for exactly one step and then released, so that a second Press of the
    // same button counts as a new press.
    input.Press(0, bits);
    last = layout->Step(1.0f);
    input.Release();
  }

  CBattleSelectLayout* layout = nullptr;
  std::vector<u8> places;
  u32 last = 0;
  bool loaded = false;
};

TEST_F(BattleSelectLayoutTest, TheTabButtonSwitchesOnlyToAnEnabledTabButAlwaysFlashes) {
  // The order matters: the goal added for the second pass is never taken away, so the pass without
  // a goal has to come first.
  for (const bool withGoal : {false, true}) {
    SCOPED_TRACE(withGoal);
    if (withGoal) AddGoal();
    Open();
    EXPECT_EQ(layout->pageEnabled[CBattleSelectLayout::kGoalPage], withGoal ? 1u : 0u);
    Press(CBattleSelectLayout::kButtonTab);
    CBattleSelectTabHeader* header = layout->Overlay()->tabHeader;
    // The flash starts at 0.2 s and loses one 60 Hz frame in the same step: 0.2 - 0.0167 = 0.1833.
    // It is expected in both passes, while the cursor sound comes only with a real switch.
    EXPECT_FLOAT_EQ(header->flash, 0.2f - 1.0f / 60.0f) << "set this frame, stepped once";
    EXPECT_EQ(layout->currentPage, withGoal ? 1 : 0);
    EXPECT_EQ(sound.Take(), withGoal ? std::vector<u32>{kSeCursor} : std::vector<u32>{});
    if (withGoal) {
      StepUntil([&] { return layout->pages[1]->IsOpen(); });
      EXPECT_EQ(header->tab, u32{CBattleSelectTabHeader::kGoalTab});
      EXPECT_EQ(layout->Overlay()->showGuide, 0u);
    }
    // The screen has to be fully hidden before the next pass opens it again.
    layout->Close();
    StepUntil([&] { return layout->IsHidden(); });
  }
}

TEST_F(BattleSelectLayoutTest, ChapterSelectModeHidesTheHeaderAndIgnoresTheTabButton) {
  AddGoal();
  // Set before Open, so the header never starts to open instead of being closed afterwards.
  layout->SetChapterSelectLock(true);
  Open(0, false);
  EXPECT_EQ(layout->Overlay()->showHeader, 0u);
  EXPECT_FALSE(layout->Overlay()->tabHeader->IsOpening() || layout->Overlay()->tabHeader->IsOpen());
  // A goal row exists here, so the page is off because Open was told not to allow the goal tab,
  // not because the list is empty.
  EXPECT_EQ(layout->pageEnabled[CBattleSelectLayout::kGoalPage], 0u);
  EXPECT_EQ(layout->WarPage()->warSelectMode, 1u);
  EXPECT_EQ(layout->GoalPage()->locked, 1u);
  Press(CBattleSelectLayout::kButtonTab);
  EXPECT_EQ(layout->currentPage, 0);
  // Outside this mode the flash appears even when there is no tab to switch to; here the button
  // must leave no trace at all.
  EXPECT_EQ(layout->Overlay()->tabHeader->flash, 0.0f);
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(BattleSelectLayoutTest, TheGuidePartIsTheHudsRewardTotalPartOnShowAtItsPlace) {
  g_WarRecordData.m_warCounter = 4200;
  Open();
  // The overlay holds the part as a plain CMenuObject, so the cast also proves which concrete type
  // was created.
  auto* guide = dynamic_cast<CCommonMenuPart*>(layout->Overlay()->guidePart);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->chapter, layout->Overlay()->chapter);
  EXPECT_EQ(guide->fieldMenuDisplay, 1u);
  EXPECT_EQ(guide->shownStones, 4u);
  EXPECT_EQ(guide->rect[0], 1600.0f);
  EXPECT_EQ(guide->rect[1], 100.0f);
  EXPECT_TRUE(guide->IsShown());
}

TEST_F(BattleSelectLayoutTest, TheHideButtonActsOnlyOnTheTabs) {
  AddGoal();
  Open();
  struct SCase {
    i32 page;
    bool hides;
  };
  // Pages 2 to 5 must ignore the button. Each tab case hides the screen and shows it again, so the
  // next case starts with shown at 1.
  for (const SCase c : {SCase{2, false}, SCase{3, false}, SCase{4, false}, SCase{5, false}, SCase{0, true},
                        SCase{1, true}}) {
    SCOPED_TRACE(c.page);
    layout->SwitchPage(c.page);
    StepUntil([&] { return layout->pages[c.page]->IsOpen(); });
    (void)sound.Take();
    Press(CBattleSelectLayout::kButtonHide);
    EXPECT_EQ(layout->shown, c.hides ? 0u : 1u);
    if (!c.hides) {
      EXPECT_TRUE(sound.Take().empty());
      continue;
    }
    EXPECT_EQ(sound.Take(), std::vector<u32>{CBattleSelectLayout::kSeHide});
    for (i32 n = 0; n < CBattleSelectLayout::kPages; ++n) EXPECT_EQ(layout->pages[n]->inputLock, 1u) << n;
    // A locked page does not count as open, so waiting for IsOpen while the screen is hidden would
    // run into the step limit.
    EXPECT_FALSE(layout->pages[c.page]->IsOpen()) << "the page takes no input";
    // The layout itself still reads this button while all seven pages are locked; otherwise the
    // screen could not be brought back.
    Press(CBattleSelectLayout::kButtonHide);
    EXPECT_EQ(layout->shown, 1u);
    for (i32 n = 0; n < CBattleSelectLayout::kPages; ++n) EXPECT_EQ(layout->pages[n]->inputLock, 0u) << n;
  }
}

TEST_F(BattleSelectLayoutTest, ANewGoalIsAnnouncedOnTheSameSecondsAtEitherFrameRate) {
  AddGoal();
  for (const u32 mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    frame.frameMode = mode;
    // One step is one frame, so the frame counts below scale with the rate: the camera move after
    // one second is frame 60 or frame 30.
    const int fps = mode == 2 ? 30 : 60;
    g_cameraMoves.clear();
    Open(0);
    // The screen was opened on page 0, so page 1 being current afterwards comes from this call.
    layout->FocusWarMapPlace(150);
    EXPECT_TRUE(g_cameraMoves.empty()) << "no pending entry: the camera is not placed first";
    EXPECT_EQ(layout->currentPage, 1);
    CTypedEntryList* goals = layout->GetGoalList();
    ASSERT_EQ(goals->rows[0].place, 150);
    EXPECT_EQ(goals->rows[0].shown, 0u);
    layout->StartPlaceFocus();
    EXPECT_EQ(layout->GoalPage()->inputAllowed, 0u);
    EXPECT_EQ(goals->inputAllowed, 0u);
    (void)sound.Take();
    // Frames are counted from 1, which leaves 0 to mean that the event never happened.
    int movedAt = 0, shownAt = 0, soundAt = 0, idleAt = 0;
    // Five seconds leave one spare second after the expected end at four, so a late finish shows
    // up as a wrong frame and a stuck sequence cannot hang the test.
    for (int f = 1; f <= 5 * fps && layout->IsPlaceFocusRunning(); ++f) {
      last = layout->Step(1.0f);
      if (!movedAt && !g_cameraMoves.empty()) movedAt = f;
      if (!shownAt && goals->rows[0].shown) shownAt = f;
      for (u32 s : sound.Take())
        if (s == CPlaceFocusSequence::kSeFocus && !soundAt) soundAt = f;
      if (!layout->IsPlaceFocusRunning()) idleAt = f;
    }
    EXPECT_EQ(movedAt, fps);
    // Exactly one move is allowed, to the x 100 and z 300 that AddGoal wrote.
    EXPECT_EQ(g_cameraMoves, std::vector<std::string>{"100,300 1.500000"});
    // The row appears together with its sound at three seconds, frame 180 or 90, and input returns
    // one second later, at frame 240 or 120.
    EXPECT_EQ(shownAt, 3 * fps);
    EXPECT_EQ(soundAt, 3 * fps);
    EXPECT_EQ(idleAt, 4 * fps);
    EXPECT_EQ(layout->GoalPage()->inputAllowed, 1u);
    EXPECT_EQ(goals->inputAllowed, 1u);
    EXPECT_EQ(layout->WarPage()->mayOpen, 1u);
    layout->Close();
    StepUntil([&] { return layout->IsHidden(); });
  }
}

TEST_F(BattleSelectLayoutTest, TabResultsCloseTheScreenAndDetailRequestsSwitchThereAndBack) {
  AddGoal();
  struct SClose {
    i32 page;
    u32 result;
  };
  for (const SClose c : {SClose{0, 1}, SClose{0, 2}, SClose{1, 1}, SClose{1, 2}}) {
    SCOPED_TRACE(testing::Message() << c.page << " " << c.result);
    Open(static_cast<u32>(c.page));
    layout->pages[c.page]->CloseWithResult(c.result);
    u32 answer = 0;
    // The loop stops on the step that hides the screen, so answer holds what that very step
    // returned.
    for (int n = 0; n < 60 && !layout->IsHidden(); ++n) answer = layout->Step(1.0f);
    EXPECT_TRUE(layout->IsHidden());
    EXPECT_EQ(answer, c.result);
  }
  struct SDetail {
    i32 tab;
    u32 request;
    i32 page;
  };
  // The page is 2 + 2 * tab + request: tab 1 with request 0 gives 4.
  for (const SDetail c : {SDetail{0, 0, 2}, SDetail{0, 1, 3}, SDetail{1, 0, 4}, SDetail{1, 1, 5}}) {
    SCOPED_TRACE(testing::Message() << c.tab << " " << c.request);
    Open(static_cast<u32>(c.tab));
    CBattleSelectTabHeader* header = layout->Overlay()->tabHeader;
    // The header must be fully open first, so that the closing seen below is caused by the detail
    // request.
    StepUntil([&] { return header->IsOpen(); });
    if (c.tab == 0)
      layout->WarPage()->detailRequest = c.request;
    else
      layout->GoalPage()->detailRequest = c.request;
    last = layout->Step(1.0f);
    EXPECT_EQ(layout->currentPage, c.page);
    EXPECT_TRUE(header->IsClosing() || header->IsHidden());
    // Requests 0 and 1 both name a page, so 2 is the idle value; the layout has to put it back, or
    // the request would still stand on return to the tab.
    EXPECT_EQ(c.tab == 0 ? layout->WarPage()->detailRequest : layout->GoalPage()->detailRequest, 2u);
    EXPECT_TRUE(layout->IsOnDetailPage());
    if (c.page == CBattleSelectLayout::kGoalDetailPage) {
      // The goal detail page shows the goal list's chosen goal.
      auto* detail = dynamic_cast<CGoalDetailPage*>(layout->pages[c.page]);
      ASSERT_NE(detail, nullptr);
      EXPECT_EQ(detail->goal, layout->GoalPage()->GetChosenGoal());
      EXPECT_EQ(detail->panel->view, CGoalInfoPanel::kGoalView);
      EXPECT_EQ(detail->panel->titleMode, CGoalInfoPanel::kTitleWithEntry);
    }
    StepUntil([&] { return layout->pages[c.page]->IsOpen(); });
    // On a tab this result closes the whole screen; on a detail page it only leads back to the tab
    // it came from.
    layout->pages[c.page]->CloseWithResult(2);
    StepUntil([&] { return layout->currentPage == c.tab; }, 30);
    EXPECT_EQ(layout->currentPage, c.tab);
    EXPECT_TRUE(header->IsOpening() || header->IsOpen());
    EXPECT_FALSE(layout->IsHidden());
    layout->Close();
    StepUntil([&] { return layout->IsHidden(); });
  }
}

TEST_F(BattleSelectLayoutTest, TheFocusPlaceFollowsTheCurrentSelection) {
  AddGoal();
  // Entry 3 is opened through bit 3 below and is found at place 3. Its row follows goal 0's, which
  // is why the first case expects cursor 1.
  places[8 * 3 + 7] = 1;  // unlock entry 3 in group 1
  g_BattleEntryState.unlockOpenBits = 1u << 3;
  Open(0);
  CTypedEntryList* goals = layout->GetGoalList();
  ASSERT_EQ(goals->count, 2u);
  struct SCase {
    i32 entry, goal;
    i32 place;
    u32 cursor;
  };
  // No selection on page 0: page 0's start row (war 0 at place 100).
  for (const SCase c : {SCase{3, -1, 3, 1}, SCase{-1, 0, 150, 0}, SCase{-1, -1, 100, 0}, SCase{-1, 7, 100, 0}}) {
    SCOPED_TRACE(testing::Message() << c.entry << " " << c.goal);
    // Reset for each case, or the row 1 chosen by the first case would carry over into the later
    // ones.
    goals->cursor = 0;
    g_BattleEntryState.selectionEntry = c.entry;
    g_SelectionState.selectedRow = c.goal;
    EXPECT_EQ(layout->GetFocusPlace(), c.place);
    EXPECT_EQ(goals->cursor, c.cursor);
  }
  // The selection lives in globals, so it is cleared before the next test.
  ResetSelection();
}

}  // namespace
