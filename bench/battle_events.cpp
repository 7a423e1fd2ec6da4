// The event system's per-frame condition walk: 2,048 events read from one
// event file with 2,300 condition records of mixed classes over full officer,
// troop and force tables, beside the same walk over constant leaves. Budget:
// 0.2 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/force_record.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/battle/rules/battle_managers_test_support.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// EventWorld fills the battle tables and builds the event set; Walk then evaluates every event's
// conditions once an iteration and sums those that hold. The two benchmarks differ only in the
// leaves, so the gap between their times is what the mixed classes cost over a constant one. The
// world works through global tables and services, so only one may exist at a time.
constexpr u32 kEvents = 2048;
constexpr u32 kNodes = 252;  // events with an all-of node over their leaf: 2,300 records

// Classes the frame meets most: officers, troops and boxes, counters, flags,
// timers, progress and save rows.
constexpr u16 kMixedClasses[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 14, 15, 19, 20, 21, 22,
                                 23, 24, 26, 27, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 44, 45, 47,
                                 49, 50, 51, 52, 54, 56, 59, 62, 63, 64, 65, 71, 73, 75, 76, 77};

// The events point back at this object's set, runner and cache, and the global services at its
// stageMap, so it has to stay where it was built until the walk is over.
struct EventWorld {
  CGameDataTestEnvironment env;
  std::unique_ptr<CBattleEventSet> set;
  CEventConditionCache cache;
  CEventActionRunner runner;
  ::test::RulesStageMapFake stageMap;

  explicit EventWorld(bool constant) {
    AddMinimalGameData(env.source);
    // The chain stops at the first step that fails, and the run aborts rather than time a partly
    // built world.
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap) || !::test::InstallBattleEventHudState(&env.mainHeap))
      std::abort();
    stageMap.routeCellDistance = [](u32 ax, u32 az, u32 bx, u32 bz) {
      // Distance in steps along the two axes. The smaller value is taken from the larger because
      // the coordinates are unsigned: (3, 10) to (5, 4) is 2 + 6 = 8.
      return (ax > bx ? ax - bx : bx - ax) + (az > bz ? az - bz : bz - az);
    };
    g_BattleRulesServices.stageMap = &stageMap;
    g_BattleGlobals.gameMode = 1;
    g_pOfficerTable->SetCount(kOfficerCount);
    for (u32 i = 0; i < kOfficerCount; ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      o->state = eOS_IN_USE;
      o->side = i & 1;
      o->rank = i % 5;
      o->firstTroop = g_pTroopTable->Get(i);
    }
    for (u32 i = 0; i < kTroopCount; ++i) {
      CTroop* t = g_pTroopTable->Get(i);
      t->flags = eTF_IN_USE;
      // Troops are dealt out to the officers in turn, which agrees with firstTroop above: troop i
      // belongs to officer i in the first round.
      t->officer = g_pOfficerTable->Get(i % kOfficerCount);
      // The multipliers scatter the troops over a 150,000-unit square without a random generator,
      // the same in every run: troop 2 stands at 15838, 59458.
      t->storedX = static_cast<f32>((i * 7919) % 150000);
      t->storedZ = static_cast<f32>((i * 104729) % 150000);
      t->maxLifeSum = 1000;
      t->lifeSum = 10 * i;
    }
    for (u32 f = 0; f < kForceCount; ++f) {
      CForce* force = g_pForceTable->Get(f);
      force->flags = kForceFlagActive;
      force->leader = g_pOfficerTable->Get(f);
    }
    std::vector<::test::EventSpec> specs(kEvents);
    for (u32 e = 0; e < kEvents; ++e) {
      // The 52 classes take turns, so each one appears in 39 or 40 of the 2,048 events.
      const u16 id = constant ? 49 : kMixedClasses[e % std::size(kMixedClasses)];
      // Every fifth event names 256 instead of an officer's index.
      const u16 officer = e % 5 == 0 ? 256 : static_cast<u16>(e % kOfficerCount);
      std::vector<u16> leaf = {id, officer, static_cast<u16>(e % 7), 2, 30, 4, 1, 0, 1};
      if (constant) leaf = {49, static_cast<u16>(e & 1)};
      // The extra record goes in ahead of the leaf it covers, and only the first 252 events get
      // one.
      if (e < kNodes) specs[e].conditions.push_back({255, 1});
      specs[e].conditions.push_back(leaf);
    }
    set = CBattleEventSet::Build(::test::BuildEventFixture(specs), 1);
    // A count that differs would mean the walk is not over the events specified above.
    if (!set || set->EventCount() != kEvents) std::abort();
    // Build comes first, as each context needs the finished set's address.
    for (CBattleEvent& e : set->events) e.context = {set.get(), &runner, &cache};
  }
  ~EventWorld() {
    ::test::RemoveBattleEventHudState();
    ::test::RemoveBattleManagers();
    // Clears the pointer to stageMap, which is about to be destroyed with this object.
    g_BattleRulesServices = {};
  }
};

void Walk(benchmark::State& state, bool constant) {
  EventWorld world(constant);
  for (auto _ : state) {
    // The sum gives every result a use, so the compiler cannot drop the evaluations.
    u32 fired = 0;
    for (CBattleEvent& e : world.set->events) fired += EvaluateEventConditions(e, world.cache, false) != 0;
    benchmark::DoNotOptimize(fired);
  }
  state.counters["records"] = static_cast<double>(kEvents + kNodes);
}

void BM_EventConditionFramePass(benchmark::State& state) { Walk(state, false); }
void BM_EventConditionFramePassConstantLeaves(benchmark::State& state) { Walk(state, true); }

}  // namespace

BENCHMARK(BM_EventConditionFramePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventConditionFramePassConstantLeaves)->Unit(benchmark::kMicrosecond);
