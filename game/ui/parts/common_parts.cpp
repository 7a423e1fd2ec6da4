/*
 * Turns sprite numbers with fixed cut positions into renderer calls. The one-line draws pass their
 * numbers to a few helpers, which look the sprite up in the common group, turn the cuts into texel
 * positions and hand the slices to g_Renderer2D; gauges, badges and labels are then put together
 * from those draws. A missing sprite is caught in the helpers, so callers need no check of their
 * own. The text draws change the style of the global g_TextPrinter and leave it reset, so a caller
 * has to set its own style again afterwards.
 */
#include "game/ui/parts/common_parts.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kCommonGroup = 1;

// A three-slice bar: left part `leftWidth` texels, right part from
// `rightStart` (from the sprite's width when `fromRight`).
void DrawBar(u32 sprite, const f32 r[4], u32 layer, u8 alpha, f32 leftWidth, f32 rightCut, bool fromRight) {
  const SUiSpriteRecord* s = GetCommonSprite(sprite);
  if (!s) return;
  // Measured from the right, a cut of 90 on a sprite 200 texels wide starts the right part at 110.
  const f32 rightStart = fromRight ? static_cast<f32>(GetSpriteRect(*s).w) - rightCut : rightCut;
  g_Renderer2D.DrawThreeSliceSprite(s, r[0], r[1], r[2], r[3], leftWidth, rightStart, layer, alpha, nullptr, 1.0f);
}

void DrawFrame(u32 sprite, const f32 r[4], u32 layer, u8 alpha, f32 c1, f32 c2, f32 c3, f32 c4) {
  // White leaves the sprite's own colours as they are; only the alpha varies.
  const u8 white[4] = {255, 255, 255, alpha};
  DrawNineSliceSprite(GetCommonSprite(sprite), r[0], r[1], r[2], r[3], c1, c2, c3, c4, white, layer);
}

void DrawGaugeSprite(u32 sprite, const f32 fill[4], f32 fullWidth, u32 layer, u8 alpha, const u8* colour, f32 cut1,
                     f32 cut2) {
  const SUiSpriteRecord* s = GetCommonSprite(sprite);
  if (!s) return;
  const SUiSpriteRect& row = GetSpriteRect(*s);
  const f32 u = row.x;
  // The cuts are relative to the sprite, while the renderer is given columns of the whole sheet,
  // so the sprite's left column is added to each. fullWidth goes along because the shortened fill
  // rect no longer tells how wide the full gauge is.
  const f32 tx[4] = {u, u + cut1, u + cut2, u + row.w};
  g_Renderer2D.DrawGauge(*s, fill[0], fill[1], fill[2], fill[3], tx, row.y, static_cast<f32>(row.y + row.h),
                         fullWidth, layer, alpha, colour, 1.0f);
}

// The gauge `fraction` full inside `inner`.
void FillInner(f32 inner[4], f32 fraction) { inner[2] = inner[0] + (inner[2] - inner[0]) * fraction; }

}  // namespace

// Red is the lowest byte of the table word: 0x00332211 gives 0x11, 0x22, 0x33. The word's top byte
// is dropped in favour of the alpha argument, and `out` is returned so that the call can be used
// as an argument.
u8* TableColourBytes(u32 index, u8 alpha, u8 out[4]) {
  const u32 word = GetTextTableColour(index);
  out[0] = static_cast<u8>(word);
  out[1] = static_cast<u8>(word >> 8);
  out[2] = static_cast<u8>(word >> 16);
  out[3] = alpha;
  return out;
}

const SUiSpriteRecord* GetCommonSprite(u32 n) { return g_UiResourceGroups[kCommonGroup].GetSprite(kCommonSheetId, n); }

const SUiSpriteRecord* GetMenuSheetSprite(u32 n) {
  return g_UiResourceGroups[kCommonGroup].GetSprite(GetMenuSheetId(), n);
}

// ---- three-slice bars ---------------------------------------------------------------------

