// Light-space fitting: finishing the receivers per volume, the cascaded
// caster function per caster, and a whole directional frame of one receiver
// and 3,000 casters beside the cost of transforming each box's 8 corners.
// Budget: 0.5 ms per mapper per frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/core/system.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/shadow_fitting.h"
#include "engine/scene/shadow_fitting_test_support.h"
#include "platform/platform.h"

namespace {

namespace o = orgl;

// Owns the engine system and the 16 MiB block it is created in. The platform is initialised with
// the headless backend before the system is created.
struct ShadowBenchSystem {
  ShadowBenchSystem() : block(16 << 20) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = o::CDX11System::Create(block.data(), block.size(), nullptr);
  }
  // The destructor body runs before the members are destroyed, so the system is released while its
  // memory block still exists.
  ~ShadowBenchSystem() { o::ReleaseResourceRef(system); }
  std::vector<u8> block;
  o::CDX11System* system;
};

// Callers ignore the result and call this only so that the system exists before they create a
// mapper. Being static, it is built once and outlives the mappers, which are released within their
// benchmarks.
ShadowBenchSystem& ShadowEngine() {
  static ShadowBenchSystem system;
  return system;
}

// The far distance of 300 equals the last cascade split used below. The light direction as written
// has a length of about 0.995, so it is normalised before use.
o::S_SHADOW_VIEW SunView() {
  o::S_SHADOW_VIEW view = ::test::ShadowViewLooking({0, 30, 60, 1}, {0, 0, 0, 1});
  view.camera.farZ = 300.0f;
  view.light[0] = {0.3f, -0.9f, 0.3f, 0};
  Vec3NormalizeSafe(&view.light[0]);
  return view;
}

// Casters scattered over the ground, 0.5 to 2 units large.
std::vector<o::S_FLOAT_MATRIX44> Casters(u32 count) {
  // A fixed seed gives the same boxes on every call, so all benchmarks here that ask for 3,000
  // casters work on the same set.
  std::mt19937 random(66);
  std::uniform_real_distribution<f32> spread(-150.0f, 150.0f), size(0.5f, 2.0f);
  std::vector<o::S_FLOAT_MATRIX44> boxes(count);
  for (o::S_FLOAT_MATRIX44& box : boxes) {
    // The three values are drawn in separate statements because the order in which function
    // arguments are evaluated is not fixed, and a different order would give a different scene
    // from the same seed.
    const f32 x = spread(random);
    const f32 z = spread(random);
    const f32 s = size(random);
    box = ::test::Box({x, s, z}, {s, s, s});
  }
  return boxes;
}

void BM_FinishBoundsDirectional(benchmark::State& state) {
  const u32 volumes = static_cast<u32>(state.range(0));
  o::S_SHADOW_VIEW view = SunView();
  std::vector<o::S_FLOAT_MATRIX44> receivers(volumes);
  // The volumes stand 10 apart along x: 16 of them run from -80 to 70, and a single one stands at
  // -80.
  for (u32 i = 0; i < volumes; ++i) receivers[i] = ::test::Box({i * 10.0f - 80.0f, -1, 0}, {6, 1, 80});
  // The count must agree with the receiver array that is passed beside the view.
  view.receiverCount = volumes;
  o::S_DIRECTIONAL_SHADOW_FIT record = o::MakeDirectionalShadowFit();
  o::S_FLOAT_MATRIX44 lightView;
  for (auto _ : state) {
    // The fit is reset in the loop so that every iteration starts from the same record instead of
    // the result of the previous one. The reset is therefore part of the measured time.
    o::ResetDirectionalShadowFit(&record);
    benchmark::DoNotOptimize(o::FinishBoundsDirectional(&record, &lightView, view, receivers.data()));
  }
  state.SetItemsProcessed(state.iterations() * volumes);
}
BENCHMARK(BM_FinishBoundsDirectional)->Arg(1)->Arg(16);

