// The chara list: link groups merged or kept, the player's chara taking its
// group's row, the display order, the limits of the candidates and rows,
// the arrows, names fitted and cut, the cost column, person rows, badges
// and the width pages give the list.
#include "game/menu/common/chara_list.h"

#include <cstring>
#include <string>

#include "game/data/names.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/menu/menu_test_support.h"

namespace {

using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::S_PRINTED_GLYPH;
using talv::testing::ShowsPartOf;
using talv::testing::ShowsSprite;
using talv::testing::SpritesOf;

constexpr u32 kCharaLayer = 7;
constexpr f32 kCharaX = 300, kCharaY = 200;

// The tests write their file bytes with Link, CharaByte, PutField or longName first and call
// LoadGameData after that. Then they run Reset, one of the Setup calls, the offers and Commit, and
// Open before anything is drawn.
class CharaListTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Chara c is person c, named "C<c>" (main list 0 entry 100 + c), found
    // in person index record c.
    for (u32 c = 0; c < 69; ++c) {
      PutField<u16>(File(7480), 44 * c, static_cast<u16>(c));
      NamePerson(c, static_cast<u16>(100 + c));
    }
    // Records 69 to 203 get 1934, which lies outside the persons named above, so none of them can
    // be mistaken for one.
    for (u32 n = 0; n < 204; ++n) SetPersonIndex(n, n < 69 ? static_cast<u16>(n) : 1934);
    // The long name is tested first because its entry, 130, also falls in the general range. The
    // lambda reads longName through this, so a test can still change it after SetUp.
    mainText = [this](u32 list, u32 entry) {
      if (list == 0 && entry == 100 + kLongNamed) return longName;
      if (list == 0 && entry >= 100 && entry < 169) return "C" + std::to_string(entry - 100);
      return std::string();
    };
    // 70 is outside the charas 0 to 68, so by default no row belongs to the player; tests that
    // need a player's chara overwrite one of the two slots.
    g_SelectionState.pair[0] = g_SelectionState.pair[1] = 70;
    list = CreateCharaList(nullptr);
    ASSERT_NE(list, nullptr);
    list->rect[0] = kCharaX;
    list->rect[1] = kCharaY;
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(nullptr, list); }

  void Link(u32 chara, u8 to) { CharaByte(chara, 34) = to; }
  // Reads the finished rows, not the candidates, so it reflects what Commit or the Append calls
  // produced.
  std::vector<u32> Rows() const {
    std::vector<u32> out;
    for (u32 i = 0; i < list->count; ++i) out.push_back(list->rows[i].chara);
    return out;
  }
  // Selecting a row starts the opening, which takes several steps. The limit of 12 makes a list
  // that never opens fail instead of hanging the test, and taking the sounds leaves none of them
  // over for later.
  void Open(i32 row = 0) {
    list->SetSelection(row, -1);
    for (int i = 0; i < 12 && !list->IsOpen(); ++i) list->Step(1.0f);
    ASSERT_TRUE(list->IsOpen());
    sound.Take();
  }
  // The button is released after one step, so that the next call counts as a new press. The result
  // is 3 when the cursor has moved.
  u32 Down() {
    input.Press(0, kUiButtonDown);
    const u32 result = list->Step(1.0f);
    input.Release();
    return result;
  }
  std::vector<S_CAPTURED_QUAD> Draw() {
    return Drawn([&] { list->Render(kCharaLayer); });
  }
  // The printer's glyph colour for table colour n.
  static u32 ColourOf(u32 n) {
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.SetColor(static_cast<i32>(n));
    p.Print("x", 0, 0, kCharaLayer);
    p.ResetStyle();
    return PrintedGlyphs().back().colour;
  }

  static constexpr u32 kLongNamed = 30;
  std::string longName = "C30";
  CMenuCharaList* list = nullptr;
};

