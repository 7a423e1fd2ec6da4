/*
 * Turns requests for sprites, rectangles, lines and quads into primitives queued on 2-D layers. A
 * draw call takes a primitive, fills it, and only then adds it to its layer. The renderer's sprite
 * calls all end in FillFromRow, rectangles in FillRect, lines in DrawLineGradient, and quads in
 * NewQuad or NewShadedQuad. Slices and gauges mostly work out boundaries and leave the drawing to
 * DrawSpriteUV. Virtual coordinates must be scaled exactly once on the way down, so check which
 * helper does it before adding a call. No state is kept here between calls.
 */
#include "game/ui/draw2d/renderer2d.h"

#include <bit>
#include <cmath>

#include "engine/gfx/texture.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/ui_services.h"

CRenderer2D g_Renderer2D;

namespace {

constexpr u8 kWhite[4] = {255, 255, 255, 255};
// Smallest part width DrawGauge will draw, compared in virtual units before scaling.
constexpr f32 kNoExtent = 1.1920929e-5f;

// Packs the first byte lowest: {1, 2, 3, 4} gives 0x04030201. The bytes are widened to u32 before
// the shift, so a high fourth byte never lands in the sign bit of an int.
u32 Word(const u8 c[4]) { return u32{c[0]} | u32{c[1]} << 8 | u32{c[2]} << 16 | u32{c[3]} << 24; }

// Four bytes through the gamma table.
u32 ColourOf(const u8* colour) { return ApplyGammaToColor(Word(colour ? colour : kWhite)); }

// R, G, B through the gamma table, A from the alpha argument.
u32 SpriteColour(const u8* colour, u8 alpha) {
  // Only the first three bytes are read, so a fourth byte in the caller's colour has no effect on
  // a sprite; opacity comes from the alpha argument alone.
  const u8* c = colour ? colour : kWhite;
  const u8 rgba[4] = {c[0], c[1], c[2], alpha};
  return ApplyGammaToColor(Word(rgba));
}

// Texels are counted from the texture's origin, not from the sprite's row: texel 64 of a 256-wide
// texture gives 0.25. The divisor is the size stored in the row, which must not be zero. Swapped
// left and right texels stay swapped, which is how a part is drawn flipped.
void SetUV(const SUiSpriteRect& row, const f32 texels[4], f32 out[4]) {
  const f32 tw = row.texWidth, th = row.texHeight;
  out[0] = texels[0] / tw;
  out[1] = texels[1] / th;
  out[2] = texels[2] / tw;
  out[3] = texels[3] / th;
}

// Turns the row's position and size into edges: x 10 and w 20 give 10 and 30.
void WholeTexels(const SUiSpriteRect& row, f32 out[4]) {
  out[0] = row.x;
  out[1] = row.y;
  out[2] = static_cast<f32>(row.x + row.w);
  out[3] = static_cast<f32>(row.y + row.h);
}

// Expands the row's texture rectangle to four corners with RectToQuad. Screen corners paired with
// it must use the same corner order, or the picture comes out twisted.
void WholeQuadUV(const SUiSpriteRecord& sprite, f32 out[8]) {
  f32 uv[4];
  GetSpriteRectUV(GetSpriteRect(sprite), uv);
  RectToQuad(out, uv);
}

// Takes four x, y pairs. Unlike SetUV it divides by the size from GetSpriteTextureSize, not by the
// size in the sprite's row.
void TexelsToUV(const SUiSpriteRecord& sprite, const f32 texels[8], f32 out[8]) {
  f32 w, h;
  GetSpriteTextureSize(sprite, &w, &h);
  for (u32 i = 0; i < 4; ++i) {
    out[2 * i] = texels[2 * i] / w;
    out[2 * i + 1] = texels[2 * i + 1] / h;
  }
}

}  // namespace

// Both the texture set and the texture pointer must be present before the texture's size is used.
// Zero or negative sizes become 1 because TexelsToUV divides by the results.
void GetSpriteTextureSize(const SUiSpriteRecord& sprite, f32* width, f32* height) {
  f32 w = sprite.width, h = sprite.height;
  if (sprite.textureSet && sprite.texture) {
    w = sprite.texture->width;
    h = sprite.texture->height;
  }
  *width = w > 0 ? w : 1.0f;
  *height = h > 0 ? h : 1.0f;
}

