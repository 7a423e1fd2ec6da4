/*
 * Runs each queue test in two modes, with commands executed inline by the kick or as jobs of a
 * background-read manager, and expects the same results where the modes agree. Most checks push
 * sound bank commands, since each one that runs leaves a recorded call with its direction and id,
 * which shows both order and count. Drain alternates Kick with Update until the queue is empty,
 * while tests of the running state call these steps by hand.
 */
#include "game/data/resources/resource_load_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/test_system.h"
#include "game/data/resources/game_resource_life_test_support.h"

namespace {

using Log = std::vector<std::string>;

// A queue over a manager with its caches; with `threaded` the commands run
// as jobs of a background-read manager, else at once in the kick.
class ResourceLoadQueueMt : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env.Start());
    g_ResourceServices.soundBanks = &banks;
    // RunHead looks at g_pBackReadMgr on each start, so creating the manager or leaving it null is
    // what selects the mode.
    if (GetParam()) {
      ASSERT_NE(CBackReadMgr::Create(&env.env.mainHeap), nullptr);
    }
    queue.Initialize(&env.env.fileHeap);
  }
  // Runs before the fixture's members are destroyed, so the background-read manager is gone before
  // the queue whose address its jobs carry.
  void TearDown() override {
    if (g_pBackReadMgr) CBackReadMgr::Destroy();
  }

  // An empty list passes count 0, so PushCommand copies nothing and the arguments stay zero.
  void Push(u32 kind, std::vector<i64> arguments = {}) {
    queue.PushCommand(kind, arguments.data(), static_cast<u32>(arguments.size()));
  }
  // Kicks and runs the background reads until the queue is empty.
  void Drain() {
    // The bound turns a command that never completes into a failed assertion below instead of an
    // endless loop.
    for (int i = 0; i < 100000 && queue.Kick() == 0; ++i) {
      if (g_pBackReadMgr) g_pBackReadMgr->Update(true);
    }
    ASSERT_FALSE(queue.HasCommand());
  }
  // Resets the cache onto the logging loader, so that later unloads show up in `log`.
  void LoadModels(std::vector<u32> ids) {
    CModelCache& models = *env.manager->GetModelCache();
    models.Reset(&modelLoader);
    for (u32 id : ids) models.Request(id, 0, false, 0);
    ASSERT_EQ(models.Process(), 1u);
  }

  // The loader outlives the manager, which unloads through it.
  ::test::CNeighbourLog log;
  ::test::CLoggingLoader<S_MODEL_PACK_PAYLOAD> modelLoader{&log, "model"};
  ::test::CRequestTestEnvironment env;
  ::test::CFakeSoundBanks banks;
  orgl::test::CTestSystem system;  // the background-read thread's
  // Declared after `env` because its initialiser reads the heap and the manager from there.
  CResourceLoadQueue queue{&env.env.mainHeap, env.manager.get()};
};

TEST_P(ResourceLoadQueueMt, AFullQueueDropsThePushAndAnEmptyQueueAnswersOne) {
  EXPECT_EQ(queue.Kick(), 1u);
  // The 65th push, id 64, finds no free record and is dropped, so the recorded calls are ids 0 to
  // 63 in push order.
  for (u32 i = 0; i < 65; ++i) Push(eLOAD_SOUND_BANK, {static_cast<i64>(i)});
  EXPECT_EQ(queue.GetQueuedCount(), 64u);
  Drain();
  ASSERT_EQ(banks.calls.size(), 64u);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(banks.calls[i], (::test::CFakeSoundBanks::SCall{true, i}));
  // Every record is free again.
  for (u32 i = 0; i < 64; ++i) Push(eRELEASE_SOUND_BANK, {7});
  EXPECT_EQ(queue.GetQueuedCount(), 64u);
  Drain();
  EXPECT_EQ(banks.calls.back(), (::test::CFakeSoundBanks::SCall{false, 7}));
  EXPECT_EQ(queue.Kick(), 1u);
}

TEST_P(ResourceLoadQueueMt, ASecondKickWhileTheHeadRunsStartsNothing) {
  if (!GetParam()) GTEST_SKIP() << "without background reads a kick completes its command";
  Push(eLOAD_SOUND_BANK, {1});
  Push(eLOAD_SOUND_BANK, {2});
  EXPECT_FALSE(queue.IsRunning()) << "queued, not started";
  EXPECT_EQ(queue.Kick(), 0u);
  const S_LOAD_COMMAND* head = queue.GetHead();
  EXPECT_EQ(head->started, 1u);
  EXPECT_TRUE(queue.IsRunning()) << "from the kick until the job completes";
  // Both kicks answer 0, so the result cannot show that nothing new started; the unchanged head
  // and the unstarted second record do.
  EXPECT_EQ(queue.Kick(), 0u);
  EXPECT_EQ(queue.GetHead(), head);
  EXPECT_EQ(head->next->started, 0u);
  g_pBackReadMgr->Update(true);  // starts the job
  g_pBackReadMgr->Update(true);  // waits for it and completes
  EXPECT_FALSE(queue.IsRunning()) << "the next command waits for its kick";
  EXPECT_EQ(queue.GetQueuedCount(), 1u);
  EXPECT_EQ(banks.calls, (std::vector<::test::CFakeSoundBanks::SCall>{{true, 1}}));
  Drain();
  EXPECT_EQ(banks.calls.size(), 2u);
}

