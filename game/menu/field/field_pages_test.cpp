/*
 * Tests the war menus: the entry pages for war information and status, the list of a war's items,
 * and the stage overview with its map and officer labels. Most tests load a war, fill in item
 * progress, goals or officers, run a page's Setup and open it, then read its rows and panels or
 * press buttons. Item flags come from two places, the campaign's saved record and the current
 * battle's progress, and the page's mode or the flow state decides which one feeds which flag.
 * Closing is checked by the sound played and by the non-zero result that Step finally returns.
 */
#include <gtest/gtest.h>

#include "game/menu/field/field_test_support.h"
#include "game/menu/field/map_labels.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/field/stage_info_panel.h"
#include "game/menu/field/stage_overview_page.h"
#include "game/menu/field/war_items.h"
#include "game/menu/field/war_status_pages.h"

namespace talv::testing {
namespace {

class WarMenuPagesTest : public FieldMenuTest {
 protected:
  void SetUp() override {
    FieldMenuTest::SetUp();
    if (HasFatalFailure()) return;
    LoadWar();
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
  }
  // Reads only the first count entries, since those are the ones the panel lists.
  static std::vector<i32> Ids(const CStageEntryMenuPage& page) {
    std::vector<i32> out;
    for (u32 i = 0; i < page.panel->count; ++i) out.push_back(page.panel->entries[i].value);
    return out;
  }
  CMenuMapPanel* mapPanel = nullptr;
};

TEST_F(WarMenuPagesTest, FormsListTheirEntriesWithCaptionAndIcon) {
  // State 0 is an open goal, which the three-entry form needs for its entry 0 to be accepted.
  menuBattle.PutGoal(0);
  auto* info = static_cast<CInfoMenuPage*>(Own(CreateInfoMenuPage(&mainHeap)));
  auto* three = static_cast<CWarStatusMenuPage*>(Own(CreateWarStatusPage(&mainHeap)));
  auto* two = static_cast<CWarStatusMenuPage*>(Own(CreateWarStatusPage(&mainHeap)));
  ASSERT_TRUE(info && three && two);
  // The last argument of each Setup is the id to select, not the row. It has to run before the
  // page opens.
  info->Setup(mapPanel, 1);
  three->SetupThreeEntries(mapPanel, 2);
  two->SetupTwoEntries(mapPanel, 2);
  struct SCase {
    CStageEntryMenuPage* page;
    std::vector<i32> ids;
    i32 icon;
    u32 form;
    u32 infoMode;
    u32 cursor;
    std::string firstLabel;
  };
  // In the two-entry form the wanted id 2 sits in row 1, as its ids start at 1; in the three-entry
  // form the same id is row 2.
  const SCase cases[] = {
      {info, {0, 1}, 87, 1, 0, 1, "m7.1"},
      {three, {0, 1, 2}, 13, 0, 0, 2, "m7.36"},
      {two, {1, 2}, 77, 1, 1, 1, "m7.37"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "icon " << c.icon);
    OpenPage(c.page);
    EXPECT_EQ(Ids(*c.page), c.ids);
    EXPECT_EQ(c.page->captionMessage, 77u);
    EXPECT_EQ(c.page->iconGroup, c.icon);
    EXPECT_EQ(c.page->iconIndex, -1);
    EXPECT_EQ(c.page->form, c.form);
    EXPECT_EQ(c.page->info->mode, c.infoMode);
    EXPECT_EQ(c.page->panel->cursor, c.cursor);
    EXPECT_EQ(c.page->panel->inputOn, 1u);
    // An entry may carry its label as text or as a hint, so the hint is compared when the text is
    // empty. "m7.1" is the fixture's made-up text for list 7, entry 1.
    EXPECT_EQ(std::string(c.page->panel->entries[0].text).empty() ? std::string(c.page->panel->entries[0].hint)
                                                                   : std::string(c.page->panel->entries[0].text),
              c.firstLabel);
    EXPECT_EQ(c.page->mapPanel, mapPanel);
  }
  // Image pairs: 17693 + 2k.
  EXPECT_EQ(three->panel->entries[0].value, 0);
}

TEST_F(WarMenuPagesTest, ThreeEntriesRefuseTheGoalsEntryWithoutAnOpenGoal) {
  // A goal in state 5 does not count as open.
  menuBattle.PutGoal(5);
  auto* page = static_cast<CWarStatusMenuPage*>(Own(CreateWarStatusPage(&mainHeap)));
  page->SetupThreeEntries(mapPanel, 0);
  OpenPage(page);
  EXPECT_EQ(Ids(*page), (std::vector<i32>{0, 1, 2}));
  EXPECT_EQ(page->panel->cursor, 0u);
  // The entry stays listed and can be selected, but deciding on it gives sound 4, no result and no
  // closing.
  EXPECT_EQ(Tap(page, kDecide), 0u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{4}));
  EXPECT_TRUE(page->IsOpen());
  // With an open goal the same entry is taken.
  menuBattle.goals[0].state = 0;
  // Setup is run on the page while it is still open; it need not be closed and opened again to
  // accept the entry.
  page->SetupThreeEntries(mapPanel, 0);
  (void)Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{1}));
  EXPECT_EQ(RunToClose(page), 1u);
  EXPECT_EQ(page->GetSelectedId(), 0);
}

