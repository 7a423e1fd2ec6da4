#include "game/session/adapters/story_games.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/state/battle_state.h"
#include "game/minigame/barrage_game.h"
#include "game/minigame/fishing_game.h"
#include "game/minigame/shell_game.h"
#include "game/minigame/mini_game_test_support.h"
#include "game/ui/parts/caption_bar.h"

namespace talv::testing {
namespace {

class StoryGamesAdapter : public MiniGameTest {
 protected:
  void SetUp() override {
    MiniGameTest::SetUp();
    adapters::FillStoryWorldServices(&g_MiniGameServices);
    games = adapters::StoryMiniGames();
    ASSERT_NE(games, nullptr);
  }
  void Frame(IEventStoryMiniGame* game, bool press = false) {
    if (press) Press(MiniGameDecideBit());
    game->Step(1.0f);
    game->Draw(0);
    Release();
  }
  IEventStoryMiniGames* games = nullptr;
};

TEST_F(StoryGamesAdapter, WorldEntriesReadAndRequestOnTheCharacter) {
  ASSERT_TRUE(g_MiniGameServices.characters && g_MiniGameServices.effects && g_MiniGameServices.cameras &&
              g_MiniGameServices.hud);
  IMiniGameCharacters& w = *g_MiniGameServices.characters;
  IMiniGameEffects& effects = *g_MiniGameServices.effects;
  IMiniGameCameras& cameras = *g_MiniGameServices.cameras;
  IMiniGameHud& hud = *g_MiniGameServices.hud;
  CCharacter c;
  c.m_position = {1.0f, 2.0f, 3.0f, 1.0f};
  c.m_bodyCentre = {4.0f, 5.0f, 6.0f, 1.0f};
  c.m_facing = {0.0f, 0.0f, -1.0f, 0.0f};
  c.m_height = 100.0f;
  c.m_scale = 1.5f;
  c.m_motionTime = 0.75f;
  c.m_motionLength = 2.0f;
  EXPECT_FLOAT_EQ(w.CharacterPosition(&c).z, 3.0f);
  EXPECT_FLOAT_EQ(w.CharacterSecondPosition(&c).y, 5.0f);
  EXPECT_FLOAT_EQ(w.CharacterForward(&c).z, -1.0f);
  EXPECT_FLOAT_EQ(w.CharacterHeadPoint(&c).y, 2.0f + 150.0f + 5.0f) << "height x scale + 5";
  EXPECT_FLOAT_EQ(w.CharacterHeadPoint(&c).x, 1.0f);
  EXPECT_FLOAT_EQ(w.MotionTime(&c), 0.75f);
  EXPECT_FLOAT_EQ(w.MotionLength(&c), 2.0f);
  EXPECT_EQ(w.PlayingMotion(&c), -1) << "no current action";
  w.RequestAction(&c, kBarrageMotionFiring);
  EXPECT_EQ(c.m_requestedActionId, kBarrageMotionFiring);
  EXPECT_NE(c.m_stateB & kCharaStateBRequest, 0u);
  EXPECT_FLOAT_EQ(w.CharacterForward(nullptr).z, 1.0f);

  // Outside a battle: no camera, effects, shots, sheets or HUD.
  f32 p[3] = {};
  EXPECT_FALSE(cameras.ProjectForPlayer0({0.0f, 0.0f, 0.0f}, p));
  EXPECT_EQ(effects.PlayEffect(426, {640.0f, 360.0f, 100.0f}), 0u);
  EXPECT_FALSE(effects.IsEffectAlive(1));
  effects.StopEffect(1);
  EXPECT_FALSE(w.FireShot(&c, kBarrageShotNormal));
  EXPECT_EQ(hud.StorySprite(17223, 0), nullptr);
  cameras.StartCameraShake(0, 3, 1.2f, 8.0f, nullptr, 0, 64);
  cameras.StartActionCamera(&c);
  const f32 rect[4] = {480.0f, 546.0f, 1440.0f, 612.0f};
  hud.ShowAnnouncement("text", rect);
  hud.CloseAnnouncement();
  EXPECT_EQ(hud.AnnouncementPanel(), nullptr);
  // The motion speed goes on the character; a speed that is no pace is 1.0.
  struct S_CASE {
    f32 speed, kept;
  };
  const S_CASE cases[] = {{2.1f, 2.1f}, {0.0f, 0.0f}, {-1.0f, 1.0f}, {std::nanf(""), 1.0f}, {INFINITY, 1.0f}};
  for (const S_CASE& k : cases) {
    c.m_motionSpeed = 0.5f;
    w.SetMotionSpeed(&c, k.speed);
    EXPECT_FLOAT_EQ(c.m_motionSpeed, k.kept) << k.speed;
  }
  w.SetMotionSpeed(nullptr, 2.0f);
}

TEST_F(StoryGamesAdapter, UnknownGamesAndAFullHeapGiveNone) {
  EXPECT_EQ(games->Create(4), nullptr);
  CFailingAllocator failing(&heap);
  failing.budget = 0;
  g_UiServices.mainHeap = &failing;
  EXPECT_EQ(games->Create(1), nullptr);
  EXPECT_EQ(games->Create(2), nullptr);
  EXPECT_EQ(games->Create(3), nullptr);
  g_UiServices.mainHeap = &heap;
}

// The shell game sets itself up on its first step (the words' item as the
// best under a random cover) and reports the pick.
TEST_F(StoryGamesAdapter, ShellGameRunsToThePickThroughTheWords) {
  ASSERT_TRUE(CCaptionBar::Create(&heap));
  g_BattleGlobals.flags = 0;
  IEventStoryMiniGame* game = games->Create(2);
  ASSERT_NE(game, nullptr);
  CCharacter actor;
  actor.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  actor.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  SStoryMiniGameWords& w = game->Words();
  w.prizeItem = 12;
  w.actor = &actor;
  i32 frames = 0;
  for (; !w.done && frames < 3000; ++frames) Frame(game, frames % 2 == 0);
  ASSERT_EQ(w.done, 1u);
  EXPECT_LT(frames, 1500);
  EXPECT_LT(w.choice, 3u);
  EXPECT_LT(w.state, 3u);
  EXPECT_EQ(w.result, w.choice == w.state ? 1u : 0u);
  EXPECT_EQ(g_BattleGlobals.flags & eBF_MINI_GAME_OVERLAY, 0u);
  game->Release();
  CCaptionBar::Destroy(&heap);
}

// The field's run sets the game up through the words: the swapped cover is
// the prize cover; the game's camera is offered while it drives the view.
TEST_F(StoryGamesAdapter, ShellGameTakesTheFieldsSetUpAndOffersItsCamera) {
  ASSERT_TRUE(CCaptionBar::Create(&heap));
  g_BattleGlobals.flags = 0;
  IEventStoryMiniGame* game = games->Create(2);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Camera(), nullptr) << "not before it runs";
  CCharacter actor;
  actor.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  actor.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  SStoryMiniGameWords& w = game->Words();
  w.actor = &actor;
  w.started = 1;
  w.prizes[0] = 5;
  w.prizes[1] = 12;
  w.prizes[2] = -1;
  w.swapIndex = 1;
  w.level = 2;
  w.spot[2] = -400.0f;
  w.focus[1] = 165.0f;
  bool cameraOffered = false;
  for (i32 frames = 0; !w.done && frames < 3000; ++frames) {
    Frame(game, frames % 2 == 0);
    cameraOffered |= game->Camera() != nullptr;
  }
  ASSERT_EQ(w.done, 1u);
  EXPECT_EQ(w.state, 1u) << "the swapped cover holds the prize";
  EXPECT_TRUE(cameraOffered);
  EXPECT_EQ(game->Camera(), nullptr) << "finished: the field's view again";
  game->Release();
  CCaptionBar::Destroy(&heap);
}

// The field's queue hands the fish in the words and reads the result once
// done; the game is cast again for the next fish.
TEST_F(StoryGamesAdapter, FishingCastsRunsAndReportsThroughTheWords) {
  IEventStoryMiniGame* game = games->Create(1);
  ASSERT_NE(game, nullptr);
  CCharacter actor;
  for (u32 cast = 0; cast < 2; ++cast) {
    SCOPED_TRACE(cast);
    SStoryMiniGameWords& w = game->Words();
    w.prizeItem = 200;
    w.prizeCount = 1;
    w.actor = cast == 0 ? &actor : nullptr;
    w.done = 0;
    actor.m_requestedActionId = 0;
    Frame(game);
    // The acting character casts; without one the field's player (none here).
    EXPECT_EQ(actor.m_requestedActionId, cast == 0 ? kFishingActionCast : 0);
    i32 frames = 0;
    // Decide held down: the wait's first update pulls early.
    for (; !w.done && frames < 3000; ++frames) Frame(game, true);
    ASSERT_EQ(w.done, 1u);
    EXPECT_EQ(w.result, kFishingEarly);
    EXPECT_EQ(w.prizeItem, 200) << "the owner hands the prize out";
    // Done: no more steps until the owner clears it.
    Frame(game);
    EXPECT_EQ(w.done, 1u);
  }
  game->Release();
}

// The barrage game sets itself up on its first step and reports the rank.
TEST_F(StoryGamesAdapter, BarrageRunsToItsRankThroughTheWords) {
  ASSERT_TRUE(CCaptionBar::Create(&heap));
  g_BattleGlobals.flags = 0;
  // The character's motion, scripted.
  static f32 s_time = 0.0f;
  static i32 s_motion = -1;
  // The adapter's character role but for those two.
  struct CScriptedMotion final : IMiniGameCharacters {
    IMiniGameCharacters& real = *adapters::StoryWorldCharacters();
    SMiniGameVec3 CharacterPosition(const CCharacter* c) override { return real.CharacterPosition(c); }
    SMiniGameVec3 CharacterSecondPosition(const CCharacter* c) override { return real.CharacterSecondPosition(c); }
    SMiniGameVec3 CharacterForward(const CCharacter* c) override { return real.CharacterForward(c); }
    SMiniGameVec3 CharacterHeadPoint(const CCharacter* c) override { return real.CharacterHeadPoint(c); }
    void RequestAction(CCharacter* c, i32 action) override { real.RequestAction(c, action); }
    void SetMotionSpeed(CCharacter* c, f32 speed) override { real.SetMotionSpeed(c, speed); }
    f32 MotionTime(const CCharacter*) override { return s_time; }
    f32 MotionLength(const CCharacter* c) override { return real.MotionLength(c); }
    i32 PlayingMotion(const CCharacter*) override { return s_motion; }
    bool FireShot(CCharacter* c, u32 shot) override { return real.FireShot(c, shot); }
    CCharacter* FirstIdleCharacter() override { return real.FirstIdleCharacter(); }
  } scripted;
  g_MiniGameServices.characters = &scripted;
  IEventStoryMiniGame* game = games->Create(3);
  ASSERT_NE(game, nullptr);
  SStoryMiniGameWords& w = game->Words();
  w.prizeItem = -1;  // no item: bonus level 0
  CCharacter actor;
  w.actor = &actor;
  Frame(game);
  EXPECT_EQ(g_pCaptionBar->messageId, adapters::kBarrageStartCaption);
  for (i32 n = 0; n < 30; ++n) {
    Frame(game, true);
    // Each press quickens the actor's motion by 0.1.
    if (n == 9) {
      EXPECT_FLOAT_EQ(actor.m_motionSpeed, 2.0f);
    }
  }
  s_motion = kBarrageMotionFinish;
  for (s_time = 0.0f; s_time < 2.5f; s_time += 0.1f) Frame(game);
  EXPECT_FLOAT_EQ(actor.m_motionSpeed, 1.0f) << "the thirtieth press ended the run";
  s_motion = kBarrageMotionAfterFinish;
  s_time = 0.0f;
  i32 frames = 0;
  for (; !w.done && frames < 600; ++frames) Frame(game, frames > 120);
  ASSERT_EQ(w.done, 1u);
  EXPECT_EQ(w.result, 0u) << "thirty presses in half a second: rank 0";
  EXPECT_FLOAT_EQ(actor.m_motionSpeed, 1.0f);
  EXPECT_EQ(g_BattleGlobals.flags & (u64{1} << 56), 0u);
  game->Release();
  CCaptionBar::Destroy(&heap);
}

// Destroyed mid-run, the game takes its battle HUD bit with it.
TEST_F(StoryGamesAdapter, ABarrageGameEndedEarlyClearsItsBattleBit) {
  g_BattleGlobals.flags = 0;
  IEventStoryMiniGame* game = games->Create(3);
  ASSERT_NE(game, nullptr);
  Frame(game, true);
  ASSERT_EQ(g_BattleGlobals.flags & (u64{1} << 56), u64{1} << 56);
  game->Release();
  EXPECT_EQ(g_BattleGlobals.flags & (u64{1} << 56), 0u);
}

}  // namespace
}  // namespace talv::testing
