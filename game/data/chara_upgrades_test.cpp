/*
 * Runs the upgrade rules on a chara file whose thresholds and costs are round numbers, so that
 * expected ranks and remaining money can be worked out by hand. The fixture writes those bytes
 * first; a test may add its own, calls LoadAndSetUp, and then changes levels, ranks and money
 * directly in the roster. Refused upgrades are checked for unchanged money as well as unchanged
 * fields, since the two must move together.
 */
#include "game/data/chara_upgrades.h"

#include "game/data/campaign_test_support.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"

namespace {

class CharaUpgrades : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Level 20 opens rank A 2 and level 40 opens rank A 3.
    Put8(28070, 20);  // three-step thresholds
    Put8(28074, 40);
    // Rank B steps 1 to 5 open at levels 10, 20, 30, 40 and 50.
    for (u32 k = 0; k < 5; ++k) Put8(28098 + 4 * k, static_cast<u8>(10 * (k + 1)));  // five-step
    // Rank D steps open every 5 levels, from step 1 at level 5 to step 10 at level 50.
    for (u32 k = 0; k < 10; ++k) Put8(28030 + 4 * k, static_cast<u8>(5 * (k + 1)));  // rank D
    // The costs sit two bytes before the thresholds written above, at 28,096 against 28,098, so
    // neither write disturbs the other.
    for (u32 next = 1; next <= 3; ++next) Put16(28092 + 4 * next, static_cast<u16>(100 * next));  // rank B
    // Step n costs 1,000 + n, so the money spent reveals which step was charged.
    for (u32 next = 1; next <= 6; ++next) Put16(28544 + 4 * next, static_cast<u16>(1000 + next));  // rank C
    Put16(28116 + 8, 500);  // facility 1
    Put16(28116 + 16, 900);  // facility 2
  }
  void Put8(u32 offset, u8 value) { File(kCharaFile)[offset] = value; }
  void Put16(u32 offset, u16 value) { PutField<u16>(File(kCharaFile), offset, value); }
  // Rank A costs 2-3 and rank D costs 1-10 share bytes in the file; set after the others.
  void SetRankACosts(u16 two, u16 three) {
    Put16(28060 + 8, two);
    Put16(28060 + 12, three);
  }
  CCharaGrowth& Growth(u32 chara) { return g_RosterData.m_growth[chara]; }
};

TEST_F(CharaUpgrades, NextValuesAndGatesFollowTheLevel) {
  LoadAndSetUp();
  struct S_CASE {
    u32 level;
    u8 rankA, rankB, rankD;
    u32 nextA, nextB, nextD;
    bool canA, canB, canD;
  };
  // At level 20 the next values 2, 2 and 4 all sit exactly on their thresholds. At level 39, A 3
  // and B 4 both miss theirs by one level, and at level 40 A and B are already full while D 7
  // needs only 35.
  const S_CASE cases[] = {
      {1, 1, 0, 0, 2, 1, 1, false, false, false},
      {20, 1, 1, 3, 2, 2, 4, true, true, true},
      {39, 2, 3, 7, 3, 4, 8, false, false, false},  // D stops at 7 although next reads 8
      {40, 3, 5, 6, 3, 5, 7, false, false, true},
      {99, 3, 4, 7, 3, 5, 8, false, true, false},
  };
  // One record is reused, so every field the checks depend on is set again for each case.
  CCharaGrowth& g = Growth(3);
  for (const S_CASE& c : cases) {
    g.m_level = c.level;
    g.m_rankA = c.rankA;
    g.m_rankB = c.rankB;
    g.m_growthStep = c.rankD;
    EXPECT_EQ(GetNextRankA(g), c.nextA) << c.level;
    EXPECT_EQ(GetNextRankB(g), c.nextB) << c.level;
    EXPECT_EQ(GetNextRankD(g), c.nextD) << c.level;
    EXPECT_EQ(CanUpgradeRankA(g), c.canA) << c.level;
    EXPECT_EQ(CanUpgradeRankB(g), c.canB) << c.level;
    EXPECT_EQ(CanUpgradeRankD(g), c.canD) << c.level;
  }
  CCharaGrowth& special = Growth(65);
  special.m_level = 99;
  special.m_growthStep = 10;
  EXPECT_EQ(GetNextRankD(special), 11u);
  EXPECT_FALSE(CanUpgradeRankD(special)) << "chara 65 stops at 10";
  // From 9 the next step is 10, which opens at level 50, so level 99 is ample.
  special.m_growthStep = 9;
  EXPECT_TRUE(CanUpgradeRankD(special));
  EXPECT_EQ(GetRankACost(1), 0u) << "rank A 1 is free";
  EXPECT_EQ(GetRankDCost(0), 0u);
}

