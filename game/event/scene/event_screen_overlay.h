#pragma once
// The event scene's own full-screen colour overlay, and the fade command that
// drives either it or the global screen fade. The overlay fades between
// clear and its colour over a time in seconds and is linked to 2-D layer 14
// while it shows anything. Main thread only.
#include "game/ui/draw2d/draw2d.h"

class CEventScreenOverlay : public CRect2D {
 public:
  static constexpr u32 kScreenFadeTarget = 0;
  static constexpr u32 kOverlayLayer = 14;
  // The screen fade's layer after an event's fade (its own default is 14).
  static constexpr u32 kScreenFadeLayer = 13;

  CEventScreenOverlay();

  // A fade over `frames` frames of the current frame mode. Target 0 fades
  // the screen (white only for pure white, else black); any other target
  // fades the overlay in the colour (r, g, b). Fade in goes towards clear.
  void StartFade(u32 frames, i32 target, i32 fadeIn, i32 r, i32 g, i32 b);
  // `step` in seconds.
  void Update(f32 step);
  // Links the overlay to its layer while its alpha is above 0.
  void Draw();
  // Clear, idle, full screen; the colour keeps its red, green and blue.
  void Reset();

  u8 GetAlpha() const { return m_rgba[3]; }
  const u8* GetRgba() const { return m_rgba; }
  f32 GetRemaining() const { return m_remaining; }
  f32 GetTotal() const { return m_total; }

 private:
  void RefreshColour();

  u8 m_rgba[4] = {0, 0, 0, 0};
  // Seconds; positive while fading in, negative while fading out, 0 idle.
  f32 m_remaining = 0.0f;
  f32 m_total = 0.0f;
};
