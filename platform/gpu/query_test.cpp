#include <gtest/gtest.h>

#include "platform/gpu/context.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/testing.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/gpu_test.h"

namespace {

using namespace plat;
using namespace plat::gpu;

class GpuQuery : public talv::testing::GpuTest {
 protected:
  Ref<Query> Make(QueryType type) {
    QueryDesc d{type, 0};
    Query* q = nullptr;
    EXPECT_EQ(dev->device->CreateQuery(&d, &q), S_OK);
    return Ref<Query>::Adopt(q);
  }
};

TEST_F(GpuQuery, DoneOnlyAfterEndAndAFlushPoint) {
  Ref<Query> q = Make(QueryType::Event);
  BOOL done = 0;
  EXPECT_EQ(C()->GetData(q.get(), &done, sizeof done, 0), DXGI_ERROR_INVALID_CALL);  // never ended
  C()->End(q.get());
  // Never flushed: never done, however long one polls.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(C()->GetData(q.get(), &done, sizeof done, ASYNC_GETDATA_DONOTFLUSH), S_FALSE);
  C()->Flush();
  EXPECT_EQ(C()->GetData(q.get(), &done, sizeof done, ASYNC_GETDATA_DONOTFLUSH), S_OK);
  EXPECT_EQ(done, 1);

  // Ending again makes it pending again; a flushing GetData is itself a flush point.
  C()->End(q.get());
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, ASYNC_GETDATA_DONOTFLUSH), S_FALSE);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, 0), S_OK);

  EXPECT_EQ(C()->GetData(q.get(), &done, 8, 0), E_INVALIDARG);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 4, 0), E_INVALIDARG);
  EXPECT_EQ(C()->GetData(q.get(), &done, sizeof done, 2), E_INVALIDARG);

  QueryDesc occlusion{QueryType::Occlusion, 0};
  Query* none = nullptr;
  EXPECT_EQ(dev->device->CreateQuery(&occlusion, &none), E_INVALIDARG);
}

TEST_F(GpuQuery, HoldingTheGpuDelaysCompletion) {
  Ref<Query> q = Make(QueryType::Event);
  C()->End(q.get());
  test::HoldGpu(dev->device, true);
  C()->Flush();
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, 0), S_FALSE);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, 0), S_FALSE);
  test::HoldGpu(dev->device, false);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, ASYNC_GETDATA_DONOTFLUSH), S_OK);

  // A query done before the hold stays done.
  test::HoldGpu(dev->device, true);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, 0), S_OK);
  test::HoldGpu(dev->device, false);
}

TEST_F(GpuQuery, TimeStampsGrowAndDisjointReportsTheFrequency) {
  Ref<Query> disjoint = Make(QueryType::TimestampDisjoint);
  Ref<Query> begin = Make(QueryType::Timestamp), end = Make(QueryType::Timestamp);
  C()->Begin(begin.get());  // time stamps are only ended
  EXPECT_EQ(test::TakeGpuMessages(dev->device).size(), 1u);
  C()->End(disjoint.get());  // not begun
  EXPECT_EQ(C()->GetData(disjoint.get(), nullptr, 0, 0), DXGI_ERROR_INVALID_CALL);

  C()->Begin(disjoint.get());
  EXPECT_EQ(C()->GetData(disjoint.get(), nullptr, 0, 0), DXGI_ERROR_INVALID_CALL);  // still open
  C()->End(begin.get());
  C()->End(end.get());
  C()->End(disjoint.get());
  u64 a = 0, b = 0;
  QueryDataTimestampDisjoint d{};
  ASSERT_EQ(C()->GetData(end.get(), &b, sizeof b, 0), S_OK);
  ASSERT_EQ(C()->GetData(begin.get(), &a, sizeof a, 0), S_OK);
  ASSERT_EQ(C()->GetData(disjoint.get(), &d, sizeof d, 0), S_OK);
  EXPECT_LT(a, b);
  i64 frequency = 0;
  QueryPerformanceFrequency(&frequency);
  EXPECT_EQ(d.Frequency, static_cast<u64>(frequency));
  EXPECT_EQ(d.Disjoint, 0);

  // Later stamps are later, even with a clock that stands still.
  test::UseManualClock(true);
  u64 last = b;
  for (int i = 0; i < 3; ++i) {
    C()->End(end.get());
    C()->Flush();
    u64 t = 0;
    ASSERT_EQ(C()->GetData(end.get(), &t, sizeof t, 0), S_OK);
    EXPECT_GT(t, last);
    last = t;
  }
  test::UseManualClock(false);
}

