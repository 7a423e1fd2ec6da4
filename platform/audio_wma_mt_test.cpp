// WMA voices on the FAudio engine: packets decoded by libavcodec play as
// sound, callbacks and the voice state see the caller's contexts, and the
// play region counts in decoded frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_wma.h"
#include "tools/fixtures/sound_streams.h"

namespace plat {
namespace {

constexpr u32 kRate = 48000;

std::vector<i16> Sine(u32 frames, u32 channels, f32 hz, f32 amplitude) {
  std::vector<i16> pcm(static_cast<size_t>(frames) * channels);
  for (u32 f = 0; f < frames; ++f)
    for (u32 c = 0; c < channels; ++c)
      pcm[f * channels + c] = static_cast<i16>(amplitude * 32767.0f * std::sin(6.2831853f * hz * f / kRate));
  return pcm;
}

struct WmaEngine {
  IAudioEngine* engine = nullptr;
  IAudioMasteringVoice* master = nullptr;
  WmaEngine() {
    EXPECT_EQ(AudioCreate(&engine), S_OK);
    EXPECT_EQ(engine->CreateMasteringVoice(&master, 2, kRate), S_OK);
    test::CloseAudioGate(engine);
    test::StartAudioCapture(engine);
  }
  ~WmaEngine() {
    test::OpenAudioGate(engine);
    engine->Release();
  }
  std::vector<f32> Run(u32 passes) {
    EXPECT_TRUE(test::RunAudioPasses(engine, passes));
    return test::TakeAudioCapture(engine);
  }
};

struct Recorder : IAudioVoiceCallback {
  std::mutex lock;
  std::vector<void*> ended;
  u32 streamEnds = 0;
  void OnVoiceProcessingPassStart(u32) override {}
  void OnVoiceProcessingPassEnd() override {}
  void OnStreamEnd() override {
    std::lock_guard<std::mutex> guard(lock);
    ++streamEnds;
  }
  void OnBufferStart(void*) override {}
  void OnBufferEnd(void* context) override {
    std::lock_guard<std::mutex> guard(lock);
    ended.push_back(context);
  }
  void OnLoopEnd(void*) override {}
  void OnVoiceError(void*, HRESULT) override {}
};

struct Encoded {
  test::WmaEncoding wma;
  const WAVEFORMATEX* Format() const { return reinterpret_cast<const WAVEFORMATEX*>(wma.format.data()); }
  u32 Packets() const { return static_cast<u32>(wma.packets.size() / wma.blockAlign); }
  u32 PacketBytes() const { return wma.framesPerPacket * 4; }  // decoded, stereo 16-bit
};

Encoded EncodeSine() {
  Encoded e;
  const std::vector<i16> pcm = Sine(kRate, 2, 440.0f, 0.5f);
  EXPECT_TRUE(test::EncodeWma(pcm.data(), kRate, 2, kRate, 126000, &e.wma));
  return e;
}

f64 Rms(const std::vector<f32>& samples, size_t from, size_t to) {
  f64 sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<f64>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<f64>(to - from));
}

TEST(AudioWmaMt, PacketsPlayAsTheEncodedToneWithTheCallersContexts) {
  const Encoded e = EncodeSine();
  ASSERT_GT(e.Packets(), 20u);
  Recorder recorder;  // outlives the engine, which may call it until released
  WmaEngine engine;
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(engine.engine->CreateSourceVoice(&voice, e.Format(), 0, 2.0f, &recorder), S_OK);
  // One packet a buffer, each with its decoded size, as a stream reader submits them.
  std::vector<u32> sizes(e.Packets(), e.PacketBytes());
  std::vector<int> contexts(e.Packets());
  for (u32 p = 0; p < e.Packets(); ++p) {
    AudioBuffer b{};
    b.Flags = p + 1 == e.Packets() ? AUDIO_END_OF_STREAM : 0;
    b.AudioBytes = e.wma.blockAlign;
    b.pAudioData = e.wma.packets.data() + static_cast<size_t>(p) * e.wma.blockAlign;
    b.pContext = &contexts[p];
    const AudioBufferWma table{&sizes[p], 1};
    ASSERT_EQ(voice->SubmitSourceBuffer(&b, &table), S_OK) << p;
  }
  ASSERT_EQ(voice->Start(), S_OK);
  engine.Run(10);
  AudioVoiceState state{};
  voice->GetState(&state);
  EXPECT_GE(state.pCurrentBufferContext, static_cast<void*>(&contexts.front()));
  EXPECT_LE(state.pCurrentBufferContext, static_cast<void*>(&contexts.back()));

  const std::vector<f32> out = engine.Run(90);
  // Away from the codec's start-up delay the tone is there at its level and pitch.
  const size_t from = 10 * 480 * 2, to = 70 * 480 * 2;
  EXPECT_NEAR(Rms(out, from, to), 0.5 / std::sqrt(2.0), 0.05);
  u32 crossings = 0;
  for (size_t i = from + 2; i < to; i += 2) crossings += (out[i - 2] < 0.0f) != (out[i] < 0.0f);
  EXPECT_NEAR(crossings / (static_cast<f64>(to - from) / 2 / kRate), 2 * 440.0, 20.0);
  voice->GetState(&state);
  EXPECT_EQ(state.SamplesPlayed, 100u * 480);

  engine.Run(30);  // past the end of the stream, which starts the count again
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  EXPECT_EQ(state.SamplesPlayed, 0u);
  {
    std::lock_guard<std::mutex> guard(recorder.lock);
    EXPECT_EQ(recorder.ended.size(), contexts.size());
    for (size_t i = 0; i < contexts.size() && i < recorder.ended.size(); ++i) {
      EXPECT_EQ(recorder.ended[i], &contexts[i]);
    }
    EXPECT_EQ(recorder.streamEnds, 1u);
  }
  voice->DestroyVoice();
}

TEST(AudioWmaMt, PlayRegionCountsDecodedFramesAndBadPacketsPlaySilence) {
  const Encoded e = EncodeSine();
  WmaEngine engine;
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(engine.engine->CreateSourceVoice(&voice, e.Format()), S_OK);
  std::vector<u32> table(e.Packets());
  for (u32 p = 0; p < e.Packets(); ++p) table[p] = (p + 1) * e.PacketBytes();
  AudioBuffer b{};
  b.Flags = AUDIO_END_OF_STREAM;
  b.AudioBytes = static_cast<u32>(e.wma.packets.size());
  b.pAudioData = e.wma.packets.data();
  b.PlayBegin = 4800;
  b.PlayLength = 9600;
  const AudioBufferWma wma{table.data(), e.Packets()};
  ASSERT_EQ(voice->SubmitSourceBuffer(&b, &wma), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  std::vector<f32> out = engine.Run(10);
  AudioVoiceState state{};
  voice->GetState(&state);
  EXPECT_EQ(state.SamplesPlayed, 4800u);
  const std::vector<f32> rest = engine.Run(20);
  out.insert(out.end(), rest.begin(), rest.end());
  // The region's last pass sounds, nothing after its 9600 frames does.
  EXPECT_GT(Rms(out, (9600 - 480) * 2, 9600 * 2), 0.1);
  EXPECT_EQ(Rms(out, 9600 * 2, out.size()), 0.0);
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);

  // Bytes that are no WMA still last as long as their table says, silently.
  std::vector<u8> junk(e.wma.packets.size(), 0xA5);
  b.pAudioData = junk.data();
  b.PlayBegin = 0;
  b.PlayLength = 0;
  ASSERT_EQ(voice->SubmitSourceBuffer(&b, &wma), S_OK);
  out = engine.Run(120);
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  EXPECT_EQ(Rms(out, 0, out.size()), 0.0);
  voice->DestroyVoice();
}

// A stream of known samples, submitted a packet at a time as a stream reader
// does (or whole), plays from its first frame to its last.
TEST(AudioWmaMt, AStreamPlaysItsKnownSamplesFromTheFirstFrameToTheLast) {
  const u32 frames = 20000;  // not a whole number of packets
  const std::vector<i16> pcm = talv::fixtures::TonePcm16(frames, 2, kRate, 0.5f);
  Encoded e;
  ASSERT_TRUE(test::EncodeWma(pcm.data(), frames, 2, kRate, 192000, &e.wma));
  const u32 packets = e.Packets();
  ASSERT_GE(packets * e.wma.framesPerPacket, frames);
  std::vector<u32> table(packets);
  for (u32 p = 0; p < packets; ++p) table[p] = (p + 1) * e.PacketBytes();

  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "one buffer" : "a packet a buffer");
    Recorder recorder;
    WmaEngine engine;
    IAudioSourceVoice* voice = nullptr;
    ASSERT_EQ(engine.engine->CreateSourceVoice(&voice, e.Format(), 0, 2.0f, &recorder), S_OK);
    std::vector<u32> sizes(packets, e.PacketBytes());
    const u32 buffers = whole ? 1 : packets;
    for (u32 i = 0; i < buffers; ++i) {
      AudioBuffer b{};
      b.Flags = i + 1 == buffers ? AUDIO_END_OF_STREAM : 0;
      b.AudioBytes = whole ? static_cast<u32>(e.wma.packets.size()) : e.wma.blockAlign;
      b.pAudioData = e.wma.packets.data() + static_cast<size_t>(i) * e.wma.blockAlign;
      const AudioBufferWma wma = whole ? AudioBufferWma{table.data(), packets} : AudioBufferWma{&sizes[i], 1};
      ASSERT_EQ(voice->SubmitSourceBuffer(&b, &wma), S_OK) << i;
    }
    AudioVoiceState state{};
    voice->GetState(&state);
    EXPECT_EQ(state.BuffersQueued, buffers);
    ASSERT_EQ(voice->Start(), S_OK);
    const u32 tableFrames = packets * e.wma.framesPerPacket;
    const u32 passes = tableFrames / 480 + 5;
    const std::vector<f32> out = engine.Run(passes);
    ASSERT_EQ(out.size(), size_t{passes} * 480 * 2);
    // Every frame sounds where it was encoded: the first pass, the packet
    // edges and the last frames match the source within the codec's error.
    auto error = [&](u32 from, u32 to) {
      f64 sum = 0.0;
      for (size_t i = size_t{from} * 2; i < size_t{to} * 2; ++i) {
        const f64 d = out[i] - pcm[i] / 32768.0;
        sum += d * d;
      }
      return std::sqrt(sum / ((to - from) * 2.0));
    };
    EXPECT_LT(error(0, 480), 0.01);
    EXPECT_LT(error(480, frames - 480), 0.01);
    EXPECT_LT(error(frames - 480, frames), 0.01);
    EXPECT_GT(Rms(out, (frames - 100) * 2, frames * 2), 0.2);
    EXPECT_LT(Rms(out, frames * 2, tableFrames * 2), 0.01);  // the encoder's padding
    EXPECT_EQ(Rms(out, tableFrames * 2, out.size()), 0.0);
    voice->GetState(&state);
    EXPECT_EQ(state.BuffersQueued, 0u);
    {
      std::lock_guard<std::mutex> guard(recorder.lock);
      EXPECT_EQ(recorder.ended.size(), buffers);
      EXPECT_EQ(recorder.streamEnds, 1u);
    }
    voice->DestroyVoice();
  }
}

