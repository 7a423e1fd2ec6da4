/*
 * Checks the time tools against a manual clock, sort arrays on a private heap, and the numeric
 * helpers on plain values. The timer and stopwatch tests run twice, once per kind of engine
 * counter, because the conversion to microseconds must hold at both frequencies. Clock, counter
 * and local time are replaced through process-wide switches, so whatever a test sets has to be put
 * back before the next one.
 */
#include "engine/core/utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/system.h"
#include "platform/cpu.h"
#include "platform/time.h"

namespace {

using orgl::S_FLOAT_VECTOR4;
using orgl::S_SORT_ARRAY;

// A system object over a manual clock, with the performance counter or the
// 1000 Hz fallback.
class CounterTest : public testing::TestWithParam<bool> {
 protected:
  // The clock and counter switches come before Create, since the system settles on its counter
  // while being built.
  void SetUp() override {
    plat::test::UseManualClock(true);
    plat::test::SetTimeStampCounterAbsent(GetParam());
    m_block.resize(1 << 20);
    m_system = orgl::CDX11System::Create(m_block.data(), m_block.size(), nullptr);
    ASSERT_NE(m_system, nullptr);
    // Makes sure that the parameter really selected the intended counter; otherwise both runs
    // could test the same one.
    ASSERT_EQ(m_system->GetCounterFrequency() == 1000, GetParam());
  }
  void TearDown() override {
    // The system is null if creation failed in SetUp, and TearDown still runs then.
    if (m_system) orgl::ReleaseResourceRef(m_system);
    plat::test::SetTimeStampCounterAbsent(false);
    plat::test::UseManualClock(false);
  }

  std::vector<u8> m_block;
  orgl::CDX11System* m_system = nullptr;
};

// Polls fall at 0, 1000 and 2000 microseconds against a limit of 1500. Steps of whole milliseconds
// are used because the 1000 Hz counter cannot show anything finer.
TEST_P(CounterTest, TimeoutTimerExpiresAtItsLimit) {
  StartTimeoutTimer(0, 1500);
  EXPECT_FALSE(PollTimeoutTimer(0));
  plat::test::AdvanceClock(1000);
  EXPECT_FALSE(PollTimeoutTimer(0));
  EXPECT_EQ(orgl::g_timeoutTimers[0].expired, 0u);
  plat::test::AdvanceClock(1000);
  EXPECT_TRUE(PollTimeoutTimer(0));
  EXPECT_EQ(orgl::g_timeoutTimers[0].expired, 1u);
  // Evaluated again from the stored sample, without a new reading.
  EXPECT_TRUE(EvaluateTimeoutTimer(&orgl::g_timeoutTimers[0]));

  ResetTimeoutTimer(0);
  const orgl::S_TIMEOUT_TIMER& t = orgl::g_timeoutTimers[0];
  EXPECT_EQ(t.start, ~u64{0});
  EXPECT_EQ(t.sample, ~u64{0});
  EXPECT_EQ(t.limitMicroseconds, 0u);
  EXPECT_EQ(t.expired, 0u);
}

// The budget of 3 must win over the clock in both directions: two polls stay false although 10 ms
// have passed, and the third is true.
TEST_P(CounterTest, ABudgetOfPollsExpiresAtItsLastPollWhateverTheTime) {
  orgl::test::SetTimeoutTimerPolls(3);
  StartTimeoutTimer(0, 1500);
  plat::test::AdvanceClock(10000);  // far past the time limit
  EXPECT_FALSE(PollTimeoutTimer(0));
  EXPECT_FALSE(PollTimeoutTimer(0));
  EXPECT_TRUE(PollTimeoutTimer(0));
  StartTimeoutTimer(0, 1500);  // a new budget counts from its start
  EXPECT_FALSE(PollTimeoutTimer(0));
  orgl::test::SetTimeoutTimerPolls(0);
  StartTimeoutTimer(0, 1500);
  // No time has passed since this start, so the counter decides again and says no.
  EXPECT_FALSE(PollTimeoutTimer(0));
  plat::test::AdvanceClock(2000);
  EXPECT_TRUE(PollTimeoutTimer(0)) << "by the counter again";
}

TEST_P(CounterTest, TimeoutEvaluationSaturatesLongWaits) {
  // 100000 seconds are 1e11 microseconds, far above the u32 range. The limit is the value at which
  // the conversion saturates, so the result is true only if the time was held there and did not
  // wrap.
  orgl::S_TIMEOUT_TIMER timer{0, m_system->GetCounterFrequency() * 100000, 4294967295ull, 0};
  EXPECT_TRUE(EvaluateTimeoutTimer(&timer));
}

TEST_P(CounterTest, StopwatchTruncatesToWholeSeconds) {
  // Filled with other values first, so that the reset done by InitStopwatch can be seen.
  Stopwatch watch{1, 2};
  EXPECT_EQ(InitStopwatch(&watch), &watch);
  EXPECT_EQ(watch.start, ~u64{0});
  EXPECT_EQ(watch.stop, ~u64{0});
  // Both ends are equal after a reset, which gives a difference of 0.
  EXPECT_EQ(GetStopwatchSeconds(&watch), 0);
  StartStopwatch(&watch);
  plat::test::AdvanceClock(1900000);
  StopStopwatch(&watch);
  EXPECT_EQ(GetStopwatchSeconds(&watch), 1);
  // Only the stop is taken again; the start remains, so the total becomes exactly 2.0 s.
  plat::test::AdvanceClock(100000);
  StopStopwatch(&watch);
  EXPECT_EQ(GetStopwatchSeconds(&watch), 2);
  ResetStopwatch(&watch);
  EXPECT_EQ(watch.start, ~u64{0});
}

INSTANTIATE_TEST_SUITE_P(Counters, CounterTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Fallback1000Hz" : "PerformanceCounter";
                         });

