/*
 * Checks the platform clock against real time and then on the manual clock, where sleeps become
 * exact and equalities can be asserted. The overrides are state shared between tests, so a test
 * that turns one on turns it off again before it ends. The last test treats the processor's time
 * stamp counter bit the same way.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/cpu.h"
#include "platform/time.h"

namespace {

using namespace plat;

TEST(PlatTime, CounterIsMonotonic) {
  i64 f = 0, a = 0, b = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_GT(f, 0);
  QueryPerformanceCounter(&a);
  Sleep(2);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b - a, f * 2 / 1000);
}

TEST(PlatTime, ManualClockMovesOnlyBySleepAndAdvance) {
  // The clock moves the same whether a sleep pauses a tenth or its whole length.
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full);
    test::UseFullSleepPauses(full);
    test::UseManualClock(true);
    i64 f = 0, a = 0, b = 0;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    QueryPerformanceCounter(&b);
    EXPECT_EQ(a, b);
    Sleep(2);
    Sleep(0);
    Sleep(30);
    QueryPerformanceCounter(&b);
    // The sleeps add up to 2 + 0 + 30 = 32 ms, converted to counter ticks through f.
    EXPECT_EQ(b - a, f * 32 / 1000);
    test::AdvanceClock(1500);
    QueryPerformanceCounter(&b);
    EXPECT_EQ(b - a, f * 32 / 1000 + f * 1500 / 1000000);
    EXPECT_EQ(test::TakeSleepLog(), (std::vector<DWORD>{2, 0, 30}));
    // Taking the log empties it, so the second call finds nothing.
    EXPECT_TRUE(test::TakeSleepLog().empty());
    u64 t0 = GetTickCount64();
    Sleep(5);
    EXPECT_EQ(GetTickCount64() - t0, 5u);
    test::UseManualClock(false);
  }
  test::UseFullSleepPauses(false);
}

TEST(PlatTime, ManualClockMovesBySleepsOfOtherThreads) {
  // Another thread's sleep pauses its whole length, and moves and logs the same.
  test::UseManualClock(true);
  i64 f = 0, a = 0, b = 0;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  std::thread poller([] {
    Sleep(2);
    Sleep(0);
    Sleep(3);
  });
  // The join makes sure all three sleeps have moved the clock before it is read.
  poller.join();
  QueryPerformanceCounter(&b);
  EXPECT_EQ(b - a, f * 5 / 1000);
  EXPECT_EQ(test::TakeSleepLog(), (std::vector<DWORD>{2, 0, 3}));
  test::UseManualClock(false);
}

TEST(PlatTime, FixedLocalTime) {
  // The third field is wDayOfWeek, so 13 is the day of the month.
  SYSTEMTIME fixed{2026, 12, 0, 13, 10, 20, 30, 400};
  test::SetLocalTime(&fixed);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  EXPECT_EQ(t.wYear, 2026);
  EXPECT_EQ(t.wSecond, 30);
  test::SetLocalTime(nullptr);
  GetLocalTime(&t);
  EXPECT_GE(t.wYear, 2024);
  EXPECT_GE(t.wMonth, 1);
}

TEST(PlatTime, SystemTimeSecondsCanBeFixed) {
  EXPECT_GT(GetSystemTimeSeconds(), 1'700'000'000);  // after 2023
  // Needs more than 32 bits, so a truncated result would fail the comparison.
  const i64 fixed = 0x1'2345'6789;
  test::SetSystemTimeSeconds(&fixed);
  EXPECT_EQ(GetSystemTimeSeconds(), fixed);
  test::SetSystemTimeSeconds(nullptr);
  EXPECT_GT(GetSystemTimeSeconds(), 1'700'000'000);
}

TEST(PlatCpu, TimeStampCounterCanBeHidden) {
  u32 r[4];
  Cpuid(1, 0, r);
  // CPUID leaf 1 reports the time stamp counter in EDX bit 4, read here as r[3].
  EXPECT_TRUE(r[3] & (1u << 4));
  test::SetTimeStampCounterAbsent(true);
  Cpuid(1, 0, r);
  EXPECT_FALSE(r[3] & (1u << 4));
  test::SetTimeStampCounterAbsent(false);
  EXPECT_GE(GetProcessorCount(), 1u);
}

}  // namespace
