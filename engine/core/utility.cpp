/*
 * Timers and stopwatches store raw counter values from g_pSystem, which must exist, and convert
 * them by the counter's frequency only when a result is asked for. Sort arrays are created with a
 * fixed capacity, filled by the caller through entries and count, sorted in place and freed
 * through the same allocator. The smoothing and scalar functions keep no state. The timer slots
 * and their poll counts are global and have no locking, so a slot belongs to one thread at a time.
 */
#include "engine/core/utility.h"

#include <atomic>
#include <cassert>
#include <utility>

#include "engine/core/system.h"
#include "platform/time.h"

using orgl::S_FLOAT_VECTOR4;
using orgl::S_SORT_ARRAY;
using orgl::S_SORT_ENTRY;
using orgl::S_TIMEOUT_TIMER;

orgl::S_TIMEOUT_TIMER orgl::g_timeoutTimers[orgl::kTimeoutTimerCount];

namespace {

// Stands for "not taken yet". As both ends of a reset stopwatch hold it, their difference is 0 and
// it reads as 0 seconds.
constexpr u64 kCleared = ~u64{0};

// Set by tests (orgl::test::SetTimeoutTimerPolls) before a run starts.
std::atomic<u32> g_budgetPolls{0};
// Polls made since the slot was last started, counted only while a poll budget is set.
u32 g_pollsTaken[orgl::kTimeoutTimerCount] = {};

u64 CounterNow() {
  assert(orgl::g_pSystem);
  return orgl::g_pSystem->GetCounter();
}

f64 CounterFrequency() {
  assert(orgl::g_pSystem);
  return static_cast<f64>(orgl::g_pSystem->GetCounterFrequency());
}

S_TIMEOUT_TIMER* TimerSlot(u32 slot) {
  assert(slot < orgl::kTimeoutTimerCount);
  return &orgl::g_timeoutTimers[slot];
}

// Keeps a result from passing the target on the side it approaches from.
f32 NotPast(f32 value, f32 current, f32 target) {
  // A NaN value fails either comparison and yields the target. Going from 10 to 0, a value of 4 is
  // kept while -3 becomes 0.
  if (target > current) return value < target ? value : target;
  return value > target ? value : target;
}

}  // namespace

// ---- Time budget ----------------------------------------------------------

void StartTimeoutTimer(u32 slot, u64 limitMicroseconds) {
  S_TIMEOUT_TIMER* timer = TimerSlot(slot);
  // Only start, limit and poll count are renewed; sample and expired keep their former values
  // until the next poll.
  timer->start = CounterNow();
  timer->limitMicroseconds = limitMicroseconds;
  g_pollsTaken[slot] = 0;
}

bool PollTimeoutTimer(u32 slot) {
  S_TIMEOUT_TIMER* timer = TimerSlot(slot);
  timer->sample = CounterNow();
  if (const u32 polls = g_budgetPolls.load(std::memory_order_relaxed)) {
    // With a budget of 3 the first two polls give false, and the third and later ones true. The
    // sample above is still taken, though it does not decide the result.
    timer->expired = ++g_pollsTaken[slot] >= polls ? 1 : 0;
    return timer->expired != 0;
  }
  return EvaluateTimeoutTimer(timer);
}

// Judges the sample already stored and reads no counter, so repeating the call gives the same
// answer.
bool EvaluateTimeoutTimer(S_TIMEOUT_TIMER* timer) {
  // Δ·1e6 / frequency rather than Δ / (frequency / 1e6): the divisor would be
  // 0 on the 1000 Hz fallback counter.
  const f64 elapsed = static_cast<f64>(timer->sample - timer->start) * 1e6 / CounterFrequency();
  // Converting a f64 beyond the u32 range is undefined, so long waits are held at 4294967295, a
  // little under 72 minutes. Limits are meant to lie within that range.
  const u32 microseconds = elapsed >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(elapsed);
  timer->expired = microseconds >= timer->limitMicroseconds ? 1 : 0;
  return timer->expired != 0;
}

void ResetTimeoutTimer(u32 slot) {
  S_TIMEOUT_TIMER* timer = TimerSlot(slot);
  timer->start = kCleared;
  timer->sample = kCleared;
  // With a limit of 0 any elapsed time is enough: a reset timer counts as expired if evaluated
  // before a new start.
  timer->limitMicroseconds = 0;
  timer->expired = 0;
}

void orgl::test::SetTimeoutTimerPolls(u32 polls) { g_budgetPolls.store(polls, std::memory_order_relaxed); }

