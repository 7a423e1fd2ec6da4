/*
 * Checks the battle map end to end: its marker page, flash queue, clocks, display modes,
 * projection, fog, tints and visibility. A test gets the map from Make(), sets the fixture's
 * battle data and globals, drives the map through Update, Draw or one of its public steps, and
 * then reads the map's public fields or the primitives queued in a capture. Force positions and
 * fog reach the map through Update, so a test that moves a force calls Update before it asks for a
 * mode, a projection or a highlight. Several expected values are exact because clocks and parked
 * times are set to fixed constants rather than computed.
 */
#include "game/hud/map/battle_sub_hud.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/hud/map/map_test_support.h"

namespace {

using talv::testing::BattleMapTest;

class BattleSubHud : public BattleMapTest {
 protected:
  // Primitives one draw of the map queues on `layer`.
  u32 CountDrawn(CBattleSubHud* map, u32 layer, u32 enabled = 1) {
    NewFrame();
    u32 n = 0;
    (void)Capture([&] {
      // Taking the difference keeps primitives already on the layer out of the count.
      const u32 before = Draw2DCountLayer(layer);
      map->Draw(enabled);
      n = Draw2DCountLayer(layer) - before;
    });
    return n;
  }
};

// The loops add one entry more than the page holds: 33 markers for 32 slots and 17 pings of each
// kind for 16. Marker 31 must still hold x = 31, which shows that the extra entry was dropped and
// did not overwrite the last slot.
TEST_F(BattleSubHud, ListsDropEntriesPastTheirCapacityAndEveryDrawEmptiesThem) {
  CBattleSubHud* map = Make();
  for (u32 i = 0; i < 33; ++i) AddHudPageEntry(std::array<f32, 2>{f32(i), 0.0f}.data(), 104, 0);
  for (u32 i = 0; i < 17; ++i) {
    // Kind 9 goes to the growing pings and 103 to the shrinking ones, so neither call adds to the
    // 32 markers.
    AddMenuMapMarker(std::array<f32, 2>{f32(i), 1.0f}.data(), 9, 0);
    AddMenuMapMarker(std::array<f32, 2>{f32(i), 2.0f}.data(), 103, 0);
  }
  EXPECT_EQ(map->page.markerCount, 32u);
  EXPECT_EQ(map->page.markers[31].position[0], 31.0f);
  EXPECT_EQ(map->page.growingPingCount, 16u);
  EXPECT_EQ(map->page.shrinkingPingCount, 16u);
  for (u32 i = 0; i < 16; ++i) map->AddPointFlash(i);
  EXPECT_EQ(map->flashCount, 15);  // the sixteenth slot stays idle
  EXPECT_EQ(map->flashPoint[15], CBattleSubHud::kPointNone);

  // Emptied by a draw that is switched off, and by one while hidden.
  (void)CountDrawn(map, 5, 0);
  EXPECT_EQ(map->page.markerCount + map->page.growingPingCount + map->page.shrinkingPingCount, 0u);
  AddHudPageEntry(std::array<f32, 2>{1.0f, 1.0f}.data(), 104, 0);
  ASSERT_EQ(map->page.markerCount, 1u);
  // The marker was taken while the map was visible. Pausing hides the map, so the next draw queues
  // nothing on the layer but must still empty the page, or old markers would show up after the
  // pause.
  g_BattleGlobals.flags |= eBF_PAUSED;
  EXPECT_FALSE(map->IsVisible());
  EXPECT_EQ(CountDrawn(map, 5), 0u);
  EXPECT_EQ(map->page.markerCount, 0u);
  // Hidden: nothing is taken.
  AddHudPageEntry(std::array<f32, 2>{1.0f, 1.0f}.data(), 104, 0);
  EXPECT_EQ(map->page.markerCount, 0u);
}

// While a banner is showing, a new flash or appear effect starts in the saved copy at 0, and the
// live time stays at its finished value (5.0 for a flash, 1.666 for the appear effect).
// EnterNormalMode brings the saved times back, so the effects play from their start once the
// player can see them.
TEST_F(BattleSubHud, ABannerParksFlashesAndTheAppearEffectUntilTheNormalMapReturns) {
  CBattleSubHud* map = Make();
  map->EnterLargeMode();
  ShowBriefing(0.5f);
  map->AddPointFlash(7);
  map->RestartAppear();
  EXPECT_EQ(map->flashTime[0], CBattleSubHud::kFlashIdle);
  EXPECT_EQ(map->savedFlashTime[0], 0.0f);
  EXPECT_EQ(map->appearTime, CBattleSubHud::kAppearTime);
  EXPECT_EQ(map->savedAppearTime, 0.0f);
  map->Update(0.1f);
  EXPECT_EQ(map->flashTime[0], CBattleSubHud::kFlashIdle);  // parked: not aged
  EndBriefing();
  map->EnterNormalMode();
  EXPECT_EQ(map->flashTime[0], 0.0f);
  EXPECT_EQ(map->appearTime, 0.0f);
  // The restored times now age with the clock: both go from 0 to 0.1.
  map->Update(0.1f);
  EXPECT_FLOAT_EQ(map->flashTime[0], 0.1f);
  EXPECT_FLOAT_EQ(map->appearTime, 0.1f);
  // Without a banner a flash starts at once.
  map->AddPointFlash(8);
  EXPECT_EQ(map->flashTime[1], 0.0f);
}

// A noticeHold of 0 means the hold has just begun, and kNoticeHold means it is over. Toggling
// during the hold ends it and sets the preference to 1 whatever it was: 1 stays 1 here, and 0
// becomes 1 at the end of the test.
TEST_F(BattleSubHud, ANoticeHoldForcesTheNormalMapAndToggleDuringItPrefersZoom) {
  CBattleSubHud* map = Make();
  map->zoomPreference[0] = 1;
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeZoomed);
  map->HoldNotice();
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeNormal);
  map->ToggleZoom(0);  // during the hold: set, not flipped
  EXPECT_EQ(map->zoomPreference[0], 1u);
  EXPECT_EQ(map->noticeHold, CBattleSubHud::kNoticeHold);
  map->ToggleZoom(0);  // after it: flipped
  EXPECT_EQ(map->zoomPreference[0], 0u);
  map->HoldNotice();
  map->zoomPreference[0] = 0;
  map->ToggleZoom(0);
  EXPECT_EQ(map->zoomPreference[0], 1u);
}

