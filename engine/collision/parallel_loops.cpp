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
// are invisible to it: tell it what they order. The caller releases its
// loop record before the region and acquires it after; every team thread
// acquires it on entry and releases it once its share is done (before the
// barrier that ends the loop). A team thread reaches the record through
// the runtime's block of shared variables, which the caller filled just
// before the fork: that one read is hidden from the sanitizer.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
void RegionAcquire(const void* record) { __tsan_acquire(const_cast<void*>(record)); }
void RegionRelease(const void* record) { __tsan_release(const_cast<void*>(record)); }
void ForkReadsBegin() { AnnotateIgnoreReadsBegin(__FILE__, __LINE__); }
void ForkReadsEnd() { AnnotateIgnoreReadsEnd(__FILE__, __LINE__); }
#else
void RegionAcquire(const void*) {}
void RegionRelease(const void*) {}
void ForkReadsBegin() {}
void ForkReadsEnd() {}
#endif

struct SLoop {
  bool dynamic;
  i64 count;
  ParallelBody body;
  void* context;
};

// One loop in one region; every team thread takes the same branch, so the
// work-sharing construct is met by the whole team.
void OmpFor(bool dynamic, u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  // No thread is woken for nothing.
  if (threads > count) threads = static_cast<u32>(count);
  const SLoop loop{dynamic, static_cast<i64>(count), body, context};
  const SLoop* shared = &loop;
  RegionRelease(&loop);
#pragma omp parallel num_threads(threads)
  {
    ForkReadsBegin();
    const SLoop* l = shared;
    ForkReadsEnd();
    RegionAcquire(l);
    if (l->dynamic) {
#pragma omp for schedule(dynamic, 1) nowait
      for (i64 i = 0; i < l->count; ++i) l->body(l->context, static_cast<u64>(i));
    } else {
#pragma omp for schedule(static) nowait
      for (i64 i = 0; i < l->count; ++i) l->body(l->context, static_cast<u64>(i));
    }
    RegionRelease(l);
  }
  RegionAcquire(&loop);
}

}  // namespace

bool HaveOpenMP() { return true; }

void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context) {
  OmpFor(true, threads, count, body, context);
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  OmpFor(false, threads, count, body, context);
}

#else

bool HaveOpenMP() { return false; }

void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context) {
  InOrder(threads, count, body, context);
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  InOrder(threads, count, body, context);
}

#endif

}  // namespace orgl
