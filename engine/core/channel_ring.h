#pragma once
// The fixed ring that worker channels pass their commands and jobs through.
// Writers and readers hold the lock only to move one entry; a writer facing a
// full ring, or a reader facing an empty one, leaves the lock, yields the
// processor and tries again.
#include <atomic>

#include "platform/sync.h"
#include "platform/thread.h"

namespace orgl {

template <typename T>
class CChannelRing {
 public:
  // `entries` holds `capacity` records and outlives the ring; the lock is
  // the owner's (embedded or a critical-section object).
  void Init(plat::CRITICAL_SECTION* lock, T* entries, u32 capacity) {
    m_lock = lock;
    m_entries = entries;
    m_capacity = capacity;
    m_head = 0;
    m_count = 0;
  }

  plat::CRITICAL_SECTION* GetLock() const { return m_lock; }

  // With the lock held.
  bool IsFullLocked() const { return m_count == m_capacity; }
  bool TryPushLocked(const T& entry) {
    if (m_count == m_capacity) return false;
    u32 at = m_head + m_count;
    if (at >= m_capacity) at -= m_capacity;
    m_entries[at] = entry;
    ++m_count;
    return true;
  }
  bool TryPopLocked(T* out) {
    if (m_count == 0) return false;
    *out = m_entries[m_head];
    if (++m_head == m_capacity) m_head = 0;
    --m_count;
    return true;
  }

  // Waits (yielding) while the ring is full.
  void Push(const T& entry) {
    for (;;) {
      {
        plat::CriticalSectionLock lock(m_lock);
        if (TryPushLocked(entry)) return;
      }
      plat::YieldThread();
    }
  }

  bool TryPop(T* out) {
    plat::CriticalSectionLock lock(m_lock);
    return TryPopLocked(out);
  }

  // Waits (yielding) while the ring is empty; false, with nothing taken, once
  // `stop` reads non-zero while it is.
  bool Pop(T* out, const std::atomic<u32>& stop) {
    for (;;) {
      if (TryPop(out)) return true;
      if (stop.load(std::memory_order_acquire) != 0) return false;
      plat::YieldThread();
    }
  }

 private:
  plat::CRITICAL_SECTION* m_lock = nullptr;
  u32 m_capacity = 0;
  u32 m_head = 0;
  u32 m_count = 0;
  T* m_entries = nullptr;
};

}  // namespace orgl