// Walks down the order of the mode rules. An enclosed cell zooms even during a notice hold; a
// running flash or appear effect forces the normal map over the player's preference; after that
// the preference and the zoom flags decide.
TEST_F(BattleSubHud, ModeChoiceByEnclosedCellFlashAndAppear) {
  CBattleSubHud* map = Make();
  data.SetForce(0, 12500.0f, 12500.0f);
  // Route cells are 5000 units wide and counted from 0, so the force at 12500 stands in cell 2 on
  // both axes.
  data.cells[{2, 2}] = SHudRouteCell{1, 1, 2, 2};  // enclosed
  map->Update(0.0f);
  map->HoldNotice();
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeZoomed);  // even during the hold
  data.cells.clear();
  map->noticeHold = CBattleSubHud::kNoticeHold;
  map->zoomPreference[0] = 1;
  map->AddPointFlash(1);
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeNormal);
  map->flashCount = 0;
  map->RestartAppear();
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeNormal);
  // The finished value ends the appear effect, so the zoom preference set earlier counts again.
  map->appearTime = CBattleSubHud::kAppearTime;
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeZoomed);
  // The forced zoom, unless switched off.
  map->zoomPreference[0] = 0;
  g_BattleGlobals.flags |= eBF_MAP_ZOOMED;
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeZoomed);
  // Both zoom flags are now set, and the one that switches zoom off wins.
  g_BattleGlobals.flags |= eBF_MAP_ZOOM_OFF;
  map->SelectMapMode();
  EXPECT_EQ(map->mode, CBattleSubHud::kModeNormal);
}

