// The mini-games on the program's own start-up, main loop and shut-down:
// the title's further mode leads into the folder's story battle, whose
// mini-game request (sequence kind 2) pushes the selection (55) over it.
// A scripted player takes every row of the list in turn, plays the game its
// launcher (56-69) runs to a result with pad input alone, goes back to the
// game's title and quits it; the selection resumes. The spare row below
// starts concentration afresh, quit at once; then cancel pops the list and
// the battle goes on until a kind-1 request leaves it.
// Each game's result is read from its record as its result page shows it.
// Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "game/session/flow_state_manager.h"
#include "game/session/minigame_states.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/title_leg.h"
#include "game/menu/title/title_screen.h"
#include "game/minigame/arm_wrestling_game.h"
#include "game/minigame/blackjack_game.h"
#include "game/minigame/chinchirorin_game.h"
#include "game/minigame/cho_han_game.h"
#include "game/minigame/clones_game.h"
#include "game/minigame/concentration_game.h"
#include "game/minigame/copy_training_game.h"
#include "game/minigame/janken_game.h"
#include "game/minigame/meditation_game.h"
#include "game/minigame/mini_game_base.h"
#include "game/minigame/mini_game_input.h"
#include "game/minigame/oicho_kabu_game.h"
#include "game/minigame/picture_matching_game.h"
#include "game/minigame/quick_draw_game.h"
#include "game/minigame/shooting_game.h"
#include "game/minigame/slot_game.h"
#include "game/ui/draw2d/sprite_group.h"
#include "platform/window.h"
#include "game/data/flow_state_ids.h"

namespace minigame_road_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kInBattle = 17, kSelect = eSTATE_MINI_GAME_SELECT, kFirstLauncher = 56, kGames = 14;
// Battle frames before the mini-game request, and after the selection
// closed before the battle is left.
constexpr u32 kRequestAt = 30, kLeaveAfter = 30;
// A hang guard per game and for the run: the road fails on what it saw.
constexpr u32 kGameFrameGuard = 20000, kRunFrameGuard = 200000;

// One launcher's game as the road played it.
struct S_GAME_PLAY {
  bool entered = false;
  bool resulted = false;  // the result page was reached and read
  bool quit = false;      // left by the title's quit
  bool backInSelection = false;
  u32 frames = 0;
  i32 lastPhase = -1;  // the phase and buttons of its last frame
  u32 lastBits = 0;
  u32 selectCursor = 99;  // the selection's row that pushed it
  u32 pictureFiles = 0;  // the scene sprite group's ready files while it ran
};

// What the result pages showed, copied from the games' records.
struct S_MINI_RUN {
  u32 battleFrames = 0, battleFramesAfter = 0, frames = 0;
  bool requested = false, selectionClosed = false;
  S_GAME_PLAY games[kGames];
  std::vector<u32> launchOrder;
  u32 decidedRow = 99, decidedTop = 99;
  // The spare row after the fourteen: concentration again, quit at once.
  S_GAME_PLAY spare;
  u32 spareTop = 99;
  i32 sparePhase = -1, sparePairs = -1, spareCards = -1;

  ConcentrationContext concentration;
  std::string concentrationRating;
  ChoHanContext choHan;
  ChinchirorinContext chinchirorin;
  i32 chinchirorinPhaseAfterQuestion = -1;
  JankenContext janken;
  BlackjackContext blackjack;
  i32 blackjackOutcome = kBlackjackNoOutcome, blackjackBefore = 0;
  CopyTrainingContext copyTraining;
  OichoKabuContext oichoKabu;
  u32 oichoResults[kOichoKabuHands] = {};
  i32 oichoBefore = 0;
  PictureMatchingContext pictureMatching;
  u32 pictureScore = 0;
  ShootingContext shooting;
  MeditationContext meditation;
  QuickDrawContext quickDraw;
  ArmWrestlingContext armWrestling;
  SlotContext slot;
  i32 slotWindowPays = 0;
  ClonesContext clones;
};

