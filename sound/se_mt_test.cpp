// The effect manager on the recording fake engine (its device runs a worker
// thread): banks, handles and their requests, the core's limits, variations
// and stealing, the master fade, and the track voices' timing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sound/se_testing.h"

namespace {

using namespace orsl_testing;
using orsl::impl::se::CSeInstance;
using orsl::impl::se::CSeVoice;
using orsl::impl::se::ESeVoiceState;
using plat::test::FakeAudioVoiceState;

constexpr f32 kHalf = 0.70710677f;

std::vector<f32> Row(const FakeAudioVoiceState* v, u32 target) {
  auto it = v->matrices.find(target);
  return it == v->matrices.end() ? std::vector<f32>{} : it->second;
}

// A looping track: plays until stopped.
WaveBankTrack Looping(u32 ms = 100) {
  WaveBankTrack t = PcmTrack(ms);
  t.flags = kOrslTrackLoop;
  return t;
}

// ---- banks ----------------------------------------------------------------------------------

TEST(OrslSe, ABankPlaysAMonoTrackAtTheCentre) {
  FakeSe d;
  ASSERT_EQ(d.seCreated, kOrslOk);
  WaveBankTrack track = PcmTrack();
  track.panFrontBack = -1.0f;  // all front
  track.sendLevel = 50;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({track})}}), kOrslOk);
  u32 handle = 0;
  const SSePlayParam play = Plain(0);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, &handle), kOrslOk);
  EXPECT_NE(handle >> 16, 0u);
  EXPECT_EQ(d.State(handle), kSeVoicePending);
  EXPECT_EQ(d.engine->VoiceCount(), 7u);  // nothing made before the update
  d.Update();
  EXPECT_EQ(d.State(handle), kSeVoicePlaying);
  ASSERT_EQ(d.Instances().size(), 1u);
  const CSeVoice* voice = d.Voices(d.Instances()[0])[0];
  const FakeAudioVoiceState* v = d.Fake(voice);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->format.Format.wFormatTag, plat::WAVE_FORMAT_PCM);
  EXPECT_EQ(v->inputChannels, 1u);
  EXPECT_EQ(v->maxFrequencyRatio, 4.0f);
  ASSERT_EQ(v->sends.size(), 2u);  // master submix and reverb A
  EXPECT_EQ(v->sends[0]->id, 2u);
  EXPECT_EQ(v->sends[1]->id, 5u);
  EXPECT_THAT(Row(v, 2), testing::Pointwise(testing::FloatNear(1e-6f), {kHalf, kHalf, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_THAT(Row(v, 5), testing::Pointwise(testing::FloatNear(1e-6f), {0.5f * kHalf, 0.5f * kHalf}));
  EXPECT_TRUE(v->started);
  EXPECT_FLOAT_EQ(v->volume, 1.0f);
  ASSERT_EQ(v->buffers.size(), 1u);
  EXPECT_EQ(v->buffers[0].buffer.PlayBegin, 0u);
  EXPECT_EQ(v->buffers[0].buffer.AudioBytes, 4800u * 2);
  EXPECT_EQ(v->effects.size(), 1u);  // the biquad filter

  // 100 ms later the one-shot has ended; the next update frees its voice.
  d.Passes(10);
  d.Update();
  EXPECT_EQ(d.State(handle), kSeVoiceEnded);
  EXPECT_TRUE(d.Instances().empty());
  EXPECT_EQ(d.engine->VoiceCount(), 7u);
  EXPECT_EQ(OrslSeReleaseHandle(d.se, handle), kOrslOk);
  EXPECT_EQ(OrslSeGetVoiceState(d.se, handle, &handle), kOrslStaleHandle);
}

TEST(OrslSe, BankRegistrationRefusals) {
  FakeSe d;
  WrittenBank bad{talv::fixtures::WriteWaveBank({0, 1.0f, 0, {Sound({PcmTrack()})}})};
  bad.blocks.header[3] = '3';
  SOrslWaveBank view = bad.View();
  EXPECT_EQ(OrslSeRegisterBank(d.se, 0, 0, &view), kOrslNotWaveBank);
  SOrslWaveBank out{&view, &view, 1, 1};
  EXPECT_EQ(OrslSeGetBank(d.se, 0, 0, &out), kOrslOk);
  EXPECT_EQ(out.header, nullptr);
  EXPECT_EQ(out.data, nullptr);

  view = {};
  EXPECT_EQ(OrslSeRegisterBank(d.se, 0, 0, &view), kOrslBadArgument);
  EXPECT_EQ(OrslSeRegisterBank(d.se, 0, 0, nullptr), kOrslBadArgument);
  EXPECT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()})}}, 2, 0), kOrslBadArgument);  // two groups
  EXPECT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()})}}, 0, 4), kOrslBadArgument);  // four places
  EXPECT_EQ(OrslSeGetBank(d.se, 0, 4, &out), kOrslBadArgument);
  EXPECT_EQ(OrslSeGetBank(d.se, 0, 0, nullptr), kOrslBadArgument);

  // A good bank, then a bad one over it: the place ends up empty and the
  // old bank's sound is silenced.
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({Looping()})}}, 1, 3), kOrslOk);
  EXPECT_EQ(OrslSeGetBank(d.se, 1, 3, &out), kOrslOk);
  EXPECT_EQ(out.header, d.banks.back().blocks.header.data());
  SSePlayParam play = Plain(0, 1, 3);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslOk);
  d.Update();
  ASSERT_EQ(d.engine->VoiceCount(), 8u);
  view = bad.View();
  EXPECT_EQ(OrslSeRegisterBank(d.se, 1, 3, &view), kOrslNotWaveBank);
  EXPECT_EQ(d.engine->VoiceCount(), 7u);
  EXPECT_EQ(OrslSeGetBank(d.se, 1, 3, &out), kOrslOk);
  EXPECT_EQ(out.header, nullptr);
}

