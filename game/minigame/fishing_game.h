#pragma once
// Fishing, a story game of the field: the player character casts, a fish
// bites after a random wait (camera shake, sound 76, the bite action) and
// the player must pull with decide inside the rank's window; the last
// `perfectFraction` of the window is a perfect catch. The field event
// manager starts a cast, updates the holder until `finished` and hands out
// the fish by `result`.
//
// Phases: 1 countdown and cast, 2 bite, 3 result, 4 report (back to 1 with
// finished set). Phase 0 is not used.
#include "game/minigame/mini_game_base.h"
#include "game/minigame/minigame_services.h"

// Results.
constexpr u32 kFishingMissed = 0, kFishingEarly = 1, kFishingHooked = 2, kFishingPerfect = 3;
// Ranks with their own window and clock speed; higher ranks take the last.
constexpr u32 kFishingRankCount = 6;
constexpr f32 kFishingWindow[kFishingRankCount] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
constexpr f32 kFishingSpeed[kFishingRankCount] = {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f};
constexpr u32 kFishingDelayCount = 10;
constexpr f32 kFishingDelay[kFishingDelayCount] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};
constexpr u32 kFishingLeadInUpdates = 7;

// Player-character actions.
constexpr i32 kFishingActionCast = 1641, kFishingActionBite = 1642, kFishingActionBiteBig = 1645,
              kFishingActionMiss = 1648, kFishingActionMissBig = 1651, kFishingActionPerfect = 1644,
              kFishingActionPerfectBig = 1647, kFishingActionCatch = 1649, kFishingActionCatchBig = 1650;
// Effects and sound.
constexpr i32 kFishingEffectCast = 430, kFishingEffectLine = 431, kFishingEffectSplash = 433,
              kFishingEffectCatch = 426, kFishingEffectLost = 432;
constexpr u32 kFishingSeBite = 76;

struct FishingBiteRecord {
  f32 window = 0.0f;  // seconds the pull is allowed after the bite
  f32 delay = 0.0f;   // wait before the bite on the speed-scaled clock
  f32 hold = 1.0f;    // seconds the outcome is held before the result phase
  u32 bitten = 0;
  u32 done = 0;
};

struct FishingContext {
  u32 finished = 0;
  FishingBiteRecord bite;
  u32 result = kFishingMissed;
  CCharacter* character = nullptr;
  u32 windowRank = 5;
  u32 speedRank = 3;
  i32 fishItem = -1;
  u32 quantity = 0;
  f32 perfectFraction = 0.2f;
  f32 hudX = 0.0f, hudY = 0.0f;
};

// The rank's window and bite-clock speed.
[[nodiscard]] f32 FishingWindow(u32 rank);
[[nodiscard]] f32 FishingSpeed(u32 rank);
// Fish of rank 4 and up take the big actions.
[[nodiscard]] inline bool FishingBigFish(u32 rank) { return rank + 1 >= 5; }
// Where the line ends: second position + 530 x forward, lowered by 60 (the
// cast uses only the horizontal part of forward).
[[nodiscard]] SMiniGameVec3 FishingLineEnd(const CCharacter* character, bool horizontal);

class CFishingCountdownStep final : public TMiniGameStep<FishingContext> {
 public:
  CFishingCountdownStep() { count = 3; }
  void Enter() override { count = 3; }
  i32 Update(f32 dt) override;

  f32 secondTimer = 0.0f;
  f32 castTimer = 0.0f;
  u32 castEffect = 0;
};

class CFishingBiteStep final : public TMiniGameStep<FishingContext> {
 public:
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  // The gauge HUD and the sign over the head (fishing_gauge.cpp).
  void Draw2D() override;
  void Draw() override;

  f32 hookTimer = 0.0f;
  f32 waitClock = 0.0f;
  f32 holdTimer = 0.0f;
  i32 recordIndex = 0;
  u32 splashEffect = 0;
  u32 lineEffect = 0;
  i32 hookFrames = 0;
  i32 flash = 0;
  i32 floatFrame = 0;  // 0-6
  f32 floatFrameTimer = 0.0f;
  f32 exclamationFade = 0.0f;  // 0-0.45
  u32 leadIn = 0;              // 0-7

 private:
  void ResetCounters();
  void Hook(FishingContext& c);
  void Miss(FishingContext& c);
};

class CFishingResultStep final : public TMiniGameStep<FishingContext> {
 public:
  void Enter() override { effectStarted = 0; }
  i32 Update(f32 dt) override;

  f32 t = 0.0f;
  u32 resultEffect = 0;
  u32 effectStarted = 0;
};

class CFishingReportStep final : public TMiniGameStep<FishingContext> {
 public:
  i32 Update(f32 dt) override;
};

class CFishingGame final : public CMiniGameBase {
 public:
  explicit CFishingGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

// The plain holder with the context's result copied beside finished.
class FishingGameHolder final : public CMiniGameHolder {
 public:
  // Tag 45; null, with nothing left allocated, when the heap refuses.
  [[nodiscard]] static FishingGameHolder* Create(orgl::IMemoryAllocator* heap);

  u32 result = 0;
  CFishingGame game;
  FishingContext context{};

 private:
  explicit FishingGameHolder(orgl::IMemoryAllocator* heap) : game(heap) { Attach(&game, &context.finished); }
};

// Null when the holder cannot be had; the owner then skips the event.
[[nodiscard]] FishingGameHolder* CreateFishingGame(orgl::IMemoryAllocator* heap);
// The game's update, then finished and result copied into the holder.
void UpdateFishingGame(FishingGameHolder* holder, f32 dt);
// What the starter sets for a cast once the player accepts a spot: the
// character, the fish and its rank (perfect fraction 0.2 - rank x 0.02,
// HUD origin (735, 810)), and the cast action.
void StartFishingCast(FishingGameHolder* holder, CCharacter* character, i32 fishItem, u32 quantity, u32 rank);
// What the owner does after reading the result: finished and result cleared
// (holder and context), no fish.
void ClearFishingResult(FishingGameHolder* holder);
