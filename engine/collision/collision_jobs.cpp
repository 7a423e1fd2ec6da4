/*
 * Collects pair queries as fixed-size records and runs them later, either in sequence, in a
 * parallel loop or as tasks on a runner. AppendJob copies a record and its routine into the list,
 * a run calls each routine on its own entry, and the routine writes its result into that same
 * entry. PopFinishedJob then hands the entries out in list order, once the executed count has
 * reached the job count. Parallel runs share the work by claiming short stretches of neighbouring
 * jobs.
 */
#include "engine/collision/collision_jobs.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/collision/collision_data.h"
#include "engine/collision/pair_dispatch.h"
#include "engine/collision/parallel_loops.h"

namespace gp {

bool SetCallbackArgument(LazyFunctionoid<u64>* callback, u64 index, const void* pointer) {
  LazyFunctionoid<u64>::SArgument slot;
  callback->GetArgument(&slot, index);
  // A missing or too small argument is reported as false with nothing written.
  if (!slot.pointer || slot.size < sizeof pointer) return false;
  std::memcpy(slot.pointer, &pointer, sizeof pointer);
  return true;
}

}  // namespace gp

namespace orgl {

bool CallbackApplies(const SCollisionCallback& entry, u16 categoryA, u16 categoryB) {
  // With mask 2 and categories 2 and 4, a is 2 and b is 0: mode 0 fails while modes 1 and 2 hold.
  const u64 a = entry.mask & categoryA, b = entry.mask & categoryB;
  switch (entry.mode) {
    case 0: return a != 0 && b != 0;
    case 1: return a != 0 || b != 0;
    // The masked bits are compared, not just whether there are any. Under mask 6, categories 2 and
    // 4 differ and pass, while two shapes with the same masked bits, or with none, do not.
    case 2: return a != b;
    default: return false;
  }
}

void RunPenetrationJob(void* entry) {
  SPenetrationJobEntry* job = static_cast<SPenetrationJobEntry*>(entry);
  // Starting from zero keeps the output normal defined even if the dispatch leaves it alone.
  S_FLOAT_VECTOR4 normal{0.0f, 0.0f, 0.0f, 0.0f};
  S_CE_BNP_OUTPUT& out = job->output;
  out.result = DispatchComputePenetration(&out.pointA, &out.pointB, job->input.a, job->input.b, &normal) ? 1 : 0;
  out.normal[0] = normal.x;
  out.normal[1] = normal.y;
  out.normal[2] = normal.z;
}

void RunOverlapJob(void* entry) {
  SPenetrationJobEntry* job = static_cast<SPenetrationJobEntry*>(entry);
  // Only the result is written. The points and normal in the output keep whatever the appended
  // record held.
  job->output.result = DispatchTestOverlap(job->input.a, job->input.b) ? 1 : 0;
}

void RunContactSetJob(void* entry) {
  SContactSetJobEntry* job = static_cast<SContactSetJobEntry*>(entry);
  DispatchCollectContacts(&job->output, job->input.a, job->input.b);
}

u64 JobCostEstimate(const S_CE_BNP_INPUT& pair) {
  // One query of a pair with the kind, from bench/collision_pairs.cpp and
  // collision_terrain.cpp (about half the pairs overlapping): sphere pairs
  // 36 ns, capsule-box 230, box-box 340, hull pairs 1,360 (the portal
  // solver, which cylinders share), a box against a small mesh 10,600 and
  // against a height map 980; triangles are taken as boxes.
  static constexpr u64 kKindCost[8] = {340, 40, 1400, 230, 340, 1400, 10600, 980};
  // The dearer of the two kinds sets the price, so costs of 40 and 1400 give 1400. The & 7 keeps
  // the index inside the eight entries.
  const u64 a = kKindCost[pair.a->m_kind & 7], b = kKindCost[pair.b->m_kind & 7];
  return a > b ? a : b;
}

void CClaimingTask::Run() {
  u64 claimed = 0;
  // The atomic add gives each index to exactly one task. Relaxed order is enough for handing out
  // numbers. Each task stops at its first index past the end, so the counter finishes above
  // m_count.
  for (u64 i; (i = m_next->fetch_add(1, std::memory_order_relaxed)) < m_count; ++claimed) m_body(m_context, i);
  m_claimed = claimed;
}

u32 RunnerTaskCount(u32 threads, u64 count) {
  // 8 threads with 3 pieces of work get at most 3 tasks. The lower bound of 1 covers a count of
  // zero, since RunClaimingTasks asserts at least one task.
  const u64 tasks = std::min<u64>({threads, count, UsableProcessors(), kMaxRunnerTasks});
  return static_cast<u32>(std::max<u64>(tasks, 1));
}

void RunClaimingTasks(ITaskRunner* runner, CClaimingTask* records, u32 tasks, u64 count, ParallelBody body,
                      void* context) {
  assert(tasks >= 1 && tasks <= kMaxRunnerTasks);
  // A single task runs on the calling thread and needs neither the runner nor the records.
  if (tasks == 1) {
    for (u64 i = 0; i < count; ++i) body(context, i);
    return;
  }
  std::atomic<u64> next{0};
  runner->Begin(tasks);
  for (u32 t = 0; t < tasks; ++t) {
    records[t].Bind(&next, count, body, context);
    runner->Submit(&records[t]);
  }
  // The tasks hold a pointer to the counter on this stack frame and use the caller's context, so
  // the function must not return before they are done.
  runner->WaitAll();
}

// ---- Job list ------------------------------------------------------------------------------

void CCollisionJobList::Init(u64 entrySize, IMemoryAllocator* allocator, u64 threadCount) {
  // Nothing is allocated here. The entry size fixes the stride of the list, so it has to be set
  // before the first append.
  m_entrySize = entrySize;
  m_allocator = allocator;
  m_threadCount = threadCount;
}

bool CCollisionJobList::AppendJob(const SCollisionJobDescription& description, f64 factor) {
  CSpinLockGuard guard(m_lock);
  const u64 count = m_count.load(std::memory_order_relaxed);
  // The factor only affects a list without memory: a first capacity of 100 with factor 1.5 asks
  // for 150. Later growth goes by growthStep. If growth fails, the list is left as it was.
  if (count >= m_capacity &&
      !GrowJobList(static_cast<u64>(static_cast<f64>(description.firstCapacity) * factor), description.growthStep))
    return false;
  std::memcpy(Entry(count), description.record, m_entrySize);
  m_routines[count] = description.routine;
  m_work += description.work;
  // The count goes up with release order after the entry and its routine are in place, so a reader
  // that acquires the new count sees a complete job.
  m_count.fetch_add(1, std::memory_order_release);
  return true;
}

bool CCollisionJobList::GrowJobList(u64 wanted, u64 step, u64 extra) {
  const u64 count = m_count.load(std::memory_order_relaxed);
  // With wanted 64 and step 32 an empty list starts at 64, and a full one goes on to 96, then 128.
  u64 capacity = m_capacity ? m_capacity : std::max(wanted, step);
  // A step of zero could never reach the needed capacity, and the loop below would not end.
  if (step == 0 && capacity < count + extra) return false;
  while (capacity < count + extra) capacity += step;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
  // One allocation holds all entries followed by all routine pointers. That is why only m_entries
  // is ever freed.
  u8* memory = static_cast<u8*>(m_allocator->AllocAligned(capacity * (m_entrySize + sizeof(CollisionJobRoutine)), 16,
                                                          &info));
  if (!memory) return false;
  CollisionJobRoutine* routines = reinterpret_cast<CollisionJobRoutine*>(memory + capacity * m_entrySize);
  // The old block is freed after both arrays are copied, and a failed allocation has already
  // returned with it untouched. Growth moves the entries, so pointers to them do not survive it.
  if (m_entries) {
    std::memcpy(memory, m_entries, count * m_entrySize);
    std::memcpy(routines, m_routines, count * sizeof(CollisionJobRoutine));
    m_allocator->Free(m_entries);
  }
  m_entries = memory;
  m_routines = routines;
  m_capacity = capacity;
  return true;
}

void CCollisionJobList::ResetCount() {
  CSpinLockGuard guard(m_lock);
  // The memory and capacity stay, so the next round can append up to the old capacity without
  // allocating.
  m_count.store(0, std::memory_order_release);
  m_work = 0;
}

u64 CCollisionJobList::EstimatedWork() {
  CSpinLockGuard guard(m_lock);
  return m_work;
}

void CCollisionJobList::RunJobs() {
  // Zeroing the executed count first makes PopFinishedJob return null while the jobs run. The
  // release store at the end publishes their outputs together with the full count.
  m_executed.store(0, std::memory_order_release);
  const u64 count = m_count.load(std::memory_order_acquire);
  if (m_routines)
    for (u64 i = 0; i < count; ++i) m_routines[i](Entry(i));
  m_executed.store(count, std::memory_order_release);
}

// Runs of neighbouring jobs, not single ones: entries share cache lines (a
// thread writing one entry's output would take the line from the thread
// writing the next), and every claim from the shared counter costs as much
// as a cheap job. Eight runs per thread still even out uneven job costs.
u64 CCollisionJobList::RunLength(u64 count) const {
  const u64 threads = std::max<u64>(1, m_threadCount);
  // With 4 threads and 8 runs per thread, 1000 jobs give runs of 1000 / 32 = 31. For 10 jobs the
  // division gives 0, which is raised to 1.
  return std::max<u64>(1, count / (threads * kJobRunsPerThread));
}

void CCollisionJobList::RunJobsParallel() {
  // The lock is held for the whole run, so no append can grow the list and move the entries under
  // the working threads.
  CSpinLockGuard guard(m_lock);
  m_executed.store(0, std::memory_order_release);
  const u64 count = m_count.load(std::memory_order_acquire);
  const u64 per = RunLength(count);
  // The number of runs is rounded up: 1000 jobs in runs of 31 make 33 runs, and the last covers
  // only jobs 992 to 999.
  ParallelForDynamic(static_cast<u32>(m_threadCount), (count + per - 1) / per, [this, per, count](u64 run) {
    for (u64 i = run * per, end = std::min(count, i + per); i < end; ++i) m_routines[i](Entry(i));
  });
  m_executed.store(count, std::memory_order_release);
}

void CCollisionJobList::RunJobsOnRunner(ITaskRunner* runner) {
  {
    CSpinLockGuard guard(m_lock);
    m_executed.store(0, std::memory_order_release);
    const u64 count = m_count.load(std::memory_order_acquire);
    // An empty list is already finished here, with the executed count and the job count both zero.
    if (count == 0) return;
    const u64 per = RunLength(count), runs = (count + per - 1) / per;
    const u32 tasks = RunnerTaskCount(static_cast<u32>(m_threadCount), runs);
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
    CClaimingTask* records =
        static_cast<CClaimingTask*>(m_allocator->AllocAligned(tasks * sizeof(CClaimingTask), 16, &info));
    if (records) {
      // The allocator returns raw memory, so the records are constructed in place and destroyed by
      // hand before it is freed.
      for (u32 t = 0; t < tasks; ++t) new (&records[t]) CClaimingTask();
      auto run = [this, per, count](u64 r) {
        for (u64 i = r * per, end = std::min(count, i + per); i < end; ++i) m_routines[i](Entry(i));
      };
      // The lambda is passed by address. That works because the call returns only after all tasks
      // have finished.
      RunClaimingTasks(runner, records, tasks, runs, BodyOf(run), &run);
      for (u32 t = 0; t < tasks; ++t) records[t].~CClaimingTask();
      m_allocator->Free(records);
      m_executed.store(count, std::memory_order_release);
      return;
    }
  }
  // Without task records the jobs still have to run, or no result would
  // ever be dispatched.
  RunJobs();
}

void CCollisionJobList::ResetJobCursor() {
  CSpinLockGuard guard(m_lock);
  // Only the reading position goes back. The entries can be popped again from the first one
  // without being run again.
  m_cursor = 0;
}

void* CCollisionJobList::PopFinishedJob() {
  // No entry is handed out until the whole list has run. An empty list passes this test and is
  // stopped by the cursor check below. The returned pointer leads into the list's own memory and
  // ends with its next growth or release.
  if (Executed() < Count()) return nullptr;
  CSpinLockGuard guard(m_lock);
  if (m_cursor >= m_count.load(std::memory_order_relaxed)) return nullptr;
  return Entry(m_cursor++);
}

void CCollisionJobList::ReleaseJobList() {
  CSpinLockGuard guard(m_lock);
  if (m_entries) m_allocator->Free(m_entries);
  m_entries = nullptr;
  m_routines = nullptr;
  m_count.store(0, std::memory_order_release);
  m_executed.store(0, std::memory_order_release);
  m_cursor = 0;
  // With a capacity of zero the next append sizes the list afresh. The entry size, allocator and
  // thread count from Init remain.
  m_capacity = 0;
  m_work = 0;
}

void CCollisionJobList::RemoveJobsOf(const CCollisionShape* shape) {
  CSpinLockGuard guard(m_lock);
  const u64 count = m_count.load(std::memory_order_relaxed);
  u64 kept = 0;
  for (u64 i = 0; i < count; ++i) {
    // This relies on each entry beginning with its input pair, whatever the rest of the record
    // holds.
    const S_CE_BNP_INPUT* input = reinterpret_cast<const S_CE_BNP_INPUT*>(Entry(i));
    if (input->a == shape || input->b == shape) continue;
    if (kept != i) {
      // Kept jobs move down in order: with the middle of three removed, entry 2 goes to place 1.
      // The target is always below i, so it has already been examined and the two entries do not
      // overlap.
      std::memcpy(Entry(kept), Entry(i), m_entrySize);
      m_routines[kept] = m_routines[i];
    }
    ++kept;
  }
  m_count.store(kept, std::memory_order_release);
  // If 5 jobs have run and 2 are removed, both counts become 3, so a finished list still counts as
  // finished.
  m_executed.store(std::min(m_executed.load(std::memory_order_relaxed), kept), std::memory_order_release);
  m_cursor = std::min(m_cursor, kept);
}

}  // namespace orgl
