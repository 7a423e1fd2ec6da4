/*
 * Drives a CBattleSoundDirector against two in-memory fakes and checks what it asks of the sound
 * side. The fake world holds the battle state as plain fields that a test sets directly, and the
 * fake output records volumes, filter cut-offs, started effects, music calls and listener vectors.
 * A Rig ties both to one director, and its Run method stands in for the frame loop. Most
 * expectations depend on exact update counts, because ramps, the crowd count and the mood timer
 * advance once per update. A test therefore sets its fields, runs a chosen number of updates and
 * then reads the output or the director's getters.
 */
#include "game/audio/battle_sound_director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The defaults describe an undecided one-player battle in mode 1 with a character in slot 0 only.
// The getters read the fields live, so a change made between two Run calls is seen by the next
// update.
struct FakeBattleWorld : IBattleSoundWorld {
  u32 gameMode = 1, result = 8, stage = 1, players = 1, listening = 0, flow = 0;
  u64 flags = 0;
  f32 clock = 0.0f, fade = 0.0f;
  // -1 means no override. 0 already counts as one, which MusicWaitsWhileLockedOrOverridden relies
  // on.
  i32 overrides[2] = {-1, -1};
  bool hasChar[2] = {true, false};
  S_BATTLE_SOUND_CHARACTER chars[2];
  bool hasAi = true, special = false;
  S_BATTLE_SOUND_AI ai[CBattleSoundDirector::kAiRecords];
  bool hudBit = false;
  orgl::S_FLOAT_VECTOR4 eye[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}}, target[2] = {{0, 0, 10, 1}, {0, 0, 10, 1}};

  FakeBattleWorld() {
    // Full life keeps the life filter open, so a test that doesn't touch life sees no muffling
    // from it.
    for (auto& c : chars) c.life = c.maxLife = 100;
  }
  u32 GetGameMode() override { return gameMode; }
  u32 GetResultCode() override { return result; }
  u32 GetStage() override { return stage; }
  u32 GetPlayerCount() override { return players; }
  u32 GetListeningPlayer() override { return listening; }
  u64 GetBattleFlags() override { return flags; }
  u32 GetFlowState() override { return flow; }
  f32 GetBattleClock() override { return clock; }
  i32 GetEventMusicOverride(u32 i) override { return overrides[i]; }
  f32 GetScreenFadeOpacity() override { return fade; }
  bool GetCharacter(u32 p, S_BATTLE_SOUND_CHARACTER* out) override {
    // The range test comes first because hasChar has two slots. With slot 1 empty by default, the
    // director has to cope with a missing second character.
    if (p >= 2 || !hasChar[p]) return false;
    *out = chars[p];
    return true;
  }
  bool HasAiCommand(u32) override { return hasAi; }
  bool IsSpecialActionActive(u32) override { return special; }
  bool GetAiRecord(u32 i, S_BATTLE_SOUND_AI* out) override {
    if (i >= CBattleSoundDirector::kAiRecords) return false;
    *out = ai[i];
    return true;
  }
  bool GetViewCamera(u32 v, orgl::S_FLOAT_VECTOR4* e, orgl::S_FLOAT_VECTOR4* t) override {
    *e = eye[v];
    *t = target[v];
    return true;
  }
  void SetHudCrowdBit(bool on) override { hudBit = on; }

  // `n` fighters near player 0 (and 1) among records [first, first + n).
  void AddFighters(u32 first, u32 n) {
    // The distances are squared: 100 stands for 10 units from either player. There is no bounds
    // check, so first + n must not exceed kAiRecords.
    for (u32 i = first; i < first + n; ++i) ai[i] = S_BATTLE_SOUND_AI{true, true, 0, {100.0f, 100.0f}};
  }
};

struct BgmCall {
  u32 track, variant;
  bool fromStart;
};

