// The balance gauge: markers from the start values and thresholds, the
// red and blue parts of the bar, its place under the strip.
#include "game/hud/hud_balance_gauge.h"

#include <algorithm>

#include "game/hud/hud_announce_panel.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

class BalanceGaugeTest : public talv::testing::HudTest {};

TEST_F(BalanceGaugeTest, MarkersSitAtTheThresholdsAndTheSplit) {
  CHudBalanceGauge gauge{Hud()};
  // Share 0.6: split at 6 + 230.4; a unit of 153.6 / 400 per gauge point.
  gauge.Setup(780, 900, 360, 24, 600, 400, 100, 300);
  EXPECT_FLOAT_EQ(gauge.share, 0.6f);
  const f32 split = 6 + 384 * 0.6f, unit = (384 - 384 * 0.6f) / 400;
  EXPECT_FLOAT_EQ(gauge.markers[0][0], split + (400 - 300) * unit - 2);
  EXPECT_FLOAT_EQ(gauge.markers[1][0], split + (400 - 100) * unit - 2);
  EXPECT_FLOAT_EQ(gauge.markers[2][0], split - 2);
  EXPECT_FLOAT_EQ(gauge.markers[2][2] - gauge.markers[2][0], 8);
  EXPECT_FLOAT_EQ(gauge.markers[2][3], 24);

  // At its start value the red part is side 1's share; at 0 it is gone; a
  // value above the start counts as the start.
  for (const auto& [value, red] : {std::pair{400.0f, 384 * 0.4f}, {0.0f, 0.0f}, {200.0f, 384 * 0.2f}, {900.0f, 384 * 0.4f}}) {
    gauge.SetValues(0, value);
    EXPECT_NEAR(gauge.RedWidth(), red, 1e-3) << value;
  }
  // Start values of 0 divide by nothing.
  gauge.Setup(780, 900, 360, 24, 0, 0, 100, 300);
  EXPECT_EQ(gauge.share, 0.0f);
  EXPECT_EQ(gauge.RedWidth(), 0.0f);
  EXPECT_FLOAT_EQ(gauge.markers[0][0], 4);

  gauge.SetTop(810);
  EXPECT_EQ(gauge.placement[1], 810);
  EXPECT_EQ(gauge.placement[3], 834);
}

TEST_F(BalanceGaugeTest, TheBarIsBlueUpToTheRedPart) {
  CHudBalanceGauge gauge{Hud()};
  gauge.Setup(780, 900, 360, 24, 500, 500, 0, 0);
  gauge.SetValues(0, 250);
  NewFrame();
  const Quads q = Capture([&] { gauge.Draw(kHudLayerMain); });
  // Two colours over the bar (through the gamma table): the red one to the
  // bar's end, the blue one drawn over it up to the red part.
  std::vector<std::pair<u32, f32>> rights;
  for (const S_CAPTURED_QUAD& c : q) {
    if (c.Top() != 904 || c.Height() != 16) continue;
    const u32 rgb = c.Colour() & 0xFFFFFF;
    auto at = std::find_if(rights.begin(), rights.end(), [&](const auto& r) { return r.first == rgb; });
    if (at == rights.end())
      rights.push_back({rgb, c.Right()});
    else
      at->second = std::max(at->second, c.Right());
  }
  ASSERT_EQ(rights.size(), 2u);
  EXPECT_FLOAT_EQ(rights[0].second, 780 + 6 + 384);
  EXPECT_FLOAT_EQ(rights[1].second, 780 + 6 + 384 - 96);
}

TEST_F(BalanceGaugeTest, TheStripMovesTheGaugeAboveItsLinesAndFeedsIt) {
  g_BattleGlobals.sideGaugeStart[0] = 600;
  g_BattleGlobals.sideGaugeStart[1] = 400;
  CHudAnnouncePanel strip{SHudAnnounceContext{Hud(), Common(), &textList, nullptr, nullptr}};
  ASSERT_TRUE(strip.Init(nullptr));
  EXPECT_EQ(strip.balanceGauge.placement[0], 780);
  EXPECT_EQ(strip.balanceGauge.start, 400);
  strip.ShowMessage("One line", 3, -1);
  EXPECT_EQ(strip.balanceGauge.placement[1], 900);
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  strip.ShowMessage("One line", 3, -1);
  EXPECT_EQ(strip.balanceGauge.placement[1], 900 - 195);
  g_BattleGlobals.flags = 0;

  strip.SetGaugeVisible(1);
  g_BattleGlobals.sideGauge[1] = 123;
  for (int i = 0; i < 20; ++i) strip.UpdatePanel(1.0f);
  EXPECT_EQ(strip.balanceGauge.current, 123);
  g_BattleGlobals.sideGaugeStart[0] = g_BattleGlobals.sideGaugeStart[1] = g_BattleGlobals.sideGauge[1] = 0;
}

}  // namespace
