#pragma once
// CHudUnitLabels: what the HUD places over units in one player's 3-D view:
// life bars and names over soldiers and officers, officer markers, pop-up
// icons with numbers that float up and fade, a short icon list per player,
// each player's lock-on marker and the field-event target marker. One
// object for both players, owned by the composite, which draws it once per
// player view and steps it once a frame in seconds. Battle code posts
// pop-ups, icons and targets through the Add/Set entry points. Units are
// read through `g_HudServices.units`; without it nothing is labelled.
// Main thread only.
#include "engine/core/utility.h"
#include "game/hud/hud_services.h"
#include "game/hud/world_icon_layer.h"

class CHudUnitLabels {
 public:
  static constexpr u32 kSortCapacity = 512;
  static constexpr u32 kIconCount = 10;
  static constexpr u32 kPopupCount = 128;
  static constexpr u32 kIconKindNone = 5;
  static constexpr u32 kPopupKinds0 = 18, kPopupKinds1 = 14;
  static constexpr u32 kLayerBars = 3, kLayerLabels = 4;
  static constexpr f32 kIconTime = 0.3f, kShowDelay = 0.2f, kHoldTime = 0.2f, kBlinkStep = 0.35f;
  static constexpr f32 kPopupStack = -32.0f;
  // Beyond 2,000 units only high-ranked officers are labelled.
  static constexpr f32 kNearDistanceSq = 4000000.0f;
  static constexpr f32 kMinBar = 18.0f, kMaxBar = 162.0f, kMaxRankedBar = 216.0f;

  struct SIcon {
    const CAiCommand* unit = nullptr;
    f32 timer = 0.0f;
    u32 kind = kIconKindNone;
    u32 player = 0;
  };
  struct SLockOnTimers {
    f32 showDelay = -1.0f;  // icon only while above 0
    f32 hold = -1.0f;       // nothing drawn and new targets refused while above 0
  };
  struct SPopup {
    const CAiCommand* unit = nullptr;
    u32 kind = 0;
    f32 life = 0.0f;  // 1.0 at creation
    u32 value = 0;
    u32 table = 0;
    f32 stackOffset = 0.0f;
  };
  // A pop-up kind's look: sprite, UI colour, x offset and the extra parts
  // (A sprite 113, B the value as digits, C sprites 91 and 110, D sprite 99,
  // E sprite 116).
  struct SPopupLook {
    u16 sprite, colour;
    i16 xOffset;
    u8 a, b, c, d, e;
  };
  static const SPopupLook kPopupTable0[kPopupKinds0];
  static const SPopupLook kPopupTable1[kPopupKinds1];

  // False when the sort array cannot be allocated.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator);
  void Release(orgl::IMemoryAllocator* allocator);

  // All labels of player `player` (0 or 1) seen through its view.
  void DrawForPlayer(const SHudCamera& view, u32 player);
  void Update(f32 seconds);
  void AddPopup(const CAiCommand* unit, u32 kind, i32 value);
  void AddPopupAlt(const CAiCommand* unit, u32 kind, i32 value);
  void AddIcon(const CAiCommand* unit, u32 kind, u32 player);
  void SetFieldTarget(const CCharacter* character) { fieldTarget = character; }
  // Sets (null: clears) the player's lock-on marker; refused while held.
  u32 SetLockOnTarget(const CAiCommand* unit, u32 player);
  void HoldLockOn(u32 player);
  // The clip rectangle of the player's half in split view on layers 4 and 3.
  static void SetClipForPlayer(u32 player);

  // The candidates of one player's draw, sorted near to far (at most 512,
  // in command-table order before sorting).
  void CollectUnits(u32 player);
  // The unit's anchor moved 10 units toward the camera, horizontally.
  static void GetLabelAnchor(const f32 raw[3], const SHudCamera& view, f32 out[3]);
  // A point through the view onto the player's part of the screen: x, y,
  // depth; false when outside the depth range.
  static bool Project(const SHudCamera& view, const f32 p[3], u32 player, f32 out[3]);
  struct SBarSize {
    f32 width = kMinBar;
    f32 fill = 1.0f;
    u32 kind = 0;
  };
  [[nodiscard]] static SBarSize GetLifeBarSize(const SHudLabelUnit& unit, f32 reference);
  void DrawUnitName(const SHudLabelUnit& unit, const char* name, const f32 point[3]) const;
  // Digits of HUD sprite 112 from x; the x after the last digit.
  static f32 DrawNumber(u32 value, f32 x, f32 y, f32 depth, const u8* colour, u8 alpha);
  // Marker kind 0-7 above the point, `lift` pixels higher.
  static void DrawMarker(const f32 point[3], u32 markerKind, f32 lift = 0.0f);
  void DrawUnitMarkers(const SHudLabelUnit& unit, const f32 point[3]) const;
  static void DrawDistanceMarker(const f32 point[3], f32 distance);
  void DrawIcons(const SHudCamera& view, u32 player);
  void DrawLockOn(const SHudCamera& view, u32 player);
  void DrawFieldTarget(const SHudCamera& view) const;
  void DrawPopups(const SHudCamera& view, u32 player);

  // What the candidates of the last draw were (their order is the sort
  // array's).
  struct SCandidate {
    const CAiCommand* command = nullptr;
    SHudLabelUnit unit;
  };
  orgl::S_SORT_ARRAY* sortArray = nullptr;
  SCandidate candidates[kSortCapacity];
  u32 candidateCount = 0;

  SIcon icons[kIconCount];
  const CAiCommand* lockOnTarget[2] = {};
  const CAiCommand* lastLockOnTarget[2] = {};
  SLockOnTimers lockOnTimers[2];
  f32 blinkTimer[2] = {};
  u32 blinkFrame[2] = {};
  const CCharacter* fieldTarget = nullptr;
  SPopup popups[kPopupCount];
  u32 newestPopup = 0;
  // The composite's marker mode word: officers whose marker mask shares a
  // bit with it get the matched marker.
  u32 markerMode = 0;

 private:
  void AddPopupEntry(const CAiCommand* unit, u32 kind, u32 value, u32 table);
};
