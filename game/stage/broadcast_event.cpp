/*
 * Wakes all waiting threads with one event and makes sure each has left before the next signal or
 * waiter gets in. Signal takes the gate and, if anyone waits, leaves it taken; the last waiter to
 * leave Wait resets the event and reopens it. The inner lock guards the count and the pending
 * flag.
 */
#include "game/stage/broadcast_event.h"

#include <cassert>

bool CBroadcastEvent::Init(bool initiallySet, bool keepSignalled) {
  assert(!m_initialised);
  // A semaphore, since the thread that frees the gate may not be the one that took it.
  m_gate = plat::CreateSemaphore(1, 1);
  m_event = plat::CreateEvent(true, initiallySet);
  if (!m_gate || !m_event) {
    if (m_gate) plat::CloseHandle(m_gate);
    if (m_event) plat::CloseHandle(m_event);
    m_gate = m_event = nullptr;
    return false;
  }
  plat::InitializeCriticalSection(&m_outer);
  plat::InitializeCriticalSection(&m_inner);
  m_keepSignalled = keepSignalled ? 1 : 0;
  m_releasePending = 0;
  m_waiterCount = 0;
  m_initialised = true;
  return true;
}

void CBroadcastEvent::Destroy() {
  if (!m_initialised) return;
  assert(m_waiterCount == 0);
  plat::DeleteCriticalSection(&m_inner);
  plat::DeleteCriticalSection(&m_outer);
  plat::CloseHandle(m_gate);
  plat::CloseHandle(m_event);
  m_gate = m_event = nullptr;
  m_initialised = false;
}

void CBroadcastEvent::Signal() {
  // The gate keeps new waiters out until every waiter of this signal has left.
  plat::WaitForSingleObject(m_gate, plat::INFINITE);
  plat::CriticalSectionLock inner(&m_inner);
  plat::SetEvent(m_event);
  if (m_waiterCount != 0) {
    m_releasePending = 1;
  } else {
    plat::ReleaseSemaphore(m_gate, 1, nullptr);
  }
}

bool CBroadcastEvent::Wait(u32 timeoutMs) {
  plat::WaitForSingleObject(m_gate, plat::INFINITE);
  {
    plat::CriticalSectionLock inner(&m_inner);
    ++m_waiterCount;
  }
  plat::ReleaseSemaphore(m_gate, 1, nullptr);
  // By now this thread is counted, so a Signal from here on waits for it.
  Unlock();
  const bool signalled = plat::WaitForSingleObject(m_event, timeoutMs) == plat::WAIT_OBJECT_0;
  {
    plat::CriticalSectionLock inner(&m_inner);
    assert(m_waiterCount > 0);
    --m_waiterCount;
    if (!m_releasePending) {
      if (!m_keepSignalled) plat::ResetEvent(m_event);
    } else if (m_waiterCount == 0) {
      // Only the last one resets: an earlier reset could leave others asleep.
      if (!m_keepSignalled) plat::ResetEvent(m_event);
      m_releasePending = 0;
      plat::ReleaseSemaphore(m_gate, 1, nullptr);
    }
  }
  // Taken after the inner lock is dropped, because Signal takes them in the order outer, inner.
  Lock();
  return signalled;
}

void CBroadcastEvent::Reset() {
  plat::CriticalSectionLock inner(&m_inner);
  plat::ResetEvent(m_event);
}

bool CBroadcastEvent::IsSet() const {
  return plat::WaitForSingleObject(m_event, 0) == plat::WAIT_OBJECT_0;
}
