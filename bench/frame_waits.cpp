// The frame loop's waits: what a frame costs in wall time and in processor
// time (all threads) when the main thread records a frame's commands while
// three deferred command workers run the frame's per-character work, then
// waits for the workers, ends the frame and presents (waiting for the
// dispatcher's command lists, its fences and the frame throttle). Run it on
// two cores (taskset -c 2,3) to see what a wait that spins takes from the
// threads it waits for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>

#include "engine/core/deferred_command_worker.h"
#include "bench/gfx_pipeline.h"
#include "bench/headless_device.h"
#include "engine/core/memory.h"
#include "engine/gfx/device.h"
#include "platform/gpu/testing.h"

namespace {

using namespace orgl;

constexpr u32 kWorkers = 3;
constexpr u32 kCommandsPerWorker = 64;
constexpr u32 kDrawsPerFrame = 2000;

// One character's update: a fixed amount of arithmetic.
void CharacterUpdate(void*, void* argument, void*) {
  f32 x = 1.0f;
  for (u32 i = 0; i < 4000; ++i) x = std::sqrt(x * 1.0001f + static_cast<f32>(i & 7));
  *static_cast<volatile f32*>(argument) = x;
}

orgl::S_CONTEXT_SETTINGS Settings() {
  orgl::S_CONTEXT_SETTINGS s;
  s.autoSubmitCount = 32;
  return s;
}

struct FrameLoop : talv::bench::DrawPipeline {
  // A small back buffer: clears of the CPU device are not the subject.
  FrameLoop() : graphics(64u << 20, 256, 144, Settings()), device(graphics.device), heapBlock(new u8[kHeapSize]) {
    heap.Initialize(heapBlock.get(), kHeapSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
    if (!device->IsReady()) return;
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    CreatePipeline(device);
    for (CDeferredCommandWorker*& w : workers)
      w = CDeferredCommandWorker::Create({&heap, 32, kCommandsPerWorker, 3, 0, 65536, "FrameWaitsWorker"});
  }
  ~FrameLoop() {
    for (CDeferredCommandWorker* w : workers)
      if (w) ReleaseResourceRef(w);
    if (vs) ReleasePipeline();
    heap.Terminate();
  }
  bool Ready() const {
    for (CDeferredCommandWorker* w : workers)
      if (!w) return false;
    return device->IsReady() && vs && ps;
  }

  void Frame() {
    for (CDeferredCommandWorker* w : workers) {
      w->CopyPayload(nullptr, 0);
      for (u32 i = 0; i < kCommandsPerWorker; ++i) w->Post(CharacterUpdate, 0, &sink, nullptr);
      w->Flip();
    }
    device->BeginFrame(0x3F, 0, 1.0f, 0);
    RecordDraws(device, kDrawsPerFrame, 5);
    // A mid-frame fence, as the frame's GPU flush makes one.
    device->WaitFence(device->IssueFence());
    for (CDeferredCommandWorker* w : workers) w->WaitIdle();
    device->EndFrame(0);
    device->Present();
  }

  talv::bench::HeadlessDevice graphics;
  CDX11GraphicsDevice* device;
  static constexpr u64 kHeapSize = 4u << 20;
  std::unique_ptr<u8[]> heapBlock;
  CSafeMemoryAllocator heap;
  CDeferredCommandWorker* workers[kWorkers] = {};
  f32 sink = 0.0f;  // written through a volatile pointer: the work is kept
};

void BM_FrameWithWorkers(benchmark::State& state) {
  FrameLoop loop;
  if (!loop.Ready()) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (int i = 0; i < 5; ++i) loop.Frame();
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state) loop.Frame();
  const f64 cpuSeconds = static_cast<f64>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1e3 / static_cast<f64>(state.iterations()));
}
BENCHMARK(BM_FrameWithWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
