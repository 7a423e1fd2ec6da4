// The battle map object: life cycle, modes, the marker set, the per-frame
// update and the draw sequence of one view.
#include "game/hud/map/battle_sub_hud.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/bits.h"
#include "engine/core/memory.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_common.h"
#include "game/hud/map/map_draw.h"
#include "game/hud/map/map_units.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

// Rects are left, top, right, bottom. Both are squares, 360 px wide for one view and 312 px for
// two, and ScaleOfRect relies on that because it measures the width only.
const f32 CBattleSubHud::kOneViewRect[4] = {1416.0f, 102.0f, 1776.0f, 462.0f};
const f32 CBattleSubHud::kTwoViewRect[4] = {1464.0f, 105.0f, 1776.0f, 417.0f};
const f32 CBattleSubHud::kPageRects[6][4] = {
    {1100.0f, 356.0f, 1600.0f, 856.0f}, {1238.0f, 356.0f, 1738.0f, 856.0f}, {1100.0f, 200.0f, 1600.0f, 700.0f},
    {314.0f, 272.0f, 814.0f, 772.0f},   {1416.0f, 105.0f, 1776.0f, 465.0f}, {1464.0f, 105.0f, 1776.0f, 417.0f},
};

namespace {

constexpr u64 kMapHidingFlags = eBF_DECIDED | eBF_AI_HOLD | eBF_EVENTS_HELD | eBF_PAUSED | eBF_UNKNOWN_BIT48 | eBF_MAP_HIDDEN | eBF_UNKNOWN_BIT50;

constexpr f32 kScreenEpsilon = 1.1920929e-5f;

// A loop clock: past its period it restarts at exactly 0.
void StepLoopClock(f32* clock, f32 seconds, f32 period) {
  *clock += seconds;
  // The overshoot is dropped, not carried over: with a period of 0.66, a clock at 0.65 stepped by
  // 0.033 reaches 0.683 and restarts at 0. A clock exactly on its period is left there until the
  // next step.
  if (*clock > period) *clock = 0.0f;
}

// Derives the map scale from the width alone: 360 px gives 360 / 10 / 5000 = 0.0072 and 312 px
// gives 0.00624. Whoever changes mapRect has to recompute mapScale with it.
f32 ScaleOfRect(const f32 r[4]) { return (r[2] - r[0]) / 10.0f / 5000.0f; }

}  // namespace

HudMarkerPage::HudMarkerPage() {
  std::memset(markers, 0, sizeof markers);
  std::memset(shrinkingPings, 0, sizeof shrinkingPings);
  std::memset(growingPings, 0, sizeof growingPings);
  markerCount = shrinkingPingCount = growingPingCount = 0;
}

// Starts with no flash running and every route and arrow coordinate at -1. No tiles are allocated
// here; that is left to Init, which can report failure.
CBattleSubHud::CBattleSubHud() {
  for (u32 i = 0; i < kFlashes; ++i) {
    flashTime[i] = savedFlashTime[i] = kFlashIdle;
    flashPoint[i] = kPointNone;
  }
  for (u32 i = 0; i < kForces; ++i) {
    routeStart[i][0] = routeStart[i][1] = routeGoal[i][0] = routeGoal[i][1] = -1.0f;
    arrowHead[i][0] = arrowHead[i][1] = arrowWaypoint[i][0] = arrowWaypoint[i][1] = -1.0f;
  }
  std::memcpy(mapRect, kOneViewRect, sizeof mapRect);
  // Fills bytes, so each id ends up with all its bits set whatever its width.
  std::memset(mapIds, 255, sizeof mapIds);
  // Draw compares these with the current scale to notice a changed screen and lay the tiles out
  // again.
  screenScaleX = ScaleX(1.0f);
  screenScaleY = ScaleY(1.0f);
}

// Clamps the count to 1..kViews, so it can bound loops over the per-view arrays: 0 counts as one
// view, and anything above kViews as kViews.
u32 CBattleSubHud::ViewCount() const {
  const u32 n = g_BattleGlobals.viewCount;
  return n == 0 ? 1 : n > kViews ? kViews : n;
}

