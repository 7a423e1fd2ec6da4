/*
 * Culls a light's shadow casters for each split on a worker thread and hands the lists back
 * through a result object. The poster creates a result and fills its inputs; PrepareJob copies
 * them into a job and PostJob queues it. WorkerMain pops the jobs one at a time, so they can share
 * a single worker state and distance buffer, and Run takes each through set-up, culling, sorting
 * and fitting before signalling the event. A job holds a plain pointer to its result without
 * taking a reference, so the poster must keep the result alive until the signal.
 */
#include "engine/core/shadow_map_channel.h"

#include <new>
#include <utility>

namespace orgl {

namespace {

constexpr u64 kShadowWorkerStack = 2048;
constexpr f32 kBoundsStart = 3.3e33f;

void SwapEntries(void** casters, f32* distances, u32 a, u32 b) {
  std::swap(casters[a], casters[b]);
  std::swap(distances[a], distances[b]);
}

// Quick sort on [lo, hi] with the first entry as pivot. Ranges of two are
// sorted too; recursing only into the shorter side keeps the depth logarithmic.
void SortRange(void** casters, f32* distances, u32 lo, u32 hi) {
  while (lo < hi) {
    const f32 pivot = distances[lo];
    // Entries lo + 1 to last are the ones below the pivot. For 5, 3, 8, 1 the scan leaves 5, 3, 1,
    // 8 with last = 2, and the swap below puts the pivot in its final place: 1, 3, 5, 8.
    u32 last = lo;
    for (u32 i = lo + 1; i <= hi; ++i) {
      if (distances[i] < pivot) SwapEntries(casters, distances, ++last, i);
    }
    SwapEntries(casters, distances, lo, last);
    if (last - lo < hi - last) {
      // When the left side is empty, last − 1 would wrap around at lo = 0.
      if (last > lo) SortRange(casters, distances, lo, last - 1);
      lo = last + 1;
    } else {
      if (last < hi) SortRange(casters, distances, last + 1, hi);
      hi = last - 1;  // the left side is the longer one, so last > lo
    }
  }
}

}  // namespace

void SortCastersByDistance(void** casters, f32* distances, u32 count) {
  // The guard also keeps count − 1 from wrapping when the list is empty.
  if (count >= 2) SortRange(casters, distances, 0, count - 1);
}

// ---- result ---------------------------------------------------------------

bool CShadowMapChannelResult::Wait(u32 milliseconds) {
  // The event is auto-reset, so a successful wait consumes the signal and a second wait needs
  // another job.
  return plat::WaitForSingleObject(m_event, milliseconds) == plat::WAIT_OBJECT_0;
}

void CShadowMapChannelResult::Destroy() {
  if (m_event) plat::CloseHandle(m_event);
  // Copied first, as the member is gone once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CShadowMapChannelResult();
  allocator->Free(this);
}

// ---- workers --------------------------------------------------------------

bool CShadowMapWorkerBase::SetJob(const S_SHADOW_MAP_JOB& job, CShadowMapChannelResult* result, u32 listCapacity) {
  const S_SHADOW_JOB_PARAMS& p = job.params;
  if (p.splitCount == 0 || p.splitCount > result->m_splitCount) return false;
  // The first limit keeps reads of the matrices and casters, and writes to the lists, inside the
  // result; the second fits one split's distances into the channel's buffer.
  if (p.casterCount > result->m_casterCapacity || p.casterCount > listCapacity) return false;
  m_job = job;
  m_result = result;
  return true;
}

u32 CShadowMapWorkerBase::CullCasters(u32 split, void** list, f32* distances) {
  IShadowCullTest* test = GetCullTest();
  if (!test) return 0;
  u32 count = 0;
  for (u32 i = 0; i < m_job.params.casterCount; ++i) {
    f32 distance = 0.0f;
    // The test comes first, so the fitting is asked about a null caster's matrix too; only the
    // list entry is skipped.
    if (test->Test(split, m_result->m_matrices[i], &distance) && m_result->m_casters[i]) {
      list[count] = m_result->m_casters[i];
      distances[count] = distance;
      ++count;
    }
  }
  return count;
}

void CShadowMapWorkerBase::Run(const S_SHADOW_MAP_JOB& job, f32* distances, u32 listCapacity) {
  CShadowMapChannelResult* result = job.result;
  if (!result) return;
  if (SetJob(job, result, listCapacity)) {
    BeginJob();
    u32 offset = 0;
    for (u32 split = 0; split < m_job.params.splitCount; ++split) {
      result->m_splitOffsets[split] = offset;
      // Lists are packed: counts of 3 and 2 give offsets 0 and 3. Distances restart at index 0 for
      // each split, so sorting must happen before the next split is culled.
      const u32 count = CullCasters(split, result->m_lists + offset, distances);
      result->m_splitCounts[split] = count;
      OnSplitCulled(split);
      if (m_job.sort) SortCastersByDistance(result->m_lists + offset, distances, count);
      offset += count;
    }
    FinishJob();
    WriteResult(result);
  }
  // Also reached by a refused job, whose poster would otherwise wait on; its outputs keep their
  // earlier contents. This comes last because the poster may release the result as soon as it
  // wakes.
  plat::SetEvent(result->m_event);
}

bool CUniformShadowMapWorker::SetJob(const S_SHADOW_MAP_JOB& job, CShadowMapChannelResult* result,
                                     u32 listCapacity) {
  // Bounds() indexes its array with mode − 1, so no other mode may get past this point.
  if (job.params.mode < 1 || job.params.mode > 3) return false;
  return CShadowMapWorkerBase::SetJob(job, result, listCapacity);
}

void CUniformShadowMapWorker::BeginJob() {
  S_SHADOW_FIT_BOUNDS* bounds = Bounds();
  // Inverted bounds, so the first point merged by minimum and maximum replaces both. They are
  // reset for each job because the worker is reused.
  bounds->minimum = {kBoundsStart, kBoundsStart, kBoundsStart, 1.0f};
  bounds->maximum = {-kBoundsStart, -kBoundsStart, -kBoundsStart, 1.0f};
  bounds->tolerance = m_job.params.mode == 1 ? 0.0f : 1e-5f;
  m_fitting->BeginFit(m_job.params.mode, bounds, m_job);
}

void CUniformShadowMapWorker::FinishJob() {
  m_output = {};
  m_fitting->FinishFit(m_job.params.mode, Bounds(), m_job.params, &m_output);
}

void CUniformShadowMapWorker::WriteResult(CShadowMapChannelResult* result) {
  result->m_fit = m_output;
  result->m_fitMode = m_job.params.mode;
}

IShadowCullTest* CUniformShadowMapWorker::GetCullTest() { return this; }

bool CUniformShadowMapWorker::Test(u32 split, const S_FLOAT_MATRIX44& caster, f32* distance) {
  return m_fitting->CullTest(m_job.params.mode, Bounds(), split, caster, distance);
}

// ---- channels -------------------------------------------------------------

bool CShadowMapChannel::SetShadowMapper(const void*, IShadowMapper* mapper) {
  // Referencing the new mapper before releasing the old keeps it alive when the same one is set
  // again.
  if (mapper) AddResourceRef(mapper);
  IShadowMapper* old = m_mapper;
  m_mapper = mapper;
  if (old) ReleaseResourceRef(old);
  return m_mapper != nullptr;
}

CUniformShadowMapChannel::CUniformShadowMapChannel(IMemoryAllocator* allocator, IShadowFitting* fitting,
                                                   u32 listCapacity)
    : m_allocator(allocator), m_distances(nullptr), m_listCapacity(listCapacity), m_worker(fitting) {}

CUniformShadowMapChannel* CUniformShadowMapChannel::Create(const S_SHADOW_CHANNEL_DESC& desc, IShadowFitting* fitting,
                                                           IMemoryAllocator* allocator, u64 extraBytes, void** extra) {
  if (!g_pSystem || !fitting || desc.ringCapacity == 0) return nullptr;
  if (!allocator) allocator = g_pSystem->GetAllocator();
  // One allocation: the channel, the job ring's records, the distances, the extra bytes.
  const u64 jobsAt = (sizeof(CUniformShadowMapChannel) + 15) & ~u64{15};
  const u64 distancesAt = jobsAt + u64{desc.ringCapacity} * sizeof(S_SHADOW_MAP_JOB);
  const u64 extraAt = (distancesAt + u64{desc.listCapacity} * sizeof(f32) + 15) & ~u64{15};
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagChannel);
  auto* base = static_cast<u8*>(allocator->AllocAlignedZeroed(extraAt + extraBytes, 16, &info));
  if (!base) return nullptr;
  auto* channel = new (base) CUniformShadowMapChannel(allocator, fitting, desc.listCapacity);
  channel->m_refCount = 1;
  channel->m_distances = reinterpret_cast<f32*>(base + distancesAt);
  channel->m_ringLock = g_pSystem->CreateCriticalSection();
  if (channel->m_ringLock) {
    channel->m_ring.Init(channel->m_ringLock->Get(), reinterpret_cast<S_SHADOW_MAP_JOB*>(base + jobsAt),
                         desc.ringCapacity);
  }
  if (!channel->m_ringLock ||
      !channel->m_thread.Start(WorkerMain, channel, desc.stackSize ? desc.stackSize : kShadowWorkerStack,
                               desc.priorityIndex, desc.processorWord)) {
    // The count is still 1 and nobody else has the pointer, so this runs Destroy, which must cope
    // with a null lock and a thread that isn't running.
    ReleaseOwnedResource(channel);
    return nullptr;
  }
  if (extra) *extra = extraBytes ? base + extraAt : nullptr;
  return channel;
}

