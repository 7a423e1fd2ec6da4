/*
 * Builds a five-step game in which presses push a power value up and a timed decay pulls it down.
 * The steps share one ArmWrestlingContext: the title sets the difficulty, the pull step resets the
 * power on entry and writes the result, and the result step shows that and clears it on leaving.
 * The pull step's Update returns the number of the next phase, or kMiniGameStay to go on.
 */
#include "game/minigame/arm_wrestling_game.h"

#include "game/minigame/mini_game_input.h"
#include "game/ui/parts/digit_strip.h"

namespace {

// Seconds, from easy to hard; with 10 taken each time, 0.5 s costs about 20 a second.
constexpr f32 kArmWrestlingIntervals[kMiniGameDifficultyCount] = {1.0f, 0.7f, 0.5f};
// The time left: digit strip on layer 11 at (880, 150), 20 x 20 cells, in
// the warning colour once less than 10 s are left.
constexpr f32 kArmWrestlingTimeX = 880.0f, kArmWrestlingTimeY = 150.0f, kArmWrestlingTimeCell = 20.0f;
constexpr u32 kArmWrestlingTimeLayer = 11, kArmWrestlingTimeColour = 46, kArmWrestlingWarnColour = 62;
constexpr f32 kArmWrestlingWarnSeconds = 10.0f;

}  // namespace

f32 ArmWrestlingInterval(i32 difficulty) { return kArmWrestlingIntervals[MiniGameDifficultyIndex(difficulty)]; }

// The order of the step types is the phase numbering, so moving one breaks the fixed 3 that the
// pull step returns for the finish.
bool CArmWrestlingGame::Init() {
  if (!MakeSteps<CArmWrestlingTitleStep, CMiniGameCountdownStep, CArmWrestlingPullStep, CMiniGameFinishStep,
                 CArmWrestlingResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

// ---- phase 0: title ------------------------------------------------------------------

i32 CArmWrestlingTitleStep::Update(f32) {
  ArmWrestlingContext& c = Ctx();
  return StepUpdateDifficultyTitle(&c.difficulty, &c.finished, false);
}

void CArmWrestlingTitleStep::Draw2D() { StepDrawDifficultyTitle(Ctx().difficulty, "\uE000腕相撲開始！"); }

// ---- phase 2: pull -----------------------------------------------------------------------

void CArmWrestlingPullStep::Enter() {
  ArmWrestlingContext& c = Ctx();
  c.power = kArmWrestlingStartPower;
  c.decay = kArmWrestlingPull;
  c.timeLimit = kArmWrestlingBoutSeconds;
}

// Enter leaves elapsed alone, so this reset is what gives the next bout its full time.
void CArmWrestlingPullStep::Leave() { elapsed = 0.0f; }

// The press and the decay are both applied before the power is tested. At 990, a press and a decay
// in the same frame end at 990 again and the bout goes on.
i32 CArmWrestlingPullStep::Update(f32 dt) {
  ArmWrestlingContext& c = Ctx();
  const f32 seconds = dt * kMiniGameSecondsPerFrame;
  // The pull is bit 0x8 whatever button decides.
  if (MiniGamePressed(MiniGamePad(), kMiniGameButton8)) c.power += kArmWrestlingPull;
  if (timer >= 0.0f) {
    timer += seconds;
    if (timer > ArmWrestlingInterval(c.difficulty)) {
      // The excess over the interval is dropped, not carried over, so decays come slightly later
      // than the table says, and at most one falls in a call.
      timer = 0.0f;
      c.power -= c.decay;
    }
  }
  bool timeUp = false;
  if (elapsed >= 0.0f) {
    elapsed += seconds;
    if (elapsed > c.timeLimit) {
      // Held at the limit so that the time left reads 0 and not a negative number.
      elapsed = c.timeLimit;
      c.result = kArmWrestlingTimeUp;
      timeUp = true;
    }
  }
  // A win or a loss in the frame the time runs out counts over the time.
  if (c.power >= kArmWrestlingMaxPower) {
    c.power = kArmWrestlingMaxPower;
    c.result = kArmWrestlingWon;
    return 3;
  }
  if (c.power <= 0) {
    c.power = 0;
    c.result = kArmWrestlingLost;
    return 3;
  }
  // The time-up result is already stored by now; a win or loss above would have overwritten it.
  return timeUp ? 3 : kMiniGameStay;
}

void CArmWrestlingPullStep::Draw2D() {
  const ArmWrestlingContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("\uE000を連打！", 150.0f, 120.0f);
  // At 170 s elapsed exactly 10 s are left and the normal colour stays; at 170.02 s the warning
  // colour takes over.
  const f32 left = c.timeLimit - elapsed;
  const f32 position[2] = {kArmWrestlingTimeX, kArmWrestlingTimeY};
  DrawCommonTime(position, left, kArmWrestlingTimeLayer,
                 left < kArmWrestlingWarnSeconds ? kArmWrestlingWarnColour : kArmWrestlingTimeColour, 1,
                 kArmWrestlingTimeCell, kArmWrestlingTimeCell, 255);
}

// ---- phase 4: result ------------------------------------------------------------------------

void CArmWrestlingResultStep::Leave() {
  // Cleared only on leaving, since Draw2D reads the result for as long as this step is shown.
  ArmWrestlingContext& c = Ctx();
  c.result = kArmWrestlingNoResult;
  c.power = kArmWrestlingStartPower;
}

i32 CArmWrestlingResultStep::Update(f32) { return StepUpdateDecideToPhase0(); }

void CArmWrestlingResultStep::Draw2D() {
  // Indexed by the result constants 0 to 2, so the order must match them.
  static constexpr const char* kVerdicts[3] = {"勝ち！", "負け・・・", "時間切れ"};
  const ArmWrestlingContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("\uE000次へ", 150.0f, 120.0f);
  // kArmWrestlingNoResult is 3, one past the end of the table, and prints no verdict.
  if (c.result >= kArmWrestlingWon && c.result <= kArmWrestlingTimeUp)
    MiniGamePrint(kVerdicts[c.result], kMiniGameMessageX, kMiniGameMessageY);
}

CMiniGameHolder* CreateArmWrestlingGame(orgl::IMemoryAllocator* heap) { return ArmWrestlingGameHolder::Create(heap); }

const SMiniGameKind kArmWrestlingGameKind = {"arm wrestling", &CreateArmWrestlingGame, &DestroyFivePhaseHolder,
                                             nullptr, nullptr};
