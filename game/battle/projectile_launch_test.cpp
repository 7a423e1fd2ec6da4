/*
 * Checks what launching a projectile does to the projectile, its shooter and the battle services.
 * The tests set up one shooter and one shot record, call Fire, then read the returned projectile,
 * the shooter's list or a fake that noted the calls. The projectile pool, service pointers, player
 * count and unit manager are globals, so whatever a test swaps in has to come out again before the
 * next one runs. Later tests follow a projectile through Expire into its follow-up shot and spawn
 * volleys through the shot services interface.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "game/battle/battle_services_test_support.h"
#include "game/battle/character.h"
#include "game/battle/chara_status.h"
#include "game/battle/set_piece_host_fakes.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces.h"
#include "game/battle/shot_param.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/unit_manager.h"

namespace projectile_launch_test {

using orgl::S_FLOAT_VECTOR4;

// gtest builds a new fixture object for each TEST_F, so the pool, shooter and record start fresh;
// the globals and s_followUp do not, which is what TearDown is for.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pool.Init(32));
    g_pProjectileManager = &m_pool;
    // Only remembered here. The fake tables are installed by the one test that needs a follow-up,
    // and TearDown restores the pointer whether or not that happened.
    m_savedTables = g_BattleWorldServices.tables;
    // Reads s_followUp at the time of the call, so a test may set the record after SetUp; until
    // then id 77 gives null like any other.
    m_tables.shot = [](u16 id) { return id == 77 ? s_followUp : nullptr; };
    m_shooter.m_stats.flags = kCharaStatsInBattle;
    m_shooter.m_stateA = kCharaStateAActive;
    m_shot.volleyCount = 1;
    m_shot.speed = 10.0f;
    m_shot.lifetime = 3.0f;
  }
  void TearDown() override {
    g_BattleWorldServices.tables = m_savedTables;
    s_followUp = nullptr;
    g_pProjectileManager = nullptr;
    g_BattleGlobals.playerCount = 1;
  }
  IBattleWorldTables* m_savedTables = nullptr;
  ::test::BattleWorldTablesFake m_tables;

  // Launches from the origin. The result is the last projectile of the volley, or null if none was
  // launched.
  CProjectile* Fire(const S_FLOAT_VECTOR4& dir, f32 lifetime = -1.0f) {
    return SpawnProjectiles(&m_shooter, &m_shot, {0.0f, 0.0f, 0.0f, 1.0f}, dir, orgl::kIdentityMatrix, 0, lifetime);
  }
  // Walks the shooter's list from its head, oldest launch first. It includes what earlier calls
  // launched, so a test that counts one volley has to release the others before it.
  std::vector<CProjectile*> Fired() const {
    std::vector<CProjectile*> out;
    for (CProjectile* p = m_shooter.m_projectiles.first; p; p = p->listNext) out.push_back(p);
    return out;
  }

  static const ShotParam* s_followUp;
  CProjectileManager m_pool;
  CCharacter m_shooter;
  ShotParam m_shot;
};
const ShotParam* LaunchTest::s_followUp = nullptr;

TEST_F(LaunchTest, LifetimeVelocityAndFrame) {
  CProjectile* p = Fire({0.0f, 0.0f, 1.0f, 0.0f});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->lifetime, 3.0f);  // negative argument: the record's
  EXPECT_EQ(p->velocity.z, 10.0f);
  EXPECT_EQ(p->volumeKind, 4);
  EXPECT_EQ(p->volumeOwner, &m_shooter);
  EXPECT_EQ(p->owner, &m_shooter);
  EXPECT_EQ(p->shot, &m_shot);
  EXPECT_NE(p->flags & kProjectileLaunched, 0u);
  EXPECT_EQ(Fire({0.0f, 0.0f, 1.0f, 0.0f}, 0.5f)->lifetime, 0.5f);
  // Straight down: z = direction, y = normalised direction x (1, 0, 0), x = y x direction.
  CProjectile* down = Fire({0.0f, -1.0f, 0.0f, 0.0f});
  // For direction (0, -1, 0) the cross products give y = (0, 0, 1) and x = (1, 0, 0). The axes are
  // the matrix rows, which is why the -1 is looked for in row 2.
  EXPECT_FLOAT_EQ(down->transform.m[2][1], -1.0f);
  EXPECT_FLOAT_EQ(down->transform.m[1][2], 1.0f);
  EXPECT_FLOAT_EQ(down->transform.m[0][0], 1.0f);
  EXPECT_EQ(down->transform.m[3][3], 1.0f);
  // The first step after launch does not move it; the next does.
  p->Move(1.0f);
  EXPECT_EQ(p->GetPosition().z, 0.0f);
  p->Move(0.5f);
  // 10 x 0.5 = 5, so the first step of 1.0 added nothing.
  EXPECT_EQ(p->GetPosition().z, 5.0f);
}

TEST_F(LaunchTest, BallisticAimUsesAtLeast350) {
  CCharacter target;
  target.m_position = {200.0f, 0.0f, 0.0f, 1.0f};
  m_shooter.m_shot.aimTarget = &target;
  m_shot.SetFlags(u64{1} << shot_bits::kBallistic);
  m_shot.gravity = -20.0f;
  // A unit direction at 45 degrees: the horizontal and vertical speeds both start at about 7.07.
  const f32 s = std::sqrt(0.5f);
  CProjectile* p = Fire({s, s, 0.0f, 0.0f});
  // T = 2 x vy / g; horizontal speed becomes 350 / T x 0.8.
  const f32 vy = 10.0f * s;
  // About 0.707, which makes the aimed horizontal speed about 396. The target is only 200 away, so
  // without the minimum of 350 the result would be lower.
  const f32 t = 2.0f * vy / 20.0f;
  EXPECT_NEAR(p->velocity.x, 350.0f / t * 0.8f, 1e-3f);
  EXPECT_FLOAT_EQ(p->velocity.y, vy);
  // A defeated target is not aimed at.
  target.m_stateA = kCharaStateADefeated;
  EXPECT_FLOAT_EQ(Fire({s, s, 0.0f, 0.0f})->velocity.x, vy);
}

TEST_F(LaunchTest, LifeGainOfTheShooter) {
  m_shot.SetFlags(u64{1} << shot_bits::kLifeGain);
  // With a maximum life of 1000 this is worth 100 to a player and 50 to this shooter otherwise:
  // 500 becomes 550, 980 stops at the maximum instead of reaching 1030, and the player's 100
  // becomes 200.
  m_shot.ownerLifeGain = 10;
  m_shooter.m_stats.maxLife = 1000;
  m_shooter.m_stats.life = 500;
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(m_shooter.m_stats.life, 550);  // halved: not a player character
  m_shooter.m_stats.life = 980;
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(m_shooter.m_stats.life, 1000);
  m_shooter.m_kindFlags = kCharaKindPlayer;
  m_shooter.m_stats.life = 100;
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(m_shooter.m_stats.life, 200);
}

TEST_F(LaunchTest, SpreadPatternsAndCounts) {
  struct Case {
    u16 pattern;
    u16 count;
    size_t spawned;
  };
  // A count of 0 still launches one projectile for patterns 0 and 1 but none for 2, 3 and 4.
  // Pattern 5 launches none even with a count of 3.
  const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 3, 3}, {2, 0, 0}, {2, 4, 4},
                        {3, 0, 0}, {3, 2, 2}, {4, 0, 0}, {4, 5, 5}, {5, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " count " << c.count);
    // Without this the list would still hold the previous case and its size would say nothing
    // about this one.
    m_shooter.ReleaseProjectiles();
    m_shot.spreadPattern = c.pattern;
    m_shot.volleyCount = c.count;
    m_shot.spread = 20.0f;
    CProjectile* last = Fire({0.0f, 0.0f, 1.0f, 0.0f});
    const std::vector<CProjectile*> fired = Fired();
    EXPECT_EQ(fired.size(), c.spawned);
    EXPECT_EQ(last, fired.empty() ? nullptr : fired.back());
  }
  // A row of three along (-dz, 0, dx): the first on the +side end.
  m_shooter.ReleaseProjectiles();
  m_shot.spreadPattern = 0;
  m_shot.volleyCount = 3;
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  const std::vector<CProjectile*> row = Fired();
  ASSERT_EQ(row.size(), 3u);
  // The spread of 20 left by the loop is the full width of the row, so the three stand 10 apart.
  // For direction (0, 0, 1) the axis is (-1, 0, 0), which puts its + end at x = -10.
  EXPECT_FLOAT_EQ(row[0]->GetPosition().x, -10.0f);
  EXPECT_FLOAT_EQ(row[1]->GetPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(row[2]->GetPosition().x, 10.0f);
}

TEST_F(LaunchTest, EmptyPoolSkipsAndPlayerOnlyShotsRefuse) {
  // A pool smaller than the volley: the third launch is skipped, and the call still returns the
  // last projectile that it did launch.
  ASSERT_TRUE(m_pool.Init(2));
  m_shot.spreadPattern = 0;
  m_shot.volleyCount = 3;
  EXPECT_NE(Fire({0.0f, 0.0f, 1.0f, 0.0f}), nullptr);
  EXPECT_EQ(Fired().size(), 2u);
  // The first volley is released so that the null below points at bit 31 and not at a used-up
  // pool.
  m_shooter.ReleaseProjectiles();
  m_shot.SetFlags(u64{1} << 31);
  EXPECT_EQ(Fire({0.0f, 0.0f, 1.0f, 0.0f}), nullptr);  // slot 2: not a player
}

TEST_F(LaunchTest, ExpiryUnlinksReturnsAndLaunchesTheFollowUp) {
  static ShotParam followUp;
  followUp.volleyCount = 1;
  followUp.speed = 4.0f;
  s_followUp = &followUp;
  // Expire looks up the follow-up id through these tables, so they must be in place before a
  // projectile expires.
  g_BattleWorldServices.tables = &m_tables;
  m_shot.followUpShotId = 77;
  m_shot.SetFlags((u64{1} << shot_bits::kFollowUpOnHitOnly) | (u64{1} << shot_bits::kPassEffect));
  CProjectile* a = Fire({1.0f, 0.0f, 0.0f, 0.0f});
  CProjectile* b = Fire({1.0f, 0.0f, 0.0f, 0.0f});
  a->effect = EffectHandle{5, 9};
  a->endPosition = {30.0f, 0.0f, 0.0f, 1.0f};
  // Without a hit there is no follow-up.
  a->Expire(&m_shooter, 0);
  EXPECT_EQ(Fired(), std::vector<CProjectile*>{b});
  // b moved up from second place to head, so its back link has to be cleared.
  EXPECT_EQ(b->listPrev, nullptr);
  EXPECT_EQ(a->flags & kProjectileInUse, 0u);
  EXPECT_EQ(a->effect.serial, 0u);
  EXPECT_EQ(m_pool.GetActiveCount(), 1u);
  // After a hit the follow-up starts where it ended and takes its effect.
  b->flags |= kProjectileHasHit | kProjectileCarriesTag;
  b->tagWord = 0x55;
  b->effect = EffectHandle{6, 2};
  // b never moved and still stands at the origin, so an x of 40 on the follow-up shows that it
  // starts from endPosition.
  b->endPosition = {40.0f, 1.0f, 0.0f, 1.0f};
  b->Expire(&m_shooter, 1);
  const std::vector<CProjectile*> now = Fired();
  ASSERT_EQ(now.size(), 1u);
  CProjectile* next = now[0];
  EXPECT_EQ(next->shot, &followUp);
  EXPECT_EQ(next->GetPosition().x, 40.0f);
  EXPECT_NEAR(next->velocity.x, 4.0f, 1e-5f);  // along the horizontal velocity
  EXPECT_EQ(next->effect.serial, 6u);
  EXPECT_NE(next->flags & kProjectileCarriesTag, 0u);
  EXPECT_EQ(next->tagWord, 0x55);
  // b is unlinked and the follow-up linked, so one projectile is both head and tail. The pool
  // count stays at 1 because one entry went back and one was taken.
  EXPECT_EQ(m_shooter.m_projectiles.first, next);
  EXPECT_EQ(m_shooter.m_projectiles.last, next);
  EXPECT_EQ(m_pool.GetActiveCount(), 1u);
}

TEST_F(LaunchTest, ShotSlotAndAttackTag) {
  CUnitManager units;
  ASSERT_TRUE(units.Init(4));
  // Nothing in the shooter points at borrower, so the launch can reach it only by way of the unit
  // manager.
  g_pUnitManager = &units;
  SCharacterSpawnParams params;
  CCharacter* borrower = units.SpawnCharacter(9, &params);
  CCharacter* other = units.SpawnCharacter(9, &params);
  // Both units get the same state bit, which leaves actionTableOwner as the one difference set
  // between them; other must keep its 65535.
  for (CCharacter* c : {borrower, other}) c->m_stateA |= u64{1} << 36;
  borrower->m_shot.actionTableOwner = &m_shooter;
  CCharacter rider, clone, companion;
  m_shooter.m_shot.rider = &rider;
  m_shooter.m_linkedFigures[0][3] = &clone;  // both tables of linked figures
  m_shooter.m_linkedFigures[1][9] = &companion;
  m_shot.SetFlags(u64{1} << shot_bits::kKeepInSlot);
  m_shot.attackTag = 12;
  CProjectile* p = Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(m_shooter.m_shot.shotSlot, p);
  EXPECT_EQ(m_shooter.m_shot.attackTag, 12);
  EXPECT_EQ(rider.m_shot.attackTag, 12);
  EXPECT_EQ(clone.m_shot.attackTag, 12);
  EXPECT_EQ(companion.m_shot.attackTag, 12);
  EXPECT_EQ(borrower->m_shot.attackTag, 12);
  EXPECT_EQ(other->m_shot.attackTag, 65535);
  p->Expire(&m_shooter, 0);
  // The slot must not outlast its projectile, since the pool can hand the same entry to another
  // launch.
  EXPECT_EQ(m_shooter.m_shot.shotSlot, nullptr);
  m_shooter.m_linkedFigures[0][3] = m_shooter.m_linkedFigures[1][9] = nullptr;
  g_pUnitManager = nullptr;
  units.Term();
}

// Effects 151 and 156 mark their owner's special as started on the same word
// the hit registration reads; other effects leave it.
TEST_F(LaunchTest, SpecialEffectsMarkTheOwnersSpecialAsStarted) {
  for (const u16 effect : {u16{150}, u16{151}, u16{156}}) {
    // Cleared on each pass, or the flag left by 151 would make the check for 156 pass by itself.
    m_shooter.m_hits.hitDisplayFlags = 0;
    m_shot.effectId = effect;
    ASSERT_NE(Fire({0.0f, 0.0f, 1.0f, 0.0f}), nullptr) << effect;
    EXPECT_EQ(HasFlag(m_shooter.m_hits.hitDisplayFlags, kHitDisplaySpecialStarted), effect != 150) << effect;
  }
}

// What a launch asks of its owner: bit 48 lets go of the linked figures it
// owns, a status word starts that status, and the launch shake reaches the
// owner's own player only, scaled by how near its camera is.
TEST_F(LaunchTest, OwnerSideReleaseStatusAndShake) {
  CCharacter figures[2];
  CCharaModelSet models[2];
  for (u32 i = 0; i < 2; ++i) {
    figures[i].m_stats.flags = kCharaStatsInBattle;
    figures[i].m_kindFlags = kCharaKindNoGroundStep;
    figures[i].m_link.owner = &m_shooter;
    figures[i].m_bodyVisual.modelSet = &models[i];
  }
  // The release bit counts in either of the two render blocks, so the checks don't depend on which
  // one carries it.
  auto released = [&](u32 i) { return ((models[i].blocks[0].state | models[i].blocks[1].state) & kModelRenderBlockRelease) != 0; };
  m_shooter.m_linkedFigures[0][4] = &figures[0];
  m_shooter.m_linkedFigures[1][2] = &figures[1];
  // Without bit 48 they stay.
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(m_shooter.m_linkedFigures[0][4], &figures[0]);
  EXPECT_FALSE(released(0));
  m_shot.SetFlags(u64{1} << shot_bits::kReleaseLinked);
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_EQ(m_shooter.m_linkedFigures[0][4], nullptr);
  EXPECT_EQ(m_shooter.m_linkedFigures[1][2], nullptr);
  EXPECT_TRUE(released(0));
  EXPECT_TRUE(released(1));

  // Status 8 (a buff) on a controlled owner.
  m_shot.SetFlags(0);
  m_shooter.m_kindFlags |= kCharaKindControlled;
  m_shot.statusKind = 8;
  EXPECT_FALSE(m_shooter.m_status.Has(eSTATUS_BUFF));
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(m_shooter.m_status.Has(eSTATUS_BUFF));
  // The status shows in two places on the owner: as eSTATUS_BUFF and as bit 5 of its buff word.
  EXPECT_NE(m_shooter.m_figureBuff.buffWord & (1u << 5), 0u);
  m_shot.statusKind = 65535;

  // Shakes: owner is player 1 of two; the camera sits 1000 away (factor 0.75).
  struct Shake {
    u32 player, kind;
    f32 frames, strength;
    u32 priority;
  };
  // Static so that the callback below can reach it without a capture. It therefore outlives the
  // test and is emptied before use.
  static std::vector<Shake> shakes;
  shakes.clear();
  IBattleWorldPlayers* const savedPlayers = g_BattleWorldServices.players;
  ::test::BattleWorldPlayersFake players;
  g_BattleWorldServices.players = &players;
  players.requestViewShake = [](u32 player, u32 kind, f32 frames, f32 strength, u32 priority) {
    shakes.push_back({player, kind, frames, strength, priority});
  };
  players.camera = [](u32, orgl::S_FLOAT_MATRIX44* out) {
    *out = orgl::kIdentityMatrix;
    out->m[3][0] = 1000.0f;
    return true;
  };
  CBattleWorld world;
  g_BattleGlobals.playerCount = 2;
  g_pBattleWorld = &world;
  m_shooter.m_playerSlot = 1;
  struct Row {
    u32 bit;
    u32 kind;
    f32 frames, amplitude;
  };
  for (const Row& row : {Row{40, 3, 15.0f, 48.0f}, Row{41, 3, 15.0f, 24.0f}, Row{42, 3, 15.0f, 12.0f},
                         Row{43, 2, 12.0f, 3.0f}}) {
    shakes.clear();
    // Bits 40 to 42 are set together with 43, so one shake with their own values shows that they
    // take precedence. The strength is the amplitude times 0.75: 48 gives 36 and 3 gives 2.25.
    m_shot.SetFlags((u64{1} << row.bit) | (u64{1} << 43));  // the first bit found wins
    Fire({0.0f, 0.0f, 1.0f, 0.0f});
    ASSERT_EQ(shakes.size(), 1u) << row.bit;
    EXPECT_EQ(shakes[0].player, 1u);
    EXPECT_EQ(shakes[0].kind, row.kind);
    EXPECT_EQ(shakes[0].frames, row.frames);
    EXPECT_NEAR(shakes[0].strength, row.amplitude * 0.75f, 1e-3f);
    EXPECT_EQ(shakes[0].priority, 64u);
  }
  // A non-player owner (slot 2) shakes nobody; neither does a held display bit.
  shakes.clear();
  m_shooter.m_playerSlot = CCharacter::kPlayerSlotNone;
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  // Slot 0 is a player again and the record still has bit 43 from the last row, so the display
  // flag alone holds this shake back.
  m_shooter.m_playerSlot = 0;
  m_shooter.m_hits.hitDisplayFlags |= kHitDisplayNoLaunchShake;
  Fire({0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(shakes.empty());
  g_pBattleWorld = nullptr;
  g_BattleWorldServices.players = savedPlayers;
}

}  // namespace projectile_launch_test

namespace projectile_launch_test {

// The components launch through the shot seam, which hands back every
// projectile of a volley in launch order.
// The special shot's cameras: camera 0 for the owner, camera 1 too on the
// last stock (and outside the default game mode); a new stock asks for its
// figure instead (none without a force leader), and the stocks' end starts
// no camera at all.
TEST_F(LaunchTest, SpecialShotCameras) {
  // Reports one chosen camera as running and notes the starts. The default of 99 is neither camera
  // 0 nor 1, so nothing is in the way unless a case says so.
  struct Host : test::BattleSetPieceHostDefaults {
    bool IsActionCameraRunning(u32 camera) const override { return camera == busy; }
    void StartShotCamera(u32 camera, CCharacter* character, i32, u32 player, u32 mode) override {
      starts.push_back({camera, mode, player});
      who = character;
    }
    u32 busy = 99;
    std::vector<std::array<u32, 3>> starts;
    CCharacter* who = nullptr;
  };
  struct Case {
    const char* name;
    bool player;
    u32 busy;
    bool gauge;
    u32 counter, used, stocks;
    std::vector<std::array<u32, 3>> starts;  // camera, mode, player
    bool summonAsked;
  };
  // Among the gauge rows, the one whose counter equals used (2 and 2) starts cameras; where they
  // differ (1 and 0, 3 and 2) bit 24 of the stats flags is set instead. The busy row shows that a
  // running camera 1 blocks even the default mode, which starts camera 0 only.
  const Case cases[] = {
      {"default mode", true, 99, false, 0, 0, 0, {{0, 0, 1}}, false},
      {"last stock", true, 99, true, 2, 2, 3, {{0, 0, 1}, {1, 0, 1}}, false},
      {"new stock without a leader", true, 99, true, 1, 0, 3, {}, true},
      {"stocks used up", true, 99, true, 3, 2, 3, {}, true},
      {"camera busy", true, 1, false, 0, 0, 0, {}, false},
      {"not a player", false, 99, false, 0, 0, 0, {}, false},
  };
  ::test::AiCommandFake ai;
  ai.InstallRecords();
  const u64 savedFlags = g_BattleGlobals.flags;
  ai.playerBits = [](const CAiCommand*) -> u32 { return 0x2; };  // player 1's command
  // Gives the shooter a non-null command address; the playerBits callback answers 0x2 without
  // reading its argument.
  alignas(8) static u8 commandBytes[8];
  m_shot.SetFlags(u64{1} << shot_bits::kSpecialCamera);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.busy = c.busy;
    g_BattleWorldServices.setPieces = &host;
    m_shooter.m_kindFlags = c.player ? kCharaKindPlayer : 0;
    m_shooter.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(commandBytes);
    // Written whole on each pass, which also clears bit 24, so the last check sees this launch
    // alone.
    m_shooter.m_stats.flags = kCharaStatsInBattle | (c.gauge ? kCharaStatsLevelled : 0);
    m_shooter.m_hits.gauge2Counter = c.counter;
    m_shooter.m_hits.gauge2Stocks = c.stocks;
    m_shooter.m_execution.gauge2Used = c.used;
    Fire({0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_EQ(host.starts, c.starts);
    if (!c.starts.empty()) {
      EXPECT_EQ(host.who, &m_shooter);
    }
    EXPECT_EQ((m_shooter.m_stats.flags & (u64{1} << 24)) != 0, c.summonAsked);
  }
  g_BattleWorldServices.setPieces = nullptr;
  m_shooter.m_stats.aiCommand = nullptr;
  ::test::AiCommandFake::Remove();
  g_BattleGlobals.flags = savedFlags;
}

TEST_F(LaunchTest, TheShotSeamHandsBackEveryProjectileOfAVolley) {
  IBattleShotServices* shots = GetTableBattleShots();
  // The null results below hold only while no tables are loaded, so that is checked first.
  ASSERT_EQ(g_pBattleParamTables, nullptr);
  EXPECT_EQ(shots->GetShotParam(5), nullptr);  // no tables loaded
  EXPECT_EQ(shots->GetShotTimeline(5), nullptr);

  m_shot.volleyCount = 3;
  m_shot.spread = 30.0f;
  // One place more than the volley fills, all null to begin with, so out[3] shows that nothing is
  // written past the returned count.
  CProjectile* out[4] = {};
  const S_FLOAT_VECTOR4 at{0.0f, 0.0f, 0.0f, 1.0f}, dir{0.0f, 0.0f, 1.0f, 0.0f};
  ASSERT_EQ(shots->SpawnProjectiles(&m_shooter, &m_shot, at, dir, orgl::kIdentityMatrix, 0, -1.0f, out, 4), 3u);
  EXPECT_EQ(out[0], m_shooter.m_projectiles.first);
  EXPECT_EQ(out[1], out[0]->listNext);
  EXPECT_EQ(out[2], m_shooter.m_projectiles.last);
  EXPECT_EQ(out[3], nullptr);

  CProjectile* two[2] = {};
  // A volley of three with room for two: the count returned is held to the size of the array.
  ASSERT_EQ(shots->SpawnProjectiles(&m_shooter, &m_shot, at, dir, orgl::kIdentityMatrix, 0, -1.0f, two, 2), 2u);
  // out[2] was the tail after the first volley, so its successor is the first projectile of the
  // second.
  EXPECT_EQ(two[0], out[2]->listNext);  // only the new volley
}

}  // namespace projectile_launch_test
