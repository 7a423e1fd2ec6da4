#pragma once
// Where the fishing bite phase's gauge HUD and bite sign stand in a frame:
// the layout the bite step's Draw2D and Draw put on 2-D layer 2. Rectangles
// are (x, y, width, height) on the 1920 x 1080 screen.
#include "game/minigame/fishing_game.h"

struct FishingGaugeRect {
  f32 x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

struct FishingGaugeLayout {
  bool panel = false;       // base panel, frame and bar: while the record index is 0
  bool filled = false;      // after the bite: filled bar with the perfect zone; else the empty bar
  bool emptyOver = false;   // a miss: the empty bar again over the gauge
  FishingGaugeRect bar;     // the gauge bar (360 units wide)
  f32 zoneLeft = 0.0f;      // the perfect zone runs from here to the bar's right edge
  bool edgeLine = false;    // the zone's left edge, bar top to bottom
  bool pip = false, icon = false, pointer = false, button = false;
  FishingGaugeRect pipRect, iconRect, pointerRect, buttonRect;
  u32 iconSprite = 0;       // 0, 1 the catch icon's frames, 2 after a miss
  u8 iconAlpha = 255;
  f32 iconScale = 1.0f;     // about the icon's centre
};

// The gauge of `step` over its game's context `c` (HUD origin, perfect
// fraction, bite record, result).
[[nodiscard]] FishingGaugeLayout LayoutFishingGauge(const FishingContext& c, const CFishingBiteStep& step);

struct FishingBiteSign {
  bool visible = false;
  u32 sprite = 0;    // sheet 17223's 6-12 the float, 13 the exclamation
  f32 x = 0.0f, y = 0.0f;  // the sprite's centre
  u8 alpha = 255;
};

constexpr u32 kFishingFloatSprite = 6, kFishingExclamationSprite = 13;

// The sign over the head for the point projected with player 0's camera
// (ndcX, ndcY in -1..1, depth): none outside depth 0..1.
[[nodiscard]] FishingBiteSign LayoutFishingBiteSign(const FishingContext& c, const CFishingBiteStep& step, f32 ndcX,
                                                    f32 ndcY, f32 depth);