S_MINI_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
talv::testing::S_TITLE_LEG g_title;

void CloseWindow() { talv::testing::CloseGameWindow(); }

// Pad 0 for this frame's update: fresh presses of `bits` and the stick.
void Press(u32 bits, f32 stickX = 0.0f, f32 stickY = 0.0f) {
  PadInput& pad = g_PadInput[0];
  pad.noDevice = 0;
  pad.held = pad.pressed = pad.repeat = pad.pressedButtons = bits;
  pad.stick[0] = stickX;
  pad.stick[1] = stickY;
}

u32 Decide() { return MiniGameDecideBit(); }
u32 Cancel() { return MiniGameCancelBit(); }

// Every game's title: start it, or quit once its result was read.
u32 Title(const S_GAME_PLAY& g) { return g.resulted ? Cancel() : Decide(); }

template <class Holder>
Holder& As(CMiniGameHolder& h) {
  return dynamic_cast<Holder&>(h);
}

template <class Step>
Step& StepOf(CMiniGameHolder& h, i32 phase) {
  return dynamic_cast<Step&>(*h.GetGame().GetStep(phase));
}

// The result page's record, read the first time the page runs, with what
// else the page shows.
template <class Context, class Also>
void ReadOnce(S_GAME_PLAY& g, const Context& c, Context& out, Also also) {
  if (g.resulted) return;
  g.resulted = true;
  out = c;
  also();
}
template <class Context>
void ReadOnce(S_GAME_PLAY& g, const Context& c, Context& out) {
  ReadOnce(g, c, out, [] {});
}

// ---- the games' players: the buttons for the phase about to run -----------

// Turns the first face-down card, then its pair (the player remembers).
u32 PlayConcentration(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  ConcentrationContext& c = As<ConcentrationGameHolder>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 1:
      return Decide();  // row 0, the easy board
    case 3: {
      i32 target = kConcentrationNone;
      const bool half = c.flips % 2 != 0;
      for (i32 k = 0; k < c.cardCount && target == kConcentrationNone; ++k) {
        const ConcentrationCard& card = c.cards[k];
        if (!card.faceDown || card.taken) continue;
        if (!half || card.picture == c.cards[c.chosen[1]].picture) target = k;
      }
      if (target == kConcentrationNone || c.cursor == target) return Decide();
      const i32 columns = ConcentrationLevel(c).columns;
      return c.cursor / columns != target / columns ? kMiniGameDown : kMiniGameRight;
    }
    case 5:
      ReadOnce(g, c, g_run.concentration, [&] {
        g_run.concentrationRating = ConcentrationRating(c.pairsTaken, c.cardCount);
      });
      return Decide();
    case 6:
      return Cancel();  // "play again?": no
    default:
      return 0;
  }
}

u32 PlayChoHan(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  ChoHanContext& c = As<ChoHanHolder>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 2:
      return c.choice == kChoHanNone ? kMiniGameUp : Decide();
    case 4:
      ReadOnce(g, c, g_run.choHan);
      return Decide();
    default:
      return 0;
  }
}

// Throws when it is the player's turn, through all four dealers, and says
// no to going on.
u32 PlayChinchirorin(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  ChinchirorinContext& c = As<ChinchirorinGameHolder>(h).context;
  switch (phase) {
    case 0:
      if (g.resulted && g_run.chinchirorinPhaseAfterQuestion < 0) g_run.chinchirorinPhaseAfterQuestion = 0;
      return Title(g);
    case 3:
      return Decide();
    case 9:
      ReadOnce(g, c, g_run.chinchirorin);
      return Cancel();  // "go on?": no
    default:
      return 0;
  }
}

// Rock every round until one player has won the match.
u32 PlayJanken(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  JankenContext& c = As<JankenGameHolder>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 1:
      return kMiniGameButton1;
    case 2: {
      bool over = false;
      for (u32 i = 0; i < c.participants; ++i) over |= c.wins[i] >= c.roundsToWin;
      if (!over) return 0;
      ReadOnce(g, c, g_run.janken);
      return kMiniGameButton8;
    }
    default:
      return 0;
  }
}

