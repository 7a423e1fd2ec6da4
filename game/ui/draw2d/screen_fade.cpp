/*
 * Hides and reveals the picture in two ways: a one-colour rectangle whose alpha moves by a fixed
 * step each frame, and a copy of the back buffer drawn with falling alpha. For the first, Start
 * only sets the state and the step; Update applies it, changes the state and queues the rectangle,
 * so it has to run once a frame before the layers are flushed. The second needs Create for its
 * texture and then Start, with Advance moving its clock and Render copying once and drawing while
 * it is active.
 */
#include "game/ui/draw2d/screen_fade.h"

#include <bit>
#include <cmath>
#include <limits>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "game/ui/ui_services.h"
#include "platform/saturate.h"

CScreenFade g_ScreenFade;

namespace {
// Capture texture format: 16-bit float RGBA.
constexpr u32 kCaptureFormat = 3;
// Steps smaller than this count as no step at all.
constexpr f32 kNoStep = 1.1920929e-5f;
}  // namespace

void CScreenFade::Init() {
  // The overlay is a primitive with the layer's defaults, made again here:
  // the global may be constructed before the layer's state.
  new (&m_overlay) CRect2D();
  m_state = kOut;
  m_alpha = 255.0f;
  m_colour = 0xFF000000;
  m_step = 0.0f;
  m_overlay.SetRect(0, 0, static_cast<f32>(UiResolutionWidth()), static_cast<f32>(UiRenderHeight()));
  // The constant is a bit pattern, so a plain conversion would turn it into a huge depth.
  m_overlay.depth = std::bit_cast<f32>(kScreenFadeDepthBits);
  m_overlay.colour = m_colour;
  m_layer = kScreenFadeLayer;
}

// The step is the distance still to go divided by the frames, so a fade begun part-way still takes
// the full time. At 60 frames a second, 0.25 s is 15 frames, and from 255 to 0 that is 17 a frame.
void CScreenFade::Start(f32 seconds, u32 state) {
  // Saturates: a script's fade time can be anything (NaN counts as no time).
  const f32 f = seconds * static_cast<f32>(UiFramesPerSecond());
  const i32 frames = SaturateToInt<i32>(f);
  m_state = state;
  const f32 distance = state == kFadingIn ? m_alpha : 255.0f - m_alpha;
  // With no whole frame, the entire distance is covered in one step, which also avoids dividing by
  // 0.
  m_step = frames != 0 ? distance / static_cast<f32>(frames) : distance;
  // This undoes an earlier SetLayer, so a caller's layer has to be set after the fade is started.
  m_layer = kScreenFadeLayer;
  // The alpha jumps to its end value but the state stays as it is; the next Update finishes the
  // fade.
  if (std::fabs(m_step) < kNoStep) m_alpha = state == kFadingIn ? 0.0f : 255.0f;
}

// The step is not worked out again, so a fade in that is running goes on from 255 with its old
// step.
void CScreenFade::SetBlack() {
  m_colour = 0xFF000000;
  m_alpha = 255.0f;
  // A fade in with no step (started from clear) would never leave black:
  // the screen is held out until the next fade starts.
  if (m_state == kFadingIn && std::fabs(m_step) < kNoStep) m_state = kOut;
}

void CScreenFade::FadeIn(f32 seconds) { Start(seconds, kFadingIn); }
void CScreenFade::FadeOut(f32 seconds) { Start(seconds, kFadingOut); }

