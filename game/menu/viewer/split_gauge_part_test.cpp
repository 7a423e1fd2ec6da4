#include "game/menu/viewer/split_gauge_part.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/menu/menu_test_support.h"

namespace test::split_gauge_part_tests {

using talv::testing::S_CAPTURED_QUAD;

class SplitGaugePartTest : public talv::testing::MenuPartsTest {
 protected:
  std::vector<S_CAPTURED_QUAD> DrawGauge() {
    return Capture([&] { gauge.Render(3); });
  }
  CSplitGaugePart gauge;
  SSplitGaugeBar bar;  // 300 long, 12 high, range 100
  const f32 pos[2] = {100.0f, 200.0f};
  const u8 red[4] = {255, 0, 0, 255};
};

TEST_F(SplitGaugePartTest, ConstructedEmpty) {
  EXPECT_EQ(gauge.m_extraShown, 0u);
  EXPECT_EQ(gauge.m_alphaFactor, -1);
  EXPECT_FLOAT_EQ(gauge.m_position[0], 0.0f);
}

TEST_F(SplitGaugePartTest, NoExtraDrawsThePlainBarFilledToTheTotal) {
  gauge.Show();
  gauge.Set(pos, bar, red, 60.0f, 0.0f, 100.0f);
  EXPECT_EQ(gauge.m_extraShown, 0u);
  const std::vector<S_CAPTURED_QUAD> quads = DrawGauge();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].Left(), 100.0f);
  EXPECT_FLOAT_EQ(quads[0].Width(), 180.0f);
  EXPECT_FLOAT_EQ(quads[0].Height(), 12.0f);
}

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
    gauge.Show();
    gauge.Set(pos, bar, red, c.total, c.extra, c.maximum);
    EXPECT_EQ(gauge.m_extraShown, c.shown) << c.total;
    EXPECT_FLOAT_EQ(gauge.GetFillLength(), c.fill) << c.total;
    EXPECT_FLOAT_EQ(gauge.m_extraWidth, c.width) << c.total;
    EXPECT_FLOAT_EQ(gauge.m_extraOrigin[0], c.fill) << c.total;
    const std::vector<S_CAPTURED_QUAD> quads = DrawGauge();
    const size_t segments = c.shown && c.width > 0.0f ? 2u : 0u;
    ASSERT_EQ(quads.size(), 1u + segments) << c.total;
    for (size_t i = 1; i < quads.size(); ++i) {
      EXPECT_FLOAT_EQ(quads[i].Left(), 100.0f + c.fill) << c.total;
      EXPECT_FLOAT_EQ(quads[i].Width(), c.width) << c.total;
      EXPECT_EQ(quads[i].Colour() & 0xFFu, 255u) << c.total;  // red channel
    }
  }
}

}  // namespace test::split_gauge_part_tests