// The smallest bet; hits below 17, then stands.
u32 PlayBlackjack(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  BlackjackContext& c = As<MiniGameHolder<CBlackjackGame, BlackjackContext>>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 1:
      return Decide();
    case 3:
      return c.playerValue < 17 ? kMiniGameButton2 : kMiniGameButton8;
    case 5:
      ReadOnce(g, c, g_run.blackjack, [&] {
        const auto& settle = StepOf<CBlackjackSettleStep>(h, 5);
        g_run.blackjackOutcome = settle.outcome;
        g_run.blackjackBefore = settle.moneyBefore;
      });
      return Decide();
    default:
      return 0;
  }
}

// The training menu of copy training and picture matching, steered to a
// difficulty and speed before it starts the game.
u32 TrainingMenu(u32 row, i32 difficulty, i32 speed, i32 wantDifficulty, i32 wantSpeed, const S_GAME_PLAY& g) {
  if (g.resulted) return Cancel();
  if (difficulty != wantDifficulty) {
    if (row != 0) return kMiniGameUp;
    return difficulty < wantDifficulty ? kMiniGameRight : kMiniGameLeft;
  }
  if (speed != wantSpeed) {
    if (row != 1) return kMiniGameDown;
    return speed < wantSpeed ? kMiniGameRight : kMiniGameLeft;
  }
  return Decide();
}
constexpr i32 kShortRow = 0, kFastShow = 2;
constexpr f32 kShootingTopSpeed = 2.0f;

// The short row shown fast; repeats it, one button a frame.
u32 PlayCopyTraining(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  CopyTrainingContext& c = As<MiniGameHolder<CCopyTrainingGame, CopyTrainingContext>>(h).context;
  switch (phase) {
    case 0:
      return TrainingMenu(StepOf<CCopyTrainingMenuStep>(h, 0).row, c.difficulty, c.speed, kShortRow, kFastShow, g);
    case 5: {
      const u32 entered = StepOf<CCopyTrainingInputStep>(h, 5).entered;
      return entered < CopyTrainingLength(c.difficulty) ? CopyTrainingSymbolBit(c.sequence[entered]) : 0;
    }
    case 6:
      ReadOnce(g, c, g_run.copyTraining);
      return Decide();
    default:
      return 0;
  }
}

// 100 on the first hand, passes on every choice.
u32 PlayOichoKabu(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  OichoKabuContext& c = As<MiniGameHolder<COichoKabuGame, OichoKabuContext>>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 2:
      return c.bets[0] == 0 ? kMiniGameUp : Decide();
    case 4:
      return 0x4;  // pass
    case 6:
      ReadOnce(g, c, g_run.oichoKabu, [&] {
        const auto& result = StepOf<COichoKabuResultStep>(h, 6);
        std::copy(std::begin(result.results), std::end(result.results), g_run.oichoResults);
        g_run.oichoBefore = result.moneyBefore;
      });
      return Decide();
    default:
      return 0;
  }
}

// The short row shown briefly; remembers the first picture only: places it
// in slot 0 and judges.
u32 PlayPictureMatching(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  PictureMatchingContext& c = As<MiniGameHolder<CPictureMatchingGame, PictureMatchingContext>>(h).context;
  switch (phase) {
    case 0:
      return TrainingMenu(StepOf<CPictureMatchingMenuStep>(h, 0).row, c.difficulty, c.speed, kShortRow, kFastShow,
                          g);
    case 5: {
      const auto& place = StepOf<CPictureMatchingPlaceStep>(h, 5);
      if (c.input[0] == c.sequence[0]) return kMiniGameButton2;
      if (place.mode != kPictureMatchingChoosePicture) return kMiniGameButton8;
      return place.picture == c.sequence[0] ? kMiniGameButton8 : kMiniGameRight;
    }
    case 6:
      ReadOnce(g, c, g_run.pictureMatching, [&] {
        g_run.pictureScore = PictureMatchingScore(c, PictureMatchingLength(c.difficulty));
      });
      return Decide();
    default:
      return 0;
  }
}

