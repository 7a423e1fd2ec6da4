// The typed entry list: the war-mode layout (headers, the side-war shift,
// hidden rows keeping their places), the signs and the quiet word, the
// attention rules and selection by place.
#include "game/menu/battleentry/typed_entry_list.h"

#include <algorithm>
#include <vector>

#include "game/data/progress_data.h"
#include "game/menu/battleentry/war_entry_test_support.h"

namespace {

using talv::testing::kEntryHudSheet;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::SpritesOf;

constexpr u32 kListLayer = 7;

class TypedEntryListTest : public talv::testing::BattleEntryTest {
 protected:
  // ASSERT in the base SetUp returns only from that function, so the failure flag is tested here
  // before a list is built on a half-made fixture.
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    list = CreateTypedEntryList(&mainHeap);
    ASSERT_NE(list, nullptr);
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, list); }

  // Two story wars, then two side wars, one row rectangle each.
  void FillWars() {
    PutWar(0, 0, 10, 0);
    PutWar(1, 0, 11, 0);
    PutWar(2, 0, 12, 1);
    PutWar(3, 0, 13, 1);
    // The records have to be written before this load, because AddWar looks up the war's place and
    // text as it adds the row.
    LoadEntryData();
    for (u32 w = 0; w < 4; ++w) ASSERT_TRUE(list->AddWar(w));
    Open();
  }
  // Gives each row already added a rectangle, then opens the list, so rows must be added before
  // this call.
  void Open() {
    list->rect[0] = 138;
    list->rect[1] = 240;
    list->rect[2] = 654;
    list->rect[3] = 438;
    for (u32 r = 0; r < list->count; ++r) {
      // Rows are 72 high on an 84 step: row 2 starts at 282 + 168 = 450, before any side-war
      // shift.
      const f32 y = 282.0f + 84.0f * static_cast<f32>(r);
      const f32 row[4] = {138, y, 630, y + 72};
      ASSERT_TRUE(list->AppendRect(row));
    }
    list->SetSelection(0, -1);
    // Ten steps let the opening transition finish; the assertion below stops a test from measuring
    // a list that is still moving.
    for (int i = 0; i < 10; ++i) list->Step(1.0f);
    ASSERT_TRUE(list->IsOpen());
  }
  std::vector<S_CAPTURED_QUAD> Draw() {
    return Drawn([&] { list->Render(kListLayer); });
  }
  // Keeps the order of the quads, so an ElementsAre check on the result pins the drawing order as
  // well as the positions.
  static std::vector<f32> Tops(const std::vector<S_CAPTURED_QUAD>& quads) {
    std::vector<f32> out;
    for (const S_CAPTURED_QUAD& q : quads) out.push_back(q.Top());
    return out;
  }

  CTypedEntryList* list = nullptr;
};

TEST_F(TypedEntryListTest, SideWarsSitUnderTheSecondHeaderAndHiddenRowsKeepTheirPlaces) {
  FillWars();
  EXPECT_EQ(list->warMode, 1u);
  EXPECT_EQ(list->rows[2].place, 102);
  // With every row chained, the link sprites serve as markers of where each row was drawn.
  for (u32 r = 0; r < 4; ++r) list->rows[r].chained = 1;
  std::vector<S_CAPTURED_QUAD> quads = Draw();
  const auto header1 = SpritesOf(quads, 0, kEntryHudSheet);
  ASSERT_EQ(header1.size(), 1u);
  EXPECT_EQ(header1[0].Left(), 204);
  EXPECT_EQ(header1[0].Top(), 240);
  const auto header2 = SpritesOf(quads, 1, kEntryHudSheet);
  ASSERT_EQ(header2.size(), 1u);
  // Works out at 455, taken from the unshifted top of row 2 (450); the row itself is drawn 47
  // lower, at 497, which leaves room for the header.
  EXPECT_EQ(header2[0].Top(), 282 + 84 * 2 + 5) << "above the first side war";
  // Two chain links a row, 54 and 66 below its top; side rows 47 lower.
  EXPECT_THAT(Tops(SpritesOf(quads, 23)),
              ::testing::ElementsAre(336, 348, 420, 432, 504 + 47, 516 + 47, 588 + 47, 600 + 47));

  // Hides one story war and the first side war, so both the gaps and the choice of header row are
  // exercised.
  list->rows[1].shown = 0;
  list->rows[2].shown = 0;
  quads = Draw();
  EXPECT_THAT(Tops(SpritesOf(quads, 23)), ::testing::ElementsAre(336, 348, 588 + 47, 600 + 47))
      << "the rows below stay where they were";
  // Row 3 is now the first visible side war, so the header moves to 282 + 252 + 5 = 539.
  EXPECT_EQ(SpritesOf(quads, 1, kEntryHudSheet)[0].Top(), 282 + 84 * 3 + 5)
      << "the first side war shown takes the header";
}

