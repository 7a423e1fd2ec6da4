#pragma once
// Narrow-phase jobs of a collision world: the request and result records,
// the callbacks that filter pairs and receive results, the tasks handed to a
// caller's task runner, and the job lists that run fixed-size entries on the
// calling thread, through OpenMP or on a task runner.
#include <atomic>

#include "engine/collision/parallel_loops.h"
#include "engine/collision/shape.h"

namespace gp {

// A callback object with typed argument slots: the caller writes pointers
// into the slots it knows, then calls Invoke; anything further the object
// binds itself.
template <typename R>
class LazyFunctionoid {
 public:
  struct SArgument {
    void* pointer;
    u64 size;
  };
  virtual ~LazyFunctionoid() = default;
  virtual R Invoke() { return R{}; }
  // The storage of argument slot index, or {null, 0} when there is none.
  virtual void GetArgument(SArgument* out, u64 index) {
    (void)index;
    *out = {nullptr, 0};
  }
};

// A plain function of one u64 argument, which is slot 0.
class CFunctionCallback : public LazyFunctionoid<u64> {
 public:
  using Function = u64 (*)(u64 argument);
  CFunctionCallback(Function function, u64 argument) : m_function(function), m_argument(argument) {}
  u64 Invoke() override { return m_function(m_argument); }
  void GetArgument(SArgument* out, u64 index) override {
    *out = index == 0 ? SArgument{&m_argument, sizeof m_argument} : SArgument{nullptr, 0};
  }

 private:
  Function m_function;
  u64 m_argument;
};

// Writes a pointer into a slot that can hold one; false when it has none.
bool SetCallbackArgument(LazyFunctionoid<u64>* callback, u64 index, const void* pointer);

}  // namespace gp

namespace orgl {

// An entry of a world's filter or result list.
struct SCollisionCallback {
  gp::LazyFunctionoid<u64>* callback;  // null: empty entry
  u32 mode;  // 0 both shapes match the mask, 1 either, 2 exactly one; 3 and above never
  u64 mask;  // against the shapes' category bits
};
bool CallbackApplies(const SCollisionCallback& entry, u16 categoryA, u16 categoryB);

// What a filter callback receives in slot 0.
struct CCollisionBpPair {
  CCollisionShape* a;
  CCollisionShape* b;
  u64 word;  // always 0
};

enum EQueryMode : u64 {
  eQUERY_OVERLAP = 0,      // TestOverlap
  eQUERY_PENETRATION = 1,  // ComputePenetration
  eQUERY_UNDECIDED = ~u64{0},
};

// The first half of every job entry; slot 0 of a result callback.
struct S_CE_BNP_INPUT {
  CCollisionShape* a;
  CCollisionShape* b;
  u64 word;  // not used by the world
  u64 mode;  // EQueryMode
};

// The second half of a penetration-list entry; slot 1 of a result callback.
struct S_CE_BNP_OUTPUT {
  S_FLOAT_VECTOR4 pointA;
  S_FLOAT_VECTOR4 pointB;
  i32 result;  // 1 hit, 0 miss
  f32 normal[3];  // from A to B (penetration jobs only)
};

struct SPenetrationJobEntry {
  S_CE_BNP_INPUT input;
  S_CE_BNP_OUTPUT output;
};
// A contact-set entry: the set takes the output's place (slot 1), its
// has-contacts flag the result's.
struct SContactSetJobEntry {
  S_CE_BNP_INPUT input;
  CollisionContactSet output;
};

// Job routines: run the entry's query and write its output part.
void RunPenetrationJob(void* entry);
void RunOverlapJob(void* entry);
void RunContactSetJob(void* entry);
using CollisionJobRoutine = void (*)(void* entry);

// ---- Tasks ------------------------------------------------------------------------------

class IStandardTask {
 public:
  virtual ~IStandardTask() = default;
  virtual void Run() {}
};

// A caller's task runner: every task submitted after Begin has run when
// WaitAll returns. Tasks may run on any thread, in any order, concurrently.
class ITaskRunner {
 public:
  virtual ~ITaskRunner() = default;
  virtual void Begin(u32 taskCount) = 0;
  virtual void Submit(IStandardTask* task) = 0;
  virtual void WaitAll() = 0;
};

// The most tasks one loop of a step hands to a runner.
constexpr u32 kMaxRunnerTasks = 12;

// One of a loop's tasks: it claims the loop's indices one at a time from a
// counter shared with its siblings until none are left. A task that starts
// late (its worker was descheduled, or busy elsewhere) finds the loop done
// and returns, so no index waits for one particular thread.
class CClaimingTask : public IStandardTask {
 public:
  void Bind(std::atomic<u64>* next, u64 count, ParallelBody body, void* context) {
    m_next = next;
    m_count = count;
    m_body = body;
    m_context = context;
  }
  void Run() override;
  // Indices this task ran.
  u64 Claimed() const { return m_claimed; }

