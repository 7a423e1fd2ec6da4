#include "engine/collision/parallel_loops.h"

#include <algorithm>
#include <cassert>
#include <ctime>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/collision/step_phases.h"
#include "platform/cpu.h"
#include "platform/platform.h"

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

u32 CTeamSizer::Threads(u32 wanted) const { return std::min(wanted, Cap()); }

void CTeamSizer::Report(u32 threads, u64 latestStartNs) {
  if (threads > 1 && latestStartNs >= kLateStartNs) {
    u32 cap = Cap();
    while (cap > threads - 1 && !m_cap.compare_exchange_weak(cap, threads - 1, std::memory_order_relaxed)) {
    }
    m_onTime.store(0, std::memory_order_relaxed);
    return;
  }
  u32 cap = Cap();
  if (cap == kNoCap || threads < cap) return;
  if (m_onTime.fetch_add(1, std::memory_order_relaxed) + 1 < kRecoveryLoops) return;
  m_onTime.store(0, std::memory_order_relaxed);
  m_cap.compare_exchange_strong(cap, Grown(cap), std::memory_order_relaxed);
}

u32 CTeamSizer::Grown(u32 cap) { return cap + 1 >= UsableProcessors() ? kNoCap : cap + 1; }

void CTeamSizer::Grow() {
  m_onTime.store(0, std::memory_order_relaxed);
  u32 cap = Cap();
  while (cap != kNoCap && !m_cap.compare_exchange_weak(cap, Grown(cap), std::memory_order_relaxed)) {
  }
}

void CStepFormChooser::StartTry() {
  m_trying = kTrySteps - 1;
  if (m_options.growsTeams) TeamSizer().Grow();
}

bool CStepFormChooser::Parallel() {
  if (m_trying) {
    --m_trying;
    return true;
  }
  if (m_cost[0] == 0.0) return false;
  if (m_cost[1] == 0.0) {
    StartTry();
    return true;
  }
  const bool parallelCheaper = m_cost[1] <= m_cost[0] * (1.0 - m_options.parallelMargin);
  if (parallelCheaper != m_parallelCheaper) {
    m_steps = 0;
    m_retryEvery = kRetryEvery;
  }
  m_parallelCheaper = parallelCheaper;
  if (++m_steps < (parallelCheaper ? kProbeEvery : m_retryEvery)) return parallelCheaper;
  m_steps = 0;
  if (parallelCheaper) return false;
  m_retryEvery = static_cast<u32>(std::min<u64>(u64{m_options.retryGrowth} * m_retryEvery, m_options.retryMax));
  StartTry();
  return true;
}

void CStepFormChooser::Report(bool parallel, u64 ns, u64 work) {
  assert(work > 0);
  f64& cost = m_cost[parallel ? 1 : 0];
  const f64 step = static_cast<f64>(std::max<u64>(ns, 1)) / static_cast<f64>(work);
  // The first step of a try wakes the team; a later one may end it.
  if (parallel && m_trying + 1 < kTrySteps && step > kGiveUp * m_cost[0]) m_trying = 0;
  if (cost == 0.0) {
    cost = step;
  } else if (m_options.meanFigures) {
    cost = (cost + step) / 2;
  } else {
    cost = step < cost ? step : (cost + step) / 2;
  }
}

CTeamSizer& TeamSizer() {
  static CTeamSizer sizer;
  return sizer;
}

u32 UsableProcessors() { return plat::GetUsableProcessorCount(); }

namespace test {
void SetUsableProcessors(u32 count) { plat::test::SetUsableProcessorCount(count); }
}  // namespace test

#ifdef _OPENMP

#include <omp.h>

