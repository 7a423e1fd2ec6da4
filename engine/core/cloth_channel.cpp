/*
 * Runs cloth simulation jobs on a group of worker threads fed from one ring. PostJob counts the
 * job in, pushes it and wakes an idle worker, at once or in batches during a run of posts that
 * EndPosts closes. A woken worker empties the ring before it sleeps again, and the last job of a
 * completion count wakes its waiters. Where both locks are held, the ring lock is taken first and
 * a slot's lock inside it.
 */
#include "engine/core/cloth_channel.h"

#include <algorithm>
#include <new>

namespace orgl {

namespace {
constexpr u64 kClothWorkerStack = 2048;
constexpr u32 kJobsPerWake = 8;
}

CClothChannel::CClothChannel(IMemoryAllocator* allocator, const S_CLOTH_CHANNEL_DESC& desc)
    : m_allocator(allocator), m_simulation(desc.simulation), m_modelOperations(desc.modelOperations) {}

// One zeroed block holds the channel, then the worker slots, then the ring's jobs, so a single
// Free releases all three. The larger of the two capacities counts.
CClothChannel* CClothChannel::Create(IMemoryAllocator* allocator, u32 capacityA, u32 capacityB,
                                     const S_CLOTH_CHANNEL_DESC& desc) {
  const u32 capacity = capacityA > capacityB ? capacityA : capacityB;
  if (!g_pSystem || !desc.simulation || capacity == 0 || desc.workerCount == 0) return nullptr;
  if (!allocator) allocator = g_pSystem->GetAllocator();
  const u64 size = sizeof(CClothChannel) + u64{desc.workerCount} * sizeof(S_WORKER_SLOT) +
                   u64{capacity} * sizeof(S_CLOTH_JOB);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagChannel);
  void* memory = allocator->AllocZeroed(size, &info);
  if (!memory) return nullptr;
  auto* channel = new (memory) CClothChannel(allocator, desc);
  channel->m_refCount = 1;
  // The result lies between 1 and 8: capacity 1 gives 0, raised to 1; capacity 6 gives 3; capacity
  // 64 gives 32, cut to 8.
  channel->m_jobsPerWake = std::clamp(capacity / 2, 1u, kJobsPerWake);
  channel->m_slots = reinterpret_cast<S_WORKER_SLOT*>(channel + 1);
  auto* jobs = reinterpret_cast<S_CLOTH_JOB*>(channel->m_slots + desc.workerCount);
  channel->m_ringLock = g_pSystem->CreateCriticalSection();
  if (channel->m_ringLock) {
    channel->m_ring.Init(channel->m_ringLock->Get(), jobs, capacity);
    for (u32 i = 0; i < desc.workerCount; ++i) {
      S_WORKER_SLOT* slot = new (&channel->m_slots[i]) S_WORKER_SLOT{channel, {}, 1, nullptr, nullptr};
      // Fewer workers than asked for will do; m_workerCount covers the started ones, and Destroy
      // goes by it.
      if (!channel->StartWorker(slot, i, desc)) break;
      ++channel->m_workerCount;
    }
  }
  // A channel without a worker would leave its posters waiting for ever.
  if (channel->m_workerCount == 0) {
    ReleaseOwnedResource(channel);
    return nullptr;
  }
  return channel;
}

// Everything a slot needs, or nothing held by it.
bool CClothChannel::StartWorker(S_WORKER_SLOT* slot, u32 index, const S_CLOTH_CHANNEL_DESC& desc) {
  const u32 processor = desc.processorWords ? desc.processorWords[index] : desc.firstProcessorWord + index;
  slot->lock = g_pSystem->CreateCriticalSection();
  slot->context = m_simulation->ClothContextInit(m_allocator, desc.workSize);
  // The thread starts last, since WorkerMain uses the slot's lock and RunJob its context.
  if (slot->lock && slot->context &&
      slot->thread.Start(WorkerMain, slot, kClothWorkerStack, desc.priorityIndex, processor)) {
    return true;
  }
  if (slot->context) m_simulation->ClothContextTerm(slot->context);
  if (slot->lock) ReleaseResourceRef(slot->lock);
  return false;
}

void CClothChannel::Destroy() {
  for (u32 i = 0; i < m_workerCount; ++i) {
    S_WORKER_SLOT& slot = m_slots[i];
    {
      plat::CriticalSectionLock lock(slot.lock->Get());
      // No longer idle, so a poster passes this slot over rather than waking a thread that is
      // about to stop.
      slot.idle = 0;
    }
    slot.thread.Stop();
    ReleaseResourceRef(slot.lock);
    m_simulation->ClothContextTerm(slot.context);
    slot.~S_WORKER_SLOT();
  }
  if (m_ringLock) ReleaseResourceRef(m_ringLock);
  IMemoryAllocator* allocator = m_allocator;
  this->~CClothChannel();
  allocator->Free(this);
}

