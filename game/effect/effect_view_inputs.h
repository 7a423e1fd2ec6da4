#pragma once
// How the battle presentation reaches the effect draw passes: the view
// inputs read from the scene root and the current battle view, and the
// effect manager's entries of the renderer's view-draw seams (its three
// coordinators as draw lists, CallCoordinatorSlot2 as the geometry
// callback). Main thread.
#include "engine/effect/effect_shader.h"
#include "game/effect/effect_services.h"
#include "game/render/view_draw_setup.h"

class CEffectManager;
class CSceneView;

// A scene view's main camera and its default light set as the effects'
// light and shadow data (every display list draws with the shadow data; a
// list without it is not drawn). The set stays bound until the next view
// replaces it.
class CEffectViewLights {
 public:
  void Fill(const CSceneView* view, EffectViewInputs* out);

 private:
  orgl::S_EFFECT_LIGHT_SET m_set{};
};

// Reads g_pSceneRoot (reversed depth, default scene) and
// g_pCurrentBattleView (camera 1 as the scene camera) at each pass.
class CSceneRootEffectInputs final : public IEffectViewInputs {
 public:
  void FillDrawInputs(EffectDrawInputs* inputs) override;
};

// `seams` with the manager's coordinators and callbacks put in (the other
// entries kept); a null manager takes them out. The composition root sets
// the result when it makes and destroys the manager.
[[nodiscard]] SViewDrawSeams WithEffectViewDraws(SViewDrawSeams seams, CEffectManager* manager);
