// Queries and fences: an ended query (a signalled fence value) is done only
// once a flush point has handed it to the GPU and the GPU is not held; time
// stamps grow with completion order.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/gpu/context.h"
#include "platform/gpu/detail/core.h"
#include "platform/gpu/vulkan_executor.h"
#include "platform/detail/kernel_object.h"
#include "platform/sync.h"
#include "platform/time.h"

namespace plat::gpu {

Query::Query(std::shared_ptr<DeviceCore> core, const QueryDesc& desc)
    : DeviceChild(ObjectKind::Query, std::move(core)), desc_(desc) {}

Query::~Query() { core_->Forget(this); }

UINT Query::GetDataSize() const {
  switch (desc_.Query) {
    case QueryType::Event: return sizeof(BOOL);
    case QueryType::Timestamp: return sizeof(u64);
    case QueryType::TimestampDisjoint: return sizeof(QueryDataTimestampDisjoint);
    default: return 0;
  }
}

void DeviceCore::Forget(Query* q) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // The executor writes an ended time stamp's ticks into the query when its batch has run.
  if (q->pending_ && q->gpuTime_ && executor) executor->Flush(*this);
  pending.erase(std::remove(pending.begin(), pending.end(), q), pending.end());
  submitted.erase(std::remove(submitted.begin(), submitted.end(), q), submitted.end());
}

void DeviceCore::FlushPoint() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // The batched work reaches the GPU and finishes before the queries after it.
  if (executor) executor->Flush(*this);
  for (Query* q : pending) {
    assert(q->pending_ && !q->submitted_);  // a query is in one list at a time
    q->pending_ = false;
    q->submitted_ = true;
    submitted.push_back(q);
  }
  pending.clear();
  submittedSignals.insert(submittedSignals.end(), pendingSignals.begin(), pendingSignals.end());
  pendingSignals.clear();
  if (!gpuHeld) CompleteSubmitted();
}

void DeviceCore::CompleteSubmitted() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  for (Query* q : submitted) {
    assert(q->submitted_ && !q->pending_);
    i64 now = 0;
    QueryPerformanceCounter(&now);
    lastTimestamp = std::max<u64>(q->gpuTime_ ? q->gpuTimestamp_ : static_cast<u64>(now), lastTimestamp + 1);
    q->timestamp_ = lastTimestamp;
    q->submitted_ = false;
    q->done_ = true;
  }
  submitted.clear();
  // Signals last: a fence value stands for everything handed over before it.
  for (Signal& s : submittedSignals) s.fence->Complete(s.value);
  submittedSignals.clear();
}

Fence::Fence(std::shared_ptr<DeviceCore> core, u64 initial)
    : DeviceChild(ObjectKind::Fence, std::move(core)), completed_(initial) {}

Fence::~Fence() {
  core_->Forget(this);
  for (const Waiting& w : waiting_) CloseHandle(w.event);
}

void DeviceCore::Forget(Fence* f) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  for (std::vector<Signal>* signals : {&pendingSignals, &submittedSignals})
    signals->erase(std::remove_if(signals->begin(), signals->end(), [f](const Signal& s) { return s.fence == f; }),
                   signals->end());
}

HRESULT Fence::SetEventOnCompletion(u64 value, HANDLE event) {
  if (!event) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> guard(core_->lock);
  if (completed_.load(std::memory_order_relaxed) >= value) {
    SetEvent(event);
    return S_OK;
  }
  plat::detail::AddRef(event);
  waiting_.push_back({value, event});
  return S_OK;
}

void Fence::Complete(u64 value) {
  completed_.store(value, std::memory_order_release);
  auto reached = [&](const Waiting& w) { return w.value <= value; };
  for (const Waiting& w : waiting_) {
    if (!reached(w)) continue;
    SetEvent(w.event);
    CloseHandle(w.event);
  }
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), reached), waiting_.end());
}

void DeviceContext::Begin(Query* q) {
  if (!q) return;
  if (Deferred()) {
    Record([r = Ref<Query>(q)](DeviceContext& c) { c.Begin(r.get()); });
    return;
  }
  Guard g = Lock();
  if (q->desc_.Query != QueryType::TimestampDisjoint) {
    core_->Message("Begin: event and time-stamp queries are only ended");
    return;
  }
  q->begun_ = true;
  q->done_ = false;
}

void DeviceContext::End(Query* q) {
  if (!q) return;
  if (Deferred()) {
    Record([r = Ref<Query>(q)](DeviceContext& c) { c.End(r.get()); });
    return;
  }
  Guard g = Lock();
  if (q->desc_.Query == QueryType::TimestampDisjoint && !q->begun_) {
    core_->Message("End: disjoint query was not begun");
    return;
  }
  q->begun_ = false;
  q->issued_ = true;
  q->done_ = false;
  if (q->submitted_) {
    core_->submitted.erase(std::remove(core_->submitted.begin(), core_->submitted.end(), q), core_->submitted.end());
    q->submitted_ = false;
  }
  if (!q->pending_) core_->pending.push_back(q);
  q->pending_ = true;
  // On a Vulkan device the time stamp is the GPU's, in the ticks the disjoint query reports.
  q->gpuTime_ = q->desc_.Query == QueryType::Timestamp && core_->executor && core_->executor->TimestampFrequency() &&
                core_->executor->TimeStamp(*core_, &q->gpuTimestamp_);
}

HRESULT DeviceContext::Signal(Fence* fence, u64 value) {
  if (Deferred()) return DXGI_ERROR_INVALID_CALL;
  if (!fence) return E_INVALIDARG;
  Guard g = Lock();
  core_->pendingSignals.push_back({fence, value});
  return S_OK;
}

HRESULT DeviceContext::GetData(Query* q, void* data, UINT size, UINT flags) {
  if (Deferred() || !q) return DXGI_ERROR_INVALID_CALL;
  if ((data || size) && (!data || size != q->GetDataSize())) return E_INVALIDARG;
  if (flags & ~ASYNC_GETDATA_DONOTFLUSH) return E_INVALIDARG;
  Guard g = Lock();
  if (!q->issued_ || q->begun_) return DXGI_ERROR_INVALID_CALL;
  if (!(flags & ASYNC_GETDATA_DONOTFLUSH)) core_->FlushPoint();
  if (!q->done_) return S_FALSE;
  if (!data) return S_OK;
  switch (q->desc_.Query) {
    case QueryType::Event: {
      BOOL done = 1;
      std::memcpy(data, &done, sizeof done);
      break;
    }
    case QueryType::Timestamp:
      std::memcpy(data, &q->timestamp_, sizeof(u64));
      break;
    default: {
      i64 frequency = 0;
      QueryPerformanceFrequency(&frequency);
      if (core_->executor && core_->executor->TimestampFrequency())
        frequency = static_cast<i64>(core_->executor->TimestampFrequency());
      QueryDataTimestampDisjoint d{static_cast<u64>(frequency), 0};
      std::memcpy(data, &d, sizeof d);
      break;
    }
  }
  return S_OK;
}

}  // namespace plat::gpu
