#include "game/minigame/chinchirorin_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/minigame/mini_game_test_support.h"
#include "game/ui/menu/menu_text_box.h"

namespace talv::testing {
namespace {

using Dice = std::vector<u16>;

class ChinchirorinTest : public MiniGameFrames<ChinchirorinGameHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    test::QueueChinchirorinThrows(nullptr, 0);
    StartGame(kChinchirorinGameKind);
  }
  void TearDown() override {
    test::QueueChinchirorinThrows(nullptr, 0);
    EndGame();
    MiniGameFrames::TearDown();
  }
  // The throws the next rolls land on, in order.
  static void Queue(std::initializer_list<Dice> throws) {
    std::vector<u16> faces;
    for (const Dice& d : throws) faces.insert(faces.end(), d.begin(), d.end());
    test::QueueChinchirorinThrows(reinterpret_cast<const u16(*)[3]>(faces.data()), static_cast<u32>(throws.size()));
  }
  CChinchirorinThrowStep& Throw() { return StepOf<CChinchirorinThrowStep>(3); }
  CChinchirorinGame& Game() { return holder->game; }
  // Steps, pressing decide whenever the player's throw waits for it, until
  // `phase` is current; the frames, or -1 past `limit`.
  int PlayUntil(i32 phase, int limit = 5000, f32 dt = 1.0f) {
    for (int n = 0; n < limit; ++n) {
      if (Phase() == phase) return n;
      if (Phase() == 3 && Throw().state == 0 && !Game().paused) {
        PressStep(4, dt);
      } else {
        Step(dt);
      }
    }
    return -1;
  }
  // As PlayUntil, until the step current answers `phase`: what it did is
  // still in the record.
  int PlayUntilAnswer(i32 phase, int limit = 5000) {
    for (int n = 0; n < limit; ++n) {
      if (NextPhase() == phase) return n;
      if (Phase() == 3 && Throw().state == 0 && !Game().paused) {
        PressStep(4);
      } else {
        Step();
      }
    }
    return -1;
  }
  // The title, then a deciding throw on the queue's first faces, to the
  // first throw of the first round.
  void StartTable() {
    Step();
    ASSERT_EQ(Phase(), 0);
    PressStep(4);
    ASSERT_GE(PlayUntil(1), 0);
    ASSERT_GE(PlayUntil(3), 0);
  }
  // Steps until the prompt shows, then answers yes (left, decide) or no
  // (decide on the box's first answer).
  void Answer(bool yes) {
    auto& step = StepOf<CChinchirorinContinueStep>(9);
    ASSERT_NE(step.prompt, nullptr);
    CMenuPromptBox* prompt = step.prompt;
    for (int n = 0; n < 60 && prompt->textState != CMenuFadePanel::kShown; ++n) Step();
    ASSERT_EQ(prompt->textState, CMenuFadePanel::kShown);
    Step();  // the box's first shown step takes no input
    if (yes) PressStep(kUiButtonLeft);
    PressStep(4);
    for (int n = 0; n < 60 && Phase() == 9; ++n) Step();
  }
};

TEST(ChinchirorinHands, TheDiceAreValuedByTheirRanks) {
  const struct {
    u16 dice[3];
    i32 hand;
    const char* name;
  } cases[] = {
      {{1, 1, 1}, 10, "ピンゾロ"}, {{2, 2, 2}, 9, "アラシ"},   {{6, 6, 6}, 9, "アラシ"},   {{4, 5, 6}, 8, "ジゴロ"},
      {{6, 4, 5}, 8, "ジゴロ"},    {{1, 2, 3}, 7, "ヒフミ"},   {{3, 1, 2}, 7, "ヒフミ"},   {{3, 3, 5}, 5, "出目五"},
      {{5, 3, 3}, 5, "出目五"},    {{3, 5, 5}, 3, "出目三"},   {{6, 6, 1}, 1, "出目一"},   {{2, 6, 2}, 6, "出目六"},
      {{0, 2, 2}, 11, "ションベン"}, {{2, 3, 0}, 11, "ションベン"}, {{1, 3, 5}, 0, "役なし"}, {{2, 4, 6}, 0, "役なし"},
      {{1, 2, 4}, 0, "役なし"},     {{3, 4, 5}, 0, "役なし"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EvaluateChinchirorinHand(c.dice), c.hand) << c.dice[0] << c.dice[1] << c.dice[2];
    EXPECT_STREQ(ChinchirorinHandName(c.hand), c.name);
  }
  EXPECT_STREQ(ChinchirorinHandName(kChinchirorinNotThrown), "");
  const u16 noFace[3] = {7, 1, 1};
  EXPECT_EQ(EvaluateChinchirorinHand(noFace), kChinchirorinShonben) << "a face past 6 is no face";
}