void DrawCommonBar51(const f32 r[4], u32 layer, u8 alpha) { DrawBar(51, r, layer, alpha, 36, 48, false); }
void DrawCommonBar52(const f32 r[4], u32 layer, u8 alpha) { DrawBar(52, r, layer, alpha, 90, 90, true); }
void DrawCommonBar54(const f32 r[4], u32 layer, u8 alpha) { DrawBar(54, r, layer, alpha, 36, 44, false); }
void DrawCommonBar55(const f32 r[4], u32 layer, u8 alpha) { DrawBar(55, r, layer, alpha, 36, 44, false); }
void DrawCommonBar59(const f32 r[4], u32 layer, u8 alpha) { DrawBar(59, r, layer, alpha, 20, 28, false); }
void DrawCommonBar60(const f32 r[4], u32 layer, u8 alpha) { DrawBar(60, r, layer, alpha, 20, 28, false); }
void DrawCommonBar61(const f32 r[4], u32 layer, u8 alpha) { DrawBar(61, r, layer, alpha, 48, 56, false); }
// Same sprite as bar 61, but the right part is the last 48 texels, so the middle covers everything
// between the ends instead of the 8 texels from 48 to 56.
void DrawCommonBar61Wide(const f32 r[4], u32 layer, u8 alpha) { DrawBar(61, r, layer, alpha, 48, 48, true); }
void DrawCommonBar85(const f32 r[4], u32 layer, u8 alpha) { DrawBar(85, r, layer, alpha, 84, 96, false); }
void DrawCommonBar86(const f32 r[4], u32 layer, u8 alpha) { DrawBar(86, r, layer, alpha, 84, 96, false); }
void DrawCommonBar118(const f32 r[4], u32 layer, u8 alpha) { DrawBar(118, r, layer, alpha, 24, 36, false); }
void DrawCommonBar121(const f32 r[4], u32 layer, u8 alpha) { DrawBar(121, r, layer, alpha, 30, 40, false); }
void DrawCommonBar122(const f32 r[4], u32 layer, u8 alpha) { DrawBar(122, r, layer, alpha, 12, 16, false); }
void DrawCommonBar151(const f32 r[4], u32 layer, u8 alpha) { DrawBar(151, r, layer, alpha, 24, 36, false); }
void DrawCommonBar152(const f32 r[4], u32 layer, u8 alpha) { DrawBar(152, r, layer, alpha, 24, 36, false); }
void DrawCommonBar155(const f32 r[4], u32 layer, u8 alpha) { DrawBar(155, r, layer, alpha, 90, 102, false); }

// ---- nine-slice frames -----------------------------------------------------------------------

void DrawNineSliceSprite(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, f32 c1, f32 c2,
                         f32 c3, f32 c4, const u8 colour[4], u32 layer) {
  if (!sprite) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  const f32 u = row.x, v = row.y;
  // The cuts alternate between column and row: frame 62's 60, 56, 72, 76 means columns 60 and 72
  // and rows 56 and 76.
  const f32 tx[4] = {u, u + c1, u + c3, u + row.w};
  const f32 ty[4] = {v, v + c2, v + c4, v + row.h};
  g_Renderer2D.DrawNineSlice(*sprite, left, top, right, bottom, tx, ty, layer, colour[3], colour, 1.0f);
}

// Takes a full colour where most frames take only an alpha, so the caller can tint it; the fourth
// byte is the alpha.
void DrawCommonFrame56(const f32 r[4], u32 layer, const u8 colour[4]) {
  DrawNineSliceSprite(GetCommonSprite(56), r[0], r[1], r[2], r[3], 16, 8, 20, 16, colour, layer);
}
// Equal cuts leave the middle no texels of its own: it is stretched from the boundary at texel 28
// in both directions.
void DrawCommonFrame57(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(57, r, layer, alpha, 28, 28, 28, 28); }
void DrawCommonFrame62(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(62, r, layer, alpha, 60, 56, 72, 76); }
void DrawCommonFrame63(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(63, r, layer, alpha, 36, 36, 48, 48); }
void DrawCommonFrame64(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(64, r, layer, alpha, 144, 48, 156, 36); }
void DrawCommonFrame99(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(99, r, layer, alpha, 58, 48, 62, 52); }
void DrawCommonFrame119(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(119, r, layer, alpha, 36, 32, 48, 40); }
void DrawCommonFrame120(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(120, r, layer, alpha, 36, 32, 48, 40); }
void DrawCommonFrame124(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(124, r, layer, alpha, 24, 24, 34, 32); }
void DrawCommonFrame133(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(133, r, layer, alpha, 28, 24, 36, 32); }
void DrawCommonFrame160(const f32 r[4], u32 layer, u8 alpha) { DrawFrame(160, r, layer, alpha, 36, 36, 48, 48); }

