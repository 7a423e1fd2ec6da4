/*
 * Draws decimal numbers and times as quads from one sprite row, and also prints a time through the
 * shared text printer. Numbers are split into digits, placed, scaled to the back buffer in
 * DrawNumberCell and handed to DrawStripCell. DrawCommonTime reaches the same function with an
 * unscaled rectangle and leaves the scaling to the renderer. Both time forms split their seconds
 * with SplitTime, so they show the same truncated values. DrawTimeText changes the global
 * g_TextPrinter and resets it before and after its own print.
 */
#include "game/ui/parts/digit_strip.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "platform/saturate.h"

namespace {

// Enough for any u32, whose largest value 4294967295 has ten digits. It also sizes the digit
// arrays, so SplitDecimal stops there.
constexpr u32 kMaxDigits = 10;
constexpr u32 kTimeTextLayer = 7;
constexpr i32 kKeepOutline = 192;
constexpr f32 kDefaultTextSize = 42.0f;

// Cell `cell` of the strip, `cellWidth` texels wide, into the back-buffer
// rect (already scaled) or the virtual-screen rect.
void DrawStripCell(u32 cell, f32 cellWidth, const f32 rect[4], bool scaled, u32 layer, const u8 colour[4]) {
  // The unsigned index makes this one test cover both ends: a negative cell cast to u32 is huge
  // and is dropped here too.
  if (cell >= kDigitStripCells) return;
  const SUiSpriteRecord* s = GetCommonSprite(kDigitStripSprite);
  if (!s) return;
  const SUiSpriteRect& row = GetSpriteRect(*s);
  const f32 u = static_cast<f32>(row.x) + static_cast<f32>(cell) * cellWidth;
  // Source coordinates are texels of the sheet. The last argument asks for scaling only when the
  // caller has not done it; scaling twice on a 1280-wide buffer would take x 300 to 200 and then
  // to 133.
  g_Renderer2D.DrawSpriteUV(*s, rect[0], rect[1], rect[2], rect[3], u, row.y, u + cellWidth,
                            static_cast<f32>(row.y + row.h), layer, colour[3], colour, !scaled);
}

// A cell of the source rectangle's fifteen, into (x, y, w, h) scaled here.
void DrawNumberCell(u32 cell, f32 x, f32 y, f32 w, f32 h, u32 layer, const u8 colour[4]) {
  const SUiSpriteRecord* s = GetCommonSprite(kDigitStripSprite);
  if (!s) return;
  const f32 cellWidth = static_cast<f32>(GetSpriteRect(*s).w) / kDigitStripCells;
  const f32 screen[4] = {ScaleX(x), ScaleY(y), ScaleX(x + w), ScaleY(y + h)};
  DrawStripCell(cell, cellWidth, screen, true, layer, colour);
}

// Digits least significant first; how many.
u32 SplitDecimal(u32 value, u32 digits[kMaxDigits]) {
  // The loop body runs before the test, so 0 still yields one digit. 407 gives 7, 0, 4 and returns
  // 3.
  u32 n = 0;
  do {
    digits[n++] = value % 10;
    value /= 10;
  } while (value != 0 && n < kMaxDigits);
  return n;
}

// A cell 36 wide advances 30 and one 72 wide advances 60.
f32 DigitAdvance(f32 cellWidth) { return cellWidth / 36.0f * 30.0f; }

// A time can come from anywhere: NaN counts as 0, the rest saturates.
i32 TruncSaturated(f32 f) { return SaturateToInt<i32>(f); }

struct S_TIME_PARTS {
  i32 minutes, seconds, hundredths;
};

// Every part is truncated, not rounded: 83.456 gives 1, 23 and 45, and 59.999 stays 0, 59 and 99.
// Hundredths come from the time multiplied by 100, not from the whole seconds. A negative time
// gives parts that are zero or negative, since / and % round towards zero.
S_TIME_PARTS SplitTime(f32 seconds) {
  const i32 whole = TruncSaturated(seconds);
  return {whole / 60, whole % 60, TruncSaturated(seconds * 100.0f) % 100};
}

}  // namespace

void DrawCommonNumber(i32 value, f32 x, f32 y, f32 cellWidth, f32 cellHeight, u32 layer, const u8 colour[4]) {
  // Besides hiding 0, this keeps negative values away from the unsigned cast below.
  if (value < 1) return;
  u32 digits[kMaxDigits];
  const u32 n = SplitDecimal(static_cast<u32>(value), digits);
  const f32 advance = DigitAdvance(cellWidth);
  // Digit 0 is the last one, so it goes n - 1 advances to the right of x. For 407 in cells 72 wide
  // at x 100, the 7 lands at 220 and the 4 at 100.
  for (u32 k = 0; k < n; ++k)
    DrawNumberCell(digits[k], x + static_cast<f32>(n - 1 - k) * advance, y, cellWidth, cellHeight, layer, colour);
}

