#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/attack_volume.h"
#include "game/battle/attack_volume_pass.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_sweep_test_support.h"
#include "game/battle/character_state_bits.h"

namespace attack_volume_stage_test {

using orgl::S_FLOAT_VECTOR4;

constexpr f32 kStep = 1.0f / 60.0f;
constexpr f32 kWallX = 1000.0f;  // cell (2, 0) walls its -x face

// The contacts the sweep reported, recorded around the real sweep.
std::vector<S_FLOAT_VECTOR4> g_contacts;
std::vector<S_FLOAT_VECTOR4> g_normals;
void RecordingSweep(CProjectile* v, bool active) {
  SweepAttackVolumeAgainstStage(v, active);
  if (v->flags & kProjectileGroundContact) {
    g_contacts.push_back({v->contact[0], v->contact[1], v->contact[2], 1.0f});
    g_normals.push_back({v->contact[4], v->contact[5], v->contact[6], 0.0f});
  }
}

// A shooter firing along +x at a character behind a wall, every frame
// stepped as the world steps it: the move, the volume job over a fresh
// index, then the owner's projectile pass.
class VolumeStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    m_world.walls.SetCell(2, 0, 0x10);
    ASSERT_TRUE(m_world.Publish());
    m_shooter = Spawn({600.0f, 100.0f, 250.0f, 1.0f}, 0);
    m_shooter->m_shot.attackWindow = &m_shooterWindow;  // its running record's
    m_victim = Spawn({1100.0f, 100.0f, 250.0f, 1.0f}, 1);
    ASSERT_NE(m_shooter, nullptr);
    ASSERT_NE(m_victim, nullptr);
    m_shot.volleyCount = 1;
    m_shot.speed = 40.0f;  // per 1/60 s
    m_shot.lifetime = 2.0f;
    m_shot.volumeRadius = 30.0f;
    m_shot.activeFrom = 0.0f;
    m_shot.activeUntil = 2.0f;
    g_contacts.clear();
    g_normals.clear();
  }
  void TearDown() override {
    g_BattleWorldServices.stage = nullptr;
    DestroyBattleWorld();
  }

  CCharacter* Spawn(const S_FLOAT_VECTOR4& bodyCentre, u8 force) {
    return ::test::SpawnBodyTarget(bodyCentre, force, m_spawned, m_sets);
  }

  CProjectile* Fire() {
    CProjectile* p = SpawnProjectiles(m_shooter, &m_shot, {700.0f, 100.0f, 250.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f},
                                      orgl::kIdentityMatrix, 0, -1.0f);
    if (p) p->hitTiming = &m_timing;
    return p;
  }

  // Frames until the shot is gone (or 60); true when it went.
  bool Fly(CProjectile* shot) {
    for (u32 frame = 0; frame < 60; ++frame) {
      m_shooter->PreStepProjectiles(kStep, kStep);
      const S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
      g_pCharacterSpatialIndex->ResetHalf(0, &origin, nullptr);
      for (CCharacter* c : m_spawned) g_pCharacterSpatialIndex->InsertCharacter(0, MakeSpatialCharacterView(*c), false);
      UpdateAttackVolumes({g_pCharacterSpatialIndex->GetHalf(0).quadTree, kStep, kStep, 100 + frame}, m_shooter, {});
      m_shooter->UpdateProjectiles(kStep);
      if ((shot->flags & kProjectileEnding) && m_endedAt < 0.0f) m_endedAt = shot->GetPosition().x;
      bool live = false;
      for (CProjectile* p = m_shooter->m_projectiles.first; p; p = p->listNext) live |= p == shot;
      if (!live) return true;
    }
    return false;
  }

  orgl::test::CTestHeap m_heap{u64{48} << 20};
  test::SweepWorld m_world{8, 8};
  ShotParam m_shot{};
  AttackData m_timing{};
  ::test::BattleWorldStageFake m_stage;
  CCharacter* m_shooter = nullptr;
  SAttackWindowHeader m_shooterWindow{};
  CCharacter* m_victim = nullptr;
  f32 m_endedAt = -1.0f;  // where the shot was when it started to end
  std::vector<CCharacter*> m_spawned;
  std::vector<std::unique_ptr<CCharaModelSet>> m_sets;
};

TEST_F(VolumeStageTest, AShotThroughAWallStopsAtItAndHitsNobodyBehind) {
  // Without the stage sweep the shot flies on and hits the character.
  CProjectile* open = Fire();
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(Fly(open));
  EXPECT_EQ(m_victim->m_hits.receivedHitCount, 1) << "the wall is all that stands between them";
  EXPECT_TRUE(g_contacts.empty());
  m_victim->m_hits.receivedHitCount = 0;

  m_stage.sweep = &RecordingSweep;
  g_BattleWorldServices.stage = &m_stage;
  m_endedAt = -1.0f;
  CProjectile* walled = Fire();
  ASSERT_NE(walled, nullptr);
  ASSERT_TRUE(Fly(walled)) << "it ends at the wall";
  EXPECT_EQ(m_victim->m_hits.receivedHitCount, 0);
  ASSERT_EQ(g_contacts.size(), 1u);
  // The contact lies on the wall's face, drawn out by the volume's radius.
  EXPECT_NEAR(g_contacts[0].x, kWallX, m_shot.volumeRadius + 0.5f);
  EXPECT_NEAR(g_contacts[0].z, 250.0f, 0.5f);
  EXPECT_FLOAT_EQ(g_normals[0].x, -1.0f);
  // It ended in the frame it reached the wall, before it could reach the
  // character 100 beyond.
  EXPECT_GT(m_endedAt, kWallX - m_shot.volumeRadius);
  EXPECT_LT(m_endedAt, kWallX + m_shot.speed);
}

