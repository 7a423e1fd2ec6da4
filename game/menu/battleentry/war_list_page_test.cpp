// The war list page: the reward reveal's timing and order, view switching
// while a switch is pending, war-select mode, the side-war pop-up, decide
// and leave, and the reveal queue's bound.
#include "game/menu/battleentry/war_list_page.h"

#include <cstring>

#include "game/data/game_flags.h"
#include "game/menu/battleentry/hint_bar_part.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/battleentry/war_info_views.h"
#include "game/ui/menu/popup_panel.h"

namespace {

// Fills the reward slots that a war leaves empty.
constexpr u16 kNone = 0xFFFF;

class WarListPageTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    // An ASSERT that fails in the base SetUp only returns from that function, so the failure is
    // asked for here before objects are made on an unfinished fixture.
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
    page = CreateWarListPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    // Only the texts the tests compare have content: entry 48 is the reveal message's pattern and
    // entry 128 the question on leaving. Together with mainText below, reward 5 reads "Got R5".
    menuText = [](u32 list, u32 entry) {
      if (list == 5 && entry == 48) return std::string("Got %s");
      if (list == 5 && entry == 128) return std::string("Leave?");
      return std::string();
    };
    mainText = [](u32 list, u32 entry) {
      return list == 20 ? std::string("R") + std::to_string(entry) : std::string();
    };
  }
  void ReleaseMenuObjects() override {
    // The page goes before the pop-up panel, the reverse of the order in SetUp.
    CMenuObject::Destroy(&mainHeap, page);
    CPopupPanel::Destroy(&mainHeap);
  }

  // Chapter 0: two story wars with one earned reward each, and (when asked)
  // a side war.
  void Load(bool sideWar) {
    // War 0 carries reward 5 in slot 0 and war 1 reward 6 in slot 1, so a reveal that moves to the
    // next war must also move the highlight to another slot.
    PutWar(0, 0, 10, 0, {5, kNone, kNone, kNone});
    PutWar(1, 0, 11, 0, {kNone, 6, kNone, kNone});
    if (sideWar) PutWar(2, 0, 12, 1);
    LoadEntryData();
    for (u32 w = 0; w < 3; ++w) g_WarRecordData.m_wars[w].state = 1;
  }
  void Open() {
    page->SetChapter(0);
    page->OpenWithParam(0);
  }
  // Frames until `done` (at most `limit`); the frame count.
  template <class F>
  int StepUntil(F done, int limit = 400) {
    // The condition is asked before each step, so one that already holds gives 0. Running into the
    // limit is no failure by itself; the caller's next expectation has to notice it.
    int n = 0;
    while (!done() && n < limit) {
      page->Step(1.0f);
      ++n;
    }
    return n;
  }
  void CloseMessage() {
    input.Press(0, kUiButtonDecide);
    // Read before any step runs, so these are the values from before the message closes. Both are
    // watched because an earlier entry moves the index (0 to 1), while closing the last one
    // empties the queue (2 to 0).
    const u32 index = page->revealIndex, count = page->revealCount;
    StepUntil([&] { return page->revealIndex != index || page->revealCount != count; }, 100);
    input.Release();
  }

  CWarListPage* page = nullptr;
};

TEST_F(WarListPageTest, EarnedRewardsAreRevealedOneByOne) {
  Load(false);
  g_WarRecordData.m_wars[0].subSlots[0] = eREWARD_EARNED;
  g_WarRecordData.m_wars[1].subSlots[1] = eREWARD_EARNED;
  Open();
  ASSERT_EQ(page->revealCount, 2u);
  EXPECT_EQ(page->revealState, 1u);
  EXPECT_EQ(page->list->cursor, 0u);
  EXPECT_EQ(page->viewPending, CWarListPage::kRewardView);
  EXPECT_FALSE(page->IsOpen()) << "not open while the reveal runs";

  // The first step turns the pending reward view into the shown one and sets the highlight; the
  // frame counts below start after it.
  page->Step(1.0f);
  EXPECT_EQ(page->rewardView->highlightSlot, 0);
  EXPECT_EQ(page->viewShown, CWarListPage::kRewardView);
  (void)sound.Take();
  // The slot turns from earned to shown on the same frame as the sound, not when the message is
  // closed. Sounds of the opening were taken above, so the one expected next can only be the
  // reveal's.
  const int toSound = StepUntil([&] { return g_WarRecordData.m_wars[0].subSlots[0] == eREWARD_SHOWN; });
  EXPECT_EQ(toSound, 90) << "60 frames of highlight, then 30";
  EXPECT_EQ(sound.Take(), std::vector<u32>{CWarListPage::kSeReveal});
  const int toMessage = StepUntil([&] { return page->IsBoxBusy(); });
  EXPECT_EQ(toMessage, 90);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeOpen});
  EXPECT_STREQ(page->message, "Got R5");

  CloseMessage();
  EXPECT_EQ(page->revealIndex, 1u);
  EXPECT_EQ(page->rewardView->highlightSlot, 1) << "the next entry's slot at once";
  EXPECT_EQ(page->list->cursor, 1u) << "the second war";
  EXPECT_EQ(page->currentWar, 1);
  StepUntil([&] { return page->IsBoxBusy(); });
  EXPECT_EQ(g_WarRecordData.m_wars[1].subSlots[1], eREWARD_SHOWN);
  CloseMessage();
  EXPECT_EQ(page->revealCount, 0u);
  EXPECT_EQ(page->revealState, 0u);
  // Emptying the queue brings up pop-up 2, and its seen flag is the base flag plus that entry.
  EXPECT_EQ(g_pPopupPanel->entry, 2);
  EXPECT_FALSE(g_pPopupPanel->IsHidden());
  EXPECT_TRUE(IsGameFlagSet(CPopupPanel::kSeenFlag + 2)) << "shown once";
}

