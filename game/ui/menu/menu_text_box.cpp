/*
 * Runs the framed text boxes: a panel that fades, zooms or slides in and out, a text box with
 * optional character-by-character reveal, and paged, message and prompt boxes built on it. Two
 * transitions run side by side, the CMenuObject one in frame units and the panel's own textState
 * with fadeTimer in seconds, and frames are drawn with the lower of the two alphas. StepBox drives
 * Step, whose Update moves the fade and the reveal, then refreshes fadeAlpha and handles the pad
 * where a box takes input. Measuring and drawing share g_TextPrinter, so each use sets its style
 * first and resets it afterwards.
 */
#include "game/ui/menu/menu_text_box.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Turns the frame step factor into seconds, the unit of fadeTimer, revealTimer and blinkTimer.
constexpr f32 kSecondsPerUnit = 1.0f / 60.0f;

void CentreBox(CMenuFadePanel* box, i32 w, i32 h) {
  box->boxW = w;
  box->boxH = h;
  // 960,540 is the middle of the virtual screen: a 576 x 244 box lands at 672,418.
  box->boxX = 960 - w / 2;
  box->boxY = 540 - h / 2;
}

// The printer's size, line height and spacing from the box.
void ApplyBoxStyle(const CMenuTextBox& box) {
  CTextPrinter& p = g_TextPrinter;
  p.size = static_cast<f32>(box.size);
  p.lineHeight = static_cast<f32>(box.lineHeight);
  p.lineSpacing = box.lineSpacing;
}

}  // namespace

// ---- CMenuFadePanel ----------------------------------------------------------------------------

bool CMenuFadePanel::StepFade(f32 s) {
  // The step that reaches an end still returns true, so Update changes textState one step later,
  // after the end value has had its own frame.
  if (textState == kFadingIn && fadeTimer < fadeDuration) {
    fadeTimer = std::min(fadeTimer + s, fadeDuration);
  } else if (textState == kFadingOut && fadeTimer > 0.0f) {
    fadeTimer = std::max(fadeTimer - s, 0.0f);
  } else if (!(fadeTimer > 0.0f && fadeTimer < fadeDuration)) {
    return false;
  }
  // Called for its side effect: it stores the new fadeAlpha.
  GetFadeAlpha();
  return true;
}

u32 CMenuFadePanel::Update(f32 dt) {
  const f32 s = dt * kSecondsPerUnit;
  // Cleared on each update, so closedFlag reports the end of a fade for one step only.
  closedFlag = 0;
  if (!StepFade(s)) {
    if (textState == kFadingIn) {
      textState = kShown;
    } else if (textState == kFadingOut) {
      textState = kClosed;
      closedFlag = 1;
    }
  }
  AdvanceReveal(s);
  return 0;
}

void CMenuFadePanel::Draw(u32 layer) {
  if (IsBoxVisible()) DrawFrame(layer);
}

void CMenuFadePanel::Open() {
  closedFlag = 0;
  textState = kFadingIn;
  fadeTimer = 0.0f;
  if (openMode == kAtOnce) {
    textState = kShown;
    fadeTimer = fadeDuration;
  }
  // The state and timer are final before the base transition starts and the hook runs, so OnOpen
  // sees the panel as it will be.
  CMenuObject::Open();
  OnOpen();
}

void CMenuFadePanel::Close() {
  if (textState == kFadingOut || textState == kClosed || textState == kIdle) return;
  // Closing during the fade-in jumps to the full duration first, so the fade-out runs its whole
  // length. BeginFadeOut alone fades from wherever the timer stands.
  fadeTimer = fadeDuration;
  BeginFadeOut();
}

void CMenuFadePanel::BeginFadeOut() {
  textState = kFadingOut;
  if (closeMode == kAtOnce) {
    textState = kClosed;
    closedFlag = 1;
    fadeTimer = 0.0f;
  }
  CMenuObject::Close();
  OnClose();
}

