/*
 * Feeds one worker thread from a table of job slots. Update and Flush first collect the job that
 * ended, then under m_lock mark its slot done, sort the table, hand slot 0 to the worker and run
 * the callbacks. The worker loop itself does not touch the slots: it reads m_runJob and
 * m_runArgument, and the m_start and m_done events pass control back and forth. m_busy lasts from
 * hand-over to collection, while m_running points at the slot until the next start step marks it
 * done.
 */
#include "engine/core/back_read.h"

#include "engine/core/thread.h"

CBackReadMgr* g_pBackReadMgr = nullptr;

namespace {

constexpr u32 kLowestPriorityIndex = 1;
constexpr u64 kThreadStack = 32768;

bool IsSignalled(plat::HANDLE event) { return plat::WaitForSingleObject(event, 0) == plat::WAIT_OBJECT_0; }

// Done slots sort behind even the free ones, so a queued job of ordinary priority reaches slot 0
// past both.
u32 SortKey(const BackReadJob& slot) {
  switch (slot.state) {
    case eBACK_READ_RUNNING: return 0;
    case eBACK_READ_QUEUED: return slot.priority;
    case eBACK_READ_FREE: return 0xFFFFFFFE;
    default: return 0xFFFFFFFF;
  }
}

}  // namespace

CBackReadMgr* CBackReadMgr::Create(orgl::IMemoryAllocator* allocator) {
  if (g_pBackReadMgr) return g_pBackReadMgr;
  auto* manager = orgl::NewObject<CBackReadMgr>(allocator, orgl::kAllocTagGame);
  if (!manager) return nullptr;
  if (!manager->Initialize(allocator)) {
    manager->Terminate();
    orgl::DeleteObject(allocator, manager);
    return nullptr;
  }
  g_pBackReadMgr = manager;
  return manager;
}

void CBackReadMgr::Destroy() {
  CBackReadMgr* manager = g_pBackReadMgr;
  if (!manager) return;
  g_pBackReadMgr = nullptr;
  orgl::IMemoryAllocator* allocator = manager->m_allocator;
  manager->Terminate();
  orgl::DeleteObject(allocator, manager);
}

bool CBackReadMgr::Initialize(orgl::IMemoryAllocator* allocator) {
  m_allocator = allocator;
  for (BackReadJob& slot : m_slots) FreeSlot(slot);
  plat::InitializeCriticalSection(&m_lock);
  m_lockReady = true;
  m_done = plat::CreateEvent(true, true);
  m_start = plat::CreateEvent(false, false);
  if (!m_done || !m_start) return false;
  m_thread = CThread::Create(allocator, this, ThreadMain, kLowestPriorityIndex, true, kThreadStack, 0, "CBackReadMgr");
  return m_thread != nullptr;
}

void CBackReadMgr::Terminate() {
  CThread::Destroy(m_allocator, m_thread);
  m_thread = nullptr;
  for (plat::HANDLE* event : {&m_done, &m_start}) {
    if (*event) plat::CloseHandle(*event);
    *event = nullptr;
  }
  if (m_lockReady) plat::DeleteCriticalSection(&m_lock);
  m_lockReady = false;
}

u32 CBackReadMgr::ThreadMain(CThread* thread, void* self) {
  auto* m = static_cast<CBackReadMgr*>(self);
  const plat::HANDLE handles[2] = {thread->GetStopEvent(), m->m_start};
  // Index 1 is m_start; the stop event sits at index 0 and wins when both are signalled, so a stop
  // goes ahead of a job handed over but not yet taken.
  while (plat::WaitForMultipleObjects(2, handles, false, plat::INFINITE) == plat::WAIT_OBJECT_0 + 1) {
    m->m_runJob(m->m_runArgument);
    plat::SetEvent(m->m_done);
  }
  return 0;
}

// ---- slots ------------------------------------------------------------------------

void CBackReadMgr::FreeSlot(BackReadJob& slot) {
  slot = BackReadJob{eBACK_READ_FREE, nullptr, nullptr, kBackReadFreePriority, 0, 0};
}

// A null job finds the first free slot, which is how AddJob gets its place; the other callers must
// therefore screen out null themselves.
BackReadJob* CBackReadMgr::FindLocked(BackReadJobFunc job) {
  for (BackReadJob& slot : m_slots) {
    if (slot.job == job) return &slot;
  }
  return nullptr;
}

bool CBackReadMgr::AddJob(BackReadJobFunc job, BackReadCallback callback, u32 priority, u64 argument) {
  plat::CriticalSectionLock lock(&m_lock);
  m_cancel.store(0);
  m_paused = false;
  m_sortNeeded = true;
  if (!job || FindLocked(job)) return false;
  BackReadJob* slot = FindLocked(nullptr);
  if (!slot) return false;
  *slot = BackReadJob{eBACK_READ_QUEUED, job, callback, priority, 0, argument};
  return true;
}

void CBackReadMgr::CancelJob(BackReadJobFunc job) {
  plat::CriticalSectionLock lock(&m_lock);
  BackReadJob* slot = job ? FindLocked(job) : nullptr;
  // The running job's slot stays, since the step that marks it done still reaches it through
  // m_running.
  if (slot && slot != m_running) FreeSlot(*slot);
  m_sortNeeded = true;
}

