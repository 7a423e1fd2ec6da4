// Stream players on the sound device (FAudio underneath, the game's
// configuration): how many 10 ms passes pass from OrslStreamPlay (and the
// frame's device update) to the first sound in the mix, with the mixer
// running in real time; whether the fill thread keeps a Vorbis file stream
// fed (late submissions and silent passes) at real-time speed and at eight
// times it; and what one pass costs the mixer thread with four Vorbis
// streams playing beside 128 effect voices (plain mono source voices with
// the biquad filter and the device's two sends).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/sound_device.h"
#include "platform/audio.h"
#include "sound/fx_filter.h"
#include "sound/stream_player.h"
#include "sound/stream_testing.h"
#include "tools/fixtures/sound_streams.h"

namespace {

using Clock = std::chrono::steady_clock;

using talv::bench::Block;
using talv::bench::GameDevice;

struct Player {
  std::vector<u8> buffer = std::vector<u8>(512 * 1024);
  SOrslStreamConfig config{0, static_cast<u32>(buffer.size()), buffer.data(), 1};
  Block block{OrslStreamGetMemorySize(&config)};
  COrslStreamPlayer* player = nullptr;
  explicit Player(COrslDeviceCore* device) {
    OrslStreamCreate(&player, device, &config, block.memory, OrslStreamGetMemorySize(&config));
  }
  ~Player() {
    if (player) OrslStreamDestroy(player);
  }
};

const std::vector<u8>& Music() {
  static const std::vector<u8> ogg = talv::fixtures::MakeOggVorbis(
      talv::fixtures::TonePcm16(48000 * 4, 2, 48000, 0.3f), 2, 48000, {"LOOP=0"}, 0.3f);
  return ogg;
}

const std::vector<u8>& Wave() {
  static const std::vector<u8> wav =
      talv::fixtures::MakeWav(2, 48000, 16, talv::fixtures::AsBytes(talv::fixtures::TonePcm16(48000, 2, 48000)));
  return wav;
}

// The first pass of the capture that holds a sample above the keep-alive
// signal's level (0-based), or -1.
i64 FirstSoundingPass(const std::vector<f32>& capture) {
  for (size_t i = 0; i < capture.size(); ++i)
    if (std::fabs(capture[i]) > 1e-3f) return static_cast<i64>(i / (2 * plat::AUDIO_QUANTUM_FRAMES));
  return -1;
}

void StartLatency(benchmark::State& state) {
  const bool vorbisFile = state.range(0) != 0;
  GameDevice d;
  if (!d.engine) {
    state.SkipWithError("no device");
    return;
  }
  Player p(d.device);
  orsl_test::CHeldFile disk(Music());
  COrslStrFile memory;
  memory.OpenMemory(Wave().data(), static_cast<u32>(Wave().size()), nullptr);
  COrslStrFile& file = vorbisFile ? static_cast<COrslStrFile&>(disk) : memory;
  plat::test::StartAudioCapture(d.engine);
  f64 passes = 0.0;
  i64 worst = 0;
  SOrslStreamPlayBlock block{};
  for (auto _ : state) {
    plat::test::TakeAudioCapture(d.engine);
    OrslStreamPlay(p.player, &file, 0, &block);
    OrslDeviceUpdate(d.device, kOrslUpdateAll);
    std::vector<f32> capture;
    i64 first = -1;
    for (int tries = 0; tries < 500 && first < 0; ++tries) {
      OrslDeviceWaitForPass(d.device, OrslDeviceGetPassCount(d.device), 100);
      const std::vector<f32> more = plat::test::TakeAudioCapture(d.engine);
      capture.insert(capture.end(), more.begin(), more.end());
      first = FirstSoundingPass(capture);
    }
    passes += static_cast<f64>(first + 1);
    worst = std::max(worst, first + 1);
    state.PauseTiming();
    const SOrslStreamStopBlock stop{0, 0, 0};
    OrslStreamStop(p.player, &stop);
    OrslDeviceUpdate(d.device, kOrslUpdateAll);
    while (OrslStreamGetState(p.player) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
  }
  state.counters["passes"] = passes / static_cast<f64>(state.iterations());
  state.counters["worst_passes"] = static_cast<f64>(worst);
  state.SetLabel(vorbisFile ? "Vorbis file" : "WAV in memory");
}
BENCHMARK(StartLatency)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Six seconds of music-like sound, looped for ever.
const std::vector<u8>& LongMusic() {
  static const std::vector<u8> ogg = talv::fixtures::MakeOggVorbis(
      talv::fixtures::TonePcm16(48000 * 6, 2, 48000, 0.4f), 2, 48000, {"LOOP=0"}, 0.2f);
  return ogg;
}

// Ten seconds of a Vorbis file streamed through the fill thread's ring. The
// argument is the mixer's speed: 1 is its own real-time pace; above 1 the
// passes run at the gate in batches of 32 (320 ms of sound) paced that many
// times faster. Counts the buffer ends whose data the fill thread had not
// decoded in time and the passes that came out silent.
void VorbisFileStream(benchmark::State& state) {
  const u32 speed = static_cast<u32>(state.range(0));
  constexpr u32 kPasses = 1000;  // 10 s of sound
  GameDevice d;
  if (!d.engine) {
    state.SkipWithError("no device");
    return;
  }
  Player p(d.device);
  orsl_test::CHeldFile disk(LongMusic());
  SOrslStreamPlayBlock block{};
  block.loopCount = -1;
  u32 late = 0, silent = 0;
  for (auto _ : state) {
    COrslXA2Stream& voice = p.player->m_core.m_voice;
    const u32 lateBefore = voice.GetLateSubmissions();
    OrslStreamPlay(p.player, &disk, 0, &block);
    OrslDeviceUpdate(d.device, kOrslUpdateAll);
    while (!(OrslStreamGetState(p.player) & kOrslStrStarted)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::test::StartAudioCapture(d.engine);
    if (speed <= 1) {
      const u32 first = OrslDeviceGetPassCount(d.device);
      while (OrslDeviceGetPassCount(d.device) - first < kPasses)
        OrslDeviceWaitForPass(d.device, OrslDeviceGetPassCount(d.device), 100);
    } else {
      plat::test::CloseAudioGate(d.engine);
      const auto start = Clock::now();
      for (u32 passes = 0; passes < kPasses; passes += 32) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(passes * 10 / speed));
        plat::test::RunAudioPasses(d.engine, 32);
        while (!voice.AllBufferEndsAnswered()) std::this_thread::yield();
      }
      plat::test::OpenAudioGate(d.engine);
    }
    const std::vector<f32> capture = plat::test::TakeAudioCapture(d.engine);
    const i64 first = FirstSoundingPass(capture);
    const size_t pass = 2 * plat::AUDIO_QUANTUM_FRAMES;
    for (size_t at = first < 0 ? capture.size() : static_cast<size_t>(first) * pass; at + pass <= capture.size();
         at += pass) {
      f32 peak = 0.0f;
      for (size_t i = at; i < at + pass; ++i) peak = std::max(peak, std::fabs(capture[i]));
      silent += peak < 0.01f;
    }
    late += voice.GetLateSubmissions() - lateBefore;
    const SOrslStreamStopBlock stop{0, 0, 0};
    OrslStreamStop(p.player, &stop);
    OrslDeviceUpdate(d.device, kOrslUpdateAll);
    while (OrslStreamGetState(p.player) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state.counters["late_submissions"] = late;
  state.counters["silent_passes"] = silent;
  state.SetLabel(std::to_string(speed) + "x real time");
}
BENCHMARK(VorbisFileStream)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 128 mono source voices as effect voices make them: PCM16 at 44.1 kHz, the
// biquad filter in the chain, the device's sends for the main route.
struct EffectVoices {
  std::vector<plat::IAudioSourceVoice*> voices;
  std::vector<u8*> filters;
  std::vector<u8> data;
  COrslDeviceCore* device;

  explicit EffectVoices(COrslDeviceCore* d) : device(d) {
    std::mt19937 rng(7);
    data.resize(44100 * 2);
    for (size_t i = 0; i < data.size(); i += 2) {
      const i16 s = static_cast<i16>(static_cast<i32>(rng() % 20000) - 10000);
      data[i] = static_cast<u8>(s);
      data[i + 1] = static_cast<u8>(s >> 8);
    }
    plat::AudioSendDescriptor sends[3];
    const u32 count = OrslDeviceGetSends(device, sends, 1);
    const plat::AudioVoiceSends list{count, sends};
    const plat::WAVEFORMATEX format{plat::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    SOrslBiquadCoef lowPass;
    OrslBiquadLowPass(&lowPass, 6000.0f * kOrslHzToFraction, 0.7071f);
    const f32 mainRow[8] = {0.7f, 0.7f, 0, 0, 0, 0, 0, 0};
    const f32 secondRow[2] = {0.3f, 0.3f};
    plat::IAudioEngine* engine = OrslDeviceGetEngine(device);
    for (u32 v = 0; v < 128; ++v) {
      u8* memory = static_cast<u8*>(::operator new(sizeof(COrslFXBiquadFilter)));
      auto* filter = new (memory) COrslFXBiquadFilter(OrslDeviceGetFeatures(device));
      filters.push_back(memory);
      const plat::AudioEffectDescriptor effect{static_cast<plat::IAudioProcessor*>(filter), 1, 1};
      const plat::AudioEffectChain chain{1, &effect};
      plat::IAudioSourceVoice* voice = nullptr;
      const bool made = plat::SUCCEEDED(engine->CreateSourceVoice(&voice, &format, 0, 2.0f, nullptr, &list, &chain));
      filter->Release();
      if (!made) break;
      voices.push_back(voice);
      voice->SetEffectParameters(0, &lowPass, sizeof lowPass);
      voice->SetOutputMatrix(sends[0].pOutputVoice, 1, 8, mainRow);
      voice->SetOutputMatrix(sends[1].pOutputVoice, 1, 2, secondRow);
      plat::AudioBuffer buffer{};
      buffer.AudioBytes = static_cast<u32>(data.size());
      buffer.pAudioData = data.data();
      buffer.LoopCount = plat::AUDIO_LOOP_INFINITE;
      voice->SetFrequencyRatio(1.0f + 0.001f * v);
      voice->SubmitSourceBuffer(&buffer);
      voice->Start(0);
    }
    engine->Release();
  }
  ~EffectVoices() {
    for (plat::IAudioSourceVoice* v : voices) v->DestroyVoice();
    for (u8* f : filters) ::operator delete(f);
  }
};

void MixPassWithStreams(benchmark::State& state) {
  const u32 streams = static_cast<u32>(state.range(0));
  GameDevice d;
  if (!d.engine) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<std::unique_ptr<Player>> players;
  std::vector<std::unique_ptr<COrslStrFile>> files;
  SOrslStreamPlayBlock block{};
  block.loopCount = -1;
  for (u32 i = 0; i < streams; ++i) {
    players.push_back(std::make_unique<Player>(d.device));
    files.push_back(std::make_unique<COrslStrFile>());
    files.back()->OpenMemory(Music().data(), static_cast<u32>(Music().size()), nullptr);
    OrslStreamPlay(players.back()->player, files.back().get(), 0, &block);
  }
  OrslDeviceUpdate(d.device, kOrslUpdateAll);
  for (auto& p : players)
    while (!(OrslStreamGetState(p->player) & kOrslStrStarted))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EffectVoices effects(d.device);
  plat::test::CloseAudioGate(d.engine);
  // A batch mixes less than one 32 KB buffer per stream; between batches the
  // voices refill (not timed).
  constexpr u32 kBatch = 16;
  for (auto _ : state) {
    const auto start = Clock::now();
    plat::test::RunAudioPasses(d.engine, kBatch);
    const std::chrono::duration<f64> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count() / kBatch);
    for (auto& p : players)
      while (!p->player->m_core.m_voice.AllBufferEndsAnswered()) std::this_thread::yield();
  }
  u32 late = 0;
  for (auto& p : players) late += p->player->m_core.m_voice.GetLateSubmissions();
  state.counters["late_submissions"] = late;
  state.SetLabel(std::to_string(streams) + " Vorbis streams, " + std::to_string(effects.voices.size()) +
                 " effect voices");
  players.clear();
}
BENCHMARK(MixPassWithStreams)->Arg(0)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
