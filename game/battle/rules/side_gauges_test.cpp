// The side gauges' frame rule: deductions from the tallies, gains, objectives,
// saturation and the level announcements.
#include "game/battle/rules/side_gauges.h"

#include <gtest/gtest.h>

#include <limits>

#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/troop_record.h"

namespace {

// What the faked services received during a test, and in reports the stage flags they hand back.
struct GaugeRecord {
  std::vector<std::pair<u32, std::vector<i32>>> events;
  std::vector<i32> sent;
  u32 reports = 0;
  u32 refreshes = 0;
  u32 clears = 0;
  std::vector<u32> troopReactions;
};
GaugeRecord* g_gauge = nullptr;

class SideGauges : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_gauge = &gauge;
    frameEventsFake.dispatchBattleEvent = [](u32 kind, const i32 r[7]) { g_gauge->events.push_back({kind, {r, r + 7}}); };
    onlineFake.sendGaugeChange = [](i32 change) { g_gauge->sent.push_back(change); };
    stageMapFake.stageReportFlags = [] { return g_gauge->reports; };
    stageMapFake.stageAnnounceValue = [] { return 77u; };
    hudPanelsFake.refreshStageGaugeDisplay = [] { ++g_gauge->refreshes; };
    stageMapFake.clearStageFrameReports = [] { ++g_gauge->clears; };
    troopsFake.troopsOnSideGauge = [](u32 side) { g_gauge->troopReactions.push_back(side); };
    std::vector<u8>& params = env.source.Get(7478);
    // Words 45 to 51 are written below, so the file must be long enough to hold them.
    if (params.size() < 120 * 4) params.resize(120 * 4);
    ::PutField<u32>(params, 45 * 4, 30);  // bonus period
    // Each bonus parameter holds its own number, so the gain seen in a test tells which parameter
    // was read.
    for (u32 p = 46; p <= 51; ++p) ::PutField<u32>(params, p * 4, p);
    ScenarioWord(12, 22, 700);
    ScenarioWord(12, 24, 300);
    LoadData();
    SBattleGlobals& g = g_BattleGlobals;
    g.scenarioId = 12;
    g.difficulty = 1;  // factor 1.0
    g.sideGauge[0] = g.sideGauge[1] = 1000;
    // Level 2 fits a gauge of 1000, so the first update of a test announces nothing by itself.
    g.gaugeLevel[0] = g.gaugeLevel[1] = 2;
    // Far from due, so the periodic bonus stays out of every test that does not set the timer
    // itself.
    g.periodicBonusTimer = 1000.0f;
  }
  void TearDown() override {
    g_gauge = nullptr;
    RulesTest::TearDown();
  }
  GaugeRecord gauge;
};

TEST_F(SideGauges, TalliesBecomeDeductions) {
  SBattleGlobals& g = g_BattleGlobals;
  AddSideKillCount(1, 49);
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 1000u) << "49 soldiers cost nothing yet";
  // The 49 soldiers were kept as a remainder; this one completes the fifty, which costs 25 at
  // factor 1.0.
  AddSideKillCount(1, 1);
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 975u);

  // 999 -> 1001: one thousand crossed and the fifties.
  g.sideGauge[1] = 1000;
  // Tally and remainder are set together, as the counting would have left them: 999 % 50 = 49. Two
  // more soldiers complete a fifty and also pass 1000, so both deductions fall due in one update.
  g.sideTally[1] = 999;
  g.tallyRemainder[1] = 999 % 50;
  AddSideKillCount(1, 2);
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 1000u - 100 - 25);
  EXPECT_EQ(g.sideGauge[0], 1000u) << "side 0 never moves by this rule";
}

