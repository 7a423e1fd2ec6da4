#include "game/minigame/blackjack_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "game/minigame/mini_game_test_support.h"

namespace talv::testing {
namespace {

// Card codes: suit × 13 + rank - 1 (hearts 0-12, diamonds 13-25, ...).
constexpr i32 BjCode(i32 rank, i32 suit = 0) { return suit * 13 + rank - 1; }
constexpr i32 kAce = 1, kTen = 10, kJack = 11, kQueen = 12, kKing = 13;

BlackjackCard BjSlot(i32 rank) { return BlackjackCard{0, static_cast<u32>(rank)}; }

class BlackjackTest : public MiniGameFrames<BlackjackGameHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    StartGame(kBlackjackGameKind);
  }
  void TearDown() override {
    EndGame();
    MiniGameFrames::TearDown();
  }
  // The next deal takes `codes` in order (player, player, dealer, dealer,
  // then the draws); sixes after them. The deck does not start at 0, so the
  // deal does not shuffle first.
  void Script(std::initializer_list<i32> codes) {
    std::fill(std::begin(C().deck), std::end(C().deck), BjCode(6));
    std::copy(codes.begin(), codes.end(), C().deck + 1);
    C().deckPos = 1;
  }
  // From the title through the bet into the player's turn.
  void DealHand(i32 bet) {
    C().bet = bet;
    PressStep(4);  // title -> bet
    Step();
    PressStep(4);  // bet -> deal
    Step();        // the deal
    Step();
    ASSERT_EQ(Phase(), 3);
  }
  // The dealer's frames and the settlement.
  void PlayToSettlement() {
    ASSERT_GT(RunUntilPhase(5, 40), 0);
    Step();
  }
};

TEST_F(BlackjackTest, HandValuesCountAcesHighUnlessTheyBust) {
  const struct {
    std::initializer_list<i32> ranks;
    i32 value;
  } hands[] = {{{kAce, kAce}, 12},          {{kAce, kKing}, 21},       {{kAce, kAce, 9}, 21},
               {{kAce, 5, kKing}, 16},      {{kKing, kQueen, 5}, 25},  {{kAce, kAce, kAce, kAce}, 14},
               {{kJack, kTen, kAce}, 21},   {{7, 7, 7}, 21}};
  for (const auto& h : hands) {
    BlackjackCard cards[kBlackjackSlots];
    i32 n = 0;
    for (i32 r : h.ranks) cards[n++] = BjSlot(r);
    EXPECT_EQ(ComputeHandValue(cards, n), h.value) << n << " cards, first " << *h.ranks.begin();
  }
}

// Naturals beat three-card 21s and pay 2.5 times; two naturals draw; the
// ordinary rules decide the rest.
TEST_F(BlackjackTest, TheSettlementMovesTheMoneyByTheHand) {
  const struct {
    std::initializer_list<i32> player, dealer;
    i32 bet, outcome, change;
  } cases[] = {
      {{kAce, kKing}, {kAce, kQueen}, 500, kBlackjackDraw, 0},
      {{kAce, kKing}, {7, 4, kKing}, 300, kBlackjackPlayerWins, 750},
      {{7, 4, kKing}, {kAce, kJack}, 300, kBlackjackPlayerLoses, -300},
      {{kKing, 5, 9}, {kKing, 6, 8}, 200, kBlackjackPlayerLoses, -200},  // both bust: the player first
      {{kKing, 8}, {kQueen, 8}, 200, kBlackjackDraw, 0},
      {{kKing, 7}, {kQueen, kTen}, 100, kBlackjackPlayerLoses, -100},
      {{kKing, kTen}, {kQueen, 6, 8}, 100, kBlackjackPlayerWins, 100},
      {{kKing, 9}, {kQueen, 7}, 1000, kBlackjackPlayerWins, 1000},
  };
  for (const auto& c : cases) {
    BlackjackContext context;
    i32 n = 0;
    for (i32 r : c.player) context.playerHand[n++] = BjSlot(r);
    context.playerValue = ComputeHandValue(context.playerHand, n);
    n = 0;
    for (i32 r : c.dealer) context.dealerHand[n++] = BjSlot(r);
    context.dealerValue = ComputeHandValue(context.dealerHand, n);
    context.bet = c.bet;
    i32 before = 0;
    EXPECT_EQ(SettleBlackjackHand(context, &before), c.outcome) << c.bet;
    EXPECT_EQ(before, 10000);
    EXPECT_EQ(context.money - before, c.change) << c.bet;
  }
}

