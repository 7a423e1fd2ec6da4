#pragma once
// CHudBalanceGauge: a two-coloured bar of side 1's battle gauge against its
// value at set-up, beside side 0's share of the two start values, with three
// markers at the scenario's two gauge thresholds and at the split.
#include "game/hud/hud_common.h"

class CHudBalanceGauge {
 public:
  static constexpr f32 kBarWidth = 384.0f;

  explicit CHudBalanceGauge(const CUiResourceGroup* hudGroup) : group(hudGroup) {}
  virtual ~CHudBalanceGauge() = default;

  // Thresholds t1, t2: the scenario's two gauge thresholds.
  void Setup(f32 x, f32 y, f32 width, f32 height, f32 leftStart, f32 rightStart, f32 t1, f32 t2);
  void SetValues(f32 left, f32 right);
  void SetTop(f32 y);
  void Draw(u32 layer) const;
  // The red part's width r at the bar's right end.
  f32 RedWidth() const;

  const CUiResourceGroup* group;
  f32 placement[4] = {};
  f32 markers[3][4] = {};
  f32 current = 0.0f;
  f32 start = 0.0f;
  f32 share = 0.0f;
};
