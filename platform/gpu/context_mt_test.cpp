/*
 * Drives one device from several threads at once and checks that no work is lost, reordered or
 * mixed up. In the first test workers hand finished command lists to the main thread through
 * vectors under a mutex, and only the main thread executes them. Each recorded draw reads a byte
 * that names its worker and list, so the draw records show what ran and in what order. The second
 * test ends queries on one thread and polls them on another through the shared immediate context.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/gpu/context.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/gpu_test.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/wait.h"

namespace {

using namespace plat;
using namespace plat::gpu;

class GpuThreads : public talv::testing::GpuTest {
 protected:
};

// Worker threads record deferred lists (each with its own dynamic buffer and
// discards) while the main thread executes finished lists, lets them go (their
// storage goes back to the contexts still recording) and polls queries.
TEST_F(GpuThreads, DeferredListsRecordedOnWorkers) {
  Device* device = dev->device;
  // The last argument turns on copies of the data each draw reads; drain needs them to find the
  // tag in the vertex bytes.
  test::SetDrawRecording(device, true, true);
  constexpr int kWorkers = 3, kLists = 20;
  std::vector<u8> code = talv::fixtures::MinimalShaderBytes(dxbc::ProgramType::Vertex);
  Ref<VertexShader> vs;
  ASSERT_EQ(device->CreateVertexShader(code.data(), code.size(), vs.Put()), S_OK);
  const InputElementDesc element{"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0, InputClassification::PerVertexData, 0};
  Ref<InputLayout> layout;
  ASSERT_EQ(device->CreateInputLayout(&element, 1, code.data(), code.size(), layout.Put()), S_OK);

  std::vector<Ref<CommandList>> lists[kWorkers];
  std::mutex listLock;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      // Counts the worker as finished on every way out, including the early return of a failed
      // ASSERT; otherwise the main loop would spin forever.
      struct Done {
        std::atomic<int>& n;
        ~Done() { n.fetch_add(1); }
      } done{finished};
      Ref<DeviceContext> ctx;
      ASSERT_EQ(device->CreateDeferredContext(0, ctx.Put()), S_OK);
      BufferDesc d{64, Usage::Dynamic, BIND_VERTEX_BUFFER, CPU_ACCESS_WRITE, 0, 0};
      Ref<Buffer> vb;
      ASSERT_EQ(device->CreateBuffer(&d, nullptr, vb.Put()), S_OK);
      // State objects are shared between threads by description.
      SamplerDesc sd;
      // Workers 0 and 2 use bias 0 and worker 1 uses bias 1, which gives the two descriptions
      // counted at the end.
      sd.MipLODBias = static_cast<f32>(w % 2);
      Ref<SamplerState> sampler;
      ASSERT_EQ(device->CreateSamplerState(&sd, sampler.Put()), S_OK);
      Buffer* vbs[] = {vb.get()};
      UINT stride = 16, offset = 0;
      for (int i = 0; i < kLists; ++i) {
        ctx->IASetInputLayout(layout.get());
        ctx->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
        ctx->VSSetShader(vs.get());
        SamplerState* samplers[] = {sampler.get()};
        ctx->SetSamplers(Stage::Pixel, 0, 1, samplers);
        MappedSubresource m;
        ASSERT_EQ(ctx->Map(vb.get(), 0, MapType::WriteDiscard, 0, &m), S_OK);
        // The tag is worker * 100 + list, at most 2 * 100 + 19 = 219, so it fits a byte and splits
        // again with / 100 and % 100.
        std::memset(m.pData, w * 100 + i, 64);
        ctx->Unmap(vb.get(), 0);
        ctx->Draw(4, 0);
        CommandList* list = nullptr;
        ASSERT_EQ(ctx->FinishCommandList(0, &list), S_OK);
        std::lock_guard<std::mutex> lock(listLock);
        lists[w].push_back(Ref<CommandList>::Adopt(list));
      }
    });

  QueryDesc qd{QueryType::Event, 0};
  Ref<Query> fence;
  ASSERT_EQ(device->CreateQuery(&qd, fence.Put()), S_OK);
  std::vector<u8> seen[kWorkers];
  // Keeps each worker's newest list alive, and with it the sampler it bound, until the object
  // count at the end.
  Ref<CommandList> last[kWorkers];
  auto drain = [&] {
    for (int w = 0; w < kWorkers; ++w) {
      std::vector<Ref<CommandList>> ready;
      {
        // Only the swap is under the lock, so workers can go on pushing while the lists execute.
        std::lock_guard<std::mutex> lock(listLock);
        ready.swap(lists[w]);
      }
      for (const auto& l : ready) dev->context->ExecuteCommandList(l.get(), 0);
      if (!ready.empty()) last[w] = ready.back();
    }
    dev->context->End(fence.get());
    while (dev->context->GetData(fence.get(), nullptr, 0, 0) != S_OK) {
    }
    for (const DrawRecord& r : test::TakeDrawRecords(device)) {
      ASSERT_EQ(r.vertexRanges.size(), 1u);
      u8 tag = r.vertexRanges[0].bytes[0];
      seen[tag / 100].push_back(tag % 100);
    }
  };
  while (finished.load() < kWorkers) drain();
  for (auto& t : workers) t.join();
  // A worker can push its last lists after the loop's final swap and before the count is read, so
  // one more drain picks those up.
  drain();
  // Every list ran once, in each worker's order, with its own discarded data.
  for (int w = 0; w < kWorkers; ++w) {
    ASSERT_EQ(seen[w].size(), static_cast<size_t>(kLists)) << w;
    for (int i = 0; i < kLists; ++i) EXPECT_EQ(seen[w][i], i);
  }
  // Three threads, two descriptions: two shared objects, kept by the last lists.
  EXPECT_EQ(test::LiveGpuObjects(ObjectKind::SamplerState), 2u);
}

// Queries polled on one thread complete when another thread flushes.
TEST_F(GpuThreads, QueriesCompleteAcrossThreads) {
  Device* device = dev->device;
  device->SetMultithreadProtected(1);
  QueryDesc qd{QueryType::Event, 0};
  constexpr int kRounds = 200;
  std::atomic<int> ended{0};
  std::vector<Ref<Query>> queries(kRounds);
  for (auto& q : queries) ASSERT_EQ(device->CreateQuery(&qd, q.Put()), S_OK);
  std::thread flusher([&] {
    for (int i = 0; i < kRounds; ++i) {
      dev->context->End(queries[i].get());
      // Published only after End, so the poller does not ask for a query that has not been ended.
      ended.store(i + 1);
      dev->context->Flush();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    // DONOTFLUSH keeps the polling from flushing, so completion has to come from the other
    // thread's Flush.
    ASSERT_TRUE(talv::testing::WaitUntil([&] {
      return ended.load() > i &&
             dev->context->GetData(queries[i].get(), nullptr, 0, ASYNC_GETDATA_DONOTFLUSH) == S_OK;
    })) << i;
  }
  flusher.join();
}

}  // namespace
