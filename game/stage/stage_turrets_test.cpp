/*
 * Steps both shooters through fake battle, effect and sound services and checks what those
 * recorded. Time moves in fixed ticks, and events are dated by comparing the recorded counts
 * before and after each update. Shots are traced to their muzzle by position, and launches and
 * warnings are told apart by effect record. Further tests call the impact point search and the
 * shot helpers directly, covering absent ids, sides and services.
 */
#include "game/stage/stage_turrets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/stage/route_test_support.h"
#include "game/stage/stage_kind_test_support.h"
#include "game/data/flow_state_ids.h"

namespace {

// A quarter second is exact in binary, so summed ticks carry no rounding error and event times can
// be compared for equality.
constexpr f32 kTick = 0.25f;

::test::KindWorldSpec ShooterSpec(u8 kind, u32 anchors) {
  ::test::KindWorldSpec s;
  s.kind = kind;
  s.classParameter = 0;
  s.parts[0].anchorCount = static_cast<u8>(anchors);
  for (u32 i = 0; i < anchors; ++i) {
    talv::fixtures::AnchorFixture a;
    // Each anchor's x offset equals its index, which lets a test tell from a shot's position which
    // muzzle fired it.
    a.position[0] = static_cast<f32>(i);
    a.position[1] = 50.0f;
    s.anchors.push_back(a);
  }
  return s;
}

StageBombardmentRecord Bombardment(i16 start, i16 interval, i16 aim) {
  StageBombardmentRecord r{};
  // Unused target slots hold (-1, -1), a cell no player in these tests stands in. Left at zero
  // they would make cell (0, 0) a target.
  for (auto& t : r.targets) t[0] = t[1] = -1;
  r.targets[3][0] = 1, r.targets[3][1] = 1;
  r.groundMode = 1;  // no route grid: every sub-cell reads closed
  r.shot = 1;
  r.launchCue = 0;
  r.warningCue = 1;
  r.startDelay = start;
  r.interval = interval;
  r.aimDelay = aim;
  return r;
}

struct Shooter {
  ::test::FakeStageBattle battle;
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  ::test::KindWorld w;
  StageBombardmentRecord record{};

