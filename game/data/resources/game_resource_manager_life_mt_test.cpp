/*
 * Takes CGameResourceManager through its life with its workers running: Create goes through
 * numbered steps against fake services, a scene load follows, and Destroy has to give back what
 * was taken. The fakes are reached through g_ResourceServices and write to one shared log, so a
 * test proves an order of calls by comparing the log's entries. Block counts taken before Create
 * and after Destroy show whether a heap is back where it was. The manager is a global, so the
 * tests create it themselves and the fixture destroys it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/test_system.h"
#include "game/data/resources/game_resource_life_test_support.h"
#include "game/data/shared_effect_params.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/rig/rig_frame.h"
#include "tools/fixtures/angle_table.h"

namespace {

using Log = std::vector<std::string>;

class GameResourceManagerLifeMt : public ::testing::Test {
 public:
  // Create is left to the tests, so that a test can first break a service, a file or the heap.
  // Without file 10821 Create fails at step 8.
  void SetUp() override {
    g_ResourceServices.renderStart = &render;
    g_ResourceServices.effectManager = &effects;
    g_ResourceServices.screenSupport = &screen;
    g_ResourceServices.world = &world;
    env.env.source.Set(10820, {1, 2, 3, 4});
    env.env.source.Set(10821, {5, 6, 7, 8});
    env.env.source.Set(kAngleTableFileId, talv::fixtures::WriteAngleTable({{{90.f, 180.f, -45.f}}, {}}));
    system.emplace();
  }
  // Runs while the fakes are still alive, since the fixture's members are destroyed after
  // TearDown. Tests that already called Destroy get here a second time, with no manager left.
  void TearDown() override { CGameResourceManager::Destroy(); }

  CGameResourceManager& Manager() { return *g_pGameResourceManager; }
  u32 MainBlocks() { return env.env.mainHeap.CountUsedBlocks(); }

  ::test::CRequestTestEnvironment env;
  ::test::CNeighbourLog log;
  ::test::CFakeNeighbour render{&log, "render"}, effects{&log, "effects"}, screen{&log, "screen"};
  ::test::CFakeResourceWorld world{&log};
  // Optional, so that the step 5 case can take the system away and put it back within one test.
  std::optional<orgl::test::CTestSystem> system;
};

TEST_F(GameResourceManagerLifeMt, InitializeRunsItsStepsInOrderAndLoadsTheBootRigSetsThroughLoaderB) {
  const u32 before = MainBlocks();
  ASSERT_EQ(CGameResourceManager::Create(&env.env.mainHeap), 1u);
  EXPECT_EQ(log.entries, (Log{"render start", "effects start", "world create", "world ready", "screen start"}));
  CRigSetCache& rigs = *Manager().GetRigSetCache();
  for (u32 set : {0u, 1u}) {
    EXPECT_TRUE(rigs.IsLoaded(set));
    EXPECT_EQ(rigs.Get(set).resident, 1);
    EXPECT_EQ(rigs.GetLoaderOfEntry(set), &rigs.GetLoaderB());
  }
  EXPECT_EQ(Manager().GetWorkerCount(), 3u);
  // The main thread's 2-D pass sees the manager once it is whole.
  EXPECT_EQ(GetDrawableGameResourceManager(), g_pGameResourceManager);
  // The rig system, taken from and initialised with the manager's heap.
  ASSERT_NE(g_pRigSystem, nullptr);
  EXPECT_EQ(g_pRigSystem->allocator, &env.env.mainHeap);
  EXPECT_EQ(g_pRigSystem->word, reinterpret_cast<u64>(&env.env.mainHeap));
  // The shared effect parameters with their defaults, from the manager's heap.
  ASSERT_NE(g_pSharedEffectParams, nullptr);
  EXPECT_EQ(g_pSharedEffectParams->allocator, &env.env.mainHeap);
  EXPECT_FLOAT_EQ(g_pSharedEffectParams->values[3], 0.1f);
  log.entries.clear();
  CGameResourceManager::Destroy();
  EXPECT_EQ(g_pGameResourceManager, nullptr);
  EXPECT_EQ(GetDrawableGameResourceManager(), nullptr);
  EXPECT_EQ(g_pRigSystem, nullptr);
  EXPECT_EQ(g_pSharedEffectParams, nullptr);
  // The stop order is not the start order reversed: the effects start second yet stop last, after
  // the world is destroyed.
  EXPECT_EQ(log.entries, (Log{"screen stop", "render stop", "world destroy", "effects stop"}));
  EXPECT_EQ(MainBlocks(), before);
}

TEST_F(GameResourceManagerLifeMt, AFailingStepAnswersZeroAndDestroyLeavesTheHeapsAsTheyWere) {
  struct SCase {
    u32 step;
    void (*arrange)(GameResourceManagerLifeMt* t);
  };
  // Each case breaks one thing and gives the step that must then fail. Step 2 lets a single
  // allocation through, so that the manager object exists while its caches cannot be made. Step 3
  // needs a search for the right allocation count and has its own test below.
  const SCase cases[] = {
      {1, [](GameResourceManagerLifeMt* t) { t->render.startResult = false; }},
      {2, [](GameResourceManagerLifeMt* t) { t->env.env.mainHeap.FailAfter(1); }},
      {4, [](GameResourceManagerLifeMt* t) { t->effects.startResult = false; }},
      {5, [](GameResourceManagerLifeMt* t) { t->system.reset(); }},
      {6, [](GameResourceManagerLifeMt* t) { t->world.createResult = false; }},
      {8, [](GameResourceManagerLifeMt* t) { t->env.env.source.Remove(10821); }},
      {9, [](GameResourceManagerLifeMt* t) { t->world.readyResult = false; }},
      {10, [](GameResourceManagerLifeMt* t) { t->screen.startResult = false; }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.step);
    const u32 before = MainBlocks(), fileBefore = env.env.fileHeap.CountUsedBlocks();
    c.arrange(this);
    EXPECT_EQ(CGameResourceManager::Create(&env.env.mainHeap), 0u);
    // A failed Create keeps the manager object, so that the failed step can be read; a Destroy is
    // still due.
    ASSERT_NE(g_pGameResourceManager, nullptr);
    EXPECT_EQ(GetDrawableGameResourceManager(), nullptr);  // never drawn half made
    EXPECT_EQ(Manager().GetFailedStep(), c.step);
    // Lifts the refusal set by the step 2 case; left on, it would also hit the allocations of the
    // cases that follow.
    env.env.mainHeap.SetFailAllocations(false);
    log.entries.clear();
    CGameResourceManager::Destroy();
    EXPECT_EQ(MainBlocks(), before);
    EXPECT_EQ(env.env.fileHeap.CountUsedBlocks(), fileBefore);
    // Only what started is stopped.
    auto stopped = [&](const char* entry) { return std::count(log.entries.begin(), log.entries.end(), entry) == 1; };
    // A service whose own start failed must not be stopped, hence the strict comparison. A failure
    // at step 6 gives a render stop and an effects stop but no world destroy; one at step 8 gives
    // all three.
    EXPECT_EQ(stopped("render stop"), c.step > 1);
    EXPECT_EQ(stopped("effects stop"), c.step > 4);
    EXPECT_EQ(stopped("world destroy"), c.step > 6);
    // The screen's start is step 10, the last case, and it fails there, so no case has a screen to
    // stop.
    EXPECT_FALSE(stopped("screen stop"));
    // Puts back what any of the cases may have changed, so that the next one fails only at its own
    // step.
    render.startResult = effects.startResult = screen.startResult = true;
    world.createResult = world.readyResult = true;
    env.env.source.Set(10821, {5, 6, 7, 8});
    if (!system) system.emplace();
  }
}

// The allocation after the caches is the rig system's: refused, step 3
// fails, and Destroy frees the caches without a rig system to free.
TEST_F(GameResourceManagerLifeMt, ARefusedRigSystemFailsStepThree) {
  const u32 before = MainBlocks();
  u32 failed = 0;
  // How many allocations the caches need is not written down here, so each pass lets one more
  // through until the failure moves from step 2 to step 3. If step 3 never fails within 63 passes,
  // the check after the loop reports it.
  for (u32 allowed = 1; allowed < 64 && failed != 3; ++allowed) {
    env.env.mainHeap.FailAfter(allowed);
    (void)CGameResourceManager::Create(&env.env.mainHeap);
    failed = Manager().GetFailedStep();
    env.env.mainHeap.SetFailAllocations(false);
    EXPECT_TRUE(failed == 2 || failed == 3 || failed == 0) << failed;
    if (failed == 3) {
      EXPECT_EQ(g_pRigSystem, nullptr);
    }
    CGameResourceManager::Destroy();
    EXPECT_EQ(MainBlocks(), before);
    EXPECT_EQ(g_pRigSystem, nullptr);
  }
  EXPECT_EQ(failed, 3u);
}

// Posted to the workers as a command. The payload is an untyped pointer, so its first word is
// copied out rather than read through a cast, and the sum is atomic because several workers may
// add at once.
void AddPayloadWord(void* payload, void* argument, void*) {
  u32 word;
  std::memcpy(&word, payload, sizeof word);
  static_cast<std::atomic<u32>*>(argument)->fetch_add(word);
}

TEST_F(GameResourceManagerLifeMt, WorkersGetTheParameterBlockAndRunEachPostedCommandOnce) {
  ASSERT_EQ(CGameResourceManager::Create(&env.env.mainHeap), 1u);
  CGameResourceManager& m = Manager();
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(m.GetWorker(i)->GetPayloadSize(), kSceneParameterBlockSize);
  EXPECT_EQ(m.BindLoadedResources(), 1u);  // the block starts with 9184
  std::atomic<u32> sum{0};
  // Comes after BindLoadedResources, because the commands read the first word of the block which
  // that call fills.
  m.SetWorkerPayload();
  for (u32 i = 0; i < 3; ++i)
    for (u32 n = 0; n < 2; ++n) m.GetWorker(i)->Post(AddPayloadWord, 0, &sum, nullptr);
  m.KickWorkers();
  m.WaitForWorkers();
  // Three workers with two commands each add 9184 six times, 55104 in all. A command lost or run
  // twice would change the sum.
  EXPECT_EQ(sum.load(), 6u * 9184u);
  m.KickWorkers();  // an empty batch runs nothing
  m.WaitForWorkers();
  EXPECT_EQ(sum.load(), 6u * 9184u);
}

TEST_F(GameResourceManagerLifeMt, SceneLoadMakesOneQueueConvertsTheAnglesAndReleaseLoadedUndoesIt) {
  ASSERT_EQ(CGameResourceManager::Create(&env.env.mainHeap), 1u);
  CGameResourceManager& m = Manager();
  int objects[4];
  S_SCENE_REQUEST request{1, 0, 7, {&objects[0], &objects[1], &objects[2], &objects[3]}};
  log.entries.clear();
  ASSERT_EQ(m.StartSceneLoad(request), 1u);
  EXPECT_EQ(log.entries, (Log{"battle world create", "bind scene"}));
  // The objects have to be bound before the battle world is created, not merely by the time the
  // load returns.
  EXPECT_EQ(world.boundAtCreation[1], &objects[1]);
  CResourceLoadQueue* queue = m.GetLoadQueue();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(g_pResourceLoadQueue, queue);
  // A second start with the queue already there must keep it, so that pointers to it stay good.
  ASSERT_EQ(m.StartSceneLoad(request), 1u);
  EXPECT_EQ(m.GetLoadQueue(), queue);
  const i64 bank = 5;
  queue->PushCommand(eLOAD_SOUND_BANK, &bank, 1);
  // While the queue is held, KickLoad answers 1 for work left over and the head command stays
  // unstarted. After the hold is lifted the next kick answers 0 and the queue is empty.
  m.SetQueueHold(true);
  EXPECT_EQ(m.KickLoad(), 1u);
  EXPECT_EQ(queue->GetHead()->started, 0u);
  m.SetQueueHold(false);
  EXPECT_FALSE(m.IsLoadCommandRunning());
  EXPECT_EQ(m.KickLoad(), 0u);  // no background reads: done within the kick
  EXPECT_FALSE(queue->HasCommand());
  EXPECT_FALSE(m.IsLoadCommandRunning());
  EXPECT_TRUE(m.IsRequestSet());
  EXPECT_TRUE(m.IsLoaded());
  EXPECT_EQ(m.GetMode(), 7u);
  EXPECT_EQ(m.GetBoundObject(3), &objects[3]);

  const u8* table = m.GetAngleTable();
  ASSERT_NE(table, nullptr);
  // Group 0 lies behind the count word and two offset words, at byte 12. The angles of its first
  // record start 44 bytes further on, so they are read at 56, 60 and 64; 90 degrees must come back
  // as about 1.5708.
  const u32 first = 4 + 2 * 4;
  const f32 expected[] = {90.f * 0.017453292f, 180.f * 0.017453292f, -45.f * 0.017453292f};
  for (u32 i = 0; i < 3; ++i) {
    f32 v;
    std::memcpy(&v, table + first + 44 + 4 * i, 4);
    EXPECT_FLOAT_EQ(v, expected[i]);
  }

  // Loaded resources go; the resident rig sets stay.
  CMotionPackCache& packs = *m.GetMotionPackCache(0);
  ::test::CLoggingLoader<S_MOTION_PACK_PAYLOAD> loader(&log, "pack");
  // This loader lives only as long as the test body, so pack 5 has to be unloaded by ReleaseLoaded
  // below; TearDown runs after the loader is gone.
  packs.Reset(&loader);
  packs.Request(5, 0, false, 0);
  ASSERT_EQ(m.ProcessRequests(), 1u);
  log.entries.clear();
  m.ReleaseLoaded();
  EXPECT_EQ(log.entries, (Log{"battle world destroy", "pack unload 5"}));
  EXPECT_EQ(m.GetLoadQueue(), nullptr);
  EXPECT_EQ(g_pResourceLoadQueue, nullptr);
  EXPECT_EQ(m.GetAngleTable(), nullptr);
  EXPECT_FALSE(m.IsRequestSet());
  EXPECT_FALSE(m.IsLoaded()) << "a screen after the scene starts its own";
  EXPECT_EQ(m.GetMode(), 0u);
  EXPECT_EQ(m.GetBoundObject(0), nullptr);
  EXPECT_TRUE(m.GetRigSetCache()->IsLoaded(0));
}

TEST_F(GameResourceManagerLifeMt, ABadAngleTableOrBattleWorldFailsTheSceneLoad) {
  ASSERT_EQ(CGameResourceManager::Create(&env.env.mainHeap), 1u);
  const u32 before = MainBlocks();
  S_SCENE_REQUEST request{};
  env.env.source.Set(kAngleTableFileId, {200, 0, 0, 0});  // 200 groups in four bytes
  EXPECT_EQ(Manager().StartSceneLoad(request), 0u);
  EXPECT_EQ(Manager().GetAngleTable(), nullptr);
  Manager().ReleaseLoaded();
  // ReleaseLoaded also has to clear up after a load that stopped half way.
  EXPECT_EQ(MainBlocks(), before);
  world.battleResult = false;
  log.entries.clear();
  EXPECT_EQ(Manager().StartSceneLoad(request), 0u);
  // The destroy entry comes from the failed StartSceneLoad itself, since nothing has called
  // ReleaseLoaded in between.
  EXPECT_EQ(log.entries, (Log{"battle world create", "battle world destroy"}));
}

}  // namespace
