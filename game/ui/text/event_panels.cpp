/*
 * Draws and times the three panels that accompany an event scene, all laid out in 1920 x 1080
 * virtual units. The caption and the banner run themselves: once opened, their Update counts the
 * time in seconds from frame steps and moves them on to closing and hidden, while Draw works out
 * the look from the state and timers Update left behind. The overlay only draws, following the
 * alpha and slide of its base class. Captions measure and print through the shared g_TextPrinter,
 * so its style has to be set before each measurement and reset afterwards. Banner and overlay look
 * up sprites in the owner's group and skip any piece whose sheet is absent.
 */
#include "game/ui/text/event_panels.h"

#include <algorithm>

#include "game/data/text_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// The main bank's caption lists: kind 0 upper and lower, kind 1 upper and
// lower, kind 2's one line.
constexpr u32 kCaptionLists[3][2] = {{24, 25}, {26, 27}, {28, 28}};

// The bound also catches ~0u, the initial value of the caption's second index, which therefore
// reads as no text.
const char* CaptionText(u32 list, u32 index) {
  return index < CEventCaption::kTextsPerList ? g_MainTextBank.GetText(list, index) : nullptr;
}

// The text's width at the printer's style, mark-up expanded.
f32 CaptionWidth(const char* text) {
  u32 w = 0, h = 0;
  g_TextPrinter.MeasureSize(text, &w, &h, 1);
  return static_cast<f32>(w);
}

void DrawCaptionSlice(u32 sprite, f32 x, f32 y, f32 w, f32 h, f32 leftWidth, f32 rightStart, u32 layer, u8 alpha) {
  g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(sprite), x, y, x + w, y + h, leftWidth, rightStart, layer, alpha,
                                    nullptr, 1.0f);
}

}  // namespace

// ---- CEventCaption ---------------------------------------------------------------------------------

void CEventCaption::SetPosition(f32 x, f32 y) {
  // Scales by virtual size over real size: on a 960-pixel-wide buffer x = 100 becomes 200. The
  // result is stored, so a later change of resolution doesn't move the caption.
  position[0] = x * kVirtualWidth / static_cast<f32>(UiResolutionWidth());
  position[1] = y * kVirtualHeight / static_cast<f32>(UiRenderHeight());
}

const char* CEventCaption::GetFirstText() const {
  if (kind < 0 || kind > kOneLine) return nullptr;
  return CaptionText(kCaptionLists[kind][0], first);
}

const char* CEventCaption::GetSecondText() const {
  // The one-line kind is turned away here although the table has an entry for it, so it never has
  // a second text.
  if (kind < 0 || kind >= kOneLine) return nullptr;
  return CaptionText(kCaptionLists[kind][1], second);
}

u32 CEventCaption::Update(f32 dt) {
  if (state == kOpening) {
    if (IsAnimDone()) Show();
  } else if (state == kOpen) {
    // dt counts frames of 1/60 s, so dt = 1 adds a sixtieth of a second.
    shownTime += dt / 60.0f;
    // The request is looked at only while open. One raised during the opening stays set and closes
    // the caption on the first update after it has opened.
    if (shownTime >= showTime || closeRequest) {
      // Both are cleared before closing so that the next opening gets its full show time and no
      // leftover request.
      closeRequest = 0;
      shownTime = 0.0f;
      CMenuObject::Close();
    }
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
  }
  return 0;
}

void CEventCaption::Draw(u32 layer) {
  const char* upper = GetFirstText();
  // Leaves before the shared printer is touched.
  if (!upper) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetColor(0);
  p.SetAlpha(GetAlpha());
  p.SetEdge(2);
  p.SetOutlineColor(51);
  p.alignment = 2;
  if (kind == kOneLine) {
    DrawOneLine(upper, layer);
  } else if (const char* lower = GetSecondText()) {
    // A pair needs both texts; if the lower one is missing the upper one isn't drawn either.
    DrawTwoLines(upper, lower, layer);
  }
  p.ResetStyle();
}