// The double needs money for twice the bet: with 900 and 500 it is neither
// shown nor taken; with 1000 it deals one card, goes to the dealer and
// settles on 1000, and the bet is 500 again once the settlement is left.
TEST_F(BlackjackTest, TheDoubleNeedsTheMoneyAndHalvesAgainAfterTheHand) {
  C().money = 900;
  Script({BjCode(5), BjCode(6), BjCode(kKing), BjCode(8), BjCode(kTen)});
  DealHand(500);
  S_MINI_GAME_PICTURE p = PressAndStep(kMiniGameButton1);
  EXPECT_FALSE(Shows(p, "\uE003ダブル", 150, 162));
  EXPECT_TRUE(Shows(p, "\uE002ヒット", 150, 120));
  EXPECT_EQ(Phase(), 3);
  EXPECT_EQ(NextPhase(), kMiniGameNoPhase) << "0x1 without the money does nothing";
  EXPECT_EQ(C().playerHand[2].rank, 0u);
  PressStep(kMiniGameButton8);  // stand: 11 against 18
  PlayToSettlement();
  EXPECT_EQ(C().money, 400);
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 0);

  C().money = 1000;
  Script({BjCode(5), BjCode(6), BjCode(kKing), BjCode(8), BjCode(kTen)});
  DealHand(500);
  EXPECT_TRUE(Shows(Picture(), "\uE003ダブル", 150, 162));
  PressStep(kMiniGameButton1);
  EXPECT_EQ(C().playerValue, 21);
  EXPECT_EQ(C().doubled, 1u);
  EXPECT_EQ(C().bet, 1000);
  EXPECT_EQ(NextPhase(), 4) << "one card, then the dealer";
  PlayToSettlement();
  EXPECT_EQ(C().money, 2000) << "21 of three cards against 18 wins the doubled bet";
  EXPECT_TRUE(Shows(Picture(), "所持金 : 1000 -> 2000", 150, 120));
  EXPECT_TRUE(Shows(Picture(), "ブラックジャック！", 500, 468));
  EXPECT_EQ(C().bet, 1000);
  PressStep(4);
  Step();
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(C().bet, 500);
  EXPECT_EQ(C().doubled, 0u);
  EXPECT_EQ(C().playerHand[0].suit, kBlackjackNoSuit) << "the hands are emptied";
}

// A double that busts still goes to the dealer, who draws nothing, and the
// player loses twice the chosen bet.
TEST_F(BlackjackTest, ABustingDoubleLetsTheDealerDrawNothing) {
  Script({BjCode(kTen), BjCode(6), BjCode(5), BjCode(6), BjCode(kKing), BjCode(kQueen)});
  DealHand(300);
  PressStep(kMiniGameButton1);
  EXPECT_EQ(C().playerValue, 26);
  PlayToSettlement();
  EXPECT_EQ(C().dealerHand[2].rank, 0u) << "the dealer stays on 11";
  EXPECT_EQ(C().deckPos, 6);
  EXPECT_EQ(C().money, 10000 - 600);
  EXPECT_TRUE(Shows(Picture(), "バスト・・・", 500, 468));
  EXPECT_TRUE(Shows(Picture(), "プレイヤーの負け・・・", 500, 350));
}

// The dealer draws one card a frame below 17 and stands on any 17, soft or
// hard; the player may hit on 21.
TEST_F(BlackjackTest, TheDealerDrawsToSeventeenAndStandsOnASoftOne) {
  const struct {
    std::initializer_list<i32> deal;
    i32 dealerCards, dealerValue;
  } cases[] = {
      {{kKing, 9, kAce, 6, kTen}, 2, 17},  // soft 17
      {{kKing, 9, 2, 3, 4, 2, 6}, 5, 17},  // 5, 9, 11, then 17
      {{kKing, 9, kTen, 5, kQueen}, 3, 25},
  };
  for (const auto& c : cases) {
    Script({});
    i32 at = 1;
    for (i32 r : c.deal) C().deck[at++] = BjCode(r);
    DealHand(100);
    PressStep(kMiniGameButton8);
    int frames = 0;
    for (Step(); Phase() == 4 && NextPhase() != 5; Step()) ++frames;
    EXPECT_EQ(frames, c.dealerCards - 2) << "one card a frame";
    Step();
    EXPECT_EQ(Phase(), 5);
    Step();
    EXPECT_EQ(C().dealerValue, c.dealerValue);
    EXPECT_TRUE(C().dealerHand[c.dealerCards - 1].rank > 0 && C().dealerHand[c.dealerCards].rank == 0);
    PressStep(4);
    Step();
    ASSERT_EQ(Phase(), 0);
  }
}

