#include "game/minigame/janken_game.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/minigame/mini_game_test_support.h"

namespace talv::testing {
namespace {

using Hands = std::array<u32, kJankenSlots>;

class JankenTest : public MiniGameTest {
 protected:
  void SetUp() override {
    MiniGameTest::SetUp();
    holder = static_cast<JankenGameHolder*>(CreateJankenGame(&heap));
    ASSERT_NE(holder, nullptr);
  }
  void TearDown() override {
    DestroyJankenGame(&heap, holder);
    MiniGameTest::TearDown();
  }

  JankenContext& C() { return holder->context; }
  CJankenPlayStep& Play() { return *static_cast<CJankenPlayStep*>(holder->game.GetStep(1)); }
  i32 Phase() const { return holder->game.GetCurrentPhase(); }
  Hands HandsNow() { return {C().hand[0], C().hand[1], C().hand[2], C().hand[3]}; }
  Hands States() { return {C().state[0], C().state[1], C().state[2], C().state[3]}; }

  // One frame: the update with the pad as pressed (released after it),
  // then the draw.
  S_MINI_GAME_PICTURE Frame(f32 dt = 1.0f) {
    holder->Update(dt);
    Release();
    return DrawMiniGamePicture([&] { holder->Draw2D(); });
  }
  // From the set-up: `n` participants, `rounds` to win, decide.
  void Start(u32 n, u32 rounds) {
    ASSERT_EQ(Phase(), 0);
    C().participants = n;
    C().roundsToWin = rounds;
    Press(4);
    Frame();
    Frame();
    ASSERT_EQ(Phase(), 1);
  }
  // Frames until the call shows whole and the hands are taken.
  void UntilWaiting() {
    for (int n = 0; n < 100 && !Play().waiting; ++n) Frame();
    ASSERT_TRUE(Play().waiting);
  }
  // The player's hand button(s) once the call has shown; the result phase
  // runs from the next frame.
  void ShowHand(u32 bits) {
    UntilWaiting();
    Press(bits);
    Frame();
    ASSERT_EQ(holder->game.GetNextPhase(), 2);
    Frame();
    ASSERT_EQ(Phase(), 2);
  }
  // The result's 2.5 s: the picture of its last frame in phase 2.
  S_MINI_GAME_PICTURE UntilResultEnds() {
    S_MINI_GAME_PICTURE last;
    for (int n = 0; n < 400 && holder->game.GetNextPhase() == kMiniGameNoPhase; ++n) last = Frame();
    return last;
  }
  // A state of the shared generator from which its next draws below 3 are
  // these hands.
  static u32 SeedFor(const std::vector<u32>& hands) {
    for (u32 seed = 1;; ++seed) {
      u32 x = seed;
      bool match = true;
      for (u32 hand : hands) match = match && ReferenceDraw(x, 3) == hand;
      if (match) return seed;
    }
  }

