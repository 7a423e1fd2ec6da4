#pragma once
// OpenMP loops on an explicit thread count (a num_threads clause: the
// runtime's global thread count is never changed). Built without OpenMP the
// loops run in order on the calling thread; under ThreadSanitizer they run
// on a team of plain threads.
#include "platform/types.h"

namespace orgl {

using ParallelBody = void (*)(void* context, u64 index);

// True when the loops below really run in parallel.
bool HaveOpenMP();
// body(context, i) for every i in [0, count): dynamic schedule, chunk 1.
void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context);
// Static schedule.
void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context);
// One parallel region with two static loops, the second after the first
// one's barrier.
void OmpForStaticTwice(u32 threads, u64 count1, ParallelBody body1, void* context1, u64 count2, ParallelBody body2,
                       void* context2);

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
template <typename F, typename G>
void ParallelForStaticTwice(u32 threads, u64 count1, const F& f, u64 count2, const G& g) {
  OmpForStaticTwice(threads, count1, BodyOf(f), const_cast<F*>(&f), count2, BodyOf(g), const_cast<G*>(&g));
}

}  // namespace orgl
