#pragma once
// Full-screen cross-fades. The screen fade (one global) covers the picture
// with a rectangle of one colour whose alpha moves towards opaque (fade out)
// or clear (fade in) over a number of frames; every scene change starts one
// and waits for it. The capture fade copies the back buffer into a texture
// once and draws that picture over the new scene while it turns clear.
#include "game/ui/draw2d/draw2d.h"

namespace orgl {
class CDX11Texture;
}

// Depth of the fade overlay (the float of bits 0x33800001).
constexpr u32 kScreenFadeDepthBits = 0x33800001;
constexpr u32 kScreenFadeLayer = 14;

class CScreenFade {
 public:
  enum : u32 { kIdle = 0, kFadingOut = 1, kFadingIn = 2, kOut = 3 };

  // Opaque black and held (state 3, alpha 255) on layer 14: the game starts
  // behind an opaque screen.
  void Init();
  // Towards clear / opaque over `seconds` (frames of the current frame mode).
  void FadeIn(f32 seconds);
  void FadeOut(f32 seconds);
  // One step; while not idle the overlay is linked to its layer for this
  // frame's flush.
  void Update();

  u32 GetState() const { return m_state; }
  f32 GetAlpha() const { return m_alpha; }
  f32 GetStep() const { return m_step; }
  u32 GetColour() const { return m_colour; }
  // Callers set another colour before they start a fade.
  void SetColour(u32 colour) { m_colour = colour; }
  // The overlay opaque black at once, whatever fade runs: a fade in started
  // next comes out of black.
  void SetBlack();
  u32 GetLayer() const { return m_layer; }
  // After starting a fade, to put the overlay under part of the UI.
  void SetLayer(u32 layer) { m_layer = layer; }
  const CRect2D& GetOverlay() const { return m_overlay; }
  // The cinema overlay's switch and value (the talk scenes turn it on with
  // 0.0 while they play).
  void SetCinemaOverlay(bool on, f32 value) {
    m_cinemaOn = on;
    m_cinemaValue = value;
  }
  bool IsCinemaOverlayOn() const { return m_cinemaOn; }
  f32 GetCinemaOverlayValue() const { return m_cinemaValue; }

 private:
  void Start(f32 seconds, u32 state);

  CRect2D m_overlay;
  u32 m_state = kIdle;
  u32 m_colour = 0xFF000000;
  f32 m_alpha = 0.0f;
  f32 m_step = 0.0f;
  u32 m_layer = kScreenFadeLayer;
  bool m_cinemaOn = false;
  f32 m_cinemaValue = 0.0f;
};

extern CScreenFade g_ScreenFade;

class CScreenCaptureFade {
 public:
  CScreenCaptureFade() = default;
  ~CScreenCaptureFade() { ReleaseTexture(); }
  CScreenCaptureFade(const CScreenCaptureFade&) = delete;
  CScreenCaptureFade& operator=(const CScreenCaptureFade&) = delete;

  // Resets and creates the capture texture at the screen size (halved when
  // `half`); false when the texture cannot be made.
  [[nodiscard]] bool Create(bool half);
  // Starts a fade of `duration` (the unit of Advance): the next Render
  // captures. The elapsed time is kept.
  void Start(f32 duration);
  // Start from no elapsed time, for an owner that advances the fade every
  // frame whether one runs or not.
  void Restart(f32 duration) {
    m_elapsed = 0.0f;
    Start(duration);
  }
  void Advance(f32 dt) { m_elapsed += dt; }
  // Capture, then Draw.
  void Render(C2DContext* ctx);
  // Copies the back buffer into the texture once a capture is pending.
  void Capture(C2DContext* ctx);
  // While active: the captured picture with alpha (duration - elapsed) /
  // duration; inactive (drawing nothing) once the elapsed time passes the
  // duration, or at once for a duration of 0 or less.
  void Draw(C2DContext* ctx);
  // The texture and every value back to the constructor's.
  void Release();
  void ReleaseTexture();

  bool IsActive() const { return m_active != 0; }
  bool IsCapturePending() const { return m_capturePending != 0; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetDuration() const { return m_duration; }
  orgl::CDX11Texture* GetTexture() const { return m_texture; }

 private:
  void Reset();

  u32 m_capturePending = 0;
  f32 m_elapsed = 0.0f;
  f32 m_duration = 1.0f;
  u32 m_active = 0;
  orgl::CDX11Texture* m_texture = nullptr;
};
