// The item list: the count selection's keys against the owned count, where
// the count label sits, an empty list, the rows' colours and counts, the
// stars columns with their header, and the rows the records can hold.
#include "game/menu/common/item_list.h"

#include <string>

#include "game/data/roster_data.h"
#include "game/menu/menu_test_support.h"
#include "game/ui/parts/number_label.h"

namespace {

using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::S_PRINTED_GLYPH;
using talv::testing::ShowsPartOf;
using talv::testing::SpritesOf;

// The reference glyphs in the colour test are printed on this same layer, so their colours can be
// compared with the list's own.
constexpr u32 kItemListLayer = 6;
// Expected positions are worked out from this origin: row 0 starts at (396 + 12, 312 + 42) = (408,
// 354), and each further row is 48 lower.
constexpr f32 kListX = 396, kListY = 312;

// A test loads the game data, adds rows, picks a mode and calls Open; after that Key drives one
// step and Draw captures one render. Changes to the item file's bytes have to come before
// LoadGameData, while the roster's stock is also changed between passes.
class ItemListTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // list would be created on a half-built base.
    if (HasFatalFailure()) return;
    // List 17 is indexed by item id. The three names have known lengths (3, 3 and 2 letters), so a
    // glyph's index tells which text it belongs to; other ids give an empty name.
    mainText = [](u32 list, u32 entry) {
      if (list == 17 && entry == 102) return std::string("Lim");
      if (list == 17 && entry == 5) return std::string("Neg");
      if (list == 17 && entry == 6) return std::string("Ok");
      return std::string();
    };
    // Entries 35 and 384 repeat one letter three and five times, so the width of the printed
    // header shows which of the two was chosen.
    menuText = [](u32 list, u32 entry) {
      if (list == 6 && entry == 35) return std::string("aaa");
      if (list == 6 && entry >= 33 && entry <= 34) return "H" + std::to_string(entry);
      if (list == 6 && entry == 384) return std::string("aaaaa");
      return std::string();
    };
    list = CreateItemList(nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->countLabel, nullptr);
    EXPECT_EQ(list->listMode, CItemList::kBrowse);
  }
  // The list was created with a null allocator and is destroyed with the same one.
  void ReleaseMenuObjects() override { CMenuObject::Destroy(nullptr, list); }

  // The material list page's layout, the cursor on `row`, open.
  void Open(u32 row) {
    list->SetLayout(kListX, kListY, 1122, 10, 36, 36, 12, 120, 0, 0, 0);
    // -1 in the second place means player 2 has no cursor.
    list->SetSelection(static_cast<i32>(row), -1);
    for (int i = 0; i < 12 && !list->IsOpen(); ++i) list->Step(1.0f);
    ASSERT_TRUE(list->IsOpen());
    // Drops whatever sounded while opening, so a later Take returns just the sounds of the key
    // under test.
    sound.Take();
  }
  // `fresh` selects a new press, otherwise an auto-repeat; the two differ at the ends of the
  // count's range. The result is that of the single Step that saw the key, 3 where the cursor or
  // count changed.
  u32 Key(u32 bits, bool fresh) {
    fresh ? input.Press(0, bits) : input.Repeat(0, bits);
    const u32 result = list->Step(1.0f);
    input.Release();
    return result;
  }
  std::vector<S_CAPTURED_QUAD> Draw() {
    return Drawn([&] { list->Render(kItemListLayer); });
  }

  CItemList* list = nullptr;
};

