#pragma once
// The draw operations UI code calls: sprites, rectangles, lines, quads,
// slices, gauges and frames. Each takes its primitives from the 2-D ring,
// fills them in back-buffer pixels from arguments on the 1920x1080 virtual
// screen and adds them to a layer. One global object without data.
//
// Conventions: "scaled" is x W / 1920, y H / 1080 at the call; a sprite's
// texture rectangle comes from its row (texels over the row's texture
// size). Colours are four bytes R, G, B, A (null: opaque white); sprites take
// R, G, B through ApplyGammaToColor with the alpha argument as A, the other
// kinds all four bytes through it. Depths are the default unless given.
// Edge scale multiplies the texel widths of the fixed end parts of slices.
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"

class CRenderer2D {
 public:
  // ---- sprites (the returned sprite may still be changed until the flush)
  CSprite2D* DrawSprite(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom, u32 layer, u8 alpha,
                        const u8* colour, bool scale);
  CSprite2D* DrawSpriteInRect(const SUiSpriteRecord& sprite, const f32 rect[4], u32 layer, u8 alpha,
                              const u8* colour, bool scale);
  // Texels left, top, right, bottom of the sprite's texture.
  CSprite2D* DrawSpriteUV(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom, f32 texelLeft,
                          f32 texelTop, f32 texelRight, f32 texelBottom, u32 layer, u8 alpha, const u8* colour,
                          bool scale);
  // At the sprite's own size in back-buffer pixels; always scaled.
  CSprite2D* DrawSpriteNatural(const SUiSpriteRecord& sprite, f32 x, f32 y, u32 layer, u8 alpha, const u8* colour);
  // In the square of side `size` about the centre; R, G, B taken as they are.
  CSprite2D* DrawSpriteCentered(const SUiSpriteRecord& sprite, f32 x, f32 y, f32 size, u8 alpha, u32 layer,
                                const u8* rgb);

  // Fill a caller's primitive, adding it to no layer.
  void FillSpritePrimUV(CSprite2D* prim, const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                        const f32 texels[4], u8 alpha, const u8* colour, bool scale);
  void FillSpritePrim(CSprite2D* prim, const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                      u8 alpha, const u8* colour, bool scale);
  void FillSpritePrimNatural(CSprite2D* prim, const SUiSpriteRecord& sprite, f32 x, f32 y, u8 alpha,
                             const u8* colour);

  // ---- rectangles (untextured)
  CRect2D* FillRect(const f32 rect[4], const u8* colour, u32 layer, f32 depth, bool scale);
  CRect2D* FillRectXY(f32 left, f32 top, f32 right, f32 bottom, const u8* colour, u32 layer, bool scale);
  CRect2D* FillRectXYDepth(f32 left, f32 top, f32 right, f32 bottom, const u8* colour, u32 layer, f32 depth,
                           bool scale);
  // From point 1 (left, top) to point 2 (right, bottom); always scaled.
  CRect2D* FillRectPts(const f32 p1[2], const f32 p2[2], const u8* colour, u32 layer);

  // ---- lines (always scaled): `width` counts sixths of a virtual pixel. A
  // line from a point to itself has no direction and draws nothing (null).
  CLine2D* DrawLine(f32 x0, f32 y0, f32 x1, f32 y1, const u8* colour, u32 width, u32 layer);
  CLine2D* DrawLinePts(const f32 p0[2], const f32 p1[2], const u8* colour, u32 width, u32 layer);
  // colour0 at the start point's corners, colour1 at the end point's.
  CLine2D* DrawLineGradient(f32 x0, f32 y0, f32 x1, f32 y1, const u8* colour0, const u8* colour1, u32 width,
                            u32 layer);
  CLine2D* DrawLineGradientPts(const f32 p0[2], const f32 p1[2], const u8* colour0, const u8* colour1, u32 width,
                               u32 layer);

