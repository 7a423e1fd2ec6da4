#include "game/minigame/oicho_kabu_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "game/minigame/mini_game_test_support.h"

namespace talv::testing {
namespace {

// Deck index of a card of `value` (1-10) in picture row `row` (0-3).
constexpr i32 KabuCard(i32 value, i32 row = 3) { return row * 10 + value - 1; }

void SetKabuCards(OichoKabuCard* slots, std::initializer_list<i32> values) {
  i32 n = 0;
  for (i32 v : values) slots[n++] = OichoKabuCardOf(KabuCard(v));
}

class OichoKabuTest : public MiniGameFrames<OichoKabuGameHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    StartGame(kOichoKabuGameKind);
  }
  void TearDown() override {
    EndGame();
    MiniGameFrames::TearDown();
  }
  // The next deals take the cards of `values` in order (hands 0-3 and the
  // dealer; hands 0-3; third cards; the dealer's second and third); fives
  // after them. The deck does not start at 0, so no deal shuffles first.
  void Script(std::initializer_list<i32> values) {
    std::fill(std::begin(C().deck), std::end(C().deck), KabuCard(5));
    i32 at = 1;
    for (i32 v : values) C().deck[at++] = KabuCard(v);
    C().deckPos = 1;
  }
  // From the start through the first deal into the bets.
  void ToBets() {
    PressStep(4);
    Step();  // the first deal
    Step();
    ASSERT_EQ(Phase(), 2);
  }
  // Bets placed, the second deal and the third cards' first frame.
  void ToThirdCards(std::initializer_list<i32> bets) {
    std::copy(bets.begin(), bets.end(), C().bets);
    PressStep(4);
    Step();  // the second deal
    Step();
    ASSERT_EQ(Phase(), 4);
  }
  COichoKabuResultStep& Result() { return StepOf<COichoKabuResultStep>(6); }
};

TEST_F(OichoKabuTest, CardsHaveTheirMonthAndPictureClass) {
  const struct {
    i32 index, cls, value;
  } cards[] = {{0, 0, 1},  {2, 0, 3},  {7, 0, 8},  {1, 1, 2},  {9, 1, 10}, {10, 2, 1},
               {12, 2, 3}, {17, 1, 8}, {15, 2, 6}, {20, 3, 1}, {37, 3, 8}, {39, 3, 10}};
  for (const auto& c : cards) {
    const OichoKabuCard card = OichoKabuCardOf(c.index);
    EXPECT_EQ(card.cls, c.cls) << c.index;
    EXPECT_EQ(card.value, c.value) << c.index;
  }
  OichoKabuCard hand[3];
  SetKabuCards(hand, {9, 8, 7});
  EXPECT_EQ(OichoKabuTotal(hand), 4);
  hand[2] = OichoKabuCard{};
  EXPECT_EQ(OichoKabuTotal(hand), 7);
}

// Bets move by 100 on presses and repeats; a raise that would take the
// four past 1000 is undone; left and right wrap over the hands.
TEST_F(OichoKabuTest, BetsOfThreeThreeThreeAndOneHundredAllowNoRaise) {
  ToBets();
  const u32 presses[] = {kMiniGameUp, kMiniGameUp, kMiniGameUp, kMiniGameRight, kMiniGameUp, kMiniGameUp,
                         kMiniGameUp, kMiniGameRight, kMiniGameUp, kMiniGameUp, kMiniGameUp, kMiniGameRight,
                         kMiniGameUp};
  for (u32 bits : presses) PressStep(bits);
  EXPECT_EQ(C().bets[3], 100);
  input.Repeat(0, kMiniGameUp);
  Step();
  PressStep(kMiniGameUp);
  EXPECT_EQ(C().bets[3], 100) << "the four bets make 1000";
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "100", 630, 248));
  EXPECT_TRUE(Shows(p, "↓", 630, 270));
  EXPECT_TRUE(Shows(p, "所持金 : 10000", 150, 120));
  PressStep(kMiniGameDown);
  PressStep(kMiniGameDown);
  EXPECT_EQ(C().bets[3], 0) << "not below 0";
  PressStep(kMiniGameRight);
  PressStep(kMiniGameLeft);
  PressStep(kMiniGameLeft);
  PressStep(kMiniGameDown);
  EXPECT_EQ(C().bets[2], 200) << "right wraps from 3 to 0, left back over 0 to 3 and on to 2";
  EXPECT_EQ(C().bets[0], 300);
  EXPECT_EQ(C().money, 10000) << "money does not move with the bets";
}