// Allocates a coarse and a fine tile array for each view in use. On failure it returns false and
// keeps the arrays already made, so the caller must still run Term, as CreateBattleSubHud does.
bool CBattleSubHud::Init(orgl::IMemoryAllocator* allocator) {
  assert(allocator && !m_allocator && "Init runs once until Term");
  m_allocator = allocator;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  const u32 views = ViewCount();
  for (u32 v = 0; v < views; ++v) {
    const u32 counts[2] = {kTiles, kFineTiles};
    CSprite2D** slots[2] = {&tiles[v], &fineTiles[v]};
    for (u32 k = 0; k < 2; ++k) {
      void* memory = allocator->AllocAligned(sizeof(CSprite2D) * counts[k], alignof(CSprite2D) > 16 ? alignof(CSprite2D) : 16,
                                             &info);
      if (!memory) return false;
      CSprite2D* array = static_cast<CSprite2D*>(memory);
      // The allocator hands out raw memory, so each sprite is constructed in place. The slot is
      // filled only afterwards, which means a non-null slot holds a fully constructed array.
      for (u32 i = 0; i < counts[k]; ++i) new (&array[i]) CSprite2D();
      *slots[k] = array;
    }
  }
  // The constructor has already set the rect for one view, so only two views need the smaller rect
  // and the matching scale.
  if (views == 2) {
    std::memcpy(mapRect, kTwoViewRect, sizeof mapRect);
    mapScale = ScaleOfRect(mapRect);
    Layout();
  }
  ResetPages();
  fogEnabled = 0;
  return true;
}

void CBattleSubHud::Term(orgl::IMemoryAllocator* allocator) {
  assert((!m_allocator || allocator == m_allocator) && "Term frees with the allocator Init took");
  if (!allocator) return;
  // Walks all kViews, not ViewCount(), so arrays are freed even if the view count has changed
  // since Init. Empty slots are skipped, which lets this also clean up after a partly failed Init.
  for (u32 v = 0; v < kViews; ++v) {
    CSprite2D** slots[2] = {&tiles[v], &fineTiles[v]};
    const u32 counts[2] = {kTiles, kFineTiles};
    for (u32 k = 0; k < 2; ++k) {
      if (!*slots[k]) continue;
      // Sprites built with placement new need their destructors called by hand before the block is
      // freed.
      for (u32 i = 0; i < counts[k]; ++i) (*slots[k])[i].~CSprite2D();
      allocator->Free(*slots[k]);
      *slots[k] = nullptr;
    }
  }
  m_allocator = nullptr;
}

// ---- visibility and modes -----------------------------------------------------

bool CBattleSubHud::IsBriefingShowing() const {
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  return hud && hud->briefingBanner.IsHudBannerShowing();
}

// The tests run in priority order and the first that applies decides. The large map under the
// three menu states wins over everything, then a showing banner, then the hiding flags, HUD
// suppression and the screen fade.
bool CBattleSubHud::IsVisible() {
  const u32 flow = UiFlowStateId();
  if (mode == kModeLarge &&
      (flow == eSTATE_EXPLORATION_MENU || flow == eSTATE_EXPLORATION_FIELD_MENU || flow == eSTATE_FIELD_RELOAD))
    return true;
  if (const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr) {
    // While a banner shows, its own progress is the whole answer; the flags and the fade below are
    // not consulted.
    if (hud->briefingBanner.IsHudBannerShowing()) return hud->briefingBanner.IsBannerPast030();
    if (hud->cutInBanner.IsHudBannerShowing()) return hud->cutInBanner.IsBannerPast030();
  }
  if (HasFlag(g_BattleGlobals.flags, kMapHidingFlags)) return false;
  // In split view the suppression and resource-set tests are skipped, so neither can hide the map
  // there.
  if (!HasFlag(g_BattleGlobals.flags, eBF_SPLIT_VIEW) && (HudIsHudSuppressed() || HudIsPlayerResourceSetFlagged()))
    return false;
  const u32 fade = g_ScreenFade.GetState();
  return fade != 1 && fade != 2;
}

