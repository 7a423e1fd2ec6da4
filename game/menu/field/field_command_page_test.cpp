/*
 * Tests the page on which a player picks a force's order and target on a ten by ten map grid. The
 * fixture loads a war, puts a leader and a force into the fake battle and makes the map panel;
 * each test then changes that fake state, opens a page and sends it button presses. Results are
 * read back from the page's parts, the fake battle, the recorded sounds and the captured quads.
 * State a page takes up while opening, such as the force's position, the order and the allowed
 * area, has to be set before MakeOpen.
 */
#include "game/menu/field/field_command_page.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "game/menu/field/field_test_support.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/field/stage_info_panel.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"

namespace talv::testing {
namespace {

// Grid: layout 3, (314, 272)-(814, 772), cells of 50; the fake map puts
// world (x, z) at screen (x / 100, z / 100). Player 0 commands force 1.
class FieldCommandTest : public FieldMenuTest {
 protected:
  static constexpr u32 kLeader = 10;
  void SetUp() override {
    FieldMenuTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so without this
    // check the set-up would go on over a half-built fixture.
    if (HasFatalFailure()) return;
    LoadWar();
    // Made before any page: teardown destroys the owned objects in reverse order, so pages that
    // point to the panel go first.
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
    map.iconFlags = ~0u;  // every coarse cell belongs to the map
    menuBattle.forcePresent[1] = true;
    menuBattle.forces[1] = SMenuForce{0, static_cast<i32>(kLeader), {12000.0f, 7000.0f}};
    SMenuOfficer& leader = menuBattle.PutOfficer(kLeader, 0, 12000.0f, 7000.0f);
    // These two values come back in the voice request of a decided order: group 7 as it is, pitch
    // -20 as -0.2.
    leader.voiceGroup = 7;
    leader.voicePitch = -20;
  }
  CFieldCommandPage* MakeOpen() {
    auto* page = static_cast<CFieldCommandPage*>(Own(CreateFieldCommandPage(&mainHeap)));
    // ASSERT macros cannot be used in a function that returns a value, so a null is passed on for
    // the test to assert.
    if (!page) return nullptr;
    // The panel has to be there before the page opens, because opening switches its layout.
    page->SetMapPanel(mapPanel);
    OpenPage(page);
    return page;
  }
  // An eligible officer standing in 1-based cell (column, row).
  SMenuOfficer& PutInCell(u32 n, i32 side, i32 column, i32 row) {
    // The centre of the cell in screen units, scaled up to world units. Cell (3, 2) gives x = (314
    // + 100 + 25) * 100 = 43900 and z = (272 + 50 + 25) * 100 = 34700.
    const f32 x = (314.0f + 50.0f * static_cast<f32>(column - 1) + 25.0f) * 100.0f;
    const f32 z = (272.0f + 50.0f * static_cast<f32>(row - 1) + 25.0f) * 100.0f;
    SMenuOfficer& o = menuBattle.PutOfficer(n, side, x, z);
    o.flagBytes[0] = 1;
    o.leaderTroopOnField = 1;
    o.stagePointLevel = 2;
    o.position[0] = x;
    o.position[1] = z;
    return o;
  }
  // Steps one frame with the bits reported as a repeat instead of a fresh press, to show what a
  // held button may not do. The release keeps the input out of later frames.
  u32 Hold(CMenuObject* object, u32 bits) {
    input.Repeat(0, bits);
    const u32 r = object->Step(1.0f);
    input.Release();
    return r;
  }
  // Compares in 1-based cells; the cursor itself holds a screen position, which the page's own
  // conversion turns into a column and row.
  static void ExpectCell(const CFieldCommandPage& page, i32 column, i32 row) {
    EXPECT_EQ(page.ColumnAt(page.cursor[0]), column);
    EXPECT_EQ(page.RowAt(page.cursor[1]), row);
  }

