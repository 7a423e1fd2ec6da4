#include "engine/collision/parallel_loops.h"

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

bool HaveOpenMP() { return true; }

void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  const i64 n = static_cast<i64>(count);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
  for (i64 i = 0; i < n; ++i) body(context, static_cast<u64>(i));
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  const i64 n = static_cast<i64>(count);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (i64 i = 0; i < n; ++i) body(context, static_cast<u64>(i));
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
#pragma omp for schedule(static)
    for (i64 i = 0; i < n1; ++i) body1(context1, static_cast<u64>(i));
#pragma omp for schedule(static)
    for (i64 i = 0; i < n2; ++i) body2(context2, static_cast<u64>(i));
  }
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