void CEventCaption::DrawOneLine(const char* text, u32 layer) const {
  CTextPrinter& p = g_TextPrinter;
  const f32 px = position[0], py = position[1];
  p.size = p.lineHeight = 48.0f;
  p.Print(text, px, py - 26, layer);
  const f32 w = CaptionWidth(text);
  const u8 alpha = GetAlpha();
  u8 colour[4];
  // The bar is 24 units wider than the text and centred on px: for a width of 200 at px = 960 it
  // runs from 848 to 1072.
  const f32 left = px - (w + 24) / 2;
  // The rim goes first and reaches one unit further on every side, here 847 to 1073. The bar drawn
  // over it leaves just that edge visible, so the order of the two fills matters.
  g_Renderer2D.FillRectXY(left - 1, py + 23, left - 1 + w + 26, py + 29, TableColourBytes(1, alpha, colour), layer,
                          true);
  g_Renderer2D.FillRectXY(left, py + 24, left + w + 24, py + 28, TableColourBytes(0, alpha, colour), layer, true);
}

void CEventCaption::DrawTwoLines(const char* upper, const char* lower, u32 layer) const {
  CTextPrinter& p = g_TextPrinter;
  const f32 px = position[0], py = position[1];
  const u8 alpha = GetAlpha();
  // Both lines are measured before anything is drawn, because the plate behind them depends on the
  // wider one. Each is measured at the size it is printed in: 36 for the upper, 48 for the lower.
  p.size = p.lineHeight = 36.0f;
  const f32 w1 = CaptionWidth(upper);
  p.size = p.lineHeight = 48.0f;
  const f32 w2 = CaptionWidth(lower);
  const f32 m = std::max(w1, w2);
  DrawCaptionSlice(184, px - (m + 84) / 2, py - 18, std::max(m + 84, 114.0f), 36, 84, 96, layer, alpha);
  DrawCaptionSlice(182, px - (w1 + 36) / 2, py - 54, std::max(w1 + 36, 72.0f), 54, 30, 42, layer, alpha);
  // Measuring the lower line left the printer at 48, so the size is set again before each Print.
  p.size = p.lineHeight = 36.0f;
  p.Print(upper, px, py - 30, layer);
  DrawCaptionSlice(182, px - (w2 + 36) / 2, py + 4, std::max(w2 + 36, 72.0f), 60, 30, 42, layer, alpha);
  p.size = p.lineHeight = 48.0f;
  p.Print(lower, px, py + 32, layer);
}

// ---- CEventBanner ----------------------------------------------------------------------------------

const SUiSpriteRecord* CEventBanner::EventSprite(u32 n) const {
  return group.HasSheet(kEventSheetId) ? group.GetSprite(kEventSheetId, n) : nullptr;
}

void CEventBanner::SetImage(i32 kind, u32 sheetId) {
  // Kinds 0 and 1 ignore sheetId.
  const u32 sheet = kind == 0 || kind == 1 ? kEventBannerSheetId : sheetId;
  image = group.HasSheet(sheet) ? group.GetSprite(sheet, 0) : nullptr;
}

u32 CEventBanner::Update(f32 dt) {
  const f32 seconds = dt / 60.0f;
  // The opening lasts a single update. The image is tested at that point, so SetImage has to come
  // before it.
  if (state == kOpening) {
    if (image) {
      timer = kShowSeconds;
      Show();
    } else {
      timer = 0.0f;
      Hide();
    }
  } else if (state == kOpen) {
    // While an early fade runs the timer stands still, which freezes the band and image in Draw
    // and lets only their alpha fall.
    if (earlyFade > 0.0f) {
      earlyFade -= seconds;
      if (earlyFade <= 0.0f) {
        timer = 0.0f;
        CMenuObject::Close();
      }
    } else {
      if (timer > 0.0f) timer -= seconds;
      if (timer <= 0.0f) CMenuObject::Close();
    }
  } else {
    // Any other state hides at once, so the banner has no closing animation; the fade-out has
    // already played within the show time.
    Hide();
  }
  return 0;
}