  CMenuMapPanel* mapPanel = nullptr;
};

TEST_F(FieldCommandTest, CursorStartsOnTheForceAndWrapsOnlyOnAPress) {
  menuBattle.forces[1].position[1] = 0.0f;  // top row
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->orderBox->slot, 1u);
  ExpectCell(*page, 3, 1);
  // A held button stops at the edge without a sound; the tap below wraps from row 1 to row 10.
  Hold(page, kUiButtonUp);
  ExpectCell(*page, 3, 1);
  EXPECT_TRUE(sound.Take().empty());
  Tap(page, kUiButtonUp);
  ExpectCell(*page, 3, 10);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  // The map's route-table build is stopped every frame.
  const u32 stops = menuBattle.routeBuildStops;
  // Three steps must add exactly three stops; the count is taken relative to the earlier frames
  // spent on opening.
  for (int i = 0; i < 3; ++i) page->Step(1.0f);
  EXPECT_EQ(menuBattle.routeBuildStops, stops + 3);
  EXPECT_EQ(page->mapPanel->layout, CFieldCommandPage::kMapLayout);
  page->OnLast();
  EXPECT_EQ(page->mapPanel->layout, CFieldCommandPage::kClosedMapLayout);
}

TEST_F(FieldCommandTest, DisallowedCellsAreSkippedOrTheCursorReturnsWithSound4) {
  // Allowed: columns 2-5, rows 1-10.
  menuBattle.hasCursorArea = true;
  // First column, first row, then the number of columns and rows: 2 + 4 - 1 = 5 is the last
  // column, 1 + 10 - 1 = 10 the last row.
  const u8 area[4] = {2, 1, 4, 10};
  std::memcpy(menuBattle.cursorArea, area, sizeof area);
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  ExpectCell(*page, 3, 2);
  Tap(page, kUiButtonLeft);
  ExpectCell(*page, 2, 2);
  Tap(page, kUiButtonLeft);  // column 1 is out; the wrap reaches 5
  ExpectCell(*page, 5, 2);
  sound.Take();
  // The force stands outside the area: no step along its row reaches an
  // allowed cell, so the cursor goes back to the force.
  const u8 single[4] = {5, 5, 2, 2};
  // This record allows columns 5-6 and rows 5-6, so nothing in the force's row 2 qualifies.
  // Running OnOpen again makes the open page take up the new record and puts the cursor back on
  // the force.
  std::memcpy(menuBattle.cursorArea, single, sizeof single);
  page->OnOpen();
  sound.Take();
  Tap(page, kUiButtonRight);
  ExpectCell(*page, 3, 2);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
}

TEST_F(FieldCommandTest, AnAreaRecordIsCutToTheGrid) {
  struct SCase {
    u8 record[4], area[4];
  };
  // The grid holds columns and rows 1 to 10. A start of 8 with 255 columns keeps 8-10, so 3; a
  // start of 0 with 4 columns covers 0-3, of which 1-3 remain; a start of 12 is held at 11 with no
  // columns left, an empty area.
  const SCase cases[] = {
      {{2, 1, 4, 10}, {2, 1, 4, 10}},
      {{8, 2, 255, 255}, {8, 2, 3, 9}},
      {{0, 0, 4, 4}, {1, 1, 3, 3}},
      {{12, 3, 2, 2}, {11, 3, 0, 2}},
  };
  menuBattle.hasCursorArea = true;
  for (const SCase& c : cases) {
    std::memcpy(menuBattle.cursorArea, c.record, sizeof c.record);
    CFieldCommandPage* page = MakeOpen();
    ASSERT_NE(page, nullptr);
    // Vectors compare the bytes, where plain arrays would compare addresses. The int makes the
    // failure message print a number and not a character.
    EXPECT_EQ(std::vector<u8>(page->area, page->area + 4), std::vector<u8>(c.area, c.area + 4)) << int{c.record[0]};
  }
}

TEST_F(FieldCommandTest, OrderToggleAndSlotSwitch) {
  struct SCase {
    u32 from, to;
  };
  // Order 1 toggles to 0, while 0 and 4 both toggle to 1.
  for (const SCase c : {SCase{4, 1}, SCase{1, 0}, SCase{0, 1}}) {
    menuBattle.forces[1].order = c.from;
    // A leader already on the move and a cleared route word show that the toggle itself ends the
    // move and sets bit 2 of the word.
    menuBattle.moveMode[kLeader] = 3;
    map.routeWord = 0;
    CFieldCommandPage* page = MakeOpen();
    ASSERT_NE(page, nullptr);
    Tap(page, CForceOrderPart::kToggleButton);
    EXPECT_EQ(menuBattle.forces[1].order, c.to) << c.from;
    EXPECT_EQ(menuBattle.moveMode[kLeader], 0u);
    EXPECT_TRUE(menuBattle.updateFlag[kLeader]);
    EXPECT_EQ(map.routeWord & 4u, 4u);
  }
  CFieldCommandPage* page = MakeOpen();
  Tap(page, CForceOrderPart::kSwitchButton);
  EXPECT_EQ(page->orderBox->slot, 0u);
}

TEST_F(FieldCommandTest, DecideInOrderOneSetsTheTargetCellAndMoveGoal) {
  menuBattle.forces[1].order = 1;
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  // Target cells are stored 0-based, so the cursor's cell (3, 2) arrives as (2, 1).
  EXPECT_EQ(menuBattle.targetCell[1][0], 2);
  EXPECT_EQ(menuBattle.targetCell[1][1], 1);
  EXPECT_EQ(menuBattle.moveMode[kLeader], 3u);
  // 0 goes with a target cell; choosing an officer as the target stores 1 here.
  EXPECT_EQ(menuBattle.secondMoveWord[kLeader], 0u);
  EXPECT_TRUE(menuBattle.routeDirty[kLeader]);
  ASSERT_EQ(menuBattle.voices.size(), 1u);
}

TEST_F(FieldCommandTest, OfficersInTheCellAreChosenInSelectMode) {
  // Officer 40 of side 1 goes to list 0 and officer 41 of side 0 to list 1. With officers in the
  // cell, Decide enters select mode first instead of giving the order at once.
  PutInCell(40, 1, 3, 2);
  PutInCell(41, 0, 3, 2);
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->lists[0]->count, 1u);
  EXPECT_EQ(page->lists[1]->count, 1u);
  Tap(page, kDecide);
  ASSERT_EQ(page->selectMode, 1u);
  // Cancel only leaves select mode.
  EXPECT_EQ(Tap(page, kCancel), 0u);
  EXPECT_EQ(page->selectMode, 0u);
  EXPECT_TRUE(page->IsOpen());
  Tap(page, kDecide);
  Tap(page, kUiButtonRight);  // to list 1, the side-0 officer
  // A voice that is already playing must not hold back the new order's line; one request is still
  // recorded below.
  menuBattle.voicePlaying = true;
  Tap(page, kDecide);
  EXPECT_EQ(page->selectMode, 0u);
  EXPECT_EQ(menuBattle.forces[1].order, 3u);
  // An officer target replaces the cell target: the cell becomes -1, the move goal is zeroed and
  // the order turns to 3.
  EXPECT_EQ(menuBattle.targetCell[1][0], -1);
  EXPECT_EQ(menuBattle.officers[kLeader].view.targetOfficer, 41u);
  EXPECT_EQ(menuBattle.moveMode[kLeader], 3u);
  EXPECT_EQ(menuBattle.secondMoveWord[kLeader], 1u);
  EXPECT_EQ(menuBattle.officers[kLeader].view.moveGoal[0], 0.0f);
  ASSERT_EQ(menuBattle.voices.size(), 1u);
  EXPECT_EQ(menuBattle.voices[0].group, 7u);
  EXPECT_EQ(menuBattle.voices[0].index, 26u);
  EXPECT_EQ(menuBattle.voices[0].variant, 1u);
  EXPECT_FLOAT_EQ(menuBattle.voices[0].pitch, -0.2f);
}

