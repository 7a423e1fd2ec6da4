// The effect manager on the recording fake engine (its device runs a worker
// thread): banks, handles and their requests, the core's limits, variations
// and stealing, the master fade, and the track voices' timing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sound/se_testing.h"

namespace {

using namespace orsl_testing;

// The empty row for a missing target makes a Pointwise match against eight or two gains fail on
// its length, so a matrix that was never set shows up as a failed expectation and not as a bad
// dereference.
std::vector<f32> Row(const FakeAudioVoiceState* v, u32 target) {
  auto it = v->matrices.find(target);
  return it == v->matrices.end() ? std::vector<f32>{} : it->second;
}

// A looping track: plays until stopped.
WaveBankTrack LoopingPcm(u32 ms = 100) {
  WaveBankTrack t = PcmTrack(ms);
  t.flags = kOrslTrackLoop;
  return t;
}

// ---- banks ----------------------------------------------------------------------------------

TEST(OrslSe, ABankPlaysAMonoTrackAtTheCentre) {
  // Follows one sound from play to release. The engine already has 7 voices with no effect
  // sounding, so 7 means no track voice exists and 8 means one does; the other tests of this file
  // count from the same base.
  FakeSe d;
  ASSERT_EQ(d.seCreated, kOrslOk);
  WaveBankTrack track = PcmTrack();
  track.panFrontBack = -1.0f;  // all front
  track.sendLevel = 50;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({track})}}), kOrslOk);
  u32 handle = 0;
  const SSePlayParam play = Plain(0);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, &handle), kOrslOk);
  // The upper 16 bits of a handle are its serial, and a serial is never 0, so a handle given out
  // can't be mistaken for the zero the variable started with.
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
  // A centred mono track with everything to the front lands on the first two of the eight outputs
  // at kHalf each. The reverb row below is the same pair scaled by the track's send level: 50
  // becomes a factor of 0.5.
  EXPECT_THAT(Row(v, 2),
              testing::Pointwise(testing::FloatNear(1e-6f), {kHalf, kHalf, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_THAT(Row(v, 5), testing::Pointwise(testing::FloatNear(1e-6f), {0.5f * kHalf, 0.5f * kHalf}));
  EXPECT_TRUE(v->started);
  EXPECT_FLOAT_EQ(v->volume, 1.0f);
  ASSERT_EQ(v->buffers.size(), 1u);
  EXPECT_EQ(v->buffers[0].buffer.PlayBegin, 0u);
  // 100 ms at 48 kHz is 4800 frames, and a mono 16-bit frame takes 2 bytes.
  EXPECT_EQ(v->buffers[0].buffer.AudioBytes, 4800u * 2);
  EXPECT_EQ(v->effects.size(), 1u);  // the biquad filter

  // 100 ms later the one-shot has ended; the next update frees its voice.
  d.Passes(10);
  // Ten passes of 10 ms play out the 100 ms track, but the passes alone free nothing. The instance
  // and its engine voice go in this update, and the count falls back to 7.
  d.Update();
  EXPECT_EQ(d.State(handle), kSeVoiceEnded);
  EXPECT_TRUE(d.Instances().empty());
  EXPECT_EQ(d.engine->VoiceCount(), 7u);
  EXPECT_EQ(OrslSeReleaseHandle(d.se, handle), kOrslOk);
  // After the release the handle is stale even though its sound had a normal end. The state is
  // written over the handle variable here, which is fine only because nothing uses it afterwards.
  EXPECT_EQ(OrslSeGetVoiceState(d.se, handle, &handle), kOrslStaleHandle);
}

TEST(OrslSe, BankRegistrationRefusals) {
  FakeSe d;
  WrittenBank bad{talv::fixtures::WriteWaveBank({0, 1.0f, 0, {Sound({PcmTrack()})}})};
  // One changed byte among the first four of the header is enough for the bank to be refused as no
  // wave bank, while the rest of the blocks stays valid.
  bad.blocks.header[3] = '3';
  SOrslWaveBank view = bad.View();
  EXPECT_EQ(OrslSeRegisterBank(d.se, 0, 0, &view), kOrslNotWaveBank);
  // Filled with non-null pointers beforehand, so the nulls checked below prove that the call wrote
  // them. Asking for an empty place is a success, not an error.
  SOrslWaveBank out{&view, &view, 1, 1};
  EXPECT_EQ(OrslSeGetBank(d.se, 0, 0, &out), kOrslOk);
  EXPECT_EQ(out.header, nullptr);
  EXPECT_EQ(out.data, nullptr);

  // A view with null blocks is a bad argument, which is a different answer from blocks that are
  // present but hold no wave bank.
  view = {};
  EXPECT_EQ(OrslSeRegisterBank(d.se, 0, 0, &view), kOrslBadArgument);
  EXPECT_EQ(OrslSeRegisterBank(d.se, 0, 0, nullptr), kOrslBadArgument);
  EXPECT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()})}}, 2, 0), kOrslBadArgument);  // two groups
  EXPECT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()})}}, 0, 4), kOrslBadArgument);  // four places
  EXPECT_EQ(OrslSeGetBank(d.se, 0, 4, &out), kOrslBadArgument);
  EXPECT_EQ(OrslSeGetBank(d.se, 0, 0, nullptr), kOrslBadArgument);

  // A good bank, then a bad one over it: the place ends up empty and the
  // old bank's sound is silenced.
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({LoopingPcm()})}}, 1, 3), kOrslOk);
  EXPECT_EQ(OrslSeGetBank(d.se, 1, 3, &out), kOrslOk);
  EXPECT_EQ(out.header, d.banks.back().blocks.header.data());
  SSePlayParam play = Plain(0, 1, 3);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslOk);
  d.Update();
  ASSERT_EQ(d.engine->VoiceCount(), 8u);
  // The refused bank still costs the place its old one. The voice count drops from 8 to 7 with no
  // update in between, so registration itself takes the voices down before it returns.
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
  // Three entries: sound 0 is playable, sound 1 has no entry and sound 2 has an entry without
  // tracks. Index 3 is therefore the first one past the end.
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()}), std::nullopt, Sound({})}}), kOrslOk);
  struct Case {
    const char* name;
    SSePlayParam play;
    // What the core answers when it is asked directly. The play through a handle reports the same
    // outcome only later, as a voice state.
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
    // The core has to be called on the device's thread, so the result comes back through the
    // captured variable. It starts at 99 so that a call that never ran can't pass for a real
    // answer.
    OrslRunOnDevice(d.device, [&] { result = d.se->m_core.Play(record, false); });
    EXPECT_EQ(result, c.core) << c.name;
    u32 handle = 0;
    // The flat call succeeds even for a missing sound or a group out of range, because it only
    // takes a slot and leaves the lookup to the update. Callers learn of the refusal from the
    // state, which then reads ended.
    ASSERT_EQ(OrslSePlay(d.se, 0, &c.play, &handle), kOrslOk);
    d.Update();
    EXPECT_EQ(d.State(handle), c.core == kOrslOk ? kSeVoicePlaying : kSeVoiceEnded) << c.name;
    // Lets the sounds of the playable case run out, so that with the handles released below no
    // case leaves work behind for the next one.
    d.Passes(10);
    d.Update();
    OrslSeReleaseAllHandles(d.se);
  }
}