// The crosshair at its top speed; steers it to the first standing target
// and shoots once inside (the narrowest target is wider than a frame's step).
u32 PlayShooting(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g, f32* stickX, f32* stickY) {
  ShootingContext& c = As<MiniGameHolder<CShootingGame, ShootingContext>>(h).context;
  switch (phase) {
    case 0:
      return !g.resulted && c.aimSpeed < kShootingTopSpeed ? kMiniGameRight : Title(g);
    case 2:
      for (const ShootingTarget& t : c.targets) {
        if (!t.up || t.down) continue;
        if (ShootingTargetContains(t, c.aimX, c.aimY)) return kMiniGameButton8;
        const f32 dx = t.x - c.aimX, dy = t.y - c.aimY;
        *stickX = std::fabs(dx) > 4.0f ? (dx > 0 ? 1.0f : -1.0f) : 0.0f;
        *stickY = std::fabs(dy) > 4.0f ? (dy > 0 ? -1.0f : 1.0f) : 0.0f;  // the stick's up is the screen's less
        return 0;
      }
      return 0;
    case 4:
      ReadOnce(g, c, g_run.shooting);
      return Decide();
    default:
      return 0;
  }
}

// Stops the timer on the frame its target passes.
u32 PlayMeditation(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  MeditationContext& c = As<MiniGameHolder<CMeditationGame, MeditationContext>>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 1:
      return c.elapsed + kMiniGameSecondsPerFrame > c.target ? kMiniGameButton8 : 0;
    case 2:
      ReadOnce(g, c, g_run.meditation);
      return Decide();
    default:
      return 0;
  }
}

// Draws on the frame after each signal.
u32 PlayQuickDraw(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  QuickDrawContext& c = As<MiniGameHolder<CQuickDrawGame, QuickDrawContext>>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 2: {
      const i32 duel = StepOf<CQuickDrawDuelStep>(h, 2).duel;
      if (duel < 0 || duel >= static_cast<i32>(kQuickDrawDuels)) return 0;
      const QuickDrawDuel& d = c.duels[duel];
      return d.signalShown && !d.duelDone ? kMiniGameButton8 : 0;
    }
    case 4:
      ReadOnce(g, c, g_run.quickDraw);
      return Decide();
    default:
      return 0;
  }
}

// Pulls every frame.
u32 PlayArmWrestling(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  ArmWrestlingContext& c = As<MiniGameHolder<CArmWrestlingGame, ArmWrestlingContext>>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 2:
      return kMiniGameButton8;
    case 4:
      ReadOnce(g, c, g_run.armWrestling);
      return Decide();
    default:
      return 0;
  }
}

// Stops a reel every seventh frame.
u32 PlaySlot(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  SlotContext& c = As<MiniGameHolder<CSlotGame, SlotContext>>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 1:
      return g.frames % 7 == 0 ? kMiniGameButton8 : 0;
    case 2:
      ReadOnce(g, c, g_run.slot, [&] {
        SlotWins wins;
        g_run.slotWindowPays = SettleSlotWindow(c, &wins);
      });
      return Decide();
    default:
      return 0;
  }
}

// Follows the blinking square and points at its slot.
u32 PlayClones(CMiniGameHolder& h, i32 phase, S_GAME_PLAY& g) {
  ClonesContext& c = As<MiniGameHolder<CClonesGame, ClonesContext>>(h).context;
  switch (phase) {
    case 0:
      return Title(g);
    case 5: {
      i32 slot = 0;
      for (i32 k = 0; k < static_cast<i32>(kClonesSlots); ++k)
        if (c.order[k] == c.target) slot = k;
      return StepOf<CClonesChooseStep>(h, 5).cursor == slot ? Decide() : kMiniGameRight;
    }
    case 6:
      ReadOnce(g, c, g_run.clones);
      return Decide();
    default:
      return 0;
  }
}

