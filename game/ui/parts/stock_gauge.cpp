/*
 * Shows the stored points as a bar and a row of stock orbs, and animates a gain. Update compares
 * the live points with the baseline, the amount already shown, and starts a fill when they are
 * ahead. Drawing is part of the state machine: DrawAnimated notices that the bar is full, raises
 * the baseline, starts the orb's flash and sets filling, and the next Update counts that flash
 * down. An animation therefore needs both Update and Draw, and a second Draw in a frame can change
 * its state.
 */
#include "game/ui/parts/stock_gauge.h"

#include <algorithm>
#include <iterator>

#include "game/data/war_records.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kGaugeTimeScale = 0.06f;
constexpr u32 kFillColourIndex = 162;  // (255, 216, 64)
constexpr u32 kOrbDark = 44, kOrbLit = 48, kOrbFlash[3] = {45, 46, 47};
constexpr u32 kGaugeFrame = 53, kGaugeBar = 118, kGaugeFill = 117, kGaugeIcon = 69, kGaugeBurst = 74;
constexpr u32 kIconFrames = 5;
constexpr f32 kFillWidth = 222.0f;
constexpr f32 kOrbsFull[CStockGauge::kStocks][2] = {{72, 72}, {126, 72}, {180, 72}, {72, 126}, {126, 126}, {180, 126}};
constexpr f32 kOrbsCompact[CStockGauge::kStocks][2] = {{108, 924}, {150, 924}, {192, 924},
                                                       {108, 966}, {150, 966}, {192, 966}};

void ShowGainPopup() {
  if (g_pPopupPanel) g_pPopupPanel->Show(0, CStockGauge::kGainPopupEntry, CPopupPanel::kCentred, 1, 1, 1);
}

// Orb i of the compact layout (absolute, 48 x 48) or of the full one
// (60 x 60 from the offset).
void OrbRect(u32 i, bool compactOrbs, const f32 offset[2], f32 out[4]) {
  const f32 size = compactOrbs ? 48.0f : 60.0f;
  const f32 x = compactOrbs ? kOrbsCompact[i][0] : offset[0] + kOrbsFull[i][0];
  const f32 y = compactOrbs ? kOrbsCompact[i][1] : offset[1] + kOrbsFull[i][1];
  out[0] = x;
  out[1] = y;
  out[2] = x + size;
  out[3] = y + size;
}

void DrawOrbSprite(u32 sprite, const f32 rect[4], u32 layer, u8 alpha) {
  if (const SUiSpriteRecord* s = GetCommonSprite(sprite))
    g_Renderer2D.DrawSpriteInRect(*s, rect, layer, alpha, nullptr, true);
}

}  // namespace

// The baseline stores this value in 16 bits, so the cap must not go above 65535.
u32 CStockGauge::Points() { return std::min(g_WarRecordData.m_warCounter, kMaxPoints); }

void CStockGauge::OpenWithKind(i32 openKind) {
  kind = openKind;
  state = kOpening;
  timer = 0.0f;
  // Points held on opening count as already shown; later gains are what animates.
  baseline = static_cast<u16>(Points());
}

void CStockGauge::Close() {
  state = kHidden;
  animating = 0;
  fillTimer = startDelay = hold = 0.0f;
  filling = 0;
}