void DrawCommonFrame88(f32 x, f32 y, f32 w, f32 h, const u8 colour[4], u32 layer) {
  // Given as position and size, so the far edges are worked out here: x 100 and w 300 end at 400.
  DrawNineSliceSprite(GetCommonSprite(88), x, y, x + w, y + h, 120, 96, 136, 108, colour, layer);
}

void DrawCommonFrame88At(const f32 position[2], const f32 size[2], const u8 colour[4], u32 layer) {
  DrawCommonFrame88(position[0], position[1], size[0], size[1], colour, layer);
}

// ---- gauges ----------------------------------------------------------------------------------

void DrawCommonGauge58(const f32 fill[4], f32 fullWidth, u32 layer, u8 alpha, const u8* colour) {
  DrawGaugeSprite(58, fill, fullWidth, layer, alpha, colour, 10, 18);
}

void DrawCommonGauge117(const f32 fill[4], f32 fullWidth, u32 layer, u8 alpha, const u8* colour) {
  DrawGaugeSprite(117, fill, fullWidth, layer, alpha, colour, 18, 30);
}

void DrawFramedGaugeA(const f32 r[4], f32 fraction, u32 layer, u8 alpha, const u8* colour, bool withFrame) {
  if (withFrame) DrawCommonBar59(r, layer, alpha);
  // The gauge sits 6 inside the frame at the sides and 4 at top and bottom. A rect from 0 to 212
  // leaves 200 for the fill, and a fraction of 0.25 ends it at 56. The fraction is not clamped, so
  // callers keep it between 0 and 1.
  f32 inner[4] = {r[0] + 6, r[1] + 4, r[2] - 6, r[3] - 4};
  // Has to be taken before FillInner moves the right edge.
  const f32 full = inner[2] - inner[0];
  FillInner(inner, fraction);
  DrawCommonGauge58(inner, full, layer, alpha, colour);
}

void DrawFramedGaugeB(const f32 r[4], f32 fraction, u32 layer, u8 alpha, const u8* colour, bool withFrame) {
  if (withFrame) DrawCommonBar118(r, layer, alpha);
  // Like gauge A, but inset by 6 on all four sides.
  f32 inner[4] = {r[0] + 6, r[1] + 6, r[2] - 6, r[3] - 6};
  const f32 full = inner[2] - inner[0];
  FillInner(inner, fraction);
  DrawCommonGauge117(inner, full, layer, alpha, colour);
}

// ---- icons and labels ------------------------------------------------------------------------

void DrawCommonKindIcon(u32 kind, const f32 r[4], u32 layer, u8 alpha) {
  // Indexed by kind and not in sprite order: kind 0 is sprite 126 and kind 1 is 125. The range
  // check below has to come before the lookup.
  static constexpr u32 kSprites[4] = {126, 125, 128, 127};
  if (kind >= 4) return;
  if (const SUiSpriteRecord* s = GetCommonSprite(kSprites[kind]))
    g_Renderer2D.DrawSpriteInRect(*s, r, layer, alpha, nullptr, true);
}

void DrawCharaKindIcon(u32 chara, const f32 r[4], u32 layer, u8 alpha) {
  // A character whose class is above 3 has a record but still draws nothing, since
  // DrawCommonKindIcon turns it away.
  if (const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara))
    DrawCommonKindIcon(record->charaClass, r, layer, alpha);
}

