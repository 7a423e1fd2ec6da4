#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/deferred_command_worker.h"
#include "engine/core/system.h"
#include "game/battle/action_tables.h"
#include "game/battle/attack_volume.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/projectile.h"

namespace {

// The world's neighbour pass posts every owner's volume job on the
// workers; the characters' step jobs of the frame run beside them.
class AttackVolumeWorkers : public ::test::WorldWorkersFixture {
 protected:
  AttackVolumeWorkers() : WorldWorkersFixture("VolumeTest") {}
  void SetUp() override {
    ::test::WorldWorkersFixture::SetUp();
    if (HasFatalFailure()) return;

    // Shape 0: a sphere of 50 on the joint.
    m_shapeFile.assign(32, 0);
    m_shapeFile[0] = 1;
    const SHitShapeRecord sphere{0, 1, {0, 0, 0}, {50, 0, 0}, 3};
    std::memcpy(m_shapeFile.data() + 16, &sphere, sizeof(sphere));
    ASSERT_TRUE(ReadHitShapeTable(m_shapeFile, &m_shapes));
    m_served.Serve(&m_shapes);
    // Every character runs one attack record: open for 10 s, kind 0 on
    // joint 0, the others on no joint; its places are taken as the action
    // starts (state B bit 11).
    m_attack.windowEnd = 10.0f;
    m_attack.places[0].joint = 0;
    for (u32 k = 1; k < 4; ++k) m_attack.places[k].joint = 200;
    // Every character swings at the next one along x (100 apart); each
    // other one is of another force.
    for (u32 i = 0; i < kCharacters; ++i) {
      CCharacter* c = m_characters[i];
      c->m_stats.flags |= kCharaStatsInBattle;
      c->m_stats.forceIndex = static_cast<u8>(i & 1);
      for (CProjectile* p = c->m_projectiles.first; p; p = p->listNext) p->volumeGroup = c->m_stats.forceIndex;
      c->m_bodyCentre = {100.0f * static_cast<f32>(i), 50.0f, 50.0f, 1.0f};
      c->m_height = 100.0f;
      c->m_bodyRadius = 20.0f;
      m_joints[i] = orgl::kIdentityMatrix;
      m_joints[i].m[3][0] = 100.0f * static_cast<f32>(i) + 60.0f;
      m_joints[i].m[3][1] = 50.0f;
      m_joints[i].m[3][2] = 50.0f;
      // The behaviour frame takes the volumes' joints from the model.
      c->GetModel()->poseView.jointMatrices = &m_joints[i];
      c->GetModel()->poseView.jointCount = 1;
      c->m_action.actionSlots[0].record = &m_attack;
      c->m_stateB |= kCharaStateBTargetRange;
    }
    m_world->m_playerCharacters[0] = m_characters[3];
  }
  void TearDown() override {
    m_world->m_playerCharacters[0] = nullptr;
    ::test::WorldWorkersFixture::TearDown();
  }

  std::vector<u8> m_shapeFile;
  SHitShapeTable m_shapes;
  ::test::CServedHitShapes m_served;
  ActionRecord m_attack{};
  orgl::S_FLOAT_MATRIX44 m_joints[kCharacters];
};

TEST_F(AttackVolumeWorkers, EveryOwnerFindsTheNeighbourItsSwingTouches) {
  for (u32 frame = 0; frame < 3; ++frame) {
    m_world->PreUpdate();
    m_world->UpdateTimers(1.0f / 60, 1.0f / 60);  // the volume jobs end here
    m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  }
  // Nothing registers the targets here (the characters' projectile pass is
  // not in the world's frame): start the last frame's lists afresh.
  for (CCharacter* c : m_characters) c->m_projectiles.first->hitCount = 0;
  m_world->PreUpdate();
  m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
  for (u32 i = 0; i < kCharacters; ++i) {
    SCOPED_TRACE(i);
    const CProjectile* v = m_characters[i]->m_projectiles.first;
    ASSERT_NE(v, nullptr);
    if (i + 1 < kCharacters) {
      ASSERT_EQ(v->hitCount, 1);
      EXPECT_EQ(v->hitList[0], m_characters[i + 1]);
    } else {
      EXPECT_EQ(v->hitCount, 0);
    }
  }
}

}  // namespace
