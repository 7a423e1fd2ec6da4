/*
 * Checks a projectile's effect from start to stop, first through direct calls and then through
 * whole launches and expiries. The fixture points the global offset records at its own table and
 * runs a real effect manager, so the tests can look up instances by handle and see what they are
 * attached to and how they fade. Tests that launch also install a local projectile pool in the
 * global pointer and must clear it before the pool goes away.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/projectile_effect.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/battle/chara_effect.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/effect/effect_manager_test_support.h"
#include "tools/fixtures/effect_archive.h"

namespace {

// Records 0-399 play effect 1 (runs 100 s); record 9 plays effect 2 (over at once).
std::vector<talv::fixtures::EffectRecordFixture> ProjFxRecords() {
  std::vector<talv::fixtures::EffectRecordFixture> r(400);
  for (auto& e : r) e.number = 1;
  r[9].number = 2;
  return r;
}

class ProjectileEffectTest : public ::testing::Test {
 protected:
  // Record n plays effect id n at unit scale, so an id can be followed straight through. Two
  // records differ: 50 holds no effect, and 60 carries a transform with a y offset of 12 and an x
  // scale of 3.
  ProjectileEffectTest() : records(400) {
    for (u32 n = 0; n < records.size(); ++n) {
      records[n] = EffectOffsetRecord{};
      records[n].effectId = static_cast<u16>(n);
      records[n].scale[0] = records[n].scale[1] = records[n].scale[2] = 1.0f;
    }
    records[50].effectId = 65535;
    records[60].hasTransform = 1;
    records[60].translation[1] = 12.0f;
    records[60].scale[0] = 3.0f;
    // The span views the vector's storage, so a test may edit records in place and the code under
    // test sees it, but the vector must not be resized.
    g_EffectOffsetRecords = records;
    g_BattleGlobals.flags = 0;
    source.SetLinkedObject(&sourceMatrix);
  }
  // The global span would otherwise point into the destroyed vector when the next test starts.
  ~ProjectileEffectTest() override { g_EffectOffsetRecords = {}; }
  EffectInstance* Instance(EffectHandle h) { return f.controller->GetValidInstance(h); }
  // Rebuilds a handle from each slot's current serial and index and counts those the controller
  // still accepts, so slots of finished effects don't count.
  u32 LiveEffects() const {
    u32 n = 0;
    for (u32 i = 0; i < kEffectInstanceCount; ++i) {
      const EffectInstance* slot = f.controller->GetSlot(i);
      if (slot && f.controller->GetValidInstance(EffectHandle{slot->serial, i})) ++n;
    }
    return n;
  }
  bool Alive(EffectHandle h) { return IsEffectAlive(f.manager, h) != 0; }

  // Declared first, so the effect manager is built before the other members and destroyed after
  // them.
  test::CEffectManagerFixture f{{{1, talv::fixtures::SimpleEffectObjectFile(1)},
                                 {2, talv::fixtures::SimpleEffectObjectFile(1, 0.0f)}},
                                std::vector<u32>(1400, 0), ProjFxRecords()};
  std::vector<EffectOffsetRecord> records;
  orgl::S_FLOAT_MATRIX44 sourceMatrix = orgl::kIdentityMatrix;
  CMatrixAttachment source;
  CProjectile projectile;
  CCharacter owner;
  CharaEffectInputs inputs;
};

TEST_F(ProjectileEffectTest, PlaysThroughTheOffsetRecordAttachedToTheSource) {
  ASSERT_TRUE(f.ok);
  PlayProjectileEffect(&projectile, &source, 60, &owner, 0, inputs);
  ASSERT_TRUE(Alive(projectile.effect));
  EffectInstance* i = Instance(projectile.effect);
  // The attachment is the caller's source at index 0, not the projectile's own attachment, because
  // this call passes the source itself.
  EXPECT_EQ(i->attachPoint, &source);
  EXPECT_EQ(i->attachIndex, 0u);
  // Row 3 of the local matrix holds the translation and the diagonal holds the scale, so the
  // values 12 and 3 of record 60 show that its transform was applied.
  EXPECT_FLOAT_EQ(i->local.m[3][1], 12.0f);
  EXPECT_FLOAT_EQ(i->local.m[0][0], 3.0f);

  // No effect in the record, no id, or an id past the records: nothing plays.
  for (i16 id : {i16{50}, i16{-1}, i16{400}, i16{30000}}) {
    CProjectile other;
    PlayProjectileEffect(&other, &source, id, &owner, 0, inputs);
    EXPECT_EQ(other.effect.serial, 0u) << id;
  }
}

TEST_F(ProjectileEffectTest, WeaponTypeTenShiftsItsIds) {
  ASSERT_TRUE(f.ok);
  // Id 324 moves up by 3 to record 327, which plays effect 61. Record 324 is emptied, so an
  // unshifted lookup would play nothing and the check would fail.
  records[327].effectId = 61;  // only the shifted record plays
  records[324].effectId = 65535;
  inputs.weaponType = 10;
  PlayProjectileEffect(&projectile, &source, 324, &owner, 0, inputs);
  EXPECT_TRUE(Alive(projectile.effect));
  // Another weapon type reads record 324 itself, which now holds 65535, so nothing plays.
  inputs.weaponType = 3;
  CProjectile other;
  PlayProjectileEffect(&other, &source, 324, &owner, 0, inputs);
  EXPECT_FALSE(Alive(other.effect));
}

TEST_F(ProjectileEffectTest, PlayerOnlyEffectsNeedAPlayerUnitOfTheBattle) {
  ASSERT_TRUE(f.ok);
  struct Case {
    bool hasUnit;
    u8 flagByte;
    i16 playerSlot;
    bool plays;
  };
  // Flag byte 1 and flag byte 2 are each enough alone, and 0 is refused. Slot 2 passes in the
  // first row because a missing unit record ends the check before the slot is read.
  const Case cases[] = {
      {false, 0, 2, true},  // without a unit record it always plays
      {true, 0, 0, false},
      {true, 1, 0, true},
      {true, 2, 1, true},
      {true, 1, 2, false},  // not a player of the battle
  };
  for (const Case& k : cases) {
    CProjectile p;
    inputs.hasUnitRecord = k.hasUnit;
    inputs.unitFlagByte = k.flagByte;
    owner.m_playerSlot = k.playerSlot;
    PlayProjectileEffect(&p, &source, 60, &owner, kShotFlagCPlayerOnlyEffect, inputs);
    EXPECT_EQ(Alive(p.effect), k.plays) << k.hasUnit << int{k.flagByte} << k.playerSlot;
  }
  // Online, only the local player's shots.
  g_BattleGlobals.flags = u64{1} << 3;
  // The owner sits in slot 0 and the local player is 1. The same flag byte and slot played in the
  // table above, so the online rule alone refuses it here.
  inputs.localPlayerNumber = 1;
  inputs.hasUnitRecord = true;
  inputs.unitFlagByte = 1;
  owner.m_playerSlot = 0;
  CProjectile remote;
  PlayProjectileEffect(&remote, &source, 60, &owner, kShotFlagCPlayerOnlyEffect, inputs);
  EXPECT_FALSE(Alive(remote.effect));
  g_BattleGlobals.flags = 0;
}

TEST_F(ProjectileEffectTest, EffectOneSeventeenSkipsWhenTheGeneratorLandsOnAThird) {
  ASSERT_TRUE(f.ok);
  u32 played = 0;
  for (u32 seed = 0; seed < 30; ++seed) {
    g_sharedRandomState = seed;
    // Repeats the generator's step to predict the outcome. Seed 0 gives 12345, whose upper half is
    // 0, so the effect is skipped; seed 1 gives 1103527590, whose upper half is 16838, remainder
    // 2, so it plays.
    const u32 next = seed * 1103515245u + 12345u;
    CProjectile p;
    PlayProjectileEffect(&p, &source, 117, &owner, 0, inputs);
    EXPECT_EQ(Alive(p.effect), (next >> 16) % 3 != 0) << seed;
    // A call for id 117 must take exactly one step, played or skipped, since the generator is
    // shared and an extra draw would shift later results.
    EXPECT_EQ(g_sharedRandomState.load(), next);
    played += Alive(p.effect) ? 1 : 0;
    // Released each round so that the instances of 30 rounds don't pile up in the manager.
    ReleaseEffect(f.manager, p.effect);
  }
  EXPECT_GT(played, 0u);
  EXPECT_LT(played, 30u);
}

TEST_F(ProjectileEffectTest, StopDetachesAndFadesOrEndsAndAlwaysInvalidatesTheSlot) {
  ASSERT_TRUE(f.ok);
  PlayProjectileEffect(&projectile, &source, 60, &owner, 0, inputs);
  // The handle is kept aside because stopping clears the projectile's slot while the effect itself
  // lives on through its fade.
  const EffectHandle h = projectile.effect;
  StopProjectileEffect(&projectile, kShotFlagCEffectFades);
  EXPECT_EQ(projectile.effect.index, kInvalidEffectHandle.index);
  ASSERT_TRUE(Alive(h));
  EXPECT_EQ(Instance(h)->attachPoint, nullptr);
  EXPECT_FLOAT_EQ(Instance(h)->fadeTime, 0.16666667f);

  // Record 9 leads to effect 2, which has no running time, so one frame is enough to end it.
  // Stopping with a dead handle must still clear the slot.
  PlayProjectileEffect(&projectile, &source, 9, &owner, 0, inputs);  // over at once
  const EffectHandle dead = projectile.effect;
  f.Frame();
  ASSERT_FALSE(Alive(dead));
  StopProjectileEffect(&projectile, 0);
  EXPECT_EQ(projectile.effect.serial, 0u);

  EffectHandle out = PlayEffect(f.manager, nullptr, 1);
  const EffectHandle given = out;
  // Without the fade flag the emitters are told to end. The instance stays alive at first, and its
  // fade time remains 0.
  StopProjectileEffectHandle(0, &out, given);
  EXPECT_EQ(out.serial, 0u);
  EXPECT_TRUE(Alive(given));  // told to end, not released
  EXPECT_EQ(Instance(given)->fadeTime, 0.0f);
}

TEST_F(ProjectileEffectTest, AProjectileGoingBackToThePoolStopsItsEffect) {
  ASSERT_TRUE(f.ok);
  CCharacter holder;
  CProjectile fired, plain;
  ShotParam fading{};
  fading.flagsC = kShotFlagCEffectFades;
  // One projectile gets a record that asks for a fade and the other gets no record, so the two
  // ways of stopping are compared in one release.
  fired.shot = &fading;
  holder.AddProjectile(&fired);
  holder.AddProjectile(&plain);
  PlayProjectileEffect(&fired, &source, 60, &owner, 0, inputs);
  PlayProjectileEffect(&plain, &source, 61, &owner, 0, inputs);
  const EffectHandle a = fired.effect, b = plain.effect;
  ASSERT_TRUE(Alive(a));
  ASSERT_TRUE(Alive(b));
  holder.ReleaseProjectiles();
  EXPECT_EQ(fired.effect.serial, 0u);
  EXPECT_EQ(plain.effect.serial, 0u);
  ASSERT_TRUE(Alive(a));
  EXPECT_EQ(Instance(a)->attachPoint, nullptr) << "nothing follows a returned projectile";
  EXPECT_FLOAT_EQ(Instance(a)->fadeTime, 0.16666667f) << "its record asks for a fade";
  ASSERT_TRUE(Alive(b));
  EXPECT_EQ(Instance(b)->attachPoint, nullptr);
  EXPECT_EQ(Instance(b)->fadeTime, 0.0f);
  // Both effects outlive their projectiles, so the test releases them by the saved handles.
  ReleaseEffect(f.manager, a);
  ReleaseEffect(f.manager, b);
}

// A launch plays its shot's effect on the projectile's own attachment,
// which follows the projectile; its expiry ends it, so the count of live
// effects comes back to where it was.
TEST_F(ProjectileEffectTest, ALaunchStartsItsEffectAndTheExpiryEndsIt) {
  ASSERT_TRUE(f.ok);
  CProjectileManager pool;
  ASSERT_TRUE(pool.Init(8));
  g_pProjectileManager = &pool;
  CCharacter shooter;
  // Expiry looks for a follow-up shot only when the owner carries this flag.
  shooter.m_stats.flags = kCharaStatsInBattle;
  ShotParam shot{};
  shot.volleyCount = 1;
  shot.speed = 10.0f;
  shot.lifetime = 3.0f;
  shot.effectId = 60;
  shot.flagsC = kShotFlagCEffectFades;  // a sixth of a second to go
  f.Frame();
  const u32 before = LiveEffects();
  // The negative lifetime makes the launch take the record's 3 seconds.
  CProjectile* p = SpawnProjectiles(&shooter, &shot, {5.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                                    orgl::kIdentityMatrix, 0, -1.0f);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Alive(p->effect));
  EXPECT_EQ(LiveEffects(), before + 1);
  EffectInstance* i = Instance(p->effect);
  EXPECT_EQ(i->attachPoint, &p->attachment);
  EXPECT_EQ(p->attachment.GetMatrixPointer(0), &p->transform) << "the effect follows the projectile";
  const EffectHandle h = p->effect;

  p->Expire(&shooter, 0);
  // The projectile lets go of the effect at once, though the effect still has its fade to run.
  EXPECT_EQ(p->effect.serial, 0u);
  // It fades out and then goes.
  for (u32 frame = 0; frame < 60 && Alive(h); ++frame) f.Frame();
  EXPECT_FALSE(Alive(h));
  EXPECT_EQ(LiveEffects(), before);
  // Expiry has handed the projectile back, so none is left active in the pool.
  EXPECT_EQ(pool.GetActiveCount(), 0u);

  // A shot without an effect plays none.
  shot.effectId = 65535;
  CProjectile* plain = SpawnProjectiles(&shooter, &shot, {5.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                                        orgl::kIdentityMatrix, 0, -1.0f);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->effect.serial, 0u);
  EXPECT_EQ(LiveEffects(), before);
  plain->Expire(&shooter, 0);
  g_pProjectileManager = nullptr;
  pool.Term();
}

// A single follow-up of a pass-effect shot takes the running effect over:
// it then follows the follow-up, not the projectile that went back to the
// pool (whose attachment the next launch re-points).
TEST_F(ProjectileEffectTest, APassedEffectFollowsTheFollowUp) {
  ASSERT_TRUE(f.ok);
  CProjectileManager pool;
  ASSERT_TRUE(pool.Init(8));
  g_pProjectileManager = &pool;
  // Static so that the lambda below can return its address without a capture.
  static ShotParam followUp{};
  followUp.volleyCount = 1;
  followUp.speed = 4.0f;
  // The services are global, so the previous table is kept and put back at the end.
  IBattleWorldTables* const savedTables = g_BattleWorldServices.tables;
  test::BattleWorldTablesFake tables;
  tables.shot = [](u16 id) -> const ShotParam* { return id == 7 ? &followUp : nullptr; };
  g_BattleWorldServices.tables = &tables;
  CCharacter shooter;
  shooter.m_stats.flags = kCharaStatsInBattle;
  ShotParam shot{};
  shot.volleyCount = 1;
  shot.speed = 10.0f;
  shot.lifetime = 3.0f;
  shot.effectId = 60;
  shot.followUpShotId = 7;
  shot.SetFlags(u64{1} << shot_bits::kPassEffect);
  CProjectile* p = SpawnProjectiles(&shooter, &shot, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                                    orgl::kIdentityMatrix, 0, -1.0f);
  ASSERT_NE(p, nullptr);
  const EffectHandle h = p->effect;
  ASSERT_TRUE(Alive(h));
  p->Expire(&shooter, 1);
  // Expiry unlinks the old projectile before it spawns the follow-up, so the head of the shooter's
  // list is now the follow-up.
  CProjectile* next = shooter.m_projectiles.first;
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, p);
  // The same serial shows that the running effect was handed over and not started again.
  EXPECT_EQ(next->effect.serial, h.serial);
  ASSERT_TRUE(Alive(h));
  EXPECT_EQ(Instance(h)->attachPoint, &next->attachment);
  next->Expire(&shooter, 0);
  g_BattleWorldServices.tables = savedTables;
  g_pProjectileManager = nullptr;
  pool.Term();
}

}  // namespace
