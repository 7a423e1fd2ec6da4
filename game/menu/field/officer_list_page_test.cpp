/*
 * Drives the officer page against a fake battle whose records the tests fill in directly. Most
 * tests place officers, open a page on a map panel and row list owned by the fixture, step it, and
 * compare the public fields of the parts with hand-worked values. The life, portrait and variant
 * rules are also checked without a page, through the detail part alone. Officers must be placed
 * before the page opens, since the row tables are collected at that moment.
 */
#include "game/menu/field/officer_list_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menu/field/field_test_support.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"

namespace talv::testing {
namespace {

class OfficerListTest : public FieldMenuTest {
 protected:
  void SetUp() override {
    FieldMenuTest::SetUp();
    // A failed ASSERT returns only from the function it stands in, so a failure in the base SetUp
    // has to be checked for here before going on.
    if (HasFatalFailure()) return;
    LoadWar();
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
    rowList = CMenuChoiceList::Create(&mainHeap);
    ASSERT_NE(rowList, nullptr);
    owned.push_back(rowList);
  }
  // An officer in battle on `side` with a troop of the given life.
  SMenuOfficer& PutInBattle(u32 n, i32 side, i32 maxLife = 100, i32 life = 100) {
    // The x position grows by 1000 per officer, so officers stand apart on the map. Bit 0 of the
    // first flag byte marks the record as in use, and the returned reference lets a test change
    // further fields before opening.
    SMenuOfficer& o = menuBattle.PutOfficer(n, side, 1000.0f * static_cast<f32>(n), 500);
    o.flagBytes[0] = 1;
    o.maxLife = maxLife;
    o.life = life;
    return o;
  }
  COfficerListPage* MakeOpen() {
    auto* page = static_cast<COfficerListPage*>(Own(CreateOfficerListPage(&mainHeap)));
    if (!page) return nullptr;
    // Has to precede OpenPage, because opening hands both shared objects to the page's parts.
    page->SetSharedParts(mapPanel, rowList);
    OpenPage(page);
    return page;
  }
  std::vector<u32> ListedOfficers(const COfficerListPart& part, u32 side) const {
    std::vector<u32> out;
    for (u32 i = 0; i < part.rowCount[side]; ++i) out.push_back(part.rows[side][i].officer);
    return out;
  }
  // Reads the names from the shared list, not from the part's tables, so it shows what FillRows
  // really added.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (u32 i = 0; i < rowList->count; ++i) out.push_back(rowList->entries[i]);
    return out;
  }

  CMenuMapPanel* mapPanel = nullptr;
  CMenuChoiceList* rowList = nullptr;
};

TEST_F(OfficerListTest, OnlyOfficersInBattleWithoutExcludedFlagsAreListed) {
  PutInBattle(0, 0);
  // Officers 1 to 4 each carry one excluding bit in a different flag byte, so a check that skips
  // one of those bytes lets an extra officer through.
  PutInBattle(1, 0).flagBytes[1] = 0x08;
  PutInBattle(2, 0).flagBytes[2] = 0x02;
  PutInBattle(3, 0).flagBytes[3] = 0x40;
  PutInBattle(4, 0).flagBytes[8] = 0x01;
  PutInBattle(5, 0).flagBytes[0] = 0;  // not in battle
  PutInBattle(6, 0).rank = 3;          // high rank without a tag bit
  SMenuOfficer& tagged = PutInBattle(7, 0);
  tagged.rank = 4;
  tagged.tagged = 1;
  // Rank 2 is the highest rank listed without a tag, next to the untagged rank 3 of officer 6 that
  // is refused.
  PutInBattle(8, 0).rank = 2;
  PutInBattle(9, 2);  // a side without a tab
  COfficerListPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(ListedOfficers(*page->listPart, 0), (std::vector<u32>{0, 7, 8}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"officer0", "officer7", "officer8"}));
  EXPECT_EQ(page->captionMessage, 48u);
  EXPECT_EQ(page->iconGroup, 12);
  EXPECT_EQ(mapPanel->layout, 0);
  EXPECT_EQ(mapPanel->rect[0], 1014.0f);
  EXPECT_EQ(rowList->rect[2], 924.0f);
}