TEST_F(GpuQuery, PresentIsAFlushPoint) {
  Ref<Query> q = Make(QueryType::Event);
  dxgi::Factory* factory = nullptr;
  ASSERT_EQ(dxgi::CreateFactory(&factory), S_OK);
  dxgi::SwapChainDesc sd;
  sd.BufferDesc.Width = 4;
  sd.BufferDesc.Height = 4;
  sd.BufferDesc.Format = Format::B8G8R8A8_UNORM;
  int windowObject = 0;
  HWND window = reinterpret_cast<HWND>(&windowObject);
  sd.OutputWindow = window;
  dxgi::SwapChain* chain = nullptr;
  ASSERT_EQ(factory->CreateSwapChain(dev->device, &sd, &chain), S_OK);
  C()->End(q.get());
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, ASYNC_GETDATA_DONOTFLUSH), S_FALSE);
  ASSERT_EQ(chain->Present(1, dxgi::PRESENT_TEST), S_OK);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, ASYNC_GETDATA_DONOTFLUSH), S_OK);
  chain->Release();
  factory->Release();
}

// ---- fences ----------------------------------------------------------------

class GpuFence : public GpuQuery {
 protected:
  Ref<Fence> MakeFence(u64 initial = 0) {
    Fence* f = nullptr;
    EXPECT_EQ(dev->device->CreateFence(initial, 0, &f), S_OK);
    return Ref<Fence>::Adopt(f);
  }
  static bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
};

TEST_F(GpuFence, ASignalCompletesAtTheNextFlushPointWithTheQueriesBeforeIt) {
  Ref<Fence> fence = MakeFence(3);
  EXPECT_EQ(fence->GetCompletedValue(), 3u);
  Ref<Query> q = Make(QueryType::Event);
  C()->End(q.get());
  ASSERT_EQ(C()->Signal(fence.get(), 7), S_OK);
  HANDLE event = CreateEvent(false, false);
  ASSERT_EQ(fence->SetEventOnCompletion(7, event), S_OK);
  EXPECT_FALSE(IsSet(event)) << "not handed to the GPU yet";
  EXPECT_EQ(fence->GetCompletedValue(), 3u);
  C()->Flush();
  EXPECT_TRUE(IsSet(event));
  EXPECT_EQ(fence->GetCompletedValue(), 7u);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, ASYNC_GETDATA_DONOTFLUSH), S_OK);
  // A value already reached sets the event at once.
  ASSERT_EQ(fence->SetEventOnCompletion(5, event), S_OK);
  EXPECT_TRUE(IsSet(event));
  CloseHandle(event);
}

TEST_F(GpuFence, HoldingTheGpuHoldsTheEventUntilItCompletes) {
  Ref<Fence> fence = MakeFence();
  HANDLE event = CreateEvent(true, false);
  test::HoldGpu(dev->device, true);
  ASSERT_EQ(C()->Signal(fence.get(), 1), S_OK);
  ASSERT_EQ(C()->Signal(fence.get(), 2), S_OK);
  ASSERT_EQ(fence->SetEventOnCompletion(2, event), S_OK);
  C()->Flush();
  EXPECT_FALSE(IsSet(event));
  EXPECT_EQ(fence->GetCompletedValue(), 0u);
  test::HoldGpu(dev->device, false);
  EXPECT_TRUE(IsSet(event));
  EXPECT_EQ(fence->GetCompletedValue(), 2u);
  CloseHandle(event);
}

TEST_F(GpuFence, RefusalsAndAFenceReleasedWithSignalsPending) {
  Ref<Fence> fence = MakeFence();
  Fence* none = nullptr;
  EXPECT_EQ(dev->device->CreateFence(0, 1, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(C()->Signal(nullptr, 1), E_INVALIDARG);
  EXPECT_EQ(fence->SetEventOnCompletion(1, nullptr), E_INVALIDARG);
  DeviceContext* deferred = nullptr;
  ASSERT_EQ(dev->device->CreateDeferredContext(0, &deferred), S_OK);
  EXPECT_EQ(deferred->Signal(fence.get(), 1), DXGI_ERROR_INVALID_CALL);
  deferred->Release();
  // Released before its signal reaches the GPU: the signal and the event it
  // would have set are dropped with it.
  HANDLE event = CreateEvent(true, false);
  ASSERT_EQ(C()->Signal(fence.get(), 1), S_OK);
  ASSERT_EQ(fence->SetEventOnCompletion(1, event), S_OK);
  fence.Reset();
  C()->Flush();
  EXPECT_FALSE(IsSet(event));
  CloseHandle(event);
}

}  // namespace
