#pragma once
// Chinchirorin (the selection's "チンチロリン", launcher state 58): four seats
// throw three dice; seat 0 is the player, seats 1-3 throw by themselves. One
// seat is the dealer (親), the others children (子) who bet 100 against it.
// A seat without a hand may throw up to three times. The dealer passes round
// the table; after each seat has dealt once the game asks whether to go on.
// Money (10000 a seat) lives only in the context record. Text and plain
// boxes; the continue question is a prompt box.
//
// Phases: 0 title, 1 dealer (from the deciding throw), 2 bet, 3 throw,
// 4 evaluate, 5 judge, 6 settle, 7 next dealer, 8 (never entered),
// 9 continue question. A round runs 3 -> 4 -> 5 -> 3 (next seat) ... -> 6
// -> 7 -> 2; the first throw after the title is the deciding one: 0 -> 3 ->
// 1 -> 2.
#include <cmath>

#include "game/minigame/mini_game_base.h"

class CMenuPromptBox;

constexpr u32 kChinchirorinSeats = 4;
constexpr i32 kChinchirorinNoSeat = 4;
constexpr i32 kChinchirorinStartMoney = 10000, kChinchirorinBet = 100;
constexpr u32 kChinchirorinMaxThrows = 3;
// Hand codes: 0 no hand, 1-6 a pair's point, then the named hands; 12 not
// thrown.
enum : i32 {
  kChinchirorinNoHand = 0,
  kChinchirorinHifumi = 7,   // 1-2-3
  kChinchirorinJigoro = 8,   // 4-5-6
  kChinchirorinArashi = 9,   // three of a kind, 2-6
  kChinchirorinPinzoro = 10, // three 1s
  kChinchirorinShonben = 11, // a die left the bowl
  kChinchirorinNotThrown = 12,
};
// Outcomes.
enum : i32 { kChinchirorinWin = 0, kChinchirorinLose = 1, kChinchirorinDraw = 2, kChinchirorinOpen = 3 };
// Board roles.
constexpr u32 kChinchirorinDealerRole = 0, kChinchirorinChildRole = 1, kChinchirorinNoRole = 3;
// The rolling time of a throw: the float just above 0.75 s.
inline const f32 kChinchirorinRollSeconds = std::nextafter(0.75f, 1.0f);
constexpr u32 kChinchirorinPauseFrames = 30;

struct ChinchirorinSeat {
  i32 hand = kChinchirorinNotThrown;
  i32 outcome = kChinchirorinOpen;
  i32 bet = 0;  // 100 for a child in a round, 0 after the settlement
  i32 money = 0;
  i32 delta = 0;  // this round's change
};

struct ChinchirorinContext {
  u32 finished = 0;  // the title's cancel
  ChinchirorinSeat seats[kChinchirorinSeats];
  i32 firstDealer = kChinchirorinNoSeat;
  i32 dealer = kChinchirorinNoSeat;
  i32 thrower = kChinchirorinNoSeat;
  i32 throwCount = 0;  // throws of the current seat
  u16 dice[3] = {};    // faces 1-6; 0 a die out of the bowl
  u32 boardRefresh = 0;  // 1: the board takes the seats' roles
  u32 waitFrames = 0;    // a pause the game's Update takes, in frames at 60 a second
};

// The name of hand 0-11; "" for any other code.
const char* ChinchirorinHandName(i32 hand);
// The hand of the three dice.
[[nodiscard]] i32 EvaluateChinchirorinHand(const u16 dice[3]);
// Die k (0-2) of a throw, dice 0..k-1 already thrown: at most one die
// leaves the bowl, 4-6 come more often, and die 2 may repeat die 0 or 1.
void ThrowChinchirorinDie(ChinchirorinContext& context, u32 k);
// The outcome of seat s's hand against the dealer's.
[[nodiscard]] i32 JudgeChinchirorinThrow(const ChinchirorinContext& context, i32 seat);
// Seat s's money change of the round from the outcomes and bets.
void ComputeChinchirorinDelta(ChinchirorinContext& context, i32 seat);
// A new rotation: hands, outcomes and deltas cleared, no dealer or thrower,
// dice 1, 1, 1. Money and bets stay.
void ResetChinchirorinRound(ChinchirorinContext& context);

