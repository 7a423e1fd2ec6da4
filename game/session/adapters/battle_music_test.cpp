// The battle's music at Enter and around a scene: which music call the
// choice makes for a resumed battle or a new one, with the reserved, the
// selected or no slot and with a scene request pending or not; the track a
// scene interrupts kept in the selected slot and played again once.
#include "game/session/adapters/battle_music.h"

#include <gtest/gtest.h>

#include <string>

#include "game/battle/state/battle_state.h"

namespace {

class CRecordingMusic final : public adapters::IBattleMusicOutput {
 public:
  bool PlayReservedTrack() override {
    calls += "reserved ";
    return true;
  }
  void PlaySelectedTrack() override { calls += "selected "; }
  void PlayBgm(u32 track, u32 variant) override {
    calls += "bgm " + std::to_string(track) + "." + std::to_string(variant) + " ";
  }
  i32 PlayingKey() override { return playing; }
  std::string calls;
  i32 playing = -1;
};

TEST(BattleMusic, EnterChoosesTheSlotOrTheSavedTrack) {
  enum Slot { kNone, kReserved, kSelected };
  struct Case {
    bool resuming;
    Slot slot;
    bool requestPending;
    const char* calls;
    u32 group, digit;  // the remembered key afterwards
  };
  // The saved track is group 7, digit 2 (key 72).
  const Case cases[] = {
      {false, kNone, false, "", 0, 0},
      {false, kReserved, false, "reserved ", 40, 0},
      {false, kSelected, false, "selected ", 3, 0},
      {false, kNone, true, "", 0, 0},
      {false, kReserved, true, "", 0, 0},
      {false, kSelected, true, "", 0, 0},
      {true, kNone, false, "bgm 7.2 ", 7, 2},
      {true, kReserved, false, "reserved ", 40, 0},
      {true, kSelected, false, "selected ", 3, 0},
      {true, kNone, true, "", 7, 2},
      {true, kReserved, true, "", 7, 2},
      {true, kSelected, true, "", 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "resuming " << c.resuming << ", slot " << c.slot << ", request pending "
                                    << c.requestPending);
    SBattleGlobals& live = g_BattleGlobals;
    live = SBattleGlobals{};
    live.bgmGroup = 7;
    live.bgmDigit = 2;
    // A new battle's remembered key starts at the record's nothing.
    if (!c.resuming) live.bgmGroup = live.bgmDigit = 0;
    live.bgmTrackA = c.slot == kReserved ? 40 : -1;
    live.bgmTrackB = c.slot == kSelected ? 3 : -1;
    CRecordingMusic music;
    adapters::ChooseBattleMusic(live, c.resuming, !c.requestPending, music);
    EXPECT_EQ(music.calls, c.calls);
    EXPECT_EQ(live.bgmGroup, c.group);
    EXPECT_EQ(live.bgmDigit, c.digit);
    // The slots stay for the battle: the event music waits while one is set.
    EXPECT_EQ(live.bgmTrackA, c.slot == kReserved ? 40 : -1);
    EXPECT_EQ(live.bgmTrackB, c.slot == kSelected ? 3 : -1);
  }
  g_BattleGlobals = SBattleGlobals{};
}

// A resumed battle whose record kept "nothing" (group and digit 0) or an
// unbounded group starts nothing and leaves the music playing alone.
TEST(BattleMusic, AResumeThatSavedNothingStartsNothing) {
  for (const u32 group : {0u, 200u}) {
    SCOPED_TRACE(group);
    SBattleGlobals& g = g_BattleGlobals;
    g = SBattleGlobals{};
    g.bgmGroup = group;
    g.bgmDigit = 0;
    CRecordingMusic music;
    adapters::ChooseBattleMusic(g, true, true, music);
    EXPECT_EQ(music.calls, "");
  }
  g_BattleGlobals = SBattleGlobals{};
}

TEST(BattleMusic, TheSceneKeepsThePlayingTrackAndTheFadeInPlaysItOnce) {
  SBattleGlobals& g = g_BattleGlobals;
  g = SBattleGlobals{};
  CRecordingMusic music;
  music.playing = 123;  // track 12, second word 3
  adapters::StoreSceneMusic(g, music);
  EXPECT_EQ(g.bgmTrackB, 12);
  EXPECT_EQ(g.bgmTrackBVariant, 3u);
  adapters::PlayWaitingTrack(g, music);
  EXPECT_EQ(music.calls, "bgm 12.3 ");
  EXPECT_EQ(g.bgmTrackB, -1);
  EXPECT_EQ(g.bgmTrackBVariant, 0u);
  adapters::PlayWaitingTrack(g, music);
  EXPECT_EQ(music.calls, "bgm 12.3 ") << "nothing waits any more";

  // Silence keeps what the slot held.
  music.playing = -1;
  g.bgmTrackB = 5;
  adapters::StoreSceneMusic(g, music);
  EXPECT_EQ(g.bgmTrackB, 5);
  g_BattleGlobals = SBattleGlobals{};
}

}  // namespace
