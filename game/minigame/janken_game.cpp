/*
 * Runs a rock-paper-scissors match as three steps that share one JankenContext, each Update
 * returning the next phase or kMiniGameStay. The play step takes the hands and has
 * JudgeJankenRound write states, wins and flags before it asks for the result phase, which then
 * only reads them to choose where to go. Drawing is part of the control flow: the play step's
 * Draw2D marks the call as whole, and without it Update takes no hands. The steps keep their
 * fields between visits, so each clears its timer as it leaves.
 */
#include "game/minigame/janken_game.h"

#include <algorithm>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_input.h"

namespace {

constexpr f32 kJankenCharSeconds = 0.025f;
constexpr f32 kJankenResultSeconds = 2.5f;
constexpr const char* kJankenCall = "じゃんけん";
constexpr const char* kJankenNames[kJankenSlots] = {"Player", "COM1", "COM2", "COM3"};
constexpr const char* kJankenHandNames[3] = {"グー", "チョキ", "パー"};
constexpr f32 kJankenSlotX[kJankenSlots] = {500, 300, 500, 700};
constexpr f32 kJankenSlotY[kJankenSlots] = {500, 300, 100, 300};
constexpr f32 kJankenLine = 22.0f;

// The set-up keeps the count within 2-4; a record from anywhere else is
// read no further than the four slots.
u32 JankenParticipants(const JankenContext& c) { return std::min(c.participants, kJankenSlots); }

// The wins change only in JudgeJankenRound, by one for a sole winner, so the first slot to reach
// the target ends the match.
bool JankenMatchOver(const JankenContext& c) {
  for (u32 i = 0; i < JankenParticipants(c); ++i)
    if (c.wins[i] >= c.roundsToWin) return true;
  return false;
}

// Clears all four slots, used or not, but leaves the wins, which must last from round to round.
// Not for use after a draw or a shared win, since it would bring back those already out.
void JankenResetRound(JankenContext& c) {
  for (u32 i = 0; i < kJankenSlots; ++i) {
    c.hand[i] = kJankenNoHand;
    c.state[i] = kJankenInPlay;
  }
}

// A slot's name, its state and wins (and with `hand` its shown hand), or
// "不参加" beyond the participants.
void DrawJankenSlot(const JankenContext& c, u32 i, bool hand) {
  const f32 x = kJankenSlotX[i], y = kJankenSlotY[i];
  MiniGamePrint(kJankenNames[i], x, y);
  if (i >= JankenParticipants(c)) {
    MiniGamePrint("不参加", x, y + kJankenLine);
    return;
  }
  // A slot left at kJankenWon by a shared win is still playing, so everything but kJankenOut reads
  // as taking part.
  MiniGamePrint(c.state[i] == kJankenOut ? "負け" : "参加", x, y + kJankenLine);
  MiniGamePrintf(x, y + 42.0f, "勝利数 : %u", c.wins[i]);
  // kJankenNoHand is 3, one past the last hand name, so the test also keeps the index in range.
  if (hand && c.hand[i] < kJankenNoHand) MiniGamePrint(kJankenHandNames[c.hand[i]], x, y + 62.0f);
}

}  // namespace

bool CJankenGame::Init() {
  // The order of the types gives the phase numbers, which the Update methods return as plain 0, 1
  // and 2.
  if (!MakeSteps<CJankenSetupStep, CJankenPlayStep, CJankenResultStep>()) return false;
  SetStartPhase(0);
  return true;
}

// ---- phase 0: set-up ---------------------------------------------------------------