  Shooter(const ::test::KindWorldSpec& spec, const StageBombardmentRecord& r) : w(spec), record(r) {
    // Cues 0 and 1 select these two entries, so with the offset of 500 a launch shows as effect
    // 507 and an aim as 508.
    w.world.hits = {{7, 0, kStageHitNone, kStageHitNone, {}}, {8, 0, kStageHitNone, kStageHitNone, {}}};
    // The table points at this object's own member, so a copied Shooter would still refer to the
    // source's record.
    w.world.tables.bombardments = &record;
    w.world.tables.bombardmentCount = 1;
    w.Build();
    battle.SetPlayer(0, 7000.0f, 7000.0f);  // cell (1, 1)
  }
  u32 Count(u32 effectRecord) const {
    u32 n = 0;
    for (u32 r : effects.Records()) n += r == effectRecord;
    return n;
  }
};

TEST(StageBombardment, LaunchAimAndDropFollowTheRecordsTiming) {
  Shooter s(ShooterSpec(6, 1), Bombardment(3000, 10000, 2500));
  ASSERT_NE(s.w.object, nullptr);
  std::vector<f32> launches, aims, drops;
  // Sixty ticks cover 15 s: two launches and two aims, but only the first drop. That is why the
  // aims and drops are checked only at their first entry.
  for (u32 k = 0; k < 60; ++k) {
    const f32 t = kTick * static_cast<f32>(k);
    const size_t l = s.sounds.played.size(), a = s.Count(508), d = s.battle.shots.size();
    s.w.object->Update(kTick);
    if (s.sounds.played.size() > l) launches.push_back(t);
    if (s.Count(508) > a) aims.push_back(t);
    if (s.battle.shots.size() > d) drops.push_back(t);
  }
  ASSERT_EQ(launches.size(), 2u);
  // Twelve updates fill the start timer to 3.0, and the thirteenth, at t = 3.0, launches.
  EXPECT_FLOAT_EQ(launches[0], 3.0f);
  EXPECT_GE(launches[1], 13.0f);
  EXPECT_LE(launches[1], 13.0f + kTick);
  ASSERT_FALSE(aims.empty());
  // The aim timer is armed at 1.0 and gains its first tick in the launch update. It reaches 2.5
  // after six ticks, so the update at 4.5 aims. The drop repeats the same count and lands at 6.0.
  EXPECT_FLOAT_EQ(aims[0], 4.5f);
  ASSERT_FALSE(drops.empty());
  EXPECT_FLOAT_EQ(drops[0], 6.0f);
  EXPECT_EQ(s.sounds.played[0].id, 136u);
  EXPECT_EQ(s.Count(507), 2u);  // the launch effect at the one muzzle
  const StageShotRequest& shot = s.battle.shots[0];
  EXPECT_EQ(shot.shotId, 100u);
  EXPECT_EQ(shot.stageShotWord, kStageShotWord);
  EXPECT_FLOAT_EQ(shot.direction.y, -1.0f);
  // Equal to the drop height alone, as the fake terrain lies at 0.
  EXPECT_FLOAT_EQ(shot.position.y, 5000.0f);
  EXPECT_EQ(static_cast<i32>(shot.position.x * 0.0002f), 1);  // inside the player's cell
  EXPECT_EQ(static_cast<i32>(shot.position.z * 0.0002f), 1);
}

TEST(StageBombardment, AShortAimDelayAimsInTheLaunchUpdate) {
  // The aim timer starts at 1.0, which is not below a delay of 1000 ms, so the aim happens without
  // waiting.
  Shooter s(ShooterSpec(6, 1), Bombardment(0, 10000, 1000));
  s.w.object->Update(kTick);
  EXPECT_EQ(s.Count(507), 1u);
  EXPECT_EQ(s.Count(508), 1u);
}

TEST(StageBombardment, NoCandidateNoAimAndTheScriptStateStopsIt) {
  Shooter s(ShooterSpec(6, 1), Bombardment(0, 10000, 1000));
  s.battle.SetPlayer(0, 100.0f, 100.0f);  // cell (0, 0) is no target
  ::test::FakeStageBattle::s_flow = eSTATE_EVENT_SCENE;
  // The scene state returns before any timer is touched, so the launch is still due on the next
  // update.
  s.w.object->Update(kTick);
  EXPECT_TRUE(s.effects.played.empty());
  ::test::FakeStageBattle::s_flow = 0;
  s.w.object->Update(kTick);
  EXPECT_EQ(s.Count(507), 1u);
  EXPECT_EQ(s.Count(508), 0u);
}

TEST(StageBombardment, BothPlayersTargetedPicksPlayerZeroNinetyEightInAHundred) {
  // With all delays at zero every update launches and aims, which gives one target choice per
  // update. Ground mode 1 without a grid accepts the first point, so no aim is given up and the
  // total is exactly 2000.
  StageBombardmentRecord r = Bombardment(0, 0, 0);
  r.targets[4][0] = 3, r.targets[4][1] = 3;
  Shooter s(ShooterSpec(6, 1), r);
  s.battle.SetPlayer(1, 17000.0f, 17000.0f);  // cell (3, 3)
  g_sharedRandomState = 12345;
  for (u32 k = 0; k < 2000; ++k) s.w.object->Update(kTick);
  u32 first = 0, second = 0;
  for (const auto& p : s.effects.played) {
    if (p.record != 508) continue;
    (static_cast<i32>(p.transform.m[3][0] * 0.0002f) == 3 ? second : first)++;
  }
  EXPECT_EQ(first + second, 2000u);
  EXPECT_GT(second, 15u);  // about 40 expected
  EXPECT_LT(second, 70u);
}

TEST(StageBombardment, ImpactPointsAreTriedTenTimesThenScannedOrGivenUp) {
  ::test::FakeStageBattle battle;
  talv::fixtures::RouteData data = talv::fixtures::OpenRouteGrid(4, 4);
  u8* blocked = ::test::FixtureCell(&data, 1, 1)->blocked;
  for (u32 row = 0; row < 5; ++row) blocked[row] = 0x1F;
  // Row 3 with bit 2 cleared is the sub-cell at x = 5 * 1 + 2 = 7 and z = 5 * 1 + 3 = 8.
  blocked[3] = 0x1F & ~(1u << 2);  // only sub-cell (7, 8) is open
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  battle.grid = grid.grid.get();
  f32 x = 0, z = 0;
  // One open sub-cell in 25 is missed by all ten tries about two times in three, so a range of
  // seeds is likely to exercise both the random hit and the scan.
  for (u32 seed = 1; seed < 20; ++seed) {
    g_sharedRandomState = seed;
    ASSERT_TRUE(CStageBombardment::PickImpactPoint(1, 1, 0, &x, &z)) << seed;
    EXPECT_EQ(static_cast<i32>(x * 0.001f), 7);
    EXPECT_EQ(static_cast<i32>(z * 0.001f), 8);
  }
  EXPECT_FALSE(CStageBombardment::PickImpactPoint(2, 2, 1, &x, &z));  // no closed sub-cell there
  EXPECT_FALSE(CStageBombardment::PickImpactPoint(1, 1, 2, &x, &z));  // no such ground mode
  EXPECT_FALSE(CStageBombardment::PickImpactPoint(1, 1, -1, &x, &z));
  // Without an open one the scan finds nothing either.
  blocked[3] = 0x1F;
  ::test::LoadedRouteGrid closed(data);
  battle.grid = closed.grid.get();
  EXPECT_FALSE(CStageBombardment::PickImpactPoint(1, 1, 0, &x, &z));
}

TEST(StageTurret, AnchorFiveFiresFirstAfterFourSecondsThenEvery2Point2) {
  ::test::FakeStageBattle battle;
  ::test::KindWorld w(ShooterSpec(18, 6));
  ASSERT_NE(w.Build(), nullptr);
  EXPECT_FALSE(w.Record().stateFlags & kStageStateUpdate);
  w.object->m_stateBytes[1] = 1;
  std::vector<f32> fired;
  for (u32 k = 0; k < 60; ++k) {
    const size_t before = battle.shots.size();
    w.object->Update(kTick);
    for (size_t i = before; i < battle.shots.size(); ++i)
      if (battle.shots[i].position.x == 1005.0f) fired.push_back(kTick * static_cast<f32>(k));
  }
  ASSERT_GE(fired.size(), 3u);
  // The comparison is strict: at 4.0 elapsed the muzzle still waits, and it fires one tick later
  // at 4.25. Repeats come when nine ticks make 2.25, the first sum above 2.2.
  EXPECT_GT(fired[0], 4.0f);
  EXPECT_LE(fired[0], 4.0f + kTick);
  for (size_t i = 1; i < fired.size(); ++i) {
    EXPECT_GT(fired[i] - fired[i - 1], 2.2f);
    EXPECT_LE(fired[i] - fired[i - 1], 2.2f + kTick);
  }
  EXPECT_EQ(battle.shots[0].shotId, kStageTurretShot);
  EXPECT_EQ(battle.shots[0].side, 1);
}

TEST(StageTurret, AnchorsPastFiftyNeverFireAndAFarFocusStopsTheClock) {
  ::test::FakeStageBattle battle;
  ::test::KindWorld w(ShooterSpec(18, 52));
  ASSERT_NE(w.Build(), nullptr);
  // Twenty seconds outlast the longest first interval of 9.6 s, so anchors 50 and 51, at x = 1050
  // and 1051, would have shown up if they had a clock.
  for (u32 k = 0; k < 80; ++k) w.object->Update(kTick);
  for (const StageShotRequest& s : battle.shots) EXPECT_LT(s.position.x, 1050.0f);
  EXPECT_FALSE(battle.shots.empty());

  ::test::KindWorld far(ShooterSpec(18, 2));
  ASSERT_NE(far.Build(), nullptr);
  battle.shots.clear();
  battle.hasFocus = true;
  // The focus is 6000 away along x, beyond the range of 5000. Ten seconds of updates would
  // otherwise bring several shots from both muzzles.
  battle.focus = {7000.0f, 0.0f, 1000.0f, 1.0f};
  for (u32 k = 0; k < 40; ++k) far.object->Update(kTick);
  EXPECT_TRUE(battle.shots.empty());
}

TEST(StageShots, PartShotsAndHitSides) {
  ::test::FakeStageBattle battle;
  int owner = 0;
  EXPECT_FALSE(SpawnStagePartShot(65535, true, 1, nullptr, {}, {}, &owner));
  EXPECT_TRUE(SpawnStagePartShot(12, true, 1, nullptr, {1, 2, 3, 1}, {0, 0, 1, 0}, &owner));
  ASSERT_EQ(battle.shots.size(), 1u);
  EXPECT_TRUE(battle.shots[0].launch);
  EXPECT_EQ(battle.shots[0].owner, &owner);
  EXPECT_EQ(battle.shots[0].stageShotWord, 0);
  StageAttacker a;
  const struct {
    u8 side, expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}};
  for (const auto& c : cases) {
    a.side = c.side;
    EXPECT_EQ(GetHitSide(&a), c.expected);
  }
  EXPECT_EQ(GetHitSide(nullptr), 0);
  // Removing the service comes last, since after it no shot reaches the fake.
  SetStageBattleServices(nullptr);
  EXPECT_FALSE(SpawnStageShot(nullptr, 1, 0, {}, {}, nullptr));
}

}  // namespace

