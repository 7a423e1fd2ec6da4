#include "game/minigame/concentration_game.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "game/minigame/mini_game_test_support.h"
#include "game/ui/menu/menu_text_box.h"
#include "tools/testing/failing_allocator.h"

namespace talv::testing {
namespace {

constexpr u32 kSeTurn = 204, kSeMatch = 9, kSeMiss = 12;

class ConcentrationTest : public MiniGameFrames<ConcentrationGameHolder, MiniGameTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    StartGame(kConcentrationGameKind);
  }
  void TearDown() override {
    EndGame();
    MiniGameFrames::TearDown();
  }
  // From the start (or the difficulty menu) to the first turn of a board.
  void StartBoard(i32 difficulty) {
    if (Phase() == 0) {
      PressStep(4);
      Step();
    }
    ASSERT_EQ(Phase(), 1);
    for (i32 r = 0; r < difficulty; ++r) PressStep(kMiniGameDown);
    PressStep(4);
    Step();  // the deal
    Step();
    ASSERT_EQ(Phase(), 3);
  }
  // The board's pairs: both cards of each picture, in card order.
  std::vector<std::pair<i32, i32>> Pairs() {
    std::map<i32, std::vector<i32>> places;
    for (i32 k = 0; k < C().cardCount; ++k) places[C().cards[k].picture].push_back(k);
    std::vector<std::pair<i32, i32>> pairs;
    for (auto& [picture, cards] : places) {
      EXPECT_EQ(cards.size(), 2u) << picture;
      if (cards.size() == 2) pairs.emplace_back(cards[0], cards[1]);
    }
    return pairs;
  }
  // Decide on card k.
  void Choose(i32 k) {
    C().cursor = k;
    PressStep(4);
  }
  // Two cards turned, then the evaluation to its end: the phase it leads to.
  i32 Try(i32 first, i32 second) {
    Choose(first);
    Choose(second);
    EXPECT_EQ(NextPhase(), 4);
    Step();
    for (int n = 0; n < 300 && Phase() == 4; ++n) Step();
    return Phase();
  }
  // Steps until the prompt shows, then answers: yes (left, decide) or no
  // (decide on the first answer's default, "no").
  void Answer(CMenuPromptBox* prompt, bool yes) {
    ASSERT_NE(prompt, nullptr);
    for (int n = 0; n < 60 && prompt->textState != CMenuFadePanel::kShown; ++n) Step();
    ASSERT_EQ(prompt->textState, CMenuFadePanel::kShown);
    Step();  // the box's first shown step takes no input
    if (yes) PressStep(kUiButtonLeft);
    PressStep(4);
    for (int n = 0; n < 60 && prompt->textState != CMenuFadePanel::kIdle; ++n) Step();
  }
  CConcentrationTurnStep& Turn() { return StepOf<CConcentrationTurnStep>(3); }
  CConcentrationReplayStep& Replay() { return StepOf<CConcentrationReplayStep>(6); }
  CConcentrationRevealStep& Reveal() { return StepOf<CConcentrationRevealStep>(5); }
};

// Every pair has its own picture from the loaded 56, and every card one.
TEST_F(ConcentrationTest, TheDealGivesEveryPairItsOwnLoadedPicture) {
  for (u32 seed : {0u, 1u, 77u, 0xDEADBEEFu}) {
    for (i32 level = 0; level < 3; ++level) {
      ConcentrationContext context;
      context.cardCount = kConcentrationLevels[level].cards;
      g_sharedRandomState.store(seed);
      DealConcentrationBoard(context);
      std::map<i32, int> seen;
      for (i32 k = 0; k < context.cardCount; ++k) {
        EXPECT_GE(context.cards[k].picture, 0);
        EXPECT_LT(context.cards[k].picture, 56);
        ++seen[context.cards[k].picture];
      }
      EXPECT_EQ(seen.size(), static_cast<size_t>(context.cardCount / 2)) << seed << " " << level;
      for (auto& [picture, n] : seen) EXPECT_EQ(n, 2) << picture;
      EXPECT_EQ(context.cards[context.cardCount].picture, kConcentrationNoPicture);
    }
  }
  // The first pair: a picture of the pool, then two places of the board.
  u32 x = 5;
  g_sharedRandomState.store(x);
  ConcentrationContext context;
  context.cardCount = 12;
  DealConcentrationBoard(context);
  const i32 picture = static_cast<i32>(ReferenceDraw(x, 56));
  const i32 first = static_cast<i32>(ReferenceDraw(x, 12));
  i32 second = static_cast<i32>(ReferenceDraw(x, 11));
  if (second >= first) ++second;
  EXPECT_EQ(context.cards[first].picture, picture);
  EXPECT_EQ(context.cards[second].picture, picture);
}

TEST_F(ConcentrationTest, TheRatingFollowsThePairsTakenOfTwentyCards) {
  const char* expected[11] = {"残念でした",     "残念でした",     "残念でした",   "よくできました",
                              "よくできました", "よくできました", "素晴らしい！", "素晴らしい！",
                              "素晴らしい！",   "素晴らしい！",   "PERFECT！"};
  for (i32 pairs = 0; pairs <= 10; ++pairs) EXPECT_STREQ(ConcentrationRating(pairs, 20), expected[pairs]) << pairs;
}

