/*
 * Drives the whole layout with button taps and frame steps, then reads back pages, sounds, voice
 * lines, money and new flags. The event records are bytes of file 7480, so a test writes them with
 * SetEvent before OpenScreen loads them and builds the root. OpenScreen and OpenEvents throw away
 * the sounds of their own steps, which lets a test compare exact lists afterwards. The tests cover
 * refusal, purchase, a purchase that became impossible, scrolling and failed creation.
 */
#include "game/menu/pause/place_event_screen.h"

#include <gtest/gtest.h>

#include "game/data/progress_queries.h"
#include "game/menu/equip/equip_test_support.h"
#include "game/ui/menu/menu_text_box.h"

namespace talv::testing {
namespace {

constexpr u32 kPlace = 4;

class PlaceEventScreenTest : public EquipScreenTest {
 protected:
  void SetUp() override {
    EquipScreenTest::SetUp();
    if (HasFatalFailure()) return;
    // Byte 9 of each 12-byte record is its place; 99 matches no place used here, so a test offers
    // just the events it sets itself. Event 3's byte lies at the table offset + 45.
    for (u32 k = 0; k < 26; ++k) File(7480)[CCharaParamTable::kSlotKindOffset + 12 * k + 9] = 99;
    // List 32 is the page's name list: event 5 is called "e5", and a text from another list is
    // empty.
    mainText = [](u32 list, u32 entry) { return list == 32 ? "e" + std::to_string(entry) : std::string(); };
    g_ProgressData.m_chapter = 0;
  }
  // Must run before OpenScreen, which reads the records in. The price is four bytes at the
  // record's start, the chapter byte 8, the place byte 9.
  void SetEvent(u32 e, u32 price, u8 chapter, u8 place) {
    const u32 at = CCharaParamTable::kSlotKindOffset + 12 * e;
    PutField<u32>(File(7480), at, price);
    File(7480)[at + 8] = chapter;
    File(7480)[at + 9] = place;
  }
  // Loads the records again (which resets the campaign state), then puts
  // the money, the chapter and the new flags.
  CPlaceEventLayout* OpenScreen(u32 place = kPlace) {
    ReloadTextBanks();
    g_RosterData.m_money = 100000;
    g_ProgressData.m_chapter = 0;
    // One flag per event, counted from 6569: event 5 is new while flag 6574 is set.
    for (u32 e : newEvents) SetGameFlag(6569 + e);
    CPlaceEventLayout* root = Own(CreatePlaceEventLayout(&mainHeap));
    if (!root) return nullptr;
    root->SetPlace(place);
    root->OpenWithParam(0);
    WaitFor(root, CPlaceEventLayout::kTop);
    sound.Take();
    // Drops the voice lines of the opening, so a later check sees only those the test caused.
    VoiceLines();
    return root;
  }
  void WaitFor(CPlaceEventLayout* root, i32 n) {
    // currentPage alone is not enough, as the page may not have finished opening. The limit of 80
    // steps turns a stuck switch into failed expectations instead of an endless loop.
    for (int i = 0; i < 80 && !(root->currentPage == n && root->pages[n]->IsOpen()); ++i) root->Step(1.0f);
    EXPECT_EQ(root->currentPage, n);
    EXPECT_TRUE(root->pages[n]->IsOpen());
  }
  CPlaceEventPage* OpenEvents(CPlaceEventLayout* root) {
    // Relies on the events entry being the selected one when the top page is open.
    Tap(root, kDecide);
    WaitFor(root, CPlaceEventLayout::kEvents);
    sound.Take();
    return root->EventPage();
  }
  std::vector<u32> newEvents;
  void CloseMessage(CPlaceEventLayout* root, CMenuWindow* page) {
    // A decide tap dismisses the message; the steps after it give the box time to go before it is
    // asked again.
    for (int i = 0; i < 60 && page->IsBoxBusy(); ++i) {
      Tap(root, kDecide);
      Run(root, 2);
    }
    EXPECT_FALSE(page->IsBoxBusy());
  }
};

TEST_F(PlaceEventScreenTest, WithoutAPendingEventTheEventsEntryRefusesAndLeaveWorks) {
  SetEvent(3, 100, 0, 7);  // at another place
  CPlaceEventLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  Run(root, 5);
  EXPECT_EQ(root->currentPage, CPlaceEventLayout::kTop);
  Tap(root, kUiButtonDown);
  Run(root, 2);
  // Checked first, so that the 2 below is known to come from the leave entry.
  ASSERT_EQ(GetPanelSelectionId(root->TopPage()->panel), static_cast<i32>(CPlaceTopPage::kEntryLeave));
  sound.Take();
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(StepUntilResult(root), 2u);
}

// One event on offer means that the purchase empties the list: the message comes first, and
// dismissing it leads back to the top page, whose events entry is then barred.
TEST_F(PlaceEventScreenTest, BuyingTheLastEventClosesThePageAfterItsMessage) {
  talv::testing::SOpenMenuBanner overlays;
  ASSERT_TRUE(overlays.IsOpen());
  SetEvent(5, 300, 190, kPlace);  // no chapter requirement: offered from the first chapter
  newEvents = {5};
  CPlaceEventLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  CPlaceEventPage* page = OpenEvents(root);
  ASSERT_EQ(page->count, 1u);
  EXPECT_EQ(page->offered[0].event, 5u);
  EXPECT_EQ(page->offered[0].price, 300u);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(page->mode, CPlaceEventPage::kPromptOpen);
  EXPECT_EQ(std::string(page->GetPromptBox()->GetText()), "m5.171");
  Answer(page, true, root);
  EXPECT_EQ(g_RosterData.m_money, 100000u - 300u);
  EXPECT_TRUE(g_RosterData.HasSlotKind(5));
  EXPECT_FALSE(IsPlaceEventNew(5));
  // The pair is the place and kBoughtVoice.
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{kPlace, 2}}));
  EXPECT_EQ(std::string(page->GetMessageBox()->GetText()), "m5.173");
  CloseMessage(root, page);
  EXPECT_TRUE(overlays.IsClosing()) << "the page's close closes the menu backdrop";
  EXPECT_TRUE(overlays.CaptionClosing()) << "and the caption bar";
  WaitFor(root, CPlaceEventLayout::kTop);
  EXPECT_FALSE(root->TopPage()->panel->IsEntryAllowed(0, 0)) << "nothing left to buy";
}