TEST_F(FieldCommandTest, OnlySideZeroOfficersTakeTheFirstColumn) {
  PutInCell(41, 0, 3, 2);
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->lists[0]->count, 0u);
  EXPECT_EQ(page->lists[1]->count, 1u);
  EXPECT_EQ(page->activeList, 1u);
  // With list 0 empty, list 1 moves to the first column's left edge and becomes the active list,
  // so Decide and the row keys have rows to work on.
  EXPECT_EQ(page->lists[1]->rowRects[0][0], 978.0f);
}

TEST_F(FieldCommandTest, FortCellsNeedAnEligibleOfficerAndAnOpenOrder) {
  // Route cells are keyed 0-based: key (4, 4) is grid cell (5, 5). The last two values are 1, 1
  // for a fort and 0, 0 for a cell that cannot be walked.
  menuBattle.routeCells[{4, 4}] = SMenuRouteCell{5, 5, 1, 1};
  menuBattle.routeCells[{5, 5}] = SMenuRouteCell{6, 6, 0, 0};
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->IsCellTargetable(6, 6));  // not walkable
  EXPECT_FALSE(page->IsCellTargetable(5, 5));
  // Added after the page opened, so the answer must come from the officers as they stand at the
  // time of the call.
  PutInCell(40, 1, 5, 5);
  EXPECT_TRUE(page->IsCellTargetable(5, 5));
  page->orderBox->order = 1;
  EXPECT_FALSE(page->IsCellTargetable(5, 5));
}

