// The mount parts under scripted pads and read back from the 2-D capture:
// the grid cursor's moves over a three-column grid, the cards' equipped tag
// and the detail panel's ability view.
#include <cstring>
#include <vector>

#include "game/menu/camp/parts/mount_parts.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "tools/testing/failing_allocator.h"

namespace mount_parts_test {

using talv::testing::kPartsLayer;
using talv::testing::S_PANEL_PICTURE;

// Not at the screen origin, so a part that ignores its own position fails the rect checks. The tag
// expected at offset (105, 6) lands at (205, 46).
constexpr f32 kAt[2] = {100, 40};
constexpr u32 kTagSprite = 116;

// The fixture owns what Make creates: the pointers gather in objects and ReleaseParts gives them
// back to mainHeap, so a test may make several parts and return early on a failed assertion.
class MountPartsTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // A fatal assertion inside the base SetUp only leaves that function, so the failure has to be
    // checked here before the roster is touched.
    if (HasFatalFailure()) return;
    g_MenuServices = {};
    // Empties the slots a test does not fill, so records left by an earlier test cannot be picked
    // up.
    for (S_SLOT_RECORD& s : g_RosterData.m_slots) s.kind = kSlotKindEmpty;
  }
  // The parts are destroyed before the base class releases its own, and the list is cleared so
  // that no pointer could be destroyed twice.
  void ReleaseParts() override {
    for (CMenuObject* object : objects) CMenuObject::Destroy(&mainHeap, object);
    objects.clear();
    g_MenuServices = {};
    CampPanelTest::ReleaseParts();
  }
  template <class T>
  T* Make() {
    T* object = T::Create(&mainHeap);
    // An ASSERT cannot be used in a function that returns a value, so callers repeat the null
    // check with ASSERT_NE before they use the object.
    EXPECT_NE(object, nullptr);
    if (object) objects.push_back(object);
    return object;
  }
  // Opened for pad 0 with its transition done and the sounds taken.
  template <class T>
  void Settle(T& object) {
    // Released first, so neither of the two steps can act on a button left over from an earlier
    // move.
    input.Release();
    (void)object.Step(9);
    (void)object.Step(1);
    (void)sound.Take();
  }
  // Runs one frame with the bits either freshly pressed or repeating on pad 0, then lets go, so
  // that a following Step(1) sees no input and can show that a result is not handed out twice.
  u32 Step(CMenuObject& object, u32 bits, bool press) {
    if (press) {
      input.Press(0, bits);
    } else {
      input.Repeat(0, bits);
    }
    const u32 result = object.Step(1);
    input.Release();
    return result;
  }
  static S_SLOT_RECORD Mount(u8 kind, std::initializer_list<u8> abilities = {}) {
    S_SLOT_RECORD r{};
    r.kind = kind;
    u32 i = 0;
    // The list fills the ability bytes from index 0 and the rest stay zero: {0, 1, 1} gives an
    // unfilled first byte and two filled ones. The list must not be longer than the array, as
    // nothing checks it here.
    for (u8 a : abilities) r.abilities[i++] = a;
    return r;
  }

  std::vector<CMenuObject*> objects;
};

// ---- the grid cursor -----------------------------------------------------------------------------

