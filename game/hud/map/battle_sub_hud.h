#pragma once
// CBattleSubHud: the battle map, the HUD's second object. A square map in the
// upper right of each player view (or one large map) showing the stage image
// as tiles, the units, the forces' route arrows, one-frame markers and pings,
// stage-point flashes and, in game mode 3, fog of war. The battle set-up
// makes it (CreateBattleSubHud), the battle flow states step and draw it, and
// the field menu, the briefing banners and event scenes borrow it as a large
// map (mode 2).
//
// Time is in seconds; screen positions are pixels of the 1920x1080 virtual
// screen; world positions are (x, z), the map covering 5000-55000 on both
// axes. Everything it reads of the battle beyond g_BattleGlobals comes
// through g_HudServices.mapData (null: no records, no stage). Main thread
// only.
#include "game/hud/hud_services.h"
#include "platform/types.h"

class CSprite2D;
struct COfficer;
class CTroop;
namespace orgl {
class IMemoryAllocator;
}

// One marker of the marker set: world position, colour-table index and style
// (0 ring, 1 flag, 2 wide ring; others draw nothing).
struct HudMapMarker {
  f32 position[2];
  u32 colour;
  u32 style;
};

// The markers and pings of one frame; the draw empties it.
struct HudMarkerPage {
  static constexpr u32 kMarkers = 32, kPings = 16;
  HudMarkerPage();

  HudMapMarker markers[kMarkers];
  f32 shrinkingPings[kPings][2];
  f32 growingPings[kPings][2];
  u32 markerCount;
  u32 shrinkingPingCount;
  u32 growingPingCount;
};

class CBattleSubHud final : public IHudBattleMap {
 public:
  static constexpr u32 kViews = 2;
  static constexpr u32 kTiles = 100, kFineTiles = 2500;
  static constexpr u32 kFlashes = 16;
  static constexpr u32 kForces = 4;
  static constexpr u32 kPointNone = 32;
  static constexpr f32 kAppearTime = 1.666f;
  static constexpr f32 kNoticeHold = 4.0f;
  static constexpr f32 kFlashIdle = 5.0f;
  static constexpr f32 kFlashEnd = 3.0f;
  static constexpr f32 kViewStride = 501.0f;  // the second view's map lies this much lower
  static constexpr u32 kMapSheetBase = 7506;  // the map image of map id m is sheet 7506 + m
  static constexpr u32 kSymbolSheet = 7405;   // the map's sprites, in the common group
  // Display modes.
  static constexpr u32 kModeNormal = 0, kModeZoomed = 1, kModeLarge = 2;

  CBattleSubHud();
  ~CBattleSubHud() override = default;
  CBattleSubHud(const CBattleSubHud&) = delete;
  CBattleSubHud& operator=(const CBattleSubHud&) = delete;

  // The tile primitives of each player view (tag 45); false when an
  // allocation fails (Term undoes what was made).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator);
  void Term(orgl::IMemoryAllocator* allocator);
  orgl::IMemoryAllocator* Allocator() const { return m_allocator; }

  // Nothing while suspended.
  void Update(f32 seconds);
  // `enabled` 0 draws nothing; the marker set is emptied either way. Nothing
  // at all while suspended (the markers wait for the resume).
  void Draw(u32 enabled);
  // A cutscene over the battle holds the map: its clocks stop and nothing
  // draws until the resume.
  void Suspend() { suspended = 1; }
  void Resume() { suspended = 0; }
  bool IsSuspended() const { return suspended != 0; }

  // ---- IHudBattleMap
  bool IsVisible() override;
  bool IsNormalMode() override { return mode == kModeNormal; }
  void ProjectToMap(f32 x, f32 z, f32 out[2]) override;
  void AddPointFlash(u32 point) override;
  bool GetStagePoint(u32 point, f32* x, f32* z) override;

  // ---- the marker set (dropped while hidden or full)
  void AddPageEntry(f32 x, f32 z, u32 colour, u32 style);
  void AddGrowingPing(f32 x, f32 z);
  void AddShrinkingPing(f32 x, f32 z);

  // The marker set the draw reads and the adds write: both 0 (the battle
  // rules' minimap refresh clears them too).
  void ResetPages() { drawPage[0] = drawPage[1] = addPage[0] = addPage[1] = 0; }

  // ---- state changes
  void ToggleZoom(u32 view);
  void HoldNotice() { noticeHold = 0.0f; }
  void RestartAppear();
  void SetMapRect(const f32 rect[4]);
  void EnterLargeMode();
  void EnterEventMode();
  void EnterNormalMode();
  // Map ids, map image, zoom, tile textures and offsets of the current
  // sub-map.
  void Layout();

  // ---- queries
  [[nodiscard]] bool IsZoomedView(u32 view);
  [[nodiscard]] u16 GetCurrentMapId() const;
  [[nodiscard]] bool IsMapCellShown(u32 x, u32 y) const;
  [[nodiscard]] bool IsFogCell(i32 x, i32 y) const;
  [[nodiscard]] bool IsFoggedAt(f32 x, f32 z) const;

