// The voice player on the engine sound device (FAudio at the pass gate) with
// lines read on the background-read thread: ids and event tables, loading,
// playing, stopping and the buffer's reuse.
#include "game/audio/voice_player.h"

#include <gtest/gtest.h>

#include "game/audio/sound_testing.h"

namespace {

using game_sound_testing::CSoundRig;
using game_sound_testing::S_SOUND_FILES;
using game_sound_testing::WavLine;

constexpr u32 kHangGuardFrames = 400;

S_SOUND_FILES VoiceFiles() {
  S_SOUND_FILES files;
  files.voices[12] = WavLine(48000);
  files.voices[13] = WavLine(4800, 2000);
  files.voices[20] = std::vector<u8>(kVoiceBufferSize + 2, 0);  // larger than the buffer
  std::vector<std::vector<u8>> lines(13, WavLine(480));
  lines[12] = WavLine(48000, 6000);
  files.eventVoices[3] = lines;
  files.eventVoices[4] = lines;
  return files;
}

// Runs frames until the condition holds; false after the hang guard.
template <typename Condition>
bool FramesUntil(CSoundRig& r, Condition condition) {
  for (u32 i = 0; i < kHangGuardFrames; ++i) {
    if (condition()) return true;
    r.Frame(1);
  }
  return condition();
}

TEST(VoicePlayerMt, IdsEventTablesAndTheLineThatPlays) {
  CSoundRig r(VoiceFiles());
  ASSERT_NE(g_pVoicePlayer, nullptr);
  CVoicePlayer& v = *g_pVoicePlayer;
  EXPECT_FALSE(v.RequestVoice(0, 10579));
  EXPECT_FALSE(v.RequestVoice(0, 99999));
  EXPECT_FALSE(v.RequestVoice(0, 100000));  // no event table yet
  EXPECT_FALSE(v.RequestVoice(1, 12));      // one channel
  EXPECT_FALSE(v.RequestVoice(0, 20));      // too large for the buffer
  EXPECT_FALSE(v.RequestVoice(0, 14));      // an empty entry

  ASSERT_TRUE(v.LoadEventVoices(3));
  EXPECT_FALSE(v.RequestVoice(0, 104012));  // event 4's line
  EXPECT_FALSE(v.LoadEventVoices(9));       // no such archive entry
  ASSERT_TRUE(v.LoadEventVoices(3));
  PlayVoice(103012, false, 1.0f, 0.0f, 0);
  EXPECT_TRUE(v.IsBusy());
  ASSERT_TRUE(FramesUntil(r, [&] { return v.IsPlaying(); }));
  EXPECT_EQ(v.GetVoiceId(), 103012);
  EXPECT_TRUE(FramesUntil(r, [&] { return r.LevelOver(1) > 0.01; }));  // the line sounds
  // A busy channel takes no new line.
  PlayVoice(12, false, 1.0f, 0.0f, 0);
  EXPECT_EQ(v.GetVoiceId(), 103012);
}

TEST(VoicePlayerMt, StopWhileLoadingDiscardsTheLine) {
  CSoundRig r(VoiceFiles());
  CVoicePlayer& v = *g_pVoicePlayer;
  ASSERT_TRUE(v.RequestVoice(0, 12));
  v.SetPlayParams(0, 1.0f, 0.0f, 0);
  v.Stop(0, 0, true);
  EXPECT_TRUE(v.IsIdle());
  EXPECT_FALSE(v.IsBusy());
  for (u32 i = 0; i < 10; ++i) r.Frame(1);
  EXPECT_FALSE(v.IsPlaying());
  EXPECT_FALSE(v.IsLoaded());
  // The channel is free again.
  ASSERT_TRUE(v.RequestVoice(0, 13));
}

TEST(VoicePlayerMt, ANewLineWaitsUntilTheLibraryHasLetGoOfTheLastOne) {
  CSoundRig r(VoiceFiles());
  CVoicePlayer& v = *g_pVoicePlayer;
  PlayVoice(12, true, 1.0f, 0.0f, 0);
  ASSERT_TRUE(FramesUntil(r, [&] { return v.IsPlaying(); }));
  r.Frame(2);
  // The buffer is still being read: the load waits.
  ASSERT_TRUE(v.RequestVoice(0, 13));
  EXPECT_FALSE(g_pBackReadMgr->HasJobs());
  v.SetPlayParams(0, 1.0f, 0.0f, 0);
  ASSERT_TRUE(FramesUntil(r, [&] { return v.IsPlaying(); }));
  EXPECT_EQ(v.GetVoiceId(), 13);
  // The short line ends and the channel goes idle.
  ASSERT_TRUE(FramesUntil(r, [&] { return v.IsIdle(); }));
  EXPECT_FALSE(v.IsPlaying());
}

// The HUD's hand-shake: a requested line loads and waits (loaded, not
// playing) until its start settings come; the stream channel sounds while it
// plays and, stopped with a fade, while the fade runs after the line is idle.
TEST(VoicePlayerMt, ARequestedLineWaitsForItsStartAndItsChannelSoundsThroughTheStopFade) {
  CSoundRig r(VoiceFiles());
  CVoicePlayer& v = *g_pVoicePlayer;
  ASSERT_TRUE(v.RequestVoice(0, 12));
  ASSERT_TRUE(FramesUntil(r, [&] { return v.IsLoaded(); }));
  for (u32 i = 0; i < 10; ++i) r.Frame(1);
  EXPECT_FALSE(v.IsPlaying()) << "no start settings: the line waits";
  EXPECT_FALSE(v.IsChannelSounding());
  StartRequestedVoice(100);  // level 1.0, a 100 ms fade-in
  ASSERT_TRUE(FramesUntil(r, [&] { return v.IsPlaying() && v.IsChannelSounding(); }));
  v.Stop(0, 500, false);
  EXPECT_TRUE(v.IsIdle());
  EXPECT_FALSE(v.IsBusy());
  r.Frame(1);
  EXPECT_TRUE(v.IsChannelSounding()) << "the stop's fade still sounds";
  EXPECT_TRUE(FramesUntil(r, [&] { return !v.IsChannelSounding(); }));
}

TEST(VoicePlayer, SendLevels) {
  EXPECT_EQ(CVoicePlayer::SendLevelOf(4138), 0.0f);
  EXPECT_EQ(CVoicePlayer::SendLevelOf(4139), 1.0f);
  EXPECT_EQ(CVoicePlayer::SendLevelOf(0), 1.0f);
  EXPECT_EQ(CVoicePlayer::SendLevelOf(3994), 0.0f);
  EXPECT_EQ(CVoicePlayer::SendLevelOf(7005), 0.0f);
  EXPECT_EQ(CVoicePlayer::SendLevelOf(150000), 1.0f);
  EXPECT_TRUE(IsVoiceId(0));
  EXPECT_FALSE(IsVoiceId(10579));
  EXPECT_FALSE(IsVoiceId(-1));
  EXPECT_TRUE(IsVoiceId(200000));
  EXPECT_FALSE(IsVoiceId(200001));
}

}  // namespace
