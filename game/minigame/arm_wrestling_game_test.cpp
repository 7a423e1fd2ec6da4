#include "game/minigame/arm_wrestling_game.h"

#include <gtest/gtest.h>

#include "game/minigame/mini_game_test_support.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {
namespace {

template <class Base>
class ArmWrestlingFrames : public MiniGameFrames<ArmWrestlingGameHolder, Base> {
 protected:
  // From the title through the countdown into the pull at `difficulty`.
  void StartBout(i32 difficulty) {
    this->C().difficulty = difficulty;
    this->PressStep(4);
    ASSERT_GT(this->RunUntilPhase(2, 400), 0);
  }
  CArmWrestlingPullStep& Pull() { return this->template StepOf<CArmWrestlingPullStep>(2); }
};

class ArmWrestlingTest : public ArmWrestlingFrames<MiniGameTest> {
 protected:
  void SetUp() override {
    ArmWrestlingFrames::SetUp();
    StartGame(kArmWrestlingGameKind);
  }
  void TearDown() override {
    EndGame();
    ArmWrestlingFrames::TearDown();
  }
  // Pulls every `every` frames (0: never) until the bout is over; the
  // frames it took, or -1 past `limit`.
  int PullUntilOver(int every, int limit) {
    for (int n = 1; n <= limit; ++n) {
      if (every > 0 && n % every == 0) {
        PressStep(kMiniGameButton8);
      } else {
        Step();
      }
      if (NextPhase() == 3) return n;
    }
    return -1;
  }
};

TEST_F(ArmWrestlingTest, TheTitleWrapsTheDifficultyAndCancelQuits) {
  EXPECT_EQ(C().result, kArmWrestlingNoResult);
  EXPECT_EQ(C().difficulty, 1);
  const struct {
    u32 bits;
    i32 difficulty;
    const char* line;
  } moves[] = {{kMiniGameLeft, 0, "難易度 : 簡単"},
               {kMiniGameLeft, 2, "難易度 : 難しい"},
               {kMiniGameRight, 0, "難易度 : 簡単"},
               {kMiniGameRight, 1, "難易度 : 普通"},
               {kMiniGameLeft | kMiniGameRight, 0, "難易度 : 簡単"}};  // left is tested first
  for (const auto& m : moves) {
    const S_MINI_GAME_PICTURE p = PressAndStep(m.bits);
    EXPECT_EQ(C().difficulty, m.difficulty) << m.line;
    EXPECT_TRUE(Shows(p, m.line, 150, 120)) << m.line;
    EXPECT_TRUE(Shows(p, "\uE000腕相撲開始！", 150, 162));
    EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 182));
  }
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
  EXPECT_EQ(Phase(), 0);
}

// Pulls against the opponent's decays: once a second on hard loses (20 a
// second off, 10 on), every frame wins at 1000, once a second on easy holds
// on until the 180 s run out.
TEST_F(ArmWrestlingTest, BoutsAreWonLostOrRunOut) {
  const struct {
    i32 difficulty;
    int every;
    i32 result;
    int minFrames, maxFrames;
    i32 power;
  } cases[] = {
      {2, 60, kArmWrestlingLost, 48 * 60, 55 * 60, 0},
      {0, 1, kArmWrestlingWon, 50, 52, 1000},
      {2, 1, kArmWrestlingWon, 50, 52, 1000},
      {0, 60, kArmWrestlingTimeUp, 179 * 60, 181 * 60, -1},
  };
  for (const auto& c : cases) {
    EndGame();
    StartGame(kArmWrestlingGameKind);
    StartBout(c.difficulty);
    EXPECT_EQ(C().power, 500);
    EXPECT_EQ(C().timeLimit, 180.0f);
    const int frames = PullUntilOver(c.every, 200 * 60);
    EXPECT_GE(frames, c.minFrames) << c.difficulty << " " << c.every;
    EXPECT_LE(frames, c.maxFrames) << c.difficulty << " " << c.every;
    EXPECT_EQ(C().result, c.result) << c.difficulty << " " << c.every;
    if (c.power >= 0) {
      EXPECT_EQ(C().power, c.power);
    }
  }
  // The time-up bout: "終了！", then "時間切れ".
  EXPECT_GT(C().power, 0);
  EXPECT_LT(C().power, 1000);
  EXPECT_EQ(Pull().elapsed, 180.0f);
  S_MINI_GAME_PICTURE p = Frame();
  ASSERT_EQ(Phase(), 3);
  EXPECT_TRUE(Shows(p, "終了！", 500, 300));
  ASSERT_GT(RunUntilPhase(4, 200), 80);
  p = Picture();
  EXPECT_TRUE(Shows(p, "時間切れ", 500, 300));
  EXPECT_TRUE(Shows(p, "\uE000次へ", 150, 120));
  EXPECT_EQ(Pull().elapsed, 0.0f) << "left with the pull";
  // Leaving the result clears it; decide goes back to the title.
  PressStep(4);
  Step();
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(C().result, kArmWrestlingNoResult);
  EXPECT_EQ(C().power, 500);
}

