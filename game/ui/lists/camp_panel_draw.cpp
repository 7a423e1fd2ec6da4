/*
 * Drawing helpers for camp panels, working on rectangles relative to a panel's origin. Sprite
 * numbers are checked against the common sheet's row count before use, so a number out of data can
 * draw nothing but not a foreign sprite. The text helpers share the global printer's style:
 * BeginText sets it, FitWidth lowers its size, and a later Print uses what they left.
 */
#include "game/ui/lists/camp_panel_draw.h"

#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace camp_panel {

namespace {
constexpr u32 kFirstAttributeIcon = 198;
constexpr u32 kLabelColour = 72;
constexpr f32 kLabelSize = 30.0f;
constexpr f32 kLabelRoom = 2.5f * kLabelSize;
}  // namespace

// The bound is tested first, so a large index never reads past the three abilities.
bool HasElementSlot(const S_SLOT_RECORD& record, u32 i) { return i < 3 && record.abilities[i] != 0; }

void At(f32 out[4], const f32 origin[2], f32 left, f32 top, f32 right, f32 bottom) {
  out[0] = origin[0] + left;
  out[1] = origin[1] + top;
  out[2] = origin[0] + right;
  out[3] = origin[1] + bottom;
}

const SUiSpriteRecord* CommonSprite(u32 n) {
  return n < GetSpriteRectCount(kCommonSheetId) ? GetCommonSprite(n) : nullptr;
}

void DrawCommonSpriteAt(u32 n, const f32 origin[2], f32 left, f32 top, f32 right, f32 bottom, u32 layer, u8 alpha) {
  const SUiSpriteRecord* sprite = CommonSprite(n);
  if (!sprite) return;
  f32 r[4];
  At(r, origin, left, top, right, bottom);
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
}

u32 GetAttributeIconSprite(u32 kind) {
  const S_ATTRIBUTE_CURVE* record = g_CharaParamTable.GetAttributeCurve(kind);
  // The all-ones value fails CommonSprite's count check, so a kind without a record simply draws
  // no icon.
  return record ? kFirstAttributeIcon + record->iconIndex : ~0u;
}

void BeginText(u32 colour, f32 size, f32 lineHeight, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  // The reset comes first; after the setters it would undo them.
  p.ResetStyle();
  p.SetColor(static_cast<i32>(colour));
  p.size = size;
  p.lineHeight = lineHeight;
  p.SetAlpha(alpha);
}

f32 TextWidth(const char* text) {
  f32 width = 0.0f;
  g_TextPrinter.MeasureWidth(text, &width, nullptr, 1);
  return width;
}

f32 FitWidth(const char* text, f32 room, bool strict) {
  CTextPrinter& p = g_TextPrinter;
  f32 width = TextWidth(text);
  // With room 75 and a width of exactly 75, `strict` shrinks once more and the other mode stops.
  // The lowered size stays in the printer for the caller's Print.
  while ((strict ? width >= room : width > room) && p.size > 1.0f) {
    p.size -= 1.0f;
    width = TextWidth(text);
  }
  return width;
}

void PrintFittedLabel(const char* text, const f32 origin[2], f32 left, f32 top, f32 right, f32 bottom, bool strict,
                      u32 layer, u8 alpha) {
  BeginText(kLabelColour, kLabelSize, kLabelSize, alpha);
  const f32 width = FitWidth(text, kLabelRoom, strict);
  // Centring uses the fitted width: a 100 wide box and a 60 wide text give an inset of 20. The
  // shrink limit is always 75, whatever the box's width.
  const f32 x = origin[0] + left + (right - left - width) * 0.5f;
  const f32 y = origin[1] + top + (bottom - top - g_TextPrinter.lineHeight) * 0.5f;
  g_TextPrinter.Print(text, x, y, layer);
  g_TextPrinter.ResetStyle();
}

void DrawSelectedCardFrame(const f32 rect[4], u32 layer, u8 alpha) {
  DrawCommonFrame120(rect, layer, alpha);
  QueueAdditiveRenderMode(layer);
  // A pulse of 0.5 gives 127.5, cut to alpha 127. The normal mode is queued again afterwards so
  // that later draws on this layer are not added on as well.
  DrawCommonFrame120(rect, layer, static_cast<u8>(static_cast<u32>(g_BlinkPulse.pulseValue * 255.0f) & 255u));
  QueueNormalRenderMode(layer);
}

}  // namespace camp_panel
