/*
 * Checks on one row of the global progress data that the score keeps its maximum, medals add up
 * and a row past the end is ignored.
 */
#include "game/data/mode_records.h"

#include <gtest/gtest.h>

#include "game/data/progress_data.h"

namespace {

TEST(ModeRecords, ARowKeepsItsBestScoreAndEveryMedalWon) {
  const S_GOAL_ROW_PROGRESS saved = g_ProgressData.m_rows[4];
  g_ProgressData.m_rows[4] = {};
  // A marker in an unrelated field, checked again after the writes.
  g_ProgressData.m_rows[4].grid[312] = 0x0F;
  // Non-zero starting values show that the read really overwrites its outputs.
  u32 score = 7;
  u8 medals[3] = {9, 9, 9};
  ASSERT_TRUE(GetModeRecord(4, &score, medals));
  EXPECT_EQ(score, 0u);
  EXPECT_EQ(medals[0] | medals[1] | medals[2], 0) << "a cleared row has no medals";
  const u8 first[3] = {1, 0, 0}, second[3] = {0, 0, 1};
  RecordModeResult(4, 3200, first);
  RecordModeResult(4, 1500, second);
  ASSERT_TRUE(GetModeRecord(4, &score, medals));
  EXPECT_EQ(score, 3200u) << "a lower score does not replace the record";
  EXPECT_EQ(medals[0], 1);
  EXPECT_EQ(medals[1], 0);
  EXPECT_EQ(medals[2], 1);
  // The record is the row's bytes 436-442: the row's other fields stay.
  const u8* row = reinterpret_cast<const u8*>(&g_ProgressData.m_rows[4]);
  // 3200 is 0x0C80, so the low byte 0x80 comes first.
  EXPECT_EQ(row[436], 3200 & 0xFF);
  EXPECT_EQ(row[440], 1);
  EXPECT_EQ(row[442], 1);
  EXPECT_EQ(g_ProgressData.m_rows[4].opened, 0);
  EXPECT_EQ(g_ProgressData.m_rows[4].grid[312], 0x0F);
  // The first index past the rows: the write does nothing and the read gives zeros.
  RecordModeResult(kGoalRowCount, 99, first);
  EXPECT_FALSE(GetModeRecord(kGoalRowCount, &score, medals));
  EXPECT_EQ(score, 0u);
  EXPECT_EQ(medals[0], 0);
  g_ProgressData.m_rows[4] = saved;
}

}  // namespace
