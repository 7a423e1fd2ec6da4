/*
 * Runs a CTalkScene frame by frame on scripts, tables and presets built in memory, with recording
 * doubles in place of the devices, the effect player and the character loader. The fixture binds
 * the tables, and LoadTalk then publishes the talk's files, hands over the doubles and calls Init,
 * Load and SetupLighting in that order. Tests push input through public fields of the doubles,
 * advance with Update and compare the recorded lists. Teardown runs Unload before Term. The stick
 * offset, the cue player and the environment offset are tested without a scene, and the prop
 * textures use a graphics fixture of their own.
 */
#include "game/event/scene/event_sound_table.h"
#include "game/event/talk/talk_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/maths.h"
#include "engine/gfx/gfx_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/effect/figure_plane_manager.h"
#include "game/event/scene/event_scene.h"
#include "game/render/battle_view.h"
#include "game/stage/stage_load.h"
#include "tools/fixtures/environment_preset.h"
#include "tools/fixtures/talk_messages.h"
#include "tools/fixtures/talk_script.h"
#include "tools/fixtures/talk_tables.h"
#include "tools/fixtures/texture_file.h"

namespace fx = talv::fixtures;
using orgl::S_FLOAT_VECTOR4;

namespace {

// The voice lines the talk asks for.
class CRecordingVoices final : public ITalkVoicePlayer {
 public:
  bool IsPlaying() override { return playing; }
  void Cancel() override { ++cancels; }
  // Recording a request leaves playing false, so a requested voice does not hold up the talk
  // unless a test sets the flag itself.
  void Request(i32 id) override { requests.push_back(id); }
  std::vector<i32> requests;
  int cancels = 0;
  bool playing = false;
};

// Stands in for input, fades, sound and game flags. Tests write the input fields before a frame,
// and the output calls collect in vectors and counters for comparison afterwards.
class CRecordingDevices final : public ITalkSceneDevices {
 public:
  struct Fade {
    bool out;
    f32 seconds;
  };
  // Reading clears the word, so one assignment is one press, seen by the first reader. A test that
  // wants a second press must set it again; held stays until changed.
  u32 GetPressed() override { return std::exchange(pressed, 0u); }
  u32 GetHeld() override { return held; }
  void GetStick(f32* x, f32* y) override { *x = stick[0], *y = stick[1]; }
  u32 GetConfirmMapping() override { return 0x20; }
  u32 GetFrameModeWord() override { return frameMode; }
  bool IsOnline() override { return false; }
  bool IsFadeRunning() override { return fadeRunning; }
  // Records the fade without touching fadeRunning, so the scene sees no running fade unless a test
  // turns the flag on.
  void StartFade(bool out, u32, f32 seconds, bool) override { fades.push_back({out, seconds}); }
  void SetFadeColour(u32 c) override { colour = c; }
  // The comma expression records the id and returns a handle that differs from it: sound 7 gives
  // 107. Loop sounds use 200 + id, which keeps the two kinds of handle apart for the same id.
  u32 PlaySound(u32 id) override { return sounds.push_back(id), 100 + id; }
  void StopSound(u32) override {}
  void StopAllSounds() override { ++stopAll; }
  void FadeOutSounds(u32 frames) override { soundFades.push_back(frames); }
  void SetSoundCategory(u32 word) override { category = word; }
  u32 PlayLoopSound(u32 id) override { return loops.push_back(id), 200 + id; }
  void StopLoopSound(u32, u32) override { ++loopStops; }
  // Independent of voices.playing: a test that wants a voice to count as running on both
  // interfaces has to set both flags.
  bool IsVoicePlaying() override { return voicePlaying; }
  void CancelVoice() override {}
  void StopVoice(f32 ms) override { voiceStops.push_back(ms); }
  ITalkVoicePlayer* GetVoicePlayer() override { return &voices; }
  void Vibrate(u32, u32, f32) override {}
  // Compares with a single flag number and does not look at setFlags, so marking a talk seen
  // through SetGameFlag does not make a later query return true.
  bool GetGameFlag(u32 flag) override { return flag == seenFlag; }
  void SetGameFlag(u32 flag) override { setFlags.push_back(flag); }
  i32 GetGalleryIndex(u32 talk) override { return static_cast<i32>(talk); }
  f32 GetTimeOfDay() override { return clock; }
  u32 GetWeather() override { return weather; }
  // Load and release move one counter in opposite directions, so 1 means held, 0 means balanced
  // and a negative value means one release too many.
  void LoadSoundBank() override { ++soundBanks; }
  void ReleaseSoundBank() override { --soundBanks; }
  u32 GetTalkKind(u32 talk) override { return talk == 1 ? 3u : 0u; }

