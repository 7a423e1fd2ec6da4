// SetupEffectView once a frame with a scene view bound (cameras, light and
// shadow inputs, light scale from the clock, scene data) and every layer
// full: 896 live instances, as many as the layers hold of the 1,024 slots.
// In µs per frame and ns per instance, beside the same frame with no
// instance (the binding's own cost), and the light scale alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/shader/scene_environment.h"
#include "game/effect/effect_manager_test_support.h"
#include "game/effect/effect_services.h"
#include "game/effect/effect_view.h"
#include "game/render/scene_view.h"

namespace {

// Accepts each list and draws nothing; it only counts the updates posted to it, so the time
// measured is that of the view setup and not of a renderer.
class CNullFrameTarget final : public IEffectFrameTarget {
 public:
  bool BeginList(u32) override { return true; }
  void PostUpdate(u32, orgl::CEffectObject*, f32) override { ++posts; }
  void EndList(u32) override {}
  u64 posts = 0;
  void FinishFrame() override {}
};

// Supplies fixed scene inputs. view holds pointers to this object's own members, so the object
// must not be copied or moved while in use. The ints params and scene merely lend their addresses
// as handles.
class CBenchScene final : public IEffectSceneInputs {
 public:
  CBenchScene() {
    camera.eye = {0.0f, 200.0f, 500.0f, 1.0f};
    view.camera = &camera;
    view.clock = 17.25f;
    view.sceneParams = &params;
  }
  // Ignores which view is asked about and hands out a copy, so a caller can change its inputs
  // without touching the next frame's.
  void GetViewInputs(const CSceneView*, EffectViewInputs* out) override { *out = view; }
  const void* GetDefaultScene() override { return &scene; }
  void GetSceneInputs(const void* s, EffectSceneInputs* out) override { out->scenes[0] = s; }
  orgl::CDX11Texture* GetDefaultTexture() override { return nullptr; }

  orgl::S_CAMERA camera{};
  EffectViewInputs view;
  int params = 0, scene = 0;
};

// Constant answers keep stage lookups from adding cost or variation between frames.
class CBenchStage final : public IEffectStageInputs {
 public:
  u32 GetStageNumber() override { return 12; }
  u32 GetStageVariant() override { return 2; }
  f32 GetGroundHeight(const orgl::S_FLOAT_VECTOR4&) override { return 0.0f; }
};

std::vector<talv::fixtures::EffectRecordFixture> Records() {
  std::vector<talv::fixtures::EffectRecordFixture> r(1);
  r[0].number = 1;
  return r;
}

// Common body of the two frame benchmarks. It swaps in the bench services, builds the fixture,
// fills the layers if asked and times the frames. The inner block destroys the fixture while those
// services are still installed; only then are the saved ones put back.
void RunFrames(benchmark::State& state, bool fill) {
  CBenchScene scene;
  CBenchStage stage;
  const S_EFFECT_SERVICES saved = g_EffectServices;
  g_EffectServices.scene = &scene;
  g_EffectServices.stage = &stage;
  {
    test::CEffectManagerFixture f({{1, talv::fixtures::SimpleEffectObjectFile(2)}}, std::vector<u32>(1400, 0),
                                  Records(), nullptr, 64u << 20);
    // Uses else instead of an early return, so the services are restored on failure too.
    if (!f.ok) {
      state.SkipWithError("fixture");
    } else {
      CNullFrameTarget target;
      f.controller->SetFrameTarget(&target);
      u32 live = 0;
      // Testing fill in the loop condition skips the whole filling when it is false and leaves
      // live at 0.
      for (u32 layer = 0; fill && layer < kEffectLayerCount; ++layer)
        for (u32 i = 0; i < kEffectLayerCapacity[layer]; ++i)
          live += IsEffectAlive(f.manager, f.manager->Play({0, 0, 0, layer}));
      CSceneView view;
      for (auto _ : state) {
        f.manager->SetupEffectView(1.0f / 60, 1.0f / 60, &view, false);
        // Belongs to the timed part: the frame isn't finished until the worker has done its share,
        // and the next one must not start before that.
        f.manager->WaitForWorkerIdle();
      }
      state.counters["instances"] = live;
      // Without instances there is nothing to divide by. Otherwise the inverted rate is time per
      // instance: a frame of 89.6 µs with 896 instances gives 100 ns.
      if (live)
        state.counters["per_instance"] = benchmark::Counter(
            static_cast<f64>(live), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
      benchmark::DoNotOptimize(target.posts);
    }
  }
  g_EffectServices = saved;
}

void BM_SetupEffectViewFullLayers(benchmark::State& state) { RunFrames(state, true); }
// Wall-clock time is used because CPU time of the calling thread would leave out what the worker
// does.
BENCHMARK(BM_SetupEffectViewFullLayers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetupEffectViewNoInstances(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_SetupEffectViewNoInstances)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EffectLightScale(benchmark::State& state) {
  f32 t = 0.0f, sum = 0.0f;
  for (auto _ : state) {
    sum += EffectLightScaleAt(t, 1, 2, 1);
    // Walks through the day in steps of 0.37 and starts again once t has reached 24. The last
    // value evaluated is about 24.05, so one round takes 66 calls.
    t = t < 24.0f ? t + 0.37f : 0.0f;
  }
  // Uses the sum, so the calls can't be dropped as having no effect.
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EffectLightScale);

}  // namespace
