#pragma once
// Performance counter, tick counts, sleeping and local time.
#include <vector>

#include "platform/types.h"

namespace plat {

// Monotonic, constant frequency.
BOOL QueryPerformanceCounter(i64* count);
BOOL QueryPerformanceFrequency(i64* frequency);

// Milliseconds since an arbitrary start (wraps after 49.7 days).
DWORD GetTickCount();
u64 GetTickCount64();
// Milliseconds since the process started.
u64 GetProcessClock();

// Sleep(0) yields; Sleep(n) sleeps at least n milliseconds.
void Sleep(DWORD milliseconds);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* time);

// Seconds since 1970-01-01 UTC (the C runtime's time()).
i64 GetSystemTimeSeconds();

namespace test {
// A manual clock: the counter moves only by AdvanceClock and by Sleep, which
// is logged and returns after a yield (Sleep(0)) or a real pause: a tenth of
// a millisecond on the thread that turned the clock on (the one driving the
// run), as long as it asks (up to a second) on any other. A polling thread
// (the stream engine's 3-ms loop) otherwise woke ten thousand times a second
// and cost a whole-program run a tenth of its processor time.
void UseManualClock(bool manual);
// On the manual clock, each Sleep pauses as long as it asks (up to a second)
// instead of the tenth: a bench's polling threads then wake as often as on
// the machine's clock, so they cost the processor time they cost in play.
void UseFullSleepPauses(bool full);
void AdvanceClock(u64 microseconds);
std::vector<DWORD> TakeSleepLog();
// A fixed local time (null: the real one).
void SetLocalTime(const SYSTEMTIME* time);
// A fixed GetSystemTimeSeconds answer (null: the real one).
void SetSystemTimeSeconds(const i64* seconds);
}  // namespace test

}  // namespace plat