  // A frameMode of 2 goes with 30 frames a second and 1 with 60, as the sound fade tests show. The
  // category starts at 99, a value the tests do not expect, so a missing SetSoundCategory call
  // cannot pass for 0 or 1.
  u32 pressed = 0, held = 0, frameMode = 2, colour = 0, category = 99, seenFlag = 0;
  f32 stick[2] = {};
  bool fadeRunning = false, voicePlaying = false;
  int stopAll = 0, loopStops = 0, soundBanks = 0;
  f32 clock = 0.0f;
  u32 weather = 0;
  std::vector<Fade> fades;
  std::vector<u32> sounds, soundFades, loops, setFlags;
  std::vector<f32> voiceStops;
  CRecordingVoices voices;
};

// What the talk asks of the effect manager and the resource manager.
class CRecordingEffects final : public ITalkEffectPlayer {
 public:
  // The invalid handle, together with IsAlive returning false, means that no effect lives on in
  // these tests; what they check is the bank traffic.
  EffectHandle Play(u32) override { return kInvalidEffectHandle; }
  bool IsAlive(EffectHandle) override { return false; }
  void Release(EffectHandle) override {}
  void Place(EffectHandle, const orgl::S_FLOAT_MATRIX44&, f32) override {}
  void SetupView(f32) override {}
  // Packs both arguments into the file number, so the queue shows which were passed: variant 2 and
  // stage 12 give 2012. Stage 80 would give 2080, so its absence from the queue is a decision of
  // the calling code, not of this double.
  i32 GetStageEffectFile(u32 stage, u32 variant) override { return static_cast<i32>(1000 * variant + stage); }
  void QueueBank(u32 file) override { queued.push_back(file); }
  void LoadQueuedBanks() override { ++loads; }
  void ReleaseBanks() override { ++releases; }
  std::vector<u32> queued;
  int loads = 0, releases = 0;
};

// Keeps requests and releases in separate lists, so a test can check that what was requested is
// given back, and in which order. An appearance is identified by the first byte of its record.
class CRecordingLoader final : public ITalkCharacterLoader {
 public:
  void RequestModelSet(const SceneCharaVisualSpec& spec) override { sets.push_back(spec.visual); }
  void RequestModel(u32 model) override { models.push_back(model); }
  void Flush() override { ++flushes; }
  void ReleaseModelSet(const SceneCharaVisualSpec& spec) override { releasedSets.push_back(spec.visual); }
  void ReleaseModel(u32 model) override { released.push_back(model); }
  void RequestAppearance(const CCharaLookRecord& record) override { appearances.push_back(record.bytes[0]); }
  void ReleaseAppearance(const CCharaLookRecord& record) override { releasedAppearances.push_back(record.bytes[0]); }
  std::vector<u32> sets, models, releasedSets, released, appearances, releasedAppearances;
  int flushes = 0;
};

// The environment preset file of every talk record (number 0): value 590
// names the file record, the first light is (0.2, 0.4, 0.1, 1.0), the rest 1.0.
constexpr u32 kRecordMark = 590;
// Floats 4 to 6 are set to 0 as well, unlike the 1.0 filling: they are the direction that the
// light flag test expects to be overwritten. The mark lets a test tell which file record reached
// the environment.
std::vector<u8> PresetFile() {
  std::vector<f32> values(fx::kPresetRecords * fx::kPresetRecordFloats, 1.0f);
  for (u32 r = 0; r < fx::kPresetRecords; ++r) {
    f32* v = values.data() + r * fx::kPresetRecordFloats;
    v[0] = 0.2f, v[1] = 0.4f, v[2] = 0.1f, v[3] = 1.0f, v[4] = v[5] = v[6] = 0.0f;
    v[kRecordMark] = static_cast<f32>(r);
  }
  return fx::WriteEnvironmentPresetFile(values);
}

// The file record a preset block's slot and variant come from.
f32 SourceRecord(u32 block) { return static_cast<f32>(kKeyTimeExpansionTable[block / 4].source * 4 + block % 4); }

// Builds the 24-byte talk record with the fields at fixed offsets; the stage variant at offset 10
// is added by callers that need it. The four light words at 16, 18, 20 and 22 are thousandths:
// {500, 250, 0, 750} is read back as 0.5, 0.25, 0 and a colour value of 0.75.
fx::ParamRecord TalkRecord(u16 clock, u16 variant, u16 group, u16 faceMode, u16 lightFlag,
                           std::array<u16, 4> light = {0, 0, 0, 0}) {
  fx::ParamRecord r(24);
  r.Put<u16>(2, clock).Put<u16>(6, variant).Put<u16>(8, group).Put<u16>(12, faceMode).Put<u16>(14, lightFlag);
  for (u32 k = 0; k < 4; ++k) r.Put<u16>(16 + 2 * k, light[k]);
  return r;
}

// Builds the 28-byte place record. The layout is signed because -1 means that the place has no
// layout file.
fx::ParamRecord PlaceRecord(u16 id, u16 sound, u16 variant, f32 x, f32 y, f32 z, f32 yaw, u16 stage = 0,
                            i16 layout = -1) {
  fx::ParamRecord r(28);
  r.Put<u16>(0, id).Put<u16>(2, stage).Put<u16>(4, sound).Put<u16>(6, variant).Put<i16>(8, layout);
  r.Put<f32>(12, x).Put<f32>(16, y).Put<f32>(20, z).Put<f32>(24, yaw);
  return r;
}

// Lays out a 16-byte header, with the count in its first four bytes, then 24 bytes a record. A
// count of zero or more replaces the true one, so a test can make the header promise more than the
// file holds.
std::vector<u8> CueFile(const std::vector<std::array<u8, 24>>& records, i64 count = -1) {
  std::vector<u8> f(16 + 24 * records.size(), 0);
  const u32 n = count < 0 ? static_cast<u32>(records.size()) : static_cast<u32>(count);
  std::memcpy(f.data(), &n, 4);
  for (size_t i = 0; i < records.size(); ++i) std::memcpy(f.data() + 16 + 24 * i, records[i].data(), 24);
  return f;
}

// Fills the first 16 bytes of a cue; the last eight stay zero.
std::array<u8, 24> Cue(u16 group, i16 kind, u32 mode, f32 value, f32 time = 0.0f) {
  std::array<u8, 24> r{};
  std::memcpy(r.data(), &group, 2);
  std::memcpy(r.data() + 2, &kind, 2);
  std::memcpy(r.data() + 4, &mode, 4);
  std::memcpy(r.data() + 8, &value, 4);
  std::memcpy(r.data() + 12, &time, 4);
  return r;
}

// Owns the tables, the doubles and one scene for each test. withPresets and fromStage26 are read
// inside LoadTalk, so a test has to set them before calling it.
struct TalkSceneFixture : ::testing::Test {
  TalkSceneFixture() {
    // The position in this list is the talk number given to LoadTalk. Talk 2 has the out-of-range
    // preset group 20, talk 1 carries the light flag, talks 3 and 5 set the clock word, and talks
    // 4 and 5 add a stage variant.
    talks = fx::WriteTalkTable({TalkRecord(0, 1, 2, 0, 0), TalkRecord(0, 0, 0, 1, 1, {500, 250, 0, 750}),
                                TalkRecord(0, 3, 20, 0, 0), TalkRecord(1, 2, 5, 0, 0),
                                TalkRecord(0, 0, 0, 1, 0).Put<u16>(10, 2), TalkRecord(1, 2, 5, 0, 0).Put<u16>(10, 3)});
    // Place 50 carries a sound and an origin, 65 is plain, 70 names stage 12 with layout 3, and 71
    // names stage 80 without a layout. Tests that need a missing place use a number outside this
    // list.
    places = fx::WriteTalkTable({PlaceRecord(50, 7, 0, 10.0f, 20.0f, 30.0f, 90.0f),
                                 PlaceRecord(65, 0, 1, 0, 0, 0, 0), PlaceRecord(70, 0, 1, 0, 0, 0, 0, 12, 3),
                                 PlaceRecord(71, 0, 1, 0, 0, 0, 0, 80, -1)});
    EXPECT_TRUE(persons.BindTable(CTalkPersonTable::eTALKS, talks.data(), talks.size()));
    EXPECT_TRUE(persons.BindTable(CTalkPersonTable::ePLACES, places.data(), places.size()));
  }
  // Tests that unload by themselves clear loaded, which keeps Unload from running twice. Term has
  // no such guard and runs a second time after tests that call it, so it has to stay callable on a
  // scene already terminated.
  ~TalkSceneFixture() override {
    if (loaded) scene.Unload();
    scene.Term();
  }
  // The files go into the source first because Load reads them, and SetupLighting follows Load
  // because it needs the talk's record. A failing ASSERT leaves this function but not the calling
  // test; loaded then stays false and the destructor skips Unload.
  void LoadTalk(u32 talk, const std::vector<fx::TalkCmd>& commands) {
    env.source.Set(CTalkScene::kTalkFileBase + talk, fx::WriteTalkScript(commands));
    env.source.Set(17998 + talk, fx::WriteTalkMessageFile({{"A", "Hello there."}, {"B", "Yes."}}));
    if (withPresets) env.source.Set(kEnvironmentPresetFile, PresetFile());
    scene.SetViewEffects(nullptr);
    scene.SetStageBuilder(&noStage);
    scene.SetEffectPlayer(&effects);
    scene.SetCharacterLoader(&loader);
    ASSERT_TRUE(scene.Init(&persons));
    ASSERT_TRUE(scene.Load(talk, 0));
    scene.SetupLighting(fromStage26);
    loaded = true;
  }
  // Frames of 1/30 s until the predicate holds (at most `limit`).
  template <typename F>
  int RunUntil(F done, int limit = 600) {
    // The test comes before the update, so the result is the number of frames run: 0 when the
    // condition already holds. A condition that first becomes true after the last permitted frame
    // still gives -1.
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      scene.Update(1.0f / 30.0f, false);
    }
    return -1;
  }