  JankenGameHolder* holder = nullptr;
};

TEST_F(JankenTest, JudgeJankenRound) {
  struct Case {
    u32 participants;
    Hands hands, before;
    u32 draw, continues;
    Hands after;
    Hands wins;
  };
  constexpr u32 R = kJankenRock, S = kJankenScissors, P = kJankenPaper, N = kJankenNoHand;
  constexpr u32 In = kJankenInPlay, Won = kJankenWon, Out = kJankenOut;
  const Case cases[] = {
      // Equal hands: a draw, nobody out.
      {2, {R, R, N, N}, {In, In, In, In}, 1, 0, {In, In, In, In}, {0, 0, 0, 0}},
      // All three kinds: a draw.
      {3, {R, S, P, N}, {In, In, In, In}, 1, 0, {In, In, In, In}, {0, 0, 0, 0}},
      // Two rocks beat two scissors: they play on.
      {4, {R, R, S, S}, {In, In, In, In}, 0, 1, {Won, Won, Out, Out}, {0, 0, 0, 0}},
      // A sole winner takes the round.
      {2, {S, P, N, N}, {In, In, In, In}, 0, 0, {Won, Out, In, In}, {1, 0, 0, 0}},
      {3, {P, R, R, N}, {In, In, In, In}, 0, 0, {Won, Out, Out, In}, {1, 0, 0, 0}},
      // Those out count nowhere; slots beyond the participants neither.
      {3, {N, P, R, S}, {Out, Won, Won, In}, 0, 0, {Out, Won, Out, In}, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    JankenContext context;
    context.participants = c.participants;
    context.draw = context.continues = 1;
    for (u32 i = 0; i < kJankenSlots; ++i) {
      context.hand[i] = c.hands[i];
      context.state[i] = c.before[i];
    }
    JudgeJankenRound(context);
    const Hands states = {context.state[0], context.state[1], context.state[2], context.state[3]};
    const Hands wins = {context.wins[0], context.wins[1], context.wins[2], context.wins[3]};
    EXPECT_EQ(context.draw, c.draw) << c.participants << " " << c.hands[0];
    EXPECT_EQ(context.continues, c.continues) << c.participants << " " << c.hands[0];
    EXPECT_EQ(states, c.after) << c.participants << " " << c.hands[0];
    EXPECT_EQ(wins, c.wins) << c.participants << " " << c.hands[0];
  }
}

TEST_F(JankenTest, TheSetupSetsParticipantsAndRoundsAndCancelFinishes) {
  S_MINI_GAME_PICTURE picture = DrawMiniGamePicture([&] { holder->Draw2D(); });
  EXPECT_TRUE(Shows(picture, "->", 150, 120));
  EXPECT_TRUE(Shows(picture, "参加人数 : 2", 194, 120));
  EXPECT_TRUE(Shows(picture, "何回勝負 : 1", 194, 142));
  struct Move {
    u32 bits;
    u32 participants, rounds;
    i32 row;
  };
  const Move moves[] = {
      {kMiniGameRight, 3, 1, 0}, {kMiniGameRight, 4, 1, 0}, {kMiniGameRight, 4, 1, 0}, {kMiniGameLeft, 3, 1, 0},
      {kMiniGameUp, 3, 1, 1},    {kMiniGameLeft, 3, 1, 1},  {kMiniGameRight, 3, 2, 1}, {kMiniGameDown, 3, 2, 0},
      {kMiniGameDown, 3, 2, 1},  {kMiniGameRight | kMiniGameDown, 3, 2, 0},  // down is tested first
  };
  for (const Move& m : moves) {
    Press(m.bits);
    picture = Frame();
    EXPECT_EQ(C().participants, m.participants) << m.bits;
    EXPECT_EQ(C().roundsToWin, m.rounds) << m.bits;
    EXPECT_EQ(static_cast<CJankenSetupStep*>(holder->game.GetStep(0))->row, m.row) << m.bits;
  }
  Press(kMiniGameDown);
  Frame();
  for (int n = 0; n < 6; ++n) {
    Press(kMiniGameRight);
    Frame();
  }
  EXPECT_EQ(C().roundsToWin, 5u);
  picture = DrawMiniGamePicture([&] { holder->Draw2D(); });
  EXPECT_TRUE(Shows(picture, "->", 150, 142));
  EXPECT_TRUE(Shows(picture, "何回勝負 : 5", 194, 142));
  EXPECT_TRUE(Shows(picture, "\uE001終わる", 150, 182));

  Press(8);
  Frame();
  EXPECT_EQ(C().finished, 1u);
  EXPECT_EQ(holder->finished, 1u) << "the holder copies the context's finished word";
  EXPECT_EQ(Phase(), 0);
}

// "じゃんけん" grows a character every 0.025 s; once whole, the hands count.
TEST_F(JankenTest, TheCallAppearsOneCharacterEveryHundredthAndAQuarter) {
  const char* call = "じゃんけん";
  ASSERT_NO_FATAL_FAILURE(Start(2, 1));
  // Start's second frame ran 1/60 s of phase 1.
  const struct {
    int updates;
    i32 chars;
  } checks[] = {{2, 1}, {4, 2}, {5, 3}, {7, 4}, {8, 5}};
  int updates = 1;
  for (const auto& c : checks) {
    S_MINI_GAME_PICTURE picture;
    while (updates < c.updates) {
      picture = Frame();
      ++updates;
    }
    EXPECT_TRUE(picture.Has(MiniGameGlyphs(call, 500, 300, 0, c.chars))) << c.updates;
    if (c.chars < 5) {
      EXPECT_FALSE(picture.Has(MiniGameGlyphs(call, 500, 300, 0, c.chars + 1))) << c.updates;
      EXPECT_EQ(Play().waiting, 0u) << c.updates;
    }
  }
  EXPECT_EQ(Play().waiting, 1u);
  EXPECT_EQ(Play().shown, -1);
}

TEST_F(JankenTest, EqualHandsAreADrawAndTheRoundIsReplayedWithNobodyOut) {
  ASSERT_NO_FATAL_FAILURE(Start(2, 1));
  g_sharedRandomState.store(SeedFor({kJankenScissors}));
  ASSERT_NO_FATAL_FAILURE(ShowHand(kMiniGameButton2));
  EXPECT_EQ(HandsNow(), (Hands{kJankenScissors, kJankenScissors, kJankenNoHand, kJankenNoHand}));
  const S_MINI_GAME_PICTURE picture = UntilResultEnds();
  EXPECT_TRUE(Shows(picture, "あいこ", 500, 300));
  EXPECT_TRUE(Shows(picture, "チョキ", 300, 362)) << "COM1's hand";
  EXPECT_TRUE(Shows(picture, "参加", 500, 522));
  EXPECT_EQ(holder->game.GetNextPhase(), 1);
  Frame();
  EXPECT_EQ(Phase(), 1);
  EXPECT_EQ(States(), (Hands{kJankenInPlay, kJankenInPlay, kJankenInPlay, kJankenInPlay}));
  EXPECT_EQ(C().wins[0] + C().wins[1], 0u);
}

// Rock, rock, scissors, scissors: the rocks play on among themselves; the
// scissors stay out with hand 3. Computer hands are drawn in slot order.
TEST_F(JankenTest, WinnersOfASharedHandPlayOnAndTheLosersStayOut) {
  ASSERT_NO_FATAL_FAILURE(Start(4, 1));
  g_sharedRandomState.store(SeedFor({kJankenRock, kJankenScissors, kJankenScissors}));
  ASSERT_NO_FATAL_FAILURE(ShowHand(kMiniGameButton1));
  EXPECT_EQ(HandsNow(), (Hands{kJankenRock, kJankenRock, kJankenScissors, kJankenScissors}));
  S_MINI_GAME_PICTURE picture = UntilResultEnds();
  EXPECT_TRUE(Shows(picture, "まだまだ", 500, 300));
  EXPECT_TRUE(Shows(picture, "負け", 500, 122)) << "COM2";
  EXPECT_TRUE(Shows(picture, "負け", 700, 322)) << "COM3";
  EXPECT_EQ(States(), (Hands{kJankenWon, kJankenWon, kJankenOut, kJankenOut}));

  // The next round: only COM1 draws (one step of the generator).
  Frame();
  ASSERT_EQ(Phase(), 1);
  u32 x = SeedFor({kJankenScissors});
  g_sharedRandomState.store(x);
  (void)ReferenceDraw(x, 3);
  ASSERT_NO_FATAL_FAILURE(ShowHand(kMiniGameButton8));
  EXPECT_EQ(g_sharedRandomState.load(), x);
  EXPECT_EQ(HandsNow(), (Hands{kJankenPaper, kJankenScissors, kJankenNoHand, kJankenNoHand}));
  EXPECT_EQ(States(), (Hands{kJankenOut, kJankenWon, kJankenOut, kJankenOut}));
  EXPECT_EQ(C().wins[1], 1u);
  picture = DrawMiniGamePicture([&] { holder->Draw2D(); });
  EXPECT_TRUE(Shows(picture, "負け", 500, 122));
  EXPECT_FALSE(Shows(picture, "チョキ", 500, 162)) << "the losers show no hand";
  EXPECT_TRUE(Shows(picture, "COM1", 500, 300));
  EXPECT_TRUE(Shows(picture, "の勝ち！", 500, 322));
}

TEST_F(JankenTest, WithThePlayerOutTheComputersPlayWithoutInput) {
  ASSERT_NO_FATAL_FAILURE(Start(3, 3));
  g_sharedRandomState.store(SeedFor({kJankenRock, kJankenRock}));
  ASSERT_NO_FATAL_FAILURE(ShowHand(kMiniGameButton2));
  EXPECT_EQ(States(), (Hands{kJankenOut, kJankenWon, kJankenWon, kJankenInPlay}));
  UntilResultEnds();
  Frame();
  ASSERT_EQ(Phase(), 1);
  // No pad at all: the round runs once the call has shown.
  UntilWaiting();
  Frame();
  EXPECT_EQ(holder->game.GetNextPhase(), 2);
  EXPECT_EQ(C().hand[0], kJankenNoHand);
  EXPECT_LT(C().hand[1], kJankenNoHand);
  EXPECT_LT(C().hand[2], kJankenNoHand);
}

// Rounds to win 1: the first sole winner ends the match; only bit 0x8 then
// goes back to the set-up, with every win cleared.
TEST_F(JankenTest, TheFirstSoleWinnerEndsAOneRoundMatch) {
  ASSERT_NO_FATAL_FAILURE(Start(2, 1));
  g_sharedRandomState.store(SeedFor({kJankenScissors}));
  ASSERT_NO_FATAL_FAILURE(ShowHand(kMiniGameButton1));
  EXPECT_EQ(C().wins[0], 1u);
  S_MINI_GAME_PICTURE picture;
  for (int n = 0; n < 200; ++n) {
    Press(4);  // decide does not go on
    picture = Frame();
  }
  EXPECT_EQ(Phase(), 2);
  EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase);
  EXPECT_TRUE(Shows(picture, "\uE000次へ", 150, 120));
  EXPECT_TRUE(Shows(picture, "Player", 500, 300));
  EXPECT_TRUE(Shows(picture, "の勝ち！", 500, 322));
  Press(kMiniGameButton8);
  Frame();
  Frame();
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(C().wins[0], 0u);
  EXPECT_EQ(HandsNow(), (Hands{kJankenNoHand, kJankenNoHand, kJankenNoHand, kJankenNoHand}));
  EXPECT_EQ(States(), (Hands{kJankenInPlay, kJankenInPlay, kJankenInPlay, kJankenInPlay}));
  EXPECT_EQ(holder->finished, 0u);
}

// Hand buttons are taken in the order 0x1, 0x2, 0x8; other bits show none.
TEST_F(JankenTest, TheFirstHandButtonInOrderIsTaken) {
  ASSERT_NO_FATAL_FAILURE(Start(2, 1));
  const struct {
    u32 bits, hand;
  } cases[] = {{0x1 | 0x2 | 0x8, kJankenRock}, {0x2 | 0x8, kJankenScissors}, {0x8, kJankenPaper}};
  for (const auto& c : cases) {
    g_sharedRandomState.store(SeedFor({c.hand}));  // COM1 shows the same: a draw
    ASSERT_NO_FATAL_FAILURE(UntilWaiting());
    Press(0x4 | 0x200000);
    Frame();
    EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase) << "no hand button: the call keeps waiting";
    ASSERT_NO_FATAL_FAILURE(ShowHand(c.bits));
    EXPECT_EQ(C().hand[0], c.hand) << c.bits;
    EXPECT_EQ(C().draw, 1u) << c.bits;
    UntilResultEnds();
    Frame();
    ASSERT_EQ(Phase(), 1);
  }
}

}  // namespace
}  // namespace talv::testing