// Every volume shape is swept as a segment of its own size: a capsule
// whose tail reaches across the wall and a box lying over it touch it, the
// same shapes short of it do not.
TEST_F(VolumeStageTest, CapsulesAndBoxesMeetTheWallWithTheirWholeShape) {
  CProjectile v;
  v.volumeOwner = m_shooter;
  v.volumeShapeType = kVolumeShapeCapsule;
  v.volumeRadius = 10.0f;
  v.volumeLength = 200.0f;
  v.transform.m[0][0] = 0.0f;
  v.transform.m[0][2] = -1.0f;
  v.transform.m[2][0] = 1.0f;
  v.transform.m[2][2] = 0.0f;
  // Forward row +x: the capsule runs back from the position along it.
  v.direction = {1.0f, 0.0f, 0.0f, 0.0f};
  v.SetPosition({1100.0f, 100.0f, 250.0f, 1.0f});
  SweepAttackVolumeAgainstStage(&v);
  EXPECT_NE(v.flags & kProjectileGroundContact, 0u);
  EXPECT_NEAR(v.contact[0], kWallX, v.volumeRadius + 0.5f);
  EXPECT_FLOAT_EQ(v.contact[4], -1.0f) << "the wall's normal";
  v.flags = 0;
  v.SetPosition({950.0f, 100.0f, 250.0f, 1.0f});
  v.volumeLength = 100.0f;
  SweepAttackVolumeAgainstStage(&v);
  EXPECT_EQ(v.flags & kProjectileGroundContact, 0u);

  v.volumeShapeType = kVolumeShapeBox;
  v.volumeBox.minCorner = {0.0f, -10.0f, -10.0f, 1.0f};
  v.volumeBox.maxCorner = {300.0f, 10.0f, 10.0f, 1.0f};
  v.transform = orgl::kIdentityMatrix;
  v.SetPosition({800.0f, 100.0f, 250.0f, 1.0f});  // reaches x 1100
  SweepAttackVolumeAgainstStage(&v);
  EXPECT_NE(v.flags & kProjectileGroundContact, 0u);
  v.flags = 0;
  v.SetPosition({600.0f, 100.0f, 250.0f, 1.0f});  // ends at x 900
  SweepAttackVolumeAgainstStage(&v);
  EXPECT_EQ(v.flags & kProjectileGroundContact, 0u);

  // Near the ground (no stage: height 0) an owned volume touches it.
  v.volumeShapeType = kVolumeShapeSphere;
  v.volumeRadius = 10.0f;
  v.SetPosition({300.0f, 3.0f, 250.0f, 1.0f});
  v.volumeShape[0] = v.GetPosition();
  SweepAttackVolumeAgainstStage(&v);
  EXPECT_NE(v.flags & kProjectileGroundContact, 0u);
  EXPECT_NEAR(v.contact[1], 0.0f, 1e-4f);
  // Without a shape nothing is swept.
  v.flags = 0;
  v.volumeShapeType = kVolumeShapeNone;
  SweepAttackVolumeAgainstStage(&v);
  EXPECT_EQ(v.flags, 0u);
}

// A swing that meets a breakable stage object part damages it in its
// owner's name, once per attack; the sweep of an idle volume only marks
// the contact.
TEST_F(VolumeStageTest, AnActiveVolumeDamagesTheStageObjectPartItMeets) {
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  ::test::FakeDamageServices services;
  ::test::DamageWorld target(::test::DamageWorldSpec{});
  ASSERT_NE(target.Build(), nullptr);
  const u16 set = m_world.walls.AddShapeSet(0, {{kStageShapeTypeBox}, {::test::SweepBox(300, 0, 300, 400, 200, 400)}});
  ::test::SweepObjectFixture& o = m_world.AddObject(0x0002, target.object);  // met by attack shapes
  o.view.flagByte = 0x08;
  test::SweepWorld::AddPart(&o, set, 0, {::test::SweepBox(300, 0, 300, 400, 200, 400)});
  m_world.Register(0, 0, 0);
  ASSERT_TRUE(m_world.Publish());

  CProjectile v;
  v.volumeOwner = m_shooter;
  v.volumeShapeType = kVolumeShapeSphere;
  v.volumeRadius = 10.0f;
  v.direction = {1.0f, 0.0f, 0.0f, 0.0f};
  auto swing = [&](bool active) {
    v.flags = 0;
    v.SetPosition({350.0f, 100.0f, 350.0f, 1.0f});
    v.volumeShape[0] = {250.0f, 100.0f, 350.0f, 1.0f};
    SweepAttackVolumeAgainstStage(&v, active);
    return (v.flags & kProjectileGroundContact) != 0;
  };
  const i32 full = target.Record().hitPoints;
  EXPECT_TRUE(swing(false));
  EXPECT_EQ(target.Record().hitPoints, full) << "an idle volume hits nothing";
  EXPECT_EQ(m_shooter->m_stateB & kCharaStateBHitStageObject, 0u);
  EXPECT_TRUE(swing(true));
  EXPECT_EQ(target.Record().hitPoints, full - 1);
  EXPECT_NE(m_shooter->m_stateB & kCharaStateBHitStageObject, 0u) << "the attack has damaged a part";
  EXPECT_TRUE(swing(true));
  EXPECT_EQ(target.Record().hitPoints, full - 1) << "one attack damages one part once";
  m_shooter->m_stateB &= ~kCharaStateBHitStageObject;  // the next action
  EXPECT_TRUE(swing(true));
  EXPECT_EQ(target.Record().hitPoints, full - 2);
}

}  // namespace attack_volume_stage_test