// Setters store the last value and the matching getters return it, so a ramp in the director can
// read back its own previous output. Voice pausing, effect fade-outs and the listener transform
// are ignored.
struct FakeSoundOutput : IBattleSoundOutput {
  bool paused = false;
  f32 ambience = 1.0f;
  u32 effectLp = 0, musicLp = 0;
  f32 musicVolume = 1.0f;
  u32 volumeCalls = 0;
  std::vector<BgmCall> bgm;
  // Holds track * 10 + variant, so 51 is track 5 with variant 1. -1 means nothing has been played
  // yet. Tests also write it directly to pretend that other music is running.
  i32 playingKey = -1;
  bool waiting = false;
  std::vector<u32> started;
  // Handles begin at 1 because 0 stands for no effect in IsSePlaying.
  u32 nextHandle = 1;
  // Indexed by handle modulo 64. Handles 1 to 63 have a slot of their own; 65 would share slot 1.
  f32 volumes[64] = {};
  // First index: the listener. Second index: position, velocity, front and top, in that order.
  orgl::S_FLOAT_VECTOR4 listener[2][4] = {};
  u32 listenerCalls = 0, oneShotCalls = 0;

  bool IsPaused() override { return paused; }
  void PauseAll() override { paused = true; }
  void ResumeAll(bool) override { paused = false; }
  void PauseVoice() override {}
  void ResumeVoice() override {}
  f32 GetAmbienceLevel() override { return ambience; }
  void SetAmbienceLevel(f32 level) override { ambience = level; }
  u32 GetEffectLowPass() override { return effectLp; }
  void SetEffectLowPass(u32 hz) override { effectLp = hz; }
  u32 GetMusicLowPass() override { return musicLp; }
  void SetMusicLowPass(u32 hz) override { musicLp = hz; }
  void SetMusicVolume(f32 level, u32) override {
    musicVolume = level;
    ++volumeCalls;
  }
  void PlayBgm(u32 track, u32 variant, bool fromStart) override {
    bgm.push_back({track, variant, fromStart});
    playingKey = static_cast<i32>(track * 10 + variant);
  }
  i32 GetPlayingKey() override { return playingKey; }
  bool IsMusicRequestWaiting() override { return waiting; }
  u32 TrackClass(u32) override { return 1; }
  u32 PlaySe(u32 id) override {
    started.push_back(id);
    return nextHandle++;
  }
  // A started effect counts as playing for good, even after FadeOutSe, so a loop doesn't drop out
  // of a test by ending on its own.
  bool IsSePlaying(u32 handle) override { return handle != 0; }
  void SetSeVolume(u32 handle, f32 volume) override { volumes[handle % 64] = volume; }
  void FadeOutSe(u32, u32) override {}
  void SetListener(u32 i, const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& v,
                   const orgl::S_FLOAT_VECTOR4& f, const orgl::S_FLOAT_VECTOR4& t) override {
    listener[i][0] = p;
    listener[i][1] = v;
    listener[i][2] = f;
    listener[i][3] = t;
    ++listenerCalls;
  }
  void SetListenerTransform(const orgl::S_FLOAT_MATRIX44&) override {}
  void UpdateAreaOneShots() override { ++oneShotCalls; }
};

// The director is declared last since it holds pointers to the two fakes. Members are destroyed in
// reverse order, so the fakes outlive it.
struct Rig {
  FakeBattleWorld world;
  FakeSoundOutput out;
  CBattleSoundDirector director{&world, &out};
  // n counts updates, while step is the time passed to each. Ten updates with a step of 3 are ten
  // ramp steps but 30 units on the mood timer.
  void Run(u32 n, f32 step = 1.0f) {
    for (u32 i = 0; i < n; ++i) director.UpdateBattleSound(step);
  }
};

