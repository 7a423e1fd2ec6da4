/*
 * Sends the renderer's main target through the post effects into a pooled frame target and draws
 * the result as a screen quad. The variable picture names what the quad shows: it switches to the
 * frame target only once the effect pass has begun and ended, so a skipped pass falls back to the
 * main target.
 */
#include "game/effect/view_picture.h"

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "game/effect/post_effect_controller.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/render/view_passes.h"

namespace {
constexpr u32 kFrameTargetClear = 15;
}  // namespace

void PresentViewPicture(const orgl::S_CAMERA* overlayCamera) {
  CRenderer* renderer = g_pRenderer;
  if (!renderer || !g_pSceneRoot) return;
  orgl::CDX11GraphicsDevice* device = g_pSceneRoot->desc.device;
  CRenderTargetPool* pool = GetRenderTargetPool();
  orgl::CDX11Texture* frameTarget = pool ? pool->Acquire(kViewFrameTargetId) : nullptr;
  orgl::CDX11Texture* picture = renderer->GetMainTarget();
  CPostEffectManager* postEffects = GetPostEffectManager();
  if (device && frameTarget && postEffects && frameTarget->GetSurface(0)) {
    orgl::CDX11Surface* colour[1] = {frameTarget->GetSurface(0)};
    if (device->BeginRenderTargetWithDepth(colour, nullptr, 1, true, kFrameTargetClear, 0, 1.0f, 0)) {
      postEffects->SubmitPostEffectView(0, picture);
      if (overlayCamera) renderer->DrawOverlayPass(*overlayCamera);
      device->EndRenderTarget(0);
      picture = frameTarget;
    }
  }
  DrawScreenQuadPass(device, picture);
  // Released after the quad, which may still read it, and also when the pass was skipped.
  if (frameTarget) pool->Release(frameTarget);
}