// Tracks that cannot sound stay silent while their siblings play.
TEST(OrslSe, UnplayableTracksStaySilentBesideTheirSiblings) {
  FakeSe d;
  // Two kinds of track that can't sound here: one with a codec the fake engine gets no voice for,
  // and one with six channels. They sit between two good tracks to show that a failure in the
  // middle doesn't stop the ones after it.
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
  // The instance keeps a voice object for each of its four tracks, silent ones included, so index
  // i here is still track i. What the silent ones lack is a voice in the engine.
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
  // For a plain play the layout acts as a speaker mask: bit n feeds output n, so 16 (bit 4) goes
  // to output 4 and 4 (bit 2) to output 2. The LFE output takes the track's level of 25 as 0.25 in
  // place of full gain. A positioned play ignores the side-left code, pans to the front pair and
  // adds the LFE share, whereas an LFE track stays in the LFE output alone.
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
    // A new manager for each case, so the bank at place 0 and the single instance looked at below
    // belong to this case.
    FakeSe d;
    WaveBankTrack track = PcmTrack();
    track.layout = c.layout;
    track.lfeLevel = 25;
    ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({track})}}), kOrslOk);
    if (c.positioned) {
      // Straight ahead is negative z, so this point is one unit in front and both front outputs
      // get the same gain.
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

// ---- handles ---------------------------------------------------------------------------------

TEST(OrslSe, FireAndForgetFreesItsSlot) {
  // Two plain slots and one positioned slot, few enough to use up each kind with a handful of
  // plays.
  FakeSe d(SeConfig(16, 2, 1));
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()})}}), kOrslOk);
  const SSePlayParam play = Plain(0);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslOk);
  d.Update();
  ASSERT_EQ(d.Instances().size(), 1u);
  // A sound played without asking for a handle still takes a plain slot for as long as it sounds,
  // which leaves one of the two free.
  EXPECT_EQ(d.se->m_freePlain.count, 1u);
  u32 state = 99;
  // The slot is active but held by nobody, so these made-up handles don't reach it. A stale handle
  // still gets a state written, and it reads ended, so a caller that ignores the result code sees
  // a finished sound.
  for (u32 serial : {1u, 2u, 3u, 0xFFFFu}) {
    EXPECT_EQ(OrslSeGetVoiceState(d.se, serial << 16, &state), kOrslStaleHandle) << serial;
    EXPECT_EQ(state, kSeVoiceEnded);
  }
  d.Passes(10);
  d.Update();
  EXPECT_TRUE(d.Instances().empty());
  // The slot came back with the update in which its sound ended; nobody had to release it.
  EXPECT_EQ(d.se->m_freePlain.count, 2u);
  // Both plain slots hold handles again; a third plain play finds none.
  u32 handles[2] = {};
  EXPECT_EQ(OrslSePlay(d.se, 0, &play, &handles[0]), kOrslOk);
  EXPECT_EQ(OrslSePlay(d.se, 0, &play, &handles[1]), kOrslOk);
  EXPECT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslNoFreeHandle);
  EXPECT_NE(handles[0], handles[1]);
  // Positioned slots are a separate pool: this play succeeds although the plain slots are used up,
  // and the second one fails because the pool holds a single slot.
  const SSePlayParam3d positioned = Positioned(0, 0, 0, 0);
  EXPECT_EQ(OrslSePlay3d(d.se, 0, &positioned, nullptr), kOrslOk);
  EXPECT_EQ(OrslSePlay3d(d.se, 0, &positioned, nullptr), kOrslNoFreeHandle);
}

