/*
 * Runs the real map scene inside the map renderer on a test device and checks it through state,
 * recorded draw commands and heap totals. The fixture shrinks the global grid sizes, installs the
 * scene factory and notes the main heap's use, so a test can compare that figure after release.
 * Tests either start the renderer and build the scene by hand, or go through LoadMapScene and
 * LoadMapContent as the game does. In both cases terrain and resource files must be in the fake
 * source before they are loaded, and the scene is built before it is updated or drawn. Failure
 * cases cover short terrain, a refused depth format and a scene with no host.
 */
#include "game/render/warmap/map_scene_task.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "engine/effect/particle_effect.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/water_shaders.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_environment_presets.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer.h"
#include "game/render/warmap/map_terrain_fixture.h"
#include "game/render/warmap/map_view.h"
#include "tools/fixtures/map_effects.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/war_map_folder.h"

namespace {

// The renderer with the real scene over a small grid 0 at the origin and a
// one-block grid 1, drawn on the test device.
class MapSceneTaskTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    if (HasFatalFailure()) return;
    // After the settings, whose creation sets the full-size grid constants.
    ASSERT_TRUE(CMapRenderSettings::Create());
    g_mapGrid0SamplesX = kGrid0SamplesX;
    g_mapGrid0SamplesZ = kGrid0SamplesZ;
    // One 32-sample block each way, the same size as the grid 1 terrain that AddTerrain writes.
    g_mapGrid1SamplesX = g_mapGrid1SamplesZ = 32;
    g_pMapRenderSettings->ApplyMapMode();
    g_pMapRenderSettings->shadowsEnabled = 0;
    ASSERT_EQ(CRenderTaskManager::Create(), 1);
    (void)g_pRenderTaskManager->Activate();
    UseMapSceneTask();
    // Taken last, so the settings and the task manager are already in the baseline. They outlive
    // Release, and a test can then expect exactly this figure again.
    heapBefore = env.mainHeap.GetUsedSize();
  }
  // Release comes first because it clears the task list, which needs the manager destroyed below.
  // The factories and grid sizes are globals that outlive the fixture, so they are put back for
  // whatever runs next. A test may have called Release already, so Release has to stand a second
  // call.
  void ReleaseMore() override {
    Release();
    SetMapSceneFactory(nullptr);
    SetMapEffectsFactory(nullptr);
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
    // The manager is null if SetUp stopped before creating it. The tasks leave the list while the
    // renderer that owns the scene still exists.
    if (g_pRenderTaskManager) (void)g_pRenderTaskManager->GetTaskList().Clear(device);
    CMapRenderer::Destroy();
  }
  // The depth of grid 0 is a parameter so that a test can supply terrain that does not fit the
  // grid. With kGrid0SamplesZ the file matches the global sizes set in SetUp.
  void AddTerrain(u32 grid0SamplesZ) {
    ::test::MapTerrainFile grid0(kGrid0SamplesX, grid0SamplesZ), grid1(32, 32);
    env.source.Set(kMapTerrainFileGrid0, grid0.Bytes());
    env.source.Set(kMapTerrainFileGrid1, grid1.Bytes());
  }
  // The scene's own files: its twelve shaders, the grid blobs and the
  // terrain, water and sea-floor texture sets of appearance set 0.
  void AddSceneResources() {
    // The run from 15952 to 15964 leaves out 15960, which gives twelve ids. They all receive the
    // same simple shader.
    static constexpr u32 kShaderIds[12] = {15952, 15953, 15954, 15955, 15956, 15957,
                                           15958, 15959, 15961, 15962, 15963, 15964};
    for (u32 id : kShaderIds) env.source.Set(id, talv::fixtures::WriteShaderFile(talv::testing::SimpleSpec()));
    env.source.Set(15885, {1, 2, 3, 4});
    env.source.Set(15886, {5, 6, 7});
    for (u32 id : {15896u, 15898u, 15936u, 15914u, 15918u}) {
      talv::fixtures::GtFile file;
      for (u32 i = 0; i < 6; ++i) file.textures.push_back(talv::fixtures::GtPlain(2, 2, 3));
      env.source.Set(id, talv::fixtures::WriteTextureFile(file));
    }
  }
  // The draws recorded between the reflection target's push and pop.
  static size_t ReflectionDraws(const std::vector<std::string>& log) {
    size_t draws = 0;
    bool inside = false;
    // The flag is a switch, not a depth count: the first pop ends the counting however many pushes
    // came before. A log of push, draw, draw, pop, draw gives 2.
    for (const std::string& l : log) {
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // prefix test.
      if (l.rfind("PushRenderTargets ", 0) == 0) inside = true;
      if (l.rfind("PopRenderTargets", 0) == 0) inside = false;
      if (inside && l.rfind("DrawIndexed ", 0) == 0) ++draws;
    }
    return draws;
  }
  // Returns null only when no renderer was created. A failed Start marks the test as failed but
  // still hands the renderer back. The scene factory has to be installed by then, which SetUp
  // does.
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
    // Both terrains must be in before Build, which lays the grids over them, and the water pools
    // are sized once the scene is built. The camera moves last, so the eye that Build copied stays
    // the renderer's setup eye and not the one given here.
    if (!task->LoadTerrainSource(0, 0) || !task->LoadTerrainSource(1, 0)) return false;
    if (!task->Build(r->GetScene(), *r->GetCamera())) return false;
    task->SizeStreamPools();
    r->GetCameraRig().Setup({160.0f, 300.0f, 900.0f, 1.0f}, {160.0f, 0.0f, 960.0f, 1.0f}, 10.0f, 40000.0f, 0.6108653f,
                            0.0f, 16.0f / 9.0f);
    return true;
  }
  static u32 BuiltBlocks(CMapSceneTask* task) {
    u32 built = 0;
    // A level from 0 to 5 counts as a built block, and 6 or more as one without a mesh: levels 0,
    // 5 and 6 give 2.
    for (u8 level : task->Scene().GetGrid(0).levels) built += level < 6 ? 1u : 0u;
    return built;
  }
  // Null when the renderer's scene is of another type, so callers assert on the result before
  // using it.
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
  // 128 samples for four blocks is 32 a block, and 416 / 32 gives the thirteen rows.
  static constexpr u32 kGrid0SamplesZ = 416;
  CGameDataTestEnvironment env;
  u64 heapBefore = 0;
};