TEST_F(OfficerListTest, TabsFollowTheSidesAndSwitchingRefillsTheRows) {
  // Bit 0 is the in-use flag and 0x02 the first player's; the enemy below uses 0x04 for the second
  // player.
  PutInBattle(3, 0).flagBytes[0] = 1 | 0x02;  // the first player's
  PutInBattle(4, 0);
  {
    COfficerListPage* page = MakeOpen();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->listPart->tabs, 1u);
    EXPECT_EQ(page->listPart->dialog.cycling, 0u);  // no arrows
    EXPECT_EQ(page->listPart->rows[0][0].kind, COfficerListPart::kFirstPlayer);
    EXPECT_EQ(rowList->valueB[0], COfficerListPart::kOtherSideType);
    EXPECT_EQ(std::string(page->listPart->dialog.label), "side0");
  }
  SMenuOfficer& enemy = PutInBattle(10, 1);
  enemy.type = 77;
  enemy.flagBytes[0] = 1 | 0x04;
  // A second page is opened on the same shared list, as the tabs are counted during opening and
  // the first page cannot notice the new enemy.
  COfficerListPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->listPart->tabs, 2u);
  EXPECT_EQ(page->listPart->dialog.cycling, 1u);
  EXPECT_EQ(page->listPart->selected, 3);
  // Repeats by hand what the list part does after a tab change, without needing pad input for the
  // dialog.
  page->listPart->dialog.index = 1;
  page->listPart->FillRows(1);
  page->listPart->SyncSelection();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"officer10"}));
  EXPECT_EQ(rowList->valueA[0], COfficerListPart::kSecondPlayer);
  EXPECT_EQ(rowList->valueB[0], 77u);
  EXPECT_EQ(page->listPart->selected, 10);
  // One step is needed for UpdateMain to pass the new selection on to the detail part.
  page->Step(1.0f);
  EXPECT_EQ(page->detailPart->officer, 10);
  EXPECT_EQ(page->detailPart->showDetails, 1u);
}

TEST_F(OfficerListTest, LifeStatesOfTroopsAndCharacters) {
  struct SCase {
    const char* what;
    bool chara;
    i32 maxLife, life;
    i32 shownMax, shown;
    u32 state;
  };
  // Characters show tenths, so 490 of 1000 becomes 49 of 100. The 50 % row sits right on the
  // limit: 500 * 2 is not below 1000, so the state is full.
  const SCase cases[] = {
      {"character at 24 %", true, 1000, 240, 100, 24, COfficerDetailPart::kLifeLow},
      {"character at 49 %", true, 1000, 490, 100, 49, COfficerDetailPart::kLifeHalf},
      {"character at 50 %", true, 1000, 500, 100, 50, COfficerDetailPart::kLifeFull},
      {"troop at 24 %", false, 100, 24, 100, 24, COfficerDetailPart::kLifeLow},
      {"troop at 49 %", false, 100, 49, 100, 49, COfficerDetailPart::kLifeHalf},
      {"troop without life", false, 0, 0, 0, 0, COfficerDetailPart::kLifeLow},
  };
  COfficerDetailPart* detail = Own(CreateMenuObject<COfficerDetailPart>(&mainHeap));
  ASSERT_NE(detail, nullptr);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SMenuOfficer& o = PutInBattle(0, 0, c.maxLife, c.life);
    if (c.chara) {
      // Both the flag and charaLife are set because SetOfficer needs the two together to treat the
      // life as a character's.
      o.troopFlags = u64{1} << 21;
      o.charaLife = 1;
    }
    detail->SetOfficer(0);
    EXPECT_EQ(detail->maxLife, c.shownMax);
    EXPECT_EQ(detail->life, c.shown);
    EXPECT_EQ(detail->lifeState, c.state);
  }
}

TEST_F(OfficerListTest, PortraitsOnlyForLowPersonsAndThreeNamedOnes) {
  // Values on both sides of each limit: 99 and 100 around the general range, 1438 and 1931 just
  // outside the extra persons.
  for (u32 person : {0u, 99u, 1439u, 1929u, 1930u}) EXPECT_TRUE(COfficerDetailPart::HasPortrait(person)) << person;
  for (u32 person : {100u, 1438u, 1931u}) EXPECT_FALSE(COfficerDetailPart::HasPortrait(person)) << person;
  SMenuOfficer o{};
  o.type = 42;
  EXPECT_EQ(COfficerDetailPart::PortraitPerson(o), 42u);
}