TEST(OrslSe, PauseOrStopBeforeTheStart) {
  FakeSe d;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({PcmTrack()})}}), kOrslOk);
  const SSePlayParam play = Plain(0);
  u32 handle = 0;
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, &handle), kOrslOk);
  ASSERT_EQ(OrslSePauseVoice(d.se, handle), kOrslOk);
  EXPECT_EQ(d.State(handle), kSeVoicePendingPaused);
  d.Update();
  EXPECT_EQ(d.State(handle), kSeVoicePendingPaused);  // the start waits
  EXPECT_TRUE(d.Instances().empty());
  ASSERT_EQ(OrslSeResumeVoice(d.se, handle), kOrslOk);
  // Resuming before the start only takes the pause off the waiting play. The sound is made by the
  // update that follows, not by the resume.
  EXPECT_EQ(d.State(handle), kSeVoicePending);
  d.Update();
  EXPECT_EQ(d.State(handle), kSeVoicePlaying);
  ASSERT_EQ(OrslSePauseVoice(d.se, handle), kOrslOk);
  d.Update();
  EXPECT_EQ(d.State(handle), kSeVoicePaused);
  // Pausing a sound that has started keeps its instance and its engine voice; the voice is merely
  // stopped, so a resume can carry on with it.
  EXPECT_FALSE(d.Fake(d.Voices(d.Instances()[0])[0])->started);

  // Stopped before the update: nothing sounds and the held slot reads ended.
  u32 stopped = 0;
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, &stopped), kOrslOk);
  ASSERT_EQ(OrslSeStopVoice(d.se, stopped, kSeStopNow, 0), kOrslOk);
  // The stop shows in the state at once, before an update has dealt with it. The one instance
  // counted below is the paused sound from above.
  EXPECT_EQ(d.State(stopped), kSeVoiceEnded);
  d.Update();
  EXPECT_EQ(d.State(stopped), kSeVoiceEnded);
  EXPECT_EQ(d.Instances().size(), 1u);
}

