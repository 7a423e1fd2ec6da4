// Reads arbitrary spawn-group images: a refused image leaves the groups
// alone; an accepted one links only records of the officer and troop tables
// and no command.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/ai/ai_spawn_groups.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "tools/testing/fuzz.h"

namespace {

struct SpawnGroupFuzzWorld {
  CGameDataTestEnvironment env;
  SpawnGroupFuzzWorld() {
    g_pOfficerTable = CreateOfficerTable(&env.mainHeap);
    g_pTroopTable = CreateTroopTable(&env.mainHeap);
    if (!g_pOfficerTable || !g_pTroopTable) std::abort();
  }
  ~SpawnGroupFuzzWorld() {
    DestroyTroopTable(g_pTroopTable);
    DestroyOfficerTable(g_pOfficerTable);
    g_pTroopTable = nullptr;
    g_pOfficerTable = nullptr;
  }
};

SpawnGroupFuzzWorld& FuzzWorld() {
  static SpawnGroupFuzzWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzWorld();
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
  }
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
