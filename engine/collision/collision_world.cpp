#include "engine/collision/collision_world.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "engine/collision/collision_data.h"
#include "engine/collision/parallel_loops.h"
#include "engine/collision/step_phases.h"

namespace orgl {

namespace {

constexpr u64 kNotFound = ~u64{0};
constexpr u64 kCallbackGrowth = 8;
// A changed shape's share of a step on one thread (bounds, slab bits, cells
// and sweeps of 2,048 moving hulls: 520 us), in the units of JobCostEstimate.
constexpr u64 kChangedShapeWork = 250;

template <typename T>
bool GrowWorldArray(IMemoryAllocator* allocator, T** array, u64 capacity) {
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
  T* grown = static_cast<T*>(allocator->ReallocAligned(*array, capacity * sizeof(T), 16, &info));
  if (!grown) return false;
  *array = grown;
  return true;
}

}  // namespace

bool ValidCollisionWorldParams(const SCollisionWorldParams& p) {
  return p.shapeGrowthStep > 0 && p.jobGrowthStep > 0 && p.primarySlabs >= 1 && p.primarySlabs <= kMaxSlabs &&
         p.secondarySlabs >= 1 && p.secondarySlabs <= kMaxSlabs && p.broadPhaseThreads >= 1 && p.jobThreads >= 1;
}

CCollisionWorld* CreateCollisionWorld(CCollisionSystem* system, const SCollisionWorldParams& params) {
  if (!system || !ValidCollisionWorldParams(params)) return nullptr;
  IMemoryAllocator* allocator = system->m_allocator;
  CCollisionWorld* world = NewObject<CCollisionWorld>(allocator, kAllocTagCollision);
  if (!world) return nullptr;
  world->m_refCount = 1;
  world->m_system = system;
  AddResourceRef(system);
  plat::InitializeCriticalSection(&world->m_criticalSection);
  world->m_shapeGrowthStep = params.shapeGrowthStep;
  world->m_jobFirstCapacity = params.jobFirstCapacity;
  world->m_jobGrowthStep = params.jobGrowthStep;
  world->m_parallelShapesMin = params.parallelShapesMin;
  world->m_parallelJobWorkMin = params.parallelJobWorkMin;
  world->m_compareForms = params.compareForms;
  SBroadPhaseParams broadPhase{};
  broadPhase.threadCount = params.broadPhaseThreads;
  broadPhase.allocator = params.temporaryAllocator ? params.temporaryAllocator : allocator;
  broadPhase.proxyAllocator = allocator;
  broadPhase.systemAllocator = allocator;
  broadPhase.proxyGrowthStep = params.proxyGrowthStep;
  broadPhase.primarySlabs = params.primarySlabs;
  broadPhase.secondarySlabs = params.secondarySlabs;
  broadPhase.parallelScratch = system->m_parallelStep != 0;
  world->m_broadPhase.Init(broadPhase, &world->m_shapes);
  world->m_monitor.Init(allocator);
  world->m_penetrationJobs.Init(sizeof(SPenetrationJobEntry), allocator, params.jobThreads);
  world->m_contactJobs.Init(sizeof(SContactSetJobEntry), allocator, params.jobThreads);
  return world;
}

void CCollisionWorld::Destroy() {
  Clear();
  CCollisionSystem* system = m_system;
  IMemoryAllocator* allocator = system->m_allocator;
  m_monitor.Release();
  m_broadPhase.Release();
  for (void* block : {static_cast<void*>(m_shapes.shapes), static_cast<void*>(m_filters.entries),
                      static_cast<void*>(m_results.entries)})
    if (block) allocator->Free(block);
  plat::DeleteCriticalSection(&m_criticalSection);
  DeleteObject(allocator, this);
  ReleaseResourceRef(system);
}

// ---- Shape list ----------------------------------------------------------------------------------

u64 CCollisionWorld::Find(const CCollisionShape* shape) const {
  for (u64 i = 0; i < m_shapes.count; ++i)
    if (m_shapes.shapes[i] == shape) return i;
  return kNotFound;
}

bool CCollisionWorld::Contains(const CCollisionShape* shape) {
  plat::CriticalSectionLock lock(&m_criticalSection);
  return Find(shape) != kNotFound;
}

bool CCollisionWorld::Add(CCollisionShape* shape) {
  assert(!m_stepLock.IsHeld() && "Add runs outside a step, a dispatch and their callbacks");
  if (!shape) return false;
  plat::CriticalSectionLock lock(&m_criticalSection);
  // A shape keeps one world and one index: a second world would corrupt the first.
  if (shape->m_world || m_shapes.count >= kMaxWorldShapes) return false;
  if (m_shapes.count == m_shapes.capacity) {
    const u64 capacity = std::min(m_shapes.capacity + m_shapeGrowthStep, kMaxWorldShapes);
    if (!GrowWorldArray(m_system->m_allocator, &m_shapes.shapes, capacity)) return false;
    if (!m_broadPhase.ReserveProxies(capacity)) return false;
    m_shapes.capacity = capacity;
  }
  CSpinLockGuard list(m_listLock);
  m_shapes.shapes[m_shapes.count++] = shape;
  AddResourceRef(shape);
  shape->m_world = this;
  shape->m_indexInWorld = m_shapes.count - 1;
  shape->m_dirtyList = m_broadPhase.DirtyList();
  m_broadPhase.AppendDirtyShape(shape);
  shape->m_dirty = 1;
  return true;
}

void CCollisionWorld::Remove(CCollisionShape* shape) {
  assert(!m_stepLock.IsHeld() && "Remove runs outside a step, a dispatch and their callbacks");
  plat::CriticalSectionLock lock(&m_criticalSection);
  const u64 i = Find(shape);
  if (i == kNotFound) return;
  {
    CSpinLockGuard list(m_listLock);
    const u64 l = m_shapes.count - 1;
    m_broadPhase.SwapProxies(i, l);
    m_broadPhase.ForgetProxy(i);
    m_broadPhase.SwapSlabBits(i, l);
    std::swap(m_shapes.shapes[i], m_shapes.shapes[l]);
    m_shapes.shapes[i]->m_indexInWorld = i;
    --m_shapes.count;
    shape->m_world = nullptr;
    shape->m_indexInWorld = ~u64{0};
    shape->m_dirtyList = nullptr;
  }
  for (u32 k = 0; k < kContactChannels; ++k)
    if (shape->m_channelBits >> k & 1) m_monitor.RemoveFromChannel(k, shape);
  // Nothing may hand the shape to a handler or a job once the world lets go.
  m_monitor.ForgetShapeContacts(shape);
  m_penetrationJobs.RemoveJobsOf(shape);
  m_contactJobs.RemoveJobsOf(shape);
  ReleaseResourceRef(shape);
}

void CCollisionWorld::Clear() {
  assert(!m_stepLock.IsHeld() && "Clear runs outside a step, a dispatch and their callbacks");
  plat::CriticalSectionLock lock(&m_criticalSection);
  m_monitor.ClearChannels();
  for (u64 i = 0; i < m_shapes.count; ++i) {
    CCollisionShape* shape = m_shapes.shapes[i];
    shape->m_world = nullptr;
    shape->m_indexInWorld = ~u64{0};
    shape->m_dirtyList = nullptr;
    ReleaseResourceRef(shape);
  }
  m_shapes.count = 0;
  m_broadPhase.Clear();
  m_penetrationJobs.ReleaseJobList();
  m_contactJobs.ReleaseJobList();
}

// ---- Callbacks ---------------------------------------------------------------------------------------

bool CCollisionWorld::AddCallback(SCollisionCallbackList* list, gp::LazyFunctionoid<u64>* callback, u32 mode,
                                  u64 mask) {
  if (!callback) return false;
  if (list->count == list->capacity) {
    if (!GrowWorldArray(m_system->m_allocator, &list->entries, list->capacity + kCallbackGrowth)) return false;
    list->capacity += kCallbackGrowth;
  }
  list->entries[list->count++] = {callback, mode, mask};
  return true;
}

bool CCollisionWorld::AddFilterCallback(gp::LazyFunctionoid<u64>* callback, u32 mode, u64 mask) {
  return AddCallback(&m_filters, callback, mode, mask);
}

bool CCollisionWorld::AddResultCallback(gp::LazyFunctionoid<u64>* callback, u32 mode, u64 mask) {
  return AddCallback(&m_results, callback, mode, mask);
}

void CCollisionWorld::RemoveCallback(const gp::LazyFunctionoid<u64>* callback) {
  for (SCollisionCallbackList* list : {&m_filters, &m_results})
    for (u64 i = 0; i < list->count; ++i)
      if (list->entries[i].callback == callback) list->entries[i].callback = nullptr;
}

// ---- Step ------------------------------------------------------------------------------------------------

bool QueueNarrowPhaseJob(CCollisionWorld* world, const S_CE_BNP_INPUT& request) {
  CollisionJobRoutine routine;
  if (request.mode == eQUERY_OVERLAP) routine = RunOverlapJob;
  else if (request.mode == eQUERY_PENETRATION) routine = RunPenetrationJob;
  else return false;
  SPenetrationJobEntry entry{request, {}};
  return world->m_penetrationJobs.AppendJob(
      {&entry, routine, world->m_jobFirstCapacity, world->m_jobGrowthStep, JobCostEstimate(request)}, 1.0);
}

bool QueueContactSetJob(CCollisionWorld* world, const S_CE_BNP_INPUT& request) {
  SContactSetJobEntry entry{request, {}};
  return world->m_contactJobs.AppendJob(
      {&entry, RunContactSetJob, world->m_jobFirstCapacity, world->m_jobGrowthStep, JobCostEstimate(request)}, 1.0);
}

// True when the pair passes the group test and no applying filter rejects
// it; every applying filter runs.
bool CCollisionWorld::FilterPair(CCollisionShape* a, CCollisionShape* b) {
  if ((a->m_ignoreMask & b->m_groupBits) != 0 || (a->m_groupBits & b->m_ignoreMask) != 0) return false;
  CCollisionBpPair pair{a, b, 0};
  bool accepted = true;
  for (u64 i = 0; i < m_filters.count; ++i) {
    const SCollisionCallback& entry = m_filters.entries[i];
    if (!entry.callback || !CallbackApplies(entry, a->m_categoryBits, b->m_categoryBits)) continue;
    gp::SetCallbackArgument(entry.callback, 0, &pair);
    if (entry.callback->Invoke() == 0) accepted = false;
  }
  return accepted;
}

bool CCollisionWorld::HasFilters() const {
  for (u64 i = 0; i < m_filters.count; ++i)
    if (m_filters.entries[i].callback) return true;
  return false;
}

// Calls f(a, b) for the bucket's pairs that pass, in order.
template <typename F>
void CCollisionWorld::EachJobPair(u32 k, const F& f) {
  const SPairBucket& bucket = m_broadPhase.Bucket(k);
  for (u64 i = 0; i < bucket.count; ++i) {
    const u32 key = bucket.keys[i];
    CCollisionShape* a = Shape(key & 0xFFFF);
    CCollisionShape* b = Shape(key >> 16);
    if (a && b && FilterPair(a, b)) f(a, b);
  }
}

// Summed here and stored once: neighbouring buckets' slots share a line.
void CCollisionWorld::CountBucketJobs(void* context, u32 k) {
  CCollisionWorld* world = static_cast<CCollisionWorld*>(context);
  u64 count = 0, cost = 0;
  world->EachJobPair(k, [&](CCollisionShape* a, CCollisionShape* b) {
    ++count;
    cost += JobCostEstimate({a, b, 0, eQUERY_PENETRATION});
  });
  world->m_bucketJobs[k] = count;
  world->m_bucketWork[k] = cost;
}

// A penetration job per pair that passes the filters, bucket by bucket.
bool CCollisionWorld::QueuePairJobs(bool inParts, bool counted, ITaskRunner* runner) {
  if (inParts && QueuePairJobsInParts(counted, runner)) return true;
  bool ok = true;
  for (u32 k = 0; k < kBroadPhaseBuckets; ++k) {
    const SPairBucket& bucket = m_broadPhase.Bucket(k);
    for (u64 i = 0; i < bucket.count; ++i) {
      const u32 key = bucket.keys[i];
      CCollisionShape* a = Shape(key & 0xFFFF);
      CCollisionShape* b = Shape(key >> 16);
      if (!a || !b || !FilterPair(a, b)) continue;
      ok = QueueNarrowPhaseJob(this, {a, b, 0, eQUERY_PENETRATION}) && ok;
    }
  }
  return ok;
}

// The same jobs in the same order, written by the broad phase's team: the
// pairs' shapes sit in its caches after a parallel step, and the calling
// thread alone would fetch them all back. Only the group test runs here, so
// a world with filters (the game's code, on the calling thread) queues in
// order; so does a list that cannot grow for all the jobs at once.
// counted: the sweeps counted the buckets' jobs already.
bool CCollisionWorld::QueuePairJobsInParts(bool counted, ITaskRunner* runner) {
  if (HasFilters()) return false;
  const u32 threads = m_broadPhase.m_threadCount;
  if (!counted)
    StepForDynamic(runner, threads, kBroadPhaseBuckets, [&](u64 k) { CountBucketJobs(this, static_cast<u32>(k)); });
  const u64 *counts = m_bucketJobs, *work = m_bucketWork;
  u64 offsets[kBroadPhaseBuckets], total = 0, totalWork = 0;
  for (u32 k = 0; k < kBroadPhaseBuckets; ++k) {
    offsets[k] = total;
    total += counts[k];
    totalWork += work[k];
  }
  const SCollisionJobDescription growth{nullptr, RunPenetrationJob, m_jobFirstCapacity, m_jobGrowthStep, 0};
  CCollisionJobList& list = m_penetrationJobs;
  // Jobs that will run on this thread are better written here too: the
  // writes bring their shapes into this thread's cache.
  const bool jobsInParallel =
      list.ThreadCount() > 1 && list.EstimatedWork() + totalWork >= m_parallelJobWorkMin;
  return list.AppendJobs(total, totalWork, growth, [&](u64 first) {
    StepForDynamic(runner, jobsInParallel ? threads : 1, kBroadPhaseBuckets, [&](u64 k) {
      u64 i = first + offsets[k];
      EachJobPair(static_cast<u32>(k), [&](CCollisionShape* a, CCollisionShape* b) {
        const SPenetrationJobEntry entry{{a, b, 0, eQUERY_PENETRATION}, {}};
        std::memcpy(list.Entry(i), &entry, sizeof(entry));
        list.SetRoutine(i++, RunPenetrationJob);
      });
      assert(i == first + offsets[k] + counts[k]);
    });
  });
}

void CCollisionWorld::RunList(CCollisionJobList* list, bool parallel, ITaskRunner* runner) {
  // One thread in parallel is the sequential run plus its hand-offs.
  if (!ListInParallel(*list, parallel)) list->RunJobs();
  else if (runner) list->RunJobsOnRunner(runner);
  else list->RunJobsParallel();
  list->ResetJobCursor();
}

// A list runs in parallel when asked, with threads, and worth the hand-offs.
bool CCollisionWorld::ListInParallel(CCollisionJobList& list, bool asked) const {
  return asked && list.ThreadCount() > 1 && list.EstimatedWork() >= m_parallelJobWorkMin;
}

bool CCollisionWorld::Step(bool penetrationParallel, bool contactParallel, bool broadPhaseParallel,
                           bool resetJobLists, ITaskRunner* runner) {
  if (!m_system->m_parallelStep) penetrationParallel = contactParallel = broadPhaseParallel = false;
  CSpinLockGuard step(m_stepLock);
  // A step that would run anything in parallel (its jobs judged by the last
  // step's) runs in order while that has been faster lately.
  const bool broadPhaseInParts =
      broadPhaseParallel && m_broadPhase.m_threadCount > 1 && m_shapes.count >= m_parallelShapesMin;
  const bool compared =
      m_compareForms && (broadPhaseInParts || ListInParallel(m_penetrationJobs, penetrationParallel) ||
                         ListInParallel(m_contactJobs, contactParallel));
  const bool parallel = !compared || m_formChooser.Parallel();
  if (!parallel) penetrationParallel = contactParallel = broadPhaseParallel = false;
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto start = now();
  const u64 changed = m_broadPhase.DirtyList()->count.load(std::memory_order_relaxed);
  const bool ok = StepInForm(penetrationParallel, contactParallel, broadPhaseParallel, resetJobLists, runner);
  if (compared) {
    const u64 ns = static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start).count());
    m_formChooser.Report(parallel, ns,
                         1 + changed * kChangedShapeWork + m_penetrationJobs.EstimatedWork() +
                             m_contactJobs.EstimatedWork());
  }
  return ok;
}