TEST_F(WarListPageTest, ASpecialRewardOfALargeValueGivesTheEmptyMessage) {
  Load(false);
  PutRewardRecord(File(7489), 5, 0, 170, 128);
  // Loaded a second time so that the changed record of reward 5, the one war 0 carries, is picked
  // up.
  LoadEntryData();
  g_WarRecordData.m_wars[0].subSlots[0] = eREWARD_EARNED;
  // The buffer starts out zeroed and would pass as empty untouched; filled with x, it reads as
  // empty only if the page writes the message.
  std::memset(page->message, 'x', sizeof page->message);
  Open();
  StepUntil([&] { return page->IsBoxBusy(); });
  EXPECT_STREQ(page->message, "");
}

TEST_F(WarListPageTest, TheRevealQueueHoldsThirtyTwoAndKeepsTheRest) {
  // Nine wars with four rewards each make 36 for a queue of 32. Entry 31 is therefore war 7, slot
  // 3 (7 * 4 + 3), and war 8's first slot is the first one left out.
  for (u32 w = 0; w < 9; ++w) PutWar(w, 0, static_cast<u16>(10 + w), 0, {1, 2, 3, 4});
  LoadEntryData();
  for (u32 w = 0; w < 9; ++w) {
    g_WarRecordData.m_wars[w].state = 1;
    for (u8& s : g_WarRecordData.m_wars[w].subSlots) s = eREWARD_EARNED;
  }
  Open();
  EXPECT_EQ(page->revealCount, 32u);
  EXPECT_EQ(page->reveal[31].war, 7);
  EXPECT_EQ(page->reveal[31].slot, 3u);
  EXPECT_EQ(g_WarRecordData.m_wars[8].subSlots[0], eREWARD_EARNED) << "kept for the next opening";
}

TEST_F(WarListPageTest, ShouldersSwitchViewsAndAPendingSwitchOnlyPulses) {
  Load(false);
  Open();
  StepUntil([&] { return page->IsOpen(); });
  EXPECT_EQ(page->viewShown, CWarListPage::kScenarioView);
  EXPECT_EQ(page->captionMessage, 3u);
  (void)sound.Take();
  input.Press(0, CWarListPage::kButtonRight);
  // Input alone is run, not a whole step, so the switch stays pending and can be looked at; the
  // step further down is what shows the new view.
  page->UpdateInput(1.0f);
  EXPECT_EQ(page->viewPending, CWarListPage::kRewardView);
  EXPECT_EQ(page->viewClosing, CWarListPage::kScenarioView);
  EXPECT_TRUE(page->scenarioView->IsHidden());
  EXPECT_EQ(sound.Take(), std::vector<u32>{CWarListPage::kSeSwitch});
  // Cleared so that the pulse seen below must come from the second call, which finds the same
  // button still down.
  page->hint->rightPulse = 0;
  page->UpdateInput(1.0f);
  EXPECT_EQ(page->viewPending, CWarListPage::kRewardView) << "the pending switch stays";
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(page->hint->rightPulse, CHintBarPart::kPulseTime);
  input.Release();
  page->Step(1.0f);
  EXPECT_EQ(page->viewShown, CWarListPage::kRewardView);
  EXPECT_EQ(page->rewardView->slideKind, u32{CMenuObject::kSlideLeft}) << "in from the side of the switch";
  EXPECT_EQ(page->captionMessage, 4u);
  input.Press(0, CWarListPage::kButtonLeft);
  // One whole step both reads the button and shows the new view, with the slide opposite to that
  // of the right shoulder.
  page->Step(1.0f);
  input.Release();
  EXPECT_EQ(page->viewShown, CWarListPage::kScenarioView);
  EXPECT_EQ(page->scenarioView->slideKind, u32{CMenuObject::kSlideRight});
}

