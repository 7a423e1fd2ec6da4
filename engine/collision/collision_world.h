#pragma once
// The collision world: a list of shapes with a broad phase over them. Once a
// frame Step finds the pairs whose bounds overlap (at least one changed),
// filters them by groups and filter callbacks and runs one narrow-phase job
// per surviving pair (on this thread, through OpenMP or on a task runner);
// DispatchResults then lets the contact channels see every hit and hands
// the rest to the result callbacks.
//
// Shape-list changes take the world's critical section (and inside it the
// list lock); Step and DispatchResults hold the step lock. Add, Remove and
// Clear must not run during a step or a dispatch, nor from a callback
// (debug builds assert it).
#include "engine/collision/broad_phase.h"
#include "engine/collision/collision_jobs.h"
#include "engine/collision/contact_monitor.h"
#include "engine/collision/parallel_loops.h"
#include "platform/sync.h"

namespace orgl {

// Pair keys hold 16-bit shape indices.
constexpr u64 kMaxWorldShapes = 65536;

// Where the parallel forms start to pay (bench/collision_world.cpp, threads
// woken from a passive wait): the broad phase of fewer shapes, and jobs
// worth less time, run faster on the calling thread alone.
constexpr u64 kParallelShapesMin = 1024;
constexpr u64 kParallelJobWorkMin = 200000;

struct SCollisionWorldParams {
  u64 shapeGrowthStep = 64;   // entries added to a full shape list; > 0
  u64 jobFirstCapacity = 256;
  u64 jobGrowthStep = 256;    // > 0
  u64 proxyGrowthStep = 64;
  u32 primarySlabs = 16;      // 1-64
  u32 secondarySlabs = 16;    // 1-64
  u32 broadPhaseThreads = 1;  // ≥ 1
  u32 jobThreads = 1;         // ≥ 1
  IMemoryAllocator* temporaryAllocator = nullptr;  // null: the system's
  // Threads cost their start: a step asked to run in parallel still runs
  // its broad phase here below this many shapes, and a job list below this
  // much estimated work (nanoseconds, CCollisionJobList::EstimatedWork).
  // 0: always in parallel when asked (with more than one thread: a part
  // given one thread always runs here).
  u64 parallelShapesMin = kParallelShapesMin;
  u64 parallelJobWorkMin = kParallelJobWorkMin;
  // Steps asked to run in parallel that would do so run in order instead
  // while that is faster, by the steps' measured times (CStepFormChooser).
  bool compareForms = true;
};
bool ValidCollisionWorldParams(const SCollisionWorldParams& params);

struct SCollisionCallbackList {
  u64 count = 0;
  u64 capacity = 0;
  SCollisionCallback* entries = nullptr;
};

class alignas(16) CCollisionWorld : public CResource {
 public:
  // Clear, then everything the world owns is freed and its reference on the
  // system dropped.
  void Destroy() override;

  bool Contains(const CCollisionShape* shape);
  // False for null, for a shape already in this or another world, for a
  // full world and when the list cannot grow. Takes a reference and queues
  // the shape as dirty.
  bool Add(CCollisionShape* shape);
  // The last shape takes the removed one's place; the shape leaves its
  // channels, its contact entries and any queued job, and the world's
  // reference is released.
  void Remove(CCollisionShape* shape);
  // Every channel closed, every shape released, the job lists freed; the
  // next step rebuilds the grid.
  void Clear();

  // The parallel flags count only when the system allows parallel steps.
  // True when the broad phase and every queued job succeeded.
  bool Step(bool penetrationParallel, bool contactParallel, bool broadPhaseParallel, bool resetJobLists,
            ITaskRunner* runner = nullptr);
  bool DispatchResults();

  // Callbacks stay owned by the caller; removing one empties its entries.
  bool AddFilterCallback(gp::LazyFunctionoid<u64>* callback, u32 mode, u64 mask);
  bool AddResultCallback(gp::LazyFunctionoid<u64>* callback, u32 mode, u64 mask);
  void RemoveCallback(const gp::LazyFunctionoid<u64>* callback);

  u64 ShapeCount() const { return m_shapes.count; }
  CCollisionShape* Shape(u64 index) const { return index < m_shapes.count ? m_shapes.shapes[index] : nullptr; }

  CCollisionBroadPhase m_broadPhase;
  plat::CRITICAL_SECTION m_criticalSection;
  SShapeList m_shapes;
  CSpinLock m_stepLock;
  CContactMonitor m_monitor;
  CCollisionJobList m_penetrationJobs;
  CCollisionJobList m_contactJobs;
  SCollisionCallbackList m_filters;
  SCollisionCallbackList m_results;
  u64 m_shapeGrowthStep = 0;
  u64 m_jobFirstCapacity = 0;
  u64 m_jobGrowthStep = 0;
  u64 m_parallelShapesMin = 0;
  u64 m_parallelJobWorkMin = 0;
  bool m_compareForms = false;
  CStepFormChooser m_formChooser;
  CSpinLock m_listLock;
  CCollisionSystem* m_system = nullptr;  // one reference
  // Per bucket, its pairs' jobs and their estimated work, counted as the
  // bucket is swept when the team writes the jobs.
  u64 m_bucketJobs[kBroadPhaseBuckets] = {};
  u64 m_bucketWork[kBroadPhaseBuckets] = {};

 private:
  friend CCollisionWorld* CreateCollisionWorld(CCollisionSystem* system, const SCollisionWorldParams& params);
  u64 Find(const CCollisionShape* shape) const;
  bool AddCallback(SCollisionCallbackList* list, gp::LazyFunctionoid<u64>* callback, u32 mode, u64 mask);
  bool FilterPair(CCollisionShape* a, CCollisionShape* b);
  bool HasFilters() const;
  template <typename F>
  void EachJobPair(u32 bucket, const F& f);
  static void CountBucketJobs(void* world, u32 bucket);
  bool QueuePairJobs(bool inParts, bool counted, ITaskRunner* runner);
  bool QueuePairJobsInParts(bool counted, ITaskRunner* runner);
  bool ListInParallel(CCollisionJobList& list, bool asked) const;
  void RunList(CCollisionJobList* list, bool parallel, ITaskRunner* runner);
  bool StepInForm(bool penetrationParallel, bool contactParallel, bool broadPhaseParallel, bool resetJobLists,
                  ITaskRunner* runner);
  void DispatchList(CCollisionJobList* list, bool contactSets, u64 resultCount);
};

// Count 1, holding a reference on the system; null for invalid parameters
// or when memory runs out.
[[nodiscard]] CCollisionWorld* CreateCollisionWorld(CCollisionSystem* system, const SCollisionWorldParams& params);

// Mode 0 queues a TestOverlap job, mode 1 a ComputePenetration job on the
// penetration list; false for other modes and when the list cannot grow.
bool QueueNarrowPhaseJob(CCollisionWorld* world, const S_CE_BNP_INPUT& request);
// A CollectContacts job on the contact-set list (the world queues none itself).
bool QueueContactSetJob(CCollisionWorld* world, const S_CE_BNP_INPUT& request);

}  // namespace orgl