// ---- Stopwatch ------------------------------------------------------------

Stopwatch* InitStopwatch(Stopwatch* watch) {
  ResetStopwatch(watch);
  return watch;
}

void ResetStopwatch(Stopwatch* watch) {
  watch->start = kCleared;
  watch->stop = kCleared;
}

void StartStopwatch(Stopwatch* watch) { watch->start = CounterNow(); }

void StopStopwatch(Stopwatch* watch) { watch->stop = CounterNow(); }

i64 GetStopwatchSeconds(const Stopwatch* watch) {
  // The difference is taken as signed, so a stop before the start gives a negative time. The cast
  // below cuts towards zero: 1.9 s gives 1.
  const i64 ticks = static_cast<i64>(watch->stop - watch->start);
  return static_cast<i64>(static_cast<f64>(ticks) / CounterFrequency());
}

// ---- Sort arrays ----------------------------------------------------------

S_SORT_ARRAY* CreateSortArray(orgl::IMemoryAllocator* allocator, u32 capacity) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  auto* array = static_cast<S_SORT_ARRAY*>(allocator->Alloc(sizeof(S_SORT_ARRAY), &info));
  if (!array) return nullptr;
  array->entries = nullptr;
  // A capacity of 0 is valid and leaves entries null; sorting and destroying both accept that.
  if (capacity) {
    array->entries = static_cast<S_SORT_ENTRY*>(allocator->Alloc(u64{capacity} * sizeof(S_SORT_ENTRY), &info));
    if (!array->entries) {
      // The header is returned as well, so a failed creation leaves nothing behind.
      allocator->Free(array);
      return nullptr;
    }
  }
  array->count = 0;
  array->capacity = capacity;
  return array;
}

void DestroySortArray(orgl::IMemoryAllocator* allocator, S_SORT_ARRAY* array) {
  if (!array) return;
  if (array->entries) allocator->Free(array->entries);
  allocator->Free(array);
}

void SortArrayByKey(S_SORT_ARRAY* array) {
  assert(array->count <= array->capacity);
  S_SORT_ENTRY* e = array->entries;
  // Signed, because an empty array starts with hi = -1; the range then counts as small and both
  // passes end at once.
  const i64 count = array->count;
  constexpr i64 kSmall = 11;  // ranges with hi - lo below this wait for the insertion pass
  constexpr int kStackSize = 16;
  i64 stack[kStackSize][2];
  int depth = 0;
  i64 lo = 0, hi = count - 1;
  for (;;) {
    if (hi - lo < kSmall) {
      if (depth == 0) break;
      --depth;
      lo = stack[depth][0];
      hi = stack[depth][1];
      continue;
    }
    // A middle pivot splits sorted and reversed input evenly. It also stops both scans inside the
    // range, and a NaN key stops them too, since its comparisons are false.
    const f32 pivot = e[(lo + hi) / 2].key;
    i64 i = lo, j = hi;
    for (;;) {
      while (e[i].key < pivot) ++i;
      while (e[j].key > pivot) --j;
      // When i and j meet on one entry, it is already in place and falls into neither part.
      if (i >= j) break;
      // Keys equal to the pivot are swapped too, which keeps runs of duplicates evenly split but
      // loses their order.
      std::swap(e[i], e[j]);
      ++i;
      --j;
    }
    // Go on with the smaller part; park the other one while there is room
    // (a part left out is still sorted by the final pass).
    if (i - lo <= hi - j) {
      if (hi - j >= kSmall && depth < kStackSize) {
        stack[depth][0] = j + 1;
        stack[depth][1] = hi;
        ++depth;
      }
      hi = i - 1;
    } else {
      if (i - lo >= kSmall && depth < kStackSize) {
        stack[depth][0] = lo;
        stack[depth][1] = i - 1;
        ++depth;
      }
      lo = j + 1;
    }
  }
  // Finishes the short ranges left above, where entries have only a few places to move. It is also
  // what makes the result right if a part found no room on the stack.
  for (i64 k = 1; k < count; ++k) {
    const S_SORT_ENTRY entry = e[k];
    i64 m = k;
    // The strict comparison never moves an entry past an equal key.
    for (; m > 0 && e[m - 1].key > entry.key; --m) e[m] = e[m - 1];
    e[m] = entry;
  }
}

// ---- Smoothing and clamping -----------------------------------------------