  // Declaration order matters: members are destroyed in reverse, so the scene goes before the
  // doubles it points to, and the person table before the byte vectors bound to it.
  CGameDataTestEnvironment env;
  CRecordingDevices devices;
  std::vector<u8> talks, places;
  CTalkPersonTable persons;
  CNoEventStageBuilder noStage;
  CRecordingEffects effects;
  CRecordingLoader loader;
  CTalkScene scene{&devices, nullptr, GetGameMusicPlayer()};
  bool loaded = false;
  bool withPresets = true, fromStage26 = false;
};

// ---- road

TEST_F(TalkSceneFixture, OpeningFadesInAndTheLastCommandClosesAfterOneSecond) {
  LoadTalk(0, {fx::TalkBegin()});
  // This flag is global and shared between tests; Unload sets it back to 0.
  EXPECT_EQ(EventSceneActiveFlag, 1u);
  g_sharedRandomState = 4;  // variant (x >> 16) % 5 drawn from here
  ASSERT_GE(RunUntil([&] { return scene.GetStep() == CTalkScene::eTALKING; }), 0);
  // Without a lead actor: orbit mode 2 over 12 s by 35 degrees.
  EXPECT_EQ(scene.GetCameraA().GetYaw().mode, 2u);
  EXPECT_FLOAT_EQ(scene.GetCameraA().GetYaw().duration, 12.0f);
  ASSERT_FALSE(devices.fades.empty());
  EXPECT_FALSE(devices.fades[0].out);
  EXPECT_FLOAT_EQ(devices.fades[0].seconds, 0.5f);

  ASSERT_GE(RunUntil([&] { return scene.GetStep() == CTalkScene::eCLOSING; }), 0);
  EXPECT_FLOAT_EQ(scene.GetCloseTimer(), 1.0f);
  const int frames = RunUntil([&] { return scene.IsEnded(); });
  EXPECT_NEAR(frames, 30, 1);  // 1.0 s at 30 frames a second
  EXPECT_EQ(scene.GetStep(), CTalkScene::eCLOSED);
  ASSERT_EQ(devices.fades.size(), 2u);
  EXPECT_TRUE(devices.fades[1].out);
  EXPECT_FLOAT_EQ(devices.fades[1].seconds, 0.5f);
  EXPECT_EQ(devices.colour, CTalkScene::kOpaqueBlack);
  // 15 frames at 30 a second are 0.5 s, the same length as the closing screen fade.
  EXPECT_EQ(devices.soundFades, std::vector<u32>{15});
}

// A line's voice reaches the devices' voice player: ids below 100,000 past
// 4,106, others as they stand; a line without one asks for nothing.
struct TalkVoiceCase {
  i32 voice;
  std::vector<i32> requested;
};
struct TalkSceneVoice : TalkSceneFixture, ::testing::WithParamInterface<TalkVoiceCase> {};