TEST_F(ItemListTest, CountSelectionRunsFromOneToTheOwnedCount) {
  LoadGameData();
  enum : u32 { kNone, kUp, kDown };
  struct S_CASE {
    u32 owned;
    i32 from;
    u32 key;
    bool fresh;
    i32 chosen;
    u32 result;
    u32 pulse;  // the arrow that bumps; kNone: no sound either
  };
  // Up and down move by 1, left and right by 10 with clamping: 95 + 10 stops at 100, 5 - 10 stops
  // at 1. Only a fresh up or down wraps. With one owned, a press of up wraps from 1 to 1, so it
  // sounds and bumps but still returns 0.
  const S_CASE cases[] = {
      {1, 1, kUiButtonUp, true, 1, 0, kUp},         // a press still sounds and refreshes
      {1, 1, kUiButtonDown, true, 1, 0, kDown},
      {1, 1, kUiButtonUp, false, 1, 0, kNone},      // a repeat that changes nothing is silent
      {1, 1, kUiButtonDown, false, 1, 0, kNone},
      {1, 1, kUiButtonLeft, true, 1, 0, kNone},
      {1, 1, kUiButtonRight, true, 1, 0, kNone},
      {50, 1, kUiButtonDown, true, 50, 3, kDown},   // a press wraps
      {50, 1, kUiButtonDown, false, 1, 0, kNone},   // a repeat stops
      {50, 50, kUiButtonUp, true, 1, 3, kUp},
      {50, 50, kUiButtonUp, false, 50, 0, kNone},
      {50, 7, kUiButtonUp, false, 8, 3, kUp},
      {100, 95, kUiButtonRight, true, 100, 3, kDown},
      {100, 95, kUiButtonRight, false, 100, 3, kDown},
      {100, 5, kUiButtonLeft, true, 1, 3, kDown},
      {100, 50, kUiButtonLeft, false, 40, 3, kDown},
      {0, 1, kUiButtonUp, true, 1, 0, kNone},       // nothing owned: nothing happens
  };
  for (const S_CASE& c : cases) {
    g_RosterData.m_materialStock[5] = static_cast<u16>(c.owned);
    // Leaves one row per case, so row 0 is the item whose stock was just set.
    list->ResetRows();
    ASSERT_TRUE(list->AddRow(5, static_cast<i32>(c.owned), 3));
    list->SetMode(CItemList::kCountSelect, CItemList::kPlainColumns, 1);
    Open(0);
    // Has to follow SetMode, because entering the count selection puts the count back to 1.
    list->chosenCount = c.from;
    // -1 is a marker: it is still there after the key if the label was not refreshed, which is how
    // the silent cases are told apart below.
    list->countLabel->SetValue(-1, -1);
    list->countLabel->upBump = list->countLabel->downBump = 0;
    const std::string name = std::to_string(c.owned) + " from " + std::to_string(c.from) + " key " +
                             std::to_string(c.key) + (c.fresh ? " pressed" : " repeating");
    EXPECT_EQ(Key(c.key, c.fresh), c.result) << name;
    EXPECT_EQ(list->chosenCount, c.chosen) << name;
    EXPECT_EQ(sound.Take(), c.pulse == kNone ? std::vector<u32>{} : std::vector<u32>{kSeCursor}) << name;
    CUiNumberLabel& label = *list->countLabel;
    EXPECT_EQ(label.value, c.pulse == kNone ? -1 : c.chosen) << name;
    if (c.pulse != kNone) {
      EXPECT_EQ(label.maximum, static_cast<i32>(c.owned)) << name;
    }
    EXPECT_EQ(label.upBump > 0, c.pulse == kUp) << name;
    EXPECT_EQ(label.downBump > 0, c.pulse == kDown) << name;
    // Leaves the count selection so that the next case enters it anew; setting the mode it is
    // already in would keep the old count.
    list->SetMode(CItemList::kBrowse, CItemList::kPlainColumns, 1);
  }
}

TEST_F(ItemListTest, EnteringCountSelectionStartsAtOneAndBrowsingClosesTheLabel) {
  g_RosterData.m_materialStock[6] = 30;
  LoadGameData();
  ASSERT_TRUE(list->AddRow(6, 30, 0));
  Open(0);
  // A leftover count from before, to show that entering the mode overwrites it with 1.
  list->chosenCount = 9;
  list->SetMode(CItemList::kCountSelect, CItemList::kPlainColumns, 1);
  EXPECT_EQ(list->chosenCount, 1);
  EXPECT_EQ(list->countLabel->value, 1);
  EXPECT_EQ(list->countLabel->maximum, 30);
  EXPECT_TRUE(list->countLabel->IsOpening());
  // The row text colour goes with the mode: 6 while counting, 51 while browsing.
  EXPECT_EQ(list->normalColour, 6u);
  list->chosenCount = 4;
  list->SetMode(CItemList::kCountSelect, CItemList::kPlainColumns, 1);
  EXPECT_EQ(list->chosenCount, 4) << "already counting: the count stays";
  list->SetMode(CItemList::kBrowse, CItemList::kPlainColumns, 1);
  EXPECT_EQ(list->normalColour, 51u);
  EXPECT_TRUE(list->countLabel->IsClosing());
  // Browsing moves the cursor as the plain list does.
  ASSERT_TRUE(list->AddRow(5, 1, 0));
  // Item 6 is row 0 and the newly added item 5 is row 1, so one press of down must land on item 5.
  list->SetSelection(0, -1);
  Open(0);
  EXPECT_EQ(Key(kUiButtonDown, true), 3u);
  EXPECT_EQ(list->GetSelectedItemId(), 5u);
}

