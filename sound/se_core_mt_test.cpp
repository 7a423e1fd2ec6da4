// The effect core on the recording fake engine: per-sound and per-class
// limits, variation choice, voice stealing, the master fade and bank removal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "sound/se_testing.h"

namespace {

using namespace orsl_testing;

WaveBankTrack Looping(u8 variation = 0) {
  WaveBankTrack t = PcmTrack();
  t.flags = kOrslTrackLoop;
  t.variation = variation;
  return t;
}

WaveBankSound Limited(u8 limit, u16 flags = 0) {
  WaveBankSound s = Sound({Looping()}, flags);
  s.instanceLimit = limit;
  return s;
}

u32 Play(FakeSe& d, u8 sound, u32 flags = 0, u8 variation = 0) {
  u32 handle = 0;
  SSePlayParam play = Plain(sound);
  play.common.variation = variation;
  EXPECT_EQ(OrslSePlay(d.se, flags, &play, &handle), kOrslOk);
  d.Update();
  return handle;
}

// The core's answer to a play of the sound (made on the device thread).
i32 CorePlay(FakeSe& d, u8 sound) {
  orsl::impl::se::SSePlayRecord record{};
  record.slot = 0xFFFF;
  record.common = Plain(sound).common;
  i32 result = 99;
  OrslRunOnDevice(d.device, [&] { result = d.se->m_core.Play(record, false); });
  return result;
}

TEST(OrslSeCore, InstanceAndClassLimits) {
  FakeSe d(SeConfig(16, 16, 0));
  WaveBankSound classA = Sound({Looping()});
  classA.limitClass = 1;
  classA.classLimit = 2;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Limited(2), Limited(2, kOrslSoundKeep), classA, classA}}), kOrslOk);

  // Limit 2: the third play cuts the oldest; the second plays on.
  const u32 a = Play(d, 0), b = Play(d, 0);
  EXPECT_EQ(d.Instances().size(), 2u);
  const u32 c = Play(d, 0);
  EXPECT_EQ(d.State(a), kSeVoiceEnded);
  EXPECT_EQ(d.State(b), kSeVoicePlaying);
  EXPECT_EQ(d.State(c), kSeVoicePlaying);
  EXPECT_EQ(d.Instances().size(), 2u);

  // With the keep flag the third play is refused and nothing is cut.
  const u32 e = Play(d, 1), f = Play(d, 1), g = Play(d, 1);
  EXPECT_EQ(d.State(e), kSeVoicePlaying);
  EXPECT_EQ(d.State(f), kSeVoicePlaying);
  EXPECT_EQ(d.State(g), kSeVoiceEnded);

  // Class limit 2 over two sounds of the class.
  const u32 h = Play(d, 2), i = Play(d, 3), j = Play(d, 2);
  EXPECT_EQ(d.State(h), kSeVoiceEnded);
  EXPECT_EQ(d.State(i), kSeVoicePlaying);
  EXPECT_EQ(d.State(j), kSeVoicePlaying);
}

// The variations that play, one play at a time (each stopped again).
std::vector<u32> Variations(FakeSe& d, u8 sound, u32 plays, u32 flags = 0, u8 variation = 0) {
  std::vector<u32> out;
  for (u32 p = 0; p < plays; ++p) {
    const u32 handle = Play(d, sound, flags, variation);
    const std::vector<CSeInstance*> instances = d.Instances();
    if (instances.empty()) {
      out.push_back(0xFF);
    } else {
      u32 mask = 0;  // the tracks' variation numbers
      for (CSeVoice* v : d.Voices(instances.back())) mask |= 1u << v->track.variation;
      out.push_back(mask);
    }
    OrslSeStopAll(d.se, kSeStopNow, 0);
    OrslSeReleaseHandle(d.se, handle);
    d.Update();
  }
  return out;
}