void DrawCommonNumberRight(u32 value, f32 x, f32 y, f32 cellWidth, f32 cellHeight, u32 layer, const u8 colour[4]) {
  u32 digits[kMaxDigits];
  const u32 n = SplitDecimal(value, digits);
  const f32 advance = DigitAdvance(cellWidth);
  // The last digit starts one advance left of x. With x 500 and cells 36 wide, 25 puts the 2 at
  // 440 and the 5 at 470, whose cell reaches 506.
  for (u32 k = 0; k < n; ++k)
    DrawNumberCell(digits[k], x - static_cast<f32>(k + 1) * advance, y, cellWidth, cellHeight, layer, colour);
}

void DrawCommonDigit(u32 cell, const f32 r[4], u32 layer, const u8 colour[4]) {
  DrawNumberCell(cell, r[0], r[1], r[2] - r[0], r[3] - r[1], layer, colour);
}

void DrawCommonDigitCell10(const f32 r[4], u32 layer, const u8 colour[4]) { DrawCommonDigit(10, r, layer, colour); }
void DrawCommonDigitCell11(const f32 r[4], u32 layer, const u8 colour[4]) { DrawCommonDigit(11, r, layer, colour); }
void DrawCommonDigitCell12(const f32 r[4], u32 layer, const u8 colour[4]) { DrawCommonDigit(12, r, layer, colour); }

void DrawCommonTime(const f32 position[2], f32 seconds, u32 layer, u32 colourIndex, u32 withHundredths,
                    f32 cellWidth, f32 cellHeight, u8 alpha) {
  const SUiSpriteRecord* s = GetCommonSprite(kDigitStripSprite);
  if (!s) return;
  const S_TIME_PARTS t = SplitTime(seconds);
  // Negative parts (a negative time) fall outside the strip and draw nothing.
  const i32 cells[8] = {t.minutes / 10, t.minutes % 10, kCellMinuteSign, t.seconds / 10, t.seconds % 10,
                        kCellSecondSign, t.hundredths / 10, t.hundredths % 10};
  // Five cells stop just before the second sign, so the order of the array matters.
  const u32 count = withHundredths ? 8 : 5;
  u8 colour[4];
  TableColourBytes(colourIndex, alpha, colour);
  // The record's own width: the whole strip.
  const f32 sourceCell = s->width / kDigitStripCells;
  // Cells step by their full width here, without the overlap DigitAdvance gives to numbers.
  for (u32 i = 0; i < count; ++i) {
    const f32 left = position[0] + static_cast<f32>(i) * cellWidth;
    const f32 rect[4] = {left, position[1], left + cellWidth, position[1] + cellHeight};
    DrawStripCell(static_cast<u32>(cells[i]), sourceCell, rect, false, layer, colour);
  }
}

void DrawTimeText(const f32 position[2], f32 seconds, i32 colourIndex, i32 outlineColourIndex, u32 withHundredths,
                  f32 glyphSize, f32 lineHeight, i32 alignment, i32 wrapWidth, u8 alpha, u32 edgeMode) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.alignment = alignment;
  p.wrapWidth = wrapWidth;
  p.SetAlpha(alpha);
  // Size and line height fall back separately: 30 and 0 give 30 and 42, while 0 and 24 give 42 and
  // 24.
  if (glyphSize > 0.0f) {
    p.size = glyphSize;
    p.lineHeight = lineHeight > 0.0f ? lineHeight : kDefaultTextSize;
  } else {
    p.size = p.lineHeight = kDefaultTextSize;
    if (lineHeight > 0.0f) p.lineHeight = lineHeight;
  }
  p.SetColor(colourIndex);
  if (outlineColourIndex != kKeepOutline) {
    p.SetEdge(edgeMode);
    p.SetOutlineColor(outlineColourIndex);
  }
  p.fixedAdvanceOn = 1;
  // This must follow the choice of size. The cast drops the fraction, so size 30 advances by 22
  // and size 42 by 31.
  p.fixedAdvance = static_cast<u32>(p.size * 3.0f * 0.25f);
  const S_TIME_PARTS t = SplitTime(seconds);
  char text[64];
  if (withHundredths) {
    std::snprintf(text, sizeof text, "%02d'%02d%s%02d", t.minutes, t.seconds, "\xE2\x80\x9D", t.hundredths);
  } else {
    std::snprintf(text, sizeof text, "%02d'%02d", t.minutes, t.seconds);
  }
  p.Print(text, position[0], position[1], kTimeTextLayer);
  p.ResetStyle();
}
