#pragma once
// The stage's wall grid: the collision map of the stage file's 8-byte cells
// and the object shape tables. One at a time: the stage makes it at
// Initialize and destroys it at shut-down; the sweeps read it here.
#include "game/stage/stage_collision_map.h"

using CStageWallGrid = CStageCollisionMap;

extern CStageWallGrid* g_pStageWallGrid;