namespace {

// Team threads that finished a loop watch for the next one a little while
// (about a quarter millisecond: a step's loops come microseconds apart, and
// a thread woken from sleep takes up to a hundred microseconds to start),
// then sleep instead of spinning for milliseconds against the program's
// other threads. The runtime reads the settings once as it starts; it is
// linked into the program (CMakeLists.txt), so this earlier constructor
// chooses them. Its dynamic team sizing stays off: it sizes teams by the
// load average of the last fifteen minutes, so any steady load (the game's
// own threads) shrank every team to one thread. A loop asks for no more
// threads than the process has processors (Threads below).
__attribute__((constructor(101))) void ChooseTeamPolicy() {
  plat::SetEnvironmentVariableA("OMP_WAIT_POLICY", "PASSIVE");
  plat::SetEnvironmentVariableA("GOMP_SPINCOUNT", "10000");
}

u32 Threads(u32 wanted) { return std::min(wanted, UsableProcessors()); }

u64 NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<u64>(t.tv_sec) * 1'000'000'000u + static_cast<u64>(t.tv_nsec);
}

struct SLoop {
  bool dynamic;
  i64 count;
  ParallelBody body;
  void* context;
};

// One loop in one region; every team thread takes the same branch, so the
// work-sharing construct is met by the whole team.
void OmpFor(bool dynamic, u32 threads, u64 count, ParallelBody body, void* context) {
  threads = Threads(threads);
  CTeamSizer& sizer = TeamSizer();
  const u32 team = sizer.Threads(threads);
  if (InOrder(team, count, body, context)) {
    if (team < threads && count > 1) sizer.Report(1, 0);
    return;
  }
  threads = team;
  // No thread is woken for nothing.
  if (threads > count) threads = static_cast<u32>(count);
  const SLoop loop{dynamic, static_cast<i64>(count), body, context};
  const SLoop* l = &loop;
  const u64 fork = NowNs();
  std::atomic<u64> latest{fork};
#ifdef TALV_COLLISION_PHASE_TIMES
  constexpr u32 kMaxTimed = 64;
  u64 entered[kMaxTimed] = {}, left[kMaxTimed] = {};
  const u64 start = phases::NowNs();
#endif
#pragma omp parallel num_threads(threads)
  {
    if (omp_get_thread_num() != 0) {
      const u64 now = NowNs();
      u64 seen = latest.load(std::memory_order_relaxed);
      while (seen < now && !latest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
      }
    }
#ifdef TALV_COLLISION_PHASE_TIMES
    const u32 member = static_cast<u32>(omp_get_thread_num());
    if (member < kMaxTimed) entered[member] = phases::NowNs();
#endif
    if (l->dynamic) {
#pragma omp for schedule(dynamic, 1) nowait
      for (i64 i = 0; i < l->count; ++i) l->body(l->context, static_cast<u64>(i));
    } else {
#pragma omp for schedule(static) nowait
      for (i64 i = 0; i < l->count; ++i) l->body(l->context, static_cast<u64>(i));
    }
#ifdef TALV_COLLISION_PHASE_TIMES
    if (member < kMaxTimed) left[member] = phases::NowNs();
#endif
  }
  sizer.Report(threads, latest.load(std::memory_order_relaxed) - fork);
#ifdef TALV_COLLISION_PHASE_TIMES
  const u64 end = phases::NowNs();
  phases::SPhaseTotals& totals = phases::Totals();
  const phases::EPhase phase = phases::Current();
  totals.loopWall[phase] += static_cast<f64>(end - start);
  totals.loops[phase] += 1;
  for (u32 m = 0; m < std::min(threads, kMaxTimed); ++m) {
    totals.startDelay[phase] += static_cast<f64>(entered[m] - start);
    totals.endWait[phase] += static_cast<f64>(end - left[m]);
  }
#endif
}

}  // namespace

bool HaveOpenMP() { return true; }

void OmpForDynamic(u32 threads, u64 count, ParallelBody body, void* context) {
  OmpFor(true, threads, count, body, context);
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  OmpFor(false, threads, count, body, context);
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
  if (threads > count) threads = static_cast<u32>(count);
  std::atomic<u64> next{0};
  OnTeam(threads, [&](u32) {
    for (u64 i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(context, i);
  });
}

void OmpForStatic(u32 threads, u64 count, ParallelBody body, void* context) {
  if (InOrder(threads, count, body, context)) return;
  if (threads > count) threads = static_cast<u32>(count);
  OnTeam(threads, [&](u32 member) { StaticShare(member, threads, count, body, context); });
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
