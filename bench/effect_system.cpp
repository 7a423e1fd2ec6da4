// The effect display list's bucket sort beside a comparison sort of the same
// keys, the effect generator under its lock beside a bare LCG step, and the
// effect vector noise beside the engine's gradient noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/core/noise.h"
#include "engine/core/system.h"
#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_noise.h"
#include "platform/platform.h"

namespace {

// Shared by both sorts, so their rates compare directly. Over 8,192 buckets it averages about 12
// entries a bucket, though the logarithmic depth scale need not fill them evenly.
constexpr u32 kItems = 100000;
constexpr u32 kBuckets = 8192;

// View depths over the far distance, spread over near 1 .. far 1024.
std::vector<f32> Depths() {
  std::vector<f32> depths(kItems);
  u32 state = 12345;
  for (f32& d : depths) {
    // A fixed seed and wrapping u32 arithmetic give both benchmarks the same keys.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits fit an f32 exactly. They map to 1 .. 1024 and are then divided by 1024, so
    // the smallest depth is about 0.00098 and none is zero.
    d = (1.0f + static_cast<f32>(state >> 8) * (1023.0f / 16777216.0f)) / 1024.0f;
  }
  return depths;
}

void BM_EffectBucketRegisterAndChain(benchmark::State& state) {
  const std::vector<f32> depths = Depths();
  std::vector<orgl::S_EFFECT_DRAW_ENTRY> entries(kItems);
  std::vector<orgl::S_EFFECT_DRAW_ENTRY*> heads(kBuckets);
  // One item serves for every entry, as only the depth differs.
  orgl::S_EFFECT_DRAW_ITEM item{};
  orgl::CEffectDepthBuckets buckets;
  buckets.Init(entries.data(), kItems, heads.data(), kBuckets);
  const f32 scale = 1.0f / orgl::EffectDepthLog(1024.0f);
  for (auto _ : state) {
    // Empties the buckets for the next round; the entry array has room for exactly one round of
    // kItems.
    buckets.Reset(scale);
    for (f32 d : depths) (void)buckets.Insert(&item, 0, d);
    benchmark::DoNotOptimize(buckets.Chain());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_EffectBucketRegisterAndChain)->Unit(benchmark::kMicrosecond);

void BM_StdSortOfTheSameKeys(benchmark::State& state) {
  const std::vector<f32> depths = Depths();
  std::vector<f32> keys(kItems);
  for (auto _ : state) {
    // Restores the unsorted order each time, since otherwise later iterations would sort sorted
    // keys. The copy counts towards the time.
    std::copy(depths.begin(), depths.end(), keys.begin());
    std::sort(keys.begin(), keys.end(), std::greater<f32>());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StdSortOfTheSameKeys)->Unit(benchmark::kMicrosecond);

// Sets up once what the noise benchmarks share. The platform and the system come before the lock
// and the seeding, and block has to outlive the system created in it.
struct NoiseSystem {
  NoiseSystem() : block(16 << 20) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = orgl::CDX11System::Create(block.data(), block.size(), nullptr);
    locked = orgl::AcquireEffectNoise();
    orgl::SeedNoiseValues(1);
    orgl::SeedNoiseVectors(2);
  }
  std::vector<u8> block;
  orgl::CDX11System* system;
  bool locked;
};

// Built on the first call and kept until the program ends, so setup happens once, before the
// caller's timed loop, and later callers reuse the same seeded tables.
NoiseSystem& Noise() {
  static NoiseSystem noise;
  return noise;
}

void BM_EffectRandomUnitLocked(benchmark::State& state) {
  if (!Noise().locked) state.SkipWithError("no noise lock");
  for (auto _ : state) benchmark::DoNotOptimize(orgl::EffectRandomUnit());
}
BENCHMARK(BM_EffectRandomUnitLocked);

void BM_BareLcgStep(benchmark::State& state) {
  u32 s = 1;
  for (auto _ : state) {
    s = s * 69069u + 1u;
    // The top 16 bits divided by 65,535 give 0 to 1 with both ends included. From s = 1 the first
    // step gives 69,070, whose top half is 1, so about 0.000015.
    benchmark::DoNotOptimize(static_cast<f32>(s >> 16) / 65535.0f);
  }
}
BENCHMARK(BM_BareLcgStep);

void BM_EffectNoiseVectorFractal4D(benchmark::State& state) {
  (void)Noise();
  orgl::S_FLOAT_VECTOR4 v = {0.1f, 0.2f, 0.3f, 0.4f}, out;
  for (auto _ : state) {
    orgl::NoiseVectorFractalN(&out, &v, 1.0f, 3, 4);
    benchmark::DoNotOptimize(out);
    // Shifts the input so that each call computes a new value.
    v.x += 0.001f;
  }
}
BENCHMARK(BM_EffectNoiseVectorFractal4D);

void BM_EngineFractalNoise4(benchmark::State& state) {
  // The table is local and filled before timing, so this benchmark doesn't go through Noise().
  u8 permutation[256];
  InitNoisePermutation(permutation);
  f32 x = 0.1f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FractalNoise4(permutation, x, 0.2f, 0.3f, 0.4f, 3, 0.5f));
    x += 0.001f;
  }
}
BENCHMARK(BM_EngineFractalNoise4);

}  // namespace
