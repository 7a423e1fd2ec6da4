#pragma once
// The shared parts of the common sheet (17217, in the UI's common group):
// one-line draws that name a sprite and its fixed cut positions, so every
// screen draws a bar, frame or gauge the same way; and a few shared small
// composites (framed gauges, kind icons, item labels, the page cursor, the
// stat badge, a line bar and the clock-wipe sector).
//
// Rectangles are left, top, right, bottom on the 1920x1080 screen, scaled
// to the back buffer. A draw whose sprite is not loaded draws nothing.
#include "game/ui/draw2d/sprite_group.h"

constexpr u32 kCommonSheetId = 17217;

// Sprite n of the common sheet; null while the common group lacks it.
const SUiSpriteRecord* GetCommonSprite(u32 n);
// Sprite n of the menu sheet (17226, also in the common group).
const SUiSpriteRecord* GetMenuSheetSprite(u32 n);

// Text-table colour `index` as R, G, B bytes with the alpha.
u8* TableColourBytes(u32 index, u8 alpha, u8 out[4]);

// ---- three-slice bars: (rect, layer, alpha), white with the alpha
void DrawCommonBar51(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar52(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar54(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar55(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar59(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar60(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar61(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar61Wide(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar85(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar86(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar118(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar121(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar122(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar151(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar152(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonBar155(const f32 rect[4], u32 layer, u8 alpha);

// ---- nine-slice frames: (rect, layer, alpha), white with the alpha
void DrawCommonFrame56(const f32 rect[4], u32 layer, const u8 colour[4]);
void DrawCommonFrame57(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame62(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame63(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame64(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame88(f32 x, f32 y, f32 w, f32 h, const u8 colour[4], u32 layer);
void DrawCommonFrame88At(const f32 position[2], const f32 size[2], const u8 colour[4], u32 layer);
void DrawCommonFrame99(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame119(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame120(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame124(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame133(const f32 rect[4], u32 layer, u8 alpha);
void DrawCommonFrame160(const f32 rect[4], u32 layer, u8 alpha);

// The sprite cut at texel columns u, u + c1, u + c3, u + w and rows v,
// v + c2, v + c4, v + h; corners keep their size, the middle stretches. The
// colour's alpha byte is the alpha. Nothing for a null sprite.
void DrawNineSliceSprite(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, f32 c1, f32 c2,
                         f32 c3, f32 c4, const u8 colour[4], u32 layer);

// ---- gauges
// The fill rect's right edge is already at the fill level.
void DrawCommonGauge58(const f32 fill[4], f32 fullWidth, u32 layer, u8 alpha, const u8* colour);
void DrawCommonGauge117(const f32 fill[4], f32 fullWidth, u32 layer, u8 alpha, const u8* colour);
// Bar 59 (with the frame flag) and gauge 58 inside it, `fraction` full.
void DrawFramedGaugeA(const f32 rect[4], f32 fraction, u32 layer, u8 alpha, const u8* colour, bool withFrame);
// Bar 118 and gauge 117 inside it.
void DrawFramedGaugeB(const f32 rect[4], f32 fraction, u32 layer, u8 alpha, const u8* colour, bool withFrame);

// ---- icons and labels
// Kinds 0-3; any other kind draws nothing.
void DrawCommonKindIcon(u32 kind, const f32 rect[4], u32 layer, u8 alpha);
// The kind of playable character n (0-69); nothing for others.
void DrawCharaKindIcon(u32 chara, const f32 rect[4], u32 layer, u8 alpha);
// The item's icon kind (0-8) in table colour `colourIndex`; nothing for an
// item beyond the table or a kind of 9 or more.
void DrawItemKindIcon(u32 item, const f32 rect[4], u32 layer, u32 colourIndex, u8 alpha);
// The item's kind icon in (x, y, w, h), then its name from x + h (from x
// without an icon) on the box's last line.
void DrawItemLabel(u32 item, f32 x, f32 y, f32 w, f32 h, f32 glyphSize, f32 lineHeight, u32 layer, u32 colourIndex,
                   u8 alpha);
void DrawItemLabelSquare(u32 item, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 colourIndex, u8 alpha);
// The name's width in the current style plus the icon's size.
f32 GetItemNameWidth(u32 item, f32 iconSize);

// ---- other shared draws
// The sprite at its own size at (x, y), its x offset swinging from `from`
// to `to` virtual pixels and back with the UI pulse's phase.
CRotatedSprite2D* QueueSwingingSprite(const SUiSpriteRecord& sprite, f32 x, f32 y, u32 layer, u8 alpha, f32 from,
                                      f32 to);
// The bobbing page-advance cursor (sprite 77, swinging with the UI pulse's
// phase) and its glow.
void DrawPageCursor(f32 x, f32 y, u32 layer, u8 alpha);
// Badge kinds 0-8 (bar 121 with a fitted label); nothing for others.
void DrawStatBadge(u32 kind, const f32 rect[4], u32 layer, u8 alpha);
// A horizontal line through the rect's middle, as thick as the rect.
void DrawLineBar(const f32 rect[4], u32 colourIndex, u8 alpha, u32 layer);
// The part of the sprite a clock hand sweeps clockwise from `start` to `end`
// (radians; 0 the top-left corner, one quarter turn an edge of the rect).
// The alpha argument applies to the whole-sprite case only.
void DrawSpriteSector(const SUiSpriteRecord* sprite, f32 start, f32 end, const f32 rect[4], u32 layer,
                      const u8* colour, u8 alpha);