// Byte 34 of a chara names the base form of its group. SetupPortraits merges a group into one row,
// while SetupPlain keeps every form.
TEST_F(CharaListTest, LinkGroupsShareOneRowThatThePlayersCharaTakes) {
  Link(5, 4);    // 5 is an alternate form of 4
  Link(11, 10);  // and 11 of 10
  LoadGameData();
  struct S_CASE {
    bool merge;
    u32 player;
    std::vector<u32> offered;
    std::vector<u32> rows;
  };
  const S_CASE cases[] = {
      {true, 70, {4, 5, 20}, {4, 20}},     // the alternate form stays out
      {true, 70, {5, 4, 20}, {4, 20}},     // the base form takes the alternate's place
      {true, 11, {10, 11, 20}, {11, 20}},  // the player's chara takes its group's row
      {true, 5, {4, 5, 10, 11}, {5, 10}},
      {false, 70, {4, 5, 20}, {4, 5, 20}},  // duplicates kept
  };
  // With player 5 and the offers 4, 5, 10, 11, the row of the first group goes to 5. The second
  // group holds no chara of the player, so its base form 10 stays.
  for (const S_CASE& c : cases) {
    g_SelectionState.pair[0] = c.player;
    list->Reset();
    c.merge ? list->SetupPortraits() : list->SetupPlain();
    for (u32 chara : c.offered) list->AddCandidate(chara, 0, 0);
    list->Commit();
    EXPECT_EQ(Rows(), c.rows) << "player " << c.player << ", first " << c.offered[0];
  }
  // The chara that took the place shows its own name.
  g_SelectionState.pair[0] = 70;
  // Here the player's chara is in the second slot, which must count as much as the first one used
  // above.
  g_SelectionState.pair[1] = 11;
  list->Reset();
  list->SetupPortraits();
  list->AddCandidate(10, 0, 0);
  list->AddCandidate(11, 0, 0);
  list->Commit();
  ASSERT_EQ(list->count, 1u);
  EXPECT_STREQ(list->rows[0].name, "C11");
  EXPECT_STREQ(list->itemTexts[0], "C11");
  // SetUp files chara c in index record c, so 11 shows that the record was replaced together with
  // the name and not left at 10.
  EXPECT_EQ(list->rows[0].personRecord, 11);
}

// Byte 39 is the sort key. Chara 9 with key 1 comes first although it was offered last; 7 and 3
// share key 5, so 7 stays ahead because it was offered first.
TEST_F(CharaListTest, OneCandidateAChangeAndEqualOrdersKeepTheirOfferingOrder) {
  CharaByte(7, 39) = 5;
  CharaByte(3, 39) = 5;
  CharaByte(9, 39) = 1;
  LoadGameData();
  list->Reset();
  list->SetupPlain();
  list->AddCandidate(7, 1, 0);
  list->AddCandidate(3, 2, 0);
  // A repeated offer with other values: the count stays at 3 and the row keeps its first value, 1,
  // not 9.
  list->AddCandidate(7, 9, 9);
  list->AddCandidate(9, 3, 0);
  EXPECT_EQ(list->GetCandidateCount(), 3u);
  EXPECT_TRUE(list->HasCandidate(3));
  EXPECT_FALSE(list->HasCandidate(8));
  list->Commit();
  EXPECT_EQ(Rows(), (std::vector<u32>{9, 7, 3}));
  EXPECT_EQ(list->rows[1].valueA, 1u) << "the second offer changed nothing";
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(list->pageSize, 3u);
  EXPECT_EQ(list->cursor, 0u);
  Open(1);
  EXPECT_EQ(GetCharaListSelection(*list), 7);
  // The first argument is a row, not a chara: row 1 holds chara 7 after sorting.
  list->SetRowValues(1, 4, 5);
  EXPECT_EQ(list->rows[1].valueB, 5u);
}

