/*
 * Runs a coloured full-screen fade, either on the global screen fade or on this object's own
 * rectangle. StartFade picks the one to drive; for the overlay it stores the direction as the sign
 * of the time left, and Update moves that time towards 0 and derives the alpha from it. A change
 * to the RGBA bytes has to be followed by RefreshColour, since `colour` holds a packed copy of
 * them.
 */
#include "game/event/scene/event_screen_overlay.h"

#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kSecondsPerFrame30 = 0.033333335f;
constexpr f32 kSecondsPerFrame60 = 0.016666668f;
constexpr u32 kScreenWhite = 0xFFFFFFFFu;
constexpr u32 kScreenBlack = 0xFF000000u;

u8 ColourByte(i32 value) { return static_cast<u8>(value); }

// 255 x the part of the fade still to run, truncated.
i32 RemainingLevel(f32 remaining, f32 total) {
  // Both values carry the same sign, so a fade out with -0.25 of -0.5 left also gives 0.5, level
  // 127.
  const f32 part = remaining / total;
  return static_cast<i32>((part < 1.0f ? part : 1.0f) * 255.0f);
}

}  // namespace

CEventScreenOverlay::CEventScreenOverlay() { Reset(); }

void CEventScreenOverlay::Reset() {
  m_rgba[3] = 0;
  m_remaining = 0.0f;
  m_total = 0.0f;
  // The picture the screen fade covers: the back buffer as the UI sees it.
  SetRect(0.0f, 0.0f, static_cast<f32>(UiResolutionWidth()), static_cast<f32>(UiRenderHeight()));
  RefreshColour();
}

void CEventScreenOverlay::RefreshColour() {
  colour = u32{m_rgba[0]} | u32{m_rgba[1]} << 8 | u32{m_rgba[2]} << 16 | u32{m_rgba[3]} << 24;
}

void CEventScreenOverlay::StartFade(u32 frames, i32 target, i32 fadeIn, i32 r, i32 g, i32 b) {
  // 30 frames last 1 s in mode 2 and 0.5 s in the others.
  const f32 seconds = static_cast<f32>(frames) * (UiFrameMode() == 2 ? kSecondsPerFrame30 : kSecondsPerFrame60);
  if (target == static_cast<i32>(kScreenFadeTarget)) {
    // The screen fade knows white and black only.
    g_ScreenFade.SetColour(r == 255 && g == 255 && b == 255 ? kScreenWhite : kScreenBlack);
    if (fadeIn) {
      g_ScreenFade.FadeOut(0.0f);
      g_ScreenFade.FadeIn(seconds);
    } else {
      g_ScreenFade.FadeIn(0.0f);
      g_ScreenFade.FadeOut(seconds);
    }
  } else {
    m_rgba[0] = ColourByte(r);
    m_rgba[1] = ColourByte(g);
    m_rgba[2] = ColourByte(b);
    if (seconds > 0.0f) {
      m_remaining = m_total = fadeIn ? seconds : -seconds;
      m_rgba[3] = fadeIn ? 255 : 0;
    } else {
      // A fade without time ends where it goes at once: no division by a zero total.
      m_remaining = m_total = 0.0f;
      m_rgba[3] = fadeIn ? 0 : 255;
    }
    RefreshColour();
  }
  // Runs for both targets, so an overlay fade also moves the screen fade to layer 13.
  g_ScreenFade.SetLayer(kScreenFadeLayer);
}

void CEventScreenOverlay::Update(f32 step) {
  if (m_remaining > 0.0f) {
    m_remaining -= step;
    if (m_remaining > 0.0f) {
      m_rgba[3] = static_cast<u8>(RemainingLevel(m_remaining, m_total));
    } else {
      m_rgba[3] = 0;
      // A step past the end would flip the sign and start the opposite fade, so the time is set to
      // exactly 0.
      m_remaining = 0.0f;
    }
    RefreshColour();
  } else if (m_remaining < 0.0f) {
    m_remaining += step;
    if (!(m_remaining < 0.0f)) {
      m_rgba[3] = 255;
      m_remaining = 0.0f;
    } else {
      m_rgba[3] = static_cast<u8>(255 - RemainingLevel(m_remaining, m_total));
    }
    RefreshColour();
  }
}

void CEventScreenOverlay::Draw() {
  if (m_rgba[3] > 0) Draw2DLinkToLayer(this, kOverlayLayer);
}
