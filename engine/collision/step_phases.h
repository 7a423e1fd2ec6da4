#pragma once
// Where a world step's time goes, for the benchmark only. Built with
// TALV_COLLISION_PHASE_TIMES the step marks the end of each phase and every
// parallel loop adds its wall time, its threads' start delay and their
// waits at the loop's end; otherwise the marks compile to nothing.
#include "platform/types.h"

namespace orgl::phases {

enum EPhase : u32 {
  eRecompute,      // the changed shapes' boxes (a loop) and their sums
  eGridIntervals,  // grid and intervals (calling thread)
  eSlabBits,       // slab bits (a loop) and the candidates (calling thread)
  eCells,          // cell counts, offsets and writes (two loops)
  eSweeps,         // bucket sweeps (a loop)
  eFinish,         // dirty flags cleared (a loop or the calling thread)
  ePairJobs,       // pair jobs counted and written
  eJobRuns,        // contact and penetration lists run
  ePhaseCount
};

struct SPhaseTotals {
  f64 phase[ePhaseCount];      // ns from the last mark to this one
  f64 loopWall[ePhaseCount];   // ns inside parallel loops
  f64 startDelay[ePhaseCount]; // ns, summed over threads: loop start to a thread's first index
  f64 endWait[ePhaseCount];    // ns, summed over threads: a thread's last index to the loop's end
  f64 loops[ePhaseCount];
  u64 steps;
};

#ifdef TALV_COLLISION_PHASE_TIMES
inline constexpr bool kEnabled = true;
SPhaseTotals& Totals();
void Reset();
// The step starts: the next Mark measures from here.
void Begin();
// The phase ends now; parallel loops until the next mark count for `next`.
void Mark(EPhase phase);
EPhase Current();
u64 NowNs();
#else
inline constexpr bool kEnabled = false;
inline SPhaseTotals& Totals() {
  static SPhaseTotals none{};
  return none;
}
inline void Reset() {}
inline void Begin() {}
inline void Mark(EPhase) {}
#endif

}  // namespace orgl::phases
