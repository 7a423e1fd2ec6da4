// Battle-start copies and the commit of picked-up skills and rewards.
#include "game/battle/rules/battle_start_copies.h"

#include <gtest/gtest.h>

#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"

namespace {

// Base fixture: gives items known prices and the roster no skills, money or points, then puts the
// global roster back after each test.
class BattleStartCopies : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    std::vector<u8>& items = env.source.Get(7485);
    // The file is grown if needed so that the writes below stay inside it.
    if (items.size() < CItemTable::kRandomSetOffset) items.resize(CItemTable::kRandomSetOffset);
    // Item `id` sells for 100 + id, so a sale sum shows which items were sold: 104 + 106 + 102 =
    // 312.
    for (u32 id = 0; id < 50; ++id) ::PutField<u16>(items, 8 * id + 2, static_cast<u16>(100 + id));
    // Loading comes after the edit so that the item table is built with these prices.
    LoadData();
    // Saved before the clearing below, so that TearDown brings back the roster as it was loaded.
    savedRoster = std::make_unique<CRosterData>(g_RosterData);
    for (S_EQUIP_ITEM_STATE& s : g_RosterData.m_equipItems) s = {};
    g_RosterData.m_money = 0;
    g_RosterData.m_points = 0;
  }
  void TearDown() override {
    g_RosterData = *savedRoster;
    RulesTest::TearDown();
  }
  std::unique_ptr<CRosterData> savedRoster;
};

TEST_F(BattleStartCopies, RestoreUndoesTheBattle) {
  g_RosterData.m_money = 500;
  g_RosterData.m_equipItems[3].level = 4;
  // A leftover working level above the committed one; taking the copies must bring it down to 4,
  // or it would later count as a raise.
  g_RosterData.m_equipItems[3].pending = 9;
  g_RosterData.m_materialStock[7] = 2;
  TakeBattleStartCopies();
  EXPECT_EQ(g_RosterData.m_equipItems[3].pending, 4) << "the working level starts at the committed one";
  EXPECT_FALSE(HasNewAcquisitions());
  g_RosterData.m_money = 900;
  // One counter going from 2 to 3 is enough for a new acquisition.
  g_RosterData.m_materialStock[7] = 3;
  EXPECT_TRUE(HasNewAcquisitions());
  RestoreBattleStartCopies();
  EXPECT_EQ(g_RosterData.m_money, 500u);
  EXPECT_EQ(g_RosterData.m_materialStock[7], 2);
  EXPECT_FALSE(HasNewAcquisitions());
}

TEST_F(BattleStartCopies, RosterBytesWrittenIntoTheCopySurviveARestore) {
  g_RosterData.m_battleItemSets[1][2] = 7;
  g_RosterData.m_battleItemSet = 0;
  TakeBattleStartCopies();
  // A page changes the sets during the battle, in the roster and its copy.
  g_RosterData.m_battleItemSets[1][2] = 9;
  g_RosterData.m_battleItemSet = 3;
  // Set 1, item 2: each set is four bytes long, so the byte lies 4 * 1 + 2 into the array.
  WriteBattleStartRosterByte(offsetof(CRosterData, m_battleItemSets) + 4 * 1 + 2, 9);
  WriteBattleStartRosterByte(offsetof(CRosterData, m_battleItemSet), 3);
  WriteBattleStartRosterByte(sizeof(CRosterData), 1);  // past the copy: nothing
  // Changed only in the live roster, so the restore must undo it while the two bytes written to
  // both places stay.
  g_RosterData.m_money = 12345;
  RestoreBattleStartCopies();
  EXPECT_EQ(g_RosterData.m_battleItemSets[1][2], 9);
  EXPECT_EQ(g_RosterData.m_battleItemSet, 3);
  EXPECT_NE(g_RosterData.m_money, 12345u) << "the rest is the battle start's";
}

