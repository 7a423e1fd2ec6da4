#include "game/minigame/quick_draw_game.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/minigame/mini_game_test_support.h"

namespace talv::testing {
namespace {

class QuickDrawTest : public MiniGameFrames<QuickDrawGameHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    StartGame(kQuickDrawGameKind);
  }
  void TearDown() override {
    EndGame();
    MiniGameFrames::TearDown();
  }
  // From the title through the countdown into the first duel, the duels
  // drawn from generator state `seed`.
  void StartDuels(u32 seed) {
    PressStep(4);
    ASSERT_EQ(RunUntilPhase(1, 2), 1);
    while (NextPhase() != 2) Step();
    g_sharedRandomState.store(seed);
    Step();
    ASSERT_EQ(Phase(), 2);
    sound.Take();
  }
  // A state whose first two draws pick limit `limit` and delay `delay`.
  static u32 SeedFor(u32 limit, u32 delay) {
    for (u32 seed = 1;; ++seed) {
      u32 x = seed;
      if (ReferenceDraw(x, 10) == limit && ReferenceDraw(x, 10) == delay) return seed;
    }
  }
  CQuickDrawDuelStep& Duel() { return StepOf<CQuickDrawDuelStep>(2); }
  // Updates without a press while `duel` waits for its signal; the updates.
  int WaitForSignal(u32 duel) {
    int n = 0;
    while (!C().duels[duel].signalShown && !C().duels[duel].duelDone && n < 1000) {
      Step();
      ++n;
    }
    return n;
  }
};

TEST_F(QuickDrawTest, TheTitleStartsOrQuits) {
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "\uE000居合い切り開始！", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 142));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u) << "the record's second word";
  EXPECT_EQ(C().spare, 0u);
  EXPECT_EQ(Phase(), 0);
}

// The duels' Enter draws, for duels 0-4 in turn, a limit and then a delay:
// ten steps of the shared generator.
TEST_F(QuickDrawTest, EnterDrawsLimitThenDelayForEveryDuel) {
  StartDuels(12345);
  u32 x = 12345;
  for (u32 d = 0; d < kQuickDrawDuels; ++d) {
    EXPECT_EQ(C().duels[d].reactionLimit, kQuickDrawLimits[ReferenceDraw(x, 10)]) << d;
    EXPECT_EQ(C().duels[d].signalDelay, kQuickDrawDelays[ReferenceDraw(x, 10)]) << d;
    EXPECT_EQ(C().duels[d].showTime, 1.0f);
  }
  EXPECT_EQ(g_sharedRandomState.load(), x);
  EXPECT_EQ(kQuickDrawLimits[6], 1.05f);
}

// Delay 5.0 and limit 0.5: the signal (sound 156) comes 5 s after the duel
// starts and stays up; a press within 0.5 s succeeds (sound 1), none fails
// at 0.5 s (sound 2).
TEST_F(QuickDrawTest, TheSignalComesAfterItsDelayAndMustBeAnsweredWithinTheLimit) {
  for (bool answer : {true, false}) {
    EndGame();
    StartGame(kQuickDrawGameKind);
    StartDuels(SeedFor(0, 9));
    ASSERT_EQ(C().duels[0].signalDelay, 5.0f);
    ASSERT_EQ(C().duels[0].reactionLimit, 0.5f);
    const int waited = WaitForSignal(0) + 1;
    EXPECT_NEAR(waited, 300, 1);
    EXPECT_EQ(sound.Take(), std::vector<u32>{156});
    S_MINI_GAME_PICTURE p = Picture();
    EXPECT_TRUE(Shows(p, "\uE000居合い切り", 150, 120));
    int reacted = 0;
    if (answer) {
      for (int n = 0; n < 20; ++n) Step();
      PressStep(kMiniGameButton8);
    } else {
      while (!C().duels[0].duelDone && reacted < 100) {
        Step();
        ++reacted;
      }
      EXPECT_NEAR(reacted, 30, 1);
    }
    EXPECT_EQ(C().duels[0].duelDone, 1u);
    EXPECT_EQ(C().duels[0].succeeded, answer ? 1u : 0u);
    EXPECT_EQ(C().successes, answer ? 1 : 0);
    EXPECT_EQ(sound.Take(), std::vector<u32>{answer ? 1u : 2u});
    p = Picture();
    EXPECT_TRUE(Shows(p, answer ? "成功！" : "失敗・・・", 500, 342));
    EXPECT_TRUE(Shows(p, "\uE000居合い切り", 150, 120)) << "the signal stays with the verdict";
  }
}

