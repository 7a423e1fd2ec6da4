#pragma once
// A latched, coalescing broadcast signal: a Signal with nobody waiting stays
// set for the next Wait, several Signals before a Wait count once, and every
// thread waiting at the time of a Signal wakes.
//
// Callers hold the outer lock around the data the signal announces and around
// every Signal and Wait; Wait drops it while it sleeps and takes it back.
#include "platform/sync.h"

class CBroadcastEvent {
 public:
  // The event starts set or reset; with keepSignalled a waking waiter leaves
  // the event set (its owner resets it explicitly).
  [[nodiscard]] bool Init(bool initiallySet, bool keepSignalled);
  void Destroy();

  void Lock() { plat::EnterCriticalSection(&m_outer); }
  void Unlock() { plat::LeaveCriticalSection(&m_outer); }

  // Outer lock held.
  void Signal();
  // Outer lock held; timeout in ms (plat::INFINITE waits for ever). True when
  // the event was seen set.
  bool Wait(u32 timeoutMs);
  // Outer lock held: clears a set event that nobody is waiting for.
  void Reset();
  // Outer lock held: the event's state without waiting.
  [[nodiscard]] bool IsSet() const;

  plat::HANDLE GetEvent() const { return m_event; }

 private:
  plat::CRITICAL_SECTION m_outer{};
  plat::CRITICAL_SECTION m_inner{};
  plat::HANDLE m_gate = nullptr;
  plat::HANDLE m_event = nullptr;
  u32 m_keepSignalled = 0;
  u32 m_releasePending = 0;
  u32 m_waiterCount = 0;
  bool m_initialised = false;
};

// Holds a signal's outer lock for a scope.
class CBroadcastEventLock {
 public:
  explicit CBroadcastEventLock(CBroadcastEvent& event) : m_event(event) { m_event.Lock(); }
  ~CBroadcastEventLock() { m_event.Unlock(); }
  CBroadcastEventLock(const CBroadcastEventLock&) = delete;
  CBroadcastEventLock& operator=(const CBroadcastEventLock&) = delete;

 private:
  CBroadcastEvent& m_event;
};