void CBattleSubHud::ToggleZoom(u32 view) {
  if (view >= kViews) return;
  // A press while the notice is still running selects zoom whatever the preference was; later
  // presses flip it. From 0, a press during the notice gives 1 and the next gives 0.
  zoomPreference[view] = noticeHold >= kNoticeHold ? zoomPreference[view] ^ 1u : 1u;
  // Ends the notice at once, since SelectMapMode ignores the preference while it runs.
  noticeHold = kNoticeHold;
}

void CBattleSubHud::AddPointFlash(u32 point) {
  // At most kFlashes - 1 flashes are queued, so the last slot stays free; further requests are
  // dropped.
  if (flashCount >= static_cast<i32>(kFlashes) - 1) return;
  const u32 k = static_cast<u32>(flashCount);
  flashPoint[k] = point;
  flashTime[k] = 0.0f;
  if (IsBriefingShowing()) {
    // During the briefing the flash is parked: its age of 0 goes to the saved slot and the live
    // slot stays idle, so it does not run until EnterNormalMode swaps the saved ages back.
    savedFlashTime[k] = 0.0f;
    flashTime[k] = kFlashIdle;
  }
  ++flashCount;
}

void CBattleSubHud::RestartAppear() {
  appearTime = 0.0f;
  if (IsBriefingShowing()) {
    savedAppearTime = 0.0f;
    appearTime = kAppearTime;
  }
}

// Rect, scale and layout change together here; setting mapRect alone would leave the scale of the
// old rect in use.
void CBattleSubHud::SetMapRect(const f32 rect[4]) {
  std::memcpy(mapRect, rect, sizeof mapRect);
  mapScale = ScaleOfRect(mapRect);
  Layout();
}

void CBattleSubHud::ApplySizes(bool large) {
  // The other player's character: slot 0's when the current player's force
  // is force 1, else slot 1's.
  const u32 slot = CurrentForce() == 1 ? 0 : 1;
  const bool custom = g_BattleGlobals.playerCharacterIds[slot] == kBattleCustomChara;
  // Arrows and unit icons are 1.6 times larger on the large map: 39 becomes 62.4 and 30 becomes
  // 48. Portraits have their own sizes, slightly smaller for the custom character.
  arrowSize = large ? 62.4f : 39.0f;
  unitIconSize = large ? 48.0f : 30.0f;
  portraitHalfSize = large ? (custom ? 25.0f : 27.5f) : (custom ? 16.6f : 18.3f);
}

void CBattleSubHud::ParkTimers() {
  // In large mode the timers are already parked. Parking again would overwrite the saved ages with
  // idle values and lose them.
  if (mode == kModeLarge) return;
  savedAppearTime = appearTime;
  appearTime = kAppearTime;
  for (u32 i = 0; i < kFlashes; ++i) {
    savedFlashTime[i] = flashTime[i];
    flashTime[i] = kFlashIdle;
  }
}

void CBattleSubHud::EnterLargeMode() {
  // Must come before the mode is set, because ParkTimers does nothing once the mode is large.
  ParkTimers();
  mode = kModeLarge;
  ApplySizes(true);
}

// Uses the large mode's rules (parked timers, no bobbing, a single draw) but keeps the one-view
// rect and the small icon sizes.
void CBattleSubHud::EnterEventMode() {
  ParkTimers();
  mode = kModeLarge;
  std::memcpy(mapRect, kOneViewRect, sizeof mapRect);
  mapScale = ScaleOfRect(mapRect);
  Layout();
  ApplySizes(false);
}

void CBattleSubHud::EnterNormalMode() {
  // Restoring leaves idle values in the saved slots, so a repeated call in normal mode must not
  // restore again or it would wipe the running timers.
  if (mode != kModeNormal) {
    appearTime = savedAppearTime;
    savedAppearTime = kAppearTime;
    for (u32 i = 0; i < kFlashes; ++i) {
      flashTime[i] = savedFlashTime[i];
      savedFlashTime[i] = kFlashIdle;
    }
  }
  mode = kModeNormal;
  ApplySizes(false);
  bobSpeed[0] = 0.5f;
  bobSpeed[1] = 1.0f;
  bobSpeed[2] = 0.8f;
  // Brings the sizes back to the lower end of the bobbing range. A size of 48 left from the large
  // map would lie outside 30..45, and Update would flip its speed on each call without it ever
  // returning.
  for (f32& b : bobSize) b = unitIconSize;
  std::memcpy(mapRect, ViewCount() == 2 ? kTwoViewRect : kOneViewRect, sizeof mapRect);
  mapScale = ScaleOfRect(mapRect);
  Layout();
}

