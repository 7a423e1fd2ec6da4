/*
 * Runs reusable job records on two worker threads fed by a dispatcher. PostJob clears a record's
 * done signal and puts it in the pool's ring queue, the dispatcher moves entries to idle worker
 * slots, and the worker calls RunJob, which runs the body and sets the signal that IsJobDone
 * reads. One queue lock guards the ring, the slots and the stop state, while a lock per kind
 * guards the free mask that AcquireJob and ReleaseJob change. The manager shuts down a pool of its
 * own before it frees the records, since workers still touch them.
 */
#include "game/stage/stage_jobs.h"

#include <cassert>
#include <new>

#include "engine/core/resource.h"

namespace {

constexpr u32 kPoolStopping = 0xFFFFFFFFu;
constexpr u32 kPoolPriorityIndex = 3;
constexpr u64 kDispatcherStack = 1024;
constexpr u64 kWorkerStack = 12288;

// Start wakes the thread so it can find its reason to end: the stop state for the dispatcher, an
// empty slot for a worker. Null is skipped, which lets Shutdown clear a half-made pool.
void StopThread(orgl::CDX11SimpleThread*& thread) {
  if (!thread) return;
  thread->Start();
  thread->Join();
  orgl::ReleaseResourceRef(thread);
  thread = nullptr;
}

// A kind without a block still gets a small one, so a null means failure.
u64 BlockSize(u64 size) { return size ? size : 16; }

// Also takes a record with only some of its blocks, as Create hands over when a step fails. The
// allocator is read first because the record that holds it is freed last.
void FreeRecord(StageJobRecord* record) {
  orgl::IMemoryAllocator* allocator = record->allocator;
  if (record->work) allocator->Free(record->work);
  if (record->input) allocator->Free(record->input);
  record->done.Destroy();
  record->~StageJobRecord();
  allocator->Free(record);
}

}  // namespace

// ---- records ------------------------------------------------------------------

bool PostJob(StageJobRecord* record, IStageJobListener* listener) {
  {
    // The reset comes before the post; done the other way round, a quick worker could signal first
    // and the reset would wipe that out.
    CBroadcastEventLock hold(record->done);
    record->done.Reset();
    record->listener = listener;
  }
  if (!record->pool->Post(record, RunJob)) {
    // Eight records cannot fill the eight-entry queue; a refused post would
    // otherwise leave its taker polling for ever.
    assert(!"stage job queue full");
    CBroadcastEventLock hold(record->done);
    record->done.Signal();
    record->listener = nullptr;
  }
  return true;
}

bool IsJobDone(StageJobRecord* record, bool wait) {
  CBroadcastEventLock hold(record->done);
  if (!wait) return record->done.IsSet();
  record->done.Wait(plat::INFINITE);
  return true;
}

void RunJob(StageJobRecord* record) {
  record->body(record->input, record->work);
  // The body runs without the lock, but signalling, telling and clearing the listener share one
  // hold. A caller that sees the job done therefore also finds the listener told and cleared, and
  // may reuse the record.
  CBroadcastEventLock hold(record->done);
  record->done.Signal();
  if (IStageJobListener* listener = record->listener) {
    listener->OnJobDone(record);
    record->listener = nullptr;
  }
}

// ---- pool ---------------------------------------------------------------------

