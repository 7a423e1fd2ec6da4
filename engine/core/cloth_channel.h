#pragma once
// The cloth worker channel: cloth simulation jobs, posted by the model-object
// worker, run on a small pool of workers; each job lowers its poster's
// completion counter when done.
#include <atomic>

#include "engine/core/channel_ring.h"
#include "engine/core/channel_worker.h"
#include "engine/core/model_object_ops.h"
#include "engine/core/system.h"

namespace orgl {

// Objects of the cloth subsystem; the channel only passes them back to it.
class CClothObjectSet;
class CClothContext;

// The cloth simulation as the channel's workers call it.
class IClothSimulation {
 public:
  // A worker's context with `workSize` bytes of work space; null on failure.
  virtual CClothContext* ClothContextInit(IMemoryAllocator* allocator, u32 workSize) = 0;
  virtual void ClothContextTerm(CClothContext* context) = 0;
  // Makes the cloth work in the context's data, or in its own with null.
  virtual void ClothBindContext(CClothObjectSet* cloth, CClothContext* context) = 0;
  virtual void ClothSimulate(CClothObjectSet* cloth, u16 value, f32 step) = 0;
  // The cloth's shared data gains a user / loses one (freed when none is left).
  virtual void ClothAcquireSharedData(CClothObjectSet* cloth) = 0;
  virtual void ClothReleaseSharedData(CClothObjectSet* cloth) = 0;
  // Flags every cloth of a set for re-initialisation.
  virtual void RequestResetAll(CClothObjectSet* set) = 0;

 protected:
  ~IClothSimulation() = default;
};

struct S_CLOTH_JOB {
  CClothObjectSet* cloth;
  f32 step;
  std::atomic<u32>* completion;          // lowered when the job is done
  const S_MODEL_COMMAND_BLOCK* block;    // of the posting model; its data index goes to the simulation
  u64 modelUpdateWord;                   // 0: no model update; else the bone-matrix destination
};

struct S_CLOTH_CHANNEL_DESC {
  u32 priorityIndex;
  u32 workerCount;
  u32 firstProcessorWord;
  const u32* processorWords;  // one per worker, or null: the first word plus the worker's number
  u32 workSize;               // of each worker's cloth context
  IClothSimulation* simulation;
  IModelObjectOperations* modelOperations;  // for jobs with a model update; may be null
};

class CClothChannel : public CResource {
 public:
  // The ring holds max(capacityA, capacityB) jobs. Workers are made until
  // the first failure; null when not even one could be, or the ring would be
  // empty. The system allocator when none is given.
  [[nodiscard]] static CClothChannel* Create(IMemoryAllocator* allocator, u32 capacityA, u32 capacityB,
                               const S_CLOTH_CHANNEL_DESC& desc);

  // Raises the counter, queues the job (waiting while the ring is full) and
  // wakes the first idle worker, if any; inside a run of posts, at every few
  // jobs only.
  void PostJob(CClothObjectSet* cloth, f32 step, std::atomic<u32>* completion, const S_MODEL_COMMAND_BLOCK* block,
               u64 modelUpdateWord);
  // A run of posts from one thread (a model channel's half): a worker that
  // drains the ring faster than jobs come would sleep and be woken again for
  // each job, a switch in and out of both threads each time. The run ends
  // with a wake for the jobs still unwoken for.
  void BeginPosts() { m_inPostRun = true; }
  void EndPosts();

  u32 GetWorkerCount() const { return m_workerCount; }
  u32 GetBusyWorkers() const { return m_busyWorkers.load(std::memory_order_acquire); }
  IClothSimulation* GetSimulation() const { return m_simulation; }

  void Destroy() override;

 private:
  struct S_WORKER_SLOT {
    CClothChannel* channel;
    CChannelWorker thread;
    u32 idle;  // under the slot lock; 1 while the worker sleeps
    CClothContext* context;
    CDX11CriticalSection* lock;
  };

  CClothChannel(IMemoryAllocator* allocator, const S_CLOTH_CHANNEL_DESC& desc);
  static u32 WorkerMain(CDX11SimpleThread* thread, void* slot);
  bool StartWorker(S_WORKER_SLOT* slot, u32 index, const S_CLOTH_CHANNEL_DESC& desc);
  void RunJob(S_WORKER_SLOT* slot, const S_CLOTH_JOB& job);
  void WakeIdleWorker();

  IMemoryAllocator* m_allocator;
  IClothSimulation* m_simulation;
  IModelObjectOperations* m_modelOperations;
  CDX11CriticalSection* m_ringLock = nullptr;
  CChannelRing<S_CLOTH_JOB> m_ring;
  u32 m_workerCount = 0;
  std::atomic<u32> m_busyWorkers{0};
  S_WORKER_SLOT* m_slots = nullptr;
  // The poster's own: fewer unwoken jobs than half the ring, so a full ring
  // always has a worker awake to drain it.
  u32 m_jobsPerWake = 1;
  u32 m_unwokenJobs = 0;
  bool m_inPostRun = false;
};

}  // namespace orgl
