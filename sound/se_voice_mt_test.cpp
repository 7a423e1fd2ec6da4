// Track voices on the recording fake engine: the start offset against the
// delay, play-length limits, loops, stop fades, pause during a fade, the
// low-pass rules, positioned pans and the random draws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "sound/se_testing.h"

namespace {

using namespace orsl_testing;

// Plays sound 0 of a one-sound bank and runs the update that starts it.
struct OneSound : FakeSe {
  u32 handle = 0;
  // The closing update runs no engine passes, so a test begins at time 0 of the started sound.
  explicit OneSound(const WaveBankSound& sound, SSePlayParam play = Plain(0), u32 flags = 0) {
    EXPECT_EQ(Register({0, 1.0f, 0, {sound}}), kOrslOk);
    EXPECT_EQ(OrslSePlay(se, flags, &play, &handle), kOrslOk);
    Update();
  }
  // Looks the instance up afresh on each call, so it gives null once the sound has ended and its
  // instance is gone.
  CSeVoice* Voice(size_t i = 0) {
    const std::vector<CSeInstance*> instances = Instances();
    if (instances.empty()) return nullptr;
    const std::vector<CSeVoice*> voices = Voices(instances[0]);
    return i < voices.size() ? voices[i] : nullptr;
  }
  FakeAudioVoiceState* Engine(size_t i = 0) {
    CSeVoice* v = Voice(i);
    return v ? Fake(v) : nullptr;
  }
};

SSePlayParam Offset(u32 ms, f32 pitch = 0.0f) {
  SSePlayParam p = Plain(0);
  p.common.startOffsetMs = ms;
  p.common.pitch = pitch;
  return p;
}

TEST(OrslSeVoice, StartOffsetAgainstTheDelay) {
  struct Case {
    const char* name;
    u32 delay, offset;
    f32 pitch;
    u32 waitMs;     // until the voice starts
    u32 playBegin;  // samples
  };
  // At 48 samples per ms, 500 - 200 = 300 ms gives 14400. An octave up doubles the 4800 samples of
  // 100 ms to 9600.
  const Case cases[] = {
      {"offset past the delay", 200, 500, 0.0f, 0, 14400},
      {"delay past the offset", 800, 500, 0.0f, 300, 0},
      {"no delay", 0, 250, 0.0f, 0, 12000},
      {"equal", 500, 500, 0.0f, 0, 0},
      {"an octave up", 0, 100, 1.0f, 0, 9600},
  };
  for (const Case& c : cases) {
    WaveBankTrack track = PcmTrack(1000);
    track.delayMs = c.delay;
    OneSound d(Sound({track}), Offset(c.offset, c.pitch));
    FakeAudioVoiceState* v = d.Engine();
    ASSERT_NE(v, nullptr) << c.name;
    ASSERT_EQ(v->buffers.size(), 1u) << c.name;
    EXPECT_EQ(v->buffers[0].buffer.PlayBegin, c.playBegin) << c.name;
    if (c.waitMs > 0) {
      EXPECT_FALSE(v->started) << c.name;
      EXPECT_EQ(d.Voice()->state, ESeVoiceState::Delayed) << c.name;
      // Stops one 10 ms pass short of the delay: after 29 passes, 290 of 300 ms, the voice must
      // still wait, and the next pass releases it.
      d.Passes(c.waitMs / 10 - 1);
      d.Update();
      EXPECT_FALSE(v->started) << c.name;
      d.Passes(1);
      d.Update();
    }
    EXPECT_TRUE(v->started) << c.name;
    EXPECT_EQ(d.Voice()->state, ESeVoiceState::Playing) << c.name;
  }
}

TEST(OrslSeVoice, PlayLengthLimit) {
  WaveBankSound sound = Sound({PcmTrack(2000)});
  sound.playLengthMs = 1000;
  {
    // An offset equal to the limit would leave 0 ms, which must not be taken for a sound without a
    // limit.
    OneSound d(sound, Offset(1000));  // nothing left within the limit
    EXPECT_EQ(d.State(d.handle), kSeVoiceEnded);
    EXPECT_TRUE(d.Instances().empty());
    // The device's own voices number 7; a playing sound adds one for each track.
    EXPECT_EQ(d.engine->VoiceCount(), 7u);
  }
  OneSound d(sound, Offset(600));  // 400 ms left
  ASSERT_NE(d.Engine(), nullptr);
  // 390 ms in, the sound still plays; the pass to 400 ms reaches what the offset left of the
  // limit. The sound has no fade-out, so it ends in that same update.
  d.Passes(39);
  d.Update();
  EXPECT_EQ(d.State(d.handle), kSeVoicePlaying);
  d.Passes(1);
  d.Update();
  EXPECT_EQ(d.State(d.handle), kSeVoiceEnded);
  EXPECT_EQ(d.engine->VoiceCount(), 7u);
}

TEST(OrslSeVoice, LoopsAndStartsPastTheEnd) {
  struct Case {
    const char* name;
    u32 rate, samples, loopStart, offsetMs;
    bool loopFlag;
    bool plays;
    u32 playBegin, loopBegin, loopLength, loopCount;
  };
  // At a rate of 1000 a millisecond is one sample, so 1500 wraps to 200 + 1300 % 800 = 700. A loop
  // starting at or past the end is no loop: such a track plays once, or ends at once when the
  // offset lies beyond it.
  const Case cases[] = {
      {"wraps into the loop", 1000, 1000, 200, 1500, true, true, 700, 200, 800, 255},
      {"no loop flag", 1000, 1000, 200, 1500, false, false, 0, 0, 0, 0},
      {"before the loop", 1000, 1000, 200, 100, true, true, 100, 200, 800, 255},
      {"loop start at the end", 1000, 1000, 1000, 100, true, true, 100, 0, 0, 0},
      {"loop start past the end", 1000, 1000, 1200, 1500, true, false, 0, 0, 0, 0},
      // 192000 x 25001 needs 64 bits: 4800192 samples in, 192 into the loop.
      {"long offset", 192000, 19200, 0, 25001, true, true, 192, 0, 19200, 255},
  };
  for (const Case& c : cases) {
    WaveBankTrack track;
    track.rate = c.rate;
    track.samples = talv::fixtures::ConstantSamples(1000, c.samples);
    track.loopStart = c.loopStart;
    track.flags = c.loopFlag ? kOrslTrackLoop : 0;
    OneSound d(Sound({track}), Offset(c.offsetMs));
    FakeAudioVoiceState* v = d.Engine();
    // A voice that starts past the end is stopped within the starting update, so its instance is
    // already gone here.
    ASSERT_EQ(v != nullptr, c.plays) << c.name;
    EXPECT_EQ(d.State(d.handle), c.plays ? kSeVoicePlaying : kSeVoiceEnded) << c.name;
    if (!v) continue;
    const plat::AudioBuffer& b = v->buffers.at(0).buffer;
    // The long offset can be compared exactly, since 4800192 is below 2^24 and the f32 start
    // position holds it without rounding.
    EXPECT_EQ(b.PlayBegin, c.playBegin) << c.name;
    EXPECT_EQ(b.LoopBegin, c.loopBegin) << c.name;
    EXPECT_EQ(b.LoopLength, c.loopLength) << c.name;
    EXPECT_EQ(b.LoopCount, c.loopCount) << c.name;
  }
}

TEST(OrslSeVoice, StopsAndTheirFades) {
  // Three tracks, so that a stop has to reach the whole chain and not just its first voice.
  std::vector<WaveBankTrack> tracks(3, PcmTrack(1000));
  WaveBankSound sound = Sound(tracks);
  sound.fadeOutMs = 500;
  {
    // Fade-out 0: every voice ends in the same pass.
    OneSound d(sound);
    // The 7 voices of the device and one for each of the three tracks.
    ASSERT_EQ(d.engine->VoiceCount(), 10u);
    ASSERT_EQ(OrslSeStopVoice(d.se, d.handle, kSeStopNow, 0), kOrslOk);
    d.Update();
    EXPECT_TRUE(d.Instances().empty());
    EXPECT_EQ(d.engine->VoiceCount(), 7u);
    EXPECT_EQ(d.State(d.handle), kSeVoiceEnded);
  }
  struct Case {
    const char* name;
    u32 mode, fade, lastsMs;
  };
  // With mode 0 the fade argument must be ignored; 9999 would show up as a sound that outlasts its
  // 500 ms.
  const Case cases[] = {{"the sound's fade-out", 0, 9999, 500}, {"the stop's fade", kSeStopFade, 200, 200}};
  for (const Case& c : cases) {
    OneSound d(sound);
    ASSERT_EQ(OrslSeStopVoice(d.se, d.handle, c.mode, c.fade), kOrslOk);
    // The stop takes effect in the update, and the passes after it cover half the fade: 500 / 20 =
    // 25 passes of 10 ms. The next update therefore sees 0.5, and the one after the second half
    // ends the sound.
    d.Update(c.lastsMs / 20);
    EXPECT_EQ(d.Voice(2)->state, ESeVoiceState::FadingOut) << c.name;
    d.Update(c.lastsMs / 20);
    EXPECT_NEAR(d.Engine(1)->volume, 0.5f, 1e-5f) << c.name;
    d.Update();
    EXPECT_TRUE(d.Instances().empty()) << c.name;
    EXPECT_EQ(d.engine->VoiceCount(), 7u) << c.name;
  }
}

TEST(OrslSeVoice, PauseDuringAFadeInResumesFromTheValueReached) {
  // Longer than the fade and the playing around the pause together, so the track cannot run out
  // during the test.
  WaveBankSound sound = Sound({PcmTrack(3000)});
  sound.fadeInMs = 1000;
  OneSound d(sound);
  FakeAudioVoiceState* v = d.Engine();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->volume, 0.0f);
  d.Passes(30);
  d.Update();
  EXPECT_NEAR(v->volume, 0.3f, 1e-6f);
  ASSERT_EQ(OrslSePauseVoice(d.se, d.handle), kOrslOk);
  // The pause is applied first and 500 ms then go by, enough to carry the fade to 0.8 if its clock
  // were still running.
  d.Update(50);
  EXPECT_FALSE(v->started);
  d.Update();
  EXPECT_NEAR(v->volume, 0.3f, 1e-6f);
  ASSERT_EQ(OrslSeResumeVoice(d.se, d.handle), kOrslOk);
  d.Update(35);
  EXPECT_TRUE(v->started);
  // 350 of the remaining 700 ms have passed since the resume: 0.3 + 0.7 x 0.5 = 0.65. The passes
  // that follow use up the rest.
  d.Update(35);
  EXPECT_NEAR(v->volume, 0.65f, 1e-6f);
  d.Update();
  EXPECT_NEAR(v->volume, 1.0f, 1e-6f);
}

