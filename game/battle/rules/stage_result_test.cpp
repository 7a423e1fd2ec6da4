// The stage-result state: grading by the war's four criteria, the clear's
// records, the chapter's periods, rewards into the reward points, the
// record's load checks and its place in the save block.
#include "game/battle/rules/stage_result.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/maths.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/save_block.h"
#include "game/data/system_data.h"
#include "game/data/war_records.h"

namespace {

constexpr u32 kWarFile = 7489;

// Tests edit the raw bytes in `env.source`, and those edits reach the tables only through Reload.
// So WarWord, Kinds, Param and ScenarioByte come first, then Reload, then any changes to the war
// progress, because a reload starts a new campaign.
class StageResult : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    std::vector<u8>& wars = env.source.Get(kWarFile);
    // Grown only when too short, so a longer file keeps its content; the entries written below sit
    // at fixed offsets and need the full size.
    if (wars.size() < CWarTable::kMinSize) wars.resize(CWarTable::kMinSize);
    std::vector<u8>& params = env.source.Get(kParamFile);
    if (params.size() < 120 * 4) params.resize(120 * 4);
    // Every grading factor 1, the item bonus 50 percent.
    for (u32 n = 0; n < 44; ++n) Param(n, 1);
    // Item rewards are paid at this percentage: a value of 60 gives 30.
    Param(64, 50);
    const u16 none[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Wars 0-2 form chapter 0 and wars 3-5 chapter 1. War w plays scenario 20 + w, and scenario
    // byte 37 gives each one the start period 3 until a test overrides it.
    for (u32 w = 0; w < 6; ++w) {
      PutWarEntryRecord(wars, w, static_cast<u16>(w / 3), static_cast<u16>(20 + w), 0, 0, none);
      ScenarioByte(20 + w, 37, 3);
    }
    // War 1's rewards for grades 0 to 4 are 100, 90, 80, 70 and 60, held as words at 48 to 56.
    for (u32 g = 0; g < 5; ++g) WarWord(1, 48 + 2 * g, static_cast<u16>(100 - 10 * g));
    g_WarRecordData.Reset();
    ResetStageResultState();
  }
  void TearDown() override {
    // The stage-result state is global and would carry a chosen war into the next test.
    ResetStageResultState();
    RulesTest::TearDown();
  }
  // The fixture files edited since the last load take effect.
  void Reload() {
    // The old tables go first, so that LoadData builds them again from the edited files.
    UnloadGameDataTables();
    LoadData();
  }
  // Writes one 16-bit field of a war's 112-byte entry. War 1's field 58, for example, lies 170
  // bytes past kWarOffset.
  void WarWord(u32 war, u32 offset, u16 value) {
    ::PutField<u16>(env.source.Get(kWarFile), CWarTable::kWarOffset + 112 * war + offset, value);
  }
  // Sets the four criterion kinds, the words at 58, 60, 62 and 64 of the war's entry.
  void Kinds(u32 war, const u16 (&kinds)[4]) {
    for (u32 k = 0; k < 4; ++k) WarWord(war, 58 + 2 * k, kinds[k]);
  }
  // Writes the choice straight into the state. Unlike SelectChapter it does not bring the
  // chapter's periods up to date.
  void Choose(i32 chapter, i32 war) {
    GetStageResultState().chapter = chapter;
    GetStageResultState().war = war;
  }
  S_WAR_PROGRESS& Progress(u32 war) { return g_WarRecordData.m_wars[war]; }
};

