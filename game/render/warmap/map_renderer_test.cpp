/*
 * Checks the war map renderer from set-up through its frame passes to tear-down, with the set-up
 * run inside the call by Start(0). Recording fakes take the place of the scene and effects and
 * write their calls to one shared log, while Record captures the device commands, so a test can
 * compare both sequences exactly. Global settings and g_mapFakeConfig steer what the renderer
 * builds and what the fakes answer. What the set-up reads, such as shader files and
 * shadowsEnabled, has to be in place before Start; switches such as sceneShadows and lineShadows
 * also act on later passes. Tear-down clears the task list first and then destroys the renderer,
 * after which its private allocator must be empty.
 */
#include "game/render/warmap/map_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/effect/effect_shader.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/surface_accessories.h"
#include "engine/shader/shader_test_fixture.h"
#include "engine/shader/standard_shaders.h"
#include "engine/shader/water_shaders.h"
#include "engine/gfx/stream_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer_test_support.h"
#include "game/render/warmap/map_terrain_data.h"
#include "game/render/warmap/map_view.h"
#include "tools/fixtures/effect_shader_set.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"
#include "tools/fixtures/texture_file.h"

namespace {

using Calls = std::vector<std::string>;

// Gives a test its settings, an activated task manager, a file source without shader files and the
// recording fakes. Shadows start off; a test or the derived fixture turns them on before it starts
// a renderer.
class MapRendererTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure is asked
    // for here before anything is built on it.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CMapRenderSettings::Create());
    g_pMapRenderSettings->ApplyMapMode();
    // Written after ApplyMapMode so that the zero stands whatever the mode has set.
    g_pMapRenderSettings->shadowsEnabled = 0;
    ASSERT_EQ(CRenderTaskManager::Create(), 1);
    (void)g_pRenderTaskManager->Activate();
  }
  void ReleaseMore() override {
    // Tasks are cleared with the device while the renderer still exists. The guard is for a SetUp
    // that failed before the manager was created.
    if (g_pRenderTaskManager) (void)g_pRenderTaskManager->GetTaskList().Clear(device);
    CMapRenderer::Destroy();
    // Acts as a leak check at the end of the tests on this fixture. The allocator is reached
    // through a static call and can still be asked after the renderer is gone.
    EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u) << "private allocator not emptied";
    CRenderTaskManager::Destroy();
    CMapRenderSettings::Destroy();
    if (reflection) orgl::ReleaseResourceRef(reflection);
    if (reflectionDepth) orgl::ReleaseResourceRef(reflectionDepth);
  }
  // Files are read during the set-up, so this has to come before Start; a file added later leaves
  // its slots empty.
  void AddShaderFile(u32 id) { env.source.Set(id, talv::fixtures::WriteShaderFile(talv::testing::SimpleSpec())); }
  CMapRenderer* Make() {
    // Creates the renderer without setting it up; nothing is loaded or registered until Start.
    CMapRenderer::Create();
    return g_pMapRenderer;
  }
  // Clears the tasks and destroys the renderer, as the map's release does.
  void Release() {
    (void)g_pRenderTaskManager->GetTaskList().Clear(device);
    // Clearing the list makes the scene invalidate and detach, and that has to happen before
    // Destroy releases its arena.
    CMapRenderer::Destroy();
  }
  // The fixture keeps the references and drops them in ReleaseMore, after the renderer. An ASSERT
  // here leaves this helper but not the test, so callers look at HasFatalFailure afterwards.
  void MakeReflectionTargets() {
    reflection = device->CreateTargetTexture(32, 32, 1, 0, 0, 0, false, 1, false);
    reflectionDepth = device->CreateTargetTexture(32, 32, 1, 5, 0, 0, false, 1, false);
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(reflectionDepth, nullptr);
    test::g_mapFakeConfig.reflectionColour = reflection->GetSurface(0);
    test::g_mapFakeConfig.reflectionDepth = reflectionDepth->GetSurface(0);
    test::g_mapFakeConfig.reflectionTexture = reflection;
  }
  CMapRenderer* StartForFrames() {
    CMapRenderer* r = Make();
    // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function
    // returning void.
    EXPECT_EQ(r->Start(0), 0);
    // Both this setting and the renderer's own drawEnabled must be on, or DrawFrame records
    // nothing.
    g_pMapRenderSettings->frameDraw = 1;
    r->drawEnabled = 1;
    // Take empties the log, so the set-up's calls are dropped and the next Take holds just what
    // the frame did.
    log.Take();
    return r;
  }

  CGameDataTestEnvironment env;
  test::SMapCallLog log;
  // Declared after log because it is given log's address: it is built later and destroyed earlier.
  test::SMapFakeScope fakes{&log};
  orgl::CDX11Texture* reflection = nullptr;
  orgl::CDX11Texture* reflectionDepth = nullptr;
};

TEST(MapRendererTables, EverySlotIsLoadedOnceAndAliasesEndAtLoadedSlots) {
  // The set drops repeats, so its size is the number of different slots that the load order names.
  std::set<u32> seen(std::begin(kMapShaderLoadOrder), std::end(kMapShaderLoadOrder));
  EXPECT_EQ(seen.size(), kMapShaderSlots);
  for (u32 i = 0; i < kMapShaderSlots; ++i) {
    const SMapShaderSlot& slot = GetMapShaderSlot(i);
    if (slot.kind != EMapShaderKind::kAlias) continue;
    SCOPED_TRACE(i);
    // An alias may name another alias. Since a target must stand earlier in the load order, a
    // chain cannot loop, and it ends at a slot that has a kind of its own.
    EXPECT_NE(GetMapShaderSlot(slot.aliasOf).kind, EMapShaderKind::kNone);
    // An alias is filled after the slot it names.
    const auto pos = [](u32 s) { return std::find(std::begin(kMapShaderLoadOrder), std::end(kMapShaderLoadOrder), s); };
    EXPECT_LT(pos(slot.aliasOf), pos(i));
  }
  // Character i is weighted with 31 to the power i, the first one with 1. For "STD" that is 83 +
  // 84 * 31 + 68 * 961 = 68035.
  EXPECT_EQ(HashMapTechniqueName("STD"), u32{'S'} + u32{'T'} * 31u + u32{'D'} * 961u);
  // Names past 33 characters do not count.
  const std::string longName(40, 'A');
  EXPECT_EQ(HashMapTechniqueName(longName.c_str()), HashMapTechniqueName(longName.substr(0, 33).c_str()));
}

