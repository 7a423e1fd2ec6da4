#pragma once
// The menus' model preview (the costume screen's 3-D chara) over the scene
// views, the game resource manager and its load queue, and the battle
// world's unit manager.
#include "game/menu/viewer/model_viewer.h"

namespace adapters {

// The one preview provider; every entry does nothing while its neighbour
// (resource manager, load queue, unit manager) does not exist.
IMenuModelPreview* MenuModelPreview();

}  // namespace adapters