// Applies the zoom tests of SelectMapMode in the same order without changing the mode: forced by
// flag, then enclosed position, then the player's preference once the notice is over.
bool CBattleSubHud::IsZoomedView(u32 view) {
  if (HasFlag(g_BattleGlobals.flags, eBF_MAP_ZOOMED) && !HasFlag(g_BattleGlobals.flags, eBF_MAP_ZOOM_OFF)) return true;
  // The position belongs to currentPlayer, not to the view passed in; only the preference below is
  // looked up by view.
  const f32* p = CurrentForcePosition();
  if (p && IsEnclosedAt(p[0], p[1])) return true;
  if (noticeHold >= kNoticeHold) return view < kViews && zoomPreference[view] == 1;
  return false;
}

// Chooses between normal and zoomed for currentPlayer, so that has to be set first. The large mode
// is left alone here and ends only through EnterNormalMode.
void CBattleSubHud::SelectMapMode() {
  if (mode == kModeLarge) return;
  const f32* p = CurrentForcePosition();
  if (HasFlag(g_BattleGlobals.flags, eBF_MAP_ZOOMED) && !HasFlag(g_BattleGlobals.flags, eBF_MAP_ZOOM_OFF)) {
    mode = kModeZoomed;
  } else if (p && IsEnclosedAt(p[0], p[1])) {
    mode = kModeZoomed;
  } else if (noticeHold < kNoticeHold || UiFlowStateId() == eSTATE_BATTLE_CUTSCENE || appearTime < kAppearTime ||
             flashCount > 0) {
    mode = kModeNormal;
  } else {
    const u32 player = static_cast<u32>(currentPlayer);
    // The stored preference is itself used as the mode value, so its 0 and 1 must keep matching
    // the mode constants.
    mode = player < kViews ? zoomPreference[player] : kModeNormal;
  }
}

// ---- the marker set -------------------------------------------------------------

void CBattleSubHud::AddPageEntry(f32 x, f32 z, u32 colour, u32 style) {
  // Entries are dropped when the page is full or the map is hidden. Accepted ones last until the
  // end of the next Draw that is not suspended, so a lasting marker has to be added again each
  // frame.
  if (page.markerCount >= HudMarkerPage::kMarkers || !IsVisible()) return;
  page.markers[page.markerCount++] = HudMapMarker{{x, z}, colour, style};
}

void CBattleSubHud::AddGrowingPing(f32 x, f32 z) {
  if (page.growingPingCount >= HudMarkerPage::kPings || !IsVisible()) return;
  f32* p = page.growingPings[page.growingPingCount++];
  p[0] = x;
  p[1] = z;
}

void CBattleSubHud::AddShrinkingPing(f32 x, f32 z) {
  if (page.shrinkingPingCount >= HudMarkerPage::kPings || !IsVisible()) return;
  f32* p = page.shrinkingPings[page.shrinkingPingCount++];
  p[0] = x;
  p[1] = z;
}

bool CBattleSubHud::GetStagePoint(u32 point, f32* x, f32* z) {
  IHudMapData* data = g_HudServices.mapData;
  SHudStagePoint p;
  // The outputs are written only on success; on false the caller's values are untouched.
  if (!data || !data->HasStageMap() || !data->GetPoint(point, &p)) return false;
  *x = p.x;
  *z = p.z;
  return true;
}

// ---- per frame -------------------------------------------------------------------

u32 CBattleSubHud::CurrentForce() const {
  const u32 player = static_cast<u32>(currentPlayer);
  // A negative player becomes a huge unsigned number and fails the range test, so it yields
  // kBattleForceNone instead of indexing the array.
  return player < 2 ? g_BattleGlobals.forceOfPlayer[player] : kBattleForceNone;
}

const f32* CBattleSubHud::CurrentForcePosition() const {
  const u32 force = CurrentForce();
  // Null when the player has no force in range; callers test for it before reading the position.
  return force < kForces ? forcePosition[force] : nullptr;
}

