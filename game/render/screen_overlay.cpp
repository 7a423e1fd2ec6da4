/*
 * Records two full-screen rectangles through the context's 2-D state: one writes a texture into
 * depth, the other lays a texture over the current target. Both note whether a 2-D pass was open
 * before calling Begin2D and call End2D only if none was, so a caller's pass survives them. The
 * depth copy puts the pixel shader and colour mask back, while the overlay leaves its blend,
 * alpha, depth and shader state set.
 */
#include "game/render/screen_overlay.h"

#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "game/render/renderer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};
// The 2-D pipeline's texture-only variant (no vertex colour texture mix).
constexpr u32 kOverlayPixelVariant = 1;

// Red lands in the lowest byte: 200, 100, 50, 255 packs to 0xFF3264C8. Widening to u32 first keeps
// the alpha shift out of a signed int.
u32 PackColour(u8 r, u8 g, u8 b, u8 a) { return u32{r} | u32{g} << 8 | u32{b} << 16 | u32{a} << 24; }

}  // namespace

bool CopyDepthFromTexture(orgl::CDX11SynergisticGraphicsContext* ctx, orgl::CDX11Texture* source) {
  if (!ctx || !ctx->BeginDepthTarget(nullptr, true, 0, 1.0f, 0)) return false;
  orgl::S_VIEWPORT view{};
  (void)ctx->GetViewport(&view);  // the set was just pushed
  // Has to be read before Begin2D, after which the mode no longer tells who opened the pass.
  const bool began = !ctx->In2DMode();
  if (ctx->Begin2D()) {
    ctx->SetDepthTest(true);
    ctx->SetDepthWrite(true);
    // Direct3D 11 writes no depth while the depth test is off, so the test stays on with a
    // comparison that passes for every pixel.
    ctx->SetDepthFunc(orgl::kCompareAlways);
    ctx->SetBlendEnable(0, false);
    ctx->SetAlphaTest(false);
    ctx->SetColorWriteMask(0, false, false);
    const u32 previousVariant = ctx->Get2DVariant();
    orgl::CDX11HLPixelShader* previousCustom = ctx->Get2DCustomShader();
    UiBindShared2DPixelShader(kDepthCopyPixelShader);
    ctx->SetTextureSampler(orgl::kStagePixel, 0, source ? &source->m_binding : nullptr);
    // Sized by the pushed set's viewport, not by the texture: a 64 x 32 source is stretched over a
    // 1920 x 1080 target.
    const i32 rect[4] = {0, 0, static_cast<i32>(view.width), static_cast<i32>(view.height)};
    ctx->DrawRect2DInt(rect, kWholeTexture, 0xFFFFFFFFu, 0.0f);
    ctx->SetTextureSampler(orgl::kStagePixel, 0, nullptr);
    ctx->Set2DPixelShader(previousVariant, previousCustom);
    ctx->SetColorWriteMask(0, true, true);
    if (began) ctx->End2D();
  }
  // Outside the 2-D block, so the pushed set is popped even when Begin2D fails.
  ctx->EndRenderTarget(kResolveDepth);
  return true;
}

void DrawTargetOverlay(orgl::CDX11SynergisticGraphicsContext* ctx, bool halo, u8 depthTest, f32 depth,
                       orgl::CDX11Texture* source, u8 r, u8 g, u8 b, u8 a) {
  if (!source && g_pRenderer) source = g_pRenderer->GetMainTarget();
  if (!ctx || !source) return;
  const f32 w = source->m_binding.width, h = source->m_binding.height;
  const bool began = !ctx->In2DMode();
  if (!ctx->Begin2D()) return;
  ctx->SetBlendEnable(0, false);
  ctx->SetAlphaTest(false);
  ctx->SetDepthWrite(false);
  ctx->SetDepthTest(depthTest != 0);
  ctx->Set2DPixelShader(kOverlayPixelVariant, nullptr);
  ctx->SetTextureSampler(orgl::kStagePixel, 0, &source->m_binding);
  const i32 rect[4] = {0, 0, static_cast<i32>(w), static_cast<i32>(h)};
  ctx->DrawRect2DInt(rect, kWholeTexture, PackColour(r, g, b, a), depth);
  // The size check guards the divisions by w and h below.
  if (halo && w > 0 && h > 0) {
    ctx->SetBlendEnable(0, true);
    ctx->SetBlendFunction(kOverlayHaloBlendWord);
    for (u32 i = 0; i < kOverlayHaloCopies; ++i) {
      // The rectangle stays full size while the sampled area shrinks, which enlarges the copy: at
      // 1920 wide, inset 25 stretches the middle 1870 texels over 1920 pixels.
      const f32 du = static_cast<f32>(kOverlayHaloInsets[i]) / w, dv = static_cast<f32>(kOverlayHaloInsets[i]) / h;
      const f32 uv[4] = {du, dv, 1.0f - du, 1.0f - dv};
      ctx->SetTextureSampler(orgl::kStagePixel, 0, &source->m_binding);
      // The copies take the caller's colour but their alpha from the table; the caller's `a`
      // affects only the first rectangle.
      ctx->DrawRect2DInt(rect, uv, PackColour(r, g, b, kOverlayHaloAlphas[i]), depth);
    }
  }
  ctx->SetTextureSampler(orgl::kStagePixel, 0, nullptr);
  if (began) ctx->End2D();
}