// Damage criteria (kinds 4 and 5) put each slot in a chosen class.
TEST_F(StageResult, GradeFollowsTheCriteriaPoints) {
  struct Case {
    u16 kinds[4];
    u32 damageA, damageB;
    u32 grade, classes[4];
  };
  // The point totals fit classes 0 to 4 being worth 10, 7, 5, 3 and 1, and no class 0. The last
  // row gives 7 + 7 + 10 + 0 = 24 and so grade 2. Kinds 8 and 99 rate nothing, which is why the
  // fourth row stops at 30 with three best classes.
  const Case cases[] = {
      {{4, 5, 4, 5}, 0, 0, 0, {0, 0, 0, 0}},                         // 40 points
      {{4, 5, 4, 5}, 17000, 9000, 2, {2, 2, 2, 2}},                  // 20
      {{4, 5, 4, 5}, 22000, 11000, 4, {3, 3, 3, 3}},                 // 12
      {{4, 5, 4, 8}, 0, 0, 1, {0, 0, 0, kStageGradeNone}},           // 30
      {{4, 5, 4, 5}, 25001, 12501, 4, {4, 4, 4, 4}},                 // 4
      {{4, 4, 5, 99}, 10001, 5000, 2, {1, 1, 0, kStageGradeNone}},   // 24
  };
  Reload();
  for (const Case& c : cases) {
    Kinds(1, c.kinds);
    // The kinds are read from the loaded table, so every row needs its own reload before rating.
    Reload();
    Choose(0, 1);
    g_BattleGlobals.damageTallyA = c.damageA;
    g_BattleGlobals.damageTallyB = c.damageB;
    EXPECT_EQ(RateStageResult(), c.grade) << c.damageA;
    const SStageResultState& s = GetStageResultState();
    EXPECT_EQ(s.grade, c.grade);
    // Grade 2, for example, must pick the reward 80 out of the words SetUp wrote.
    EXPECT_EQ(s.gradeReward, 100 - 10 * c.grade);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(s.criteria[k].grade, c.classes[k]) << c.damageA << " slot " << k;
  }
}

TEST_F(StageResult, GaugeCriterionStoresItsPercent) {
  // Kind 8 gives no class, so the gauge in slot 0 is the only criterion rated.
  Kinds(1, {7, 8, 8, 8});
  Reload();
  Choose(0, 1);
  // The stored percent is the gauge over 10 without its fraction: 999 gives 99, and 5 gives 0
  // rather than rounding up to 1.
  for (auto [gauge, stored] : {std::pair{1000u, 100u}, {999u, 99u}, {5u, 0u}}) {
    g_BattleGlobals.sideGauge[0] = gauge;
    (void)RateStageResult();
    EXPECT_EQ(GetStageResultState().criteria[0].value, stored) << gauge;
  }
  // 1000 / (gauge + 1) x factor: a low gauge rates best.
  for (auto [gauge, grade] : {std::pair{1u, 0u}, {30u, 1u}, {40u, 2u}, {60u, 3u}, {70u, 4u}}) {
    // With factor 1 the gauges 1, 30, 40, 60 and 70 come to about 500, 32.3, 24.4, 16.4 and 14.1,
    // one value inside each of the five classes.
    g_BattleGlobals.sideGauge[0] = gauge;
    (void)RateStageResult();
    EXPECT_EQ(GetStageResultState().criteria[0].grade, grade) << gauge;
  }
}

TEST_F(StageResult, TimeAndObjectiveCriteriaUseTheDifficultysFactor) {
  Kinds(1, {0, 8, 8, 8});
  // Replaces the factor 1 from SetUp, which would keep every time used here far below the first
  // class limit.
  Param(2, 20);  // difficulty 1's time factor
  Reload();
  Choose(0, 1);
  g_BattleGlobals.difficulty = 1;
  g_BattleGlobals.timeLimit = 600.0f;
  g_BattleGlobals.elapsed = 300.5f;  // v = 20 x 300.5 / 600 = 10
  (void)RateStageResult();
  EXPECT_EQ(GetStageResultState().criteria[0].grade, 0u);
  // The value kept for display is the elapsed time without its fraction, not the rated v.
  EXPECT_EQ(GetStageResultState().criteria[0].value, 300u);
  g_BattleGlobals.elapsed = 420.0f;  // 14
  (void)RateStageResult();
  // 20 x 420 / 600 = 14 lands two classes lower than 10 did: more time used rates worse.
  EXPECT_EQ(GetStageResultState().criteria[0].grade, 2u);
}