TEST_F(ItemListTest, TheCountLabelSits36PixelsFurtherLeftFor100OrMoreOwned) {
  LoadGameData();
  ASSERT_TRUE(list->AddRow(5, 1, 0));
  ASSERT_TRUE(list->AddRow(6, 1, 0));
  // Row 1's count rectangle: the row at (408, 354 + 48), the count 600 px in.
  const f32 countX = kListX + 12 + 600, countY = kListY + 42 + 48;
  // countX is 396 + 12 + 600 = 1008, so the label's left edge is 972 for 99 owned and 936 for 100
  // or 999. The row itself was added with a count of 1, so the position follows the roster's stock
  // and not the row's count.
  for (const auto& [owned, x] : {std::pair{99u, countX - 36}, {100u, countX - 72}, {999u, countX - 72}}) {
    g_RosterData.m_materialStock[6] = static_cast<u16>(owned);
    // Back to browsing first, so that each pass enters the count selection again with the new
    // stock.
    list->SetMode(CItemList::kBrowse, CItemList::kPlainColumns, 1);
    Open(1);
    list->SetMode(CItemList::kCountSelect, CItemList::kPlainColumns, 1);
    // Entering the mode leaves the label opening; Show brings it up without stepping through that.
    list->countLabel->Show();
    const auto q = Draw();
    EXPECT_EQ(list->countLabel->rect[0], x) << owned;
    EXPECT_EQ(list->countLabel->rect[1], countY - 24) << owned;
    EXPECT_FALSE(SpritesOf(q, 26).empty()) << "the label's arrows are drawn";
    // The selected row shows the label instead of its count text.
    u32 digits = 0;
    // Counts glyphs in row 1's band (y 402 to 438) to the right of x 908. The item's name lies
    // left of that, and the row's own count would add one more digit if it were printed as well.
    for (const S_PRINTED_GLYPH& g : PrintedGlyphs())
      digits += g.rect[1] >= countY && g.rect[1] < countY + 36 && g.rect[0] > countX - 100;
    EXPECT_EQ(digits, 2u + (owned >= 100 ? 1u : 0u)) << "the label's digits only, " << owned;
  }
}

TEST_F(ItemListTest, AnEmptyListDrawsOnlyItsFrame) {
  LoadGameData();
  list->SetMode(CItemList::kBrowse, CItemList::kStarColumns, 1);
  Open(0);
  const auto q = Draw();
  ASSERT_FALSE(q.empty());
  // Sprite 64 is the frame, so a star, a cursor or a glyph among the quads would fail here.
  for (const S_CAPTURED_QUAD& quad : q) EXPECT_TRUE(ShowsPartOf(quad, 64)) << quad.Left() << ", " << quad.Top();
  // The star columns are on, yet their header texts are not printed either when there are no rows.
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u);
  EXPECT_EQ(list->GetSelectedItemId(), CItemList::kEmptyItem);
}

TEST_F(ItemListTest, TheLimitItemUsedUpDrawsInColour3AndANegativeCountPrintsNothing) {
  LoadGameData();
  ASSERT_TRUE(list->AddRow(102, 0, 0));
  ASSERT_TRUE(list->AddRow(5, -3, 0));
  ASSERT_TRUE(list->AddRow(6, 12, 0));
  // The cursor goes on this third row so that rows 0 and 1 are drawn without the highlight, which
  // would hide their own colours.
  Open(2);
  (void)Draw();
  // Taken before colourOf runs, since that prints further glyphs into the same printer.
  const auto glyphs = PrintedGlyphs();
  // References from the printer: colours 3, 1 and the browse text colour 51.
  const auto colourOf = [](u32 index) {
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.SetColor(static_cast<i32>(index));
    p.Print("x", 0, 0, kItemListLayer);
    p.ResetStyle();
    return PrintedGlyphs().back().colour;
  };
  const u32 three = colourOf(3), one = colourOf(1), normal = colourOf(51);
  // "Lim", "Neg", "Ok" (highlighted), then the counts "0" and "12".
  ASSERT_EQ(glyphs.size(), 3u + 3u + 2u + 1u + 2u);
  // Names are printed for all rows before the counts: glyphs 0 to 2 are "Lim", 3 to 5 "Neg", 6 and
  // 7 "Ok", 8 is the "0" and 9 and 10 are "12".
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(glyphs[i].colour, three) << "item 102 with a count of 0";
  for (u32 i = 3; i < 6; ++i) EXPECT_EQ(glyphs[i].colour, normal);
  EXPECT_EQ(glyphs[8].colour, three) << "its count too";
  EXPECT_EQ(glyphs[9].colour, one);
  EXPECT_EQ(glyphs[10].colour, one);
  // Counts are right-aligned at the count rectangle's right edge (x + 672).
  EXPECT_NEAR(glyphs[10].rect[2], kListX + 12 + 672, 1e-3);
  EXPECT_NEAR(glyphs[8].rect[1], kListY + 42, 1e-3) << "row 0";
  EXPECT_NEAR(glyphs[9].rect[1], kListY + 42 + 96, 1e-3) << "row 2: row 1 prints no count";
}