CStageThreadPool* CStageThreadPool::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11System* system) {
  void* memory = allocator->AllocZeroed(sizeof(CStageThreadPool), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* pool = new (memory) CStageThreadPool();
  pool->m_allocator = allocator;
  pool->m_queueLock = system->CreateCriticalSection();
  bool ok = pool->m_queueLock != nullptr;
  if (ok) {
    // Processor hints (4 for the dispatcher, 5 and 3 for the workers) have no
    // meaning on this platform.
    pool->m_dispatcher =
        system->CreateThread(DispatcherMain, pool, kDispatcherStack, kPoolPriorityIndex, 4, "CStageThreadPool");
    ok = pool->m_dispatcher != nullptr;
  }
  for (u32 i = 0; ok && i < 2; ++i) {
    // The thread's argument is the slot alone, so this back pointer must be set before the worker
    // can run.
    pool->m_slots[i].pool = pool;
    pool->m_workers[i] = system->CreateThread(WorkerMain, &pool->m_slots[i], kWorkerStack, kPoolPriorityIndex,
                                              i == 0 ? 5 : 3, "CStageThreadPoolWorker");
    ok = pool->m_workers[i] != nullptr;
  }
  if (!ok) {
    pool->Shutdown();
    return nullptr;
  }
  return pool;
}

void CStageThreadPool::Shutdown() {
  if (m_queueLock) {
    plat::CriticalSectionLock hold(m_queueLock->Get());
    assert(m_count == 0);
    // Written under the queue lock because the dispatcher tests it under the same lock.
    m_state = kPoolStopping;
  }
  // Workers first: one finishing its last job still wakes the dispatcher.
  for (orgl::CDX11SimpleThread*& worker : m_workers) StopThread(worker);
  StopThread(m_dispatcher);
  if (m_queueLock) orgl::ReleaseResourceRef(m_queueLock);
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CStageThreadPool();
  allocator->Free(this);
}

bool CStageThreadPool::Post(StageJobRecord* record, Runner runner) {
  plat::CriticalSectionLock hold(m_queueLock->Get());
  if (m_count >= kStageJobQueueSize) {
    ++m_droppedPosts;
    return false;
  }
  // The tail is derived from head and count: with head 6 and three queued, the new entry goes to 9
  // % 8 = 1.
  m_queue[(m_head + m_count) % kStageJobQueueSize] = QueueEntry{record, runner};
  ++m_count;
  m_dispatcher->Start();
  return true;
}

// Hands out jobs in posting order, worker 0 first, until the queue is empty or both workers are
// busy. What remains waits for a finishing worker to wake the dispatcher again.
void CStageThreadPool::HandOutLocked() {
  while (m_count > 0) {
    u32 idle = 2;
    for (u32 i = 0; i < 2; ++i) {
      if (!m_slots[i].current) {
        idle = i;
        break;
      }
    }
    if (idle == 2) return;
    // Must be set before the wake, since a worker that finds its slot empty ends its thread.
    m_slots[idle].current = &m_queue[m_head];
    m_workers[idle]->Start();
    m_head = (m_head + 1) % kStageJobQueueSize;
    --m_count;
  }
}

u32 CStageThreadPool::DispatcherMain(orgl::CDX11SimpleThread* thread, void* argument) {
  auto* pool = static_cast<CStageThreadPool*>(argument);
  plat::CRITICAL_SECTION* lock = pool->m_queueLock->Get();
  plat::EnterCriticalSection(lock);
  // Handing out comes before waiting, so jobs posted before this thread first ran are not missed.
  // The lock is dropped for the wait, or Post and the workers could not get in.
  while (pool->m_state != kPoolStopping) {
    pool->HandOutLocked();
    plat::LeaveCriticalSection(lock);
    plat::WaitForSingleObject(thread->GetStartEvent(), plat::INFINITE);
    plat::EnterCriticalSection(lock);
  }
  plat::LeaveCriticalSection(lock);
  return 0;
}

u32 CStageThreadPool::WorkerMain(orgl::CDX11SimpleThread* thread, void* argument) {
  auto* slot = static_cast<WorkerSlot*>(argument);
  CStageThreadPool* pool = slot->pool;
  plat::CRITICAL_SECTION* lock = pool->m_queueLock->Get();
  for (;;) {
    QueueEntry* entry = nullptr;
    {
      plat::CriticalSectionLock hold(lock);
      entry = slot->current;
    }
    if (!entry) return 0;
    entry->runner(entry->record);
    {
      plat::CriticalSectionLock hold(lock);
      // The job was already signalled done inside the runner, so a record can be posted again
      // while this worker still counts as busy; the wake below lets the dispatcher use the freed
      // slot.
      slot->current = nullptr;
      pool->m_dispatcher->Start();
    }
    plat::WaitForSingleObject(thread->GetStartEvent(), plat::INFINITE);
  }
}

// ---- manager ------------------------------------------------------------------

CStageJobManager* CStageJobManager::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11System* system,
                                           const StageJobKind (&kinds)[kStageJobKindCount], CStageThreadPool* pool) {
  void* memory = allocator->AllocZeroed(sizeof(CStageJobManager), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* manager = new (memory) CStageJobManager();
  manager->m_allocator = allocator;
  bool ok = true;
  for (u32 kind = 0; ok && kind < kStageJobKindCount; ++kind) {
    manager->m_kindLocks[kind] = system->CreateCriticalSection();
    ok = manager->m_kindLocks[kind] != nullptr;
  }
  if (ok) {
    manager->m_ownsPool = pool == nullptr;
    manager->m_pool = pool ? pool : CStageThreadPool::Create(allocator, system);
    ok = manager->m_pool != nullptr;
  }
  for (u32 kind = 0; ok && kind < kStageJobKindCount; ++kind) {
    assert(kinds[kind].body);
    // Counts 1, then 0; a failure leaves the lower entries null, which Destroy skips.
    for (u32 index = kStageJobRecordsPerKind; ok && index-- > 0;) {
      void* recordMemory = allocator->AllocZeroed(sizeof(StageJobRecord), &orgl::kAllocInfoGame);
      if (!recordMemory) {
        ok = false;
        break;
      }
      auto* record = new (recordMemory) StageJobRecord{};
      record->allocator = allocator;
      record->body = kinds[kind].body;
      record->pool = manager->m_pool;
      const bool signal = record->done.Init(true, true);
      record->input = allocator->AllocAlignedZeroed(BlockSize(kinds[kind].inputSize), 16, &orgl::kAllocInfoGame);
      record->work = allocator->AllocAlignedZeroed(BlockSize(kinds[kind].workSize), 16, &orgl::kAllocInfoGame);
      if (!signal || !record->input || !record->work) {
        // The record is not in the table yet, so Destroy would not find it.
        FreeRecord(record);
        ok = false;
        break;
      }
      manager->m_records[kind][index] = record;
      manager->m_freeMask[kind] = static_cast<u8>(manager->m_freeMask[kind] | (1u << index));
    }
  }
  if (!ok) {
    manager->Destroy();
    return nullptr;
  }
  return manager;
}

void CStageJobManager::Destroy() {
  // Joining the workers first ensures that none is still inside RunJob when its record is freed.
  if (m_pool && m_ownsPool) m_pool->Shutdown();
  for (u32 kind = 0; kind < kStageJobKindCount; ++kind) {
    for (StageJobRecord*& record : m_records[kind]) {
      if (record) FreeRecord(record);
      record = nullptr;
    }
    if (m_kindLocks[kind]) orgl::ReleaseResourceRef(m_kindLocks[kind]);
  }
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CStageJobManager();
  allocator->Free(this);
}

StageJobRecord** CStageJobManager::AcquireJob(u32 kind) {
  assert(kind < kStageJobKindCount);
  plat::CriticalSectionLock hold(m_kindLocks[kind]->Get());
  const u32 mask = m_freeMask[kind];
  // Also needed because __builtin_clz is undefined for 0. With mask 0x03 it gives 30, so index 1
  // is taken and 0x01 remains.
  if (mask == 0) return nullptr;
  const u32 index = 31u - static_cast<u32>(__builtin_clz(mask));
  m_freeMask[kind] = static_cast<u8>(mask & ~(1u << index));
  return &m_records[kind][index];
}

void CStageJobManager::ReleaseJob(StageJobRecord** slot) {
  StageJobRecord** first = &m_records[0][0];
  assert(slot >= first && slot < first + kStageJobKindCount * kStageJobRecordSlots);
  // The slot's position in the table gives both numbers: place 17 is kind 17 / 8 = 2, record 17 %
  // 8 = 1. The caller must have seen the job done, as the mask bit alone offers the record to the
  // next taker.
  const auto place = static_cast<u32>(slot - first);
  const u32 kind = place / kStageJobRecordSlots;
  const u32 index = place % kStageJobRecordSlots;
  plat::CriticalSectionLock hold(m_kindLocks[kind]->Get());
  assert((m_freeMask[kind] & (1u << index)) == 0);
  m_freeMask[kind] = static_cast<u8>(m_freeMask[kind] | (1u << index));
}