TEST_P(TalkSceneVoice, ALinesVoiceIsRequestedFromTheDevicesPlayer) {
  // The voice is the last argument of the line; -1 stands for a line without one.
  LoadTalk(0, {fx::TalkBegin(), fx::TalkLine(0, 0, -1, -1, GetParam().voice), fx::TalkWait(30)});
  // Two seconds: the line waits for the player, its voice asked for at once.
  (void)RunUntil([&] { return !devices.voices.requests.empty(); }, 60);
  // Voice 3 becomes 3 + 4106 = 4109, while 100005 passes unchanged. For -1 the list stays empty
  // and the loop above runs to its limit, which is why its result is not asserted.
  EXPECT_EQ(devices.voices.requests, GetParam().requested);
}

INSTANTIATE_TEST_SUITE_P(Voices, TalkSceneVoice,
                         ::testing::Values(TalkVoiceCase{3, {4109}}, TalkVoiceCase{100005, {100005}},
                                           TalkVoiceCase{-1, {}}));

TEST_F(TalkSceneFixture, AnAdvanceInputClosesAtOnceAndSixtyFramesFadeSoundsOverThirty) {
  devices.frameMode = 1;
  LoadTalk(0, {fx::TalkBegin()});
  ASSERT_GE(RunUntil([&] { return scene.GetStep() == CTalkScene::eCLOSING; }), 0);
  // Matches the word returned by GetConfirmMapping. The press arrives with almost the whole second
  // of the close timer left, so ending within one update proves that the input cut the wait short.
  devices.pressed = 0x20;  // the confirm mapping
  scene.Update(1.0f / 60.0f, false);
  EXPECT_TRUE(scene.IsEnded());
  EXPECT_EQ(devices.soundFades, std::vector<u32>{30});
  ASSERT_EQ(devices.voiceStops.size(), 1u);
  // The voice fade is given in milliseconds: 30 frames of 16.67 ms are 500 ms, in step with the
  // 30-frame sound fade.
  EXPECT_NEAR(devices.voiceStops[0], 30 * 16.666666f, 1e-2f);
}

TEST_F(TalkSceneFixture, AFailedLoadLeavesNoCommandsAndClosesAfterOneSecond) {
  ASSERT_TRUE(scene.Init(&persons));
  // Talk 5 has a record in the table, but its script and messages were not put into the source, so
  // Load fails on the files.
  EXPECT_FALSE(scene.Load(5, 0));
  // Unload must also work after a failed Load, so the destructor is made to run it here.
  loaded = true;
  ASSERT_GE(RunUntil([&] { return scene.GetStep() == CTalkScene::eCLOSING; }), 0);
  EXPECT_NEAR(RunUntil([&] { return scene.IsEnded(); }), 30, 1);
}

TEST_F(TalkSceneFixture, UnloadClearsTheActiveFlagAndKeepsAutoOnlyByChoice) {
  LoadTalk(0, {fx::TalkBegin()});
  // No frame has run yet, so the seen flag checked below is set even for a talk that was loaded
  // and let go without playing.
  scene.Unload();
  loaded = false;
  EXPECT_EQ(EventSceneActiveFlag, 0u);
  EXPECT_EQ(g_talkAutoMode, 0u);
  scene.Term();
  // The double's gallery index equals the talk number, hence base + 0. The flag is checked after
  // both Unload and Term, so the test does not fix which of them sets it.
  EXPECT_EQ(devices.setFlags, std::vector<u32>{CTalkScene::kGalleryFlagBase + 0});
}

// ---- input

TEST_F(TalkSceneFixture, FastForwardNeedsASeenTalkAndAutoIsAlwaysAllowed) {
  LoadTalk(2, {fx::TalkBegin()});
  ASSERT_FALSE(scene.IsSeen());
  scene.GetWindow().ShowMessage(0, 1, -1, -1, 0);  // text held: no forced auto
  devices.pressed = 0x8;  // cancel
  (void)scene.ReadInput();
  EXPECT_FALSE(scene.IsFastForward());
  devices.pressed = 0x1;
  (void)scene.ReadInput();
  EXPECT_TRUE(scene.IsAuto());
  devices.pressed = 0x1;
  (void)scene.ReadInput();
  EXPECT_FALSE(scene.IsAuto());

  // Sets the seen state directly, so the same cancel press that was refused above is now accepted.
  scene.SetSeen(true);
  devices.pressed = 0x8;
  (void)scene.ReadInput();
  EXPECT_TRUE(scene.IsFastForward());
  // Auto was switched off just before, so it is fast forward itself that turns it on.
  EXPECT_TRUE(scene.IsAuto());
  EXPECT_FLOAT_EQ(scene.GetSpeedFactor(), 10.0f);
  EXPECT_TRUE(scene.GetVoice().IsMuted());
  devices.pressed = 0x8;
  (void)scene.ReadInput();
  EXPECT_FALSE(scene.IsFastForward());
  // Leaving fast forward has to undo both side effects, the tenfold speed and the muted voice;
  // otherwise the talk would go on fast and silent.
  EXPECT_FLOAT_EQ(scene.GetSpeedFactor(), 1.0f);
  EXPECT_FALSE(scene.GetVoice().IsMuted());
}

TEST_F(TalkSceneFixture, WithoutTextAutoIsForcedAndCannotBeSwitchedOff) {
  LoadTalk(0, {fx::TalkBegin()});
  devices.pressed = 0x1;
  (void)scene.ReadInput();
  // No message has been shown, so nothing waits for the reader and the talk has to advance by
  // itself. The second press checks that the toggle cannot undo this.
  EXPECT_TRUE(scene.IsAutoForced());
  EXPECT_TRUE(scene.IsAuto());
  devices.pressed = 0x1;
  (void)scene.ReadInput();
  EXPECT_TRUE(scene.IsAuto());
}

TEST_F(TalkSceneFixture, TheSeenFlagComesFromTheGalleryIndex) {
  // Has to be set before LoadTalk, since the seen state is expected to be there as soon as the
  // talk is loaded. Talk 2 has gallery index 2 in the double.
  devices.seenFlag = CTalkScene::kGalleryFlagBase + 2;
  LoadTalk(2, {fx::TalkBegin()});
  EXPECT_TRUE(scene.IsSeen());
}

