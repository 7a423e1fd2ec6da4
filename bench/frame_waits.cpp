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

#include "app/deferred_command_worker.h"
#include "bench/gfx_pipeline.h"
#include "engine/core/memory.h"
#include "engine/gfx/device.h"
#include "platform/gpu/testing.h"
#include "platform/platform.h"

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

struct FrameLoop : talv::bench::DrawPipeline {
  FrameLoop() : block(new u8[kSize]), heapBlock(new u8[kHeapSize]) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = CDX11System::Create(block.get(), kSize, nullptr);
    heap.Initialize(heapBlock.get(), kHeapSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
    S_GRAPHICS_DEVICE_DESC desc;
    desc.window.presentationWindow = reinterpret_cast<plat::HWND>(&window);
    desc.window.settings.autoSubmitCount = 32;
    device = CDX11GraphicsDevice::Create(&desc, nullptr);
    S_PRESENTATION_DESC present;
    present.width = 256;  // small: clears of the CPU device are not the subject
    present.height = 144;
    reset = device && device->Reset(present, nullptr);
    if (!reset) return;
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    CreatePipeline(device);
    for (CDeferredCommandWorker*& w : workers)
      w = CDeferredCommandWorker::Create({&heap, 32, kCommandsPerWorker, 3, 0, 65536, "FrameWaitsWorker"});
  }
  ~FrameLoop() {
    for (CDeferredCommandWorker* w : workers)
      if (w) ReleaseResourceRef(w);
    if (device) {
      if (vs) ReleasePipeline();
      device->ReleaseFrameResources();
      ReleaseResourceRef(device);
    }
    heap.Terminate();
    ReleaseResourceRef(system);
    plat::Shutdown();
  }
  bool Ready() const {
    for (CDeferredCommandWorker* w : workers)
      if (!w) return false;
    return reset && vs && ps;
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

  static constexpr u64 kSize = 64u << 20;
  static constexpr u64 kHeapSize = 4u << 20;
  std::unique_ptr<u8[]> block;
  std::unique_ptr<u8[]> heapBlock;
  int window = 0;
  CDX11System* system = nullptr;
  CSafeMemoryAllocator heap;
  CDX11GraphicsDevice* device = nullptr;
  bool reset = false;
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
