#pragma once
// The game effect manager and the post-effect control (game/effect) as the
// boot road and the renderer reach them.
#include "game/effect/post_effect_services.h"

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

}  // namespace adapters
