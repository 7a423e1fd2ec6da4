// The battle map's geometry: the map image and its tiles, world to map
// projection, the zoom frame's stencil and fog of war.
#include <cstring>

#include "engine/core/bits.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/hud_common.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_draw.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/menu/menu_object.h"
#include "platform/saturate.h"

namespace {

// Turns world positions into map positions for the map image and keeps its 50 by 50 fog grid up to
// date. Layout derives the sprite, zoom and offsets from the current sub-map's record; the tiles,
// the projection and the zoom frame build on those fields, so it has to run again after a change
// of sub-map or mapScale. Outside zoomed mode the image stays put at mapRect; in zoomed mode it
// slides so that the current force sits at the frame's centre. The fog bits live in the map data
// service: RevealFog clears them round the force and the fog queries read them back.
constexpr u32 kLayoutMaxMapId = 257;
constexpr u32 kLayoutFallbackMapId = 2;
constexpr i32 kFogCells = 50;
// The cells at most two steps away, x and y steps added together: a diamond of 13 about the
// force's cell.
constexpr i32 kRevealOffsets[13][2] = {{0, -2}, {-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0}, {0, 0},
                                       {1, 0},  {2, 0},   {-1, 1}, {0, 1},  {1, 1},  {0, 2}};

// An index past the eight ids Layout fills falls back to the first.
u32 SubMapIndex() { return g_BattleGlobals.hudWordA < 8 ? g_BattleGlobals.hudWordA : 0; }

// The area-map position of a world point when it lies in an area with a
// transform; the point itself otherwise.
void ToAreaMap(f32 x, f32 z, f32 out[2]) {
  out[0] = x;
  out[1] = z;
  IHudMapData* data = g_HudServices.mapData;
  f32 qx = 0.0f, qz = 0.0f;
  // A failed conversion must leave the world point in out, so the results go through qx and qz
  // first.
  if (data && data->HasAreaMap() && data->ConvertWorldToAreaMap(x, z, &qx, &qz) >= 0) {
    out[0] = qx;
    out[1] = qz;
  }
}

}  // namespace

bool CBattleSubHud::RouteCellAt(f32 x, f32 z, SHudRouteCell* out) {
  IHudMapData* data = g_HudServices.mapData;
  if (!data || !data->HasRouteGrid()) return false;
  // 0.0002 is 1 / 5000, the side of a route cell: x = 12500 gives cell 2.
  const i32 cx = SaturateToInt<i32>(x * 0.0002f, -1), cy = SaturateToInt<i32>(z * 0.0002f, -1);
  if (cx < 0 || cy < 0) return false;
  return data->GetRouteCell(cx, cy, out);
}

bool CBattleSubHud::IsEnclosedAt(f32 x, f32 z) {
  SHudRouteCell cell;
  // The lookup has to come first: when it fails, cell must not be read.
  return RouteCellAt(x, z, &cell) && (cell.flags & kHudRouteCellEnclosed) != 0;
}

void CBattleSubHud::Layout() {
  IHudMapData* data = g_HudServices.mapData;
  for (u32 k = 0; k < 8; ++k) {
    if (!data) break;
    // Without map data the ids keep their earlier values; with it, ids above 257 become map 2.
    const u16 id = data->GetScenarioMapId(k);
    mapIds[k] = id > kLayoutMaxMapId ? kLayoutFallbackMapId : id;
  }
  const u16 m = mapIds[SubMapIndex()];
  mapSprite = HudSheetSprite(kMapSheetBase + m, 0);
  mapTexels[0] = mapTexels[1] = 500.0f;
  SHudMapRecord record;
  const bool hasRecord = data && data->GetMapRecord(m, &record);
  if (!hasRecord) record = SHudMapRecord{};
  // A split view shrinks the map except in large mode, and the record's percentage multiplies on
  // top: 150 gives about 1.3 in a split view.
  zoom = HasFlag(g_BattleGlobals.flags, eBF_SPLIT_VIEW) && mode != kModeLarge ? 0.86667f : 1.0f;
  zoom *= static_cast<f32>(record.zoomPercent) / 100.0f;
  // With no sprite the size stays 1, which keeps the divisions below defined.
  f32 texW = 1.0f, texH = 1.0f;
  if (mapSprite) GetSpriteTextureSize(*mapSprite, &texW, &texH);
  for (u32 v = 0; v < kViews; ++v) {
    CSprite2D* sets[2] = {tiles[v], fineTiles[v]};
    const u32 sides[2] = {10, 50};
    for (u32 k = 0; k < 2; ++k) {
      if (!sets[k]) continue;
      const u32 n = sides[k];
      // Both sets cut up the same 500 by 500 texels, as 10 tiles of 50 a side or 50 tiles of 10.
      // Coarse tile (3, 2) takes u from 150 / texW to 200 / texW and v from 100 / texH to 150 /
      // texH.
      const f32 texels = 500.0f / static_cast<f32>(n);
      for (u32 j = 0; j < n; ++j) {
        for (u32 i = 0; i < n; ++i) {
          CSprite2D* tile = &sets[k][i + n * j];
          if (mapSprite) SetSprite(tile, *mapSprite);
          tile->depth = MapDepth(5.0f);
          tile->texRect[0] = static_cast<f32>(i) * texels / texW;
          tile->texRect[1] = static_cast<f32>(j) * texels / texH;
          tile->texRect[2] = static_cast<f32>(i + 1) * texels / texW;
          tile->texRect[3] = static_cast<f32>(j + 1) * texels / texH;
        }
      }
    }
  }
  // Record offsets count tenths of 5000 world units, so 5 becomes 2500 * mapScale. They are not
  // multiplied by zoom.
  offsetX = static_cast<f32>(record.offsetX) / 10.0f * 5000.0f * mapScale;
  offsetY = viewOffsetY = static_cast<f32>(record.offsetY) / 10.0f * 5000.0f * mapScale;
  layoutDirty = 1;
  if (g_BattleGlobals.gameMode == 3) fogEnabled = 1;
}