TEST_F(WarListPageTest, WarSelectModeIgnoresCancelAndHasItsCaptions) {
  Load(false);
  // With an entry pending, cancel would normally ask to leave, so only the mode can be what holds
  // it back.
  g_BattleEntryState.pendingUnlockEntry = 3;
  page->warSelectMode = 1;
  Open();
  StepUntil([&] { return page->IsOpen(); });
  EXPECT_EQ(page->captionMessage, 292u);
  input.Press(0, 8);
  page->Step(1.0f);
  EXPECT_FALSE(page->IsBoxBusy());
  // Had cancel been taken, the pending entry 3 would stand here.
  EXPECT_EQ(g_BattleEntryState.sequenceParameter, 70u);
  input.Press(0, CWarListPage::kButtonRight);
  page->Step(1.0f);
  input.Release();
  EXPECT_EQ(page->captionMessage, 293u);
}

TEST_F(WarListPageTest, TheSideWarPopupShowsTheFirstTimeOnly) {
  Load(true);
  // No loaded war has the number 255, so the start row is settled by the side war alone: it is on
  // row 2, which gives row 1.
  g_WarRecordData.m_cursors[0].currentWar = 255;
  Open();
  page->Step(1.0f);
  EXPECT_TRUE(g_pPopupPanel->IsHidden()) << "not while the page opens";
  // The limit of 30 frames is also how long the next test waits before it concludes that no pop-up
  // comes.
  StepUntil([&] { return !g_pPopupPanel->IsHidden(); }, 30);
  EXPECT_EQ(g_pPopupPanel->entry, 82);
  g_pPopupPanel->Hide();
  for (int i = 0; i < 5; ++i) page->Step(1.0f);
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
  // The start row is the one before the first side war; the links stop there.
  EXPECT_EQ(page->list->cursor, 1u);
  EXPECT_EQ(page->list->rows[0].chained, 1u);
  EXPECT_EQ(page->list->rows[1].chained, 0u);
}

TEST_F(WarListPageTest, AChapterWithoutSideWarsNeverShowsThePopup) {
  Load(false);
  Open();
  for (int i = 0; i < 30; ++i) page->Step(1.0f);
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
}

TEST_F(WarListPageTest, DecideStoresTheWarAndCancelAsksToLeave) {
  Load(false);
  // Two different values, so that swapped set-up words would show when war 1 is decided below.
  g_WarRecordData.m_wars[1].charas[0] = 12;
  g_WarRecordData.m_wars[1].charas[1] = 34;
  Open();
  StepUntil([&] { return page->IsOpen(); });
  (void)sound.Take();
  // Cancel without a pending entry does nothing; with one it asks.
  input.Press(0, 8);
  page->UpdateInput(1.0f);
  EXPECT_FALSE(page->IsBoxBusy());
  EXPECT_TRUE(sound.Take().empty());
  g_BattleEntryState.pendingUnlockEntry = 5;
  // Button 8 is still down from above; the pending entry is the only thing that changed between
  // the two calls.
  page->UpdateInput(1.0f);
  EXPECT_EQ(g_BattleEntryState.sequenceParameter, 5u);
  EXPECT_TRUE(page->IsBoxBusy());
  EXPECT_STREQ(page->GetPromptBox()->GetText(), "Leave?");
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  input.Press(0, 4);
  StepUntil([&] { return page->IsClosing() || page->IsHidden(); }, 100);
  EXPECT_EQ(page->closeResult, 2u);
  // The result is already there while the page closes, but it must be fully hidden before it is
  // opened again.
  StepUntil([&] { return page->IsHidden(); }, 100);

  // Button 4 answered the question and also decides a row, so it is let go before the page opens
  // again.
  input.Release();
  page->OpenWithParam(0);
  StepUntil([&] { return page->IsOpen(); });
  page->list->ScrollTo(0, -1);
  page->list->itemEnabled[0] = 0;
  (void)sound.Take();
  input.Press(0, 4);
  page->UpdateInput(1.0f);
  EXPECT_EQ(page->chosen, 0u) << "a disabled row";
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  page->list->ScrollTo(1, -1);
  // The same press as on the disabled row; only the cursor has moved, to a row that can be chosen.
  page->UpdateInput(1.0f);
  EXPECT_EQ(g_BattleEntryState.selectedWar, 1);
  EXPECT_EQ(g_BattleEntryState.setupWords[0], 12u);
  EXPECT_EQ(g_BattleEntryState.setupWords[1], 34u);
  EXPECT_EQ(page->chosen, 1u);
  EXPECT_EQ(page->closeResult, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
}

}  // namespace