u32 CStockGauge::Update(f32 dt) {
  const f32 t = kGaugeTimeScale * dt;
  const u32 points = Points();
  if (iconTimer >= 0.0f) iconTimer -= t;
  // Tested before the delay is lowered, so the step that ends the delay does not also advance the
  // fill.
  if (fillTimer > 0.0f && startDelay <= 0.0f) {
    fillTimer -= t;
    if (fillTimer <= 0.0f) {
      animating = 0;
      fillTimer = 0.0f;
      hold = 0.0f;
      baseline = static_cast<u16>(points);
      // While an orb is still flashing, the popup is left to the end of the flash below.
      if (!filling) ShowGainPopup();
    }
  }
  if (startDelay > 0.0f) startDelay = std::max(startDelay - t, 0.0f);
  if (filling) {
    for (u32 i = 0; i < kStocks; ++i) {
      if (flash[i] <= 0.0f) continue;
      // The end of the fill may have cleared this earlier in the same step; setting it again keeps
      // the animated view up until the flash is over.
      animating = 1;
      filling = 1;
      flash[i] -= t;
      if (flash[i] <= 0.0f) {
        flash[i] = 0.0f;
        hold = kHoldTime;
        filling = 0;
      }
    }
    for (f32& b : burst) b = std::max(b - t, 0.0f);
    if (!filling) ShowGainPopup();
  }
  if (hold > 0.0f) {
    hold -= t;
    if (hold <= 0.0f) {
      hold = 0.0f;
      animating = 0;
    }
  }
  // Points gained during a fill need no restart, since the bar reads the live count and the
  // baseline catches up at the end.
  if (points > baseline && !animating && fillTimer <= 0.0f) {
    animating = 1;
    fillTimer = kFillTime;
    startDelay = kStartDelay;
    tickCounter = 0;
    iconTimer = kIconFrameTime;
    iconFrame = 0;
    std::fill(std::begin(burst), std::end(burst), 0.0f);
    std::fill(std::begin(burstStarted), std::end(burstStarted), 0u);
  }
  if (fillTimer > 2.0f && startDelay <= 0.0f) {
    // A tick every 8 nominal frames: fewer updates apart when a step spans
    // more than one (dt is the step time x 60).
    f32 r = dt * static_cast<f32>(UiFramesPerSecond()) / 60.0f;
    // Small timing jitter must not shorten the interval: 8 / 1.1 would truncate to 7.
    if (r < 1.15f) r = 1.0f;
    // A step of more than eight frames would truncate to 0, which the remainder below cannot
    // divide by.
    const i32 every = std::max(static_cast<i32>(8.0f / r), 1);
    if (tickCounter % every == 0) {
      UiPlaySe(kSeTick);
      // Back to 1, not 0: a 0 would tick again on the next update. With an interval of 8 the
      // counter passes 1 to 7 silently and sounds at 8.
      tickCounter = 1;
    } else {
      ++tickCounter;
    }
  }
  return 0;
}

void CStockGauge::Draw(u32 layer) {
  if (!shown && !animating) return;
  if (animating) {
    DrawAnimated(layer);
  } else {
    DrawStatic(layer);
  }
}

void CStockGauge::DrawStatic(u32 layer) {
  const u32 full = Points() / kPointsPerStock;
  const u8 glow = static_cast<u8>(static_cast<i32>(g_BlinkPulse.pulseValue * 255.0f));
  for (u32 i = 0; i < kStocks; ++i) {
    f32 r[4];
    OrbRect(i, true, offset, r);
    DrawOrbSprite(kOrbDark, r, layer, 255);
    if (i >= full) continue;
    QueueAdditiveRenderMode(layer);
    DrawOrbSprite(kOrbLit, r, layer, 255);
    // Added on top of the steady copy, so a full orb swings between single and double brightness
    // with the pulse.
    DrawOrbSprite(kOrbLit, r, layer, glow);
    // Modes are queued with the sprites, so the layer has to be put back before the next dark orb.
    QueueNormalRenderMode(layer);
  }
}