// ---- warm-up

TEST_F(TalkSceneFixture, AWarmUpCommandRunsThreePassesAndUpdateOnceMore) {
  LoadTalk(0, {fx::TalkOp(63, {1, 3}), fx::TalkBegin()});
  scene.Update(1.0f / 30.0f, false);
  EXPECT_EQ(scene.GetWarmUpPasses(), 3u);
  // One call from outside, two runs inside: the usual update and the one that follows the warm-up.
  // The next test shows the plain case with a single run.
  EXPECT_EQ(scene.GetUpdateRuns(), 2u);
}

TEST_F(TalkSceneFixture, WithoutAWarmUpCommandAFrameIsOneUpdate) {
  LoadTalk(0, {fx::TalkBegin()});
  scene.Update(1.0f / 30.0f, false);
  EXPECT_EQ(scene.GetWarmUpPasses(), 0u);
  EXPECT_EQ(scene.GetUpdateRuns(), 1u);
}

// ---- place change

TEST_F(TalkSceneFixture, Place50AddsItsOffsetAndTakesTheRecord) {
  LoadTalk(0, {fx::TalkBegin()});
  scene.ChangePlace(50);
  auto e = scene.GetEnvironment();
  // The preset file fills these floats with 1.0 and place 50 adds 3000, hence 3001.
  for (u32 k : {241u, 242u, 420u, 421u}) EXPECT_FLOAT_EQ(e[k], 3001.0f) << k;
  EXPECT_FLOAT_EQ(scene.GetOrigin()[0], 10.0f);
  EXPECT_FLOAT_EQ(scene.GetOrigin()[2], 30.0f);
  EXPECT_FLOAT_EQ(scene.GetYaw(), 90.0f);
  EXPECT_EQ(devices.category, 0u);
  // The record's sound number is shifted by 542 to give the loop id: 7 becomes 549.
  EXPECT_EQ(devices.loops, std::vector<u32>{7 + 542});
  EXPECT_FLOAT_EQ(e[kRecordMark], SourceRecord(1 + 4 * 2));  // variant + 4 x group
  // The three mask-layer records lose their first two floats only.
  for (u32 k : {418u, 419u, 447u, 448u, 476u, 477u}) EXPECT_FLOAT_EQ(e[k], 0.0f) << k;
  // The float right after the pair 447 and 448 keeps its preset value, which shows that the
  // clearing stops after two floats.
  EXPECT_FLOAT_EQ(e[449], 1.0f);
  // Talk 0 also applies the direction modifier and draws out to 280000.
  EXPECT_FLOAT_EQ(scene.GetViewFar(), 280000.0f);
  scene.Update(1.0f / 30.0f, false);
  // The far distance reaches camera B in the update after the place change, while camera A keeps
  // 30000.
  EXPECT_FLOAT_EQ(scene.GetCameraB().farZ, 280000.0f);
  EXPECT_FLOAT_EQ(scene.GetCameraA().farZ, 30000.0f);
}

TEST_F(TalkSceneFixture, Place65535OnlySetsTheCategoryAndDropsThePlace) {
  LoadTalk(0, {fx::TalkBegin()});
  // Distinct nonzero values make an unwanted overwrite of the origin or yaw visible.
  scene.SetOrigin(1.0f, 2.0f, 3.0f, 4.0f);
  scene.ChangePlace(65535);
  EXPECT_EQ(devices.category, 1u);
  EXPECT_TRUE(persons.IsNoPlace());
  EXPECT_FLOAT_EQ(scene.GetOrigin()[0], 1.0f);
  EXPECT_FLOAT_EQ(scene.GetEnvironment()[kRecordMark], 0.0f);  // no block taken
  EXPECT_TRUE(devices.loops.empty());
}

TEST_F(TalkSceneFixture, AMissingPlaceRecordKeepsOriginAndSounds) {
  LoadTalk(2, {fx::TalkBegin()});
  scene.SetOrigin(1.0f, 2.0f, 3.0f, 4.0f);
  scene.ChangePlace(77);
  EXPECT_FLOAT_EQ(scene.GetOrigin()[0], 1.0f);
  EXPECT_FLOAT_EQ(scene.GetYaw(), 4.0f);
  EXPECT_EQ(devices.category, 1u);
  EXPECT_TRUE(devices.loops.empty());
  // Unlike place 65535, a place without a record still takes the talk's preset block. Variant 3
  // with the group counted as 0 gives block 3 + 4 x 0 = 3.
  EXPECT_FLOAT_EQ(scene.GetEnvironment()[kRecordMark], SourceRecord(3));  // group 20 counts as 0
  EXPECT_FLOAT_EQ(scene.GetViewFar(), 30000.0f);
}

TEST_F(TalkSceneFixture, LightFlagWritesTheDirectionAndTheColoursValue) {
  LoadTalk(1, {fx::TalkBegin()});
  scene.ChangePlace(65);
  auto e = scene.GetEnvironment();
  EXPECT_FLOAT_EQ(e[4], 0.5f);
  EXPECT_FLOAT_EQ(e[5], 0.25f);
  EXPECT_FLOAT_EQ(e[6], 0.0f);
  const S_FLOAT_VECTOR4 hsv = RgbToHsv({e[0], e[1], e[2], e[3]});
  // The value in HSV is the largest of the three colour channels. The preset's is 0.4, so 0.75 can
  // only have come from the record's fourth light word, 750.
  EXPECT_NEAR(hsv.z, 0.75f, 1e-5f);
}

// ---- lighting

