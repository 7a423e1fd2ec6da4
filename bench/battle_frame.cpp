// The battle rules' frame over full tables (144 officers, 512 troops, 216
// AI commands, four forces, a stage map with 16 guarded strongholds) beside
// each of its steps timed alone. The AI commands are idle (no characters):
// the command pass is its walk over the table, the officers' flush the AI's.
// Then one in-battle flow state Update (state 17 with the program's host,
// whose frame is the battle session's) over the same tables, an AI root and a battle world of 300 active
// characters, against the same frame with the subsystems' updates called
// directly in the state's order: their ratio is the state's overhead.
// Last, the fixture battle (the battle load's fixture set: an event battle
// of game mode 1, prepared, loaded and started through the battle load)
// stepped as the in-battle frame steps it: the rules, the battle events and
// the AI, on one processor, against a budget of 4 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/set_piece_host_fakes.h"
#include "game/session/battle_session.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/in_battle_state.h"
#include "engine/collision/parallel_loops.h"
#include "engine/core/model_update_system.h"
#include "engine/core/test_system.h"
#include "engine/effect/effect_test_support.h"
#include "engine/shader/shader_time.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_system.h"
#include "game/audio/battle_sound_director.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/ai/ai_command_update.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_load_recording_host.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/side_gauges.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/progress_queries.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_load_set.h"
#include "tools/fixtures/battle_stage.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

struct FrameWorld {
  CGameDataTestEnvironment env;
  std::unique_ptr<::test::StageMapFixture> map;
  ::test::RulesTroopsFake troops;
  FrameWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) std::abort();
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pAiCommandTable) std::abort();
    troops.flushOfficerDirty = &FlushOfficerDirty;
    troops.updateAiCommands = [](f32 step) { UpdateAiCommands(g_pAiCommandTable, step); };
    g_BattleRulesServices.troops = &troops;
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
    ::test::RemoveBattleManagers();
    g_BattleRulesServices = {};
  }
};

// Made on first use; the fixture battle releases it, as it makes the
// battle managers and game data of its own.
std::unique_ptr<FrameWorld>& WorldSlot() {
  static std::unique_ptr<FrameWorld> world;
  return world;
}

FrameWorld& World() {
  if (!WorldSlot()) WorldSlot() = std::make_unique<FrameWorld>();
  return *WorldSlot();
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

// ---- the in-battle state's frame

constexpr u32 kFrameCharacters = 300;

class CNoSetPieces final : public test::BattleSetPieceHostDefaults {};

// The rules' tables, an AI root and a battle world with 300 characters
// spread over a 20 x 15 grid; state 17 entered over the program's host.
struct InBattleWorld {
  orgl::test::CTestSystem system;
  orgl::test::CTestHeap heap{u64{96} << 20};
  CNoSetPieces setPieces;
  CAiSystem* ai = nullptr;
  CBattleMain* main = nullptr;
  CInBattleState state;
  bool entered = false;
  bool ok = false;

  InBattleWorld() {
    World();
    g_BattleWorldServices.setPieces = &setPieces;
    InstallCharacterSteps();
    ok = heap.Get() && CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0});
    for (u32 i = 0; i < kFrameCharacters && ok; ++i) {
      SCharacterSpawnParams params;
      params.position = {100.0f * static_cast<f32>(i % 20), 0.0f, 100.0f * static_cast<f32>(i / 20), 1.0f};
      ok = g_pUnitManager->SpawnCharacter(10 + i, &params) != nullptr;
    }
    ai = ok ? CreateAiSystem(heap.Get()) : nullptr;
    ok = ok && ai && g_pBattleMain;
    if (!ok) return;
    main = g_pBattleMain;
    main->m_aiRoot = ai;
    (void)CBattleSession::Begin(main);  // as the battle road begins it at the load
    (void)InitSequenceState();
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1, 15);
    g_FlowServices.inBattle = &CBattleSession::Program();
    entered = true;
    ok = state.Enter(0xFFFFFFFF, 0, 0, 0);
  }
  ~InBattleWorld() {
    if (main) main->m_aiRoot = nullptr;  // not the battle load's: freed here
    // Left as the flow leaves it: the views Enter bound (resources of this
    // world's system) go before the system does, not at exit.
    if (entered) state.Leave();
    g_FlowServices.inBattle = nullptr;
    if (ai) DestroyAiSystem(heap.Get(), ai);
    DestroyBattleWorld();
    CBattleSession::End();
    RemoveCharacterSteps();
    g_BattleWorldServices.setPieces = nullptr;
    test::ResetFlowStateManager();
  }
  InBattleWorld(const InBattleWorld&) = delete;
  InBattleWorld& operator=(const InBattleWorld&) = delete;

  // The frame step's calls that reach a provider here, in the state's order.
  void DirectFrame() {
    orgl::AdvanceShaderTime(kStep);
    const u32 mask = GetBattlePauseMask();
    UpdateBattleRules(kStep, 1.0f, mask);
    UpdateAiSystem(ai, kStep);
    CBattleWorld* w = g_pBattleWorld;
    w->PreUpdate();
    w->UpdateTimers(kStep, kStep);
    if (orgl::g_pModelUpdateSystem) {
      orgl::g_pModelUpdateSystem->UpdateModels(kStep);
      orgl::g_pModelUpdateSystem->Sync();
    }
    w->UpdateCharacters(kStep, kStep);
    if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->FlipBuffers();
    UpdateBattleSound(1.0f);
  }
};