f32 DampTowards(f32 current, f32 target, f32 previous, f32 step, f32 spring, f32 damping, f32 rest) {
  const f32 d = current - target;
  const f32 distance = std::fabs(d);
  // Besides snapping to the target, this keeps the division below away from zero.
  if (distance < orgl::kMathsEpsilon) return target;
  const f32 sign = d / distance;
  // For current = previous = 10, target 0, step 1/60, spring 32, damping 1 and rest 0, the bracket
  // is 0.167 - 320 and r is about 4.67. With step 1 it would be -300, which NotPast turns into 0.
  const f32 r = current + (damping * step * (previous - target) * sign + spring * (rest - distance)) * sign * step;
  return NotPast(r, current, target);
}

void DampTowardsVector(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* current, const S_FLOAT_VECTOR4* target,
                       const S_FLOAT_VECTOR4* previous, f32 step, f32 spring, f32 damping, f32 rest) {
  // Inputs are read in full before out is written, so out may be the same vector as any of them.
  const S_FLOAT_VECTOR4 c = *current, g = *target;
  const S_FLOAT_VECTOR4 d{c.x - g.x, c.y - g.y, c.z - g.z, c.w - g.w};
  const f32 distance = Vec3Length(&d);
  if (distance < orgl::kMathsEpsilon) {
    *out = g;
    return;
  }
  const S_FLOAT_VECTOR4 pg{previous->x - g.x, previous->y - g.y, previous->z - g.z, 0.0f};
  // One factor serves all axes, so the point moves along the line to the target. The distance
  // ignores w, which is moved by the same factor but not held at its goal.
  const f32 f = (damping * Vec3Dot(&pg, &d) * step / distance + (rest - distance) * spring) * step / distance;
  *out = {NotPast(c.x + f * d.x, c.x, g.x), NotPast(c.y + f * d.y, c.y, g.y), NotPast(c.z + f * d.z, c.z, g.z),
          c.w + f * d.w};
}

void ClampToRange(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* point, const S_FLOAT_VECTOR4* target,
                  const S_FLOAT_VECTOR4* range) {
  auto clamp = [](f32 v, f32 centre, f32 half) {
    // The half range must not be negative, or lo would lie above hi.
    const f32 lo = centre - half, hi = centre + half;
    return v < lo ? lo : (v > hi ? hi : v);
  };
  *out = {clamp(point->x, target->x, range->x), clamp(point->y, target->y, range->y),
          clamp(point->z, target->z, range->z), 1.0f};
}

f32 RepeatBlendFactor(f32 t, i32 n) {
  // Negating in unsigned arithmetic also handles the lowest i32, whose magnitude 2147483648 does
  // not fit an i32.
  u32 exponent = n < 0 ? 0u - static_cast<u32>(n) : static_cast<u32>(n);
  f32 base = 1.0f - t, power = 1.0f;
  // Raises 1 - t by repeated squaring, one step per bit of the exponent. For t = 0.5 and n = 3 the
  // power goes 0.5, then 0.5 * 0.25 = 0.125, and the result is 0.875.
  for (; exponent; exponent >>= 1, base *= base)
    if (exponent & 1) power *= base;
  if (n >= 0) return 1.0f - power;
  // At t = 1 the negative form would divide by zero: the blend is complete.
  if (power == 0.0f) return 1.0f;
  // For t = 0.5 and n = -2 the power is 0.25, which gives 1 - 4 = -3.
  return 1.0f - 1.0f / power;
}

void NormalizeHorizontal(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, const S_FLOAT_VECTOR4* fallback) {
  // Height plays no part in the length, so a vertical vector counts as zero and takes the
  // fallback.
  const f32 length = std::sqrt(v->x * v->x + v->z * v->z);
  if (length < orgl::kMathsEpsilon) {
    *out = *fallback;
    return;
  }
  const f32 k = 1.0f / length;
  *out = {v->x * k, 0.0f, v->z * k, v->w * k};
}

// ---- Scalars and date -----------------------------------------------------

u32 CountDecimalDigits(u32 value) {
  u32 digits = 1;
  // Starting from one digit covers 0; 4294967295 takes nine divisions and gives 10.
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

i32 GetLocalDate(i32* year, i32* month, i32* day, i32* hour, i32* minute, i32* second) {
  // Outputs and values are paired by position, so both lists must keep the same order.
  i32* outputs[6] = {year, month, day, hour, minute, second};
  plat::SYSTEMTIME now{};
  plat::GetLocalTime(&now);
  const i32 values[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  for (int i = 0; i < 6; ++i)
    if (outputs[i]) *outputs[i] = values[i];
  return 1;
}
