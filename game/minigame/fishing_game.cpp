/*
 * Runs one fishing cast from countdown to report. StartFishingCast fills the shared
 * FishingContext, and UpdateFishingGame then drives the steps: countdown and cast, wait and bite,
 * the outcome's effect, and a report that raises `finished` and returns to phase 1. The bite step
 * decides the result, which the next step reads to choose its effect and UpdateFishingGame copies
 * to the holder. Timers are in seconds, converted from a dt in frames, and the steps are reused,
 * so they reset their own timers before the next cast. Characters, cameras and effects are
 * optional services and are tested for null before use.
 */
#include "game/minigame/fishing_game.h"

#include <algorithm>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kFishingCastSeconds = 2.4f;
constexpr f32 kFishingFloatFrameSeconds = 0.13f;
constexpr i32 kFishingFloatFrames = 7;
constexpr f32 kFishingExclamationSeconds = 0.45f;
constexpr i32 kFishingFlashFrames = 15;
constexpr i32 kFishingHookFrameCycle = 10;
constexpr f32 kFishingLineReach = 530.0f, kFishingLineDrop = 60.0f;
constexpr f32 kFishingPerfectDelay = 0.5f, kFishingLostDelay = 0.05f, kFishingResultSeconds = 1.5f;
constexpr SMiniGameVec3 kFishingCatchPoint{640.0f, 360.0f, 100.0f};

// Ranks past the end of the tables use the last entry.
u32 FishingRankIndex(u32 rank) { return std::min(rank, kFishingRankCount - 1); }

void FishingRequestAction(CCharacter* character, i32 action) {
  if (IMiniGameCharacters* w = g_MiniGameServices.characters) w->RequestAction(character, action);
}

// The bite's and the hook's shake of player 0's camera.
void FishingShakeCamera() {
  if (IMiniGameCameras* cameras = g_MiniGameServices.cameras)
    cameras->StartCameraShake(0, 3, 1.2f, 8.0f, nullptr, 0, 64);
}

// Returns 0 when there is no effect service, the value FishingEffectAlive treats as no effect.
u32 FishingPlayEffectAt(i32 record, SMiniGameVec3 at) {
  return g_MiniGameServices.effects ? g_MiniGameServices.effects->PlayEffect(record, at) : 0;
}

bool FishingEffectAlive(u32 handle) {
  return handle != 0 && g_MiniGameServices.effects && g_MiniGameServices.effects->IsEffectAlive(handle);
}

// A handle is only stopped while it is alive; it is forgotten either way.
void FishingStopEffect(u32& handle) {
  if (FishingEffectAlive(handle)) g_MiniGameServices.effects->StopEffect(handle);
  handle = 0;
}

// Can be called on every update: it starts nothing while the effect runs, and plays it again once
// it has ended.
void FishingStartEffectUnlessAlive(u32& handle, i32 record, SMiniGameVec3 at) {
  if (!FishingEffectAlive(handle)) handle = FishingPlayEffectAt(record, at);
}

SMiniGameVec3 FishingCharacterPosition(const CCharacter* character) {
  return g_MiniGameServices.characters ? g_MiniGameServices.characters->CharacterPosition(character) : SMiniGameVec3{};
}

bool FishingDecidePressed() { return MiniGamePressed(MiniGamePad(), MiniGameDecideBit()); }

}  // namespace

f32 FishingWindow(u32 rank) { return kFishingWindow[FishingRankIndex(rank)]; }
f32 FishingSpeed(u32 rank) { return kFishingSpeed[FishingRankIndex(rank)]; }