namespace {

// A broken part's shot record: A then B for the hit's side, in the hit's
// character's name, with the record's launch flag; 65535 is no shot.
TEST(StagePartShots, ARecordSpawnsAThenBForTheHitsSide) {
  struct Case {
    u16 a, b;
    u8 side;
    std::vector<u32> spawned;
    bool answer;
  } cases[] = {
      {7, 9, 2, {7, 9}, true},
      {65535, 9, 1, {9}, true},
      {7, 65535, 0, {7}, true},
      {65535, 65535, 1, {}, false},
  };
  for (const Case& c : cases) {
    ::test::FakeStageBattle battle;
    StageShotRecord record{c.a, c.b, {}, 1, 0};
    StageAttacker attacker;
    attacker.side = c.side;
    int owner = 0;
    const orgl::S_FLOAT_VECTOR4 at{1, 2, 3, 1}, towards{0, 0, 1, 0};
    EXPECT_EQ(SpawnStagePartShots(record, GetHitSide(&attacker), nullptr, at, towards, &owner), c.answer);
    ASSERT_EQ(battle.shots.size(), c.spawned.size());
    for (size_t i = 0; i < c.spawned.size(); ++i) {
      EXPECT_EQ(battle.shots[i].shotId, c.spawned[i]);
      EXPECT_EQ(battle.shots[i].side, c.side);
      EXPECT_EQ(battle.shots[i].owner, &owner);
      EXPECT_TRUE(battle.shots[i].launch);
      EXPECT_EQ(battle.shots[i].position.y, 2.0f);
    }
  }
  EXPECT_EQ(GetHitSide(nullptr), 0) << "no hit context";
}

}  // namespace
