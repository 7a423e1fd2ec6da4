/*
 * Wraps the platform's clock, sleep and event calls; both clock reads go to the engine's system
 * object while it exists.
 */
#include "app/timer.h"

#include "engine/core/system.h"
#include "platform/sync.h"
#include "platform/time.h"

u64 GetTimerCounter() {
  if (orgl::g_pSystem) return orgl::g_pSystem->GetCounter();
  i64 count = 0;
  plat::QueryPerformanceCounter(&count);
  return static_cast<u64>(count);
}

u64 GetTimerFrequency() {
  if (orgl::g_pSystem) return orgl::g_pSystem->GetCounterFrequency();
  i64 frequency = 0;
  plat::QueryPerformanceFrequency(&frequency);
  return static_cast<u64>(frequency);
}

// Integer division: 1,999 asks for 1 ms.
void SleepMicroseconds(u32 microseconds) { plat::Sleep(microseconds / 1000); }

// Inverted because the platform call takes a manual-reset flag; on failure *out is overwritten
// with null.
bool CreateEventHandle(plat::HANDLE* out, u32 autoReset) {
  *out = plat::CreateEvent(autoReset == 0, false);
  return *out != nullptr;
}