void CStockGauge::DrawAnimated(u32 layer) {
  const f32 s = compact ? 0.8f : 1.0f;
  const f32 x = offset[0], y = offset[1];
  const u32 points = Points();
  g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(kGaugeFrame), x, y, x + 300 * s, y + 96 * s, 80, 80, layer, 255,
                                    nullptr, 1.0f);
  g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(kGaugeBar), x + 60 * s, y + 36 * s, x + 294 * s, y + 72 * s, 24,
                                    36, layer, 255, nullptr, 1.0f);

  if (points != baseline || filling || hold > 0.0f) {
    // Runs from 0 at timer 4 to 1 at timer 2, then stays at 1 while the rest of the timer passes;
    // the ticks in Update stop at the same point.
    const f32 k = std::min(1.0f - (fillTimer - 2.0f) * 0.5f, 1.0f);
    // With 1000 points to a stock, baseline 700 and points 1200, k = 0.6 gives 0.7 + 0.5 x 0.6 =
    // 1, a full bar. The baseline then becomes 1000, and at the same k the next draw shows 0.12.
    f32 f = static_cast<f32>(baseline % kPointsPerStock) / 1000.0f +
            (static_cast<f32>(points) - static_cast<f32>(baseline)) / 1000.0f * k;
    if (f >= 1.0f) {
      // The stock fills: its orb flashes and the bar starts on the next one.
      const u32 stock = baseline / kPointsPerStock;
      if (stock < kStocks) {
        flash[stock] = kFlashTime;
        chimed[stock] = 0;
      }
      filling = 1;
      baseline = static_cast<u16>(baseline + kPointsPerStock - baseline % kPointsPerStock);
      f = 1.0f;
    }
    if (const SUiSpriteRecord* fill = GetCommonSprite(kGaugeFill)) {
      const SUiSpriteRect& row = GetSpriteRect(*fill);
      const f32 u = row.x;
      const f32 parts[6] = {u, u + 18, u + 18, u + 30, u + 30, u + row.w};
      const f32 l = x + 66 * s, top = y + 42 * s, r = x + 288 * s, bottom = y + 66 * s;
      const u8 alpha = GetAlpha();
      u8 colour[4];
      TableColourBytes(kFillColourIndex, alpha, colour);
      // The fill is laid out at full width and cut by the clip, so its end pieces are not squeezed
      // at low values. At f = 1 the clip meets the right edge: 66 + 222 = 288.
      QueueClipRectPrim(l, top, l + kFillWidth * s * f, bottom, layer);
      g_Renderer2D.DrawThreeSliceParts(*fill, l, top, r, bottom, parts, row.y, static_cast<f32>(row.y + row.h), layer,
                                       alpha, colour, 1.0f);
      ResetClipRect(layer);
    }
  }

  if (iconTimer <= 0.0f) {
    iconFrame = (iconFrame + 1) % kIconFrames;
    iconTimer = kIconFrameTime;
  }
  QueueAdditiveRenderMode(layer);
  const f32 icon[4] = {x - 24, y - 18, x + 96, y + 102};
  DrawOrbSprite(kGaugeIcon + iconFrame, icon, layer, 255);
  QueueNormalRenderMode(layer);

  // Counted from the baseline, not the points, so an orb lights when the bar reaches it. The raise
  // above already counts, so the flash shows in this same draw.
  const u32 full = std::min<u32>(baseline / kPointsPerStock, kStocks);
  for (u32 i = 0; i < kStocks; ++i) {
    f32 r[4];
    OrbRect(i, compact != 0, offset, r);
    if (i >= full) {
      DrawOrbSprite(kOrbDark, r, layer, 255);
      continue;
    }
    // Doubled, the flash passes its three sprites above 5, 4 and 3, which is 2.5, 2 and 1.5 on the
    // timer; the chime falls between 1.5 and 1.
    const f32 g = flash[i] * 2.0f;
    u32 sprite = kOrbDark;
    if (g > 5.0f) {
      sprite = kOrbFlash[0];
    } else if (g > 4.0f) {
      sprite = kOrbFlash[1];
    } else if (g > 3.0f) {
      sprite = kOrbFlash[2];
      // These flags limit the burst and the chime to one start per flash, although several draws
      // fall within the same range.
      if (!burstStarted[i]) {
        burstStarted[i] = 1;
        burst[i] = kBurstTime;
      }
    } else if (!chimed[i] && g < 3.0f && g > 2.0f) {
      UiPlaySe(kSeChime);
      chimed[i] = 1;
    }
    DrawOrbSprite(sprite, r, layer, 255);
    if (sprite == kOrbDark) {
      QueueAdditiveRenderMode(layer);
      DrawOrbSprite(kOrbLit, r, layer, 255);
      QueueNormalRenderMode(layer);
    }
  }

  const SUiSpriteRecord* burstSprite = GetCommonSprite(kGaugeBurst);
  if (!burstSprite) return;
  for (u32 i = 0; i < kStocks; ++i) {
    if (burst[i] <= 0.0f) continue;
    // Falls from 1 to 0, shrinking the burst about the orb's centre and fading it at the same
    // rate.
    const f32 b = burst[i] / kBurstTime;
    f32 orb[4];
    OrbRect(i, compact != 0, offset, orb);
    const f32 cx = (orb[0] + orb[2]) * 0.5f, cy = (orb[1] + orb[3]) * 0.5f;
    const f32 hw = burstSprite->width * b * 0.5f, hh = burstSprite->height * b * 0.5f;
    const u8 a = static_cast<u8>(b * 255.0f);
    u8 colour[4];
    TableColourBytes(kFillColourIndex, a, colour);
    QueueAdditiveRenderMode(layer);
    g_Renderer2D.DrawSprite(*burstSprite, cx - hw, cy - hh, cx + hw, cy + hh, layer, a, colour, true);
    QueueNormalRenderMode(layer);
  }
}
