/*
 * Runs a game entry function on an engine thread and gives it a stop event to poll. Start builds
 * the event first and the thread second, and ThreadEntry carries the call from the engine's
 * signature to the game's. Stop works in the opposite order: it signals, lets the thread run out,
 * and only then frees the event. It tolerates null members, so it also clears up after a Start
 * that failed halfway. The allocator passed to Stop or Destroy must be the one used for creation.
 */
#include "engine/core/thread.h"

namespace {
constexpr orgl::S_ALLOCATION_INFO kGameInfo = orgl::AllocInfo(orgl::kAllocTagGame);
}

SEventObject* CreateEventObject(orgl::IMemoryAllocator* allocator, bool autoReset) {
  auto* holder = static_cast<SEventObject*>(allocator->Alloc(sizeof(SEventObject), &kGameInfo));
  if (!holder) return nullptr;
  if (!InitEventObject(holder, allocator, autoReset)) {
    allocator->Free(holder);
    return nullptr;
  }
  return holder;
}

// On false nothing stays allocated and cell is null, so the caller has only the holder itself to
// free.
bool InitEventObject(SEventObject* holder, orgl::IMemoryAllocator* allocator, bool autoReset) {
  holder->cell = static_cast<plat::HANDLE*>(allocator->AllocAligned(sizeof(plat::HANDLE), 16, &kGameInfo));
  if (!holder->cell) return false;
  *holder->cell = plat::CreateEvent(!autoReset, false);
  if (!*holder->cell) {  // a missing event is a failure, not a holder of nothing
    allocator->Free(holder->cell);
    holder->cell = nullptr;
    return false;
  }
  return true;
}

void DestroyEventObject(orgl::IMemoryAllocator* allocator, SEventObject* holder) {
  if (!holder) return;
  if (holder->cell) {
    // The handle is stored in the cell, so it is closed before the cell's memory goes.
    plat::CloseHandle(*holder->cell);
    allocator->Free(holder->cell);
  }
  allocator->Free(holder);
}

CThread* CThread::Create(orgl::IMemoryAllocator* allocator, void* argument, Entry entry, u32 priorityIndex,
                         bool startNow, u64 stackSize, u64 reserved, const char* name) {
  auto* thread = orgl::NewObject<CThread>(allocator, orgl::kAllocTagGame);
  if (!thread) return nullptr;
  if (!Start(thread, allocator, argument, entry, priorityIndex, startNow, stackSize, reserved, name)) {
    Stop(thread, allocator);
    orgl::DeleteObject(allocator, thread);
    return nullptr;
  }
  return thread;
}

// On false, whatever was already acquired stays in the members; the caller is expected to run
// Stop, as Create does.
bool CThread::Start(CThread* thread, orgl::IMemoryAllocator* allocator, void* argument, Entry entry,
                    u32 priorityIndex, bool startNow, u64 stackSize, u64 reserved, const char* name) {
  thread->m_stopEvent = CreateEventObject(allocator, false);
  if (!thread->m_stopEvent) return false;
  // Entry and argument are set before the engine thread exists, because ThreadEntry reads them on
  // that thread.
  thread->m_entry = entry;
  thread->m_argument = argument;
  thread->m_thread = orgl::g_pSystem->CreateThread(ThreadEntry, thread, stackSize, priorityIndex, reserved,
                                                   name ? name : "CThread");
  if (!thread->m_thread) return false;
  if (startNow) thread->m_thread->Start();
  return true;
}

void CThread::Stop(CThread* thread, orgl::IMemoryAllocator* allocator) {
  // Signalled before the start below, so a thread that never ran finds the stop on its first poll.
  if (thread->m_stopEvent) plat::SetEvent(thread->m_stopEvent->Get());
  if (thread->m_thread) {
    // A thread still parked on its start event would never end, and Join would wait for it
    // forever.
    thread->m_thread->Start();
    thread->m_thread->Join();
    orgl::ReleaseResourceRef(thread->m_thread);
    thread->m_thread = nullptr;
  }
  // The entry polls this event until it returns, so it can be destroyed only after the join.
  DestroyEventObject(allocator, thread->m_stopEvent);
  thread->m_stopEvent = nullptr;
}

void CThread::Destroy(orgl::IMemoryAllocator* allocator, CThread* thread) {
  if (!thread) return;
  Stop(thread, allocator);
  orgl::DeleteObject(allocator, thread);
}

void CThread::Resume() {
  if (m_thread) m_thread->Start();
}

bool CThread::IsStopRequested() const {
  // A timeout of 0 makes this a poll. The event is manual-reset, so asking does not use up the
  // signal and later calls still see it.
  return m_stopEvent && plat::WaitForSingleObject(m_stopEvent->Get(), 0) == plat::WAIT_OBJECT_0;
}

u32 CThread::ThreadEntry(orgl::CDX11SimpleThread*, void* self) {
  auto* thread = static_cast<CThread*>(self);
  // The entry's result is dropped; the engine thread ends with 0 whatever it returned.
  thread->m_entry(thread, thread->m_argument);
  return 0;
}