TEST_F(TalkSceneFixture, LightingLoadsTheTalksEnvironmentAndItsPresetSlot) {
  LoadTalk(2, {fx::TalkBegin()});
  ASSERT_TRUE(scene.IsViewReady());
  EXPECT_TRUE(scene.IsEnvironmentReloaded());
  EXPECT_EQ(scene.GetEnvironmentSet()->presetCount, kEnvironmentBlockRecords);
  // Block 3 (group 20 counts as 0): slot 0, variant 3.
  EXPECT_EQ(scene.GetView().GetSlotA(), 0u);
  EXPECT_EQ(scene.GetView().GetVariantCurrent(), 3u);
  // The block's mark confirms the data as well as the slot and variant numbers: the file record is
  // the one the expansion table names for block 3.
  EXPECT_FLOAT_EQ(scene.GetEnvironmentBlock(3)[kRecordMark], SourceRecord(3));
}

TEST_F(TalkSceneFixture, FromStage26AClockTalkTakesItsPresetSlot) {
  fromStage26 = true;
  // The clock is in seconds, so this is 14:00. The weather stays 0, so the variant 2 expected
  // below comes from the talk's record and not from the devices.
  devices.clock = 14.0f * 3600.0f;
  LoadTalk(3, {fx::TalkBegin()});
  // Block 2 + 4 x 5 = 22: slot 5, variant 2.
  EXPECT_EQ(scene.GetView().GetSlotA(), 5u);
  EXPECT_EQ(scene.GetView().GetVariantCurrent(), 2u);
}

TEST_F(TalkSceneFixture, AClockTalkLightsEachPlaceFromTheViewsOwnBlend) {
  devices.clock = 14.0f * 3600.0f;
  devices.weather = 1;
  LoadTalk(3, {fx::TalkBegin()});
  // The variant follows the weather, 1, and not the 2 in the record, because this talk uses the
  // clock and is not started from stage 26.
  EXPECT_EQ(scene.GetView().GetVariantCurrent(), 1u);
  // Copies the 597 floats of the blend before a place change, as the baseline for both passes.
  const std::vector<f32> own(scene.GetEnvironmentBlock(-1), scene.GetEnvironmentBlock(-1) + 597);
  // The second change starts again from the blend: the offset is not added twice.
  for (int pass = 0; pass < 2; ++pass) {
    scene.ChangePlace(50);
    // Starting from the already changed block would give own + 6000 on the second pass.
    EXPECT_FLOAT_EQ(scene.GetEnvironment()[241], own[241] + 3000.0f) << pass;
    // Compares addresses: the view has to read the scene's own environment buffer, so that later
    // changes to it reach the view.
    EXPECT_EQ(scene.GetView().GetExternalBlock(), scene.GetEnvironment().data());
  }
}

TEST_F(TalkSceneFixture, WithoutPresetsAPlaceChangeKeepsTheEnvironment) {
  withPresets = false;
  LoadTalk(0, {fx::TalkBegin()});
  EXPECT_FALSE(scene.IsEnvironmentReloaded());
  EXPECT_EQ(scene.GetEnvironmentBlock(0), nullptr);
  scene.ChangePlace(50);
  // With no preset block to start from, the offset of 3000 is not applied either, yet the place's
  // origin is still taken.
  EXPECT_FLOAT_EQ(scene.GetEnvironment()[241], 0.0f);
  EXPECT_FLOAT_EQ(scene.GetOrigin()[0], 10.0f);
}

TEST(TalkEnvOffset, PlacesAndTheirValues) {
  const std::pair<u32, f32> cases[] = {{50, 3000.0f}, {51, -1000.0f}, {52, 4060.0f}, {60, -400.0f},
                                       {61, 1220.0f}, {63, -400.0f}, {62, 0.0f},     {0, 0.0f}};
  for (auto [place, value] : cases) EXPECT_FLOAT_EQ(GetPlaceEnvOffset(place), value) << place;
  std::vector<f32> block(597, 0.0f);
  CEnvOffsetModifier m;
  m.place = 50;
  // Setting the place does not enable the modifier, so Apply must leave the block alone although
  // place 50 has an offset of 3000.
  m.Apply(EnvModifierBlock(block.data(), 597));
  EXPECT_FLOAT_EQ(block[241], 0.0f);  // disabled
}

// ---- stick offset

TEST(TalkStickOffset, OutsideTheDeadZoneItApproachesTheStickWithinHalfALength) {
  CTalkStickOffset s;
  // 200 frames are about 6.7 s, long enough to settle. Full deflection of 1.0 ends at half of it,
  // 0.5.
  for (int i = 0; i < 200; ++i) s.Update(1.0f / 30.0f, 1.0f, 0.0f, 0);
  EXPECT_NEAR(s.x, 0.5f, 1e-5f);
  EXPECT_NEAR(s.y, 0.0f, 1e-6f);
  for (int i = 0; i < 200; ++i) s.Update(1.0f / 30.0f, 0.04f, 0.04f, 0);  // inside the dead zone
  EXPECT_FLOAT_EQ(s.x, 0.0f);
  s.Update(1.0f / 30.0f, 0.3f, 0.0f, 0);
  // After resting at zero, the first frame moves by 2/30 of 0.2, about 0.013, instead of jumping
  // to the new target.
  EXPECT_NEAR(s.x, 2.0f / 30.0f * 0.2f, 1e-6f);  // the speed grows from 0
}

TEST(TalkStickOffset, BlendFollowsHeldBit0x80) {
  CTalkStickOffset s;
  s.Update(0.1f, 0.0f, 0.0f, 0x80);
  // 0.1 s adds 0.34, a rate of 3.4 a second.
  EXPECT_NEAR(s.blend, 0.34f, 1e-6f);
  for (int i = 0; i < 10; ++i) s.Update(0.1f, 0.0f, 0.0f, 0x80);
  // Eleven steps of 0.34 would make 3.74, so the sum must be held at 1. Releasing then gives 1 -
  // 0.34 = 0.66 at once; without the limit the blend would stay high for many frames.
  EXPECT_FLOAT_EQ(s.blend, 1.0f);
  s.Update(0.1f, 0.0f, 0.0f, 0);
  EXPECT_NEAR(s.blend, 0.66f, 1e-6f);
}