void CBattleSubHud::LayoutTiles(u32 view) {
  // Set before the range check, so even a call with a bad view refreshes the screen scales.
  screenScaleX = ScaleX(1.0f);
  screenScaleY = ScaleY(1.0f);
  if (view >= kViews) return;
  const UiTexture* texture = mapSprite ? mapSprite->texture : nullptr;
  CSprite2D* sets[2] = {tiles[view], fineTiles[view]};
  const u32 sides[2] = {10, 50};
  const f32 s = mapScale * zoom;
  const f32 ox = mapRect[0] + offsetX, oy = mapRect[1] + offsetY + viewOffsetY;
  for (u32 k = 0; k < 2; ++k) {
    if (!sets[k]) continue;
    const u32 n = sides[k];
    // Either set spans 50000 world units, 10 * 5000 or 50 * 1000, so the two cover the same
    // square.
    const f32 side = (k == 0 ? 5000.0f : 1000.0f) * s;
    for (u32 j = 0; j < n; ++j) {
      for (u32 i = 0; i < n; ++i) {
        CSprite2D* tile = &sets[k][i + n * j];
        tile->SetTexture(texture);
        if (mode == kModeZoomed) {
          tile->depthFunc = 6;  // only inside the zoom frame's stencil
          continue;
        }
        tile->depthFunc = 0;
        const f32 l = ox + static_cast<f32>(i) * side, t = oy + static_cast<f32>(j) * side;
        tile->SetRect(l * screenScaleX, t * screenScaleY, (l + side) * screenScaleX, (t + side) * screenScaleY);
      }
    }
  }
}

// World 5000 is the image's left and top edge, hence the subtraction. In zoomed mode the scale is
// four times as large and the point is placed by its distance from the current force, which itself
// lands on the frame's centre. With no force position the centre is (0, 0).
void CBattleSubHud::ProjectToMap(f32 x, f32 z, f32 out[2]) {
  f32 q[2];
  ToAreaMap(x, z, q);
  if (mode != kModeZoomed) {
    const f32 s = mapScale * zoom;
    out[0] = (q[0] - 5000.0f) * s + mapRect[0] + offsetX;
    out[1] = (q[1] - 5000.0f) * s + mapRect[1] + viewOffsetY;
    return;
  }
  const f32 s = mapScale * zoom * 4.0f;
  const f32* p = CurrentForcePosition();
  f32 c[2] = {0.0f, 0.0f};
  if (p) ToAreaMap(p[0], p[1], c);
  const f32 half = zoom * 225.0f * 0.5f;
  out[0] = mapRect[0] + 75.0f + half - (c[0] - q[0]) * s + offsetX;
  out[1] = mapRect[1] + 45.0f + half - (c[1] - q[1]) * s + viewOffsetY;
}

// Gives the map position of the image's corner, world (5000, 5000), at scale s. Only zoomed mode
// uses s, which has to match the scale the caller draws at; areaConvert chooses whether the
// force's position goes through the area transform first.
void CBattleSubHud::MapOrigin(f32 s, bool areaConvert, f32 out[2]) const {
  if (mode != kModeZoomed) {
    // viewOffsetY already holds offsetY: the vertical offset counts twice,
    // as the tiles laid out by LayoutTiles do.
    out[0] = mapRect[0] + offsetX;
    out[1] = mapRect[1] + offsetY + viewOffsetY;
    return;
  }
  const f32* p = CurrentForcePosition();
  f32 c[2] = {p ? p[0] : 0.0f, p ? p[1] : 0.0f};
  if (areaConvert && p) ToAreaMap(p[0], p[1], c);
  const f32 half = zoom * 225.0f * 0.5f;
  out[0] = mapRect[0] + 75.0f + offsetX + half - (c[0] - 5000.0f) * s;
  out[1] = mapRect[1] + 45.0f + viewOffsetY + half - (c[1] - 5000.0f) * s;
}

