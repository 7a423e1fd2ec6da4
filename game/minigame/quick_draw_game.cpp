/*
 * Runs five reaction duels inside a game of five phases. The duel step's Enter draws each duel's
 * limit and delay, and its Update takes one duel at a time from the wait through the signal to the
 * verdict. Flags in the shared QuickDrawContext choose the branch, while the timers live in the
 * step. The result step shows the successes and resets the records on Leave, which the next game
 * relies on because Enter renews only limits and delays.
 */
#include "game/minigame/quick_draw_game.h"

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/ui_services.h"

// Both tables need ten entries to match the RandomBelow(10) that indexes them. The header's extern
// declarations give these constants external linkage.
const f32 kQuickDrawLimits[10] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.05f, 1.1f, 1.15f, 1.2f};
const f32 kQuickDrawDelays[10] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};

namespace {

constexpr u32 kSeQuickDrawSignal = 156;
constexpr f32 kQuickDrawVerdictY = 342.0f;

}  // namespace

bool CQuickDrawGame::Init() {
  if (!MakeSteps<CQuickDrawTitleStep, CMiniGameCountdownStep, CQuickDrawDuelStep, CMiniGameFinishStep,
                 CQuickDrawResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

void ResetQuickDrawDuels(QuickDrawContext& c) {
  c.successes = 0;
  for (QuickDrawDuel& d : c.duels) d = QuickDrawDuel{};
}

// ---- phase 0: title ---------------------------------------------------------------------

i32 CQuickDrawTitleStep::Update(f32) { return StepUpdateDecideOrQuit(&Ctx().finished); }

void CQuickDrawTitleStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE000居合い切り開始！", 150.0f, 120.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 142.0f);
}

// ---- phase 2: duels -------------------------------------------------------------------------

void CQuickDrawDuelStep::Enter() {
  for (QuickDrawDuel& d : Ctx().duels) {
    // The limit is drawn before the delay, duel by duel; swapping them would give other duels from
    // the same generator state.
    d.reactionLimit = kQuickDrawLimits[RandomBelow(10)];
    d.signalDelay = kQuickDrawDelays[RandomBelow(10)];
  }
}

// duel is 5 when the play ends; left there, the next game's first Update would return 3 at once.
void CQuickDrawDuelStep::Leave() { duel = 0; }

i32 CQuickDrawDuelStep::Update(f32 dt) {
  QuickDrawContext& c = Ctx();
  if (duel < 0 || duel >= static_cast<i32>(kQuickDrawDuels)) return 3;
  QuickDrawDuel& d = c.duels[duel];
  const f32 t = dt * kMiniGameSecondsPerFrame;
  // The draw is bit 0x8 whatever button decides.
  const bool drawn = MiniGamePressed(MiniGamePad(), kMiniGameButton8);
  // Tested before signalShown, which stays set during the verdict of a duel that got its signal.
  if (d.duelDone) {
    if (showTimer >= 0.0f) {
      showTimer += t;
      if (showTimer > d.showTime) {
        showTimer = 0.0f;
        // Still holds the last duel's reaction time or limit, which would eat into the next duel's
        // limit.
        reactionTimer = 0.0f;
        d.duelDone = 0;
        duel += 1;
      }
    }
  } else if (!d.signalShown) {
    if (waitTimer >= 0.0f) {
      waitTimer += t;
      // Too early, also in the frame the delay would end.
      if (drawn) {
        // With the timer at zero the delay test below fails, so signalShown stays 0 and the
        // verdict reads as too early.
        waitTimer = 0.0f;
        d.duelDone = 1;
      }
      if (waitTimer > d.signalDelay) {
        waitTimer = 0.0f;
        d.signalShown = 1;
        UiPlaySe(kSeQuickDrawSignal);
      }
    }
  } else if (reactionTimer >= 0.0f) {
    // The limit is tested before the press.
    reactionTimer += t;
    // With a limit of 0.5 s and the timer at 0.495, a press in the next sixtieth of a second comes
    // at about 0.512 and loses.
    if (reactionTimer > d.reactionLimit) {
      reactionTimer = d.reactionLimit;
      d.duelDone = 1;
      UiPlaySe(kSeCancel);
    } else if (drawn) {
      d.succeeded = 1;
      c.successes += 1;
      d.duelDone = 1;
      UiPlaySe(kSeDecide);
    }
  }
  return duel >= static_cast<i32>(kQuickDrawDuels) ? 3 : kMiniGameStay;
}

void CQuickDrawDuelStep::Draw2D() {
  // After the last verdict duel is 5, one past the array, until Leave resets it.
  if (duel < 0 || duel >= static_cast<i32>(kQuickDrawDuels)) return;
  const QuickDrawDuel& d = Ctx().duels[duel];
  MiniGameTextStyle();
  if (d.duelDone) {
    const char* verdict = d.succeeded ? "成功！" : d.signalShown ? "失敗・・・" : "早すぎです(失敗扱いで次へ)";
    MiniGamePrint(verdict, kMiniGameMessageX, kQuickDrawVerdictY);
  }
  // The signal stays until the duel's verdict has been shown.
  if (d.signalShown) MiniGamePrint("\uE000居合い切り", 150.0f, 120.0f);
}

// ---- phase 4: result --------------------------------------------------------------------------

void CQuickDrawResultStep::Leave() { ResetQuickDrawDuels(Ctx()); }

i32 CQuickDrawResultStep::Update(f32) { return StepUpdateDecideToPhase0(); }

void CQuickDrawResultStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrint("\uE000次へ", 150.0f, 120.0f);
  MiniGamePrintf(kMiniGameMessageX, kMiniGameMessageY, "%d 回中 %d 回成功！", static_cast<i32>(kQuickDrawDuels),
                 Ctx().successes);
}

CMiniGameHolder* CreateQuickDrawGame(orgl::IMemoryAllocator* heap) { return QuickDrawGameHolder::Create(heap); }

const SMiniGameKind kQuickDrawGameKind = {"quick draw", &CreateQuickDrawGame, &DestroyFivePhaseHolder, nullptr,
                                          nullptr};