// Without bets the deal goes on: the third cards pass every hand, the
// dealer draws on 4-6 (balance 0) and every hand is judged, the money
// unchanged.
TEST_F(OichoKabuTest, ADealWithoutBetsJudgesEveryHand) {
  Script({1, 2, 5, 6, 2, 2, 2, 2, 2, 3, 2});
  ToBets();
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "？？", 510, 190)) << "the dealer's first card lies face down";
  EXPECT_TRUE(Shows(p, "カス", 390, 290));
  EXPECT_TRUE(Shows(p, "1", 390, 312));
  ToThirdCards({0, 0, 0, 0});
  ASSERT_GT(RunUntilPhase(6, 10), 0);
  EXPECT_EQ(C().dealerTotal, 7) << "2 and 3, then a third card on 5";
  EXPECT_EQ(C().dealerCards[2].value, 2);
  for (u32 h = 0; h < 4; ++h) EXPECT_EQ(C().hands[h][2].value, 0) << h;
  EXPECT_EQ(C().deckPos, 12);
  Step();
  const u32 expected[4] = {kOichoKabuLose, kOichoKabuLose, kOichoKabuDraw, kOichoKabuWin};
  const char* words[4] = {"負", "負", "引分", "勝"};
  p = Picture();
  for (u32 h = 0; h < 4; ++h) {
    EXPECT_EQ(Result().results[h], expected[h]) << h;
    EXPECT_TRUE(Shows(p, words[h], 390.0f + 80.0f * h, 248)) << h;
    EXPECT_TRUE(Shows(p, "0", 390.0f + 80.0f * h, 268)) << h;
  }
  EXPECT_TRUE(Shows(p, "所持金 : 10000 -> 10000", 150, 120));
  EXPECT_TRUE(Shows(p, "カス", 430, 190)) << "three dealer cards, the first face up";
  EXPECT_FALSE(Shows(p, "？？", 430, 190));
  PressStep(4);
  Step();
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(Result().results[0], kOichoKabuNotJudged);
  EXPECT_EQ(C().hands[0][0].value, 0) << "the table is cleared";
  EXPECT_EQ(C().dealerTotal, 0);
}

// A hand at 4-6 waits for the player, one hand a frame: 0x8 draws, 0x4
// passes, both in one frame draw; low hands draw and high hands stand by
// themselves.
TEST_F(OichoKabuTest, AHandOfFourToSixWaitsForThePlayer) {
  Script({2, 2, 5, 5, 7, 3, 2, 5, 2, 4, 5});
  ToBets();
  ToThirdCards({100, 100, 100, 100});
  for (int n = 0; n < 30; ++n) Step();
  EXPECT_EQ(StepOf<COichoKabuThirdCardStep>(4).hand, 0u);
  EXPECT_EQ(C().hands[0][2].value, 0);
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "\uE000もう一枚引く", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE001引かない", 150, 142));
  EXPECT_TRUE(Shows(p, "↓", 390, 270));
  PressStep(kMiniGameButton8 | 0x4);
  EXPECT_EQ(C().hands[0][2].value, 4);
  EXPECT_EQ(C().totals[0], 9);
  Step();
  EXPECT_EQ(StepOf<COichoKabuThirdCardStep>(4).hand, 1u) << "hand 1 (4) waits";
  PressStep(0x4);
  EXPECT_EQ(C().hands[1][2].value, 0);
  EXPECT_EQ(C().totals[1], 4);
  Step();  // hand 2: 0, draws
  EXPECT_EQ(C().hands[2][2].value, 5);
  Step();  // hand 3: 6 + 1 = 7, stands
  EXPECT_EQ(C().hands[3][2].value, 0);
  EXPECT_EQ(NextPhase(), 5);
}

