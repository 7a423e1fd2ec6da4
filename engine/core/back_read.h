#pragma once
// CBackReadMgr: game jobs (typically archive loads and their set-up) run one
// at a time on the "CBackReadMgr" thread, picked by priority (smaller first)
// from eight slots. The main thread's Update, once a frame, starts the next
// job, collects a finished one and calls each slot's callback with the slot,
// which sees state 1 while queued, 2 while running (frames counting up) and 3
// once done; a done slot stays until its callback (ReleaseWhenDone) or
// CancelJob frees it. Slot operations may come from any thread.
#include <atomic>

#include "engine/core/memory.h"
#include "platform/sync.h"

class CThread;

struct BackReadJob;
using BackReadJobFunc = void (*)(u64 argument);  // on the worker thread
using BackReadCallback = void (*)(BackReadJob* slot);  // on the thread calling Update

enum E_BACK_READ_STATE : u32 {
  eBACK_READ_FREE = 0,
  eBACK_READ_QUEUED = 1,
  eBACK_READ_RUNNING = 2,
  eBACK_READ_DONE = 3,
  eBACK_READ_CANCELLED = 4,  // only passed to callbacks by CancelAll, which then frees the slot
};

constexpr u32 kBackReadSlotCount = 8;
constexpr u32 kBackReadFreePriority = 256;

struct BackReadJob {
  u32 state;
  BackReadJobFunc job;
  BackReadCallback callback;
  u32 priority;
  u32 frames;  // 1/60-second ticks while queued or running; 0 when it starts
  u64 argument;
};

class CBackReadMgr {
 public:
  CBackReadMgr() = default;
  CBackReadMgr(const CBackReadMgr&) = delete;
  CBackReadMgr& operator=(const CBackReadMgr&) = delete;

  // Creates the one manager (g_pBackReadMgr) and starts its thread; null on failure.
  [[nodiscard]] static CBackReadMgr* Create(orgl::IMemoryAllocator* allocator);
  // Stops the thread (after the running job), frees the manager.
  static void Destroy();

  // Queues a job; false when a slot already holds this job function or all
  // eight slots are in use. Clears the cancel and paused flags.
  bool AddJob(BackReadJobFunc job, BackReadCallback callback, u32 priority, u64 argument);
  // Frees the slot of a job that is not running.
  void CancelJob(BackReadJobFunc job);
  // A ready-made callback: frees the slot once its job is done.
  static void ReleaseWhenDone(BackReadJob* slot);
  u32 GetJobState(BackReadJobFunc job);  // 0 when no slot holds it
  bool IsQueued(BackReadJobFunc job);
  bool HasJobs();
  // A job has been handed to the thread and not yet collected.
  bool IsBusy();

  // The per-frame step (with wait: first waits for the running job); returns
  // whether a job is running.
  u32 Update(bool wait);
  // Runs every queued job to completion.
  bool Flush();
  // Stops starting jobs, waits for the running one, then reports every slot
  // cancelled to its callback and frees it.
  void CancelAll();
  // Long jobs poll this and stop early.
  bool IsCancelRequested() const { return m_cancel.load() != 0; }
  // 1 at 60 frames a second, 2 at 30: what each frame adds to the counters.
  void SetFrameMode(u32 frameMode) { m_frameStep.store(frameMode); }

 private:
  bool Initialize(orgl::IMemoryAllocator* allocator);
  void Terminate();
  static u32 ThreadMain(CThread* thread, void* self);

  void Collect(bool wait);
  bool StartNextLocked();
  void CallCallbacksLocked();
  void SortLocked();
  BackReadJob* FindLocked(BackReadJobFunc job);
  static void FreeSlot(BackReadJob& slot);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  CThread* m_thread = nullptr;
  plat::HANDLE m_done = nullptr;   // manual-reset: the thread waits for work
  plat::HANDLE m_start = nullptr;  // auto-reset: run the handed job
  plat::CRITICAL_SECTION m_lock;   // the slots and flags below
  bool m_lockReady = false;
  BackReadJob* m_running = nullptr;
  BackReadJobFunc m_runJob = nullptr;  // what the thread runs, set before m_start
  u64 m_runArgument = 0;
  std::atomic<u32> m_cancel{0};
  bool m_busy = false;
  bool m_paused = false;
  bool m_sortNeeded = false;
  std::atomic<u32> m_frameStep{1};
  BackReadJob m_slots[kBackReadSlotCount] = {};
};

extern CBackReadMgr* g_pBackReadMgr;
