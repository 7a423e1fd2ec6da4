// The music player and its interactive stream player over FAudio at the pass
// gate: three section packs in "BGMLink.g1l" whose sections are constant
// levels, heard in the captured output a mixer pass at a time.
#include "game/audio/bgm_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/audio/sound_testing.h"
#include "sound/stream_player_testing.h"
#include "tools/fixtures/at_pack.h"
#include "tools/fixtures/sound_containers.h"

namespace {

namespace fx = talv::fixtures;
using game_sound_testing::CSoundRig;
using game_sound_testing::S_SOUND_FILES;
using orsl_testing::WaitUntil;

constexpr u32 kBgmRate = 48000;

// A looping second of one level; every switch rule fires at once.
fx::AtSection Section(u32 id, i16 level) {
  fx::AtSection s;
  s.id = id;
  s.audio = fx::MakeWav(1, kBgmRate, 16, fx::AsBytes(fx::ConstantSamples(level, kBgmRate)), true, 0, kBgmRate - 1);
  s.rate = kBgmRate;
  s.length = kBgmRate;
  s.loopLength = kBgmRate;
  s.lists = {{0xFFFFFFFF, {{0x100, 0, 0x7FFFFFFF, 0, 0, 0, 0}}}};
  return s;
}

std::vector<u8> LinkFile() {
  fx::AtSectionPack battle, story, other;
  battle.sections = {Section(30, 3000), Section(50, 9000), Section(120, 6000), Section(121, 12000)};
  story.sections = {Section(560, 15000)};
  other.sections = {Section(650, 9000)};
  return fx::MakeStreamPack({fx::MakeAtSectionPack(battle), fx::MakeAtSectionPack(story), fx::MakeAtSectionPack(other)});
}

class BgmPlayerMt : public ::testing::Test {
 protected:
  void Start(bool withLink = true) {
    S_SOUND_FILES files;
    if (withLink) files.looseFiles["BGM/BGMLink.g1l"] = LinkFile();
    m_rig = std::make_unique<CSoundRig>(files);
    ASSERT_NE(g_pBgmPlayer, nullptr);
    m_musicTable[12 * 8 + 5] = 2;  // track 12 has variants
    g_pBgmPlayer->SetMusicTable(m_musicTable, sizeof m_musicTable);
  }
  void TearDown() override { m_rig.reset(); }

  CAtStreamPlayer* Player() { return g_pBgmPlayer->GetStreamPlayer(); }
  void SettleChannels() {
    CAtStreamEngine* e = Player()->GetEngine();
    for (i32 i = 0; COrslStreamPlayer* p = e->GetChannelPlayer(i); ++i) orsl_testing::SettleStreamPlayer(p);
  }
  // Both threads take a look at what the last pass left.
  void Settle() {
    SettleChannels();
    CAtStreamEngine* e = Player()->GetEngine();
    const u32 seen = e->GetPassCount();
    ASSERT_TRUE(WaitUntil([&] { return e->GetPassCount() >= seen + 2; }));
    const u32 playerSeen = Player()->GetPassCount();
    ASSERT_TRUE(WaitUntil([&] { return Player()->GetPassCount() > playerSeen || !Player()->IsBusy(); }));
    SettleChannels();
  }
  // One frame with one mixer pass; the pass's RMS level.
  f64 Pass() {
    (void)m_rig->TakeCapture();
    m_rig->Frame(1);
    const std::vector<f32> out = m_rig->TakeCapture();
    Settle();
    f64 sum = 0.0;
    for (f32 v : out) sum += static_cast<f64>(v) * v;
    return out.empty() ? 0.0 : std::sqrt(sum / static_cast<f64>(out.size()));
  }
  std::vector<f64> Passes(u32 n) {
    std::vector<f64> levels;
    for (u32 i = 0; i < n; ++i) levels.push_back(Pass());
    return levels;
  }
  // Passes until one is at least `level` (a bound of `limit` passes); their count or -1.
  i32 PassesUntil(f64 level, u32 limit) {
    for (u32 i = 0; i < limit; ++i) {
      if (Pass() >= level) return static_cast<i32>(i);
    }
    return -1;
  }
  // A track's steady level: the player's full volume once the start is heard.
  f64 Heard(u32 limit = 200) {
    f64 level = 0.0;
    for (u32 i = 0; i < limit && level < 1e-3; ++i) level = Pass();
    // A pass more: the first may hold the start part-way.
    return Pass();
  }