// The difficulty menu wraps, starts a board of its size and goes back.
TEST_F(ConcentrationTest, TheDifficultyMenuSetsTheBoard) {
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "\uE000神経衰弱開始！", 150, 120));
  PressStep(4);
  Step();
  PressStep(kMiniGameUp);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeDecide, kSeCursor}));
  p = Picture();
  EXPECT_TRUE(Shows(p, "->", 150, 160, 4));
  EXPECT_TRUE(Shows(p, "難しい", 190, 160, 4));
  EXPECT_TRUE(Shows(p, "易しい", 190, 120));
  EXPECT_TRUE(Shows(p, "\uE001戻る", 190, 180));
  PressStep(8);
  Step();
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(holder->finished, 0u);
  const struct {
    i32 difficulty, cards, tries;
  } levels[] = {{0, 12, 8}, {1, 20, 14}, {2, 30, 22}};
  for (const auto& l : levels) {
    StartBoard(l.difficulty);
    EXPECT_EQ(C().cardCount, l.cards);
    EXPECT_EQ(C().triesLeft, l.tries);
    EXPECT_EQ(C().boardShown, 1u);
    EXPECT_EQ(C().cursor, 0);
    Pairs();
    PressStep(0x800);
    Answer(Turn().prompt, true);
    Step();
    ASSERT_EQ(Phase(), 0);
  }
}

// The cursor wraps over rows and columns; a face-up or taken card refuses
// decide with sound 4 and the turn stays.
TEST_F(ConcentrationTest, AFaceUpOrTakenCardRefusesDecide) {
  StartBoard(0);
  sound.Take();
  const struct {
    u32 bits;
    i32 cursor;
  } moves[] = {{kMiniGameUp, 8}, {kMiniGameLeft, 11}, {kMiniGameDown, 3}, {kMiniGameRight, 0}, {kMiniGameDown, 4}};
  for (const auto& m : moves) {
    PressStep(m.bits);
    EXPECT_EQ(C().cursor, m.cursor);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  }
  const auto pairs = Pairs();
  Choose(pairs[0].first);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeTurn});
  EXPECT_EQ(C().chosen[1], pairs[0].first);
  Choose(pairs[0].first);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(C().flips, 1);
  EXPECT_EQ(NextPhase(), kMiniGameNoPhase);
  Choose(pairs[0].second);
  EXPECT_EQ(C().chosen[0], pairs[0].second);
  Step();
  for (int n = 0; n < 300 && Phase() == 4; ++n) Step();
  ASSERT_EQ(Phase(), 3);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeTurn, kSeMatch}));
  EXPECT_EQ(C().cards[pairs[0].first].taken, 1u);
  Choose(pairs[0].second);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(C().flips, 2);
  EXPECT_EQ(NextPhase(), kMiniGameNoPhase);
}

// Six right tries clear twelve cards with two of eight tries left; every
// turn starts on the second card of the last pair, a new board on card 0.
TEST_F(ConcentrationTest, APerfectGameTakesSixTriesAndTheCursorFollowsThePairs) {
  StartBoard(0);
  const auto pairs = Pairs();
  ASSERT_EQ(pairs.size(), 6u);
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "あと 8回", 150, 250));
  EXPECT_TRUE(Shows(p, "獲得数　 0/ 6", 150, 270));
  EXPECT_TRUE(Shows(p, "1枚目を選んで下さい", 150, 200));
  EXPECT_EQ(p.layers[kMiniGameShapeLayer], 13u) << "twelve backs and the cursor's highlight";
  for (size_t i = 0; i < pairs.size(); ++i) {
    const i32 next = Try(pairs[i].second, pairs[i].first);
    EXPECT_EQ(C().pairsTaken, static_cast<i32>(i + 1));
    if (i + 1 < pairs.size()) {
      ASSERT_EQ(next, 3);
      EXPECT_EQ(C().cursor, pairs[i].first) << "the second card of the last pair";
    } else {
      EXPECT_EQ(next, 5);
    }
  }
  EXPECT_EQ(C().triesLeft, 2);
  // The reveal: "終了！", the rating, then nothing to turn.
  EXPECT_TRUE(Shows(Picture(), "終了！", 150, 120));
  for (int n = 0; n < 70 && Reveal().state == 0; ++n) Step();
  ASSERT_EQ(Reveal().state, 1u);
  EXPECT_TRUE(Shows(Picture(), "PERFECT！", 150, 120));
  for (int n = 0; n < 70 && Reveal().state == 1; ++n) Step();
  Step();
  EXPECT_EQ(Reveal().state, 4u);
  EXPECT_TRUE(Shows(Picture(), "\uE000進む", 150, 120));
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 6);
  Answer(Replay().prompt, true);
  Step();
  ASSERT_EQ(Phase(), 1);
  EXPECT_EQ(C().savedCursor, kConcentrationNone);
  StartBoard(0);
  EXPECT_EQ(C().cursor, 0) << "a new board starts on card 0";
}

