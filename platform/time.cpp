/*
 * Supplies tick counters, sleeping and wall-clock time, each of which tests can replace. The
 * counters all derive from one count of 100 ns ticks, read either from the monotonic clock or from
 * a manual counter that Sleep and AdvanceClock move forward. Wall time is separate: local time and
 * system seconds each come from the real-time clock unless pinned, and moving the manual counter
 * does not change them.
 */
#include "platform/time.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace plat {

namespace {

constexpr i64 kFrequency = 10'000'000;  // 100 ns ticks
constexpr long kManualSleepPauseNs = 100'000;

std::atomic<bool> g_manual{false};
std::atomic<bool> g_fullPauses{false};
// The thread that turned the manual clock on: the one that drives the run.
std::atomic<std::thread::id> g_clockDriver{};
// 100 seconds in ticks, so GetTickCount64 starts at 100,000 under the manual clock.
// GetProcessClock and UseManualClock repeat this number and must change with it.
std::atomic<i64> g_manualCount{1'000'000'000};
std::mutex g_logMutex;
std::vector<DWORD> g_sleepLog;
// Guards the four fields below.
std::mutex g_localMutex;
bool g_localFixed = false;
SYSTEMTIME g_localTime{};
bool g_secondsFixed = false;
i64 g_fixedSeconds = 0;

i64 RealCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 500 ns give 20,000,005 ticks.
  return static_cast<i64>(ts.tv_sec) * kFrequency + ts.tv_nsec / 100;
}

const i64 g_processStart = RealCount();

// The acquire load pairs with the release store in UseManualClock: a thread that sees manual mode
// also sees the restarted count.
i64 Count() { return g_manual.load(std::memory_order_acquire) ? g_manualCount.load() : RealCount(); }

}  // namespace

BOOL QueryPerformanceCounter(i64* count) {
  if (!count) return 0;
  *count = Count();
  return 1;
}

BOOL QueryPerformanceFrequency(i64* frequency) {
  if (!frequency) return 0;
  *frequency = kFrequency;
  return 1;
}

u64 GetTickCount64() { return static_cast<u64>(Count() / (kFrequency / 1000)); }
// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

u64 GetProcessClock() {
  i64 now = Count();
  i64 start = g_manual.load() ? 1'000'000'000 : g_processStart;
  // The guard keeps a negative difference from turning into a huge unsigned value.
  return now > start ? static_cast<u64>((now - start) / (kFrequency / 1000)) : 0;
}

void Sleep(DWORD milliseconds) {
  if (g_manual.load(std::memory_order_acquire)) {
    {
      std::lock_guard lk(g_logMutex);
      g_sleepLog.push_back(milliseconds);
    }
    // The counter is shared, so sleeps of 10 ms on two threads move it by 20 ms in total.
    g_manualCount.fetch_add(static_cast<i64>(milliseconds) * (kFrequency / 1000));
    // A thread that polls in a loop of sleeps (a stream or loader thread)
    // would otherwise spin on a processor the others need: it pauses as long
    // as it asks. The driving thread's own waits take a short real pause,
    // far below any sleep's own length.
    if (milliseconds == 0) {
      sched_yield();
    } else {
      const bool full = g_fullPauses.load(std::memory_order_relaxed) ||
                        g_clockDriver.load(std::memory_order_relaxed) != std::this_thread::get_id();
      // The cap of 999 ms keeps tv_nsec below one second, as nanosleep requires.
      const long ns = full ? static_cast<long>(std::min<DWORD>(milliseconds, 999)) * 1'000'000 : kManualSleepPauseNs;
      const timespec pause = {0, ns};
      nanosleep(&pause, nullptr);
    }
    return;
  }
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Builds an absolute deadline, carrying whole seconds out of the nanoseconds. At .9 s, a sleep
  // of 1250 ms gives 1,150,000,000 ns: two seconds are added and 150,000,000 ns remain.
  u64 ns = static_cast<u64>(ts.tv_nsec) + static_cast<u64>(milliseconds % 1000) * 1'000'000u;
  ts.tv_sec += milliseconds / 1000 + static_cast<time_t>(ns / 1'000'000'000u);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000u);
  // Because the deadline is absolute, a wait restarted after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  {
    std::lock_guard lk(g_localMutex);
    if (g_localFixed) {
      *out = g_localTime;
      return;
    }
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0; SYSTEMTIME holds the full year and months from 1.
  out->wYear = static_cast<WORD>(local.tm_year + 1900);
  out->wMonth = static_cast<WORD>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  out->wDay = static_cast<WORD>(local.tm_mday);
  out->wHour = static_cast<WORD>(local.tm_hour);
  out->wMinute = static_cast<WORD>(local.tm_min);
  out->wSecond = static_cast<WORD>(local.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1'000'000);
}

i64 GetSystemTimeSeconds() {
  {
    std::lock_guard lk(g_localMutex);
    if (g_secondsFixed) return g_fixedSeconds;
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<i64>(ts.tv_sec);
}

namespace test {

void UseManualClock(bool manual) {
  if (manual) {
    g_manualCount.store(1'000'000'000);
    g_clockDriver.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  // Stored after the count and driver are set, so no thread enters manual mode with the old ones.
  // The log is emptied when switching either way; take it before turning the clock off.
  g_manual.store(manual, std::memory_order_release);
  std::lock_guard lk(g_logMutex);
  g_sleepLog.clear();
}

void UseFullSleepPauses(bool full) { g_fullPauses.store(full, std::memory_order_relaxed); }

// One microsecond is 10 ticks. No sleep is logged, and the real clock is unaffected.
void AdvanceClock(u64 microseconds) { g_manualCount.fetch_add(static_cast<i64>(microseconds) * 10); }

std::vector<DWORD> TakeSleepLog() {
  std::lock_guard lk(g_logMutex);
  std::vector<DWORD> out;
  out.swap(g_sleepLog);
  return out;
}

// Copies the value, which then stands still until set again; null goes back to the real clock.
void SetLocalTime(const SYSTEMTIME* time) {
  std::lock_guard lk(g_localMutex);
  g_localFixed = time != nullptr;
  if (time) g_localTime = *time;
}

void SetSystemTimeSeconds(const i64* seconds) {
  std::lock_guard lk(g_localMutex);
  g_secondsFixed = seconds != nullptr;
  if (seconds) g_fixedSeconds = *seconds;
}

}  // namespace test

}  // namespace plat