SMiniGameVec3 FishingLineEnd(const CCharacter* character, bool horizontal) {
  IMiniGameCharacters* world = g_MiniGameServices.characters;
  const SMiniGameVec3 from = world ? world->CharacterSecondPosition(character) : SMiniGameVec3{};
  SMiniGameVec3 forward = world ? world->CharacterForward(character) : SMiniGameVec3{0.0f, 0.0f, 1.0f};
  // The vector is not normalised again, so a tilted character casts a shorter line: a forward of
  // (0, 0.6, 0.8) reaches 530 * 0.8 = 424 along z. The drop of 60 applies either way.
  if (horizontal) forward.y = 0.0f;
  return {from.x + kFishingLineReach * forward.x, from.y + kFishingLineReach * forward.y - kFishingLineDrop,
          from.z + kFishingLineReach * forward.z};
}

bool CFishingGame::Init() {
  // The plain CMiniGameStep fills phase 0, so the real steps get the numbers 1 to 4 that their
  // Update methods return. The game therefore starts at phase 1.
  if (!MakeSteps<CMiniGameStep, CFishingCountdownStep, CFishingBiteStep, CFishingResultStep, CFishingReportStep>()) {
    return false;
  }
  SetStartPhase(1);
  return true;
}

// ---- phase 1: countdown and cast ---------------------------------------------

i32 CFishingCountdownStep::Update(f32 dt) {
  const f32 d = dt * kMiniGameSecondsPerFrame;
  secondTimer += d;
  if (secondTimer > 1.0f) {
    secondTimer = 0.0f;
    --count;
  }
  if (castTimer >= 0.0f) {
    castTimer += d;
    if (castTimer > kFishingCastSeconds) {
      // A negative timer marks the cast effect as already started, so the block is skipped for the
      // rest of the countdown.
      castTimer = -1.0f;
      FishingStartEffectUnlessAlive(castEffect, kFishingEffectCast, FishingLineEnd(Ctx().character, true));
    }
  }
  // The count has to go below zero, so 0 also lasts its full second.
  if (count < 0) {
    FishingStopEffect(castEffect);
    // Takes the timer out of its negative state, so the next cast plays its effect again.
    castTimer = 0.0f;
    return 2;
  }
  return kMiniGameStay;
}

// ---- phase 2: the wait, the bite and the pull -----------------------------------

void CFishingBiteStep::ResetCounters() {
  // Shared by Enter and Leave. The wait, hook and hold timers are not touched here; Update zeroes
  // them when it finishes with them.
  hookFrames = 0;
  flash = 0;
  floatFrame = 0;
  floatFrameTimer = 0.0f;
  exclamationFade = 0.0f;
  leadIn = 0;
}

void CFishingBiteStep::Enter() {
  FishingContext& c = Ctx();
  // Only the window and the delay are set. The record's done and bitten flags must already be
  // clear, which the report step sees to after each cast.
  c.bite.window = FishingWindow(c.windowRank);
  c.bite.delay = kFishingDelay[RandomBelow(kFishingDelayCount)];
  ResetCounters();
}

void CFishingBiteStep::Leave() {
  // Update handles the bite only while this is 0. Left at 1, the next visit would return phase 3
  // at once.
  recordIndex = 0;
  ResetCounters();
}

void CFishingBiteStep::Hook(FishingContext& c) {
  FishingStopEffect(splashEffect);
  // The last part of the window counts as perfect. With a window of 1.0 s and a fraction of 0.2, a
  // press at 0.8 s or later is perfect and an earlier one is an ordinary catch. Update checks for
  // a miss first, so the window is above zero when this divides by it.
  const bool perfect = hookTimer / c.bite.window >= 1.0f - c.perfectFraction;
  c.result = perfect ? kFishingPerfect : kFishingHooked;
  flash = kFishingFlashFrames;
  c.bite.done = 1;
  FishingShakeCamera();
  const bool big = FishingBigFish(c.windowRank);
  FishingRequestAction(c.character, perfect ? (big ? kFishingActionPerfectBig : kFishingActionPerfect)
                                     : (big ? kFishingActionCatchBig : kFishingActionCatch));
}