TEST_F(BattleStartCopies, PickupsCommitRaisedSkillsAndSellTheRest) {
  S_EQUIP_ITEM_STATE* skills = g_RosterData.m_equipItems;
  skills[2] = {};
  skills[2].flags = kEquipItemObtained;
  skills[2].level = 3;
  skills[2].pending = 5;  // raised, owned before
  skills[4].pending = 22;  // raised, new; commits at 20
  skills[6].flags = kEquipItemObtained;
  skills[6].level = 2;
  skills[6].pending = 2;  // not raised

  CForceTable table;
  // Read with the levels below, the entries are skill 2 at 5, skill 4 at 20 twice, skill 6 at 2
  // and skill 2 at 1. Only the first and second match a raised skill for the first time at its
  // committed level.
  const i32 ids[] = {2, 4, 4, 6, 2};
  const u32 levels[] = {5, 20, 20, 2, 1};
  for (u32 e = 0; e < 5; ++e) {
    table.skillIds[e] = ids[e];
    table.skillLevels[e] = levels[e];
  }
  table.rewardCount = 5;
  EXPECT_TRUE(HasPickups(&table));
  u32 results[kForceSkillRewards];
  CommitPickups(&table, results);
  EXPECT_EQ(skills[2].level, 5);
  // Skill 2 was owned before, so it gets the level mark but not kEquipItemFlag2, which the new
  // skill 4 does get.
  EXPECT_EQ(skills[2].flags, kEquipItemObtained | kEquipItemLevelChanged);
  EXPECT_EQ(skills[4].level, 20);
  EXPECT_EQ(skills[4].flags, kEquipItemObtained | kEquipItemFlag2 | kEquipItemLevelChanged);
  EXPECT_EQ(skills[6].flags, kEquipItemObtained);
  const u32 expected[] = {kPickupResultKeptOld, kPickupResultKeptNew, kPickupResultSold, kPickupResultSold,
                          kPickupResultSold};
  for (u32 e = 0; e < 5; ++e) EXPECT_EQ(results[e], expected[e]) << e;
  // The second pick-up of skill 4, skill 6 and skill 2 below its level are sold.
  EXPECT_EQ(g_BattleGlobals.saleTotal, 104u + 106u + 102u);

  g_BattleGlobals.rewardTotal = 1000;
  g_BattleGlobals.bonusTotal = 30;
  CommitBattleRewards();
  // Money takes rewardTotal and the sales that CommitPickups left in saleTotal; the bonus goes to
  // the points instead.
  EXPECT_EQ(g_RosterData.m_money, 1000u + 312u);
  EXPECT_EQ(g_RosterData.m_points, 30u);
  CForceTable empty;
  EXPECT_FALSE(HasPickups(&empty));
}

// The exploration's parts: the slot's reward skill and the goal rewards.
class ExplorationCommit : public BattleStartCopies {
 protected:
  static constexpr u32 kGoalFile = 7490;
  static constexpr u32 kRow = 2;
  void SetUp() override {
    BattleStartCopies::SetUp();
    std::vector<u8>& goals = env.source.Get(kGoalFile);
    // Each row has five goal definitions of 40 bytes, so this end covers rows 0 to kRow.
    const u32 end = CGoalTable::kDefinitionOffset + 40 * 5 * (kRow + 1);
    if (goals.size() < end) goals.resize(end);
    // Goal rows are 20 bytes long, and byte 16 is the one GetExplorationRewardSkill reads.
    goals[20 * kRow + 16] = 9;  // the row's reward skill
    // The skill's record is 8 bytes long with the starting level in byte 1. 25 lies above the cap
    // of 20 so that the test can see the capping.
    env.source.Get(7485)[CItemTable::kEquipItemOffset + 8 * 9 + 1] = 25;  // its starting level
    // Goal 1: three levels paying money 30, points 5 and total 7.
    const u32 at = CGoalTable::kDefinitionOffset + 40 * (5 * kRow + 1);
    ::PutField<u16>(goals, at + 6, 3);
    // Each triple is kind, id and amount, in the order CommitBattleRewards reads them; the id
    // matters only for kind 0.
    const u16 rewards[3][3] = {{1, 0, 30}, {3, 0, 5}, {2, 0, 7}};
    for (u32 level = 0; level < 3; ++level)
      for (u32 w = 0; w < 3; ++w) ::PutField<u16>(goals, at + 16 + 8 * level + 2 * w, rewards[level][w]);
    // Goal 2: a material reward, and a level of amount 0.
    const u32 at2 = at + 40;
    ::PutField<u16>(goals, at2 + 6, 2);
    // Level 1 gives 4 of material 11. Level 2 is of the money kind with amount 0, which must be
    // skipped.
    const u16 material[2][3] = {{0, 11, 4}, {1, 0, 0}};
    for (u32 level = 0; level < 2; ++level)
      for (u32 w = 0; w < 3; ++w) ::PutField<u16>(goals, at2 + 16 + 8 * level + 2 * w, material[level][w]);
    // The base SetUp has already loaded the tables, so they are unloaded and loaded again to take
    // in the edited goals.
    UnloadGameDataTables();
    LoadData();
    // Answers for the chapter service, so ExplorationGoalRow returns kRow instead of -1.
    chapterFake.currentFieldGoalRow = [] { return static_cast<i32>(kRow); };
    g_BattleGlobals.gameMode = 3;
  }
};

