// Stream readers on their fill threads: how much faster than real time one
// fill thread decodes Vorbis, and eight looping Vorbis streams consumed as
// eight streaming voices would over 60 s of audio (paced at real time, or
// faster), counting submissions the rings could not serve in time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "sound/stream_testing.h"
#include "sound/vorbis_reader.h"
#include "tools/fixtures/sound_streams.h"

namespace {

constexpr u32 kRate = 44100;
constexpr u32 kSeconds = 20;
constexpr u32 kBufferBytes = 32768;   // one streaming-voice buffer
constexpr u32 kRingBytes = 256 * 1024;

using Clock = std::chrono::steady_clock;

// A voice that takes every buffer and keeps nothing.
class CSinkVoice final : public plat::IAudioSourceVoice {
 public:
  plat::HRESULT SubmitSourceBuffer(const plat::AudioBuffer*, const plat::AudioBufferWma*) override {
    return plat::S_OK;
  }
  void GetVoiceDetails(plat::AudioVoiceDetails*) override {}
  plat::HRESULT SetOutputVoices(const plat::AudioVoiceSends*) override { return plat::S_OK; }
  plat::HRESULT SetEffectChain(const plat::AudioEffectChain*) override { return plat::S_OK; }
  plat::HRESULT EnableEffect(u32, u32) override { return plat::S_OK; }
  plat::HRESULT DisableEffect(u32, u32) override { return plat::S_OK; }
  void GetEffectState(u32, plat::BOOL*) override {}
  plat::HRESULT SetEffectParameters(u32, const void*, u32, u32) override { return plat::S_OK; }
  plat::HRESULT GetEffectParameters(u32, void*, u32) override { return plat::S_OK; }
  plat::HRESULT SetVolume(f32, u32) override { return plat::S_OK; }
  void GetVolume(f32*) override {}
  plat::HRESULT SetChannelVolumes(u32, const f32*, u32) override { return plat::S_OK; }
  plat::HRESULT GetChannelVolumes(u32, f32*) override { return plat::S_OK; }
  plat::HRESULT SetOutputMatrix(plat::IAudioVoice*, u32, u32, const f32*, u32) override { return plat::S_OK; }
  plat::HRESULT GetOutputMatrix(plat::IAudioVoice*, u32, u32, f32*) override { return plat::S_OK; }
  void DestroyVoice() override {}
  plat::HRESULT Start(u32, u32) override { return plat::S_OK; }
  plat::HRESULT Stop(u32, u32) override { return plat::S_OK; }
  plat::HRESULT FlushSourceBuffers() override { return plat::S_OK; }
  void GetState(plat::AudioVoiceState*) override {}
  plat::HRESULT SetFrequencyRatio(f32, u32) override { return plat::S_OK; }
  void GetFrequencyRatio(f32*) override {}
};

// 20 s of stereo music-like content (tones and noise) that loops from its start.
const std::vector<u8>& Music() {
  static const std::vector<u8> ogg = talv::fixtures::MakeOggVorbis(
      talv::fixtures::TonePcm16(kRate * kSeconds, 2, kRate, 0.4f), 2, kRate, {"LOOP=0"}, 0.4f);
  return ogg;
}

void VorbisDecodeOnOneFillThread(benchmark::State& state) {
  orsl_test::CHeldFile file(Music());
  std::vector<u8> ring(kRingBytes), buffer(kBufferBytes);
  CSinkVoice voice;
  f64 audio = 0.0, wall = 0.0;
  for (auto _ : state) {
    COrslVorbisStrReader reader(ring.data(), kRingBytes);
    if (reader.Open(&file, 0) != plat::S_OK) {
      state.SkipWithError("open");
      return;
    }
    reader.Prepare(0, 0xFFFFFFFFu);
    const auto start = Clock::now();
    u32 loops = 0;  // play once through
    SOrslStrBufferRecord record{};
    for (;;) {
      const plat::HRESULT hr = reader.SubmitNext(&voice, buffer.data(), kBufferBytes, &record, &loops);
      if (hr == plat::S_FALSE) {
        std::this_thread::yield();
        continue;
      }
      if (hr != plat::S_OK || (record.flags & kOrslBufferEndsStream)) break;
    }
    const f64 seconds = std::chrono::duration<f64>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    wall += seconds;
    audio += reader.GetDuration();
  }
  state.counters["realtime_factor"] = audio / wall;
}
BENCHMARK(VorbisDecodeOnOneFillThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Eight voices, each keeping three buffers queued and playing 10 ms a pass.
void EightStreamsOverSixtySeconds(benchmark::State& state) {
  constexpr u32 kStreams = 8, kPasses = 6000, kPassFrames = kRate / 100, kQueued = 3;
  const u32 speedup = static_cast<u32>(state.range(0));
  struct Stream {
    std::unique_ptr<orsl_test::CHeldFile> file;
    std::vector<u8> ring, buffer;
    std::unique_ptr<COrslVorbisStrReader> reader;
    std::deque<u32> queue;  // frames left in each queued buffer
    u32 loops = 0xFFFFFFFFu;
    SOrslStrBufferRecord record{};
  };
  CSinkVoice voice;
  u64 late = 0, underruns = 0;
  for (auto _ : state) {
    std::vector<Stream> streams(kStreams);
    for (u32 i = 0; i < kStreams; ++i) {
      Stream& s = streams[i];
      s.file = std::make_unique<orsl_test::CHeldFile>(Music());
      s.ring.resize(kRingBytes);
      s.buffer.resize(kBufferBytes);
      s.reader = std::make_unique<COrslVorbisStrReader>(s.ring.data(), kRingBytes);
      s.reader->Open(s.file.get(), 0);
      s.reader->Prepare(i * kRate * 2, 0xFFFFFFFFu);  // each at its own place in the music
    }
    auto submit = [&](Stream& s) {
      const plat::HRESULT hr = s.reader->SubmitNext(&voice, s.buffer.data(), kBufferBytes, &s.record, &s.loops);
      if (hr == plat::S_OK) s.queue.push_back(s.record.samples);
      return hr == plat::S_OK;
    };
    // Start as a streaming voice does: three buffers, then a ready ring.
    for (Stream& s : streams) {
      while (s.queue.size() < kQueued)
        if (!submit(s)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      s.reader->WakeFill();
      while (!s.reader->IsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto start = Clock::now();
    const auto pass = std::chrono::duration<f64>(0.01 / speedup);
    for (u32 p = 0; p < kPasses; ++p) {
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(pass * p));
      for (Stream& s : streams) {
        u32 frames = kPassFrames;
        while (frames && !s.queue.empty()) {
          const u32 n = std::min(frames, s.queue.front());
          s.queue.front() -= n;
          frames -= n;
          if (s.queue.front() == 0) s.queue.pop_front();
        }
        if (frames) ++underruns;  // the voice ran dry
        // Every buffer that ended wants its successor now.
        while (s.queue.size() < kQueued) {
          if (!submit(s)) {
            ++late;
            break;
          }
        }
      }
    }
    state.SetIterationTime(std::chrono::duration<f64>(Clock::now() - start).count());
  }
  state.counters["late_submissions"] = static_cast<f64>(late);
  state.counters["underruns"] = static_cast<f64>(underruns);
}
BENCHMARK(EightStreamsOverSixtySeconds)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
