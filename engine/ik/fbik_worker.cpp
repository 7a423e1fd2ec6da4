/*
 * Runs a tree's solves on a dedicated thread and manages that thread's lifetime together with the
 * tree's mutex. A client calls RequestWorkerSolve and then WaitWorkerSolve, while the thread body
 * answers each wake with one solve or with its exit. StartWorker must precede both calls, and
 * StopWorker undoes it, also after a partial start.
 */
#include "engine/ik/fbik_worker.h"

#include <cassert>

#include "engine/ik/fbik_link_tree.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace orgl {

namespace {

plat::DWORD FbIkWorkerBody(void* argument) {
  auto* worker = static_cast<FbIkWorker*>(argument);
  plat::WaitForSingleObject(worker->go, plat::INFINITE);
  for (;;) {
    // Checked before solving, so a solve request still pending when quit is set is dropped.
    u32 expected = 1;
    if (worker->quit.compare_exchange_strong(expected, 0)) return 1;
    worker->tree->SolveLocked();
    plat::SetEvent(worker->done);
    plat::WaitForSingleObject(worker->go, plat::INFINITE);
  }
}

}  // namespace

FbIkLock::FbIkLock(FbIkMutex* mutex) : m_mutex(mutex) {
  if (m_mutex) plat::WaitForSingleObject(m_mutex->mutex, plat::INFINITE);
}

FbIkLock::~FbIkLock() {
  if (m_mutex) plat::ReleaseMutex(m_mutex->mutex);
}

u32 StopWorkerThread(FbIkWorker* worker) {
  u32 exitCode = 0;
  if (worker->thread) {
    // quit has to be set before go. Otherwise the worker could use up the wake on a solve and
    // sleep again, and the wait below would never end.
    worker->quit.exchange(1);
    plat::ResetEvent(worker->done);
    plat::SetEvent(worker->go);
    plat::WaitForSingleObject(worker->thread, plat::INFINITE);
    plat::DWORD code = 0;
    if (plat::GetExitCodeThread(worker->thread, &code)) exitCode = code;
    plat::CloseHandle(worker->thread);
    worker->thread = nullptr;
  }
  // Closed only after the thread has ended, because its loop still uses both events.
  if (worker->go) plat::CloseHandle(worker->go);
  if (worker->done) plat::CloseHandle(worker->done);
  worker->go = worker->done = nullptr;
  return exitCode;
}

bool StartWorker(CFbIkLinkTree* tree) {
  assert(!tree->m_worker && !tree->m_mutex);
  IMemoryAllocator* allocator = tree->m_allocator;
  FbIkWorker* worker = NewObject<FbIkWorker>(allocator, kAllocTagPose);
  if (!worker) return false;
  worker->tree = tree;
  worker->go = plat::CreateEvent(false, false);
  worker->done = plat::CreateEvent(true, true);
  if (worker->go && worker->done) {
    worker->thread = plat::CreateThread(kFbIkWorkerStackSize, FbIkWorkerBody, worker, plat::CREATE_SUSPENDED, nullptr);
  }
  if (!worker->thread) {
    // Copes with a missing thread and closes whichever event was created.
    StopWorkerThread(worker);
    DeleteObject(allocator, worker);
    return false;
  }
  plat::SetThreadPriority(worker->thread, plat::THREAD_PRIORITY_NORMAL);
  plat::ResumeThread(worker->thread);
  tree->m_worker = worker;

  FbIkMutex* mutex = NewObject<FbIkMutex>(allocator, kAllocTagPose);
  if (mutex) {
    mutex->allocator = allocator;
    mutex->mutex = plat::CreateMutex(false);
    if (!mutex->mutex) {
      DeleteObject(allocator, mutex);
      mutex = nullptr;
    }
  }
  if (!mutex) {
    // m_worker is already set and m_mutex still null, so this undoes just the worker.
    StopWorker(tree);
    return false;
  }
  tree->m_mutex = mutex;
  return true;
}

void StopWorker(CFbIkLinkTree* tree) {
  if (FbIkWorker* worker = tree->m_worker) {
    StopWorkerThread(worker);
    DeleteObject(tree->m_allocator, worker);
    tree->m_worker = nullptr;
  }
  if (FbIkMutex* mutex = tree->m_mutex) {
    plat::CloseHandle(mutex->mutex);
    DeleteObject(mutex->allocator, mutex);
    tree->m_mutex = nullptr;
  }
}

void RequestWorkerSolve(CFbIkLinkTree* tree) {
  assert(tree->m_worker);
  // Resetting after go could erase the done of a quick solve and leave WaitWorkerSolve blocked.
  plat::ResetEvent(tree->m_worker->done);
  plat::SetEvent(tree->m_worker->go);
}

void WaitWorkerSolve(CFbIkLinkTree* tree) {
  assert(tree->m_worker);
  plat::WaitForSingleObject(tree->m_worker->done, plat::INFINITE);
}

}  // namespace orgl
