#pragma once
// The barrage game, a story game of the field: the player presses decide as
// fast as possible; every press fires a shot and speeds up the character's
// firing motion; after the thirtieth the character plays its finishing
// motion, the action camera and an effect follow with a last shot, and the
// time from the first press to the thirtieth is graded into ranks 0 (best)
// to 4. The field event manager owns the holder and keeps a grade made from
// the rank; the game writes no campaign data.
//
// Phases: 0 title and 1 countdown (never entered), 2 run (current at
// creation, without its Enter), 3 result, 4 end (finished, back to 2).
#include "game/minigame/mini_game_base.h"
#include "game/minigame/minigame_services.h"

constexpr u32 kBarragePresses = 30;
constexpr i32 kBarrageRankNone = 5;
constexpr u32 kBarrageRankCount = 5;
// Rank r's limit is kBarrageRankLimit[r] - 0.2 x bonus level; past the last, 4.
constexpr f32 kBarrageRankLimit[kBarrageRankCount - 1] = {4.0f, 6.0f, 8.0f, 10.0f};
constexpr f32 kBarrageBonusStep = 0.2f;

// Character motions.
constexpr i32 kBarrageMotionReady = 1660, kBarrageMotionFiring = 1661, kBarrageMotionFinish = 1663,
              kBarrageMotionAfterFinish = 1665;
// Finishing motion times of the camera and the effect with the last shot.
constexpr f32 kBarrageCameraAt = 1.4166667f, kBarrageEffectAt = 2.1666667f;
constexpr i32 kBarrageEffect = 1261;

// Sounds.
constexpr u32 kBarrageSeFirstPress = 63, kBarrageSePress = 44, kBarrageSeFinish = 37, kBarrageSeResult = 18,
              kBarrageSeAnnounce = 11;
constexpr u32 kBarrageSeRank[kBarrageRankCount] = {21, 22, 32, 25, 23};

// Shots of the battle shot table.
constexpr u32 kBarrageShotNormal = 0, kBarrageShotFinishing = 1;

// Caption bar messages of the result.
constexpr u32 kBarrageCaptionDismiss = 186;

struct BarrageContext {
  u32 finished = 0;
  i32 rank = kBarrageRankNone;
  f32 gateValue = 0.0f;  // owner-set (11.0)
  CCharacter* character = nullptr;
  f32 time = 0.0f;  // seconds from the first press to the thirtieth
  f32 hudX = 0.0f, hudY = 0.0f;
  i32 bonusLevel = 0;
};

// 0-4 for `seconds` with `bonusLevel` taking 0.2 s off every limit.
[[nodiscard]] i32 BarrageRank(f32 seconds, i32 bonusLevel);
// A shot of the character (null world or character: none); true when a
// projectile came.
bool FireBarrageShot(CCharacter* character, u32 shot);
// The button pictures' enlargement (0-1, x 20 %) for the pulse counters.
[[nodiscard]] f32 BarragePulse(i32 frames, i32 half);

class CBarrageTitleStep final : public TMiniGameStep<BarrageContext> {
 public:
  i32 Update(f32) override { return StepUpdateDecideOrQuit(&Ctx().finished); }
};

class CBarrageRunStep final : public TMiniGameStep<BarrageContext> {
 public:
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;

  f32 speed = 1.0f;
  f32 elapsed = 0.0f;
  f32 motionTotal = 0.0f;
  f32 lastMotionTime = 0.0f;
  f32 motionLength = 0.0f;
  u32 done = 0;
  u32 effectFired = 0;
  u32 cameraStarted = 0;
  f32 blinkTimer = 0.0f;
  i32 blinkFrame = 0;
  i32 pulseFrames = 0;
  i32 pulseHalf = 0;
  i32 presses = 0;
  u32 started = 0;
  u32 loopedWithoutPress = 0;
};

class CBarrageResultStep final : public TMiniGameStep<BarrageContext> {
 public:
  static constexpr u32 kTextBytes = 384;

  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;

  u32 soundPlayed = 0;
  u32 textPosted = 0;
  char text[kTextBytes] = {};
};

class CBarrageEndStep final : public TMiniGameStep<BarrageContext> {
 public:
  i32 Update(f32) override {
    Ctx().finished = 1;
    return 2;
  }
};

class CBarrageGame final : public CMiniGameBase {
 public:
  explicit CBarrageGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using BarrageGameHolder = MiniGameHolder<CBarrageGame, BarrageContext>;

// The holder on `heap` in the run phase; null, with nothing left allocated,
// when the heap refuses (the owner then skips the event).
// DestroyFivePhaseHolder destroys it.
[[nodiscard]] BarrageGameHolder* CreateBarrageGame(orgl::IMemoryAllocator* heap);
