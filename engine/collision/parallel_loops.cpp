#include "engine/collision/parallel_loops.h"

#include "platform/platform.h"

namespace orgl {

namespace {

// Runs the loop here when a region would only cost its start-up (one thread
// or at most one index) or when there is no OpenMP.
bool InOrder(u32 threads, u64 count, ParallelBody body, void* context) {
#ifdef _OPENMP
  if (threads > 1 && count > 1) return false;
#else
  (void)threads;
#endif
  for (u64 i = 0; i < count; ++i) body(context, i);
  return true;
}

}  // namespace

#ifdef _OPENMP

namespace {

// Team threads that finished a loop sleep at once instead of spinning for
// milliseconds against the program's other threads. And on a machine that
// is already busy the runtime gives a loop fewer threads than it asks for,
// down to one: a loop ends only when every team thread has come to its
// end, and threads that find no free processor make it wait for them. The
// runtime reads both settings once as it starts; it is linked into the
// program (CMakeLists.txt), so this earlier constructor chooses them.
__attribute__((constructor(101))) void ChooseTeamPolicy() {
  plat::SetEnvironmentVariableA("OMP_WAIT_POLICY", "PASSIVE");
  plat::SetEnvironmentVariableA("OMP_DYNAMIC", "TRUE");
}

// libgomp is not built with ThreadSanitizer, so its fork, barriers and join
// are invisible to it: tell it what they order. The caller releases before
// the region and acquires after it; every team thread acquires on entry and
// releases once its share is done (before the barrier that ends the loop).
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void RegionAcquire(void* token) { __tsan_acquire(token); }
void RegionRelease(void* token) { __tsan_release(token); }
#else
void RegionAcquire(void*) {}
void RegionRelease(void*) {}
#endif

// One loop in one region; every team thread takes the same branch, so the
// work-sharing construct is met by the whole team.
void OmpFor(bool dynamic, u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  // No thread is woken for nothing.
  if (threads > count) threads = static_cast<u32>(count);
  const i64 n = static_cast<i64>(count);
  int token = 0;
  RegionRelease(&token);
#pragma omp parallel num_threads(threads)
  {
    RegionAcquire(&token);
    if (dynamic) {
#pragma omp for schedule(dynamic, 1) nowait
      for (i64 i = 0; i < n; ++i) body(context, static_cast<u64>(i));
    } else {
#pragma omp for schedule(static) nowait
      for (i64 i = 0; i < n; ++i) body(context, static_cast<u64>(i));
    }
    RegionRelease(&token);
  }
  RegionAcquire(&token);
}

}  // namespace

bool HaveOpenMP() { return true; }

void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context) {
  OmpFor(true, threads, count, body, context);
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  OmpFor(false, threads, count, body, context);
}

void OmpForStaticTwice(u32 threads, u64 count1, ParallelBody body1, void* context1, u64 count2, ParallelBody body2,
                       void* context2) {
  if (threads <= 1) {
    InOrder(1, count1, body1, context1);
    InOrder(1, count2, body2, context2);
    return;
  }
  const i64 n1 = static_cast<i64>(count1), n2 = static_cast<i64>(count2);
  int token = 0;
  RegionRelease(&token);
#pragma omp parallel num_threads(threads)
  {
    RegionAcquire(&token);
#pragma omp for schedule(static) nowait
    for (i64 i = 0; i < n1; ++i) body1(context1, static_cast<u64>(i));
    // The second loop reads what the first wrote on other threads.
    RegionRelease(&token);
#pragma omp barrier
    RegionAcquire(&token);
#pragma omp for schedule(static) nowait
    for (i64 i = 0; i < n2; ++i) body2(context2, static_cast<u64>(i));
    RegionRelease(&token);
  }
  RegionAcquire(&token);
}

#else

bool HaveOpenMP() { return false; }

void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context) {
  InOrder(threads, count, body, context);
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  InOrder(threads, count, body, context);
}

void OmpForStaticTwice(u32 threads, u64 count1, ParallelBody body1, void* context1, u64 count2, ParallelBody body2,
                       void* context2) {
  InOrder(threads, count1, body1, context1);
  InOrder(threads, count2, body2, context2);
}

#endif

}  // namespace orgl
