/*
 * Overlays scaled, tinted copies of one list texture on the pass's target. Run bypasses the
 * shader's pass sequence: the shader only supplies the target id, and the drawing goes through the
 * context's 2-D calls, nested inside an opened render target.
 */
#include "engine/posteffect/post_effect_lens_flare.h"

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"

namespace orgl {

const CPostEffectFunctorRenderLensFlare::S_SPRITE CPostEffectFunctorRenderLensFlare::kSpriteTable[kSprites] = {
    {0.7f, 0xFFFF6060},   {0.4f, 0xFF60FF60},   {0.325f, 0xFF6060FF},  {0.25f, 0xFFFF6060},  {0.13f, 0xFF60FF60},
    {0.1f, 0xFF6060FF},   {-0.7f, 0x80FF6060},  {-0.4f, 0x8060FF60},   {-0.325f, 0x806060FF}, {-0.25f, 0x80FF6060},
    {-0.13f, 0x8060FF60}, {-0.1f, 0x806060FF},  {-6.0f, 0x60FFA4A4}};

bool CPostEffectFunctorRenderLensFlare::Run(CPostEffectParamContainer*, CPostEffectContext* context,
                                            CPostEffectShader* shader) {
  CDX11Texture* flare = GetListTexture(m_flare);
  CDX11Texture* target = GetTargetTexture(shader);
  CDX11Surface* surface = target ? target->GetSurface(0) : nullptr;
  // Opening the target is the last condition, so a missing texture returns before there is
  // anything to close.
  if (!flare || !surface || !BeginPostEffectTargets(context, &surface, 1, 15, 0)) return false;
  // Border addressing in u and v: nothing outside the flare.
  flare->m_binding.samplerKey |= 0xF;
  const f32 cx = static_cast<f32>(surface->m_width) * 0.5f, cy = static_cast<f32>(surface->m_height) * 0.5f;
  if (!context->Begin2D()) {
    // The target is already open here and has to be closed on this way out too.
    context->EndRenderTarget(1);
    return false;
  }
  context->SetBlendEnable(0, true);
  context->SetBlendFunction(0x114400);
  context->SetAlphaTest(false);
  context->Set2DPixelShader(3, nullptr);
  context->SetTextureSampler(kStagePixel, 0, &flare->m_binding);
  const f32 uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (const S_SPRITE& sprite : kSpriteTable) {
    // A negative scale swaps the corners: the flare turned half a turn.
    const f32 rect[4] = {cx - sprite.scale * cx, cy - sprite.scale * cy, cx + sprite.scale * cx,
                         cy + sprite.scale * cy};
    // On a 640 by 480 target, scale 0.4 gives the corners (192, 144) and (448, 336); scale -0.4
    // gives the same two exchanged.
    context->DrawRect2D(rect, uv, sprite.colour, 0.0f);
  }
  context->End2D();
  context->EndRenderTarget(1);
  return true;
}

}  // namespace orgl
