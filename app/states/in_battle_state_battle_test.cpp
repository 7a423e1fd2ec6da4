// Flow state 17 with the program's in-battle host over a battle loaded
// through the battle load on its fixture set: Enter installs the battle's
// objects in the effect services, the running frames step the battle rules
// (the clock runs) and the AI, a sequence request of kind 1 fades out and
// pops to the battle frame, and Leave empties the battle main object and
// clears what Enter installed.
#include <gtest/gtest.h>

#include "app/adapters/in_battle.h"
#include "app/flow_services.h"
#include "app/flow_state_manager.h"
#include "app/sequence_queue.h"
#include "app/states/in_battle_state.h"
#include "engine/core/test_system.h"
#include "game/ai/ai_system.h"
#include "game/battle/rules/battle_load_test_support.h"
#include "game/effect/effect_services.h"
#include "tools/fixtures/battle_load_set.h"

namespace {

class InBattleOverALoadedBattle : public ::test::BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1, 15);
    ASSERT_TRUE(InitSequenceState());
    g_FlowServices.inBattle = adapters::InBattleHost();

    g_BattleGlobals.scenarioId = 1;
    talv::fixtures::BattleLoadSetOptions options;
    options.eventFileId = static_cast<u32>(ScenarioIdToFileId(1));
    const talv::fixtures::BattleLoadSet set = talv::fixtures::WriteBattleLoadSet(options);
    for (const auto& [id, bytes] : set.files) host.fileData[id] = bytes;
    ASSERT_TRUE(LoadEventBattle(main));
    ASSERT_EQ(RunBattlePostLoad(main), kPostLoadDone);
    ASSERT_TRUE(CompleteBattleLoad(main));
    ASSERT_TRUE(StartBattle(main));
    // The recording host's AI root is a token: the frames run a real one.
    hostAiRoot = main->m_aiRoot;
    main->m_aiRoot = CreateAiSystem(&env.mainHeap);
    ASSERT_NE(main->m_aiRoot, nullptr);
  }
  void TearDown() override {
    if (main && main->m_aiRoot != hostAiRoot) {
      DestroyAiSystem(&env.mainHeap, main->m_aiRoot);
      main->m_aiRoot = hostAiRoot;
    }
    g_FlowServices.inBattle = nullptr;
    test::ResetFlowStateManager();
    BattleLoad::TearDown();
  }

  orgl::test::CTestSystem system;
  CAiSystem* hostAiRoot = nullptr;
};

TEST_F(InBattleOverALoadedBattle, RunsItsClockAndLeavesOnAKindOneRequest) {
  CInBattleState state;
  ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
  EXPECT_NE(g_EffectServices.stage, nullptr) << "the battle's objects while it runs";
  EXPECT_NE(g_EffectServices.battle, nullptr);
  EXPECT_EQ(g_EffectServices.stage->GetStageNumber(), g_BattleGlobals.stageId);

  const f32 clockBefore = g_BattleGlobals.clock;
  for (int frame = 0; frame < 300; ++frame) state.Update(1.0f);
  EXPECT_TRUE(state.HasUpdated());
  EXPECT_NE(g_BattleGlobals.clock, clockBefore) << "the battle clock runs";

  // Kind 1 leaves: the pop waits for the fade (none here: no UI) and applies.
  S_SEQUENCE_REQUEST request{};
  request.type = 1;
  ASSERT_TRUE(RequestSequence(request));
  for (int frame = 0; frame < 60 && g_FlowStateManager.GetRequestKind() == eFLOW_NONE; ++frame) state.Update(1.0f);
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_POP);
  EXPECT_TRUE(g_SequenceState.flags & 1u);

  // The battle frame would unload the AI root it made; the test's own goes first.
  DestroyAiSystem(&env.mainHeap, main->m_aiRoot);
  main->m_aiRoot = hostAiRoot;
  state.Leave();
  EXPECT_TRUE(main->IsEmpty());
  EXPECT_EQ(g_EffectServices.stage, nullptr);
  EXPECT_EQ(g_EffectServices.players, nullptr);
  EXPECT_EQ(g_EffectServices.battle, nullptr);
  EXPECT_EQ(g_FlowStateManager.GetClearMask(), 63u);
}

}  // namespace