// Works in unscaled units and assigns neither colour nor depth, so a caller that needs particular
// values sets them itself.
void SetSprite(CSprite2D* prim, const SUiSpriteRecord& sprite) {
  prim->SetRect(0, 0, sprite.width, sprite.height);
  GetSpriteRectUV(GetSpriteRect(sprite), prim->texRect);
  prim->SetTexture(sprite.texture);
}

// ---- sprites ---------------------------------------------------------------------------

namespace {
// The fill with the sprite's row already looked up.
void FillFromRow(CSprite2D* prim, const SUiSpriteRecord& sprite, const SUiSpriteRect& row, f32 left, f32 top,
                 f32 right, f32 bottom, const f32 texels[4], u8 alpha, const u8* colour, bool scale) {
  // On a 1280x720 back buffer both factors are 2/3, so left 300 and right 600 become 200 and 400.
  // The far edges are the scaled near edges plus the scaled size. Without scaling the arguments
  // are already back-buffer pixels.
  if (scale) {
    const f32 sx = static_cast<f32>(UiResolutionWidth()) / kVirtualWidth;
    const f32 sy = static_cast<f32>(UiRenderHeight()) / kVirtualHeight;
    const f32 l = left * sx, t = top * sy;
    prim->SetRect(l, t, l + (right - left) * sx, t + (bottom - top) * sy);
  } else {
    prim->SetRect(left, top, right, bottom);
  }
  // The constant holds the bit pattern of a float, so it is reinterpreted; a numeric conversion
  // would give a different depth.
  prim->depth = std::bit_cast<f32>(kDraw2DDefaultDepthBits);
  prim->colour = SpriteColour(colour, alpha);
  SetUV(row, texels, prim->texRect);
  prim->SetTexture(sprite.texture);
}
}  // namespace

// Overwrites the primitive's rect, depth, colour, texture rectangle and texture. A caller that
// wants its own depth or colour must set it after this call, not before.
void CRenderer2D::FillSpritePrimUV(CSprite2D* prim, const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right,
                                   f32 bottom, const f32 texels[4], u8 alpha, const u8* colour, bool scale) {
  FillFromRow(prim, sprite, GetSpriteRect(sprite), left, top, right, bottom, texels, alpha, colour, scale);
}

void CRenderer2D::FillSpritePrim(CSprite2D* prim, const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right,
                                 f32 bottom, u8 alpha, const u8* colour, bool scale) {
  // The row is looked up once and serves both the texel edges and the texture size they are
  // divided by.
  const SUiSpriteRect& row = GetSpriteRect(sprite);
  f32 texels[4];
  WholeTexels(row, texels);
  FillFromRow(prim, sprite, row, left, top, right, bottom, texels, alpha, colour, scale);
}

void CRenderer2D::FillSpritePrimNatural(CSprite2D* prim, const SUiSpriteRecord& sprite, f32 x, f32 y, u8 alpha,
                                        const u8* colour) {
  // Applies the inverse of the scaling in FillFromRow so that the two cancel for the size. With a
  // back buffer 1280 wide, a 64-wide sprite becomes 96 virtual units here and 64 pixels again
  // after scaling. The position is still scaled. Both places must use the same width and height
  // functions, or sprites lose their natural size.
  const f32 right = x + sprite.width * kVirtualWidth / static_cast<f32>(UiResolutionWidth());
  const f32 bottom = y + sprite.height * kVirtualHeight / static_cast<f32>(UiRenderHeight());
  FillSpritePrim(prim, sprite, x, y, right, bottom, alpha, colour, true);
}

// Building block of the slices and gauges. The texel edges may run backwards;
// DrawThreeSliceSymmetric uses that to flip its right cap.
CSprite2D* CRenderer2D::DrawSpriteUV(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                     f32 texelLeft, f32 texelTop, f32 texelRight, f32 texelBottom, u32 layer,
                                     u8 alpha, const u8* colour, bool scale) {
  CSprite2D* prim = Draw2DNew<CSprite2D>();
  const f32 texels[4] = {texelLeft, texelTop, texelRight, texelBottom};
  FillSpritePrimUV(prim, sprite, left, top, right, bottom, texels, alpha, colour, scale);
  Draw2DAddToLayer(prim, layer);
  return prim;
}