TEST_F(MountPartsTest, GridCursorMovesByTheTableOfRules) {
  struct Case {
    const char* what;
    u32 count, start, bits;
    bool press;
    u32 index;  // after the move (the start when undone)
  };
  // Items run row by row in three columns, so index 4 is column 1 of row 1. Right from 4 with five
  // items reaches the empty cell 5 and goes on to 3. With four items, left from 3 meets cells 5
  // and 4, both empty, and ends back on 3. Up from 2 with five items wraps to cell 5 and is
  // clamped to 4.
  const Case cases[] = {
      {"one item ignores the pad", 1, 0, kUiButtonDown, true, 0},
      {"one item ignores the pad", 1, 0, kUiButtonRight, true, 0},
      {"down from (0, 2) onto the short last row", 4, 2, kUiButtonDown, true, 3},
      {"right past the last item skips the empty cell", 5, 4, kUiButtonRight, true, 3},
      {"left from (1, 0): both empty cells, undone", 4, 3, kUiButtonLeft, true, 3},
      {"a pressed right wraps", 6, 5, kUiButtonRight, true, 3},
      {"a pressed down wraps", 6, 4, kUiButtonDown, true, 1},
      {"a pressed up wraps onto the last row, clamped", 5, 2, kUiButtonUp, true, 4},
      {"a repeated right stops at the edge", 6, 5, kUiButtonRight, false, 5},
      {"a repeated left stops at the edge", 6, 3, kUiButtonLeft, false, 3},
      {"a repeated down stops at the edge", 6, 4, kUiButtonDown, false, 4},
      {"a repeated up stops at the edge", 6, 1, kUiButtonUp, false, 1},
      {"a repeated down onto an empty cell is undone", 4, 2, kUiButtonDown, false, 2},
      {"a repeated right moves inside the row", 6, 3, kUiButtonRight, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new cursor, so neither the position nor a pending result carries over from
    // the case before.
    CMountGridCursor* grid = Make<CMountGridCursor>();
    ASSERT_NE(grid, nullptr);
    grid->SetupAndOpen(c.count, 0, c.start);
    Settle(*grid);
    const u32 result = Step(*grid, c.bits, c.press);
    EXPECT_EQ(grid->cursor, c.index);
    u32 column = 0, row = 0;
    CMountGridCursor::IndexToCell(c.index, &column, &row);
    EXPECT_EQ(grid->column, column);
    EXPECT_EQ(grid->row, row);
    // A move that ends where it began must leave no trace: a result of 0 and no cursor sound.
    const bool moved = c.index != c.start;
    EXPECT_EQ(result, moved ? mount_parts::kChanged : 0u);
    EXPECT_EQ(sound.Take(), moved ? std::vector<u32>{kSeCursor} : std::vector<u32>{});
    if (moved) {
      // The bar counts rows, not items: moving from 2 to 3 sets its position to 1.
      EXPECT_EQ(grid->bar->position, static_cast<i32>(row));
    }
    EXPECT_EQ(grid->Step(1), 0u) << "3 once";
  }
}

TEST_F(MountPartsTest, GridCursorSetsUpItsShapeAndDrawsTheBarAboveTwelveItems) {
  size_t frameOnly = 0;
  // The 2 must stay first, because its sprite count becomes frameOnly, which the larger grids are
  // compared with. 12 and 13 lie on either side of the limit at which the bar appears.
  for (u32 n : {2u, 12u, 13u, 20u}) {
    CMountGridCursor* grid = Make<CMountGridCursor>();
    ASSERT_NE(grid, nullptr);
    grid->SetupAndOpen(n, 0, n - 1);
    Settle(*grid);
    EXPECT_EQ(grid->columns, std::min(n, 3u));
    // Rows are rounded up: 12 items give 4, 13 give 5. Starting on the last item also puts the
    // cursor on the last row, so 20 items start on row 6.
    EXPECT_EQ(grid->rows, (n + 2) / 3);
    EXPECT_EQ(grid->pageSize, 12u);
    EXPECT_EQ(grid->row, (n - 1) / 3);
    EXPECT_EQ(grid->bar->slideKind, CMenuObject::kSlideLeft);
    // The frame alone up to 12 items; the bar's pieces beside it above.
    const size_t drawn = Draw([&] { grid->Render(kPartsLayer); }).sprites.size();
    if (n == 2) frameOnly = drawn;
    EXPECT_EQ(drawn > frameOnly, n > 12) << n;
    EXPECT_GT(drawn, 0u);
  }
}

TEST_F(MountPartsTest, GridCursorHandsItsResultOnceWhenTheClosingEnds) {
  CMountGridCursor* grid = Make<CMountGridCursor>();
  ASSERT_NE(grid, nullptr);
  grid->SetupAndOpen(6, 0, 0);
  Settle(*grid);
  // The result is planted by hand, so the test depends on the closing alone and not on a move made
  // before it.
  grid->result = mount_parts::kChanged;
  grid->Close();
  std::vector<u32> results;
  for (u32 i = 0; i < 30; ++i) results.push_back(grid->Step(1));
  // The frame in which the result comes out is left open; it only has to come exactly once. The
  // check for hidden below proves that 30 steps were enough to finish the closing.
  EXPECT_EQ(std::count(results.begin(), results.end(), mount_parts::kChanged), 1);
  EXPECT_TRUE(grid->IsHidden());
}

TEST_F(MountPartsTest, AGridCursorWithoutItsScrollBarIsNotMade) {
  talv::testing::CFailingAllocator heap(&mainHeap, 1);  // the cursor, not its bar
  const u32 blocks = mainHeap.CountUsedBlocks();
  // Called directly rather than through Make, which would record a failure for the null expected
  // here.
  EXPECT_EQ(CMountGridCursor::Create(&heap), nullptr);
  EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "the cursor is given back";
}

// ---- the cards -----------------------------------------------------------------------------------

TEST_F(MountPartsTest, CardsOfTheRiddenKindCarryTheTagAndUnplacedCardsDrawNothing) {
  // Slots 0 and 1 share kind 3, so the table can tell a comparison by kind from one by slot index:
  // with slot 0 ridden, the card of slot 1 is tagged as well.
  g_RosterData.m_slots[0] = Mount(3);
  g_RosterData.m_slots[1] = Mount(3);
  g_RosterData.m_slots[2] = Mount(4);
  struct Case {
    u32 record, current, hide;
    bool tagged;
  };
  // The fourth case would be tagged but for the hide flag, and in the fifth 255 stands for no
  // mount, so not even the record in slot 0 gets the tag.
  const Case cases[] = {{0, 0, 0, true},   {1, 0, 0, true},  {2, 0, 0, false},
                        {1, 0, 1, false},  {0, 255, 0, false}, {2, 2, 0, true}};
  CMountCard* card = Make<CMountCard>();
  ASSERT_NE(card, nullptr);
  for (const Case& c : cases) {
    // One card serves all the cases, so its place, record, current mount and hide flag are set
    // again in each pass.
    card->x = kAt[0], card->y = kAt[1];
    card->SetRecord(&g_RosterData.m_slots[c.record]);
    Settle(*card);
    card->currentMount = c.current;
    card->hideEquippedTag = c.hide;
    const S_PANEL_PICTURE p = Draw([&] { card->Render(kPartsLayer); });
    EXPECT_FALSE(p.sprites.empty());
    const auto tags = FindSprite(p, kTagSprite);
    ASSERT_EQ(tags.size(), c.tagged ? 1u : 0u) << c.record << " " << c.current << " " << c.hide;
    if (c.tagged) {
      EXPECT_TRUE(HasRect(tags[0], kAt[0] + 105, kAt[1] + 6, kAt[0] + 168, kAt[1] + 60));
    }
  }
  // Either coordinate at -1 is enough to mark the card as unplaced: the first pass spoils x and
  // keeps y, the second does the reverse.
  for (const f32 x : {-1.0f, kAt[0]}) {
    card->x = x;
    card->y = x == -1.0f ? kAt[1] : -1.0f;
    EXPECT_TRUE(Draw([&] { card->Render(kPartsLayer); }).quads.empty()) << "not even the frame";
  }
}

// ---- the detail panel ----------------------------------------------------------------------------

class MountDetailTest : public MountPartsTest {
 protected:
  // Opens a panel on the record with the ability cursor off and the opening finished. It returns
  // null when the panel could not be made, which the tests assert on.
  CMountDetailPanel* OpenPanel(const S_SLOT_RECORD* r) {
    CMountDetailPanel* panel = Make<CMountDetailPanel>();
    if (!panel) return nullptr;
    panel->SetupEmpty(kAt[0], kAt[1], 600, 700, 0, 0);
    panel->SetRecord(r);
    panel->OpenForPad(0);
    panel->SetAbilityCursor(0);
    Settle(*panel);
    return panel;
  }
};

TEST_F(MountDetailTest, Button2WithoutAbilitiesIsRefusedAndKeepsTheBox) {
  g_RosterData.m_slots[0] = Mount(2);
  // Both states of the box are tried, because a refusal that simply cleared or set it would pass
  // with just one of them.
  for (u32 shown : {0u, 1u}) {
    CMountDetailPanel* panel = OpenPanel(&g_RosterData.m_slots[0]);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->abilityCount, 0u);
    panel->boxShown = shown;
    EXPECT_EQ(Step(*panel, CMountDetailPanel::kPadButtonAbilities, true), 0u);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
    EXPECT_EQ(panel->boxShown, shown);
    EXPECT_EQ(panel->abilityCursor, 0u);
  }
}