// A press during the wait ends the duel as too early, without a sound; the
// verdict shows for 1.0 s, then the next duel begins.
TEST_F(QuickDrawTest, APressDuringTheWaitIsTooEarly) {
  StartDuels(SeedFor(0, 9));
  for (int n = 0; n < 100; ++n) Step();
  PressStep(kMiniGameButton8);
  EXPECT_EQ(C().duels[0].duelDone, 1u);
  EXPECT_EQ(C().duels[0].signalShown, 0u);
  EXPECT_TRUE(sound.Take().empty());
  int shown = 0;
  for (; Duel().duel == 0 && shown < 200; ++shown) {
    const S_MINI_GAME_PICTURE p = Picture();
    EXPECT_TRUE(Shows(p, "早すぎです(失敗扱いで次へ)", 500, 342));
    EXPECT_FALSE(Shows(p, "\uE000居合い切り", 150, 120));
    Step();
  }
  EXPECT_NEAR(shown, 60, 1);
  EXPECT_EQ(C().successes, 0);
  EXPECT_EQ(C().duels[1].duelDone, 0u);
}

// Within one frame a press counts before the end of the delay (too early)
// and after the end of the limit (too slow).
TEST_F(QuickDrawTest, APressInTheFrameAWaitEndsLoses) {
  StartDuels(SeedFor(0, 0));
  QuickDrawDuel& d = C().duels[0];
  ASSERT_EQ(d.signalDelay, 0.5f);
  Duel().waitTimer = 0.495f;
  PressStep(kMiniGameButton8);
  EXPECT_EQ(d.duelDone, 1u);
  EXPECT_EQ(d.signalShown, 0u) << "too early";
  EXPECT_TRUE(sound.Take().empty());

  EndGame();
  StartGame(kQuickDrawGameKind);
  StartDuels(SeedFor(0, 0));
  ASSERT_GT(WaitForSignal(0), 0);
  ASSERT_EQ(C().duels[0].signalShown, 1u);
  sound.Take();
  Duel().reactionTimer = 0.495f;
  PressStep(kMiniGameButton8);
  EXPECT_EQ(C().duels[0].duelDone, 1u);
  EXPECT_EQ(C().duels[0].succeeded, 0u) << "too slow";
  EXPECT_EQ(Duel().reactionTimer, 0.5f);
  EXPECT_EQ(sound.Take(), std::vector<u32>{2});
}

// The result counts the successes out of five; leaving it clears the
// duels and the count for the next game.
TEST_F(QuickDrawTest, TheResultCountsTheSuccessesOutOfFive) {
  for (u32 wins : {2u, 0u}) {
    StartDuels(7);
    for (u32 d = 0; d < kQuickDrawDuels; ++d) {
      if (d < wins) {
        ASSERT_GT(WaitForSignal(d), 0);
        Step();
      }
      PressStep(kMiniGameButton8);
      for (int n = 0; n < 70; ++n) Step();
      // After the last duel the play is left, and its duel goes back to 0.
      if (d + 1 < kQuickDrawDuels) {
        ASSERT_EQ(Duel().duel, static_cast<i32>(d + 1)) << d;
      }
    }
    ASSERT_EQ(C().successes, static_cast<i32>(wins));
    ASSERT_GT(RunUntilPhase(4, 200), 0);
    const S_MINI_GAME_PICTURE p = Picture();
    EXPECT_TRUE(Shows(p, wins == 2 ? "5 回中 2 回成功！" : "5 回中 0 回成功！", 500, 300));
    EXPECT_TRUE(Shows(p, "\uE000次へ", 150, 120));
    PressStep(4);
    Step();
    ASSERT_EQ(Phase(), 0);
    EXPECT_EQ(C().successes, 0);
    for (const QuickDrawDuel& d : C().duels) {
      EXPECT_EQ(d.duelDone + d.signalShown + d.succeeded, 0u);
      EXPECT_EQ(d.reactionLimit + d.signalDelay, 0.0f);
      EXPECT_EQ(d.showTime, 1.0f);
    }
    EXPECT_EQ(Duel().duel, 0);
  }
}

// At 30 frames a second the delay keeps its length in seconds.
TEST_F(QuickDrawTest, DelaysKeepTheirSecondsAtThirtyFramesASecond) {
  StartDuels(SeedFor(3, 5));
  ASSERT_EQ(C().duels[0].signalDelay, 3.0f);
  int n = 0;
  while (!C().duels[0].signalShown && n < 500) {
    Step(2.0f);
    ++n;
  }
  EXPECT_NEAR(n + 0.5, 90, 1);
}

}  // namespace
}  // namespace talv::testing