// Both rounds change the state after the prompt opened, so only a check made at the answer can
// stop the purchase. Round 0 leaves 499, one short of the price of 500; round 1 has money enough
// but already holds event 2, the one being asked about.
TEST_F(PlaceEventScreenTest, TheAnswerBuysNothingWhenTheMoneyOrTheTakenFlagChanged) {
  SetEvent(2, 500, 0, kPlace);
  SetEvent(6, 500, 0, kPlace);
  for (int k = 0; k < 2; ++k) {
    CPlaceEventLayout* root = OpenScreen();
    ASSERT_NE(root, nullptr);
    CPlaceEventPage* page = OpenEvents(root);
    ASSERT_EQ(page->count, 2u);
    Tap(root, kDecide);
    ASSERT_EQ(page->mode, CPlaceEventPage::kPromptOpen);
    const u32 money = k == 0 ? 499 : 100000;
    g_RosterData.m_money = money;
    if (k == 1) {
      ASSERT_TRUE(g_RosterData.AddSlotRecord(2));  // taken meanwhile
    }
    Answer(page, true, root);
    EXPECT_EQ(g_RosterData.m_money, money) << k;
    EXPECT_EQ(page->mode, CPlaceEventPage::kBrowsing);
    EXPECT_FALSE(page->IsBoxBusy());
    EXPECT_TRUE(VoiceLines().empty());
    g_RosterData.m_money = 100000;
  }
}

TEST_F(PlaceEventScreenTest, TheGridShowsThreeColumnsByFourRowsAndScrollsByRows) {
  for (u32 e = 0; e < 14; ++e) SetEvent(e, 10 + e, 0, kPlace);
  for (u32 e = 0; e < 14; ++e) newEvents.push_back(e);
  CPlaceEventLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  CPlaceEventPage* page = OpenEvents(root);
  ASSERT_EQ(page->count, 14u);
  EXPECT_EQ(page->cards[0]->rect[0], 222.0f + 66.0f);
  EXPECT_EQ(page->cards[0]->rect[1], 300.0f + 24.0f);
  // Card 5 is row 1, column 2: 222 + 66 + 2 * 168 = 624. Cards are 156 by 132 and lie 168 by 144
  // apart, which leaves gaps of 12.
  EXPECT_EQ(page->cards[5]->rect[0], 222.0f + 66.0f + 2 * 168.0f);
  EXPECT_EQ(page->cards[11]->rect[1], 300.0f + 24.0f + 3 * 144.0f);
  EXPECT_EQ(page->cards[12]->rect[0], -1.0f) << "row 4 lies below the window";
  EXPECT_EQ(page->cards[20]->rect[0], -1.0f) << "no event";
  // Each tap moves one row, so the cursor goes 0, 3, 6, 9, 12. Card 12 is in row 4, and showing it
  // as the last of four rows makes row 1 the first.
  for (int i = 0; i < 4; ++i) {
    Tap(root, kUiButtonDown);
    Run(root, 1);
  }
  EXPECT_EQ(page->list->cursor, 12u);
  EXPECT_EQ(page->firstRow, 1u);
  EXPECT_EQ(page->cards[0]->rect[0], -1.0f);
  EXPECT_EQ(page->cards[12]->rect[1], 300.0f + 24.0f + 3 * 144.0f);
  for (u32 e : {0u, 3u, 6u, 9u}) EXPECT_FALSE(IsPlaceEventNew(e)) << "left by the cursor: " << e;
  EXPECT_TRUE(IsPlaceEventNew(12));
  // A further row would need card 15, but the 14 events end at 13.
  Tap(root, kUiButtonDown);
  EXPECT_EQ(page->list->cursor, 12u) << "no event below";
  Tap(root, kCancel);
  EXPECT_FALSE(IsPlaceEventNew(12)) << "cancel clears the cursor's event";
  WaitFor(root, CPlaceEventLayout::kTop);
  // The cursor is remembered within the visit.
  Tap(root, kDecide);
  WaitFor(root, CPlaceEventLayout::kEvents);
  // The page pointer from the first visit still serves, since the layout keeps its pages across
  // switches.
  EXPECT_EQ(page->list->cursor, 12u);
}

// Each round replaces a single factory, so every page, the money overlay included, is once the one
// that fails.
TEST_F(PlaceEventScreenTest, ARootWhosePageCannotBeMadeIsNotMade) {
  for (i32 failing = 0; failing < CPlaceEventLayout::kPageCount; ++failing) {
    MenuPageFactory factories[CPlaceEventLayout::kPageCount] = {};
    factories[failing] = [](orgl::IMemoryAllocator*) -> CMenuWindow* { return nullptr; };
    EXPECT_EQ(CreatePlaceEventLayout(&mainHeap, factories), nullptr) << failing;
  }
}

}  // namespace
}  // namespace talv::testing
