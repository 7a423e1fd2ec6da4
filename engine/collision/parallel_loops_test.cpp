#include "engine/collision/parallel_loops.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using orgl::CTeamSizer;

constexpr u64 kLate = CTeamSizer::kLateStartNs;

TEST(TeamSizer, ShrinksByOneBelowTheTeamThatStartedLate) {
  CTeamSizer sizer;
  EXPECT_EQ(sizer.Threads(8), 8u);
  sizer.Report(4, kLate - 1);  // on time: nothing changes
  EXPECT_EQ(sizer.Cap(), CTeamSizer::kNoCap);
  sizer.Report(4, kLate);
  EXPECT_EQ(sizer.Threads(8), 3u);
  EXPECT_EQ(sizer.Threads(2), 2u);
  sizer.Report(3, 10 * kLate);
  sizer.Report(3, 10 * kLate);  // a second late loop of the old team size does not shrink twice
  EXPECT_EQ(sizer.Cap(), 2u);
  sizer.Report(2, kLate);
  EXPECT_EQ(sizer.Threads(4), 1u);
  sizer.Report(1, 10 * kLate);  // one thread never waits for another
  EXPECT_EQ(sizer.Cap(), 1u);
}

TEST(TeamSizer, GrowsBackAfterLoopsOnTimeAndALateOneRestartsTheCount) {
  CTeamSizer sizer;
  sizer.Report(3, kLate);
  ASSERT_EQ(sizer.Cap(), 2u);
  // Loops smaller than the cap say nothing about the cap.
  for (u32 i = 0; i < 2 * CTeamSizer::kRecoveryLoops; ++i) sizer.Report(1, 0);
  // (Reports of one thread count when the cap is one; here it is two.)
  EXPECT_EQ(sizer.Cap(), 2u);
  for (u32 i = 0; i + 1 < CTeamSizer::kRecoveryLoops; ++i) sizer.Report(2, 0);
  sizer.Report(2, kLate);  // late again: down, and the count starts over
  EXPECT_EQ(sizer.Cap(), 1u);
  for (u32 i = 0; i + 1 < CTeamSizer::kRecoveryLoops; ++i) sizer.Report(1, 0);
  EXPECT_EQ(sizer.Cap(), 1u);
  sizer.Report(1, 0);
  const u32 expected = 2 >= orgl::UsableProcessors() ? CTeamSizer::kNoCap : 2u;
  EXPECT_EQ(sizer.Cap(), expected);
}

TEST(TeamSizer, ReturnsToNoCapAtTheProcessorCount) {
  CTeamSizer sizer;
  const u32 processors = orgl::UsableProcessors();
  if (processors < 2) GTEST_SKIP() << "one processor";
  sizer.Report(processors, kLate);
  ASSERT_EQ(sizer.Cap(), processors - 1);
  for (u32 i = 0; i < CTeamSizer::kRecoveryLoops; ++i) sizer.Report(processors - 1, 0);
  EXPECT_EQ(sizer.Cap(), CTeamSizer::kNoCap);
  EXPECT_EQ(sizer.Threads(processors), processors);
}

}  // namespace
