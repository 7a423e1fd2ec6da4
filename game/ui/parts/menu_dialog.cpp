/*
 * Runs and draws a page header whose page buttons step a pad's owner through a set of choices. The
 * layout setters store rects and flags, SetHighlight sets the number of choices and which pad is
 * read, and Update turns presses into an index, a direction and a restarted tilt timer. Draw reads
 * these without changing them. SetRect has to come after SetLayout, which overwrites the frame and
 * clears its flag. The text printer is shared, so Draw resets its style on both sides of the
 * label.
 */
#include "game/ui/parts/menu_dialog.h"

#include <algorithm>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kPageButtons = kUiButtonPageForward | kUiButtonPageBack;
constexpr f32 kTiltPeak = 0.5235987901687622f;  // 30 degrees

void MoveRect(const f32 in[4], f32 dx, f32 dy, f32 out[4]) {
  out[0] = in[0] + dx;
  out[1] = in[1] + dy;
  out[2] = in[2] + dx;
  out[3] = in[3] + dy;
}

void SetRectLTWH(f32 out[4], f32 x, f32 y, f32 w, f32 h) {
  out[0] = x;
  out[1] = y;
  out[2] = x + w;
  out[3] = y + h;
}

// The arrow, then its glow with the UI pulse in additive blending.
void DrawDialogArrow(u32 sprite, const f32 rect[4], f32 dx, f32 dy, u32 layer, u8 alpha) {
  const SUiSpriteRecord* s = GetCommonSprite(sprite);
  if (!s) return;
  f32 r[4];
  MoveRect(rect, dx, dy, r);
  g_Renderer2D.DrawSpriteInRect(*s, r, layer, alpha, nullptr, true);
  // The pulse is cut to a whole step of 0 to 255 before it scales the alpha: a pulse of 0.5 gives
  // 127, so an arrow at alpha 255 glows at 127.
  const f32 pulse = static_cast<f32>(static_cast<i32>(g_BlinkPulse.pulseValue * 255.0f));
  const u8 glow = static_cast<u8>(static_cast<f32>(alpha) / 255.0f * pulse);
  QueueAdditiveRenderMode(layer);
  g_Renderer2D.DrawSpriteInRect(*s, r, layer, glow, nullptr, true);
  // Puts the layer back to normal blending, so that later sprites on it are not added like the
  // glow.
  QueueNormalRenderMode(layer);
}

// A page-button icon of the menu sheet, as wide as its height keeps its
// proportions, from the rect's left (or back from its right).
void DrawPageButton(u32 sprite, const f32 rect[4], f32 dx, f32 dy, bool fromRight, u32 layer, const u8 fade[4]) {
  const SUiSpriteRecord* s = GetMenuSheetSprite(sprite);
  // The height is the divisor below, so a sprite without one is skipped.
  if (!s || s->height <= 0.0f) return;
  f32 r[4];
  MoveRect(rect, dx, dy, r);
  // The rect supplies only the height and the anchored side: a 48 x 24 sprite in a 36 high rect
  // becomes 36 * 48 / 24 = 72 wide.
  const f32 width = (r[3] - r[1]) * s->width / s->height;
  if (fromRight) {
    r[0] = r[2] - width;
  } else {
    r[2] = r[0] + width;
  }
  g_Renderer2D.DrawSpriteInRect(*s, r, layer, fade[3], fade, true);
}

}  // namespace

void CMenuDialog::SetLayout(f32 leftArrowX, f32 leftArrowY, f32 leftButtonX, f32 leftButtonY, f32 labelX,
                            f32 labelY, f32 labelW, f32 labelH, f32 rightButtonX, f32 rightButtonY, f32 rightArrowX,
                            f32 rightArrowY) {
  SetRectLTWH(leftArrow, leftArrowX, leftArrowY, 36, 48);
  SetRectLTWH(rightArrow, rightArrowX, rightArrowY, 36, 48);
  SetRectLTWH(leftButton, leftButtonX, leftButtonY, 72, 36);
  SetRectLTWH(rightButton, rightButtonX, rightButtonY, 72, 36);
  SetRectLTWH(labelRect, labelX, labelY, labelW, labelH);
  frame[0] = leftButtonX - 4;
  frame[1] = leftButtonY - 2;
  frame[2] = rightButtonX + 72 + 4;
  frame[3] = rightButtonY + 36 + 2;
  arrowsOn = 1;
  frameOn = 0;
}

