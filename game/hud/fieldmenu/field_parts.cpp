/*
 * Steps and draws the field menu's display parts, with positions given in 1920 by 1080 screen
 * pixels. Update moves timers and stage numbers on in frames, and Draw turns them into positions,
 * scales and sprites without changing them. The cards, the event picture and the counter plate are
 * laid out from their own slid top-left corner, while the award presentation and the wipe use
 * fixed screen coordinates. All text goes through the shared g_TextPrinter, so its style is reset
 * around every print. Render, alpha-test and mask states are queued on the layer and put back
 * after use, or they would spill into whatever is drawn next.
 */
#include "game/hud/fieldmenu/field_parts.h"

#include <algorithm>
#include <cmath>

#include "game/battle/state/battle_state.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kPartsPi = 3.14159265f;

// Only the slid top-left is passed on. The parts draw at fixed offsets from it, so changing a
// rectangle's width or height does not scale what is drawn.
void PartOrigin(const CMenuObject& part, f32* x, f32* y) {
  f32 r[4];
  part.GetRect(r);
  part.ApplySlide(r);
  *x = r[0];
  *y = r[1];
}

void DrawPartSprite(const SUiSpriteRecord* s, f32 x, f32 y, f32 r, f32 b, u32 layer, u8 alpha) {
  const f32 rect[4] = {x, y, r, b};
  DrawHudSprite(s, rect, layer, alpha);
}

// `text` in colour `colour`, shrunk by one size at a time until it fits the
// width (and, with a wrap, until it takes fewer than `maxLines` lines).
void PrintFitted(const char* text, f32 x, f32 y, f32 size, f32 width, i32 wrap, u32 maxLines, u32 colour, u8 alpha,
                 u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.wrapWidth = wrap;
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  // When nothing fits, the last size tried is 2 and the text is printed at that size anyway, so an
  // overlong string shrinks but is never dropped.
  for (; size > 1.0f; size -= 1.0f) {
    p.size = p.lineHeight = size;
    u32 w = 0, lines = 0;
    p.Measure(text, &w, nullptr, &lines, 1);
    // Without a wrap only the width counts and maxLines is ignored. With one, the line count must
    // stay below maxLines, so passing 4 allows three lines.
    if ((wrap == kNoWrap && static_cast<f32>(w) <= width) || (wrap != kNoWrap && lines < maxLines))
      break;
  }
  p.Print(text, x, y, layer);
  // The printer is shared, so wrap, colour and size must not leak into the next text.
  p.ResetStyle();
}

// The sign is tested before the cast; the default entry of -1 therefore draws nothing instead of
// becoming a huge index.
bool IsCardEntry(i32 entry) { return entry >= 0 && entry < static_cast<i32>(kFieldEntryCount); }

}  // namespace

const SUiSpriteRecord* FieldSprite(u32 n, u32 sheet) { return HudSheetSprite(sheet, n); }

// ---- cards ------------------------------------------------------------------------------------

void CEntryCard::MoveTo(f32 x, f32 y) {
  // The size has to be read before the corner is overwritten. A 732 by 336 card moved to (100, 50)
  // ends at (832, 386).
  const f32 w = rect[2] - rect[0], h = rect[3] - rect[1];
  rect[0] = x, rect[1] = y, rect[2] = x + w, rect[3] = y + h;
}

void CEntryCard::Draw(u32 layer) {
  if (!IsCardEntry(entry)) return;
  f32 x = 0.0f, y = 0.0f;
  PartOrigin(*this, &x, &y);
  const u8 a = GetAlpha();
  DrawPartSprite(FieldSprite(0), x, y + 24.0f, x + 732.0f, y + 336.0f, layer, a);
  DrawPartSprite(FieldSprite(2), x + 240.0f, y, x + 492.0f, y + 96.0f, layer, a);
  DrawPartSprite(FieldSprite(3), x + 240.0f, y, x + 492.0f, y + 96.0f, layer, a);
  const f32 frame[4] = {x + 30.0f, y + 96.0f, x + 702.0f, y + 156.0f};
  const u8 white[4] = {255, 255, 255, a};
  DrawCommonFrame56(frame, layer, white);
  const u32 e = static_cast<u32>(entry);
  PrintFitted(hud::HudText(eHT_ENTRY_NAME, e), x + 366.0f, y + 108.0f, 36.0f, 576.0f, kNoWrap, 1,
              kNameColour, a, layer);
  // Wraps at 600 and shrinks from size 30 until at most three lines remain. The three bars below
  // stand at fixed heights and do not follow a smaller text size.
  PrintFitted(hud::HudText(eHT_ENTRY_DESCRIPTION, e), x + 66.0f, y + 162.0f, 30.0f, 600.0f, 600, 4, 1, a, layer);
  for (const f32 top : {192.0f, 232.0f, 272.0f}) {
    const f32 bar[4] = {x + 48.0f, y + top, x + 684.0f, y + top + 12.0f};
    DrawCommonBar60(bar, layer, a);
  }
}

