// Digit-strip numbers, cells and times, and the time as text: which cells
// land where (also on a smaller back buffer), the colours, and the text.
#include "game/ui/parts/digit_strip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::kPartsLayer;
using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::ShowsPartOf;

// The strip cell a quad shows (-1 for anything else).
i32 CellOf(const S_CAPTURED_QUAD& q) {
  if (!ShowsPartOf(q, kDigitStripSprite)) return -1;
  const SUiSpriteRect& row = GetSpriteRectRow(kCommonSheetId, kDigitStripSprite);
  // Undoes the texture mapping: the left u becomes texels, loses the row's start and is divided by
  // the cell width. Rounding absorbs the float error that truncation would turn into the cell
  // before.
  return static_cast<i32>(std::lround((q.corner[0].u * row.texWidth - row.x) / (row.w / 15.0f)));
}

// Numbers are drawn last digit first, so the quads are sorted by left edge to read as on screen.
// The vector is taken by value, which leaves the caller's order alone.
std::vector<i32> Cells(std::vector<S_CAPTURED_QUAD> q) {
  std::sort(q.begin(), q.end(), [](const S_CAPTURED_QUAD& a, const S_CAPTURED_QUAD& b) { return a.Left() < b.Left(); });
  std::vector<i32> out;
  for (const S_CAPTURED_QUAD& c : q) out.push_back(CellOf(c));
  return out;
}

// Sorted the same way as in Cells, so entry i of both lists belongs to the same quad as long as no
// two left edges are equal.
std::vector<f32> Lefts(std::vector<S_CAPTURED_QUAD> q) {
  std::vector<f32> out;
  for (const S_CAPTURED_QUAD& c : q) out.push_back(c.Left());
  std::sort(out.begin(), out.end());
  return out;
}

class DigitStripTest : public talv::testing::UiPartsTest {};

TEST_F(DigitStripTest, NumbersDrawTheirDigitsFiveSixthsOfACellApart) {
  const u8 colour[4] = {10, 20, 30, 40};
  struct S_CASE {
    const char* name;
    std::function<void()> draw;
    std::vector<i32> cells;
    std::vector<f32> lefts;
    // Compared with every captured quad, so it goes unused in the cases that expect none.
    f32 width;
  };
  const S_CASE cases[] = {
      {"zero", [&] { DrawCommonNumber(0, 100, 50, 36, 48, kPartsLayer, colour); }, {}, {}, 0},
      {"negative", [&] { DrawCommonNumber(-5, 100, 50, 36, 48, kPartsLayer, colour); }, {}, {}, 0},
      {"largest",
       [&] { DrawCommonNumber(2147483647, 100, 50, 36, 48, kPartsLayer, colour); },
       {2, 1, 4, 7, 4, 8, 3, 6, 4, 7},
       {100, 130, 160, 190, 220, 250, 280, 310, 340, 370},
       36},
      {"wide cells", [&] { DrawCommonNumber(407, 100, 50, 72, 96, kPartsLayer, colour); }, {4, 0, 7}, {100, 160, 220}, 72},
      {"right zero", [&] { DrawCommonNumberRight(0, 500, 50, 36, 48, kPartsLayer, colour); }, {0}, {470}, 36},
      {"right", [&] { DrawCommonNumberRight(25, 500, 50, 36, 48, kPartsLayer, colour); }, {2, 5}, {440, 470}, 36},
      {"cells 10-12",
       [&] {
         // The rectangles lie side by side, so each left edge tells which call drew the quad. The
         // fourth one, at 108, must be missing from the lists.
         const f32 r[4] = {0, 0, 36, 48};
         DrawCommonDigitCell10(r, kPartsLayer, colour);
         const f32 r2[4] = {36, 0, 72, 48};
         DrawCommonDigitCell11(r2, kPartsLayer, colour);
         const f32 r3[4] = {72, 0, 108, 48};
         DrawCommonDigitCell12(r3, kPartsLayer, colour);
         const f32 past[4] = {108, 0, 144, 48};
         DrawCommonDigit(kDigitStripCells, past, kPartsLayer, colour);  // beyond the strip
       },
       {10, 11, 12},
       {0, 36, 72},
       36},
  };
  for (const S_CASE& c : cases) {
    const std::vector<S_CAPTURED_QUAD> q = Capture(c.draw);
    EXPECT_EQ(Cells(q), c.cells) << c.name;
    EXPECT_EQ(Lefts(q), c.lefts) << c.name;
    for (const S_CAPTURED_QUAD& d : q) {
      EXPECT_FLOAT_EQ(d.Width(), c.width) << c.name;
      // The top byte is the alpha, which must be the fourth byte of the colour record.
      EXPECT_EQ(d.Colour() >> 24, 40u) << c.name;
    }
  }
}