  // ---- steps of Update and Draw (public for their tests)
  void UpdateForcePositions();
  void UpdateFlashes(f32 seconds);
  void LayoutTiles(u32 view);
  void SelectMapMode();
  void DrawZoomFrame();
  void ClipZoomLayers();
  void RevealFog();
  void DrawPlainTiles(u32 view);
  void DrawTerritoryTiles(u32 view);
  void DrawAreaTiles(u32 view);
  void DrawPointHighlight(u32 view);
  // `tint` null: no tinted copy.
  void DrawPointTiles(u32 view, u32 point, u8 alpha, const u8* tint);
  [[nodiscard]] u8 GetHighlightAlpha() const;
  // The darkness over a sight-limited map: clamped to 0-255.
  [[nodiscard]] static u8 DarknessAlpha(f32 radius, f32 inner, f32 outer);

  // ---- force route arrows (map_routes.cpp)
  // The route ends of every computer-led force, unless a mission is shown.
  void CollectForceRoutes();
  // Stores force i's route ends (the mission panel's too); nothing while
  // the map is hidden.
  void SetForceRoute(const f32 goal[2], const f32 start[2], u32 force);
  // The next waypoint from `head` towards `goal` on the force's route
  // layer, and the step to it; false when the route has no step to show.
  [[nodiscard]] bool PlanRouteStep(const f32 head[2], const f32 goal[2], u32 force);
  void UpdateRouteArrows(f32 seconds);
  void DrawForceArrows();
  // Whether force i's arrow moves at the zoomed map's pace.
  [[nodiscard]] bool IsArrowZoomed(u32 force);

  // ---- unit markers (map_units.cpp): the batch variants of the normal and
  // large map by game mode (1-2, 3, 0) and the zoomed ones (1-2, 3)
  void DrawUnitMarkers();
  void DrawUnitMarkersInArea();
  void DrawUnitMarkersWithIcons();
  void DrawZoomedUnitMarkers();
  void DrawZoomedUnitMarkersInArea();
  void DrawSensingCircle(const f32 p[2]);
  // 25-30, each for 10 frames.
  [[nodiscard]] u32 GetBlinkSprite() const;
  // Within zoom x 225 + 10 px of the zoom frame's centre.
  [[nodiscard]] bool IsInZoomFrame(const f32 p[2]) const;

  // ---- markers, pings and symbols (map_symbols.cpp), in draw order
  void DrawFlowArrows();
  void DrawBlockedPoints();
  void DrawWorldSites();  // game mode 0
  void DrawCellPulses();
  void DrawPlayerMarkers();
  void DrawGrowingPings();
  void DrawMarkers();
  void DrawShrinkingPings();
  void DrawAppearEffect();
  // Three rings 0.6 s apart at `time`; `colour` R, G, B, A.
  void DrawRingMarker(const f32 p[2], f32 time, const u8 colour[4], u32 layer);
  void DrawWideRingMarker(const f32 p[2], f32 time, u32 layer);
  void DrawFlagMarker(const f32 p[2], u32 layer);
  void DrawGrowingPing(const f32 p[2], f32 time, u32 layer);
  void DrawShrinkingPing(const f32 p[2], f32 time, u32 layer);

  // The force of `currentPlayer` (4 for none) and its position.
  [[nodiscard]] u32 CurrentForce() const;
  [[nodiscard]] const f32* CurrentForcePosition() const;
  // The route cell of a world position (5000-unit cells from 0); false when
  // there is no record. Enclosed: bit 0 of its flags.
  [[nodiscard]] static bool RouteCellAt(f32 x, f32 z, SHudRouteCell* out);
  [[nodiscard]] static bool IsEnclosedAt(f32 x, f32 z);
  // The map's world square at scale s (pixels per world unit) and the
  // screen point of world (5000, 5000) for the current view and mode.
  void MapOrigin(f32 s, bool areaConvert, f32 out[2]) const;
  [[nodiscard]] f32 Scale() const { return mapScale * zoom * (mode == kModeZoomed ? 4.0f : 1.0f); }