void CBattleSubHud::UpdateForcePositions() {
  IHudMapData* data = g_HudServices.mapData;
  if (!data) return;
  const u32 count = data->GetForceCount();
  for (u32 i = 0; i < count && i < kForces; ++i) {
    const CForce* force = data->GetForce(i);
    // Inactive forces, and forces whose position query fails, keep their last known position.
    if (!force || !force->IsActive()) continue;
    f32 x = 0.0f, z = 0.0f;
    if (data->GetForcePosition(i, &x, &z)) {
      forcePosition[i][0] = x;
      forcePosition[i][1] = z;
    }
  }
}

void CBattleSubHud::UpdateFlashes(f32 seconds) {
  for (u32 i = 0; i < kFlashes; ++i) {
    // The queue is packed from slot 0, so the first slot that is not running ends the walk.
    if (!(flashTime[i] < kFlashEnd)) break;
    flashTime[i] += seconds;
    if (flashTime[i] < kFlashEnd) continue;
    // The flash ended: the later entries move down one slot (their parked
    // ages stay), so the queue stays packed; the one that moved into slot i
    // is aged from the next update on.
    for (u32 k = i; k + 1 < kFlashes; ++k) {
      flashTime[k] = flashTime[k + 1];
      flashPoint[k] = flashPoint[k + 1];
    }
    // The shift leaves the last slot as a copy of its old content, so it is reset to idle by hand.
    flashTime[kFlashes - 1] = kFlashIdle;
    flashPoint[kFlashes - 1] = kPointNone;
    if (flashCount > 0) --flashCount;
  }
}

void CBattleSubHud::Update(f32 seconds) {
  if (suspended) return;
  UpdateForcePositions();
  CollectForceRoutes();
  StepLoopClock(&pointClock, seconds, 1.8f);
  StepLoopClock(&ringClock, seconds, 2.5f);
  StepLoopClock(&shrinkingPingClock, seconds, 0.66f);
  StepLoopClock(&growingPingClock, seconds, 0.66f);
  StepLoopClock(&highlightClock, seconds, 1.2f);
  StepLoopClock(&cellPulseClock, seconds, 1.05f);
  StepLoopClock(&blinkClock, seconds, 216000.0f);
  UpdateRouteArrows(seconds);
  // The large map never uncovers fog; only the normal and zoomed modes do.
  if (mode != kModeLarge) RevealFog();
  StepLoopClock(&flowClock, seconds, 1.0f);
  if (noticeHold < kNoticeHold) noticeHold += seconds;
  if (appearTime < kAppearTime) appearTime += seconds;
  UpdateFlashes(seconds);
  if (mode == kModeLarge) {
    for (f32& b : bobSize) b = unitIconSize;
  } else {
    for (u32 k = 0; k < 3; ++k) {
      // The step is per call, not scaled by seconds, so the bobbing speed follows the update rate.
      bobSize[k] += bobSpeed[k];
      // Reverses at either end of the range from unitIconSize to 1.5 times that. With size 30 and
      // speed 1, the size reaches 45 after 15 updates, turns, and shrinks back to 30.
      if (!(bobSize[k] > unitIconSize) || !(bobSize[k] < 1.5f * unitIconSize)) bobSpeed[k] = -bobSpeed[k];
    }
  }
  ResetPages();
}