// ---- cue player

TEST(TalkCuePlayer, RecordsMustFitAndOtherGroupsStopTheList) {
  CTalkCamera camera;
  CCameraShake shake;
  CTalkCuePlayer cues;
  cues.Init(&camera, &shake);
  // The header claims two records, which need 16 + 2 x 24 = 64 bytes, but the file has 40. Load
  // must refuse it and leave the count at 0.
  const std::vector<u8> bad = CueFile({Cue(1, 0, 0, 1.0f)}, 2);
  EXPECT_FALSE(cues.Load(bad));
  EXPECT_EQ(cues.GetCount(), 0u);

  // The kind 8 records use their float value as a preset number. NaN and -1e30 have no defined
  // conversion to an integer in C++, so the range has to be tested on the float before any such
  // conversion.
  const std::vector<u8> file =
      CueFile({Cue(3, 0, 0, 0.5f), Cue(3, 8, 0, 99.0f), Cue(3, 12, 0, 0.0f), Cue(3, 8, 0, std::nanf("")),
               Cue(3, 8, 0, -1e30f), Cue(3, 8, 0, 2.0f), Cue(4, 0, 0, 9.0f)});
  ASSERT_TRUE(cues.Load(file));
  cues.Jump(3);
  cues.Update(0.25f);
  // The first record has been consumed and its 0.5 s wait is half over, so the index already
  // points at the second.
  EXPECT_EQ(cues.GetIndex(), 1u);  // waiting 0.5 s
  cues.Update(0.25f);
  cues.Update(0.25f);
  // Presets 99, NaN and -1e30 and kind 12 ignored; preset 2 taken; group 4
  // stops the list.
  EXPECT_EQ(cues.GetGroup(), -1);
  // The durations of four channels are added up because the test needs some shake to have started,
  // without fixing which of them preset 2 uses.
  EXPECT_GT(shake.GetChannel(0).duration + shake.GetChannel(2).duration + shake.GetChannel(4).duration +
                shake.GetChannel(5).duration,
            0.0f);
}

// ---- the set: places, layouts, effect banks, characters, motion sets, sounds

TEST_F(TalkSceneFixture, LoadBuildsTheSetFromThePlaceListAndUnloadLetsItGo) {
  // Place 70: stage 12 with layout 3; place 71: stage 80 (no bank of its own).
  const std::vector<fx::ParamRecord> layout = {fx::TalkLayoutRecord(0, 40, 0, 0, 100, 0),
                                               fx::TalkLayoutRecord(0, 41, 50, 0, 100, 0)};
  // Must be in the source before LoadTalk, because the layouts are read during Load.
  env.source.Set(CTalkLayoutFiles::kFileBase + 3, fx::WriteTalkTable(layout));
  LoadTalk(4, {fx::TalkPlace(70, 0), fx::TalkPlace(71, 0), fx::TalkEnter(0, {30}), fx::TalkBegin()});
  // Stage 12's bank with the record's stage variant 2 (stage 80 has none),
  // then the talks' own bank.
  EXPECT_EQ(effects.queued, (std::vector<u32>{2012, TalkEffectSet::kTalkBank}));
  EXPECT_EQ(effects.loads, 1);
  EXPECT_EQ(scene.GetLayoutFiles().GetId(0), 3);
  // The script's actor and the layout's two persons are requested as models,
  // each followed by a flush.
  EXPECT_EQ(loader.models, (std::vector<u32>{30, 40, 41}));
  EXPECT_EQ(loader.flushes, 3);
  // Three characters, one bit for each: the script's actor and the two layout persons.
  EXPECT_EQ(scene.GetLoadedCharacters(), 0b111u);
  EXPECT_EQ(scene.GetStage().GetPlace(0), 70);
  EXPECT_EQ(scene.GetStage().GetPlace(1), 71);
  EXPECT_EQ(devices.soundBanks, 1);
  EXPECT_TRUE(scene.IsSoundBankLoaded());

  scene.Unload();
  loaded = false;
  // The models are given back in the order they were requested.
  EXPECT_EQ(loader.released, (std::vector<u32>{30, 40, 41}));
  EXPECT_EQ(scene.GetLoadedCharacters(), 0u);
  EXPECT_EQ(scene.GetStage().GetPlace(0), CTalkStage::kNoPlace);
  EXPECT_EQ(scene.GetLayoutFiles().GetId(0), -1);
  scene.Term();
  EXPECT_EQ(effects.releases, 1);
  EXPECT_EQ(devices.soundBanks, 0);
}

TEST_F(TalkSceneFixture, AReplayFromTheLibraryDressesTheStageInTheRecordsLookUntilUnload) {
  for (const bool replay : {false, true}) {
    SCOPED_TRACE(replay);
    // This setting goes to the scene directly and has to come before Load; the fixture's own
    // fromStage26, which is passed to SetupLighting, stays false.
    scene.SetFromStage26(replay);
    LoadTalk(5, {fx::TalkPlace(70, 0), fx::TalkBegin()});
    // Stage variant 3, clock word 1, preset block 2 + 4 x 5: period 5.
    const StageForcedLook& look = GetForcedLook();
    EXPECT_EQ(look.set, replay ? 1u : 0u);
    if (replay) {
      // The variant is the word at offset 10 of the talk record, the word below is its clock
      // field, and the hour is its preset group.
      EXPECT_EQ(look.variant, 3u);
      EXPECT_EQ(look.word, 1u);
      EXPECT_EQ(look.hour, 5u);
      EXPECT_EQ(GetForcedOverrideLook().variant, 3u);
    }
    scene.Unload();
    loaded = false;
    // The forced look is global, so one left set would also dress a stage loaded after the talk.
    EXPECT_EQ(GetForcedLook().set, 0u);
    EXPECT_EQ(GetForcedOverrideLook().set, 0u);
    // The next pass calls Init again through LoadTalk, so the scene is terminated first.
    scene.Term();
  }
}