TEST_F(CharaListTest, CandidatesStopAt69AndRowsAt256) {
  LoadGameData();
  list->Reset();
  list->SetupPlain();
  // Charas 0 to 68 take all 69 places, which leaves none for chara 69.
  for (u32 c = 0; c < 70; ++c) list->AddCandidate(c, 0, 0);
  EXPECT_EQ(list->GetCandidateCount(), 69u);
  EXPECT_FALSE(list->HasCandidate(69)) << "the 70th is refused";
  list->Commit();
  EXPECT_EQ(list->count, 69u);

  list->Reset();
  list->SetupPlain();
  // AppendChara adds rows directly and accepts the same chara again, so 256 rows can be filled
  // from 69 charas. The modulo keeps the chara in range, and valueA records the row number.
  for (u32 i = 0; i < 256; ++i) ASSERT_TRUE(list->AppendChara(i % 69, i, 0));
  // When the rows are full, both kinds of append return false and leave the count at 256.
  EXPECT_FALSE(list->AppendChara(1, 0, 0));
  EXPECT_FALSE(list->AppendPerson(3));
  EXPECT_EQ(list->count, 256u);
  EXPECT_EQ(list->rows[255].valueA, 255u);
  EXPECT_EQ(list->pageSize, 10u);
  // A request above ten is cut to ten, while a smaller one such as 3 is taken as it is.
  list->SetVisibleRows(12);
  EXPECT_EQ(list->visibleLimit, 10u) << "ten badge cells";
  list->SetVisibleRows(3);
  EXPECT_EQ(list->visibleLimit, 3u);
}

TEST_F(CharaListTest, TheDownArrowShowsUntilTheLastRowIsInView) {
  LoadGameData();
  list->Reset();
  list->SetupPlain();
  list->Commit();
  Open();
  EXPECT_TRUE(Draw().empty()) << "an empty list draws neither rows nor arrows";

  list->Reset();
  list->SetupPlain();
  for (u32 c = 0; c < 11; ++c) list->AddCandidate(c, 0, 0);
  list->Commit();
  Open();
  auto q = Draw();
  // Sprite 26 is the arrow for rows above the view, and there are none while row 0 is at the top.
  EXPECT_EQ(SpritesOf(q, 26).size(), 0u);
  auto down = SpritesOf(q, 23);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].Left(), kCharaX + 276);
  EXPECT_EQ(down[0].Top(), kCharaY + 698);
  EXPECT_EQ(down[0].Bottom(), kCharaY + 734);
  // Eleven rows on a page of ten: nine presses bring the cursor from row 0 to row 9 without
  // scrolling, so row 10 is still hidden. The tenth press moves to row 10 and scrolls by one.
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(Down(), 3u);
  EXPECT_EQ(SpritesOf(Draw(), 23).size(), 1u) << "row 9 is the last shown";
  EXPECT_EQ(Down(), 3u);
  EXPECT_EQ(list->firstVisible, 1u);
  q = Draw();
  EXPECT_TRUE(SpritesOf(q, 23).empty()) << "the last row is in view";
  const auto up = SpritesOf(q, 26);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].Top(), kCharaY - 12);
  // Whole and partial quads of sprite 54 are counted separately, and the lambda leaves out the
  // whole ones so that none counts twice: 10 rows x 3 slices = 30.
  EXPECT_EQ(SpritesOf(q, 54).size() + [&] {
    u32 n = 0;
    for (const S_CAPTURED_QUAD& quad : q) n += ShowsPartOf(quad, 54) && !ShowsSprite(quad, 54);
    return n;
  }(), 30u) << "ten rows of three-slice bars";

  // Fewer rows a page: the arrow and the scroll bar rise by 72 a row.
  list->SetVisibleRows(9);
  // Commit builds the rows again from the same eleven candidates with the new limit. Open then
  // returns to row 0, so there are hidden rows below and the arrow shows.
  list->Commit();
  Open();
  down = SpritesOf(Draw(), 23);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].Top(), kCharaY + 698 - 72);
}

