// The command stream: commands recorded per second (the recording side
// alone, nothing handed over), commands through the whole pipeline per
// second (recording, the dispatcher decoding on a deferred context, the
// command lists executed at Present) with draws the executing side drops
// (decoding and state only) and with draws that reach the device, and the
// latency from a submit to the dispatcher having executed the list. The
// frames report the heap allocations they make, every thread's.
#include <benchmark/benchmark.h>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "platform/gpu/testing.h"
#include "bench/gfx_pipeline.h"
#include "bench/headless_device.h"
#include "tools/testing/heap_calls.h"

namespace {

using namespace orgl;

constexpr u32 kCommandsPerFrame = 3 * 3000;  // constants, state and a draw, 3000 times

struct Graphics : talv::bench::HeadlessDevice, talv::bench::DrawPipeline {
  // Small: clears of the CPU device are not the subject.
  explicit Graphics(u32 autoSubmit) : HeadlessDevice(64u << 20, 256, 144, talv::bench::AutoSubmitSettings(autoSubmit)) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    CreatePipeline(device);
  }
  ~Graphics() { ReleasePipeline(); }

  // One frame's commands between BeginFrame and EndFrame; draws of kind 5
  // are counted and decoded but dropped by the executing side.
  void RecordFrame(u32 kind = 3) {
    device->BeginFrame(0x3F, 0, 1.0f, 0);
    RecordDraws(device, kCommandsPerFrame / 3, kind);
  }

};

// Heap allocations of the loop's frames, the first ones' warming up included.
struct HeapCallsPerFrame {
  explicit HeapCallsPerFrame(benchmark::State& s) : state(s), start(talv::bench::HeapCalls()) {}
  ~HeapCallsPerFrame() {
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(talv::bench::HeapCalls() - start), benchmark::Counter::kAvgIterations);
  }
  benchmark::State& state;
  const u64 start;
};

void BM_RecordCommands(benchmark::State& state) {
  Graphics g(~0u >> 1);  // no automatic submit: only the recording is measured
  HeapCallsPerFrame heap(state);
  for (auto _ : state) {
    g.RecordFrame();
    g.device->EndRenderTarget(0);  // the frame's set, without the submit of EndFrame
    g.device->ResetList();         // the frame is thrown away unexecuted
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kCommandsPerFrame);
}
BENCHMARK(BM_RecordCommands)->Unit(benchmark::kMillisecond);

void BM_DispatchCommands(benchmark::State& state) {
  Graphics g(32);
  {
    HeapCallsPerFrame heap(state);
    for (auto _ : state) {
      g.RecordFrame(state.range(0) ? 3 : 5);
      g.device->EndFrame(0);
      g.device->Present();
    }
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kCommandsPerFrame);
}
BENCHMARK(BM_DispatchCommands)->ArgName("draws")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubmitToExecuted(benchmark::State& state) {
  Graphics g(32);
  for (auto _ : state) {
    const u64 fence = g.device->IssueFence();
    g.device->Submit(false);
    while (!g.device->IsFencePassed(fence)) {
    }
  }
  g.device->Present();
}
BENCHMARK(BM_SubmitToExecuted)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
