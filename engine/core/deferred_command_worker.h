#pragma once
// A worker thread with a double-buffered command list: the main thread fills
// one list and payload buffer while the worker runs the other batch; Flip is
// the only hand-over. The per-character updates of a battle run on three.
#include <atomic>

#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/system.h"
#include "platform/sync.h"

// function(payload buffer of the batch, argument, the command's 32-byte inline payload)
using DeferredCommandFn = void (*)(void* payload, void* argument, void* inlinePayload);

struct S_DEFERRED_WORKER_DESC {
  orgl::IMemoryAllocator* allocator;
  u32 payloadSize;    // rounded up to 32
  u32 nodeCount;      // commands a batch can hold
  u32 priorityIndex;  // 0-6
  u64 passThrough;
  u32 stackSize;
  const char* name;   // may be null
};

class CDeferredCommandWorker : public orgl::CResource {
 public:
  // Null when memory or the thread cannot be had (no system object, or a
  // priority index above 6).
  [[nodiscard]] static CDeferredCommandWorker* Create(const S_DEFERRED_WORKER_DESC& desc);

  // Starts a new batch: the filled list is emptied and the data copied into
  // the payload buffer being filled. Data longer than the buffer is refused
  // (false) and nothing is copied.
  bool CopyPayload(const void* data, u32 size);
  // Appends a command to the batch being filled; with no free node it is
  // dropped. `payload` (32 bytes) may be null.
  void Post(DeferredCommandFn function, u64 unused, void* argument, const void* payload);
  // Waits for the running batch, swaps the buffers and wakes the worker when
  // the new batch holds commands; on the caller, runs the batch here instead.
  void Flip();
  // While set, Flip runs each batch on the calling thread before it returns
  // and the worker sleeps: the same commands in the same order, for when
  // the hand-off costs more than the worker gives back. Changed between
  // batches (it waits for a running one).
  void SetRunsOnCaller(bool onCaller);
  bool RunsOnCaller() const { return m_onCaller; }
  // Returns once the running batch has finished.
  void WaitIdle();
  bool IsBusy() const;
  u32 GetPayloadSize() const { return m_payloadSize; }
  // Set while no batch runs (tests wait for a thread to block on it).
  plat::HANDLE GetIdleEvent() const { return m_idle; }

  // Waits for a running batch, stops and joins the thread, frees everything.
  void Destroy() override;

 private:
  struct S_COMMAND_NODE {
    u64 unused;
    DeferredCommandFn function;
    void* argument;
    alignas(16) u8 payload[32];
    S_COMMAND_NODE* next;
    S_COMMAND_NODE* prev;
  };
  struct S_COMMAND_LIST {
    orgl::IMemoryAllocator* allocator = nullptr;
    S_COMMAND_NODE* nodes = nullptr;
    S_COMMAND_NODE* head = nullptr;
    S_COMMAND_NODE* tail = nullptr;
    S_COMMAND_NODE* freeHead = nullptr;
    u32 count = 0;
    u32 capacity = 0;

    [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, u32 nodeCount);
    void Clear();
    void Free();
  };

  CDeferredCommandWorker() = default;
  static u32 WorkerBody(orgl::CDX11SimpleThread* thread, void* self);
  void RunBatch(u32 list);
  u32 Filling() const { return m_selector & 1; }

  plat::HANDLE m_idle = nullptr;  // manual reset: set while no batch runs
  std::atomic<u32> m_stop{0};
  orgl::IMemoryAllocator* m_allocator = nullptr;
  S_COMMAND_LIST m_lists[2];
  u32 m_selector = 0;  // low bit: the list and payload buffer being filled
  u8* m_payloads[2] = {nullptr, nullptr};
  u32 m_payloadSize = 0;
  bool m_onCaller = false;
  orgl::CDX11SimpleThread* m_thread = nullptr;
};