// The dealer stands on 9-1 and 4-1, draws on 0-3, stands on 7-9, and on 4-6
// stands only when the bets it would face add up below 0.
TEST_F(OichoKabuTest, TheDealerDrawsByItsBalance) {
  const struct {
    i32 first, second;
    i32 totals[4], bets[4];
    bool draws;
  } cases[] = {
      {2, 3, {7, 3, 0, 0}, {100, 200, 0, 0}, false},  // 100 - 200
      {2, 3, {7, 3, 0, 0}, {100, 100, 0, 0}, true},   // 0
      {2, 3, {7, 5, 9, 0}, {100, 500, 0, 0}, true},   // the equal hand adds nothing
      {2, 3, {7, 3, 0, 0}, {200, 100, 0, 0}, true},
      {9, 1, {9, 9, 9, 9}, {100, 100, 100, 100}, false},
      {4, 1, {9, 9, 9, 9}, {100, 100, 100, 100}, false},
      {5, 8, {9, 9, 9, 9}, {0, 0, 0, 0}, true},   // 3
      {5, 2, {0, 0, 0, 0}, {100, 0, 0, 0}, false},  // 7
  };
  for (const auto& c : cases) {
    OichoKabuContext context;
    std::fill(std::begin(context.deck), std::end(context.deck), KabuCard(2));
    context.deck[5] = KabuCard(c.second);
    context.deckPos = 5;
    context.dealerCards[0] = OichoKabuCardOf(KabuCard(c.first));
    std::copy(std::begin(c.totals), std::end(c.totals), context.totals);
    std::copy(std::begin(c.bets), std::end(c.bets), context.bets);
    PlayOichoKabuDealer(context);
    EXPECT_EQ(context.dealerCards[2].value != 0, c.draws) << c.first << "-" << c.second << " " << c.bets[0];
    EXPECT_EQ(context.dealerTotal, (c.first + c.second + (c.draws ? 2 : 0)) % 10);
  }
}

// The judgement: triples win double, the dealer's 9-1 and triples beat
// plain hands, two triples compare totals (a draw pays the bet once).
TEST_F(OichoKabuTest, TriplesAndTheDealersNineOneChangeTheJudgement) {
  const struct {
    std::initializer_list<i32> hand, dealer;
    u32 result;
    i32 change;
  } cases[] = {
      {{4, 4}, {9, 1}, kOichoKabuLose, -200},
      {{9, 9, 1}, {9, 1}, kOichoKabuLose, -200},
      {{3, 3, 3}, {9, 1}, kOichoKabuWin, 400},
      {{3, 3, 3}, {2, 2, 2}, kOichoKabuWin, 400},    // 9 over 6
      {{2, 2, 2}, {3, 3, 3}, kOichoKabuLose, -200},  // 6 under 9
      {{3, 3, 3}, {3, 3, 3}, kOichoKabuDraw, 200},
      {{8, 1}, {3, 3, 3}, kOichoKabuLose, -200},
      {{8, 1}, {4, 4}, kOichoKabuWin, 200},
      {{5, 3}, {4, 4}, kOichoKabuDraw, 0},
      {{5, 2}, {4, 4}, kOichoKabuLose, -200},
  };
  for (const auto& c : cases) {
    OichoKabuContext context;
    SetKabuCards(context.hands[0], c.hand);
    SetKabuCards(context.dealerCards, c.dealer);
    context.totals[0] = OichoKabuTotal(context.hands[0]);
    context.dealerTotal = OichoKabuTotal(context.dealerCards);
    context.bets[0] = 200;
    u32 results[4] = {};
    JudgeOichoKabu(context, results);
    EXPECT_EQ(results[0], c.result) << *c.hand.begin() << " against " << *c.dealer.begin();
    EXPECT_EQ(context.money - 10000, c.change) << *c.hand.begin() << " against " << *c.dealer.begin();
  }
}

// The 41st card comes from the deck shuffled the moment its 40th was dealt.
TEST_F(OichoKabuTest, TheFortyFirstCardComesFromAFreshlyShuffledDeck) {
  C().deckPos = 39;
  i32 expected[40];
  std::copy(std::begin(C().deck), std::end(C().deck), expected);
  const u32 state = g_sharedRandomState.load();
  ShuffleInts(expected, 40);
  g_sharedRandomState.store(state);
  ToBets();
  EXPECT_EQ(C().hands[0][0].value, 10);
  EXPECT_EQ(C().hands[0][0].cls, 3);
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), C().deck));
  for (u32 h = 1; h < 4; ++h) EXPECT_EQ(C().hands[h][0].value, OichoKabuCardOf(expected[h - 1]).value) << h;
  EXPECT_EQ(C().dealerCards[0].value, OichoKabuCardOf(expected[3]).value);
  EXPECT_EQ(C().deckPos, 4);
}

TEST_F(OichoKabuTest, TheStartStartsOrQuits) {
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "\uE000おいちょかぶ開始！", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 142));
  EXPECT_TRUE(Shows(p, "子(プレイヤー)", 500, 550));
  EXPECT_TRUE(Shows(p, "親", 500, 150));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
}

}  // namespace
}  // namespace talv::testing