TEST(OrslSeCore, VariationChoice) {
  FakeSe d;
  auto varied = [](u32 mode, u8 count, std::vector<u8> variations) {
    std::vector<WaveBankTrack> tracks;
    for (u8 v : variations) tracks.push_back(Looping(v));
    WaveBankSound s = Sound(tracks, static_cast<u16>(kOrslSoundVariations | (mode << 12)));
    s.variationCount = count;
    return s;
  };
  WaveBank bank{0, 1.0f, 0, {}};
  bank.sounds = {varied(kOrslVariationSequence, 3, {0, 1, 2}), varied(kOrslVariationNoRepeat, 3, {0, 1, 2}),
                 varied(kOrslVariationFirst, 3, {0, 1, 2}),    varied(kOrslVariationRandom, 3, {0, 1, 2}),
                 varied(kOrslVariationSequence, 0, {7, 8, 9}), varied(kOrslVariationSequence, 2, {0, 1, 0, 1}),
                 varied(kOrslVariationSequence, 4, {0, 1, 2})};
  bank.sounds.resize(130);
  bank.sounds[128] = varied(kOrslVariationSequence, 3, {0, 1, 2});
  bank.sounds[129] = varied(kOrslVariationNoRepeat, 3, {0, 1, 2});
  ASSERT_EQ(d.Register(bank), kOrslOk);

  EXPECT_THAT(Variations(d, 0, 5), testing::ElementsAre(1, 2, 4, 1, 2));  // 0, 1, 2, 0, 1
  const std::vector<u32> noRepeat = Variations(d, 1, 40);
  for (size_t i = 1; i < noRepeat.size(); ++i) EXPECT_NE(noRepeat[i], noRepeat[i - 1]) << i;
  EXPECT_EQ(std::set<u32>(noRepeat.begin(), noRepeat.end()), (std::set<u32>{1, 2, 4}));
  EXPECT_THAT(Variations(d, 2, 3), testing::Each(1u));
  const std::vector<u32> random = Variations(d, 3, 20);
  EXPECT_THAT(random, testing::Each(testing::AnyOf(1u, 2u, 4u)));
  EXPECT_GT(std::set<u32>(random.begin(), random.end()).size(), 1u);
  // Without a variation count variation v plays track v alone.
  EXPECT_THAT(Variations(d, 4, 4), testing::ElementsAre(1u << 7, 1u << 8, 1u << 9, 1u << 7));
  // The block's variation, modulo the count.
  EXPECT_THAT(Variations(d, 0, 2, kSePlayVariation, 5), testing::Each(4u));
  // A variation count of 2 over four tracks plays two tracks at a time.
  EXPECT_THAT(Variations(d, 5, 3), testing::ElementsAre(1u, 2u, 1u));
  // Variation 3 of a count of 4 has no track: the fourth play ends at once.
  EXPECT_THAT(Variations(d, 6, 4), testing::ElementsAre(1u, 2u, 4u, 0xFFu));
  // Sounds 128 and above remember nothing.
  EXPECT_THAT(Variations(d, 128, 3), testing::Each(2u));
  EXPECT_THAT(Variations(d, 129, 20), testing::Each(testing::AnyOf(2u, 4u)));
}

TEST(OrslSeCore, StealingTakesNothingThatOutranksTheNewSound) {
  FakeSe d(SeConfig(2));
  auto ranked = [](u8 priority, u16 flags = 0, bool loop = true) {
    WaveBankSound s = Sound({loop ? Looping() : PcmTrack()}, flags);
    s.priority = priority;
    return s;
  };
  ASSERT_EQ(
      d.Register({0, 1.0f, 0, {ranked(10), ranked(5), ranked(20), ranked(10, kOrslSoundKeep), ranked(30, 0, false)}}),
      kOrslOk);
  const u32 first = Play(d, 0), second = Play(d, 0);
  EXPECT_EQ(d.se->m_core.FreeVoiceCount(), 0u);
  EXPECT_EQ(CorePlay(d, 1), kOrslDeviceFailure);  // lower priority
  EXPECT_EQ(CorePlay(d, 3), kOrslDeviceFailure);  // equal, with the keep flag
  EXPECT_EQ(d.State(first), kSeVoicePlaying);
  EXPECT_EQ(d.State(second), kSeVoicePlaying);
  // Equal priority without the keep flag takes the oldest.
  const u32 third = Play(d, 0);
  EXPECT_EQ(d.State(first), kSeVoiceEnded);
  EXPECT_EQ(d.State(second), kSeVoicePlaying);
  EXPECT_EQ(d.State(third), kSeVoicePlaying);
  // A higher priority takes the oldest again.
  const u32 high = Play(d, 2);
  EXPECT_EQ(d.State(second), kSeVoiceEnded);
  EXPECT_EQ(d.State(third), kSeVoicePlaying);
  EXPECT_EQ(d.State(high), kSeVoicePlaying);

  // An instance that has ended is taken whatever its priority.
  OrslSeStopAll(d.se, kSeStopNow, 0);
  d.Update();
  const u32 loud = Play(d, 4), other = Play(d, 2);
  d.Passes(10);  // the one-shot of priority 30 ends between updates
  const u32 low = Play(d, 1);
  EXPECT_EQ(d.State(loud), kSeVoiceEnded);
  EXPECT_EQ(d.State(other), kSeVoicePlaying);
  EXPECT_EQ(d.State(low), kSeVoicePlaying);
}