TEST_F(FieldCommandTest, TheGridShadesEveryCellThatCannotBeTargeted) {
  // Fort cells: (2, 2) and (3, 2) share an officer standing on their edge,
  // (5, 5) holds an officer out of the fight, (7, 7) one of each, (9, 9)
  // and (9, 10) none; (6, 6) cannot be walked.
  for (const auto& [x, z] : {std::pair{1, 1}, {2, 1}, {4, 4}, {6, 6}, {8, 8}, {8, 9}})
    menuBattle.routeCells[{x, z}] = SMenuRouteCell{x + 1, z + 1, 1, 1};
  menuBattle.routeCells[{5, 5}] = SMenuRouteCell{6, 6, 0, 0};
  SMenuOfficer& onEdge = PutInCell(40, 1, 2, 2);
  // Screen x 414 is the border between column 2 (364-414) and column 3 (414-464); an officer on it
  // counts for both cells.
  onEdge.positions[0][0] = (314.0f + 50.0f * 2) * 100.0f;
  PutInCell(41, 0, 5, 5).flagBytes[0] = 0;
  // One officer out of the fight does not close the fort as long as another one there is eligible.
  PutInCell(42, 0, 7, 7).flagBytes[0] = 0;
  PutInCell(43, 1, 7, 7);
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  using Cells = std::set<std::pair<i32, i32>>;
  // The cells under the shade's rectangles (a column's run of shaded
  // cells is one rectangle), and how many rectangles.
  const auto shaded = [&](std::size_t* rects) {
    Cells cells;
    *rects = 0;
    for (const S_CAPTURED_QUAD& q : Drawn([&] { page->Render(7); })) {
      // The shade is picked out by its exact cell width and its black colour, whatever the alpha.
      if (q.Width() != 50.0f || (q.Colour() & 0xFFFFFFu) != 0) continue;
      ++*rects;
      // Walks down the rectangle one cell at a time. A run from 672 to 772 gives y = 672 and 722,
      // rows 9 and 10; the slack of 1 keeps rounding from adding a row below.
      for (f32 y = q.Top(); y < q.Bottom() - 1.0f; y += 50.0f) cells.insert({page->ColumnAt(q.Left()), page->RowAt(y)});
    }
    return cells;
  };
  const auto untargetable = [&] {
    Cells cells;
    for (i32 c = 1; c <= 10; ++c)
      for (i32 r = 1; r <= 10; ++r)
        if (!page->IsCellTargetable(c, r)) cells.insert({c, r});
    return cells;
  };
  std::size_t rects = 0;
  const Cells expected = {{5, 5}, {6, 6}, {9, 9}, {9, 10}};
  // The drawn shade and IsCellTargetable are held against the same set, so neither can change
  // without the other.
  EXPECT_EQ(untargetable(), expected);
  EXPECT_EQ(shaded(&rects), expected);
  // (5, 5), (6, 6) and the run (9, 9)-(9, 10) make three rectangles for four cells.
  EXPECT_EQ(rects, 3u);
  // Orders 1 and 2 close every fort.
  page->orderBox->order = 1;
  const Cells closed = {{2, 2}, {3, 2}, {5, 5}, {6, 6}, {7, 7}, {9, 9}, {9, 10}};
  EXPECT_EQ(untargetable(), closed);
  EXPECT_EQ(shaded(&rects), closed);
  // Runs join only down a column: (2, 2) and (3, 2) touch but stay two rectangles, so seven cells
  // give six.
  EXPECT_EQ(rects, 6u);
}