TEST_F(WarMenuPagesTest, AWantedIdNotListedSelectsTheFirstRowAndCancelCloses) {
  auto* page = static_cast<CWarStatusMenuPage*>(Own(CreateWarStatusPage(&mainHeap)));
  page->SetupTwoEntries(mapPanel, 0);
  OpenPage(page);
  // Wanted id 0 is not among the ids 1 and 2, so row 0 is selected, and its id is 1.
  EXPECT_EQ(page->panel->cursor, 0u);
  EXPECT_EQ(page->GetSelectedId(), 1);
  (void)Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2}));
  EXPECT_EQ(RunToClose(page), 2u);
}

class WarItemsTest : public FieldMenuTest {
 protected:
  // Takes the war set up by LoadWar, so each test loads its items before calling this.
  CWarItemsPage* MakePage(u32 mode) {
    auto* page = static_cast<CWarItemsPage*>(Own(CreateWarItemsPage(&mainHeap)));
    if (page) page->Setup(static_cast<i32>(kWar), mode, 0);
    return page;
  }
};

TEST_F(WarItemsTest, RowsFillFromTheTopSkippingNonItems) {
  // 170 is not an item id, so slot 1 gets no row and slots 2 and 3 move up to rows 1 and 2.
  LoadWar({12, 170, 34, 56});
  g_WarRecordData.m_wars[kWar].subSlots[0] = 1;
  g_WarRecordData.m_wars[kWar].subSlots[2] = 0;
  g_WarRecordData.m_wars[kWar].subSlots[3] = 2;
  // Indexed by item slot, not by row: slot 2 is item 34, which ends up in row 1.
  menuBattle.fieldProgress[kWar][2] = 1;
  CWarItemsPage* page = MakePage(CWarItemsPage::kModeField);
  ASSERT_NE(page, nullptr);
  OpenPage(page);
  EXPECT_EQ(page->captionMessage, 49u);
  EXPECT_EQ(page->iconGroup, 1);
  struct SRow {
    i32 id;
    u32 known, obtained;
    f32 top;
  };
  // In field mode known comes from the saved record and obtained from the battle's progress. Item
  // 56 has a saved byte of 2, which counts as known just like 1. The tops are 348 + 144 * row.
  const SRow expected[] = {{12, 1, 0, 348}, {34, 0, 1, 492}, {56, 1, 0, 636}};
  for (u32 r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(page->rows[r]->itemId, expected[r].id);
    EXPECT_EQ(page->rows[r]->known, expected[r].known);
    EXPECT_EQ(page->rows[r]->obtained, expected[r].obtained);
    EXPECT_EQ(page->rows[r]->rect[1], expected[r].top);
    EXPECT_FALSE(page->rows[r]->IsHidden());
  }
  // A row left over is hidden and its item id set to -1.
  EXPECT_TRUE(page->rows[3]->IsHidden());
  EXPECT_EQ(page->rows[3]->itemId, -1);
  EXPECT_EQ(page->plate->index, static_cast<i32>(kWar));
  EXPECT_EQ(page->plate->rect[0], 402.0f);
  // Modes 1 and 2 read only the saved progress.
  CWarItemsPage* guide = MakePage(CWarItemsPage::kModeGuide);
  OpenPage(guide);
  EXPECT_EQ(guide->captionMessage, 18u);
  EXPECT_EQ(guide->rows[0]->known, 0u);
  EXPECT_EQ(guide->rows[0]->obtained, 1u);
  // Item 34 was picked up only in the current field, so the guide does not count it as obtained.
  EXPECT_EQ(guide->rows[1]->obtained, 0u);
  EXPECT_EQ(guide->rows[2]->obtained, 1u);
}

