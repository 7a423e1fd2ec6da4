// The sound device's per-frame costs: the update (one posted call to the
// worker thread stepping the registered objects and the group limiters) on
// the FAudio-backed engine, and the speaker panner's placement of one
// positioned sound.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/platform.h"
#include "sound/device.h"

namespace {

// Does nothing when stepped, so the measured time is that of the device's own update and its calls
// to the clients.
struct NoStep final : IOrslDeviceClient {
  void OnDeviceUpdate() override {}
};

void DeviceUpdate(benchmark::State& state) {
  SOrslDeviceConfig config{};
  config.flags = kOrslDeviceMasterEq | kOrslDeviceMasterLimiter;
  config.channels = 2;
  config.groups = 1;
  const u32 size = OrslDeviceGetMemorySize(&config);
  // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up to
  // 16: 100 becomes 112. The device is still told the unrounded size.
  void* memory = std::aligned_alloc(16, (size + 15) & ~15u);
  COrslDeviceCore* device = nullptr;
  if (OrslDeviceCreate(&device, &config, memory, size) != kOrslOk) {
    state.SkipWithError("no device");
    std::free(memory);
    return;
  }
  // One client acts as the effect manager and four as stream players. They are declared outside
  // the loop and outlive the device, which is destroyed before its memory is freed.
  NoStep clients[5];
  OrslDeviceRegisterEffectManager(device, &clients[0]);
  for (int i = 1; i < 5; ++i) OrslDeviceRegisterStreamPlayer(device, &clients[i]);
  for (auto _ : state) benchmark::DoNotOptimize(OrslDeviceUpdate(device, kOrslUpdateAll));
  OrslDeviceDestroy(device);
  std::free(memory);
}
BENCHMARK(DeviceUpdate)->Unit(benchmark::kMicrosecond);

void PannerCompute(benchmark::State& state) {
  OrslPanner panner;
  OrslPannerInit(&panner);
  panner.front = {0.6f, 0, -0.8f, 0};
  panner.top = {0, 1, 0, 0};
  panner.velocity = {1, 0, 0, 0};
  // Applied after the directions and velocity are set, and before any emitter is computed against
  // the panner.
  OrslPannerUpdate(&panner);
  OrslEmitter emitters[64];
  for (int i = 0; i < 64; ++i) {
    OrslEmitterInit(&emitters[i]);
    // An 8 by 8 grid with a spacing of 7, from -25 to 24 on both axes, so the emitters lie on all
    // sides of the origin.
    emitters[i].position = {static_cast<f32>(i % 8) * 7 - 25, 1, static_cast<f32>(i / 8) * 7 - 25, 1};
    emitters[i].velocity = {0, 0, 3, 0};
    emitters[i].lowPassFactor = 1;
  }
  for (auto _ : state) {
    for (OrslEmitter& e : emitters) OrslPannerCompute(&e, &panner);
    benchmark::DoNotOptimize(emitters);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(PannerCompute);

}  // namespace

// Has its own main because the platform must be started headless before any benchmark runs and
// shut down after the last.
int main(int argc, char** argv) {
  plat::Config config;
  config.backend = plat::Backend::Headless;
  plat::Init(config);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  plat::Shutdown();
  return 0;
}