// ---- Sort arrays ----------------------------------------------------------

class SortArrayTest : public testing::Test {
 protected:
  // The sort arrays need just an allocator, so a heap is set up directly over the vector without a
  // system object.
  void SetUp() override {
    m_memory.resize(1 << 20);
    ASSERT_TRUE(m_heap.Initialize(m_memory.data(), m_memory.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                  orgl::kHeapClassCount));
  }
  std::vector<u8> m_memory;
  orgl::CMemoryAllocator m_heap;
};

// Sizes 11 to 13 lie around the switch between methods: 11 entries go straight to the insertion
// pass, while 12 are partitioned first. The larger sizes need several levels of partitioning.
TEST_F(SortArrayTest, SortsEverySizeAndOrder) {
  enum Pattern { kRandom, kSorted, kReversed, kEqual, kOrganPipe };
  for (u32 size : {0u, 1u, 2u, 11u, 12u, 13u, 100u, 1000u}) {
    for (Pattern pattern : {kRandom, kSorted, kReversed, kEqual, kOrganPipe}) {
      S_SORT_ARRAY* array = CreateSortArray(&m_heap, size);
      ASSERT_NE(array, nullptr);
      // The seed depends only on size and pattern, so a failing case repeats exactly.
      u32 seed = size * 7 + pattern;
      for (u32 i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Just 37 different keys exist, so the sizes 100 and 1000 must contain duplicates.
        const f32 keys[] = {static_cast<f32>((seed >> 16) % 37),  // duplicates
                            static_cast<f32>(i), static_cast<f32>(size - i), 3.0f,
                            static_cast<f32>(i < size / 2 ? i : size - i)};
        array->entries[i].key = keys[pattern];
        array->entries[i].kind = 0;
        // The original index identifies each record, so a key that lost its payload would be
        // noticed.
        array->entries[i].value = i;
        ++array->count;
      }
      std::vector<std::pair<f32, u64>> expected;
      for (u32 i = 0; i < size; ++i) expected.emplace_back(array->entries[i].key, array->entries[i].value);
      SortArrayByKey(array);
      std::vector<std::pair<f32, u64>> got;
      for (u32 i = 0; i < size; ++i) got.emplace_back(array->entries[i].key, array->entries[i].value);
      for (u32 i = 1; i < size; ++i)
        ASSERT_LE(got[i - 1].first, got[i].first) << "size " << size << " pattern " << pattern << " at " << i;
      // Equal keys may come out in any order after partitioning, so both lists are ordered by key
      // and index before they are compared.
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected) << "size " << size << " pattern " << pattern;  // the same records, moved whole
      DestroySortArray(&m_heap, array);
    }
  }
  EXPECT_EQ(m_heap.GetUsedSize(), 0u);
}