// The launcher's frame: the player's buttons for the phase the next update
// runs; none while a phase is pending (its Enter has not run yet).
// The spare row's concentration: a fresh game at its start, quit there.
void SpareFrame(CMiniGameHolder& holder) {
  S_GAME_PLAY& g = g_run.spare;
  if (!g.resulted) {
    g.resulted = true;
    const ConcentrationContext& c = As<ConcentrationGameHolder>(holder).context;
    g_run.sparePhase = holder.GetGame().GetCurrentPhase();
    g_run.sparePairs = c.pairsTaken;
    g_run.spareCards = c.cardCount;
  }
  g.lastPhase = holder.GetGame().GetCurrentPhase();
  g.lastBits = Cancel();
  Press(g.lastBits);
}

void LauncherFrame(u32 id) {
  const u32 index = id - kFirstLauncher;
  const bool spare = g_run.games[kGames - 1].backInSelection;
  S_GAME_PLAY& g = spare ? g_run.spare : g_run.games[index];
  auto* launcher = static_cast<CMiniGameLaunchState*>(g_FlowStateManager.GetCurrentState());
  if (!g.entered) {
    g.entered = true;
    g.selectCursor = g_run.decidedRow;
    if (spare) g_run.spareTop = g_run.decidedTop;
    g_run.launchOrder.push_back(id);
  }
  Press(0);
  CMiniGameHolder* holder = launcher->GetHolder();
  if (!holder) return;
  if (spare) return SpareFrame(*holder);
  if (++g.frames > kGameFrameGuard) return CloseWindow();
  if (SceneSpriteGroup().IsReady()) g.pictureFiles = std::max(g.pictureFiles, SceneSpriteGroup().GetFileCount());
  if (holder->finished) g.quit = true;
  const CMiniGameBase& game = holder->GetGame();
  if (game.GetNextPhase() != kMiniGameNoPhase) return;
  const i32 phase = game.GetCurrentPhase();
  f32 stickX = 0.0f, stickY = 0.0f;
  u32 bits = 0;
  switch (id) {
    case 56: bits = PlayConcentration(*holder, phase, g); break;
    case 57: bits = PlayChoHan(*holder, phase, g); break;
    case 58: bits = PlayChinchirorin(*holder, phase, g); break;
    case 59: bits = PlayJanken(*holder, phase, g); break;
    case 60: bits = PlayBlackjack(*holder, phase, g); break;
    case 61: bits = PlayCopyTraining(*holder, phase, g); break;
    case 62: bits = PlayOichoKabu(*holder, phase, g); break;
    case 63: bits = PlayPictureMatching(*holder, phase, g); break;
    case 64: bits = PlayShooting(*holder, phase, g, &stickX, &stickY); break;
    case 65: bits = PlayMeditation(*holder, phase, g); break;
    case 66: bits = PlayQuickDraw(*holder, phase, g); break;
    case 67: bits = PlayArmWrestling(*holder, phase, g); break;
    case 68: bits = PlaySlot(*holder, phase, g); break;
    case 69: bits = PlayClones(*holder, phase, g); break;
    default: break;
  }
  g.lastPhase = phase;
  g.lastBits = bits;
  Press(bits, stickX, stickY);
}

// Back in the list after a launcher.
void NoteBack(S_GAME_PLAY& g) {
  // A launcher that tests the finished word after the update pops in the
  // frame of the title's cancel.
  if (!g.backInSelection) g.quit |= g.lastPhase == 0 && g.lastBits == Cancel();
  g.backInSelection = true;
}

// The list: down to the next game not played, decide; then the spare row
// below the fourteen (the list scrolls); cancel after it.
void SelectionFrame() {
  auto* select = static_cast<CMiniGameSelectState*>(g_FlowStateManager.GetCurrentState());
  u32 next = 0;
  while (next < kGames && g_run.games[next].entered) NoteBack(g_run.games[next++]);
  if (next == kGames && g_run.spare.entered) {
    NoteBack(g_run.spare);
    return Press(Cancel());
  }
  if (select->GetCursor() != next) return Press(kMiniGameDown);
  g_run.decidedRow = select->GetCursor();
  g_run.decidedTop = select->GetTop();
  Press(Decide());
}

