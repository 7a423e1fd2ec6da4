// The battle map's symbols: the one-frame markers and pings, the players'
// arrows and portraits, the stage's flow arrows, blocked stage points, site
// icons, route-cell pulses and the rings that announce the map. Each kind
// takes its timing from one of the map's loop clocks.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/bits.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/hud_common.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_draw.h"
#include "game/hud/map/map_units.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_object.h"
#include "platform/saturate.h"

namespace {

// A half turn in radians, used for the quads' angles, where 0 points up the map and positive
// angles turn clockwise on screen.
constexpr f32 kSymPi = std::numbers::pi_v<f32>;
constexpr u32 kAppearColour = 125;
constexpr u32 kSiteObjectKinds = 6;
constexpr u32 kWorldSites = 72;

// Turns an opacity of 0 to 1 into a byte. The fraction is dropped, so 0.5 (127.5) gives 127, and
// the clamp keeps a value below 0 or above 1 from wrapping round in the cast.
u8 SymbolAlpha(f32 a) { return static_cast<u8>(std::clamp(SaturateToInt<i32>(a * 255.0f), 0, 255)); }

// Sprite n of the map sheet centred on p, `colour` R, G, B (null white).
CSprite2D* DrawSymbolCentred(u32 n, const f32 p[2], f32 size, u8 alpha, u32 layer, const u8* colour = nullptr,
                             f32 depthLevel = 8.0f) {
  // Without a sprite nothing is drawn and the caller gets null; DrawBlockedPoints and
  // DrawWorldSites rely on that to count only the icons that were really drawn.
  const SUiSpriteRecord* sprite = MapSymbol(n);
  if (!sprite) return nullptr;
  CSprite2D* prim = g_Renderer2D.DrawSpriteCentered(*sprite, p[0], p[1], size, alpha, layer, colour);
  // Callers that give no level get 8; DrawCellPulses passes 5.
  prim->depth = MapDepth(depthLevel);
  return prim;
}

// The turning counterpart of DrawSymbolCentred: it takes an angle in radians and tints white, so
// only the alpha varies.
void DrawSymbolQuad(u32 n, const f32 p[2], f32 side, f32 angle, u8 alpha, u32 layer) {
  const SUiSpriteRecord* sprite = MapSymbol(n);
  if (!sprite) return;
  const u8 colour[4] = {255, 255, 255, alpha};
  DrawMapSpriteQuad(*sprite, p[0], p[1], side, angle, colour, layer, 8.0f);
}

// A ring's size and alpha at time r of its 1.4-s life: growing from `base`
// by `grow` a second to 1.0 s, then from `after` by `tail` over 0.4 s while
// it fades. False outside its life.
bool RingAt(f32 r, f32 grow, f32 base, f32 tail, f32 after, f32* size, u8* alpha) {
  // Written as negated comparisons so that a NaN time is refused too. A negative r is a ring that
  // has not started yet.
  if (!(r >= 0.0f) || !(r < 1.4f)) return false;
  if (r < 1.0f) {
    *size = grow * r + base;
    *alpha = 255;
  } else {
    // u runs from 0 to 1 over the last 0.4 s. For DrawRingMarker's ring at r = 1.2, u is 0.5, the
    // size 8 * 0.5 + 40 = 44 px and the alpha 127.
    const f32 u = (r - 1.0f) / 0.4f;
    *size = tail * u + after;
    *alpha = SymbolAlpha(1.0f - u);
  }
  return true;
}

}  // namespace

// ---- the marker set ------------------------------------------------------------------

void CBattleSubHud::DrawRingMarker(const f32 p[2], f32 time, const u8 colour[4], u32 layer) {
  // Three rings start 0.6 s apart and overlap. At 1.3 s the first is fading at 46 px, the second
  // has grown to 52.8 px and the third to 14.4 px. The last one ends at 1.2 + 1.4 = 2.6 s, and
  // later times draw nothing.
  for (u32 k = 0; k < 3; ++k) {
    f32 size = 0.0f;
    u8 alpha = 0;
    // Up to 1.0 s from 8 to 72 px; then it drops back to 40 px and fades.
    if (RingAt(time - 0.6f * static_cast<f32>(k), 64.0f, 8.0f, 8.0f, 40.0f, &size, &alpha))
      DrawSymbolCentred(10, p, size, alpha, layer, colour);
  }
}