TEST(OrslSe, RequestsByHandle) {
  FakeSe d;
  WaveBankTrack track = PcmTrack();
  track.flags = kOrslTrackLoop;
  ASSERT_EQ(d.Register({0, 1.0f, 0, {Sound({track})}}), kOrslOk);
  u32 plain = 0, positioned = 0;
  const SSePlayParam play = Plain(0);
  const SSePlayParam3d play3d = Positioned(0, 0, 0, -1);
  ASSERT_EQ(OrslSePlay(d.se, 0, &play, &plain), kOrslOk);
  ASSERT_EQ(OrslSePlay3d(d.se, 0, &play3d, &positioned), kOrslOk);
  // Flips the lowest bit of the serial and keeps the lower half of the handle, which gives a
  // handle that names no held slot.
  const u32 stale = plain ^ 0x10000;

  // Plain slots never take positioned requests and the other way round.
  EXPECT_EQ(OrslSeSetPosition(d.se, plain, 1, 2, 3), kOrslStaleHandle);
  EXPECT_EQ(OrslSeSetPan(d.se, positioned, 0.5f), kOrslStaleHandle);
  EXPECT_EQ(OrslSeSet3dParams(d.se, plain, &play3d.placement, kSe3dPosition), kOrslStaleHandle);
  // Values are checked before the handle; Set3dParams checks the handle first.
  EXPECT_EQ(OrslSeSetVolume(d.se, stale, 1.5f), kOrslBadArgument);
  EXPECT_EQ(OrslSeSetVolume(d.se, stale, 0.5f), kOrslStaleHandle);
  EXPECT_EQ(OrslSeSetPitch(d.se, plain, 1.01f), kOrslBadArgument);
  EXPECT_EQ(OrslSeSetPan(d.se, plain, -1.01f), kOrslBadArgument);
  SSe3dParams bad = play3d.placement;
  bad.velocity[1] = std::nanf("");
  // Both the handle and the value are wrong here, so the code returned tells which is checked
  // first: the handle, unlike in OrslSeSetVolume above, where the same pair of errors gives
  // kOrslBadArgument.
  EXPECT_EQ(OrslSeSet3dParams(d.se, stale, &bad, kSe3dVelocity), kOrslStaleHandle);
  EXPECT_EQ(OrslSeSet3dParams(d.se, positioned, &bad, kSe3dVelocity), kOrslBadArgument);
  EXPECT_EQ(OrslSeSet3dParams(d.se, positioned, &bad, kSe3dPosition), kOrslOk);  // velocity not selected
  // New distances before the start are the ones it uses.
  SSe3dParams far = play3d.placement;
  far.minDistance = 2.0f;
  far.maxDistance = 3.0f;
  EXPECT_EQ(OrslSeSet3dParams(d.se, positioned, &far, kSe3dDistances), kOrslOk);
  d.Update();
  ASSERT_EQ(d.Instances().size(), 2u);
  // The starts are made in the order of the plays, so the first instance is the plain sound and
  // the second the positioned one.
  CSeInstance* a = d.Instances()[0];
  CSeInstance* b = d.Instances()[1];
  EXPECT_EQ(b->emitter.minDistance, 2.0f);
  EXPECT_EQ(b->emitter.distancesInPannerUnits, 0);

  EXPECT_EQ(OrslSeSetVolume(d.se, plain, 0.5f), kOrslOk);
  // Pitch counts in octaves: 1.0 doubles the frequency ratio to 2.0, and 1.0 is also within the
  // limit that refused 1.01 above.
  EXPECT_EQ(OrslSeSetPitch(d.se, plain, 1.0f), kOrslOk);
  EXPECT_EQ(OrslSeSetPan(d.se, plain, 1.0f), kOrslOk);
  EXPECT_EQ(OrslSeSetPosition(d.se, positioned, 5, 6, 7), kOrslOk);
  d.Update();
  const FakeAudioVoiceState* v = d.Fake(d.Voices(a)[0]);
  EXPECT_FLOAT_EQ(v->volume, 0.5f);
  EXPECT_FLOAT_EQ(v->frequencyRatio, 2.0f);
  // Pan 1.0 empties the left outputs. What remains is shared between front right (output 1) and
  // side right (output 5), since this track, unlike the one in the first test, isn't set to play
  // all to the front.
  EXPECT_THAT(Row(v, 2),
              testing::Pointwise(testing::FloatNear(1e-6f), {0.0f, kHalf, 0.0f, 0.0f, 0.0f, kHalf, 0.0f, 0.0f}));
  EXPECT_EQ(b->emitter.position.x, 5.0f);
  EXPECT_EQ(b->emitter.position.z, 7.0f);

  // By category (both play with mask 1) and by group.
  EXPECT_EQ(OrslSeSetCategoryVolume(d.se, 1, 2.0f), kOrslBadArgument);
  EXPECT_EQ(OrslSeSetCategoryLowPass(d.se, 1, 24001), kOrslBadArgument);
  EXPECT_EQ(OrslSeSetCategoryVolume(d.se, 2, 0.0f), kOrslOk);  // no match
  // Categories match when the masks share a bit: 3 & 1 is not 0, while mask 2 above misses both
  // sounds. The new volume replaces the 0.5 set by handle and isn't multiplied with it, so 0.25 is
  // expected below and not 0.125.
  EXPECT_EQ(OrslSeSetCategoryVolume(d.se, 3, 0.25f), kOrslOk);
  EXPECT_EQ(OrslSeSetCategoryLowPass(d.se, 1, 6000), kOrslOk);
  EXPECT_EQ(OrslSePauseCategory(d.se, 1), kOrslOk);
  d.Update();
  EXPECT_FLOAT_EQ(v->volume, 0.25f);
  EXPECT_EQ(d.Voices(a)[0]->source.LowPass(), 6000u);
  EXPECT_EQ(d.State(plain), kSeVoicePaused);
  EXPECT_EQ(d.State(positioned), kSeVoicePaused);
  EXPECT_EQ(OrslSeResumeCategory(d.se, 1), kOrslOk);
  d.Update();
  EXPECT_EQ(d.State(plain), kSeVoicePlaying);
  EXPECT_TRUE(v->started);
  EXPECT_EQ(OrslSeStopGroup(d.se, 1, kSeStopNow, 0), kOrslOk);  // another group
  d.Update();
  EXPECT_EQ(d.State(plain), kSeVoicePlaying);
  EXPECT_EQ(OrslSeStopGroup(d.se, 0, kSeStopNow, 0), kOrslOk);
  d.Update();
  EXPECT_EQ(d.State(plain), kSeVoiceEnded);
  EXPECT_EQ(d.State(positioned), kSeVoiceEnded);
  EXPECT_EQ(OrslSeReleaseAllHandles(d.se), kOrslOk);
  // The null pointer is refused before the handle is looked up, so the answer is a bad argument
  // although the handle is stale by now.
  EXPECT_EQ(OrslSeGetVoiceState(d.se, plain, nullptr), kOrslBadArgument);
  u32 state = 0;
  EXPECT_EQ(OrslSeGetVoiceState(d.se, plain, &state), kOrslStaleHandle);
  // Releasing the handles doesn't empty the active list by itself; the slots are reclaimed during
  // an update.
  d.Update();
  EXPECT_EQ(d.se->m_active.count, 0u);
}

