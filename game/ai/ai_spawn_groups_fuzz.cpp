// Reads arbitrary spawn-group images: a refused image leaves the groups
// alone; an accepted one links only records of the officer and troop tables
// and no command, keeps no placement that is not a number, and its groups
// spawn (each troop's commands are its own) and despawn cleanly.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/ai/ai_fuzz_support.h"
#include "game/ai/ai_role_fakes.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/character.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "tools/testing/fuzz.h"

namespace {

std::deque<CCharacter> g_characters;

// Respawns the loaded groups through the troop table's spawn, checks each
// spawned group's command, then folds every troop back.
void SpawnPass(SSpawnGroup* groups) {
  ResetAiCommandTable(g_pAiCommandTable);
  ::test::ResetAiFakes();
  ::test::FakeAiTroops().spawnCharacter = [](CAiCommand*, u32, u32) { return &g_characters.emplace_back(); };
  ::test::FakeAiTroops().spawnTroop = [](CTroop* troop, bool appear) { return SpawnTroop(troop, false, appear); };
  ::test::FakeAiTroops().despawnTroop = [](CTroop* troop) { DespawnTroop(troop, false, 0, 1); };
  RespawnSpawnGroups(groups, true);
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    const SSpawnGroup& g = groups[i];
    if (!g.command) continue;
    if (g.command->troop != g.troop || !g.troop->IsSpawned() || !g.command->inUse) std::abort();
  }
  // Each spawned group warps to its saved place and answers where it stands.
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    SSpawnGroup& g = groups[i];
    if (!g.command) continue;
    WarpSpawnGroup(&g, g.savedPosition[0], g.savedPosition[2], g.savedFacing);
    f32 at[2];
    if (GetSpawnGroupPosition(&g, at) && (std::isnan(at[0]) || std::isnan(at[1]))) std::abort();
  }
  u8 image[kSpawnGroupImageSize];
  if (!SaveSpawnGroups(groups, image, sizeof image)) std::abort();
  for (u32 i = 0; i < kTroopCount; ++i) DespawnTroop(g_pTroopTable->Get(i), false, 0, 1);
  for (const CAiCommand& c : g_pAiCommandTable->commands)
    if (c.inUse) std::abort();
  ::test::ResetAiFakes();
  g_characters.clear();
  ResetTroopTable(g_pTroopTable);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AiFuzzTables();
  SSpawnGroup groups[kSpawnGroupCount];
  COfficer* marker = g_pOfficerTable->Get(7);
  groups[0].officer = marker;
  const u8* end = LoadSpawnGroups(groups, data, size);
  if (!end) {
    if (groups[0].officer != marker) std::abort();
    return 0;
  }
  if (end != data + kSpawnGroupImageSize) std::abort();
  for (const SSpawnGroup& g : groups) {
    if (g.officer && g_pOfficerTable->IndexOf(g.officer) >= kOfficerCount) std::abort();
    if (g.troop && g_pTroopTable->IndexOf(g.troop) >= kTroopCount) std::abort();
    if (g.command) std::abort();
    if (std::isnan(g.savedFacing)) std::abort();
    for (const f32 v : g.savedPosition)
      if (std::isnan(v)) std::abort();
  }
  SpawnPass(groups);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::uint8_t> image(kSpawnGroupImageSize, 0);
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    const i32 officer = i < 2 ? static_cast<i32>(140 + i) : -1, troop = i < 2 ? static_cast<i32>(500 + i) : -1;
    std::memcpy(&image[i * kSpawnGroupRecordSize], &officer, 4);
    std::memcpy(&image[i * kSpawnGroupRecordSize + 4], &troop, 4);
  }
  return {image};
}
