// Game mode 3's run record: the kill tally against the target, medals by
// thirds, and which runs are recorded.
#include "game/battle/rules/mode_record.h"

#include <gtest/gtest.h>

#include "game/battle/rules/rules_test_support.h"
#include "game/data/mode_records.h"
#include "game/data/progress_data.h"

namespace {

// The rows sit on both sides of the first two thirds. 1 of 2 wins only the first medal, as 1 * 3
// reaches 2 but not 4, and the largest u32 pair would fail in 32-bit arithmetic.
TEST(ModeRecord, MedalsStandAtThirdsOfTheTarget) {
  struct Case {
    u32 score, target;
    u8 medals[kModeMedals];
  } const cases[] = {
      {0, 3000, {0, 0, 0}},    {999, 3000, {0, 0, 0}},  {1000, 3000, {1, 0, 0}}, {1999, 3000, {1, 0, 0}},
      {2000, 3000, {1, 1, 0}}, {3000, 3000, {1, 1, 1}}, {9999, 3000, {1, 1, 1}}, {9999, 0, {0, 0, 0}},
      {1, 1, {1, 1, 1}},       {1, 2, {1, 0, 0}},       {0xFFFFFFFF, 0xFFFFFFFF, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score << " of " << c.target);
    // Starts at 9, so a medal that is never written would be noticed.
    u8 medals[kModeMedals] = {9, 9, 9};
    RateModeRun(c.score, c.target, medals);
    for (u32 k = 0; k < kModeMedals; ++k) EXPECT_EQ(medals[k], c.medals[k]) << k;
  }
}

class ModeRecordRun : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    std::vector<u8>& params = env.source.Get(kParamFile);
    // The parameter file must reach past word 66: 4 * 67 = 268 bytes, or the write to it would
    // fall outside.
    if (params.size() < 4 * (kModeTargetWord + 1)) params.resize(4 * (kModeTargetWord + 1));
    Param(kModeTargetWord, 3000);
    LoadData();
    // The progress data is global, so goal row 5 is emptied before and after each test.
    g_ProgressData.m_rows[5] = {};
    g_BattleGlobals.gameMode = 3;
    g_BattleGlobals.result = 0;
    g_BattleGlobals.sideTally[0] = 2100;
    g_BattleGlobals.sideTally[1] = 9000;  // the enemy's tally scores nothing
  }
  void TearDown() override {
    g_ProgressData.m_rows[5] = {};
    RulesTest::TearDown();
  }
  // Ignores whether a record exists; the tests read 0 as nothing recorded.
  u32 Score() const {
    u32 score = 0;
    u8 medals[3];
    (void)GetModeRecord(5, &score, medals);
    return score;
  }
};

TEST_F(ModeRecordRun, AFinishedRunKeepsItsScoreAndMedalsWithoutAnEventSystem) {
  EXPECT_EQ(GetModeTarget(), 3000u) << "no event system: the parameter word";
  ASSERT_TRUE(RecordModeRun(5));
  u32 score = 0;
  u8 medals[3];
  ASSERT_TRUE(GetModeRecord(5, &score, medals));
  // 2100 of 3000 passes 1000 and 2000 but not 3000, which gives two medals.
  EXPECT_EQ(score, 2100u);
  EXPECT_EQ(medals[0], 1);
  EXPECT_EQ(medals[1], 1);
  EXPECT_EQ(medals[2], 0);
  // A weaker run later keeps the record and the medals.
  g_BattleGlobals.sideTally[0] = 10;
  // The call still returns true: the run is passed on, and the better stored score remains.
  ASSERT_TRUE(RecordModeRun(5));
  EXPECT_EQ(Score(), 2100u);
}

TEST_F(ModeRecordRun, GivenUpLostOrOutsideGameModeThreeRecordsNothing) {
  struct Case {
    const char* what;
    u32 mode, result;
    u64 flags;
    i32 row;
  } const cases[] = {
      {"game mode 1", 1, 0, 0, 5},
      {"result 2", 3, 2, 0, 5},
      {"result 4", 3, 4, 0, 5},
      {"given up", 3, 0, eBF_GAVE_UP_EXPLORATION, 5},
      {"no row", 3, 0, 0, -1},
      {"row past the rows", 3, 0, 0, static_cast<i32>(kGoalRowCount)},
  };
  // Each case spoils one condition of a run that would otherwise count, and row 5 must stay empty
  // after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_BattleGlobals.gameMode = c.mode;
    g_BattleGlobals.result = c.result;
    g_BattleGlobals.flags = c.flags;
    EXPECT_FALSE(RecordModeRun(c.row));
    EXPECT_EQ(Score(), 0u);
  }
  g_BattleGlobals.gameMode = 3;
  g_BattleGlobals.result = 1;
  g_BattleGlobals.flags = 0;
  EXPECT_TRUE(RecordModeRun(5)) << "result 1 is a finished run";
}

}  // namespace
