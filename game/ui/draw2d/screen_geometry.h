#pragma once
// Screen geometry shared by the UI, the HUD and the battle overlays: the
// 1920x1080 virtual screen to back-buffer pixels, rectangles and quads,
// rotation and scaling about a centre or a pivot, time ramps, interpolation
// of a rotated sprite's transform, and the sprite batch component.
//
// A rect is four f32 (left, top, right, bottom); a quad four points (eight
// f32) top-left, top-right, bottom-left, bottom-right. W and H (the
// back-buffer size) are read at each call unless given. Each operation writes its output
// and returns it.
#include "game/ui/draw2d/draw2d.h"

struct SUiSpriteRecord;

constexpr f32 kVirtualWidth = 1920.0f;
constexpr f32 kVirtualHeight = 1080.0f;

// x W / 1920, y H / 1080.
f32 ScaleX(f32 x);
f32 ScaleY(f32 y);
f32* ScaleRectToScreen(f32 out[4], const f32 rect[4]);
// W and H read once, for a draw that scales many rects at one size.
struct SScreenSize {
  f32 width, height;
};
[[nodiscard]] SScreenSize CurrentScreenSize();
f32* ScaleRectToScreen(f32 out[4], const f32 rect[4], const SScreenSize& screen);
f32* ScaleQuadToScreen(f32 out[8], const f32 quad[8]);
f32* ScalePointToScreen(f32 out[2], const f32 point[2]);

f32* RectToQuad(f32 out[8], const f32 rect[4]);
f32* QuadFromEdges(f32 out[8], f32 left, f32 top, f32 right, f32 bottom);
f32* QuadFromXYWH(f32 out[8], f32 x, f32 y, f32 w, f32 h);
// The first corner's x, y and the last corner's x, y.
f32* QuadToRect(f32 out[4], const f32 quad[8]);
f32* TranslateQuad(f32 out[8], const f32 quad[8], f32 dx, f32 dy);
// The rect's corners turned by `angle` radians about its centre.
f32* RotateRect(const f32 rect[4], f32 angle, f32 out[8]);
// About the pivot, or the midpoint of the first and last corner when null.
f32* RotateQuad(f32 out[8], const f32 quad[8], f32 angle, const f32* pivot);
f32* ScaleQuad(f32 out[8], const f32 quad[8], f32 sx, f32 sy, const f32* pivot);
f32* ScaleRectAboutCenter(f32 out[4], const f32 rect[4], f32 f);
// f = (1 - t) a + t b.
f32* ScaleRectAboutCenterLerp(f32 out[4], const f32 rect[4], f32 a, f32 b, f32 t);
f32* RectAroundPointLerp(f32 out[4], f32 cx, f32 cy, f32 halfWidth, f32 halfHeight, f32 a, f32 b, f32 t);
f32* RectAroundPointRamp(f32 out[4], f32 cx, f32 cy, f32 halfWidth, f32 halfHeight, f32 a, f32 b, f32 t0, f32 t,
                         f32 start, f32 length);
f32* RectAroundPointRampXY(f32 out[4], f32 cx, f32 cy, f32 halfWidth, f32 halfHeight, f32 ax, f32 bx, f32 ay,
                           f32 by, f32 t0, f32 t, f32 start, f32 length);

// With d = t - t0: 0 while d <= start, (d - start) / length during the
// ramp, 1 after it. A length below 1.1920929e-5 is taken as t.
f32 GetRampProgress(f32 t0, f32 t, f32 start, f32 length);
u8* RampLerpByte(u8* out, u8 a, u8 b, f32 t0, f32 t, f32 start, f32 length);
// a to b over t 0-0.5, back to a over 0.5-1; truncated.
i16* PingPongLerp(i16* out, f32 t, i16 a, i16 b);
void LerpSpriteOffset(CRotatedSprite2D* sprite, f32 t, f32 ax, f32 ay, f32 bx, f32 by);
void LerpSpriteScale(CRotatedSprite2D* sprite, f32 t, f32 a, f32 b);
void LerpSpriteAngle(CRotatedSprite2D* sprite, f32 t, f32 a, f32 b);
void LerpSpriteAlpha(CRotatedSprite2D* sprite, f32 t, u8 a, u8 b);

// A sprite growing about (cx, cy) and fading in (before the switch time) or
// out, each by its ramp; drawn scaled with DrawSpriteInRect.
struct S_RAMP_SPRITE {
  f32 t0, t, switchTime;
  f32 cx, cy, halfWidth, halfHeight;
  f32 scaleFrom, scaleTo;
  f32 alphaInFrom, alphaInTo, alphaOutFrom, alphaOutTo;
  f32 scaleStart, scaleLength, inStart, inLength, outStart, outLength;
};
CSprite2D* DrawRampSprite(const SUiSpriteRecord& sprite, const S_RAMP_SPRITE& ramp, u32 layer, const u8* colour);

// Six sprites and two words (0 and 1); drawn and destroyed by its users.
class CSpriteBatch {
 public:
  CSpriteBatch() = default;
  virtual ~CSpriteBatch() = default;

  CSprite2D first[3];
  u32 wordA = 0;
  u32 wordB = 1;
  CSprite2D second[3];
};
