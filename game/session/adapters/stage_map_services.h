#pragma once
// The stage map's battle services (IStageMapServices), which the battle load
// installs when it makes the map: the battle event system's first layout
// tables as the map's battle data, the officers, the sides' gauge levels and
// troop refresh, the night clock, the object set's bucket search and the
// environment effects' battle flags, flag, player and effect anchor.
#include <span>
#include <vector>

#include "game/stage/stage_map.h"

struct SEventLayout;

namespace adapters {

IStageMapServices* StageMapBattleServices();
// The map's battle data block from the layout tables of game modes 1-3:
// u32 gate-link limit (table A's count: the links name placed officers),
// u32 point count (table B, the areas), u32 gate count (table C), the areas
// as 56-byte and the gates as 40-byte records of their stored i32 words, then
// each area's cell bit set below 32. Empty without layout.
void WriteStageMapBattleData(const SEventLayout* layout, std::vector<u8>* out);
// Effects the map attached to its anchor let go of it (before the map goes).
void DetachStageMapAnchorEffects();

}  // namespace adapters