// Buffers the decoder has not caught up with count as queued, and a flush
// ends them with the rest; the next buffers start a new decode.
TEST(AudioWmaMt, HeldBuffersAreQueuedAndAFlushEndsThem) {
  const u32 frames = 12000;
  const std::vector<i16> pcm = talv::fixtures::TonePcm16(frames, 2, kRate, 0.5f);
  Encoded e;
  ASSERT_TRUE(test::EncodeWma(pcm.data(), frames, 2, kRate, 192000, &e.wma));
  Recorder recorder;
  WmaEngine engine;
  IAudioSourceVoice* voice = nullptr;
  ASSERT_EQ(engine.engine->CreateSourceVoice(&voice, e.Format(), 0, 2.0f, &recorder), S_OK);
  const u32 size = e.PacketBytes();
  int contexts[2] = {};
  for (u32 i = 0; i < 2; ++i) {
    AudioBuffer b{};
    b.AudioBytes = e.wma.blockAlign;
    b.pAudioData = e.wma.packets.data() + static_cast<size_t>(i) * e.wma.blockAlign;
    b.pContext = &contexts[i];
    const AudioBufferWma wma{&size, 1};
    ASSERT_EQ(voice->SubmitSourceBuffer(&b, &wma), S_OK);
  }
  AudioVoiceState state{};
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 2u);
  EXPECT_EQ(state.pCurrentBufferContext, &contexts[0]);
  ASSERT_EQ(voice->FlushSourceBuffers(), S_OK);
  engine.Run(2);
  voice->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  {
    std::lock_guard<std::mutex> guard(recorder.lock);
    ASSERT_EQ(recorder.ended.size(), 2u);
    EXPECT_EQ(recorder.ended[0], &contexts[0]);
    EXPECT_EQ(recorder.ended[1], &contexts[1]);
  }
  // The whole stream again, from its first frame.
  std::vector<u32> table(e.Packets());
  for (u32 p = 0; p < e.Packets(); ++p) table[p] = (p + 1) * size;
  AudioBuffer b{};
  b.Flags = AUDIO_END_OF_STREAM;
  b.AudioBytes = static_cast<u32>(e.wma.packets.size());
  b.pAudioData = e.wma.packets.data();
  const AudioBufferWma wma{table.data(), e.Packets()};
  ASSERT_EQ(voice->SubmitSourceBuffer(&b, &wma), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  const std::vector<f32> out = engine.Run(2);
  f64 sum = 0.0;
  for (size_t i = 0; i < 480 * 2; ++i) sum += (out[i] - pcm[i] / 32768.0) * (out[i] - pcm[i] / 32768.0);
  EXPECT_LT(std::sqrt(sum / 960.0), 0.01);
  voice->DestroyVoice();
}

}  // namespace
}  // namespace plat