TEST_F(StageResult, ItemRewardsNeedTheirFlagAndAValidItem) {
  // Each reward is a pair of words, the item and then its value: 3 with 40 at 66, 170 with 50 at
  // 70, and 5 with 60 at 74.
  WarWord(1, 66, 3);
  WarWord(1, 68, 40);
  WarWord(1, 70, 170);  // not an item
  WarWord(1, 72, 50);
  WarWord(1, 74, 5);
  WarWord(1, 76, 60);
  Reload();
  Choose(0, 1);
  // The reward flags are the single bytes of the war's counter. Bytes 1 and 2 are raised, while
  // byte 0 stays clear and holds back the otherwise valid item 3.
  u8* flags = reinterpret_cast<u8*>(&Progress(1).counter);
  flags[1] = flags[2] = 1;
  (void)RateStageResult();
  const SStageResultState& s = GetStageResultState();
  EXPECT_EQ(s.itemRewards[0], 0u);  // flag clear
  EXPECT_EQ(s.itemRewards[1], 0u);  // item 170
  EXPECT_EQ(s.itemRewards[2], 30u);  // flagged: the bonus share of 60
  EXPECT_EQ(s.itemRewards[3], 0u);
}

TEST_F(StageResult, RewardsFillTheRewardPointsUpToTheirCap) {
  Reload();
  // 5990 + 20 would be 6010. The counter stops at 6000 and the reward is still used up, so the
  // surplus 10 is lost.
  g_WarRecordData.m_warCounter = 5990;
  GetStageResultState().itemRewards[2] = 20;
  CollectItemReward(2);
  EXPECT_EQ(g_WarRecordData.m_warCounter, 6000u);
  EXPECT_EQ(GetStageResultState().itemRewards[2], 0u);
  g_WarRecordData.m_warCounter = 100;
  GetStageResultState().gradeReward = 0x10005;  // the low 16 bits count
  // 0x10005 keeps only 5 in its low 16 bits, which takes the counter from 100 to 105.
  CollectGradeReward();
  EXPECT_EQ(g_WarRecordData.m_warCounter, 105u);
  EXPECT_EQ(GetStageResultState().gradeReward, 0u);
  // The rewards are numbered 0 to 3, so index 4 must leave the counter alone.
  CollectItemReward(4);  // no such reward
  EXPECT_EQ(g_WarRecordData.m_warCounter, 105u);
}

TEST_F(StageResult, NoWarReadsTheFirstRecordAndIsNotOpen) {
  Reload();
  // After a reset the war is -1. The lookup falls back to record 0 instead of null, so a caller
  // cannot tell from the record alone that no war is chosen.
  EXPECT_EQ(GetCurrentWarRecord(), g_WarTable.GetRecord(0));
  EXPECT_FALSE(IsCurrentWarOpen());
  Choose(0, 2);
  EXPECT_EQ(GetCurrentWarRecord(), g_WarTable.GetRecord(2));
  EXPECT_TRUE(IsCurrentWarOpen());  // not cleared
  Progress(2).state = eWAR_WON;
  EXPECT_FALSE(IsCurrentWarOpen());
  // Bit 6 of the word at 108 keeps a war open after it has been cleared.
  WarWord(2, 108, static_cast<u16>(kWarFlagListRoot | (1u << 6)));
  Reload();  // a new campaign
  // The reload wiped the progress, so the war has to be won again before the flag can matter.
  Progress(2).state = eWAR_WON;
  EXPECT_TRUE(IsCurrentWarOpen());
  // Game mode 2: a cleared war is open only by the menu's choice.
  GetStageResultState().flags = kStageFlagGameMode2;
  EXPECT_FALSE(IsCurrentWarOpen());
  GetStageResultState().flags |= kStageFlagMenuChoice;
  EXPECT_TRUE(IsCurrentWarOpen());
}