void CMenuDialog::SetLayoutFromRect(const f32 r[4]) {
  std::copy(r, r + 4, frame);
  // Centres a 36 high row: for a rect from y 216 to 288, 36 - 18 + 216 gives a top of 234 and a
  // bottom of 270.
  const f32 top = (r[3] - r[1]) * 0.5f - 18.0f + r[1];
  const f32 bottom = top + 36.0f;
  const f32 lb[4] = {r[0] + 4, top, r[0] + 4 + 72, bottom};
  const f32 rb[4] = {r[2] - 4 - 72, top, r[2] - 4, bottom};
  // The label starts 80 px in from either end (4 + 72 + 4), so the rect must be wider than 160 for
  // it to have any width.
  const f32 lr[4] = {lb[2] + 4, top, rb[0] - 4, bottom};
  std::copy(lb, lb + 4, leftButton);
  std::copy(rb, rb + 4, rightButton);
  std::copy(lr, lr + 4, labelRect);
  arrowsOn = 0;
}

void CMenuDialog::SetRect(f32 x, f32 y, f32 w, f32 h) {
  SetRectLTWH(frame, x, y, w, h);
  frameOn = 1;
}

void CMenuDialog::SetColors(i32 colour, i32 outlineColour, i32 edgeMode) {
  labelColour = colour;
  labelOutline = outlineColour;
  labelEdge = edgeMode;
}

void CMenuDialog::SetIcon(const SUiSpriteRecord* sprite, const f32 rect[4]) {
  // Returning here leaves an icon set earlier in place and still shown.
  if (!sprite) return;
  icon = sprite;
  iconOn = 1;
  std::copy(rect, rect + 4, iconRect);
}

void CMenuDialog::SetLabel(const char* text) { CTextPrinter::CopyText(label, kLabelBytes, text ? text : ""); }

void CMenuDialog::SetHighlight(i32 player, u32 choices, u32 enable) {
  count = choices;
  index = 0;
  pad = player;
  // Drops the second player, so a page that wants both pads must set secondPad after this call.
  secondPad = kNoPad;
  // A full timer means the tilt is over, so the backing starts level instead of swinging.
  tiltTimer = kTiltTime;
  arrowPhase = 0.0f;
  cycling = choices == 1 ? 0 : enable;
}

f32 CMenuDialog::GetTiltAngle() const {
  f32 f = tiltTimer / kTiltTime * 2.0f;
  // Folds 0 to 2 into a rise and a fall: 0.15 s gives 1 and the full 30 degrees, 0.225 s gives
  // 1.5, folded to 0.5 and 15 degrees, and 0.3 s gives 0.
  if (f > 1.0f) f = 2.0f - f;
  const f32 angle = f * kTiltPeak;
  return direction == kStepBack ? -angle : angle;
}

u32 CMenuDialog::Update(f32 dt) {
  // dt counts sixtieths of a second, while the timers below run in seconds.
  const f32 t = dt / 60.0f;
  // Presses are ignored until the opening animation is done, and again while closing.
  if (state == kOpening) {
    if (IsAnimDone()) Show();
    return 0;
  }
  if (state == kClosing) {
    if (IsAnimDone()) Hide();
    return 0;
  }
  if (state != kOpen) return 0;
  if (!cycling) {
    // A locked header with several choices answers a press with the refusal sound; with fewer it
    // stays silent.
    if (count >= 2 && (UiGetPad(static_cast<u32>(pad)).pressed & kPageButtons)) UiPlaySe(kSeRefuse);
    return 0;
  }
  u32 buttons = UiGetPad(static_cast<u32>(pad)).pressed;
  if (secondPad != kNoPad) buttons |= UiGetPad(static_cast<u32>(secondPad)).pressed;
  arrowPhase += t;
  if (arrowPhase > 1.0f) arrowPhase -= 1.0f;
  // Stopping at kTiltTime holds the angle at 0; a timer running on would fold to a negative value
  // and keep turning the backing.
  tiltTimer = std::min(tiltTimer + t, kTiltTime);
  if (!(buttons & kPageButtons)) return 0;
  // Cycling is on from construction with no choices yet: nothing to step
  // through (and no remainder by 0).
  if (count == 0) return 0;
  if (count == 1) {
    UiPlaySe(kSeRefuse);
    return 0;
  }
  // Forward is tested first, so it wins when both buttons are pressed in one frame.
  if (buttons & kUiButtonPageForward) {
    direction = kStepForward;
    index = (index + 1) % count;
  } else {
    direction = kStepBack;
    // Adding count - 1 steps back without taking an unsigned index below 0: with 3 choices, index
    // 0 becomes (0 + 2) % 3 = 2.
    index = (index % count + count - 1) % count;
  }
  UiPlaySe(kSeCursor);
  // Restarts the tilt from level, even if an earlier one was still running.
  tiltTimer = 0.0f;
  return kChanged;
}