void CBackReadMgr::ReleaseWhenDone(BackReadJob* slot) {
  CBackReadMgr* m = g_pBackReadMgr;
  if (!m || !slot || slot->state != eBACK_READ_DONE) return;
  // Called from a callback, this takes m_lock a second time on the same thread, so the lock has to
  // be re-entrant.
  m->CancelJob(slot->job);
}

u32 CBackReadMgr::GetJobState(BackReadJobFunc job) {
  plat::CriticalSectionLock lock(&m_lock);
  const BackReadJob* slot = job ? FindLocked(job) : nullptr;
  return slot ? slot->state : eBACK_READ_FREE;
}

bool CBackReadMgr::IsQueued(BackReadJobFunc job) {
  plat::CriticalSectionLock lock(&m_lock);
  return job && FindLocked(job);
}

bool CBackReadMgr::HasJobs() {
  plat::CriticalSectionLock lock(&m_lock);
  for (const BackReadJob& slot : m_slots) {
    if (slot.job) return true;
  }
  return false;
}

bool CBackReadMgr::IsBusy() {
  plat::CriticalSectionLock lock(&m_lock);
  return m_busy;
}

// Exchange sort, not stable: keys 5, 5, 3 swap the first and third, leaving the two equal jobs in
// reverse order. It moves whole slots, so it must not run while m_running points at one.
void CBackReadMgr::SortLocked() {
  for (u32 i = 0; i + 1 < kBackReadSlotCount; ++i) {
    for (u32 j = i + 1; j < kBackReadSlotCount; ++j) {
      if (SortKey(m_slots[i]) > SortKey(m_slots[j])) std::swap(m_slots[i], m_slots[j]);
    }
  }
  m_sortNeeded = false;
}

// ---- the frame step ------------------------------------------------------------------

void CBackReadMgr::Collect(bool wait) {
  if (wait) {
    bool busy;
    {
      plat::CriticalSectionLock lock(&m_lock);
      busy = m_busy;
    }
    if (busy) plat::WaitForSingleObject(m_done, plat::INFINITE);  // not under the lock: jobs may queue jobs
  }
  plat::CriticalSectionLock lock(&m_lock);
  // m_done stays signalled between jobs, so only together with m_busy does it mean that a job has
  // just ended.
  if (m_busy && IsSignalled(m_done)) {
    m_busy = false;
    m_cancel.store(0);
  }
}

bool CBackReadMgr::StartNextLocked() {
  if (m_busy || m_paused) return false;
  if (m_running) {
    m_running->state = eBACK_READ_DONE;
    m_running = nullptr;
    SortLocked();
  } else if (m_sortNeeded) {
    SortLocked();
  }
  BackReadJob& first = m_slots[0];
  if (!first.job || first.state != eBACK_READ_QUEUED) return false;
  m_busy = true;
  m_cancel.store(0);
  m_paused = false;
  m_running = &first;
  m_runJob = first.job;
  m_runArgument = first.argument;
  // Reset before start: the other way round, a quick job could signal m_done and have the signal
  // wiped, and a waiting Collect would never return.
  plat::ResetEvent(m_done);
  plat::SetEvent(m_start);
  first.state = eBACK_READ_RUNNING;
  first.frames = 0;
  return true;
}

void CBackReadMgr::CallCallbacksLocked() {
  const u32 step = m_frameStep.load();
  for (BackReadJob& slot : m_slots) {
    if (!slot.job || !slot.callback) continue;
    // A job started in this step had frames set to 0 just before, so its first callback already
    // sees one step.
    if (slot.state == eBACK_READ_QUEUED || slot.state == eBACK_READ_RUNNING) slot.frames += step;
    slot.callback(&slot);
  }
}

u32 CBackReadMgr::Update(bool wait) {
  Collect(wait);
  plat::CriticalSectionLock lock(&m_lock);
  StartNextLocked();
  CallCallbacksLocked();
  return m_busy ? 1 : 0;
}

bool CBackReadMgr::Flush() {
  Collect(true);
  for (;;) {
    bool started;
    {
      plat::CriticalSectionLock lock(&m_lock);
      started = StartNextLocked();
      CallCallbacksLocked();
    }
    // The pass that starts nothing has already marked the last job done and told its callback.
    if (!started) return true;
    Collect(true);
  }
}

void CBackReadMgr::CancelAll() {
  bool running = false;
  {
    plat::CriticalSectionLock lock(&m_lock);
    if (m_busy) {
      m_cancel.store(1);
      m_paused = true;
    }
    // A pointer left here would let the first start after the pause mark whatever job then sits in
    // that slot as done.
    m_running = nullptr;
    for (const BackReadJob& slot : m_slots) running |= slot.job && slot.state == eBACK_READ_RUNNING;
  }
  // Being paused, this only waits for the running job and reports every slot.
  if (running) Flush();
  plat::CriticalSectionLock lock(&m_lock);
  for (BackReadJob& slot : m_slots) {
    if (!slot.job) continue;
    slot.state = eBACK_READ_CANCELLED;
    if (slot.callback) slot.callback(&slot);
    FreeSlot(slot);
  }
  m_sortNeeded = true;
}