void CClothChannel::PostJob(CClothObjectSet* cloth, f32 step, std::atomic<u32>* completion,
                            const S_MODEL_COMMAND_BLOCK* block, u64 modelUpdateWord) {
  // Counted before the push: a worker could otherwise finish the job first and take 1 from a count
  // of 0, which wraps.
  if (completion) completion->fetch_add(1, std::memory_order_acq_rel);
  m_ring.Push({cloth, step, completion, block, modelUpdateWord});
  // A worker goes idle only with the ring empty: the unwoken jobs are all
  // it holds, fewer than its capacity.
  if (m_inPostRun && ++m_unwokenJobs < m_jobsPerWake) return;
  m_unwokenJobs = 0;
  WakeIdleWorker();
}

// Covers the remainder: with a batch of 8, 20 posts wake a worker at the 8th and the 16th, and
// this call wakes one for the last 4.
void CClothChannel::EndPosts() {
  m_inPostRun = false;
  if (m_unwokenJobs == 0) return;
  m_unwokenJobs = 0;
  WakeIdleWorker();
}

// Clearing idle under the slot's lock claims the worker, so two posters cannot spend their wakes
// on the same one. With nobody idle no wake is needed, as a busy worker looks at the ring again
// before it sleeps.
void CClothChannel::WakeIdleWorker() {
  for (u32 i = 0; i < m_workerCount; ++i) {
    S_WORKER_SLOT& slot = m_slots[i];
    bool wake = false;
    {
      plat::CriticalSectionLock lock(slot.lock->Get());
      if (slot.idle) {
        slot.idle = 0;
        wake = true;
      }
    }
    if (wake) {
      slot.thread.Wake();
      return;
    }
  }
}

void CClothChannel::RunJob(S_WORKER_SLOT* slot, const S_CLOTH_JOB& job) {
  m_simulation->ClothAcquireSharedData(job.cloth);
  m_simulation->ClothBindContext(job.cloth, slot->context);
  m_simulation->ClothSimulate(job.cloth, job.block ? job.block->modelDataIndex : 0, job.step);
  // Unbound before the job ends, since this worker's next job uses the same context.
  m_simulation->ClothBindContext(job.cloth, nullptr);
  m_simulation->ClothReleaseSharedData(job.cloth);
  if (job.modelUpdateWord != 0 && job.block && m_modelOperations) {
    S_MODEL_OBJECT_CONTEXT context = MakeModelObjectContext(*job.block);
    m_modelOperations->UpdateBoneMatricesMode0(&context, reinterpret_cast<void*>(job.modelUpdateWord));
  }
  // The last job out wakes a waiter asleep on the count.
  if (job.completion && job.completion->fetch_sub(1, std::memory_order_acq_rel) == 1) job.completion->notify_all();
}

u32 CClothChannel::WorkerMain(CDX11SimpleThread*, void* argument) {
  auto* slot = static_cast<S_WORKER_SLOT*>(argument);
  CClothChannel* channel = slot->channel;
  plat::CRITICAL_SECTION* ringLock = channel->m_ring.GetLock();
  for (;;) {
    slot->thread.WaitForWake();
    if (slot->thread.IsStopping()) break;
    {
      plat::CriticalSectionLock lock(slot->lock->Get());
      slot->idle = 0;
    }
    channel->m_busyWorkers.fetch_add(1, std::memory_order_acq_rel);
    plat::EnterCriticalSection(ringLock);
    S_CLOTH_JOB job;
    while (channel->m_ring.TryPopLocked(&job)) {
      // The ring lock is dropped for the simulation, so other workers can take jobs meanwhile, and
      // held again for the next look at the ring.
      plat::LeaveCriticalSection(ringLock);
      channel->RunJob(slot, job);
      plat::EnterCriticalSection(ringLock);
    }
    // Going idle under the ring lock: a job pushed before this point was taken
    // above, and the poster of a later one finds this worker idle.
    {
      plat::CriticalSectionLock lock(slot->lock->Get());
      slot->idle = 1;
    }
    channel->m_busyWorkers.fetch_sub(1, std::memory_order_acq_rel);
    plat::LeaveCriticalSection(ringLock);
  }
  return 0;
}

}  // namespace orgl