void BattleFrame() {
  if (g_run.selectionClosed) {
    if (++g_run.battleFramesAfter == kLeaveAfter) {
      S_SEQUENCE_REQUEST request{};
      request.type = 1;
      ASSERT_TRUE(RequestSequence(request));
    }
    return;
  }
  if (++g_run.battleFrames == kRequestAt) {
    S_SEQUENCE_REQUEST request{};
    request.type = 2;
    ASSERT_TRUE(RequestSequence(request));
    g_run.requested = true;
  }
}

// Each frame: the start-up messages confirmed; on the title the further
// mode decided; in the battle the request; the list and the games; back on
// the title the window closes.
void ScriptFrame() {
  NominalFrame();
  if (++g_run.frames > kRunFrameGuard) return CloseWindow();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_title.frames) g_confirm.PressOnMessage();
  if (g_FlowStateManager.IsLoading()) return;
  if (id == kTitle) {
    g_title.Step(g_run.battleFrames > 0);
    return;
  }
  if (id == kInBattle) {
    if (g_run.requested && !g_run.launchOrder.empty()) g_run.selectionClosed = true;
    return BattleFrame();
  }
  if (id == kSelect) return SelectionFrame();
  if (id >= kFirstLauncher && id < kFirstLauncher + kGames) return LauncherFrame(id);
}

class MiniGameRoad : public GameStart {};

