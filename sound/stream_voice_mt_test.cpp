// The streaming voice on the FAudio-backed engine with the mixer at the pass
// gate: starts, the end of a stream and its drain, loops, commands while
// draining, underruns retried on the time-out, pause and resume, the level
// meter, and a wide voice's matrices in the mix.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "sound/stream_player_testing.h"
#include "sound/stream_testing.h"

namespace {

using namespace talv::fixtures;
using orsl_testing::AsFloat;
using orsl_testing::GatedDevice;
using orsl_testing::MemoryFile;
using orsl_testing::StereoTone;
using orsl_testing::WaitUntil;
using plat::HRESULT;

struct VoiceRig : GatedDevice {
  std::vector<u8> ring = std::vector<u8>(512 * 1024);
  COrslStrReaderHolder holder;
  COrslXA2Stream voice;
  std::atomic<u32> eventCount{0};
  std::atomic<u32> events[64] = {};  // event << 8 | state

  VoiceRig() {
    EXPECT_EQ(holder.SetBuffer(ring.data(), static_cast<u32>(ring.size())), plat::S_OK);
    EXPECT_EQ(voice.Startup(device), plat::S_OK);
    voice.SetCallback(
        [](u32 event, u32 state, void* self) {
          auto* rig = static_cast<VoiceRig*>(self);
          const u32 i = rig->eventCount.fetch_add(1);
          if (i < 64) rig->events[i].store(event << 8 | state);
        },
        this);
  }
  ~VoiceRig() {
    voice.Shutdown();
    holder.Close();
  }
  HRESULT Start(COrslStrFile* file, u32 loops, u32 startFlags = 0) {
    HRESULT hr = holder.Open(file, 0);
    if (plat::SUCCEEDED(hr)) hr = holder.Seek(eORSL_SEEK_SAMPLES, 0);
    if (plat::SUCCEEDED(hr)) hr = voice.Play(&holder, plat::AUDIO_VOICE_USEFILTER, 1.0f, 1.0f, loops, startFlags, 0);
    return hr;
  }
  u32 State() { return voice.GetStatus(nullptr, nullptr, nullptr, nullptr); }
  // Runs passes in batches (each costs the gate about 10 ms), each batch once
  // the voice has answered the buffer ends so far.
  std::vector<f32> Play(u32 passes, u32 batch = 10) {
    std::vector<f32> out;
    for (u32 done = 0; done < passes; done += batch) {
      const std::vector<f32> pass = Run(std::min(batch, passes - done));
      out.insert(out.end(), pass.begin(), pass.end());
      EXPECT_TRUE(WaitUntil([&] { return voice.AllBufferEndsAnswered(); }));
    }
    return out;
  }
  std::vector<u32> Events() {
    std::vector<u32> out;
    for (u32 i = 0; i < std::min<u32>(eventCount.load(), 64); ++i) out.push_back(events[i].load());
    return out;
  }
};

TEST(OrslStreamVoiceMt, AStreamShorterThanOneBufferEndsWithItAndStops) {
  MemoryFile vorbis(MakeOggVorbis(StereoTone(4000), 2, 48000));
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(4000))));
  for (MemoryFile* file : {&vorbis, &wav}) {
    VoiceRig r;
    ASSERT_EQ(r.Start(&file->file, 0), plat::S_OK);
    EXPECT_EQ(r.State(), u32{eORSL_VOICE_PLAYING});
    const std::vector<f32> out = r.Play(12, 12);
    ASSERT_TRUE(WaitUntil([&] { return r.State() == eORSL_VOICE_STOPPED; }));
    EXPECT_EQ(r.voice.Record(0).flags & kOrslBufferEndsStream, kOrslBufferEndsStream);
    EXPECT_EQ(r.Events(), (std::vector<u32>{eORSL_VOICE_PLAYING, eORSL_VOICE_STOPPED}));
    u32 sounding = 0;
    for (size_t f = 0; f < out.size(); f += 2) sounding += std::fabs(out[f]) + std::fabs(out[f + 1]) > 1e-3f;
    EXPECT_NEAR(sounding, 4000.0, 40.0);
    u64 played = 1;
    r.voice.GetStatus(nullptr, nullptr, &played, nullptr);
    EXPECT_EQ(played, 0u);  // cleared once the play is over
  }
}

