/*
 * Shows a short list of choices as bars, lets the pad move a cursor over them and plays the
 * opening and closing. Choices are added first, then OpenAt fixes the cursor range from their
 * count. Update reports 3 when the cursor moves and resultValue once the close has finished. Close
 * starts two timers in seconds, which Update runs down and DrawChoice turns into positions and
 * alphas, so the drawing itself changes no window state.
 */
#include "game/ui/text/event_choice_window.h"

#include <algorithm>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kChoiceRowX = 673.0f, kChoiceRowW = 1164.0f, kChoiceRowH = 144.0f;
constexpr f32 kChoiceThreeRowsY[3] = {81.0f, 273.0f, 465.0f};
constexpr f32 kChoiceTwoRowsY[2] = {177.0f, 369.0f};
constexpr f32 kChosenFade = 0.3f;   // the chosen bar fades over the close's last 0.3 s
constexpr f32 kChosenMove = 0.3f;   // and moves to the middle row over its first 0.3 s
constexpr f32 kChoiceOthersFade = 0.1f;   // the other bars slide and fade over 0.1 s
constexpr f32 kChoiceOthersSlide = 75.0f;
constexpr f32 kChoiceOpeningSeconds = 0.15f;

// The clamp comes before the cast because callers pass fractions below 0 and above 1, and an
// out-of-range float to u8 is undefined. 0.5 gives 127.
u8 ChoiceAlpha(f32 fraction) { return static_cast<u8>(std::clamp(fraction, 0.0f, 1.0f) * 255.0f); }

}  // namespace

CEventChoiceWindow* CEventChoiceWindow::Create(orgl::IMemoryAllocator* allocator, const CUiResourceGroup& group) {
  return CMenuObject::Create<CEventChoiceWindow>(allocator, group);
}

bool CEventChoiceWindow::Init(orgl::IMemoryAllocator*) {
  std::fill(std::begin(texts), std::end(texts), "");
  count = 0;
  resultValue = 0;
  return true;
}

void CEventChoiceWindow::Clear() {
  (void)Init(nullptr);
  cursorActive = 0;
}

void CEventChoiceWindow::AddChoice(const char* text) {
  // Choices past the limit are dropped silently, and a null text still takes a row.
  if (count >= kMaxChoices) return;
  texts[count++] = text ? text : "";
}

void CEventChoiceWindow::OpenAt(i32 at) {
  // Opening at -1 shows the list without pad input, with the cursor on row 0.
  inputFlag = at != -1;
  SetRange(0, count, count, 0, 0, 0);
  cursor = at < 0 ? 0 : static_cast<u32>(at);
  slideKind = kSlideLeft;
  // No row is highlighted until the first up or down press, or until something else sets this
  // flag.
  cursorActive = 0;
  closeTimer = 0.0f;
  CMenuObject::Open();
}

bool CEventChoiceWindow::UpdateInput(i32 p) {
  if (cursorActive) {
    const u32 next = StepCursorByPad(p, cursor, count, nullptr, 1, nullptr);
    const bool moved = next != cursor;
    cursor = next;
    return moved;
  }
  // The first press only lights the row the cursor is already on. It returns false, so Update does
  // not report a move.
  const S_UI_PAD pad = UiGetPad(static_cast<u32>(p));
  if ((pad.pressed | pad.repeat) & (kUiButtonUp | kUiButtonDown)) {
    cursorActive = 1;
    UiPlaySe(kSeCursor);
  }
  return false;
}

u32 CEventChoiceWindow::Update(f32 dt) {
  u32 result = 0;
  if (state == kOpening && IsAnimDone()) Show();
  if (state == kOpen && inputFlag && UpdateInput(0)) result = 3;
  // Both the base animation and the close timer must have ended. The timer is lowered further
  // down, so its end is noticed on the following update.
  if (state == kClosing && IsAnimDone() && closeTimer <= 0.0f) {
    result = resultValue;
    Hide();
  }
  // dt counts sixtieths of a second: at dt 1 a close of 0.6 s takes about 36 updates.
  if (closeTimer > 0.0f) closeTimer -= dt / 60.0f;
  if (fadeTimer > 0.0f) fadeTimer -= dt / 60.0f;
  return result;
}

f32 CEventChoiceWindow::GetCloseDuration() const {
  // The middle of three rows has no way to travel, so its close is shorter.
  if (count == 3 && cursor == 1) return 0.6f;
  return count == 2 ? 0.95f : 1.1f;
}

void CEventChoiceWindow::Close() {
  // A second Close during the closing must not restart the timers.
  if (state != kOpen && state != kOpening) return;
  closeTimer = GetCloseDuration();
  fadeTimer = kChoiceOthersFade;
  f32 row[4];
  // The row's starting height for the slide in DrawChoice.
  chosenY = GetItemRect(cursor, row)[1];
  CMenuObject::Close();
}

bool CEventChoiceWindow::IsBusy() const {
  return state == kOpening || state == kClosing || closeTimer > 0.0f;
}

