#pragma once
// OpenMP loops on an explicit thread count (a num_threads clause: the
// runtime's global thread count is never changed; on a busy machine the
// runtime may give a loop fewer threads). Built without OpenMP the loops
// run in order on the calling thread; under ThreadSanitizer they run on a
// team of plain threads.
#include <atomic>
#include <cassert>

#include "platform/types.h"

namespace orgl {

// OpenMP team sizes that follow how promptly team threads start. A team's
// loop ends only when every member has been there, so a member the system
// gave to another program's thread holds up every loop it is asked into,
// whatever the schedule (steps of 2.6 ms against 1.1 sequential). A loop
// whose latest member started kLateStartNs after the fork makes the next
// loops ask for one thread fewer; after kRecoveryLoops loops on time the
// team may grow by one again. Only the thread count changes, never the
// results. Loops may report from any thread.
class CTeamSizer {
 public:
  static constexpr u64 kLateStartNs = 500'000;
  static constexpr u32 kRecoveryLoops = 256;
  static constexpr u32 kNoCap = ~0u;

  // The team a loop that wants `wanted` threads gets.
  u32 Threads(u32 wanted) const;
  // After a loop on `threads` threads (1: it ran in order because of the
  // cap) whose latest member started `latestStartNs` after the fork.
  void Report(u32 threads, u64 latestStartNs);
  u32 Cap() const { return m_cap.load(std::memory_order_relaxed); }
  // One thread more (no cap at the processor count), as after
  // kRecoveryLoops loops on time; the count starts over.
  void Grow();

 private:
  std::atomic<u32> m_cap{kNoCap};
  std::atomic<u32> m_onTime{0};

  static u32 Grown(u32 cap);
};

// The sizer OpenMP loops use.
CTeamSizer& TeamSizer();

// A step's form by what the two forms cost lately. A parallel step whose
// team shares its processors with other programs can take longer than the
// calling thread alone (every loop waits for its last member), even with
// smaller teams. The first step runs in order, then kTrySteps in parallel,
// for a figure of each. Steps run in parallel while that costs no more per
// unit of work than the sequential form; every kProbeEvery-th step then
// runs in order to keep that figure current. While the sequential form is
// cheaper, after kRetryEvery steps the parallel one is tried again for
// kTrySteps steps (the first of them wakes a team that went to sleep:
// alone it always looked dearer; a later step that costs more than kGiveUp
// times the sequential figure ends the try), and each try that finds it still dearer
// multiplies the wait by the options' retryGrowth (twice), up to their
// retryMax steps (kRetryMax). Both counts start when the cheaper form
// changes: a try that wins starts the waits again from kRetryEvery. A
// try grows the OpenMP teams' cap (TeamSizer) by one thread: it grows back only through parallel loops, which steps in
// order do not run, so a cap left by a busy moment would decide every later
// try (lifting it at once made each try on a busy machine cost milliseconds). A figure
// drops at once to a cheaper step and moves halfway towards a dearer one.
// Only the form changes, never the results.
//
// A chooser of other forms (SStepFormOptions) may leave the teams' cap
// alone, may keep mean figures (each step moves its figure halfway, a
// cheaper one too), and may ask the parallel form to be cheaper by a
// margin. A form whose steps now and then wait for a processor another
// program holds (a hand-off to a thread on a busy machine) costs what it
// costs on average: a figure that drops at once to its luckiest step keeps
// choosing it. The margin keeps the sequential form, whose cost does not
// hang on the scheduler, unless the other pays clearly. A form whose tries
// cost more than the steps they replace may back off faster and further.
struct SStepFormOptions {
  bool growsTeams = true;     // a try grows the OpenMP teams' cap
  bool meanFigures = false;   // figures follow the mean of the steps
  f64 parallelMargin = 0.0;  // the parallel figure's share below the sequential one
  u32 retryGrowth = 2;       // a losing try multiplies the wait by this
  u32 retryMax = 1024;       // the longest wait, in steps
};

class CStepFormChooser {
 public:
  CStepFormChooser() = default;
  explicit CStepFormChooser(const SStepFormOptions& options) : m_options(options) {
    assert(options.retryGrowth >= 1 && options.retryMax >= kRetryEvery);
  }

  static constexpr u32 kProbeEvery = 128;
  static constexpr u32 kRetryEvery = 32;
  static constexpr u32 kRetryMax = 1024;
  static constexpr u32 kTrySteps = 4;
  static constexpr f64 kGiveUp = 2.0;

  // True: the next step runs in parallel.
  bool Parallel();
  // The step Parallel() chose a form for took `ns` for `work` units (> 0).
  void Report(bool parallel, u64 ns, u64 work);
  // Nanoseconds per unit of work; 0 before the form's first step.
  f64 Cost(bool parallel) const { return m_cost[parallel ? 1 : 0]; }

 private:
  f64 m_cost[2] = {0.0, 0.0};  // sequential, parallel
  u32 m_steps = 0;             // since the other form last ran or the cheaper one changed
  bool m_parallelCheaper = true;
  u32 m_retryEvery = kRetryEvery;
  u32 m_trying = 0;  // parallel steps of a try still to run
  SStepFormOptions m_options;

  void StartTry();
};
static_assert(SStepFormOptions{}.retryMax == CStepFormChooser::kRetryMax);

using ParallelBody = void (*)(void* context, u64 index);

// True when the loops below really run in parallel.
bool HaveOpenMP();
// The processors this process may run on (its affinity mask, read once).
u32 UsableProcessors();

namespace test {
// Makes UsableProcessors() answer `count` (0: the affinity mask again), as
// on a machine with that many processors. Pools made afterwards size by it.
void SetUsableProcessors(u32 count);
}  // namespace test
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