namespace {
constexpr u32 kItemKindCount = 9;

// The item's icon kind, kItemKindCount when it has none.
u32 ItemIconKind(u32 item) {
  const S_MATERIAL_RECORD* record = g_ItemTable.GetMaterial(item);
  // An unknown item and a kind out of range end in the same value, so callers need one comparison
  // before they index a table by kind.
  return record && record->iconKind < kItemKindCount ? record->iconKind : kItemKindCount;
}
}  // namespace

void DrawItemKindIcon(u32 item, const f32 r[4], u32 layer, u32 colourIndex, u8 alpha) {
  // One sprite per kind, so this table and kItemKindCount change together. The order is not
  // numeric: kind 1 is 38 and kind 8 is 37.
  static constexpr u32 kSprites[kItemKindCount] = {29, 38, 30, 31, 32, 33, 34, 35, 37};
  const u32 kind = ItemIconKind(item);
  if (kind >= kItemKindCount) return;
  const SUiSpriteRecord* s = GetCommonSprite(kSprites[kind]);
  if (!s) return;
  u8 colour[4];
  TableColourBytes(colourIndex, alpha, colour);
  g_Renderer2D.DrawSpriteInRect(*s, r, layer, alpha, colour, true);
}

void DrawItemLabel(u32 item, f32 x, f32 y, f32 w, f32 h, f32 glyphSize, f32 lineHeight, u32 layer, u32 colourIndex,
                   u8 alpha) {
  f32 textX = x;
  if (ItemIconKind(item) < kItemKindCount) {
    const f32 icon[4] = {x, y, x + w, y + h};
    DrawItemKindIcon(item, icon, layer, colourIndex, alpha);
    // The name moves right by the box's height, not its width: at x 100 with w 30 and h 36 the
    // icon ends at 130 and the name starts at 136.
    textX = x + h;
  }
  CTextPrinter& p = g_TextPrinter;
  // The style is not reset first, so whatever is not set here, such as the alignment, carries over
  // from the caller.
  p.SetEdge(0);
  p.SetColor(static_cast<i32>(colourIndex));
  p.size = glyphSize;
  p.lineHeight = lineHeight;
  p.SetAlpha(alpha);
  // Aligns the line with the box's bottom: y 200, h 48 and line height 30 print at 218.
  p.Print(g_ItemTable.GetName(item), textX, y + h - lineHeight, layer);
  p.ResetStyle();
}

void DrawItemLabelSquare(u32 item, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 colourIndex, u8 alpha) {
  // The box's width doubles as glyph size and its height as line height, which puts the name at
  // the box's top, y.
  DrawItemLabel(item, x, y, w, h, w, h, layer, colourIndex, alpha);
}

f32 GetItemNameWidth(u32 item, f32 iconSize) {
  f32 width = 0.0f;
  // Set the printer's size to the one the label will use before calling. To match DrawItemLabel
  // pass its h as iconSize, which is added even for an item without an icon.
  g_TextPrinter.MeasureWidth(g_ItemTable.GetName(item), &width, nullptr, 1);
  return width + iconSize;
}

// ---- other shared draws ----------------------------------------------------------------------

CRotatedSprite2D* QueueSwingingSprite(const SUiSpriteRecord& s, f32 x, f32 y, u32 layer, u8 alpha, f32 from, f32 to) {
  CRotatedSprite2D* prim = Draw2DNew<CRotatedSprite2D>();
  // The position and size are scaled to the back buffer here because the primitive is filled in
  // directly.
  const f32 l = ScaleX(x), t = ScaleY(y);
  prim->SetRect(l, t, l + ScaleX(s.width), t + ScaleY(s.height));
  GetSpriteRectUV(GetSpriteRect(s), prim->texRect);
  prim->SetTexture(s.texture);
  // The alpha goes into the top byte over white: 128 gives 0x80FFFFFF before the gamma step.
  prim->colour = ApplyGammaToColor(0x00FFFFFFu | u32{alpha} << 24);
  prim->drawColour = prim->colour;
  // The swing is stored in whole back buffer pixels, so it is scaled separately and cut to an
  // integer: at half the virtual width 9 becomes 4.5 and then 4.
  const f32 scale = static_cast<f32>(UiResolutionWidth()) / kVirtualWidth;
  PingPongLerp(&prim->offsetX, g_BlinkPulse.GetPhase(), static_cast<i16>(from * scale), static_cast<i16>(to * scale));
  Draw2DAddToLayer(prim, layer);
  return prim;
}