// Fills left, top, right and bottom, not a width and height. The first of three rows gives 673,
// 81, 1837, 225. An index outside the tables gets the middle row.
f32* CEventChoiceWindow::GetItemRect(u32 i, f32 out[4]) const {
  f32 y = kMiddleRowY;
  if (count == 2 && i < 2) y = kChoiceTwoRowsY[i];
  if (count != 2 && i < 3) y = kChoiceThreeRowsY[i];
  out[0] = kChoiceRowX;
  out[1] = y;
  out[2] = kChoiceRowX + kChoiceRowW;
  out[3] = y + kChoiceRowH;
  return out;
}

const SUiSpriteRecord* CEventChoiceWindow::Sprite(u32 n) const {
  // Null without the sheet; DrawChoice then skips the sprite but still prints the text.
  return group.HasSheet(kEventSheetId) ? group.GetSprite(kEventSheetId, n) : nullptr;
}

void CEventChoiceWindow::DrawChoice(u32 i, u32 layer) const {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  f32 r[4];
  GetItemRect(i, r);
  u8 alpha = 255;
  u8 textAlpha = 255;
  const bool closing = state == kClosing || closeTimer > 0.0f;
  if (i == cursor && cursorActive) {
    if (closing) {
      const f32 duration = GetCloseDuration();
      // Stays at 255 until 0.3 s are left; with 0.15 s left it is 127.
      alpha = ChoiceAlpha(closeTimer / kChosenFade);
      f32 y = kMiddleRowY;
      // Only the 1.1 s close slides. For a top row starting at 81, 0.15 s in gives moved = 0.5,
      // halfway to kMiddleRowY.
      if (duration > 1.0f) {
        const f32 moved = std::clamp((duration - closeTimer) / kChosenMove, 0.0f, 1.0f);
        y = chosenY + (kMiddleRowY - chosenY) * moved;
      }
      // The bottom edge moves first, while r[1] still holds the old top; swapped, the bar would
      // lose its height.
      r[3] += y - r[1];
      r[1] = y;
      // The text does not fade with the bar but vanishes as soon as the fade begins.
      if (alpha < 255) textAlpha = 0;
      if (const SUiSpriteRecord* bar = Sprite(2))
        g_Renderer2D.DrawThreeSliceSprite(bar, r[0], r[1], r[2], r[3], 96, 112, layer, alpha, nullptr, 1.0f);
      if (const SUiSpriteRecord* mark = Sprite(0))
        g_Renderer2D.DrawSpriteNatural(*mark, r[0] - 60, r[1] + 36, layer, alpha, nullptr);
    } else {
      if (const SUiSpriteRecord* bar = Sprite(2)) {
        g_Renderer2D.DrawThreeSliceSprite(bar, r[0], r[1], r[2], r[3], 96, 112, layer, 255, nullptr, 1.0f);
        // The same bar is added over itself with the pulse as alpha, which makes it glow. Normal
        // mode must return before the mark and later rows are queued.
        QueueAdditiveRenderMode(layer);
        g_Renderer2D.DrawThreeSliceSprite(bar, r[0], r[1], r[2], r[3], 96, 112, layer,
                                          ChoiceAlpha(g_BlinkPulse.pulseValue), nullptr, 1.0f);
        QueueNormalRenderMode(layer);
      }
      if (const SUiSpriteRecord* mark = Sprite(0))
        QueueSwingingSprite(*mark, r[0] - 60, r[1] + 36, layer, 255, 9.0f, -9.0f);
    }
    p.SetColor(54);
    p.SetEdge(3);
    p.SetOutlineColor(55);
  } else {
    if (state == kOpening) {
      // Rows fade in one after another. With three rows each takes 0.05 s, so at 0.075 s row 0 is
      // full, row 1 is at 127 and row 2 is still at 0.
      const f32 step = kChoiceOpeningSeconds / static_cast<f32>(std::max(count, 1u));
      const f32 opened = timer / 60.0f;
      alpha = ChoiceAlpha((opened - static_cast<f32>(i) * step) / step);
    } else if (closing) {
      // With 0.05 s left the bar is 37.5 to the right at alpha 127. The cursor's row comes here
      // too when cursorActive is 0.
      const f32 left = std::clamp(fadeTimer / kChoiceOthersFade, 0.0f, 1.0f);
      r[0] += kChoiceOthersSlide * (1.0f - left);
      r[2] += kChoiceOthersSlide * (1.0f - left);
      alpha = ChoiceAlpha(left);
    }
    textAlpha = alpha;
    if (const SUiSpriteRecord* bar = Sprite(1))
      g_Renderer2D.DrawThreeSliceSprite(bar, r[0], r[1], r[2], r[3], 96, 112, layer, alpha, nullptr, 1.0f);
    p.SetColor(51);
  }
  p.SetAlpha(textAlpha);
  p.size = p.lineHeight = 39.0f;
  p.Print(texts[i], r[0] + 94, r[1] + 52, layer);
}

void CEventChoiceWindow::Draw(u32 layer) {
  for (u32 i = 0; i < count && i < kMaxChoices; ++i) DrawChoice(i, layer);
  // Keeps the last row's colours, edge and alpha from reaching whatever prints next.
  g_TextPrinter.ResetStyle();
}