bool CCollisionWorld::StepInForm(bool penetrationParallel, bool contactParallel, bool broadPhaseParallel,
                                 bool resetJobLists, ITaskRunner* runner) {
  phases::Begin();
  m_broadPhase.m_parallel =
      broadPhaseParallel && m_broadPhase.m_threadCount > 1 && m_shapes.count >= m_parallelShapesMin ? 1 : 0;
  // The team writes the pair jobs only when the last step's jobs were
  // enough to run in parallel: jobs that run on this thread are better
  // written here (a team pass for small jobs made sphere steps slower).
  const bool pairsInParts = m_broadPhase.m_parallel && ListInParallel(m_penetrationJobs, penetrationParallel);
  const bool countInSweeps = pairsInParts && !HasFilters();
  if (countInSweeps) {
    std::fill(m_bucketJobs, m_bucketJobs + kBroadPhaseBuckets, 0);
    std::fill(m_bucketWork, m_bucketWork + kBroadPhaseBuckets, 0);
    m_broadPhase.m_bucketSwept = CountBucketJobs;
    m_broadPhase.m_bucketSweptContext = this;
  }
  bool ok = m_broadPhase.UpdateBroadPhase(runner);
  m_broadPhase.m_bucketSwept = nullptr;
  if (resetJobLists) {
    m_penetrationJobs.ResetCount();
    m_contactJobs.ResetCount();
  }
  if (ok) m_broadPhase.FinishBroadPhase();
  phases::Mark(phases::eFinish);
  ok = QueuePairJobs(pairsInParts, countInSweeps, runner) && ok;
  phases::Mark(phases::ePairJobs);
  RunList(&m_contactJobs, contactParallel, runner);
  RunList(&m_penetrationJobs, penetrationParallel, runner);
  phases::Mark(phases::eJobRuns);
  return ok;
}