void BM_InBattleUpdate(benchmark::State& state) {
  InBattleWorld world;
  if (!world.ok) {
    state.SkipWithError("the battle could not be set up");
    return;
  }
  for (u32 i = 0; i < 4; ++i) world.state.Update(1.0f);  // past the skipped first updates
  for (auto _ : state) world.state.Update(1.0f);
  state.counters["characters"] = kFrameCharacters;
}
BENCHMARK(BM_InBattleUpdate)->Unit(benchmark::kMicrosecond);

void BM_InBattleSubsystemsDirect(benchmark::State& state) {
  InBattleWorld world;
  if (!world.ok) {
    state.SkipWithError("the battle could not be set up");
    return;
  }
  for (u32 i = 0; i < 4; ++i) world.DirectFrame();
  for (auto _ : state) world.DirectFrame();
  state.counters["characters"] = kFrameCharacters;
}
BENCHMARK(BM_InBattleSubsystemsDirect)->Unit(benchmark::kMicrosecond);

// ---- the fixture battle's frame

constexpr u32 kFixtureScenario = 1;

// The fixture battle loaded and started with a real AI root; the battle
// managers are its own (the rules' tables of World() are not made).
struct FixtureBattle {
  orgl::test::CTestSystem system;
  CGameDataTestEnvironment env;
  ::test::CRecordingHost host{&env.mainHeap, &env.fileHeap};
  CBattleMain* main = nullptr;
  CAiSystem* ai = nullptr;
  bool ok = false;

  FixtureBattle() {
    AddMinimalGameData(env.source);
    env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
    // A battle with a time limit (the fixture's 0 decides it on its first
    // frame); the limit is lifted after the start.
    env.source.Get(7483)[60 * kFixtureScenario + 44] = 15;
    g_BattleRulesServices = {};
    if (!LoadGameDataTables() || !SetupGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) return;
    main = g_pBattleMain;
    g_BattleRulesServices.loadHost = &host;
    talv::fixtures::BattleLoadSetOptions options;
    options.eventFileId = static_cast<u32>(ScenarioIdToFileId(kFixtureScenario));
    for (auto& [id, bytes] : talv::fixtures::WriteBattleLoadSet(options).files) host.fileData[id] = std::move(bytes);
    if (!PrepareBattle(kFixtureScenario, 1, 1, 5, static_cast<i32>(kBattleCharaNone), 1, 0, 0)) return;
    g_BattleGlobals.stageId = 3;
    if (!LoadEventBattle(main) || RunBattlePostLoad(main) != kPostLoadDone || !CompleteBattleLoad(main) ||
        !StartBattle(main))
      return;
    // The battle runs on however many frames are timed.
    g_BattleGlobals.timeLimit = 1e9f;
    ai = CreateAiSystem(&env.mainHeap);
    if (!ai) return;
    main->m_aiRoot = ai;
    ok = GetBattleEventSystem() != nullptr;
  }
  ~FixtureBattle() {
    if (main && main->m_aiRoot == ai) main->m_aiRoot = nullptr;
    if (ai) DestroyAiSystem(&env.mainHeap, ai);
    if (main) UnloadBattle(main);
    ::test::RemoveBattleManagers();
    CBattleEventSystem::Destroy();
    g_BattleRulesServices = {};
  }
  FixtureBattle(const FixtureBattle&) = delete;
  FixtureBattle& operator=(const FixtureBattle&) = delete;

  void Frame() {
    UpdateBattleRules(kStep, 1.0f, kBattleRulesMaskAll);
    GetBattleEventSystem()->Update(kStep);
    UpdateAiSystem(ai, kStep);
  }
};

void BM_FixtureBattleFrame(benchmark::State& state) {
  WorldSlot().reset();
  orgl::test::SetUsableProcessors(1);
  {
    FixtureBattle battle;
    if (!battle.ok) {
      state.SkipWithError("the fixture battle could not be loaded");
    } else {
      for (auto _ : state) battle.Frame();
      state.counters["budget_us"] = 4000;
      state.counters["officers"] = static_cast<double>(g_pOfficerTable->GetCount());
      state.counters["decided"] = (g_BattleGlobals.flags & eBF_DECIDED) ? 1 : 0;
    }
  }
  orgl::test::SetUsableProcessors(0);
}
BENCHMARK(BM_FixtureBattleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