TEST_F(ItemListTest, StarsColumnsAddTheHeaderAndMoveTheCount) {
  // Edits the item file, so it must run before LoadGameData parses it.
  PutItemMenuBytes(File(kItemFile), 6, 0, 2, 0);
  LoadGameData();
  ASSERT_TRUE(list->AddRow(6, 7, 0));
  list->SetMode(CItemList::kBrowse, CItemList::kStarColumns, 0);
  EXPECT_EQ(list->headerRow, 1u);
  Open(0);
  const auto q = Draw();
  // The header row pushes row 0 down by a pitch.
  const f32 rowX = kListX + 12, rowY = kListY + 42 + 48;
  const auto stars = SpritesOf(q, 39);
  ASSERT_EQ(stars.size(), 3u);
  for (u32 k = 0; k < 3; ++k) {
    // Three stars 36 apart: left edges at 972, 1008 and 1044, with the tops 6 above the row.
    EXPECT_EQ(stars[k].Left(), rowX + 564 + 36 * static_cast<f32>(k));
    EXPECT_EQ(stars[k].Top(), rowY - 6);
  }
  // "Ok", the three headers with their outlines, then the count "7".
  const auto glyphs = PrintedGlyphs();
  // Looks for a glyph starting within 4 px of x on the header line at y 360; the slack allows for
  // the outline copies around each letter.
  const auto startsAt = [&](f32 x) {
    for (const S_PRINTED_GLYPH& g : glyphs)
      if (std::fabs(g.rect[0] - x) < 4 && std::fabs(g.rect[1] - (kListY + 48)) < 4) return true;
    return false;
  };
  EXPECT_TRUE(startsAt(kListX + 168));
  EXPECT_TRUE(startsAt(kListX + 582));
  EXPECT_TRUE(startsAt(kListX + 876));
  // The header letters alone are "H33", "H34" and "aaaaa", 11 glyphs; the name, the outlines and
  // the count must come on top.
  ASSERT_GT(glyphs.size(), 3u + 3u + 5u);
  // The count is printed last, and its right edge moves from 672 in the plain columns to 834 + 108
  // = 942 from the row's left.
  EXPECT_NEAR(glyphs.back().rect[2], rowX + 834 + 108, 1e-3);
  // The count header: five letters (entry 384) for variant 0, three for variant 1.
  const auto headerEnd = [&] {
    // Measures the count header from its start at 876 to its rightmost glyph. It reads the printer
    // when called, so a Draw must come between a mode change and the next measurement.
    f32 end = 0;
    for (const S_PRINTED_GLYPH& g : PrintedGlyphs())
      if (std::fabs(g.rect[1] - (kListY + 48)) < 4) end = std::max(end, g.rect[2]);
    return end - kListX - 876;
  };
  // A letter is 30 * 20 / 36, about 16.7 px wide: five give about 83 px and three give 50.
  EXPECT_NEAR(headerEnd(), 5 * 30 * 20 / 36.0f, 4);
  list->SetMode(CItemList::kBrowse, CItemList::kStarColumns, 1);
  (void)Draw();
  EXPECT_NEAR(headerEnd(), 3 * 30 * 20 / 36.0f, 4);

  // Back to the plain columns: no header texts, the header row kept.
  list->SetMode(CItemList::kBrowse, CItemList::kPlainColumns, 1);
  EXPECT_EQ(list->headerRow, 1u);
  (void)Draw();
  // "Ok" and "7" make 3 glyphs; one header letter left over would raise the number.
  EXPECT_EQ(PrintedGlyphs().size(), 3u);
}

TEST_F(ItemListTest, RowsHoldItemsOfTheTableOnlyAndOneRowPerItem) {
  LoadGameData();
  // Ids run from 0 to 285, so 286 is the first one refused, and a refused row leaves the count at
  // 0.
  EXPECT_FALSE(list->AddRow(286, 1, 0));
  EXPECT_FALSE(list->AddRow(~0u, 1, 0));
  EXPECT_EQ(list->count, 0u);
  // The badge is set to the row's own index, so the check on row 285 also shows that large badge
  // values survive.
  for (u32 i = 0; i < CItemList::kMaxRows; ++i) ASSERT_TRUE(list->AddRow(i, 1, i));
  EXPECT_FALSE(list->AddRow(0, 1, 0)) << "the records hold 286 rows";
  EXPECT_EQ(list->count, CItemList::kMaxRows);
  list->SetSelection(285, -1);
  EXPECT_EQ(list->GetSelectedItemId(), 285u);
  EXPECT_EQ(list->rows[285].badge, 285u);
  // Player 2's cursor is read when player 1 takes no part.
  list->SetSelection(-1, 17);
  EXPECT_EQ(GetActiveSelection(*list), 17u);
  EXPECT_EQ(list->GetSelectedItemId(), 17u);
}

}  // namespace