TEST_F(SideGauges, KeyOfficersShareTheBaseAndCountBCostsFive) {
  SBattleGlobals& g = g_BattleGlobals;
  struct Case {
    u32 difficulty;
    u32 keyOfficers;
    u32 a, b;
    u32 gauge;
  };
  const Case cases[] = {
      {1, 3, 1, 0, 1000 - 133},   // 400 / 3
      {1, 3, 2, 0, 1000 - 266},   // truncated once for both
      {1, 0, 1, 0, 1000 - 400},   // no key officers: counted as one
      {0, 3, 1, 0, 1000 - 160},   // factor 1.2: 400 / 3 x 1.2
      {1, 3, 0, 3, 1000 - 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.difficulty << " " << c.keyOfficers << " " << c.a << " " << c.b);
    g.difficulty = c.difficulty;
    g.sideGauge[1] = 1000;
    g.sideCountA[1] = g.sideCountB[1] = 0;
    // Set anew for each case, because the update itself raises a count of 0 to 1 and stores it.
    g.keyOfficerCount[1] = c.keyOfficers;
    AddSideCountA(1, c.a);
    AddSideCountB(1, c.b);
    // The base of 400 is divided by the key officers, then multiplied by the factor and the count,
    // and truncated at the end: 400 / 3 * 2 = 266.67 costs 266.
    UpdateSideGauges(0.0f);
    EXPECT_EQ(g.sideGauge[1], c.gauge);
    EXPECT_EQ(g.sideEvents[1].words[2], 0u);
    EXPECT_EQ(g.sideEvents[1].words[3], 0u);
  }
}

TEST_F(SideGauges, GainsAndSaturation) {
  SBattleGlobals& g = g_BattleGlobals;
  g.sideGauge[1] = 3;
  g.sideEvents[1].words[5] = 10;
  // 3 - 10 would be -7; the clamp lifts it to 1.
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 1u) << "a gauge never reaches 0";

  g.sideGauge[1] = 990;
  g.sideGains[1].pendingGain = 30;
  // 990 + 30 = 1020 is cut to the upper end of the range.
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 1000u);

  g.sideGauge[1] = 500;
  AddSideCountC(1, 1);  // bonus counter: 50 / f
  g.sideGains[1].pendingFlatGain = 7;
  // The bonus counter brings 50 / 1.0 and the flat gain 7, so 500 becomes 557.
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 557u);
  EXPECT_EQ(g.sideGains[1].bonusCounter, 0u);
  EXPECT_EQ(g.sideGains[1].pendingFlatGain, 0u);
}

TEST_F(SideGauges, WonObjectivesChargeTheirShare) {
  SBattleGlobals& g = g_BattleGlobals;
  g.objectiveCount = 4;
  g.objectiveId[0] = 100;
  g.objectiveId[1] = 101;
  ObjectiveWon(101);
  ObjectiveWon(555);  // not in a slot: only counted
  EXPECT_EQ(g.objectivesWonCount, 2u);
  EXPECT_EQ(g.objectiveDone[1], 1u);
  EXPECT_EQ(g.sideEvents[1].words[4], 1u);
  // One slot is marked, so one share of 1000 / 4 = 250 is charged; the objective outside the slots
  // costs nothing.
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 750u);
  EXPECT_EQ(g.objectiveDone[1], 0u);
  EXPECT_EQ(g.sideEvents[1].words[4], 0u);

  ObjectiveLost(100);
  EXPECT_EQ(g.objectivesLostCount, 1u);
  EXPECT_EQ(g.sideEvents[0].words[4], 1u);
  // The loss set the objective word of side 0. Side 1's word is still 0, so the slots are not
  // charged, but the marks are cleared all the same.
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 750u) << "a lost objective does not charge the enemy";

  // A damaged record with no objective count divides by one.
  g.objectiveCount = 0;
  ObjectiveWon(101);
  // With a divisor of 1 the share is the whole maximum: 750 - 1000 falls below the range and ends
  // at 1.
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 1u);
}