TEST_F(ExplorationCommit, TheSlotsRewardSkillIsObtained) {
  CForceTable table;
  u32 results[kForceSkillRewards];
  CommitPickups(&table, results);
  EXPECT_EQ(g_RosterData.m_equipItems[9].flags, 0) << "only with the exploration flag";
  table.fieldSkillFlag = 1;
  CommitPickups(&table, results);
  EXPECT_EQ(g_RosterData.m_equipItems[9].flags, kEquipItemObtained | kEquipItemFlag2);
  EXPECT_EQ(g_RosterData.m_equipItems[9].level, 20) << "capped";
  // Set by hand to a level the grant would never give, so a second grant would show as 20.
  g_RosterData.m_equipItems[9].level = 3;
  CommitPickups(&table, results);
  EXPECT_EQ(g_RosterData.m_equipItems[9].level, 3) << "an owned skill stays";
}

TEST_F(ExplorationCommit, EveryGoalLevelRisenPays) {
  g_ProgressData.m_rows[kRow].goals[1].level = 1;
  g_ProgressData.m_rows[kRow].goals[2].level = 0;
  // Taken after the starting levels are set, since these become the baseline for the rewards.
  TakeBattleStartCopies();
  g_ProgressData.m_rows[kRow].goals[1].level = 3;  // two levels risen: points 5 and total 7
  g_ProgressData.m_rows[kRow].goals[2].level = 2;  // material 11 x 4; level 2's amount 0 pays nothing
  EXPECT_EQ(GetBattleStartGoalLevel(kRow, 1), 1) << "the level the battle began with";
  EXPECT_EQ(GetBattleStartGoalLevel(kRow, 2), 0);
  // A row has goals 0 to 4, so 5 is the first index past its end.
  EXPECT_EQ(GetBattleStartGoalLevel(kRow, 5), 0) << "no goal 5";
  const u32 total = g_RosterData.m_secondCounter;
  const u32 stock = g_RosterData.m_materialStock[11];
  CommitBattleRewards();
  // Goal 1 stood at level 1 in the copy, so the 30 money of that level must not be paid again.
  EXPECT_EQ(g_RosterData.m_money, 0u) << "level 1 was reached before";
  EXPECT_EQ(g_RosterData.m_points, 5u);
  EXPECT_EQ(g_RosterData.m_secondCounter, total + 7);
  EXPECT_EQ(g_RosterData.m_materialStock[11], stock + 4);
  // Outside game mode 3 only the battle's own figures.
  g_BattleGlobals.gameMode = 1;
  // The goal levels still differ from the copy, so the points going from 5 to just 7 show that
  // mode 1 ignores them.
  g_BattleGlobals.bonusTotal = 2;
  CommitBattleRewards();
  EXPECT_EQ(g_RosterData.m_points, 7u);
}

