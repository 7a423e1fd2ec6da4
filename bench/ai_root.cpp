// The AI root's frame (`UpdateAiSystem`: activation, both schedulers, the
// state set's passes, the officer and troop steps, reinforcements) over 144
// officers and 512 troops on a 16 x 16 route grid: 40 spawned troops whose
// 216 commands hold characters in melee states, 472 dormant troops walking
// their routes toward their officers' destinations. Beside it, std::sort of
// the same 512 activation keys and a plain pass over the troop records, the
// floors of the frame's sort and walks. Target: well under 1 ms a frame on
// one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/ai_bench.h"
#include "engine/core/test_system.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_role_fakes.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_system.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/force_record.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kOfficers = 144;
constexpr u32 kSpawned = 40;
constexpr u32 kMeleeIds[] = {0, 2, 3, 5, 9};

struct RootWorld {
  orgl::test::CTestSystem system;  // the officer scheduler's timeout timer
  CGameDataTestEnvironment env;
  std::unique_ptr<::test::StageMapFixture> map;
  std::deque<CCharacter> characters;
  CAiSystem* root = nullptr;

  RootWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pAiCommandTable) std::abort();
    ::test::ResetAiFakes();
    SBattleGlobals& g = g_BattleGlobals;
    g.gameMode = 1;
    g.playerCount = 1;
    g.playerForceCount = 1;
    g.elapsedFrames = 1000;
    talv::fixtures::BattleStage stage;
    stage.width = stage.height = 16;
    stage.areaCells = {{0, 0}, {15, 15}};
    map = std::make_unique<::test::StageMapFixture>(talv::fixtures::BuildBattleStageRoute(stage));
    CRouteGrid* grid = (*map)->GetRouteGrid();
    if (!grid->AllocateRouteTables()) std::abort();
    for (u32 n = 0; n < 4096 && grid->IsTableBuildPending(); ++n) grid->UpdateTableBuild();
    if (grid->IsTableBuildPending()) std::abort();
    root = CreateAiSystem(&env.mainHeap);
    if (!root) std::abort();

    g_pOfficerTable->SetCount(kOfficers);
    for (u32 i = 0; i < kOfficers; ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      o->state = eOS_IN_USE | eOS_PLACED;
      o->side = i & 1;
      o->moveMode = 0;
      o->destX = 5000.0f * static_cast<f32>(2 + (i * 7) % 12) + 2500.0f;
      o->destZ = 5000.0f * static_cast<f32>(2 + (i * 5) % 12) + 2500.0f;
    }
    characters.resize(kAiCommandCount);
    u32 next = 0;
    for (u32 i = 0; i < kTroopCount; ++i) {
      COfficer* o = g_pOfficerTable->Get(i % kOfficers);
      CTroop* t = g_pTroopTable->Get(i);
      const f32 x = 5000.0f * static_cast<f32>(1 + i % 14) + 1500.0f;
      const f32 z = 5000.0f * static_cast<f32>(1 + (i / 14) % 14) + 1500.0f;
      ResetTroopPlacement(t, x, z, 0.0f, false);
      t->flags = eTF_IN_USE | eTF_DIRTY;
      t->officer = o;
      t->side = o->side;
      t->rank = 2;
      t->behaviour = i % 4;
      t->memberCapacity = 13;
      if (!o->firstTroop) {
        o->firstTroop = t;
        t->flags |= eTF_LEADER;
      }
      if (i < kSpawned) {
        t->flags |= eTF_SPAWNED;
        const u32 members = i < kAiCommandCount % kSpawned ? kAiCommandCount / kSpawned + 1 : kAiCommandCount / kSpawned;
        for (u32 m = 0; m < members; ++m, ++next) {
          CAiCommand* c = &g_pAiCommandTable->commands[next];
          bench::PlaceTroopMember(c, t, m, &characters[next], x, z, kMeleeIds[next % std::size(kMeleeIds)]);
          (void)root->stateSet->SelectState(c);
        }
        t->memberCount = members - 1;
      }
      AddToActiveList(g_pTroopTable, t);
    }
    // The player's force leads with the first spawned troop.
    CForce* force = g_pForceTable->Get(0);
    force->flags = kForceFlagActive;
    force->leader = g_pOfficerTable->Get(0);
    force->leaderTroop = g_pTroopTable->Get(0);
    force->leaderCommand = &g_pAiCommandTable->commands[0];
    g_pForceTable->playerForces[0] = force;
  }
  ~RootWorld() {
    DestroyAiSystem(&env.mainHeap, root);
    map.reset();
    DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
    g_pAiCommandTable = nullptr;
    ::test::RemoveBattleManagers();
  }
  RootWorld(const RootWorld&) = delete;
  RootWorld& operator=(const RootWorld&) = delete;
};

RootWorld& World() {
  static RootWorld world;
  return world;
}

void BM_AiRootFrame(benchmark::State& state) {
  RootWorld& w = World();
  for (auto _ : state) {
    ++g_BattleGlobals.elapsedFrames;
    UpdateAiSystem(w.root, kStep);
    benchmark::ClobberMemory();
  }
  state.counters["troops"] = kTroopCount;
  state.counters["commands"] = kAiCommandCount;
}
BENCHMARK(BM_AiRootFrame)->Unit(benchmark::kMicrosecond);

// The floor of the activation's sort: the same number of keys by std::sort.
void BM_SortTroopKeys(benchmark::State& state) {
  RootWorld& w = World();
  std::vector<f32> keys(kTroopCount);
  for (auto _ : state) {
    for (u32 i = 0; i < kTroopCount; ++i) keys[i] = g_pTroopTable->Get(i)->playerDistance * (1.0f + 0.001f * (i % 7));
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
  (void)w;
}
BENCHMARK(BM_SortTroopKeys)->Unit(benchmark::kMicrosecond);

// The floor of the frame's walks: one read of every troop record.
void BM_PassOverTroops(benchmark::State& state) {
  World();
  for (auto _ : state) {
    f32 sum = 0.0f;
    for (u32 i = 0; i < kTroopCount; ++i) {
      const CTroop* t = g_pTroopTable->Get(i);
      if (t->IsInUse()) sum += t->liveX + t->liveZ;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PassOverTroops)->Unit(benchmark::kMicrosecond);

}  // namespace
