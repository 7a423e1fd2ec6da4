// Effect sound banks on the game's device (FAudio underneath): how long
// removing a bank takes while two of its sounds play (one paused), with the
// mixer running in real time and with it standing still at the pass gate.
// The removal silences the voices and frees them without waiting for a pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/sound_device.h"
#include "sound/se.h"
#include "tools/fixtures/wave_bank.h"

namespace {

using Clock = std::chrono::steady_clock;

using talv::bench::Block;
using talv::bench::GameDevice;

// One sound of two looping mono tracks, as the game's banks hold them.
const talv::fixtures::WaveBankBlocks& Bank() {
  static const talv::fixtures::WaveBankBlocks blocks = [] {
    talv::fixtures::WaveBankSound sound;
    for (i16 value : {16384, 8192}) {
      talv::fixtures::WaveBankTrack track;
      track.samples = talv::fixtures::ConstantSamples(value, 48 * 500);
      track.flags = kOrslTrackLoop;
      sound.tracks.push_back(track);
    }
    return talv::fixtures::WriteWaveBank({0, 1.0f, 0, {sound}});
  }();
  return blocks;
}

void RemoveBankWhilePlaying(benchmark::State& state) {
  const bool mixerStill = state.range(0) != 0;
  GameDevice d;
  if (!d.engine) {
    state.SkipWithError("no device");
    return;
  }
  SSeConfig config{0, 2, 4, 16, 8, 8};
  Block block(OrslSeGetMemorySize(&config));
  COrslSeManager* se = nullptr;
  if (OrslSeCreate(&se, d.device, &config, block.memory, OrslSeGetMemorySize(&config)) != kOrslOk) {
    state.SkipWithError("no effect manager");
    return;
  }
  const SOrslWaveBank view{Bank().header.data(), Bank().data.data(), static_cast<u32>(Bank().header.size()),
                           static_cast<u32>(Bank().data.size())};
  SSePlayParam play{};
  play.common = {0, 0, 0, 60, 1.0f, 0.0f, 0.0f, 0, 1, 0, 0, {0, 0}, 0};
  f64 worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    OrslSeRegisterBank(se, 0, 0, &view);
    u32 playing = 0, paused = 0;
    OrslSePlay(se, 0, &play, &playing);
    OrslSePlay(se, 0, &play, &paused);
    OrslDeviceUpdate(d.device, kOrslUpdateAll);
    OrslSePauseVoice(se, paused);
    OrslDeviceUpdate(d.device, kOrslUpdateAll);
    // The voices reach the mix before the removal.
    OrslDeviceWaitForPass(d.device, OrslDeviceGetPassCount(d.device), 1000);
    if (mixerStill) plat::test::CloseAudioGate(d.engine);
    state.ResumeTiming();
    const auto start = Clock::now();
    OrslSeUnregisterBank(se, 0, 0);
    const std::chrono::duration<f64, std::milli> took = Clock::now() - start;
    worst = std::max(worst, took.count());
    state.PauseTiming();
    if (mixerStill) plat::test::OpenAudioGate(d.engine);
    OrslSeReleaseHandle(se, playing);
    OrslSeReleaseHandle(se, paused);
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst;
  state.SetLabel(mixerStill ? "mixer standing still" : "mixer running");
  OrslSeDestroy(se);
}
BENCHMARK(RemoveBankWhilePlaying)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