void DrawPageCursor(f32 x, f32 y, u32 layer, u8 alpha) {
  if (const SUiSpriteRecord* s = GetCommonSprite(77)) QueueSwingingSprite(*s, x, y, layer, alpha, -9.0f, 9.0f);
  // The glow stays still while the cursor swings. It sits 6 further left and up at half the alpha,
  // so 255 gives 127, and it is drawn even if the cursor sprite is missing.
  if (const SUiSpriteRecord* glow = GetCommonSprite(78))
    g_Renderer2D.DrawSpriteNatural(*glow, x - 6, y - 6, layer, static_cast<u8>(alpha / 2), nullptr);
}

void DrawStatBadge(u32 kind, const f32 r[4], u32 layer, u8 alpha) {
  static constexpr u32 kTexts[9] = {121, 123, 108, 109, 110, 111, 113, 112, 126};
  constexpr u32 kBadgeTextList = 6;  // the menu bank's common list
  // Checked before anything is drawn, so an unknown kind leaves no empty bar behind.
  if (kind >= 9) return;
  // The layout is written for a badge of 144 by 48; a rect of 288 by 96 doubles every offset and
  // text size.
  const f32 sx = (r[2] - r[0]) / 144.0f, sy = (r[3] - r[1]) / 48.0f;
  DrawCommonBar121(r, layer, alpha);
  CTextPrinter& p = g_TextPrinter;
  p.SetColor(68);
  p.size = 30.0f * sx;
  p.lineHeight = 30.0f * sy;
  const char* text = g_MenuTextBank.GetText(kBadgeTextList, kTexts[kind]);
  const f32 room = 2.5f * 60.0f * sx;
  f32 width = 0.0f;
  p.MeasureWidth(text, &width, nullptr, 1);
  // Without a positive line height the loop has no size to step down from.
  if (width > room && p.lineHeight > 0.0f) {
    // Shrinks the glyph size by one per pass, starting from 30 * sy, until the label is narrower
    // than the room. At sy 1 it tries 30, 29 and so on, and stops at 1 at the latest, so the size
    // stays above zero. The line height is kept, so the text gets narrower but not lower.
    for (i32 i = 0;; ++i) {
      p.size = 30.0f * sy - static_cast<f32>(i);
      p.lineHeight = 30.0f * sy;
      p.MeasureWidth(text, &width, nullptr, 1);
      if (room > width || static_cast<f32>(i + 1) >= 30.0f * sy) break;
    }
  }
  p.alignment = 2;
  p.Print(text, r[0] + 60.0f * sx, r[1] + 27.0f * sy, layer);
  p.ResetStyle();
}

void DrawLineBar(const f32 r[4], u32 colourIndex, u8 alpha, u32 layer) {
  u8 colour[4];
  TableColourBytes(colourIndex, alpha, colour);
  const f32 middle = (r[1] + r[3]) * 0.5f;
  // Six units per pixel of height, of which only the low 8 bits are kept: 10 gives 60 and 42 gives
  // 252, but 43 gives 2. Keep the rect at most 42 high.
  const u32 width = (6u * static_cast<u32>(static_cast<i32>(r[3] - r[1]))) & 0xFF;
  g_Renderer2D.DrawLine(r[0], middle, r[2], middle, colour, width, layer);
}

// ---- the clock-wipe sector --------------------------------------------------------------------

