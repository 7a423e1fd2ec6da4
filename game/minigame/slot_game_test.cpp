/*
 * Checks the slot machine in two ways: the payout and strip functions directly on hand-made
 * windows, and the whole game through a fixture that presses buttons and steps frames. Play
 * carries a round from the bet to the settlement, and the tests then read the context, the steps
 * and the drawn text. The tick test seeds the shared random state to predict the reels' starting
 * times.
 */
#include "game/minigame/slot_game.h"

#include <gtest/gtest.h>

#include "game/minigame/mini_game_test_support.h"

namespace talv::testing {
namespace {

// The window's cells, row by row from the top: rows[k][reel].
SlotContext Window(const i32 (&rows)[3][3], i32 bet = 100) {
  SlotContext c;
  c.bet = bet;
  // Turns the readable rows into the context's reel-first order: rows[1][2] goes to cell 2 * 3 + 1
  // = 7.
  for (u32 k = 0; k < 3; ++k)
    for (u32 r = 0; r < 3; ++r) c.cells[r * 3 + k] = SlotSymbolRecord(rows[k][r]);
  return c;
}

TEST(SlotWindow, LinesPayTheirSymbolsFactorOrFifteenForZeroFiveEight) {
  // These windows are set directly and need not be reachable on the strips. The flags follow
  // SlotWins: three rows, falling diagonal, rising diagonal.
  const struct {
    const char* what;
    i32 rows[3][3];
    i32 net;
    bool lines[5];
  } cases[] = {
      {"three 0s in the middle", {{1, 2, 3}, {0, 0, 0}, {4, 6, 9}}, 1000, {false, true, false, false, false}},
      {"three 7s on top", {{7, 7, 7}, {1, 2, 3}, {4, 6, 9}}, 200, {true, false, false, false, false}},
      {"a row and a diagonal", {{3, 3, 3}, {1, 3, 2}, {4, 6, 3}}, 400, {true, false, false, true, false}},
      {"0 5 8 on the bottom", {{1, 2, 3}, {4, 6, 9}, {0, 5, 8}}, 1500, {false, false, true, false, false}},
      {"0 5 8 rising", {{1, 2, 8}, {4, 5, 9}, {0, 6, 3}}, 1500, {false, false, false, false, true}},
      {"0 5 8 falling", {{0, 2, 3}, {4, 5, 9}, {1, 6, 8}}, 1500, {false, false, false, true, false}},
      {"8 5 0 pays nothing", {{8, 5, 0}, {4, 6, 9}, {1, 2, 3}}, -100, {}},
      {"nothing", {{1, 2, 3}, {4, 6, 9}, {0, 5, 7}}, -100, {}},
  };
  for (const auto& k : cases) {
    SlotWins wins;
    EXPECT_EQ(SettleSlotWindow(Window(k.rows), &wins), k.net) << k.what;
    for (u32 l = 0; l < kSlotLines; ++l) EXPECT_EQ(wins.lines[l], k.lines[l]) << k.what << " line " << l;
  }
  const i32 middle[3][3] = {{1, 2, 3}, {0, 0, 0}, {4, 6, 9}};
  EXPECT_EQ(SettleSlotWindow(Window(middle, 1000), nullptr), 10000);
  // All nine cells hold -1 and so are equal; without the check for empty cells the five lines
  // would pay 100 each.
  EXPECT_EQ(SettleSlotWindow(SlotContext{}, nullptr), -100) << "empty cells win nothing";
}

TEST(SlotWindow, AReelShowsThreeNeighboursOfItsStrip) {
  // Position 9 sits in the middle row, so the window reads strip indices 8, 9 and 10, the last
  // wrapping to 0.
  EXPECT_EQ(SlotReelSymbol(0, 9, 0), 8);
  EXPECT_EQ(SlotReelSymbol(0, 9, 1), 9);
  EXPECT_EQ(SlotReelSymbol(0, 9, 2), 0);
  EXPECT_EQ(SlotReelSymbol(1, 0, 0), 5);
  EXPECT_EQ(SlotReelSymbol(1, 0, -1), 9);
  // 9 - 1 + 3 = 11 wraps to index 1 of the third strip, which holds 0.
  EXPECT_EQ(SlotReelSymbol(2, 9, 3), 0);
  EXPECT_EQ(SlotSymbolRecord(0).factor, 10.0f);
  EXPECT_EQ(SlotSymbolRecord(7).factor, 2.0f);
  EXPECT_EQ(SlotSymbolRecord(10).symbol, -1);
}

class SlotTest : public MiniGameFrames<SlotGameHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    StartGame(kSlotGameKind);
  }
  void TearDown() override {
    EndGame();
    MiniGameFrames::TearDown();
  }
  CSlotSpinStep& Spin() { return StepOf<CSlotSpinStep>(1); }
  // Bet, spin with the reels at `positions` and their timers at 0, the three
  // stops in three frames, then the settlement.
  void Play(const i32 (&positions)[3]) {
    PressStep(4);
    Step();
    ASSERT_EQ(Phase(), 1);
    for (u32 r = 0; r < 3; ++r) {
      Spin().positions[r] = positions[r];
      // With timers at 0 the three stop frames take only 0.05 s, so no tick can move the chosen
      // positions.
      Spin().reelTimers[r] = 0.0f;
    }
    for (int n = 0; n < 3; ++n) PressStep(kMiniGameButton8);
    // The third stop only requests the settlement; one more step is needed before the phase
    // changes.
    ASSERT_EQ(NextPhase(), 2);
    Step();
    ASSERT_EQ(Phase(), 2);
  }
};