TEST_F(MapRendererTest, SetUpAndTearDownLeaveNothingBehind) {
  AddShaderFile(15972);
  env.source.Set(15973, std::vector<u8>(64, 0x5A));  // not a shader-set file
  // Measured before the renderer exists, so the comparison after Release shows anything that its
  // set-up left in the main heap.
  const u64 mainBefore = env.mainHeap.GetUsedSize();
  CMapRenderer* r = Make();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetBuildState(), kMapBuildIdle);
  ASSERT_EQ(r->Start(0), 0);
  // The arena is made before the effects start, and PrepareTask comes before Attach so that a
  // scene which refuses can stay out of the task list.
  EXPECT_EQ(log.Take(), (Calls{"scene CreateArena", "effects Initialize", "scene PrepareTask", "scene Attach",
                               "scene Restore"}));
  EXPECT_EQ(g_pRenderTaskManager->GetTaskList().Count(), 2u);
  // A set-up run in the call goes back to idle when it succeeds; on the build thread the state
  // ends at kMapBuildThreadDone instead.
  EXPECT_EQ(r->GetBuildState(), kMapBuildIdle);
  EXPECT_EQ(r->GetShadowMapper(), nullptr);
  EXPECT_FLOAT_EQ(r->GetCamera()->spare, CMapRenderer::kCameraSpare);
  EXPECT_EQ(r->GetDrawCamera().eye.y, CMapRenderer::kSetupEye.y);

  orgl::CScene* scene = r->GetScene();
  ASSERT_NE(scene, nullptr);
  for (u32 i = 0; i < CMapRenderer::kLightSets; ++i) {
    ASSERT_NE(r->GetLightSet(i), nullptr);
    EXPECT_EQ(r->GetLightSet(i)->Kind(), 0u);
  }
  orgl::CShader* standard = r->GetShader(0);
  ASSERT_NE(standard, nullptr);
  // These slots share the shader of slot 0 by pointer, and the scene's resource table holds the
  // same pointer at the same index.
  for (u32 alias : {1u, 4u, 7u, 11u, 12u, 15u, 16u, 19u, 20u, 23u}) {
    EXPECT_EQ(r->GetShader(alias), standard) << alias;
    EXPECT_EQ(scene->m_resources[alias], standard) << alias;
  }
  EXPECT_NE(r->GetShader(2), nullptr);
  EXPECT_NE(r->GetShader(2), standard);  // its own load of the same file
  EXPECT_EQ(r->GetShader(25), r->GetShader(24));
  // Among these, slots 31, 59 and 64 belong to shadows, which are off in this fixture.
  for (u32 empty : {3u, 31u, 32u, 33u, 36u, 37u, 38u, 59u, 64u}) EXPECT_EQ(r->GetShader(empty), nullptr) << empty;
  // Index 0 keeps "STD" because slot 2 and the other named slots got a shader; with those empty,
  // their names would have landed here.
  EXPECT_EQ(scene->m_resourceNames[0], HashMapTechniqueName("STD"));
  EXPECT_EQ(scene->m_resourceNames[2], HashMapTechniqueName("STD-N"));
  EXPECT_EQ(scene->m_resourceNames[10], HashMapTechniqueName("STD-B0N"));
  EXPECT_EQ(scene->m_resourceNames[63], HashMapTechniqueName("TXCNS"));
  EXPECT_GT(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);

  Release();
  // The scene lets go of the device and its list before the arena is released, and the effects end
  // last.
  EXPECT_EQ(log.Take(), (Calls{"scene Invalidate", "scene Detach", "scene ReleaseArena", "effects Terminate"}));
  EXPECT_EQ(g_pMapRenderer, nullptr);
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), mainBefore);
  // A second renderer sets up the same way.
  ASSERT_EQ(Make()->Start(0), 0);
  EXPECT_NE(g_pMapRenderer->GetShader(0), nullptr);
}

TEST_F(MapRendererTest, MissingFilesLeaveSlotsEmptyAndNamesFallBackToIndexZero) {
  CMapRenderer* r = Make();
  ASSERT_EQ(r->Start(0), 0);
  for (u32 i = 0; i < kMapShaderSlots; ++i) EXPECT_EQ(r->GetShader(i), nullptr) << i;
  // Slots 2, 10 and 18 are empty: each name replaced the one at index 0.
  orgl::CScene* scene = r->GetScene();
  // Index 0 first gets "STD", then the names of slots 2, 10 and 18 in turn, as none of those has a
  // shader. The last one written, "STD-B1N", is what remains.
  EXPECT_EQ(scene->m_resourceNames[0], HashMapTechniqueName("STD-B1N"));
  EXPECT_EQ(scene->m_resourceNames[2], 0u);
  // Slots 8 and 24 are empty too, yet their names sit at their own index: the fall-back to 0 does
  // not apply to every slot.
  EXPECT_EQ(scene->m_resourceNames[8], HashMapTechniqueName("STD-B0"));
  EXPECT_EQ(scene->m_resourceNames[24], HashMapTechniqueName("TREE"));
}

TEST_F(MapRendererTest, TheEffectSlotHoldsAnEngineEffectShaderAndTheOverlayTaskDropsItsTexture) {
  env.source.Set(15968, talv::fixtures::WriteShaderFile(talv::fixtures::EffectShaderSetSpec()));
  CMapRenderer* r = Make();
  ASSERT_EQ(r->Start(0), 0);
  orgl::CShader* effect = r->GetShader(27);
  ASSERT_NE(effect, nullptr);
  // The dynamic cast proves the real type, which the static casts below rely on.
  EXPECT_NE(dynamic_cast<orgl::CORGLEffectShader*>(effect), nullptr);
  EXPECT_EQ(r->GetShader(28), nullptr);  // the depth kind is never loaded
  EXPECT_EQ(r->GetOverlayTask().renderer, r);
  auto* base = static_cast<orgl::CORGLEffectShaderBase*>(static_cast<orgl::CORGLEffectShader*>(effect));
  orgl::CDX11Texture* depth = device->CreateTargetTexture(8, 8, 1, 5, 0, 0, false, 1, false);
  ASSERT_NE(depth, nullptr);
  // Gives the shader a depth texture to hold, so that there is something for the overlay task to
  // drop.
  base->SetDepthTexture(depth, base->m_depthFormat, nullptr, false, false);
  EXPECT_EQ(base->m_depthTexture, depth);
  // Called directly instead of through clearing the task list, so the renderer and its shader are
  // still there to be looked at.
  EXPECT_EQ(r->GetOverlayTask().Invalidate(device), 0);
  EXPECT_EQ(base->m_depthTexture, nullptr);
  // Gives back the test's own reference from CreateTargetTexture; clearing the shader's pointer
  // does not cover it.
  orgl::ReleaseResourceRef(depth);
}