namespace {

// Far smaller than the step between floats near a full turn, so for a whole sprite pass an end
// that is exactly start plus kTwoPi.
constexpr f32 kAngleEpsilon = 1.4210855e-10f;

// The point at fraction f along edge k of a rect (top left to right, right
// top to bottom, bottom right to left, left bottom to top).
void EdgePoint(const f32 r[4], u32 k, f32 f, f32 out[2]) {
  // Each pair picks an x and a y out of left, top, right, bottom. The first corner is repeated at
  // the end so that edge 3 can read k + 1. In a rect 0, 0, 100, 50, edge 1 at 0.5 is (100, 25).
  static constexpr u32 kCorners[5][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}, {0, 1}};
  const f32 x0 = r[kCorners[k][0]], y0 = r[kCorners[k][1]];
  const f32 x1 = r[kCorners[k + 1][0]], y1 = r[kCorners[k + 1][1]];
  out[0] = x0 + (x1 - x0) * f;
  out[1] = y0 + (y1 - y0) * f;
}

// Where `angle` lies within [from, from + a quarter turn]: 0 before, 1 after.
f32 FractionIn(f32 angle, f32 from) { return std::clamp((angle - from) / orgl::trig::kHalfPi, 0.0f, 1.0f); }

}  // namespace

void DrawSpriteSector(const SUiSpriteRecord* sprite, f32 start, f32 end, const f32 r[4], u32 layer,
                      const u8* colour, u8 alpha) {
  // Written as negated ranges so that a NaN is turned away too. A sweep past the top-left corner
  // is given by an end above one turn, not by an end below start.
  if (!sprite || !(start >= 0.0f && start <= orgl::trig::kTwoPi) || !(end >= 0.0f && end <= 2.0f * orgl::trig::kTwoPi)) return;
  if (std::fabs(end - start - orgl::trig::kTwoPi) <= kAngleEpsilon) {
    g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, colour, true);
    return;
  }
  if (std::fabs(end - start) <= kAngleEpsilon) return;

  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  // The same rect in texels: taking the same edge and fraction in both rects keeps the picture in
  // place while it is uncovered.
  const f32 source[4] = {static_cast<f32>(row.x), static_cast<f32>(row.y), static_cast<f32>(row.x + row.w),
                         static_cast<f32>(row.y + row.h)};
  const f32 centre[2] = {(r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f};
  const f32 texCentre[2] = {(source[0] + source[2]) * 0.5f, (source[1] + source[3]) * 0.5f};
  // One triangle from fraction a to b of edge k, as a quad with two corners
  // at the centre.
  auto triangle = [&](u32 k, f32 a, f32 b) {
    f32 corners[8], texels[8];
    EdgePoint(r, k, a, corners);
    EdgePoint(r, k, b, corners + 2);
    EdgePoint(source, k, a, texels);
    EdgePoint(source, k, b, texels + 2);
    corners[4] = corners[6] = centre[0];
    corners[5] = corners[7] = centre[1];
    texels[4] = texels[6] = texCentre[0];
    texels[5] = texels[7] = texCentre[1];
    g_Renderer2D.DrawQuadTexels(*sprite, corners, texels, colour, layer);
  };
  // Where the hand stands once it has passed the top-left corner again; negative while the sweep
  // stays within the first turn.
  const f32 wrapped = end - orgl::trig::kTwoPi;
  for (u32 k = 0; k < 4; ++k) {
    const f32 from = static_cast<f32>(k) * orgl::trig::kHalfPi, to = from + orgl::trig::kHalfPi;
    f32 fs = FractionIn(start, from), fe = FractionIn(end, from);
    // For a sweep from 1.5 pi to 2.5 pi the wrapped end is 0.5 pi, so edge 0 is drawn whole here
    // and edge 3 by the plain case. An edge that lies wholly before the start has to begin at 0
    // again; otherwise both fractions would be 1 and it would be skipped.
    if (wrapped - from > kAngleEpsilon) {  // the sweep comes round into this edge again
      fe = FractionIn(wrapped, from);
      if (start >= to) fs = 0.0f;
    }
    if (fe > fs) {
      triangle(k, fs, fe);
    } else if (fs > fe) {
      // The sweep starts and ends on this same edge, leaving a gap in the middle. From 0.25 pi to
      // 2.125 pi, edge 0 has fs 0.5 and fe 0.25, so 0 to 0.25 and 0.5 to 1 are drawn.
      if (fe > 0.0f) triangle(k, 0.0f, fe);
      if (fs < 1.0f) triangle(k, fs, 1.0f);
    }
  }
}