// Eleven entries never reach the partitioning step, so the insertion pass alone decides and equal
// keys keep their order.
TEST_F(SortArrayTest, SmallArraysKeepTheOrderOfEqualKeys) {
  S_SORT_ARRAY* array = CreateSortArray(&m_heap, 11);
  ASSERT_NE(array, nullptr);
  const f32 keys[11] = {3, 1, 2, 1, 3, 0, 2, 1, 0, 3, 2};
  for (u32 i = 0; i < 11; ++i) array->entries[array->count++] = {keys[i], 0, {nullptr}};
  // Braces initialise the union through its pointer member, so the index is written in a second
  // loop.
  for (u32 i = 0; i < 11; ++i) array->entries[i].value = i;
  SortArrayByKey(array);
  // Keys 0 stood at 5 and 8, keys 1 at 1, 3 and 7, keys 2 at 2, 6 and 10, keys 3 at 0, 4 and 9.
  const u64 order[11] = {5, 8, 1, 3, 7, 2, 6, 10, 0, 4, 9};
  for (u32 i = 0; i < 11; ++i) EXPECT_EQ(array->entries[i].value, order[i]) << i;
  DestroySortArray(&m_heap, array);
}

// Every fifth key is NaN, which has no place in an order, so no order is checked. What matters is
// that the scans stop and stay within the entries.
TEST_F(SortArrayTest, NaNKeysStayInBounds) {
  S_SORT_ARRAY* array = CreateSortArray(&m_heap, 200);
  ASSERT_NE(array, nullptr);
  for (u32 i = 0; i < 200; ++i)
    array->entries[array->count++] = {i % 5 == 0 ? std::numeric_limits<f32>::quiet_NaN() : f32(200 - i), 0, {nullptr}};
  SortArrayByKey(array);
  DestroySortArray(&m_heap, array);
}

TEST_F(SortArrayTest, CreationFailsCleanly) {
  // The entries would need 16 MiB from a heap of 1 MiB. The small header is obtained first, so the
  // next check shows that it was returned.
  EXPECT_EQ(CreateSortArray(&m_heap, 1u << 20), nullptr);
  EXPECT_EQ(m_heap.GetUsedSize(), 0u);
  S_SORT_ARRAY* empty = CreateSortArray(&m_heap, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->capacity, 0u);
  // Here entries is null and count 0, so the sort must not touch any entry.
  SortArrayByKey(empty);
  DestroySortArray(&m_heap, empty);
  DestroySortArray(&m_heap, nullptr);
  EXPECT_EQ(m_heap.GetUsedSize(), 0u);
}

// ---- Smoothing, clamping and scalars --------------------------------------

TEST(Utility, DampTowardsReachesTheGoalWithoutPassingIt) {
  // The gap of about 0.00001 is below the snapping distance of 1.1920929e-5, so the result is the
  // target itself.
  EXPECT_EQ(DampTowards(5.00001f, 5.0f, 0, 1.0f / 60, 32, 1, 0), 5.0f);
  const struct {
    f32 start, goal, step;
  } cases[] = {{10, 0, 1.0f / 60}, {-3, 4, 1.0f / 60}, {10, 0, 1.0f}, {-3, 4, 0.5f}};
  // The two small steps approach gradually, while steps of 1 and 0.5 would overshoot at once and
  // rely on the clamp. Each pass feeds the current value in as previous, as callers do.
  for (const auto& c : cases) {
    f32 value = c.start;
    for (int i = 0; i < 200 && value != c.goal; ++i) {
      const f32 next = DampTowards(value, c.goal, value, c.step, 32, 1, 0);
      // The distance to the goal may never grow, and the next check forbids crossing over to the
      // other side.
      ASSERT_LE(std::fabs(next - c.goal), std::fabs(value - c.goal));
      ASSERT_TRUE(c.goal > c.start ? next <= c.goal : next >= c.goal);
      value = next;
    }
    EXPECT_EQ(value, c.goal) << c.start << " -> " << c.goal;
  }
  // A rest length holds the value that far from the goal.
  EXPECT_NEAR(DampTowards(3, 0, 3, 1.0f / 60, 32, 0, 3), 3.0f, 1e-6f);
}

TEST(Utility, DampTowardsVector) {
  const S_FLOAT_VECTOR4 goal{1, 2, 3, 4};
  S_FLOAT_VECTOR4 out;
  // Only x, y and z count for closeness. Once within reach the whole goal is copied, so w becomes
  // 4 although it started at 9.
  const S_FLOAT_VECTOR4 close{1.000001f, 2, 3, 9};
  DampTowardsVector(&out, &close, &goal, &close, 1.0f / 60, 32, 1, 0);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.w, 4.0f);
  // A huge step would overshoot: every axis stops at the goal.
  const S_FLOAT_VECTOR4 start{11, -8, 3, 4};
  // With step 1 the common factor is 1 - 32 = -31, so x would land at 11 - 310 = -299 and is held
  // at 1.
  DampTowardsVector(&out, &start, &goal, &start, 1.0f, 32, 1, 0);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_EQ(out.z, 3.0f);
  // An ordinary step moves part of the way along the line to the goal.
  DampTowardsVector(&out, &start, &goal, &start, 1.0f / 60, 32, 1, 0);
  EXPECT_LT(out.x, 11.0f);
  EXPECT_GT(out.x, 1.0f);
  // Both axes must have covered the same share of their way, 10 and -10 long.
  EXPECT_NEAR((out.x - 1) / 10, (out.y - 2) / -10, 1e-6f);
}

