#pragma once
// The menus' model preview (the costume screen's 3-D chara) over the scene
// views, the game resource manager and its load queue, and the battle
// world's unit manager.
#include "game/menu/viewer/model_viewer.h"

class CCharaModelSet;

namespace adapters {

// A spawned preview model's display settings: drawn without fading, the
// part parameter -3 on every part entry not of kind 1 or 2; models 57 and
// 104 also take the view-0 display flag on both view blocks.
void SetPreviewDisplay(CCharaModelSet& set, u16 model);

// The one preview provider; every entry does nothing while its neighbour
// (resource manager, load queue, unit manager) does not exist.
IMenuModelPreview* MenuModelPreview();

}  // namespace adapters
