/*
 * Keeps a list's current item inside a window of visible rows and draws that window as a bar.
 * Setting a range starts at item 0 and opens the bar, or hides it when every item fits. The calls
 * that move the item or the window end in Settle, which makes the two agree again. Drawing then
 * needs just firstVisible, visibleCount and count to place the thumb.
 */
#include "game/ui/menu/menu_scroll_bar.h"

#include <algorithm>

#include "game/ui/draw2d/renderer2d.h"

// Moves the window no further than needed. With 5 rows showing 0 to 4, position 7 gives the window
// 3 to 7; going back to position 1 then gives 1 to 5.
void CMenuScrollBar::Settle() {
  const i32 p = position;
  if (p > lastVisible) {
    lastVisible = p;
    firstVisible = std::max(p - visibleCount + 1, 0);
  }
  if (p < firstVisible) {
    firstVisible = p;
    lastVisible = p + visibleCount - 1;
  }
}

void CMenuScrollBar::SetGeometry(const f32 o[2], const f32 s[2], i32 n, i32 visible, u32 wrapAround, u32 kind) {
  origin[0] = o[0];
  origin[1] = o[1];
  size[0] = s[0];
  size[1] = s[1];
  centre[0] = o[0] + s[0] * 0.5f;
  centre[1] = o[1] + s[1] * 0.5f;
  // The counts and wrap are stored before the early return because stepping uses them even while
  // the bar is hidden.
  visibleCount = visible;
  count = n;
  wrap = wrapAround;
  firstVisible = 0;
  if (visible >= n) return CMenuObject::Hide();
  position = 0;
  lastVisible = visible - 1;
  style = kind;
  Settle();
  CMenuObject::Open();
}

void CMenuScrollBar::SetRange(i32 n, i32 visible, u32 wrapAround, u32 kind) {
  visibleCount = visible;
  count = n;
  if (visible >= n) return CMenuObject::Hide();
  wrap = wrapAround;
  lastVisible = visible - 1;
  style = kind;
  position = 0;
  firstVisible = 0;
  Settle();
  CMenuObject::Open();
}

void CMenuScrollBar::StepForward() {
  ++position;
  // With 10 items, a step from 9 goes to 0 when wrapping, and Settle brings the window back to the
  // top; without wrap it stays at 9.
  if (position >= count) position = wrap ? 0 : count - 1;
  Settle();
}

void CMenuScrollBar::StepBack() {
  --position;
  if (position < 0) position = wrap ? count - 1 : 0;
  Settle();
}

void CMenuScrollBar::SetPosition(i32 n) {
  if (n < 0 || n >= count) return;
  position = n;
  Settle();
}

void CMenuScrollBar::SetTop(i32 n) {
  if (n < 0 || n >= count) return;
  firstVisible = n;
  lastVisible = n + visibleCount - 1;
  // The position wins over the requested top: with 5 rows, position 2 and n = 4, the window 4 to 8
  // becomes 2 to 6.
  Settle();
}

// Replays single steps from position 0, so a range set just before is a precondition. It goes past
// n by the items wanted after it, then steps back; the window stays put on the way back. The
// returned row fits a window of 2k + 1 rows.
void CMenuScrollBar::SeekCentred(u32 n, u32 k, u32* rowOut, u32* firstOut) {
  *rowOut = *firstOut = 0;
  // The steps below count up to n: an item past the list is no target.
  if (count <= 0 || n >= static_cast<u32>(count)) return;
  const u32 total = static_cast<u32>(count), visible = static_cast<u32>(visibleCount);
  if (n < visible) {
    *firstOut = 0;
    *rowOut = n;
    for (u32 i = 0; i < n; ++i) StepForward();
    return;
  }
  // With 20 items, 5 rows, n = 10 and k = 2, ahead is 2, the row 2 and the first item 8: 12 steps
  // forward show 8 to 12, and 2 back land on 10. For n = 15 the next test raises ahead to 4, which
  // shows the last page, 15 to 19, with n in row 0.
  const u32 d = total - n - 1;
  u32 ahead = std::min(k, d);
  if (total - visible <= n && n < total - visible + k) ahead = d;
  *rowOut = 2 * k - ahead;
  *firstOut = std::min(total - visible, n + 1 + ahead - visible);
  for (u32 i = 0; i < n + ahead; ++i) StepForward();
  for (u32 i = 0; i < ahead; ++i) StepBack();
}