// The result states' commits of the player forces' figures.
class ResultCommit : public BattleStartCopies {
 protected:
  void SetUp() override {
    BattleStartCopies::SetUp();
    // Force 0 becomes the only player force, and its leader's koCount supplies the KOs the commits
    // read.
    g_pForceTable = &table;
    table.forces[0].index = 0;
    table.forces[0].leader = &leader;
    g_BattleGlobals.playerForceCount = 1;
    g_BattleGlobals.playerCharacterIds[0] = kChara;
    savedWars = g_WarRecordData;
    ResetStageResultState();
  }
  void TearDown() override {
    // The table is a member of the fixture, so the global pointer must not outlive it.
    g_pForceTable = nullptr;
    g_WarRecordData = savedWars;
    ResetStageResultState();
    BattleStartCopies::TearDown();
  }
  static constexpr u32 kChara = 3;
  // Reads by byte offset. The tests repeat the numbers of the kStat constants, which are local to
  // the rules file, so both must change together.
  template <class T>
  static T Word(const CCharaGrowth& g, u32 at) {
    T v;
    std::memcpy(&v, reinterpret_cast<const u8*>(&g) + at, sizeof(T));
    return v;
  }
  template <class T>
  static void SetWord(CCharaGrowth& g, u32 at, T v) {
    std::memcpy(reinterpret_cast<u8*>(&g) + at, &v, sizeof(T));
  }
  CForceTable table;
  COfficer leader;
  CWarRecordData savedWars;
};

TEST_F(ResultCommit, CharacterStatsReturnToTheRosterCapped) {
  CCharaGrowth growth = g_RosterData.m_growth[kChara];
  growth.m_level = 22;
  growth.m_weaponRank = 3;
  // The values sit close to their caps on purpose. The best KOs take the larger of 9999990 and
  // 20000000, held to 9999999; the total sum of 99000 + 5000 is held to 99999, while the best
  // total simply becomes 5000.
  SetWord<u32>(growth, 164, 9999990);  // best KOs
  SetWord<u32>(growth, 168, 99990);    // KO sum
  SetWord<u32>(growth, 172, 99000);    // total sum
  SetWord<u32>(growth, 176, 10);       // best total
  SetWord<u16>(growth, 440, 9999);     // battles
  SetWord<u16>(growth, 442, 12000);    // word 221
  // Only the battle's copy gets the edited record, so finding level 22 in the roster afterwards
  // shows that the record was copied back.
  std::memcpy(g_BattleGlobals.forceUnitRecords[0].growth, &growth, sizeof(growth));
  leader.koCount = 20000000;
  table.forces[0].totalSpecialKos = 5000;
  const u32 owner = GetWeaponOwnerOf(kChara);
  CEquipItem* weapons = g_RosterData.m_weapons[owner];
  weapons[0] = MakeWeapon(GetWeaponSlotIndex(owner, 0));
  weapons[0].rank = 1;
  weapons[1] = MakeWeapon(GetWeaponSlotIndex(owner, 1));
  weapons[1].rank = 4;
  weapons[2] = MakeEmptyWeapon();
  // Static so that the lambda below can use it without a capture.
  static u32 rosterKos;
  rosterKos = 0;  // a repeated run starts from nothing too
  test::ProgressFake(g_BattleRulesServices).addRosterKoTotal = [](u32 n) { rosterKos += n; };
  CommitCharacterStats();
  const CCharaGrowth& after = g_RosterData.m_growth[kChara];
  EXPECT_EQ(after.m_level, 22u);
  EXPECT_EQ(Word<u32>(after, 164), 9999999u);
  EXPECT_EQ(Word<u32>(after, 168), 99999u);
  EXPECT_EQ(Word<u32>(after, 172), 99999u);
  EXPECT_EQ(Word<u32>(after, 176), 5000u);
  EXPECT_EQ(Word<u16>(after, 440), 9999u);
  EXPECT_EQ(Word<u16>(after, 442), 9999u);
  EXPECT_EQ(rosterKos, 9999999u);
  EXPECT_EQ(weapons[0].rank, 3) << "raised to the character's rank";
  EXPECT_EQ(weapons[1].rank, 4) << "never lowered";
  EXPECT_TRUE(weapons[2].IsEmpty());
  // The player-made character has no roster record: nothing is written.
  g_BattleGlobals.playerCharacterIds[0] = 69;
  // Comparing the whole roster also covers the weapons, which would be raised too if the early
  // return came later.
  const CRosterData before = g_RosterData;
  CommitCharacterStats();
  EXPECT_EQ(std::memcmp(&before, &g_RosterData, sizeof(before)), 0);
}

