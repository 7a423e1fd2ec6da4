#pragma once
// The 3-D frame of the battle and of the field: while no action camera
// shows, the first view's picture through the post effects to the screen
// (the field adds the renderer's overlay pass under the forced-event flag);
// while one shows, each cut-in drawn through its own camera into the frame
// target, which then goes to the screen (the field renders every playing
// camera and clears depth once more for the first one after the passes).

#include "game/session/adapters/battle_views.h"

class CActionCamera;
class CSceneView;
namespace orgl {
class CSceneContext;
}  // namespace orgl

namespace adapters {

// While it lives, `view`'s character light context (context 1) holds
// `cutIn`'s own light set, so the cut-in's character is lit by it; the
// context's lights and ambient come back when it ends. Nothing without the
// view or its context.
class CCutInLightScope {
 public:
  CCutInLightScope(CSceneView* view, const CActionCamera& cutIn);
  ~CCutInLightScope();
  CCutInLightScope(const CCutInLightScope&) = delete;
  CCutInLightScope& operator=(const CCutInLightScope&) = delete;

 private:
  orgl::CSceneContext* m_context = nullptr;
  SModelPictureLights m_saved;
  bool m_hadAmbient = false;
};

// Nothing without a renderer, a scene root or the battle's first view.
void DrawBattle3D(bool field);

}  // namespace adapters