// The cut-off follows life as a share of maxLife: 20 of 100 gives 13500, 10 and 3 of 100 both give
// 3000, and 31 of 100 leaves the sound open. The 0 of 0 row covers a character without a maximum,
// where a plain division would fail.
TEST(BattleSoundDirector, LifeFiltersMusicAndEffects) {
  struct Case {
    i32 life, maxLife;
    u32 hz;  // 0: left open
  } cases[] = {{20, 100, 13500}, {10, 100, 3000}, {3, 100, 3000}, {31, 100, 0}, {100, 100, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.life);
    Rig r;
    r.world.chars[0].life = c.life;
    r.world.chars[0].maxLife = c.maxLife;
    // The first effect ramp takes 120 updates, so 121 are enough for it to finish.
    r.Run(121);
    if (c.hz == 0) {
      // An open filter may read 0, when no cut-off was set, or 24000, when one was set to the top
      // value.
      EXPECT_TRUE(r.out.musicLp == 0 || r.out.musicLp == 24000) << r.out.musicLp;
      EXPECT_TRUE(r.out.effectLp == 0 || r.out.effectLp == 24000) << r.out.effectLp;
    } else {
      // The last ramp step lands exactly on the cut-off.
      EXPECT_EQ(r.out.musicLp, c.hz);
      EXPECT_EQ(r.out.effectLp, c.hz);
    }
  }
  EXPECT_EQ(CBattleSoundDirector::LifeMuffling(5, 0), 0.0);
}

// The first ramp takes 120 updates and the next one 60. Both ends are pinned: after 60 and 59
// updates the value is still above the target, and the last update reaches it exactly.
TEST(BattleSoundDirector, EffectRampIsSlowOnlyTheFirstTime) {
  Rig r;
  r.world.chars[0].life = 20;
  r.Run(60);
  EXPECT_GT(r.out.effectLp, 13500u);  // 120 updates the first time
  r.Run(60);
  EXPECT_EQ(r.out.effectLp, 13500u);
  r.world.chars[0].life = 5;
  r.Run(59);
  EXPECT_GT(r.out.effectLp, 3000u);
  r.Run(1);
  EXPECT_EQ(r.out.effectLp, 3000u);
}

// A lower number is a more urgent level. The conditions are added without clearing the earlier
// ones, so the test also fixes their rank: bit 58 beats bit 57, which beats action 160, which
// beats the state value.
TEST(BattleSoundDirector, DangerLevelsChooseTheMusicCutOff) {
  S_BATTLE_SOUND_CHARACTER c;
  EXPECT_EQ(CBattleSoundDirector::DangerOf(c), 4u);
  c.stateValue = 11;
  EXPECT_EQ(CBattleSoundDirector::DangerOf(c), 3u);
  c.currentAction = 160;
  EXPECT_EQ(CBattleSoundDirector::DangerOf(c), 2u);
  c.statusBits = u64{1} << 57;
  EXPECT_EQ(CBattleSoundDirector::DangerOf(c), 1u);
  c.statusBits |= u64{1} << 58;
  EXPECT_EQ(CBattleSoundDirector::DangerOf(c), 0u);

  Rig r;
  // Life stays full here, so the 5000 cut-off comes from danger level 3 alone. State value 10
  // gives the same level as 11 above.
  r.world.chars[0].stateValue = 10;
  r.Run(60);
  EXPECT_EQ(r.out.musicLp, 5000u);
  EXPECT_EQ(r.director.GetDangerLevel(), 3u);
}

// The thresholds depend on the mode: 15 fighters give the full level in mode 0 but 0.4 in mode 1,
// where 30 reach 1.0. Five start no loop in either. In mode 0, stage 72 swaps effect 67 for 68.
TEST(BattleSoundDirector, CrowdLoopLevelByFightersAndMode) {
  struct Case {
    u32 gameMode, fighters, stage, id;
    f32 level;  // 0: never started
  } cases[] = {
      {0, 5, 1, 67, 0.0f}, {0, 15, 1, 67, 1.0f}, {0, 15, 72, 68, 1.0f},
      {1, 15, 1, 20, 0.4f}, {1, 30, 1, 20, 1.0f}, {1, 5, 1, 20, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fighters * 100 + c.gameMode);
    Rig r;
    r.world.gameMode = c.gameMode;
    r.world.stage = c.stage;
    // Spread over the ten slices: the full count is known after ten updates.
    for (u32 i = 0; i < c.fighters; ++i) r.world.AddFighters((i % 10) * 21 + i / 10, 1);
    r.Run(10);
    EXPECT_EQ(r.director.GetLastCrowd(), c.fighters);
    // The level ramp lasts 180 updates, so it has settled by now even if its target last changed
    // on the tenth update.
    r.Run(180);
    if (c.level == 0.0f) {
      EXPECT_EQ(r.director.GetCrowdLoop().level, 0.0f);
      for (u32 id : r.out.started) EXPECT_NE(id, c.id);
    } else {
      EXPECT_NEAR(r.director.GetCrowdLoop().level, c.level, 1e-4f);
      ASSERT_FALSE(r.out.started.empty());
      EXPECT_EQ(r.out.started[0], c.id);
      EXPECT_NEAR(r.out.volumes[r.director.GetCrowdLoop().handle], c.level, 1e-4f);
    }
  }
}

