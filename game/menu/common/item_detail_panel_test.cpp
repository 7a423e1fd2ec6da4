// The item detail panel: nothing for an item outside the table, the title
// row and the 30 px shift between the modes, the name and description
// condensed to their room, and a material's stars.
#include "game/menu/common/item_detail_panel.h"

#include <string>

#include "game/menu/menu_test_support.h"

namespace {

using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::S_PRINTED_GLYPH;
using talv::testing::ShowsPartOf;
using talv::testing::SpritesOf;

// Both are non-zero, so a part drawn without adding the panel's origin would land in the wrong
// place and fail.
constexpr f32 kPanelX = 606, kPanelY = 453;
constexpr u32 kDetailLayer = 8;
// The ids pick the text list the name comes from: 7 is entry 7 of list 17, 240 is entry 10 of list
// 31 and 150 is entry 20 of list 16.
constexpr u32 kMaterial = 7, kCategory1 = 240, kCategory2 = 150;

// The text callbacks return the fixture's strings at the time they are called, so a test first
// sets its strings or file bytes, then calls LoadGameData, and only then draws.
class ItemDetailPanelTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    mainText = [this](u32 list, u32 entry) {
      if (list == 17 && entry == kMaterial) return materialName;
      if (list == 31 && entry == kCategory1 - 230) return category1Name;
      if (list == 16 && entry == kCategory2 - 130) return std::string("Second");
      return std::string();
    };
    menuText = [this](u32 list, u32 entry) {
      if (list == 6 && entry == 394) return title;
      if (list == 16 && entry == kMaterial) return description;
      return std::string();
    };
    panel = CreateItemDetailPanel(nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->itemId, CItemDetailPanel::kNoItem);
    EXPECT_EQ(panel->rect[2], 708.0f);
    EXPECT_EQ(panel->rect[3], 306.0f);
    panel->rect[0] = kPanelX;
    panel->rect[1] = kPanelY;
    panel->Show();
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(nullptr, panel); }

  // PrintedGlyphs covers the latest draw only, so a test that compares two draws copies the glyphs
  // of the first before making the second.
  std::vector<S_CAPTURED_QUAD> Draw(u32 mode, u32 item) {
    panel->SetItem(mode, item);
    return Drawn([&] { panel->Render(kDetailLayer); });
  }
  // The quads of the parts of common sprite n.
  static std::vector<S_CAPTURED_QUAD> PartsOf(const std::vector<S_CAPTURED_QUAD>& q, u32 n) {
    std::vector<S_CAPTURED_QUAD> out;
    for (const S_CAPTURED_QUAD& quad : q)
      if (ShowsPartOf(quad, n)) out.push_back(quad);
    return out;
  }
  static f32 Top(const std::vector<S_CAPTURED_QUAD>& q) {
    // With no quads the start value comes back, which no expected position equals, so a missing
    // sprite fails the comparison.
    f32 top = 1e9f;
    for (const S_CAPTURED_QUAD& quad : q) top = std::min(top, quad.Top());
    return top;
  }
  static f32 Bottom(const std::vector<S_CAPTURED_QUAD>& q) {
    f32 bottom = -1e9f;
    for (const S_CAPTURED_QUAD& quad : q) bottom = std::max(bottom, quad.Bottom());
    return bottom;
  }

  std::string materialName = "Ore";
  std::string category1Name = "Tonic";
  std::string title;
  std::string description;
  CItemDetailPanel* panel = nullptr;
};

TEST_F(ItemDetailPanelTest, AnItemOutsideTheTableDrawsNothingFrameIncluded) {
  LoadGameData();
  // SetItem casts to i32, so ~0u arrives as -1 and tests the lower bound; 286 is the first id past
  // the table.
  for (u32 item : {~0u, 286u, 5000u}) {
    EXPECT_TRUE(Draw(1, item).empty()) << item;
    EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u) << item;
  }
  // The loop left 5000 in itemId, so the starting value is put back by hand.
  panel->itemId = CItemDetailPanel::kNoItem;  // never set
  EXPECT_TRUE(Drawn([&] { panel->Render(kDetailLayer); }).empty());
  // The counter-check: the same set-up does draw for a valid id, so the empty results above come
  // from the range test.
  EXPECT_FALSE(Draw(1, 285).empty()) << "the last item of the table";
}

