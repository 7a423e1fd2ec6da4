// The load queue's overhead: 64 kind-12 commands (model requests whose
// loads find no file, so only the queue, the requests and ProcessRequests
// are timed) through kicks, background-read jobs and completions, beside the
// same requests processed one after the other on one thread. Counters:
// frames (background-read updates) per command from push to completion.
#include <benchmark/benchmark.h>

#include "engine/core/test_system.h"
#include "game/data/resources/game_resource_requests_test_support.h"
#include "game/data/resources/resource_load_queue.h"

namespace {

constexpr u32 kCommands = 64, kFirstModel = 100;

struct SQueueBench {
  orgl::test::CTestSystem system;
  ::test::CRequestTestEnvironment env;
  bool ready = env.Start();
};

void BM_LoadQueueThroughJobs(benchmark::State& state) {
  SQueueBench b;
  if (!b.ready || !CBackReadMgr::Create(&b.env.env.mainHeap)) {
    state.SkipWithError("set-up failed");
    return;
  }
  CResourceLoadQueue queue(&b.env.env.mainHeap, b.env.manager.get());
  queue.Initialize(&b.env.env.fileHeap);
  u64 frames = 0;
  for (auto _ : state) {
    for (u32 i = 0; i < kCommands; ++i) {
      const i64 model = kFirstModel + i;
      queue.PushCommand(eLOAD_MODEL, &model, 1);
    }
    while (queue.Kick() == 0) {
      g_pBackReadMgr->Update(true);
      ++frames;
    }
  }
  CBackReadMgr::Destroy();
  state.SetItemsProcessed(state.iterations() * kCommands);
  state.counters["frames_per_command"] =
      benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations() * kCommands));
}

void BM_LoadRequestsOneAfterAnother(benchmark::State& state) {
  SQueueBench b;
  if (!b.ready) {
    state.SkipWithError("set-up failed");
    return;
  }
  CGameResourceManager& m = *b.env.manager;
  for (auto _ : state) {
    for (u32 i = 0; i < kCommands; ++i) {
      m.ResetPendingRequests();
      m.RequestModel(kFirstModel + i, 0, 0, true);
      benchmark::DoNotOptimize(m.ProcessRequests());
    }
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}

BENCHMARK(BM_LoadQueueThroughJobs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadRequestsOneAfterAnother)->Unit(benchmark::kMicrosecond);

}  // namespace
