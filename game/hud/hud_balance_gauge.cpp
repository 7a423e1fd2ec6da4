/*
 * Draws a bar whose red right-hand part shrinks as the right side's value falls, with blue filling
 * the rest. Setup has to run first: it fixes the place, the start value that serves as divisor,
 * and the markers. SetValues then changes the current value alone, and Draw turns it into a width
 * through RedWidth.
 */
#include "game/hud/hud_balance_gauge.h"

#include <algorithm>

#include "game/ui/draw2d/renderer2d.h"

namespace {
constexpr u32 kGaugeFrameSprite = 142, kGaugeBarSprite = 141, kGaugeMarkerSprite = 26;
constexpr u32 kGaugeRed = 13, kGaugeBlue = 12;
// Both rectangles are left, top, right and bottom offsets from the placement's corner. The bar's 6
// to 390 must keep matching kBarWidth.
constexpr f32 kGaugeFrame[4] = {0, 0, 396, 24};
constexpr f32 kGaugeBar[4] = {6, 4, 390, 20};
}  // namespace

void CHudBalanceGauge::Setup(f32 x, f32 y, f32 width, f32 height, f32 leftStart, f32 rightStart, f32 t1, f32 t2) {
  placement[0] = x;
  placement[1] = y;
  placement[2] = x + width;
  placement[3] = y + height;
  current = start = rightStart;
  // Start values of 0 would divide by zero: no share, markers at the split.
  const f32 sum = leftStart + rightStart;
  share = sum > 0.0f ? leftStart / sum : 0.0f;
  const f32 split = kGaugeBar[0] + kBarWidth * share;
  const f32 unit = rightStart > 0.0f ? (kBarWidth - kBarWidth * share) / rightStart : 0.0f;
  // Each threshold marker sits where the red part begins once the value has fallen to that
  // threshold. With starts 600 and 400, the split is 236.4 and a point 0.384 pixels, so threshold
  // 300 gives 236.4 + 38.4 - 2 = 272.8.
  const f32 lefts[3] = {split + (rightStart - t2) * unit - 2.0f, split + (rightStart - t1) * unit - 2.0f,
                        split - 2.0f};
  for (u32 i = 0; i < 3; ++i) {
    markers[i][0] = lefts[i];
    markers[i][1] = 0.0f;
    markers[i][2] = lefts[i] + 8.0f;
    markers[i][3] = height;
  }
}

// Caps the value at its start; RedWidth handles values below 0.
void CHudBalanceGauge::SetValues(f32, f32 right) { current = std::min(right, start); }

void CHudBalanceGauge::SetTop(f32 y) {
  const f32 height = placement[3] - placement[1];
  placement[1] = y;
  placement[3] = y + height;
}

f32 CHudBalanceGauge::RedWidth() const {
  // With share 0.5, start 500 and current 250 this gives 0.5 * 384 * 250 / 500 = 96.
  return start > 0.0f ? (1.0f - share) * kBarWidth * std::max(current, 0.0f) / start : 0.0f;
}

void CHudBalanceGauge::Draw(u32 layer) const {
  const f32 ox = placement[0], oy = placement[1];
  if (const SUiSpriteRecord* frame = HudSprite(group, kHudSheetId, kGaugeFrameSprite)) {
    const SUiSpriteRect& row = GetSpriteRect(*frame);
    g_Renderer2D.DrawThreeSliceSprite(frame, ox + kGaugeFrame[0], oy + kGaugeFrame[1], ox + kGaugeFrame[2], oy + kGaugeFrame[3], 16,
                                      static_cast<f32>(row.w) - 24.0f, layer, 255, nullptr, 1.0f);
  }
  if (const SUiSpriteRecord* bar = HudSprite(group, kHudSheetId, kGaugeBarSprite)) {
    const SUiSpriteRect& row = GetSpriteRect(*bar);
    const f32 tx[4] = {static_cast<f32>(row.x), row.x + 10.0f, row.x + row.w - 18.0f,
                       static_cast<f32>(row.x + row.w)};
    const f32 left = ox + kGaugeBar[0], top = oy + kGaugeBar[1], bottom = oy + kGaugeBar[3];
    u8 red[4], blue[4];
    HudTableColour(kGaugeRed, red);
    HudTableColour(kGaugeBlue, blue);
    // Red covers the full bar first and blue is painted over it, so swapping the calls would hide
    // the blue.
    g_Renderer2D.DrawGauge(*bar, left, top, left + kBarWidth, bottom, tx, row.y, static_cast<f32>(row.y + row.h),
                           kBarWidth, layer, 255, red, 1.0f);
    g_Renderer2D.DrawGauge(*bar, left, top, left + kBarWidth - RedWidth(), bottom, tx, row.y,
                           static_cast<f32>(row.y + row.h), kBarWidth, layer, 255, blue, 1.0f);
  }
  const SUiSpriteRecord* marker = HudSprite(group, kHudSheetId, kGaugeMarkerSprite);
  for (const auto& m : markers) {
    const f32 r[4] = {ox + m[0], oy + m[1], ox + m[2], oy + m[3]};
    DrawHudSprite(marker, r, layer, 255);
  }
}
