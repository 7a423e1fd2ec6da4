#pragma once
// Small shared tools: a per-frame time budget and stopwatches on the engine
// counter, float-keyed sort arrays, camera smoothing and clamping, a few
// scalar functions and the local date.
#include "engine/core/maths.h"
#include "engine/core/memory.h"

namespace orgl {

// One timeout record; times are engine counter values.
struct S_TIMEOUT_TIMER {
  u64 start;
  u64 sample;
  u64 limitMicroseconds;
  u32 expired;
};

constexpr u32 kTimeoutTimerCount = 1;
extern S_TIMEOUT_TIMER g_timeoutTimers[kTimeoutTimerCount];

struct S_SORT_ENTRY {
  f32 key;
  u32 kind;  // fillers set 0
  union {
    void* pointer;
    u64 value;
  };
};
static_assert(sizeof(S_SORT_ENTRY) == 16);

struct S_SORT_ARRAY {
  S_SORT_ENTRY* entries;
  u32 count;
  u32 capacity;
};

}  // namespace orgl

// Start and stop counter values; all ones when reset.
struct Stopwatch {
  u64 start;
  u64 stop;
};

// ---- Time budget (slot 0 is the battle's time-sliced work) ----------------

void StartTimeoutTimer(u32 slot, u64 limitMicroseconds);
// Samples the counter; true once the limit has been reached.
bool PollTimeoutTimer(u32 slot);
bool EvaluateTimeoutTimer(orgl::S_TIMEOUT_TIMER* timer);
void ResetTimeoutTimer(u32 slot);

namespace orgl::test {
// Makes a budget expire at its `polls`-th poll whatever the time (0: by the
// counter again). Runs on a manual clock set it: other threads' sleeps move
// that clock, so how much work a budgeted frame did would depend on the
// machine's load.
void SetTimeoutTimerPolls(u32 polls);
}  // namespace orgl::test

// ---- Stopwatch ------------------------------------------------------------

Stopwatch* InitStopwatch(Stopwatch* watch);
void ResetStopwatch(Stopwatch* watch);
void StartStopwatch(Stopwatch* watch);
void StopStopwatch(Stopwatch* watch);
// Whole seconds from start to stop, truncated.
i64 GetStopwatchSeconds(const Stopwatch* watch);

// ---- Sort arrays ----------------------------------------------------------

// Header and capacity entries from the allocator (tag 45); null on failure.
[[nodiscard]] orgl::S_SORT_ARRAY* CreateSortArray(orgl::IMemoryAllocator* allocator, u32 capacity);
void DestroySortArray(orgl::IMemoryAllocator* allocator, orgl::S_SORT_ARRAY* array);
// Ascending by key: quick sort down to ranges of 11 entries, then one
// insertion pass (stable on its own for small arrays).
void SortArrayByKey(orgl::S_SORT_ARRAY* array);

// ---- Smoothing and clamping -----------------------------------------------

// Spring-damper step of current towards target; target exactly once within
// 1.1920929e-5, never beyond it. Callers pass the current value as previous.
f32 DampTowards(f32 current, f32 target, f32 previous, f32 step, f32 spring, f32 damping, f32 rest);
// The same on points (x, y, z clamped at the target's components; w carried).
void DampTowardsVector(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* current,
                       const orgl::S_FLOAT_VECTOR4* target, const orgl::S_FLOAT_VECTOR4* previous, f32 step,
                       f32 spring, f32 damping, f32 rest);
// point clamped per axis into target ± range; w = 1.
void ClampToRange(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* point, const orgl::S_FLOAT_VECTOR4* target,
                  const orgl::S_FLOAT_VECTOR4* range);
// 1 - (1 - t)^n; for n < 0, 1 - 1 / (1 - t)^-n, and 1 where that power is 0.
f32 RepeatBlendFactor(f32 t, i32 n);
// (x, 0, z) scaled to unit length, w scaled alike; fallback when the length
// is below 1.1920929e-5.
void NormalizeHorizontal(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* v,
                         const orgl::S_FLOAT_VECTOR4* fallback);

// ---- Scalars and date -----------------------------------------------------

// Decimal digits of the value; 1 for 0.
u32 CountDecimalDigits(u32 value);
// Local date and time into the non-null outputs (month 1-12); returns 1.
i32 GetLocalDate(i32* year, i32* month, i32* day, i32* hour, i32* minute, i32* second);