// Children against the dealer: equal draws, a higher code wins, a lower
// loses; the named hands decide alone; the dealer's 6 and 1 decide, its
// other points leave the round open.
TEST(ChinchirorinHands, AThrowIsJudgedAgainstTheDealer) {
  ChinchirorinContext c;
  c.dealer = 2;
  const struct {
    i32 seat, hand, dealerHand, outcome;
  } cases[] = {
      {0, 8, 3, kChinchirorinWin},  {0, 9, 10, kChinchirorinWin}, {0, 10, 10, kChinchirorinWin},
      {0, 7, 3, kChinchirorinLose}, {0, 11, 0, kChinchirorinLose}, {0, 3, 3, kChinchirorinDraw},
      {0, 0, 0, kChinchirorinDraw}, {0, 0, 1, kChinchirorinLose}, {0, 5, 3, kChinchirorinWin},
      {2, 6, 6, kChinchirorinWin},  {2, 1, 1, kChinchirorinLose}, {2, 3, 3, kChinchirorinOpen},
      {2, 0, 0, kChinchirorinOpen}, {2, 7, 7, kChinchirorinLose}, {2, 10, 10, kChinchirorinWin},
  };
  for (const auto& k : cases) {
    c.seats[2].hand = k.dealerHand;
    c.seats[k.seat].hand = k.hand;
    EXPECT_EQ(JudgeChinchirorinThrow(c, k.seat), k.outcome) << k.seat << " " << k.hand << " " << k.dealerHand;
  }
  EXPECT_EQ(JudgeChinchirorinThrow(c, kChinchirorinNoSeat), kChinchirorinOpen);
}

// Paid by the child's hand, or the dealer's for a child that never threw;
// the dealer takes the children's opposite.
TEST(ChinchirorinHands, TheDeltaPaysTheHandsMultiple) {
  ChinchirorinContext c;
  c.dealer = 0;
  c.seats[0].hand = 4;
  const i32 hands[3] = {8, 7, kChinchirorinNotThrown};
  const i32 outcomes[3] = {kChinchirorinWin, kChinchirorinLose, kChinchirorinLose};
  for (int q = 0; q < 3; ++q) {
    c.seats[q + 1].hand = hands[q];
    c.seats[q + 1].outcome = outcomes[q];
    c.seats[q + 1].bet = 100;
  }
  for (i32 s = 0; s < 4; ++s) ComputeChinchirorinDelta(c, s);
  EXPECT_EQ(c.seats[1].delta, 200);
  EXPECT_EQ(c.seats[2].delta, -200);
  EXPECT_EQ(c.seats[3].delta, -100);
  EXPECT_EQ(c.seats[0].delta, -200 + 200 + 100);
  c.seats[0].hand = 10;
  c.seats[3].delta = 0;
  ComputeChinchirorinDelta(c, 3);
  EXPECT_EQ(c.seats[3].delta, -500) << "a child that never threw pays by the dealer's ピンゾロ";
}

