// The effect manager's share of a frame: OrslDeviceUpdate (one posted call
// to the device's worker thread) with 128 positioned sounds playing on the
// FAudio-backed engine while its mixer runs. Each frame moves every sound
// (OrslSeSetPosition), so the update carries the requests to the core,
// places every emitter with the panner and sets each voice's volume, pitch,
// output matrices and low-pass in one committed operation set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "sound/se.h"
#include "tools/fixtures/wave_bank.h"

namespace {

constexpr u32 kSounds = 128;

struct Memory {
  void* block;
  explicit Memory(u32 size) : block(std::aligned_alloc(16, (size + 15) & ~15u)) {}
  ~Memory() { std::free(block); }
};

void SeUpdate128Positioned(benchmark::State& state) {
  SOrslDeviceConfig config{};
  config.flags = kOrslDeviceMasterEq | kOrslDeviceMasterLimiter;
  config.channels = 2;
  config.groups = 1;
  Memory deviceMemory(OrslDeviceGetMemorySize(&config));
  COrslDeviceCore* device = nullptr;
  if (OrslDeviceCreate(&device, &config, deviceMemory.block, OrslDeviceGetMemorySize(&config)) != kOrslOk) {
    state.SkipWithError("no device");
    return;
  }
  const SSeConfig seConfig{0, 8, 16, kSounds, 100, kSounds};
  Memory seMemory(OrslSeGetMemorySize(&seConfig));
  COrslSeManager* se = nullptr;
  OrslSeCreate(&se, device, &seConfig, seMemory.block, OrslSeGetMemorySize(&seConfig));

  // One looping mono sound with a distance low-pass.
  talv::fixtures::WaveBankTrack track;
  track.samples.resize(48000);
  for (size_t i = 0; i < track.samples.size(); ++i) track.samples[i] = static_cast<i16>((i * 37) % 2000 - 1000);
  track.flags = kOrslTrackLoop;
  talv::fixtures::WaveBankSound sound;
  sound.lowPassStrength = 1.0f;
  sound.maxDistance = 100.0f;
  sound.tracks = {track};
  const talv::fixtures::WaveBankBlocks blocks = talv::fixtures::WriteWaveBank({0, 1.0f, 0, {sound}});
  const SOrslWaveBank bank{blocks.header.data(), blocks.data.data(), static_cast<u32>(blocks.header.size()),
                           static_cast<u32>(blocks.data.size())};
  OrslSeRegisterBank(se, 0, 0, &bank);

  std::vector<u32> handles(kSounds);
  for (u32 i = 0; i < kSounds; ++i) {
    SSePlayParam3d play{};
    play.common = {0, 0, 0, 60, 1.0f, 0.0f, 0.0f, 0, 1, 0, 0, {0, 0}, 0};
    play.placement = {{static_cast<f32>(i % 16) * 3 - 24, 1, static_cast<f32>(i / 16) * 3 - 12, 0}, {}, 1, 100};
    OrslSePlay3d(se, 0, &play, &handles[i]);
  }
  OrslDeviceUpdate(device, kOrslUpdateAll);

  u32 frame = 0;
  for (auto _ : state) {
    const f32 shift = static_cast<f32>(frame++ % 60) * 0.1f;
    for (u32 i = 0; i < kSounds; ++i)
      OrslSeSetPosition(se, handles[i], static_cast<f32>(i % 16) * 3 - 24 + shift, 1, static_cast<f32>(i / 16) * 3 - 12);
    benchmark::DoNotOptimize(OrslDeviceUpdate(device, kOrslUpdateAll));
  }
  u32 playing = 0;
  for (u32 handle : handles) {
    u32 voiceState = 0;
    OrslSeGetVoiceState(se, handle, &voiceState);
    playing += voiceState == kSeVoicePlaying;
  }
  state.counters["playing"] = playing;
  OrslSeDestroy(se);
  OrslDeviceDestroy(device);
}
BENCHMARK(SeUpdate128Positioned)->Unit(benchmark::kMicrosecond);

}  // namespace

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