TEST(OrslSe, PlayChecks) {
  // No bank is registered, which doesn't matter: the play calls check their arguments and take a
  // slot without looking for the sound.
  FakeSe d;
  SSePlayParam play = Plain(0);
  play.common.sendLevel = 10.5f;
  EXPECT_EQ(OrslSePlay(d.se, kSePlaySendLevel, &play, nullptr), kOrslBadArgument);
  EXPECT_EQ(OrslSePlay(d.se, 0, &play, nullptr), kOrslOk);  // not used without the flag
  EXPECT_EQ(OrslSePlay(d.se, 0, nullptr, nullptr), kOrslBadArgument);
  EXPECT_EQ(OrslSePlay(nullptr, 0, &play, nullptr), kOrslBadArgument);
  struct Case {
    const char* name;
    SSe3dParams placement;
    u32 flags;
    i32 result;
  };
  const f32 inf = std::numeric_limits<f32>::infinity();
  // Position and velocity must be finite in their first three words on each play. The distances
  // are looked at only with kSePlayDistances, so a maximum of -1 passes without it. With it the
  // minimum must be above 0 and the maximum finite and not below the minimum; equal values are
  // accepted.
  const Case cases[] = {
      {"finite", {{1, 2, 3, inf}, {0, 0, 0, 0}, 0, 0}, 0, kOrslOk},  // the fourth word is not read
      {"infinite position", {{inf, 0, 0, 0}, {0, 0, 0, 0}, 1, 2}, 0, kOrslBadArgument},
      {"NaN velocity", {{0, 0, 0, 0}, {0, 0, std::nanf(""), 0}, 1, 2}, 0, kOrslBadArgument},
      {"distances unused", {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, -1}, 0, kOrslOk},
      {"zero minimum", {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, 2}, kSePlayDistances, kOrslBadArgument},
      {"maximum below minimum", {{0, 0, 0, 0}, {0, 0, 0, 0}, 3, 2}, kSePlayDistances, kOrslBadArgument},
      {"infinite maximum", {{0, 0, 0, 0}, {0, 0, 0, 0}, 1, inf}, kSePlayDistances, kOrslBadArgument},
      {"good distances", {{0, 0, 0, 0}, {0, 0, 0, 0}, 1.17549e-37f, 1.17549e-37f}, kSePlayDistances, kOrslOk},
  };
  for (const Case& c : cases) {
    SSePlayParam3d p = Positioned(0, 0, 0, 0);
    p.placement = c.placement;
    EXPECT_EQ(OrslSePlay3d(d.se, c.flags, &p, nullptr), c.result) << c.name;
  }
}