void CBattleSubHud::DrawWideRingMarker(const f32 p[2], f32 time, u32 layer) {
  for (u32 k = 0; k < 3; ++k) {
    f32 size = 0.0f;
    u8 alpha = 0;
    // Here growth ends at 48 + 12 = 60 px and the fade carries on from 60 to 66 px, so unlike
    // DrawRingMarker's ring this one doesn't jump in size at 1.0 s.
    if (RingAt(time - 0.6f * static_cast<f32>(k), 48.0f, 12.0f, 6.0f, 60.0f, &size, &alpha))
      DrawSymbolCentred(10, p, size, alpha, layer);
  }
}

void CBattleSubHud::DrawFlagMarker(const f32 p[2], u32 layer) {
  // Each picture holds for ten sixtieths of a second and four make a cycle of 40. At 0.5 s that is
  // 30 / 10 = 3, so sprite 24. The clock must not be negative, or the remainder would turn into a
  // huge sprite number in the cast.
  const i32 frame = SaturateToInt<i32>(blinkClock * 60.0f) / 10;
  const SUiSpriteRecord* sprite = MapSymbol(21 + static_cast<u32>(frame % 4));
  if (!sprite) return;
  const f32 s = 0.8f * bobSize[0];
  // The flag's lower-left corner stands on the point.
  CSprite2D* prim = g_Renderer2D.DrawSprite(*sprite, p[0], p[1] - s, p[0] + s, p[1], layer, 255, nullptr, true);
  prim->depth = MapDepth(8.0f);
}

void CBattleSubHud::DrawMarkers() {
  // The second bound keeps a count larger than the page's array from reading past its end.
  for (u32 k = 0; k < page.markerCount && k < HudMarkerPage::kMarkers; ++k) {
    const HudMapMarker& m = page.markers[k];
    // The test uses the world position, before projection, because enclosure belongs to the route
    // cell and not to the place on screen.
    if (mode != kModeZoomed && IsEnclosedAt(m.position[0], m.position[1])) continue;
    f32 p[2];
    ProjectToMap(m.position[0], m.position[1], p);
    // Only style 0 uses the marker's colour index; the wide ring and the flag ignore it. A style
    // other than 0, 1 and 2 draws nothing.
    if (m.style == 0) {
      u8 colour[4];
      HudTableColour(m.colour, colour);
      DrawRingMarker(p, ringClock, colour, 9);
    } else if (m.style == 2) {
      DrawWideRingMarker(p, ringClock, 5);
    } else if (m.style == 1) {
      DrawFlagMarker(p, 9);
    }
  }
}

// Two parts overlap from 0.4 to 0.52 s: the symbol growing from one to two icon sizes, then a
// fixed 40 px quad that spins and fades. From 0.8 s on nothing is drawn.
void CBattleSubHud::DrawGrowingPing(const f32 p[2], f32 t, u32 layer) {
  if (t < 0.52f) DrawSymbolCentred(9, p, (t / 0.52f + 1.0f) * unitIconSize, 255, layer);
  if (t >= 0.4f && t < 0.8f) {
    // f falls from 1 to 0, so the quad makes one full turn back to upright as it fades out. At t =
    // 0.45 it is 0.875, an angle of 1.75 pi and an alpha of 223.
    const f32 f = (0.8f - t) / 0.4f;
    DrawSymbolQuad(9, p, 40.0f, f * 2.0f * kSymPi, SymbolAlpha(f), layer);
  }
}

// Mirrors DrawGrowingPing with sprite 15: the symbol goes from two icon sizes down to one, and the
// spinning quad keeps the icon size instead of 40 px.
void CBattleSubHud::DrawShrinkingPing(const f32 p[2], f32 t, u32 layer) {
  if (t < 0.52f) DrawSymbolCentred(15, p, (2.0f - t / 0.52f) * unitIconSize, 255, layer);
  if (t >= 0.4f && t < 0.8f) {
    const f32 f = (0.8f - t) / 0.4f;
    DrawSymbolQuad(15, p, unitIconSize, f * 2.0f * kSymPi, SymbolAlpha(f), layer);
  }
}

void CBattleSubHud::DrawGrowingPings() {
  // The pings of a kind share one clock, so they all animate in step.
  for (u32 k = 0; k < page.growingPingCount && k < HudMarkerPage::kPings; ++k) {
    f32 p[2];
    ProjectToMap(page.growingPings[k][0], page.growingPings[k][1], p);
    DrawGrowingPing(p, growingPingClock, 9);
  }
}

