/*
 * Checks the gauge's stored numbers and the quads it draws, with and without an extra. The tests
 * call Show and Set, then DrawGauge captures what Render emits, ordered by left edge. Quads are
 * recognised by left edge and width, worked out from a part at x 100 and a bar 300 long for a
 * range of 100, so one unit of value is 3 wide.
 */
#include "game/menu/viewer/split_gauge_part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/menu/menu_test_support.h"

namespace test::split_gauge_part_tests {

using talv::testing::S_CAPTURED_QUAD;

class SplitGaugePartTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    bar.sprite = GetCommonSprite(kBarSprite);
    // A fatal failure here keeps the test body from running with a null sprite.
    ASSERT_NE(bar.sprite, nullptr);
  }
  // Left to right.
  std::vector<S_CAPTURED_QUAD> DrawGauge() {
    std::vector<S_CAPTURED_QUAD> quads = Capture([&] { gauge.Render(3); });
    // Stable, so quads with the same left edge, such as the segment's two, keep the order they
    // were drawn in.
    std::stable_sort(quads.begin(), quads.end(), [](const auto& a, const auto& b) { return a.Left() < b.Left(); });
    return quads;
  }
  static constexpr u32 kBarSprite = 58;  // the common sheet's gauge bar
  CSplitGaugePart gauge;
  SSplitGaugeBar bar;  // end pieces of 8, 300 long, 12 high, range 100
  const f32 pos[2] = {100.0f, 200.0f};
  const u8 red[4] = {255, 0, 0, 255};
};

TEST_F(SplitGaugePartTest, ConstructedEmpty) {
  EXPECT_EQ(gauge.m_extraShown, 0u);
  EXPECT_EQ(gauge.m_alphaFactor, -1);
  EXPECT_FLOAT_EQ(gauge.m_position[0], 0.0f);
}

TEST_F(SplitGaugePartTest, NoExtraDrawsTheBarFilledToTheTotalClosedByItsEndPiece) {
  gauge.Show();
  gauge.Set(pos, bar, red, 60.0f, 0.0f, 100.0f);
  EXPECT_EQ(gauge.m_extraShown, 0u);
  const std::vector<S_CAPTURED_QUAD> quads = DrawGauge();
  ASSERT_EQ(quads.size(), 3u) << "left end piece, fill, right end piece";
  // The left end piece lies outside the fill, at 100 - 8 = 92; the right one starts at 100 + 180 =
  // 280.
  EXPECT_FLOAT_EQ(quads[0].Left(), 92.0f);
  EXPECT_FLOAT_EQ(quads[0].Width(), 8.0f);
  EXPECT_FLOAT_EQ(quads[1].Left(), 100.0f);
  EXPECT_FLOAT_EQ(quads[1].Width(), 180.0f);
  EXPECT_FLOAT_EQ(quads[1].Height(), 12.0f);
  EXPECT_FLOAT_EQ(quads[2].Left(), 280.0f) << "the end piece at the fill's end";
  EXPECT_FLOAT_EQ(quads[2].Width(), 8.0f);
  // A full bar draws its end piece once.
  gauge.Set(pos, bar, red, 100.0f, 0.0f, 100.0f);
  // Draw skips DrawRightCap when the value has reached the maximum, so the third quad comes from
  // the gauge's own Draw.
  EXPECT_EQ(DrawGauge().size(), 3u);
}

// In the third row the fill alone asks for 130 of 100, so the room is negative and the width is
// clamped to 0 while the shown flag stays 1. Only the missing maximum in the fourth row clears the
// flag.
TEST_F(SplitGaugePartTest, ExtraSegmentFollowsTheFillAndShortensPastTheMaximum) {
  struct Case {
    f32 total, extra, maximum;
    u32 shown;
    f32 fill, width;
  } const cases[] = {
      {60.0f, 20.0f, 100.0f, 1, 120.0f, 60.0f - 12.0f},    // 20 of 100 of 300, less the inset
      {120.0f, 40.0f, 100.0f, 1, 240.0f, 60.0f - 12.0f},   // only 20 of room up to the maximum
      {150.0f, 20.0f, 100.0f, 1, 300.0f, 0.0f},            // no room at all
      {60.0f, 20.0f, 0.0f, 0, 120.0f, 0.0f},               // no maximum: no segment
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    gauge.Show();
    gauge.Set(pos, bar, red, c.total, c.extra, c.maximum);
    EXPECT_EQ(gauge.m_extraShown, c.shown);
    EXPECT_FLOAT_EQ(gauge.GetFillLength(), c.fill);
    EXPECT_FLOAT_EQ(gauge.m_extraWidth, c.width);
    EXPECT_FLOAT_EQ(gauge.m_extraOrigin[0], c.fill);
    const std::vector<S_CAPTURED_QUAD> quads = DrawGauge();
    u32 fills = 0, segments = 0, endPieces = 0;
    for (const S_CAPTURED_QUAD& q : quads) {
      if (q.Left() == 100.0f && q.Width() == c.fill) ++fills;
      if (q.Left() == 100.0f + c.fill && q.Width() == c.width && c.width > 0.0f) {
        ++segments;
        EXPECT_EQ(q.Colour() & 0xFFu, 255u);  // red channel
      }
      // A visible segment is 48 wide in these cases, so a width of 8 at the fill's end can only be
      // the end piece.
      if (q.Left() == 100.0f + c.fill && q.Width() == 8.0f) ++endPieces;
    }
    EXPECT_EQ(fills, 1u);
    // Draw submits the segment's quad twice, hence 2 for a visible one.
    EXPECT_EQ(segments, c.shown && c.width > 0.0f ? 2u : 0u);
    // The end piece closes the bar only without a segment, or when it is full.
    EXPECT_EQ(endPieces, !c.shown || c.fill == 300.0f ? 1u : 0u);
  }
}

}  // namespace test::split_gauge_part_tests
