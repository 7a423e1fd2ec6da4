/*
 * Looks up HUD sprites and passes them, with the captured text, to the 2-D renderer. Text takes
 * two stages: a panel begins a capture, prints through the global text printer and ends the
 * capture, then queues the stored glyphs whenever it draws. The list's owner links the stages, so
 * a panel whose list was since taken by another draws no text.
 */
#include "game/hud/hud_common.h"

#include <cstring>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/parts/common_parts.h"

const SUiSpriteRecord* HudSprite(const CUiResourceGroup* group, u32 sheetId, u32 n) {
  if (!group || !group->HasSheet(sheetId)) return nullptr;
  const SUiSpriteRecord* sprite = group->GetSprite(sheetId, n);
  // A record that names a different sheet counts as missing, so callers need to test only for
  // null.
  return sprite && sprite->sheetId == sheetId ? sprite : nullptr;
}

void DrawHudTextList(SHudTextList* list, const void* owner, u8 alpha, u32 layer) {
  if (!list || list->owner != owner || !list->capture.sprites) return;
  CTextCapture::SetAlpha(&list->capture, alpha);
  CTextCapture::Queue(&list->capture, layer);
}

bool BeginHudTextCapture(SHudTextList* list, const void* owner) {
  if (!list || !list->capture.sprites) return false;
  list->owner = owner;
  g_TextPrinter.SetCapture(&list->capture);
  return true;
}

void EndHudTextCapture() { g_TextPrinter.ClearCapture(); }

void HudTableColour(u32 index, u8 out[4]) {
  const u32 word = GetTextTableColour(index);
  // Copies the word's bytes in memory order, so on a little-endian machine R is its lowest byte.
  std::memcpy(out, &word, 4);
}

void DrawHudSprite(const SUiSpriteRecord* sprite, const f32 r[4], u32 layer, u8 alpha, const u8* colour) {
  if (sprite && alpha) g_Renderer2D.DrawSprite(*sprite, r[0], r[1], r[2], r[3], layer, alpha, colour, true);
}

void DrawHudNineSlice(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, f32 edgeLeft,
                      f32 edgeTop, f32 edgeRight, f32 edgeBottom, const u8 colour[4], u32 layer) {
  if (!sprite) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  // The right and bottom edges are turned into positions from the sprite's left and top: an edge
  // of 16 on a sprite 64 wide becomes 48.
  DrawNineSliceSprite(sprite, left, top, right, bottom, edgeLeft, edgeTop, row.w - edgeRight, row.h - edgeBottom,
                      colour, layer);
}

void DrawHudThreeSlice(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, f32 capLeft,
                       f32 capRight, u32 layer, u8 alpha, const u8* colour) {
  if (!sprite) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  g_Renderer2D.DrawThreeSliceSprite(sprite, left, top, right, bottom, capLeft, row.w - capRight, layer, alpha, colour,
                                    1.0f);
}
