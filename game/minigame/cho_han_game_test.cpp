#include "game/minigame/cho_han_game.h"

#include <gtest/gtest.h>

#include "game/minigame/mini_game_test_support.h"
#include "game/ui/menu/menu_text_box.h"

namespace talv::testing {
namespace {

class ChoHanTest : public MiniGameFrames<ChoHanHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    StartGame(kChoHanGameKind);
    ASSERT_TRUE(PrepareChoHanGame(&heap, holder));
  }
  void TearDown() override {
    if (holder) ReleaseChoHanPrompt(&heap, holder);
    EndGame();
    MiniGameFrames::TearDown();
  }
  // From the title to the call with dice `a` and `b`.
  void Throw(u16 a, u16 b) {
    PressStep(4);
    Step();  // the roll
    ASSERT_EQ(NextPhase(), 2);
    C().dice[0] = a;
    C().dice[1] = b;
    C().parity = (a + b) % 2;
    Step();
    ASSERT_EQ(Phase(), 2);
  }
  // Decide on the call, then to the result.
  S_MINI_GAME_PICTURE Call() {
    PressStep(4);
    Step();  // the pass
    return Frame();
  }
};

// The roll takes two dice from the generator, die 0 first.
TEST_F(ChoHanTest, TheRollThrowsTwoDiceAndTheirParity) {
  u32 x = 99;
  g_sharedRandomState.store(x);
  PressStep(4);
  Step();
  const u16 a = static_cast<u16>(ReferenceDraw(x, 6) + 1), b = static_cast<u16>(ReferenceDraw(x, 6) + 1);
  EXPECT_EQ(C().dice[0], a);
  EXPECT_EQ(C().dice[1], b);
  EXPECT_EQ(C().parity, (a + b) % 2u);
  EXPECT_EQ(NextPhase(), 2);
}

// Deciding before any move never matches; 3 + 5 is 丁, 2 + 5 半; up and
// down both toggle the call, which stays from throw to throw.
TEST_F(ChoHanTest, TheCallIsComparedWithTheThrow) {
  Throw(3, 5);
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "「丁」「半」どちらかを選択して下さい", 150, 120));
  EXPECT_TRUE(Shows(p, "丁", 150, 150));
  EXPECT_FALSE(Shows(p, "->", 100, 150, 4));
  p = Call();
  EXPECT_EQ(Phase(), 4);
  EXPECT_EQ(C().won, 0u);
  EXPECT_TRUE(Shows(p, "負け…", 400, 120)) << "no call yet";
  EXPECT_TRUE(Shows(p, "丁", 300, 150));
  EXPECT_TRUE(Shows(p, "「3」「5」", 300, 200));
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 0);

  Throw(2, 5);
  PressStep(kMiniGameUp);
  EXPECT_EQ(C().choice, kChoHanEven) << "the first press selects 丁";
  p = Picture();
  EXPECT_TRUE(Shows(p, "->", 100, 150, 4));
  EXPECT_TRUE(Shows(p, "丁", 150, 150, 4));
  EXPECT_TRUE(Shows(p, "半", 150, 172));
  PressStep(kMiniGameDown);
  EXPECT_EQ(C().choice, kChoHanOdd);
  p = Call();
  EXPECT_EQ(C().won, 1u);
  EXPECT_TRUE(Shows(p, "勝ち！", 400, 120));
  EXPECT_TRUE(Shows(p, "半", 300, 150));
  PressStep(4);
  Step();

  Throw(3, 5);
  EXPECT_EQ(C().choice, kChoHanOdd) << "the call stays";
  PressStep(kMiniGameDown);
  EXPECT_EQ(C().choice, kChoHanEven);
  EXPECT_TRUE(Shows(Call(), "勝ち！", 400, 120));
}

TEST_F(ChoHanTest, TheTitleStartsOrQuits) {
  S_MINI_GAME_PICTURE p = Frame();
  EXPECT_TRUE(Shows(p, "\uE000丁半開始！", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 142));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
  EXPECT_EQ(Phase(), 0);
}

// The holder is ready only after its preparation; the prompt it carries
// goes before the holder, and a heap that refuses it fails the preparation.
TEST_F(ChoHanTest, PreparingMakesThePromptAndAttachesTheContext) {
  EXPECT_NE(holder->prompt, nullptr);
  EXPECT_EQ(holder->game.GetContext(), &holder->context);
  const u32 blocks = heap.CountUsedBlocks();
  ReleaseChoHanPrompt(&heap, holder);
  EXPECT_EQ(holder->prompt, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), blocks - 1);
  EndGame();

  EXPECT_EQ(CountCreateAllocations(heap, kChoHanGameKind), 7) << "the holder, the array and five steps";
  CFailingAllocator failing(&heap, 0);
  StartGame(kChoHanGameKind);
  EXPECT_EQ(holder->game.GetContext(), nullptr) << "not attached by the create";
  EXPECT_EQ(holder->context.parity, kChoHanNone);
  EXPECT_EQ(holder->context.choice, kChoHanNone);
  EXPECT_EQ(holder->context.dice[0], 1);
  EXPECT_FALSE(PrepareChoHanGame(&failing, holder));
  EXPECT_EQ(holder->prompt, nullptr);
  // Destroying also lets a prompt still held go.
  ASSERT_TRUE(PrepareChoHanGame(&heap, holder));
  DestroyChoHanGame(&heap, holder);
  holder = nullptr;
  DestroyChoHanGame(&heap, nullptr);
}

}  // namespace
}  // namespace talv::testing