CEntryDetailPanel* CreateEntryDetailPanel(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CEntryDetailPanel>(allocator);
}

void CAwardCard::MoveTo(f32 x, f32 y) {
  const f32 w = rect[2] - rect[0], h = rect[3] - rect[1];
  rect[0] = x, rect[1] = y, rect[2] = x + w, rect[3] = y + h;
}

void CAwardCard::Draw(u32 layer) {
  if (!IsCardEntry(entry)) return;
  f32 x = 0.0f, y = 0.0f;
  PartOrigin(*this, &x, &y);
  const u8 a = GetAlpha();
  DrawPartSprite(FieldSprite(1), x, y, x + 768.0f, y + 384.0f, layer, a);
  DrawPartSprite(FieldSprite(6), x + 156.0f, y + 36.0f, x + 648.0f, y + 180.0f, layer, a);
  DrawPartSprite(FieldSprite(4), x + 264.0f, y + 30.0f, x + 528.0f, y + 174.0f, layer, a);
  DrawPartSprite(FieldSprite(5), x + 264.0f, y + 30.0f, x + 528.0f, y + 174.0f, layer, a);
  const f32 frame[4] = {x + 72.0f, y + 168.0f, x + 726.0f, y + 228.0f};
  const u8 white[4] = {255, 255, 255, a};
  DrawCommonFrame56(frame, layer, white);
  const u32 e = static_cast<u32>(entry);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.alignment = 2;
  p.SetColor(CEntryCard::kNameColour);
  p.SetAlpha(a);
  p.Print(hud::HudText(eHT_ENTRY_NAME, e), x + 398.0f, y + 180.0f, layer);
  // This reset also drops the name's alignment, colour and alpha, so colour and alpha are set
  // again for the description.
  p.ResetStyle();
  p.SetColor(1);
  p.SetAlpha(a);
  // Brings line height plus spacing to 48, the distance between the two bars at 270 and 318. It
  // must follow the reset, because it reads the line height the reset leaves. Nothing here shrinks
  // a long description as the entry card does.
  p.lineSpacing = 48.0f - p.lineHeight;
  p.Print(hud::HudText(eHT_ENTRY_DESCRIPTION, e), x + 96.0f, y + 240.0f, layer);
  p.ResetStyle();
  for (const f32 top : {270.0f, 318.0f}) {
    const f32 bar[4] = {x + 78.0f, y + top, x + 714.0f, y + top + 12.0f};
    DrawCommonBar60(bar, layer, a);
  }
}

// ---- the event picture ------------------------------------------------------------------------

void CFieldEventPicture::SetVariant(u32 v) {
  // Setting the variant already shown also starts the spin again.
  variant = v;
  spinState = kSpinning;
  spinTime = 0.0f;
}

u32 CFieldEventPicture::Update(f32 dt) {
  CMenuPart::Update(dt);
  // The picture's clock stands still while the part is hidden or closing.
  if (state != kOpen && state != kOpening) return 0;
  spinTime += dt;
  // One update moves on by one stage at most and drops the excess: a step of 35 frames enters the
  // flash at time 0, not 5.
  if (spinState == kSpinning && spinTime >= kSpinFrames) {
    spinState = kFlash;
    spinTime = 0.0f;
  } else if (spinState == kFlash && spinTime >= kFlashFrames) {
    spinState = kStill;
    spinTime = 0.0f;
  }
  return 0;
}

