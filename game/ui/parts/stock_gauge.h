#pragma once
// CStockGauge: the campaign point word (0-6000) as six stock orbs of 1000
// points and a bar toward the next stock. Points added while the gauge is
// open play as a gain: after a short delay the bar fills from the old value
// to the new one with a ticking sound, each stock that fills lights its orb
// with a flash, a chime and a burst, and at the end pop-up entry 26 shows.
// Field-menu and camp pages own one each; they open it with a kind, set the
// shown and compact flags and place it with an offset.
//
// The timers count down by 0.06 an update frame (dt); the bar and the orbs
// advance while it is drawn, so an animation runs only while the gauge is
// both stepped and rendered. Main thread only.
#include "game/ui/menu/menu_object.h"

class CStockGauge : public CMenuObject {
 public:
  static constexpr u32 kStocks = 6;
  static constexpr u32 kPointsPerStock = 1000;
  static constexpr u32 kMaxPoints = kStocks * kPointsPerStock;
  static constexpr i32 kGainPopupEntry = 26;
  static constexpr u32 kSeTick = 44, kSeChime = 45;
  static constexpr f32 kFillTime = 4.0f, kStartDelay = 1.0f, kFlashTime = 3.0f, kHoldTime = 2.0f;
  static constexpr f32 kBurstTime = 0.85f, kIconFrameTime = 0.27f;

  u32 Update(f32 dt) override;
  // Nothing unless shown or animating.
  void Draw(u32 layer) override;
  // No opening animation.
  void Open() override { Show(); }
  // Hidden at once, every animation stopped.
  void Close() override;

  // Opening (it stays so: the alpha rises over the transition and stays),
  // the baseline at the current points: only points added from now on play.
  void OpenWithKind(i32 openKind);
  void SetOffset(f32 x, f32 y) {
    offset[0] = x;
    offset[1] = y;
  }
  // The lit orbs alone, compact.
  void DrawStatic(u32 layer);
  // Frame, bar, the fill from the baseline, the icon, the orbs and bursts.
  void DrawAnimated(u32 layer);

  // The campaign point word, never above 6000.
  static u32 Points();

  i32 kind = -1;
  u16 baseline = 0;  // the points the bar animates from
  u32 animating = 0;
  f32 fillTimer = 0.0f;   // 4 to 0; the bar fills from 4 to 2
  f32 startDelay = 0.0f;  // 1 to 0 before the fill timer runs
  f32 hold = 0.0f;        // 2 after the last flash
  u32 chimed[kStocks] = {};
  f32 flash[kStocks] = {};
  u32 filling = 0;  // a stock flash runs
  f32 offset[2] = {0, 0};
  u32 shown = 0;
  u32 compact = 0;
  i32 tickCounter = 0;
  f32 iconTimer = 0.0f;
  u32 iconFrame = 0;  // 0-4
  u32 burstStarted[kStocks] = {};
  f32 burst[kStocks] = {};
};