TEST_F(TalkSceneFixture, UnloadFreesTheFigurePlanesOnlyWhenNoneWereHeldBeforeTheTalk) {
  ASSERT_TRUE(CFigurePlaneManager::Create());
  const CFigurePlaneManager::Figure under{1, 2, 0, 0}, talk{1, 3, 0, 0};
  for (const bool heldBefore : {false, true}) {
    SCOPED_TRACE(heldBefore);
    CFigurePlaneManager* planes = CFigurePlaneManager::Get();
    planes->ReleaseUse();
    if (heldBefore) {
      ASSERT_TRUE(planes->Request(under));
    }
    LoadTalk(0, {fx::TalkBegin()});
    // The scene notes at load whether planes were already in use, so the earlier request has to
    // precede LoadTalk. Unload decides by this word: with 0 it frees the talk's plane, with 1 it
    // leaves both planes held, the talk's own included.
    EXPECT_EQ(scene.GetFigurePlaneWord(), heldBefore ? 1u : 0u);
    ASSERT_TRUE(planes->Request(talk));
    scene.Unload();
    loaded = false;
    EXPECT_EQ(planes->GetUses(talk), heldBefore ? 1u : 0u);
    EXPECT_EQ(planes->GetUses(under), heldBefore ? 1u : 0u);
    scene.Term();
  }
  CFigurePlaneManager::Destroy();
}

TEST_F(TalkSceneFixture, ATalkWithoutPlacesOrLayoutsLoadsNoStage) {
  LoadTalk(0, {fx::TalkBegin()});
  // The talks' own bank is queued even when the script names no place; the stage banks come from
  // the place list.
  EXPECT_EQ(effects.queued, std::vector<u32>{TalkEffectSet::kTalkBank});
  EXPECT_EQ(effects.loads, 1);
  EXPECT_EQ(scene.GetLayoutFiles().GetId(0), -1);
  EXPECT_EQ(scene.GetStage().GetPlace(0), CTalkStage::kNoPlace);
  EXPECT_TRUE(loader.models.empty());
}

TEST_F(TalkSceneFixture, AMissingLayoutFileLeavesTheTalkPlaying) {
  LoadTalk(4, {fx::TalkPlace(70, 0), fx::TalkBegin()});
  // Place 70 names layout 3, but its file is absent here. Load still succeeds and the layout
  // simply has no records.
  EXPECT_EQ(scene.GetLayoutFiles().GetRecordCount(0), 0u);
  ASSERT_GE(RunUntil([&] { return scene.GetStep() == CTalkScene::eTALKING; }), 0);
  scene.ChangePlace(70);  // spawns nothing from the missing file
  EXPECT_EQ(scene.GetStage().GetCurrentPlace(), 70);
}

TEST_F(TalkSceneFixture, TheWindowTakesTheGalleryKind) {
  LoadTalk(1, {fx::TalkBegin()});
  EXPECT_EQ(scene.GetTalkKind(), 3u);
}

// The capture's time runs on the talk's (scaled) time, and a cross-fade
// started late in a talk still plays its whole length.
TEST_F(TalkSceneFixture, ACaptureCrossFadeRunsOnTheTalkTimeFromItsStart) {
  LoadTalk(0, {fx::TalkBegin()});
  ASSERT_GE(RunUntil([&] { return scene.GetStep() == CTalkScene::eTALKING; }), 0);
  // 90 frames are 3 s, longer than the 2 s cross-fade started next. If the fade counted from the
  // start of the talk, it would be over before it began.
  for (int i = 0; i < 90; ++i) scene.Update(1.0f / 30.0f, false);
  EXPECT_GT(scene.GetCapture().GetElapsed(), 2.0f);
  scene.CaptureCrossFade(2.0f);
  EXPECT_TRUE(scene.GetCapture().IsActive());
  EXPECT_FLOAT_EQ(scene.GetCapture().GetDuration(), 2.0f);
  EXPECT_FLOAT_EQ(scene.GetCapture().GetElapsed(), 0.0f);
  scene.Update(0.25f, false);
  EXPECT_FLOAT_EQ(scene.GetCapture().GetElapsed(), 0.25f);
}

}  // namespace

// ---- the props' texture set

namespace {

// Gives the prop textures a graphics device through its base class and owns a separate scene,
// since the talk fixture has none.
class TalkPropTexturesTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    // Term must come before the count, because the texture set may still hold blocks of the file
    // heap until then.
    scene.Term();
    EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
  }
  CGameDataTestEnvironment env;
  CRecordingDevices devices;
  CTalkPersonTable persons;
  CTalkScene scene{&devices, nullptr, GetGameMusicPlayer()};
};

TEST_F(TalkPropTexturesTest, TheBackdropLoadsAndReplacesTheSetAndTermLetsItGo) {
  fx::GtFile file;
  file.textures.push_back(fx::GtPlain(2, 2, 1));
  env.source.Set(CTalkCast::kTextureSetBase + 2, fx::WriteTextureFile(file));
  // File 3 exists but its content is invalid, while file 9 is not in the source; both must report
  // 0 instead of a loaded set.
  env.source.Set(CTalkCast::kTextureSetBase + 3, {1, 2, 3, 4});  // not a texture set
  scene.SetViewEffects(nullptr);
  ASSERT_TRUE(scene.Init(&persons));
  EXPECT_EQ(scene.GetCast().LoadPropTextures(2, 0), 1);
  EXPECT_EQ(scene.GetCast().LoadPropTextures(2, 0), 1);  // the first set goes
  EXPECT_EQ(scene.GetCast().LoadPropTextures(3, 0), 0);
  EXPECT_EQ(scene.GetCast().LoadPropTextures(9, 0), 0);  // no such file
  // Leaves a texture set in use, so that Term has something to release.
  scene.SetBackdrop(2);
  // Term (in ReleaseObjects) frees the set; the base checks no GPU object is left.
}

}  // namespace