 private:
  std::atomic<u64>* m_next = nullptr;
  u64 m_count = 0;
  ParallelBody m_body = nullptr;
  void* m_context = nullptr;
  u64 m_claimed = 0;
};

// How many tasks a loop of `count` indices on `threads` threads hands out:
// no more than it has indices, the process has processors, or
// kMaxRunnerTasks. One means: run it on the calling thread.
u32 RunnerTaskCount(u32 threads, u64 count);
// body(context, i) for every i in [0, count) on `tasks` claiming tasks
// (records[0, tasks)), then WaitAll; one task runs the loop here, in order.
void RunClaimingTasks(ITaskRunner* runner, CClaimingTask* records, u32 tasks, u64 count, ParallelBody body,
                      void* context);

// A loop of a parallel step: claiming tasks on the runner when there is
// one, else OpenMP with a dynamic (claimed indices, for uneven loops) or
// static schedule (where the same split keeps data in one thread's
// cache). Every index runs
// once; which thread runs it is left open, so bodies write only their own
// parts.
template <typename F>
void StepForDynamic(ITaskRunner* runner, u32 threads, u64 count, const F& f) {
  if (!runner) return ParallelForDynamic(threads, count, f);
  CClaimingTask records[kMaxRunnerTasks];
  RunClaimingTasks(runner, records, RunnerTaskCount(threads, count), count, BodyOf(f), const_cast<F*>(&f));
}
template <typename F>
void StepForStatic(ITaskRunner* runner, u32 threads, u64 count, const F& f) {
  if (!runner) return ParallelForStatic(threads, count, f);
  StepForDynamic(runner, threads, count, f);
}

// ---- Job lists ---------------------------------------------------------------------------

// The rough cost of one narrow-phase job of the pair, in nanoseconds on one
// thread: the figure of its costlier kind.
u64 JobCostEstimate(const S_CE_BNP_INPUT& pair);

// What AppendJob copies in.
struct SCollisionJobDescription {
  const void* record;  // entry size bytes
  CollisionJobRoutine routine;
  u64 firstCapacity;
  u64 growthStep;  // > 0
  u64 work = 0;    // the job's estimated cost (JobCostEstimate)
};

// Fixed-size entries with a parallel routine array, in one allocation
// (capacity entries, then capacity routine pointers). Entries stay until
// the count is reset; a run executes all of them.
class CCollisionJobList {
 public:
  constexpr static u32 kMaxRunnerTasks = orgl::kMaxRunnerTasks;
  // About this many runs of neighbouring jobs per thread.
  constexpr static u64 kJobRunsPerThread = 8;

  void Init(u64 entrySize, IMemoryAllocator* allocator, u64 threadCount);
  // Copies the record under the list's lock, growing the list first when
  // full (wanted capacity = first capacity × factor). False when it cannot
  // grow.
  bool AppendJob(const SCollisionJobDescription& description, f64 factor);
  // Room for `extra` more entries.
  bool GrowJobList(u64 wanted, u64 step, u64 extra = 1);
  // Appends n jobs at once under the list's lock: room for all of them
  // first (false, nothing appended, when the list cannot grow), then
  // write(first) fills entries and routines [first, first + n) (any threads
  // may share the filling), then the count and the work (the jobs' summed
  // estimates) take them in.
  template <typename F>
  bool AppendJobs(u64 n, u64 work, const SCollisionJobDescription& growth, const F& write) {
    CSpinLockGuard guard(m_lock);
    const u64 first = m_count.load(std::memory_order_relaxed);
    if (first + n > m_capacity && !GrowJobList(growth.firstCapacity, growth.growthStep, n)) return false;
    write(first);
    m_work += work;
    m_count.fetch_add(n, std::memory_order_release);
    return true;
  }
  void SetRoutine(u64 i, CollisionJobRoutine routine) { m_routines[i] = routine; }
  void ResetCount();
  // Every job in order on this thread.
  void RunJobs();
  // OpenMP over runs of neighbouring jobs (dynamic schedule, about
  // kJobRunsPerThread runs per thread) on the list's threads.
  void RunJobsParallel();
  // The same runs claimed by up to 12 tasks on the runner (RunnerTaskCount);
  // when their records cannot be had the jobs run on this thread instead.
  void RunJobsOnRunner(ITaskRunner* runner);
  void ResetJobCursor();
  // The entry at the cursor once the list has run; null before, and at the end.
  void* PopFinishedJob();
  void ReleaseJobList();
  // Drops the entries that name the shape, keeping the order of the rest.
  void RemoveJobsOf(const CCollisionShape* shape);

  u64 Count() const { return m_count.load(std::memory_order_acquire); }
  u64 Executed() const { return m_executed.load(std::memory_order_acquire); }
  // What the queued jobs would take on one thread, roughly: the sum of
  // their descriptions' work (removed jobs keep theirs until the count is
  // reset). The world weighs it against the cost of starting threads.
  u64 EstimatedWork();
  u64 Capacity() const { return m_capacity; }
  u64 ThreadCount() const { return m_threadCount; }
  u8* Entry(u64 i) const { return m_entries + i * m_entrySize; }

 private:
  // Jobs per run when the list runs in parallel.
  u64 RunLength(u64 count) const;

  std::atomic<u64> m_count{0};
  std::atomic<u64> m_executed{0};
  u64 m_cursor = 0;
  u64 m_entrySize = 0;
  u64 m_capacity = 0;
  u64 m_threadCount = 1;
  u64 m_work = 0;
  CollisionJobRoutine* m_routines = nullptr;
  u8* m_entries = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  CSpinLock m_lock;
};

}  // namespace orgl