void CBattleSubHud::Draw(u32 enabled) {
  if (suspended) return;
  const bool visible = enabled != 0 && IsVisible();
  if (visible) {
    const bool screenChanged =
        !(std::fabs(screenScaleX - ScaleX(1.0f)) < kScreenEpsilon) || !(std::fabs(screenScaleY - ScaleY(1.0f)) < kScreenEpsilon);
    const u32 views = ViewCount();
    for (u32 v = 0; v < views; ++v) {
      if (v > 0 && mode == kModeLarge) break;  // the large map is drawn once
      // Set before SelectMapMode, which reads the preference and force position of this player.
      currentPlayer = static_cast<i32>(g_BattleGlobals.viewPlayers[v]);
      SelectMapMode();
      viewOffsetY = static_cast<f32>(v) * kViewStride;
      // The laid-out mode is remembered per view, because two players can have different modes in
      // the same frame.
      if (layoutMode[v] != mode || layoutDirty || screenChanged) {
        LayoutTiles(v);
        layoutMode[v] = mode;
      }
      // Added only after the layout step, so LayoutTiles sees the view's stride without this
      // shift.
      viewOffsetY += offsetY;
      if (mode == kModeZoomed) {
        DrawZoomFrame();
        SetPrimMaskDefaults(1, 6, 1);
        ClipZoomLayers();
      } else {
        ResetPrimMaskDefaults();
      }
      switch (g_BattleGlobals.gameMode) {
        case 3:
          DrawAreaTiles(v);
          break;
        case 0:
          DrawPlainTiles(v);
          break;
        default:
          DrawTerritoryTiles(v);
          break;
      }
      DrawFlowArrows();
      DrawBlockedPoints();
      if (g_BattleGlobals.gameMode == 0) DrawWorldSites();
      DrawCellPulses();
      DrawUnitsOfView();
      // With fog on, the mask defaults are switched for the arrows, markers and pings that follow,
      // then put back after the last ping.
      if (fogEnabled) SetPrimMaskDefaults(1, 0, 0);
      DrawForceArrows();
      DrawPlayerMarkers();
      DrawGrowingPings();
      DrawMarkers();
      DrawShrinkingPings();
      if (fogEnabled) SetPrimMaskDefaults(1, 6, 1);
      if (mode == kModeZoomed || IsSightLimited() || fogEnabled) SetPrimMaskDefaults(1, 3, 1);
      if (appearTime < kAppearTime && mode == kModeNormal) DrawAppearEffect();
      // Releases the clip rects of layers 5 to 9, so zoom clipping does not carry over to the next
      // view or to later drawing on them.
      if (mode == kModeZoomed)
        for (u32 layer = 5; layer <= 9; ++layer) ResetClipRect(layer);
    }
  }
  // Cleared even when nothing was drawn, so entries do not pile up over hidden frames.
  page.markerCount = page.shrinkingPingCount = page.growingPingCount = 0;
  // Cleared only after a visible draw and after all views, so a layout request made while hidden
  // is kept and reaches each view drawn.
  if (visible) layoutDirty = 0;
}

void CBattleSubHud::DrawUnitsOfView() {
  const bool zoomed = mode == kModeZoomed;
  switch (g_BattleGlobals.gameMode) {
    case 3:
      if (zoomed)
        DrawZoomedUnitMarkersInArea();
      else
        DrawUnitMarkersInArea();
      break;
    case 0:
      // In game mode 0 the zoomed map shows no unit markers.
      if (!zoomed) DrawUnitMarkersWithIcons();
      break;
    default:
      if (zoomed)
        DrawZoomedUnitMarkers();
      else
        DrawUnitMarkers();
      break;
  }
}

// ---- free functions ------------------------------------------------------------------

CBattleSubHud* GetBattleSubHud() { return g_pBattleMain ? g_pBattleMain->m_subHud : nullptr; }

void AddHudPageEntry(const f32 position[2], u32 colour, u32 style) {
  if (CBattleSubHud* map = GetBattleSubHud()) map->AddPageEntry(position[0], position[1], colour, style);
}

void AddHudPageGrowingPing(const f32 position[2]) {
  if (CBattleSubHud* map = GetBattleSubHud()) map->AddGrowingPing(position[0], position[1]);
}

void AddHudPageShrinkingPing(const f32 position[2]) {
  if (CBattleSubHud* map = GetBattleSubHud()) map->AddShrinkingPing(position[0], position[1]);
}

// Kinds 9 and 10 become growing pings and 103 a shrinking one; these ignore style. Any other kind
// is passed on as the entry's colour.
void AddMenuMapMarker(const f32 position[2], u32 kind, u32 style) {
  if (kind == 9 || kind == 10)
    AddHudPageGrowingPing(position);
  else if (kind == 103)
    AddHudPageShrinkingPing(position);
  else
    AddHudPageEntry(position, kind, style);
}

