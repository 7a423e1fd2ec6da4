#pragma once
// The battle clock's time periods: the day in twelve two-hour periods.
#include "platform/types.h"

// Periods 0-3 and 10-11 are night.
inline bool IsNightHour(u32 period) { return period <= 3 || period >= 10; }
