#pragma once
// The shooting gallery (the selection's "射的", launcher state 64): ten
// rectangular targets come up in a fixed order, each once the targets it
// waits for are down or have escaped; the player moves a crosshair with the
// left stick and shoots with pad bit 0x8. A target escapes after ten
// seconds up. The score is the sum of the targets hit; the result shows it
// with the time play took.
//
// Phases: 0 start (crosshair speed, start, quit), 1 countdown, 2 play,
// 3 finish, 4 result (decide: back to the start; leaving it resets all but
// the speed).
#include "game/minigame/mini_game_base.h"

constexpr u32 kShootingTargets = 10;
constexpr u32 kShootingPrerequisites = 5;
constexpr i32 kShootingNoTarget = -1;
// The crosshair's centre and its bounds on the 1920 x 1080 screen.
constexpr f32 kShootingAimX = 960.0f, kShootingAimY = 540.0f;
constexpr f32 kShootingAimLeft = 480.0f, kShootingAimRight = 1440.0f, kShootingAimTop = 270.0f,
              kShootingAimBottom = 810.0f;

struct ShootingTarget {
  f32 width = 0.0f, height = 0.0f;
  f32 x = 0.0f, y = 0.0f;  // centre
  i32 index = 0;
  u32 down = 0;  // hit or escaped
  u32 up = 0;    // standing, and shootable unless down
  i32 prerequisites[kShootingPrerequisites] = {kShootingNoTarget, kShootingNoTarget, kShootingNoTarget,
                                               kShootingNoTarget, kShootingNoTarget};
  f32 lifetime = 0.0f;  // seconds left up
  u32 timed = 0;
  i32 points = 0;
  f32 pointsTimer = 1.0f;  // seconds "+ %d 点" stays after a hit
};

struct ShootingContext {
  u32 finished = 0;  // the start's cancel
  f32 aimX = kShootingAimX, aimY = kShootingAimY;
  f32 aimSpeed = 1.0f;  // 0.1-2.0, kept for the holder's life
  f32 elapsed = 0.0f;   // seconds of play
  ShootingTarget targets[kShootingTargets];
  i32 targetCount = 0;  // 10 once play starts
  i32 targetsDown = 0;
  i32 targetsEscaped = 0;
  i32 score = 0;
};

class CShootingStartStep final : public TMiniGameStep<ShootingContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CShootingPlayStep final : public TMiniGameStep<ShootingContext> {
 public:
  // The targets from the table; those waiting for none come up.
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CShootingResultStep final : public TMiniGameStep<ShootingContext> {
 public:
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CShootingGame final : public CMiniGameBase {
 public:
  explicit CShootingGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using ShootingGameHolder = MiniGameHolder<CShootingGame, ShootingContext>;

// Whether the crosshair stands inside the target (edges included).
bool ShootingTargetContains(const ShootingTarget& target, f32 x, f32 y);
// Target k is down: every target neither up nor down stops waiting for it,
// and those that wait for nothing more come up (sound 162 each).
void ReleaseShootingDependants(ShootingContext& context, i32 k);
// Play over: the counts, the crosshair and every target back to their
// creation values; the speed stays.
void ResetShootingGame(ShootingContext& context);

// The holder on `heap` at the start; null, with nothing left allocated,
// when the heap refuses. DestroyFivePhaseHolder destroys it.
[[nodiscard]] CMiniGameHolder* CreateShootingGame(orgl::IMemoryAllocator* heap);

extern const SMiniGameKind kShootingGameKind;