// A clock that passes its period goes back to 0 and loses the excess: the flow clock reads 0 after
// 1.7 s, not 0.7. The ring clock has a longer period and still runs at 1.9.
TEST_F(BattleSubHud, ClocksRestartAtExactlyZeroPastTheirPeriod) {
  CBattleSubHud* map = Make();
  map->Update(1.7f);
  EXPECT_FLOAT_EQ(map->pointClock, 1.7f);
  EXPECT_EQ(map->flowClock, 0.0f);  // 1.7 > 1.0: no carry
  EXPECT_EQ(map->growingPingClock, 0.0f);
  map->Update(0.2f);  // 1.9 > 1.8
  EXPECT_EQ(map->pointClock, 0.0f);
  EXPECT_FLOAT_EQ(map->flowClock, 0.2f);
  EXPECT_FLOAT_EQ(map->ringClock, 1.9f);
}

// The three flashes start one update apart, so they end one at a time and the gap left at the
// front of the queue can be watched closing.
TEST_F(BattleSubHud, FlashQueueStaysPackedAndTheMovedEntryWaitsAnUpdate) {
  CBattleSubHud* map = Make();
  map->AddPointFlash(4);
  map->Update(1.0f);
  map->AddPointFlash(5);
  map->Update(1.0f);
  map->AddPointFlash(6);
  map->Update(0.5f);  // ages 2.5, 1.5, 0.5
  map->Update(0.5f);  // the first reaches 3.0 and ends
  EXPECT_EQ(map->flashCount, 2);
  EXPECT_EQ(map->flashPoint[0], 5u);
  EXPECT_FLOAT_EQ(map->flashTime[0], 1.5f);  // moved into slot 0, not aged this update
  EXPECT_EQ(map->flashPoint[1], 6u);
  // The entry behind the moved one does age in the same update, from 0.5 to 1.0.
  EXPECT_FLOAT_EQ(map->flashTime[1], 1.0f);
  // The freed slot goes back to the idle pair, no point and an idle time, so it cannot be drawn as
  // a flash.
  EXPECT_EQ(map->flashPoint[2], CBattleSubHud::kPointNone);
  EXPECT_EQ(map->flashTime[2], CBattleSubHud::kFlashIdle);
}

// Id 300 is not kept, and slot 0 reads 2 instead, while 256 and 257 pass unchanged. The zoom then
// comes from record 2: 150 percent gives 1.5.
TEST_F(BattleSubHud, LayoutMapIdsAndZoom) {
  data.scenarioMaps[0] = 300;
  data.scenarioMaps[1] = 256;
  data.scenarioMaps[2] = 257;
  data.records[2].zoomPercent = 150;
  CBattleSubHud* map = Make();
  EXPECT_EQ(map->mapIds[0], 2u);
  EXPECT_EQ(map->mapIds[1], 256u);  // kept whole, not cut to a byte
  EXPECT_EQ(map->mapIds[2], 257u);
  EXPECT_EQ(map->GetCurrentMapId(), 2u);
  EXPECT_FLOAT_EQ(map->zoom, 1.5f);
  // hudWordA picks the sub-map, so the current id moves on to slot 1 without a new layout.
  g_BattleGlobals.hudWordA = 1;
  EXPECT_EQ(map->GetCurrentMapId(), 256u);
}

// With two players the normal map multiplies the record's zoom by 0.86667, giving about 1.04 for
// 120 percent. The large map is shared by both views and uses the plain 1.2.
TEST_F(BattleSubHud, TwoViewsZoomOutInTheNormalMapButNotTheLargeOne) {
  data.records[3].zoomPercent = 120;
  CBattleSubHud* map = Make(2);
  EXPECT_FLOAT_EQ(map->zoom, 0.86667f * 1.2f);
  EXPECT_FLOAT_EQ(map->mapRect[0], CBattleSubHud::kTwoViewRect[0]);
  map->EnterLargeMode();
  map->Layout();
  EXPECT_FLOAT_EQ(map->zoom, 1.2f);
  // The large map draws once: the first view's 100 tiles, its mask
  // rectangle and the mask state the large map ends with.
  EXPECT_EQ(CountDrawn(map, 5), 102u);
  map->EnterNormalMode();
  // Each view queues its 100 tiles and one mask rectangle; the closing mask state belongs to the
  // large map.
  EXPECT_EQ(CountDrawn(map, 5), 2u * 101u);
}