u8 CMenuFadePanel::GetFadeAlpha() {
  // Testing the upper end first gives 255 for a zero duration and keeps the division away from it.
  // In between, 0.05 of 0.2 s gives 63.75, cut to 63.
  if (fadeTimer >= fadeDuration) {
    fadeAlpha = 255;
  } else if (fadeTimer <= 0.0f) {
    fadeAlpha = 0;
  } else {
    fadeAlpha = static_cast<u8>(fadeTimer / fadeDuration * 255.0f);
  }
  return fadeAlpha;
}

// Ends the panel without a fade: OnClose does not run and closedFlag is not set.
void CMenuFadePanel::Stop() {
  textState = kIdle;
  fadeTimer = 0.0f;
}

void CMenuFadePanel::SetRect(i32 x, i32 y, i32 w, i32 h) {
  boxX = x;
  boxY = y;
  boxW = w;
  boxH = h;
}

// True only while fading. When shown, the outputs are filled but the result is false; in the other
// states they are left untouched, so the result alone does not tell a caller whether the rectangle
// was written.
bool CMenuFadePanel::GetBoxRect(f32* x, f32* y, f32* w, f32* h) const {
  const f32 X = static_cast<f32>(boxX), Y = static_cast<f32>(boxY);
  const f32 W = static_cast<f32>(boxW), H = static_cast<f32>(boxH);
  if (textState == kShown) {
    *x = X, *y = Y, *w = W, *h = H;
    return false;
  }
  if (textState != kFadingIn && textState != kFadingOut) return false;
  const u32 mode = textState == kFadingIn ? openMode : closeMode;
  const f32 p = fadeDuration > 0.0f ? fadeTimer / fadeDuration : 1.0f;
  *x = X, *y = Y, *w = W, *h = H;
  if (mode == kZoom) {
    // Grows from 90 to 100 percent about the box centre. At p = 0 a box with x 660 and width 600
    // is drawn at 96 + 594 = 690 with width 540, still centred on 960.
    const f32 q = std::clamp(0.9f + 0.1f * p, 0.0f, 1.0f);
    *x = static_cast<f32>(boxX + boxW / 2) * (1.0f - q) + X * q;
    *y = static_cast<f32>(boxY + boxH / 2) * (1.0f - q) + Y * q;
    *w = W * q;
    *h = H * q;
  } else if (mode == kFromLeft || mode == kFromRight) {
    // At p = 0 a centred box lies just off the screen: width 600 gives 1260, which puts x = 660 at
    // -600 from the left or 1920 from the right.
    const i32 away = static_cast<i32>((1.0f - p) * static_cast<f32>((boxW + 1920) / 2));
    *x = static_cast<f32>(mode == kFromLeft ? boxX - away : boxX + away);
  }
  return true;
}

// ---- CMenuTextBox ----------------------------------------------------------------------------

void CMenuTextBox::Draw(u32 layer) {
  DrawFrame(layer);
  // Text waits for the fade to end; until then the frame moves alone.
  if (textState == kShown) DrawText(layer);
  g_TextPrinter.ResetStyle();
}

void CMenuTextBox::AdvanceReveal(f32 s) {
  // A negative revealTimer marks a finished reveal, as left by ResetReveal.
  if (!typewriter || revealTimer < 0.0f) return;
  if (!(secondsPerChar > 0.0f)) return ResetReveal();  // no speed: everything at once
  revealTimer += s;
  if (revealTimer > secondsPerChar) {
    // A long step can reveal several characters: 0.12 s at 0.05 s each gives 2 and keeps about
    // 0.02. The max holds the remainder at 0 or above, since a rounding error below zero would
    // read as a finished reveal.
    const i32 k = static_cast<i32>(revealTimer / secondsPerChar);
    revealedCount += k;
    revealTimer = std::max(revealTimer - static_cast<f32>(k) * secondsPerChar, 0.0f);
  }
}

void CMenuTextBox::DrawFrame(u32 layer) {
  f32 position[2], size[2];
  GetBoxRect(&position[0], &position[1], &size[0], &size[1]);
  // This check must come before position and size are read, because GetBoxRect does not fill them
  // in every state.
  if (!IsBoxVisible()) return;
  position[0] += GetSlideX(slideKind);
  position[1] += GetSlideY(slideKind);
  const u8 colour[4] = {255, 255, 255, std::min(fadeAlpha, GetAlpha())};
  DrawCommonFrame88At(position, size, colour, layer);
}

