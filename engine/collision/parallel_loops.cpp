#include "engine/collision/parallel_loops.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orgl {

namespace {

// Runs the loop here when a region would only cost its start-up (one thread
// or at most one index) or when there is no OpenMP.
bool InOrder(u32 threads, u64 count, ParallelBody body, void* context) {
#if defined(_OPENMP) || defined(TALV_LOOP_TEAM)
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

// One loop in one region; every team thread takes the same branch, so the
// work-sharing construct is met by the whole team.
void OmpFor(bool dynamic, u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  const i64 n = static_cast<i64>(count);
#pragma omp parallel num_threads(threads)
  {
    if (dynamic) {
#pragma omp for schedule(dynamic, 1) nowait
      for (i64 i = 0; i < n; ++i) body(context, static_cast<u64>(i));
    } else {
#pragma omp for schedule(static) nowait
      for (i64 i = 0; i < n; ++i) body(context, static_cast<u64>(i));
    }
  }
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
#pragma omp parallel num_threads(threads)
  {
#pragma omp for schedule(static) nowait
    for (i64 i = 0; i < n1; ++i) body1(context1, static_cast<u64>(i));
    // The second loop reads what the first wrote on other threads.
#pragma omp barrier
#pragma omp for schedule(static) nowait
    for (i64 i = 0; i < n2; ++i) body2(context2, static_cast<u64>(i));
  }
}

#elif defined(TALV_LOOP_TEAM)

// ThreadSanitizer builds: libgomp is not built with the sanitizer, so its
// hand-overs are invisible to it and every loop body would look racy. The
// same bodies run here on a team of our own threads instead, whose start
// and join the sanitizer sees, so it checks the bodies against each other.

namespace {

// f(member) on `threads` members, the caller being member 0.
template <typename F>
void OnTeam(u32 threads, const F& f) {
  std::vector<std::thread> team;
  team.reserve(threads - 1);
  for (u32 member = 1; member < threads; ++member) team.emplace_back([&f, member] { f(member); });
  f(0);
  for (std::thread& t : team) t.join();
}

// A static schedule's share: one contiguous run of indices per member.
void StaticShare(u32 member, u32 threads, u64 count, ParallelBody body, void* context) {
  const u64 chunk = (count + threads - 1) / threads;
  const u64 begin = std::min<u64>(count, chunk * member), end = std::min<u64>(count, begin + chunk);
  for (u64 i = begin; i < end; ++i) body(context, i);
}

}  // namespace

bool HaveOpenMP() { return true; }

void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  std::atomic<u64> next{0};
  OnTeam(threads, [&](u32) {
    for (u64 i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(context, i);
  });
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  OnTeam(threads, [&](u32 member) { StaticShare(member, threads, count, body, context); });
}

void OmpForStaticTwice(u32 threads, u64 count1, ParallelBody body1, void* context1, u64 count2, ParallelBody body2,
                       void* context2) {
  // The join between the loops stands for the region's barrier.
  OmpForStatic(threads, count1, body1, context1);
  OmpForStatic(threads, count2, body2, context2);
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