// The verdict of the frame in which the time runs out: a win or a loss
// counts over the time.
TEST_F(ArmWrestlingTest, AWinOrLossInTheLastFrameCountsOverTheTime) {
  const struct {
    i32 power;
    bool pull;
    f32 timer;  // a decay comes in the frame past 1.0 (easy)
    i32 result;
  } cases[] = {{990, true, 0.0f, kArmWrestlingWon},
               {10, false, 0.995f, kArmWrestlingLost},
               {500, false, 0.995f, kArmWrestlingTimeUp}};
  for (const auto& c : cases) {
    EndGame();
    StartGame(kArmWrestlingGameKind);
    StartBout(0);
    Pull().elapsed = 179.995f;
    Pull().timer = c.timer;
    C().power = c.power;
    if (c.pull) {
      PressStep(kMiniGameButton8);
    } else {
      Step();
    }
    EXPECT_EQ(Pull().elapsed, 180.0f) << c.power;
    EXPECT_EQ(C().result, c.result) << c.power;
    EXPECT_EQ(NextPhase(), 3) << c.power;
    ASSERT_GT(RunUntilPhase(4, 200), 0);
    const S_MINI_GAME_PICTURE p = Picture();
    const char* verdict = c.result == 0 ? "勝ち！" : c.result == 1 ? "負け・・・" : "時間切れ";
    EXPECT_TRUE(Shows(p, verdict, 500, 300)) << verdict;
  }
}

// The decay timer runs on from one bout into the next, so the first decay
// of a bout may come early.
TEST_F(ArmWrestlingTest, TheDecayTimerIsKeptBetweenBouts) {
  StartBout(2);
  ASSERT_GT(PullUntilOver(1, 200), 0);
  const f32 kept = Pull().timer;
  ASSERT_GT(kept, 0.25f);
  ASSERT_GT(RunUntilPhase(4, 200), 0);
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 0);
  StartBout(2);
  EXPECT_EQ(C().power, 500);
  int frames = 1;
  for (; frames < 60 && C().power == 500; ++frames) Step();
  EXPECT_EQ(C().power, 490);
  EXPECT_LT(frames, 30 - static_cast<int>(kept * 60.0f) + 3) << "the first decay came after " << frames;
}

// The time left in the digit strip: 46 while 10 s or more are left, the
// warning colour 62 below.
class ArmWrestlingScreenTest : public ArmWrestlingFrames<UiPartsTest> {
 protected:
  void SetUp() override {
    ArmWrestlingFrames::SetUp();
    if (HasFatalFailure()) return;
    StartGame(kArmWrestlingGameKind);
  }
  void ReleaseParts() override { EndGame(); }
  static u32 Colour(u32 index) { return ApplyGammaToColor((GetTextTableColour(index) & 0xFFFFFF) | 255u << 24); }
};

TEST_F(ArmWrestlingScreenTest, TheTimeLeftTurnsToTheWarningColourBelowTenSeconds) {
  StartBout(1);
  const struct {
    f32 elapsed;
    u32 colour;
  } cases[] = {{0.0f, 46}, {170.0f, 46}, {170.02f, 62}, {180.0f, 62}};
  for (const auto& c : cases) {
    Pull().elapsed = c.elapsed;
    const std::vector<S_CAPTURED_QUAD> quads = Capture([&] { holder->Draw2D(); });
    u32 cells = 0, first = 0;
    for (const S_CAPTURED_QUAD& q : quads) {
      if (q.Colour() != Colour(c.colour)) continue;
      if (cells++ == 0) first = static_cast<u32>(q.Left());
    }
    EXPECT_EQ(cells, 8u) << c.elapsed;
    EXPECT_EQ(first, 880u) << c.elapsed;
    NewFrame();
  }
}

}  // namespace
}  // namespace talv::testing