TEST_F(ResultCommit, HardClearsNeedAHardDifficultyAndTheBestGrade) {
  static u32 ownScenario = 40;
  test::PersonsFake(g_BattleRulesServices).charaOwnScenario = [](u32) { return ownScenario; };
  const u32 slot = GetWeaponSlotIndex(GetWeaponOwnerOf(kChara), 1);
  g_BattleGlobals.scenarioId = 40;
  g_BattleGlobals.gameMode = 1;
  struct Case {
    u32 difficulty, grade, mode;
    bool set;
  };
  // The first three cases each break one condition: difficulty 1, grade 1 and mode 3. The last
  // meets them all.
  for (const Case& c : {Case{1, 0, 1, false}, Case{2, 1, 2, false}, Case{3, 0, 3, false}, Case{2, 0, 2, true}}) {
    // RecordHardClears only sets the flag, so it is cleared before each case.
    g_GameFlags.SetFlag(6595 + slot, 0);
    g_BattleGlobals.difficulty = c.difficulty;
    g_BattleGlobals.gameMode = c.mode;
    GetStageResultState().grade = c.grade;
    RecordHardClears();
    EXPECT_EQ(IsGameFlagSet(6595 + slot), c.set) << c.difficulty << " " << c.grade << " " << c.mode;
  }
  // Not the character's own scenario, or its weapon made already: nothing.
  g_GameFlags.SetFlag(6595 + slot, 0);
  // Difficulty, grade and mode still hold the last case's passing values, so only the scenario can
  // stop the flag here.
  ownScenario = 41;
  RecordHardClears();
  EXPECT_FALSE(IsGameFlagSet(6595 + slot));
  ownScenario = 40;
  g_GameFlags.SetFlag(7321 + slot, 1);
  RecordHardClears();
  EXPECT_FALSE(IsGameFlagSet(6595 + slot));
  // The flags are global, so this one is cleared for the tests that follow.
  g_GameFlags.SetFlag(7321 + slot, 0);
}

TEST_F(ResultCommit, WarTotalsKeepTheBytesSetBeforeTheBattle) {
  // War 5 gets scenario 33 below, which is how the scenario id set further down leads to record 5.
  std::vector<u8>& wars = env.source.Get(7489);
  if (wars.size() < CWarTable::kMinSize) wars.resize(CWarTable::kMinSize);
  ::PutField<u16>(wars, CWarTable::kWarOffset + 112 * 5 + 2, 33);
  UnloadGameDataTables();
  LoadData();
  g_BattleGlobals.gameMode = 2;
  g_BattleGlobals.scenarioId = 33;
  // The same place the rules use: 108 + 18 * 5 = 198.
  u8* record = reinterpret_cast<u8*>(&g_WarRecordData) + 108 + 18 * 5;
  // Byte 0 is set before the battle and byte 2 during it, so the final checks cover both sides of
  // the merge.
  record[0] = 1;
  record[2] = 0;
  TakeBattleStartCopies();
  EXPECT_EQ(record[0], 0) << "the battle starts without them";
  record[2] = 1;  // earned in the battle
  GetStageResultState().chapter = 4;
  g_WarRecordData.m_cursors[4].word0 = 99999990;
  // 99999990 + 30 passes the chapter cap, so the total must stop at 99999999.
  leader.koCount = 30;
  CommitWarTotals();
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[2], 1);
  EXPECT_EQ(g_WarRecordData.m_cursors[4].word0, 99999999u);
  // The leader still has 30 KOs, so a total that stays 0 shows they were not counted without a
  // chapter.
  GetStageResultState().chapter = -1;
  g_WarRecordData.m_cursors[4].word0 = 0;
  CommitWarTotals();
  EXPECT_EQ(g_WarRecordData.m_cursors[4].word0, 0u) << "no chapter chosen";
}

}  // namespace