TEST_F(CharaUpgrades, AnUnaffordableUpgradeChangesNothing) {
  // Offset 34 names the linked chara, and bit 0 at offset 42 makes both recruitable.
  File(kCharaFile)[44 * 3 + 34] = 4;  // 3 and 4 linked, both recruitable
  File(kCharaFile)[44 * 3 + 42] = 0x01;
  File(kCharaFile)[44 * 4 + 42] = 0x01;
  LoadAndSetUp();
  CCharaGrowth& g = Growth(3);
  g.m_level = 30;
  g.m_rankB = 1;
  // Rank B 2 costs 200, so this is one short although level 30 would allow it.
  g_RosterData.m_money = 199;
  UpgradeRankB(g);
  EXPECT_EQ(g.m_rankB, 1);
  EXPECT_EQ(g_RosterData.m_money, 199u);
  // The copy carries the level too, so a different level on chara 4 proves the refusal came before
  // the sync.
  EXPECT_NE(Growth(4).m_level, 30u) << "nothing synchronised";

  // 250 less the cost of 200 leaves the 50 expected below.
  g_RosterData.m_money = 250;
  UpgradeRankB(g);
  EXPECT_EQ(g.m_rankB, 2);
  EXPECT_EQ(g_RosterData.m_money, 50u);
  EXPECT_EQ(Growth(4).m_rankB, 2) << "the linked chara takes the growth";
  EXPECT_EQ(Growth(4).m_level, 30u);

  g.m_rankB = 3;  // next 4 needs level 40
  g_RosterData.m_money = 5000;
  UpgradeRankB(g);
  EXPECT_EQ(g.m_rankB, 3) << "the gate holds";
  EXPECT_EQ(g_RosterData.m_money, 5000u);
}

TEST_F(CharaUpgrades, RanksAAndDAndTheStageCap) {
  SetRankACosts(30, 60);
  LoadAndSetUp();
  CCharaGrowth& g = Growth(5);
  g_RosterData.m_money = 1000;
  // Level 25 lies between the rank A thresholds: the step to 2 costs 30 and succeeds, the step to
  // 3 is refused.
  g.m_level = 25;
  g.m_rankA = 1;
  EXPECT_TRUE(UpgradeRankA(g));
  EXPECT_EQ(g.m_rankA, 2);
  EXPECT_EQ(g_RosterData.m_money, 970u);
  EXPECT_FALSE(UpgradeRankA(g)) << "rank 3 needs level 40";

  g.m_growthStep = 4;
  UpgradeRankD(g);
  EXPECT_EQ(g.m_growthStep, 5) << "level 25 reaches rank D 5";
  // Step 6 opens at level 30, so the second call leaves the step at 5.
  UpgradeRankD(g);
  EXPECT_EQ(g.m_growthStep, 5);

  g.m_capStage = 0;
  g.m_level = 49;
  EXPECT_FALSE(CanUpgradeRankC(g));
  g.m_level = 50;  // the stage-0 cap of the fixture's charas
  EXPECT_TRUE(CanUpgradeRankC(g));
  UpgradeRankC(g);
  EXPECT_EQ(g.m_capStage, 0) << "970 does not pay 1,001";
  // 2,000 less 1,001 for step 1 leaves 999.
  g_RosterData.m_money = 2000;
  UpgradeRankC(g);
  EXPECT_EQ(g.m_capStage, 1);
  EXPECT_EQ(g_RosterData.m_money, 999u);
  g.m_capStage = 5;
  g.m_level = 99;
  EXPECT_FALSE(CanUpgradeRankC(g)) << "the last stage";
  EXPECT_EQ(GetNextRankC(g), 6u);
  g_RosterData.m_money = 5000;
  UpgradeRankC(g);
  EXPECT_EQ(g.m_capStage, 5) << "the stored stage stops at 5";
  EXPECT_EQ(g_RosterData.m_money, 5000u - 1006) << "at the cost of step 6";
}