TEST(BattleSoundDirector, CrowdLoopRampsOver180Updates) {
  Rig r;
  r.world.gameMode = 0;
  r.world.AddFighters(0, 15);  // all in the first slice: counted on the first update
  r.Run(1);
  r.Run(178);
  // After 179 of 180 steps the level is 179 / 180, about 0.9944, which fits between the two
  // bounds.
  EXPECT_LT(r.director.GetCrowdLoop().level, 0.995f);
  EXPECT_GT(r.director.GetCrowdLoop().level, 0.98f);
  r.Run(1);
  EXPECT_NEAR(r.director.GetCrowdLoop().level, 1.0f, 1e-4f);
  EXPECT_EQ(r.director.GetCrowdLoop().updatesLeft, 0u);
}

// Of the first six records, 0 and 5 remain: 1 is excluded by its state, 2 by its link, 3 by
// distance and 4 as inactive. Mode 0 ignores the link, so record 2 returns and the count becomes
// 3.
TEST(BattleSoundDirector, CrowdCountSkipsIdleLinkedAndFarRecords) {
  Rig r;
  r.world.AddFighters(0, 6);
  r.world.ai[1].stateCode = 1;           // retreating
  r.world.ai[2].linkedInUse = false;     // counts only in the default mode
  r.world.ai[3].distanceSq[0] = 9.0e6f;  // 3,000 units: out
  r.world.ai[4].active = false;
  r.world.AddFighters(210, 6);           // past the last slice
  r.Run(10);
  EXPECT_EQ(r.director.GetLastCrowd(), 2u);
  r.world.gameMode = 3;
  // Ten updates visit all the slices again, so no count taken under the earlier mode is left in
  // the sum.
  r.Run(10);
  EXPECT_TRUE(r.world.hudBit);
  r.world.gameMode = 0;
  r.Run(10);
  EXPECT_EQ(r.director.GetLastCrowd(), 3u);
}

TEST(BattleSoundDirector, SpecialTrackStartsAndReturnsThePreviousKey) {
  Rig r;
  // Track 5, variant 0. The later switch to variant 1 changes the key to 51, and that is the key
  // to return to after the special track.
  r.out.playingKey = 50;
  r.world.clock = 40.0f;
  // Mood 7 for three seconds switches to the track's second variant.
  r.Run(32 + 185);  // the variant timer counts from the update after the mood
  ASSERT_EQ(r.director.GetMood(), 7u);
  ASSERT_EQ(r.out.bgm.size(), 1u);
  EXPECT_EQ(r.out.bgm[0].track, 5u);
  EXPECT_EQ(r.out.bgm[0].variant, 1u);
  EXPECT_EQ(r.director.GetResumeKey(), 51);

  // Status bit 56 asks for the special track 121. It starts from the beginning, while the return
  // to track 5 below passes false.
  r.world.chars[0].statusBits = u64{1} << 56;
  r.Run(1);
  ASSERT_EQ(r.out.bgm.size(), 2u);
  EXPECT_EQ(r.out.bgm[1].track, 121u);
  EXPECT_TRUE(r.out.bgm[1].fromStart);
  EXPECT_EQ(r.director.GetSpecialKey(), 1210);

  r.world.chars[0].statusBits = 0;
  r.Run(1);
  ASSERT_EQ(r.out.bgm.size(), 3u);
  EXPECT_EQ(r.out.bgm[2].track, 5u);
  EXPECT_EQ(r.out.bgm[2].variant, 1u);
  EXPECT_FALSE(r.out.bgm[2].fromStart);
  EXPECT_EQ(r.director.GetSpecialKey(), -1);
}

