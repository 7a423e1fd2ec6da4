#pragma once
// Oicho-kabu (the selection's "おいちょかぶ", launcher state 62): a 40-card
// deck of ten months; the player bets on four hands against the dealer, each
// side counts the last digit of its card sum and the higher digit wins;
// three equal values (a triple) and the dealer's 9-1 change the judgement.
// Money starts at 10000 with each holder and lives in the record only.
//
// Phases: 0 start, 1 first deal, 2 bets, 3 second deal, 4 third cards (one
// hand a frame; 4-6 wait for the player), 5 dealer, 6 result (decide: back
// to the start). The overlay shows the hands and the dealer's cards.
#include "game/minigame/mini_game_base.h"

constexpr u32 kOichoKabuHands = 4;
constexpr u32 kOichoKabuCardsPerHand = 3;
constexpr u32 kOichoKabuDeckSize = 40;
constexpr i32 kOichoKabuBetStep = 100, kOichoKabuBetLimit = 1000;
// Picture classes: 光, 種, 短冊, カス; 4 an empty slot.
constexpr i32 kOichoKabuNoClass = 4;
// Results of a hand.
constexpr u32 kOichoKabuWin = 0, kOichoKabuDraw = 1, kOichoKabuLose = 2, kOichoKabuNotJudged = 3;

struct OichoKabuCard {
  i32 cls = kOichoKabuNoClass;
  i32 value = 0;  // 1-10, the month; 0 empty
};

struct OichoKabuContext {
  OichoKabuContext() {
    for (u32 i = 0; i < kOichoKabuDeckSize; ++i) deck[i] = static_cast<i32>(i);
  }
  i32 money = 10000;  // may go below zero
  i32 bets[kOichoKabuHands] = {};
  u32 finished = 0;   // the start's cancel
  OichoKabuCard dealerCards[kOichoKabuCardsPerHand];
  i32 dealerTotal = 0;
  i32 deckPos = 0;  // the next card; a deal phase starting at 0 shuffles first
  i32 deck[kOichoKabuDeckSize];
  OichoKabuCard hands[kOichoKabuHands][kOichoKabuCardsPerHand];
  i32 totals[kOichoKabuHands] = {};
};

class COichoKabuStartStep final : public TMiniGameStep<OichoKabuContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class COichoKabuFirstDealStep final : public TMiniGameStep<OichoKabuContext> {
 public:
  i32 Update(f32 dt) override;
};

class COichoKabuBetStep final : public TMiniGameStep<OichoKabuContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 selected = 0;
};

class COichoKabuSecondDealStep final : public TMiniGameStep<OichoKabuContext> {
 public:
  i32 Update(f32 dt) override;
};

class COichoKabuThirdCardStep final : public TMiniGameStep<OichoKabuContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 hand = 0;  // being played; 4 once all are
};

class COichoKabuDealerStep final : public TMiniGameStep<OichoKabuContext> {
 public:
  i32 Update(f32 dt) override;
  void Draw2D() override;
};

class COichoKabuResultStep final : public TMiniGameStep<OichoKabuContext> {
 public:
  // The table cleared for the next deal.
  void Leave() override;
  i32 Update(f32 dt) override;
  void Draw2D() override;
  u32 results[kOichoKabuHands] = {kOichoKabuNotJudged, kOichoKabuNotJudged, kOichoKabuNotJudged,
                                  kOichoKabuNotJudged};
  i32 moneyBefore = 0;
};

class COichoKabuGame final : public CMiniGameBase {
 public:
  explicit COichoKabuGame(orgl::IMemoryAllocator* allocator) : CMiniGameBase(allocator) {}
  [[nodiscard]] bool Init();
  // The hands' cards, the two labels and the dealer's cards (the first face
  // down until the dealer plays).
  void DrawOverlay2D() override;
};

using OichoKabuGameHolder = MiniGameHolder<COichoKabuGame, OichoKabuContext>;

// Deck index 0-39: its month and picture class.
OichoKabuCard OichoKabuCardOf(i32 index);
// The last digit of the cards' sum (empty slots count 0).
i32 OichoKabuTotal(const OichoKabuCard* cards);
// The next card into `slot`; the deck is shuffled again at once after its
// 40th card.
void DealOichoKabuCard(OichoKabuContext& context, OichoKabuCard& slot);
// Bets on hands above the dealer's total minus bets on hands below it.
i32 OichoKabuBalance(const OichoKabuContext& context);
// The dealer's second card and, by its rules, a third; then its total.
void PlayOichoKabuDealer(OichoKabuContext& context);
// Every hand against the dealer (also those without a bet); the money
// moves and `results` gets each hand's result.
void JudgeOichoKabu(OichoKabuContext& context, u32 results[kOichoKabuHands]);

// The holder on `heap` at the start with 10000; null, with nothing left
// allocated, when the heap refuses.
[[nodiscard]] CMiniGameHolder* CreateOichoKabuGame(orgl::IMemoryAllocator* heap);
void DestroyOichoKabuGame(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder);

extern const SMiniGameKind kOichoKabuGameKind;