CSprite2D* CRenderer2D::DrawSprite(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                   u32 layer, u8 alpha, const u8* colour, bool scale) {
  CSprite2D* prim = Draw2DNew<CSprite2D>();
  FillSpritePrim(prim, sprite, left, top, right, bottom, alpha, colour, scale);
  Draw2DAddToLayer(prim, layer);
  return prim;
}

CSprite2D* CRenderer2D::DrawSpriteInRect(const SUiSpriteRecord& sprite, const f32 rect[4], u32 layer, u8 alpha,
                                         const u8* colour, bool scale) {
  return DrawSprite(sprite, rect[0], rect[1], rect[2], rect[3], layer, alpha, colour, scale);
}

CSprite2D* CRenderer2D::DrawSpriteNatural(const SUiSpriteRecord& sprite, f32 x, f32 y, u32 layer, u8 alpha,
                                          const u8* colour) {
  CSprite2D* prim = Draw2DNew<CSprite2D>();
  FillSpritePrimNatural(prim, sprite, x, y, alpha, colour);
  Draw2DAddToLayer(prim, layer);
  return prim;
}

// Alpha comes before layer here, the reverse of the other sprite calls. Both are integers, so
// swapped arguments would still compile.
CSprite2D* CRenderer2D::DrawSpriteCentered(const SUiSpriteRecord& sprite, f32 x, f32 y, f32 size, u8 alpha,
                                           u32 layer, const u8* rgb) {
  CSprite2D* prim = Draw2DNew<CSprite2D>();
  // Size 40 about x 100 covers 80 to 120 in virtual units. It is a square on screen only while the
  // horizontal and vertical scale factors are equal.
  const f32 h = size * 0.5f;
  FillSpritePrim(prim, sprite, x - h, y - h, x + h, y + h, alpha, nullptr, true);
  const u8* c = rgb ? rgb : kWhite;
  // Replaces the colour FillSpritePrim has just stored, which went through the gamma table. It has
  // to follow that call, and is why null is passed as the colour there.
  prim->colour = u32{c[0]} | u32{c[1]} << 8 | u32{c[2]} << 16 | u32{alpha} << 24;
  Draw2DAddToLayer(prim, layer);
  return prim;
}

// ---- rectangles ------------------------------------------------------------------------

CRect2D* CRenderer2D::FillRect(const f32 rect[4], const u8* colour, u32 layer, f32 depth, bool scale) {
  CRect2D* prim = Draw2DNew<CRect2D>();
  // The copy is what gets used when scaling is off; otherwise ScaleRectToScreen overwrites it from
  // the untouched argument.
  f32 r[4] = {rect[0], rect[1], rect[2], rect[3]};
  if (scale) ScaleRectToScreen(r, rect);
  prim->SetRect(r[0], r[1], r[2], r[3]);
  prim->colour = ColourOf(colour);
  prim->depth = depth;
  Draw2DAddToLayer(prim, layer);
  return prim;
}

CRect2D* CRenderer2D::FillRectXY(f32 left, f32 top, f32 right, f32 bottom, const u8* colour, u32 layer, bool scale) {
  // Hands over the same default depth that FillFromRow gives sprites.
  return FillRectXYDepth(left, top, right, bottom, colour, layer, std::bit_cast<f32>(kDraw2DDefaultDepthBits), scale);
}

CRect2D* CRenderer2D::FillRectXYDepth(f32 left, f32 top, f32 right, f32 bottom, const u8* colour, u32 layer,
                                      f32 depth, bool scale) {
  const f32 rect[4] = {left, top, right, bottom};
  return FillRect(rect, colour, layer, depth, scale);
}

CRect2D* CRenderer2D::FillRectPts(const f32 p1[2], const f32 p2[2], const u8* colour, u32 layer) {
  return FillRectXY(p1[0], p1[1], p2[0], p2[1], colour, layer, true);
}