TEST_F(MiniGameRoad, EveryGameOfTheSelectionIsPlayedToItsResultAndQuitBackToTheBattle) {
  g_run = {};
  g_confirm = {};
  g_title = {};
  const S_RUN run = RunFixtureNominal(dir_.File("documents"), nullptr, ScriptFrame);
  g_confirm.Release();
  Press(0);

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_title.decided) << "the title was reached";
  ASSERT_TRUE(g_run.requested) << "the battle ran " << g_run.battleFrames << " frames";

  // The list pushed each launcher from its own row, in the list's order,
  // and every game came back to it after its player quit.
  std::vector<u32> order;
  for (u32 id = kFirstLauncher; id < kFirstLauncher + kGames; ++id) order.push_back(id);
  order.push_back(kFirstLauncher);  // the spare row
  EXPECT_EQ(g_run.launchOrder, order);
  for (u32 i = 0; i < kGames; ++i) {
    const S_GAME_PLAY& g = g_run.games[i];
    SCOPED_TRACE(std::string("launcher ") + std::to_string(kFirstLauncher + i) + " " + MiniGameNameTable[i]);
    EXPECT_TRUE(g.entered);
    EXPECT_EQ(g.selectCursor, i);
    EXPECT_TRUE(g.resulted) << "the result page was not reached in " << g.frames << " frames";
    EXPECT_TRUE(g.quit) << "the title's quit";
    EXPECT_TRUE(g.backInSelection);
    // Its pictures (concentration 56, picture matching 5, the slot 10)
    // ready while it ran, and none left from the game before.
    EXPECT_EQ(g.pictureFiles, GetMiniGameLauncher(kFirstLauncher + i)->spriteFiles);
  }
  // The spare row below the visible fourteen scrolled the list by one and
  // started a fresh concentration, quit at its start.
  EXPECT_TRUE(g_run.spare.entered);
  EXPECT_EQ(g_run.spare.selectCursor, kGames);
  EXPECT_EQ(g_run.spareTop, 1u);
  EXPECT_EQ(g_run.sparePhase, 0);
  EXPECT_EQ(g_run.sparePairs, 0);
  EXPECT_EQ(g_run.spareCards, 0);
  EXPECT_TRUE(g_run.spare.quit);
  EXPECT_TRUE(g_run.spare.backInSelection);

  // Cancel on the list popped it: the battle went on and was left.
  EXPECT_TRUE(g_run.selectionClosed);
  EXPECT_GE(g_run.battleFramesAfter, kLeaveAfter);
  EXPECT_EQ(g_title.framesAfter, 10u);

  // Concentration: the easy board of 12 cards cleared in six tries, each
  // pair its own loaded picture; the rating of a full board.
  const ConcentrationContext& con = g_run.concentration;
  EXPECT_EQ(con.cardCount, kConcentrationLevels[0].cards);
  EXPECT_EQ(con.pairsTaken, con.cardCount / 2);
  EXPECT_EQ(con.triesLeft, kConcentrationLevels[0].tries - con.cardCount / 2);
  EXPECT_EQ(g_run.concentrationRating, ConcentrationRating(6, 12));
  for (i32 k = 0; k < con.cardCount; ++k) {
    EXPECT_TRUE(con.cards[k].taken) << k;
    EXPECT_LT(con.cards[k].picture, static_cast<i32>(kConcentrationPictures)) << k;
  }

  // Cho-han: the call "even" against two dice; the verdict follows their sum.
  const ChoHanContext& ch = g_run.choHan;
  EXPECT_EQ(ch.choice, kChoHanEven);
  ASSERT_GE(ch.dice[0], 1);
  ASSERT_LE(ch.dice[0], 6);
  ASSERT_GE(ch.dice[1], 1);
  ASSERT_LE(ch.dice[1], 6);
  EXPECT_EQ(ch.parity, (ch.dice[0] + ch.dice[1]) % 2 ? kChoHanOdd : kChoHanEven);
  EXPECT_EQ(ch.won, ch.parity == kChoHanEven ? 1u : 0u);

  // Chinchirorin: the deal went round the table back to the first dealer;
  // the money only changed hands, and "no" led back to the title.
  const ChinchirorinContext& cc = g_run.chinchirorin;
  EXPECT_EQ(cc.dealer, cc.firstDealer);
  i32 money = 0;
  for (const ChinchirorinSeat& s : cc.seats) {
    money += s.money;
    EXPECT_EQ(s.bet, 0);
  }
  EXPECT_EQ(money, static_cast<i32>(kChinchirorinSeats) * kChinchirorinStartMoney);
  EXPECT_EQ(g_run.chinchirorinPhaseAfterQuestion, 0);

  // Rock-paper-scissors: a one-round match against one computer, won by
  // exactly one of the two.
  const JankenContext& jk = g_run.janken;
  EXPECT_EQ(jk.participants, 2u);
  EXPECT_EQ(jk.wins[0] + jk.wins[1], 1u);
  EXPECT_EQ(jk.hand[0], kJankenRock);
  EXPECT_EQ(jk.hand[1], jk.wins[0] ? kJankenScissors : kJankenPaper);

  // Blackjack: 100 bet; the money moved by the outcome shown.
  const BlackjackContext& bj = g_run.blackjack;
  EXPECT_EQ(g_run.blackjackBefore, 10000);
  EXPECT_GE(bj.playerValue, 17);
  const i32 bjDelta = bj.money - g_run.blackjackBefore;
  switch (g_run.blackjackOutcome) {
    case kBlackjackPlayerWins: EXPECT_TRUE(bjDelta == 100 || bjDelta == 250) << bjDelta; break;
    case kBlackjackDraw: EXPECT_EQ(bjDelta, 0); break;
    case kBlackjackPlayerLoses: EXPECT_EQ(bjDelta, -100); break;
    default: ADD_FAILURE() << "no outcome " << g_run.blackjackOutcome;
  }
  if (bj.playerValue > 21) {
    EXPECT_EQ(g_run.blackjackOutcome, kBlackjackPlayerLoses);
  }

  // Copy training: the menu's short row (five symbols) at the fast speed,
  // repeated whole.
  const CopyTrainingContext& ct = g_run.copyTraining;
  EXPECT_EQ(ct.difficulty, kShortRow);
  EXPECT_EQ(ct.speed, kFastShow);
  EXPECT_EQ(CopyTrainingLength(ct.difficulty), 5u);
  EXPECT_EQ(ct.cleared, 1u);
  for (u32 k = 0; k < CopyTrainingLength(ct.difficulty); ++k) {
    EXPECT_GE(ct.sequence[k], 0) << k;
    EXPECT_EQ(ct.input[k], ct.sequence[k]) << k;
  }

  // Oicho-kabu: 100 on the first hand only; its result moved the money.
  const OichoKabuContext& ok = g_run.oichoKabu;
  EXPECT_EQ(g_run.oichoBefore, 10000);
  EXPECT_EQ(ok.bets[0], 100);
  const i32 okDelta = ok.money - g_run.oichoBefore;
  switch (g_run.oichoResults[0]) {
    case kOichoKabuWin: EXPECT_TRUE(okDelta == 100 || okDelta == 200) << okDelta; break;
    case kOichoKabuDraw: EXPECT_TRUE(okDelta == 0 || okDelta == 100) << okDelta; break;
    case kOichoKabuLose: EXPECT_EQ(okDelta, -100); break;
    default: ADD_FAILURE() << "hand 0 not judged";
  }
  for (u32 h = 1; h < kOichoKabuHands; ++h) EXPECT_NE(g_run.oichoResults[h], kOichoKabuNotJudged) << h;

  // Picture matching: five pictures shown for five seconds; the first place
  // rebuilt from the palette scores.
  const PictureMatchingContext& pm = g_run.pictureMatching;
  EXPECT_EQ(pm.difficulty, kShortRow);
  EXPECT_EQ(pm.speed, kFastShow);
  for (u32 k = 0; k < PictureMatchingLength(pm.difficulty); ++k) {
    EXPECT_GE(pm.sequence[k], 0) << k;
    EXPECT_LT(pm.sequence[k], static_cast<i32>(kPictureMatchingPictures)) << k;
  }
  EXPECT_EQ(pm.input[0], pm.sequence[0]);
  EXPECT_GE(g_run.pictureScore, 1u);

  // The shooting gallery: the start's speed stepped up to its end; every
  // target down or escaped; hits scored.
  const ShootingContext& sh = g_run.shooting;
  EXPECT_FLOAT_EQ(sh.aimSpeed, kShootingTopSpeed);
  EXPECT_EQ(sh.targetsDown + sh.targetsEscaped, static_cast<i32>(kShootingTargets));
  EXPECT_GT(sh.targetsDown, 0);
  EXPECT_GT(sh.score, 0);
  EXPECT_GT(sh.elapsed, 0.0f);
  i32 points = 0;
  for (const ShootingTarget& t : sh.targets) points += t.points;
  EXPECT_LE(sh.score, points);

  // Meditation: stopped in the frame the ten seconds passed.
  const MeditationContext& md = g_run.meditation;
  EXPECT_EQ(md.target, 10.0f);
  EXPECT_GT(md.elapsed, md.target);
  EXPECT_LE(md.elapsed, md.target + 2.0f * kMiniGameSecondsPerFrame);

  // Quick draw: every signal answered in the next frame.
  EXPECT_EQ(g_run.quickDraw.successes, static_cast<i32>(kQuickDrawDuels));

  // Arm wrestling: a press a frame outpulls the normal opponent.
  EXPECT_EQ(g_run.armWrestling.result, kArmWrestlingWon);
  EXPECT_EQ(g_run.armWrestling.power, kArmWrestlingMaxPower);

  // The slot machine: the three reels stopped; the money is the window's pay.
  const SlotContext& sl = g_run.slot;
  for (const SlotSymbol& cell : sl.cells) EXPECT_GE(cell.symbol, 0);
  EXPECT_EQ(sl.money, kSlotStartMoney + g_run.slotWindowPays);
  EXPECT_NE(g_run.slotWindowPays, 0);

  // Clones: the blinking square followed to its slot.
  EXPECT_EQ(g_run.clones.chosen, g_run.clones.target);
}

}  // namespace
}  // namespace minigame_road_test
