#include "app/post_effect_services.h"

#include "app/frame_services.h"
#include "app/settings.h"
#include "game/effect/post_effect_services.h"
#include "game/effect/render_target_pool.h"

namespace {

class CPostEffectGameInputs final : public IPostEffectGameInputs {
 public:
  u32 GetConfigValue(u32 index) override { return ::GetConfigValue(index); }
  u32 GetRenderWidth() override { return GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  // The game resource manager's scene flag word: no flag is set before it
  // exists.
  u32 GetSceneFlags() override { return 0; }
};
CPostEffectGameInputs g_postEffectInputs;

}  // namespace

void InstallPostEffectServices() {
  g_PostEffectServices.game = &g_postEffectInputs;
  // The scene root's RecreateRenderTargetPool hands each pool to the loop.
  SetRenderTargetPoolListener([](CRenderTargetPool* pool) { g_FrameServices.targetPool = pool; });
}

void RemovePostEffectServices() {
  DestroyRenderTargetPool();
  SetRenderTargetPoolListener(nullptr);
  g_FrameServices.targetPool = nullptr;
  if (g_PostEffectServices.game == &g_postEffectInputs) g_PostEffectServices.game = nullptr;
}