TEST_F(SideGauges, LevelChangesAreAnnounced) {
  SBattleGlobals& g = g_BattleGlobals;
  g.sideEvents[1].words[5] = 301;  // 699: level 1
  UpdateSideGauges(0.0f);
  ASSERT_EQ(gauge.events.size(), 1u);
  EXPECT_EQ(gauge.events[0].first, 5u);
  // After 0 and 11 come the side, 0 for falling or 1 for rising, and the new level.
  EXPECT_EQ(gauge.events[0].second, (std::vector<i32>{0, 11, 1, 0, 1, -1, -1}));
  EXPECT_EQ(g.gaugeLevel[1], 1u);
  EXPECT_EQ(gauge.refreshes, 1u);
  EXPECT_EQ(gauge.troopReactions, std::vector<u32>{1});
  EXPECT_EQ(gauge.clears, 1u);

  gauge.events.clear();
  UpdateSideGauges(0.0f);
  EXPECT_TRUE(gauge.events.empty()) << "an unchanged level says nothing";
  EXPECT_EQ(gauge.refreshes, 1u);

  // The report bit refreshes without a level change; the announce bit speaks.
  gauge.reports = (1u << 1) | (16u << 1);
  UpdateSideGauges(0.0f);
  ASSERT_EQ(gauge.events.size(), 1u);
  // The update passes six values for this event; the seventh arrives as -1. No level event
  // follows, since the level is unchanged.
  EXPECT_EQ(gauge.events[0].second, (std::vector<i32>{0, 12, 77, -1, -1, -1, -1}));
  EXPECT_EQ(gauge.refreshes, 2u);

  gauge.events.clear();
  gauge.reports = 0;
  g.sideGains[1].pendingFlatGain = 300;  // 999: level 2, rising
  UpdateSideGauges(0.0f);
  ASSERT_EQ(gauge.events.size(), 1u);
  EXPECT_EQ(gauge.events[0].second, (std::vector<i32>{0, 11, 1, 1, 2, -1, -1}));
}

// Player 0's force with a leader troop of `troopClass`, installed as the
// battle's force table for the scope.
struct SPlayerLeaderTable {
  // The table points into this object's own members, so it must not be copied or moved. As a local
  // of the test body it puts the old table back before TearDown runs.
  explicit SPlayerLeaderTable(u32 troopClass) : saved(g_pForceTable) {
    troop.troopClass = troopClass;
    table.forces[0].leaderTroop = &troop;
    table.playerForces[0] = &table.forces[0];
    g_pForceTable = &table;
  }
  ~SPlayerLeaderTable() { g_pForceTable = saved; }
  CForceTable table;
  CTroop troop;
  CForceTable* saved;
};

TEST_F(SideGauges, PeriodicBonusByClassAndNight) {
  SBattleGlobals& g = g_BattleGlobals;
  const SPlayerLeaderTable leader(1);

  g.sideGauge[1] = 500;
  g.periodicBonusTimer = 1.0f;
  g.clock = 43200.0f;  // noon
  // 1.0 - 0.5 leaves 0.5, which is still above 0, so no bonus yet; the second half second brings
  // the timer to exactly 0, and that is due.
  UpdateSideGauges(0.5f);
  EXPECT_EQ(g.sideGauge[1], 500u);
  UpdateSideGauges(0.5f);
  EXPECT_EQ(g.sideGauge[1], 547u);  // parameter 46 + 0 + 1
  EXPECT_FLOAT_EQ(g.periodicBonusTimer, 30.0f);

  g.clock = 0.0f;  // night
  g.periodicBonusTimer = -65.0f;  // spent long ago: one bonus, the timer refilled
  // 65 seconds overdue is more than two periods, yet only one bonus of 50 is paid: 46 + 3 for the
  // night + 1 for the class.
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 547u + 50);
  EXPECT_FLOAT_EQ(g.periodicBonusTimer, 25.0f);

  // A bonus period of 0 in the data gives the bonus every frame, never a hang.
  ::PutField<u32>(env.source.Get(7478), 45 * 4, 0);
  LoadData();
  g.periodicBonusTimer = 0.0f;
  g.sideGauge[1] = 500;
  // Each call lowers the timer from 0 to -0.1, pays the night bonus of 50 and sets the timer back
  // to 0.
  UpdateSideGauges(0.1f);
  UpdateSideGauges(0.1f);
  EXPECT_EQ(g.sideGauge[1], 500u + 2 * 50);
  // The spent timer stays at 0, which a resume reads back.
  EXPECT_EQ(g.periodicBonusTimer, 0.0f);
  EXPECT_TRUE(IsPeriodicBonusTimerSound(g.periodicBonusTimer));
}

