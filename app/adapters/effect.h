#pragma once
// The game effect manager and the post-effect control (game/effect) as the
// boot road and the renderer reach them.
#include "game/effect/effect_services.h"
#include "game/effect/post_effect_services.h"
#include "game/ui/ui_services.h"

namespace adapters {

// The settings and the render size the post-effect control reads.
IPostEffectGameInputs* PostEffectGameInputs();
// The scene root's renderer targets and the scene view's camera, sun,
// environment block and aperture; neutral post-effect values.
IPostEffectSceneInputs* PostEffectSceneInputs();
// The effect manager on the main and file heaps, its coordinators put into
// the renderer's view-draw seams; the stop takes them out first.
bool StartEffectManager();
void StopEffectManager();
// What the screen bursts and the parts model cache read of the scene root,
// the bound scene objects, the battle and the event scenes; the disconnect
// empties them.
void ConnectEffectObjectSeams();
// g_EffectServices.scene outside a battle (event scenes, the field's views):
// a view's main camera and its time of day, the scene root's scene and
// white texture. A running battle puts its own in place and back.
IEffectSceneInputs* ViewSceneEffectInputs();
// The UI's effect-pass primitive: the effect manager's screen list (pass 1,
// list 8) over the scene root's scene, once the worker has left the lists.
IUiScreenEffects* UiScreenEffects();
void DisconnectEffectObjectSeams();

}  // namespace adapters