void CFishingBiteStep::Miss(FishingContext& c) {
  // Sets the timer to the full window, since Update calls this before adding the time step that
  // reaches it.
  hookTimer = c.bite.window;
  c.bite.done = 1;
  FishingRequestAction(c.character, FishingBigFish(c.windowRank) ? kFishingActionMissBig : kFishingActionMiss);
}

i32 CFishingBiteStep::Update(f32 dt) {
  FishingContext& c = Ctx();
  FishingBiteRecord& b = c.bite;
  const f32 d = dt * kMiniGameSecondsPerFrame;
  if (recordIndex == 0) {
    // Tested before `bitten`, because an early pull sets `done` without any bite and must still go
    // through the hold.
    if (b.done) {
      holdTimer += d;
      if (flash > 0) --flash;
      if (holdTimer > b.hold) {
        holdTimer = 0.0f;
        hookTimer = 0.0f;
        b.done = 0;
        // Closes the record. The check at the end of this same update sees the 1, stops the
        // effects and moves on to phase 3.
        recordIndex = 1;
      }
    } else if (!b.bitten) {
      // The speed scales the clock, not the delay: at a speed of 2, a delay of 3 s is over after
      // 1.5 s.
      waitClock += d * FishingSpeed(c.speedRank);
      floatFrameTimer += d;
      if (floatFrameTimer >= kFishingFloatFrameSeconds) {
        floatFrameTimer = 0.0f;
        floatFrame = (floatFrame + 1) % kFishingFloatFrames;
      }
      // The press is checked before the clock: a pull before the bite, even
      // during the lead-in, loses the fish.
      if (FishingDecidePressed()) {
        waitClock = 0.0f;
        b.done = 1;
        FishingRequestAction(c.character, kFishingActionMiss);
        c.result = kFishingEarly;
      } else if (waitClock > b.delay) {
        // Once the delay has passed, the bite is held back for kFishingLeadInUpdates more updates.
        // They are counted in updates, not seconds, so the speed rank does not change them.
        if (leadIn < kFishingLeadInUpdates) {
          ++leadIn;
        } else {
          waitClock = 0.0f;
          b.bitten = 1;
          FishingShakeCamera();
          UiPlaySe(kFishingSeBite);
          FishingRequestAction(c.character, FishingBigFish(c.windowRank) ? kFishingActionBiteBig : kFishingActionBite);
        }
      }
    } else if (hookTimer >= 0.0f) {
      if (++hookFrames >= kFishingHookFrameCycle) hookFrames = 0;
      // Grows from 0 and stays at 0.45 s, giving a fade that ends fully in.
      exclamationFade = std::min(exclamationFade + d, kFishingExclamationSeconds);
      // The window is checked first: a press on the update that reaches it
      // is too late.
      if (hookTimer + d >= b.window) {
        Miss(c);
      } else if (FishingDecidePressed()) {
        Hook(c);
      } else {
        hookTimer += d;
      }
    }
  }
  // The splash and the line show while the fish pulls and is not yet
  // caught or lost.
  if (recordIndex == 0 && b.bitten && !b.done && hookTimer >= 0.0f && hookTimer <= b.window) {
    FishingStartEffectUnlessAlive(splashEffect, kFishingEffectSplash, FishingCharacterPosition(c.character));
    FishingStartEffectUnlessAlive(lineEffect, kFishingEffectLine, FishingLineEnd(c.character, false));
  }
  if (recordIndex >= 1) {
    // Hook stops only the splash, and a miss stops neither, so both handles are dealt with here
    // before the phase ends.
    FishingStopEffect(splashEffect);
    FishingStopEffect(lineEffect);
    return 3;
  }
  return kMiniGameStay;
}

// ---- phase 3: the outcome's effect ------------------------------------------------

