#include "engine/core/not_built.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(NotBuilt, CountsEachStandInsCallsApart) {
  ResetStandInCalls();
  const EStandIn a = static_cast<EStandIn>(0);
  const EStandIn b = static_cast<EStandIn>(kStandInCount - 1);
  NotBuilt(a);
  NotBuilt(a);
  NotBuilt(b);
  EXPECT_EQ(StandInCalls(a), 2u);
  EXPECT_EQ(StandInCalls(b), 1u);
  // Id 1 must be neither a nor b, so the list needs at least three entries.
  EXPECT_EQ(StandInCalls(static_cast<EStandIn>(1)), 0u);
  ResetStandInCalls();
  EXPECT_EQ(StandInCalls(a), 0u);
}

TEST(NotBuilt, CountsCallsFromManyThreads) {
  ResetStandInCalls();
  // Being constexpr, id can be used in the lambda without a capture.
  constexpr EStandIn id = static_cast<EStandIn>(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) NotBuilt(id);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(StandInCalls(id), 4000u);
  ResetStandInCalls();
}

TEST(NotBuilt, EveryStandInHasANameAPlaceAndAReason) {
  for (u32 i = 0; i < kStandInCount; ++i) {
    const SStandInInfo& info = StandInInfo(static_cast<EStandIn>(i));
    EXPECT_GT(std::strlen(info.name), 0u) << i;
    EXPECT_GT(std::strlen(info.where), 0u) << info.name;
    // The numbers are the prefix lengths, including the trailing space.
    EXPECT_TRUE(std::strncmp(info.why, "not yet built: ", 15) == 0 || std::strncmp(info.why, "not given: ", 11) == 0 ||
                std::strncmp(info.why, "filled while ", 13) == 0)
        << info.name << ": " << info.why;
  }
}

}  // namespace