TEST_F(TypedEntryListTest, QuietHidesTheBadgeTheClearedAndTheAttentionSigns) {
  FillWars();
  // Only war 0 is won, so it alone shows sprite 42; the other three take states 1 to 3 in mixed
  // order and each show sprite 98.
  g_WarRecordData.m_wars[0].state = eWAR_WON;
  g_WarRecordData.m_wars[1].state = 2;
  g_WarRecordData.m_wars[2].state = 3;
  g_WarRecordData.m_wars[3].state = 1;
  list->rows[3].isNew = 1;
  std::vector<S_CAPTURED_QUAD> quads = Draw();
  ASSERT_EQ(SpritesOf(quads, 42).size(), 1u);
  EXPECT_EQ(SpritesOf(quads, 42)[0].Left(), 138 + 444);
  EXPECT_EQ(SpritesOf(quads, 98).size(), 3u) << "wars in states 1-3";
  // Sprite 42 sits at the same left edge, 582, so a badge is recognised by its sprite and its
  // position together.
  const auto badgeCells = [](const std::vector<S_CAPTURED_QUAD>& qs) {
    return std::count_if(qs.begin(), qs.end(), [](const S_CAPTURED_QUAD& q) {
      return talv::testing::ShowsPartOf(q, 76) && q.Left() == 138 + 444;
    });
  };
  EXPECT_EQ(badgeCells(quads), 1);
  // The row data and war states stay as they were, so whatever disappears from the next draw is
  // due to the quiet word alone.
  list->quiet = 1;
  quads = Draw();
  EXPECT_TRUE(SpritesOf(quads, 42).empty());
  EXPECT_TRUE(SpritesOf(quads, 98).empty());
  EXPECT_EQ(badgeCells(quads), 0);
}

TEST_F(TypedEntryListTest, AttentionRulesOfGoalsAndUnlockEntries) {
  // Ties entry 9 to goal 5; the two lines below tie entry 20 to unlock entry 2 as listable, and
  // entry 21 to unlock entry 4 as not listable.
  PutGoalLink(File(7490), 3, 9, 5);
  PutEntryAttention(File(7492), 20, true, 2);
  PutEntryAttention(File(7492), 21, false, 4);
  LoadEntryData();
  CTypedEntryList::SRow goal{CTypedEntryList::kGoal, 5, -1, 0, 1, 0};
  EXPECT_FALSE(CTypedEntryList::NeedsAttention(goal));
  g_ProgressData.SetEntryState(9, 2);
  EXPECT_TRUE(CTypedEntryList::NeedsAttention(goal)) << "its linked entry is in state 2";
  // Entry 9 is still in state 2 here, so the false answer shows that the link is matched by goal
  // number.
  goal.value = 6;
  EXPECT_FALSE(CTypedEntryList::NeedsAttention(goal));
  goal.value = 40;
  EXPECT_FALSE(CTypedEntryList::NeedsAttention(goal)) << "past the 32 goals";

  // For unlock entries, states 1 and 3 ask for attention and state 2 does not, whereas a goal asks
  // for it in state 2. Entry 9 lies past the eight unlock entries.
  struct Case {
    i32 entry;
    u32 state20, state21;
    bool expected;
  } cases[] = {
      {2, 1, 0, true},  {2, 3, 0, true}, {2, 2, 0, false},
      {4, 0, 1, false},  // entry 21 is not listable
      {9, 1, 1, false},
  };
  // Both states are set again for each case, so nothing carries over from the case before.
  for (const Case& c : cases) {
    g_ProgressData.SetEntryState(20, c.state20);
    g_ProgressData.SetEntryState(21, c.state21);
    const CTypedEntryList::SRow row{CTypedEntryList::kUnlockEntry, c.entry, -1, 0, 1, 0};
    EXPECT_EQ(CTypedEntryList::NeedsAttention(row), c.expected) << c.entry << " " << c.state20;
  }
}

TEST_F(TypedEntryListTest, RowsByPlaceAndTheirLimits) {
  // Unlock entry e stands at place e, goal g at 150 + g, war w at its
  // record's place (100 + w here).
  PutWar(5, 1, 20, 0);
  LoadEntryData();
  EXPECT_TRUE(list->AddUnlockEntry(1));
  // The mode follows the kind added last: 0 after the unlock entry, 1 after the war, 0 again after
  // the goal.
  EXPECT_EQ(list->warMode, 0u);
  EXPECT_TRUE(list->AddWar(5));
  EXPECT_EQ(list->warMode, 1u);
  EXPECT_TRUE(list->AddGoal(3));
  EXPECT_EQ(list->warMode, 0u);
  // 8, 32 and 62 are the first indexes past their tables; the count of 3 below proves that a
  // refused add leaves no row behind.
  EXPECT_FALSE(list->AddUnlockEntry(8));
  EXPECT_FALSE(list->AddGoal(32));
  EXPECT_FALSE(list->AddWar(62));
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(list->rows[0].place, 1);
  EXPECT_EQ(list->rows[1].place, 105);
  EXPECT_EQ(list->rows[2].place, 153);
  Open();
  list->SelectPlace(105);
  EXPECT_EQ(list->cursor, 1u);
  list->SelectPlace(999);
  EXPECT_EQ(list->cursor, 1u) << "no row there: the cursor stays";
  // The three places 1, 105 and 153 differ, so only row 2 may change; row 1 is checked as the
  // untouched neighbour.
  list->SetShownByPlace(153, 0);
  list->SetNewByPlace(153, 1);
  EXPECT_EQ(list->rows[2].shown, 0u);
  EXPECT_EQ(list->rows[1].shown, 1u);
  EXPECT_EQ(list->rows[2].isNew, 1u);
  i32 war = -1;
  EXPECT_TRUE(list->IsWarRow(1, &war));
  // The answer is the war's index, 5, not the row number, 1.
  EXPECT_EQ(war, 5);
  EXPECT_FALSE(list->IsWarRow(0));
  list->ClearRows();
  EXPECT_EQ(list->rows[1].kind, CTypedEntryList::kFree);
  EXPECT_EQ(list->rows[1].place, -1);

}

}  // namespace