TEST_F(MountDetailTest, TheAbilityCursorStartsOnTheFirstFilledByteAndWalksTheFilledOnes) {
  // The first byte is left empty on purpose: a cursor that started at 0 or counted filled entries
  // instead of bytes would not land on 1.
  g_RosterData.m_slots[0] = Mount(2, {0, 1, 1});
  CMountDetailPanel* panel = OpenPanel(&g_RosterData.m_slots[0]);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->abilityCount, 2u);
  EXPECT_EQ(Step(*panel, CMountDetailPanel::kPadButtonAbilities, true), mount_parts::kChanged);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(panel->abilityCursor, 1u);
  EXPECT_EQ(panel->selected, 1u) << "bytes 7 and 8 only";
  EXPECT_EQ(panel->boxSelection, 1u);
  EXPECT_EQ(panel->boxShown, 1u);
  EXPECT_EQ(panel->Step(1), 0u) << "3 in the toggling frame only";

  struct Move {
    u32 bits;
    bool press;
    u32 to;
  };
  // The moves form one chain, each starting where the last one ended: 1, 2, 2, 1, 1, 2, 1. Only
  // bytes 1 and 2 are filled, so a press wraps between them and a repeat stays put at either end.
  const Move moves[] = {{kUiButtonDown, true, 2}, {kUiButtonDown, false, 2}, {kUiButtonDown, true, 1},
                        {kUiButtonUp, false, 1},  {kUiButtonUp, true, 2},    {kUiButtonUp, true, 1}};
  for (const Move& m : moves) {
    // Read before the step, because whether a sound is expected depends on the entry having
    // changed.
    const u32 from = panel->selected;
    (void)Step(*panel, m.bits, m.press);
    EXPECT_EQ(panel->selected, m.to) << from << " by " << m.bits << (m.press ? " pressed" : " repeated");
    EXPECT_EQ(panel->boxSelection, m.to);
    EXPECT_EQ(sound.Take(), from != m.to ? std::vector<u32>{kSeCursor} : std::vector<u32>{});
  }

  EXPECT_EQ(Step(*panel, CMountDetailPanel::kPadButtonAbilities, true), mount_parts::kChanged);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(panel->abilityCursor, 0u);
  EXPECT_EQ(panel->boxShown, 0u);
  // With input disabled the button must not even give the refusal sound, unlike the press on a
  // mount without abilities.
  panel->SetInputEnabled(0);
  EXPECT_EQ(Step(*panel, CMountDetailPanel::kPadButtonAbilities, true), 0u) << "input disabled";
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(MountDetailTest, SetupForCharaShowsTheRecordsMountWithItsTag) {
  // Slot 0 is a decoy with an ability: a panel that ignored the chara's selected slot and took the
  // first record would fail the checks on record and selected.
  g_RosterData.m_slots[0] = Mount(2, {1});
  g_RosterData.m_slots[1] = Mount(5);
  CPlayerCharaRecord record{};
  CCharaGrowth growth{};
  growth.m_selectedSlot = 1;
  // The record keeps the growth as its own bytes, so a later change to the local growth has no
  // effect until it is copied in again, as is done below with 255.
  std::memcpy(record.growth, &growth, sizeof growth);
  CMountDetailPanel* panel = Make<CMountDetailPanel>();
  ASSERT_NE(panel, nullptr);
  panel->SetupForChara(kAt[0], kAt[1], 600, 700, &record, 0, 0);
  EXPECT_EQ(panel->record, &g_RosterData.m_slots[1]);
  EXPECT_EQ(panel->selected, 0u);
  panel->OpenForPad(0);
  Settle(*panel);
  EXPECT_EQ(FindSprite(Draw([&] { panel->Render(kPartsLayer); }), kTagSprite).size(), 1u);
  // The panel now shows kind 2 while the chara still rides the kind 5 mount of slot 1, so the tag
  // has to go.
  panel->SetRecord(&g_RosterData.m_slots[0]);
  EXPECT_EQ(panel->abilityCount, 1u);
  EXPECT_TRUE(FindSprite(Draw([&] { panel->Render(kPartsLayer); }), kTagSprite).empty()) << "not its mount";
  growth.m_selectedSlot = 255;
  std::memcpy(record.growth, &growth, sizeof growth);
  // Setting the chara again makes the panel read the new index; 255 means no mount and must leave
  // a null record with no abilities, not a lookup past the roster.
  panel->SetChara(&record);
  EXPECT_EQ(panel->record, nullptr);
  EXPECT_EQ(panel->abilityCount, 0u);
}

}  // namespace mount_parts_test