TEST(OrslStreamVoiceMt, LoopingPositionsStayInsideTheLoop) {
  // 4800 frames looping from 1200 to the end, for ever.
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(4800)), true, 1200, 4799));
  VoiceRig r;
  ASSERT_EQ(r.Start(&wav.file, 0xFFFFFFFFu), plat::S_OK);
  for (u32 pass = 3; pass <= 60; pass += 3) {  // six times round
    r.Play(3);
    // The voice publishes its position on each wake-up (every 10 ms at least).
    u64 played = 0;
    ASSERT_TRUE(WaitUntil([&] {
      r.voice.GetStatus(nullptr, nullptr, &played, nullptr);
      return played == u64{pass} * 480;
    }));
    u32 loops = 0;
    f32 progress = 0.0f;
    r.voice.GetStatus(&loops, &progress, nullptr, nullptr);
    EXPECT_EQ(loops, 0xFFFFFFFFu);
    u64 position = played;
    if (position >= 4800) position = 1200 + (position - 1200) % 3600;
    EXPECT_FLOAT_EQ(progress, static_cast<f32>(position * 10000 / 4800) / 10000.0f) << pass;
    if (played >= 4800) {
      EXPECT_GE(progress, 0.25f) << pass;
    }
  }
  EXPECT_EQ(r.State(), u32{eORSL_VOICE_PLAYING});
}

TEST(OrslStreamVoiceMt, ACommandWhileDrainingIsAnsweredAfterTheDrain) {
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(2000))));
  VoiceRig r;
  ASSERT_EQ(r.Start(&wav.file, 0), plat::S_OK);
  r.Play(5, 5);  // the stream's one buffer has ended: the voice drains
  ASSERT_EQ(r.State(), u32{eORSL_VOICE_PLAYING});
  // Answered by a voice that no longer plays: the drain came first.
  EXPECT_EQ(r.voice.SetVolume(0.5f), plat::S_FALSE);
  EXPECT_EQ(r.State(), u32{eORSL_VOICE_STOPPED});
  EXPECT_EQ(r.Events(), (std::vector<u32>{eORSL_VOICE_PLAYING, eORSL_VOICE_STOPPED}));
}

TEST(OrslStreamVoiceMt, AnUnderrunIsRetriedAtTheTimeOut) {
  constexpr u32 kFrames = 144000;  // 3 s
  // The ring (200000 bytes) and three queued buffers are all that can be read at first.
  orsl_test::CHeldFile file(MakeWav(2, 48000, 16, AsBytes(StereoTone(kFrames))), 44 + 200000 + 3 * 32768 + 4000);
  VoiceRig r;
  ASSERT_EQ(r.holder.SetBuffer(r.ring.data(), 200000), plat::S_OK);
  ASSERT_EQ(r.Start(&file, 0), plat::S_OK);
  std::vector<f32> out;
  for (u32 pass = 0; pass < 250 && r.voice.GetLateSubmissions() == 0; pass += 5) {
    const std::vector<f32> p = r.Play(5);
    out.insert(out.end(), p.begin(), p.end());
  }
  ASSERT_GT(r.voice.GetLateSubmissions(), 0u);
  EXPECT_LT(r.voice.BuffersOut(), 3u);
  EXPECT_EQ(r.State(), u32{eORSL_VOICE_PLAYING});  // on the buffers still queued
  file.OpenGate();
  // No pass runs meanwhile: only the voice's time-outs can fill the queue again.
  EXPECT_TRUE(WaitUntil([&] { return r.voice.BuffersOut() == 3; }));
  for (u32 pass = 0; pass < 200 && r.State() != eORSL_VOICE_STOPPED; pass += 10) {
    const std::vector<f32> p = r.Play(10);
    out.insert(out.end(), p.begin(), p.end());
  }
  ASSERT_TRUE(WaitUntil([&] { return r.State() == eORSL_VOICE_STOPPED; }));
  u32 sounding = 0;
  for (size_t f = 0; f < out.size(); f += 2) sounding += std::fabs(out[f]) + std::fabs(out[f + 1]) > 1e-3f;
  EXPECT_NEAR(sounding, kFrames, kFrames / 100);
}