TEST_F(WarItemsTest, TheBattlesSavedCopyStandsForTheCampaignsRecord) {
  LoadWar({12, 13, 170, 170});
  g_WarRecordData.m_wars[kWar].subSlots[0] = 0;  // cleared when the battle began
  // While a battle holds its copy, that copy wins: slot 0 reads 2 although the campaign's record
  // says 0.
  menuBattle.hasSavedProgress = true;
  menuBattle.savedProgress[kWar][0] = 2;
  EXPECT_EQ(GetSavedWarItemByte(static_cast<i32>(kWar), 0), 2);
  // A war has item slots 0 to 3. Slot 4 and war -1 lie outside the tables and read as 0.
  EXPECT_EQ(GetSavedWarItemByte(static_cast<i32>(kWar), 4), 0);
  EXPECT_EQ(GetSavedWarItemByte(-1, 0), 0);
  CWarItemsPage* page = MakePage(CWarItemsPage::kModeField);
  OpenPage(page);
  EXPECT_EQ(page->rows[0]->known, 1u);
  EXPECT_EQ(page->rows[1]->known, 0u);
  // Without a battle the campaign's record is read.
  withBattle = false;
  EXPECT_EQ(GetSavedWarItemByte(static_cast<i32>(kWar), 0), 0);
  EXPECT_EQ(GetFieldWarItemByte(static_cast<i32>(kWar), 0), 0);
}

TEST_F(WarItemsTest, ModesCloseByTheirButtons) {
  LoadWar({1, 2, 3, 4});
  CWarItemsPage* field = MakePage(CWarItemsPage::kModeField);
  OpenPage(field);
  (void)Tap(field, kDecide);
  EXPECT_TRUE(field->IsOpen());
  (void)Tap(field, kCancel);
  // The list holds the cancel sound alone, which also shows that the ignored Decide made no sound.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2}));
  EXPECT_EQ(RunToClose(field), 2u);

  CWarItemsPage* guide = MakePage(CWarItemsPage::kModeGuide);
  OpenPage(guide);
  (void)Tap(guide, kCancel);
  EXPECT_TRUE(guide->IsOpen());
  (void)Tap(guide, kDecide);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{1}));
  EXPECT_EQ(RunToClose(guide), 1u);

  // The result screen has no choice to make: either button closes it with the decide sound, yet
  // the result is 2.
  for (const u32 bits : {kCancel, 1u}) {
    CWarItemsPage* result = MakePage(CWarItemsPage::kModeResult);
    OpenPage(result);
    EXPECT_EQ(result->captionMessage, 5u);
    EXPECT_EQ(result->iconGroup, -1);
    (void)Tap(result, bits);
    EXPECT_EQ(sound.Take(), (std::vector<u32>{1}));
    EXPECT_EQ(RunToClose(result), 2u);
  }
}

TEST_F(WarItemsTest, ANegativeWarGivesNoRowsAndNoTitle) {
  LoadWar({1, 2, 3, 4});
  // Built by hand because MakePage passes a valid war. The war data is loaded all the same, so the
  // empty rows follow from the negative index.
  auto* page = static_cast<CWarItemsPage*>(Own(CreateWarItemsPage(&mainHeap)));
  page->Setup(-1, CWarItemsPage::kModeField, 0);
  OpenPage(page);
  for (CWarItemRow* row : page->rows) EXPECT_TRUE(row->IsHidden());
  EXPECT_EQ(page->plate->index, -1);
  page->plate->Step(1.0f);
  const auto quads = Drawn([&] { page->plate->Render(7); });
  EXPECT_FALSE(PartsOfSprite(quads, 86).empty());
  // Every captured quad must be part of the bar's sprite; a title would add others and make the
  // counts differ.
  EXPECT_EQ(quads.size(), PartsOfSprite(quads, 86).size()) << "the bar alone";
}