TEST_F(CharaUpgrades, TheFacilityFollowsTheReachableStages) {
  // Stage records {chapter, kind}: 0 always, 1 at chapter 10 of any kind, 2 of kind 3, 3 at chapter 90.
  const u8 stages[][2] = {{200, 0}, {10, 8}, {20, 3}, {90, 8}, {0, 8}, {0, 8}, {0, 8}};
  for (u32 n = 0; n < 7; ++n) {
    // Stage records are 8 bytes apart, with the chapter in the first byte and the kind in the
    // second.
    Put8(CCharaParamTable::kStageOffset + 8 * n, stages[n][0]);
    Put8(CCharaParamTable::kStageOffset + 8 * n + 1, stages[n][1]);
  }
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  // Chapter 5 is before record 1's chapter 10, so the walk ends with the limit at 0.
  g_ProgressData.m_chapter = 5;
  UpdateFacilityMax(3);
  EXPECT_EQ(r.m_selectedLimit, 0);
  EXPECT_FALSE(CanUpgradeFacility());
  g_ProgressData.m_chapter = 30;
  UpdateFacilityMax(2);
  EXPECT_EQ(r.m_selectedLimit, 1) << "a stage of another kind stops the walk";
  // Kind 3 passes record 2, and the walk then stops at record 3, whose chapter 90 is not reached.
  // Records 4 to 6 have chapter 0 but lie behind it and do not count.
  UpdateFacilityMax(3);
  EXPECT_EQ(r.m_selectedLimit, 2);

  // One short of the 500 that level 1 costs.
  r.m_money = 499;
  UpgradeFacility();
  EXPECT_EQ(r.m_selectedValue, 0);
  r.m_money = 1500;
  EXPECT_TRUE(CanUpgradeFacility());
  UpgradeFacility();
  // Two calls climb two levels: 1,500 less 500 and then 900 leaves 100.
  UpgradeFacility();
  EXPECT_EQ(r.m_selectedValue, 2);
  EXPECT_EQ(r.m_money, 100u);
  EXPECT_FALSE(CanUpgradeFacility());

  // A new game starts the facility over: nothing of this campaign's limit stays.
  ResetCampaignData();
  r.m_money = 1500;
  EXPECT_EQ(r.m_selectedValue, 0);
  EXPECT_EQ(r.m_selectedLimit, 0);
  // With the limit back at 0 the next level, 1, is out of reach however much money there is.
  EXPECT_FALSE(CanUpgradeFacility());
}

TEST_F(CharaUpgrades, LevelGainsThatOpenUpgrades) {
  File(kCharaFile)[44 * 8 + 42] = 0x02;  // no training
  LoadAndSetUp();
  // These are copies, so the levels tried below do not touch the roster.
  CCharaGrowth before = Growth(3);
  CCharaGrowth after = Growth(3);
  // Captures by reference, so it also works on chara 8 once both records are replaced further
  // down.
  auto gains = [&](u32 from, u32 to, u8 stage = 0) {
    before.m_level = from;
    after.m_level = to;
    after.m_capStage = stage;
    return GainsUpgradeByLevel(before, after);
  };
  EXPECT_FALSE(gains(12, 12));
  // The nearest thresholds are 10 and 15, and neither lies between these levels.
  EXPECT_FALSE(gains(11, 12)) << "no threshold passed";
  EXPECT_TRUE(gains(14, 15)) << "a rank-D threshold";
  EXPECT_TRUE(gains(19, 21)) << "a three-step threshold";
  EXPECT_TRUE(gains(46, 50)) << "the stage's cap reached";
  // The thresholds end at 50, so no allowance rises here, and reaching the cap at the maximum
  // level does not count.
  EXPECT_FALSE(gains(98, 99, 5)) << "level 99 caps nothing more";
  // The 14 to 15 step that counted for chara 3 is refused for chara 8, since the training flag is
  // tested first.
  before = Growth(8);
  after = Growth(8);
  EXPECT_FALSE(gains(14, 15));
  EXPECT_FALSE(HasAnyUpgrade(after));
}

TEST_F(CharaUpgrades, ReachedStageCounts) {
  // Chapter 200 is later than any chapter used below, so only the four records rewritten next can
  // be reached.
  for (u32 n = 0; n < 15; ++n) Put8(CCharaParamTable::kStageOffset + 8 * n, 200);
  Put8(CCharaParamTable::kStageOffset + 8 * 3, 10);
  Put8(CCharaParamTable::kStageOffset + 8 * 5, 40);
  Put8(CCharaParamTable::kStageOffset + 8 * 8, 10);
  Put8(CCharaParamTable::kStageOffset + 8 * 12, 40);
  LoadAndSetUp();
  g_ProgressData.m_chapter = 9;
  EXPECT_EQ(GetReachedStageCount(), 0u);
  EXPECT_EQ(GetReachedLateStageCount(), 0u);
  // A chapter equal to the record's counts as reached: record 3 gives 3, and record 8 gives 8 - 6
  // = 2.
  g_ProgressData.m_chapter = 10;
  EXPECT_EQ(GetReachedStageCount(), 3u);
  EXPECT_EQ(GetReachedLateStageCount(), 2u);
  // Records 5 and 12 now count as well, and the higher one wins in both ranges: 5, and 12 - 6 = 6.
  g_ProgressData.m_chapter = 189;
  EXPECT_EQ(GetReachedStageCount(), 5u);
  EXPECT_EQ(GetReachedLateStageCount(), 6u);
}

}  // namespace
