/*
 * Converts virtual-screen coordinates to back-buffer pixels, builds and transforms rectangles and
 * quads, and turns times into progress for moving sprites. Rectangles are left, top, right,
 * bottom; quads are x, y pairs ordered top left, top right, bottom left, bottom right, and the
 * conversions between them rely on that order. Functions with an out array return it, so calls can
 * be nested. The ramps take their progress from GetRampProgress and blend with Lerp, which does
 * not clamp.
 */
#include "game/ui/draw2d/screen_geometry.h"

#include "engine/core/maths.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"

namespace {
// A ramp shorter than this counts as having no length.
constexpr f32 kNoLength = 1.1920929e-5f;
f32 Lerp(f32 a, f32 b, f32 t) { return (1.0f - t) * a + t * b; }
}  // namespace

f32 ScaleX(f32 x) { return x * static_cast<f32>(UiResolutionWidth()) / kVirtualWidth; }
f32 ScaleY(f32 y) { return y * static_cast<f32>(UiRenderHeight()) / kVirtualHeight; }

SScreenSize CurrentScreenSize() {
  return {static_cast<f32>(UiResolutionWidth()), static_cast<f32>(UiRenderHeight())};
}

f32* ScaleRectToScreen(f32 out[4], const f32 rect[4]) { return ScaleRectToScreen(out, rect, CurrentScreenSize()); }

// Taking the size as an argument lets a caller read it once and use it for many rectangles.
f32* ScaleRectToScreen(f32 out[4], const f32 rect[4], const SScreenSize& screen) {
  out[0] = rect[0] * screen.width / kVirtualWidth;
  out[1] = rect[1] * screen.height / kVirtualHeight;
  out[2] = rect[2] * screen.width / kVirtualWidth;
  out[3] = rect[3] * screen.height / kVirtualHeight;
  return out;
}

f32* ScaleQuadToScreen(f32 out[8], const f32 quad[8]) {
  const f32 width = static_cast<f32>(UiResolutionWidth()), height = static_cast<f32>(UiRenderHeight());
  // Each value depends only on the one at its own index, so out may be the same array as quad.
  for (u32 i = 0; i < 4; ++i) {
    out[2 * i] = quad[2 * i] * width / kVirtualWidth;
    out[2 * i + 1] = quad[2 * i + 1] * height / kVirtualHeight;
  }
  return out;
}

f32* ScalePointToScreen(f32 out[2], const f32 point[2]) {
  out[0] = ScaleX(point[0]);
  out[1] = ScaleY(point[1]);
  return out;
}

f32* QuadFromEdges(f32 out[8], f32 left, f32 top, f32 right, f32 bottom) {
  const f32 q[8] = {left, top, right, top, left, bottom, right, bottom};
  for (u32 i = 0; i < 8; ++i) out[i] = q[i];
  return out;
}

f32* RectToQuad(f32 out[8], const f32 rect[4]) { return QuadFromEdges(out, rect[0], rect[1], rect[2], rect[3]); }
f32* QuadFromXYWH(f32 out[8], f32 x, f32 y, f32 w, f32 h) { return QuadFromEdges(out, x, y, x + w, y + h); }

// Takes corners 0 and 3 only, so the result matches the quad just while its edges are upright; a
// rotated quad loses its shape.
f32* QuadToRect(f32 out[4], const f32 quad[8]) {
  out[0] = quad[0];
  out[1] = quad[1];
  out[2] = quad[6];
  out[3] = quad[7];
  return out;
}

f32* TranslateQuad(f32 out[8], const f32 quad[8], f32 dx, f32 dy) {
  for (u32 i = 0; i < 4; ++i) {
    out[2 * i] = quad[2 * i] + dx;
    out[2 * i + 1] = quad[2 * i + 1] + dy;
  }
  return out;
}

f32* RotateRect(const f32 rect[4], f32 angle, f32 out[8]) {
  RotateCorners2D(rect, angle, out);
  return out;
}

