#include "game/effect/effect_view_inputs.h"

#include "game/effect/effect_draw_inputs.h"
#include "game/effect/effect_draw_passes.h"
#include "game/effect/effect_manager.h"
#include "game/render/scene_root.h"
#include "game/render/scene_view.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"

void CEffectViewLights::Fill(const CSceneView* view, EffectViewInputs* out) {
  constexpr u32 kMainCamera = 1, kDefaultLights = 0;
  if (!view) return;
  out->camera = &view->GetCamera(kMainCamera);
  m_set = orgl::EffectLightSetOf(view->GetContext(kDefaultLights));
  if (m_set.records) out->shadow = &m_set;
}

void CSceneRootEffectInputs::FillDrawInputs(EffectDrawInputs* inputs) {
  const CSceneRoot* root = g_pSceneRoot;
  inputs->reversedDepth = root && root->switches.words[eSWITCH_REVERSED_DEPTH] != 0;
  inputs->defaultScene = root ? root->scene : nullptr;
  inputs->cameras[0] = CurrentBattleViewCamera();
  // The shadow data come with the frame's view (CEffectViewLights).
  // Slots without an owner yet: the scene root's effect texture pair and
  // the render system's second pair (effectTextures, secondTextures); the
  // scene view's parameter block, scene-pointer textures and scene
  // texture; the screen camera (cameras[1]) of list 8's scene draw; the 2-D
  // reset (reset2D).
}

SViewDrawSeams WithEffectViewDraws(SViewDrawSeams seams, CEffectManager* manager) {
  seams.effectManager = manager != nullptr;
  for (u32 n = 0; n < 3; ++n) seams.effectLists[n] = reinterpret_cast<u64>(GetEffectCoordinator(manager, n));
  seams.effectListDraw = manager ? &CallEffectCoordinatorSlot1 : nullptr;
  seams.effectListDrawAlternate = manager ? &CallEffectCoordinatorSlot4 : nullptr;
  seams.effectGeometry = manager ? &CallCoordinatorSlot2 : nullptr;
  // effectCluster: the effect lights into the cluster light list, not built.
  return seams;
}