TEST_F(CharaListTest, AWideNameShrinksUntilItFits) {
  longName = std::string(20, 'a');  // 400 px at size 36
  LoadGameData();
  list->Reset();
  list->SetupPlain();
  list->AddCandidate(kLongNamed, 0, 0);
  list->AddCandidate(31, 0, 0);
  list->Commit();
  Open();
  (void)Draw();
  const auto glyphs = PrintedGlyphs();
  // Twenty letters of the long name, then the three of "C31".
  ASSERT_EQ(glyphs.size(), 20u + 3u);
  // 20 x s x 20/36 below 288: 25.
  for (u32 i = 0; i < 20; ++i) {
    EXPECT_NEAR(glyphs[i].rect[2] - glyphs[i].rect[0], 25.0f * 20 / 36, 1e-3);
    EXPECT_FLOAT_EQ(glyphs[i].rect[3] - glyphs[i].rect[1], 25);
  }
  // At size 26 the name would be 20 x 26 x 20/36 = 288.9 wide and still too long; at 25 it is
  // 277.8, so 25 is the largest whole size that fits.
  EXPECT_LT(glyphs[19].rect[2] - glyphs[0].rect[0], 288.0f);
  EXPECT_EQ(glyphs[0].rect[0], kCharaX + 72);
  EXPECT_EQ(glyphs[0].rect[1], kCharaY + 18);
  EXPECT_FLOAT_EQ(glyphs[20].rect[3] - glyphs[20].rect[1], 36) << "a short name keeps size 36";
}

TEST_F(CharaListTest, NamesAreCutOnACharacterBoundary) {
  // 150 two-byte characters: 300 bytes, of which 254 fit with the terminator.
  longName.clear();
  for (int i = 0; i < 150; ++i) longName += "\xC3\xA9";
  LoadGameData();
  list->Reset();
  list->SetupPlain();
  list->AddCandidate(kLongNamed, 0, 0);
  // This row is added before Commit, which builds the rows from the candidates alone, so it is
  // gone afterwards and the count is 1.
  ASSERT_TRUE(list->AppendChara(kLongNamed, 0, 0));
  list->Commit();
  ASSERT_EQ(list->count, 1u);
  // 254 bytes are 127 whole characters; one byte more would be the first half of the 128th.
  EXPECT_EQ(std::strlen(list->rows[0].name), 254u);
  EXPECT_EQ(longName.compare(0, 254, list->rows[0].name), 0);
}

TEST_F(CharaListTest, TheCostShowsInColour3WhenTheCharaIsNotAffordable) {
  LoadGameData();
  LoadPortraits({7, 8, 75});
  // Having exactly the cost is enough: 8 points pay for chara 7 but not for chara 8.
  g_RosterData.m_points = 8;  // chara 7 costs 8, chara 8 costs 9
  list->Reset();
  list->SetupCosts();
  list->AddCandidate(7, 0, 0);
  list->AddCandidate(8, 0, 0);
  list->Commit();
  // Appended after Commit, because a row added earlier would not survive it.
  ASSERT_TRUE(list->AppendChara(75, 0, 0));
  // The cursor goes to row 2, away from the two rows whose cost colours are compared.
  Open(2);
  const auto q = Draw();
  const auto glyphs = PrintedGlyphs();
  // Read only after the glyphs were copied, since each call prints another one.
  const u32 enabled = ColourOf(51), shortColour = ColourOf(3);
  // "C7" "8", "C8" "9", then "???" for chara 75 without a cost.
  ASSERT_EQ(glyphs.size(), 2u + 1u + 2u + 1u + 3u);
  // The glyphs run in row order: 0 and 1 are "C7", 2 is its cost, 3 and 4 are "C8", and 5 is its
  // cost.
  EXPECT_EQ(glyphs[2].colour, enabled);
  EXPECT_EQ(glyphs[5].colour, shortColour);
  EXPECT_NEAR(glyphs[2].rect[2], kCharaX + 564, 1e-3) << "right-aligned";
  const auto coins = SpritesOf(q, 191);
  ASSERT_EQ(coins.size(), 2u) << "no cost for chara 75";
  EXPECT_EQ(coins[1].Left(), kCharaX + 432);
  // Rows are 72 apart, so the second coin sits 8 below the top of row 1.
  EXPECT_EQ(coins[1].Top(), kCharaY + 72 + 8);
  // The portraits' sheets have no rectangle table: each shows its whole texture.
  EXPECT_EQ(SpritesOf(q, 0, talv::testing::kPortraitBase + 7).size(), 2u) << "no portrait for chara 75";
}