  u32 zoomPreference[kViews] = {};
  u32 mode = kModeNormal;
  u32 suspended = 0;
  u32 layoutMode[kViews] = {};
  HudMarkerPage page;
  u32 drawPage[2] = {}, addPage[2] = {};
  f32 pointClock = 0.0f;
  // What the last DrawBlockedPoints and DrawWorldSites queued (read back by
  // tests): blocked-point icons, site icons and the last site's sprite.
  u32 blockedPointIcons = 0, siteIcons = 0, lastSiteSprite = 0;
  f32 ringClock = 0.0f;
  f32 shrinkingPingClock = 0.0f;
  f32 growingPingClock = 0.0f;
  f32 highlightClock = 0.0f;
  f32 cellPulseClock = 0.0f;
  f32 blinkClock = 0.0f;
  i32 highlightPoint = -1;
  f32 flowClock = 0.0f;
  f32 noticeHold = kNoticeHold;
  f32 appearTime = kAppearTime;
  f32 savedAppearTime = kAppearTime;
  i32 flashCount = 0;
  f32 flashTime[kFlashes];
  u32 flashPoint[kFlashes];
  f32 savedFlashTime[kFlashes];
  f32 arrowDelay[kForces] = {};
  f32 routeStart[kForces][2];
  f32 routeGoal[kForces][2];
  f32 arrowHead[kForces][2];
  f32 arrowWaypoint[kForces][2];
  f32 arrowStep[kForces][2] = {};
  u32 routeBusy = 0;
  f32 forcePosition[kForces][2] = {};
  f32 bobSpeed[3] = {0.5f, 1.0f, 0.8f};
  f32 bobSize[3] = {30.0f, 30.0f, 30.0f};
  const SUiSpriteRecord* mapSprite = nullptr;
  f32 mapTexels[2] = {500.0f, 500.0f};
  f32 zoom = 1.0f;
  f32 offsetX = 0.0f, offsetY = 0.0f;
  f32 viewOffsetY = 0.0f;
  i32 currentPlayer = 0;
  CSprite2D* tiles[kViews] = {};
  CSprite2D* fineTiles[kViews] = {};
  u32 layoutDirty = 1;
  f32 mapRect[4];  // left, top, right, bottom
  f32 mapScale = 0.0072f;
  f32 arrowSize = 39.0f;
  f32 unitIconSize = 30.0f;
  f32 portraitHalfSize = 18.3f;
  u16 mapIds[8];  // 255 until laid out
  u32 fogEnabled = 0;
  f32 screenScaleX = 1.0f, screenScaleY = 1.0f;
  // The angle each arrow was last drawn at: a step of zero length keeps it.
  f32 arrowAngle[kForces] = {};

  // Map rectangles, left, top, right, bottom.
  static const f32 kOneViewRect[4];
  static const f32 kTwoViewRect[4];
  // The field-menu map page's layouts 0-5.
  static const f32 kPageRects[6][4];

 private:
  // What a troop's batch marker is: the first matching rule.
  struct SMarkerChoice {
    u32 sprite;
    u32 lane;
    bool highlighted;
    i32 sizeIndex;  // -1: none
    bool blinking;
    bool sensing;
  };
  static constexpr u32 kMarkersPlain = 0, kMarkersInArea = 1, kMarkersWithIcons = 2;
  SMarkerChoice ChooseMarker(const COfficer* officer, const CTroop* troop, const f32 position[2], bool areaRules);
  f32 MarkerSize(const SMarkerChoice& choice, const CTroop* troop, u32 phase) const;
  void DrawMarkerBatch(u32 variant);
  void DrawZoomedMarkers(bool area);
  // Draw step 9: the units by game mode and display mode.
  void DrawUnitsOfView();
  void DrawHighlightedOfficers(bool zoomed);
  u32 MissionListMask() const;
  i32 PlayerArea() const;
  void ApplySizes(bool large);
  void ParkTimers();
  bool IsBriefingShowing() const;
  u32 ViewCount() const;
  // The mode-0/2 frame's mask rectangle over the map square on layer 5.
  void MaskMapSquare(f32 s, f32 extent, f32 depthLevel) const;
  // The tile's rectangle for the zoomed map, drawn this frame.
  void PlaceZoomedTile(CSprite2D* tile, const f32 origin[2], f32 side, u32 i, u32 j) const;

  orgl::IMemoryAllocator* m_allocator = nullptr;
};

// The one way other code puts a one-frame marker on the map; nothing without
// a map.
void AddHudPageEntry(const f32 position[2], u32 colour, u32 style);
void AddHudPageGrowingPing(const f32 position[2]);
void AddHudPageShrinkingPing(const f32 position[2]);
// The menus' marker forwarder: kinds 9 and 10 grow, 103 shrinks, every other
// kind is a marker of that colour.
void AddMenuMapMarker(const f32 position[2], u32 kind, u32 style);
// Game mode 1 or 2 with a sight radius that is not negative.
[[nodiscard]] bool IsSightLimited();

// The battle's map (g_pBattleMain->m_subHud): made, initialised and laid out
// twice by the battle set-up; false (nothing kept) when that fails.
[[nodiscard]] bool CreateBattleSubHud(orgl::IMemoryAllocator* allocator);
void DestroyBattleSubHud();
CBattleSubHud* GetBattleSubHud();
// The flow states' calls; nothing without a map.
void BattleSubHudUpdate(f32 seconds);
void BattleSubHudDraw(u32 enabled);
void BattleSubHudSuspend(bool suspended);
