/*
 * Checks the symbol tables directly, then plays whole rounds frame by frame through the fixture.
 * The tests press pad bits, step the game, and read the shared context, the step objects and the
 * drawn text. ToInput carries a game from the menu to the input phase, so it must be called while
 * the menu is active. Some tests write the difficulty, the speed or the sequence into the context
 * to get a known round.
 */
#include "game/minigame/copy_training_game.h"

#include <gtest/gtest.h>

#include "game/minigame/mini_game_test_support.h"

namespace talv::testing {
namespace {

class CopyTrainingTest : public MiniGameFrames<CopyTrainingGameHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    StartGame(kCopyTrainingGameKind);
  }
  void TearDown() override {
    EndGame();
    MiniGameFrames::TearDown();
  }
  // From the menu to the input phase; the frames the reveal took.
  int ToInput() {
    // Bit 4 acts as decide in the menu and as symbol 2 in the input phase. The second argument of
    // each RunUntilPhase call is a frame limit, so a stuck phase fails the test instead of hanging
    // it.
    PressStep(4);
    const int cue = RunUntilPhase(2, 400);
    EXPECT_GT(cue, 0);
    const int reveal = RunUntilPhase(3, 2000);
    EXPECT_GT(reveal, 0);
    EXPECT_GT(RunUntilPhase(5, 400), 0);
    return reveal;
  }
  u32 Length() const { return CopyTrainingLength(holder->context.difficulty); }
};

TEST(CopyTrainingTables, SymbolsTieButtonsToGlyphs) {
  const struct {
    i32 symbol;
    u32 bit;
    const char* glyph;
  } symbols[] = {{0, 0x2, "\uE002"}, {1, 0x8, "\uE000"}, {2, 0x4, "\uE001"}, {3, 0x1, "\uE003"}};
  for (const auto& s : symbols) {
    EXPECT_EQ(CopyTrainingSymbolBit(s.symbol), s.bit);
    EXPECT_STREQ(CopyTrainingSymbolGlyph(s.symbol), s.glyph);
    EXPECT_EQ(CopyTrainingSymbolOf(s.bit), s.symbol);
  }
  EXPECT_EQ(CopyTrainingSymbolOf(0x1 | 0x4), 2) << "0x4 before 0x1";
  EXPECT_EQ(CopyTrainingSymbolOf(0x2 | 0x8 | 0x4 | 0x1), 0);
  // Neither bit belongs to one of the four symbols, so the press counts as none.
  EXPECT_EQ(CopyTrainingSymbolOf(0x200000 | 0x10), -1);
  EXPECT_STREQ(CopyTrainingSymbolGlyph(4), "");
  EXPECT_EQ(CopyTrainingLength(0), 5u);
  EXPECT_EQ(CopyTrainingLength(2), 10u);
  EXPECT_EQ(CopyTrainingDisplaySeconds(0), 2.0f);
  // A speed outside 0-2 takes the nearest entry, here the last.
  EXPECT_EQ(CopyTrainingDisplaySeconds(9), 1.0f);
}

// Rows wrap, values stop at their ends; cancel quits.
TEST_F(CopyTrainingTest, TheMenuSetsDifficultyAndSpeed) {
  // Each entry is one press and the full state expected after it. The repeated right and left
  // presses check that a value at its end stays put, and the down and up presses check that the
  // row wraps both ways.
  const struct {
    u32 bits;
    u32 row;
    i32 difficulty, speed;
  } moves[] = {{kMiniGameRight, 0, 2, 1}, {kMiniGameRight, 0, 2, 1}, {kMiniGameDown, 1, 2, 1},
               {kMiniGameLeft, 1, 2, 0},  {kMiniGameLeft, 1, 2, 0},  {kMiniGameDown, 0, 2, 0},
               {kMiniGameUp, 1, 2, 0},    {kMiniGameUp, 0, 2, 0},    {kMiniGameLeft, 0, 1, 0}};
  for (const auto& m : moves) {
    PressStep(m.bits);
    EXPECT_EQ(StepOf<CCopyTrainingMenuStep>(0).row, m.row);
    EXPECT_EQ(C().difficulty, m.difficulty);
    EXPECT_EQ(C().speed, m.speed);
  }
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "->", 150, 120));
  EXPECT_TRUE(Shows(p, "難易度 : 普通", 194, 120));
  EXPECT_TRUE(Shows(p, "速さ  : 遅い", 194, 142));
  EXPECT_TRUE(Shows(p, "\uE000物真似修行開始！", 150, 162));
  EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 182));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
}

