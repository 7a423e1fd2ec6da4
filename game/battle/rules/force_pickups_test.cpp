// Force pick-ups and growth: heals, gauge, counters, money and points, the
// drops' hand-over, experience awards and the tenths carry.
#include "game/battle/rules/force_pickups.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/troop_record.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"

namespace {

// What the fake services answer with and what they record. The lambdas in SetUp capture nothing,
// so they reach the running test's copy through g_pickups.
struct PickupWorld {
  bool command = false;
  SLeaderVitals vitals;
  u32 skills[64] = {};
  std::vector<std::pair<u32, u32>> logged;  // kind, amount
  std::vector<u32> sounds;
  u32 rankUps = 0;
};
PickupWorld* g_pickups = nullptr;

// Gives each test a force in slot 0 with a dormant troop at 50 of 100 life, level floor 3, game
// mode 1 and known pick-up values and parameters. A test puts the leader on the field by setting
// both world.command and force.leaderCommand, since the code checks the pointer before it asks the
// service.
class ForcePickups : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_pickups = &world;
    forcesFake.getLeaderVitals = [](const CForce*, SLeaderVitals* out) {
      *out = g_pickups->vitals;
      return g_pickups->command;
    };
    forcesFake.setLeaderVitals = [](CForce*, const SLeaderVitals& v) { g_pickups->vitals = v; };
    // Ids past the array read as 0, so a skill without an entry adds no bonus.
    forcesFake.leaderSkillValue = [](const CForce*, u32 skill) { return skill < 64 ? g_pickups->skills[skill] : 0u; };
    hudPanelsFake.logPickup = [](const CForce*, u32 kind, u32 amount) { g_pickups->logged.emplace_back(kind, amount); };
    soundFake.playSoundEffect = [](u32 id, i32) { g_pickups->sounds.push_back(id); };
    hudPanelsFake.onForceRankUp = [](CForce*) { ++g_pickups->rankUps; };
    // Rank 0 is worth 100, the figure behind the rank points expected in ExperienceAwards.
    chapterFake.rankPointValue = [](u32 rank) { return 100u * (rank + 1); };
    std::vector<u8>& items = env.source.Get(7485);
    // The data is only lengthened when too short, so whatever else it holds stays in place.
    if (items.size() < 12100 + 18 * 4) items.resize(12100 + 18 * 4);
    // Indexed by kind: the three heals are 30, kind 3 is 5, kinds 5 and 6 are 4 and 6, and kinds 7
    // to 9 are 100, 200 and 300.
    const i16 values[18] = {30, 30, 30, 5, 0, 4, 6, 100, 200, 300, 0, 0, 0, 0, 0, 0, 0, 0};
    for (u32 k = 0; k < 18; ++k) ::PutField<i16>(items, 12100 + 4 * k, values[k]);
    std::vector<u8>& params = env.source.Get(7478);
    if (params.size() < 120 * 4) params.resize(120 * 4);
    ::PutField<u32>(params, 74 * 4, 20);
    ::PutField<u32>(params, 75 * 4, 5);
    ::PutField<u32>(params, 78 * 4, 100);
    ::PutField<u32>(params, 81 * 4, 10);
    ::PutField<u32>(params, 82 * 4, 20);
    // Comes after the edits to the source bytes, so that the tables are loaded with these values.
    LoadData();
    g_BattleGlobals.levelFloor = 3;
    g_BattleGlobals.gameMode = 1;
    force.index = 0;
    force.leaderTroop = &troop;
    troop.leaderMaxLife = troop.maxLifeSum = 100;
    troop.leaderLife = troop.lifeSum = 50;
    // A level-1 growth record below the top cap.
    CCharaGrowth growth;
    // Cleared first, so that experience, rank and rank points start from 0 and the tests can
    // expect exact totals.
    std::memset(&growth, 0, sizeof(growth));
    growth.m_level = 1;
    growth.m_capStage = 5;
    std::memcpy(g_BattleGlobals.forceUnitRecords[0].growth, &growth, sizeof(growth));
  }
  void TearDown() override {
    g_pickups = nullptr;
    RulesTest::TearDown();
  }
  // Returns a copy taken at the time of the call, so a test has to call it again after each award.
  CCharaGrowth Growth() const {
    CCharaGrowth growth;
    std::memcpy(&growth, g_BattleGlobals.forceUnitRecords[0].growth, sizeof(growth));
    return growth;
  }
  PickupWorld world;
  CForce force;
  CTroop troop;
};