TEST_F(FieldCommandTest, CellsOutsideTheCurrentMapAreNotTargetable) {
  map.iconFlags = ~(1u << 4);  // coarse column 4 (grid column 5) lies off the map
  menuBattle.forces[1].order = 1;
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsCellTargetable(4, 3));
  EXPECT_FALSE(page->IsCellTargetable(5, 3));
  // Decide on such a cell changes nothing.
  Tap(page, kUiButtonRight);
  // The cursor may stand on a cell that cannot be targeted, unlike a cell outside the allowed
  // area, which it skips.
  Tap(page, kUiButtonRight);
  ExpectCell(*page, 5, 2);
  sound.Take();
  const i32 before = menuBattle.targetCell[1][0];
  Tap(page, kDecide);
  EXPECT_EQ(menuBattle.targetCell[1][0], before);
  EXPECT_EQ(menuBattle.moveMode[kLeader], 0u);
  // Not even the refusal sound is played.
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(FieldCommandTest, TheCursorGlowsOnlyWhileItMayMove) {
  PutInCell(40, 1, 3, 2);
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(g_BlinkPulse.running, 1u);
  // Two quads are the cursor and its glow; in select mode the cursor stays without the glow, since
  // the direction buttons then move through the lists.
  EXPECT_EQ(SpritesOf(Drawn([&] { page->Render(7); }), CFieldCommandPage::kCursorSprite).size(), 2u);
  Tap(page, kDecide);
  ASSERT_EQ(page->selectMode, 1u);
  EXPECT_EQ(SpritesOf(Drawn([&] { page->Render(7); }), CFieldCommandPage::kCursorSprite).size(), 1u);
}

TEST_F(FieldCommandTest, TheOrderBoxShowsTheOrdersIcon) {
  struct SCase {
    u32 order, icon;
  };
  // Order 4 shares the icon of order 0. The loop below also checks that the other two icons are
  // absent.
  for (const SCase c : {SCase{0, 167}, SCase{1, 168}, SCase{2, 169}, SCase{4, 167}}) {
    menuBattle.forces[1].order = c.order;
    CFieldCommandPage* page = MakeOpen();
    ASSERT_NE(page, nullptr);
    const auto quads = Drawn([&] { page->orderBox->Render(7); });
    for (u32 icon : {167u, 168u, 169u})
      EXPECT_EQ(SpritesOf(quads, icon).size(), icon == c.icon ? 1u : 0u) << c.order << " " << icon;
    EXPECT_FALSE(PartsOfSprite(quads, 62).empty()) << "the outer frame";
  }
}

TEST_F(FieldCommandTest, ASidePanelOpensForMoreThanThreeOfficersAndFollowsTheRow) {
  for (u32 n = 40; n < 44; ++n) PutInCell(n, 1, 3, 2);
  PutInCell(50, 0, 3, 2);
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->lists[0]->count, 4u);
  EXPECT_FALSE(page->sidePanels[0]->IsHidden());
  EXPECT_TRUE(page->sidePanels[1]->IsHidden());  // one row fits
  EXPECT_FLOAT_EQ(page->sidePanels[0]->origin[0], 1238.0f);
  EXPECT_FLOAT_EQ(page->sidePanels[0]->origin[1], 564.0f);
  // Select mode is needed first, as otherwise Down would move the map cursor.
  Tap(page, kDecide);
  for (int i = 0; i < 3; ++i) Tap(page, kUiButtonDown);
  EXPECT_EQ(page->lists[0]->selected, 3);
  EXPECT_EQ(page->sidePanels[0]->position, 3);
  // Three rows fit, so selecting row 3 shows rows 1 to 3.
  EXPECT_EQ(page->lists[0]->firstRow, 1u);
}