// ---- lines ---------------------------------------------------------------------------------

CLine2D* CRenderer2D::DrawLineGradient(f32 x0, f32 y0, f32 x1, f32 y1, const u8* colour0, const u8* colour1,
                                       u32 width, u32 layer) {
  const f32 dx = x1 - x0, dy = y1 - y0;
  const f32 length = std::sqrt(dx * dx + dy * dy);
  // Written as a negated test so that a NaN length is refused too. It returns before a primitive
  // is taken, so a line without length uses none, but callers must be ready for null.
  if (!(length > 0.0f)) return nullptr;
  const f32 nx = dx / length, ny = dy / length;
  // Half the thickness in virtual pixels: width 12 gives 1, so the line is 2 thick.
  const f32 h = static_cast<f32>(width) / 6.0f * 0.5f;
  // (-ny, nx) is the unit vector across the line, and the corners lie half a thickness to either
  // side. From (0, 0) to (10, 0) with width 12 they are (0, 1), (10, 1), (0, -1) and (10, -1), in
  // the order start, end, start, end.
  const f32 corners[8] = {x0 - h * ny, y0 + h * nx, x1 - h * ny, y1 + h * nx,
                          x0 + h * ny, y0 - h * nx, x1 + h * ny, y1 - h * nx};
  CLine2D* prim = Draw2DNew<CLine2D>();
  // Scaling comes after the sideways offset, so the thickness scales with the screen as well.
  ScaleQuadToScreen(prim->corners, corners);
  const u32 start = ColourOf(colour0), end = ColourOf(colour1);
  // Even corners belong to the start point and odd ones to the end point, matching the order built
  // above.
  prim->colours[0] = prim->colours[2] = start;
  prim->colours[1] = prim->colours[3] = end;
  Draw2DAddToLayer(prim, layer);
  return prim;
}

CLine2D* CRenderer2D::DrawLine(f32 x0, f32 y0, f32 x1, f32 y1, const u8* colour, u32 width, u32 layer) {
  return DrawLineGradient(x0, y0, x1, y1, colour, colour, width, layer);
}

CLine2D* CRenderer2D::DrawLinePts(const f32 p0[2], const f32 p1[2], const u8* colour, u32 width, u32 layer) {
  return DrawLine(p0[0], p0[1], p1[0], p1[1], colour, width, layer);
}

CLine2D* CRenderer2D::DrawLineGradientPts(const f32 p0[2], const f32 p1[2], const u8* colour0, const u8* colour1,
                                          u32 width, u32 layer) {
  return DrawLineGradient(p0[0], p0[1], p1[0], p1[1], colour0, colour1, width, layer);
}

// ---- quads -----------------------------------------------------------------------------------

namespace {
// Expects corners in virtual units and scales them here, so callers must not scale first. The
// texture corners are already in texture units and must follow the same corner order.
CQuad2D* NewQuad(const SUiSpriteRecord& sprite, const f32 corners[8], const f32 uv[8], const u8* colour, u32 layer) {
  CQuad2D* prim = Draw2DNew<CQuad2D>();
  ScaleQuadToScreen(prim->corners, corners);
  for (u32 i = 0; i < 8; ++i) prim->texCorners[i] = uv[i];
  prim->colour = ColourOf(colour);
  prim->texture = sprite.texture;
  Draw2DAddToLayer(prim, layer);
  return prim;
}

// Unlike NewQuad this copies the corners unchanged, so the caller must already have brought them
// to back-buffer pixels.
CShadedTexQuad2D* NewShadedQuad(const SUiSpriteRecord& sprite, const f32 corners[8], const f32 uv[8],
                                const u8* const colours[4], u32 layer) {
  CShadedTexQuad2D* prim = Draw2DNew<CShadedTexQuad2D>();
  for (u32 i = 0; i < 8; ++i) {
    prim->corners[i] = corners[i];
    prim->texCorners[i] = uv[i];
  }
  // A null array makes all four corners white; a null entry makes just that corner white.
  for (u32 i = 0; i < 4; ++i) prim->colours[i] = ColourOf(colours ? colours[i] : nullptr);
  prim->texture = sprite.texture;
  Draw2DAddToLayer(prim, layer);
  return prim;
}
}  // namespace