void CMenuTextBox::StepBox(f32 dt) {
  Step(dt);
  // Open, BeginFadeOut and Stop change fadeTimer without updating fadeAlpha, so it is worked out
  // again here even when no fade is running.
  GetFadeAlpha();
}

void CMenuTextBox::DrawIfActive(u32 layer) {
  if (IsBoxVisible()) Draw(layer);
}

void CMenuTextBox::Clear() {
  text[0] = 0;
  textAreaW = textAreaH = 0;
}

void CMenuTextBox::FitToText(const char* t) { FitWithExtra(t, 84); }

void CMenuTextBox::FitWithExtra(const char* t, i32 extra) {
  CTextPrinter& p = g_TextPrinter;
  ApplyBoxStyle(*this);
  // The first measurement is without wrapping, so short text gets a box of its own width; only
  // text wider than wrapWidth is measured again with wrapping.
  p.wrapWidth = kNoWrap;
  f32 width = 0.0f, height = 0.0f;
  p.MeasureF(t, &width, &height, nullptr, 1);
  if (width > static_cast<f32>(wrapWidth)) {
    p.wrapWidth = wrapWidth;
    p.MeasureF(t, &width, &height, nullptr, 1);
  }
  // Width is the text or 12 character sizes, whichever is more, plus 216. Size 40 and text 300
  // wide give 480 + 216 = 696.
  const i32 w = std::max(std::max(static_cast<i32>(width), 12 * size) + 216, 576);
  const i32 h = std::max(static_cast<i32>(height) + 84 + extra, 244);
  CentreBox(this, w, h);
  p.ResetStyle();
}

void CMenuTextBox::DrawText(u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // The decoration goes in before the box style is applied, so it starts from the printer's reset
  // style.
  DrawDecoration(layer);
  ApplyBoxStyle(*this);
  p.SetAlpha(std::min(GetAlpha(), fadeAlpha));
  p.SetColor(colourIndex);
  p.alignment = static_cast<i32>(alignment);
  p.wrapWidth = wrapWidth;
  // Alignment 0 anchors the text at the margins and 2 at the middle of the text area; other values
  // print nothing.
  if (alignment == 0 || alignment == 2) {
    i32 x = boxX + marginX, y = boxY + marginY;
    if (alignment == 2) {
      x += textAreaW / 2;
      y += textAreaH / 2;
    }
    const f32 depth = std::bit_cast<f32>(kDraw2DDefaultDepthBits);
    const i32 complete = p.PrintN(revealedCount, text, static_cast<f32>(x) + GetSlideX(slideKind),
                                  static_cast<f32>(y) + GetSlideY(slideKind), depth, layer);
    // Once the whole text is out, the reveal is marked finished and AdvanceReveal stops counting.
    if (complete && typewriter) ResetReveal();
  }
  p.ResetStyle();
}

void CMenuTextBox::SetText(const char* t, u32 fit) {
  CTextPrinter::CopyText(text, kTextBytes, t);
  // Measures the stored copy, the same bytes that DrawText prints.
  if (fit) FitToText(text);
  if (typewriter) RestartReveal();
}

void CMenuTextBox::SetMargins(i32 x, i32 y) {
  marginX = x;
  marginY = y;
}

void CMenuTextBox::ResetReveal() {
  revealedCount = -1;
  revealTimer = -1.0f;
}

void CMenuTextBox::RestartReveal() {
  // Starting at 1 shows the first character without a wait.
  revealedCount = 1;
  revealTimer = 0.0f;
}

// ---- CMenuTextBoxEx -----------------------------------------------------------------------------

void CMenuTextBoxEx::Clear() {
  CMenuTextBox::Clear();
  currentPage = pageCount = 0;
}