TEST_F(WarItemsTest, NewMarkShowsAtOnceAndTheKnownFlagFollows) {
  LoadWar({1, 2, 3, 4});
  CWarItemRow* row = Own(CreateWarItemRow(&mainHeap));
  // The last two arguments are known and obtained: this item has been obtained but is not yet
  // known.
  row->SetItem(CWarItemRow::kResultScreen, 5, 0, 1);
  EXPECT_TRUE(row->IsOpening());
  EXPECT_FALSE(row->IsMarkShown());
  row->StartNewMark();
  EXPECT_EQ(sound.Take(), (std::vector<u32>{18}));
  // The mark is visible as soon as it is started, while the known flag is still 0 and waits for
  // the countdown.
  EXPECT_TRUE(row->IsMarkShown());
  int frames = 0;
  // The limit ends the loop if the flag is never set.
  while (row->known == 0 && frames < 200) {
    row->Step(1.0f);
    ++frames;
  }
  // 9 frames of opening, then 60 of the countdown.
  EXPECT_EQ(row->known, 1u);
  // The opening's ninth frame is also the first of the countdown: 9 + 60 - 1 = 68.
  EXPECT_EQ(frames, 8 + 60);
  EXPECT_TRUE(row->IsMarkShown());
  // Item-page rows show the mark only for a known item.
  CWarItemRow* plain = Own(CreateWarItemRow(&mainHeap));
  plain->SetItem(CWarItemRow::kItemPages, 5, 0, 0);
  plain->StartNewMark();
  EXPECT_FALSE(plain->IsMarkShown());
}

TEST_F(WarItemsTest, RowsDrawOnlyForItemIds) {
  LoadWar({1, 2, 3, 4});
  CWarItemRow* row = Own(CreateWarItemRow(&mainHeap));
  row->SetItem(CWarItemRow::kItemPages, 170, 1, 1);
  // Twelve steps go past the nine frames of opening, so an empty drawing is due to the id and not
  // to a row still on its way in.
  for (int i = 0; i < 12; ++i) row->Step(1.0f);
  EXPECT_TRUE(Drawn([&] { row->Render(7); }).empty());
  // The same row is used again, which shows that an id without an item leaves nothing behind that
  // blocks the next one.
  row->SetItem(CWarItemRow::kItemPages, 7, 1, 1);
  for (int i = 0; i < 12; ++i) row->Step(1.0f);
  const auto quads = Drawn([&] { row->Render(7); });
  EXPECT_FALSE(PartsOfSprite(quads, 63).empty());
  EXPECT_FALSE(SpritesOf(quads, 43).empty());
  EXPECT_FALSE(SpritesOf(quads, 42).empty());
}

class StageOverviewTest : public FieldMenuTest {
 protected:
  CStageOverviewPage* Make() {
    // A new panel for each page; earlier ones stay owned until teardown, and mapPanel points to
    // the newest.
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
    return static_cast<CStageOverviewPage*>(Own(CreateStageOverviewPage(&mainHeap)));
  }
  // Sets what the overview asks of an officer, byte 0 and bit 3 of byte 6. Only z varies, as it
  // decides the order of the labels.
  SMenuOfficer& PutOverviewOfficer(u32 n, f32 z) {
    SMenuOfficer& o = menuBattle.PutOfficer(n, 0, 1000, z);
    o.flagBytes[0] = 1;
    o.flagBytes[6] = 8;
    return o;
  }
  CMenuMapPanel* mapPanel = nullptr;
};

