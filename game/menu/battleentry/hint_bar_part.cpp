/*
 * Draws a bar with a centred text and, at either end, a button picture with an arrow that jumps
 * outwards when pulsed. SetText and PulseArrow only set state; Step and Update count the pulses
 * down in seconds, and Draw turns what is left of them into an offset. Pulses run apart from the
 * part's own transition, so they also expire while the bar is hidden or a side has no button.
 * Drawing goes through the shared text printer and 2D renderer, and the printer's style is reset
 * before and after.
 */
#include "game/menu/battleentry/hint_bar_part.h"

#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kHintBarWidth = 432, kHintBarHeight = 60;
constexpr f32 kHintTextCentre[2] = {216, 27};
constexpr f32 kHintTextSize = 30;
constexpr u32 kHintButtonSprites[3] = {2, 4, 5};  // of the menu sheet
constexpr u32 kHintLeftArrow = 24, kHintRightArrow = 25;
constexpr f32 kHintButtonTop = 8, kHintButtonHeight = 36;
constexpr f32 kHintLeftButtonX = 24, kHintRightButtonEdge = 408;
constexpr f32 kHintLeftArrowX = -6, kHintRightArrowX = 402, kHintArrowTop = 2, kHintArrowW = 36, kHintArrowH = 48;

const SUiSpriteRecord* ButtonPicture(u32 kind) {
  return kind < CHintBarPart::kNoButton ? GetMenuSheetSprite(kHintButtonSprites[kind]) : nullptr;
}

// The button's width at the bar's button height, from its proportions.
f32 ButtonWidth(const SUiSpriteRecord& s) {
  // The height is fixed at 36 and the width follows: a 50 x 25 sprite comes out 72 wide. A sprite
  // of height 0 gives width 0 instead of a division by zero.
  const SUiSpriteRect& r = GetSpriteRect(s);
  return r.h ? kHintButtonHeight * static_cast<f32>(r.w) / static_cast<f32>(r.h) : 0.0f;
}

// 12 px at the start of a pulse, back to 0 as it runs out.
f32 PulseShift(f32 pulse) {
  // The shift falls linearly with the time left: 0.1 s of 0.2 s gives 12 * 0.1 / 0.2 = 6 px.
  return pulse > 0.0f ? CHintBarPart::kPulseReach * pulse / CHintBarPart::kPulseTime : 0.0f;
}

void DrawArrow(u32 sprite, f32 x, f32 barTop, u8 alpha, u32 layer) {
  const SUiSpriteRecord* arrow = GetCommonSprite(sprite);
  if (!arrow) return;
  const f32 r[4] = {x, barTop + kHintArrowTop, x + kHintArrowW, barTop + kHintArrowTop + kHintArrowH};
  g_Renderer2D.DrawSpriteInRect(*arrow, r, layer, alpha, nullptr, true);
}

}  // namespace

void CHintBarPart::SetText(const char* newText, u32 left, u32 right) {
  CTextPrinter::CopyText(text, kTextBytes, newText ? newText : "");
  SetButtons(left, right);
  // Set whatever the state was, so a new text on an open bar plays the opening again. SetButtons
  // alone does not do this.
  state = kOpening;
  timer = 0.0f;
}

void CHintBarPart::PulseArrow(u32 side) {
  if (side == kLeft) leftPulse = kPulseTime;
  if (side == kRight) rightPulse = kPulseTime;
}

void CHintBarPart::StepPulses(f32 dt) {
  // dt counts frames, so at 60 frames a second a dt of 1 takes 1/60 s and a pulse lasts 12 steps.
  const f32 seconds = dt / static_cast<f32>(UiFramesPerSecond());
  // What single-precision steps leave of a pulse (12 x 1/60 of 0.2 leave
  // 1e-8) counts as run out.
  const auto run = [&](f32& pulse) {
    if (pulse <= 0.0f) return;
    pulse -= seconds;
    if (pulse < kPulseRest) pulse = 0.0f;
  };
  run(leftPulse);
  run(rightPulse);
}

u32 CHintBarPart::Update(f32 dt) {
  StepPulses(dt);
  return CMenuPart::Update(dt);
}

u32 CHintBarPart::Step(f32 dt) {
  // The base Step reaches Update, which runs the pulses; running them here as well would make them
  // expire twice as fast on a visible bar.
  if (!IsHidden()) return CMenuPart::Step(dt);
  StepPulses(dt);
  return 0;
}

void CHintBarPart::Draw(u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  // All pieces are placed from this corner after the slide, so they move together; the rectangle's
  // other two values are not used.
  const f32 L = at[0], T = at[1];
  const u8 alpha = GetAlpha();
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  const f32 bar[4] = {L, T, L + kHintBarWidth, T + kHintBarHeight};
  DrawCommonBar51(bar, layer, alpha);

  p.size = p.lineHeight = kHintTextSize;
  p.SetEdge(0);
  p.alignment = 2;
  p.SetColor(0);
  p.SetAlpha(alpha);
  p.Print(text, L + kHintTextCentre[0], T + kHintTextCentre[1], layer);

  // A side of kind 3 shows neither its button nor its arrow.
  const f32 top = T + kHintButtonTop, bottom = top + kHintButtonHeight;
  if (leftKind < kNoButton) {
    // A missing picture drops just the button; the arrow below is still drawn.
    if (const SUiSpriteRecord* button = ButtonPicture(leftKind)) {
      const f32 r[4] = {L + kHintLeftButtonX, top, L + kHintLeftButtonX + ButtonWidth(*button), bottom};
      g_Renderer2D.DrawSpriteInRect(*button, r, layer, alpha, nullptr, true);
    }
    DrawArrow(kHintLeftArrow, L + kHintLeftArrowX - PulseShift(leftPulse), T, alpha, layer);
  }
  if (rightKind < kNoButton) {
    if (const SUiSpriteRecord* button = ButtonPicture(rightKind)) {
      // Anchored at its right edge, so a wider picture grows inwards.
      const f32 r[4] = {L + kHintRightButtonEdge - ButtonWidth(*button), top, L + kHintRightButtonEdge, bottom};
      g_Renderer2D.DrawSpriteInRect(*button, r, layer, alpha, nullptr, true);
    }
    DrawArrow(kHintRightArrow, L + kHintRightArrowX + PulseShift(rightPulse), T, alpha, layer);
  }
  p.ResetStyle();
}

CHintBarPart* CreateHintBarPart(orgl::IMemoryAllocator* mainHeap) { return CreateMenuObject<CHintBarPart>(mainHeap); }