TEST_F(MapSceneTaskTest, RendererSetsUpDrawsAFrameAndTearsDownWithTheRealScene) {
  AddTerrain(kGrid0SamplesZ);
  AddSceneResources();
  CMapRenderer* r = StartRenderer();
  ASSERT_NE(r, nullptr);
  CMapSceneTask* task = Task(r);
  ASSERT_NE(task, nullptr) << "the installed factory makes the real scene";
  // No renderer shader files: every draw below is the scene's own shaders'.
  ASSERT_EQ(r->GetShader(kMapShaderGround), nullptr);
  // Nothing has been built yet, so the arena was made while the renderer started. A failed one
  // would have capacity 0.
  EXPECT_GT(task->Scene().Arena().capacity, 0u);

  ASSERT_TRUE(BuildAndAim(r, task));
  EXPECT_TRUE(task->BuildGrid1Overlay());
  ASSERT_NE(task->GetGrid0(), nullptr);
  EXPECT_EQ(task->GetGrid0(), &task->Scene().GetGrid(0).grid);

  orgl::CShaderParameterTable* sceneTable = manager->GetTable(orgl::eST_SCENE);
  // The timer is shared and need not start at zero, so the test compares the difference across one
  // update.
  const f32 timeBefore = sceneTable->Slot(orgl::eSS_TIMER).value.floats[0];
  task->Update();
  // The scene steps the shared shader time through its host.
  EXPECT_FLOAT_EQ(sceneTable->Slot(orgl::eSS_TIMER).value.floats[0] - timeBefore, 1.0f / 60.0f);
  EXPECT_TRUE(r->SeaWaterEnabled());
  EXPECT_GT(BuiltBlocks(task), 0u);

  // The renderer hosted the scene's resources: they loaded for its scene
  // and answer the reflection targets and water shaders.
  CMapSceneResources& resources = task->Scene().Resources();
  ASSERT_TRUE(resources.IsLoaded());
  ASSERT_NE(resources.GetShader(kMapShaderGround), nullptr);
  EXPECT_NE(resources.GetGridBlob(0), nullptr);
  // The eye fills floats 0 to 3 and the matrix 4 to 19, so index 1 is the eye's y. It still holds
  // the setup value because BuildAndAim moves the camera after the build.
  EXPECT_EQ(resources.GetEyeAndViewProjection()[1], CMapRenderer::kSetupEye.y);
  ASSERT_NE(task->GetReflectionColour(), nullptr);
  ASSERT_NE(task->GetReflectionDepth(), nullptr);
  EXPECT_EQ(task->GetReflectionTexture(), resources.GetReflectionTarget());
  SMapWaterReflection* calm = task->GetWaterReflection(0);
  ASSERT_NE(calm, nullptr);
  EXPECT_NE(task->GetWaterReflection(1), nullptr);
  EXPECT_EQ(task->GetWaterReflection(2), nullptr);
  // The build handed the target to both water shaders with half a texel.
  EXPECT_EQ(calm->texture, resources.GetReflectionTarget());
  // Half a texel in texture coordinates: a target 512 texels wide would give 0.5 / 512, about
  // 0.00098.
  EXPECT_FLOAT_EQ(calm->halfTexel[0], 0.5f / f32(kMapReflectionSize));
  EXPECT_EQ(task->GetWaterReflection(1)->texture, resources.GetReflectionTarget());
  // Each environment refresh writes the renderer's water records into the
  // water shaders again.
  orgl::CShaderParameterTable* calmOwn = resources.GetShader(kMapShaderCalmWater)->m_ownTable;
  ASSERT_NE(calmOwn, nullptr);
  // Overwrites what the build left there. Without this marker the check below could pass on the
  // old value even if the refresh wrote nothing.
  calmOwn->SetShaderConstantFloat(orgl::eWT_DEP, -1.0f);
  r->RefreshEnvironment(0);
  EXPECT_EQ(calmOwn->Slot(orgl::eWT_DEP).value.floats[0], kMapCalmWaterDepth);
  const f32* refraction = calmOwn->Slot(orgl::eWT_RF_IDX).value.floats;
  const f32* calmIndex = MapWaterVector(r->GetEnvironmentBlocks().calmWater, 1);
  // Copied into vectors so that the three values are compared; comparing the pointers would only
  // compare addresses.
  EXPECT_EQ(std::vector<f32>(refraction, refraction + 3), std::vector<f32>(calmIndex, calmIndex + 3));

  // One frame: the reflection pass draws the blocks into the target, the
  // ground pass draws them with the scene's shaders, and no shader is left
  // begun on the scene.
  g_pMapRenderSettings->frameDraw = 1;
  r->drawEnabled = 1;
  // Marks the end of the commands recorded so far, so that the log read below holds this frame
  // alone.
  const u32* from = device->GetWritePointer();
  r->DrawFrame(device);
  const std::vector<std::string> frame = LogSince(from);
  EXPECT_GT(ReflectionDraws(frame), 0u);
  // The full count includes the reflection draws, so it must be strictly greater: 3 reflection and
  // 3 ground draws give 6 against 3, while an empty ground pass would make the two equal.
  EXPECT_GT(Draws(frame).size(), ReflectionDraws(frame));
  EXPECT_EQ(r->GetScene()->m_activeShader, nullptr);
  EXPECT_EQ(calm->parameterMode, 1u);
  EXPECT_EQ(calm->matrixDirty, 1u);

  // Called here and not left to the teardown, so that the heaps and the task list can be checked
  // while they still exist. The renderer and scene pointers above must not be used past this
  // point.
  Release();
  EXPECT_EQ(g_pMapRenderer, nullptr);
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), heapBefore) << "the arena went back to the main heap";
  EXPECT_EQ(g_pRenderTaskManager->GetTaskList().Count(), 0u);
}