void CBattleSubHud::DrawShrinkingPings() {
  for (u32 k = 0; k < page.shrinkingPingCount && k < HudMarkerPage::kPings; ++k) {
    f32 p[2];
    ProjectToMap(page.shrinkingPings[k][0], page.shrinkingPings[k][1], p);
    DrawShrinkingPing(p, shrinkingPingClock, 9);
  }
}

// ---- the players -----------------------------------------------------------------------

void CBattleSubHud::DrawPlayerMarkers() {
  IHudMapData* data = g_HudServices.mapData;
  // This comes before the data check, so the mask defaults change even without map data, and they
  // are still in place when the method returns.
  if (fogEnabled) SetPrimMaskDefaults(1, 0, 0);
  if (!data) return;
  const u32 f = CurrentForce();
  f32 second[2];
  // The range check covers a current force that is no valid index; in that case no force matches i
  // == f below either.
  if (f < kForces && data->GetForceSecondUnit(f, &second[0], &second[1])) {
    f32 p[2];
    ProjectToMap(second[0], second[1], p);
    if (const SUiSpriteRecord* sprite = MapSymbol(12)) {
      CSprite2D* prim =
          g_Renderer2D.DrawSprite(*sprite, p[0] - 14.0f, p[1] - 14.0f, p[0] + 14.0f, p[1] + 14.0f, 8, 255, nullptr, true);
      prim->depth = MapDepth(8.0f);
    }
  }
  const bool twoViews = HasFlag(g_BattleGlobals.flags, eBF_SPLIT_VIEW);
  for (u32 i = 0; i < kForces; ++i) {
    const CForce* force = data->GetForce(i);
    // leaderTroop is dereferenced for the withdrawn test and again for the arrow, so a force
    // without one has to be dropped here first.
    if (!force || !force->IsActive() || !force->leaderTroop || force->leaderTroop->Has(eTF_WITHDRAWN)) continue;
    f32 p[2];
    ProjectToMap(forcePosition[i][0], forcePosition[i][1], p);
    // The current force gets an arrow. In the large map with two views each force drawn gets one,
    // since that map isn't tied to a single player; otherwise the other forces show portraits.
    if (i == f || (mode == kModeLarge && twoViews)) {
      const CTroop* troop = force->leaderTroop;
      f32 theta = 2.0f * kSymPi - troop->heading;
      SHudTroopMember member;
      // A spawned troop takes its angle from its first member's facing, or 0 if there is no such
      // member; otherwise the stored heading is used. Facing +x gives -pi/2, the same angle
      // DrawFlowArrows uses for +x.
      if (troop->Has(eTF_SPAWNED)) {
        theta = data->GetTroopMember(troop, 0, &member) ? -std::atan2(member.facingX, member.facingZ) : 0.0f;
      }
      // The area's own rotation is taken off so that the arrow agrees with the map as it is turned
      // there.
      if (data->HasAreaMap()) theta -= data->GetAreaRotationAt(forcePosition[i][0], forcePosition[i][1]);
      theta = WrapMapAngle(theta);
      // Centred 2 px ahead of the position.
      const f32 q[2] = {p[0] + 2.0f * std::sin(theta), p[1] - 2.0f * std::cos(theta)};
      DrawSymbolQuad(14, q, arrowSize, theta, 255, 9);
    } else if (const SUiSpriteRecord* portrait = data->GetPlayerPortrait(i)) {
      const f32 h = portraitHalfSize;
      CSprite2D* prim = g_Renderer2D.DrawSprite(*portrait, p[0] - h, p[1] - h, p[0] + h, p[1] + h, 8, 255, nullptr, true);
      prim->depth = MapDepth(8.0f);
    }
  }
}

// ---- the stage ---------------------------------------------------------------------------

