// The battle rules' frame over full tables (144 officers, 512 troops, 216
// AI commands, four forces, a stage map with 16 guarded strongholds) beside
// each of its steps timed alone. The AI commands are idle (no characters):
// the command pass is its walk over the table, the officers' flush the AI's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/side_gauges.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

struct FrameWorld {
  CGameDataTestEnvironment env;
  std::unique_ptr<::test::StageMapFixture> map;
  FrameWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !CreateBattleManagers(&env.mainHeap)) std::abort();
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pAiCommandTable) std::abort();
    SBattleRulesServices& s = g_BattleRulesServices;
    s.flushOfficerDirty = &FlushOfficerDirty;
    s.updateAiCommands = [](f32 step) { UpdateAiCommands(g_pAiCommandTable, step); };
    SBattleGlobals& g = g_BattleGlobals;
    g.gameMode = 1;
    g.playerCount = 1;
    g.playerForceCount = 1;
    g.timeLimit = 1e9f;
    g.clockScale = 1.0f / 60.0f;
    g.clockStart = 36000.0f;
    g_pOfficerTable->SetCount(kOfficerCount);
    for (u32 i = 0; i < kOfficerCount; ++i) g_pOfficerTable->Get(i)->state = eOS_IN_USE;
    for (u32 i = 0; i < kTroopCount; ++i) {
      CTroop* t = g_pTroopTable->Get(i);
      t->flags = eTF_IN_USE;
      t->officer = g_pOfficerTable->Get(i % kOfficerCount);
    }
    for (u32 f = 0; f < kForceCount; ++f) {
      CForce* force = g_pForceTable->Get(f);
      force->flags = kForceFlagActive;
      force->leader = g_pOfficerTable->Get(f);
      force->leaderTroop = g_pTroopTable->Get(f);
    }
    SetPlayerForce(0, 0);
    talv::fixtures::BattleStage stage;
    stage.width = stage.height = 16;
    for (u8 n = 0; n < 16; ++n) stage.strongholds.push_back(talv::fixtures::BattleStageStronghold{n, n, false, 1, true});
    map = std::make_unique<::test::StageMapFixture>(talv::fixtures::BuildBattleStageRoute(stage),
                                                    talv::fixtures::BuildBattleStageData(stage));
    map->SetUp();
    // Every stronghold held by two standing guards: checked, never falling.
    for (u32 p = 0; p < 16; ++p) {
      (*map)->SetGateLink(p, 0, static_cast<u8>(2 * p));
      (*map)->SetGateLink(p, 1, static_cast<u8>(2 * p + 1));
    }
  }
  ~FrameWorld() {
    map.reset();
    DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
    g_pAiCommandTable = nullptr;
    DestroyBattleManagers();
    g_BattleRulesServices = {};
  }
};

FrameWorld& World() {
  static FrameWorld world;
  return world;
}

constexpr f32 kStep = 1.0f / 60.0f;

void BM_UpdateBattleRules(benchmark::State& state) {
  World();
  for (auto _ : state) UpdateBattleRules(kStep, 1.0f, kBattleRulesMaskAll);
}
BENCHMARK(BM_UpdateBattleRules);

// The steps alone; their sum against the frame shows what the frame adds.
void BM_StepLeaderSwitch(benchmark::State& state) {
  World();
  for (auto _ : state) UpdateLeaderSwitch();
}
BENCHMARK(BM_StepLeaderSwitch);

void BM_StepPlayerForces(benchmark::State& state) {
  World();
  for (auto _ : state) UpdatePlayerForces(g_pForceTable, kStep, kStep, kBattleRulesMaskAll);
}
BENCHMARK(BM_StepPlayerForces);

void BM_StepOfficerFlush(benchmark::State& state) {
  World();
  for (auto _ : state)
    for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) FlushOfficerDirty(g_pOfficerTable->Get(i));
}
BENCHMARK(BM_StepOfficerFlush);

void BM_StepAiCommands(benchmark::State& state) {
  World();
  for (auto _ : state) UpdateAiCommands(g_pAiCommandTable, kStep);
}
BENCHMARK(BM_StepAiCommands);

void BM_StepStrongPoints(benchmark::State& state) {
  World();
  for (auto _ : state) UpdateStrongPoints(false);
}
BENCHMARK(BM_StepStrongPoints);

void BM_StepSideGauges(benchmark::State& state) {
  World();
  for (auto _ : state) UpdateSideGauges(kStep);
}
BENCHMARK(BM_StepSideGauges);

void BM_StepClock(benchmark::State& state) {
  World();
  for (auto _ : state) UpdateBattleClock(kStep, kBattleRulesMaskAll);
}
BENCHMARK(BM_StepClock);

}  // namespace
