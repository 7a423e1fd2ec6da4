/*
 * Checks the order in which the resource manager loads, binds and releases, without starting
 * workers, and checks the angle table conversion on its own. Tests put logging loaders into the
 * manager's caches, queue ids and let ProcessRequests load them; the shared log then shows which
 * cache acted when. Later tests add a scratch heap, fake scene services and the block that
 * BindLoadedResources fills. The angle table tests build files in memory and compare single floats
 * at computed byte offsets, or whole buffers when a table must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/resources/game_resource_life_test_support.h"
#include "tools/fixtures/angle_table.h"

namespace {

using Log = std::vector<std::string>;

// A manager with its caches (no workers, no neighbours) and logging loaders.
class GameResourceManagerLife : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env.Start());
    g_ResourceServices.world = &world;
    m = env.manager.get();
  }
  template <class TCache, class TLoader>
  void Queue(TCache* cache, TLoader* loader, std::vector<u32> ids) {
    // Reset installs the logging loader and comes before the requests. Requesting only marks the
    // ids as pending; loading waits for ProcessRequests or the cache's own Process.
    cache->Reset(loader);
    for (u32 id : ids) cache->Request(id, 0, false, 0);
  }

  // The loaders outlive the manager, which unloads through them.
  ::test::CNeighbourLog log;
  ::test::CLoggingLoader<S_MODEL_PACK_PAYLOAD> models{&log, "model"};
  ::test::CLoggingLoader<S_SINGLE_RESOURCE_PAYLOAD> modelTextures{&log, "modelTexture"};
  ::test::CLoggingLoader<S_SINGLE_RESOURCE_PAYLOAD> partModels{&log, "partModel"};
  ::test::CLoggingLoader<S_SINGLE_RESOURCE_PAYLOAD> partTextures{&log, "partTexture"};
  ::test::CLoggingLoader<S_MOTION_PACK_PAYLOAD> packs0{&log, "pack0"}, packs1{&log, "pack1"};
  ::test::CLoggingLoader<S_BATTLE_LAYOUT_HEADER> layouts0{&log, "layout0"}, layouts1{&log, "layout1"};
  ::test::CLoggingLoader<S_SINGLE_RESOURCE_PAYLOAD> rigs{&log, "rig"};
  ::test::CRequestTestEnvironment env;
  ::test::CFakeResourceWorld world{&log};
  CGameResourceManager* m = nullptr;
};

TEST_F(GameResourceManagerLife, ProcessRequestsWithNothingPendingAnswersOne) {
  m->ResetPendingRequests();
  EXPECT_EQ(m->ProcessRequests(), 1u);
}

TEST_F(GameResourceManagerLife, ProcessRequestsGoesThroughTheCachesInItsOrderAndStopsAtAFailure) {
  const S_GAME_RESOURCE_CACHES& c = m->GetCaches();
  Queue(c.model, &models, {9, 3});
  Queue(c.modelTexture, &modelTextures, {4});
  Queue(c.partModel, &partModels, {5});
  Queue(c.partTexture, &partTextures, {6});
  Queue(c.motionPack[0], &packs0, {7});
  Queue(c.motionPack[1], &packs1, {8});
  Queue(c.battleLayout[0], &layouts0, {10});
  Queue(c.battleLayout[1], &layouts1, {11});
  Queue(c.rigSet, &rigs, {12});
  ASSERT_EQ(m->ProcessRequests(), 1u);
  // Textures and rigs load before the models, whatever order the caches were queued in. Within a
  // cache the ids load in ascending order: 9 and 3 were requested, 3 loads first.
  EXPECT_EQ(log.entries, (Log{"modelTexture load 4", "partTexture load 6", "rig load 12", "model load 3", "model load 9",
                              "partModel load 5", "pack0 load 7", "layout0 load 10"}));
  // ProcessRequests leaves the second motion pack cache and the second layout cache alone, so
  // their requests stay pending. A test that wants them loaded has to call Process on the cache.
  EXPECT_EQ(c.motionPack[1]->GetPendingCount(), 1u);
  EXPECT_FALSE(c.motionPack[1]->IsLoaded(8));
  EXPECT_FALSE(c.battleLayout[1]->IsLoaded(11));

  log.entries.clear();
  Queue(c.model, &models, {20});
  Queue(c.motionPack[0], &packs0, {21});
  // Model 20 fails before the motion packs get their turn, so pack 21 must not show up in the log.
  // Resetting the model cache over the loaded models 3 and 9 logs no unload either.
  models.failing = 20;
  EXPECT_EQ(m->ProcessRequests(), 0u);
  EXPECT_EQ(log.entries, (Log{"model load 20"}));
}

TEST_F(GameResourceManagerLife, ReleaseLoadedReleasesInItsOrderAndDestroyBattleResourcesWithoutAHeapDoesNothing) {
  const S_GAME_RESOURCE_CACHES& c = m->GetCaches();
  Queue(c.model, &models, {1});
  Queue(c.modelTexture, &modelTextures, {2});
  Queue(c.partModel, &partModels, {3});
  Queue(c.partTexture, &partTextures, {4});
  Queue(c.motionPack[0], &packs0, {5});
  Queue(c.battleLayout[0], &layouts0, {6});
  Queue(c.rigSet, &rigs, {7});
  ASSERT_EQ(m->ProcessRequests(), 1u);
  // These two caches are not covered by ProcessRequests, so they are filled directly;
  // ReleaseLoaded must empty them all the same.
  for (CMotionPackCache* cache : {c.motionPack[1]}) {
    Queue(cache, &packs1, {8});
    ASSERT_EQ(cache->Process(), 1u);
  }
  Queue(c.battleLayout[1], &layouts1, {9});
  ASSERT_EQ(c.battleLayout[1]->Process(), 1u);

  log.entries.clear();
  // No battle heap has been made, so this must return without touching the caches.
  m->DestroyBattleResources();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(c.model->IsLoaded(1));

  m->SetSceneRequest({0, 0, 3, {}});
  EXPECT_TRUE(m->IsRequestSet());
  ::test::CFakeRenderSetup renderSetup{&log};
  // The fake is local to this test, so the global pointer is cleared again right after the release
  // that uses it.
  g_ResourceServices.renderSetup = &renderSetup;
  m->ReleaseLoaded();
  g_ResourceServices.renderSetup = nullptr;
  // The render targets are reset before any resource goes. Release has its own order, with the
  // models first and the rigs last, unlike loading. No battle world was created here, so no
  // destroy entry appears.
  EXPECT_EQ(log.entries, (Log{"render reset targets", "model unload 1", "modelTexture unload 2", "partModel unload 3", "partTexture unload 4",
                              "pack0 unload 5", "pack1 unload 8", "layout0 unload 6", "layout1 unload 9",
                              "rig unload 7"}));
  EXPECT_FALSE(m->IsRequestSet());
  EXPECT_EQ(m->GetMode(), 0u);
}

// Without a scratch heap nothing is released; with one, entry 387 of the
// model cache goes back through it, the loader's own allocator is set again
// and the heap's block returns to where it came from.
TEST_F(GameResourceManagerLife, TheScratchHeapGivesBackEntry387AndItsBlock) {
  const S_GAME_RESOURCE_CACHES& c = m->GetCaches();
  Queue(c.model, &models, {387, 5});
  ASSERT_EQ(m->ProcessRequests(), 1u);
  log.entries.clear();
  m->ReleaseScratchHeap();
  EXPECT_TRUE(log.entries.empty()) << "no scratch heap: nothing released";
  EXPECT_TRUE(c.model->IsLoaded(387));

  CTestHeap heap;
  // A size of zero is refused and must leave no scratch heap behind, or the next call would be
  // refused too.
  EXPECT_FALSE(m->CreateScratchHeap(&heap, 0));
  ASSERT_TRUE(m->CreateScratchHeap(&heap, 4096));
  EXPECT_FALSE(m->CreateScratchHeap(&heap, 4096)) << "one at a time";
  EXPECT_TRUE(m->HasScratchHeap());
  // More than the 4096 bytes asked for, because the allocator object comes from the same heap as
  // its block.
  EXPECT_GT(heap.GetUsedSize(), 4096u);
  orgl::IMemoryAllocator* const own = c.model->GetLoaderA().GetAllocator();
  m->ReleaseScratchHeap();
  EXPECT_EQ(log.entries, Log{"model unload 387"});
  EXPECT_FALSE(c.model->IsLoaded(387));
  EXPECT_TRUE(c.model->IsLoaded(5));
  EXPECT_EQ(c.model->GetLoaderA().GetAllocator(), own);
  EXPECT_FALSE(m->HasScratchHeap());
  EXPECT_EQ(heap.GetUsedSize(), 0u) << "the allocator and its block went back";
}

TEST_F(GameResourceManagerLife, SceneNeighboursComeWithTheSceneAndGoBeforeTheBattleWorld) {
  // With no stage environment registered the call answers 0 instead of using the null service.
  EXPECT_EQ(m->CreateStageEnvironmentObject(), 0u) << "no environment in the build";
  ::test::CFakeStageEnvironment environment{&log};
  ::test::CFakePendingLoads figures{&log, "figures"}, planes{&log, "planes"};
  g_ResourceServices.stageEnvironment = &environment;
  g_ResourceServices.figures = &figures;
  g_ResourceServices.figurePlanes = &planes;
  EXPECT_EQ(m->CreateStageEnvironmentObject(), 1u);
  // The service is there but reports no support, which must also give 0. The flag stays false for
  // the rest of the test, and PrepareScene still starts the environment.
  environment.supportResult = false;
  EXPECT_EQ(m->CreateStageEnvironmentObject(), 0u);

  struct SCase {
    bool figureWanted;
    Log prepared;
  };
  // The flag decides only whether the figures are created, and they come before the environment
  // starts. Environment and planes are set up in both cases.
  const SCase cases[] = {
      {false, {"battle world create", "environment start", "planes create"}},
      {true, {"battle world create", "figures create", "environment start", "planes create"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.figureWanted);
    log.entries.clear();
    // Set again on each pass, because ReleaseLoaded clears the scene request.
    m->SetSceneRequest({0, 0, 0, {}});
    ASSERT_EQ(m->PrepareScene(c.figureWanted), 1u);
    EXPECT_EQ(log.entries, c.prepared);
    log.entries.clear();
    m->ReleaseLoaded();
    // The figures are stopped in both cases, even when they were not created. The battle world
    // goes last, after the three neighbours that came with it.
    EXPECT_EQ(log.entries, (Log{"planes stop", "figures stop", "environment stop", "battle world destroy"}));
  }

  // Their pending loads: figures second, the planes after the texture sets.
  log.entries.clear();
  Queue(m->GetCaches().modelTexture, &modelTextures, {4});
  ASSERT_EQ(m->ProcessRequests(), 1u);
  EXPECT_EQ(log.entries, (Log{"figures process", "modelTexture load 4", "planes process"}));
  log.entries.clear();
  // The figures run ahead of the texture sets, so their failure ends the pass before the planes
  // are asked.
  figures.processResult = false;
  EXPECT_EQ(m->ProcessRequests(), 0u);
  EXPECT_EQ(log.entries, (Log{"figures process"}));

  log.entries.clear();
  m->Terminate();
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries.back(), "environment teardown");
  // The fakes end with this test body, so the globals must not keep pointing at them.
  g_ResourceServices.stageEnvironment = nullptr;
  g_ResourceServices.figures = g_ResourceServices.figurePlanes = nullptr;
}

// A table with its officers right behind it. The 4 in the table is the count that the bindings
// must show for a layout.
struct SOfficerBuffer {
  S_OFFICER_TABLE table{4, 0};
  S_LAYOUT_OFFICER officers[4]{};
};
// Global, so that the pointer the fill function hands to the layout headers outlasts the test body
// and the manager.
SOfficerBuffer g_officers;

TEST_F(GameResourceManagerLife, BindLoadedResourcesWritesConstantsPacksLayoutsAndRows) {
  const S_GAME_RESOURCE_CACHES& c = m->GetCaches();
  // The motion count is set to the pack's own id, so a count in the bindings tells which pack was
  // bound: 106 in the first slot means pack 106.
  packs0.fill = [](u32 id, S_MOTION_PACK_PAYLOAD* p) { p->motionCount = id; };
  layouts0.fill = [](u32, S_BATTLE_LAYOUT_HEADER* h) { h->officers = &g_officers.table; };
  Queue(c.motionPack[0], &packs0, {106, 120, 121});
  Queue(c.battleLayout[0], &layouts0, {113, 127});  // 128 absent
  ASSERT_EQ(m->ProcessRequests(), 1u);

  struct SCase {
    u32 mode, scenario;
    bool wide;
  };
  // Wide cases bind packs 120 and 121 and layout 127 as well. With scenario 365, modes 0 and 3 are
  // wide and mode 1 is not; in mode 2 the scenario decides, with 17 and 39 wide and 5 not.
  for (const SCase& k : {SCase{1, 365, false}, SCase{0, 365, true}, SCase{3, 365, true}, SCase{2, 17, true},
                         SCase{2, 39, true}, SCase{2, 5, false}}) {
    // Packs both values into one number for the failure message: mode 2 with scenario 39 shows as
    // 2039.
    SCOPED_TRACE(k.mode * 1000 + k.scenario);
    env.SetGameMode(k.mode);
    ::test::s_testScenario = k.scenario;
    // Fills the block with junk, so that the zeros and nulls checked below must have been written
    // by BindLoadedResources and are not left from the pass before.
    std::memset(m->GetParameterBlock(), 0xCD, sizeof(S_SCENE_BINDINGS));
    EXPECT_EQ(m->BindLoadedResources(), 1u);
    const S_SCENE_BINDINGS& b = m->GetBindings();
    EXPECT_EQ(b.constantA, 9184u);
    EXPECT_EQ(b.constantB, 3984u);
    EXPECT_EQ(b.packs[0].count, 106u);
    EXPECT_EQ(b.packs[0].handle, c.motionPack[0]->Get(106).handle);
    EXPECT_EQ(b.packs[1].count, k.wide ? 120u : 0u);
    EXPECT_EQ(b.packs[2].handle != nullptr, k.wide);
    EXPECT_EQ(b.layouts[0].handle, g_officers.table.Records());
    EXPECT_EQ(b.layouts[0].count, 4u);
    EXPECT_EQ(b.layouts[1].count, k.wide ? 4u : 0u);
    // Layout 128 was never requested, so its slot must be emptied even in the wide cases.
    EXPECT_EQ(b.layouts[2].handle, nullptr);
    EXPECT_EQ(b.layouts[2].count, 0u);
    EXPECT_EQ(b.rows[16][7], 1607u);
    EXPECT_EQ(b.scaleA, 96.0f);
    EXPECT_EQ(b.scaleB, 96.0f);
  }
}

TEST(AngleTable, ConvertsDegreesOfEveryRecordAndRefusesTablesThatDoNotFit) {
  std::vector<u8> file = talv::fixtures::WriteAngleTable({{{1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}}, {{360.f, 0.f, -90.f}}});
  ASSERT_TRUE(ConvertAngleTable(file.data(), file.size()));
  // Group 0 starts at byte 12 and its two records take 96 bytes each, so group 1 starts at 204. A
  // record's three angles lie 44, 48 and 52 bytes from there, which puts the -90 at byte 256.
  const u32 second = 4 + 8 + 2 * 96;
  f32 v;
  std::memcpy(&v, file.data() + 12 + 96 + 48, 4);
  EXPECT_FLOAT_EQ(v, 5.f * 0.017453292f);
  std::memcpy(&v, file.data() + second + 52, 4);
  EXPECT_FLOAT_EQ(v, -90.f * 0.017453292f);

  const std::vector<u8> good = talv::fixtures::WriteAngleTable({{{10.f, 20.f, 30.f}}});
  struct SCase {
    const char* name;
    u32 at;
    u32 value;
  };
  // The good file is 104 bytes long: the group count at 0, the one offset at 4, and the group with
  // its record count at 8. Offset 103 lies inside the file but leaves no room for a four-byte
  // count. Two records would need bytes up to 200, and the huge count times 96 does not fit in 32
  // bits.
  for (const SCase& k : {SCase{"group count past the end", 0, 2}, SCase{"offset past the end", 4, 200},
                         SCase{"offset at the last byte", 4, 103}, SCase{"records past the end", 8, 2},
                         SCase{"huge record count", 8, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(k.name);
    std::vector<u8> bad = good;
    std::memcpy(bad.data() + k.at, &k.value, 4);
    // Kept to show that a refused table is left byte for byte as it was, so the checks have to be
    // finished before the first angle is written.
    const std::vector<u8> copy = bad;
    EXPECT_FALSE(ConvertAngleTable(bad.data(), bad.size()));
    EXPECT_EQ(bad, copy);
  }
  std::vector<u8> shortFile = good;
  // Three bytes cannot even hold the group count.
  EXPECT_FALSE(ConvertAngleTable(shortFile.data(), 3));
}

TEST(AngleTable, ConvertingOneGroupLeavesTheCountOfAnOverlappingGroupAsItWas) {
  // Group 1's count word lies on bytes 42-45 of group 0's only record, half
  // over its first angle (90 degrees): converting that angle must not make
  // group 1 a group of 266 million records.
  std::vector<u8> file = talv::fixtures::WriteAngleTable({{{90.f, 0.f, 0.f}}, {}});
  // Group 1 is moved to byte 54, so its count covers bytes 54 to 57 while the angle covers 56 to
  // 59. Converted, 90 degrees becomes 0x3FC90FDB, and its low half would turn the count into
  // 0x0FDB0000, which is 266010624.
  const u32 first = 12, second = first + 42;
  u32 offset = 0;
  std::memcpy(&offset, file.data() + 4, 4);
  ASSERT_EQ(offset, first);
  // Overwrites the second offset word, so that the two groups overlap.
  std::memcpy(file.data() + 8, &second, 4);
  u32 count = 0;
  std::memcpy(&count, file.data() + second, 4);
  // The test means something only if group 1 starts out empty: 90.0 is stored as 0x42B40000, so
  // the two bytes shared with the count are zero.
  ASSERT_EQ(count, 0u) << "the angle's low half is zero";
  ASSERT_TRUE(ConvertAngleTable(file.data(), file.size()));
  f32 v;
  std::memcpy(&v, file.data() + first + 44, 4);
  EXPECT_FLOAT_EQ(v, 90.f * 0.017453292f);
}

}  // namespace
