// The AI command table's frame and the troop spawns: UpdateAiCommands over all
// 216 commands with standing characters beside a plain pass that copies 216
// input records (the floor of a walk over the table), and the spawn and
// despawn of 40 four-character troops as a frame of activation might ask.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_role_fakes.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kSpawnTroops = 40;
// Members beside the leader, so a troop has 1 + 3 = 4 characters and the 40 troops need 160 of the
// table's 216 commands.
constexpr u32 kMembers = 3;

// As a global it is built before the world's function-local static and outlives it, so commands
// and troops never point at freed characters while the world is torn down.
std::deque<CCharacter> g_pool;
// Runs on across iterations and is wrapped by the modulo at the spawn hook, so 216 spawns in a row
// get distinct characters.
u32 g_next = 0;

struct CommandWorld {
  CGameDataTestEnvironment env;
  CommandWorld() {
    AddMinimalGameData(env.source);
    // The tables load from the source filled just above, and the managers are installed only if
    // that load succeeds.
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pAiCommandTable) std::abort();
    g_BattleGlobals.gameMode = 1;
    g_pool.resize(kAiCommandCount);
    ::test::ResetAiFakes();
    // The unit manager hands out the pool's characters in turn; removal keeps them.
    ::test::FakeAiTroops().spawnCharacter = [](CAiCommand*, u32, u32) { return &g_pool[g_next++ % kAiCommandCount]; };
    ::test::FakeAiTroops().removeCharacter = [](CCharacter*, u32) {};
    g_pOfficerTable->SetCount(kSpawnTroops);
    for (u32 i = 0; i < kSpawnTroops; ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      o->state = eOS_IN_USE | eOS_PLACED;
      o->side = 1;
      CTroop* t = g_pTroopTable->Get(i);
      t->flags = eTF_IN_USE | eTF_LEADER;
      t->officer = o;
      t->side = 1;
      t->memberCount = kMembers;
      t->leaderMaxLife = t->leaderLife = 300;
      t->memberMaxLife = 40;
      // The leader's life plus the members': 300 + 3 * 40 = 420.
      t->lifeSum = 300 + kMembers * 40;
      t->storedX = 5000.0f + 1000.0f * static_cast<f32>(i);
      t->storedZ = 5000.0f;
      o->firstTroop = t;
    }
  }
  ~CommandWorld() {
    ::test::ResetAiFakes();
    // The table goes back to the heap it came from; `env` is a member, so that heap still exists
    // while this body runs.
    DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
    g_pAiCommandTable = nullptr;
    ::test::RemoveBattleManagers();
  }
};

// Built on the first call and shared by the benchmarks, so troop and command changes carry over
// from one to the next and each sets up what it relies on.
CommandWorld& World() {
  static CommandWorld world;
  return world;
}

// Every slot of the table in use with a standing character, 12 a troop.
void FillTable() {
  World();
  ResetAiCommandTable(g_pAiCommandTable);
  for (u32 i = 0; i < kAiCommandCount; ++i) {
    CAiCommand* c = &g_pAiCommandTable->commands[i];
    CTroop* t = g_pTroopTable->Get(i / 12);
    t->flags |= eTF_IN_USE | eTF_SPAWNED;
    // Every twelfth command starts a new chain: command 12 has no predecessor and leads troop 1,
    // command 13 links after it. The 216 commands fill troops 0 to 17.
    LinkCommand(c, i % 12 == 0 ? nullptr : c - 1);
    SetupCommandFlags(c, t, i % 12);
    c->character = &g_pool[i];
    c->character->m_stats.aiCommand = c;
    c->inUse = 1;
  }
}

void BM_UpdateAiCommands(benchmark::State& state) {
  FillTable();
  for (auto _ : state) UpdateAiCommands(g_pAiCommandTable, kStep);
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kAiCommandCount);
}
BENCHMARK(BM_UpdateAiCommands);

void BM_CopyInputRecords(benchmark::State& state) {
  FillTable();
  std::vector<SAiInputRecord> out(kAiCommandCount);
  for (auto _ : state) {
    for (u32 i = 0; i < kAiCommandCount; ++i) out[i] = g_pAiCommandTable->commands[i].input;
    // With the clobber below, this makes the compiler treat the copies as read, so it cannot drop
    // them.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kAiCommandCount);
}
BENCHMARK(BM_CopyInputRecords);

void BM_SpawnDespawnTroops(benchmark::State& state) {
  World();
  ResetAiCommandTable(g_pAiCommandTable);
  for (u32 i = 0; i < kSpawnTroops; ++i) {
    CTroop* t = g_pTroopTable->Get(i);
    // Plain assignment also clears the spawned flag that `FillTable` may have left, and the
    // command pointer is cleared because the table was just reset.
    t->flags = eTF_IN_USE | eTF_LEADER;
    t->firstCommand = nullptr;
  }
  for (auto _ : state) {
    for (u32 i = 0; i < kSpawnTroops; ++i)
      if (!SpawnTroop(g_pTroopTable->Get(i), true, false)) state.SkipWithError("a spawn was refused");
    for (u32 i = 0; i < kSpawnTroops; ++i) DespawnTroop(g_pTroopTable->Get(i), false, 0, 1);
  }
  // One item is a troop spawned and despawned, not a command as in the two benchmarks above.
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kSpawnTroops);
}
BENCHMARK(BM_SpawnDespawnTroops);

}  // namespace
