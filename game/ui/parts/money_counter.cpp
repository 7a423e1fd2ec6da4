/*
 * Counts a displayed amount toward the roster's money and draws it with a coin and a label on a
 * bar. Update moves the amount only while the counter is open and not held, and Draw just reads
 * it. SnapToValue skips the counting and ends a hold.
 */
#include "game/ui/parts/money_counter.h"

#include <algorithm>
#include <cstdio>

#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

// These boxes are relative to the counter's rect origin; Draw adds that and the slide offset.
constexpr f32 kMoneyBar[4] = {0, 12, 534, 84};
constexpr f32 kMoneyCoin[4] = {0, 0, 96, 84};
constexpr f32 kMoneyLabelBox[4] = {96, 30, 132, 66};
constexpr f32 kMoneyNumberBox[4] = {444, 30, 480, 66};
constexpr i32 kMoneyTextColour = 1;  // black

void PlaceRect(const f32 in[4], f32 x, f32 y, f32 out[4]) {
  out[0] = in[0] + x;
  out[1] = in[1] + y;
  out[2] = in[2] + x;
  out[3] = in[3] + y;
}

}  // namespace

i32 CMoneyCounter::Money() { return static_cast<i32>(g_RosterData.m_money); }

void CMoneyCounter::SnapToValue() {
  displayed = Money();
  hold = 0;
}

u32 CMoneyCounter::Update(f32) {
  if (state == kOpening && IsAnimDone()) state = kOpen;
  if (state == kClosing && IsAnimDone()) {
    // Leaving kClosing before returning keeps the 1 from being reported again by the next update.
    state = kHidden;
    return 1;
  }
  if (state != kOpen || hold) return 0;
  // The same step whatever the frame length; in 64 bits so that no step
  // passes the ends of the word.
  const i64 money = Money(), shown = displayed;
  // The last step is cut to land on the money: from 492 toward 500, 615 becomes 500. Both tests
  // use the copy taken above, so one update cannot step up and then down.
  if (shown < money) displayed = static_cast<i32>(std::min<i64>(shown + kStep, money));
  if (shown > money) displayed = static_cast<i32>(std::max<i64>(shown - kStep, money));
  return 0;
}

void CMoneyCounter::Draw(u32 layer) {
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  f32 r[4];
  PlaceRect(kMoneyBar, ox, oy, r);
  DrawCommonBar85(r, layer, alpha);
  if (const SUiSpriteRecord* coin = GetCommonSprite(75)) {
    PlaceRect(kMoneyCoin, ox, oy, r);
    g_Renderer2D.DrawSpriteInRect(*coin, r, layer, alpha, nullptr, true);
  }

  // Neither text sets the alpha, and the label takes the style as it finds
  // it: both keep the printer's current alpha.
  CTextPrinter& p = g_TextPrinter;
  PlaceRect(kMoneyLabelBox, ox, oy, r);
  p.SetEdge(0);
  p.SetColor(kMoneyTextColour);
  p.size = r[2] - r[0];
  p.lineHeight = r[3] - r[1];
  p.Print(g_MenuTextBank.GetText(kLabelList, kLabelEntry), r[0], r[1], layer);

  char number[16];
  // Only the printed figure is capped; displayed keeps counting above it.
  std::snprintf(number, sizeof number, "%d", std::min(displayed, kMaxShown));
  PlaceRect(kMoneyNumberBox, ox, oy, r);
  p.SetEdge(0);
  p.SetColor(kMoneyTextColour);
  p.alignment = 1;
  p.fixedAdvanceOn = 1;
  // Comes to 27 px for each digit, so the number keeps its spacing while its digits change.
  p.fixedAdvance = static_cast<u32>(36.0f * 3.0f * 0.25f);
  p.size = r[2] - r[0];
  p.lineHeight = r[3] - r[1];
  p.Print(number, r[2], r[1], layer);
  p.ResetStyle();
}
