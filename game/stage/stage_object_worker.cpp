/*
 * Runs a stage object set's Update on a worker thread while the calling thread updates the set's
 * main-thread objects, then waits for both to finish. StartFrame hands over the set and step and
 * signals m_start; ThreadMain runs the pass and signals m_done, on which WaitDone blocks.
 * m_pending keeps it to one pass in flight.
 */
#include "game/stage/stage_object_worker.h"

#include <cassert>
#include <new>

#include "platform/sync.h"

CStageObjectWorker* CStageObjectWorker::Create(orgl::IMemoryAllocator* allocator) {
  void* memory = allocator->AllocZeroed(sizeof(CStageObjectWorker), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* worker = new (memory) CStageObjectWorker(allocator);
  worker->m_start = CreateEventObject(allocator, true);
  worker->m_done = CreateEventObject(allocator, false);
  if (worker->m_start && worker->m_done)
    worker->m_thread = CThread::Create(allocator, worker, ThreadMain, kObjectPlacementPriority, true, 65536, 0,
                                       "ObjectPlacementUpdate");
  if (!worker->m_thread) {
    Destroy(worker);
    return nullptr;
  }
  return worker;
}

void CStageObjectWorker::Destroy(CStageObjectWorker* worker) {
  if (!worker) return;
  orgl::IMemoryAllocator* allocator = worker->m_allocator;
  // The thread goes before the events because ThreadMain waits on m_start and signals m_done.
  if (worker->m_thread) CThread::Destroy(allocator, worker->m_thread);
  DestroyEventObject(allocator, worker->m_start);
  DestroyEventObject(allocator, worker->m_done);
  worker->~CStageObjectWorker();
  allocator->Free(worker);
}

u32 CStageObjectWorker::ThreadMain(CThread* thread, void* self) {
  auto* w = static_cast<CStageObjectWorker*>(self);
  const plat::HANDLE handles[2] = {thread->GetStopEvent(), w->m_start->Get()};
  for (;;) {
    // The stop event comes first, so it wins when both are signalled; a failed wait also ends the
    // loop.
    if (plat::WaitForMultipleObjects(2, handles, false, plat::INFINITE) != plat::WAIT_OBJECT_0 + 1) break;
    // A null set still signals m_done, so WaitDone returns.
    if (w->m_set) w->m_set->Update(w->m_step);
    w->m_framesRun.fetch_add(1, std::memory_order_release);
    plat::SetEvent(w->m_done->Get());
  }
  return 0;
}

void CStageObjectWorker::StartFrame(CStageObjectSet* set, f32 step) {
  assert(!m_pending && "wait for the worker's pass before starting the next");
  if (m_pending) WaitDone();
  m_set = set;
  m_step = step;
  m_pending = true;
  // Cleared before m_start is set: in the other order a quick pass could signal m_done first and
  // have it wiped, leaving WaitDone blocked.
  plat::ResetEvent(m_done->Get());
  plat::SetEvent(m_start->Get());
}

void CStageObjectWorker::WaitDone() {
  if (!m_pending) return;
  plat::WaitForSingleObject(m_done->Get(), plat::INFINITE);
  m_pending = false;
}

void UpdateStageObjects(CStageObjectWorker* worker, CStageObjectSet* set, f32 step) {
  if (!set) return;
  if (!worker) {
    set->Update(step);
    set->UpdateMainThreadObjects(step);
    return;
  }
  worker->StartFrame(set, step);
  set->UpdateMainThreadObjects(step);
  worker->WaitDone();
}