// Splits, cascade count and view are set first, then the receiver is added and its bounds
// finished, and only then do casters follow. All of that is outside the loop, so only AddCaster is
// timed. Bounds are not reset between iterations, so later ones add the same boxes to a fit that
// has already received them.
void BM_CascadeAddCaster(benchmark::State& state) {
  ShadowEngine();
  o::CCascadeShadowMapper* mapper = o::CCascadeShadowMapper::Create(nullptr);
  const f32 splits[4] = {20, 60, 150, 300};
  (void)o::CCascadeShadowMapper::SetSplits(&mapper->m_block, 4, splits);
  mapper->m_cascadeCount = 4;
  mapper->m_view = SunView();
  const o::S_FLOAT_MATRIX44 ground = ::test::Box({0, -1, 0}, {200, 1, 200});
  (void)mapper->ResetBounds();
  // Room for the one receiver added below; the array stays in scope until the mapper has been
  // released.
  o::S_FLOAT_MATRIX44 volume[1];
  mapper->SetReceiverVolumes(volume, 1);
  (void)mapper->AddReceiverVolume(ground);
  mapper->FinishBounds();
  const std::vector<o::S_FLOAT_MATRIX44> casters = Casters(3000);
  u32 mask = 0;
  for (auto _ : state) {
    for (const o::S_FLOAT_MATRIX44& box : casters) mask |= o::CCascadeShadowMapper::AddCaster(mapper, box);
  }
  // The masks are combined and handed over here so that the results of the calls count as used.
  benchmark::DoNotOptimize(mask);
  state.SetItemsProcessed(state.iterations() * casters.size());
  o::ReleaseResourceRef(mapper);
}
BENCHMARK(BM_CascadeAddCaster);

// A frame: finish one receiver, 3,000 casters through the bounds function, the projection.
void BM_DirectionalFrame3000Casters(benchmark::State& state) {
  ShadowEngine();
  o::CShadowMapper* mapper = o::CShadowMapper::Create(nullptr);
  mapper->m_view = SunView();
  // Stabilising is switched on once and, like the view, stays set for all frames.
  mapper->m_directional.stabilise = 1;
  const o::S_FLOAT_MATRIX44 ground = ::test::Box({0, -1, 0}, {200, 1, 200});
  const std::vector<o::S_FLOAT_MATRIX44> casters = Casters(3000);
  o::S_FLOAT_MATRIX44 volume[1];
  for (auto _ : state) {
    (void)mapper->ResetBounds();
    mapper->SetReceiverVolumes(volume, 1);
    (void)mapper->AddReceiverVolume(ground);
    mapper->FinishBounds();
    // Fetched after the receivers are finished, as part of every frame. The function may be null;
    // the loop then adds 0 for each box and calls nothing.
    const o::ShadowCasterFunction add = mapper->GetBoundsFunction(o::kShadowModeDirectional, nullptr, 1);
    u32 mask = 0;
    for (const o::S_FLOAT_MATRIX44& box : casters) mask |= add ? add(mapper, box) : 0;
    // The projection comes last, once all the casters of the frame have been added.
    mapper->ComputeLightProjection();
    benchmark::DoNotOptimize(mask);
  }
  state.SetItemsProcessed(state.iterations() * casters.size());
  o::ReleaseResourceRef(mapper);
}
BENCHMARK(BM_DirectionalFrame3000Casters);

// The floor: each caster box's 8 corners through the light view.
void BM_TransformBoxCorners3000(benchmark::State& state) {
  const std::vector<o::S_FLOAT_MATRIX44> casters = Casters(3000);
  const o::S_SHADOW_VIEW view = SunView();
  o::S_FLOAT_MATRIX44 lightView;
  // The light matrix is built once outside the loop, so the floor holds only the corner work:
  // 3,000 boxes with 8 corners give 24,000 transforms per iteration.
  o::BuildLookToViewMatrix(&lightView, view.light[0], o::ShadowUpHint(view.light[0]), view.camera.eye);
  for (auto _ : state) {
    f32 sum = 0.0f;
    for (const o::S_FLOAT_MATRIX44& box : casters) {
      o::S_FLOAT_VECTOR4 corners[8];
      o::ComputeBoxVolumeCorners(corners, box);
      for (const o::S_FLOAT_VECTOR4& c : corners) {
        o::S_FLOAT_VECTOR4 p;
        Vec4Transform(&p, &lightView, &c);
        // Summing one component of each result keeps the transforms in use without storing them.
        sum += p.z;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * casters.size());
}
BENCHMARK(BM_TransformBoxCorners3000);

}  // namespace