TEST_F(MapSceneTaskTest, TheViewLoadsPlaysFramesWithItsEffectsAndWeatherAndReleasesEverything) {
  // The whole map as the battle-entry sequence drives it: the real scene and
  // effect system over fixture files.
  AddTerrain(kGrid0SamplesZ);
  AddSceneResources();
  orgl::test::CScopedTestEffectLoader loader;
  for (auto& [id, bytes] : talv::fixtures::MapEffectFiles(talv::fixtures::TestEffectBodyWords(orgl::test::kTestBusy)))
    env.source.Set(id, std::move(bytes));
  env.source.Set(kMapPresetFile, std::vector<u8>(kMapPresetFileSize, 0));
  env.source.Set(kMapRequiredFile, std::vector<u8>(16, 1));
  // Two placed effects of placement type 0 on the drawn blocks.
  std::vector<u8> placements(kMapPlacementHeader + 2 * kMapPlacementRecord, 0);
  // The buffer starts as zeros, which leaves both records at placement type 0. Only the tag, the
  // count at byte 16 and each record's position, 4 bytes into the record, are filled in.
  std::memcpy(placements.data(), "SEFF", 4);
  placements[16] = 2;
  for (u32 i = 0; i < 2; ++i) {
    // The two effects land at x 150 and 170, either side of the camera's target at x 160.
    const f32 at[3] = {150.0f + 20.0f * static_cast<f32>(i), 5.0f, 950.0f};
    std::memcpy(placements.data() + kMapPlacementHeader + i * kMapPlacementRecord + 4, at, sizeof at);
  }
  env.source.Set(kMapEffectFile, placements);
  // Has to come before LoadMapScene, which creates the renderer that takes its effects from this
  // factory.
  UseMapEffectSystem();

  ASSERT_EQ(LoadMapScene(), 0);
  ASSERT_TRUE(LoadMapContent());
  CMapRenderer* r = g_pMapRenderer;
  auto* effects = dynamic_cast<CMapEffectSystem*>(r->GetEffects());
  ASSERT_NE(effects, nullptr);
  ASSERT_TRUE(effects->IsReady());
  CMapView view;
  EXPECT_EQ(view.Start(), 0);
  ASSERT_EQ(view.Enabled, 1u);
  r->GetCameraRig().Setup({160.0f, 300.0f, 900.0f, 1.0f}, {160.0f, 0.0f, 960.0f, 1.0f}, 10.0f, 40000.0f, 0.6108653f,
                          0.0f, 16.0f / 9.0f);
  // Zone 2 (about the camera's target) turns to weather 3.
  CMapWeather& weather = GetMapWeather();
  ASSERT_TRUE(weather.RequestWeather(2, 3));
  u32 drawn = 0;
  for (u32 frame = 0; frame < 25; ++frame) {
    view.PreUpdate();
    view.Update();
    // Draw and EndDraw run only after a BeginDraw that accepted the frame. A refused frame shows
    // up as a count below 25.
    if (view.BeginDraw()) {
      view.Draw();
      view.EndDraw();
      ++drawn;
    }
  }
  EXPECT_EQ(drawn, 25u);
  EXPECT_EQ(weather.Zone(2).current, 3);
  EXPECT_EQ(r->GetWeather().strongest0, 3u);
  EXPECT_LT(r->GetWeather().tintA.x, 1.0f);
  ASSERT_TRUE(weather.LoopEffect().IsLive());
  EXPECT_EQ(weather.LoopEffect().instance->kind, 20);
  EXPECT_NE(weather.LoopEffect().instance->container, nullptr);  // it plays
  u32 placed = 0;
  // Adds 1 for each slot whose kind is 3, so the two placement records must give 2. The scan
  // covers the whole pool and reads through each pointer, used or not.
  for (u32 i = 0; i < kMapEffectInstances; ++i) placed += effects->GetInstance(i)->kind == 3;
  EXPECT_EQ(placed, 2u);

  // The view stops first and refuses further frames, then the scene's timestamp is waited for, and
  // only then is the map released.
  view.Stop();
  EXPECT_EQ(view.BeginDraw(), 0);
  WaitRenderTimestamp(kTimestampSlotScene);
  ReleaseMapScene();
  EXPECT_EQ(g_pMapRenderer, nullptr);
  EXPECT_FALSE(weather.LoopEffect().instance);
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), heapBefore) << "the arena and the effect heap went back";
  EXPECT_EQ(g_pRenderTaskManager->GetTaskList().Count(), 0u);
}

