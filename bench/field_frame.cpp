// One in-field flow state Update (state 46 with the program's in-battle and
// field hosts) over the battle rules' tables, an AI root and a battle world
// of 300 active characters, with one player view and with two: the second
// view's cost is their difference. Beside them the in-battle state's Update
// over the same world, so the field's own work shows against the battle's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/set_piece_host_fakes.h"
#include "game/session/battle_session.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/field_state.h"
#include "game/session/states/in_battle_state.h"
#include "engine/core/test_system.h"
#include "engine/effect/effect_test_support.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_system.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

constexpr u32 kCharacters = 300;
constexpr u32 kWarmUpdates = 4;  // past the skipped first updates

class CNoSetPieces final : public test::BattleSetPieceHostDefaults {};

// A screen that stays clear: a black screen would end the field at once.
class CClearScreen final : public IFlowUiHooks {
 public:
  void Update(f32) override {}
  void Draw2DResetState() override {}
  void Draw() override {}
  void FadeOut(f32) override {}
  void FadeIn(f32) override {}
  u32 GetFadeState() override { return kFadeClear; }
  bool HasLoadingIndicator() override { return false; }
  void StepLoadingIndicator(f32) override {}
  void RenderLoadingIndicator(u32) override {}
  bool IsPopupPanelVisible() override { return false; }
  void StepPopupPanel(f32) override {}
};

// The rules' tables (every officer and troop in use, four forces), made
// once and kept: the battle managers are made once a process.
struct RulesWorld {
  CGameDataTestEnvironment env;
  ::test::RulesTroopsFake troops;
  bool ok = false;

  RulesWorld() {
    AddMinimalGameData(env.source);
    if (!LoadGameDataTables() || !::test::InstallBattleManagers(&env.mainHeap)) return;
    g_pAiCommandTable = CreateAiCommandTable(&env.mainHeap);
    if (!g_pAiCommandTable) return;
    troops.updateAiCommands = [](f32 step) { UpdateAiCommands(g_pAiCommandTable, step); };
    g_BattleRulesServices.troops = &troops;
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
    ok = true;
  }
};

RulesWorld& Rules() {
  static RulesWorld rules;
  return rules;
}

// Over the rules' tables, an AI root and a battle world of 300 characters
// over a 20 x 15 grid, with one or two players; the state entered over the
// program's hosts.
template <class TState>
struct FieldWorld {
  orgl::test::CTestSystem system;
  orgl::test::CTestHeap heap{u64{96} << 20};
  CNoSetPieces setPieces;
  CClearScreen screen;
  CAiSystem* ai = nullptr;
  CBattleMain* main = nullptr;
  TState state;
  bool entered = false;
  bool ok = false;

  explicit FieldWorld(u32 players) {
    if (!Rules().ok) return;
    SBattleGlobals& g = g_BattleGlobals;
    g.gameMode = 1;
    g.playerCount = players;
    g.viewCount = players;
    g.playerForceCount = players;
    g.timeLimit = 1e9f;
    g.clockScale = 1.0f / 60.0f;
    g.clockStart = 36000.0f;
    for (u32 p = 0; p < players; ++p) SetPlayerForce(p, p);
    g_BattleWorldServices.setPieces = &setPieces;
    InstallCharacterSteps();
    ok = heap.Get() && CreateBattleWorld({heap.Get(), nullptr, players > 1 ? 1u : 0u, 0, 0});
    for (u32 i = 0; i < kCharacters && ok; ++i) {
      SCharacterSpawnParams params;
      params.position = {100.0f * static_cast<f32>(i % 20), 0.0f, 100.0f * static_cast<f32>(i / 20), 1.0f};
      ok = g_pUnitManager->SpawnCharacter(10 + i, &params) != nullptr;
    }
    ai = ok ? CreateAiSystem(heap.Get()) : nullptr;
    ok = ok && ai && g_pBattleMain;
    if (!ok) return;
    main = g_pBattleMain;
    main->m_aiRoot = ai;
    (void)CBattleSession::Begin(main);  // as the field road begins it at the load
    (void)InitSequenceState();
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1, 15);
    g_FlowServices.inBattle = &CBattleSession::Program();
    g_FlowServices.fieldHost = &CBattleSession::Program();
    g_FrameServices.ui = &screen;
    entered = true;
    ok = state.Enter(0xFFFFFFFF, 0, 0, 0);
  }
  ~FieldWorld() {
    // Left as the flow leaves it: the views Enter bound go with the battle.
    if (entered) state.Leave();
    g_FlowServices.inBattle = nullptr;
    g_FlowServices.fieldHost = nullptr;
    g_FrameServices.ui = nullptr;
    if (main) main->m_aiRoot = nullptr;  // not the battle load's: freed here
    if (ai) DestroyAiSystem(heap.Get(), ai);
    DestroyBattleWorld();
    CBattleSession::End();
    RemoveCharacterSteps();
    g_BattleWorldServices.setPieces = nullptr;
    test::ResetFlowStateManager();
  }
  FieldWorld(const FieldWorld&) = delete;
  FieldWorld& operator=(const FieldWorld&) = delete;
};

template <class TState>
void RunUpdates(benchmark::State& state, u32 players) {
  FieldWorld<TState> world(players);
  if (!world.ok) {
    state.SkipWithError("the field could not be set up");
    return;
  }
  for (u32 i = 0; i < kWarmUpdates; ++i) world.state.Update(1.0f);
  for (auto _ : state) world.state.Update(1.0f);
  state.counters["characters"] = kCharacters;
  state.counters["views"] = players;
}

void BM_FieldUpdateOneView(benchmark::State& state) { RunUpdates<CFieldState>(state, 1); }
BENCHMARK(BM_FieldUpdateOneView)->Unit(benchmark::kMicrosecond);

void BM_FieldUpdateTwoViews(benchmark::State& state) { RunUpdates<CFieldState>(state, 2); }
BENCHMARK(BM_FieldUpdateTwoViews)->Unit(benchmark::kMicrosecond);

void BM_InBattleUpdateOneView(benchmark::State& state) { RunUpdates<CInBattleState>(state, 1); }
BENCHMARK(BM_InBattleUpdateOneView)->Unit(benchmark::kMicrosecond);

}  // namespace