TEST_F(StageOverviewTest, CampAndFieldReadTheirItemFlags) {
  LoadWar({10, 20, 200, 40});
  g_WarRecordData.m_wars[kWar].subSlots[0] = 1;  // obtained before this field
  g_WarRecordData.m_wars[kWar].subSlots[1] = 0;
  menuBattle.fieldProgress[kWar][1] = 1;  // picked up in this field
  struct SCase {
    u32 flowState;
    std::vector<u32> known, obtained;
  };
  // State 40 shows the saved record as obtained and nothing as known. State 41 shows the saved
  // record as known and this field's progress as obtained.
  const SCase cases[] = {
      {40, {0, 0}, {1, 0}},
      {41, {1, 0}, {0, 1}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.flowState);
    // Set before the page is made and set up, since the flow state chooses where the flags come
    // from.
    frame.flowStateId = c.flowState;
    CStageOverviewPage* page = Make();
    ASSERT_NE(page, nullptr);
    page->Setup(0, static_cast<i32>(kWar), mapPanel);
    OpenPage(page);
    EXPECT_EQ(page->captionMessage, 49u);
    EXPECT_EQ(page->iconGroup, 1);
    EXPECT_EQ((std::vector<u32>{page->rows[0]->known, page->rows[1]->known}), c.known);
    EXPECT_EQ((std::vector<u32>{page->rows[0]->obtained, page->rows[1]->obtained}), c.obtained);
    // Rows keep their slots: slot 2 has no item, slot 3 sits in its own place.
    EXPECT_TRUE(page->rows[2]->IsHidden());
    EXPECT_EQ(page->rows[3]->itemId, 40);
    // The top follows the slot: 336 + 3 * 144 = 768. The item list closes such gaps, this page
    // keeps them.
    EXPECT_EQ(page->rows[3]->rect[1], 336.0f + 3 * 144.0f);
    EXPECT_EQ(page->plate->rect[0], 108.0f);
    EXPECT_EQ(mapPanel->layout, 1);
  }
}

TEST_F(StageOverviewTest, FlaggedOfficersAreLabelledAndCancelClosesTheMap) {
  LoadWar({10, 20, 30, 40});
  PutOverviewOfficer(2, 9000);
  PutOverviewOfficer(5, 3000);
  PutOverviewOfficer(6, 4000).flagBytes[1] = 0x10;  // excluded by byte 1 bit 4
  PutOverviewOfficer(7, 4000).flagBytes[8] = 0x01;  // excluded by byte 8 bit 0
  PutOverviewOfficer(8, 4000).flagBytes[6] = 0;     // not flagged for the overview
  CStageOverviewPage* page = Make();
  page->Setup(0, static_cast<i32>(kWar), mapPanel);
  // Setup alone fills the labels; the page has not been opened yet.
  ASSERT_EQ(page->labels->count, 2u);
  EXPECT_EQ(page->labels->slots[0].id, 5u);  // sorted by y
  EXPECT_EQ(page->labels->slots[1].id, 2u);
  EXPECT_EQ(page->labels->rect[0], 966.0f);
  OpenPage(page);
  // Drops the updates made during opening, so what is found next comes from this one step: an open
  // page keeps the map updated.
  map.updates.clear();
  page->Step(1.0f);
  EXPECT_FALSE(map.updates.empty());
  (void)Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2}));
  EXPECT_TRUE(mapPanel->IsClosing());
  EXPECT_EQ(RunToClose(page), 2u);
}

TEST_F(StageOverviewTest, MoreThanEightOfficersKeepTheFirstEight) {
  LoadWar({10, 20, 30, 40});
  // z falls as the number rises: officer 0 stands at 20000, officer 7 at 13000, officer 19 at
  // 1000.
  for (u32 n = 0; n < 20; ++n) PutOverviewOfficer(n, 1000.0f * static_cast<f32>(20 - n));
  CStageOverviewPage* page = Make();
  page->Setup(0, static_cast<i32>(kWar), mapPanel);
  ASSERT_EQ(page->labels->count, 8u);
  // The first eight by number, 0 to 7, are kept and only then sorted by z, so 7 leads and 0 is
  // last. Sorting first would have kept 19 to 12.
  EXPECT_EQ(page->labels->slots[0].id, 7u);
  EXPECT_EQ(page->labels->slots[7].id, 0u);
}

TEST_F(StageOverviewTest, WithoutTheEventSystemTheLabelsStayEmpty) {
  LoadWar({10, 20, 30, 40});
  PutOverviewOfficer(2, 9000);
  // Officer 2 would qualify for a label, so the empty list is due to the event system alone; the
  // item rows and the map work without it.
  menuBattle.eventSystem = false;
  CStageOverviewPage* page = Make();
  page->Setup(0, static_cast<i32>(kWar), mapPanel);
  EXPECT_EQ(page->labels->count, 0u);
  OpenPage(page);
  EXPECT_EQ(page->rows[0]->itemId, 10);
  EXPECT_EQ(mapPanel->layout, 1);
  withBattle = false;
  // Setup also has to cope with a null battle.
  page->Setup(0, static_cast<i32>(kWar), mapPanel);
  EXPECT_EQ(page->labels->count, 0u);
}

}  // namespace
}  // namespace talv::testing