// Plays that name no playable sound are refused by the core and end in the
// same update.
TEST(OrslSe, PlaysOfMissingSoundsEnd) {
  FakeSe d;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()}), std::nullopt, Sound({})}}), kOrslOk);
  struct Case {
    const char* name;
    SSePlayParam play;
    i32 core;
  };
  const Case cases[] = {
      {"sound index = count", Plain(3), kOrslBadArgument},
      {"entry offset 0", Plain(1), kOrslBadArgument},
      {"no tracks", Plain(2), kOrslBadArgument},
      {"empty place", Plain(0, 0, 1), kOrslBadArgument},
      {"group out of range", Plain(0, 9, 0), kOrslBadArgument},
      {"playable", Plain(0), kOrslOk},
  };
  for (const Case& c : cases) {
    i32 result = 99;
    orsl::impl::se::SSePlayRecord record{};
    record.common = c.play.common;
    OrslRunOnDevice(d.device, [&] { result = d.se->m_core.Play(record, false); });
    EXPECT_EQ(result, c.core) << c.name;
    u32 handle = 0;
    ASSERT_EQ(OrslSePlay(d.se, 0, &c.play, &handle), kOrslOk);
    d.Update();
    EXPECT_EQ(d.State(handle), c.core == kOrslOk ? kSeVoicePlaying : kSeVoiceEnded) << c.name;
    d.Passes(10);
    d.Update();
    OrslSeReleaseAllHandles(d.se);
  }
}

// Tracks that cannot sound stay silent while their siblings play.
TEST(OrslSe, UnplayableTracksStaySilentBesideTheirSiblings) {
  FakeSe d;
  WaveBankTrack codec2 = PcmTrack();
  codec2.codec = 2;
  WaveBankTrack six = PcmTrack();
  six.channels = 6;
  six.samples = talv::fixtures::ConstantSamples(100, 4800, 6);
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack(), codec2, six, PcmTrack()})}}), kOrslOk);
  u32 handle = 0;
  const SSePlayParam play = Plain(0);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, &handle), kOrslOk);
  d.Update();
  ASSERT_EQ(d.Instances().size(), 1u);
  const std::vector<CSeVoice*> voices = d.Voices(d.Instances()[0]);
  ASSERT_EQ(voices.size(), 4u);
  const bool expected[] = {true, false, false, true};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(voices[i]->Sounds(), expected[i]) << i;
    EXPECT_EQ(d.Fake(voices[i]) != nullptr, expected[i]) << i;
  }
  EXPECT_EQ(d.State(handle), kSeVoicePlaying);
}

TEST(OrslSe, SpeakerLayoutCodes) {
  struct Case {
    const char* name;
    u32 layout;
    bool positioned;
    std::vector<f32> row;  // into the master submix
  };
  const Case cases[] = {
      {"side left, plain", 16, false, {0, 0, 0, 0, 1, 0, 0, 0}},
      {"side right, plain", 32, false, {0, 0, 0, 0, 0, 1, 0, 0}},
      {"centre mask, plain", 4, false, {0, 0, 1, 0, 0, 0, 0, 0}},
      {"LFE, plain", 8, false, {0, 0, 0, 0.25f, 0, 0, 0, 0}},
      // Panned by position: straight ahead at the edge of the minimum distance.
      {"side left, positioned", 16, true, {kHalf, kHalf, 0, 0.25f, 0, 0, 0, 0}},
      {"LFE, positioned", 8, true, {0, 0, 0, 0.25f, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FakeSe d;
    WaveBankTrack track = PcmTrack();
    track.layout = c.layout;
    track.lfeLevel = 25;
    ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({track})}}), kOrslOk);
    if (c.positioned) {
      const SSePlayParam3d play = Positioned(0, 0.0f, 0.0f, -1.0f);
      ASSERT_EQ(OrslSePlay3d(d.se, 0, &play, nullptr), kOrslOk);
    } else {
      const SSePlayParam play = Plain(0);
      ASSERT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslOk);
    }
    d.Update();
    ASSERT_EQ(d.Instances().size(), 1u) << c.name;
    const FakeAudioVoiceState* v = d.Fake(d.Voices(d.Instances()[0])[0]);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_THAT(Row(v, 2), testing::Pointwise(testing::FloatNear(1e-5f), c.row)) << c.name;
  }
}

}  // namespace
