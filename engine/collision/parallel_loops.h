#pragma once
// OpenMP loops on an explicit thread count (a num_threads clause: the
// runtime's global thread count is never changed; on a busy machine the
// runtime may give a loop fewer threads). Built without OpenMP the loops
// run in order on the calling thread; under ThreadSanitizer they run on a
// team of plain threads.
#include "platform/types.h"

namespace orgl {

using ParallelBody = void (*)(void* context, u64 index);

// True when the loops below really run in parallel.
bool HaveOpenMP();
// The processors this process may run on (its affinity mask), read once.
u32 UsableProcessors();
// body(context, i) for every i in [0, count): dynamic schedule, chunk 1.
void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context);
// Static schedule.
void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context);

template <typename F>
ParallelBody BodyOf(const F&) {
  return [](void* context, u64 index) { (*static_cast<const F*>(context))(index); };
}
template <typename F>
void ParallelForDynamic(u32 threads, u64 count, const F& f) {
  OmpForDynamic(threads, count, BodyOf(f), const_cast<F*>(&f));
}
template <typename F>
void ParallelForStatic(u32 threads, u64 count, const F& f) {
  OmpForStatic(threads, count, BodyOf(f), const_cast<F*>(&f));
}

}  // namespace orgl