void CUniformShadowMapChannel::Destroy() {
  // The worker reads the ring, its lock and the distances, so it has to stop before any of them
  // goes.
  m_thread.Stop();
  if (m_ringLock) ReleaseResourceRef(m_ringLock);
  SetShadowMapper(nullptr, nullptr);
  IMemoryAllocator* allocator = m_allocator;
  this->~CUniformShadowMapChannel();
  allocator->Free(this);
}

CShadowMapChannelResult* CUniformShadowMapChannel::CreateResult(u32 extraMatrixCount, u32 casterCount,
                                                                u32 splitCount) {
  // A larger request is cut down silently; m_casterCapacity tells the caller what was granted.
  if (casterCount > m_listCapacity) casterCount = m_listCapacity;
  if (splitCount == 0) return nullptr;
  const u64 matricesAt = (sizeof(CShadowMapChannelResult) + 15) & ~u64{15};
  // Blocks run from the strictest alignment to the weakest (matrices, pointers, then u32 counts
  // and offsets), so no padding is needed between them. The u64 casts keep the products from
  // overflowing 32 bits.
  const u64 castersAt = matricesAt + (u64{casterCount} + extraMatrixCount) * sizeof(S_FLOAT_MATRIX44);
  const u64 listsAt = castersAt + u64{casterCount} * sizeof(void*);
  const u64 countsAt = listsAt + u64{casterCount} * splitCount * sizeof(void*);
  const u64 size = countsAt + 2 * u64{splitCount} * sizeof(u32);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagChannel);
  auto* base = static_cast<u8*>(m_allocator->AllocAlignedZeroed(size, 16, &info));
  if (!base) return nullptr;
  auto* result = new (base) CShadowMapChannelResult();
  result->m_refCount = 1;
  result->m_allocator = m_allocator;
  result->m_matrices = reinterpret_cast<S_FLOAT_MATRIX44*>(base + matricesAt);
  result->m_casters = reinterpret_cast<void**>(base + castersAt);
  result->m_lists = reinterpret_cast<void**>(base + listsAt);
  result->m_splitCounts = reinterpret_cast<u32*>(base + countsAt);
  result->m_splitOffsets = result->m_splitCounts + splitCount;
  result->m_casterCapacity = casterCount;
  result->m_extraMatrixCount = extraMatrixCount;
  result->m_splitCount = splitCount;
  result->m_event = plat::CreateEvent(false, false);
  if (!result->m_event) {
    ReleaseOwnedResource(result);
    return nullptr;
  }
  return result;
}

