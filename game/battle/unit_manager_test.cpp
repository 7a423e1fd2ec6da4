#include "game/battle/unit_manager.h"

#include <gtest/gtest.h>

#include "game/battle/battle_state.h"
#include "game/battle/projectile.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

class LinkedSpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_units.Init(32));
    g_pUnitManager = &m_units;
    m_owner.m_behaviour.linkWord = 0xABCD;
    m_owner.m_stats.attackStat = 300;
    m_owner.m_stats.defenceStat = 200;
  }
  void TearDown() override { g_pUnitManager = nullptr; }

  CCharacter* Spawn(i32 kind) { return m_world.SpawnLinkedCharacter(&m_owner, m_pose, 77, kind, 0x1234567890ull); }

  CUnitManager m_units;
  CBattleWorld m_world;
  CCharacter m_owner;
  const S_FLOAT_VECTOR4 m_pose[2] = {{10.0f, 5.0f, -20.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}};
};

TEST_F(LinkedSpawnTest, PlacesAndLinksTheFigure) {
  CCharacter* figure = Spawn(2);
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->m_link.owner, &m_owner);
  EXPECT_EQ(figure->m_link.kind, 2u);
  EXPECT_EQ(figure->m_link.value, 77u);
  EXPECT_EQ(figure->m_link.value2, 0x1234567890ull);
  EXPECT_TRUE(Vec4Equal(figure->m_position, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_groundPosition, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_previousPosition, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_previousGroundPosition, m_pose[0]));
  EXPECT_TRUE(Vec4Equal(figure->m_facing, m_pose[1]));
  EXPECT_TRUE(Vec4Equal(figure->m_spawnRecord.logicalPosition, m_pose[0]));
  EXPECT_EQ(figure->m_motion.movedDistance, 0.0f);
  EXPECT_EQ(figure->m_behaviour.linkWord, 0xABCDu);
  EXPECT_EQ(figure->m_stats.attackStat, 300);
  EXPECT_EQ(figure->m_stats.defenceStat, 200);
  EXPECT_NE(figure->m_kindFlags & kCharaKindNoGroundStep, 0u);  // marked linked by the pool
  EXPECT_EQ(m_units.GetActiveHead(), figure);
  EXPECT_EQ(m_units.GetLinkedCount(), 1u);
}

TEST_F(LinkedSpawnTest, KindDecidesTheFigureBits) {
  struct Case {
    i32 kind;
    bool figureBit;
    bool kind4;
  };
  const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, false},
                        {3, false, false}, {4, true, true},  {5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CCharacter* figure = Spawn(c.kind);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ((figure->m_stateA & kCharaStateALinkedFigure) != 0, c.figureBit);
    EXPECT_EQ((figure->m_kindFlags & kCharaKindLinked4) != 0, c.kind4);
  }
}

TEST_F(LinkedSpawnTest, PlayerOwnerAndOwnerKindFlags) {
  struct Case {
    const char* name;
    u32 ownerKind;
    u32 figureKindSet;  // beyond the pool's linked mark
    bool shown;         // display flags 0x10 and 0x20 cleared
  };
  const Case cases[] = {
      {"soldier owner", 0, 0, false},
      {"player owner", kCharaKindPlayer, kCharaKindLinkedFromPlayer, true},
      {"kind 16 copied", kCharaKindFromOwner, kCharaKindFromOwner, false},
      {"kind 15 copied and shown", kCharaKindReleaseAfterEvent, kCharaKindReleaseAfterEvent, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_units.Init(4));
    CCharaModelSet model;
    // Give the next free character a model before it is taken.
    CCharacter* probe = Spawn(0);
    ASSERT_NE(probe, nullptr);
    m_units.ReleaseCharacter(probe);
    probe->m_bodyVisual.modelSet = &model;
    probe->m_kindFlags = kCharaKindFromOwner | kCharaKindReleaseAfterEvent;  // stale bits from an earlier life
    model.flags = kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2;
    m_owner.m_kindFlags = c.ownerKind;
    CCharacter* figure = Spawn(0);
    ASSERT_EQ(figure, probe);
    EXPECT_EQ(figure->m_kindFlags & ~kCharaKindNoGroundStep, c.figureKindSet);
    EXPECT_EQ(model.flags == 0, c.shown);
    figure->m_bodyVisual.modelSet = nullptr;
  }
}