TEST(OrslSeVoice, LowPassTakesTheLowestCutOffGiven) {
  struct Case {
    const char* name;
    bool positioned;
    f32 lowPassStrength;  // distance low-pass of the sound
    u32 instanceHz, trackHz, expected;
  };
  // A 0 in any column means no cut-off from that source and must never win as the lowest. A
  // positioned sound has the distance as a third candidate.
  const Case cases[] = {
      {"plain, track only", false, 0.0f, 0, 8000, 8000},
      {"plain, instance lower", false, 0.0f, 4000, 8000, 4000},
      {"plain, none", false, 0.0f, 0, 0, 0},
      {"positioned, no distance low-pass", true, 0.0f, 6000, 5000, 5000},
      {"positioned, none at all", true, 0.0f, 0, 0, 0},
      // 12 units away with strength 1: 16000 / (10 x 0.3 + 2) = 3200 Hz.
      {"positioned, distance lowest", true, 1.0f, 6000, 5000, 3200},
      {"positioned, 24000 is off", true, 0.0f, 24000, 0, 0},
  };
  for (const Case& c : cases) {
    WaveBankTrack track = PcmTrack();
    track.lowPassHz = c.trackHz;
    WaveBankSound sound = Sound({track});
    sound.lowPassStrength = c.lowPassStrength;
    FakeSe d;
    ASSERT_EQ(d.Register({0, 1.0f, 0, {sound}}), kOrslOk);
    if (c.positioned) {
      SSePlayParam3d play = Positioned(0, 0.0f, 0.0f, -12.0f);
      play.common.lowPassHz = c.instanceHz;
      ASSERT_EQ(OrslSePlay3d(d.se, 0, &play, nullptr), kOrslOk);
    } else {
      SSePlayParam play = Plain(0);
      play.common.lowPassHz = c.instanceHz;
      ASSERT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslOk);
    }
    d.Update();
    ASSERT_EQ(d.Instances().size(), 1u) << c.name;
    EXPECT_EQ(d.Voices(d.Instances()[0])[0]->source.LowPass(), c.expected) << c.name;
  }
}