// Over many throws: faces 0-6, one die at most leaves the bowl (die 2 may
// repeat it), and every hand comes up.
TEST(ChinchirorinHands, AThrowLosesAtMostOneDie) {
  g_sharedRandomState.store(12345);
  ChinchirorinContext c;
  int outs = 0, hands[12] = {};
  for (int n = 0; n < 4000; ++n) {
    for (u32 k = 0; k < 3; ++k) ThrowChinchirorinDie(c, k);
    int zeros = 0;
    for (u16 d : c.dice) {
      EXPECT_LE(d, 6);
      zeros += d == 0;
    }
    // Die 2 may repeat a die that left.
    EXPECT_LE(zeros, c.dice[2] == 0 && (c.dice[0] == 0 || c.dice[1] == 0) ? 2 : 1);
    outs += zeros;
    ++hands[EvaluateChinchirorinHand(c.dice)];
  }
  EXPECT_GT(outs, 4000 * 3 / 100);
  EXPECT_LT(outs, 4000 * 20 / 100);
  for (int h = 0; h < 12; ++h) EXPECT_GT(hands[h], 0) << ChinchirorinHandName(h);
}

TEST_F(ChinchirorinTest, TheTitleIsEnteredOnTheFirstUpdateAndCancelQuits) {
  EXPECT_EQ(Phase(), kMiniGameNoPhase);
  EXPECT_EQ(NextPhase(), 0);
  for (const ChinchirorinSeat& s : C().seats) EXPECT_EQ(s.money, 10000);
  EXPECT_EQ(C().dealer, kChinchirorinNoSeat);
  EXPECT_STREQ(Game().board->panels[0].name, "RENJIRO0");
  EXPECT_STREQ(Game().board->panels[3].name, "KORVASHI3");
  S_MINI_GAME_PICTURE p = Frame();
  EXPECT_EQ(Phase(), 0);
  EXPECT_TRUE(Shows(p, "\uE000チンチロリン開始！", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 142));
  EXPECT_FALSE(Shows(p, "RENJIRO0", 524, 500)) << "no board on the title";
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
}

// The deciding throw's sum mod 4 (a die out counts 0) is the dealer; the
// others bet 100.
TEST_F(ChinchirorinTest, TheDecidingThrowChoosesTheDealer) {
  const struct {
    Dice dice;
    i32 dealer;
  } cases[] = {{{1, 1, 2}, 0}, {{0, 3, 2}, 1}, {{6, 6, 6}, 2}, {{1, 1, 1}, 3}};
  for (const auto& k : cases) {
    EndGame();
    StartGame(kChinchirorinGameKind);
    Queue({k.dice});
    StartTable();
    EXPECT_EQ(C().dealer, k.dealer);
    EXPECT_EQ(C().firstDealer, k.dealer);
    EXPECT_EQ(C().thrower, k.dealer);
    for (i32 s = 0; s < 4; ++s) {
      EXPECT_EQ(C().seats[s].bet, s == k.dealer ? 0 : 100);
      EXPECT_EQ(Game().board->panels[s].role, s == k.dealer ? kChinchirorinDealerRole : kChinchirorinChildRole);
    }
    EXPECT_EQ(Throw().state, k.dealer == 0 ? 0 : 1) << "only seat 0 waits for decide";
  }
}

// Rounds with seat 0 dealing: the money each seat ends the round with.
TEST_F(ChinchirorinTest, TheDealersThrowAndTheChildrensSettleTheRound) {
  const struct {
    const char* what;
    std::vector<Dice> throws;  // the dealer's, then the children's
    i32 money[4];
    bool childrenThrow;
  } cases[] = {
      {"ピンゾロ", {{1, 1, 1}}, {11500, 9500, 9500, 9500}, false},
      {"出目六", {{2, 2, 6}}, {10300, 9900, 9900, 9900}, false},
      {"出目一", {{3, 1, 3}}, {9700, 10100, 10100, 10100}, false},
      {"ヒフミ", {{2, 1, 3}}, {9400, 10200, 10200, 10200}, false},
      {"ションベン", {{0, 5, 5}}, {9700, 10100, 10100, 10100}, false},
      {"出目三 against ジゴロ, ヒフミ, 出目三", {{4, 4, 3}, {4, 5, 6}, {1, 2, 3}, {5, 3, 5}},
       {10000, 10200, 9800, 10000}, true},
  };
  for (const auto& k : cases) {
    EndGame();
    StartGame(kChinchirorinGameKind);
    std::vector<u16> faces = {1, 1, 2};
    for (const Dice& d : k.throws) faces.insert(faces.end(), d.begin(), d.end());
    test::QueueChinchirorinThrows(reinterpret_cast<const u16(*)[3]>(faces.data()), static_cast<u32>(faces.size() / 3));
    StartTable();
    ASSERT_EQ(C().dealer, 0);
    ASSERT_GE(PlayUntilAnswer(7), 0) << k.what;
    for (i32 s = 0; s < 4; ++s) {
      EXPECT_EQ(C().seats[s].money, k.money[s]) << k.what << " seat " << s;
      EXPECT_EQ(C().seats[s].delta, k.money[s] - 10000) << k.what << " seat " << s;
      EXPECT_EQ(C().seats[s].bet, 0);
      if (s > 0) {
        EXPECT_EQ(C().seats[s].hand != kChinchirorinNotThrown, k.childrenThrow) << k.what;
      }
    }
    if (k.childrenThrow) {
      EXPECT_EQ(C().seats[1].outcome, kChinchirorinWin);
      EXPECT_EQ(C().seats[2].outcome, kChinchirorinLose);
      EXPECT_EQ(C().seats[3].outcome, kChinchirorinDraw);
    }
  }
}