bool CMenuTextBoxEx::NextPage() {
  // With 3 pages the calls go 0 to 1 to 2 and then fail. With no pages the limit is -1, so the
  // call fails at once.
  if (currentPage >= pageCount - 1) return false;
  ++currentPage;
  std::memcpy(text, pages[currentPage], kTextBytes);
  UiPlaySe(kSeCursor);
  if (typewriter) RestartReveal();
  return true;
}

void CMenuTextBoxEx::AddText(const char* t, u32 fit) {
  // Text that has no free page, or that does not fit with its terminator, is dropped silently. The
  // length test is also what keeps the strcpy below within the page.
  if (pageCount >= static_cast<i32>(kPageCount) || strnlen(t, kTextBytes) >= kTextBytes) return;
  std::strcpy(pages[pageCount], t);
  if (fit) FitToText(t);
  // Only the first page added becomes the displayed text; later ones wait for NextPage.
  if (pageCount == 0 && currentPage >= 0 && currentPage < static_cast<i32>(kPageCount))
    std::memcpy(text, pages[currentPage], kTextBytes);
  ++pageCount;
  if (typewriter) RestartReveal();
}

// ---- CMenuMessageBox -----------------------------------------------------------------------------

CMenuMessageBox* CMenuMessageBox::Create(orgl::IMemoryAllocator* allocator) { return New<CMenuMessageBox>(allocator); }

void CMenuMessageBox::StepBox(f32 dt) {
  blinkTimer += dt * kSecondsPerUnit;
  if (blinkTimer > 0.25f) {
    blinkTimer = 0.0f;
    blinkFlag ^= 1;
  }
  Step(dt);
  GetFadeAlpha();
  // The pad counts only when fully shown, so a press during a fade does nothing.
  if (textState != kShown) return;
  if (inputLock) {
    inputLock = 0;  // one step without input
  } else if (UiGetPad(static_cast<u32>(pad)).pressed & kUiButtonDecide) {
    UiPlaySe(kSeDecide);
    Close();
    // Locks the next opening too: its first shown step clears the lock without reading the pad, so
    // the press that brought the box up cannot also dismiss it.
    inputLock = 1;
  }
}

void CMenuMessageBox::FitToText(const char* t) {
  CTextPrinter& p = g_TextPrinter;
  ApplyBoxStyle(*this);
  // Wraps from the first measurement, unlike FitWithExtra. A text height of 60 gives 264, raised
  // to the minimum of 276.
  p.wrapWidth = wrapWidth;
  u32 width = 0, height = 0;
  p.Measure(t, &width, &height, nullptr, 1);
  const i32 w = std::max(std::max(static_cast<i32>(width), 10 * size) + 216, 516);
  const i32 h = std::max(static_cast<i32>(height) + 204, 276);
  CentreBox(this, w, h);
  p.ResetStyle();
}

void CMenuMessageBox::DrawDecoration(u32 layer) {
  // Start sets the phase back to 0, so calling it on every draw would hold the cursor at the
  // beginning of its pulse.
  if (!g_BlinkPulse.running) g_BlinkPulse.Start();
  DrawPageCursor(static_cast<f32>(boxX + boxW - 132), static_cast<f32>(boxY + boxH - 108), layer, GetAlpha());
}

// ---- CMenuPromptBox --------------------------------------------------------------------------------

CMenuPromptBox* CMenuPromptBox::Create(orgl::IMemoryAllocator* allocator) { return New<CMenuPromptBox>(allocator, 1u); }

void CMenuPromptBox::DrawFrame(u32 layer) {
  f32 x = 0, y = 0, w = 0, h = 0;
  GetBoxRect(&x, &y, &w, &h);
  if (!IsBoxVisible()) return;
  const u8 colour[4] = {255, 255, 255, std::min(fadeAlpha, GetAlpha())};
  DrawCommonFrame88(x, y, w, h, colour, layer);
}

void CMenuPromptBox::OnOpen() {
  // Answer 1, the right-hand plate, is preselected and is also what cancelling returns.
  answer = 1;
  pulse.Start();
}