TEST(BattleSoundDirector, ForgottenSpecialTrackRestartsAtRandom) {
  Rig r;
  r.out.playingKey = 50;
  r.world.chars[0].statusBits = u64{1} << 56;
  r.Run(1);
  ASSERT_EQ(r.out.bgm.size(), 1u);
  // The fake had set this to 1210 when track 121 started, so the change has to be made by hand.
  r.out.playingKey = 30;  // an event scene changed the music
  r.director.ForgetSpecialMusic();
  // The status bit is still set, so the forgotten track is requested again, this time without
  // fromStart.
  r.Run(1);
  ASSERT_EQ(r.out.bgm.size(), 2u);
  EXPECT_EQ(r.out.bgm[1].track, 121u);
  EXPECT_FALSE(r.out.bgm[1].fromStart);
}

// The status bit asks for the special track throughout, and every update has one obstacle: a
// waiting request, flag bit 43, an override in the second slot, or a decided result. A call
// recorded at any point would stay in the list and fail the test.
TEST(BattleSoundDirector, MusicWaitsWhileLockedOrOverridden) {
  Rig r;
  r.world.chars[0].statusBits = u64{1} << 56;
  r.out.waiting = true;
  r.Run(1);
  r.out.waiting = false;
  r.world.flags = u64{1} << 43;
  r.Run(1);
  r.world.flags = 0;
  r.world.overrides[1] = 0;
  r.Run(1);
  EXPECT_TRUE(r.out.bgm.empty());
  r.world.overrides[1] = -1;
  r.world.result = 2;  // decided: no special track
  r.Run(1);
  EXPECT_TRUE(r.out.bgm.empty());
}

TEST(BattleSoundDirector, PausedManagerFreezesRampsAndCounts) {
  Rig r;
  r.world.chars[0].life = 20;
  r.world.AddFighters(0, 15);
  // Stops halfway: the effect ramp has 90 updates to go and the crowd ramp is unfinished, so a
  // step taken during the pause would show.
  r.Run(30);
  const u32 ring = r.director.GetRingPosition();
  const u32 effect = r.out.effectLp, music = r.out.musicLp;
  const f32 crowd = r.director.GetCrowdLoop().level;
  r.director.PauseAllSound(true);
  EXPECT_EQ(r.out.musicVolume, 0.5f);
  r.Run(50);
  EXPECT_EQ(r.director.GetRingPosition(), ring);
  EXPECT_EQ(r.out.effectLp, effect);
  EXPECT_EQ(r.out.musicLp, music);
  EXPECT_EQ(r.director.GetCrowdLoop().level, crowd);
  // The first 30 updates brought the timer to 30, and the 50 paused ones added nothing.
  EXPECT_EQ(r.director.GetMoodTimer(), 30.0f);
}