void CEventBanner::Draw(u32 layer) {
  if (state != kOpen || timer <= 0.0f || !image) return;
  // Seconds since the banner was shown. The band rises until 0.25 and falls from 2.5; the image
  // fades in from 0.25 to 0.5 and out from 2.5.
  const f32 e = 2.75f - timer;
  // kFullFade is a twelfth of a second, five frames. A longer earlyFade gives a factor above 1,
  // which the clamps below hold at full alpha until it drops under that.
  const f32 f = earlyFade > 0.0f ? earlyFade / kFullFade : 1.0f;
  f32 band = 1.0f;
  if (e < 0.25f) band = e / 0.25f;
  if (e >= 2.5f) band = (2.75f - e) / 0.25f;
  band = std::clamp(band, 0.0f, 1.0f);
  const u8 alpha = static_cast<u8>(std::clamp(band * 255.0f * f, 0.0f, 255.0f));

  if (const SUiSpriteRecord* s = EventSprite(8)) {
    // The band never shrinks to nothing: its height goes from 120 to 240, and at band = 0.5 it is
    // 2 * 120 * 0.75 = 180.
    const f32 half = 120.0f * (0.5f + 0.5f * band);
    const f32 r[4] = {0, 540 - half, 1920, 540 + half};
    g_Renderer2D.DrawSpriteInRect(*s, r, layer, alpha, nullptr, true);
  }
  if (const SUiSpriteRecord* s = EventSprite(10)) {
    const SUiSpriteRect& row = GetSpriteRect(*s);
    const f32 u = row.x;
    const f32 tx[3] = {u, u + 480, u + 502};
    const f32 edge = static_cast<f32>(UiResolutionWidth()) / kVirtualWidth;
    // The two lines start 60 units closer to the centre and move outwards as the band grows; at
    // band = 0.5 they are at 394 and 613.
    const f32 shift = 60.0f * (1.0f - band);
    for (const f32 y : {364.0f + shift, 643.0f - shift})
      g_Renderer2D.DrawThreeSliceSymmetric(*s, 0, y, 1920, y + 72, tx, row.y, static_cast<f32>(row.y + row.h), layer,
                                           alpha, nullptr, edge);
  }

  f32 r[4];
  u8 imageAlpha = 255;
  if (e < 0.5f) {
    RectAroundPointRampXY(r, 960, 540, 600, 72, 0.75f, 1.0f, 1.0f, 1.0f, 0.0f, e, 0.25f, 0.25f);
    RampLerpByte(&imageAlpha, 0, 255, 0.0f, e, 0.25f, 0.25f);
  } else if (e < 2.5f) {
    RectAroundPointRampXY(r, 960, 540, 600, 72, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, e, 0.0f, 0.0f);
  } else {
    RectAroundPointRampXY(r, 960, 540, 600, 72, 1.0f, 1.5f, 1.0f, 1.0f, 0.0f, e, 2.5f, 0.25f);
    RampLerpByte(&imageAlpha, 255, 0, 0.0f, e, 2.5f, 0.25f);
  }
  // Applied after the ramps, so an early fade scales whatever alpha the image had reached.
  imageAlpha = static_cast<u8>(std::clamp(static_cast<f32>(imageAlpha) * f, 0.0f, 255.0f));
  g_Renderer2D.DrawSpriteInRect(*image, r, layer, imageAlpha, nullptr, true);
}

// ---- CEventOverlay ---------------------------------------------------------------------------------

void CEventOverlay::Draw(u32 layer) {
  if (!group.HasSheet(kEventSheetId)) return;
  const u8 alpha = GetAlpha();
  const f32 dx = GetSlideX(kSlideLeft), dy = GetSlideY(kSlideUp);
  if (const SUiSpriteRecord* corner = group.GetSprite(kEventSheetId, 11)) {
    const SUiSpriteRect& row = GetSpriteRect(*corner);
    const f32 top = row.y, bottom = static_cast<f32>(row.y + row.h);
    const f32 left = row.x, right = static_cast<f32>(row.x + row.w);
    g_Renderer2D.DrawSpriteUV(*corner, dx, 0, 720 + dx, 360, left, top, right, bottom, layer, alpha, nullptr, true);
    // The same sprite mirrored: left and right are swapped in the texture coordinates, and dx is
    // subtracted so that the two corners move in opposite directions.
    g_Renderer2D.DrawSpriteUV(*corner, 1200 - dx, 0, 1920 - dx, 360, right, top, left, bottom, layer, alpha, nullptr,
                              true);
  }
  if (const SUiSpriteRecord* band = group.GetSprite(kEventSheetId, 12)) {
    const f32 r[4] = {0, 720 + dy, 1920, 1080 + dy};
    g_Renderer2D.DrawSpriteInRect(*band, r, layer, alpha, nullptr, true);
  }
}