CQuad2D* CRenderer2D::DrawQuad(const SUiSpriteRecord& sprite, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                               const f32 p3[2], const u8* colour, u32 layer) {
  const f32 corners[8] = {p0[0], p0[1], p1[0], p1[1], p2[0], p2[1], p3[0], p3[1]};
  return DrawQuadXY(sprite, corners, colour, layer);
}

CQuad2D* CRenderer2D::DrawQuadXY(const SUiSpriteRecord& sprite, const f32 corners[8], const u8* colour, u32 layer) {
  f32 uv[8];
  WholeQuadUV(sprite, uv);
  return NewQuad(sprite, corners, uv, colour, layer);
}

// The sprite supplies only its texture here; neither its row nor its size affects the result.
CQuad2D* CRenderer2D::DrawQuadUV(const SUiSpriteRecord& sprite, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                                 const f32 p3[2], const f32 t0[2], const f32 t1[2], const f32 t2[2], const f32 t3[2],
                                 const u8* colour, u32 layer) {
  const f32 corners[8] = {p0[0], p0[1], p1[0], p1[1], p2[0], p2[1], p3[0], p3[1]};
  const f32 uv[8] = {t0[0], t0[1], t1[0], t1[1], t2[0], t2[1], t3[0], t3[1]};
  return NewQuad(sprite, corners, uv, colour, layer);
}

CQuad2D* CRenderer2D::DrawQuadTexels(const SUiSpriteRecord& sprite, const f32 corners[8], const f32 texels[8],
                                     const u8* colour, u32 layer) {
  f32 uv[8];
  TexelsToUV(sprite, texels, uv);
  return NewQuad(sprite, corners, uv, colour, layer);
}

CShadedTexQuad2D* CRenderer2D::DrawShadedSprite(const SUiSpriteRecord& sprite, const f32 rect[4],
                                                const u8* const colours[4], u32 layer) {
  f32 scaled[4], corners[8], uv[8];
  // Screen and texture corners both come from RectToQuad, so they pair up, and the four colours
  // follow that same order.
  RectToQuad(corners, ScaleRectToScreen(scaled, rect));
  WholeQuadUV(sprite, uv);
  return NewShadedQuad(sprite, corners, uv, colours, layer);
}

CShadedTexQuad2D* CRenderer2D::DrawShadedQuad(const SUiSpriteRecord& sprite, const f32 corners[8],
                                              const f32 texels[8], const u8* const colours[4], u32 layer,
                                              bool scale) {
  f32 c[8], uv[8];
  // NewShadedQuad does no scaling, so the choice has to be made here, and both branches must fill
  // all eight values.
  if (scale)
    ScaleQuadToScreen(c, corners);
  else
    for (u32 i = 0; i < 8; ++i) c[i] = corners[i];
  TexelsToUV(sprite, texels, uv);
  return NewShadedQuad(sprite, c, uv, colours, layer);
}

// ---- slices ------------------------------------------------------------------------------------

void CRenderer2D::DrawThreeSlice(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                 const f32 tx[4], f32 tyTop, f32 tyBottom, u32 layer, u8 alpha, const u8* colour,
                                 f32 edgeScale, bool scale) {
  // The caps keep their texel width times the edge scale and the middle stretches over the rest.
  // Left 100, right 400, tx {0, 16, 48, 64} and edge scale 0.5 give 100, 108, 392, 400. The width
  // must hold both caps, or the second boundary passes the third.
  const f32 p[4] = {left, left + (tx[1] - tx[0]) * edgeScale, right - (tx[3] - tx[2]) * edgeScale, right};
  for (u32 i = 0; i < 3; ++i)
    DrawSpriteUV(sprite, p[i], top, p[i + 1], bottom, tx[i], tyTop, tx[i + 1], tyBottom, layer, alpha, colour, scale);
}

