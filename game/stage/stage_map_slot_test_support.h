#pragma once
// The stage map straight in its slot for a test, a fuzz target or a bench
// that runs without the battle session (the game's owner of the slot).
#include "game/stage/stage_map.h"

// The map in g_pStageMap: the one there, else a new one (null when the
// allocation fails).
[[nodiscard]] inline CStageMap* CreateSlotStageMap(orgl::IMemoryAllocator* allocator) {
  if (g_pStageMap) return g_pStageMap;
  g_pStageMap = CStageMap::Make(allocator);
  if (g_pStageMap) RefreshStageExplorationMaps();
  return g_pStageMap;
}

// The map out of g_pStageMap and freed; nothing without one.
inline void DestroySlotStageMap(orgl::IMemoryAllocator* allocator) {
  CStageMap* map = g_pStageMap;
  if (!map) return;
  g_pStageMap = nullptr;
  CStageMap::Free(allocator, map);
  RefreshStageExplorationMaps();
}