void CFieldEventPicture::Draw(u32 layer) {
  f32 x = 0.0f, y = 0.0f;
  PartOrigin(*this, &x, &y);
  const u8 a = GetAlpha();
  // The frame follows the game mode while the emblem follows the variant, so the two can come from
  // different sheets.
  const bool mode3 = g_BattleGlobals.gameMode == 3;
  const SUiSpriteRecord* frame = mode3 ? FieldSprite(16, kFieldMode3SheetId) : FieldSprite(8);
  // One full turn from 240 to 600 degrees, with 420 at frame 15. The end equals the start angle,
  // and holding 600 afterwards keeps the frame from jumping when the spin stops.
  const f32 degrees = spinState == kSpinning ? 240.0f + spinTime / kSpinFrames * 360.0f : 600.0f;
  const f32 r[4] = {x, y, x + 240.0f, y + 240.0f};
  if (frame) {
    f32 quad[8];
    RotateRect(r, degrees * kPartsPi / 180.0f, quad);
    const u8 white[4] = {255, 255, 255, a};
    g_Renderer2D.DrawQuadXY(*frame, quad, white, layer);
    // The same quad is drawn a second time additively, which brightens the frame.
    QueueAdditiveRenderMode(layer);
    g_Renderer2D.DrawQuadXY(*frame, quad, white, layer);
    QueueNormalRenderMode(layer);
  }
  if (spinState == kSpinning) return;
  const SUiSpriteRecord* emblem = variant == 1 ? FieldSprite(15, kFieldMode3SheetId) : FieldSprite(9);
  // The emblem lands from one and a half times its size: 5 frames into the flash the scale is
  // 1.25, making the 240 pixel square 300 wide.
  const f32 scale = spinState == kFlash ? 1.5f - 0.5f * std::min(spinTime / kFlashFrames, 1.0f) : 1.0f;
  f32 grown[4];
  ScaleRectAboutCenter(grown, r, scale);
  DrawHudSprite(emblem, grown, layer, a);
  if (spinState == kFlash) {
    QueueAdditiveRenderMode(layer);
    DrawHudSprite(CommonSprite(74), r, layer, a);
    QueueNormalRenderMode(layer);
  }
}

// ---- the award presentation -------------------------------------------------------------------

void CAwardPresentation::Setup(u32 awardNumber, bool close) {
  // Clears every timer and stage so one object can present several awards. It does not open the
  // part, and Update counts nothing until that happens.
  award = awardNumber;
  autoClose = close ? 1 : 0;
  riseTime = bannerTime = pictureTime = totalTime = sweepTime = clock = 0.0f;
  risen = bannerStage = pictureStage = 0;
}

u32 CAwardPresentation::Update(f32 dt) {
  CMenuPart::Update(dt);
  if (state != kOpen && state != kOpening) return 0;
  totalTime += dt;
  clock += dt;
  // Strip, banner and picture run side by side on their own timers. Stepped by 1, the strip is
  // full at frame 15, the banner enters at 10 and rests at 35, and the picture appears at 20.
  if (!risen) {
    riseTime += dt;
    if (riseTime >= 15.0f) risen = 1;
  }
  static constexpr f32 kBannerSteps[3] = {10.0f, 15.0f, 10.0f};
  if (bannerStage < 3) {
    bannerTime += dt;
    if (bannerTime >= kBannerSteps[bannerStage]) {
      bannerTime = 0.0f;
      ++bannerStage;
    }
  }
  static constexpr f32 kPictureSteps[2] = {20.0f, 60.0f};
  if (pictureStage < 2) {
    pictureTime += dt;
    if (pictureTime >= kPictureSteps[pictureStage]) {
      pictureTime = 0.0f;
      ++pictureStage;
    }
  } else {
    sweepTime += dt;
  }
  // If the limit passes while the part is still opening, closing waits for the first update that
  // finds it open.
  if (autoClose && totalTime >= kAutoClose && state == kOpen) Close();
  return 0;
}

void CAwardPresentation::Draw(u32 layer) {
  const u8 a = GetAlpha();
  // The strip grows both ways from the screen's middle at 960; a ramp of 0.5 spans 510 to 1410,
  // the full one 60 to 1860.
  const f32 widen = risen ? 1.0f : HudRamp(riseTime, 0.0f, 15.0f);
  const f32 half = 900.0f * widen;
  DrawHudThreeSlice(FieldSprite(33), 960.0f - half, 366.0f, 960.0f + half, 426.0f, 24.0f, 24.0f, layer, a);
  if (bannerStage >= 1) {
    // In from the right edge, then settling over 100 pixels.
    f32 left = 702.0f;
    // The ramp lengths 15 and 10 repeat kBannerSteps[1] and [2]. Change them together, or the
    // banner jumps when its stage changes.
    if (bannerStage == 1) left = 1920.0f - (1920.0f - 802.0f) * HudRamp(bannerTime, 0.0f, 15.0f);
    else if (bannerStage == 2) left = 802.0f - 100.0f * HudRamp(bannerTime, 0.0f, 10.0f);
    DrawPartSprite(FieldSprite(35), left, 228.0f, left + 516.0f, 408.0f, layer, a);
  }
  // Picture ids are a base plus the award number, so a number out of range leaves before any id is
  // formed.
  if (pictureStage < 1 || award >= kFieldAwardCount) return;
  const f32 r[4] = {462.0f, 336.0f, 1458.0f, 624.0f};
  QueueAdditiveRenderMode(layer);
  for (u32 i = 0; i < 2; ++i) {
    const SUiSpriteRecord* picture = g_ImageBank.GetSprite(kPictureBases[i] + award);
    DrawHudSprite(picture, r, layer, a);
  }
  QueueNormalRenderMode(layer);
  // The third picture masks a light that sweeps with a sine of the clock.
  QueueAlphaTestPrim(1, layer);
  DrawHudSprite(g_ImageBank.GetSprite(kPictureBases[2] + award), r, layer, a);
  QueueAlphaTestPrim(0, layer);
  // The light's centre swings between the picture's edges, 462 and 1458, once in 120 frames; at
  // clock 30 it is at 1458.
  const f32 sweep = 960.0f + 498.0f * std::sin(clock / 60.0f * kPartsPi);
  const f32 light[4] = {sweep - 144.0f, r[1], sweep + 144.0f, r[3]};
  QueueAdditiveRenderMode(layer);
  DrawHudSprite(g_ImageBank.GetSprite(kLightPicture), light, layer, a);
  QueueNormalRenderMode(layer);
}