i32 CJankenSetupStep::Update(f32) {
  JankenContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  // Bound to the row as it was before this frame's input; the else-if chain then lets a frame move
  // the row or change the value, not both.
  u32& value = row == 0 ? c.participants : c.roundsToWin;
  const u32 low = row == 0 ? 2 : 1, high = row == 0 ? 4 : 5;
  if (MiniGamePressed(pad, kMiniGameDown)) {
    row = row == 1 ? 0 : row + 1;
  } else if (MiniGamePressed(pad, kMiniGameUp)) {
    row = row == 0 ? 1 : row - 1;
  } else if (MiniGamePressed(pad, kMiniGameLeft)) {
    if (value > low) value -= 1;
  } else if (MiniGamePressed(pad, kMiniGameRight)) {
    if (value < high) value += 1;
  } else if (MiniGamePressed(pad, MiniGameDecideBit())) {
    return 1;
  } else if (MiniGamePressed(pad, MiniGameCancelBit())) {
    // The phase stays as it is; the holder picks up this flag.
    c.finished = 1;
  }
  return kMiniGameStay;
}

void CJankenSetupStep::Draw2D() {
  const JankenContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("->", 150.0f, 120.0f + kJankenLine * static_cast<f32>(row));
  MiniGamePrintf(194.0f, 120.0f, "参加人数 : %u", c.participants);
  MiniGamePrintf(194.0f, 142.0f, "何回勝負 : %u", c.roundsToWin);
  MiniGamePrint("\uE000じゃんけん開始！", 150.0f, 162.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 182.0f);
}

// ---- phase 1: play -------------------------------------------------------------------

i32 CJankenPlayStep::Update(f32 dt) {
  JankenContext& c = Ctx();
  if (!waiting) {
    charTimer += dt * kMiniGameSecondsPerFrame;
    if (charTimer > kJankenCharSeconds) {
      // A long frame can owe several characters. At 1/60 s a frame, two frames give 0.0333 s: one
      // character, with 0.0083 s carried over.
      const i32 steps = static_cast<i32>(charTimer / kJankenCharSeconds);
      shown += steps;
      // Rounding could leave the remainder just below zero, hence the floor.
      charTimer = std::max(0.0f, charTimer - static_cast<f32>(steps) * kJankenCharSeconds);
    }
    return kMiniGameStay;
  }
  // A player who is out has nothing to press, so the computers' round goes ahead without waiting
  // for the pad.
  if (c.state[0] == kJankenOut) {
    c.hand[0] = kJankenNoHand;
  } else {
    const SMiniGamePad pad = MiniGamePad();
    if (MiniGamePressed(pad, kMiniGameButton1)) c.hand[0] = kJankenRock;
    else if (MiniGamePressed(pad, kMiniGameButton2)) c.hand[0] = kJankenScissors;
    else if (MiniGamePressed(pad, kMiniGameButton8)) c.hand[0] = kJankenPaper;
    else return kMiniGameStay;
  }
  for (u32 i = 1; i < kJankenSlots; ++i) {
    // The generator is drawn from only for computers still in play, in slot order; the others get
    // no hand and so drop out of the count.
    c.hand[i] = i < JankenParticipants(c) && c.state[i] != kJankenOut ? RandomBelow(3) : kJankenNoHand;
  }
  // The next round comes back to this same object, so the call has to start again from its first
  // character.
  shown = 0;
  charTimer = 0.0f;
  JudgeJankenRound(c);
  waiting = 0;
  return 2;
}

void CJankenPlayStep::Draw2D() {
  const JankenContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("\uE003グー！", 150.0f, 120.0f);
  MiniGamePrint("\uE002チョキ！", 150.0f, 142.0f);
  MiniGamePrint("\uE000パー！", 150.0f, 162.0f);
  // The call shows a character at a time; once it shows whole the hands
  // are taken.
  if (MiniGamePrintN(shown, kJankenCall, kMiniGameMessageX, kMiniGameMessageY)) {
    // Runs again on each frame drawn while the hands are awaited, so it must stay harmless to
    // repeat.
    shown = -1;
    waiting = 1;
    charTimer = 0.0f;
  }
  // After a draw or a shared win the context still holds the last round's hands, so they are not
  // drawn here.
  for (u32 i = 0; i < kJankenSlots; ++i) DrawJankenSlot(c, i, false);
}

// ---- phase 2: result -------------------------------------------------------------------

