/*
 * Runs batches of queued commands on a worker thread, using two command lists and two payload
 * buffers. One pair is filled through CopyPayload and Post while the thread works through the
 * other, so neither side takes a lock. Flip waits for the idle event, toggles the selector that
 * names the filling pair, and starts the thread on the batch just filled. The thread sets the idle
 * event after each batch, which is what the next Flip, SetRunsOnCaller and Destroy wait for. A
 * list keeps its commands after running, so CopyPayload has to come before the posts of each new
 * batch.
 */
#include "engine/core/deferred_command_worker.h"

#include <cstring>
#include <new>

#include "platform/sync.h"
#include "platform/time.h"

namespace {
constexpr orgl::S_ALLOCATION_INFO kDeferredWorkerInfo = orgl::AllocInfo(orgl::kAllocTagGame);
}  // namespace

bool CDeferredCommandWorker::S_COMMAND_LIST::Init(orgl::IMemoryAllocator* a, u32 nodeCount) {
  allocator = a;
  if (nodeCount) {
    // The product is taken in 64 bits, so a huge node count fails in the allocator and cannot wrap
    // to a small size.
    nodes = static_cast<S_COMMAND_NODE*>(a->Alloc(sizeof(S_COMMAND_NODE) * u64{nodeCount}, &kDeferredWorkerInfo));
    if (!nodes) return false;
  }
  capacity = nodeCount;
  head = tail = freeHead = nullptr;
  // Linking from the last node down leaves nodes[0] at the head, so posts take nodes in memory
  // order. With 0 nodes the free list stays empty and every Post is dropped.
  for (u32 i = capacity; i-- > 0;) {
    nodes[i].next = freeHead;
    freeHead = &nodes[i];
  }
  count = 0;
  return true;
}

// The batch's nodes go back to the free list in one splice, not a walk over
// every node: a battle frame starts three batches on each worker.
void CDeferredCommandWorker::S_COMMAND_LIST::Clear() {
  if (tail) {
    tail->next = freeHead;
    freeHead = head;
  }
  head = tail = nullptr;
  count = 0;
}

void CDeferredCommandWorker::S_COMMAND_LIST::Free() {
  if (nodes) allocator->Free(nodes);
  nodes = head = tail = freeHead = nullptr;
  count = capacity = 0;
}

CDeferredCommandWorker* CDeferredCommandWorker::Create(const S_DEFERRED_WORKER_DESC& d) {
  if (!d.allocator || !orgl::g_pSystem) return nullptr;
  // Rounds up to a multiple of 32: 1 becomes 32, 33 becomes 64.
  const u64 payloadSize = (u64{d.payloadSize} + 31) & ~u64{31};
  // The two payload buffers follow the object in the same block.
  const u64 objectSpan = (sizeof(CDeferredCommandWorker) + 31) & ~u64{31};
  void* block = d.allocator->AllocAligned(objectSpan + 2 * payloadSize, 32, &kDeferredWorkerInfo);
  if (!block) return nullptr;
  auto* worker = new (block) CDeferredCommandWorker();
  worker->m_refCount = 1;
  worker->m_allocator = d.allocator;
  // Idle from the start: the thread waits for its first batch.
  worker->m_idle = plat::CreateEvent(true, true);
  worker->m_thread = worker->m_idle ? orgl::g_pSystem->CreateThread(WorkerBody, worker, d.stackSize, d.priorityIndex,
                                                                     d.passThrough, d.name)
                                    : nullptr;
  if (!worker->m_thread || !worker->m_lists[0].Init(d.allocator, d.nodeCount) ||
      !worker->m_lists[1].Init(d.allocator, d.nodeCount)) {
    orgl::ReleaseOwnedResource(worker);  // Destroy releases what was made
    return nullptr;
  }
  worker->m_payloads[0] = static_cast<u8*>(block) + objectSpan;
  worker->m_payloads[1] = worker->m_payloads[0] + payloadSize;
  worker->m_payloadSize = static_cast<u32>(payloadSize);
  return worker;
}