TEST_F(MapRendererTest, SetUpFailuresStopWhereTheyHappenAndTearDownCopes) {
  const struct {
    const char* name;
    i32 effectsInit;
    bool prepareFails;
    i32 attach;
    i32 result;
    // The state word stays at the step that failed, which tells where a set-up run in the call has
    // stopped.
    u32 state;
    // Tasks still listed after the failure. A scene that fails to prepare was not added yet, while
    // one that fails to attach was, and waits for the clear.
    u64 tasks;
  } cases[] = {
      {"effects", -3, false, 0, kMapSetupEffectsFailed, kMapBuildEffects, 0},
      {"prepare", 0, true, 0, kMapSetupSceneTaskFailed, kMapBuildTasksFinishing, 0},
      {"attach", 0, false, -5, kMapSetupSceneTaskFailed, kMapBuildTasksFinishing, 1},  // stays listed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three answers are set in each round, so the failure of one case does not carry over into
    // the next.
    test::g_mapFakeConfig.effectsInitResult = c.effectsInit;
    test::g_mapFakeConfig.prepareFails = c.prepareFails;
    test::g_mapFakeConfig.attachResult = c.attach;
    CMapRenderer* r = Make();
    EXPECT_EQ(r->Start(0), c.result);
    EXPECT_EQ(r->GetBuildState(), c.state);
    EXPECT_EQ(g_pRenderTaskManager->GetTaskList().Count(), c.tasks);
    // Has to cope with a renderer that is only partly set up, including a scene that is listed
    // although its Attach failed.
    Release();
    EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);
  }
  // Without a scene there is nothing to register.
  SetMapSceneFactory(nullptr);
  // The effects answer 0 again since the second case, so the set-up gets as far as the scene's
  // task and fails there for want of a scene.
  EXPECT_EQ(Make()->Start(0), kMapSetupSceneTaskFailed);
}

TEST_F(MapRendererTest, AnExhaustedPrivateAllocatorStopsWithoutASceneAndTearsDown) {
  ASSERT_EQ(Make()->Start(0), 0);
  Release();
  orgl::IMemoryAllocator* a = CMapRenderer::GetPrivateAllocator();
  // Takes the largest free block but for 256 bytes, which is too little for the renderer's scene.
  void* hog = a->Alloc(a->GetLargestFreeSize() - 256, &orgl::kAllocInfoGame);
  ASSERT_NE(hog, nullptr);
  log.Take();
  CMapRenderer* r = Make();
  EXPECT_EQ(r->Start(0), kMapRenderFailure);  // no scene: not a renderer to draw with
  EXPECT_EQ(r->GetScene(), nullptr);
  // The arena is made before the allocation that fails, and the missing effects call shows that
  // the set-up stopped ahead of that step.
  EXPECT_EQ(log.Take(), (Calls{"scene CreateArena"}));
  Release();
  // The map load fails with it.
  EXPECT_EQ(LoadMapScene(), kMapRenderFailure);
  // The hog is still held, so this also releases a map whose load has failed.
  ReleaseMapScene();
  // Must be freed before the fixture's tear-down, which expects the private allocator to be empty.
  a->Free(hog);
}

TEST_F(MapRendererTest, ShadowsBuildTheMapperAndOnlyThenTheShadowSlotsRead) {
  for (u32 id : {15978u, 15985u, 15981u}) AddShaderFile(id);
  CMapRenderer* r = Make();
  ASSERT_EQ(r->Start(0), 0);
  EXPECT_EQ(r->GetShadowMapper(), nullptr);
  // The files are there, but without shadows the slots stay null: having a file is not enough to
  // fill them.
  for (u32 slot : {31u, 59u, 64u}) EXPECT_EQ(r->GetShader(slot), nullptr);
  const std::vector<u32> reads = env.source.TakeReads();
  // Each file is still read once although those three slots are empty, so an empty slot does not
  // mean that its file went unread.
  for (u32 id : {15978u, 15985u, 15981u}) EXPECT_EQ(std::count(reads.begin(), reads.end(), id), 1) << id;
}

// A set-up with shadows on, scene and line shadows too.
class MapRendererShadowTest : public MapRendererTest {
 protected:
  // The base SetUp writes 0 to shadowsEnabled, so the switches are set after it. They must be on
  // before Start, which decides there whether a mapper is built.
  void SetUp() override {
    MapRendererTest::SetUp();
    if (HasFatalFailure()) return;
    g_pMapRenderSettings->shadowsEnabled = 1;
    g_pMapRenderSettings->sceneShadows = 1;
    g_pMapRenderSettings->lineShadows = 1;
  }
};

TEST_F(MapRendererShadowTest, ShadowsMakeTheWorkerChannelAndTargetsOfTheMapper) {
  for (u32 id : {15978u, 15985u, 15981u}) AddShaderFile(id);
  CMapRenderer* r = Make();
  ASSERT_EQ(r->Start(0), 0);
  orgl::CShadowMapper* mapper = r->GetShadowMapper();
  ASSERT_NE(mapper, nullptr);
  ASSERT_NE(r->GetShadowWorker(), nullptr);
  // The worker's list and the channel hold the same number of casters.
  EXPECT_EQ(r->GetShadowWorker()->GetListCapacity(), 100u);
  ASSERT_NE(r->GetShadowChannel(), nullptr);
  EXPECT_EQ(r->GetShadowChannel()->m_casterCapacity, 100u);
  EXPECT_EQ(r->GetShadowChannel()->m_extraMatrixCount, 3u);
  orgl::CDX11Texture* texture = r->GetShadowTexture();
  orgl::CDX11Surface* depth = r->GetShadowDepth();
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(texture->m_binding.width, 16u);
  EXPECT_EQ(texture->m_binding.height, 16u);
  EXPECT_EQ(texture->GetMipCount(), 1u);
  EXPECT_EQ(depth->m_width, 16u);
  EXPECT_EQ(depth->m_height, 16u);
  // The mapper draws into the renderer's own texture and depth surface, not into targets of its
  // own.
  EXPECT_EQ(mapper->m_shadowTextures[0], texture);
  EXPECT_EQ(mapper->m_companions[0], depth);
  // The pass parameter and the scene-shadow settings.
  const orgl::S_FLOAT_VECTOR4 bias = mapper->GetBiasVector();
  EXPECT_FLOAT_EQ(bias.x, 0.5f);  // half the depth bias 1.0
  EXPECT_FLOAT_EQ(bias.y, 0.004f);
  EXPECT_FLOAT_EQ(bias.w, 0.5f);
  EXPECT_FLOAT_EQ(mapper->m_depthRangeBiasScale, -1.0f);
  // The scene reaches the shadows through the renderer's link, in both places, and not through the
  // mapper itself.
  EXPECT_EQ(r->GetScene()->m_extra, r->GetShadowLink());
  EXPECT_EQ(r->GetScene()->m_environment.shadow, r->GetShadowLink());
  EXPECT_EQ(r->GetShadowLink()->GetShadowTexture(0), mapper->GetShadowTexture(0));
  for (u32 slot : {31u, 59u, 64u}) EXPECT_NE(r->GetShader(slot), nullptr) << slot;

  // Scene shadows off: the scene lets the mapper go; the biases stay.
  g_pMapRenderSettings->sceneShadows = 0;
  // Changing the setting alone does not reach the scene; this call carries it over and unhooks the
  // link.
  r->ApplySceneShadowSettings();
  EXPECT_EQ(r->GetScene()->m_extra, nullptr);
  EXPECT_FLOAT_EQ(mapper->GetBiasVector().y, 0.004f);
  Release();
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);

  // Suppressed: none of it, and the shadow-map slots stay empty.
  g_pMapRenderSettings->shadowsSuppressed = 1;
  // Suppression wins over shadowsEnabled, which is still 1 here.
  r = Make();
  ASSERT_EQ(r->Start(0), 0);
  EXPECT_EQ(r->GetShadowMapper(), nullptr);
  EXPECT_EQ(r->GetShadowWorker(), nullptr);
  EXPECT_EQ(r->GetShadowChannel(), nullptr);
  EXPECT_EQ(r->GetShadowTexture(), nullptr);
  EXPECT_EQ(r->GetShadowDepth(), nullptr);
  EXPECT_EQ(r->GetScene()->m_extra, nullptr);
  for (u32 slot : {31u, 59u, 64u}) EXPECT_EQ(r->GetShader(slot), nullptr) << slot;
  r->ApplySceneShadowSettings();  // nothing to apply
  EXPECT_EQ(r->GetScene()->m_extra, nullptr);
}

