// The battle map's backgrounds: the map image's tiles, plain (game mode 0),
// tinted by the side holding each stage point with flashes, the highlighted
// point and the darkness of a limited sight (game modes 1 and 2), or by room
// with fog of war (game mode 3). All on layer 5.
#include <algorithm>
#include <cmath>
#include <new>

#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_draw.h"
#include "game/hud/map/map_units.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_object.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kBgLayer = 5;
constexpr u8 kSide1Tint[4] = {255, 145, 215, 255};
constexpr u8 kSide2Tint[4] = {254, 53, 53, 255};
constexpr u8 kFlashTint[4] = {255, 60, 85, 255};
constexpr u8 kOpenRoomTint[4] = {60, 132, 240, 255};
constexpr u8 kClosedRoomTint[4] = {232, 72, 96, 255};
constexpr u8 kBlack[4] = {0, 0, 0, 255};
// With a player loadout of this kind, shown side-0 officers whose first troop has eTF_PRIORITY and
// is not lost also clear the darkness around them.
constexpr u32 kLoadoutSightKind = 12;
// An officer with this person value clears the darkness whatever the loadout, provided it is
// shown, on side 0 and has a troop.
constexpr u32 kSightOfficerType = 1445;

// Packs R, G, B, A bytes with red in the lowest byte, then applies gamma: {255, 145, 215, 255}
// becomes 0xFFD791FF before the correction.
u32 ColourWord(const u8 c[4]) {
  return ApplyGammaToColor(static_cast<u32>(c[0]) | static_cast<u32>(c[1]) << 8 | static_cast<u32>(c[2]) << 16 |
                           static_cast<u32>(c[3]) << 24);
}

// Replaces only the top byte, so a colour that already went through ColourWord is not
// gamma-corrected twice.
u32 WithAlpha(u32 colour, u8 alpha) { return (colour & 0x00FFFFFFu) | static_cast<u32>(alpha) << 24; }

// Writes the colour into the lasting tile itself. DrawPointTiles copies these tiles later in the
// same draw and so takes over this frame's tint.
void AddTile(CSprite2D* tile, u32 colour) {
  tile->colour = colour;
  tile->depth = MapDepth(6.0f);
  tile->shaderMode = kMapBlendMode;
  Draw2DAddToLayer(tile, kBgLayer);
}

}  // namespace

// Falls in a straight line from 228 at the inner distance to 128 at the outer one. For radius 2000
// between 1000 and 3000 the fraction is 0.5, giving 50 + 128 = 178.
u8 CBattleSubHud::DarknessAlpha(f32 radius, f32 inner, f32 outer) {
  // Equal distances would divide by zero: the darkness of the inner one.
  if (!(std::fabs(outer - inner) > 0.0f)) return 228;
  // The product is saturated to 32 bits first and widened before 128 is added, so an extreme
  // radius cannot overflow the sum or wrap in the cast to a byte.
  const i64 a = static_cast<i64>(SaturateToInt<i32>((1.0f - (radius - inner) / (outer - inner)) * 100.0f)) + 128;
  return static_cast<u8>(std::clamp<i64>(a, 0, 255));
}

// A triangle over 0.6 s of highlightClock: 0 at the start, 255 at 0.3 s, 0 again at 0.6 s and
// after.
u8 CBattleSubHud::GetHighlightAlpha() const {
  const f32 t = highlightClock;
  f32 a = 0.0f;
  if (t < 0.3f)
    a = 255.0f * t / 0.3f;
  else if (t < 0.6f)
    a = 255.0f * (0.6f - t) / 0.3f;
  return static_cast<u8>(std::clamp(SaturateToInt<i32>(a), 0, 255));
}

void CBattleSubHud::MaskMapSquare(f32 s, f32 extent, f32 depthLevel) const {
  f32 o[2];
  MapOrigin(s, false, o);
  // MapOrigin gives the screen point of world (5000, 5000); stepping back 5000 units puts the
  // mask's corner at world (0, 0).
  const f32 t[2] = {o[0] - 5000.0f * s, o[1] - 5000.0f * s};
  const f32 b[2] = {t[0] + extent, t[1] + extent};
  QueueMaskRectPrim(t, b, MapDepth(depthLevel), kBgLayer);
}

// Converts from virtual-screen pixels to back-buffer pixels, which is what tiles store. The zoomed
// map follows the player, so its tiles are placed anew on each draw; in the other modes the
// rectangle already in the tile is used.
void CBattleSubHud::PlaceZoomedTile(CSprite2D* tile, const f32 origin[2], f32 side, u32 i, u32 j) const {
  const f32 l = origin[0] + static_cast<f32>(i) * side, t = origin[1] + static_cast<f32>(j) * side;
  tile->SetRect(l * screenScaleX, t * screenScaleY, (l + side) * screenScaleX, (t + side) * screenScaleY);
}

