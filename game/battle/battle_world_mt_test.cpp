#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/core/deferred_command_worker.h"
#include "engine/core/system.h"
#include "game/battle/battle_world_test_support.h"

namespace {

class BattleWorldWorkers : public ::test::WorldWorkersFixture {
 protected:
  BattleWorldWorkers() : WorldWorkersFixture("WorldStepTest") {}

  // Worker index of every character: its place in the active list mod 3.
  std::map<const CCharacter*, u32> WorkerOf() const {
    std::map<const CCharacter*, u32> out;
    u32 i = 0;
    for (CCharacter* c = g_pUnitManager->GetActiveHead(); c; c = c->m_poolNext, ++i) out[c] = i % 3;
    return out;
  }

};

TEST_F(BattleWorldWorkers, StepsSplitByListPlaceModThreeOneThreadEach) {
  CCharacter* player = m_characters[4];
  player->m_kindFlags |= kCharaKindPlayer;
  const auto workerOf = WorkerOf();
  const std::thread::id mainThread = std::this_thread::get_id();

  m_world->PreUpdate();
  m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
  m_world->UpdateCharacters(1.0f / 60, 0.25f);
  m_world->PreUpdate();  // waits for the step batch; steps the deferred player inline

  std::map<u32, std::set<std::thread::id>> threadsOfWorker;
  for (CCharacter* c : m_characters) {
    SCOPED_TRACE(c->m_ordinal);
    const ::test::SStepLog& log = ::test::StepLogs()[c];
    EXPECT_EQ(log.steps, ::test::FullStepOrder());
    const std::set<std::thread::id> threads(log.threads.begin(), log.threads.end());
    ASSERT_EQ(threads.size(), 1u);  // one character never runs on two threads
    if (c == player) {
      EXPECT_EQ(*threads.begin(), mainThread);
      continue;
    }
    EXPECT_NE(*threads.begin(), mainThread);
    threadsOfWorker[workerOf.at(c)].insert(*threads.begin());
    for (f32 s : log.scaledSteps) EXPECT_EQ(s, 0.25f);  // the worker's copy of the frame context
  }
  ASSERT_EQ(threadsOfWorker.size(), 3u);
  std::set<std::thread::id> all;
  for (const auto& [worker, threads] : threadsOfWorker) {
    EXPECT_EQ(threads.size(), 1u) << worker;
    all.insert(threads.begin(), threads.end());
  }
  EXPECT_EQ(all.size(), 3u);
}

TEST_F(BattleWorldWorkers, OnAWorkerAClosedMovementGateSkipsMovementAndGround) {
  CCharacter* held = m_characters[0];
  held->m_stateA |= kCharaStateAMovementGate;
  held->m_stats.flags |= u64{1} << 29;
  CCharacter* skipping = m_characters[1];
  skipping->m_stateA |= kCharaStateASkipSteps;
  m_sets[1].flags |= 0x400u;
  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  m_world->PreUpdate();
  const std::vector<u32> held_steps{kCharaStepActions, kCharaStepReactions, kCharaStepMotion, kCharaStepMotionHeight,
                                    kCharaStepPostMove, kCharaStepPose, kCharaStepBodyCentre, kCharaStepMatrices};
  EXPECT_EQ(::test::StepLogs()[held].steps, held_steps);
  const std::vector<u32> skipping_steps{kCharaStepActions, kCharaStepGround, kCharaStepPostMove, kCharaStepPose,
                                        kCharaStepBodyCentre, kCharaStepMatrices};
  EXPECT_EQ(::test::StepLogs()[skipping].steps, skipping_steps);
  EXPECT_EQ(skipping->m_stateA & kCharaStateASkipSteps, 0u);  // the pre-pass clears it
  EXPECT_EQ(m_sets[1].flags & 0x400u, 0u);
}

}  // namespace