  // ---- quads (corners top-left, top-right, bottom-left, bottom-right; scaled)
  CQuad2D* DrawQuad(const SUiSpriteRecord& sprite, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                    const f32 p3[2], const u8* colour, u32 layer);
  CQuad2D* DrawQuadXY(const SUiSpriteRecord& sprite, const f32 corners[8], const u8* colour, u32 layer);
  // Texture corners in texture units, taken unchanged.
  CQuad2D* DrawQuadUV(const SUiSpriteRecord& sprite, const f32 p0[2], const f32 p1[2], const f32 p2[2],
                      const f32 p3[2], const f32 t0[2], const f32 t1[2], const f32 t2[2], const f32 t3[2],
                      const u8* colour, u32 layer);
  // Texel corners over the texture size.
  CQuad2D* DrawQuadTexels(const SUiSpriteRecord& sprite, const f32 corners[8], const f32 texels[8],
                          const u8* colour, u32 layer);
  // The rect's corners with one colour each; the whole sprite.
  CShadedTexQuad2D* DrawShadedSprite(const SUiSpriteRecord& sprite, const f32 rect[4], const u8* const colours[4],
                                     u32 layer);
  CShadedTexQuad2D* DrawShadedQuad(const SUiSpriteRecord& sprite, const f32 corners[8], const f32 texels[8],
                                   const u8* const colours[4], u32 layer, bool scale);

  // ---- slices: each part one DrawSpriteUV; tx are texel x boundaries and
  // ty texel y boundaries of the sprite's texture.
  void DrawThreeSlice(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom, const f32 tx[4],
                      f32 tyTop, f32 tyBottom, u32 layer, u8 alpha, const u8* colour, f32 edgeScale, bool scale);
  // The sprite's row: left part `leftWidth` texels, right part from
  // `rightStart` texels. Nothing without a sprite.
  void DrawThreeSliceSprite(const SUiSpriteRecord* sprite, f32 left, f32 top, f32 right, f32 bottom, f32 leftWidth,
                            f32 rightStart, u32 layer, u8 alpha, const u8* colour, f32 edgeScale);
  void DrawThreeSliceV(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom, f32 txLeft,
                       f32 txRight, const f32 ty[4], u32 layer, u8 alpha, const u8* colour, f32 edgeScale);
  // Texel ranges (from, to) of the left, middle and right parts.
  void DrawThreeSliceParts(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                           const f32 parts[6], f32 tyTop, f32 tyBottom, u32 layer, u8 alpha, const u8* colour,
                           f32 edgeScale);
  // Boundaries from the right: each part drawn flipped.
  void DrawThreeSliceMirrored(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                              const f32 tx[4], f32 tyTop, f32 tyBottom, u32 layer, u8 alpha, const u8* colour,
                              f32 edgeScale);
  // The right cap is the left cap flipped.
  void DrawThreeSliceSymmetric(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom,
                               const f32 tx[3], f32 tyTop, f32 tyBottom, u32 layer, u8 alpha, const u8* colour,
                               f32 edgeScale);
  // A bar filled from left to `fillEnd` of `fullWidth`.
  void DrawGauge(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 fillEnd, f32 bottom, const f32 tx[4],
                 f32 tyTop, f32 tyBottom, f32 fullWidth, u32 layer, u8 alpha, const u8* colour, f32 edgeScale);
  // Nine parts column by column (left column top to bottom first).
  void DrawNineSlice(const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right, f32 bottom, const f32 tx[4],
                     const f32 ty[4], u32 layer, u8 alpha, const u8* colour, f32 edgeScale);
  // The same into nine caller primitives, queued by the caller
  // (AddSpriteNineToLayer).
  void FillNineSlicePrims(CSprite2D prims[9], const SUiSpriteRecord& sprite, f32 left, f32 top, f32 right,
                          f32 bottom, const f32 tx[4], const f32 ty[4], u8 alpha, const u8* colour, f32 edgeScale);
};

extern CRenderer2D g_Renderer2D;

// Sets the rect to (0, 0, width, height), the whole sprite and its texture.
void SetSprite(CSprite2D* prim, const SUiSpriteRecord& sprite);
// The record's texture size for texel forms: the texture's when the record
// has a texture set, else the record's own size (at least 1).
void GetSpriteTextureSize(const SUiSpriteRecord& sprite, f32* width, f32* height);