void CBattleSubHud::DrawPlainTiles(u32 view) {
  if (view >= kViews || !tiles[view]) return;
  const f32 s = Scale();
  f32 o[2];
  MapOrigin(s, false, o);
  if (mode != kModeZoomed) MaskMapSquare(s, 10.0f * 5000.0f * s + 2.0f, 9.0f);
  const u32 white = ColourWord(kMapWhite);
  for (u32 j = 0; j < 10; ++j) {
    for (u32 i = 0; i < 10; ++i) {
      CSprite2D* tile = &tiles[view][i + 10 * j];
      if (mode == kModeZoomed) PlaceZoomedTile(tile, o, 5000.0f * s, i, j);
      AddTile(tile, white);
    }
  }
}

// Draws in a fixed order: tiles tinted by holder, flashes and the highlighted point on top, then,
// for a limited sight outside the zoomed map, a dark rectangle with round holes around the units
// that can see.
void CBattleSubHud::DrawTerritoryTiles(u32 view) {
  if (view >= kViews || !tiles[view]) return;
  IHudMapData* data = g_HudServices.mapData;
  const bool sightLimited = IsSightLimited() && mode != kModeZoomed;
  const f32 s = Scale();
  f32 o[2];
  MapOrigin(s, false, o);
  // Twelve cells of 5000 units from world 0 cover the ten tiles and a margin of one cell on each
  // side.
  const f32 extent = 12.0f * 5000.0f * s;
  if (mode != kModeZoomed) MaskMapSquare(s, extent, 9.0f);
  if (sightLimited) QueueMaskStatePrim(0, 1, 1, 1, 1, 4, 16, kBgLayer);
  const bool stage = data && data->HasStageMap();
  for (u32 j = 0; j < 10; ++j) {
    for (u32 i = 0; i < 10; ++i) {
      CSprite2D* tile = &tiles[view][i + 10 * j];
      if (mode == kModeZoomed) PlaceZoomedTile(tile, o, 5000.0f * s, i, j);
      // The data counts cells from 1, hence the + 1. Without a stage map the state is 0 and the
      // tile stays white.
      const u32 state = stage ? data->GetMapCellMarker(1, i + 1, j + 1) : 0;
      AddTile(tile, ColourWord(state == 0 ? kMapWhite : (state & 1) ? kSide1Tint : kSide2Tint));
    }
  }
  // Must follow the loop, because it copies the tiles with the rectangles and colours just set.
  DrawPointHighlight(view);
  // The large map ends with this state even when sight is not limited, so its draw queues one
  // primitive more than the normal map's.
  if (sightLimited || mode == kModeLarge) {
    QueueMaskStatePrim(1, 1, 1, 1, 1, 4, 0, kBgLayer);
    ResetPrimMaskDefaults();
  }
  if (!sightLimited) return;
  const f32 radius = static_cast<f32>(data->GetSightRadius());
  // The sight radius in pixels at the current scale.
  const f32 r = radius * s;
  const bool officersCount = data->HasPlayerLoadoutKind(kLoadoutSightKind);
  const f32 t[2] = {o[0] - 5000.0f * s, o[1] - 5000.0f * s};
  const f32 b[2] = {t[0] + extent, t[1] + extent};
  const SUiSpriteRecord* circle = MapSymbol(13);
  // The same holes go to both layers, since a mask queued on one layer does not serve the other.
  // Layer 6 also needs its own mask rectangle, as MaskMapSquare queues on layer 5 only.
  const struct {
    u32 layer;
    f32 depth;
  } passes[2] = {{5, 8.0f}, {6, 5.0f}};
  for (const auto& pass : passes) {
    if (pass.layer == 6) QueueMaskRectPrim(t, b, MapDepth(7.0f), 6);
    QueueMaskStatePrim(0, 1, 0, 1, 1, 4, 16, pass.layer);
    // Draws the circle sprite 2r wide, centred on the projected position; without the sprite there
    // is no hole.
    auto hole = [&](f32 x, f32 z) {
      if (!circle) return;
      f32 p[2];
      ProjectToMap(x, z, p);
      CSprite2D* prim =
          g_Renderer2D.DrawSprite(*circle, p[0] - r, p[1] - r, p[0] + r, p[1] + r, pass.layer, 255, nullptr, true);
      prim->shaderMode = kMapBlendMode;
      prim->depth = MapDepth(pass.depth);
    };
    const u32 officers = data->GetOfficerCount();
    for (u32 k = 0; k < officers; ++k) {
      const COfficer* officer = data->GetOfficer(k);
      if (!IsShownUnitOfficer(officer) || officer->side != 0 || !officer->firstTroop) continue;
      const CTroop* troop = officer->firstTroop;
      const bool source = officer->person == kSightOfficerType ||
                          (officersCount && troop->Has(eTF_PRIORITY) && !troop->Has(eTF_LOST));
      if (!source) continue;
      f32 q[2];
      TroopMapPosition(troop, q);
      hole(q[0], q[1]);
    }
    // The forces see too, whatever their officers. The count is capped at kForces, the size of
    // forcePosition.
    const u32 forces = std::min(data->GetForceCount(), kForces);
    for (u32 i = 0; i < forces; ++i) hole(forcePosition[i][0], forcePosition[i][1]);
    QueueMaskStatePrim(1, 1, 1, 1, 1, 4, 0, pass.layer);
    ResetPrimMaskDefaults();
  }
  // These defaults are shared state. They are set for the dark rectangle alone and changed again
  // straight after it.
  SetPrimMaskDefaults(1, 2, 0);
  const SHudSightParams params = data->GetSightParams();
  const u8 dark[4] = {0, 0, 0,
                      DarknessAlpha(radius, static_cast<f32>(params.innerSight) * 100.0f,
                                    static_cast<f32>(params.outerSight) * 100.0f)};
  g_Renderer2D.FillRectXYDepth(t[0], t[1], b[0], b[1], dark, kBgLayer, MapDepth(6.0f), true);
  SetPrimMaskDefaults(1, 6, 1);
}

