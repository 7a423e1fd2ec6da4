/*
 * Starts and stops a channel's thread together with the event that wakes it, which is created
 * before the thread and closed after the join.
 */
#include "engine/core/channel_worker.h"

namespace orgl {

bool CChannelWorker::Start(SimpleThreadEntry entry, void* argument, u64 stackSize, u32 priorityIndex,
                           u32 processorWord) {
  if (!g_pSystem) return false;
  m_wake = plat::CreateEvent(false, false);
  if (!m_wake) return false;
  m_thread = g_pSystem->CreateThread(entry, argument, stackSize, priorityIndex, processorWord, nullptr);
  if (!m_thread) {
    plat::CloseHandle(m_wake);
    m_wake = nullptr;
    return false;
  }
  m_thread->Start();
  return true;
}

void CChannelWorker::Stop() {
  if (!m_thread) return;
  m_stop.store(1, std::memory_order_release);
  // The flag goes up before the wake, so a worker asleep on the event finds it set.
  Wake();
  m_thread->Join();
  ReleaseResourceRef(m_thread);
  m_thread = nullptr;
  plat::CloseHandle(m_wake);
  m_wake = nullptr;
}

}  // namespace orgl
