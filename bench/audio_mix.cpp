// Mixing cost of one 10 ms pass through FAudio on its one mixer thread:
// 128 mono voices, each with the biquad filter effect and two sends (an
// 8-channel main submix and a 2-channel second send), from PCM16 or MS-ADPCM
// at 44.1 kHz. Also the biquad section kernels on their own, the sound
// device's per-frame update (one posted call to its worker thread stepping
// the registered objects and the group limiters), that update with the
// effect manager playing 128 positioned sounds, and the speaker panner's
// placement of positioned sounds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "bench/sound_device.h"
#include "platform/audio.h"
#include "sound/biquad.h"
#include "sound/device.h"
#include "sound/fx_filter.h"
#include "sound/se.h"
#include "tools/fixtures/wave_bank.h"

namespace {

using talv::bench::Block;
using talv::bench::GameDevice;

// Every benchmark here builds its scene first and times only the repeated step. MixPass keeps its
// engine graph in a Mixer, whose constructor also runs the first passes, and then asks for batches
// of passes. The two device benchmarks drive a GameDevice through OrslDeviceUpdate and stop with
// an error when there is no device. The kernel and panner benchmarks call their functions directly
// on local buffers.
constexpr u32 kVoices = 128;
constexpr u32 kRate = 44100;

// Owns the engine graph and the sample data its voices read. `ok` stays false unless the
// constructor gets to its end, so check it before asking for passes. The destructor also copes
// with a half-built graph.
struct Mixer {
  plat::IAudioEngine* engine = nullptr;
  plat::IAudioMasteringVoice* master = nullptr;
  plat::IAudioSubmixVoice* main = nullptr;
  plat::IAudioSubmixVoice* second = nullptr;
  std::vector<plat::IAudioSourceVoice*> voices;
  std::vector<COrslFXBiquadFilter*> filters;
  std::vector<u8> data;
  bool ok = false;