TEST_F(LinkedSpawnTest, KeptProjectilesTakeTheFigureAsOwner) {
  CProjectileManager projectiles;
  ASSERT_TRUE(projectiles.Init(8));
  g_pProjectileManager = &projectiles;
  CCharacter* probe = Spawn(0);
  ASSERT_NE(probe, nullptr);
  m_units.ReleaseCharacter(probe);
  probe->ReserveProjectiles();
  for (CProjectile* p = probe->m_projectiles.first; p; p = p->listNext) p->SetOwner(&m_owner);
  CCharacter* figure = Spawn(0);
  ASSERT_EQ(figure, probe);
  u32 count = 0;
  for (CProjectile* p = figure->m_projectiles.first; p; p = p->listNext, ++count) EXPECT_EQ(p->owner, figure);
  EXPECT_EQ(count, 4u);
  g_pProjectileManager = nullptr;
}

TEST_F(LinkedSpawnTest, TwentyFirstIsRefusedAndChangesNothing) {
  CCharacter* figures[CUnitManager::kLinkedLimit] = {};
  for (CCharacter*& f : figures) {
    f = Spawn(1);
    ASSERT_NE(f, nullptr);
  }
  const u32 active = m_units.GetActiveCount();
  const u64 ownerState = m_owner.m_stateA;
  EXPECT_EQ(Spawn(1), nullptr);
  EXPECT_EQ(m_units.GetActiveCount(), active);
  EXPECT_EQ(m_units.GetLinkedCount(), CUnitManager::kLinkedLimit);
  EXPECT_EQ(m_owner.m_stateA, ownerState);
  // Releasing one makes room; the released character keeps its linked mark.
  m_units.ReleaseCharacter(figures[5]);
  EXPECT_EQ(m_units.GetLinkedCount(), CUnitManager::kLinkedLimit - 1);
  EXPECT_NE(figures[5]->m_kindFlags & kCharaKindNoGroundStep, 0u);
  EXPECT_EQ(Spawn(1), figures[5]);  // the free list gives back the last freed
}

TEST_F(LinkedSpawnTest, ActiveListKeepsOrderThroughReleases) {
  CCharacter* a = Spawn(0);
  CCharacter* b = Spawn(0);
  CCharacter* c = Spawn(0);
  m_units.ReleaseCharacter(b);
  ASSERT_EQ(m_units.GetActiveHead(), a);
  EXPECT_EQ(a->m_poolNext, c);
  EXPECT_EQ(c->m_poolPrev, a);
  m_units.ReleaseCharacter(a);
  EXPECT_EQ(m_units.GetActiveHead(), c);
  EXPECT_EQ(c->m_poolPrev, nullptr);
  m_units.ReleaseCharacter(c);
  EXPECT_EQ(m_units.GetActiveHead(), nullptr);
  EXPECT_EQ(m_units.GetActiveCount(), 0u);
}

TEST(LinkedSpawnNoPoolTest, EmptyPoolOrNoManagerRefuses) {
  CUnitManager units;
  ASSERT_TRUE(units.Init(1));
  g_pUnitManager = &units;
  CBattleWorld world;
  CCharacter owner;
  const S_FLOAT_VECTOR4 pose[2] = {{0, 0, 0, 1}, {0, 0, 1, 0}};
  EXPECT_NE(world.SpawnLinkedCharacter(&owner, pose, 0, 1, 0), nullptr);
  EXPECT_EQ(world.SpawnLinkedCharacter(&owner, pose, 0, 1, 0), nullptr);
  EXPECT_EQ(units.GetLinkedCount(), 1u);
  g_pUnitManager = nullptr;
  EXPECT_EQ(world.SpawnLinkedCharacter(&owner, pose, 0, 1, 0), nullptr);
}

}  // namespace