namespace {
// Without a pivot, the midpoint of corners 0 and 3 is used, which is also the centre of a rotated
// rectangle. It is worked out before the callers write any output.
void Pivot(const f32 quad[8], const f32* pivot, f32* px, f32* py) {
  *px = pivot ? pivot[0] : (quad[0] + quad[6]) * 0.5f;
  *py = pivot ? pivot[1] : (quad[1] + quad[7]) * 0.5f;
}
}  // namespace

f32* RotateQuad(f32 out[8], const f32 quad[8], f32 angle, const f32* pivot) {
  f32 px, py, s, c;
  Pivot(quad, pivot, &px, &py);
  SinCos(angle, &s, &c);
  for (u32 i = 0; i < 4; ++i) {
    // Both offsets are taken before either output is written, so a quad can be rotated in place.
    // As y grows downwards, a positive angle turns clockwise on the screen: at 90 degrees the
    // offset (10, 0) becomes (0, 10).
    const f32 dx = quad[2 * i] - px, dy = quad[2 * i + 1] - py;
    out[2 * i] = px + dx * c - dy * s;
    out[2 * i + 1] = py + dx * s + dy * c;
  }
  return out;
}

f32* ScaleQuad(f32 out[8], const f32 quad[8], f32 sx, f32 sy, const f32* pivot) {
  f32 px, py;
  Pivot(quad, pivot, &px, &py);
  for (u32 i = 0; i < 4; ++i) {
    // The pivot itself does not move, a factor of 1 changes nothing, and a negative one mirrors
    // the quad about the pivot.
    out[2 * i] = px + (quad[2 * i] - px) * sx;
    out[2 * i + 1] = py + (quad[2 * i + 1] - py) * sy;
  }
  return out;
}

// The centre and half sizes are complete before out is written, so out may be rect. For {0, 0, 40,
// 20} and f = 0.5 the centre is (20, 10), the half sizes are 10 and 5, and the result is {10, 5,
// 30, 15}.
f32* ScaleRectAboutCenter(f32 out[4], const f32 rect[4], f32 f) {
  const f32 cx = (rect[0] + rect[2]) * 0.5f, cy = (rect[1] + rect[3]) * 0.5f;
  const f32 hw = (rect[2] - rect[0]) * 0.5f * f, hh = (rect[3] - rect[1]) * 0.5f * f;
  out[0] = cx - hw;
  out[1] = cy - hh;
  out[2] = cx + hw;
  out[3] = cy + hh;
  return out;
}

f32* ScaleRectAboutCenterLerp(f32 out[4], const f32 rect[4], f32 a, f32 b, f32 t) {
  return ScaleRectAboutCenter(out, rect, Lerp(a, b, t));
}

// The factor applies to half sizes: a halfWidth of 50 at factor 0.5 gives a rectangle 50 wide in
// all.
f32* RectAroundPointLerp(f32 out[4], f32 cx, f32 cy, f32 halfWidth, f32 halfHeight, f32 a, f32 b, f32 t) {
  const f32 f = Lerp(a, b, t);
  out[0] = cx - halfWidth * f;
  out[1] = cy - halfHeight * f;
  out[2] = cx + halfWidth * f;
  out[3] = cy + halfHeight * f;
  return out;
}

f32* RectAroundPointRamp(f32 out[4], f32 cx, f32 cy, f32 halfWidth, f32 halfHeight, f32 a, f32 b, f32 t0, f32 t,
                         f32 start, f32 length) {
  return RectAroundPointLerp(out, cx, cy, halfWidth, halfHeight, a, b, GetRampProgress(t0, t, start, length));
}

f32* RectAroundPointRampXY(f32 out[4], f32 cx, f32 cy, f32 halfWidth, f32 halfHeight, f32 ax, f32 bx, f32 ay,
                           f32 by, f32 t0, f32 t, f32 start, f32 length) {
  // One progress drives both axes, so they start and end together even when their factor ranges
  // differ.
  const f32 p = GetRampProgress(t0, t, start, length);
  const f32 hw = halfWidth * Lerp(ax, bx, p), hh = halfHeight * Lerp(ay, by, p);
  out[0] = cx - hw;
  out[1] = cy - hh;
  out[2] = cx + hw;
  out[3] = cy + hh;
  return out;
}