TEST(OrslSeVoice, PositionedPans) {
  WaveBankTrack track = PcmTrack(1000);
  // Opposite to the position used below, so a mix-up between the track's pan and the position's
  // cannot pass unnoticed.
  track.pan = -1.0f;  // left
  track.panFrontBack = -1.0f;
  WaveBankSound sound = Sound({track});
  sound.minDistance = 1.0f;
  sound.lowPassStrength = 1.0f;
  struct Case {
    const char* name;
    u32 flags;
    std::vector<f32> row;
  };
  // The two kHalf gains share the sound between front and rear at equal power: their squares add
  // up to 1.
  const Case cases[] = {
      // 90 degrees to the right: full right, halfway between front and rear.
      {"panned by position: the right", 0, {0, kHalf, 0, 0, 0, kHalf, 0, 0}},
      {"distance only: the track's pan", kSePlayNoPan, {1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FakeSe d;
    ASSERT_EQ(d.Register({0, 1.0f, 0, {sound}}), kOrslOk);
    const SSePlayParam3d play = Positioned(0, 4.0f, 0.0f, 0.0f);
    ASSERT_EQ(OrslSePlay3d(d.se, c.flags, &play, nullptr), kOrslOk);
    d.Update();
    const CSeInstance* i = d.Instances().at(0);
    const FakeAudioVoiceState* v = d.Fake(d.Voices(d.Instances()[0])[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_THAT(v->matrices.at(2), testing::Pointwise(testing::FloatNear(1e-6f), c.row)) << c.name;
    // Distance still attenuates and dulls: 1 / (4 - 1 + 1), 16000 / (2 x 0.3 + 2).
    EXPECT_FLOAT_EQ(v->volume, 0.25f) << c.name;
    // 16000 / 2.6 is 6153.8; the fraction is dropped.
    EXPECT_EQ(i->emitter.lowPassHz, 6153u) << c.name;
  }
}

TEST(OrslSeVoice, OneDrawSharesTheRandomNumber) {
  for (const bool one : {true, false}) {
    WaveBankTrack track = PcmTrack();
    track.volume = 0.5f;
    track.volumeRange = 0.5f;
    track.pitchRange = 1.0f;
    track.flags = one ? kOrslTrackOneDraw : 0;
    u32 apart = 0;
    // Room for 16 plain voices, so the eight plays below all keep theirs.
    FakeSe d(SeConfig(16, 16, 0));
    ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({track})}}), kOrslOk);
    for (int p = 0; p < 8; ++p) {
      const SSePlayParam play = Plain(0);
      ASSERT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslOk);
    }
    d.Update();
    for (CSeInstance* i : d.Instances()) {
      const CSeVoice* v = d.Voices(i)[0];
      // Undoes volume = 0.5 + 0.5 r, and the log2 below undoes ratio = 2^r. Bank volume 1 and note
      // 60 add nothing, so a shared draw gives the same r twice, up to rounding.
      const f32 volumeDraw = (v->volume - 0.5f) / 0.5f;
      const f32 pitchDraw = std::log2(v->pitchRatio);
      if (std::fabs(volumeDraw - pitchDraw) > 1e-4f) ++apart;
    }
    // One differing pair among the eight proves separate draws, so a chance match in a single play
    // does no harm; a shared draw allows none.
    EXPECT_EQ(apart == 0, one);
  }
}

}  // namespace
