// The game effect manager and the post-effect control (game/effect) as the
// boot road and the renderer reach them.
#include "app/adapters/effect.h"

#include "app/memory_blocks.h"
#include "app/settings.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_view_inputs.h"
#include "game/render/view_draw_setup.h"

namespace {

// The settings and the render size the post-effect control reads.
class CPostEffectGameInputs final : public IPostEffectGameInputs {
 public:
  u32 GetConfigValue(u32 index) override { return ::GetConfigValue(index); }
  u32 GetRenderWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  // The game resource manager's scene flag word (game/data): none is set
  // before it exists.
  u32 GetSceneFlags() override { return 0; }
};

CPostEffectGameInputs g_postEffectInputs;

}  // namespace

namespace adapters {

IPostEffectGameInputs* PostEffectGameInputs() { return &g_postEffectInputs; }

bool StartEffectManager() {
  if (!CreateEffectManager(&g_MainHeap, &g_FileHeap)) return false;
  // The battle view's passes draw the effect lists through its coordinators.
  SetViewDrawSeams(WithEffectViewDraws(GetViewDrawSeams(), CEffectManager::Get()));
  return true;
}

void StopEffectManager() {
  SetViewDrawSeams(WithEffectViewDraws(GetViewDrawSeams(), nullptr));
  DestroyEffectManager();
}

}  // namespace adapters