TEST_F(ItemDetailPanelTest, OtherModesLeaveTheTitleOutAndDrawEverything30PixelsHigher) {
  title = "Details";
  description = "Hard ore";
  LoadGameData();
  const auto withTitle = Draw(1, kMaterial);
  const auto titleGlyphs = PrintedGlyphs();
  const auto without = Draw(0, kMaterial);
  const auto glyphs = PrintedGlyphs();

  // The title's seven letters come first, then the same texts 30 px higher.
  ASSERT_EQ(titleGlyphs.size(), glyphs.size() + 7);
  for (u32 i = 0; i < glyphs.size(); ++i) {
    EXPECT_FLOAT_EQ(glyphs[i].rect[1], titleGlyphs[i + 7].rect[1] - 30) << i;
    EXPECT_FLOAT_EQ(glyphs[i].rect[0], titleGlyphs[i + 7].rect[0]) << i;
  }
  // From the left edge of the first letter to the right edge of the seventh; 354 is half the
  // panel's width of 708.
  const f32 titleCentre = (titleGlyphs[0].rect[0] + titleGlyphs[6].rect[2]) / 2;
  EXPECT_NEAR(titleCentre, kPanelX + 354, 1e-3);

  // Frame 62 with the title, 63 (30 px shorter) without.
  EXPECT_TRUE(PartsOf(without, 62).empty());
  EXPECT_TRUE(PartsOf(withTitle, 63).empty());
  EXPECT_EQ(Top(PartsOf(withTitle, 62)), kPanelY);
  EXPECT_EQ(Bottom(PartsOf(withTitle, 62)), kPanelY + 306);
  EXPECT_EQ(Top(PartsOf(without, 63)), kPanelY);
  EXPECT_EQ(Bottom(PartsOf(without, 63)), kPanelY + 276);

  // Plate, stars and ruled lines.
  for (u32 sprite : {56u, 39u, 60u}) {
    const auto a = PartsOf(withTitle, sprite), b = PartsOf(without, sprite);
    ASSERT_EQ(a.size(), b.size()) << sprite;
    // Without this, a sprite missing from both draws would pass, as the loop below would compare
    // nothing.
    ASSERT_FALSE(a.empty()) << sprite;
    for (u32 i = 0; i < a.size(); ++i) EXPECT_FLOAT_EQ(b[i].Top(), a[i].Top() - 30) << sprite;
  }
  EXPECT_EQ(Top(PartsOf(withTitle, 56)), kPanelY + 60);
  const auto lines = PartsOf(withTitle, 60);
  ASSERT_EQ(lines.size(), 9u);  // three three-slice bars
  EXPECT_EQ(Top(lines), kPanelY + 186);
  // The last bar starts at 266 and is 12 px high.
  EXPECT_EQ(Bottom(lines), kPanelY + 278);
}

TEST_F(ItemDetailPanelTest, AWideNameIsCondensedOneGlyphWidthStepAtATime) {
  // 30 letters of 20/36 of the size: 600 px at width 36.
  materialName = category1Name = std::string(30, 'a');
  LoadGameData();
  struct S_CASE {
    u32 item;
    f32 width;  // glyph width the name fits at
    f32 label;  // the label's width besides the letters (the material's icon)
  };
  // 30 x w x 20/36 (+ 36) at most 432: 25 for the plain name, 23 with the icon.
  for (const S_CASE& c : {S_CASE{kCategory1, 25, 0}, S_CASE{kMaterial, 23, 36}}) {
    (void)Draw(0, c.item);
    const auto glyphs = PrintedGlyphs();
    ASSERT_EQ(glyphs.size(), 30u) << c.item;
    for (const S_PRINTED_GLYPH& g : glyphs) {
      EXPECT_NEAR(g.rect[2] - g.rect[0], c.width * 20 / 36, 1e-3) << c.item;
      EXPECT_FLOAT_EQ(g.rect[3] - g.rect[1], 36) << "the height stays";
    }
    const f32 letters = glyphs.back().rect[2] - glyphs.front().rect[0];
    EXPECT_LE(letters + c.label, 432.0f) << c.item;
    // The plain name at 26 is 30 x 26 x 20/36 = 433.3 px, and the material's at 24 is 400 + 36 =
    // 436 px. Both just miss 432, so 25 and 23 are the widest steps that fit.
    EXPECT_GT(30 * (c.width + 1) * 20 / 36 + c.label, 432.0f) << "one step wider would not fit";
    // The icon stands left of the first letter, so its width is taken off the left edge before the
    // centre is worked out.
    EXPECT_NEAR((glyphs.front().rect[0] - c.label + glyphs.back().rect[2]) / 2, kPanelX + 354, 0.5f)
        << "centred on the name row";
  }
}

