#pragma once
// The battle world in its slots for a test or a bench that runs without
// the battle session (the game's owner of the world): made, put with its
// parts in g_pBattleWorld, g_pProjectileManager, g_pUnitManager and
// g_pCharacterSpatialIndex, and set up; then ended, taken out and freed.
#include "game/battle/battle_world.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"

// Term, the slots emptied and the world freed; nothing without a world.
inline void DestroyBattleWorld() {
  CBattleWorld* world = g_pBattleWorld;
  if (!world) return;
  world->Term();
  g_pBattleWorld = nullptr;
  g_pProjectileManager = nullptr;
  g_pUnitManager = nullptr;
  g_pCharacterSpatialIndex = nullptr;
  FreeBattleWorld(world);
}

// A world that already exists is kept (true); on failure nothing made is
// left and the slots are empty.
[[nodiscard]] inline bool CreateBattleWorld(const SBattleWorldInit& init) {
  if (g_pBattleWorld) return true;
  CBattleWorld* world = MakeBattleWorld(init.allocator);
  if (!world) return false;
  g_pBattleWorld = world;
  g_pProjectileManager = world->m_projectileManager;
  g_pUnitManager = world->m_unitManager;
  g_pCharacterSpatialIndex = world->m_spatialIndex;
  if (world->Init(init)) return true;
  DestroyBattleWorld();
  return false;
}