TEST_F(ForcePickups, HealsASpawnedLeaderOrItsDormantTroop) {
  world.command = true;
  force.leaderCommand = reinterpret_cast<CAiCommand*>(&world);  // only tested for presence
  world.vitals = {100.0f, 1000.0f, 0.0f, 3000.0f};
  ApplyForceEffect(&force, 0, true, true);
  // 100 + 30 x 10 = 400.
  EXPECT_EQ(world.vitals.life, 400.0f);
  world.skills[37] = 5;
  ApplyForceEffect(&force, 1, true, false);
  // Skill 37 at 5 adds 50 to the 300, so 400 becomes 750.
  EXPECT_EQ(world.vitals.life, 750.0f);
  ApplyForceEffect(&force, 2, true, false);
  EXPECT_EQ(world.vitals.life, 1000.0f) << "never above the maximum";
  // The third heal had room for only 250 but is logged as 350, because the log shows the nominal
  // amount.
  EXPECT_EQ(world.logged, (std::vector<std::pair<u32, u32>>{{0, 300}, {1, 350}, {2, 350}}));
  EXPECT_EQ(world.sounds, std::vector<u32>{8});

  force.leaderCommand = nullptr;
  world.command = false;
  ApplyForceEffect(&force, 0, true, false);
  // The troop gets the bare 30 on top of 50. Skill 37 is still 5 and plays no part.
  EXPECT_EQ(troop.leaderLife, 80u);
  EXPECT_EQ(world.logged.back(), (std::pair<u32, u32>{0, 30}));
}

TEST_F(ForcePickups, GaugeAndFullHeal) {
  troop.gaugeA = 2500.0f;
  troop.gaugeAMax = 3000.0f;
  ApplyForceEffect(&force, 3, true, false);
  EXPECT_EQ(troop.gaugeA, 1000.0f) << "a dormant troop's gauge is set, not raised";
  // The value 5 is logged times ten, although the gauge itself moves by a fixed step.
  EXPECT_EQ(world.logged.back(), (std::pair<u32, u32>{3, 50}));
  ApplyForceEffect(&force, 4, false, false);
  EXPECT_EQ(troop.gaugeA, 3000.0f);
  EXPECT_EQ(troop.leaderLife, 100u);

  world.command = true;
  force.leaderCommand = reinterpret_cast<CAiCommand*>(&world);
  world.vitals = {10.0f, 500.0f, 2500.0f, 3000.0f};
  ApplyForceEffect(&force, 3, false, false);
  // 2500 + 1000 is held at the maximum. The dormant troop above fell to 1000 from the same start.
  EXPECT_EQ(world.vitals.gaugeA, 3000.0f);
  world.vitals.gaugeA = 0.0f;
  ApplyForceEffect(&force, 4, false, false);
  EXPECT_EQ(world.vitals.life, 500.0f);
  EXPECT_EQ(world.vitals.gaugeA, 3000.0f);
}