u32 CMenuScrollBar::Update(f32) {
  if (IsOpening() && IsAnimDone()) CMenuObject::Show();
  if (IsClosing() && IsAnimDone()) CMenuObject::Hide();
  return 0;
}

void CMenuScrollBar::Draw(u32 layer) {
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  if (style == kStyleSprites) DrawSprites(layer, origin[0] + dx, origin[1] + dy);
  if (style == kStylePlain) DrawPlain(layer, origin[0] + dx, origin[1] + dy);
}

void CMenuScrollBar::DrawSprites(u32 layer, f32 x0, f32 y0) {
  // Also keeps both divisors below, count and count - visibleCount, above zero.
  if (count <= 0 || visibleCount >= count) return;
  const CUiResourceGroup& common = g_UiResourceGroups[1];
  const SUiSpriteRecord* track = common.GetSprite(17217, kTrackSprite);
  const SUiSpriteRecord* thumb = common.GetSprite(17217, kThumbSprite);
  if (!track || !thumb) return;
  u8 colour[4];
  GetFadeColor(colour);
  const u8 alpha = colour[3];
  const f32 x1 = x0 + size[0], h = size[1];
  const SUiSpriteRect& t = GetSpriteRect(*track);
  const f32 tu = t.x, tv = t.y;
  const f32 trackTy[4] = {tv, tv + 18, tv + 18, tv + static_cast<f32>(t.h)};
  g_Renderer2D.DrawThreeSliceV(*track, x0, y0, x1, y0 + h, tu, tu + static_cast<f32>(t.w), trackTy, layer, alpha,
                               colour, 1.0f);
  const SUiSpriteRect& b = GetSpriteRect(*thumb);
  const f32 bu = b.x, bv = b.y, sh = b.h;
  f32 th = h * static_cast<f32>(visibleCount) / static_cast<f32>(count);
  f32 top = y0 + h / static_cast<f32>(count) * static_cast<f32>(firstVisible);
  // The thumb never gets shorter than its sprite. At that minimum the travel is spread over h - th
  // instead, so the last window still ends flush: with h 300, th 48 and 5 of 100 items,
  // firstVisible 95 puts the top at 252.
  if (th < sh) th = sh;
  if (th == sh) top = y0 + (h - th) / static_cast<f32>(count - visibleCount) * static_cast<f32>(firstVisible);
  const f32 thumbTy[4] = {bv, bv + 18, bv + sh - 18, bv + sh};
  g_Renderer2D.DrawThreeSliceV(*thumb, x0, top, x1, top + th, bu, bu + static_cast<f32>(b.w), thumbTy, layer, alpha,
                               colour, 1.0f);
}

void CMenuScrollBar::DrawPlain(u32 layer, f32 x0, f32 y0) {
  // Nothing to show (and no division) without items past the window.
  if (count <= 0 || visibleCount >= count) return;
  const f32 w = size[0], h = size[1];
  const u8 alpha = GetAlpha();
  const u8 white[4] = {255, 255, 255, alpha}, grey[4] = {128, 128, 128, alpha};
  const f32 trackA[2] = {x0, y0 + 12}, trackB[2] = {x0 + w, y0 + h - 12};
  g_Renderer2D.FillRectPts(trackA, trackB, white, layer);
  // For w 400 and 5 of 20 items, tw is 100 and each item moves the thumb by (400 - 40) / 20 = 18,
  // so firstVisible 15 draws it from 270 to 375.
  const f32 tw = w * static_cast<f32>(visibleCount) / static_cast<f32>(count);
  const f32 tx = x0 + (w - (0.3f * tw + 10)) / static_cast<f32>(count) * static_cast<f32>(firstVisible);
  const f32 thumbA[2] = {tx, y0 + 12}, thumbB[2] = {tx + 5 + tw, y0 + h - 12};
  g_Renderer2D.FillRectPts(thumbA, thumbB, grey, layer);
}