TEST(Utility, ClampToRangeAndNormalizeHorizontal) {
  const S_FLOAT_VECTOR4 point{5, -5, 0.5f, 9}, target{0, 0, 0, 0}, range{1, 2, 3, 0};
  S_FLOAT_VECTOR4 out;
  // x is cut to 1 and y to -2, while 0.5 lies within 3 of the target and stays. The result's w is
  // 1 whatever the inputs hold.
  ClampToRange(&out, &point, &target, &range);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, -2.0f);
  EXPECT_EQ(out.z, 0.5f);
  EXPECT_EQ(out.w, 1.0f);

  // The horizontal part 3, 4 has length 5, so w becomes 10 / 5 = 2; the height of 7 does not
  // affect the scale.
  const S_FLOAT_VECTOR4 v{3, 7, 4, 10}, fallback{0, 0, 1, 0};
  NormalizeHorizontal(&out, &v, &fallback);
  EXPECT_FLOAT_EQ(out.x, 0.6f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_FLOAT_EQ(out.z, 0.8f);
  EXPECT_FLOAT_EQ(out.w, 2.0f);
  // There is no horizontal direction here, so the fallback is taken whole, including its w of 0.
  const S_FLOAT_VECTOR4 vertical{0, 5, 0, 1};
  NormalizeHorizontal(&out, &vertical, &fallback);
  EXPECT_EQ(out.z, 1.0f);
  EXPECT_EQ(out.w, 0.0f);
}

TEST(Utility, RepeatBlendFactor) {
  const struct {
    f32 t;
    i32 n;
    f32 expected;
  } cases[] = {{0.3f, 0, 0.0f}, {0.3f, 1, 0.3f}, {0.7f, 1, 0.7f}, {0.5f, 2, 0.75f}, {0.5f, 3, 0.875f},
               {1.0f, 3, 1.0f}, {0.5f, -1, -1.0f}, {0.5f, -2, -3.0f}, {1.0f, -2, 1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(RepeatBlendFactor(c.t, c.n), c.expected) << c.t << ", " << c.n;
  // 13 is 1101 in binary, so the squaring loop meets both set and clear bits.
  EXPECT_NEAR(RepeatBlendFactor(0.25f, 13), 1.0f - std::pow(0.75f, 13.0f), 1e-6f);
  // The lowest i32 has no positive counterpart, and at t = 1 the power is 0. The result must then
  // be the completed blend, not a division by zero.
  EXPECT_TRUE(std::isfinite(RepeatBlendFactor(1.0f, std::numeric_limits<i32>::min())));
}

TEST(Utility, CountDecimalDigits) {
  // Values on both sides of a power of ten catch a count that is off by one; the last one is the
  // largest u32.
  const struct {
    u32 value, digits;
  } cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {999999999, 9}, {1000000000, 10}, {4294967295u, 10}};
  for (const auto& c : cases) EXPECT_EQ(CountDecimalDigits(c.value), c.digits) << c.value;
}

TEST(Utility, GetLocalDate) {
  // The third field is the day of the week, which GetLocalDate must pass over to reach the day.
  const plat::SYSTEMTIME fixed{2027, 3, 0, 14, 15, 9, 26, 0};
  plat::test::SetLocalTime(&fixed);
  i32 year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
  EXPECT_EQ(GetLocalDate(&year, &month, &day, &hour, &minute, &second), 1);
  EXPECT_EQ(year, 2027);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(day, 14);
  EXPECT_EQ(hour, 15);
  EXPECT_EQ(minute, 9);
  EXPECT_EQ(second, 26);
  // Null outputs are skipped, and the function still returns 1.
  EXPECT_EQ(GetLocalDate(nullptr, &month, nullptr, nullptr, nullptr, nullptr), 1);
  plat::test::SetLocalTime(nullptr);
}

}  // namespace
