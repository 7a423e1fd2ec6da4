// The renderer's set-up on its own build thread.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/system.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer.h"
#include "game/render/warmap/map_renderer_test_support.h"
#include "tools/testing/wait.h"

namespace {

// Each test owns a system built inside its own memory block and a task manager, with shadows
// switched off before a renderer is started.
class MapRendererThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_block.reset(new u8[kBlockSize]);
    m_system = orgl::CDX11System::Create(m_block.get(), kBlockSize, nullptr);
    ASSERT_NE(m_system, nullptr);
    ASSERT_TRUE(CMapRenderSettings::Create());
    g_pMapRenderSettings->shadowsEnabled = 0;
    ASSERT_EQ(CRenderTaskManager::Create(), 1);
  }
  void TearDown() override {
    // The list is emptied while the renderer and its tasks still exist; the guard covers a SetUp
    // that stopped before the manager was made.
    if (g_pRenderTaskManager) (void)g_pRenderTaskManager->GetTaskList().Clear(nullptr);
    CMapRenderer::Destroy();
    CRenderTaskManager::Destroy();
    CMapRenderSettings::Destroy();
    if (m_system) orgl::ReleaseResourceRef(m_system);
  }

  static constexpr u64 kBlockSize = 8u << 20;
  CGameDataTestEnvironment env;
  test::SMapCallLog log;
  test::SMapFakeScope fakes{&log};
  // Backs m_system, which TearDown releases before this member is destroyed.
  std::unique_ptr<u8[]> m_block;
  orgl::CDX11System* m_system = nullptr;
};

TEST_F(MapRendererThreadTest, TheBuildThreadSetsUpAndReportsThroughTheStateWord) {
  CMapRenderer::Create();
  CMapRenderer* r = g_pMapRenderer;
  ASSERT_NE(r, nullptr);
  // A return of 0 says that the thread was started, not that the set-up worked; GetBuildResult
  // answers that after the state word reads done and the thread is joined.
  ASSERT_EQ(r->Start(1), 0);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return r->GetBuildState() == kMapBuildThreadDone; }));
  r->JoinBuildThread();
  EXPECT_EQ(r->GetBuildResult(), 0);
  EXPECT_NE(r->GetScene(), nullptr);
  EXPECT_EQ(g_pRenderTaskManager->GetTaskList().Count(), 2u);
  const std::vector<std::string> calls = log.Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "scene CreateArena");  // on the caller's thread, before the thread starts
}

TEST_F(MapRendererThreadTest, AFailedSetUpOnTheThreadLeavesItsResult) {
  // The fake's -2 comes back as kMapSetupEffectsFailed. The state word still reaches done on
  // failure, so waiting for it cannot tell success from failure.
  test::g_mapFakeConfig.effectsInitResult = -2;
  CMapRenderer::Create();
  CMapRenderer* r = g_pMapRenderer;
  ASSERT_EQ(r->Start(1), 0);
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return r->GetBuildState() == kMapBuildThreadDone; }));
  r->JoinBuildThread();
  EXPECT_EQ(r->GetBuildResult(), kMapSetupEffectsFailed);
}

}  // namespace
