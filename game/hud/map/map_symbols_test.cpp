/*
 * Checks the symbols by counting and measuring the quads they draw at chosen clock values. Each
 * test makes a map on the fake battle, fills the fake's tables or the map's marker page, sets the
 * clock that drives the symbol and captures one drawing call. The clock values sit just inside or
 * outside the moments where a phase starts or ends, so a shifted limit changes the number of
 * quads, their width or their alpha.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "game/hud/hud_common.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_test_support.h"

namespace {

using talv::testing::BattleMapTest;
using talv::testing::S_CAPTURED_QUAD;

class MapSymbols : public BattleMapTest {
 protected:
  template <class F>
  std::vector<S_CAPTURED_QUAD> Drawn(F&& draw) {
    // A new frame for each capture, so one test can compare several draws without quads left from
    // the last.
    NewFrame();
    return Capture(draw);
  }
  // The largest width, for when several rings are drawn at once; 0 if there are none.
  static f32 Widest(const std::vector<S_CAPTURED_QUAD>& quads) {
    f32 w = 0.0f;
    for (const auto& q : quads) w = std::max(w, q.Width());
    return w;
  }
  // Packs a colour as the captured quads hold it, red in the lowest byte and alpha in the highest,
  // which is why the tests read alpha with a shift by 24.
  static u32 Word(const u8 c[4], u8 alpha) {
    return u32{c[0]} | u32{c[1]} << 8 | u32{c[2]} << 16 | u32{alpha} << 24;
  }
};

TEST_F(MapSymbols, MarkersByStyleAndColourAndOnlyZoomedInAnEnclosedCell) {
  CBattleSubHud* map = Make();
  // The second ring starts at 0.6 s, so at 0.5 s a ring style gives exactly one quad.
  map->ringClock = 0.5f;  // one ring of each marker
  const struct {
    u32 colour, style;
    // Styles 3 and 9 are unknown to DrawMarkers and must draw nothing.
    size_t quads;
  } cases[] = {{104, 0, 1}, {105, 0, 1}, {104, 2, 1}, {104, 1, 1}, {104, 3, 0}, {7, 9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    map->page.markerCount = 1;
    map->page.markers[0] = HudMapMarker{{20000.0f, 20000.0f}, c.colour, c.style};
    const auto quads = Drawn([&] { map->DrawMarkers(); });
    ASSERT_EQ(quads.size(), c.quads);
    if (c.style == 0) {
      u8 expected[4];
      HudTableColour(c.colour, expected);
      EXPECT_EQ(quads[0].Colour(), Word(expected, 255));
    }
  }
  // In an enclosed cell only the zoomed map shows it.
  data.cells[{4, 4}] = SHudRouteCell{1, 1, 4, 4};
  // 20000 / 5000 = 4, so the marker stands in the cell (4, 4) just marked enclosed by its flag 1.
  map->page.markers[0] = HudMapMarker{{20000.0f, 20000.0f}, 104, 0};
  EXPECT_TRUE(Drawn([&] { map->DrawMarkers(); }).empty());
  map->mode = CBattleSubHud::kModeZoomed;
  EXPECT_EQ(Drawn([&] { map->DrawMarkers(); }).size(), 1u);
}

TEST_F(MapSymbols, ARingIs72PxJustBeforeOneSecondAnd40PxAfter) {
  CBattleSubHud* map = Make();
  const f32 p[2] = {800.0f, 500.0f};
  u8 white[4] = {255, 255, 255, 255};
  const auto before = Drawn([&] { map->DrawRingMarker(p, 0.999f, white, 9); });
  ASSERT_EQ(before.size(), 2u);  // the rings at 0.999 and 0.399; the third not yet
  // 64 * 0.999 + 8 = 71.9 px. The second ring is only about 33.5 px wide, so the widest is the
  // first.
  EXPECT_NEAR(Widest(before), 72.0f, 0.1f);
  const auto after = Drawn([&] { map->DrawRingMarker(p, 1.001f, white, 9); });
  // Rings are drawn in starting order, so quad 0 is the first ring. It has dropped back to 40 px
  // and lost 0.25% of its opacity: 0.9975 * 255 = 254.4, cut to 254.
  EXPECT_NEAR(after[0].Width(), 40.0f, 0.1f);
  EXPECT_EQ(after[0].Colour() >> 24, 254u);
  // The wide ring runs on at 60 px.
  const auto wide = Drawn([&] { map->DrawWideRingMarker(p, 1.001f, 5); });
  EXPECT_NEAR(wide[0].Width(), 60.0f, 0.1f);
  EXPECT_TRUE(Drawn([&] { map->DrawRingMarker(p, 2.7f, white, 9); }).empty());  // all three over
}

TEST_F(MapSymbols, TheGrowingPingsRingShowsFirstAndItsSquareFromFourTenths) {
  CBattleSubHud* map = Make();
  const f32 p[2] = {800.0f, 500.0f};
  const struct {
    f32 t;
    size_t quads;
  } cases[] = {{0.0f, 1}, {0.39f, 1}, {0.45f, 2}, {0.51f, 2}, {0.53f, 1}, {0.65f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(Drawn([&] { map->DrawGrowingPing(p, c.t, 9); }).size(), c.quads);
    EXPECT_EQ(Drawn([&] { map->DrawShrinkingPing(p, c.t, 9); }).size(), c.quads);
  }
  // The growing ring doubles, the shrinking one halves.
  EXPECT_NEAR(Drawn([&] { map->DrawGrowingPing(p, 0.26f, 9); })[0].Width(), 1.5f * map->unitIconSize, 0.1f);
  EXPECT_NEAR(Drawn([&] { map->DrawShrinkingPing(p, 0.26f, 9); })[0].Width(), 1.5f * map->unitIconSize, 0.1f);
  // At 0.26 s both pings are 1.5 icons wide, so only this check at the start tells shrinking from
  // growing.
  EXPECT_NEAR(Drawn([&] { map->DrawShrinkingPing(p, 0.0f, 9); })[0].Width(), 2.0f * map->unitIconSize, 0.1f);
}

TEST_F(MapSymbols, FlowArrowsOnlyForTheStraightDirectionsOfTheCurrentStage) {
  CBattleSubHud* map = Make();
  // One bit for each cell of the row. 17500 / 5000 = 3, so the entries at z = 17500 lie in a shown
  // cell.
  data.records[3].rows[3] = 0xFFFF;  // row 3 shown
  data.stageNumber = 2;
  // All eight directions on one spot; only 0, 2, 4 and 6 have an arrow, hence the four quads.
  for (u8 d = 0; d < 8; ++d) data.flows.push_back({17500.0f, 17500.0f, 2, d, 0});
  data.flows.push_back({17500.0f, 17500.0f, 1, 0, 0});  // another stage
  data.flows.push_back({17500.0f, 17500.0f, 2, 0, 1});  // flagged
  data.flows.push_back({17500.0f, 22500.0f, 2, 0, 0});  // row 4 not shown
  map->flowClock = 0.4f;
  EXPECT_EQ(Drawn([&] { map->DrawFlowArrows(); }).size(), 4u);
  // Halfway through the fade from 0.6 to 0.8 s, so alpha 127. At 0.8 s itself the arrows are
  // already gone.
  map->flowClock = 0.7f;
  const auto fading = Drawn([&] { map->DrawFlowArrows(); });
  ASSERT_EQ(fading.size(), 4u);
  EXPECT_EQ(fading[0].Colour() >> 24, 127u);
  map->flowClock = 0.8f;
  EXPECT_TRUE(Drawn([&] { map->DrawFlowArrows(); }).empty());
}

TEST_F(MapSymbols, BlockedPointsShowBetweenPointEightAndOnePointSixSecondsAlwaysInTheLargeMap) {
  CBattleSubHud* map = Make();
  SHudStagePoint point;
  point.active = 1;
  point.cellX = point.cellY = 3;
  point.x = point.z = 17500.0f;
  data.points = {point};
  // Keyed by the point's number, not its cell. The cell (3, 3) has no entry in the fake, which
  // makes it walkable, as the icon requires.
  data.blocked[0] = 1;
  const struct {
    f32 t;
    int alpha;  // -1: not drawn
  } cases[] = {{0.7f, -1}, {0.875f, 127}, {1.0f, 255}, {1.525f, 127}, {1.6f, -1}, {1.7f, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    map->pointClock = c.t;
    const auto quads = Drawn([&] { map->DrawBlockedPoints(); });
    ASSERT_EQ(quads.size(), c.alpha < 0 ? 0u : 1u);
    if (c.alpha >= 0) {
      // One step of slack, since the times aren't exact in floating point and the alpha is cut,
      // not rounded.
      EXPECT_NEAR(static_cast<int>(quads[0].Colour() >> 24), c.alpha, 1);
    }
  }
  // At 0.1 s the normal map would show nothing, so the quad proves that the large map ignores the
  // clock.
  map->EnterLargeMode();
  map->pointClock = 0.1f;
  EXPECT_EQ(Drawn([&] { map->DrawBlockedPoints(); }).size(), 1u);
  data.blocked[0] = 0;
  EXPECT_TRUE(Drawn([&] { map->DrawBlockedPoints(); }).empty());
}

TEST_F(MapSymbols, TheAppearEffectDrawsAtBothViewCentresWithTwoViews) {
  // Two views also set the split-view flag, which DrawAppearEffect reads to choose the rectangle
  // and the second centre.
  CBattleSubHud* map = Make(2);
  map->appearTime = 0.5f;  // rings 0 and 1 under way, ring 2 not yet
  const auto quads = Drawn([&] { map->DrawAppearEffect(); });
  ASSERT_GE(quads.size(), 4u);  // two growing rings at each centre (the third has no size yet)
  std::vector<f32> centres;
  // Rings without size are left out, so only visible ones have their centres checked.
  for (const auto& q : quads)
    if (q.Width() > 0.0f) centres.push_back((q.Top() + q.Bottom()) * 0.5f);
  const f32 top = (CBattleSubHud::kTwoViewRect[1] + CBattleSubHud::kTwoViewRect[3]) * 0.5f;
  ASSERT_FALSE(centres.empty());
  for (f32 y : centres) EXPECT_TRUE(std::fabs(y - top) < 0.01f || std::fabs(y - top - 501.0f) < 0.01f) << y;
  // The loop above would pass with rings in the first view alone; this makes sure the second view,
  // 501 px lower, has one too.
  EXPECT_TRUE(std::any_of(centres.begin(), centres.end(), [&](f32 y) { return std::fabs(y - top - 501.0f) < 0.01f; }));
}

TEST_F(MapSymbols, CellPulsesMarkRouteCellsWithPassageBitsInACheckerboard) {
  CBattleSubHud* map = Make();
  // The fields are walkable, flags and the cell's x and y. Flags 2 and 4 count as passage bits,
  // flag 1 doesn't.
  data.cells[{2, 2}] = SHudRouteCell{1, 2, 2, 2};
  data.cells[{3, 2}] = SHudRouteCell{1, 4, 3, 2};
  data.cells[{4, 2}] = SHudRouteCell{0, 4, 4, 2};  // not walkable
  data.cells[{5, 2}] = SHudRouteCell{1, 1, 5, 2};  // enclosed only
  // A pulse that hasn't started is still drawn, with alpha 0, so both qualifying cells give a quad
  // and alpha tells the pulses apart.
  map->cellPulseClock = 0.1f;  // pulse 1 shown, pulse 2 not yet
  const auto quads = Drawn([&] { map->DrawCellPulses(); });
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].Colour() >> 24, 255u);  // (2, 2): even, pulse 1
  EXPECT_EQ(quads[1].Colour() >> 24, 0u);    // (3, 2): odd, pulse 2
}

}  // namespace
