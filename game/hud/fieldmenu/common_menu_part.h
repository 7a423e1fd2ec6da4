#pragma once
// The field HUD family's common part: the reward total as point stones, one
// per 1000 points (six at most), with the total printed beside them. The
// field menus show it as their status strip, the battle selection as its
// guide part, the battle's field menu as its call-point gauge. Opened with a chapter (or area) index; chapters 13 and
// above show nothing. A change of whole stones while open is counted one
// stone at a time, and the part is busy until the count has caught up.
// Main thread only.
#include "game/ui/menu/menu_object.h"

class CCommonMenuPart : public CMenuPart {
 public:
  static constexpr u32 kPointsPerStone = 1000;
  static constexpr u32 kStoneCount = 6;
  static constexpr u32 kPointsMax = kPointsPerStone * kStoneCount;
  static constexpr u32 kChapterCount = 13;
  // Frames one stone takes to appear or go.
  static constexpr f32 kStoneFrames = 20.0f;
  static constexpr f32 kWidth = 300.0f, kHeight = 120.0f;
  static constexpr f32 kStonePitch = 44.0f;
  static constexpr u32 kStoneSprite = 76;  // of the HUD sheet
  static constexpr u32 kTextColour = 1;

  // Keeps `index` and opens with the stones already at the total.
  void OpenWithParam(u32 index);
  // Opens with the stones already at the total (nothing counts on opening).
  void Open() override;
  // Nothing counts while closing.
  void Close() override;
  u32 Update(f32 dt) override;
  // Drawn while pinned, shown as a field menu's strip, or busy.
  void Draw(u32 layer) override;
  // Places the part's top-left at (x, y).
  void MoveTo(f32 x, f32 y);

  // The reward total the stones stand for, at most 6000.
  [[nodiscard]] static u32 Points();
  [[nodiscard]] static u32 StonesOf(u32 points) { return (points < kPointsMax ? points : kPointsMax) / kPointsPerStone; }
  [[nodiscard]] bool IsShown() const;

  u32 chapter = kChapterCount;
  u32 busy = 0;
  // Drawn even while nothing changes (the battle's gauge in game mode 0).
  u32 pinned = 0;
  // Set by the field menus: the strip stays on show while they are open.
  u32 fieldMenuDisplay = 0;
  // Stones on show and the frames into the one changing.
  u32 shownStones = 0;
  f32 stoneTime = 0.0f;
};

// Allocated (tag 45), constructed and Init; null on failure.
[[nodiscard]] CMenuObject* CreateFieldMenuPart(orgl::IMemoryAllocator* allocator);