TEST_F(MapRendererShadowTest, ASetUpStoppedAtAnyStepTearsDownToNothing) {
  AddShaderFile(15972);
  AddShaderFile(15978);
  const u64 mainBefore = env.mainHeap.GetUsedSize();
  const u32 liveBefore = plat::test::LiveGpuObjects();
  orgl::IMemoryAllocator* a = CMapRenderer::GetPrivateAllocator();
  ASSERT_EQ(Make()->Start(0), 0);
  // The private memory a complete set-up needs, which gives the loop below its upper end.
  const u64 fullSetUp = a->GetUsedSize();
  Release();
  // After a stop both heaps, the count of live GPU objects and the task list must be back where
  // they began; the text names the step that broke it.
  const auto check = [&](const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a->GetUsedSize(), 0u);
    EXPECT_EQ(env.mainHeap.GetUsedSize(), mainBefore);
    EXPECT_EQ(plat::test::LiveGpuObjects(), liveBefore);
    EXPECT_EQ(g_pRenderTaskManager->GetTaskList().Count(), 0u);
  };

  // The private allocator running out at every point of the set-up: each
  // stop is a failure, and the tear-down releases what was made.
  std::set<i32> results;
  u32 stops = 0;
  // The room grows in steps of 1024 bytes and ends a little above the full need, so the last
  // rounds can succeed. With a need of 10000 bytes it runs from 0 to 13312, which is 14 rounds.
  for (u64 room = 0; room <= fullSetUp + 4096; room += 1024) {
    void* hog = a->Alloc(a->GetLargestFreeSize() - room, &orgl::kAllocInfoGame);
    ASSERT_NE(hog, nullptr);
    const i32 result = Make()->Start(0);
    results.insert(result);
    // The comparison adds 1 for a failed set-up and 0 for a good one.
    stops += result != 0;
    EXPECT_TRUE(result == 0 || result == kMapRenderFailure) << room << ": " << result;
    Release();
    // The hog goes before the check, which expects no private memory in use.
    a->Free(hog);
    check("room " + std::to_string(room));
  }
  EXPECT_GT(stops, 3u);
  // Both outcomes have to occur: a range of rooms that only failed or only succeeded would not
  // have crossed the set-up's limit.
  EXPECT_EQ(results, (std::set<i32>{0, kMapRenderFailure}));

  // Every device creation failing in turn: the shadow targets stop the
  // set-up, a shader that cannot be made leaves its slot empty.
  std::set<i32> deviceResults;
  talv::testing::ForEachFailedGpuCreation(
      [&] {
        // The renderer is released inside the same step, so the check that follows sees the state
        // after tear-down.
        deviceResults.insert(Make()->Start(0));
        Release();
      },
      [&](u64 k) { check("creation " + std::to_string(k)); });
  // The 0 comes from runs in which a failed creation cost no more than an empty shader slot.
  EXPECT_EQ(deviceResults, (std::set<i32>{0, kMapRenderFailure}));
}