// A restored timer of any value: one bonus a call at most, the timer back
// within (0, period] in one step (a far negative f32 would swallow the
// period's additions in a loop), and only timers within a period of 0 sound.
TEST_F(SideGauges, TheBonusTimerIsRaisedInOneStepWhateverItHolds) {
  SBattleGlobals& g = g_BattleGlobals;
  const SPlayerLeaderTable leader(0);
  g.clock = 43200.0f;  // noon: parameter 46 of class 0
  constexpr f32 kPeriod = 30.0f;
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  struct Case {
    f32 timer;
    u32 bonuses;
    bool sound;
  };
  // NaN is not greater than 0, so it counts as due and the timer restarts at a full period.
  // Infinity is greater than 0, so it brings no bonus and is left as it is. Both ends of the sound
  // range are allowed, hence true for exactly one period.
  const Case cases[] = {{-1.0f, 1, true},  {-1.0e6f, 1, false},   {-1.0e9f, 1, false},      {nan, 1, false},
                        {inf, 0, false},   {0.0f, 1, true},       {kPeriod, 0, true},       {kPeriod + 1.0f, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer);
    EXPECT_EQ(IsPeriodicBonusTimerSound(c.timer), c.sound);
    // RunPeriodicBonus is called directly here, without the update that would use up the gain, so
    // it is reset by hand for each case.
    g.sideGains[1].pendingGain = 0;
    g.periodicBonusTimer = c.timer;
    RunPeriodicBonus(0.0f);
    EXPECT_EQ(g.sideGains[1].pendingGain, 46u * c.bonuses);
    if (c.bonuses) {
      EXPECT_GT(g.periodicBonusTimer, 0.0f);
      EXPECT_LE(g.periodicBonusTimer, kPeriod);
    }
  }
  g.periodicBonusTimer = -65.0f;
  RunPeriodicBonus(0.0f);
  EXPECT_FLOAT_EQ(g.periodicBonusTimer, 25.0f) << "raised by whole periods";
}

TEST_F(SideGauges, OnlineBattleSendsTheChangeAndTakesTheCarry) {
  SBattleGlobals& g = g_BattleGlobals;
  g.flags = eBF_ONLINE;
  // One complete fifty, worth 25 at factor 1.0, which stays recorded until the status bit is
  // there.
  AddSideKillCount(1, 50);
  UpdateSideGauges(0.0f);
  EXPECT_EQ(g.sideGauge[1], 1000u) << "without the local side bit the tallies wait";
  EXPECT_EQ(g.sideEvents[1].words[0], 1u);
  EXPECT_TRUE(gauge.sent.empty());

  record.onlineStatus = 1u << 8;
  // A negative carry is stored in an unsigned word and must be read back as signed.
  g.sideGaugeCarry[1] = static_cast<u32>(-10);
  UpdateSideGauges(0.0f);
  // Only the deduction of 25 is sent. The carry of -10 is applied locally afterwards, so the gauge
  // ends at 1000 - 25 - 10 = 965.
  EXPECT_EQ(gauge.sent, std::vector<i32>{-25});
  EXPECT_EQ(g.sideGauge[1], 965u);
  EXPECT_EQ(g.sideGaugeCarry[1], 0u);
}

}  // namespace