// With the tries used up the cards turn one by one, three a second; decide
// turns the rest at once and a second decide moves on.
TEST_F(ConcentrationTest, DecideDuringTheRevealTurnsEveryCardAtOnce) {
  StartBoard(0);
  const auto pairs = Pairs();
  // Eight misses: a pair's first card with the next pair's first card.
  for (int t = 0; t < 8; ++t) {
    const i32 next = Try(pairs[t % 6].first, pairs[(t + 1) % 6].first);
    EXPECT_EQ(next, t < 7 ? 3 : 5);
  }
  EXPECT_EQ(C().pairsTaken, 0);
  sound.Take();
  for (int n = 0; n < 122 && Reveal().state < 3; ++n) Step();
  ASSERT_EQ(Reveal().state, 3u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeTurn});
  EXPECT_EQ(C().cards[0].faceDown, 0u);
  EXPECT_EQ(C().cards[1].faceDown, 1u);
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "答え合わせ！", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE000スキップ", 150, 140));
  int frames = 0;
  for (; frames < 40 && C().cards[1].faceDown; ++frames) Step();
  EXPECT_GE(frames, 20) << "the next card after a third of a second";
  EXPECT_LE(frames, 22);
  EXPECT_EQ(C().cards[2].faceDown, 1u);
  sound.Take();
  PressStep(4);
  EXPECT_EQ(Reveal().state, 4u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeTurn});
  for (i32 k = 0; k < 12; ++k) EXPECT_EQ(C().cards[k].faceDown, 0u) << k;
  EXPECT_EQ(NextPhase(), kMiniGameNoPhase);
  PressStep(4);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(NextPhase(), 6);
}

// The quit question: "no" goes on with the turn, "yes" ends the board at
// the start. The replay question: "yes" to the difficulty menu, "no" to the
// start. Each prompt lives only while its phase does.
TEST_F(ConcentrationTest, TheQuitAndReplayQuestionsAndTheirBoxes) {
  const u32 blocks = heap.CountUsedBlocks();
  StartBoard(0);
  EXPECT_EQ(heap.CountUsedBlocks(), blocks + 1) << "the turn's prompt";
  sound.Take();
  PressStep(0x800);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  ASSERT_NE(Turn().prompt, nullptr);
  EXPECT_STREQ(Turn().prompt->GetText(), "ゲームを終了しますか？");
  Answer(Turn().prompt, false);
  EXPECT_EQ(Phase(), 3);
  EXPECT_EQ(NextPhase(), kMiniGameNoPhase);
  PressStep(kMiniGameRight);
  EXPECT_EQ(C().cursor, 1) << "play goes on";
  PressStep(0x800);
  Answer(Turn().prompt, true);
  Step();
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(C().boardShown, 0u);
  EXPECT_EQ(heap.CountUsedBlocks(), blocks);
  EXPECT_EQ(holder->finished, 0u);

  for (bool yes : {true, false}) {
    StartBoard(0);
    const auto pairs = Pairs();
    for (const auto& pair : pairs) Try(pair.first, pair.second);
    ASSERT_EQ(Phase(), 5);
    EXPECT_EQ(heap.CountUsedBlocks(), blocks);
    for (int n = 0; n < 130; ++n) Step();
    PressStep(4);
    Step();
    ASSERT_EQ(Phase(), 6);
    EXPECT_EQ(heap.CountUsedBlocks(), blocks + 1) << "the replay's prompt";
    Step();
    EXPECT_STREQ(Replay().prompt->GetText(), "もう１度遊びますか？");
    Answer(Replay().prompt, yes);
    EXPECT_EQ(NextPhase(), yes ? 1 : 0);
    Step();
    EXPECT_EQ(Phase(), yes ? 1 : 0);
    EXPECT_EQ(C().boardShown, 0u);
    EXPECT_EQ(heap.CountUsedBlocks(), blocks);
    if (yes) {
      PressStep(8);
      Step();
    }
  }
}

// Without memory for the prompts the quit button does nothing and the
// replay question answers "no".
TEST_F(ConcentrationTest, WithoutPromptsPlayGoesOnAndTheReplayAnswersNo) {
  EndGame();
  CFailingAllocator failing(&heap, 9);  // the holder, the step array and seven steps
  holder = static_cast<ConcentrationGameHolder*>(CreateConcentrationGame(&failing));
  ASSERT_NE(holder, nullptr);
  StartBoard(0);
  EXPECT_EQ(Turn().prompt, nullptr);
  PressStep(0x800);
  PressStep(kMiniGameRight);
  EXPECT_EQ(C().cursor, 1);
  for (const auto& pair : Pairs()) Try(pair.first, pair.second);
  ASSERT_EQ(Phase(), 5);
  for (int n = 0; n < 130; ++n) Step();
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 6);
  EXPECT_EQ(NextPhase(), 0);
  Step();
  EXPECT_EQ(Phase(), 0);
  DestroyConcentrationGame(&failing, holder);
  holder = nullptr;
}

}  // namespace
}  // namespace talv::testing
