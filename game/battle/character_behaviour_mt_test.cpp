#include <gtest/gtest.h>

#include <array>

#include "engine/core/deferred_command_worker.h"
#include "engine/core/system.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character_behaviour.h"

namespace {

// Riders and carriers on the three workers: each rider's pre-pass job runs
// on its carrier's worker, so ending a hold never races the carrier's.
class BehaviourWorkers : public ::test::WorldWorkersFixture {
 protected:
  BehaviourWorkers() : WorldWorkersFixture("BehaviourTest") {}
  void SetUp() override {
    ::test::WorldWorkersFixture::SetUp();
    if (HasFatalFailure()) return;
    for (auto& m : m_bones) m = orgl::kIdentityMatrix;
    for (auto& set : m_sets) set.poseView.jointMatrices = m_bones.data();
  }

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