TEST_F(MapRendererShadowTest, TheShadowPassDrawsTheLineBatchesUnderTheirMasks) {
  // Slot 31's file: option records 0 and 256, each with its own pixel shader.
  talv::fixtures::ShaderFileSpec lines = talv::testing::SimpleSpec();
  // A second vertex shader equal to the first, and below it a different pixel shader, so that the
  // recorded pixel shader tells which option record was chosen.
  lines.shaders[0].push_back(lines.shaders[0][0]);
  lines.shaders[1].push_back(
      talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vColour", "vLineColour"}));
  // Four bytes with the lowest first: 256 becomes 0, 1, 0, 0.
  const auto word = [](u32 w) { return std::vector<u8>{u8(w), u8(w >> 8), u8(w >> 16), u8(w >> 24)}; };
  lines.stateRecords[1] = {word(0), word(kMapLineShadowMask)};
  lines.passes.assign(2, lines.passes[0]);
  // The second pass takes shader 1 of the vertex and pixel stages; -1 leaves the other stages
  // without one.
  lines.passes[1].shaders = {1, 1, -1, -1, -1, -1};
  env.source.Set(15978, talv::fixtures::WriteShaderFile(lines));
  AddShaderFile(15981);
  CMapRenderer* r = StartForFrames();
  orgl::CShader* shader31 = r->GetShader(31);
  ASSERT_NE(shader31, nullptr);
  ASSERT_NE(r->GetShader(64), nullptr);

  // Batch 5 (index 4) gets storage here; batch 4 has its own. Both draw
  // their second range only; batch 6 has storage and nothing in range.
  CMapRendererLineBatch& batch4 = r->GetLineBatch(3);
  CMapRendererLineBatch& batch5 = r->GetLineBatch(4);
  CMapRendererLineBatch& batch6 = r->GetLineBatch(5);
  ASSERT_TRUE(batch5.Allocate(16, 16, CMapRenderer::GetPrivateAllocator()));
  ASSERT_TRUE(batch6.Allocate(16, 16, CMapRenderer::GetPrivateAllocator()));
  // A range gives its first entry, its end and the most that may be drawn. Here 13 - 10 = 3 is
  // under the bound of 8, and in batch 4 the 40 entries are cut to 2.
  batch5.ranges[1] = {10, 13, 8};  // 3 entries
  batch4.ranges[1] = {0, 40, 2};   // bounded to 2
  // Equal ends make an empty range, and the next one ends before it starts; both must count as
  // nothing to draw, not as a huge unsigned number.
  batch6.ranges[0] = {5, 5, 8};
  batch6.ranges[1] = {7, 3, 8};

  // The pixel shader of each option record (made with the shader).
  ASSERT_NE(shader31->m_stageBindings[orgl::eSPS_PIXEL][1], nullptr);
  // Both bindings are dereferenced below to build the expected command texts.
  ASSERT_NE(shader31->m_stageBindings[orgl::eSPS_PIXEL][0], nullptr);
  using talv::testing::CLogTarget;
  const std::string usesLines =
      "SetPixelShader " + CLogTarget::Str(static_cast<const void*>(shader31->m_stageBindings[orgl::eSPS_PIXEL][1]->shader));
  const std::string usesPlain =
      "SetPixelShader " + CLogTarget::Str(static_cast<const void*>(shader31->m_stageBindings[orgl::eSPS_PIXEL][0]->shader));
  // If the two shaders had the same text, the order check could not tell the masks apart.
  ASSERT_NE(usesLines, usesPlain);

  // What of the pass tells the order, once the shadow map is begun: the
  // pixel shaders, the line draws and the alpha-test states.
  const auto order = [&](const std::vector<std::string>& pass) {
    std::vector<std::string> out;
    bool begun = false;
    for (const std::string& l : pass) {
      // Stays true from the first PushRenderTargets on, so commands recorded before the shadow map
      // is begun do not enter the order.
      begun = begun || l.rfind("PushRenderTargets", 0) == 0;
      if (!begun) continue;
      if (l == usesLines) out.push_back("lines");
      if (l == usesPlain) out.push_back("plain");
      // The command name and its space take 19 characters and the first number one more, so a
      // search from 21 finds the space after the second number. What is kept reads like
      // "DrawInlineVertices 1 3".
      if (l.rfind("DrawInlineVertices ", 0) == 0) out.push_back(l.substr(0, l.find(' ', 21)));
      if (l.rfind("SetAlphaTest", 0) == 0 || l.rfind("SetAlphaFunc", 0) == 0) out.push_back(l);
    }
    return out;
  };
  // The frame's fit found casters (it runs outside the pass).
  orgl::CShadowMapper* mapper = r->GetShadowMapper();
  const auto drawPass = [&] {
    // No grid 0 is configured in this test, so the fit has no ground to work on and the mask is
    // set by hand ahead of each pass.
    mapper->m_casterMask = 1;
    return Record([&] { r->DrawShadowPass(device); });
  };
  const auto pass = drawPass();
  ASSERT_FALSE(pass.empty());
  EXPECT_EQ(pass.back(), "Clear 48 0 1 0");
  // Batch 5 under the line mask, then batch 4 under mask 0; the alpha test
  // and its function are recorded once for both; batch 6 draws nothing.
  EXPECT_EQ(order(pass), (std::vector<std::string>{"SetAlphaTest 1", "SetAlphaFunc 6 1", "lines",
                                                   "DrawInlineVertices 1 3", "plain", "DrawInlineVertices 1 2"}))
      << ::testing::PrintToString(pass);

  // Line shadows off: batch 4 alone, under mask 0.
  g_pMapRenderSettings->lineShadows = 0;
  const auto plain = drawPass();
  // (The plain pixel shader is still bound from the last pass.)
  EXPECT_EQ(order(plain), (std::vector<std::string>{"SetAlphaTest 1", "SetAlphaFunc 6 1", "DrawInlineVertices 1 2"}))
      << ::testing::PrintToString(plain);
  EXPECT_EQ(Count(plain, usesLines), 0u);
  EXPECT_EQ(plain.back(), "Clear 48 0 1 0");

  // Only the first range: drawn without the alpha test.
  batch4.ranges[1] = {};
  // One entry, 3 - 2 = 1, in the first range, with the second range emptied just before.
  batch4.ranges[0] = {2, 3, 4};
  EXPECT_EQ(order(drawPass()),
            (std::vector<std::string>{"DrawInlineVertices 1 1"}));
}

TEST_F(MapRendererTest, TheFrameDrawsNothingUntilEnabled) {
  CMapRenderer* r = StartForFrames();
  const orgl::S_FLOAT_VECTOR4 drawEye = r->GetDrawCamera().eye;
  // Moves the steering camera away from the drawing one, so a frame that wrongly went ahead would
  // show in the draw camera's eye.
  r->GetCamera()->SetEye({0.0f, 500.0f, 0.0f, 1.0f});
  for (int which = 0; which < 2; ++which) {
    // Each round turns off one of the two switches and leaves the other on: either one alone must
    // stop the frame.
    g_pMapRenderSettings->frameDraw = which == 0 ? 0 : 1;
    r->drawEnabled = which == 0 ? 1 : 0;
    EXPECT_TRUE(Record([&] { r->DrawFrame(device); }).empty());
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(r->GetDrawCamera().eye.y, drawEye.y);
  }
}

TEST_F(MapRendererTest, ThePassesRunInOrderAndTheNextFrameTakesThisCamera) {
  CMapRenderer* r = StartForFrames();
  r->GetCamera()->SetEye({100.0f, 500.0f, 100.0f, 1.0f});
  // Rebuilds the matrices for the new eye before the frame copies the camera.
  r->GetCamera()->Update(false, false);
  const auto commands = Record([&] { r->DrawFrame(device); });
  // No reflection targets: the reflection pass stops before its list.
  EXPECT_EQ(log.Take(), (Calls{"scene PrepareObjects", "scene DrawGround", "scene DrawWater", "scene DrawObjects"}));
  EXPECT_EQ(Count(commands, "SetClipPlane "), 0u);
  EXPECT_EQ(GetRenderTimestamp(kTimestampSlotReflection), 0u);
  EXPECT_EQ(Count(commands, "Clear 15 15132390"), 1u);  // the main pass's clear
  // The draw camera takes the steering camera's view when the frame is done, so a move shows one
  // frame later.
  EXPECT_EQ(r->GetDrawCamera().eye.y, 500.0f);
}

TEST_F(MapRendererTest, TheSceneDrawsWithTheRenderersSlotsAndReadsItAsItsHost) {
  CMapRenderer* r = StartForFrames();
  // The cast holds because the fake scope installs the recording scene as the scene the renderer
  // makes.
  auto* scene = static_cast<test::CRecordingMapScene*>(r->GetSceneTask());
  EXPECT_EQ(scene->host, static_cast<IMapSceneHost*>(r));
  EXPECT_EQ(scene->host->GetCamera(), static_cast<const orgl::S_CAMERA*>(r->GetCamera()));
  for (const u32 shadows : {0u, 1u}) {
    // Changed after the set-up, so no mapper exists in either round; the blend mode follows the
    // setting of the current frame, not what was built.
    g_pMapRenderSettings->shadowsEnabled = shadows;
    (void)Record([&] { r->DrawFrame(device); });
    const SMapDrawContext& ctx = scene->draw;
    EXPECT_EQ(ctx.current, &r->GetScene()->m_activeShader);
    EXPECT_EQ(ctx.blendMode, shadows ? kMapBlendShadowed : kMapBlendPlain);
    EXPECT_EQ(ctx.vectorBlock, r->GetEnvironmentBlocks().vectorBlock.vectors);
    ASSERT_NE(ctx.shaders, nullptr);
    // The scene gets the renderer's slots in the renderer's numbering, so an index means the same
    // shader on both sides.
    for (u32 slot = 0; slot < kMapSceneShaderCount; ++slot) EXPECT_EQ(ctx.shaders[slot], r->GetShader(slot)) << slot;
  }
  // The level pass's sea switch is kept for the sea's water surface.
  scene->host->SetSeaWaterEnabled(false);
  // The switch comes in through the host interface and is read back from the renderer itself.
  EXPECT_FALSE(r->SeaWaterEnabled());
}

TEST_F(MapRendererTest, TheRendererHostsTheSceneResources) {
  CMapRenderer* r = StartForFrames();
  IMapResourcesHost* host = r;
  // The appearance record's set; none reads 0.
  EXPECT_EQ(host->GetAppearanceSet(), 0u);
  ASSERT_TRUE(CreateMapAppearance());
  // The host reads the current record at the time of the call, so a change shows at once.
  g_pMapAppearance->Set = 2;
  EXPECT_EQ(host->GetAppearanceSet(), 2u);
  DestroyMapAppearance();
  EXPECT_EQ(&host->GetCalmWater(), &r->GetEnvironmentBlocks().calmWater);
  EXPECT_EQ(&host->GetStreamWater(), &r->GetEnvironmentBlocks().streamWater);

  // The colour block as parameters 0, 2, 3 and 4 of the shader's first
  // extra table.
  static const orgl::S_SHADER_PARAM_DESC kColours[5] = {
      {"c0", 1u << orgl::eSPS_PIXEL, orgl::eSPT_FLOAT3, 0}, {"c1", 1u << orgl::eSPS_PIXEL, orgl::eSPT_FLOAT3, 0},
      {"c2", 1u << orgl::eSPS_PIXEL, orgl::eSPT_FLOAT3, 0}, {"c3", 1u << orgl::eSPS_PIXEL, orgl::eSPT_FLOAT3, 0},
      {"c4", 1u << orgl::eSPS_PIXEL, orgl::eSPT_FLOAT3, 0}};
  static const orgl::S_SHADER_PARAM_LIST kColourList = {nullptr, 0, 5, kColours};
  orgl::CShaderParameterTable* colours = orgl::CShaderParameterTable::Create(&env.mainHeap, &kColourList, 0);
  ASSERT_NE(colours, nullptr);
  // The reference stays usable after the test's Release because the shader holds the table from
  // then on.
  orgl::CShaderParameterTable& table = *colours;
  orgl::CShader* lit =
      ShaderObjectTest::Make<orgl::CStaticIlluminationShader>(talv::testing::SimpleSpec(), true, {colours});
  (void)colours->Release();  // the shader holds it
  ASSERT_NE(lit, nullptr);
  // The twelve values run from 0.5 to 11.5, so each one shows where it came from.
  for (u32 i = 0; i < 12; ++i) r->GetColorBlock()->values[i] = f32(i) + 0.5f;
  host->SetShaderColorBlock(lit);
  // Pairs a parameter with its first value in the block, three values to each: parameter 3 starts
  // at 6 and must read 6.5, 7.5 and 8.5.
  for (const auto& [param, first] : {std::pair{0u, 0u}, {2u, 3u}, {3u, 6u}, {4u, 9u}}) {
    const f32* v = table.Slot(param).value.floats;
    EXPECT_EQ(std::vector<f32>(v, v + 3), (std::vector<f32>{f32(first) + 0.5f, f32(first) + 1.5f, f32(first) + 2.5f}))
        << param;
  }
  host->SetShaderColorBlock(nullptr);  // an empty slot is skipped

  // The reflection target into the water shader's state with half a texel;
  // none drops it again.
  MakeReflectionTargets();
  if (HasFatalFailure()) return;
  SMapWaterReflection water;
  host->SetReflectionTarget(nullptr, &water, reflection);
  EXPECT_EQ(water.texture, reflection);
  // Half a texel of the 32 wide target is 0.5 / 32 = 0.015625.
  EXPECT_FLOAT_EQ(water.halfTexel[0], 0.5f / 32.0f);
  EXPECT_FLOAT_EQ(water.halfTexel[1], 0.5f / 32.0f);
  // The state holds a reference to its texture and has no destructor to drop it, so the target is
  // taken back before the local goes out of scope.
  host->SetReflectionTarget(nullptr, &water, nullptr);
  EXPECT_EQ(water.texture, nullptr);

  // The draws get the renderer's water records.
  const SMapDrawContext ctx = r->MakeDrawContext();
  EXPECT_EQ(ctx.calmWater, &r->GetEnvironmentBlocks().calmWater);
  EXPECT_EQ(ctx.streamWater, &r->GetEnvironmentBlocks().streamWater);
}

TEST_F(MapRendererTest, TheReflectionPassMirrorsTheCameraAndHandsTheTargetToTheWater) {
  MakeReflectionTargets();
  if (HasFatalFailure()) return;
  CMapRenderer* r = StartForFrames();
  auto* scene = static_cast<test::CRecordingMapScene*>(r->GetSceneTask());
  const auto first = Record([&] { r->DrawFrame(device); });
  EXPECT_EQ(log.Take(), (Calls{"scene PrepareObjects", "scene DrawReflection", "scene DrawGround", "scene DrawWater",
                               "scene DrawObjects"}));
  // The reflection list is drawn this time because the fake offers both targets, and the clip
  // plane is recorded once for it.
  EXPECT_EQ(Count(first, "SetClipPlane 0"), 1u);
  // The later passes waited for the reflection: the slot is empty again.
  EXPECT_EQ(GetRenderTimestamp(kTimestampSlotReflection), 0u);

  // A reference into the fake scene, so it also shows what the second frame below writes.
  SMapWaterReflection& calm = scene->water[0];
  EXPECT_EQ(calm.texture, reflection);
  EXPECT_FLOAT_EQ(calm.halfTexel[0], 0.5f / 32.0f);
  EXPECT_FLOAT_EQ(calm.parameter, 0.6f);
  EXPECT_EQ(calm.parameterMode, 1u);
  EXPECT_EQ(calm.parameterDirty, 1u);
  EXPECT_EQ(scene->water[1].texture, nullptr);  // only the first takes the target
  for (const SMapWaterReflection& w : scene->water) {
    EXPECT_EQ(w.matrixDirty, 1u);
    // All three constant rows are marked for upload, for the calm and the stream water alike.
    EXPECT_EQ(w.dirtyRows, 3u);
    for (u32 c = 0; c < 4; ++c) EXPECT_EQ(w.rows[2][c], w.matrix.m[2][c]);
  }
  // The matrix maps the mirrored view's centre to the texture's centre.
  orgl::CCamera mirror;
  // The mirror camera is rebuilt here from the same water level that the pass uses; another height
  // would give another matrix.
  const f32 h = WaterLevelFromByte(23);
  orgl::CWaterShaderBase::MakeReflectionCamera(&mirror, r->GetDrawCamera(), h, 1.0f);
  orgl::S_FLOAT_VECTOR4 clip;
  Vec4Transform(&clip, &mirror.viewProjection, &mirror.target);
  f32 u = 0.0f, w = 0.0f;
  // Row 0 times the point gives the texture coordinate still scaled by depth, and row 3 gives that
  // depth. Dividing them puts the mirrored camera's target at 0.5.
  for (u32 c = 0; c < 4; ++c) {
    const f32 p[4] = {mirror.target.x, mirror.target.y, mirror.target.z, 1.0f};
    u += calm.matrix.m[0][c] * p[c];
    w += calm.matrix.m[3][c] * p[c];
  }
  EXPECT_NEAR(u / w, 0.5f, 1e-3f);

  // The same camera again: the plane is not recorded twice.
  calm.parameterDirty = 0;
  const auto second = Record([&] { r->DrawFrame(device); });
  EXPECT_EQ(Count(second, "SetClipPlane"), 0u);
  EXPECT_EQ(calm.parameterDirty, 0u);
}

TEST_F(MapRendererTest, TheShadowPassNeedsSceneShadowsAndAMapper) {
  CMapRenderer* r = StartForFrames();
  g_pMapRenderSettings->sceneShadows = 1;
  EXPECT_TRUE(Record([&] { r->DrawShadowPass(device); }).empty());  // no mapper
  Release();
  // The mapper is built during the set-up, so this switch needs a new renderer, while sceneShadows
  // below takes effect on the running one.
  g_pMapRenderSettings->shadowsEnabled = 1;
  r = StartForFrames();
  ASSERT_NE(r->GetShadowMapper(), nullptr);
  g_pMapRenderSettings->sceneShadows = 0;
  EXPECT_TRUE(Record([&] { r->DrawShadowPass(device); }).empty());
  g_pMapRenderSettings->sceneShadows = 1;
  EXPECT_EQ(Count(Record([&] { r->DrawShadowPass(device); }), "Clear 48"), 1u);
}

TEST_F(MapRendererShadowTest, TheShadowPassFitsTheSunToTheGroundWithTheLineBatchesAsCasters) {
  const CMapBlockGrid ground = test::MapGroundUnderTheStartCamera();
  struct Case {
    const char* name;
    f32 a[3], b[3];
    // How many casters the fit keeps; in both cases one is offered to it.
    u32 taken;
  } const cases[] = {
      {"over the ground by the target", {2500, 40, 1240}, {2540, 60, 1260}, 1},
      {"far off the map", {9000, 40, 9000}, {9040, 60, 9040}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake scene hands out this pointer as its grid 0, which the fit needs for the ground.
    test::g_mapFakeConfig.grid0 = &ground;
    for (u32 id : {15978u, 15985u, 15981u}) AddShaderFile(id);
    CMapRenderer* r = StartForFrames();
    ASSERT_NE(r->GetShadowMapper(), nullptr);
    // The sun shines mostly downwards; the fit takes its direction from the environment's main
    // light.
    r->GetEnvironmentBlocks().mainLight.direction0 = {0.3f, -0.9f, 0.3f, 1.0f};
    ASSERT_TRUE(test::PutShadowLine(r, c.a, c.b));
    orgl::CShadowMapper* mapper = r->GetShadowMapper();
    // Reset so that the directional mode found after the pass must have been set by the fit.
    mapper->m_view.mode = 0;
    // The fit runs inside the shadow pass, before the map is drawn.
    EXPECT_EQ(Count(Record([&] { r->DrawShadowPass(device); }), "Clear 48"), 1u);
    const orgl::CShadowMapChannelResult* result = r->GetShadowChannel();
    EXPECT_EQ(result->m_casterCount, 1u);
    // The channel counts the casters offered and the fit those it kept: the far line gives 1
    // offered and 0 kept.
    EXPECT_EQ(result->m_fit.casterCount, c.taken);
    EXPECT_EQ(mapper->m_view.mode, orgl::kShadowModeDirectional);
    // With no caster kept the mask stays 0, although the view has already been set to the sun's
    // direction.
    EXPECT_EQ(mapper->m_casterMask != 0, c.taken != 0);
    EXPECT_EQ(mapper->m_view.light[0].w, 0.0f);  // a direction
    Release();
  }
  // The grid is a local of this test, so the pointer in the global configuration is cleared before
  // it goes.
  test::g_mapFakeConfig.grid0 = nullptr;
}

TEST_F(MapRendererShadowTest, WithoutAGroundASunOrAShadowMapperNothingIsFitted) {
  CMapRenderer* r = StartForFrames();
  ASSERT_NE(r->GetShadowMapper(), nullptr);
  EXPECT_FALSE(r->FitShadowCasters());  // no grid 0 yet
  Release();
  const CMapBlockGrid ground = test::MapGroundUnderTheStartCamera();
  test::g_mapFakeConfig.grid0 = &ground;
  r = StartForFrames();
  // A direction of zero length stands for no sun, and there is nothing to fit to.
  r->GetEnvironmentBlocks().mainLight.direction0 = {0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(r->FitShadowCasters());  // no sun
  r->GetEnvironmentBlocks().mainLight.direction0 = {0.0f, -1.0f, 0.0f, 0.0f};
  // With mapper, ground and sun all present the fit succeeds, even though no line was put in as a
  // caster.
  EXPECT_TRUE(r->FitShadowCasters());
  Release();
  g_pMapRenderSettings->shadowsEnabled = 0;
  r = StartForFrames();
  // The ground is still configured, so it is the missing mapper that stops the fit here.
  EXPECT_FALSE(r->FitShadowCasters());
  test::g_mapFakeConfig.grid0 = nullptr;
}

// A shader file whose entry names the pattern-map accessory.
talv::fixtures::ShaderFileSpec PatternSpec() {
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  // The renderer looks for the accessory by this name, so a shader built from this file takes the
  // territory pattern.
  spec.accessories = {talv::testing::Described("PatternMap", {{"MapType", 1}})};
  return spec;
}

// What a shader's pattern accessory holds: texture 7, "mW2Pt" and "fPtn".
struct SPatternState {
  const orgl::S_TEXTURE_BINDING* view;
  orgl::S_FLOAT_MATRIX44 matrix;
  f32 pulse;
};
// Reads back what a frame has set on a shader. Without the accessory the expectation fails and the
// state comes back zeroed instead of a null pointer being followed.
SPatternState PatternOf(orgl::CShader* shader) {
  auto* accessory = dynamic_cast<orgl::CPatternMapAccessory*>(shader->FindAccessory("PatternMap"));
  EXPECT_NE(accessory, nullptr);
  const auto param = [&](const char* name) -> const orgl::S_SHADER_PARAM& {
    // A name that the table does not know gives a negative index, which the expectation reports.
    const i32 slot = orgl::CShaderParameterTable::FindNameIndex(shader->m_ownTable->m_list, name);
    EXPECT_GE(slot, 0) << name;
    return shader->m_ownTable->Slot(u32(slot));
  };
  SPatternState out{};
  if (!accessory) return out;
  out.view = accessory->GetView();
  const orgl::S_SHADER_PARAM& matrix = param("mW2Pt");
  // The matrix lies either in outside storage or in the value itself, and valueState tells which
  // pointer is valid.
  std::memcpy(&out.matrix, matrix.valueState == orgl::eSVS_STORAGE ? matrix.value.storage : matrix.value.floats,
              sizeof out.matrix);
  out.pulse = param("fPtn").value.floats[0];
  return out;
}

TEST_F(MapRendererTest, TheTerritoryPatternReachesItsShadersEveryDrawnFrame) {
  env.source.Set(15972, talv::fixtures::WriteShaderFile(PatternSpec()));
  CMapRenderer* r = StartForFrames();
  CMapSceneParams& params = r->GetSceneParams();
  EXPECT_FLOAT_EQ(params.pulseMinimum, 0.2f);
  EXPECT_FLOAT_EQ(params.pulseMaximum, 0.6f);
  EXPECT_EQ(params.texture, nullptr) << "no pattern file";
  orgl::CShader* slot0 = r->GetShader(0);
  ASSERT_NE(slot0, nullptr);
  // A scene shader (index 9) and the renderer's slot 0; every other one is empty.
  orgl::CShader* sceneShader = ShaderObjectTest::Make<orgl::CStandardShader>(PatternSpec());
  ASSERT_NE(sceneShader, nullptr);
  // The scene offers its shaders to the renderer by index, so the pattern must reach this one as
  // well as the renderer's own slots.
  static_cast<test::CRecordingMapScene*>(r->GetSceneTask())->sceneShaders[9] = sceneShader;
  static const orgl::S_TEXTURE_BINDING stale;
  // Both shaders start with a texture set, so the null found after a frame proves that the frame
  // cleared it.
  for (orgl::CShader* s : {slot0, sceneShader}) ASSERT_TRUE(s->SetTextureParameter(kMapPatternTextureId, &stale, nullptr));

  // Lies below the pulse's minimum of 0.2, so the first frame's value is sure to differ from it.
  f32 previousPulse = -1.0f;
  for (u32 frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    (void)Record([&] { r->DrawFrame(device); });
    EXPECT_NE(params.lastPulse, previousPulse);
    previousPulse = params.lastPulse;
    for (orgl::CShader* s : {slot0, sceneShader}) {
      const SPatternState state = PatternOf(s);
      EXPECT_EQ(state.view, nullptr) << "texture 7 cleared";
      // Compared byte for byte: the shaders get an unchanged copy of the matrix.
      EXPECT_EQ(std::memcmp(&state.matrix, &params.worldToPattern, sizeof state.matrix), 0);
      EXPECT_EQ(state.pulse, params.lastPulse);
    }
  }
  // A frame that is not drawn leaves the pattern where it was.
  r->drawEnabled = 0;
  const f32 u = params.scrollU, phase = params.phase;
  (void)Record([&] { r->DrawFrame(device); });
  EXPECT_EQ(params.scrollU, u);
  EXPECT_EQ(params.phase, phase);
  Release();
  EXPECT_EQ(CMapRenderer::GetPrivateAllocator()->GetUsedSize(), 0u);

  // With the pattern file its first texture is texture 7.
  talv::fixtures::GtFile file;
  file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  env.source.Set(kMapPatternFile, talv::fixtures::WriteTextureFile(file));
  // A new renderer is needed because the pattern file is read during the set-up; the earlier
  // params and slot0 belong to the released one.
  r = StartForFrames();
  ASSERT_NE(r->GetSceneParams().texture, nullptr);
  (void)Record([&] { r->DrawFrame(device); });
  EXPECT_EQ(PatternOf(r->GetShader(0)).view, r->GetSceneParams().texture->GetSlot(0));
}

TEST_F(MapRendererTest, AShaderLeftBegunOnTheSceneIsFinishedWithTheFrame) {
  CMapRenderer* r = StartForFrames();
  orgl::CScene* scene = r->GetScene();
  ASSERT_NE(scene, nullptr);
  orgl::CShader* shader = ShaderObjectTest::Make<orgl::CStandardShader>(PatternSpec());
  ASSERT_NE(shader, nullptr);
  // Put straight into the slot without beginning the shader through the scene, to stand for a pass
  // that ended without finishing it.
  scene->m_activeShader = shader;  // as a pass leaves it
  (void)Record([&] { r->DrawFrame(device); });
  EXPECT_EQ(scene->m_activeShader, nullptr);
  (void)Record([&] { r->DrawFrame(device); });
  EXPECT_EQ(scene->m_activeShader, nullptr) << "nothing pending: nothing to finish";
}

TEST_F(MapRendererTest, ProjectionGoesThroughTheCameraAndScreenMatrix) {
  CMapRenderer* r = StartForFrames();
  // Starts at -1, so a projection that reports success without writing the pixel fails the checks
  // below.
  i32 pixel[2] = {-1, -1};
  ASSERT_EQ(r->ProjectToScreen(pixel, CMapRenderer::kSetupTarget, 0, 0), 1);
  // The target sits straight ahead: the centre of the back buffer.
  EXPECT_NEAR(pixel[0], static_cast<i32>(device->GetWidth() / 2), 1);
  EXPECT_NEAR(pixel[1], static_cast<i32>(device->GetHeight() / 2), 1);
  EXPECT_EQ(r->ProjectToScreen(pixel, {2520.0f, 15.0f, 3000.0f, 1.0f}, 0, 0), 0);  // behind the eye
}

}  // namespace