TEST_F(StageResult, AResultEventIsAResultSceneOfTheChosenWar) {
  // Gallery entries at 92-106: 92-98 play before the battle, 100-106 after it.
  for (u32 k = 0; k < 8; ++k) WarWord(2, 92 + 2 * k, 0xFFFF);
  // Both of war 2's scenes, at 92 and 96, belong before the battle and must not count as a result
  // event.
  WarWord(2, 92, 10);
  WarWord(2, 96, 11);
  // Only the last slot names a valid entry, 245. The seven others hold 246, so a true answer can
  // come from slot 106 alone.
  WarWord(3, 106, 245);
  for (u32 k = 0; k < 7; ++k) WarWord(3, 92 + 2 * k, 246);
  Reload();
  EXPECT_FALSE(HasStageResultEvent()) << "no war chosen";
  Choose(0, 2);
  EXPECT_FALSE(HasStageResultEvent()) << "only scenes before the battle";
  // 102 lies in the range played after the battle, so this one scene changes the answer.
  WarWord(2, 102, 7);
  Reload();
  Choose(0, 2);
  EXPECT_TRUE(HasStageResultEvent());
  Choose(1, 3);
  EXPECT_TRUE(HasStageResultEvent()) << "the last result scene, the last gallery index";
  WarWord(3, 106, 246);
  Reload();
  Choose(1, 3);
  EXPECT_FALSE(HasStageResultEvent()) << "246 names no gallery entry";
}

TEST_F(StageResult, AClearRecordsTheWarAndKeepsTheBestGrade) {
  Reload();
  Choose(0, 1);
  Progress(1).state = eWAR_AVAILABLE;
  g_BattleGlobals.clock = 7200.0f * 5;
  g_BattleGlobals.result = 8;  // undecided: nothing recorded
  GetStageResultState().grade = 2;
  RecordStageClear();
  EXPECT_EQ(Progress(1).state, eWAR_AVAILABLE);
  // Results 0 and 1 both count as decided; the campaign test below uses 1.
  g_BattleGlobals.result = 0;
  RecordStageClear();
  EXPECT_EQ(Progress(1).state, eWAR_WON);
  EXPECT_EQ(Progress(1).byte16, 2u);
  // The clear also notes the period in which the battle ended, which later wars can inherit as
  // their start.
  EXPECT_EQ(Progress(1).bytes9[0], GetBattleTimePeriod());
  GetStageResultState().grade = 3;  // worse: kept
  RecordStageClear();
  EXPECT_EQ(Progress(1).byte16, 2u);
  // Grade 0 is the best, so a lower number replaces the stored 2 where the 3 above did not.
  GetStageResultState().grade = 0;
  RecordStageClear();
  EXPECT_EQ(Progress(1).byte16, 0u);
}

TEST_F(StageResult, ClearingTheLastCountedWarCompletesTheCampaign) {
  Reload();
  // Both flags are cleared first, so finding them set at the end proves that this clear raised
  // them.
  g_GameFlags.SetFlag(14152, 0);
  SetSystemFlagBits(0x05, false);
  // Every war is won and then 4 and 5 are reopened, which leaves exactly two clears to go.
  for (u32 w = 0; w < 62; ++w) Progress(w).state = eWAR_WON;
  Progress(4).state = eWAR_AVAILABLE;
  Progress(5).state = eWAR_AVAILABLE;
  Choose(1, 4);
  g_BattleGlobals.result = 1;
  RecordStageClear();
  EXPECT_FALSE(IsGameFlagSet(14152));  // war 5 is left
  Choose(1, 5);
  RecordStageClear();
  EXPECT_TRUE(IsGameFlagSet(14152));
  // Completion shows in two places: the game flag and bit 2 of the system flag byte.
  EXPECT_EQ(GetSystemFlagByte() & 0x04, 0x04);
}