// The 52nd card shuffles the deck at once, with the generator's next draws.
TEST_F(BlackjackTest, TheFiftySecondCardReshufflesAtOnce) {
  for (i32 i = 0; i < 52; ++i) C().deck[i] = i;
  C().deckPos = 50;
  i32 expected[52];
  std::copy(std::begin(C().deck), std::end(C().deck), expected);
  const u32 state = g_sharedRandomState.load();
  ShuffleInts(expected, 52);
  g_sharedRandomState.store(state);
  DealHand(100);
  EXPECT_EQ(C().playerHand[0].rank, 12u);  // code 50: spade queen
  EXPECT_EQ(C().playerHand[0].suit, 3u);
  EXPECT_EQ(C().playerHand[1].rank, 13u);
  EXPECT_EQ(C().deckPos, 2);
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), C().deck));
  EXPECT_EQ(C().dealerHand[0].rank, static_cast<u32>(expected[0] % 13 + 1));
  EXPECT_EQ(C().dealerHand[1].suit, static_cast<u32>(expected[1] / 13));
}

// Holding up or down steps the bet on the press and on the repeats, never
// past 100 or 1000.
TEST_F(BlackjackTest, TheBetStaysBetweenOneAndTenHundred) {
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 1);
  for (int n = 0; n < 15; ++n) {
    input.Repeat(0, kMiniGameUp);
    Step();
  }
  EXPECT_EQ(C().bet, 1000);
  for (int n = 0; n < 3; ++n) {
    input.Repeat(0, kMiniGameDown);
    Step();
  }
  EXPECT_EQ(C().bet, 700);
  EXPECT_TRUE(Shows(Picture(), "賭け金 : 700", 150, 142));
  for (int n = 0; n < 15; ++n) PressStep(kMiniGameDown);
  EXPECT_EQ(C().bet, 100);
  PressStep(kMiniGameUp | kMiniGameDown);
  EXPECT_EQ(C().bet, 100) << "down is tested first";
}

// The dealer's first card lies face down in the deal and the player's turn
// and shows from the dealer's turn on; the title and the bet show only the
// labels.
TEST_F(BlackjackTest, TheDealersFirstCardIsHiddenUntilTheDealerPlays) {
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "プレイヤー", 500, 550));
  EXPECT_TRUE(Shows(p, "ディーラー", 500, 150));
  EXPECT_FALSE(Shows(p, "？？？", 470, 190));
  Script({BjCode(kKing), BjCode(9), BjCode(kQueen, 2), BjCode(8, 1)});
  DealHand(100);
  p = Picture();
  EXPECT_TRUE(Shows(p, "？？？", 470, 190));
  EXPECT_TRUE(Shows(p, "？", 470, 212));
  EXPECT_FALSE(Shows(p, "クラブ", 470, 190));
  EXPECT_TRUE(Shows(p, "ダイヤ", 550, 190));
  EXPECT_TRUE(Shows(p, "8", 550, 212));
  EXPECT_TRUE(Shows(p, "ハート", 470, 510));
  EXPECT_TRUE(Shows(p, "13", 470, 532));
  PressStep(kMiniGameButton8);
  Step();
  ASSERT_EQ(Phase(), 4);
  p = Picture();
  EXPECT_FALSE(Shows(p, "？？？", 470, 190));
  EXPECT_TRUE(Shows(p, "クラブ", 470, 190));
  EXPECT_TRUE(Shows(p, "12", 470, 212));
}

// A hand of twelve cards takes no thirteenth: repeated decks after a
// reshuffle could otherwise hold more low cards than the slots.
TEST_F(BlackjackTest, AFullHandTakesNoMoreCards) {
  Script({BjCode(kAce), BjCode(kAce), BjCode(kKing), BjCode(8)});
  for (i32 i = 5; i < 52; ++i) C().deck[i] = BjCode(kAce);
  DealHand(100);
  for (int n = 0; n < 12; ++n) PressStep(kMiniGameButton2);
  EXPECT_EQ(Phase(), 3);
  EXPECT_EQ(C().playerValue, 12);
  EXPECT_EQ(C().deckPos, 15) << "ten cards drawn, the eleventh hit refused";
  PressStep(kMiniGameButton8);
  PlayToSettlement();
  EXPECT_EQ(C().money, 9900);
}

TEST_F(BlackjackTest, TheTitleStartsOrQuits) {
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "\uE000ブラックジャック開始！", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 142));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
  EXPECT_EQ(Phase(), 0);
}

}  // namespace
}  // namespace talv::testing
