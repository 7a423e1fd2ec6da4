// The battle world's route test as the composition root fills it: outside a
// battle every pair of cells is linked, in a battle the stage's route grid
// answers, and a battle without one links none.
#include "game/session/adapters/battle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/pad_input.h"
#include "game/battle/state/battle_state.h"
#include "game/effect/post_effect_controller.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/game_resource_requests_test_support.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "tools/fixtures/route_data.h"

namespace battle_adapter_test {
namespace {

TEST(StageCellsLinked, FollowsTheRunningBattlesRouteGrid) {
  CBattleMain* const saved = g_pBattleMain;
  g_pBattleMain = nullptr;
  EXPECT_TRUE(adapters::StageCellsLinked(0, 0, 1, 0));

  CBattleMain main;
  g_pBattleMain = &main;
  EXPECT_FALSE(adapters::StageCellsLinked(0, 0, 0, 0));  // no stage map

  // Three cells in a row; the passage between cells 1 and 2 is a wall.
  talv::fixtures::RouteData data = talv::fixtures::OpenRouteGrid(3, 1);
  for (auto& cell : data.cells) {
    if (cell.x == 1) cell.passages[1 - 1] = 0;  // slot 1: east
    if (cell.x == 2) cell.passages[5 - 1] = 0;  // slot 5: west
  }
  const std::vector<u8> block = talv::fixtures::WriteRouteData(data);
  CTestHeap heap;
  CStageMap* map = CreateSlotStageMap(&heap);
  ASSERT_NE(map, nullptr);
  main.m_stageMap = map;
  EXPECT_FALSE(adapters::StageCellsLinked(0, 0, 1, 0));  // no route grid yet
  (void)map->CreateRouteGrid(block.data(), block.size(), 0);
  ASSERT_NE(map->GetRouteGrid(), nullptr);

  struct Case {
    i32 ax, az, bx, bz;
    bool linked;
  };
  const Case cases[] = {
      {0, 0, 0, 0, true},   // one cell
      {0, 0, 1, 0, true},   // an open step
      {1, 0, 2, 0, false},  // the wall
      {2, 0, 1, 0, false},  // from either side
      {0, 0, 2, 0, true},   // not neighbours: always
  };
  for (const Case& c : cases)
    EXPECT_EQ(adapters::StageCellsLinked(c.ax, c.az, c.bx, c.bz), c.linked)
        << c.ax << "," << c.az << " -> " << c.bx << "," << c.bz;

  main.m_stageMap = nullptr;
  DestroySlotStageMap(&heap);
  g_pBattleMain = saved;
}

// The four character post-effect requests are the gokui blur's steps; the
// hook does nothing without a post-effect manager.
TEST(CharacterPostEffect, RequestsAreTheGokuiBlursSteps) {
  struct Case {
    u32 op;
    bool variant;
    adapters::PostEffectFrontOp expected;
  };
  const Case cases[] = {
      {ePEF_START, false, &CPostEffectManager::GokuiFadeIn},
      {ePEF_START, true, &CPostEffectManager::GokuiHoldWithoutBlur},
      {ePEF_RESET, false, &CPostEffectManager::GokuiFadeOut},
      {ePEF_END, false, &CPostEffectManager::GokuiHold},
      {ePEF_STOP, true, &CPostEffectManager::GokuiReset},
      {4, false, nullptr},
  };
  for (const Case& c : cases) EXPECT_TRUE(adapters::PostEffectFrontOperation(c.op, c.variant) == c.expected) << c.op;
  ASSERT_EQ(GetPostEffectManager(), nullptr);
  adapters::PostEffectFront(ePEF_START, 0, false);
}

// A player with no pad plugged in plays on the keyboard: the battle reads
// the words and sticks the input mapper wrote into the player's record.
TEST(BattleWorldPads, ThePlayersPadReadsTheKeyboardWithoutAPad) {
  IBattleWorldPads& h = *adapters::BattleWorldPads();
  const PadInput saved = g_PadInput[0];
  g_PadInput[0].noDevice = 1;
  g_PadInput[0].held = kButtonSquare | kButtonUp;
  g_PadInput[0].pressed = kButtonSquare;
  g_PadInput[0].stick[kStickLeftX] = 1.0f;
  g_PadInput[0].stick[kStickRightY] = -1.0f;
  SCharaPadSample pad;
  ASSERT_TRUE(h.Read(0, &pad));
  EXPECT_EQ(pad.held, kButtonSquare | kButtonUp);
  EXPECT_EQ(pad.pressed, kButtonSquare);
  EXPECT_EQ(pad.leftX, 1.0f);
  EXPECT_EQ(pad.rightY, -1.0f);
  EXPECT_FALSE(h.Read(2, &pad)) << "two players' records";
  g_PadInput[0] = saved;
}

// A custom character's record is asked of the game resource manager: not
// ready while its appearance is not loaded, which it then requests; without
// a manager there is nothing to wait for.
TEST(ModelLoadQueries, ACustomCharacterWaitsForItsAppearance) {
  IModelLoadQueries* queries = adapters::ModelLoadQueries();
  CCharaLookRecord record{};
  record.bytes[0] = 3;
  ASSERT_EQ(g_pGameResourceManager, nullptr);
  EXPECT_TRUE(queries->RequestCharacter(&record, 0));

  ::test::CRequestTestEnvironment resources;
  ASSERT_TRUE(resources.Start());
  g_pGameResourceManager = resources.manager.get();
  EXPECT_FALSE(queries->RequestCharacter(&record, 0));
  const S_GAME_RESOURCE_CACHES& caches = resources.manager->GetCaches();
  EXPECT_EQ(::test::PendingIdsOf(caches.model), std::vector<u32>{832 + 3});
  EXPECT_EQ(::test::PendingIdsOf(caches.modelTexture), std::vector<u32>{832 + 3});
  EXPECT_EQ(resources.customChara.requested, std::vector<const CCharaLookRecord*>{&record});
  g_pGameResourceManager = nullptr;
}

}  // namespace
}  // namespace battle_adapter_test