// ---- the counter plate ------------------------------------------------------------------------

void CCounterPlate::Setup(u32 digitCount, i32 value, u32 plateMode) {
  digits = digitCount;
  // Both start equal, so nothing counts until SetTarget gives another value.
  shown = target = value;
  stepCount = 0;
  mode = plateMode;
}

void CCounterPlate::SetTarget(i32 value, bool jump) {
  target = value;
  if (jump) shown = value;
}

u32 CCounterPlate::Update(f32 dt) {
  CMenuPart::Update(dt);
  if (state != kOpen || shown == target) return 0;
  if (shown < target) {
    // The step is per update, whatever dt is, and is clamped to land exactly: 0 to 300 goes 123,
    // 246, 300.
    shown = std::min(shown + kStep, target);
    // Sounds on every fourth upward step; counting down is silent. SetTarget leaves the step count
    // alone, so the rhythm carries on.
    if (++stepCount % 4 == 0) UiPlaySe(kSeCount);
  } else {
    shown = std::max(shown - kStep, target);
  }
  return 0;
}

void CCounterPlate::Draw(u32 layer) {
  f32 x = 0.0f, y = 0.0f;
  PartOrigin(*this, &x, &y);
  const u8 a = GetAlpha();
  const f32 bar[4] = {x, y, x + 618.0f, y + 72.0f};
  DrawCommonBar85(bar, layer, a);
  if (mode <= 1)
    PrintFitted(hud::HudText(eHT_COUNTER_LABEL, mode), x + 48.0f, y + 22.0f, 30.0f, 300.0f, kNoWrap,
                1, 173, a, layer);
  if (mode == 0) {
    // The marker moves 30 pixels left per digit to clear the number: with 5 digits it starts at x
    // + 354.
    const f32 mx = x + 534.0f - 30.0f * static_cast<f32>(digits + 1);
    DrawPartSprite(CommonSprite(30), mx, y + 12.0f, mx + 36.0f, y + 60.0f, layer, a);
  }
  u8 colour[4];
  HudColour(mode == 1 ? 173 : 0, colour);
  colour[3] = a;
  // A negative value shows as 0; the cast alone would turn it into a huge number.
  DrawCommonNumberRight(static_cast<u32>(std::max(shown, 0)), x + 534.0f + 36.0f, y + 12.0f, 36.0f, 48.0f, layer,
                        colour);
}

// ---- the dissolve wipe ------------------------------------------------------------------------

void CDissolveWipe::SetRect(const f32 r[4]) {
  std::copy(r, r + 4, rect);
  // A new rectangle rewinds the wipe. Draw covers the whole screen whatever the rectangle is.
  threshold = 1.0f;
}

u32 CDissolveWipe::Update(f32 dt) {
  CMenuPart::Update(dt);
  // Falls per update, not per frame of dt, so 67 updates take it from 1 to 0.
  if (state == kOpen || state == kOpening) threshold = std::max(threshold - kFall, 0.0f);
  return 0;
}

void CDissolveWipe::Draw(u32 layer) {
  const f32 screen[4] = {0.0f, 0.0f, 1920.0f, 1080.0f};
  QueueMaskStatePrim(0, 1, 0, 1, 0, 4, static_cast<u8>(threshold * 255.0f), layer);
  // The mask sprite is drawn at full alpha and only the sprite after it takes the part's fade. The
  // order matters: state, mask, picture, then both resets.
  DrawHudSprite(FieldSprite(44), screen, layer, 255);
  SetPrimMaskDefaults(1, 3, 0);
  DrawHudSprite(FieldSprite(43), screen, layer, GetAlpha());
  ResetPrimMaskDefaults();
  QueueMaskStatePrim(1, 1, 1, 0, 1, 0, 0, layer);
}