bool CDeferredCommandWorker::CopyPayload(const void* data, u32 size) {
  // Emptied before the size check, so a refused copy still discards the posts made so far.
  m_lists[Filling()].Clear();
  if (size > m_payloadSize) return false;
  if (size) std::memcpy(m_payloads[Filling()], data, size);
  return true;
}

void CDeferredCommandWorker::Post(DeferredCommandFn function, u64 unused, void* argument, const void* payload) {
  S_COMMAND_LIST& list = m_lists[Filling()];
  S_COMMAND_NODE* node = list.freeHead;
  if (!node) return;  // the callers keep a batch within the node count
  list.freeHead = node->next;
  node->unused = unused;
  node->function = function;
  node->argument = argument;
  if (payload) std::memcpy(node->payload, payload, sizeof node->payload);
  else std::memset(node->payload, 0, sizeof node->payload);
  // Appending at the tail keeps posting order, and the null link ends RunBatch's walk; until now
  // it pointed into the free list.
  node->next = nullptr;
  node->prev = list.tail;
  if (list.tail) list.tail->next = node;
  else list.head = node;
  list.tail = node;
  ++list.count;
}

void CDeferredCommandWorker::Flip() {
  WaitIdle();
  // With the selector at 0, list 0 was being filled: it becomes 1, new posts go to list 1, and
  // `batch` is 0.
  m_selector ^= 1;
  const u32 batch = Filling() ^ 1;
  if (m_lists[batch].count == 0) return;
  if (m_onCaller) {
    RunBatch(batch);
    return;
  }
  // Reset before the start: the other way round, a quick worker could set the event first and the
  // reset would then leave it unset with no batch running.
  plat::ResetEvent(m_idle);
  m_thread->Start();
}

void CDeferredCommandWorker::SetRunsOnCaller(bool onCaller) {
  WaitIdle();
  m_onCaller = onCaller;
}

void CDeferredCommandWorker::RunBatch(u32 list) {
  for (S_COMMAND_NODE* n = m_lists[list].head; n; n = n->next) n->function(m_payloads[list], n->argument, n->payload);
}

void CDeferredCommandWorker::WaitIdle() {
  // The event is manual reset, so a wait does not use it up. A command running on the worker must
  // not call this, since the event is set only after its batch ends.
  if (m_idle) plat::WaitForSingleObject(m_idle, plat::INFINITE);
}

bool CDeferredCommandWorker::IsBusy() const {
  return m_idle && plat::WaitForSingleObject(m_idle, 0) != plat::WAIT_OBJECT_0;
}

u32 CDeferredCommandWorker::WorkerBody(orgl::CDX11SimpleThread* thread, void* self) {
  auto* w = static_cast<CDeferredCommandWorker*>(self);
  // Each wake of the start event carries one batch.
  while (!w->m_stop.load()) {
    w->RunBatch(w->Filling() ^ 1);
    plat::SetEvent(w->m_idle);
    plat::WaitForSingleObject(thread->GetStartEvent(), plat::INFINITE);
  }
  return 0;
}

void CDeferredCommandWorker::Destroy() {
  if (m_thread) {
    WaitIdle();
    m_lists[Filling() ^ 1].Clear();
    // The flag is raised before the wake, so the thread finds it at the loop test and leaves, even
    // if it never ran a batch. Commands posted but not flipped are dropped.
    m_stop.store(1);
    m_thread->Start();
    m_thread->Join();
    orgl::ReleaseResourceRef(m_thread);
    m_thread = nullptr;
  }
  m_lists[0].Free();
  m_lists[1].Free();
  if (m_idle) plat::CloseHandle(m_idle);
  // Read out first, as the destructor ends the member's life. The payload buffers share the
  // object's block and go with it.
  orgl::IMemoryAllocator* allocator = m_allocator;
  this->~CDeferredCommandWorker();
  allocator->Free(this);
}