void CMenuPromptBox::StepBox(f32 dt) {
  Step(dt);
  GetFadeAlpha();
  if (textState == kShown) {
    const u32 pressed = UiGetPad(static_cast<u32>(pad)).pressed;
    if (inputLock) {
      inputLock = 0;
    } else if (pressed & kUiButtonDecide) {
      UiPlaySe(kSeDecide);
      Close();
      inputLock = 1;
    } else if (pressed & kUiButtonCancel) {
      UiPlaySe(kSeCancel);
      answer = 1;
      Close();
      inputLock = 1;
    } else if ((pressed & kUiButtonLeft) && answer != 0) {
      UiPlaySe(kSeCursor);
      answer = 0;
    } else if ((pressed & kUiButtonRight) && answer != 1) {
      UiPlaySe(kSeCursor);
      answer = 1;
    }
    // 0.05235988 radians is 3 degrees a unit, a full turn in 120 units or 2 seconds. One
    // subtraction is enough to wrap for any step shorter than a turn.
    cursorAngle += dt * 0.05235988f;
    if (cursorAngle >= orgl::trig::kTwoPi) cursorAngle -= orgl::trig::kTwoPi;
  }
  // Outside the shown test, so the glow also moves during the fades.
  pulse.Update(dt);
}

void CMenuPromptBox::Clear() {
  lineSpacing = 3.0f;
  textAreaW = textAreaH = 0;
}

// The extra height makes room for the answer plates, which start 138 above the bottom edge.
void CMenuPromptBox::FitToText(const char* t) { FitWithExtra(t, 162); }

void CMenuPromptBox::DrawDecoration(u32 layer) {
  const f32 X = static_cast<f32>(boxX), Y = static_cast<f32>(boxY);
  const f32 W = static_cast<f32>(boxW), H = static_cast<f32>(boxH);
  const f32 cx = X + W * 0.5f, y0 = Y + H - 138.0f;
  const u8 a = GetAlpha();
  g_Renderer2D.DrawThreeSliceSprite(GetCommonSprite(87), X + 60, Y + H - 126, X + W - 60, Y + H - 90, 12, 20, layer, a,
                                    nullptr, 1.0f);
  // pulseValue peaks at 0.5, so doubling it lets the glow rise to the full alpha and no further.
  const u8 glow = static_cast<u8>(static_cast<f32>(a) * pulse.pulseValue * 2.0f);
  auto plate = [&](u32 sprite, f32 x, bool glowing) {
    const SUiSpriteRecord* s = GetCommonSprite(sprite);
    if (!s) return;
    g_Renderer2D.DrawSpriteNatural(*s, x, y0, layer, a, nullptr);
    if (!glowing) return;
    // The chosen plate is drawn a second time, additively, over itself. Normal mode has to be
    // queued again afterwards, or what follows on this layer would be added as well.
    QueueAdditiveRenderMode(layer);
    g_Renderer2D.DrawSpriteNatural(*s, x, y0, layer, glow, nullptr);
    QueueNormalRenderMode(layer);
  };
  const bool first = answer == 0;
  plate(first ? 80 : 79, cx - 168, first);
  plate(first ? 81 : 82, cx + 42, !first);
  // The cursor sits 36 units left of the chosen plate: 168 + 36 = 204 on one side, 42 - 36 = 6 on
  // the other.
  const f32 cursorX = first ? cx - 204 : cx + 6;
  if (const SUiSpriteRecord* cursor = GetCommonSprite(28)) {
    const f32 square[4] = {cursorX, y0, cursorX + 60, y0 + 60};
    f32 corners[8];
    RotateRect(square, cursorAngle, corners);
    const u32 word = GetTextTableColour(0);
    // The colour word holds its first component in the low byte: 0x80402010 unpacks to 0x10, 0x20,
    // 0x40, 0x80.
    const u8 colour[4] = {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(word >> 16),
                          static_cast<u8>(word >> 24)};
    g_Renderer2D.DrawQuadXY(*cursor, corners, colour, layer);
  }
}

bool CMenuPromptBox::IsActive() const {
  // A closed prompt with an answer of 0 or 1 still counts as active, which leaves the owner time
  // to read it; Stop makes it idle and ends that.
  if (textState == kClosed) return answer == 0 || answer == 1;
  return textState != kIdle;
}
