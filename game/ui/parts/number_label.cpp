/*
 * Draws a two or three digit number on a panel, with a sprite above and one below that shift
 * outwards while their bump timers run. SetValue picks the layout from the maximum, Update runs
 * the timers down and completes opening and closing, and Draw splits the value into digit cells.
 */
#include "game/ui/parts/number_label.h"

#include <algorithm>
#include <cstdio>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr i32 kDigitColour = 0, kLeadingZeroColour = 6;  // white, grey
constexpr f32 kDigitCell = 36.0f;

// Offsets from the label's rect; digits is the top left of the first cell. The panels leave 36 px
// on either side of the cells: 36 + 2 * 36 + 36 = 144, or 180 with three.
struct S_NUMBER_LAYOUT {
  f32 panel[4], up[4], down[4], digits[2];
};
constexpr S_NUMBER_LAYOUT kNumberLayouts[2] = {
    {{0, 0, 144, 84}, {48, -6, 96, 30}, {48, 54, 96, 90}, {36, 24}},
    {{0, 0, 180, 84}, {60, -6, 108, 30}, {60, 54, 108, 90}, {36, 24}},
};

void OffsetRect(const f32 in[4], f32 x, f32 y, f32 out[4]) {
  out[0] = in[0] + x;
  out[1] = in[1] + y;
  out[2] = in[2] + x;
  out[3] = in[3] + y;
}

// One digit centred in its 36 x 36 cell at (x, y).
void PrintDigitCell(i32 digit, i32 colour, f32 x, f32 y, u32 layer) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", digit);
  g_TextPrinter.SetColor(colour);
  g_TextPrinter.Print(text, x + kDigitCell / 2, y + kDigitCell / 2, layer);
}

}  // namespace

bool CUiNumberLabel::Init(orgl::IMemoryAllocator*) {
  value = 0;
  return true;
}

void CUiNumberLabel::SetValue(i32 number, i32 max) {
  value = number;
  maximum = max;
  // The maximum, not the number, sets the digit count, so the panel keeps its width as the value
  // changes. Above 999 the earlier layout stays.
  if (max <= 99) {
    layout = kTwoDigits;
  } else if (max <= 999) {
    layout = kThreeDigits;
  }
}

u32 CUiNumberLabel::Update(f32 dt) {
  const f32 step = UiFrameMode() == 2 ? 1.0f / 30.0f : 1.0f / 60.0f;
  // Stops at 0, since a negative timer would push the sprite inwards past its resting place.
  if (upBump > 0.0f) upBump = std::max(upBump - step * dt, 0.0f);
  if (downBump > 0.0f) downBump = std::max(downBump - step * dt, 0.0f);
  if (state == kOpening && IsAnimDone()) Show();
  if (state == kClosing && IsAnimDone()) Hide();
  return 0;
}

void CUiNumberLabel::Draw(u32 layer) {
  const S_NUMBER_LAYOUT& l = kNumberLayouts[layout == kTwoDigits ? 0 : 1];
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  const u8 white[4] = {255, 255, 255, alpha};
  f32 r[4];
  OffsetRect(l.panel, ox, oy, r);
  DrawNineSliceSprite(GetCommonSprite(123), r[0], r[1], r[2], r[3], 30, 24, 42, 32, white, layer);
  if (const SUiSpriteRecord* up = GetCommonSprite(26)) {
    // The shift shrinks with the timer: full kBumpHeight at kBumpTime, half of it at half the
    // time.
    OffsetRect(l.up, ox, oy - upBump / kBumpTime * kBumpHeight, r);
    g_Renderer2D.DrawSpriteInRect(*up, r, layer, alpha, nullptr, true);
  }
  if (const SUiSpriteRecord* down = GetCommonSprite(23)) {
    OffsetRect(l.down, ox, oy + downBump / kBumpTime * kBumpHeight, r);
    g_Renderer2D.DrawSpriteInRect(*down, r, layer, alpha, nullptr, true);
  }

  // The digits keep the printer's full alpha: they do not fade.
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetEdge(0);
  p.size = p.lineHeight = kDigitCell;
  p.alignment = 2;
  f32 x = l.digits[0] + ox;
  const f32 y = l.digits[1] + oy;
  if (layout == kThreeDigits) {
    // Places the value has not reached show a grey 0: 7 prints two grey zeros and a white 7, while
    // 105 prints its middle 0 in white because the value is at least 10.
    PrintDigitCell(value >= 100 ? value / 100 : 0, value >= 100 ? kDigitColour : kLeadingZeroColour, x, y, layer);
    x += kDigitCell;
    PrintDigitCell(value >= 10 ? value % 100 / 10 : 0, value >= 10 ? kDigitColour : kLeadingZeroColour, x, y, layer);
  } else {
    PrintDigitCell(value >= 10 ? value / 10 : 0, value >= 10 ? kDigitColour : kLeadingZeroColour, x, y, layer);
  }
  x += kDigitCell;
  // The units digit stays white, so a value of 0 still ends in a white 0.
  PrintDigitCell(value % 10, kDigitColour, x, y, layer);
  p.ResetStyle();
}
