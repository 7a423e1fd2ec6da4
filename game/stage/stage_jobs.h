#pragma once
// The stage's job pool: a fixed set of reusable job records (two of each of
// four kinds, each with its own input block, work block and done signal) and
// a dispatcher thread that hands queued jobs to two workers.
//
// A record's life: free -> taken (AcquireJob) -> filled -> posted (done
// reset, queued) -> run on a worker (done set, listener told) -> given back
// (ReleaseJob). The done signal stays set while the record is free.
#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "game/stage/broadcast_event.h"

struct StageJobRecord;
class CStageThreadPool;

// Told on the worker thread, with the record's done-signal lock held, once a
// job has finished and set its done signal. Must only signal.
class IStageJobListener {
 public:
  virtual ~IStageJobListener() = default;
  virtual void OnJobDone(StageJobRecord* record) = 0;
};

// body(input block, work block); the work block keeps nothing between jobs.
using StageJobBody = void (*)(void* input, void* work);

constexpr u32 kStageJobKindCount = 4;
constexpr u32 kStageJobRecordsPerKind = 2;
constexpr u32 kStageJobRecordSlots = 8;  // per kind; entries beyond 2 stay null
constexpr u32 kStageJobQueueSize = 8;

// What a kind's records are made with.
struct StageJobKind {
  u64 inputSize;
  u64 workSize;
  StageJobBody body;
};

struct StageJobRecord {
  orgl::IMemoryAllocator* allocator;
  void* input;
  void* work;
  CBroadcastEvent done;  // created set, keep signalled
  IStageJobListener* listener;
  StageJobBody body;
  CStageThreadPool* pool;
};

// Queues the record on its pool with the listener to tell when it is done.
// Always true: the queue has room for all eight records.
bool PostJob(StageJobRecord* record, IStageJobListener* listener);
// Without wait: whether the done signal is set now. With wait: waits for it.
bool IsJobDone(StageJobRecord* record, bool wait);
// Runs the body, then sets the done signal and tells the listener.
void RunJob(StageJobRecord* record);

class CStageThreadPool {
 public:
  using Runner = void (*)(StageJobRecord* record);
  struct QueueEntry {
    StageJobRecord* record;
    Runner runner;
  };
  struct WorkerSlot {
    CStageThreadPool* pool;
    QueueEntry* current;  // written under the queue lock
  };

  // Null on any failure (what exists is shut down).
  [[nodiscard]] static CStageThreadPool* Create(orgl::IMemoryAllocator* allocator, orgl::CDX11System* system);
  // Stops the dispatcher and both workers and frees the pool. No job may be
  // queued or running.
  void Shutdown();

  // Queues {record, runner}; false (and counted) when eight are queued.
  bool Post(StageJobRecord* record, Runner runner);

  // Posts refused because eight jobs were queued; stays 0 by construction.
  u32 GetDroppedPosts() const { return m_droppedPosts; }
  orgl::CDX11SimpleThread* GetDispatcher() const { return m_dispatcher; }
  orgl::CDX11SimpleThread* GetWorker(u32 index) const { return m_workers[index]; }

 private:
  static u32 DispatcherMain(orgl::CDX11SimpleThread* thread, void* argument);
  static u32 WorkerMain(orgl::CDX11SimpleThread* thread, void* argument);
  void HandOutLocked();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_state = 0;  // kStopping once shut-down began
  orgl::CDX11SimpleThread* m_dispatcher = nullptr;
  orgl::CDX11CriticalSection* m_queueLock = nullptr;
  u32 m_head = 0;
  u32 m_count = 0;
  orgl::CDX11SimpleThread* m_workers[2] = {};
  WorkerSlot m_slots[2] = {};
  QueueEntry m_queue[kStageJobQueueSize] = {};
  u32 m_droppedPosts = 0;
};

class CStageJobManager {
 public:
  // The kinds' block sizes and bodies; null on any failure (what was made is
  // destroyed). Without a pool the manager starts its own; a given pool
  // (one manager at a time) runs the jobs and outlives the manager.
  [[nodiscard]] static CStageJobManager* Create(orgl::IMemoryAllocator* allocator, orgl::CDX11System* system,
                                                const StageJobKind (&kinds)[kStageJobKindCount],
                                                CStageThreadPool* pool = nullptr);
  // No job may be queued or running. A lent pool is left running.
  void Destroy();

  // Under the kind's lock: the highest free record of the kind (record 1
  // before record 0), or null when both are taken. The result is the place
  // in the record table that holds the record.
  [[nodiscard]] StageJobRecord** AcquireJob(u32 kind);
  void ReleaseJob(StageJobRecord** slot);

  CStageThreadPool* GetPool() const { return m_pool; }
  u8 GetFreeMask(u32 kind) const { return m_freeMask[kind]; }

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8 m_freeMask[kStageJobKindCount] = {};
  StageJobRecord* m_records[kStageJobKindCount][kStageJobRecordSlots] = {};
  orgl::CDX11CriticalSection* m_kindLocks[kStageJobKindCount] = {};
  CStageThreadPool* m_pool = nullptr;
  bool m_ownsPool = false;
};

// The list a job fills: its items, its live count and its capacity. Jobs
// count every item they accept, also those past the capacity; the count is
// clamped when the job is found done.
struct StageJobOutput {
  void* items;
  u32* count;
  u32 capacity;
};

// A job held by one of the builder's steps: {manager, record slot, output
// list (none for step 4)}; no slot counts as finished.
struct StageJobHolder {
  CStageJobManager* manager;
  StageJobRecord** slot;
  StageJobOutput output;
};