TEST_F(StageResult, PeriodsFollowTheInheritedChain) {
  // Chapter 1 holds wars 3-5: 3 has a period of its own, 4 inherits from 3's
  // clear, 5 from a war whose chain loops.
  ScenarioByte(24, 37, 62);
  ScenarioByte(25, 37, 70);
  // The word at 84 names the war to inherit from. War 4 points to 3, while 5 points to 0 and 0
  // back to 5, so that chain never reaches a period.
  WarWord(4, 84, 3);
  WarWord(5, 84, 0);
  WarWord(0, 84, 5);
  ScenarioByte(20, 37, 62);
  ScenarioByte(23, 58, 9);
  Reload();
  for (u32 w = 3; w < 6; ++w) Progress(w).state = eWAR_AVAILABLE;
  // War 3 counts as cleared in period 7, and war 4 has to take over that 7 rather than war 3's
  // start period 3.
  Progress(3).bytes9[0] = 7;
  // A known random state makes the period drawn for the looping chain predictable.
  g_sharedRandomState = 1234;
  SelectChapter(1);
  EXPECT_EQ(Progress(3).bytes9[1], 3u);
  EXPECT_EQ(Progress(3).byte11, 9u);
  // The period of war 3's clear wins over its start period.
  EXPECT_EQ(Progress(4).bytes9[1], 7u);
  // One step of the shared generator, repeated here by hand. The upper 16 bits modulo 12 give a
  // period from 0 to 11. It matches only if wars 3 and 4 draw nothing before war 5 does.
  u32 state = 1234;
  state = state * 1103515245u + 12345u;
  EXPECT_EQ(Progress(5).bytes9[1], (state >> 16) % 12);
  // Without the clear, war 3's own start period and half its hours.
  ScenarioByte(23, 44, 5);
  Reload();  // a new campaign: clear periods none
  for (u32 w = 3; w < 6; ++w) Progress(w).state = eWAR_AVAILABLE;
  UpdateChapterPeriods();
  // Half of 5 hours is 2 in whole numbers, added to war 3's start period 3.
  EXPECT_EQ(Progress(4).bytes9[1], 5u);  // 3 + 2
  // A locked war keeps its bytes.
  Progress(4).state = eWAR_LOCKED;
  // The chain would give 5 again, so an 11 that survives shows the locked war was skipped.
  Progress(4).bytes9[1] = 11;
  UpdateChapterPeriods();
  EXPECT_EQ(Progress(4).bytes9[1], 11u);
}

TEST_F(StageResult, AStartPreparesTheWarsBattle) {
  // The words at 8 and 10 name characters the war unlocks: 5 is a real one, and 80 has to be
  // passed over.
  WarWord(2, 8, 5);
  WarWord(2, 10, 80);  // not a character
  Reload();
  struct Entry {
    i32 chapter, war;
    u32 mode;
    bool clear;
  };
  // Static because the callback captures nothing and could not reach a local; cleared since it
  // outlives a single run.
  static std::vector<Entry> entries;
  entries.clear();
  test::ProgressFake(g_BattleRulesServices).storeStageEntry = [](i32 chapter, u32 mode, i32 war, bool clear) {
    entries.push_back({chapter, war, mode, clear});
  };
  EXPECT_FALSE(StartStageBattle());  // no war chosen
  Choose(0, 2);
  SStageResultState& s = GetStageResultState();
  s.characters[0] = 3;
  s.characters[1] = 4;
  s.flags = kStageFlagGameMode2;
  s.grade = 1;
  // Starts locked, so the unlocked bit can only come from the start of the battle.
  g_RosterData.m_growth[5].m_flags462 = 0;
  (void)StartStageBattle();
  EXPECT_NE(g_RosterData.m_growth[5].m_flags462 & eGROWTH_UNLOCKED, 0);
  EXPECT_EQ(g_WarRecordData.m_cursors[0].currentWar, 2u);
  EXPECT_EQ(g_BattleGlobals.scenarioId, 22u);
  EXPECT_EQ(g_BattleGlobals.gameMode, 2u);
  // The grade 1 set above belongs to an earlier battle and must not survive into the new one.
  EXPECT_EQ(s.grade, kStageGradeNone);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].war, 2);
  EXPECT_EQ(entries[0].mode, 2u);
  EXPECT_TRUE(entries[0].clear);
  EXPECT_EQ(s.characters[1], 4u);
  // A war of one character drops the second.
  WarWord(2, 108, static_cast<u16>(kWarFlagListRoot | 1));
  Reload();
  (void)StartStageBattle();
  // 70 marks an empty character slot, the same value a reset leaves.
  EXPECT_EQ(s.characters[1], 70u);
  EXPECT_FALSE(entries.back().clear);
}