bool CUniformShadowMapChannel::SetShadowMapper(const void* parameterBlock, IShadowMapper* mapper) {
  const bool set = CShadowMapChannel::SetShadowMapper(parameterBlock, mapper);
  // Destroy passes two nulls and so only drops the old mapper.
  if (mapper && parameterBlock) {
    mapper->SetParameterWord(static_cast<const u32*>(parameterBlock)[kShadowMapperWordIndex]);
  }
  return set;
}

bool CUniformShadowMapChannel::PrepareJob(S_SHADOW_MAP_JOB* job, CShadowMapChannelResult* result) {
  if (!result || result->m_extraMatrixCount < 2) return false;
  S_SHADOW_JOB_PARAMS& p = job->params;
  // The extra matrices follow all caster slots, used or not: with capacity 100, view is at 100 and
  // projection at 101, whatever m_casterCount is.
  p.view = result->m_matrices[result->m_casterCapacity];
  p.projection = result->m_matrices[result->m_casterCapacity + 1];
  p.rows[0] = result->m_rows[0];
  p.rows[1] = result->m_rows[1];
  p.casterCount = result->m_casterCount;
  p.splitCount = result->m_splitCount;
  p.flags = 0;
  p.mode = result->m_mode;
  // An unknown mode copies no rows and is still posted; the worker's SetJob refuses it.
  const u32 copied = p.mode == 1 ? 2 : p.mode == 2 ? 4 : p.mode == 3 ? 6 : 0;
  for (u32 i = 0; i < kShadowModeRowCount; ++i) p.modeRows[i] = i < copied ? result->m_modeRows[i] : S_FLOAT_VECTOR4{};
  if (p.mode == 2) p.modeRows[4] = {0, 0, 0, 1};
  job->result = result;
  // Called last so that the mapper sees every field filled above, the result included. The job's
  // sort and firstLightMatrix are not set by this method.
  if (m_mapper) m_mapper->FitJob(job);
  return true;
}

void CUniformShadowMapChannel::PostJob(const S_SHADOW_MAP_JOB& job) {
  // Pushing before waking matters: a worker woken first could find the ring empty and go back to
  // waiting.
  m_ring.Push(job);
  m_thread.Wake();
}

u32 CUniformShadowMapChannel::WorkerMain(CDX11SimpleThread*, void* self) {
  auto* channel = static_cast<CUniformShadowMapChannel*>(self);
  for (;;) {
    channel->m_thread.WaitForWake();
    // Checked once per wake, so a stop requested while the ring is being drained takes effect
    // after it is empty.
    if (channel->m_thread.IsStopping()) break;
    // Every job queued by now; one wake may stand for several posts.
    S_SHADOW_MAP_JOB job;
    while (channel->m_ring.TryPop(&job)) channel->m_worker.Run(job, channel->m_distances, channel->m_listCapacity);
  }
  return 0;
}

}  // namespace orgl