TEST_F(SlotTest, TheBetMovesInHundredsAndCancelQuits) {
  EXPECT_EQ(C().money, 10000);
  EXPECT_EQ(C().bet, 100);
  PressStep(kMiniGameLeft);
  EXPECT_EQ(C().bet, 100) << "not below 100";
  // Nine presses take the bet from 100 to 1000, and the other three must be refused.
  for (int n = 0; n < 12; ++n) PressStep(kMiniGameRight);
  EXPECT_EQ(C().bet, 1000) << "not above 1000";
  for (int n = 0; n < 3; ++n) {
    input.Repeat(0, kMiniGameLeft);
    Step();
  }
  EXPECT_EQ(C().bet, 700) << "a repeating left counts as a press";
  const S_MINI_GAME_PICTURE p = Frame();
  EXPECT_TRUE(Shows(p, "所持金 : 10000", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE000スロット開始！", 150, 182));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
}

// Stops fill the cells from the reel's position; the settlement pays, and
// decide goes back to the bet with the cells emptied and the positions kept.
TEST_F(SlotTest, ThreeStopsSettleTheWindow) {
  // Reel 0 at 1 shows 0 1 2, reel 1 at 3 shows 0 7 6, reel 2 at 2 shows 0 3 6.
  Play({1, 3, 2});
  // Only the top row wins, with three 0s: bet 100 x factor 10.
  EXPECT_EQ(C().money, 10000 + 1000);
  EXPECT_TRUE(StepOf<CSlotSettleStep>(2).wins.lines[0]);
  EXPECT_TRUE(Shows(Picture(), "所持金 : 10000 -> 11000", 500, 550));
  EXPECT_EQ(C().cells[0].symbol, 0);
  // Cell 4 is reel 1, row 1, the middle of the window.
  EXPECT_EQ(C().cells[4].symbol, 7);
  PressStep(4);
  Step();
  EXPECT_EQ(Phase(), 0);
  // The emptied cells show that the settle step's Leave has run.
  EXPECT_EQ(C().cells[0].symbol, -1);
  EXPECT_EQ(Spin().positions[1], 3);
}

// Losing at a bet of 1000 goes below zero and play goes on.
TEST_F(SlotTest, MoneyMayGoBelowZero) {
  // The bet outlasts each round, so eleven losses take 11000 from the starting 10000.
  C().bet = 1000;
  for (int spin = 0; spin < 11; ++spin) {
    Play({0, 0, 1});  // 9 0 1 / 5 2 4 / 7 0 3: nothing
    PressStep(4);
    Step();
  }
  EXPECT_EQ(C().money, -1000);
  EXPECT_EQ(Phase(), 0);
  // A new spin must start although the money is negative, since the bet step does not compare the
  // bet with it.
  PressStep(4);
  Step();
  EXPECT_EQ(Phase(), 1);
}

// Every reel moves one symbol each 0.25 s from its own start; a reel
// started at 0 and stopped after one tick shows 8, 9, 0.
TEST_F(SlotTest, ReelsTickEveryQuarterSecondOutOfStep) {
  u32 x = 4242;
  g_sharedRandomState.store(x);
  PressStep(4);
  Step();
  f32 starts[3];
  // Repeats Enter's three draws in reel order from the same seed.
  for (f32& s : starts) s = static_cast<f32>(ReferenceDraw(x, 25)) / 100.0f;
  // Enter drew the starts; the first update ran one frame.
  for (u32 r = 0; r < 3; ++r) EXPECT_NEAR(Spin().reelTimers[r], starts[r] + 1.0f / 60.0f, 1e-5f);
  int ticks[3] = {}, firstTick[3] = {-1, -1, -1};
  i32 last[3] = {0, 0, 0};
  for (int n = 1; n <= 150; ++n) {
    Step();
    for (u32 r = 0; r < 3; ++r) {
      if (Spin().positions[r] == last[r]) continue;
      // Reels run backwards through their strip, with 9 following 0.
      EXPECT_EQ(Spin().positions[r], last[r] == 0 ? 9 : last[r] - 1);
      last[r] = Spin().positions[r];
      if (firstTick[r] < 0) firstTick[r] = n;
      ++ticks[r];
    }
  }
  for (u32 r = 0; r < 3; ++r) {
    // A start of 0.10 s leaves 0.15 s, or about 9 frames. The tolerance covers the frame already
    // run and the strict comparison with the tick time.
    EXPECT_NEAR(firstTick[r], (0.25f - starts[r]) * 60.0f, 2.0f) << r;
    // Each tick resets the timer to 0 and drops the excess, so a tick may take 16 frames instead
    // of 15 and the count can fall short of 10.
    EXPECT_NEAR(ticks[r], 10, 1) << "150 frames are 2.5 s";
  }
  // Two reels may tick together; only all three doing so fails.
  EXPECT_NE(firstTick[0] == firstTick[1] && firstTick[1] == firstTick[2], true) << "out of step";

  Spin().positions[0] = 0;
  // One more frame passes the tick time, so the tick and the stop fall in the same Update and the
  // stop must see position 9.
  Spin().reelTimers[0] = 0.25f;
  PressStep(kMiniGameButton8);
  EXPECT_EQ(Spin().positions[0], 9);
  EXPECT_EQ(C().cells[0].symbol, 8);
  EXPECT_EQ(C().cells[1].symbol, 9);
  EXPECT_EQ(C().cells[2].symbol, 0);
  // One second is time for several ticks, and the phase stays at the spin because two reels are
  // still turning.
  for (int n = 0; n < 60; ++n) Step();
  EXPECT_EQ(Spin().positions[0], 9) << "a stopped reel stays";
}

TEST_F(SlotTest, CreateTakesTheHolderTheArrayAndThreeSteps) {
  // Each step type listed in Init takes one allocation, so adding a phase changes this number.
  EXPECT_EQ(CountCreateAllocations(heap, kSlotGameKind), 5);
}

}  // namespace
}  // namespace talv::testing