// Three 役なし in a row: "もう１回！" before the second and third throw,
// then the seat is judged with 役なし and the next seat throws.
TEST_F(ChinchirorinTest, ASeatWithoutAHandThrowsThreeTimes) {
  Queue({{1, 1, 2}, {1, 3, 5}, {2, 4, 6}, {1, 2, 4}});
  StartTable();
  std::vector<bool> again;
  for (int t = 0; t < 3; ++t) {
    ASSERT_EQ(Phase(), 3);
    ASSERT_EQ(C().thrower, 0);
    again.push_back(Shows(Picture(), "もう１回！", 200, 210));
    EXPECT_EQ(C().throwCount, t);
    PressStep(4);
    // To the next wait for decide, or to the judge.
    for (int n = 0; n < 400 && NextPhase() != 5; ++n) {
      Step();
      if (Phase() == 3 && NextPhase() == kMiniGameNoPhase && Throw().state == 0) break;
    }
  }
  EXPECT_EQ(again, (std::vector<bool>{false, true, true}));
  ASSERT_GE(PlayUntilAnswer(5), 0);
  EXPECT_EQ(C().seats[0].hand, kChinchirorinNoHand);
  EXPECT_EQ(C().throwCount, 0);
  Step();
  EXPECT_EQ(C().seats[0].outcome, kChinchirorinOpen) << "the dealer's 役なし leaves the round open";
  EXPECT_EQ(C().thrower, 1);
  EXPECT_EQ(NextPhase(), 3);
}

// A throw: 0.75 s of rolling, a 0.5 s pause and 1.0 s with the hand's
// name, in the same seconds at 60 and at 30 frames a second.
TEST_F(ChinchirorinTest, AThrowRollsPausesAndShowsItsName) {
  for (f32 dt : {1.0f, 2.0f}) {
    EndGame();
    StartGame(kChinchirorinGameKind);
    Queue({{1, 1, 3}, {2, 3, 3}, {4, 5, 6}});  // seat 1 deals and leaves the round open
    StartTable();
    ASSERT_EQ(C().dealer, 1);
    ASSERT_EQ(Throw().state, 1) << "seat 1 rolls at once";
    int rolling = 0, paused = 0, named = 0;
    bool nameShown = false;
    while (Throw().state != 2 && rolling < 200) {
      Step(dt);
      ++rolling;
    }
    Step(dt);  // the throw asks for the pause
    ASSERT_EQ(Game().paused, 1u);
    while (Game().paused && paused < 200) {
      Step(dt);
      ++paused;
    }
    ASSERT_EQ(Phase(), 4);
    const auto name = DrawMiniGamePicture([] {
                        MiniGameTextStyle();
                        g_TextPrinter.size = g_TextPrinter.lineHeight = 30.0f;
                        MiniGamePrint("出目二", 500, 400);
                      }).glyphs;
    for (int n = 0; Phase() == 4 && n < 200; ++n) {
      Step(dt);
      if (Picture().Has(name)) ++named;
    }
    nameShown = named > 0;
    const f32 frame = dt / 60.0f;
    EXPECT_NEAR(rolling * frame, 0.75f, frame + 1e-4f) << dt;
    EXPECT_NEAR((paused + 1) * frame, 0.5f, frame + 1e-4f) << dt;
    EXPECT_NEAR(named * frame, 1.0f, 2 * frame + 1e-4f) << dt;
    EXPECT_TRUE(nameShown);
    EXPECT_EQ(C().seats[1].hand, 2);
  }
}

