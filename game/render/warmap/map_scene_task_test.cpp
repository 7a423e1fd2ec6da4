#include "game/render/warmap/map_scene_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer.h"
#include "game/render/warmap/map_terrain_fixture.h"
#include "game/render/warmap/map_view.h"
#include "tools/fixtures/shader_file.h"

namespace {

// The renderer with the real scene over a small grid 0 at the origin and a
// one-block grid 1, drawn on the test device.
class MapSceneTaskTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    if (HasFatalFailure()) return;
    g_mapGrid0SamplesX = kGrid0SamplesX;
    g_mapGrid0SamplesZ = kGrid0SamplesZ;
    g_mapGrid1SamplesX = g_mapGrid1SamplesZ = 32;
    ASSERT_TRUE(CMapRenderSettings::Create());
    g_pMapRenderSettings->ApplyMapMode();
    g_pMapRenderSettings->shadowsEnabled = 0;
    ASSERT_EQ(CRenderTaskManager::Create(), 1);
    (void)g_pRenderTaskManager->Activate();
    UseMapSceneTask();
    heapBefore = env.mainHeap.GetUsedSize();
  }
  void ReleaseMore() override {
    Release();
    SetMapSceneFactory(nullptr);
    CRenderTaskManager::Destroy();
    CMapRenderSettings::Destroy();
    g_mapGrid0SamplesX = 1536;
    g_mapGrid0SamplesZ = 768;
    g_mapGrid1SamplesX = 576;
    g_mapGrid1SamplesZ = 384;
  }
  // The tasks cleared and the renderer destroyed, as the map's release does.
  void Release() {
    WaitRenderTimestamp(kTimestampSlotScene);  // the ground pass's query
    if (g_pRenderTaskManager) (void)g_pRenderTaskManager->GetTaskList().Clear(device);
    CMapRenderer::Destroy();
  }
  void AddTerrain(u32 grid0SamplesZ) {
    ::test::MapTerrainFile grid0(kGrid0SamplesX, grid0SamplesZ), grid1(32, 32);
    env.source.Set(kMapTerrainFileGrid0, grid0.Bytes());
    env.source.Set(kMapTerrainFileGrid1, grid1.Bytes());
  }
  // The standard shader every terrain draw slot shares until the scene
  // has its own.
  void AddStandardShader() { env.source.Set(15972, talv::fixtures::WriteShaderFile(talv::testing::SimpleSpec())); }
  CMapRenderer* StartRenderer() {
    CMapRenderer::Create();
    CMapRenderer* r = g_pMapRenderer;
    if (!r) return nullptr;
    EXPECT_EQ(r->Start(0), 0);
    return r;
  }
  // Both terrains loaded and the scene built; the camera above the
  // drawable blocks.
  static bool BuildAndAim(CMapRenderer* r, CMapSceneTask* task) {
    if (!task->LoadTerrainSource(0, 0) || !task->LoadTerrainSource(1, 0)) return false;
    if (!task->Build(r->GetScene(), *r->GetCamera())) return false;
    task->SizeStreamPools();
    r->GetCameraRig().Setup({160.0f, 300.0f, 900.0f, 1.0f}, {160.0f, 0.0f, 960.0f, 1.0f}, 10.0f, 40000.0f, 0.6108653f,
                            0.0f, 16.0f / 9.0f);
    return true;
  }
  static u32 BuiltBlocks(CMapSceneTask* task) {
    u32 built = 0;
    for (u8 level : task->Scene().GetGrid(0).levels) built += level < 6 ? 1u : 0u;
    return built;
  }
  CMapSceneTask* Task(CMapRenderer* r) { return dynamic_cast<CMapSceneTask*>(r->GetSceneTask()); }
  static std::vector<std::string> Draws(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind("DrawIndexed ", 0) == 0) out.push_back(l);
    return out;
  }

  // Four blocks across, thirteen deep: the map's excluded rectangles leave
  // blocks (0-3, 10-12) to draw.
  static constexpr u32 kGrid0SamplesX = 128;
  static constexpr u32 kGrid0SamplesZ = 416;
  CGameDataTestEnvironment env;
  u64 heapBefore = 0;
};