void CRenderer2D::DrawThreeSliceSprite(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom,
                                       f32 leftWidth, f32 rightStart, u32 layer, u8 alpha, const u8* colour,
                                       f32 edgeScale) {
  if (!sprite) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  const f32 x = row.x;
  // Both cap arguments count from the row's left edge. A row at x 32 with width 64, leftWidth 16
  // and rightStart 48 gives {32, 48, 80, 96}, so the right cap is 16 texels wide.
  const f32 tx[4] = {x, x + leftWidth, x + rightStart, x + row.w};
  DrawThreeSlice(*sprite, left, top, right, bottom, tx, row.y, static_cast<f32>(row.y + row.h), layer, alpha, colour,
                 edgeScale, true);
}

void CRenderer2D::DrawThreeSliceV(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                  f32 txLeft, f32 txRight, const f32 ty[4], u32 layer, u8 alpha, const u8* colour,
                                  f32 edgeScale) {
  // The horizontal slice turned on its side: the caps are at the top and bottom, and the three
  // parts share one texel x range.
  const f32 p[4] = {top, top + (ty[1] - ty[0]) * edgeScale, bottom - (ty[3] - ty[2]) * edgeScale, bottom};
  for (u32 i = 0; i < 3; ++i)
    DrawSpriteUV(sprite, left, p[i], right, p[i + 1], txLeft, ty[i], txRight, ty[i + 1], layer, alpha, colour, true);
}

void CRenderer2D::DrawThreeSliceParts(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                      const f32 parts[6], f32 tyTop, f32 tyBottom, u32 layer, u8 alpha,
                                      const u8* colour, f32 edgeScale) {
  // The three texel ranges need not touch or be in order in the texture. Only the first and last
  // set the cap widths; the middle range is stretched over what is left.
  const f32 p[4] = {left, left + (parts[1] - parts[0]) * edgeScale, right - (parts[5] - parts[4]) * edgeScale,
                    right};
  for (u32 i = 0; i < 3; ++i)
    DrawSpriteUV(sprite, p[i], top, p[i + 1], bottom, parts[2 * i], tyTop, parts[2 * i + 1], tyBottom, layer, alpha,
                 colour, true);
}

void CRenderer2D::DrawThreeSliceMirrored(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                         const f32 tx[4], f32 tyTop, f32 tyBottom, u32 layer, u8 alpha,
                                         const u8* colour, f32 edgeScale) {
  // The positions run from right to left while the texels run forwards, so the parts have their x
  // edges reversed. For 0 to 100 with tx {0, 10, 20, 30} and edge scale 1 they are 100, 90, 10, 0,
  // and the texture's left cap ends up at the right edge.
  const f32 p[4] = {right, right - (tx[1] - tx[0]) * edgeScale, left + (tx[3] - tx[2]) * edgeScale, left};
  for (u32 i = 0; i < 3; ++i)
    DrawSpriteUV(sprite, p[i], top, p[i + 1], bottom, tx[i], tyTop, tx[i + 1], tyBottom, layer, alpha, colour, true);
}

void CRenderer2D::DrawThreeSliceSymmetric(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                          const f32 tx[3], f32 tyTop, f32 tyBottom, u32 layer, u8 alpha,
                                          const u8* colour, f32 edgeScale) {
  const f32 cap = (tx[1] - tx[0]) * edgeScale;
  DrawSpriteUV(sprite, left, top, left + cap, bottom, tx[0], tyTop, tx[1], tyBottom, layer, alpha, colour, true);
  DrawSpriteUV(sprite, left + cap, top, right - cap, bottom, tx[1], tyTop, tx[2], tyBottom, layer, alpha, colour,
               true);
  // The flip comes from swapping the texels, from tx[1] back to tx[0], while the screen edges stay
  // in order.
  DrawSpriteUV(sprite, right - cap, top, right, bottom, tx[1], tyTop, tx[0], tyBottom, layer, alpha, colour, true);
}