TEST(OrslSe, ConfigurationAndCreation) {
  struct Case {
    const char* name;
    SSeConfig config;
    i32 result;
  };
  // The cases sit on both sides of the limits: up to 64 groups, 16 banks and 128 voices, and at
  // least one slot. Plain and positioned slots share one limit of 240, so 100 + 140 passes and 100
  // + 141 does not, however they are divided.
  const Case cases[] = {
      {"game", {0, 8, 16, 128, 100, 128}, kOrslOk},
      {"100 + 141 slots", {0, 1, 1, 1, 100, 141}, kOrslBadArgument},
      {"100 + 140 slots", {0, 1, 1, 1, 100, 140}, kOrslOk},
      {"240 plain", {0, 1, 1, 1, 240, 0}, kOrslOk},
      {"241 positioned", {0, 1, 1, 1, 0, 241}, kOrslBadArgument},
      {"no slots", {0, 1, 1, 1, 0, 0}, kOrslBadArgument},
      {"no groups", {0, 0, 1, 1, 1, 0}, kOrslBadArgument},
      {"65 groups", {0, 65, 1, 1, 1, 0}, kOrslBadArgument},
      {"17 banks", {0, 1, 17, 1, 1, 0}, kOrslBadArgument},
      {"129 voices", {0, 1, 1, 129, 1, 0}, kOrslBadArgument},
      {"largest", {0, 64, 16, 128, 120, 120}, kOrslOk},
  };
  // The cases share one device, and a device takes one manager at a time, so a manager that was
  // created has to be destroyed before the next case.
  FakeDevice d;
  for (const Case& c : cases) {
    // The floor of 4096 bytes gives a refused configuration a real block too, so its refusal comes
    // from the configuration and not from missing memory.
    const u32 size = std::max(OrslSeGetMemorySize(&c.config), 4096u);
    Block block(size);
    // A non-null pointer that is never followed. It shows that a failed creation sets the output
    // to null and doesn't leave it as it was.
    COrslSeManager* se = reinterpret_cast<COrslSeManager*>(&d);
    EXPECT_EQ(OrslSeCreate(&se, d.device, &c.config, block.memory, size), c.result) << c.name;
    EXPECT_EQ(se != nullptr, c.result == kOrslOk) << c.name;
    EXPECT_EQ(OrslSeGetWorkMemorySize(&c.config) != 0, c.result == kOrslOk) << c.name;
    if (se) {
      EXPECT_EQ(OrslSeDestroy(se), block.memory);
    }
  }
  const SSeConfig config = SeConfig();
  const u32 size = OrslSeGetMemorySize(&config);
  EXPECT_EQ(size % 16, 0u);
  EXPECT_EQ(OrslSeGetMemorySize(nullptr), 0u);
  Block block(size), other(size);
  COrslSeManager* se = nullptr;
  EXPECT_EQ(OrslSeCreate(&se, d.device, &config, block.memory, size - 1), kOrslBadArgument);
  EXPECT_EQ(OrslSeCreate(&se, nullptr, &config, block.memory, size), kOrslBadArgument);
  EXPECT_EQ(OrslSeCreate(&se, d.device, nullptr, block.memory, size), kOrslBadArgument);
  ASSERT_EQ(OrslSeCreate(&se, d.device, &config, block.memory, size), kOrslOk);
  COrslSeManager* second = nullptr;
  EXPECT_EQ(OrslSeCreate(&second, d.device, &config, other.memory, size), kOrslInternal);  // one a device
  // The block holds the manager object first and its work memory right behind it, so starting the
  // object by hand must pass the address just past the object.
  EXPECT_EQ(OrslSeInit(se, &config, static_cast<u8*>(block.memory) + OrslObjectSize<COrslSeManager>()),
            kOrslInternal);  // already started
  // Stopped and started again in the same memory.
  EXPECT_EQ(OrslSeTerm(se), kOrslOk);
  EXPECT_EQ(OrslSeInit(se, &config, static_cast<u8*>(block.memory) + OrslObjectSize<COrslSeManager>()), kOrslOk);
  EXPECT_EQ(OrslSeDestroy(se), block.memory);
  EXPECT_EQ(OrslSeDestroy(nullptr), nullptr);
  // The refusal of the second manager was not lasting: once the first is destroyed, the device
  // accepts another one.
  EXPECT_EQ(OrslSeCreate(&second, d.device, &config, other.memory, size), kOrslOk);
  EXPECT_EQ(OrslSeDestroy(second), other.memory);
}

TEST(OrslSe, HandleSerialsAreNeverZero) {
  // A 16-bit serial has 65536 values, so 70000 steps pass the wrap at least once wherever the
  // library's counter stood when the test began.
  for (u32 i = 0; i < 70000; ++i) ASSERT_NE(OrslSeNextSerial(), 0u) << i;
}

}  // namespace