// Difficulty 2 and speed 2: ten symbols from the generator, one more each
// second, the whole row one second more: eleven seconds.
TEST_F(CopyTrainingTest, TheRevealShowsOneSymbolPerDisplayTime) {
  C().difficulty = 2;
  C().speed = 2;
  u32 x = 777;
  // The shared generator and the local x start from the same seed, so the expected symbols can be
  // worked out independently of the game.
  g_sharedRandomState.store(x);
  PressStep(4);
  ASSERT_GT(RunUntilPhase(2, 400), 0);
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(C().sequence[i], static_cast<i32>((ReferenceDraw(x, 65536)) & 3)) << i;
  int frames = 1;
  for (; frames < 2000 && NextPhase() != 3; ++frames) {
    const i32 shown = StepOf<CCopyTrainingRevealStep>(2).count;
    if (frames == 90) {
      // 1.5 s: the first symbol only.
      EXPECT_EQ(shown, 1);
    }
    Step();
  }
  // Eleven display times, each ending in the frame that passes 1 s.
  EXPECT_GE(frames, 11 * 60);
  EXPECT_LE(frames, 11 * 61 + 1);
}

// A wrong first press ends at once with one symbol entered; a whole row
// right clears. Decide and cancel enter 2 and 1.
TEST_F(CopyTrainingTest, TheInputEndsAtTheFirstWrongSymbolOrClears) {
  C().difficulty = 0;
  ToInput();
  const i32 first = C().sequence[0];
  // The next symbol round the table is always valid and never equals the first: 3 becomes 0.
  PressStep(CopyTrainingSymbolBit((first + 1) % 4));
  EXPECT_EQ(NextPhase(), 6);
  // The press only requests phase 6. One more step makes it current, so that its picture can be
  // read.
  Step();
  EXPECT_EQ(C().cleared, 0u);
  EXPECT_EQ(C().input[0], (first + 1) % 4);
  EXPECT_EQ(C().input[1], -1);
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "失敗・・・", 500, 300));
  EXPECT_TRUE(Shows(p, "\uE000次へ", 150, 120));
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 0);
  EXPECT_EQ(C().sequence[0], -1) << "the result's Leave empties the rows";

  ToInput();
  const S_MINI_GAME_PICTURE input = Picture();
  EXPECT_TRUE(Shows(input, "入力受付中", 500, 300));
  // Difficulty 0 has five symbols, so the row starts at 500 - 75 = 425.
  for (u32 i = 0; i < Length(); ++i) EXPECT_TRUE(Shows(input, "■", 500.0f - 75.0f + 30.0f * i, 200)) << i;
  for (u32 i = 0; i < Length(); ++i) {
    ASSERT_EQ(Phase(), 5);
    // Odd presses carry an extra bit that is no symbol, which must not spoil the match.
    PressStep(CopyTrainingSymbolBit(C().sequence[i]) | (i % 2 ? 0x200000u : 0u));
  }
  Step();
  EXPECT_EQ(Phase(), 6);
  EXPECT_EQ(C().cleared, 1u);
  EXPECT_TRUE(Shows(Picture(), "クリア！", 500, 300));
  PressStep(4);
  Step();
  EXPECT_EQ(C().cleared, 0u);

  ToInput();
  // The sequence is overwritten so that the presses of 4 and 8 are right answers. A wrong one
  // would end the attempt before the later checks.
  C().sequence[0] = 2;
  C().sequence[1] = 1;
  PressStep(4);
  PressStep(8);
  EXPECT_EQ(C().input[0], 2) << "decide enters 2";
  EXPECT_EQ(C().input[1], 1) << "cancel enters 1";
  // With symbol 0 expected, pressing all four buttons is a correct answer, and the empty fourth
  // cell shows that the other three were dropped rather than queued.
  C().sequence[2] = 0;
  PressStep(0x2 | 0x8 | 0x4 | 0x1);
  EXPECT_EQ(C().input[2], 0);
  EXPECT_EQ(C().input[3], -1) << "one symbol a frame";
}

TEST_F(CopyTrainingTest, CreateTakesTheHolderTheArrayAndSevenSteps) {
  // One allocation for the holder, one for the step array and seven for the steps.
  EXPECT_EQ(CountCreateAllocations(heap, kCopyTrainingGameKind), 9);
}

}  // namespace
}  // namespace talv::testing