TEST_F(DigitStripTest, TimesAreMinutesSecondsAndHundredths) {
  const f32 at[2] = {200, 300};
  struct S_CASE {
    f32 seconds;
    u32 hundredths;
    std::vector<i32> cells;
  };
  const S_CASE cases[] = {
      {83.456f, 1, {0, 1, kCellMinuteSign, 2, 3, kCellSecondSign, 4, 5}},
      {83.456f, 0, {0, 1, kCellMinuteSign, 2, 3}},
      {6000.0f, 0, {10, 0, kCellMinuteSign, 0, 0}},  // 100 minutes: a sign first
      {std::numeric_limits<f32>::quiet_NaN(), 0, {0, 0, kCellMinuteSign, 0, 0}},
  };
  for (const S_CASE& c : cases) {
    // The cells are 20 by 24 at x 200, so the expected left edges run 200, 220, 240 and so on.
    const std::vector<S_CAPTURED_QUAD> q = Capture([&] { DrawCommonTime(at, c.seconds, 11, 46, c.hundredths, 20, 24, 99); });
    EXPECT_EQ(Cells(q), c.cells) << c.seconds;
    for (u32 i = 0; i < q.size(); ++i) {
      EXPECT_FLOAT_EQ(Lefts(q)[i], 200.0f + 20.0f * static_cast<f32>(i)) << c.seconds;
      EXPECT_FLOAT_EQ(q[i].Height(), 24) << c.seconds;
      // The expected colour is the table's own with its alpha byte replaced by 99, and gamma is
      // applied after that.
      EXPECT_EQ(q[i].Colour(), ApplyGammaToColor((GetTextTableColour(46) & 0xFFFFFF) | 99u << 24)) << c.seconds;
    }
  }
  // A time past the counts saturates (no undefined conversion) and draws at
  // most its eight cells.
  EXPECT_LE(Capture([&] { DrawCommonTime(at, 1e30f, 11, 46, 1, 20, 24, 255); }).size(), 8u);
}

// Each case prints the time through DrawTimeText, then prints the expected string by hand with the
// expected style, and compares the glyphs of both.
TEST_F(DigitStripTest, TheTimeAsTextPrintsOnLayerSevenAtAFixedAdvance) {
  const f32 at[2] = {660, 36};
  struct S_CASE {
    f32 seconds;
    u32 hundredths;
    const char* text;
    f32 size, lineHeight;      // given
    f32 wantSize, wantHeight;  // used
    i32 outline;
    u32 edge;
  };
  // The first string is split after its last hex escape, because the escape would otherwise take
  // the following 99 as more hex digits.
  const S_CASE cases[] = {
      {59.999f, 1, "00'59\xE2\x80\x9D" "99", 30, 30, 30, 30, 189, 2},
      {83.456f, 0, "01'23", 30, 0, 30, 42, 192, 2},  // 192: the reset outline, no edge
      {83.456f, 0, "01'23", 0, 24, 42, 24, 192, 0},
  };
  for (const S_CASE& c : cases) {
    // A new frame before each of the two prints keeps their glyphs apart.
    NewFrame();
    DrawTimeText(at, c.seconds, 188, c.outline, c.hundredths, c.size, c.lineHeight, 0, kNoWrap, 200, c.edge);
    const auto got = PrintedGlyphs();
    EXPECT_EQ(Draw2DCountLayer(7), got.size()) << c.text;
    EXPECT_EQ(Draw2DCountLayer(kPartsLayer), 0u) << c.text;
    NewFrame();
    // The reference sets only what differs from the reset style, so it relies on DrawTimeText
    // having reset the printer at its end.
    CTextPrinter& p = g_TextPrinter;
    p.SetAlpha(200);
    p.size = c.wantSize;
    p.lineHeight = c.wantHeight;
    p.SetColor(188);
    if (c.outline != 192) {
      p.SetEdge(c.edge);
      p.SetOutlineColor(c.outline);
    }
    p.fixedAdvanceOn = 1;
    // Truncates like the tested code: 22 for size 30 and 31 for size 42.
    p.fixedAdvance = static_cast<u32>(c.wantSize * 0.75f);
    p.Print(c.text, at[0], at[1], 7);
    EXPECT_EQ(got, PrintedGlyphs()) << c.text;
    // Two empty lists would also compare equal, so this makes sure that something was printed.
    EXPECT_FALSE(got.empty()) << c.text;
    // The printer is global, and without this its fixed advance and colours would carry over to
    // whatever prints next.
    p.ResetStyle();
  }
}

// On a 1280x720 back buffer every 1920x1080 coordinate shrinks to two thirds, which makes a
// missing or doubled scaling visible; at full size neither would show.
class DigitStripSmallScreenTest : public talv::testing::UiPartsTest {
 protected:
  DigitStripSmallScreenTest() : UiPartsTest(1280, 720) {}
};

TEST_F(DigitStripSmallScreenTest, CellsAreScaledOnceToTheBackBuffer) {
  const u8 white[4] = {255, 255, 255, 255};
  std::vector<S_CAPTURED_QUAD> q = Capture([&] { DrawCommonNumber(12, 300, 150, 36, 48, kPartsLayer, white); });
  ASSERT_EQ(q.size(), 2u);
  // The digits start at 300 and 330, which scale to 200 and 220.
  EXPECT_EQ(Lefts(q), (std::vector<f32>{200, 220}));
  EXPECT_FLOAT_EQ(q[0].Top(), 100);
  EXPECT_FLOAT_EQ(q[0].Width(), 24);
  EXPECT_FLOAT_EQ(q[0].Height(), 32);
  const f32 at[2] = {300, 150};
  // Times take the other path, where the renderer does the scaling. The step of 36 must come out
  // as 24, just as a number's cell width does.
  q = Capture([&] { DrawCommonTime(at, 1.0f, 11, 0, 0, 36, 48, 255); });
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(Lefts(q), (std::vector<f32>{200, 224, 248, 272, 296}));
  EXPECT_FLOAT_EQ(q[0].Height(), 32);
}

}  // namespace
