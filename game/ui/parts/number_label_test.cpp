// The quantity picker: its layout by the maximum, grey leading zeros and
// the arrows' bump.
#include "game/ui/parts/number_label.h"

#include <string>
#include <utility>

#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::kPartsLayer;
using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::ShowsSprite;

// The label's corner. The expected positions below are offsets from it, so moving it moves both
// sides of the comparisons together.
constexpr f32 kLabelX = 672, kLabelY = 300;

class NumberLabelTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this has to stop
    // before a label is made without its sheets.
    if (HasFatalFailure()) return;
    label = CMenuObject::Create<CUiNumberLabel>(nullptr);
    ASSERT_NE(label, nullptr);
    label->rect[0] = kLabelX;
    label->rect[1] = kLabelY;
    label->Show();
  }
  // The base calls this before it unloads the sprite groups and ends the printer, so the label
  // goes while they still exist.
  void ReleaseParts() override { CMenuObject::Destroy(nullptr, label); }

  // The top of the arrow sprite as drawn.
  f32 ArrowTop(u32 sprite) {
    // Clears what earlier draws queued, so the capture holds this render's quads and the first
    // match is the current arrow.
    NewFrame();
    for (const S_CAPTURED_QUAD& q : Capture([&] { label->Render(kPartsLayer); }))
      if (ShowsSprite(q, sprite)) return q.Top();
    // ADD_FAILURE rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    ADD_FAILURE() << "arrow " << sprite << " not drawn";
    return 0.0f;
  }

  CUiNumberLabel* label = nullptr;
};

TEST_F(NumberLabelTest, TheMaximumPicksTwoOrThreeDigitsWithGreyLeadingZeros) {
  constexpr i32 kWhite = 0, kGrey = 6;
  struct S_CASE {
    i32 value, maximum;
    // For maxima 99 and 999 the starting layout is the opposite of the expected one, so a SetValue
    // that left it alone would fail.
    u32 layoutBefore, layout;
    std::vector<std::pair<char, i32>> digits;
  };
  const S_CASE cases[] = {
      {7, 99, CUiNumberLabel::kThreeDigits, CUiNumberLabel::kTwoDigits, {{'0', kGrey}, {'7', kWhite}}},
      {42, 99, CUiNumberLabel::kThreeDigits, CUiNumberLabel::kTwoDigits, {{'4', kWhite}, {'2', kWhite}}},
      {7, 999, CUiNumberLabel::kTwoDigits, CUiNumberLabel::kThreeDigits, {{'0', kGrey}, {'0', kGrey}, {'7', kWhite}}},
      {30, 999, CUiNumberLabel::kTwoDigits, CUiNumberLabel::kThreeDigits, {{'0', kGrey}, {'3', kWhite}, {'0', kWhite}}},
      {123, 999, CUiNumberLabel::kTwoDigits, CUiNumberLabel::kThreeDigits, {{'1', kWhite}, {'2', kWhite}, {'3', kWhite}}},
      // A larger maximum keeps the layout it finds.
      {5, 1500, CUiNumberLabel::kTwoDigits, CUiNumberLabel::kTwoDigits, {{'0', kGrey}, {'5', kWhite}}},
      {5, 1500, CUiNumberLabel::kThreeDigits, CUiNumberLabel::kThreeDigits, {{'0', kGrey}, {'0', kGrey}, {'5', kWhite}}},
  };
  for (const S_CASE& c : cases) {
    label->layout = c.layoutBefore;
    label->SetValue(c.value, c.maximum);
    EXPECT_EQ(label->layout, c.layout) << c.value << " of " << c.maximum;
    NewFrame();
    label->Render(kPartsLayer);
    // Copied before NewFrame restarts the printer. The same digits are then printed by hand and
    // the two glyph lists compared, which covers place, colour and texture.
    const auto got = PrintedGlyphs();
    NewFrame();
    CTextPrinter& p = g_TextPrinter;
    p.SetEdge(0);
    p.size = p.lineHeight = 36;
    p.alignment = 2;
    for (u32 i = 0; i < c.digits.size(); ++i) {
      p.SetColor(c.digits[i].second);
      // Digits sit in 36-pixel cells and print by their centre: the first at x 672 + 36 + 18 =
      // 726, the second at 762, all at y 342.
      p.Print(std::string(1, c.digits[i].first).c_str(), kLabelX + 36 + 36 * static_cast<f32>(i) + 18, kLabelY + 24 + 18,
              kPartsLayer);
    }
    EXPECT_EQ(got, PrintedGlyphs()) << c.value << " of " << c.maximum;
    p.ResetStyle();
  }
}

TEST_F(NumberLabelTest, AnArrowJumpsFivePixelsAndReturnsWithinAFifthOfASecond) {
  label->SetValue(7, 99);
  const f32 up = kLabelY - 6, down = kLabelY + 54;
  EXPECT_FLOAT_EQ(ArrowTop(26), up);
  label->PulseUp();
  EXPECT_FLOAT_EQ(ArrowTop(26), up - 5);
  // Six steps are 0.1 s, half of kBumpTime, so half of the five pixels is left.
  for (int i = 0; i < 6; ++i) label->Step(1.0f);
  EXPECT_NEAR(ArrowTop(26), up - 2.5f, 1e-3);
  // A second bump starts again from the top.
  label->PulseUp();
  EXPECT_FLOAT_EQ(ArrowTop(26), up - 5);
  for (int i = 0; i < 12; ++i) label->Step(1.0f);
  EXPECT_FLOAT_EQ(ArrowTop(26), up);
  // Twelve subtractions of a sixtieth may leave a rounding remainder; the step after them must
  // bring the timer to exactly zero.
  EXPECT_NEAR(label->upBump, 0.0f, 1e-6);
  label->Step(1.0f);
  EXPECT_EQ(label->upBump, 0.0f);

  // The down arrow goes down, and only it.
  label->PulseDown();
  EXPECT_FLOAT_EQ(ArrowTop(23), down + 5);
  EXPECT_FLOAT_EQ(ArrowTop(26), up);
}

}  // namespace