void CBattleSubHud::DrawPointHighlight(u32 view) {
  // Reset before any return, so a draw that highlights nothing leaves no point from an earlier
  // frame.
  highlightPoint = -1;
  if (mode == kModeLarge) return;
  for (i32 k = 0; k < flashCount && k < static_cast<i32>(kFlashes); ++k) {
    // Skips finished flashes and idle slots, whose time of 5.0 lies past the end.
    if (!(flashTime[k] < kFlashEnd)) continue;
    // Reduces the age to its place in a 0.4 s pulse: 0.7 becomes 0.3, which gives about half
    // alpha. The strict comparison keeps exactly 0.4, where the glow is full.
    f32 p = flashTime[k];
    while (p > 0.4f) p -= 0.4f;
    const i32 a = SaturateToInt<i32>(255.0f * std::fabs(p - 0.2f) / 0.2f);
    DrawPointTiles(view, flashPoint[k], static_cast<u8>(std::clamp(a, 0, 255)), kFlashTint);
  }
  IHudMapData* data = g_HudServices.mapData;
  const f32* position = CurrentForcePosition();
  SHudRouteCell cell;
  if (!data || !data->HasStageMap() || !position || !RouteCellAt(position[0], position[1], &cell)) return;
  const u32 point = data->GetCellPoint(cell.pointX, cell.pointY);
  if (point >= kHudNoPoint) return;
  const u32 state = data->GetStagePointState(1, point);
  SHudStagePoint record;
  if (state < 1 || state > 6 || !data->GetPoint(point, &record)) return;
  bool held = false;
  // One shown officer among those listed at the point is enough.
  for (u32 officer : record.officers) held = held || IsShownOfficer(data->GetOfficer(officer));
  if (!held) return;
  highlightPoint = static_cast<i32>(point);
  // No tint here: the tile keeps its side's colour and only the glow pulses.
  DrawPointTiles(view, point, GetHighlightAlpha(), nullptr);
}

// Tinted copies are queued inside the loop, but the glows are held back until the additive mode
// has been queued. Adding a glow straight away would blend it normally.
void CBattleSubHud::DrawPointTiles(u32 view, u32 point, u8 alpha, const u8* tint) {
  IHudMapData* data = g_HudServices.mapData;
  CSprite2D* glows[kTiles];
  u32 glowCount = 0;
  if (view < kViews && tiles[view] && data) {
    u8 x = 0, y = 0;
    for (u32 n = 0; glowCount < kTiles && data->GetPointCell(point, n, &x, &y); ++n) {
      // Cells count from 1. A 0 would wrap the unsigned index and anything above 10 would leave
      // the 10 x 10 grid; (3, 2) maps to tile 12.
      if (x < 1 || y < 1 || x > 10 || y > 10) continue;
      const CSprite2D* tile = &tiles[view][(x - 1u) + 10u * (y - 1u)];
      CSprite2D* glow = Draw2DNew<CSprite2D>(*tile);
      glow->depth = MapDepth(6.0f);
      glow->colour = WithAlpha(glow->colour, alpha);
      glows[glowCount++] = glow;
      if (tint) {
        CSprite2D* tinted = Draw2DNew<CSprite2D>(*tile);
        tinted->colour = ColourWord(tint);
        tinted->depth = MapDepth(6.0f);
        Draw2DAddToLayer(tinted, kBgLayer);
      }
    }
  }
  QueueAdditiveRenderMode(kBgLayer);
  for (u32 i = 0; i < glowCount; ++i) Draw2DAddToLayer(glows[i], kBgLayer);
  // Ends the additive mode, which would otherwise apply to whatever is queued on this layer next.
  QueueNormalRenderMode(kBgLayer);
}