// ---- Results ---------------------------------------------------------------------------------------------

void CCollisionWorld::DispatchList(CCollisionJobList* list, bool contactSets, u64 resultCount) {
  static_assert(offsetof(SPenetrationJobEntry, output) == offsetof(SContactSetJobEntry, output));
  list->ResetJobCursor();
  while (u8* entry = static_cast<u8*>(list->PopFinishedJob())) {
    S_CE_BNP_INPUT* input = reinterpret_cast<S_CE_BNP_INPUT*>(entry);
    void* output = entry + offsetof(SPenetrationJobEntry, output);
    const bool hit = contactSets ? reinterpret_cast<SContactSetJobEntry*>(entry)->output.hasContacts != 0
                                 : reinterpret_cast<SPenetrationJobEntry*>(entry)->output.result != 0;
    if (!hit) continue;
    if (m_monitor.HasActiveChannel() && m_monitor.ReportContact(input->a, input->b, output)) continue;
    for (u64 i = 0; i < resultCount; ++i) {
      const SCollisionCallback& callback = m_results.entries[i];
      if (!callback.callback || !CallbackApplies(callback, input->a->m_categoryBits, input->b->m_categoryBits))
        continue;
      gp::SetCallbackArgument(callback.callback, 0, input);
      gp::SetCallbackArgument(callback.callback, 1, output);
      callback.callback->Invoke();
    }
  }
}

bool CCollisionWorld::DispatchResults() {
  // Every run finishes inside Step (a runner that cannot take tasks falls
  // back to this thread), so there is nothing to wait for here.
  CSpinLockGuard step(m_stepLock);
  m_monitor.BeginContactFrame();
  const u64 results = m_results.count;
  DispatchList(&m_penetrationJobs, false, results);
  DispatchList(&m_contactJobs, true, results);
  m_monitor.EndContactFrame();
  return true;
}

}  // namespace orgl