i32 CFishingResultStep::Update(f32 dt) {
  FishingContext& c = Ctx();
  if (t >= 0.0f) t += dt * kMiniGameSecondsPerFrame;
  if (!effectStarted) {
    // A perfect catch waits until 0.5 s have passed, while an ordinary one shows its effect on the
    // first update. A loss waits just over 0.05 s. The flag keeps each to a single start.
    if ((c.result == kFishingPerfect && t > kFishingPerfectDelay) || c.result == kFishingHooked) {
      resultEffect = FishingPlayEffectAt(kFishingEffectCatch, kFishingCatchPoint);
      effectStarted = 1;
    } else if (c.result < kFishingHooked && t > kFishingLostDelay) {
      resultEffect = FishingPlayEffectAt(kFishingEffectLost, FishingLineEnd(c.character, false));
      effectStarted = 1;
    }
  }
  if (t > kFishingResultSeconds) {
    // Timer and flag are reset here, so the next cast's outcome starts fresh.
    t = 0.0f;
    effectStarted = 0;
    FishingStopEffect(resultEffect);
    return 4;
  }
  return kMiniGameStay;
}

// ---- phase 4: the report to the owner ---------------------------------------------

i32 CFishingReportStep::Update(f32) {
  FishingContext& c = Ctx();
  // The result, fish item and quantity are left in place, so the owner can still read them until
  // it calls ClearFishingResult.
  c.finished = 1;
  c.character = nullptr;
  c.windowRank = 5;
  c.speedRank = 3;
  // Enter of the bite step does not touch `done` or `bitten`. Without this reset, a `bitten` left
  // from this cast would make the next one skip its wait.
  c.bite = FishingBiteRecord{};
  return 1;
}

// ---- holder -------------------------------------------------------------------------

FishingGameHolder* FishingGameHolder::Create(orgl::IMemoryAllocator* heap) {
  if (!heap) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = heap->AllocAligned(sizeof(FishingGameHolder), std::max<u64>(alignof(FishingGameHolder), 16), &info);
  if (!memory) return nullptr;
  auto* holder = new (memory) FishingGameHolder(heap);
  // Init runs first, and SetContext is called only if the steps were made. The object was built in
  // heap memory by placement new, so a failure has to run the destructor by hand before giving the
  // memory back.
  if (!holder->game.Init() || !holder->game.SetContext(&holder->context)) {
    holder->~FishingGameHolder();
    heap->Free(memory);
    return nullptr;
  }
  return holder;
}

FishingGameHolder* CreateFishingGame(orgl::IMemoryAllocator* heap) { return FishingGameHolder::Create(heap); }

void UpdateFishingGame(FishingGameHolder* holder, f32 dt) {
  if (!holder) return;
  holder->Update(dt);
  // Copied after the steps have run, so the owner sees an outcome in the same call that decided
  // it.
  holder->result = holder->context.result;
}

void StartFishingCast(FishingGameHolder* holder, CCharacter* character, i32 fishItem, u32 quantity, u32 rank) {
  if (!holder) return;
  FishingContext& c = holder->context;
  c.character = character;
  c.fishItem = fishItem;
  c.quantity = quantity;
  c.windowRank = rank;
  // One rank sets both the window and the wait speed.
  c.speedRank = rank;
  // The perfect share shrinks by 0.02 per rank: 0.2 at rank 0, 0.1 at rank 5 and about nothing
  // from rank 10. The lower limit stops it from going negative.
  c.perfectFraction = std::max(0.0f, 0.2f - static_cast<f32>(rank) * 0.02f);
  c.hudX = 735.0f;
  c.hudY = 810.0f;
  FishingRequestAction(character, kFishingActionCast);
}

void ClearFishingResult(FishingGameHolder* holder) {
  if (!holder) return;
  // The holder and the context are cleared together. If only the holder's result were cleared, the
  // next UpdateFishingGame would copy the old one back from the context.
  holder->finished = holder->result = 0;
  holder->context.finished = holder->context.result = 0;
  holder->context.fishItem = -1;
  holder->context.quantity = 0;
}