TEST_F(BattleSubHud, ZoomedProjectionScalesByFourAroundThePlayer) {
  CBattleSubHud* map = Make();
  data.SetForce(0, 20000.0f, 30000.0f);
  // Copies the force's position into the map; the zoomed projection is centred on that copy.
  map->Update(0.0f);
  map->zoomPreference[0] = 1;
  map->SelectMapMode();
  ASSERT_EQ(map->mode, CBattleSubHud::kModeZoomed);
  f32 centre[2], east[2];
  map->ProjectToMap(20000.0f, 30000.0f, centre);
  map->ProjectToMap(21000.0f, 30000.0f, east);
  // The zoom frame is 225 pixels wide times the zoom and starts 75 pixels inside the map
  // rectangle, so the player lands at 75 plus half that width.
  const f32 half = map->zoom * 225.0f * 0.5f;
  EXPECT_FLOAT_EQ(centre[0], map->mapRect[0] + 75.0f + half + map->offsetX);
  // 1000 world units at four times the normal scale move the point by mapScale x zoom x 4000
  // pixels.
  EXPECT_NEAR(east[0] - centre[0], map->mapScale * map->zoom * 4000.0f, 1e-3f);
  EXPECT_FLOAT_EQ(east[1], centre[1]);
  // Normal map: the world square from 5000 at the rectangle's corner.
  map->mode = CBattleSubHud::kModeNormal;
  f32 corner[2];
  map->ProjectToMap(5000.0f, 5000.0f, corner);
  EXPECT_FLOAT_EQ(corner[0], map->mapRect[0] + map->offsetX);
  // A point inside an area with a transform is placed by its area-map position.
  const f32 shift[2] = {1000.0f, 0.0f};
  data.areaMap = true;
  data.areaShift = shift;
  f32 shifted[2];
  // The shift of 1000 turns x = 4000 into 5000, so the point must land on the corner found above.
  map->ProjectToMap(4000.0f, 5000.0f, shifted);
  EXPECT_FLOAT_EQ(shifted[0], corner[0]);
}

TEST_F(BattleSubHud, ABackBufferChangeLaysEveryViewOutAgain) {
  CBattleSubHud* map = Make(2);
  (void)CountDrawn(map, 5);
  const f32 before = map->tiles[1][0].rect[0];
  EXPECT_EQ(map->layoutDirty, 0u);
  // Tile rectangles are stored in back-buffer pixels, so a new size makes them stale. At 1280x720
  // the second view's first tile must sit at two thirds of its old x.
  frame.width = 1280;
  frame.height = 720;
  (void)CountDrawn(map, 5);
  EXPECT_FLOAT_EQ(map->screenScaleX, 1280.0f / 1920.0f);
  EXPECT_FLOAT_EQ(map->tiles[1][0].rect[0], before * 1280.0f / 1920.0f);
}

// Fog has 50 x 50 cells of 1000 units starting at world 5000, so 5100 falls in cell 0. The cleared
// cells are those with x + y of at most 2; the rest of the diamond would lie at negative indices
// and must be skipped.
TEST_F(BattleSubHud, FogClearsOnlyInGameMode3OutsideTheLargeMapAndInsideTheGrid) {
  g_BattleGlobals.gameMode = 1;
  CBattleSubHud* map = Make();
  data.fog.set();
  data.SetForce(0, 5100.0f, 5100.0f);  // the corner cell (0, 0)
  map->Update(0.1f);
  EXPECT_TRUE(data.fog.all());
  DestroyBattleSubHud();
  g_BattleGlobals.gameMode = 3;
  map = Make();
  ASSERT_EQ(map->fogEnabled, 1u);
  map->EnterLargeMode();
  map->Update(0.1f);
  EXPECT_TRUE(data.fog.all());
  map->EnterNormalMode();
  map->Update(0.1f);
  // Of the diamond only (0,0), (1,0), (2,0), (0,1), (1,1), (0,2) lie inside.
  EXPECT_EQ(data.fog.size() - data.fog.count(), 6u);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}}) EXPECT_FALSE(data.fog[y * 50 + x]);
  EXPECT_EQ(data.progressUpdates, 1u);
  map->Update(0.1f);  // nothing more to clear: no recount
  EXPECT_EQ(data.progressUpdates, 1u);
  // Both coordinates are range-checked.
  data.fog.set();
  // Fog is stored as y * 50 + x, so without a range check (50, 0) would read cell (0, 1) and (-1,
  // 1) would read (49, 0). Both are set here, so the check alone makes the result false.
  EXPECT_FALSE(map->IsFogCell(50, 0));
  EXPECT_FALSE(map->IsFogCell(-1, 1));
  EXPECT_TRUE(map->IsFogCell(49, 49));
}