i32 CJankenResultStep::Update(f32 dt) {
  JankenContext& c = Ctx();
  if (!(t > kJankenResultSeconds)) {
    t += dt * kMiniGameSecondsPerFrame;
    // The frame that passes the limit falls through and decides at once.
    if (!(t > kJankenResultSeconds)) return kMiniGameStay;
  }
  // The states are kept, so losers of an earlier shared win stay out of the replay.
  if (c.draw || c.continues) {
    t = 0.0f;
    return 1;
  }
  if (JankenMatchOver(c)) {
    if (!MiniGamePressed(MiniGamePad(), kMiniGameButton8)) return kMiniGameStay;
    JankenResetRound(c);
    // Left standing, the old wins would end the next match after its first round. The participants
    // and rounds to win are kept.
    for (u32& w : c.wins) w = 0;
    c.finished = 0;
    t = 0.0f;
    return 0;
  }
  JankenResetRound(c);
  t = 0.0f;
  return 1;
}

void CJankenResultStep::Draw2D() {
  const JankenContext& c = Ctx();
  MiniGameTextStyle();
  // The other exits set the time back to zero in the same update, so this prompt appears only once
  // the match is over.
  if (t > kJankenResultSeconds) MiniGamePrint("\uE000次へ", 150.0f, 120.0f);
  for (u32 i = 0; i < kJankenSlots; ++i) DrawJankenSlot(c, i, true);
  if (c.draw) {
    MiniGamePrint("あいこ", kMiniGameMessageX, kMiniGameMessageY);
  } else if (c.continues) {
    MiniGamePrint("まだまだ", kMiniGameMessageX, kMiniGameMessageY);
  } else {
    f32 y = kMiniGameMessageY;
    for (u32 i = 0; i < JankenParticipants(c); ++i) {
      // With neither flag set there is one winner, so one name is printed and the closing text
      // lands a line below it.
      if (c.state[i] != kJankenWon) continue;
      MiniGamePrint(kJankenNames[i], kMiniGameMessageX, y);
      y += kJankenLine;
    }
    MiniGamePrint("の勝ち！", kMiniGameMessageX, y);
  }
}

// ---- the round --------------------------------------------------------------------------

void JudgeJankenRound(JankenContext& c) {
  const u32 n = JankenParticipants(c);
  u32 shown[3] = {};
  for (u32 i = 0; i < n; ++i)
    if (c.hand[i] < kJankenNoHand) shown[c.hand[i]] += 1;
  c.draw = 0;
  c.continues = 0;
  // Two rocks and two scissors give counts 2, 2, 0: one kind is missing, so the round is decided.
  // Paper is the missing kind, which makes rock the winner.
  const u32 missing = (shown[0] == 0) + (shown[1] == 0) + (shown[2] == 0);
  if (missing == 0 || missing == 2) {
    c.draw = 1;
    // Returns before any state is touched, so a draw puts nobody out.
    return;
  }
  // Rock beats scissors, scissors paper, paper rock: the kind nobody showed
  // names the winner.
  const u32 winner = shown[kJankenRock] == 0 ? kJankenScissors : shown[kJankenScissors] == 0 ? kJankenPaper : kJankenRock;
  for (u32 i = 0; i < n; ++i) {
    if (c.state[i] == kJankenOut) continue;
    if (c.hand[i] != winner) {
      c.state[i] = kJankenOut;
      continue;
    }
    c.state[i] = kJankenWon;
    // Two winning rocks set the continue flag and score nothing; a single one earns the win.
    if (shown[winner] == 1) c.wins[i] += 1;
    else c.continues = 1;
  }
}

CMiniGameHolder* CreateJankenGame(orgl::IMemoryAllocator* heap) { return JankenGameHolder::Create(heap); }

void DestroyJankenGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) { DestroyMiniGameHolder(heap, holder); }

const SMiniGameKind kJankenGameKind = {"janken", &CreateJankenGame, &DestroyJankenGame, nullptr, nullptr};