// The rows also fix the order of the rules. Mode 0 stays at mood 0 despite a decided result, a
// split view, a special action and 20 fighters, but flow states 34 and 36 still give 3. In mode 1
// a special action (4) wins over five fighters (5).
TEST(BattleSoundDirector, MoodByState) {
  struct Case {
    u32 gameMode, result, flow;
    u64 flags;
    bool hasAi, special;
    u32 fighters;
    u16 actionKind;
    u32 mood;
  } cases[] = {
      {0, 8, 0, 0, true, false, 0, 0, 0},        {0, 2, 0, 4, true, true, 20, 0, 0},
      {0, 8, 34, 0, true, false, 0, 0, 3},       {0, 8, 36, 0, true, false, 0, 0, 3},
      {1, 8, 36, 0, true, false, 0, 0, 3},       {1, 2, 0, 0, true, false, 0, 0, 1},
      {1, 8, 0, 4, true, false, 0, 0, 2},        {1, 8, 0, 0, false, false, 0, 0, 0},
      {1, 8, 0, 0, true, true, 5, 0, 4},         {1, 8, 0, 0, true, false, 5, 0, 5},
      {1, 8, 0, 0, true, false, 0, 30, 6},       {1, 8, 0, 0, true, false, 0, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Rig r;
    r.world.gameMode = c.gameMode;
    r.world.result = c.result;
    r.world.flow = c.flow;
    r.world.flags = c.flags;
    r.world.hasAi = c.hasAi;
    r.world.special = c.special;
    r.world.chars[0].actionKind = c.actionKind;
    r.world.AddFighters(0, c.fighters);
    // The mood is first chosen on the 32nd update; one fewer would leave the starting mood in
    // place.
    r.Run(32);
    EXPECT_EQ(r.director.GetMood(), c.mood);
    // Mood 0 is also the value after a reset, so the number alone can't show that a choice was
    // made. The volume can: the fake starts at 1.0, and 0.7 means the mood was applied.
    if (c.mood == 0) {
      EXPECT_FLOAT_EQ(r.out.musicVolume, 0.7f);
    }
  }
}

TEST(BattleSoundDirector, MoodIsChosenAfter30StepUnitsAndOnResume) {
  Rig r;
  r.Run(31);  // the timer reaches 31 on the 32nd update
  EXPECT_EQ(r.out.volumeCalls, 0u);
  r.Run(1);
  EXPECT_EQ(r.out.volumeCalls, 1u);
  EXPECT_EQ(r.director.GetMood(), 7u);
  // With a step of 3 the next choice comes on the eleventh update, not the 32nd, so the timer adds
  // up step units.
  r.Run(10, 3.0f);
  EXPECT_EQ(r.out.volumeCalls, 1u);
  r.Run(1, 3.0f);
  EXPECT_EQ(r.out.volumeCalls, 2u);
  // Relative moods add and clamp: 0.7 - 0.1 - 0.1 = 0.5, then no lower.
  EXPECT_FLOAT_EQ(r.director.GetMusicLevel(), 0.5f);

  r.director.PauseAllSound(false);
  // Read after the pause, so the one extra call below belongs to the resume.
  const u32 calls = r.out.volumeCalls;
  r.director.ResumeAllSound(false);
  EXPECT_FALSE(r.out.paused);
  EXPECT_EQ(r.out.volumeCalls, calls + 1);
  EXPECT_FLOAT_EQ(r.out.musicVolume, 0.5f);
}

TEST(BattleSoundDirector, FullFadeOpacitySilencesTheAmbience) {
  Rig r;
  r.world.result = 2;  // mood 1: ambience towards 0.5 over 120 updates
  r.Run(32);
  ASSERT_EQ(r.director.GetMood(), 1u);
  r.Run(10);
  EXPECT_LT(r.out.ambience, 1.0f);
  EXPECT_GT(r.out.ambience, 0.5f);
  // Opacity runs from 0 to 255. The full value overrides the ramp, which still had most of its 120
  // updates to go.
  r.world.fade = 255.0f;
  r.Run(1);
  EXPECT_EQ(r.out.ambience, 0.0f);
}

// The music fade: without a countdown (-1) the music level is left alone;
// a countdown makes it follow the inverse of the screen fade until it runs
// out, and then gives the mood's level back.
TEST(BattleSoundDirector, TheMusicFollowsTheScreenFadeWhileItsCountdownRuns) {
  Rig r;
  r.director.UpdateMusicFade(1.0f, -1);
  EXPECT_EQ(r.out.volumeCalls, 0u) << "no countdown runs";
  r.world.fade = 51.0f;  // a fifth faded
  r.director.UpdateMusicFade(1.0f, 3);
  // 51 of 255 is 0.2 faded, so the base level of 0.7 is scaled by 0.8.
  EXPECT_FLOAT_EQ(r.out.musicVolume, 0.7f * 0.8f);
  EXPECT_FLOAT_EQ(r.director.GetMusicFadeFrames(), 2.0f);
  r.world.fade = 255.0f;
  // A countdown of -1 starts none but lets the running one go on, here from 2 to 1.
  r.director.UpdateMusicFade(1.0f, -1);
  EXPECT_FLOAT_EQ(r.out.musicVolume, 0.0f) << "black: silent";
  // The screen is still fully faded, so the level returns because the countdown ended and not
  // because the fade lifted.
  r.director.UpdateMusicFade(1.0f, -1);
  EXPECT_FLOAT_EQ(r.out.musicVolume, 0.7f) << "the countdown ran out: the mood's level";
  const u32 calls = r.out.volumeCalls;
  r.director.UpdateMusicFade(1.0f, -1);
  EXPECT_EQ(r.out.volumeCalls, calls);
  // Counts the calls to UpdateMusicFade in this test, including the first and last, which had no
  // countdown running.
  EXPECT_EQ(r.director.GetMusicFadeUpdates(), 5u);
}

TEST(BattleSoundDirector, AmbienceTargetIsClampedAndOneUpdateWithoutFrames) {
  Rig r;
  r.out.ambience = 0.8f;
  r.director.SetAmbienceTarget(2.0f, 0);
  EXPECT_EQ(r.director.GetAmbienceTarget(), 1.0f);
  EXPECT_EQ(r.director.GetAmbienceUpdatesLeft(), 1u);
  // Zero frames are treated as one update, so this single call covers the whole way from 0.8 to
  // 1.0.
  r.director.UpdateSoundMood(1.0f, 0);
  EXPECT_FLOAT_EQ(r.out.ambience, 1.0f);
}

TEST(BattleSoundDirector, ListenerFollowsTheViewAndTheCharacter) {
  Rig r;
  r.world.chars[0].position = {100, 5, 7, 1};
  r.world.chars[0].velocity = {1, 0, 0, 0};
  r.world.target[0] = {0, 0, 10, 1};
  r.Run(1);
  EXPECT_EQ(r.out.listener[0][0].x, 100.0f);
  EXPECT_EQ(r.out.listener[0][1].x, 1.0f);
  // The front is the unit vector from eye to target: (0, 0, 10) becomes (0, 0, 1).
  EXPECT_NEAR(r.out.listener[0][2].z, 1.0f, 1e-6f);
  EXPECT_NEAR(r.out.listener[0][3].y, 1.0f, 1e-6f);
  EXPECT_EQ(r.out.oneShotCalls, 1u);

  // A turned view turns the front about the vertical axis.
  r.world.target[0] = {10, 0, 0, 1};
  r.Run(1);
  // The absolute value fixes the axis of the turned front but leaves its sign open.
  EXPECT_NEAR(std::fabs(r.out.listener[0][2].x), 1.0f, 1e-6f);
  EXPECT_NEAR(r.out.listener[0][2].z, 0.0f, 1e-6f);

  // Player index 2: the camera's eye and (0, 0, 1, 0).
  const orgl::S_FLOAT_VECTOR4 eye{1, 2, 3, 1}, target{1, 2, 13, 1};
  r.director.SetListenerFromView(1, 2, &eye, &target);
  EXPECT_EQ(r.out.listener[1][0].z, 3.0f);
  EXPECT_EQ(r.out.listener[1][1].z, 1.0f);

  // Split view: both listeners.
  r.world.flags = u64{1} << 2;
  r.world.players = 2;
  r.world.hasChar[1] = true;
  const u32 calls = r.out.listenerCalls;
  r.director.PlaceListeners();
  EXPECT_EQ(r.out.listenerCalls, calls + 2);
}

TEST(BattleSoundDirector, ResetOpensTheFiltersAndRestoresTheMusic) {
  Rig r;
  r.world.chars[0].life = 5;
  r.world.chars[0].statusBits = u64{1} << 56;
  r.world.AddFighters(0, 15);
  // Long enough for the filter ramps, the special track, the crowd loop and a mood to be under
  // way, so the reset has something to undo.
  r.Run(200);
  r.director.ResetBattleSound();
  EXPECT_EQ(r.out.effectLp, 0u);
  EXPECT_EQ(r.out.musicLp, 0u);
  EXPECT_EQ(r.director.GetSpecialKey(), -1);
  EXPECT_EQ(r.director.GetCrowdLoop().handle, 0u);
  EXPECT_EQ(r.director.GetMood(), 0u);
  EXPECT_EQ(r.out.musicVolume, 1.0f);
  r.director.ResetCrowdCount();
  EXPECT_EQ(r.director.GetRingPosition(), 0u);
}

}  // namespace