TEST_F(OfficerListTest, PortraitVariantIsTheScenarioEntryByteOfTheSide) {
  // Writes n + 3 into twelve entry bytes starting at byte 48 of a 60-byte record, so side 0 reads
  // 3 and side 11 reads 14. A variant of 0 can then only mean that the lookup was refused.
  for (u32 n = 0; n < 12; ++n) File(kScenarioFile)[60 * kScenario + 48 + n] = static_cast<u8>(n + 3);
  LoadEntryData();
  struct Case {
    u32 scenario;
    i32 side;
    u32 variant;
  };
  const Case cases[] = {
      {kScenario, 0, 3},  {kScenario, 1, 4},  {kScenario, 2, 5},  {kScenario, 11, 14},
      {kScenario, 12, 0}, {kScenario, -1, 0}, {kScenarioNone, 0, 0}, {kScenarioNone, 1, 0},
  };
  for (const Case& c : cases) {
    scenario = c.scenario;
    EXPECT_EQ(COfficerDetailPart::PortraitVariant(c.side), c.variant) << c.scenario << " side " << c.side;
  }
}

TEST_F(OfficerListTest, TheDetailDrawsThePersonsPortraitInItsSidesVariant) {
  File(kScenarioFile)[60 * kScenario + 48] = 2;
  File(kScenarioFile)[60 * kScenario + 49] = 4;
  LoadEntryData();
  const SUiSpriteRecord portrait{};
  menuBattle.personPortrait = &portrait;
  struct Case {
    i32 side;
    i32 type;
    std::vector<std::pair<u32, u32>> requests;  // {person, variant}
  };
  const Case cases[] = {
      {0, 42, {{42, 2}}},
      {1, 42, {{42, 4}}},
      {1, 1439, {{1439, 4}}},  // asked as it stands, not as the generic person
      {0, 100, {}},            // no portrait past the low persons
  };
  PutInBattle(0, 0);
  COfficerListPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  for (int i = 0; i < 12; ++i) page->Step(1.0f);
  ASSERT_EQ(page->detailPart->officer, 0);
  for (const Case& c : cases) {
    PutInBattle(1, c.side).type = c.type;
    // Officer 1 is put straight into the detail part, and no step follows before rendering:
    // UpdateMain would see that the list still selects officer 0 and load that one again.
    page->detailPart->SetOfficer(1);
    menuBattle.portraitRequests.clear();
    (void)Drawn([&] { page->Render(7); });
    EXPECT_EQ(menuBattle.portraitRequests, c.requests) << "side " << c.side << " type " << c.type;
  }
}

TEST_F(OfficerListTest, CancelClosesEverythingAndEndsWithTwo) {
  PutInBattle(0, 0);
  PutInBattle(1, 1);
  OpenMenuOverlays();
  COfficerListPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  page->Step(1.0f);
  (void)Tap(page, kCancel);
  // Exactly one sound is expected, although both the page and its list part have code that answers
  // cancel.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2}));
  EXPECT_TRUE(OverlaysClosing()) << "the side panel and the caption bar";
  EXPECT_TRUE(page->detailPart->IsClosing());
  EXPECT_TRUE(page->listPart->IsClosing());
  // Either state is accepted, as the list may have finished closing already.
  EXPECT_TRUE(rowList->IsClosing() || rowList->IsHidden());
  EXPECT_TRUE(mapPanel->IsClosing());
  EXPECT_EQ(RunToClose(page), 2u);
  EXPECT_EQ(mapPanel->layout, 2);
}

TEST_F(OfficerListTest, WithoutATextManagerTheListStaysEmpty) {
  PutInBattle(0, 0);
  // Switched off before opening, so officer 0 is present and would qualify but is not collected.
  menuBattle.textManager = false;
  COfficerListPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->listPart->tabs, 0u);
  EXPECT_EQ(page->listPart->rowCount[0], 0u);
  EXPECT_FALSE(page->listPart->HasSelection());
  page->Step(1.0f);
  // Drawing and cancelling are exercised as well, to show that a page with zero tabs still renders
  // and ends with result 2.
  EXPECT_EQ(page->detailPart->showDetails, 0u);
  (void)Drawn([&] { page->Render(7); });
  (void)Tap(page, kCancel);
  EXPECT_EQ(RunToClose(page), 2u);
}

TEST_F(OfficerListTest, DrawsTheDetailWithItsLineToTheMap) {
  // 20 of 100 is a ratio of 0.2, below the 0.25 limit for the low state.
  PutInBattle(0, 0, 100, 20);
  PutInBattle(1, 1);
  COfficerListPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  for (int i = 0; i < 12; ++i) page->Step(1.0f);
  ASSERT_EQ(page->detailPart->officer, 0);
  EXPECT_EQ(page->detailPart->lifeState, COfficerDetailPart::kLifeLow);
  const std::vector<S_CAPTURED_QUAD> quads = Drawn([&] { page->Render(7); });
  EXPECT_FALSE(quads.empty());
}

}  // namespace
}  // namespace talv::testing
