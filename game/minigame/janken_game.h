#pragma once
// Rock-paper-scissors (the selection's "じゃんけん", launcher state 59):
// the player against one to three computer players. Each round everybody
// shows a hand at once; losers drop out until one winner is left, and the
// first with the agreed number of round wins takes the match. Text only.
//
// Phases: 0 set-up (participants, rounds to win, start, quit), 1 play (the
// typewriter call, then the hands), 2 result (2.5 s, then a replay, the
// next round, or after the match pad bit 0x8 back to the set-up).
#include "game/minigame/mini_game_base.h"

constexpr u32 kJankenSlots = 4;
// Hands; kJankenNoHand counts nowhere.
constexpr u32 kJankenRock = 0, kJankenScissors = 1, kJankenPaper = 2, kJankenNoHand = 3;
// Slot states.
constexpr u32 kJankenWon = 0, kJankenOut = 2, kJankenInPlay = 3;

struct JankenContext {
  u32 participants = 2;  // 2-4; slot 0 the player, 1-3 the computers
  u32 roundsToWin = 1;   // 1-5
  u32 finished = 0;      // the set-up's cancel
  u32 hand[kJankenSlots] = {kJankenNoHand, kJankenNoHand, kJankenNoHand, kJankenNoHand};
  u32 state[kJankenSlots] = {kJankenInPlay, kJankenInPlay, kJankenInPlay, kJankenInPlay};
  u32 wins[kJankenSlots] = {};
  u32 draw = 0;       // あいこ: all three hands or only one kind shown
  u32 continues = 0;  // まだまだ: several showed the winning hand
};

class CJankenSetupStep final : public TMiniGameStep<JankenContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 row = 0;  // 0 participants, 1 rounds
};

class CJankenPlayStep final : public TMiniGameStep<JankenContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 waiting = 0;     // the call has shown whole: hands are taken
  i32 shown = 0;       // characters of the call; -1 all
  f32 charTimer = 0;   // seconds toward the next character
};

class CJankenResultStep final : public TMiniGameStep<JankenContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  f32 t = 0;
};

class CJankenGame final : public CMiniGameBase {
 public:
  explicit CJankenGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
};

using JankenGameHolder = MiniGameHolder<CJankenGame, JankenContext>;

// Judges the hands of the participants not out: a draw when all three kinds
// or only one kind were shown; otherwise those without the winning hand are
// out, the winners get state 0, and a sole winner a round win (several
// winners: the continue flag).
void JudgeJankenRound(JankenContext& context);

// The holder on `heap`, at the set-up with the defaults; null, with nothing
// left allocated, when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateJankenGame(orgl::IMemoryAllocator* heap);
// Destroys any holder (the meditation's too); nothing for null.
void DestroyJankenGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

extern const SMiniGameKind kJankenGameKind;