// Works on 50 x 50 fine tiles of 1000 units. The first pass draws the cells that belong to an area
// and are clear of fog; with fog on, a second pass fills the clear cells of the player's own area
// with black under another mask state.
void CBattleSubHud::DrawAreaTiles(u32 view) {
  if (view >= kViews || !fineTiles[view]) return;
  IHudMapData* data = g_HudServices.mapData;
  const f32* position = CurrentForcePosition();
  // Looks up the area by world position, while the cells below are looked up by their position on
  // the area map. The result is -1 without data, an area map or a force.
  auto playerArea = [&]() -> i32 {
    return data && data->HasAreaMap() && position ? data->FindAreaAt(position[0], position[1]) : -1;
  };
  i32 area = playerArea();
  const f32 s = Scale();
  f32 o[2];
  MapOrigin(s, true, o);
  const f32 side = 1000.0f * s;
  if (mode != kModeZoomed) MaskMapSquare(s, 12.0f * 5000.0f * s, 9.0f);
  if (fogEnabled) QueueMaskStatePrim(0, 1, 1, 1, 1, 4, 16, kBgLayer);
  const bool areas = data && data->HasAreaMap();
  for (u32 j = 0; j < 50 && areas; ++j) {
    for (u32 i = 0; i < 50; ++i) {
      if (fogEnabled && IsFogCell(static_cast<i32>(i), static_cast<i32>(j))) continue;
      // The centre of the cell in map units: column 0 is 5500, because the map starts at 5000.
      const f32 x = static_cast<f32>(i + 5) * 1000.0f + 500.0f, z = static_cast<f32>(j + 5) * 1000.0f + 500.0f;
      const i32 cellArea = data->FindAreaAtMapPos(x, z);
      if (cellArea < 0) continue;
      CSprite2D* tile = &fineTiles[view][i + 50 * j];
      if (mode == kModeZoomed) PlaceZoomedTile(tile, o, side, i, j);
      const u8* tint = kMapWhite;
      if (data->IsAreaCellInRoom(static_cast<i32>(i + 5), static_cast<i32>(j + 5)))
        tint = data->IsAreaCellRoomOpen(static_cast<i32>(i + 5), static_cast<i32>(j + 5)) ? kOpenRoomTint
                                                                                         : kClosedRoomTint;
      u32 colour = ColourWord(tint);
      // Cells outside the player's area fade to a quarter alpha, so with no current area all of
      // them fade. The large map shows each area at full strength.
      if (mode != kModeLarge && cellArea != area) colour = WithAlpha(colour, 64);
      AddTile(tile, colour);
    }
  }
  if (!fogEnabled) return;
  QueueMaskStatePrim(1, 1, 1, 1, 1, 4, 0, kBgLayer);
  ResetPrimMaskDefaults();
  // Looked up again for the second pass, which compares each clear cell with it.
  area = playerArea();
  if (mode == kModeZoomed) SetPrimMaskDefaults(1, 6, 1);
  QueueMaskStatePrim(0, 1, 0, 1, 1, 4, 16, kBgLayer);
  for (u32 j = 0; j < 50 && areas; ++j) {
    for (u32 i = 0; i < 50; ++i) {
      if (IsFogCell(static_cast<i32>(i), static_cast<i32>(j))) continue;
      const f32 x = static_cast<f32>(i + 5) * 1000.0f + 500.0f, z = static_cast<f32>(j + 5) * 1000.0f + 500.0f;
      if (data->FindAreaAtMapPos(x, z) != area) continue;
      // Uses the rectangle stored in the tile, which for the zoomed map was placed by the first
      // pass.
      g_Renderer2D.FillRect(fineTiles[view][i + 50 * j].rect, kBlack, kBgLayer, MapDepth(5.0f), false);
    }
  }
  QueueMaskStatePrim(1, 1, 1, 1, 1, 4, 0, kBgLayer);
  ResetPrimMaskDefaults();
  // Leaves the same mask defaults behind as a limited-sight DrawTerritoryTiles does.
  SetPrimMaskDefaults(1, 6, 1);
}
