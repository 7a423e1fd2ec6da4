#pragma once
// Blackjack (the selection's "ブラックジャック", launcher state 60): hands
// against a dealer from one 52-card deck. The player starts with 10000 and
// bets 100-1000 a hand; a win pays the bet, a natural 2.5 times, a loss
// costs it; a hand may be doubled. The money lives in the record only and
// may go below zero. Text only.
//
// Phases: 0 title (start, quit), 1 bet, 2 deal, 3 player (hit, stand,
// double), 4 dealer (one card a frame, stands on any 17), 5 settle (decide:
// back to the title). The table overlay shows both hands in every phase.
#include "game/minigame/mini_game_base.h"

constexpr u32 kBlackjackSlots = 12;
constexpr u32 kBlackjackDeckSize = 52;
constexpr u32 kBlackjackNoSuit = 4;
constexpr i32 kBlackjackMinBet = 100, kBlackjackMaxBet = 1000, kBlackjackBetStep = 100;
// Settlement outcomes.
constexpr i32 kBlackjackPlayerWins = 0, kBlackjackDraw = 1, kBlackjackPlayerLoses = 2, kBlackjackNoOutcome = 3;

// Suit 0-3 (ハート, ダイヤ, クラブ, スペード) and rank 1-13 (1 the ace);
// {4, 0} is an empty slot.
struct BlackjackCard {
  u32 suit = kBlackjackNoSuit;
  u32 rank = 0;
};

struct BlackjackContext {
  BlackjackContext() {
    for (u32 i = 0; i < kBlackjackDeckSize; ++i) deck[i] = static_cast<i32>(i);
  }
  i32 money = 10000;
  i32 bet = kBlackjackMinBet;  // twice the chosen bet while a doubled hand is played
  u32 finished = 0;            // the title's cancel
  BlackjackCard playerHand[kBlackjackSlots];
  BlackjackCard dealerHand[kBlackjackSlots];
  i32 deckPos = 0;                 // the next card; a deal at 0 shuffles first
  i32 deck[kBlackjackDeckSize];    // codes 0-51: suit code / 13, rank code % 13 + 1
  i32 playerValue = 0, dealerValue = 0;
  u32 doubled = 0;
};

class CBlackjackTitleStep final : public TMiniGameStep<BlackjackContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CBlackjackBetStep final : public TMiniGameStep<BlackjackContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class CBlackjackDealStep final : public TMiniGameStep<BlackjackContext> {
 public:
  i32 Update(f32 dt) override;
};

class CBlackjackPlayerStep final : public TMiniGameStep<BlackjackContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 cardCount = 2;
};

class CBlackjackDealerStep final : public TMiniGameStep<BlackjackContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 cardCount = 2;
};

class CBlackjackSettleStep final : public TMiniGameStep<BlackjackContext> {
 public:
  // ResetBlackjackHands; no outcome.
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  i32 outcome = kBlackjackNoOutcome;
  i32 moneyBefore = 0;
};

class CBlackjackGame final : public CMiniGameBase {
 public:
  explicit CBlackjackGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
  // The card table: both hands, the dealer's first card face down before
  // the dealer plays, and the hands' labels at the settlement.
  void DrawOverlay2D() override;
};

using BlackjackGameHolder = MiniGameHolder<CBlackjackGame, BlackjackContext>;

// The value of the hand's first n cards (at most 12): aces 11, each taken
// down to 1 while the hand is above 21.
i32 ComputeHandValue(const BlackjackCard* hand, i32 n);
// The next card of the deck into `slot`; the deck is shuffled again at
// once after its 52nd card.
void DealBlackjackCard(BlackjackContext& context, BlackjackCard& slot);
// Shuffles a deck at its start, then two cards to the player and two to the
// dealer, and both values.
void DealOpeningHands(BlackjackContext& context);
// Moves the money by the hand's outcome, which it answers; `moneyBefore`
// gets the money before.
i32 SettleBlackjackHand(BlackjackContext& context, i32* moneyBefore);
// Empties both hands and their values; a doubled bet is halved again.
void ResetBlackjackHands(BlackjackContext& context);

// The holder on `heap` at the title with 10000 and bet 100; null, with
// nothing left allocated, when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateBlackjackGame(orgl::IMemoryAllocator* heap);
void DestroyBlackjackGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

extern const SMiniGameKind kBlackjackGameKind;