void CBattleSubHud::DrawFlowArrows() {
  IHudMapData* data = g_HudServices.mapData;
  // Arrows show only in the first 0.8 s of the clock's loop.
  if (!data || !(flowClock < 0.8f)) return;
  const f32 f = flowClock / 0.8f;
  const u8 alpha = flowClock < 0.6f ? 255 : SymbolAlpha(1.0f - (flowClock - 0.6f) / 0.2f);
  const u32 stage = data->GetCurrentStageNumber();
  SHudFlowEntry e;
  for (u32 n = 0; data->GetFlowEntry(n, &e); ++n) {
    if (e.stage != stage || e.flag != 0) continue;
    // 0.0002 is 1 / 5000, the side of a map cell in world units: x = 17500 falls in cell 3. The
    // sign tests must come before the casts to unsigned.
    const i32 cx = SaturateToInt<i32>(e.x * 0.0002f, -1), cz = SaturateToInt<i32>(e.z * 0.0002f, -1);
    if (cx < 0 || cz < 0 || cz >= 12 || !IsMapCellShown(static_cast<u32>(cx), static_cast<u32>(cz))) continue;
    f32 offset[2], angle;
    // Only the four straight directions have an arrow. The continue in the default case moves on
    // to the next flow entry, so offset and angle are set whenever the code below is reached.
    switch (e.direction) {
      case 0: offset[0] = 3000.0f, offset[1] = 0.0f, angle = -kSymPi / 2.0f; break;
      case 2: offset[0] = 0.0f, offset[1] = -3000.0f, angle = kSymPi; break;
      case 4: offset[0] = -3000.0f, offset[1] = 0.0f, angle = kSymPi / 2.0f; break;
      case 6: offset[0] = 0.0f, offset[1] = 3000.0f, angle = 0.0f; break;
      default: continue;
    }
    f32 p[2];
    // The arrow slides along its direction through the entry's point: 1500 units behind it at f =
    // 0, on it at 0.5 and nearly 1500 ahead at the end.
    ProjectToMap(e.x + (f - 0.5f) * offset[0], e.z + (f - 0.5f) * offset[1], p);
    DrawSymbolQuad(11, p, unitIconSize, angle, alpha, 7);
  }
}

void CBattleSubHud::DrawBlockedPoints() {
  // Reset before the early returns, so the count reads 0 on a frame that draws none.
  blockedPointIcons = 0;
  IHudMapData* data = g_HudServices.mapData;
  if (!data || !data->HasStageMap()) return;
  u8 alpha = 255;
  // Outside the large map the icons show for one 0.8 s window, with 0.15 s of fade at each end: t
  // = 0.875 is halfway in, alpha 127. The large map ignores the clock.
  if (mode != kModeLarge) {
    const f32 t = pointClock;
    if (t < 0.8f || t >= 1.6f) return;
    if (t < 0.95f)
      alpha = SymbolAlpha(std::min((t - 0.8f) / 0.15f, 1.0f));
    else if (t >= 1.45f)
      alpha = SymbolAlpha((1.6f - t) / 0.15f);
  }
  const u32 count = data->GetPointCount();
  for (u32 n = 0; n < count; ++n) {
    SHudStagePoint point;
    SHudRouteCell cell;
    // The order matters: point and cell hold usable values only after their getters return true.
    if (!data->IsPointCellBlocked(n) || !data->GetPoint(n, &point) || !point.active) continue;
    if (!data->GetRouteCell(point.cellX, point.cellY, &cell) || !cell.walkable) continue;
    if (IsFoggedAt(point.x, point.z)) continue;
    f32 p[2];
    ProjectToMap(point.x, point.z, p);
    if (DrawSymbolCentred(16, p, unitIconSize, alpha, 7)) ++blockedPointIcons;
  }
}

void CBattleSubHud::DrawWorldSites() {
  siteIcons = 0;
  IHudMapData* data = g_HudServices.mapData;
  if (!data) return;
  SHudSiteObject site;
  bool hasRecord = false;
  for (u32 n = 0; data->GetSiteObject(n, &site, &hasRecord); ++n) {
    // The kind is checked before it indexes kSiteSprite. Kind 4 is skipped here, so its 0 in the
    // table is never drawn.
    if (!hasRecord || site.site >= kWorldSites || site.kind >= kSiteObjectKinds || site.kind == 4) continue;
    if (!data->IsWorldSiteShown(site.site)) continue;
    // Pending wins when a site is both pending and complete.
    const u32 state = data->IsWorldSitePending(site.site) ? 1 : data->IsWorldSiteComplete(site.site) ? 2 : 0;
    static constexpr u32 kSiteSprite[kSiteObjectKinds] = {36, 33, 38, 46, 0, 49};
    // Kinds 1 and 2 have three sprites in a row, one for each state: a complete site of kind 2
    // shows 38 + 2 = 40. The other kinds look the same in each state.
    const u32 sprite = kSiteSprite[site.kind] + (site.kind == 1 || site.kind == 2 ? state : 0);
    f32 p[2];
    ProjectToMap(site.x, site.z, p);
    if (DrawSymbolCentred(sprite, p, 48.0f, 255, 7)) {
      ++siteIcons;
      // Not reset at the top as siteIcons is, so it keeps an earlier frame's value when nothing is
      // drawn.
      lastSiteSprite = sprite;
    }
  }
}