TEST_F(BattleSubHud, TerritoryTintsAndTheDarknessOfALimitedSight) {
  CBattleSubHud* map = Make();
  // Marker cells count from 1, so cell (1, 1) colours tile 0 and (2, 1) colours tile 1. An odd
  // value means side 1 and an even one other than 0 means side 2.
  data.cellMarkers[{1, 1}] = 3;  // side 1
  data.cellMarkers[{2, 1}] = 4;  // side 2
  NewFrame();
  (void)Capture([&] { map->DrawTerritoryTiles(0); });
  EXPECT_EQ(map->tiles[0][0].colour, ApplyGammaToColor(0xFFD791FFu));  // (255, 145, 215)
  EXPECT_EQ(map->tiles[0][1].colour, ApplyGammaToColor(0xFF3535FEu));
  EXPECT_EQ(map->tiles[0][2].colour, 0xFFFFFFFFu);
  // The alpha is 128 plus 100 at the inner distance, falling to 128 at the outer one; halfway
  // gives 178.
  EXPECT_EQ(CBattleSubHud::DarknessAlpha(1000.0f, 1000.0f, 3000.0f), 228);
  EXPECT_EQ(CBattleSubHud::DarknessAlpha(3000.0f, 1000.0f, 3000.0f), 128);
  EXPECT_EQ(CBattleSubHud::DarknessAlpha(2000.0f, 1000.0f, 3000.0f), 178);
  // Far inside the inner distance or beyond the outer one: clamped, not wrapped.
  EXPECT_EQ(CBattleSubHud::DarknessAlpha(-5000.0f, 1000.0f, 3000.0f), 255);
  EXPECT_EQ(CBattleSubHud::DarknessAlpha(100000.0f, 1000.0f, 3000.0f), 0);
  EXPECT_EQ(CBattleSubHud::DarknessAlpha(500.0f, 1000.0f, 1000.0f), 228);
  // A radius that is not a number counts as 0 before the 128 is added.
  EXPECT_EQ(CBattleSubHud::DarknessAlpha(NAN, 1000.0f, 3000.0f), 128);
}

// The glow is full at the ends of each 0.4 s pulse and dark in its middle. An age of 0.3 is
// halfway back up, 127.5, which is cut to 127.
TEST_F(BattleSubHud, FlashGlowPulsesEveryFourTenths) {
  CBattleSubHud* map = Make();
  data.points.resize(1);
  data.pointCells = {{{3, 2}}};
  map->AddPointFlash(0);
  const struct {
    f32 age;
    u32 alpha;
  } cases[] = {{0.0f, 255}, {0.4f, 255}, {0.8f, 255}, {0.2f, 0}, {0.6f, 0}, {0.3f, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age);
    map->flashTime[0] = c.age;
    NewFrame();
    const auto quads = Capture([&] { map->DrawPointHighlight(0); });
    ASSERT_EQ(quads.size(), 2u);  // the tinted copy, then the glow
    EXPECT_EQ(quads[0].Colour(), ApplyGammaToColor(0xFF553CFFu));
    EXPECT_EQ(quads[1].Colour() >> 24, c.alpha);
    // Point cells count from 1, so cell (3, 2) is column 2 of row 1, tile 12.
    EXPECT_FLOAT_EQ(quads[1].Left(), map->tiles[0][2 + 10 * 1].rect[0]);
  }
  map->flashTime[0] = 3.0f;  // over
  NewFrame();
  EXPECT_TRUE(Capture([&] { map->DrawPointHighlight(0); }).empty());
}