TEST(OrslStreamVoiceMt, PauseWhilePausedAndResumeWhilePlayingChangeNothing) {
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(StereoTone(48000))));
  VoiceRig r;
  ASSERT_EQ(r.Start(&wav.file, 0, kOrslVoiceStartPaused), plat::S_OK);
  EXPECT_EQ(r.State(), u32{eORSL_VOICE_PAUSED});
  EXPECT_EQ(r.voice.SetPaused(true), plat::S_FALSE);
  EXPECT_EQ(r.State(), u32{eORSL_VOICE_PAUSED});
  EXPECT_EQ(r.voice.SetPaused(false), plat::S_OK);
  EXPECT_EQ(r.State(), u32{eORSL_VOICE_PLAYING});
  EXPECT_EQ(r.voice.SetPaused(false), plat::S_FALSE);
  EXPECT_EQ(r.State(), u32{eORSL_VOICE_PLAYING});
  EXPECT_EQ(r.Events(), (std::vector<u32>{eORSL_VOICE_PAUSED, eORSL_VOICE_PLAYING}));
  // Commands a voice without a stream cannot take.
  EXPECT_EQ(r.voice.StopVoice(), plat::S_FALSE);
  EXPECT_EQ(r.voice.SetVolume(1.0f), plat::S_FALSE);
  EXPECT_EQ(r.voice.SetFilter(0, SOrslFilterParams{1, 5.0f, 0.7071f, 1.0f}), plat::E_INVALIDARG);
  COrslXA2Stream idle;
  EXPECT_EQ(idle.SetVolume(1.0f), plat::CO_E_NOTINITIALIZED);
}

TEST(OrslStreamVoiceMt, TheMeterMeasuresTheStream) {
  std::vector<i16> pcm(2 * 48000, 16384);  // 0.5 in both channels
  MemoryFile wav(MakeWav(2, 48000, 16, AsBytes(pcm)));
  VoiceRig r;
  ASSERT_EQ(r.Start(&wav.file, 0, kOrslVoiceMeter), plat::S_OK);
  r.Play(10);
  f32 level = 0.0f;
  EXPECT_TRUE(WaitUntil([&] {
    r.voice.GetStatus(nullptr, nullptr, nullptr, &level);
    return level > 0.45f;
  }));
  EXPECT_NEAR(level, 0.5f, 0.01f);
}

TEST(OrslStreamVoiceMt, AWideVoiceMixesThroughItsOwnMatrices) {
  // Twelve channels in two layers of six; only channel 6 (front left of
  // layer 1) and channel 8 (its centre) carry sound.
  GatedDevice d;
  std::vector<f32> frames(12 * 480, 0.0f);
  for (u32 f = 0; f < 480; ++f) {
    frames[f * 12 + 6] = 0.5f;
    frames[f * 12 + 8] = 0.25f;
  }
  const plat::WAVEFORMATEX format{plat::WAVE_FORMAT_IEEE_FLOAT, 12, 48000, 48000 * 48, 48, 32, 0};
  COrslStreamSourceVoice voice;
  SOrslStreamVoiceDesc desc{};
  desc.format = &format;
  desc.layers = 2;
  desc.lfeLevel = 1.0f;
  desc.filterCount = 2;
  desc.maxFrequencyRatio = 2.0f;
  ASSERT_EQ(voice.Create(d.device, desc), plat::S_OK);
  plat::AudioBuffer buffer{};
  buffer.AudioBytes = static_cast<u32>(frames.size() * sizeof(f32));
  buffer.pAudioData = reinterpret_cast<const u8*>(frames.data());
  buffer.LoopCount = plat::AUDIO_LOOP_INFINITE;
  ASSERT_EQ(voice.Voice()->SubmitSourceBuffer(&buffer), plat::S_OK);
  ASSERT_EQ(voice.Voice()->Start(0), plat::S_OK);
  d.Run(3);
  const std::vector<f32> out = d.Run(1);
  ASSERT_EQ(out.size(), 960u);
  for (size_t i = 0; i < out.size(); i += 2) {
    ASSERT_NEAR(out[i], 0.5f + 0.25f * kOrslHalfPower, 1e-3f) << i;
    ASSERT_NEAR(out[i + 1], 0.25f * kOrslHalfPower, 1e-3f) << i;
  }
  voice.Destroy();
}

}  // namespace
