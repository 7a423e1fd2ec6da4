// The manager's screen capture: a still of the back buffer, drawn in 2-D
// over the following frames (with an optional soft edge) until released.
#include <algorithm>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_services.h"

namespace {

constexpr u32 kCaptureFormat = 0;  // 8-bit RGBA, like the back buffer
constexpr u32 kCaptureViewSelect = 1;
constexpr u32 kCaptureBlendWord = 0x554400;  // source alpha over the frame
constexpr u32 kCapturePixelShader = 1;       // the textured 2-D variant
constexpr u32 kCaptureSampler = 0;
constexpr u32 kEdgePassAlpha = 32;
constexpr u32 kEdgeInsets[] = {50, 40, 30, 20, 10};  // texels, outermost pass first

}  // namespace

// An existing texture is kept whatever its size, so a changed resolution takes effect only after
// ReleaseCaptureTexture.
bool CGameResourceManager::CreateCaptureTexture() {
  if (m_captureTexture) return true;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  // The device size is only the fallback: when the screen-size service is set, it replaces both
  // values before the zero check.
  u32 width = device->GetWidth(), height = device->GetHeight();
  if (IResourceScreenSize* screen = g_ResourceServices.screenSize) {
    width = screen->GetResolutionWidth();
    height = screen->GetRenderHeight();
  }
  if (width == 0 || height == 0) return false;
  m_captureTexture = device->CreateTexture(width, height, 1, kCaptureFormat, 0, kCaptureViewSelect);
  return m_captureTexture != nullptr;
}

void CGameResourceManager::CaptureScreen() {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  orgl::CDX11Surface* surface = m_captureTexture ? m_captureTexture->GetSurface(0) : nullptr;
  if (!device || !surface) return;
  // The engine clips the rectangle to the back buffer when it is smaller.
  const i32 rect[4] = {0, 0, static_cast<i32>(surface->m_width), static_cast<i32>(surface->m_height)};
  // Source and target get the same rectangle, so the picture is copied without scaling.
  device->CopyTargetRect(0, rect, surface, rect);
  m_captured = true;
  m_captureShown = true;
}

void CGameResourceManager::SetCaptureStyle(u32 colour, f32 strength) {
  m_captureColour = colour;
  m_captureStrength = strength;
}

// The input holds its alpha last, while the packed word holds it in the top byte, where
// DrawCapture replaces it for the edge passes. {255, 128, 64, 128} becomes 0x80FF8040.
void CGameResourceManager::SetCaptureTint(const u8 colour[4], f32 factor) {
  m_captureColour = static_cast<u32>(colour[3]) << 24 | static_cast<u32>(colour[0]) << 16 |
                    static_cast<u32>(colour[1]) << 8 | colour[2];
  m_captureTintFactor = factor;
}

// The flags are cleared only when a texture has to be made. With one already there, its picture
// and both flags stay as they are.
bool CGameResourceManager::CreateCaptureSurface() {
  if (m_captureTexture) return true;
  m_captured = false;
  m_captureShown = false;
  return CreateCaptureTexture();
}

// With immediate set, the caller must already have 2-D drawing open. Neither Begin2D nor End2D is
// called here then, so the caller's 2-D section stays open afterwards.
void CGameResourceManager::DrawCapture(bool immediate) {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  orgl::CDX11Surface* surface = m_captureTexture ? m_captureTexture->GetSurface(0) : nullptr;
  if (!m_captureShown || !device || !surface) return;
  if (!immediate && !device->Begin2D()) return;
  device->SetBlendEnable(0, true);
  device->SetBlendFunction(kCaptureBlendWord);
  device->SetAlphaTest(false);
  device->SetDepthWrite(false);
  device->Set2DPixelShader(kCapturePixelShader, nullptr);
  device->SetTextureSampler(orgl::kStagePixel, kCaptureSampler, &m_captureTexture->m_binding);

  const f32 width = static_cast<f32>(surface->m_width), height = static_cast<f32>(surface->m_height);
  const i32 rect[4] = {0, 0, static_cast<i32>(surface->m_width), static_cast<i32>(surface->m_height)};
  static constexpr f32 kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  device->DrawRect2DInt(rect, kWhole, m_captureColour, 0.0f);
  if (m_captureStrength > 0.0f) {
    // The soft edge: the picture drawn again, slightly enlarged each pass,
    // faintly over itself.
    const u32 alpha = static_cast<u32>(static_cast<f32>(kEdgePassAlpha) * std::min(m_captureStrength, 1.0f));
    // The edge alpha replaces the colour's own instead of scaling it: at strength 0.5, 32 becomes
    // 16 and 0x80FF8040 turns into 0x10FF8040.
    const u32 colour = (m_captureColour & 0x00FFFFFFu) | alpha << 24;
    for (u32 inset : kEdgeInsets) {
      // Cutting the inset from all four sides and stretching the rest over the same rectangle
      // enlarges the picture. On a 200 x 100 texture an inset of 50 gives u 0.25 and v 0.5.
      const f32 u = static_cast<f32>(inset) / width, v = static_cast<f32>(inset) / height;
      const f32 uv[4] = {u, v, 1.0f - u, 1.0f - v};
      device->DrawRect2DInt(rect, uv, colour, 0.0f);
    }
  }
  // The slot must not keep pointing at the binding inside the capture texture, which may be
  // released before the next draw.
  device->SetTextureSampler(orgl::kStagePixel, kCaptureSampler, nullptr);
  if (!immediate) device->End2D();
}

// The cleared pointer keeps a second call from dropping another reference, and the cleared flag
// turns DrawCapture into a no-op.
void CGameResourceManager::ReleaseCaptureTexture() {
  if (m_captureTexture) orgl::ReleaseResourceRef(m_captureTexture);
  m_captureTexture = nullptr;
  m_captured = false;
  m_captureShown = false;
}
