// The AI's removal of a command's character through the composition root's
// adapter, over a real battle world.
#include "game/session/adapters/ai.h"

#include <gtest/gtest.h>

#include "engine/effect/effect_test_support.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_role_fakes.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/unit_manager.h"

namespace {

// Whatever state the character is in, a released command's character leaves
// the pool when the next frame begins, and from the release on no character
// points at the command.
TEST(AiRemovalAdapter, AReleasedCommandsCharacterLeavesThePoolAtTheNextFrame) {
  orgl::test::CTestHeap heap{u64{32} << 20};
  ::test::CNoSetPieceHost setPieces;
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  CAiCommandTable* table = CreateAiCommandTable(heap.Get());
  ASSERT_NE(table, nullptr);
  ResetAiCommandTable(table);
  const SAiServices saved = g_AiServices;
  ::test::ResetAiFakes();
  // Only the adapter's removal.
  static IAiTroops* s_troops = nullptr;
  s_troops = adapters::AiServices().troops;
  ASSERT_NE(s_troops, nullptr);
  ::test::FakeAiTroops().removeCharacter = [](CCharacter* c, u32 keepState) { s_troops->RemoveCharacter(c, keepState); };

  struct SCase {
    const char* name;
    bool inBattle, model;
    u64 stateA;
  };
  // The last three are what a release request of the model refuses.
  const SCase cases[] = {
      {"in battle with its model", true, true, 0},
      {"defeated without its ground step", true, true, kCharaStateANoGroundStep | kCharaStateADefeated},
      {"not in battle", false, true, 0},
      {"without a model", true, false, 0},
      {"without its ground step", true, true, kCharaStateANoGroundStep},
  };
  CCharaModelSet sets[std::size(cases)];
  u32 i = 0;
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    SCharacterSpawnParams params;
    CCharacter* c = g_pUnitManager->SpawnCharacter(10 + i, &params);
    ASSERT_NE(c, nullptr);
    c->m_stats.flags = k.inBattle ? kCharaStatsInBattle : 0;
    c->m_bodyVisual.modelSet = k.model ? &sets[i] : nullptr;
    c->m_stateA |= k.stateA;
    CAiCommand* command = table->Get(i++);
    command->inUse = 1;
    command->character = c;
    c->m_stats.aiCommand = command;
    const u32 before = g_pUnitManager->GetActiveCount();

    ReleaseAiCommand(table, command, 0, 1);
    EXPECT_EQ(command->character, nullptr);
    EXPECT_EQ(c->m_stats.aiCommand, nullptr);
    EXPECT_EQ(g_pUnitManager->GetActiveCount(), before) << "no worker may step a character it frees";

    g_pBattleWorld->PreUpdate();
    EXPECT_EQ(g_pUnitManager->GetActiveCount(), before - 1);
    EXPECT_EQ(c->m_stateA & kCharaStateAActive, 0u);
    for (const CCharacter* a = g_pUnitManager->GetActiveHead(); a; a = a->m_poolNext) {
      EXPECT_NE(a, c);
      EXPECT_NE(a->m_stats.aiCommand, command);
    }
  }

  ::test::ResetAiFakes();
  g_AiServices = saved;
  DestroyAiCommandTable(heap.Get(), table);
  DestroyBattleWorld();
}

}  // namespace