TEST_F(MapSceneTaskTest, TheGameFoldersLeastWarMapLoadsAtTheProgramsGridSizesAndDraws) {
  // The program's grids, as the battle-entry sequence's settings set them.
  SetMapGridConstants();
  g_mapGrid1SamplesX = 576;
  g_mapGrid1SamplesZ = 384;
  // Applied again because SetUp applied the mode with the small test grids.
  g_pMapRenderSettings->ApplyMapMode();
  for (u32 g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    // The folder's terrain must match the global sizes, since a terrain smaller than its grid
    // makes the build fail.
    EXPECT_EQ(talv::fixtures::kWarMapGridSamples[g][0], g == 0 ? g_mapGrid0SamplesX : g_mapGrid1SamplesX);
    EXPECT_EQ(talv::fixtures::kWarMapGridSamples[g][1], g == 0 ? g_mapGrid0SamplesZ : g_mapGrid1SamplesZ);
  }
  // The fixture keeps its own copies of these ids and sizes. If the two sets drift apart,
  // compilation stops here instead of a load failing at run time.
  static_assert(talv::fixtures::kWarMapPresetFile == kMapPresetFile &&
                talv::fixtures::kWarMapRequiredFile == kMapRequiredFile &&
                talv::fixtures::kWarMapEffectFile == kMapEffectFile &&
                talv::fixtures::kWarMapTerrainFiles[0] == kMapTerrainFileGrid0 &&
                talv::fixtures::kWarMapTerrainFiles[1] == kMapTerrainFileGrid1 &&
                talv::fixtures::kWarMapPresetFileSize == kMapPresetFileSize);
  for (auto& [id, bytes] : talv::fixtures::WarMapFolderFiles()) env.source.Set(id, std::move(bytes));
  UseMapEffectSystem();
  // The folder's spark is a particle effect: loaded as the program loads it.
  const orgl::IParticleEffectLoader* loader = orgl::GetParticleEffectLoader();
  orgl::SetParticleEffectLoader(&orgl::ParticleEffectLoader());
  // Puts the previous global loader back when the test leaves its scope, including the early
  // return of a failed ASSERT.
  struct SRestore {
    const orgl::IParticleEffectLoader* loader;
    ~SRestore() { orgl::SetParticleEffectLoader(loader); }
  } restore{loader};

  ASSERT_EQ(LoadMapScene(), 0);
  ASSERT_TRUE(LoadMapContent());
  CMapRenderer* r = g_pMapRenderer;
  CMapSceneTask* task = Task(r);
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(task->Scene().IsBuilt());
  ASSERT_NE(task->GetGrid0(), nullptr);
  CMapView view;
  EXPECT_EQ(view.Start(), 0);
  ASSERT_EQ(view.Enabled, 1u);
  g_pMapRenderSettings->frameDraw = 1;
  u32 drawn = 0;
  for (u32 frame = 0; frame < 3; ++frame) {
    view.PreUpdate();
    view.Update();
    if (view.BeginDraw() == 1) {
      view.Draw();
      view.EndDraw();
      ++drawn;
    }
  }
  EXPECT_EQ(drawn, 3u);
  // Unlike the first test, this one does not set drawEnabled itself, so the load and view sequence
  // must have turned it on.
  EXPECT_NE(r->drawEnabled, 0u);
  EXPECT_NE(r->drawReady, 0u);

  view.Stop();
  WaitRenderTimestamp(kTimestampSlotScene);
  ReleaseMapScene();
  EXPECT_EQ(g_pMapRenderer, nullptr);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), heapBefore) << "the arena and the effect heap went back";
}