TEST_F(FieldCommandTest, TheStageInfoPanelComesAndGoesWithThePage) {
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->infoPanel->mapPanel, mapPanel);
  EXPECT_EQ(page->infoPanel->labelsWanted, 0u);
  EXPECT_FALSE(page->infoPanel->IsHidden());
  EXPECT_EQ(mapPanel->layout, CFieldCommandPage::kMapLayout);
  Tap(page, kCancel);
  EXPECT_EQ(RunToClose(page), 2u);
  // The panel runs its own closing, which may end before or after the page's, so both states are
  // accepted.
  EXPECT_TRUE(page->infoPanel->IsHidden() || page->infoPanel->IsClosing());
  EXPECT_EQ(g_BlinkPulse.running, 0u);
}

TEST_F(FieldCommandTest, CancelClosesWithTwo) {
  // The overlays are globals that are not there by default; they have to be open for their closing
  // to be seen.
  OpenMenuOverlays();
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  Tap(page, kCancel);
  EXPECT_TRUE(OverlaysClosing()) << "the side panel and the caption bar";
  EXPECT_EQ(RunToClose(page), 2u);
}

TEST_F(FieldCommandTest, AListLeftWithoutOfficersKeepsItsRowsUntilItIsHidden) {
  PutInCell(40, 1, 3, 2);
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->lists[0]->count, 1u);
  Tap(page, kUiButtonRight);  // cell (4, 2) is empty
  ExpectCell(*page, 4, 2);
  EXPECT_EQ(page->listShown[0], 0u);
  EXPECT_TRUE(page->lists[0]->IsClosing());
  EXPECT_EQ(page->lists[0]->count, 1u) << "the rows slide out with the list";
  // The limit turns a list that never hides into a failed assertion instead of an endless loop.
  for (int i = 0; i < 12 && !page->lists[0]->IsHidden(); ++i) page->Step(1.0f);
  ASSERT_TRUE(page->lists[0]->IsHidden());
  page->Step(1.0f);
  EXPECT_EQ(page->lists[0]->count, 0u);
  // Decide on the empty cell does not start select mode with the old rows.
  Tap(page, kUiButtonLeft);
  // Going back to (3, 2) fills the list again, and leaving it starts the slide-out with its old
  // row still counted. Decide therefore must not go by the row count alone.
  Tap(page, kUiButtonRight);
  Tap(page, kDecide);
  EXPECT_EQ(page->selectMode, 0u);
}

// The field's flag word bit 3: player 0 takes its slot from the entry the
// current-player word names, any other player has none (and commands 0).
TEST_F(FieldCommandTest, TheFieldFlagWordMakesThePlayerWordPickTheSlot) {
  menuBattle.forcePresent[0] = true;
  // Force 0 gets a leader of its own, because the page opens on slot 0 in this test.
  menuBattle.forces[0] = SMenuForce{0, 11, {5000.0f, 5000.0f}};
  (void)menuBattle.PutOfficer(11, 0, 5000.0f, 5000.0f);
  menuBattle.fieldFlags = 8;
  menuBattle.currentPlayer = 1;
  CFieldCommandPage* page = MakeOpen();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->orderBox->slot, 0u);  // player 0 plays slot 1
  menuBattle.currentPlayer = 0;
  // The box takes its slot when the player is set, so SetPlayer follows the change of the word.
  // For player 0 a word of 1 gave slot 0, and a word of 0 gives slot 1.
  page->orderBox->SetPlayer(0);
  EXPECT_EQ(page->orderBox->slot, 1u);
  page->orderBox->SetPlayer(1);  // entry 2: no player
  EXPECT_EQ(page->orderBox->slot, 0u);
}

}  // namespace
}  // namespace talv::testing
