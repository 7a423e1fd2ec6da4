// The main loop: its own cost per frame with a trivial state (manual clock,
// no sleeping), and the frame period it holds at 60 and 30 frames a second
// over 600 frames of the real clock.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/session/flow_state_manager.h"
#include "game/session/flow_state_table.h"
#include "game/session/frame_services.h"
#include "engine/core/system.h"
#include "platform/platform.h"
#include "platform/time.h"
#include "game/data/flow_state_ids.h"

namespace {

// A recording context that records nothing but answers like one.
class NullRecorder : public IFrameRecorder {
 public:
  bool BeginFrame(u32, u32, f32, u32) override { return true; }
  void EndFrame(u32) override {}
  bool Begin2D() override { return true; }
  void End2D() override {}
  void ReadRenderStates(S_SAVED_RENDER_STATES* out) override { *out = mirror; }
  void RecordStateCommand(u32) override {}
  bool BeginRenderTargetWithDepth(FlowRenderTarget, u32, u32, f32, u32) override { return true; }
  void EndRenderTarget() override {}
  void SetTargetTexture(u32, u32, FlowRenderTarget) override {}
  void SetPictureTexture(u32, u32, const orgl::S_TEXTURE_BINDING*) override {}
  void Set2DVertexShaderOverride(void*) override {}
  void Set2DPixelShader(u32) override {}
  void DrawRect2D(f32, f32, f32, f32, f32, f32, f32, f32, u32, f32) override {}
  void UnbindAll() override {}
  S_SAVED_RENDER_STATES mirror{};
};

bool g_advanceClock = false;
u32 g_framesToRun = 0;
std::vector<u64> g_frameStarts;

struct TrivialState : CFlowState {
  void Update(f32) override {
    // Each frame takes exactly its nominal time: the pacing never sleeps.
    if (g_advanceClock) plat::test::AdvanceClock(g_FlowStateManager.GetFrameMode() == kFrameMode30 ? 33334 : 16667);
    if (g_framesToRun == 0) return;
    g_frameStarts.push_back(orgl::g_pSystem->GetCounter());
    if (g_frameStarts.size() >= g_framesToRun) RequestQuit();
  }
};

struct LoopSetup {
  LoopSetup() : systemBlock(4 << 20), heapBlock(4 << 20) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = orgl::CDX11System::Create(systemBlock.data(), systemBlock.size(), nullptr);
    heap.Initialize(heapBlock.data(), heapBlock.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                    orgl::kHeapClassCount);
    test::ResetFlowStateManager();
    if (!g_FlowStateManager.Init(&heap)) std::abort();
    test::SetFlowStateCreator(eSTATE_BOOT, NewFlowState<TrivialState>);
    g_FrameServices = {};
    g_FrameServices.recorder = &recorder;
    g_FlowStateManager.ResetFrameClock();
  }
  ~LoopSetup() {
    g_FlowStateManager.DestroyFlowStates();
    g_FrameServices = {};
    test::SetFlowStateCreator(eSTATE_BOOT, nullptr);
    orgl::ReleaseResourceRef(system);
  }
  std::vector<u8> systemBlock;
  std::vector<u8> heapBlock;
  orgl::CDX11System* system = nullptr;
  orgl::CSafeMemoryAllocator heap;
  NullRecorder recorder;
};

void BM_LoopOverheadPerFrame(benchmark::State& state) {
  plat::test::UseManualClock(true);
  {
    LoopSetup setup;
    g_advanceClock = true;
    g_framesToRun = 0;
    g_FlowStateManager.SwitchFlowState();
    for (auto _ : state) {
      g_FlowStateManager.RenderFrame();
      g_FlowStateManager.UpdateFrame();
      g_FlowStateManager.WaitNextFrame();
    }
    g_advanceClock = false;
    if (!plat::test::TakeSleepLog().empty()) state.SkipWithError("the pacing slept");
  }
  plat::test::UseManualClock(false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopOverheadPerFrame);

// Frame period mean and jitter (standard deviation, worst deviation) in
// milliseconds, measured between consecutive updates of the running loop.
void BM_FramePeriod(benchmark::State& state) {
  const u32 mode = static_cast<u32>(state.range(0)) == 30 ? kFrameMode30 : kFrameMode60;
  constexpr u32 kFrames = 600;
  f64 frequency = 1.0;
  for (auto _ : state) {
    LoopSetup setup;
    frequency = static_cast<f64>(setup.system->GetCounterFrequency());
    g_FlowStateManager.SetFrameMode(mode);
    g_framesToRun = kFrames;
    g_frameStarts.clear();
    g_FlowStateManager.RunGameLoop();
    g_framesToRun = 0;
  }
  // The first frame has no earlier frame to pace against: periods start
  // from the second.
  std::vector<f64> periods;
  for (size_t i = 2; i < g_frameStarts.size(); ++i) {
    periods.push_back(static_cast<f64>(g_frameStarts[i] - g_frameStarts[i - 1]) * 1000.0 / frequency);
  }
  f64 mean = 0;
  for (f64 p : periods) mean += p;
  mean /= static_cast<f64>(periods.size());
  f64 variance = 0;
  f64 worst = 0;
  f64 late = 0;
  for (f64 p : periods) {
    variance += (p - mean) * (p - mean);
    worst = std::max(worst, std::fabs(p - mean));
    late += p > mean + 2.0 ? 1 : 0;
  }
  const f64 nominal = mode == kFrameMode30 ? 1000.0 / 30.0 : 1000.0 / 60.0;
  state.counters["mean_ms"] = mean;
  state.counters["nominal_ms"] = nominal;
  state.counters["jitter_sd_ms"] = std::sqrt(variance / static_cast<f64>(periods.size()));
  state.counters["worst_dev_ms"] = worst;
  state.counters["late_frames"] = late;  // more than 2 ms over the mean
}
BENCHMARK(BM_FramePeriod)->Arg(60)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