TEST_F(MapSceneTaskTest, DeviceLossThroughTheTaskListDropsAndRebuildsTheBlocks) {
  AddTerrain(kGrid0SamplesZ);
  CMapRenderer* r = StartRenderer();
  ASSERT_NE(r, nullptr);
  CMapSceneTask* task = Task(r);
  ASSERT_NE(task, nullptr);
  // No scene resource files were added for this test; the terrain is enough for the build to
  // succeed.
  ASSERT_TRUE(BuildAndAim(r, task));
  task->Update();
  const u32 built = BuiltBlocks(task);
  ASSERT_GT(built, 0u);
  CRenderTaskList& tasks = g_pRenderTaskManager->GetTaskList();
  // Goes through the task list and not straight to the scene, which also shows that the scene was
  // registered there. Restore must bring back the same number of blocks without another Update.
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
  // This and the overlay call below both answer from IsBuilt, so a failed build gives null and
  // false.
  EXPECT_EQ(task->GetGrid0(), nullptr);
  EXPECT_FALSE(task->BuildGrid1Overlay());

  // The renderer was started before the load failed, so what it holds still has to be given back.
  Release();
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), heapBefore);
}

TEST_F(MapSceneTaskTest, ContentLoadFailsCleanlyWhenTheSceneResourcesCannotLoad) {
  AddTerrain(kGrid0SamplesZ);
  AddSceneResources();
  CMapRenderer* r = StartRenderer();
  ASSERT_NE(r, nullptr);
  CMapSceneTask* task = Task(r);
  ASSERT_NE(task, nullptr);
  // The device makes no depth texture: the reflection depth target fails.
  device->SetLookupFormatFunction(
      [](void*, u32 code, orgl::S_FORMAT_SET* out) {
        // Refuses the one format code and passes the others to the device's own lookup, so the
        // rest of the load proceeds normally.
        return code != 78 && orgl::CDX11GraphicsDevice::LookupFormat(nullptr, code, out);
      },
      nullptr);
  const bool loaded = LoadMapContent();
  // Reset before any check, with the result kept in a local, so that the later steps and the
  // teardown use the normal lookup whatever the outcome.
  device->SetLookupFormatFunction(nullptr, nullptr);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(task->Scene().IsBuilt());
  EXPECT_FALSE(task->Scene().Resources().IsLoaded());
  // The accessor tests the target for null before asking for its surface, so it can be called with
  // nothing loaded.
  EXPECT_EQ(task->GetReflectionColour(), nullptr);
  EXPECT_EQ(task->GetWaterReflection(0), nullptr);
  EXPECT_EQ(task->GetGrid0(), nullptr);

  Release();
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), heapBefore) << "blobs, arena and pools went back";
}

TEST_F(MapSceneTaskTest, SceneWithoutAHostIsRefusedBeforeItIsRegistered) {
  CMapSceneTask task;
  EXPECT_FALSE(task.PrepareTask());
  // The missing host is tested first, so Build returns before it uses the null scene or the empty
  // camera.
  EXPECT_FALSE(task.Build(nullptr, orgl::S_CAMERA{}));
}

}  // namespace