struct ChinchirorinPanel {
  static constexpr u32 kNameBytes = 256;
  u32 role = kChinchirorinNoRole;
  char name[kNameBytes] = {};
  i32 hand = kChinchirorinNotThrown;
  i32 outcome = kChinchirorinOpen;
  i32 bet = 0;
  i32 money = 0;
  i32 delta = 0;
  f32 x = 0.0f, y = 0.0f;
};

// The table on layer 7: a panel per seat with its role, name, hand,
// outcome, bet, money and change.
class ChinchirorinBoard {
 public:
  ChinchirorinBoard();
  // Cut to the panel's 255 bytes on a character boundary.
  void SetName(u32 seat, const char* name);
  void Draw(u32 layer) const;
  ChinchirorinPanel panels[kChinchirorinSeats];
};

// Each seat's hand, outcome, bet, money and change into its panel.
void SyncChinchirorinBoard(ChinchirorinBoard& board, const ChinchirorinContext& context);

class CChinchirorinTitleStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CChinchirorinDealerStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  i32 Update(f32 dt) override;
};

class CChinchirorinBetStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

// Seat 0 waits for decide; the others and the deciding throw roll at once.
class CChinchirorinThrowStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  void Enter() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 state = 0;  // 0 waiting for decide, 1 rolling, 2 thrown
};

class CChinchirorinEvaluateStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  void Enter() override { state = 0; }
  void Leave() override { state = 2; }
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 state = 0;
};

class CChinchirorinJudgeStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  i32 Update(f32 dt) override;
};

class CChinchirorinSettleStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  void Enter() override { state = 0; }
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 state = 0;
};

class CChinchirorinNextDealerStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

// "続けますか？" in a prompt box that lives from Enter to Leave; without a
// box the answer is no.
class CChinchirorinContinueStep final : public TMiniGameStep<ChinchirorinContext> {
 public:
  ~CChinchirorinContinueStep() override;
  void Enter() override;
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 state = 0;
  CMenuPromptBox* prompt = nullptr;
  orgl::IMemoryAllocator* heap = nullptr;  // the game's, for the prompt
};

class CChinchirorinGame final : public CMiniGameBase {
 public:
  explicit CChinchirorinGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  ~CChinchirorinGame();
  // The ten steps and the board; phase 0 is entered on the first Update.
  [[nodiscard]] bool Init();
  // The steps' record; every seat's money 10000 and name, no roles, no
  // dealer, no pause.
  [[nodiscard]] bool SetContext(void* context) override;
  // The phase machine, held while a pause runs: a step's pause request
  // (waitFrames) stops the steps for that many sixtieths of a second while
  // drawing goes on. The board follows the seats after every step.
  void Update(f32 dt) override;
  // Outside the title: the board, the dice and whose turn it is.
  void DrawOverlay2D() override;

  ChinchirorinBoard* board = nullptr;
  f32 pauseTimer = 0.0f;
  u32 pauseFrames = 0;
  u32 paused = 0;
};

using ChinchirorinGameHolder = MiniGameHolder<CChinchirorinGame, ChinchirorinContext>;

// The holder on `heap` before its title; null, with nothing left allocated,
// when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateChinchirorinGame(orgl::IMemoryAllocator* heap);
void DestroyChinchirorinGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

extern const SMiniGameKind kChinchirorinGameKind;

namespace test {
// Throws taken in order in place of the dice (at most 16; none: the dice
// decide again).
void QueueChinchirorinThrows(const u16 (*throws)[3], u32 count);
}  // namespace test