TEST_F(MapSceneTaskTest, RendererSetsUpDrawsAFrameAndTearsDownWithTheRealScene) {
  AddTerrain(kGrid0SamplesZ);
  AddStandardShader();
  CMapRenderer* r = StartRenderer();
  ASSERT_NE(r, nullptr);
  CMapSceneTask* task = Task(r);
  ASSERT_NE(task, nullptr) << "the installed factory makes the real scene";
  ASSERT_NE(r->GetShader(kMapShaderGround), nullptr);
  EXPECT_GT(task->Scene().Arena().capacity, 0u);

  ASSERT_TRUE(BuildAndAim(r, task));
  EXPECT_TRUE(task->BuildGrid1Overlay());
  ASSERT_NE(task->GetGrid0(), nullptr);
  EXPECT_EQ(task->GetGrid0(), &task->Scene().GetGrid(0).grid);

  orgl::CShaderParameterTable* sceneTable = manager->GetTable(orgl::eST_SCENE);
  const f32 timeBefore = sceneTable->Slot(orgl::eSS_TIMER).value.floats[0];
  task->Update();
  // The scene steps the shared shader time through its host.
  EXPECT_FLOAT_EQ(sceneTable->Slot(orgl::eSS_TIMER).value.floats[0] - timeBefore, 1.0f / 60.0f);
  EXPECT_TRUE(r->SeaWaterEnabled());
  EXPECT_GT(BuiltBlocks(task), 0u);

  // One frame: the ground pass draws the blocks with the renderer's shaders
  // and leaves no shader begun on the scene.
  g_pMapRenderSettings->frameDraw = 1;
  r->drawEnabled = 1;
  const u32* from = device->GetWritePointer();
  r->DrawFrame(device);
  EXPECT_FALSE(Draws(LogSince(from)).empty());
  EXPECT_EQ(r->GetScene()->m_activeShader, nullptr);

  Release();
  EXPECT_EQ(g_pMapRenderer, nullptr);
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), heapBefore) << "the arena went back to the main heap";
  EXPECT_EQ(g_pRenderTaskManager->GetTaskList().Count(), 0u);
}

TEST_F(MapSceneTaskTest, DeviceLossThroughTheTaskListDropsAndRebuildsTheBlocks) {
  AddTerrain(kGrid0SamplesZ);
  CMapRenderer* r = StartRenderer();
  ASSERT_NE(r, nullptr);
  CMapSceneTask* task = Task(r);
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(BuildAndAim(r, task));
  task->Update();
  const u32 built = BuiltBlocks(task);
  ASSERT_GT(built, 0u);
  CRenderTaskList& tasks = g_pRenderTaskManager->GetTaskList();
  EXPECT_EQ(tasks.Invalidate(device), 0);
  EXPECT_EQ(BuiltBlocks(task), 0u);
  EXPECT_EQ(tasks.Restore(device), 0);
  EXPECT_EQ(BuiltBlocks(task), built);
}

TEST_F(MapSceneTaskTest, ContentLoadFailsWhenTheSceneCannotBeBuilt) {
  // Grid 0's terrain smaller than the grid the map lays over it.
  AddTerrain(kGrid0SamplesZ - 32);
  CMapRenderer* r = StartRenderer();
  ASSERT_NE(r, nullptr);
  CMapSceneTask* task = Task(r);
  ASSERT_NE(task, nullptr);
  EXPECT_FALSE(LoadMapContent());
  EXPECT_FALSE(task->Scene().IsBuilt());
  EXPECT_EQ(task->GetGrid0(), nullptr);
  EXPECT_FALSE(task->BuildGrid1Overlay());

  Release();
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), heapBefore);
}

TEST_F(MapSceneTaskTest, SceneWithoutAHostIsRefusedBeforeItIsRegistered) {
  CMapSceneTask task;
  EXPECT_FALSE(task.PrepareTask());
  EXPECT_FALSE(task.Build(nullptr, orgl::S_CAMERA{}));
}

}  // namespace
