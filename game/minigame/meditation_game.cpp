/*
 * Runs the timing game as three steps over one MeditationContext: the set-up picks the target, the
 * timing step adds up the elapsed seconds, and the result shows both. The elapsed time must be
 * zero when timing begins, which the result step's Leave sees to, while the target carries over to
 * the next try.
 */
#include "game/minigame/meditation_game.h"

#include <algorithm>

#include "game/minigame/janken_game.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/parts/digit_strip.h"

namespace {

constexpr f32 kMeditationMinTarget = 10.0f, kMeditationMaxTarget = 30.0f, kMeditationTargetStep = 5.0f;
// The running time shows until then.
constexpr f32 kMeditationVisibleSeconds = 2.0f;
// Times: the digit strip on layer 11, colour 46, with hundredths, 20 x 20
// cells.
constexpr u32 kMeditationTimeLayer = 11, kMeditationTimeColour = 46;
constexpr f32 kMeditationTimeCell = 20.0f;

void DrawMeditationTime(f32 seconds, f32 x, f32 y) {
  const f32 position[2] = {x, y};
  DrawCommonTime(position, seconds, kMeditationTimeLayer, kMeditationTimeColour, 1, kMeditationTimeCell,
                 kMeditationTimeCell, 255);
}

}  // namespace

bool CMeditationGame::Init() {
  if (!MakeSteps<CMeditationSetupStep, CMeditationTimingStep, CMeditationResultStep>()) return false;
  SetStartPhase(0);
  return true;
}

i32 CMeditationSetupStep::Update(f32) {
  MeditationContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  // Decide returns first, so a left or right press in the same frame leaves the target alone.
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) {
    c.finished = 1;
  } else if (MiniGamePressed(pad, kMiniGameLeft)) {
    // At 10 a further step down gives 5 and is lifted back to 10. The target stays a whole number,
    // so the cast in Draw2D loses nothing.
    c.target = std::max(kMeditationMinTarget, c.target - kMeditationTargetStep);
  } else if (MiniGamePressed(pad, kMiniGameRight)) {
    c.target = std::min(kMeditationMaxTarget, c.target + kMeditationTargetStep);
  }
  return kMiniGameStay;
}

void CMeditationSetupStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "目標時間 : %d秒", static_cast<i32>(Ctx().target));
  MiniGamePrint("\uE018目標時間変更", 150.0f, 142.0f);
  MiniGamePrint("\uE000瞑想開始！", 150.0f, 162.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 182.0f);
}

i32 CMeditationTimingStep::Update(f32 dt) {
  MeditationContext& c = Ctx();
  // Time is added before the button is tested, so the stopping frame counts too: 30 frames of 2/60
  // s and a stopping one give 31/30 s. A negative time would stay frozen.
  if (c.elapsed >= 0.0f) c.elapsed += dt * kMiniGameSecondsPerFrame;
  // Stopping is bit 0x8 whatever button decides.
  return MiniGamePressed(MiniGamePad(), kMiniGameButton8) ? 2 : kMiniGameStay;
}

void CMeditationTimingStep::Draw2D() {
  const MeditationContext& c = Ctx();
  MiniGameTextStyle();
  // Only the display changes at 2 s; the count goes on underneath.
  if (c.elapsed < kMeditationVisibleSeconds) {
    DrawMeditationTime(c.elapsed, kMiniGameMessageX, kMiniGameMessageY);
  } else {
    MiniGamePrint("？？？？？？？？", kMiniGameMessageX, kMiniGameMessageY);
  }
  MiniGamePrint("\uE000瞑想終了", 150.0f, 120.0f);
}

i32 CMeditationResultStep::Update(f32) { return StepUpdateDecideToPhase0(); }

// Without this a second try would add to the first: 12 s followed by 10 s would show as 22 s.
void CMeditationResultStep::Leave() { Ctx().elapsed = 0.0f; }

void CMeditationResultStep::Draw2D() {
  const MeditationContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("\uE000次へ！", 150.0f, 120.0f);
  MiniGamePrint("目標時間", kMiniGameMessageX, kMiniGameMessageY);
  DrawMeditationTime(c.target, kMiniGameMessageX, 322.0f);
  MiniGamePrint("瞑想時間", kMiniGameMessageX, 342.0f);
  DrawMeditationTime(c.elapsed, kMiniGameMessageX, 362.0f);
}

CMiniGameHolder* CreateMeditationGame(orgl::IMemoryAllocator* heap) { return MeditationGameHolder::Create(heap); }

// DestroyJankenGame serves here because it passes its holder straight to DestroyMiniGameHolder;
// anything specific to janken added there would run for this game as well.
const SMiniGameKind kMeditationGameKind = {"meditation", &CreateMeditationGame, &DestroyJankenGame, nullptr, nullptr};
