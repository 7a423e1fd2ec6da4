#pragma once
// Numbers and times of menus, the battle HUD and the mini-games, drawn with
// the digit strip of the common sheet (sprite 159: 15 equal cells, 0-9 the
// digits, 10-12 three signs callers draw by number, 13 the sign after the
// minutes, 14 the sign after the seconds), and one time form as text.
//
// Rectangles are left, top, right, bottom on the 1920x1080 screen. Colours
// are R, G, B, A records whose alpha the cells take. A cell outside the
// strip draws nothing.
#include "platform/types.h"

constexpr u32 kDigitStripSprite = 159;
constexpr u32 kDigitStripCells = 15;
constexpr u32 kCellMinuteSign = 13, kCellSecondSign = 14;

// `value` from x, most significant digit first; digits advance by five
// sixths of the cell width (they overlap). Nothing for a value below 1.
void DrawCommonNumber(i32 value, f32 x, f32 y, f32 cellWidth, f32 cellHeight, u32 layer, const u8 colour[4]);
// `value` ending at x - advance + cell width; 0 draws one 0.
void DrawCommonNumberRight(u32 value, f32 x, f32 y, f32 cellWidth, f32 cellHeight, u32 layer, const u8 colour[4]);
// Cell n of the strip into the rect.
void DrawCommonDigit(u32 cell, const f32 rect[4], u32 layer, const u8 colour[4]);
void DrawCommonDigitCell10(const f32 rect[4], u32 layer, const u8 colour[4]);
void DrawCommonDigitCell11(const f32 rect[4], u32 layer, const u8 colour[4]);
void DrawCommonDigitCell12(const f32 rect[4], u32 layer, const u8 colour[4]);

// Minutes (two cells, not capped: 100 minutes starts with cell 10), the
// minute sign, seconds, and with hundredths the second sign and two more
// cells, one cell width apart from `position`, in table colour
// `colourIndex` with `alpha`.
void DrawCommonTime(const f32 position[2], f32 seconds, u32 layer, u32 colourIndex, u32 withHundredths,
                    f32 cellWidth, f32 cellHeight, u8 alpha);

// The same time as text on layer 7: "mm'ss", or "mm'ss”hh" with
// hundredths, at a fixed advance of three quarters of the glyph size so the
// digits do not shift. A size or line height of 0 or less means 42; an
// outline colour of 192 keeps the reset outline (and edge mode).
void DrawTimeText(const f32 position[2], f32 seconds, i32 colourIndex, i32 outlineColourIndex, u32 withHundredths,
                  f32 glyphSize, f32 lineHeight, i32 alignment, i32 wrapWidth, u8 alpha, u32 edgeMode);