void CRenderer2D::DrawGauge(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 fillEnd, f32 bottom,
                            const f32 tx[4], f32 tyTop, f32 tyBottom, f32 fullWidth, u32 layer, u8 alpha,
                            const u8* colour, f32 edgeScale) {
  // Three cases follow: the fill ends within the left cap, within the middle, or beyond it. The
  // worked numbers below take left 0, fullWidth 200, both caps 16 texels and edge scale 1.
  const f32 filled = fillEnd - left;
  const f32 leftCap = tx[1] - tx[0], rightCap = tx[3] - tx[2];
  const f32 cap = leftCap * edgeScale;
  auto part = [&](f32 x0, f32 x1, f32 t0, f32 t1) {
    // Also drops parts of negative width, so a gauge with a zero or negative fill draws nothing.
    if (x1 - x0 < kNoExtent) return;
    DrawSpriteUV(sprite, x0, top, x1, bottom, t0, tyTop, t1, tyBottom, layer, alpha, colour, true);
  };
  // The left cap is cut off, not squeezed: a fill of 10 shows its first 10 texels.
  if (cap >= filled) return part(left, fillEnd, tx[0], tx[0] + filled);
  part(left, left + cap, tx[0], tx[1]);
  // The middle has room for 168, so a fill of 100 needs 84 of it and ends here. The whole middle
  // texel range is fitted into those 84 units rather than cropped.
  if (fullWidth - (rightCap + leftCap) >= filled - cap) return part(left + cap, fillEnd, tx[1], tx[2]);
  const f32 split = fillEnd - rightCap * edgeScale;
  part(left + cap, split, tx[1], tx[2]);
  // A fill of 190 puts the split at 174, and the last part shows 6 texels from tx[2]. At a full
  // 200 the range reaches tx[3] and the whole right cap shows.
  part(split, fillEnd, tx[2], tx[2] + filled - (fullWidth - leftCap));
}

namespace {
// Boundaries of a nine-slice: x and y of the three columns and rows.
void NineBounds(f32 left, f32 top, f32 right, f32 bottom, const f32 tx[4], const f32 ty[4], f32 edgeScale, f32 px[4],
                f32 py[4]) {
  px[0] = left;
  // One edge scale serves both axes, so corners keep their proportions while edges and centre
  // stretch. As in the three-slice, the rectangle must be large enough for the fixed parts in both
  // directions.
  px[1] = left + (tx[1] - tx[0]) * edgeScale;
  px[2] = right - (tx[3] - tx[2]) * edgeScale;
  px[3] = right;
  py[0] = top;
  py[1] = top + (ty[1] - ty[0]) * edgeScale;
  py[2] = bottom - (ty[3] - ty[2]) * edgeScale;
  py[3] = bottom;
}
}  // namespace

void CRenderer2D::DrawNineSlice(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                                const f32 tx[4], const f32 ty[4], u32 layer, u8 alpha, const u8* colour,
                                f32 edgeScale) {
  f32 px[4], py[4];
  NineBounds(left, top, right, bottom, tx, ty, edgeScale, px, py);
  for (u32 c = 0; c < 3; ++c)
    for (u32 r = 0; r < 3; ++r)
      DrawSpriteUV(sprite, px[c], py[r], px[c + 1], py[r + 1], tx[c], ty[r], tx[c + 1], ty[r + 1], layer, alpha,
                   colour, true);
}

// The caller provides and keeps all nine primitives; their colour, depth and texture are
// overwritten here.
void CRenderer2D::FillNineSlicePrims(CSprite2D prims[9], const SUiSpriteRecord& sprite, f32 left, f32 top,
                                     f32 right, f32 bottom, const f32 tx[4], const f32 ty[4], u8 alpha,
                                     const u8* colour, f32 edgeScale) {
  f32 px[4], py[4];
  NineBounds(left, top, right, bottom, tx, ty, edgeScale, px, py);
  for (u32 c = 0; c < 3; ++c)
    for (u32 r = 0; r < 3; ++r) {
      const f32 texels[4] = {tx[c], ty[r], tx[c + 1], ty[r + 1]};
      // Indexed column first, in DrawNineSlice's order: prims[1] is the left column's middle part
      // and prims[3] the middle column's top. Code that changes a single part afterwards depends
      // on this layout.
      FillSpritePrimUV(&prims[3 * c + r], sprite, px[c], py[r], px[c + 1], py[r + 1], texels, alpha, colour, true);
    }
}
