// Reads arbitrary force-table suspend images: a refused image leaves the
// table alone; an accepted one links only officers, troops and spawn groups
// of their tables and never a command or character, and its player forces'
// leaders spawn onto their own troops and fold back cleanly.
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/ai/ai_role_fakes.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/character.h"

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "tools/testing/fuzz.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// Owns the heap and managers shared by every input. The command table is created after the
// managers and destroyed before them, and a failed setup aborts at once, since no check would mean
// anything without it.
struct ForceFuzzWorld {
  CTestHeap heap;
  CAiCommandTable* commands = nullptr;
  ForceFuzzWorld() {
    if (!::test::InstallBattleManagers(&heap)) std::abort();
    commands = CreateAiCommandTable(&heap);
    if (!commands) std::abort();
  }
  ~ForceFuzzWorld() {
    DestroyAiCommandTable(&heap, commands);
    ::test::RemoveBattleManagers();
  }
};

ForceFuzzWorld& ForceWorld();
// A deque, because the fake spawner hands out addresses of its elements: emplace_back at the end
// leaves existing elements in place, where a vector could move them.
std::deque<CCharacter> g_characters;

// Spawns the players' force leaders from the image's links, checks that each
// leader command is its own troop's, then folds every leader back.
void SpawnPass(CForceTable* forces, bool reset) {
  g_pAiCommandTable = ForceWorld().commands;
  ResetAiCommandTable(g_pAiCommandTable);
  ::test::ResetAiFakes();
  ::test::FakeAiTroops().spawnCharacter = [](CAiCommand*, u32, u32) { return &g_characters.emplace_back(); };
  g_BattleGlobals.playerForceCount = kForceCount;
  (void)SpawnAllPlayerForces(forces, reset);
  for (const CForce& f : forces->forces) {
    if (!f.leaderCommand) continue;
    // A command has to belong to the force's own troop, and that troop must be spawned with a
    // character.
    if (f.leaderCommand->troop != f.leaderTroop || !f.leaderTroop->IsSpawned() || !f.character) std::abort();
  }
  for (CForce& f : forces->forces)
    if (f.leaderTroop) DespawnTroop(f.leaderTroop, false, 0, 1);
  // Despawning must also cut the force's links, or they would dangle once g_characters is cleared
  // below.
  for (const CForce& f : forces->forces)
    if (f.leaderCommand || f.character) std::abort();
  // A command still in use after every leader is folded back has leaked.
  for (const CAiCommand& c : g_pAiCommandTable->commands)
    if (c.inUse) std::abort();
  ::test::ResetAiFakes();
  g_pAiCommandTable = nullptr;
  g_characters.clear();
  // Restores the shared troop table so that one input's spawns do not affect the next.
  ResetTroopTable(g_pTroopTable);
}

// The static is built on the first call and reused by later inputs.
ForceFuzzWorld& ForceWorld() {
  static ForceFuzzWorld world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ForceWorld();
  CForceTable* forces = g_pForceTable;
  g_BattleGlobals.playerCount = 2;
  // The remainder runs from 0 to 4, so the value one past the last force is tried too: a byte of 9
  // gives 4.
  g_BattleGlobals.forceOfPlayer[0] = size > 0 ? data[0] % 5 : 0;
  g_BattleGlobals.forceOfPlayer[1] = size > 1 ? data[1] % 5 : 1;
  // A marker in the first field the reader writes: if a refused image changed it, the reader wrote
  // before it had finished checking.
  forces->modeWord = 0xABCD;
  const u8* end = ReadForceTable(forces, g_pOfficerTable, g_pTroopTable, data, size);
  if (!end) {
    if (forces->modeWord != 0xABCD) std::abort();
    return 0;
  }
  if (end != data + kForceImageSize || forces->rewardCount > kForceSkillRewards) std::abort();
  for (u32 i = 0; i < kForceCount; ++i) {
    const CForce* f = forces->Get(i);
    if (f->leader && g_pOfficerTable->IndexOf(f->leader) >= kOfficerCount) std::abort();
    if (f->leaderTroop && g_pTroopTable->IndexOf(f->leaderTroop) >= kTroopCount) std::abort();
    if (f->spawnGroup && (f->spawnGroup < g_pSpawnGroups || f->spawnGroup >= g_pSpawnGroups + kSpawnGroupCount))
      std::abort();
    if (f->leaderCommand || f->character || std::isnan(f->savedFacing)) std::abort();
  }
  // Whatever the reader accepts must survive being written and read again.
  std::vector<u8> again(kForceImageSize);
  if (!WriteForceTable(forces, g_pOfficerTable, g_pTroopTable, again.data(), again.size())) std::abort();
  if (!ReadForceTable(forces, g_pOfficerTable, g_pTroopTable, again.data(), again.size())) std::abort();
  // The low bit of the third byte picks the reset argument, so both ways are exercised.
  SpawnPass(forces, size > 2 && (data[2] & 1));
  return 0;
}

// Supplies one valid image with an active force and every kind of link set, giving mutations a
// start beyond the size and index checks.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  ForceWorld();
  ResetForceTable(g_pForceTable);
  CForce* f = g_pForceTable->Get(1);
  f->flags = kForceFlagActive;
  f->leader = g_pOfficerTable->Get(7);
  f->leaderTroop = g_pTroopTable->Get(40);
  f->spawnGroup = &g_pSpawnGroups[2];
  g_pForceTable->rewardCount = 2;
  std::vector<u8> image(kForceImageSize);
  if (!WriteForceTable(g_pForceTable, g_pOfficerTable, g_pTroopTable, image.data(), image.size())) std::abort();
  // Drops the example links so that they do not remain in the shared table.
  ResetForceTable(g_pForceTable);
  return {image};
}