bool IsSightLimited() {
  const u32 gameMode = g_BattleGlobals.gameMode;
  IHudMapData* data = g_HudServices.mapData;
  // A radius of 0 still counts as limited; only a negative one means no limit. Game modes other
  // than 1 and 2 are never limited.
  return (gameMode == 1 || gameMode == 2) && data && data->GetSightRadius() >= 0;
}

bool CreateBattleSubHud(orgl::IMemoryAllocator* allocator) {
  if (!g_pBattleMain || !allocator) return false;
  assert(!g_pBattleMain->m_subHud && "one battle map at a time");
  CBattleSubHud* map = orgl::NewObject<CBattleSubHud>(allocator, orgl::kAllocTagGame);
  if (!map) return false;
  if (!map->Init(allocator)) {
    // Init may have left some tile arrays behind, so Term frees them before the object goes. The
    // map is published below only once it is complete.
    map->Term(allocator);
    orgl::DeleteObject(allocator, map);
    return false;
  }
  map->Layout();
  g_pBattleMain->m_subHud = map;
  g_HudServices.battleMap = map;
  return true;
}

void DestroyBattleSubHud() {
  CBattleSubHud* map = GetBattleSubHud();
  if (!map) return;
  // Cleared only if it still points at this map, so another map registered there is kept.
  if (g_HudServices.battleMap == map) g_HudServices.battleMap = nullptr;
  g_pBattleMain->m_subHud = nullptr;
  // Fetched before Term, which clears the stored allocator, because the object itself still has to
  // be freed with it.
  orgl::IMemoryAllocator* allocator = map->Allocator();
  map->Term(allocator);
  orgl::DeleteObject(allocator, map);
}

void BattleSubHudUpdate(f32 seconds) {
  if (CBattleSubHud* map = GetBattleSubHud()) map->Update(seconds);
}

void BattleSubHudDraw(u32 enabled) {
  if (CBattleSubHud* map = GetBattleSubHud()) map->Draw(enabled);
}

void BattleSubHudSuspend(bool suspended) {
  CBattleSubHud* map = GetBattleSubHud();
  if (!map) return;
  if (suspended)
    map->Suspend();
  else
    map->Resume();
}

const SUiSpriteRecord* MapSymbol(u32 n) {
  return HudSprite(&g_UiResourceGroups[1], CBattleSubHud::kSymbolSheet, n);
}

// Draws the sprite as a square of the given side, whatever its own proportions, turned about its
// centre (x, y). Positive angles turn clockwise on screen.
CQuad2D* DrawMapSpriteQuad(const SUiSpriteRecord& sprite, f32 x, f32 y, f32 side, f32 angle, const u8* colour,
                           u32 layer, f32 depthLevel) {
  const f32 h = side * 0.5f, c = std::cos(angle), s = std::sin(angle);
  f32 corners[8];
  const f32 uv[4][2] = {{-h, h}, {h, h}, {-h, -h}, {h, -h}};  // top-left, top-right, bottom-left, bottom-right
  for (u32 k = 0; k < 4; ++k) {
    // The offsets have y pointing up while the screen's y points down, hence the minus in the y
    // line. With side 20 and angle 0, the first corner (-10, 10) lands at (x - 10, y - 10), the
    // top left.
    corners[2 * k] = x + uv[k][0] * c + uv[k][1] * s;
    corners[2 * k + 1] = y + uv[k][0] * s - uv[k][1] * c;
  }
  CQuad2D* quad = g_Renderer2D.DrawQuadXY(sprite, corners, colour, layer);
  quad->depth = MapDepth(depthLevel);
  return quad;
}

// Officers with player bits are excluded. In game mode 0 the map data must also report the officer
// as visible; without map data the zero default stands and the officer is hidden.
bool IsShownUnitOfficer(const COfficer* officer) {
  if (!IsShownOfficer(officer) || officer->Has(kOfficerPlayerBits)) return false;
  if (g_BattleGlobals.gameMode != 0) return true;
  IHudMapData* data = g_HudServices.mapData;
  u32 kind = 0, iconMode = 0, visible = 0;
  if (data) data->GetOfficerMapInfo(officer, &kind, &iconMode, &visible);
  return visible != 0;
}