void CBattleSubHud::DrawZoomFrame() {
  const f32 left = mapRect[0] + 75.0f + offsetX, top = mapRect[1] + 45.0f + viewOffsetY;
  const f32 side = zoom * 225.0f;
  const f32 a[2] = {left - 100.0f, top - 100.0f}, b[2] = {left + side + 100.0f, top + side + 100.0f};
  QueueMaskRectPrim(a, b, 10.0f, 5);
  const SUiSpriteRecord* frame = MapSymbol(13);
  // Level 5 is the depth Layout gives the tiles.
  const f32 depth = MapDepth(g_BattleGlobals.gameMode == 3 ? 5.0f : 0.0f);
  for (const u32 layer : {8u, 6u, 5u}) {
    // The frame is queued between the two state changes of its layer, so their order matters. Both
    // are queued even when the frame sprite is absent.
    QueueMaskStatePrim(0, 1, 0, 1, 1, 4, 16, layer);
    if (frame) {
      CSprite2D* prim = g_Renderer2D.DrawSprite(*frame, left, top, left + side, top + side, layer, 255, nullptr, true);
      prim->depth = depth;
      prim->shaderMode = kMapBlendMode;
    }
    QueueMaskStatePrim(1, 1, 1, 1, 1, 4, 0, layer);
  }
}

void CBattleSubHud::ClipZoomLayers() {
  const f32 left = mapRect[0] + 75.0f + offsetX, top = mapRect[1] + 45.0f + viewOffsetY;
  const f32 side = zoom * 225.0f;
  // The same square as DrawZoomFrame's; a change to one needs the other.
  for (u32 layer = 5; layer <= 9; ++layer) QueueClipRectPrim(left, top, left + side, top + side, layer);
}

void CBattleSubHud::RevealFog() {
  IHudMapData* data = g_HudServices.mapData;
  if (!fogEnabled || !data || !data->HasRouteGrid()) return;
  const f32* p = CurrentForcePosition();
  if (!p) return;
  f32 q[2] = {p[0], p[1]};
  if (data->HasAreaMap()) {
    f32 qx = 0.0f, qz = 0.0f;
    if (data->TransformToAreaMap(p[0], p[1], &qx, &qz) >= 0) {
      q[0] = qx;
      q[1] = qz;
    }
  }
  // Fog cells are 1000 units wide and start at world 5000: a force at (12500, 5500) is in cell (7,
  // 0), and offsets leading to y below 0 are skipped. A result of -100 stays off the grid after
  // any offset, where -1 could reach cell 1.
  const i32 cx = SaturateToInt<i32>((q[0] - 5000.0f) * 0.001f, -100);
  const i32 cy = SaturateToInt<i32>((q[1] - 5000.0f) * 0.001f, -100);
  bool changed = false;
  for (const auto& o : kRevealOffsets) {
    // Offsets of at most 2 cannot overflow past the saturated ends' reach.
    const i64 x = static_cast<i64>(cx) + o[0], y = static_cast<i64>(cy) + o[1];
    if (x < 0 || y < 0 || x >= kFogCells || y >= kFogCells) continue;
    // A set bit means still hidden. Passing over cleared ones lets the progress be updated only
    // when something was uncovered.
    if (!data->IsFogBitSet(static_cast<u32>(x), static_cast<u32>(y))) continue;
    data->ClearFogBit(static_cast<u32>(x), static_cast<u32>(y));
    changed = true;
  }
  if (changed) data->UpdateExplorationProgress();
}

bool CBattleSubHud::IsFogCell(i32 x, i32 y) const {
  IHudMapData* data = g_HudServices.mapData;
  if (!fogEnabled || !data) return false;
  // Both coordinates are checked: an index alone would let x wrap into the
  // next row.
  if (x < 0 || y < 0 || x >= kFogCells || y >= kFogCells) return false;
  return data->IsFogBitSet(static_cast<u32>(x), static_cast<u32>(y));
}

bool CBattleSubHud::IsFoggedAt(f32 x, f32 z) const {
  IHudMapData* data = g_HudServices.mapData;
  if (!fogEnabled || !data || !data->HasRouteGrid()) return false;
  // x and z are used as given, without the area transform RevealFog applies. A result of -1 is
  // turned away by IsFogCell.
  return IsFogCell(SaturateToInt<i32>((x - 5000.0f) * 0.001f, -1), SaturateToInt<i32>((z - 5000.0f) * 0.001f, -1));
}

u16 CBattleSubHud::GetCurrentMapId() const { return mapIds[SubMapIndex()]; }

bool CBattleSubHud::IsMapCellShown(u32 x, u32 y) const {
  IHudMapData* data = g_HudServices.mapData;
  SHudMapRecord record;
  // The range check guards the row index and the shift. Column 3 of a row is shown when the row
  // has bit 3, value 8, set.
  if (y >= 12 || x >= 16 || !data || !data->GetMapRecord(GetCurrentMapId(), &record)) return false;
  return ((record.rows[y] >> x) & 1) != 0;
}
