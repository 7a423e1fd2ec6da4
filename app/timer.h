#pragma once
// The timer and wait helpers the game shares with the engine.
#include "platform/types.h"

// The engine counter and its ticks per second (the platform counter before
// the system object exists).
u64 GetTimerCounter();
u64 GetTimerFrequency();
// Sleeps whole milliseconds, rounded down: below 1,000 µs it only yields.
void SleepMicroseconds(u32 microseconds);
// An event, manual reset when autoReset is 0, not signalled; false when no
// event could be made.
[[nodiscard]] bool CreateEventHandle(plat::HANDLE* out, u32 autoReset);
