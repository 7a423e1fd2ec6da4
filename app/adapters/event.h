#pragma once
// The event scenes' seams (game/event) as the composition root fills them:
// the character tables the scene character ids resolve through.
#include "game/event/scene/scene_chara_id.h"

namespace adapters {

// The game data's model-info, person and roster tables, the battle's player
// persons and model entries.
ISceneCharaTables* SceneCharaTables();

}  // namespace adapters