// Adds the conditions one by one, expecting -1 until the last holds: a point on the force's cell,
// a state from 1 to 6, and a shown officer listed at the point.
TEST_F(BattleSubHud, APointIsHighlightedOnlyWithStateAndALiveOfficer) {
  CBattleSubHud* map = Make();
  data.SetForce(0, 7500.0f, 7500.0f);  // route cell (1, 1)
  map->Update(0.0f);
  data.points.resize(1);
  data.pointCells = {{{1, 1}}};
  auto highlighted = [&] {
    NewFrame();
    (void)Capture([&] { map->DrawPointHighlight(0); });
    return map->highlightPoint;
  };
  EXPECT_EQ(highlighted(), -1);  // no point on the cell
  // The point table has 32 cells to a row, so this is cell (1, 1), where the force stands.
  data.cellPoint[1 * 32 + 1] = 0;
  EXPECT_EQ(highlighted(), -1);  // no state
  data.pointStates[0] = 2;
  EXPECT_EQ(highlighted(), -1);  // no officer
  COfficer& o = data.AddOfficer(0, 0.0f, 0.0f, eOS_IN_USE | eOS_HIDDEN);
  data.points[0].officers[2] = 0;
  EXPECT_EQ(highlighted(), -1);  // not shown
  o.state = eOS_IN_USE;
  EXPECT_EQ(highlighted(), 0);
  // The large map never highlights a point; the draw resets the last one to -1 before it returns.
  map->EnterLargeMode();
  EXPECT_EQ(highlighted(), -1);
}

// Creating the map publishes it in two places, the battle's main object and the HUD services.
// Destroying it must clear both, or the other readers would keep a dangling pointer.
TEST_F(BattleSubHud, TheCreatedMapIsTheBattlesAndItsServices) {
  CBattleSubHud* map = Make();
  EXPECT_EQ(main.m_subHud, map);
  EXPECT_EQ(g_HudServices.battleMap, map);
  DestroyBattleSubHud();
  EXPECT_EQ(main.m_subHud, nullptr);
  EXPECT_EQ(g_HudServices.battleMap, nullptr);
  // The flow states' calls do nothing without a map.
  BattleSubHudUpdate(0.1f);
  BattleSubHudDraw(1);
}

TEST_F(BattleSubHud, VisibilityFollowsBannersFlagsFadeAndTheLargeMapStates) {
  CBattleSubHud* map = Make();
  EXPECT_TRUE(map->IsVisible());
  ShowBriefing(0.5f);
  EXPECT_FALSE(map->IsVisible());
  ShowBriefing(1.6f);  // past its pause
  EXPECT_TRUE(map->IsVisible());
  EndBriefing();
  g_BattleGlobals.flags |= eBF_DECIDED;
  EXPECT_FALSE(map->IsVisible());
  map->EnterLargeMode();
  // In this flow state the large map stays visible although the decided flag, which hid the normal
  // map, is still set.
  frame.flowStateId = 41;
  EXPECT_TRUE(map->IsVisible());
  frame.flowStateId = 1;
  g_BattleGlobals.flags = 0;
  g_ScreenFade.FadeIn(1.0f);
  EXPECT_FALSE(map->IsVisible());
}

// A cutscene holds the map: no clock moves and nothing draws until the
// resume, and the markers added meanwhile wait for it.
TEST_F(BattleSubHud, ASuspendedMapNeitherStepsNorDrawsUntilResumed) {
  CBattleSubHud* map = Make(2);
  const u32 drawn = CountDrawn(map, 5);
  // Makes sure the map draws something to begin with, so that the 0 counted during the suspension
  // means something.
  ASSERT_GT(drawn, 0u);
  BattleSubHudSuspend(true);
  EXPECT_TRUE(map->IsSuspended());
  map->Update(1.0f);
  EXPECT_EQ(map->pointClock, 0.0f);
  AddHudPageEntry(std::array<f32, 2>{1.0f, 1.0f}.data(), 104, 0);
  EXPECT_EQ(CountDrawn(map, 5), 0u);
  EXPECT_EQ(map->page.markerCount, 1u);
  BattleSubHudSuspend(false);
  map->Update(1.0f);
  // The second held back while suspended is not made up: the clock reads 1.0, not 2.0.
  EXPECT_FLOAT_EQ(map->pointClock, 1.0f);
  EXPECT_GT(CountDrawn(map, 5), 0u);
  EXPECT_EQ(map->page.markerCount, 0u);
}

}  // namespace