// Start and length count from t0. The result is 0 up to the start, rises evenly over the length
// and stays 1 afterwards.
f32 GetRampProgress(f32 t0, f32 t, f32 start, f32 length) {
  const f32 d = t - t0;
  if (length < kNoLength) length = t;
  if (start >= d) return 0.0f;
  if (start + length > d) return (d - start) / length;
  return 1.0f;
}

// Progress stays within 0 to 1, so the blend lies between a and b and fits a byte; its fraction is
// cut off.
u8* RampLerpByte(u8* out, u8 a, u8 b, f32 t0, f32 t, f32 start, f32 length) {
  *out = static_cast<u8>(Lerp(a, b, GetRampProgress(t0, t, start, length)));
  return out;
}

// Goes from a to b in the first half and back in the second; both branches meet at b when t is
// 0.5. At 0.75, k is 0.5 and the value is midway again. t is not clamped.
i16* PingPongLerp(i16* out, f32 t, i16 a, i16 b) {
  if (t < 0.5f) {
    *out = static_cast<i16>(Lerp(a, b, 2.0f * t));
  } else {
    const f32 k = (t - 0.5f) * 2.0f;
    *out = static_cast<i16>((1.0f - k) * b + k * a);
  }
  return out;
}

void LerpSpriteOffset(CRotatedSprite2D* sprite, f32 t, f32 ax, f32 ay, f32 bx, f32 by) {
  // Offsets are whole pixels and the cast cuts towards zero, so 2.5 becomes 2 and -2.5 becomes -2.
  sprite->offsetX = static_cast<i16>(Lerp(ax, bx, t));
  sprite->offsetY = static_cast<i16>(Lerp(ay, by, t));
}

void LerpSpriteScale(CRotatedSprite2D* sprite, f32 t, f32 a, f32 b) { sprite->scaleX = sprite->scaleY = Lerp(a, b, t); }
void LerpSpriteAngle(CRotatedSprite2D* sprite, f32 t, f32 a, f32 b) { sprite->angle = Lerp(a, b, t); }

// Replaces only the top byte and keeps the sprite's colour. t has to stay within 0 to 1, because a
// blend outside the byte range has no defined conversion.
void LerpSpriteAlpha(CRotatedSprite2D* sprite, f32 t, u8 a, u8 b) {
  const u32 alpha = static_cast<u8>(Lerp(a, b, t));
  sprite->drawColour = (sprite->drawColour & 0x00FFFFFF) | alpha << 24;
}

CSprite2D* DrawRampSprite(const SUiSpriteRecord& sprite, const S_RAMP_SPRITE& r, u32 layer, const u8* colour) {
  const f32 scale = Lerp(r.scaleFrom, r.scaleTo, GetRampProgress(r.t0, r.t, r.scaleStart, r.scaleLength));
  const f32 rect[4] = {r.cx - r.halfWidth * scale, r.cy - r.halfHeight * scale, r.cx + r.halfWidth * scale,
                       r.cy + r.halfHeight * scale};
  // The choice compares two fields of r and not the current time r.t, so it changes only when the
  // caller changes one of them. When they are equal, the out ramp is used.
  const f32 alpha = r.outStart > r.switchTime
                        ? Lerp(r.alphaInFrom, r.alphaInTo, GetRampProgress(r.t0, r.t, r.inStart, r.inLength))
                        : Lerp(r.alphaOutFrom, r.alphaOutTo, GetRampProgress(r.t0, r.t, r.outStart, r.outLength));
  return g_Renderer2D.DrawSpriteInRect(sprite, rect, layer, static_cast<u8>(alpha), colour, true);
}
