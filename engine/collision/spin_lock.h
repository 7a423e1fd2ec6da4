#pragma once
// The collision library's small-object lock: compare-exchange 0 → 1 with a
// pause between attempts, released by storing 0.
#include <atomic>

#include "platform/types.h"

namespace orgl {

class CSpinLock {
 public:
  void Lock() {
    u32 expected = 0;
    while (!m_word.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      expected = 0;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }
  void Unlock() { m_word.store(0, std::memory_order_release); }
  // For assertions about call order: someone holds the lock right now.
  bool IsHeld() const { return m_word.load(std::memory_order_relaxed) != 0; }

 private:
  std::atomic<u32> m_word{0};
};

class CSpinLockGuard {
 public:
  explicit CSpinLockGuard(CSpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CSpinLockGuard() { m_lock.Unlock(); }
  CSpinLockGuard(const CSpinLockGuard&) = delete;
  CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;

 private:
  CSpinLock& m_lock;
};

}  // namespace orgl
