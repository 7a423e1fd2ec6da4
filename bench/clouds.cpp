// The stage's cloud particles: one object of 500 particles stepped, and its
// visible particles written as quads into a display list, per particle,
// beside a plain loop that only moves the same records.
#include <benchmark/benchmark.h>

#include "bench/headless_device.h"
#include "engine/environment/cloud_particles.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"

namespace {

// Serves as the object's capacity, the plain loop's bound and the divisor in PerParticle, so the
// three rows stay comparable per particle.
constexpr u32 kCloudParticles = 500;
constexpr orgl::S_CLOUD_SETTINGS kBenchClouds = {0, 0, 60000.0f, 84852.6f, 60000.0f, 2.0f, 1.0f, 0};

talv::bench::HeadlessDevice& Device() {
  // Built on the first call and shared by the benchmarks after it; the calls are made in setup,
  // outside the timed loops.
  static talv::bench::HeadlessDevice device(64u << 20);
  return device;
}

// Seconds per particle (shown inverted as a time per item).
void PerParticle(benchmark::State& state) {
  // The invariant rate multiplies 500 by the iteration count and divides by the time; kInvert
  // turns that over. An iteration of 5 us thus reads as 10 ns.
  state.counters["per_particle"] = benchmark::Counter(
      kCloudParticles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Clouds {
  Clouds() {
    orgl::CDX11Texture* texture = Device().device->CreateTexture(64, 64, 1, 0, 0, 0);
    atlas = orgl::CCloudParticleTexture::Create(texture, 2, 2, nullptr);
    // Drops the local reference once the atlas has been made, which leaves the destructor only the
    // object and the atlas to release.
    orgl::ReleaseResourceRef(texture);
    object = orgl::CCloudParticleObject::Create(Device().system->GetAllocator(), kCloudParticles, atlas);
    object->Configure(40000.0f, kBenchClouds);
    object->Respawn(0.8f, &kBenchClouds);
    object->m_windX = 300.0f;
    object->m_windZ = 120.0f;
    object->m_swirl = 0.5f;
  }
  ~Clouds() {
    orgl::ReleaseResourceRef(object);
    orgl::ReleaseResourceRef(atlas);
  }
  orgl::CCloudParticleTexture* atlas = nullptr;
  orgl::CCloudParticleObject* object = nullptr;
};

void BM_CloudUpdate(benchmark::State& state) {
  Clouds clouds;
  for (auto _ : state) clouds.object->Update(1.0f / 60.0f);
  benchmark::DoNotOptimize(clouds.object->Particle(0).x);
  PerParticle(state);
}
BENCHMARK(BM_CloudUpdate);

void BM_CloudAddParticles(benchmark::State& state) {
  Clouds clouds;
  // One step of a whole second before timing; the timed loop never calls Update, so it measures
  // the list alone.
  clouds.object->Update(1.0f);
  orgl::CCloudDisplayList* list = orgl::CCloudDisplayList::Create(nullptr, 3);
  if (!list || !list->CreateBuffers(Device().device, 1500, 1)) {
    state.SkipWithError("no display list");
    return;
  }
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 100, 0, 1}, {0, 20000, 30000, 1}, {0, 1, 0, 0}, 0.0f, 1.2f, 10.0f, 200000.0f, 1.78f, 0.0f);
  for (auto _ : state) {
    if (!list->Begin(&camera)) break;
    list->AddParticles(clouds.object);
    list->End();
  }
  // Read once after the loop. The time is still divided by all 500 particles, however few became
  // quads.
  state.counters["quads"] = list->GetDrawnQuadCount();
  PerParticle(state);
  orgl::ReleaseResourceRef(list);
}
BENCHMARK(BM_CloudAddParticles);

// The floor: every record moved by the wind, nothing else.
void BM_PlainParticleLoop(benchmark::State& state) {
  Clouds clouds;
  for (auto _ : state) {
    for (u32 i = 0; i < kCloudParticles; ++i) {
      orgl::S_CLOUD_PARTICLE& p = clouds.object->Particle(i);
      // 5 and 2 are the winds 300 and 120 over 1/60 s. The weight falls from 1 at altitude 0 to
      // 0.6 at altitude 1, where x moves by 3 and z by 1.2.
      p.x += 5.0f * (0.6f + 0.4f * (1.0f - p.altitude));
      p.z += 2.0f * (0.6f + 0.4f * (1.0f - p.altitude));
    }
    benchmark::ClobberMemory();
  }
  PerParticle(state);
}
BENCHMARK(BM_PlainParticleLoop);

}  // namespace