void CMenuDialog::Draw(u32 layer) {
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  u8 fade[4];
  GetFadeColor(fade);
  f32 r[4];
  if (frameOn) {
    MoveRect(frame, dx, dy, r);
    DrawCommonBar52(r, layer, alpha);
  }
  // A locked header still shows its page buttons if it has two or more choices, but the arrows
  // need cycling to be on.
  if (cycling || count >= 2) {
    if (arrowsOn && cycling) {
      // A 0-12-0 px triangle once a second.
      f32 bob = arrowPhase * 24.0f;
      if (bob > 12.0f) bob = 24.0f - bob;
      DrawDialogArrow(65, leftArrow, dx - bob, dy, layer, alpha);
      DrawDialogArrow(66, rightArrow, dx + bob, dy, layer, alpha);
    }
    DrawPageButton(4, leftButton, dx, dy, false, layer, fade);
    DrawPageButton(5, rightButton, dx, dy, true, layer, fade);
  }

  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetColor(labelColour);
  p.SetOutlineColor(labelOutline);
  p.SetEdge(static_cast<u32>(labelEdge));
  // Scales the label's own alpha by the dialog's fade: a labelAlpha of 128 stays 128 when fully
  // shown.
  p.SetAlpha(static_cast<u8>(static_cast<f32>(alpha) / 255.0f * static_cast<f32>(labelAlpha)));
  p.alignment = 2;
  p.size = p.lineHeight = static_cast<f32>(labelSize);
  const f32 boxWidth = labelRect[2] - labelRect[0];
  u32 width = 0;
  p.MeasureSize(label, &width, nullptr, 1);
  if (static_cast<f32>(width) > boxWidth && labelSize >= 1) {
    // Narrower glyphs, one size at a time, on the same line height.
    for (i32 i = 0;; ++i) {
      p.lineHeight = static_cast<f32>(labelSize);
      p.size = static_cast<f32>(labelSize - i);
      p.MeasureSize(label, &width, nullptr, 1);
      // Stops at the first size strictly narrower than the box, or at size 1: from 36, the last
      // pass has i = 35. The first pass measures the full size again.
      if (boxWidth > static_cast<f32>(width) || i + 1 >= labelSize) break;
    }
  }
  p.Print(label, (labelRect[0] + labelRect[2]) * 0.5f + dx, (labelRect[1] + labelRect[3]) * 0.5f + dy, layer);

  if (iconOn && icon) {
    const f32 x = iconRect[0], y = iconRect[1];
    if (const SUiSpriteRecord* backing = GetCommonSprite(27)) {
      const f32 plate[4] = {x, y, x + 120, y + 108};
      f32 corners[8];
      // Only the backing's corners are turned; the icon itself is drawn upright in its 84 x 84
      // inner rect.
      RotateRect(plate, GetTiltAngle(), corners);
      g_Renderer2D.DrawQuadXY(*backing, corners, fade, layer);
    }
    const f32 inner[4] = {x + 18, y + 12, x + 102, y + 96};
    g_Renderer2D.DrawSpriteInRect(*icon, inner, layer, alpha, nullptr, true);
  }
  p.ResetStyle();
}