void CScreenFade::Update() {
  // The state from before the step is kept so that the update that ends a fade still writes its
  // final alpha into the colour below.
  const u32 state = m_state;
  if (state == kFadingIn) {
    m_alpha -= m_step;
    if (m_alpha > 255.0f) m_alpha = 255.0f;
    if (m_alpha <= 0.0f) {
      m_alpha = 0.0f;
      m_state = kIdle;
    }
  } else if (state == kFadingOut) {
    if (m_alpha < 255.0f) {
      m_alpha += m_step;
      if (m_alpha > 255.0f) m_alpha = 255.0f;
    } else {
      // Reached one update after the alpha gets to 255, so a 15-frame fade out from clear reports
      // kOut at the 16th update.
      m_state = kOut;
    }
  }
  // While the screen is held out the colour is left alone, so one set then is drawn with its own
  // alpha byte.
  if (state == kFadingIn || state == kFadingOut)
    m_colour = (m_colour & 0x00FFFFFF) | static_cast<u32>(static_cast<u8>(m_alpha)) << 24;
  if (m_state == kIdle) return;
  // The size is read again each time, so the overlay follows a change of resolution.
  m_overlay.SetRect(0, 0, static_cast<f32>(UiResolutionWidth()), static_cast<f32>(UiRenderHeight()));
  m_overlay.colour = m_colour;
  Draw2DLinkToLayer(&m_overlay, m_layer);
}

// ---- capture fade -------------------------------------------------------------

void CScreenCaptureFade::Reset() {
  m_capturePending = 0;
  m_elapsed = 0.0f;
  m_duration = 1.0f;
  m_active = 0;
}

// The old texture is released before a new one is made. If that fails, m_texture stays null, and
// Capture and Draw then touch no texture.
bool CScreenCaptureFade::Create(bool half) {
  Reset();
  ReleaseTexture();
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  u32 width = UiResolutionWidth(), height = UiRenderHeight();
  if (half) {
    width /= 2;
    height /= 2;
  }
  m_texture = device->CreateTexture(width, height, 1, kCaptureFormat, 0, 0);
  return m_texture != nullptr;
}

void CScreenCaptureFade::Start(f32 duration) {
  m_duration = duration;
  m_capturePending = 1;
  m_active = 1;
}

void CScreenCaptureFade::Render(C2DContext* ctx) {
  Capture(ctx);
  Draw(ctx);
}

namespace {
void BackBufferRect(i32 rect[4]) {
  const orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  rect[0] = rect[1] = 0;
  rect[2] = device ? static_cast<i32>(device->GetWidth()) : 0;
  rect[3] = device ? static_cast<i32>(device->GetHeight()) : 0;
}
}  // namespace

void CScreenCaptureFade::Capture(C2DContext* ctx) {
  // A pending capture stays pending while there is no texture.
  if (!m_capturePending || !m_texture) return;
  m_capturePending = 0;
  i32 rect[4];
  BackBufferRect(rect);
  ctx->CopyTargetRect(0, rect, m_texture->GetSurface(0), rect);
}

void CScreenCaptureFade::Draw(C2DContext* ctx) {
  if (!m_active) return;
  // The zero test also guards the division below. At exactly the full duration the picture is
  // still drawn, with alpha 0.
  if (m_elapsed > m_duration || m_duration <= 0.0f) {
    m_active = 0;
    return;
  }
  if (!m_texture) return;
  const u32 alpha = static_cast<u32>((m_duration - m_elapsed) / m_duration * 255.0f);
  // Inside a 2-D pass the pass stays open.
  const bool began = !ctx->In2DMode();
  if (!ctx->Begin2D()) return;
  ctx->SetAlphaTest(false);
  ctx->SetBlendEnable(0, true);
  ctx->SetBlendFunction(kDraw2DDefaultBlendWord);
  UiBindShared2DPixelShader(1);
  ctx->SetTextureSampler(orgl::kStagePixel, 0, &m_texture->m_binding);
  i32 rect[4];
  BackBufferRect(rect);
  static constexpr f32 kWhole[4] = {0, 0, 1, 1};
  ctx->DrawRect2DInt(rect, kWhole, 0x00FFFFFF | (alpha & 0xFF) << 24, 0.0f);
  // The slot must not keep the texture, which the next Capture writes to and ReleaseTexture may
  // drop.
  ctx->SetTextureSampler(orgl::kStagePixel, 0, nullptr);
  if (began) ctx->End2D();
}

void CScreenCaptureFade::ReleaseTexture() {
  if (m_texture) orgl::ReleaseResourceRef(m_texture);
  // Cleared so that a second call, such as the destructor's after Release, does nothing.
  m_texture = nullptr;
}

void CScreenCaptureFade::Release() {
  ReleaseTexture();
  Reset();
}
