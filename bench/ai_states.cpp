// The state set's frame: the budgeted think pass and the update of every
// spawned troop's commands, over 216 commands of 40 spawned troops whose
// states are the melee and fighting ids or (under an attack order) the
// formation ids, beside the same passes with every command bound to a state
// that decides nothing. Target: well under 0.5 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>

#include "bench/ai_bench.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_role_fakes.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_state_set.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kTroops = 40;
// The melee and fighting ids.
constexpr u32 kStateIds[] = {0, 2, 3, 5, 9, 1, 6, 8, 10, 11, 12, 22, 23};
constexpr u32 kStateIdCount = sizeof kStateIds / sizeof kStateIds[0];
constexpr u32 kFormationFirst = 13;  // ids 13-21, one per troop
enum EStates : i64 { eMELEE, eEMPTY, eFORMATION };

// A state that decides nothing: the floor of binding and updating.
class CEmptyState : public CAiState {
 public:
  void Decide() override {}
};

struct StateWorld {
  CGameDataTestEnvironment env;
  std::deque<CCharacter> characters;
  CAiStateSet* set = nullptr;
  CEmptyState empty;

  StateWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    set = CreateAiStateSet(&env.mainHeap);
    if (!g_pAiCommandTable || !set) std::abort();
    g_BattleGlobals.gameMode = 1;
    ::test::ResetAiFakes();
    characters.resize(kAiCommandCount);
    g_pOfficerTable->SetCount(kTroops);
    u32 next = 0;
    for (u32 i = 0; i < kTroops; ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      o->state = eOS_IN_USE | eOS_PLACED;
      o->side = i & 1;
      CTroop* t = g_pTroopTable->Get(i);
      t->flags = eTF_IN_USE | eTF_LEADER | eTF_SPAWNED;
      t->officer = o;
      t->side = i & 1;
      t->liveX = t->storedX = 5000.0f + 400.0f * static_cast<f32>(i);
      t->liveZ = t->storedZ = 5000.0f + 300.0f * static_cast<f32>(i % 7);
      t->destX = 20000.0f - t->liveX;
      t->destZ = 9000.0f;
      t->target = g_pTroopTable->Get(i ^ 1);
      o->firstTroop = t;
      const u32 members = i < kAiCommandCount % kTroops ? kAiCommandCount / kTroops + 1 : kAiCommandCount / kTroops;
      for (u32 m = 0; m < members; ++m, ++next) {
        CAiCommand* c = &g_pAiCommandTable->commands[next];
        bench::PlaceTroopMember(c, t, m, &characters[next], t->liveX, t->liveZ, kStateIds[next % kStateIdCount]);
      }
      t->memberCount = members;
    }
  }
  ~StateWorld() {
    DestroyAiStateSet(&env.mainHeap, set);
    DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
    g_pAiCommandTable = nullptr;
    ::test::RemoveBattleManagers();
  }

  void Bind(i64 kind) {
    for (u32 i = 0; i < kTroops; ++i) g_pTroopTable->Get(i)->orderMode = kind == eFORMATION ? 2 : 0;
    for (u32 n = 0; n < kAiCommandCount; ++n) {
      CAiCommand& c = g_pAiCommandTable->commands[n];
      if (!c.inUse) continue;
      if (kind == eEMPTY) {
        c.state = &empty;
        continue;
      }
      const u32 troop = static_cast<u32>(c.troop - g_pTroopTable->Get(0));
      c.stateId = kind == eFORMATION ? kFormationFirst + troop % 9 : kStateIds[n % kStateIdCount];
      (void)set->SelectState(&c);
    }
  }
  void Frame() {
    set->ThinkPass(nullptr);
    for (u32 i = 0; i < kTroops; ++i) set->UpdateTroop(g_pTroopTable->Get(i), kStep);
  }
};

StateWorld& World() {
  static StateWorld world;
  return world;
}

void BM_StateFrame(benchmark::State& state) {
  StateWorld& w = World();
  w.Bind(state.range(0));
  for (auto _ : state) {
    w.Frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kAiCommandCount);
  state.SetLabel(state.range(0) == eEMPTY ? "empty states" : state.range(0) == eFORMATION ? "formation states" : "melee and fighting states");
}
BENCHMARK(BM_StateFrame)->Arg(eMELEE)->Arg(eEMPTY)->Arg(eFORMATION);

}  // namespace
