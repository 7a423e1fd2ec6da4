#pragma once
// A worker channel's thread with its wake event (auto-reset) and stop flag.
#include <atomic>

#include "engine/core/system.h"

namespace orgl {

class CChannelWorker {
 public:
  // Creates the wake event and the thread (unnamed) and lets it run
  // entry(thread, argument). False, with nothing held, on failure.
  [[nodiscard]] bool Start(SimpleThreadEntry entry, void* argument, u64 stackSize, u32 priorityIndex, u32 processorWord);
  // Sets the stop flag, wakes the thread, joins and releases it and closes
  // the event; nothing when never started.
  void Stop();

  void Wake() { plat::SetEvent(m_wake); }
  // Drops a wake that is no longer wanted.
  void ClearWake() { plat::ResetEvent(m_wake); }
  void WaitForWake() { plat::WaitForSingleObject(m_wake, plat::INFINITE); }
  bool IsStopping() const { return m_stop.load(std::memory_order_acquire) != 0; }
  const std::atomic<u32>& StopFlag() const { return m_stop; }
  CDX11SimpleThread* GetThread() const { return m_thread; }
  // Tests: the worker is parked while it is counted on this event.
  plat::HANDLE GetWakeEvent() const { return m_wake; }

 private:
  CDX11SimpleThread* m_thread = nullptr;
  plat::HANDLE m_wake = nullptr;
  std::atomic<u32> m_stop{0};
};

}  // namespace orgl