TEST(OrslSeCore, MasterFade) {
  FakeSe d;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({Looping()})}}), kOrslOk);
  Play(d, 0);
  plat::test::FakeAudioVoiceState* v = d.Fake(d.Voices(d.Instances()[0])[0]);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(OrslSeSetMasterVolume(d.se, 1.5f, 0), kOrslBadArgument);
  EXPECT_EQ(OrslSeSetMasterVolume(d.se, 0.5f, 30001), kOrslBadArgument);
  ASSERT_EQ(OrslSeSetMasterVolume(d.se, 0.0f, 1000), kOrslOk);
  d.Update(50);  // takes the fade's start time
  EXPECT_FLOAT_EQ(v->volume, 1.0f);
  d.Update(50);
  EXPECT_FLOAT_EQ(v->volume, 0.5f);
  EXPECT_FLOAT_EQ(d.se->m_core.MasterLevel(), 0.5f);
  d.Update(50);
  EXPECT_FLOAT_EQ(v->volume, 0.0f);
  d.Update();
  EXPECT_FLOAT_EQ(v->volume, 0.0f);
  // Without a fade the level applies at the next update.
  ASSERT_EQ(OrslSeSetMasterVolume(d.se, 0.25f, 0), kOrslOk);
  d.Update();
  EXPECT_FLOAT_EQ(v->volume, 0.25f);
  // New sounds start at the master level.
  Play(d, 0);
  EXPECT_FLOAT_EQ(d.Fake(d.Voices(d.Instances()[1])[0])->volume, 0.25f);
}

TEST(OrslSeCore, UnregisteringABankLetsGoOfItsVoices) {
  FakeSe d;
  WaveBankSound fading = Sound({Looping(), Looping()});
  fading.fadeOutMs = 5000;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {fading}}), kOrslOk);
  ASSERT_EQ(d.Register({0, 1.0f, 0, {fading}}, 1, 0), kOrslOk);
  const u32 handle = Play(d, 0);
  u32 other = 0;
  const SSePlayParam elsewhere = Plain(0, 1, 0);
  ASSERT_EQ(OrslSePlay(d.se, 0, &elsewhere, &other), kOrslOk);
  d.Update();
  EXPECT_EQ(d.engine->VoiceCount(), 11u);
  OrslSeStopVoice(d.se, handle, 0, 0);  // its own fade-out: 5 s
  d.Update(1);
  u32 pending = 0;
  const SSePlayParam play = Plain(0);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, &pending), kOrslOk);

  EXPECT_EQ(OrslSeUnregisterBank(d.se, 0, 0), kOrslOk);
  EXPECT_EQ(d.engine->VoiceCount(), 9u);  // the other bank plays on
  EXPECT_EQ(d.State(handle), kSeVoiceEnded);
  EXPECT_EQ(d.State(pending), kSeVoiceEnded);  // the start not yet made is dropped
  EXPECT_EQ(d.State(other), kSeVoicePlaying);
  SOrslWaveBank out{};
  EXPECT_EQ(OrslSeGetBank(d.se, 0, 0, &out), kOrslOk);
  EXPECT_EQ(out.header, nullptr);
  d.Update();
  EXPECT_EQ(d.engine->VoiceCount(), 9u);
  EXPECT_EQ(OrslSeUnregisterBank(d.se, 2, 0), kOrslBadArgument);
  EXPECT_EQ(OrslSeUnregisterBank(d.se, 0, 0), kOrslOk);  // an empty place
}

}  // namespace
