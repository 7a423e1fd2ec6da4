/*
 * Keeps phase totals in plain globals: Begin stamps the time, and each Mark charges what has
 * passed since the last stamp to its phase, so Begin has to come first.
 */
#include "engine/collision/step_phases.h"

#ifdef TALV_COLLISION_PHASE_TIMES

#include <chrono>

namespace orgl::phases {

namespace {
SPhaseTotals g_totals{};
u64 g_last = 0;
EPhase g_current = eRecompute;
}  // namespace

u64 NowNs() {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

SPhaseTotals& Totals() { return g_totals; }

void Reset() { g_totals = {}; }

void Begin() {
  g_last = NowNs();
  g_current = eRecompute;
  ++g_totals.steps;
}

void Mark(EPhase phase) {
  const u64 now = NowNs();
  g_totals.phase[phase] += static_cast<f64>(now - g_last);
  g_last = now;
  // Loops run after this mark belong to the next phase; the last phase has none and stays current.
  g_current = phase + 1 < ePhaseCount ? static_cast<EPhase>(phase + 1) : phase;
}

EPhase Current() { return g_current; }

}  // namespace orgl::phases

#endif