TEST_F(ChinchirorinTest, TheBoardShowsTheSeatsAndWhoseTurnItIs) {
  Queue({{1, 1, 2}});
  StartTable();
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "親", 500, 500));
  EXPECT_TRUE(Shows(p, "子", 300, 300));
  EXPECT_TRUE(Shows(p, "RENJIRO0", 524, 500));
  EXPECT_TRUE(Shows(p, "町人1", 324, 300));
  EXPECT_TRUE(Shows(p, "    0/10000", 500, 524));
  EXPECT_TRUE(Shows(p, "  100/10000", 300, 324));
  EXPECT_TRUE(Shows(p, "増減     0", 524, 548));
  EXPECT_TRUE(Shows(p, "親の番", 200, 180, 4));
  EXPECT_TRUE(Shows(p, "\uE000サイコロを振る", 150, 150));
  EXPECT_GE(p.layers[kMiniGameShapeLayer], 4u) << "the role boxes";
}

// After four dealers the question: yes keeps the money and decides a new
// dealer; no returns to the title.
TEST_F(ChinchirorinTest, AfterEverySeatHasDealtTheGameAsksToContinue) {
  for (bool yes : {true, false}) {
    EndGame();
    StartGame(kChinchirorinGameKind);
    Queue({{1, 1, 2}, {1, 1, 1}, {2, 2, 6}, {2, 2, 6}, {2, 2, 6}, {3, 3, 3}});
    StartTable();
    ASSERT_GE(PlayUntil(9), 0);
    EXPECT_EQ(C().dealer, 0);
    for (int n = 0; n < 3; ++n) Step();
    EXPECT_STREQ(StepOf<CChinchirorinContinueStep>(9).prompt->GetText(), "続けますか？");
    const u32 blocks = heap.CountUsedBlocks();
    Answer(yes);
    EXPECT_EQ(heap.CountUsedBlocks(), blocks - 1) << "the prompt goes with its phase";
    const i32 money[4] = {10000 + 1500 - 300, 10000 - 500 + 300 - 200, 10000 - 500 - 200 + 300,
                          10000 - 500 - 200 + 300};
    for (i32 s = 0; s < 4; ++s) EXPECT_EQ(C().seats[s].money, money[s]) << s;
    EXPECT_EQ(C().dealer, kChinchirorinNoSeat);
    EXPECT_EQ(C().seats[0].hand, kChinchirorinNotThrown);
    if (yes) {
      EXPECT_EQ(Phase(), 3);
      EXPECT_TRUE(Shows(Picture(), "親を決めます", 150, 150));
      ASSERT_GE(PlayUntil(2), 0);
      EXPECT_EQ(C().dealer, 1) << "3 + 3 + 3";
    } else {
      EXPECT_EQ(Phase(), 0);
      PressStep(8);
      EXPECT_EQ(holder->finished, 1u);
    }
  }
}

TEST_F(ChinchirorinTest, CreateTakesTheStepsAndTheBoardAndNoPromptAnswersNo) {
  EXPECT_EQ(CountCreateAllocations(heap, kChinchirorinGameKind), 13) << "holder, array, ten steps, board";
  EndGame();
  CFailingAllocator failing(&heap, 13);
  holder = static_cast<ChinchirorinGameHolder*>(CreateChinchirorinGame(&failing));
  ASSERT_NE(holder, nullptr);
  Queue({{1, 1, 2}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  StartTable();
  ASSERT_GE(PlayUntil(9), 0);
  EXPECT_EQ(StepOf<CChinchirorinContinueStep>(9).prompt, nullptr);
  Step();
  EXPECT_EQ(Phase(), 0);
  DestroyChinchirorinGame(&failing, holder);
  holder = nullptr;
}

}  // namespace
}  // namespace talv::testing
