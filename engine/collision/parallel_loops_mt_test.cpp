#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/collision/parallel_loops.h"

namespace {

// Worlds stepping on several threads report to one sizer: the cap only
// ever names a team of at least one thread, and a late loop of a larger
// team never raises it.
TEST(TeamSizerMt, ConcurrentReportsKeepTheCapInRange) {
  orgl::CTeamSizer sizer;
  std::vector<std::thread> threads;
  for (u32 t = 0; t < 4; ++t)
    threads.emplace_back([&sizer, t] {
      for (u32 i = 0; i < 20000; ++i) {
        const u32 team = sizer.Threads(8);
        EXPECT_GE(team, 1u);
        sizer.Report(team, (i + t) % 97 == 0 ? orgl::CTeamSizer::kLateStartNs : 0);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_GE(sizer.Cap(), 1u);
  sizer.Report(8, orgl::CTeamSizer::kLateStartNs);
  EXPECT_LE(sizer.Cap(), 7u);
}

}  // namespace