TEST_F(CharaListTest, PersonRowsWithoutARecordShowNoPortrait) {
  // Person 5's appearance record 40 has portrait 33.
  PutField<u16>(File(kPersonFile), 44 * 5 + 18, 40);
  // The chain runs from the person's u16 at byte 18 to an appearance record of 28 bytes, whose u16
  // at byte 2 is the portrait: 28 x 40 + 2 = 1122 bytes into the appearance records.
  PutField<u16>(File(kPersonFile), CPersonTable::kAppearanceOffset + 28 * 40 + 2, 33);
  LoadGameData();
  LoadPortraits({33});
  list->Reset();
  list->SetupPlain();
  // -1 and 204 lie just outside the records 0 to 203. Both still add a row, which shows the
  // invalid name and no portrait.
  ASSERT_TRUE(list->AppendPerson(-1));
  ASSERT_TRUE(list->AppendPerson(204));
  ASSERT_TRUE(list->AppendPerson(5));
  EXPECT_EQ(list->personRows, 1u);
  EXPECT_STREQ(list->rows[0].name, kInvalidName);
  EXPECT_STREQ(list->rows[1].name, kInvalidName);
  EXPECT_STREQ(list->rows[2].name, "C5");
  // A person row has no chara of its own and carries 70, outside the range 0 to 68.
  EXPECT_EQ(list->rows[2].chara, 70u);
  Open(0);
  const auto portraits = SpritesOf(Draw(), 0, talv::testing::kPortraitBase + 33);
  ASSERT_EQ(portraits.size(), 1u);
  EXPECT_EQ(portraits[0].Left(), kCharaX);
  // Row 2 starts at 2 x 72 = 144, and the portrait sits 6 below that.
  EXPECT_EQ(portraits[0].Top(), kCharaY + 144 + 6);
  EXPECT_EQ(portraits[0].Width(), 60);
}

TEST_F(CharaListTest, AnimatedBadgesSitBesideTheRowsThatCarryThem) {
  LoadGameData();
  list->Reset();
  list->SetupBadges(0);
  // The last argument marks the row as carrying a badge, so rows 0 and 2 have one and row 1 has
  // none.
  list->AddCandidate(1, 0, 1);
  list->AddCandidate(2, 0, 0);
  list->AddCandidate(3, 0, 1);
  list->Commit();
  list->PlaceBadges();
  // Badge cell 2 belongs to row 2: it starts 96 left of the list and spans 12 to 60 below the
  // row's top, 48 high.
  EXPECT_EQ(list->badges[2].corners[0], kCharaX - 96);
  EXPECT_EQ(list->badges[2].corners[1], kCharaY + 144 + 12);
  EXPECT_EQ(list->badges[2].corners[7], kCharaY + 144 + 60);
  // Cell 9 is open even though the list has only three rows; the count below shows that cells
  // without a marked row draw nothing.
  EXPECT_TRUE(list->badges[9].IsOpen());
  Open();
  u32 badges = 0;
  for (const S_CAPTURED_QUAD& q : Draw()) badges += ShowsPartOf(q, 76) && q.Left() == kCharaX - 96;
  EXPECT_EQ(badges, 2u);
}

TEST_F(CharaListTest, PagesWidenTheListForEachColumn) {
  // At size 36 the last flag accounts for 216 of the width: 732 against 516 without it.
  EXPECT_EQ(CalcCharaListWidth(36, false, true), 732.0f);
  EXPECT_EQ(CalcCharaListWidth(36, false, false), 516.0f);
  EXPECT_EQ(CalcCharaListWidth(30, true, true), 912.0f);
}

}  // namespace