TEST_F(ItemDetailPanelTest, ALongDescriptionIsCondensedToThreeLines) {
  materialName = "Ore";
  std::string words;
  // The 144 letters alone take 144 x 30 x 20/36 = 2400 px at full width, more than the 1800 px
  // that three lines of 600 px hold.
  for (int i = 0; i < 18; ++i) words += "abcdefgh ";
  description = words;
  LoadGameData();
  (void)Draw(0, kMaterial);
  const auto glyphs = PrintedGlyphs();
  ASSERT_GT(glyphs.size(), 3u);
  const S_PRINTED_GLYPH& first = glyphs[3];  // after the name's three letters
  // A letter is 20/36 of the glyph width, so the inverse factor gives back the size the panel
  // settled on.
  const f32 width = (first.rect[2] - first.rect[0]) * 36 / 20;
  EXPECT_LT(width, 30.0f) << "condensed";
  EXPECT_FLOAT_EQ(first.rect[3] - first.rect[1], 30) << "the height stays";

  CTextPrinter& p = g_TextPrinter;
  // Measures with the same line height, spacing and wrap width as the panel; if those change
  // there, they must change here. The style is reset afterwards because the printer is shared.
  const auto lines = [&](f32 size) {
    p.ResetStyle();
    p.size = size;
    p.lineHeight = 30;
    p.lineSpacing = 10;
    p.wrapWidth = 600;
    u32 n = 0;
    p.Measure(description.c_str(), nullptr, nullptr, &n, 1);
    p.ResetStyle();
    return n;
  };
  EXPECT_GE(lines(30), 4u) << "the text needs condensing";
  // The width was recovered from float positions, so it is rounded to the whole step it stands for
  // before measuring again.
  EXPECT_LE(lines(std::round(width)), 3u);
  EXPECT_GE(lines(std::round(width) + 1), 4u) << "the widest width that fits";
  f32 lastTop = 0;
  u32 rows = 0;
  // Counts a row at each change of the top edge. The name's three glyphs are skipped, and lastTop
  // starts at 0, which differs from the first row's 579, so that row is counted too.
  for (u32 i = 3; i < glyphs.size(); ++i) {
    if (glyphs[i].rect[1] != lastTop) ++rows;
    lastTop = glyphs[i].rect[1];
  }
  EXPECT_EQ(rows, 3u);
  EXPECT_FLOAT_EQ(glyphs[3].rect[1], kPanelY - 30 + 156);
}

TEST_F(ItemDetailPanelTest, AMaterialOfRankRDrawsRPlusOneStars) {
  // The bytes are patched before LoadGameData reads the file. The ids are 7, 9 and 11, so one load
  // serves all three ranks.
  for (u32 rank : {0u, 2u, 4u}) PutItemMenuBytes(File(kItemFile), kMaterial + rank, 0, static_cast<u8>(rank), 0);
  // This item is given a rank as well, so a panel that looked at the rank without the category
  // would draw stars and fail the last check.
  PutItemMenuBytes(File(kItemFile), kCategory2, 2, 3, 0);
  LoadGameData();
  for (u32 rank : {0u, 2u, 4u}) {
    const auto stars = SpritesOf(Draw(1, kMaterial + rank), 39);
    const f32 n = static_cast<f32>(rank + 1);
    ASSERT_EQ(stars.size(), rank + 1) << rank;
    for (u32 k = 0; k < stars.size(); ++k) {
      // For rank 2 the stars begin at 606 + 354 - 54 = 906, then 942 and 978.
      EXPECT_EQ(stars[k].Left(), kPanelX + 354 - 18 * n + 36 * static_cast<f32>(k)) << rank;
      EXPECT_EQ(stars[k].Top(), kPanelY + 110);
      EXPECT_EQ(stars[k].Width(), 48);
      EXPECT_EQ(stars[k].Height(), 48);
    }
  }
  EXPECT_TRUE(SpritesOf(Draw(1, kCategory2), 39).empty()) << "stars are for materials only";
}

}  // namespace
