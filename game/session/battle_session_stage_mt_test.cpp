// The battle session's stage: its make starts the stage's placement worker
// on the system's threads.
#include <gtest/gtest.h>

#include "game/session/battle_session.h"
#include "app/memory_blocks.h"
#include "engine/core/test_system.h"
#include "game/session/shell_data.h"
#include "game/stage/stage.h"
#include "game/stage/stage_wall_grid.h"

namespace {

// The battle stage's wall grid is in its slot from the session's stage make
// to its destroy, every block given back; the stage leaves the slot alone.
TEST(BattleSessionStageMt, TheStagesWallGridIsInItsSlotFromTheSessionsMakeToItsDestroy) {
  orgl::test::CTestSystem system;
  ASSERT_NE(system.Get(), nullptr);
  IBattleLoadHost* host = &CBattleSession::Program();
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const u32 blocksBefore = g_MainHeap.CountUsedBlocks();
  ASSERT_EQ(g_pStageWallGrid, nullptr);
  CStage* const stage = host->CreateStage(72, 0);
  ASSERT_NE(stage, nullptr);
  ASSERT_NE(stage->m_wallGrid, nullptr);
  EXPECT_EQ(g_pStageWallGrid, stage->m_wallGrid);
  host->DestroyStage(stage);
  EXPECT_EQ(g_pStageWallGrid, nullptr);
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksBefore);
  ReleaseMemory();
}

}  // namespace