void CBattleSubHud::DrawCellPulses() {
  IHudMapData* data = g_HudServices.mapData;
  if (!data || !data->HasRouteGrid()) return;
  const f32 m = mode == kModeZoomed ? 2.0f : 1.0f;
  const f32 t = cellPulseClock;
  f32 size[2], alpha[2];
  // A pulse doubles in size over 0.45 s, fully opaque for 0.21 s and then fading for 0.24 s. The
  // second is the same 0.3 s later; before its start its size is under one icon, but its alpha is
  // 0.
  size[0] = (t / 0.45f + 1.0f) * m * unitIconSize;
  alpha[0] = t < 0.21f ? 1.0f : t < 0.45f ? 1.0f - (t - 0.21f) / 0.24f : 0.0f;
  size[1] = ((t - 0.3f) / 0.45f + 1.0f) * m * unitIconSize;
  alpha[1] = t < 0.3f ? 0.0f : t < 0.51f ? 1.0f : t < 0.75f ? 1.0f - (t - 0.51f) / 0.24f : 0.0f;
  // The large map shows steady icons, so both pulses are overridden and the clock has no effect.
  if (mode == kModeLarge) {
    size[0] = size[1] = unitIconSize;
    alpha[0] = alpha[1] = 1.0f;
  }
  auto qualifies = [&](i32 x, i32 y) {
    SHudRouteCell cell;
    return data->GetRouteCell(x, y, &cell) && cell.walkable && (cell.flags & kHudRouteCellPassageBits) != 0;
  };
  // The pulses keep the sprite's own depth level, 5.
  if (mode == kModeZoomed) {
    // Zoomed in, a single pulse follows the force at its exact position, not the cell's centre,
    // and only while it stands in a qualifying cell.
    const f32* position = CurrentForcePosition();
    if (!position) return;
    const i32 x = SaturateToInt<i32>(position[0] * 0.0002f, -1), y = SaturateToInt<i32>(position[1] * 0.0002f, -1);
    if (x < 0 || y < 0 || !qualifies(x, y)) return;
    f32 p[2];
    ProjectToMap(position[0], position[1], p);
    DrawSymbolCentred(20, p, size[0], SymbolAlpha(alpha[0]), 6, nullptr, 5.0f);
    return;
  }
  u32 width = 0, height = 0;
  data->GetRouteGridSize(&width, &height);
  for (u32 y = 0; y < height && y < 32; ++y) {
    for (u32 x = 0; x < width && x < 32; ++x) {
      if (!qualifies(static_cast<i32>(x), static_cast<i32>(y))) continue;
      const u32 k = (x + y) & 1;  // a checkerboard of the two pulses
      f32 p[2];
      // The centre of the cell: x = 3 gives 17500.
      ProjectToMap(static_cast<f32>(x) * 5000.0f + 2500.0f, static_cast<f32>(y) * 5000.0f + 2500.0f, p);
      DrawSymbolCentred(20, p, size[k], SymbolAlpha(alpha[k]), 6, nullptr, 5.0f);
    }
  }
}

void CBattleSubHud::DrawAppearEffect() {
  const SUiSpriteRecord* sprite = MapSymbol(19);
  // Queued even without a sprite, so that it always pairs with the normal mode queued at the end;
  // otherwise later drawing on layer 11 would stay additive.
  QueueAdditiveRenderMode(11);
  if (sprite) {
    u8 colour[4];
    HudTableColour(kAppearColour, colour);
    const bool twoViews = HasFlag(g_BattleGlobals.flags, eBF_SPLIT_VIEW);
    const f32* r = twoViews ? kTwoViewRect : kOneViewRect;
    const f32 centre[2] = {(r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f};
    for (u32 k = 0; k < 3; ++k) {
      // Each ring starts 0.333 s after the one before and lasts 1 s. The clamp hides it on both
      // sides: at 0 it has no size, at 1 no alpha. At 0.5 s the rings stand at 0.5, 0.167 and 0.
      const f32 f = std::min(std::max(appearTime - 0.333f * static_cast<f32>(k), 0.0f), 1.0f);
      for (u32 v = 0; v < (twoViews ? 2u : 1u); ++v) {
        const f32 p[2] = {centre[0], centre[1] + static_cast<f32>(v) * kViewStride};
        DrawSymbolCentred(19, p, f * 2.0f * sprite->width, SymbolAlpha(1.0f - f), 11, colour);
      }
    }
  }
  QueueNormalRenderMode(11);
}