TEST_F(ForcePickups, CountersMoneyPointsAndDrops) {
  SBattleGlobals& g = g_BattleGlobals;
  force.pickupCountA = 99;
  const u32 before = Growth().m_experience;
  ApplyForceEffect(&force, 6, true, true);
  EXPECT_EQ(force.pickupCountA, 99) << "count A stays at its cap";
  // Value 6 times level floor 3, paid although the count could not rise.
  EXPECT_EQ(Growth().m_experience, before + 6 * 3) << "the experience still comes";
  EXPECT_EQ(world.logged.back(), (std::pair<u32, u32>{6, 18}));
  EXPECT_EQ(world.sounds.back(), 10u);
  ApplyForceEffect(&force, 5, false, false);
  EXPECT_EQ(force.pickupCountB, 1);

  ApplyForceEffect(&force, 8, true, false);
  EXPECT_EQ(g.rewardTotal, 200u);
  g.bonusTotal = 999999;
  ApplyForceEffect(&force, 17, false, false);
  EXPECT_EQ(g.bonusTotal, 999999u);

  // Kinds 14-16 roll their drops on the force table (tested with the drops).
  CForceTable table;
  g_pForceTable = &table;
  // All the weight lies on class 0, the gains are 1 to 5 and the level cap is 20. It is static so
  // that the lambda can use it without a capture.
  static const u8 kRow[12] = {100, 0, 0, 0, 0, 1, 2, 3, 4, 5, 20, 0};
  chapterFake.dropRow = [](u32) { return kRow; };
  ApplyForceEffect(&force, 14, false, false);
  EXPECT_EQ(table.rewardCount, 1u);
  // The table is a local of this test, so the global must not keep pointing to it.
  g_pForceTable = nullptr;

  world.logged.clear();
  world.sounds.clear();
  ApplyForceEffect(&force, 18, true, true);
  ApplyForceEffect(&force, 11, true, true);
  // Kind 11 is in range and has no effect, yet it is logged with 0 and plays the default sound.
  EXPECT_EQ(world.logged, (std::vector<std::pair<u32, u32>>{{11, 0}})) << "kind 18 is nothing at all";
  EXPECT_EQ(world.sounds, std::vector<u32>{8});
}

TEST_F(ForcePickups, ExperienceAwards) {
  // Base 1, parameter 75 = 5: 0.5 raised to 1, times level floor 3.
  AwardExperience(&force, &troop, 1.0f, false);
  EXPECT_EQ(force.experienceGained, 3u);
  // Officer bonus: trunc(20 - 0.7 + 1) = 20, times 3.
  troop.rank = 2;
  AwardExperience(&force, &troop, 1.0f, true);
  EXPECT_EQ(force.experienceGained, 63u);
  troop.rank = 4;
  AwardExperience(&force, &troop, 1.0f, true);
  // Rank 4 is no longer below 4, so the bonus is left out and the call pays 3 again.
  EXPECT_EQ(force.experienceGained, 66u);
  // A group leader's fall: parameter 74 x level floor.
  AwardKillExperience(&force, true);
  // 20 x 3 = 60 on top of 66.
  EXPECT_EQ(force.experienceGained, 126u);
  AwardKillExperience(&force, false);
  EXPECT_EQ(force.experienceGained, 127u);  // trunc(0.5 x 3) = 1
  EXPECT_EQ(Growth().m_experience, 127u);
  // Rank points: trunc(100 x 10 x 100 x 0.0001) = 10 a call (game mode 1).
  EXPECT_EQ(Growth().m_rankPoints, 10u * 5);
}

TEST_F(ForcePickups, RankPointsStopAtTheTopRanks) {
  SForceUnitRecord& unit = g_BattleGlobals.forceUnitRecords[0];
  CCharaGrowth growth = Growth();
  // Close enough to the next rank that the 10 points below take the growth rank from 0 to 1.
  growth.m_rankPoints = 99995;
  std::memcpy(unit.growth, &growth, sizeof(growth));
  AddForceRankPoints(&force, 10);
  EXPECT_EQ(Growth().m_weaponRank, 1);
  EXPECT_EQ(unit.weapon[3], 1) << "the weapon follows the growth rank";
  EXPECT_EQ(world.rankUps, 1u);
  const u32 points = Growth().m_rankPoints;
  // The growth rank is still only 1 here, so it is the weapon alone that stops the points.
  unit.weapon[3] = 5;
  AddForceRankPoints(&force, 10);
  EXPECT_EQ(Growth().m_rankPoints, points) << "a top-rank weapon takes no points";
}

TEST_F(ForcePickups, TenthsCarryIntoWholes) {
  EXPECT_FALSE(AccumulateTenths(&force, 0.35f));
  EXPECT_FALSE(AccumulateTenths(&force, 0.35f));
  EXPECT_FALSE(AccumulateTenths(&force, 0.35f));
  // Each 0.35 counts as 3 tenths: 3, 6, 9, then 12, which gives one whole and leaves 2.
  EXPECT_TRUE(AccumulateTenths(&force, 0.35f));
  EXPECT_EQ(force.tenths, 2);
}

}  // namespace
