#pragma once
// What the HUD's panels share: the sheets and layers they draw with, the
// battle flag bits they read and the captured text list the composite owns.
#include "game/battle/state/battle_state.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/text_printer.h"

constexpr u32 kHudSheetId = 17218;
constexpr u32 kHudCommonSheetId = 17217;

// 2-D layers.
constexpr u32 kHudLayerDim = 5;
constexpr u32 kHudLayerMain = 11;
constexpr u32 kHudLayerText = 12;
constexpr u32 kHudLayerBanner = 13;

inline bool HudFlag(u64 bits) { return (g_BattleGlobals.flags & bits) != 0; }
inline void SetHudFlag(u64 bits, bool on) {
  g_BattleGlobals.flags = on ? g_BattleGlobals.flags | bits : g_BattleGlobals.flags & ~bits;
}

// The glyphs the panels lay their texts out into once and draw every frame.
// One list for the composite: the last panel that laid out its text owns it
// and only the owner draws it.
struct SHudTextList {
  CTextCapture capture;
  const void* owner = nullptr;
};

// Sprite n of a sheet of a group; null when the group lacks the sheet or the
// sheet has no sprite n.
const SUiSpriteRecord* HudSprite(const CUiResourceGroup* group, u32 sheetId, u32 n);

// The captured glyphs' alpha, then the list on the layer, when `owner` owns it.
void DrawHudTextList(SHudTextList* list, const void* owner, u8 alpha, u32 layer);

// Starts capturing into the list for `owner` (the list is emptied); the printer
// is left capturing until EndHudTextCapture. False (and no capture) without a
// list: the caller must not print then, or the text would be drawn at once.
[[nodiscard]] bool BeginHudTextCapture(SHudTextList* list, const void* owner);
void EndHudTextCapture();

// The sprite over a rectangle of the virtual screen; nothing for a null
// sprite or alpha 0.
void DrawHudSprite(const SUiSpriteRecord* sprite, const f32 rect[4], u32 layer, u8 alpha,
                   const u8* colour = nullptr);

// A nine-slice of the sprite over (left, top, right, bottom) whose corners
// keep the given edge sizes (texels from the sprite's left, top, right and
// bottom edges). Nothing for a null sprite.
void DrawHudNineSlice(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, f32 edgeLeft,
                      f32 edgeTop, f32 edgeRight, f32 edgeBottom, const u8 colour[4], u32 layer);
// A three-slice of the sprite with caps of the given texel widths.
void DrawHudThreeSlice(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, f32 capLeft,
                       f32 capRight, u32 layer, u8 alpha, const u8* colour = nullptr);

// 0 before start, 1 after start + length, linear between.
inline f32 HudRamp(f32 t, f32 start, f32 length) {
  const f32 u = (t - start) / length;
  return u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
}

// The table colour `index` as R, G, B, A bytes.
void HudTableColour(u32 index, u8 out[4]);
