/*
 * Checks projectiles apart from their launch: the pool, movement, hit window, hit list, ownership,
 * deflection and ending, and the decoding of a shot record from bytes. Outside the pool and
 * decoding tests, a CProjectile is built on the stack, given the fields a case needs and read back
 * after one method call or a few. It holds plain pointers to its shot, owner and targets, so these
 * are kept as locals of the same test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/projectile.h"

namespace projectile_object_test {

// Adds to the flags already present because SetFlags replaces the whole word. Callers keep the
// returned copy in a local, as a projectile stores only its address.
ShotParam ShotWith(std::initializer_list<u32> bits) {
  ShotParam shot;
  for (u32 b : bits) shot.SetFlags(shot.Flags() | u64{1} << b);
  return shot;
}

TEST(ProjectilePoolTest, ExhaustionKeepOwnAndReuse) {
  CProjectileManager pool;
  ASSERT_TRUE(pool.Init(CProjectileManager::kBattleProjectileCount));
  std::vector<CProjectile*> taken;
  for (u32 i = 0; i < CProjectileManager::kBattleProjectileCount; ++i) {
    CProjectile* p = pool.Take();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->flags & kProjectileInUse, 0u);
    taken.push_back(p);
  }
  EXPECT_EQ(pool.Take(), nullptr);
  struct Case {
    u16 kind;
    bool keepOwn;
    bool returned;
  };
  // keepOwn holds back kinds 0 and 1, while 2 and 4 are returned regardless and kind 1 is returned
  // once keepOwn is false. The cases run in step with taken, so entries 0 and 1 stay out and 2 to
  // 4 go back.
  const Case cases[] = {{0, true, false}, {1, true, false}, {2, true, true}, {4, true, true}, {1, false, true}};
  u32 i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    CProjectile* p = taken[i++];
    p->volumeKind = c.kind;
    const u32 before = pool.GetActiveCount();
    pool.Release(p, c.keepOwn);
    EXPECT_EQ(pool.GetActiveCount(), c.returned ? before - 1 : before);
    EXPECT_EQ((p->flags & kProjectileInUse) == 0, c.returned);
  }
  // A second release of a returned projectile is ignored.
  const u32 active = pool.GetActiveCount();
  // If the entry were put back twice, two later launches could share it.
  pool.Release(taken[2]);
  pool.Release(nullptr);
  EXPECT_EQ(pool.GetActiveCount(), active);
  // The last returned comes back first, reset.
  taken[4]->volumeAge = 2.0f;
  CProjectile* again = pool.Take();
  EXPECT_EQ(again, taken[4]);
  EXPECT_EQ(again->volumeAge, 0.0f);
  pool.Term();
  EXPECT_EQ(pool.GetActiveCount(), 0u);
  EXPECT_EQ(pool.GetCapacity(), 0u);
}

TEST(ProjectileMoveTest, LaunchFrameAndStillShotsDoNotMove) {
  CProjectile p;
  ShotParam still = ShotWith({shot_bits::kStill});
  p.SetPosition({1.0f, 2.0f, 3.0f, 1.0f});
  p.velocity = {60.0f, 0.0f, -30.0f, 0.0f};
  p.flags = kProjectileLaunched;
  p.Move(0.5f);
  EXPECT_EQ(p.GetPosition().x, 1.0f);
  EXPECT_EQ(p.flags & kProjectileLaunched, 0u);
  p.Move(0.5f);
  // 1 + 60 x 0.5 = 31 and 3 - 30 x 0.5 = -12; the launch step before it only cleared its flag.
  EXPECT_EQ(p.GetPosition().x, 31.0f);
  EXPECT_EQ(p.GetPosition().z, -12.0f);
  p.shot = &still;
  p.Move(0.5f);
  EXPECT_EQ(p.GetPosition().x, 31.0f);
}

TEST(ProjectileMoveTest, FollowsTheGroundWithoutAStage) {
  CProjectile p;
  ShotParam ground = ShotWith({shot_bits::kFollowGround});
  p.shot = &ground;
  p.SetPosition({0.0f, 50.0f, 0.0f, 1.0f});
  p.velocity = {10.0f, 0.0f, 0.0f, 0.0f};
  // x advances by its velocity, while y comes from the ground; velocity alone would have left it
  // at 50.
  p.Move(1.0f);
  EXPECT_EQ(p.GetPosition().x, 10.0f);
  EXPECT_EQ(p.GetPosition().y, 0.0f);  // no ground: height 0
}

TEST(ProjectileHitWindowTest, OpensWithinToleranceOfItsEnd) {
  ProjectileHitWindow window{};
  // The ages below put the tolerance at the end between 0.01 and 0.02, as 0.51 still counts and
  // 0.52 does not. The start has no slack that wide: -0.01 is refused.
  window.activeUntil = 0.5f;
  ShotParam shot;
  ShotParam closed = ShotWith({shot_bits::kNoWindow32});
  CProjectile p;
  p.shot = &shot;
  EXPECT_FALSE(p.IsHitActive());  // no window
  p.hitWindow = &window;
  struct Case {
    f32 age;
    bool active;
  };
  for (const Case& c : {Case{0.0f, true}, Case{0.51f, true}, Case{0.52f, false}, Case{-0.01f, false}}) {
    SCOPED_TRACE(c.age);
    p.volumeAge = c.age;
    EXPECT_EQ(p.IsHitActive(), c.active);
  }
  // Well inside the window, so the two refusals that follow come from the ending flag and from the
  // record's bit.
  p.volumeAge = 0.2f;
  p.flags = 1u << 2;  // ending
  EXPECT_FALSE(p.IsHitActive());
  p.flags = 0;
  p.shot = &closed;
  EXPECT_FALSE(p.IsHitActive());
  // Without a shot record the owner's motion frame is the clock.
  CCharacter owner;
  owner.m_shot.motionFrame = 0.3f;
  p.shot = nullptr;
  p.owner = &owner;
  // Far outside the window, so the hit can be active only if the owner's 0.3 is used instead.
  p.volumeAge = 9.0f;
  EXPECT_TRUE(p.IsHitActive());
}

TEST(ProjectileHitListTest, SortIsStableByClass) {
  CCharacter chars[5];
  // Sorted ascending this gives index 3 (class 0), then 1 and 4 (class 1), then 0 and 2 (class 3),
  // with equal classes in the order they were added.
  const i8 classes[5] = {3, 1, 3, 0, 1};
  CProjectile p;
  for (u32 i = 0; i < 5; ++i) {
    chars[i].m_stats.rankClass = classes[i];
    p.hitList[i] = &chars[i];
  }
  p.hitCount = 5;
  p.SortHitList();
  const CCharacter* expected[5] = {&chars[3], &chars[1], &chars[4], &chars[0], &chars[2]};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(p.hitList[i], expected[i]) << i;
  p.hitCount = 500;  // never beyond the list
  p.SortHitList();
  EXPECT_EQ(p.hitList[0], &chars[3]);
}

TEST(ProjectileOwnerTest, LinkedCharacterOutOfPlayGivesItsOwner) {
  CCharacter linkOwner;
  linkOwner.m_kindFlags = kCharaKindPlayer;
  CCharaModelSet model;
  CCharacter figure;
  figure.m_kindFlags = kCharaKindNoGroundStep;
  figure.m_link.owner = &linkOwner;
  // Set on the figure but not on linkOwner, so the attack bit tells which of the two the flags
  // were taken from.
  figure.m_shot.attackFlags = 2;
  CProjectile p;
  p.SetOwner(&figure);  // the owner is not active
  EXPECT_EQ(p.owner, &linkOwner);
  EXPECT_NE(p.flags & kProjectilePlayerOwner, 0u);
  EXPECT_EQ(p.flags & kProjectileOwnerAttackBit, 0u);  // mirrored from the effective owner
  linkOwner.m_stateA = kCharaStateAActive;
  linkOwner.m_bodyVisual.modelSet = &model;
  model.blocks[0].state = model.blocks[1].state = 1;
  // With its owner active and both model blocks in state 1, the figure keeps the projectile. This
  // call must also clear the player flag that the first one set.
  p.SetOwner(&figure);
  EXPECT_EQ(p.owner, &figure);
  EXPECT_EQ(p.flags & kProjectilePlayerOwner, 0u);
  EXPECT_NE(p.flags & kProjectileOwnerAttackBit, 0u);
}

TEST(ProjectileOwnerTest, DeflectTurnsItBackForTheNewOwner) {
  CCharacter shooter;
  CCharacter deflector;
  deflector.m_stats.forceIndex = 3;
  deflector.m_shot.attackBonus = 12.0f;
  CProjectile p;
  p.volumeOwner = &shooter;
  p.SetOwner(&shooter);
  p.velocity = {1.0f, 2.0f, 3.0f, 0.0f};
  p.transform = orgl::kIdentityMatrix;
  // Written after SetOwner so that the exact flags are known: Deflect has to drop the ending bits,
  // keep the in-use bit and add its own.
  p.flags = kProjectileEnding | kProjectileInUse;
  p.volumeAge = 0.7f;
  p.powerScale = 3.0f;
  p.Deflect(&deflector);
  EXPECT_EQ(p.velocity.x, -1.0f);
  EXPECT_EQ(p.velocity.z, -3.0f);
  // The x and z axes flip and y stays: a half turn about the vertical, to match the reversed
  // velocity.
  EXPECT_EQ(p.transform.m[0][0], -1.0f);
  EXPECT_EQ(p.transform.m[1][1], 1.0f);
  EXPECT_EQ(p.transform.m[2][2], -1.0f);
  EXPECT_EQ(p.flags, kProjectileInUse | kProjectileDeflected);
  EXPECT_EQ(p.volumeOwner, &deflector);
  EXPECT_EQ(p.owner, &deflector);
  EXPECT_EQ(p.volumeGroup, 3);
  EXPECT_EQ(p.ownerValue, 12.0f);
  EXPECT_EQ(p.powerScale, 1.0f);
  EXPECT_EQ(p.volumeAge, 0.0f);
  EXPECT_EQ(deflector.m_shot.lastDeflected, &p);
}

TEST(ProjectileEndTest, EndOnHitHonoursTheKeepBits) {
  ShotParam keepCharacter = ShotWith({shot_bits::kKeepOnCharacterHit});
  struct Case {
    const char* name;
    const ShotParam* shot;
    u32 ground;
    bool ends;
  };
  ShotParam plain;
  // The keep bit covers character hits only, so the same record ends on ground 1. Without a record
  // a hit ends nothing.
  const Case cases[] = {{"no shot", nullptr, 0, false},
                        {"character hit", &plain, 0, true},
                        {"kept on character hit", &keepCharacter, 0, false},
                        {"ground hit of a character-kept shot", &keepCharacter, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProjectile p;
    p.shot = c.shot;
    p.SetPosition({5.0f, 6.0f, 7.0f, 1.0f});
    p.flags = kProjectileHeld;
    p.EndOnHit(c.ground);
    // Compared with the whole mask, so having only some of its bits would not count as ending.
    EXPECT_EQ((p.flags & kProjectileEnding) == kProjectileEnding, c.ends);
    if (c.ends) {
      EXPECT_EQ(p.flags & kProjectileHeld, 0u);
      EXPECT_EQ(p.endPosition.z, 7.0f);
    }
  }
}

TEST(ProjectileEndTest, LingerTargetHoldsForUpToASecond) {
  ShotParam linger = ShotWith({shot_bits::kGuardLinger});
  CCharacter owner;
  CCharacter target;
  owner.m_shot.motionModeId = 7;
  owner.m_shot.modeLinkedObject = &target;
  CProjectile p;
  p.volumeOwner = &owner;
  EXPECT_TRUE(p.CanEnd(0.25f));  // no shot record
  p.shot = &linger;
  target.m_stateC = u64{1} << 33;
  EXPECT_FALSE(p.CanEnd(0.25f));  // mode 7 restarts the linger each call
  EXPECT_EQ(p.lingerTarget, &target);
  // Leaving mode 7 stops the restarts, so the time can add up against the target already stored.
  owner.m_shot.motionModeId = 0;
  u32 steps = 0;
  while (!p.CanEnd(0.25f)) ++steps;
  // steps counts the refusals, so the fourth call in the loop is the one that returns true.
  EXPECT_EQ(steps, 3u);  // 0.25 had passed; three more steps reach 1.0
  // A target without the hold bit lets it end at once.
  CProjectile q;
  q.shot = &linger;
  q.volumeOwner = &owner;
  q.lingerTarget = &target;
  target.m_stateC = 0;
  EXPECT_TRUE(q.CanEnd(0.1f));
  // A defeated volume owner never holds it.
  CProjectile r;
  r.shot = &linger;
  r.volumeOwner = &owner;
  r.lingerTarget = &target;
  // The hold bit is set again, so only the owner's defeat can explain the result.
  target.m_stateC = u64{1} << 33;
  owner.m_stateA = kCharaStateADefeated;
  EXPECT_TRUE(r.CanEnd(0.1f));
}

TEST(ShotParamTest, DecodesTheFieldsAndRefusesShortRecords) {
  u8 bytes[ShotParam::kSize] = {};
  const u64 flags = (u64{1} << 55) | (u64{1} << 5);
  const f32 speed = 42.5f;
  const u16 followUp = 1234;
  const u16 status = 7;
  std::memcpy(bytes + 96, &flags, 8);
  std::memcpy(bytes + 148, &speed, 4);
  std::memcpy(bytes + 168, &followUp, 2);
  std::memcpy(bytes + 194, &status, 2);
  const auto shot = ReadShotParam(bytes);
  ASSERT_TRUE(shot.has_value());
  EXPECT_TRUE(shot->Has(shot_bits::kGuardLinger));
  EXPECT_TRUE(shot->Has(shot_bits::kStill));
  EXPECT_FALSE(shot->Has(shot_bits::kBallistic));
  // Past the 64-bit word. Has must turn it down itself, since shifting a u64 that far is
  // undefined.
  EXPECT_FALSE(shot->Has(99));
  EXPECT_EQ(shot->speed, speed);
  EXPECT_EQ(shot->followUpShotId, followUp);
  EXPECT_EQ(shot->statusKind, status);
  EXPECT_FALSE(ReadShotParam(std::span<const u8>(bytes, ShotParam::kSize - 1)).has_value());
}

}  // namespace projectile_object_test
