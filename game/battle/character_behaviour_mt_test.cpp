#include <gtest/gtest.h>

#include <array>

#include "engine/core/deferred_command_worker.h"
#include "engine/core/system.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character_behaviour.h"

namespace {

// Riders and carriers on the three workers: each rider's pre-pass job runs
// on its carrier's worker, so ending a hold never races the carrier's.
class BehaviourWorkers : public ::test::WorldFrameFixture {
 protected:
  void SetUp() override {
    m_system = orgl::CDX11System::Create(m_systemBlock.data(), m_systemBlock.size(), nullptr);
    ASSERT_NE(m_system, nullptr);
    ::test::WorldFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i) {
      m_workers[i] = CDeferredCommandWorker::Create(
          {m_heap.Get(), static_cast<u32>(sizeof(SWorldFrameContext)), 256, 3, i, 32768, "BehaviourTest"});
      ASSERT_NE(m_workers[i], nullptr);
    }
    m_world->SetWorkers(m_workers);
    for (auto& m : m_bones) m = orgl::kIdentityMatrix;
    for (auto& set : m_sets) set.poseView.jointMatrices = m_bones.data();
  }
  void TearDown() override {
    ::test::WorldFrameFixture::TearDown();
    for (CDeferredCommandWorker* w : m_workers) {
      if (w) orgl::ReleaseResourceRef(w);
    }
    if (m_system) orgl::ReleaseResourceRef(m_system);
  }

  std::vector<u8> m_systemBlock = std::vector<u8>(u64{16} << 20);
  orgl::CDX11System* m_system = nullptr;
  CDeferredCommandWorker* m_workers[CBattleWorld::kWorkerCount] = {};
  std::array<orgl::S_FLOAT_MATRIX44, 4> m_bones{};
};

TEST_F(BehaviourWorkers, HoldsOfLeavingCarriersEndOnTheWorkers) {
  // Pairs (0 rides 1), (2 rides 3), (4 rides 5); every carrier leaves.
  for (u32 i = 0; i + 1 < kCharacters; i += 2) {
    CCharacter* rider = m_characters[i];
    CCharacter* carrier = m_characters[i + 1];
    rider->m_carrier = carrier;
    rider->m_stateA |= u64{1} << 59;
    carrier->m_partner = rider;
    carrier->m_stats.flags &= ~kCharaStatsInBattle;
  }
  for (u32 frame = 0; frame < 3; ++frame) {
    m_world->PreUpdate();
    m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
    m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  }
  m_world->PreUpdate();
  for (u32 i = 0; i + 1 < kCharacters; i += 2) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m_characters[i]->m_carrier, nullptr);
    EXPECT_EQ(m_characters[i + 1]->m_partner, nullptr);
    EXPECT_EQ(m_characters[i]->m_requestedActionId, 1042u);
  }
}

}  // namespace