TEST_P(ResourceLoadQueueMt, FinishingTheRunningCommandLeavesNoJobBehind) {
  Push(eLOAD_SOUND_BANK, {4});
  Push(eLOAD_SOUND_BANK, {5});
  EXPECT_EQ(queue.Kick(), 0u);
  // Inline, the kick has already completed bank 4 and this returns at once; with jobs it waits for
  // bank 4. Both modes end with bank 5 queued and unstarted.
  queue.FinishRunningCommand();
  EXPECT_EQ(queue.GetQueuedCount(), 1u);
  EXPECT_EQ(queue.GetHead()->started, 0u);
  if (g_pBackReadMgr) {
    EXPECT_FALSE(g_pBackReadMgr->HasJobs());
  }
  EXPECT_EQ(banks.calls, (std::vector<::test::CFakeSoundBanks::SCall>{{true, 4}}));
}

TEST_P(ResourceLoadQueueMt, CancelDropsTheWaitingCommandsButNotTheRunningOne) {
  for (i64 bank : {1, 2, 3}) Push(eLOAD_SOUND_BANK, {bank});
  EXPECT_EQ(queue.CancelQueued(), 3u);
  EXPECT_FALSE(queue.HasCommand());
  EXPECT_EQ(queue.Kick(), 1u);
  EXPECT_TRUE(banks.calls.empty());

  for (i64 bank : {4, 5, 6}) Push(eLOAD_SOUND_BANK, {bank});
  EXPECT_EQ(queue.Kick(), 0u);
  // Without background reads the kick ran the head at once.
  const bool running = queue.IsRunning();
  EXPECT_EQ(running, GetParam());
  // Two are dropped in both modes for different reasons: with jobs the started head, bank 4, is
  // passed over, and inline it has already left the queue.
  EXPECT_EQ(queue.CancelQueued(), 2u);
  EXPECT_EQ(queue.GetQueuedCount(), running ? 1u : 0u);
  Drain();
  EXPECT_EQ(banks.calls, (std::vector<::test::CFakeSoundBanks::SCall>{{true, 4}})) << "only the kicked command ran";
  // The dropped records are free again.
  for (u32 i = 0; i < 64; ++i) Push(eRELEASE_SOUND_BANK, {7});
  EXPECT_EQ(queue.GetQueuedCount(), 64u);
}

TEST_P(ResourceLoadQueueMt, ModelCommandsQueueTheirModelsAndReleaseThem) {
  // The -1 adds no request, so only 100 is pending afterwards.
  Push(eLOAD_MODELS, {100, -1});
  Drain();
  EXPECT_EQ(::test::PendingIdsOf(env.manager->GetModelCache()), (std::vector<u32>{100}));
  Push(eLOAD_MODELS_BIND, {100, 101});
  Drain();
  EXPECT_EQ(::test::PendingIdsOf(env.manager->GetModelCache()), (std::vector<u32>{100, 101}));

  LoadModels({72, 150, 358, 200});
  log.entries.clear();
  CCharaLookRecord record{};
  // 72 and 358 lie just outside the range of models with their own entries, 150 inside it.
  // `record` is a local whose address is queued, so the Drain below must come before the test
  // returns.
  for (i64 model : {72, 358, 150}) Push(eRELEASE_APPEARANCE, {reinterpret_cast<i64>(&record), model});
  Push(eRELEASE_MODEL, {200});
  Drain();
  EXPECT_EQ(log.entries, (Log{"model unload 150", "model unload 200"}));
  EXPECT_EQ(env.customChara.released.size(), 3u);
}

TEST_P(ResourceLoadQueueMt, CommandsWithoutWorkLeaveAtOnce) {
  // The first five leave during their own kick and the last two go through a job; the bank call at
  // the end shows that none of them blocks the queue.
  for (u32 kind : {0u, 1u, 9u, 10u, 11u, 18u, 19u}) Push(kind);
  Push(eLOAD_SOUND_BANK, {3});
  Drain();
  EXPECT_EQ(banks.calls, (std::vector<::test::CFakeSoundBanks::SCall>{{true, 3}}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, ResourceLoadQueueMt, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BackgroundRead" : "Inline"; });

}  // namespace