  explicit Mixer(bool adpcm) {
    if (plat::FAILED(plat::AudioCreate(&engine)) || plat::FAILED(engine->CreateMasteringVoice(&master, 2, 48000))) return;
    // The gate closes before any submix or source voice exists and opens again first in the
    // destructor. In between, passes are asked for through RunAudioPasses.
    plat::test::CloseAudioGate(engine);
    if (plat::FAILED(engine->CreateSubmixVoice(&main, 8, 48000, 0, 0x0F000000))) return;
    plat::AudioSendDescriptor toMain{0, main};
    plat::AudioVoiceSends mainOnly{1, &toMain};
    // The second submix feeds the main one, so its processing stage (0x08000000) has to be below
    // main's (0x0F000000): lower stages are mixed first.
    if (plat::FAILED(engine->CreateSubmixVoice(&second, 2, 48000, 0, 0x08000000, &mainOnly))) return;

    plat::ADPCMWAVEFORMAT format{};
    std::mt19937 rng(7);
    if (adpcm) {
      // A mono block of 512 bytes has a 7-byte header that carries two samples, and 505 bytes of
      // two 4-bit samples each: 2 + 1010 = 1012. The 32 extra bytes are two 16-bit fields and
      // seven coefficient pairs of 4 bytes.
      format.wfx = {plat::WAVE_FORMAT_ADPCM, 1, kRate, kRate * 512 / 1012, 512, 4, 32};
      format.wSamplesPerBlock = 1012;
      format.wNumCoef = 7;
      std::memcpy(format.aCoef, plat::kAdpcmCoefficients, sizeof(format.aCoef));
      // 44 blocks of 1012 samples make 44,528, just over a second at 44.1 kHz.
      data.resize(512 * 44);
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(rng());
      // Random bytes will do as sample codes but not as a header: the predictor picks one of the
      // seven coefficient pairs, so it must stay below 7. Bytes 1 and 2 are the step, low byte
      // first.
      for (size_t b = 0; b < data.size(); b += 512) {
        data[b] = static_cast<u8>(rng() % 7);  // predictor
        data[b + 1] = 16;                      // initial step
        data[b + 2] = 0;
      }
    } else {
      format.wfx = {plat::WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
      data.resize(kRate * 2);
      for (size_t i = 0; i < data.size(); i += 2) {
        // Noise from -10000 to 9999, well inside the 16-bit range.
        const i16 s = static_cast<i16>(static_cast<i32>(rng() % 20000) - 10000);
        std::memcpy(&data[i], &s, 2);
      }
    }
    SOrslBiquadCoef lowPass;
    OrslBiquadLowPass(&lowPass, 6000.0f * kOrslHzToFraction, 0.7071f);
    // One gain for each output channel of the mono source: only the first two of the eight get
    // sound.
    const f32 mainMatrix[8] = {0.7f, 0.7f, 0, 0, 0, 0, 0, 0};
    const f32 secondMatrix[2] = {0.3f, 0.3f};
    plat::AudioSendDescriptor sendList[2] = {{0, main}, {0, second}};
    plat::AudioVoiceSends sends{2, sendList};
    for (u32 v = 0; v < kVoices; ++v) {
      // Effects live in memory of their owner's.
      auto* filter = new (::operator new(sizeof(COrslFXBiquadFilter))) COrslFXBiquadFilter(kOrslFeatureSse2);
      // Stored before the voice is created, so the destructor frees the filter even if that
      // creation fails.
      filters.push_back(filter);
      plat::AudioEffectDescriptor d{static_cast<plat::IAudioProcessor*>(filter), 1, 1};
      plat::AudioEffectChain chain{1, &d};
      plat::IAudioSourceVoice* voice = nullptr;
      // 2.0 is the highest frequency ratio the voice accepts; the loop below asks for 1.127 at
      // most (voice 127).
      if (plat::FAILED(engine->CreateSourceVoice(&voice, &format.wfx, 0, 2.0f, nullptr, &sends, &chain))) return;
      voices.push_back(voice);
      voice->SetEffectParameters(0, &lowPass, sizeof(lowPass));
      voice->SetOutputMatrix(main, 1, 8, mainMatrix);
      voice->SetOutputMatrix(second, 1, 2, secondMatrix);
      plat::AudioBuffer buffer{};
      buffer.AudioBytes = static_cast<u32>(data.size());
      // All the voices read this one buffer, so `data` must not be resized or freed until they are
      // destroyed. The endless loop keeps them from running dry however long the benchmark runs.
      buffer.pAudioData = data.data();
      buffer.LoopCount = plat::AUDIO_LOOP_INFINITE;
      voice->SetFrequencyRatio(1.0f + 0.001f * v);
      if (plat::FAILED(voice->SubmitSourceBuffer(&buffer)) || plat::FAILED(voice->Start())) return;
    }
    // Ten passes run before any timing, and their result decides whether the mixer is usable.
    ok = plat::test::RunAudioPasses(engine, 10);
  }

  ~Mixer() {
    if (!engine) return;
    plat::test::OpenAudioGate(engine);
    // Voices go before the filters, since each voice's effect chain still points at its filter.
    for (plat::IAudioSourceVoice* v : voices) v->DestroyVoice();
    for (COrslFXBiquadFilter* f : filters) {
      f->Release();  // runs the destructor; the memory stays ours
      ::operator delete(f);
    }
    engine->Release();
  }
};

void MixPass(benchmark::State& state) {
  Mixer mixer(state.range(0) != 0);
  if (!mixer.ok) {
    state.SkipWithError("no engine");
    return;
  }
  // Each iteration runs 20 passes and reports their mean, so a batch of 4 ms counts as 0.2 ms a
  // pass.
  constexpr u32 kBatch = 20;
  for (auto _ : state) {
    // Wall time is taken by hand because the mixing happens on the engine's thread, where this
    // thread's processor time would miss it.
    const auto start = std::chrono::steady_clock::now();
    plat::test::RunAudioPasses(mixer.engine, kBatch);
    const std::chrono::duration<f64> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count() / kBatch);
  }
  state.SetLabel(state.range(0) ? "ADPCM" : "PCM16");
}
BENCHMARK(MixPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BiquadKernel(benchmark::State& state) {
  const u32 channels = static_cast<u32>(state.range(0));
  const bool simd = state.range(1) != 0;
  SOrslBiquadStage stage{};
  OrslBiquadPeaking(&stage.coef, 0.02f, 2.0f, 2.0f);
  // 480 frames are 10 ms at 48 kHz. Neither the samples nor the stage is reset between iterations.
  std::vector<f32> samples(480 * channels, 0.25f);
  const OrslBiquadKernel kernel = OrslBiquadChooseKernel(channels, simd);
  for (auto _ : state) {
    kernel(&stage, samples.data(), 480, channels);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetLabel(simd ? "vector" : "scalar");
}
BENCHMARK(BiquadKernel)->ArgsProduct({{1, 2, 8, 12}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Its step does nothing, so DeviceUpdate measures the cost of the update itself and not of any
// client's work.
struct NoStep final : IOrslDeviceClient {
  void OnDeviceUpdate() override {}
};

void DeviceUpdate(benchmark::State& state) {
  GameDevice d;
  if (!d.device) return state.SkipWithError("no device");
  NoStep clients[5];
  OrslDeviceRegisterEffectManager(d.device, &clients[0]);
  for (int i = 1; i < 5; ++i) OrslDeviceRegisterStreamPlayer(d.device, &clients[i]);
  for (auto _ : state) benchmark::DoNotOptimize(OrslDeviceUpdate(d.device, kOrslUpdateAll));
}
BENCHMARK(DeviceUpdate)->Unit(benchmark::kMicrosecond);

// Each frame moves all 128 sounds (OrslSeSetPosition) and updates: the
// requests reach the core, every emitter is placed and each voice's volume,
// pitch, matrices and low-pass are set in one committed operation set.
void SeUpdate128Positioned(benchmark::State& state) {
  constexpr u32 kSounds = 128;
  GameDevice d;
  if (!d.device) return state.SkipWithError("no device");
  const SSeConfig config{0, 8, 16, kSounds, 100, kSounds};
  // The manager lives in memory the caller supplies, sized from the same config that creates it.
  Block memory(OrslSeGetMemorySize(&config));
  COrslSeManager* se = nullptr;
  OrslSeCreate(&se, d.device, &config, memory.memory, OrslSeGetMemorySize(&config));

  // One looping mono sound with a distance low-pass.
  talv::fixtures::WaveBankTrack track;
  track.samples.resize(48000);
  // A sawtooth from -1000 to 999. The subtraction wraps in size_t for the lower half, and the cast
  // to i16 brings the negative value back: i = 0 gives -1000.
  for (size_t i = 0; i < track.samples.size(); ++i) track.samples[i] = static_cast<i16>((i * 37) % 2000 - 1000);
  track.flags = kOrslTrackLoop;
  talv::fixtures::WaveBankSound sound;
  sound.lowPassStrength = 1.0f;
  sound.maxDistance = 100.0f;
  sound.tracks = {track};
  const talv::fixtures::WaveBankBlocks blocks = talv::fixtures::WriteWaveBank({0, 1.0f, 0, {sound}});
  // The bank only points into `blocks`, which stays alive until after the manager is destroyed.
  const SOrslWaveBank bank{blocks.header.data(), blocks.data.data(), static_cast<u32>(blocks.header.size()),
                           static_cast<u32>(blocks.data.size())};
  OrslSeRegisterBank(se, 0, 0, &bank);

  // Lays the sounds out in 8 rows of 16, 3 units apart: sound 0 is at x -24, z -12 and sound 127
  // at x 21, z 9, before the shift along x.
  auto place = [](u32 i, f32 shift) {
    return SSe3dParams{
        {static_cast<f32>(i % 16) * 3 - 24 + shift, 1, static_cast<f32>(i / 16) * 3 - 12, 0}, {}, 1, 100};
  };
  std::vector<u32> handles(kSounds);
  for (u32 i = 0; i < kSounds; ++i) {
    const SSePlayParam3d play{{0, 0, 0, 60, 1.0f, 0.0f, 0.0f, 0, 1, 0, 0, {0, 0}, 0}, place(i, 0)};
    OrslSePlay3d(se, 0, &play, &handles[i]);
  }
  // Takes in the 128 play requests ahead of the loop, so that starting them is not timed.
  OrslDeviceUpdate(d.device, kOrslUpdateAll);
  u32 frame = 0;
  for (auto _ : state) {
    // The shift climbs from 0 to 5.9 in 60 frames and starts over, so positions change every frame
    // but never drift away.
    const f32 shift = static_cast<f32>(frame++ % 60) * 0.1f;
    for (u32 i = 0; i < kSounds; ++i) {
      const SSe3dParams p = place(i, shift);
      OrslSeSetPosition(se, handles[i], p.position[0], p.position[1], p.position[2]);
    }
    benchmark::DoNotOptimize(OrslDeviceUpdate(d.device, kOrslUpdateAll));
  }
  // Counts the voices still playing after the last frame; below 128, the timed updates carried
  // fewer sounds than the name says.
  u32 playing = 0;
  for (u32 handle : handles) {
    u32 voiceState = 0;
    OrslSeGetVoiceState(se, handle, &voiceState);
    playing += voiceState == kSeVoicePlaying;
  }
  state.counters["playing"] = playing;
  // Destroyed by hand while its memory block and the device still exist; both go when the function
  // returns.
  OrslSeDestroy(se);
}
BENCHMARK(SeUpdate128Positioned)->Unit(benchmark::kMicrosecond);

void PannerCompute(benchmark::State& state) {
  OrslPanner panner;
  OrslPannerInit(&panner);
  // Front has length 1 (0.36 + 0.64) and is at right angles to top.
  panner.front = {0.6f, 0, -0.8f, 0};
  panner.top = {0, 1, 0, 0};
  panner.velocity = {1, 0, 0, 0};
  OrslPannerUpdate(&panner);
  OrslEmitter emitters[64];
  for (int i = 0; i < 64; ++i) {
    OrslEmitterInit(&emitters[i]);
    // An 8 by 8 grid, 7 units apart, from -25 to 24 on both axes.
    emitters[i].position = {static_cast<f32>(i % 8) * 7 - 25, 1, static_cast<f32>(i / 8) * 7 - 25, 1};
    emitters[i].velocity = {0, 0, 3, 0};
    emitters[i].lowPassFactor = 1;
  }
  for (auto _ : state) {
    for (OrslEmitter& e : emitters) OrslPannerCompute(&e, &panner);
    benchmark::DoNotOptimize(emitters);
  }
  // Counts emitters, so the reported rate is placements a second and not rounds of 64.
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(PannerCompute);

}  // namespace
