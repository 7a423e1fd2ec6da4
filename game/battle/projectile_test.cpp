/*
 * Checks how a character's projectile list and the shared pool stay in step through reserving,
 * trimming, resetting and releasing. A character holds up to four reserved projectiles at the head
 * of its list, with fired ones linked behind them, and reserveCursor marks the last reserved one.
 * Most tests therefore compare both the list and the pool's active count, since a projectile
 * dropped from one but not the other would be lost or used twice. The last two tests cover a
 * single projectile: its reset for reuse and its camera distance factor.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/projectile.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/battle/character.h"

namespace {

class ProjectileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pool.Init(16));
    g_pProjectileManager = &m_pool;
  }
  void TearDown() override { g_pProjectileManager = nullptr; }

  // Appends a fired projectile to the character's list.
  CProjectile* Fire(CCharacter* chara) {
    // Links by hand, so the list tests need no shot record or launch. Both directions and the tail
    // have to be set, as the list is doubly linked.
    CProjectile* p = m_pool.Take();
    EXPECT_NE(p, nullptr);
    // The reserved ones have kinds 0 to 3, so 4 sets a fired one apart.
    p->volumeKind = 4;
    p->flags = kProjectileInUse;
    p->listPrev = chara->m_projectiles.last;
    if (chara->m_projectiles.last) {
      chara->m_projectiles.last->listNext = p;
    } else {
      chara->m_projectiles.first = p;
    }
    chara->m_projectiles.last = p;
    return p;
  }

  static std::vector<CProjectile*> List(const CCharacter& chara) {
    std::vector<CProjectile*> out;
    for (CProjectile* p = chara.m_projectiles.first; p; p = p->listNext) out.push_back(p);
    return out;
  }

  CProjectileManager m_pool;
};

TEST_F(ProjectileListTest, ReserveTakesFourInOrder) {
  CCharacter chara;
  chara.m_kindFlags = kCharaKindPlayer;
  // A leftover value, to show that reserving clears it.
  chara.m_projectiles.listWords[1] = 9;
  chara.ReserveProjectiles();
  const std::vector<CProjectile*> list = List(chara);
  ASSERT_EQ(list.size(), 4u);
  for (u16 i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i]->volumeKind, i);
    EXPECT_EQ(list[i]->owner, &chara);
    EXPECT_NE(list[i]->flags & kProjectilePlayerOwner, 0u);
    EXPECT_EQ(list[i]->listPrev, i > 0 ? list[i - 1] : nullptr);
  }
  EXPECT_EQ(chara.m_projectiles.reserveCursor, list[3]);
  EXPECT_EQ(chara.m_projectiles.last, list[3]);
  EXPECT_EQ(chara.m_projectiles.listWords[1], 0u);
  EXPECT_EQ(m_pool.GetActiveCount(), 4u);
}

TEST_F(ProjectileListTest, ReserveStopsAtTheFirstFailure) {
  // Initialises the pool again with room for two, so the third take fails. The two already taken
  // stay linked and the cursor stops at the second.
  ASSERT_TRUE(m_pool.Init(2));
  CCharacter chara;
  chara.ReserveProjectiles();
  const std::vector<CProjectile*> list = List(chara);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(chara.m_projectiles.reserveCursor, list[1]);
  EXPECT_EQ(m_pool.GetActiveCount(), 2u);
}

TEST_F(ProjectileListTest, TrimKeepsFourAndReturnsTheRest) {
  CCharacter chara;
  chara.ReserveProjectiles();
  CProjectile* fired = Fire(&chara);
  Fire(&chara);
  ASSERT_EQ(m_pool.GetActiveCount(), 6u);
  // Six are active: four reserved and two fired. Trimming cuts behind the cursor, so the tail
  // falls back onto it and two return to the pool.
  chara.TrimProjectiles();
  EXPECT_EQ(List(chara).size(), 4u);
  EXPECT_EQ(m_pool.GetActiveCount(), 4u);
  EXPECT_EQ(chara.m_projectiles.last, chara.m_projectiles.reserveCursor);
  EXPECT_EQ(fired->flags, 0u);  // reset on the way back
  EXPECT_EQ(fired->listNext, nullptr);

  CCharacter empty;
  // A character that never reserved has no cursor to cut behind, and trimming must cope with that.
  empty.TrimProjectiles();
  EXPECT_EQ(empty.m_projectiles.reserveCursor, nullptr);
}

TEST_F(ProjectileListTest, ResetReservedNeedsAnActiveCharacterAndCutsAfterTheFour) {
  CCharacter chara;
  chara.ReserveProjectiles();
  Fire(&chara);
  // A refused reset leaves the list alone: all five are still there.
  EXPECT_FALSE(chara.ResetReservedProjectiles());  // not active
  EXPECT_EQ(List(chara).size(), 5u);
  chara.m_stateA = kCharaStateAActive;
  CProjectile* kept = chara.m_projectiles.first;
  // Values the reset has to undo, on a projectile that stays in the list.
  kept->volumeAge = 3.0f;
  kept->ready = 0;
  EXPECT_TRUE(chara.ResetReservedProjectiles());
  const std::vector<CProjectile*> list = List(chara);
  ASSERT_EQ(list.size(), 4u);
  for (CProjectile* p : list) {
    EXPECT_NE(p->flags & kProjectileInUse, 0u);
    EXPECT_EQ(p->owner, &chara);
  }
  EXPECT_EQ(kept->volumeAge, 0.0f);
  EXPECT_EQ(kept->ready, 1);

  CCharacter none;
  // Active this time, so the empty list alone is the reason for the refusal.
  none.m_stateA = kCharaStateAActive;
  EXPECT_FALSE(none.ResetReservedProjectiles());
}

TEST_F(ProjectileListTest, ReleaseReturnsEveryProjectile) {
  CCharacter chara;
  chara.ReserveProjectiles();
  Fire(&chara);
  chara.ReleaseProjectiles();
  EXPECT_EQ(chara.m_projectiles.first, nullptr);
  EXPECT_EQ(chara.m_projectiles.reserveCursor, nullptr);
  EXPECT_EQ(m_pool.GetActiveCount(), 0u);
  // All of them can be taken again.
  for (u32 i = 0; i < 16; ++i) EXPECT_NE(m_pool.Take(), nullptr);
  // Sixteen takes emptied the pool. A seventeenth success would mean that a projectile had been
  // returned twice.
  EXPECT_EQ(m_pool.Take(), nullptr);
}

TEST_F(ProjectileListTest, ResetForReuseUnbindsAHitList) {
  CProjectile* p = m_pool.Take();
  ASSERT_NE(p, nullptr);
  // Stands for the hit list's pointer to this projectile. The reset has to null it through
  // hitListBackRef, or the list would go on pointing at a projectile the pool can hand out again.
  CProjectile* backRef = p;
  p->hitListBackRef = &backRef;
  p->flags = kProjectileInUse | kProjectilePlayerOwner;
  p->effect = EffectHandle{3, 7};
  p->ResetForReuse();
  EXPECT_EQ(backRef, nullptr);
  EXPECT_EQ(p->hitListBackRef, nullptr);
  EXPECT_EQ(p->flags, 0u);
  EXPECT_EQ(p->effect.index, kInvalidEffectHandle.index);
}

TEST(ProjectileTest, PlayerDistanceFactorFallsWithTheCameraDistance) {
  ::test::BattleWorldPlayersFake players;
  g_BattleWorldServices.players = &players;
  players.camera = [](u32 player, orgl::S_FLOAT_MATRIX44* out) {
    if (player != 1) return false;
    *out = orgl::kIdentityMatrix;
    // Camera and projectile share x = 100, so the distance is the projectile's z alone.
    out->m[3][0] = 100.0f;
    return true;
  };
  CProjectile p;
  p.transform.m[3][0] = 100.0f;
  p.transform.m[3][2] = 1000.0f;
  // Both expected values lie on 1 - distance / 4000: 1000 gives 0.75 and 8000 gives -1. The factor
  // thus goes below zero for far projectiles.
  EXPECT_FLOAT_EQ(p.PlayerDistanceFactor(1), 0.75f);
  p.transform.m[3][2] = 8000.0f;
  EXPECT_FLOAT_EQ(p.PlayerDistanceFactor(1), -1.0f);
  EXPECT_EQ(p.PlayerDistanceFactor(0), 0.0f) << "no camera";
  // Clears the pointer to the local fake before it goes out of scope, and also covers the case
  // without a player service.
  g_BattleWorldServices.players = nullptr;
  EXPECT_EQ(p.PlayerDistanceFactor(1), 0.0f);
}

}  // namespace