  std::unique_ptr<CSoundRig> m_rig;
  u8 m_musicTable[kBgmTrackCount * 8] = {};
};

TEST_F(BgmPlayerMt, ATrackSwitchInsideAPackHasNoGapAndAnotherPackWaitsForTheFade) {
  Start();
  PlayBgm(3, 0, true);
  const f64 a = Heard();
  ASSERT_GT(a, 0.01);
  EXPECT_EQ(g_pBgmPlayer->GetPlayingTrack(), 30);

  // The same key again: nothing changes.
  PlayBgm(3, 0, true);
  for (f64 level : Passes(5)) EXPECT_NEAR(level, a, 0.1 * a);

  // 3 -> 5 (both class 1): the section switches, no pass between is silent.
  PlayBgm(5, 0, false);
  EXPECT_EQ(g_pBgmPlayer->GetPlayingTrack(), 50);
  std::vector<f64> levels;
  for (u32 i = 0; i < 300 && (levels.empty() || levels.back() < 2.5 * a); ++i) levels.push_back(Pass());
  ASSERT_GE(levels.back(), 2.5 * a);
  for (f64 level : levels) EXPECT_GT(level, 0.5 * a);
  const f64 b = Pass();

  // 5 -> 56 (class 3, another pack): 500 ms of fade, then 56.
  PlayBgm(56, 0, false);
  levels.clear();
  for (u32 i = 0; i < 400 && (levels.empty() || levels.back() < 1.3 * b); ++i) levels.push_back(Pass());
  ASSERT_GE(levels.back(), 1.3 * b);
  EXPECT_GE(levels.size(), 50u);
  EXPECT_EQ(g_pBgmPlayer->GetPlayingTrack(), 560);
  // The fade went down before the new track came.
  f64 lowest = b;
  for (f64 level : levels) lowest = std::min(lowest, level);
  EXPECT_LT(lowest, 0.2 * b);
}

TEST_F(BgmPlayerMt, VariantsAndKeys) {
  Start();
  EXPECT_FALSE(g_pBgmPlayer->SetVariant(1));  // silent
  PlayBgm(12, 1, true);
  EXPECT_EQ(g_pBgmPlayer->GetPlayingTrack(), 121);
  ASSERT_GT(Heard(), 0.01);
  EXPECT_EQ(g_pBgmPlayer->GetPlayingTrack(), 121);
  // An event's variant switch keeps the track and changes its key.
  EXPECT_FALSE(g_pBgmPlayer->SetVariant(10));
  EXPECT_TRUE(g_pBgmPlayer->SetVariant(3));
  EXPECT_EQ(g_pBgmPlayer->GetPlayingTrack(), 123);
  // Track 3 has no variants: variant 1 plays 0.
  PlayBgm(3, 1, true);
  EXPECT_TRUE(WaitUntil([&] {
    (void)Pass();
    return g_pBgmPlayer->GetPlayingTrack() == 30;
  }));
}

TEST_F(BgmPlayerMt, AHeardBattleTrackStartsAtARandomPointWithAFadeIn) {
  Start();
  PlayBgm(3, 0, false);  // the first time: from the start, full at once
  const f64 full = Heard();
  ASSERT_GT(full, 0.01);
  StopBgm(0);
  ASSERT_TRUE(WaitUntil([&] { return Pass() < 1e-3 && !IsBgmPlaying() && !Player()->IsBusy(); }));

  // The second time: a 2 s fade-in (the level climbs over 200 passes).
  PlayBgm(3, 0, false);
  const f64 first = Heard();
  EXPECT_LT(first, 0.5 * full);
  StopBgm(0);
  ASSERT_TRUE(WaitUntil([&] { return Pass() < 1e-3 && !IsBgmPlaying() && !Player()->IsBusy(); }));

  // After the battle: from the start again.
  g_pBgmPlayer->ForgetBattleTracks();
  EXPECT_FALSE(g_pBgmPlayer->IsHeard(3));
  PlayBgm(3, 0, false);
  EXPECT_NEAR(Heard(), full, 0.1 * full);
  StopBgm(0);
  ASSERT_TRUE(WaitUntil([&] { return Pass() < 1e-3 && !IsBgmPlaying() && !Player()->IsBusy(); }));

  // Class 0 (track 65) never starts at a random point.
  for (u32 round = 0; round < 2; ++round) {
    PlayBgm(65, 0, false);
    EXPECT_GT(Heard(), 2.0 * full) << round;
    StopBgm(0);
    ASSERT_TRUE(WaitUntil([&] { return Pass() < 1e-3 && !IsBgmPlaying() && !Player()->IsBusy(); }));
  }
}

TEST_F(BgmPlayerMt, StopBgmFadesByFrames) {
  Start();
  PlayBgm(3, 0, true);
  const f64 a = Heard();
  ASSERT_GT(a, 0.01);
  StopBgm(1);  // 16 ms
  i32 passes = 0;
  while (passes < 400 && Pass() > 0.05 * a) ++passes;
  EXPECT_LE(passes, 10);

  PlayBgm(3, 0, true);
  ASSERT_GT(Heard(), 0.01);
  StopBgm(90);  // 1,500 ms, linear: 5 % left after 1,425 ms
  passes = 0;
  while (passes < 400 && Pass() > 0.05 * a) ++passes;
  EXPECT_GE(passes, 135);
  EXPECT_LE(passes, 200);
}

TEST_F(BgmPlayerMt, WithoutALinkFileMusicIsSilent) {
  Start(false);
  EXPECT_FALSE(g_pBgmPlayer->HasLinkSet());
  PlayBgm(3, 0, true);
  for (f64 level : Passes(5)) EXPECT_LT(level, 1e-4);
  EXPECT_FALSE(IsBgmPlaying());
  // The request is kept while nothing plays; a stop forgets it.
  EXPECT_EQ(g_pBgmPlayer->GetRequestedTrack(), 30);
  StopBgm(0);
  EXPECT_EQ(g_pBgmPlayer->GetRequestedTrack(), -1);
}

TEST_F(BgmPlayerMt, EventScenePacksHoldOneToSixteenEntries) {
  S_SOUND_FILES files;
  const std::vector<u8> entry = game_sound_testing::WavLine(4800, 4000);
  files.looseFiles["BGM/M00_PACK.g1l"] = fx::MakeStreamPack({entry, entry});
  files.looseFiles["BGM/M01_PACK.g1l"] = fx::MakeStreamPack({});
  files.looseFiles["BGM/M02_PACK.g1l"] = fx::MakeStreamPack(std::vector<std::vector<u8>>(17, entry));
  files.looseFiles["BGM/M03_PACK.g1l"] = fx::MakeStreamPack(std::vector<std::vector<u8>>(16, entry));
  m_rig = std::make_unique<CSoundRig>(files);
  ASSERT_NE(g_pBgmPlayer, nullptr);
  const bool expected[] = {true, false, false, true, false};  // M04 does not exist
  for (u32 n = 1; n <= 5; ++n) EXPECT_EQ(g_pBgmPlayer->LoadMusicPack(n), expected[n - 1]) << n;
  EXPECT_FALSE(g_pBgmPlayer->LoadMusicPack(29));
  ASSERT_TRUE(g_pBgmPlayer->LoadMusicPack(1));
  ASSERT_TRUE(g_pBgmPlayer->CreateAuxPlayers());
  g_pBgmPlayer->PlayPackEntry(1, 1, false);
  EXPECT_TRUE(WaitUntil([&] {
    m_rig->Frame(1);
    return g_pBgmPlayer->IsChannelPlaying(1);
  }));
  g_pBgmPlayer->Stop(0, 1);
  g_pBgmPlayer->ReleaseMusicPack();
}

// ---- the stream player itself ----

TEST_F(BgmPlayerMt, LayerPairsNamingLayer6OrOneLayerTwiceAreRefused) {
  Start();
  const SOrslLayerLevel six[] = {{6, 1.0f}};
  const SOrslLayerLevel twice[] = {{1, 1.0f}, {1, 0.5f}};
  const SOrslLayerLevel fine[] = {{0, 1.0f}, {5, 0.5f}};
  SOrslStreamPlayBlock block{};
  block.layers = six;
  block.layerCount = 1;
  EXPECT_EQ(Player()->PlayBlock(nullptr, 0, block, 0), -5);
  block.layers = twice;
  block.layerCount = 2;
  EXPECT_EQ(Player()->PlayBlock(nullptr, 0, block, 0), -5);
  block.layers = fine;
  EXPECT_EQ(Player()->PlayBlock(nullptr, 0, block, 0), 1);
  EXPECT_TRUE(WaitUntil([&] { return !Player()->IsBusy() && Player()->GetState() == 0; }));
}

TEST_F(BgmPlayerMt, AVolumeWithoutFadeBeforeAPlayBecomesItsVolume) {
  Start();
  PlayBgm(3, 0, true);
  const f64 full = Heard();
  StopBgm(0);
  ASSERT_TRUE(WaitUntil([&] { return Pass() < 1e-3 && !IsBgmPlaying() && !Player()->IsBusy(); }));

  SOrslStreamPlayBlock block{};
  block.flags = kOrslPlayPitch;  // no volume of its own
  block.route = 3;
  block.loopCount = -1;
  ASSERT_TRUE(Player()->SetVolume(0.5f, 0));
  ASSERT_EQ(Player()->PlayBlock(g_pBgmPlayer->GetLinkSet(), 0, block, 30), 1);
  EXPECT_NEAR(Heard(), 0.5 * full, 0.1 * full);
  ASSERT_TRUE(Player()->Stop(0, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return Pass() < 1e-3 && !Player()->IsBusy(); }));

  // With a fade the request is not folded: the play starts at its own volume.
  block.flags |= kOrslPlayVolume;
  block.volume = 1.0f;
  ASSERT_TRUE(Player()->SetVolume(0.25f, 30000));
  ASSERT_EQ(Player()->PlayBlock(g_pBgmPlayer->GetLinkSet(), 0, block, 30), 1);
  EXPECT_GT(Heard(), 0.8 * full);
}

TEST_F(BgmPlayerMt, AStopWithoutFadeSilencesASectionPackAtOnce) {
  Start();
  PlayBgm(3, 0, true);
  ASSERT_GT(Heard(), 0.01);
  ASSERT_TRUE(Player()->Stop(0, 0, 0));
  i32 passes = 0;
  while (passes < 100 && Pass() > 1e-3) ++passes;
  EXPECT_LE(passes, 3);
  EXPECT_TRUE(WaitUntil([&] {
    (void)Pass();
    return Player()->GetState() == 0;
  }));
}

}  // namespace