TEST_F(StageResult, LoadedValuesOutOfRangeReadAsNone) {
  Reload();
  SStageResultState image = {};
  // Chapter 13 and war 62 are each one past the last valid value, the nearest numbers that must be
  // refused.
  image.chapter = 13;
  image.war = 62;
  image.grade = 9;
  image.criteria[1].grade = 6;
  // Class 4 is the worst real class and still valid, so this slot has to come through unchanged.
  image.criteria[2] = {7, 8, 4};
  image.characters[0] = 12;
  image.entryStep = 2;
  u8 block[kStageResultSize];
  std::memcpy(block, &image, sizeof(block));
  ASSERT_EQ(LoadStageResultState(block, sizeof(block)), kStageResultSize);
  const SStageResultState& s = GetStageResultState();
  EXPECT_EQ(s.chapter, -1);
  EXPECT_EQ(s.war, -1);
  EXPECT_EQ(s.grade, 5u);
  EXPECT_EQ(s.criteria[1].grade, 5u);
  EXPECT_EQ(s.criteria[2].value, 7u);
  EXPECT_EQ(s.criteria[2].grade, 4u);
  EXPECT_EQ(s.characters[0], 12u);
  EXPECT_EQ(s.entryStep, 2u);
  // A short block is refused and changes nothing.
  image.chapter = 4;
  std::memcpy(block, &image, sizeof(block));
  // One byte is missing. The answer is 0 and the chapter stays -1 instead of becoming the 4 in the
  // block.
  EXPECT_EQ(LoadStageResultState(block, sizeof(block) - 1), 0u);
  EXPECT_EQ(s.chapter, -1);
  EXPECT_EQ(SaveStageResultState(block, sizeof(block) - 1), 0u);
  // The reset keeps the entry step.
  ResetStageResultState();
  EXPECT_EQ(s.entryStep, 2u);
  EXPECT_EQ(s.characters[3], 70u);
  EXPECT_EQ(s.criteria[0].value, 0xFFFFFFFFu);
}

// The save block writes the record at its place and reads it back.
class StageResultSave : public ::CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    LoadAndSetUp();
    // The save block reaches the record through this service pointer, so it is set before any
    // store or load.
    g_CampaignServices.stageResult = GetStageResultSavePart();
    g_CampaignServices.sceneQueue = &sceneQueue;
  }
  void TearDown() override {
    ResetStageResultState();
    CampaignTest::TearDown();
  }
  // Owned by the fixture; the services hold only a plain pointer to it.
  CFakeSceneQueue sceneQueue;
};

TEST_F(StageResultSave, TheRecordTravelsThroughTheSaveBlock) {
  ResetStageResultState();
  SStageResultState& s = GetStageResultState();
  // Every field set from here on differs from its reset value, so one that is dropped shows up in
  // the byte comparison.
  s.flags = kStageFlagHandedOver | kStageFlagGameMode2;
  s.entryStep = 2;
  s.chapter = 3;
  s.war = 17;
  s.characters[1] = 8;
  s.grade = 1;
  s.criteria[2] = {123, 4, 2};
  s.gradeReward = 70;
  s.itemRewards[3] = 15;
  // A copy, because `s` refers to the live state that the reset below overwrites.
  const SStageResultState written = s;
  // The stage index is the war, 17, and not the chapter.
  EXPECT_EQ(g_CampaignServices.stageResult->GetCurrentStageIndex(), 17);
  std::vector<u8> block(save_block::kSize);
  ASSERT_EQ(StoreSaveBlock(block.data(), block.size()), save_block::kSize);
  EXPECT_EQ(std::memcmp(block.data() + save_block::kStageResult, &written, kStageResultSize), 0);
  // Cleared before loading, so the comparison passes only if the load restores the record.
  ResetStageResultState();
  ASSERT_EQ(LoadSaveBlock(block.data(), block.size()), 1u);
  EXPECT_EQ(std::memcmp(&GetStageResultState(), &written, kStageResultSize), 0);
  // A new game resets it.
  g_CampaignServices.stageResult->Reset();
  EXPECT_EQ(GetStageResultState().war, -1);
  EXPECT_EQ(g_CampaignServices.stageResult->GetCurrentStageIndex(), -1);
}

}  // namespace
