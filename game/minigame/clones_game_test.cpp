#include "game/minigame/clones_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/minigame/mini_game_test_support.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {
namespace {

template <class Base>
class ClonesFrames : public MiniGameFrames<ClonesGameHolder, Base> {
 protected:
  // From the title through the show and the countdown to the update that
  // enters the shuffle (not run).
  void UntilShuffle(i32 difficulty) {
    this->C().difficulty = difficulty;
    this->PressStep(4);
    for (int n = 0; n < 1000 && this->NextPhase() != 3; ++n) this->Step();
    ASSERT_EQ(this->NextPhase(), 3);
  }
  CClonesShuffleStep& Shuffle() { return this->template StepOf<CClonesShuffleStep>(3); }
  // The slot holding object `id`.
  u32 SlotOf(i32 id) {
    for (u32 k = 0; k < kClonesSlots; ++k)
      if (this->C().order[k] == id) return k;
    return kClonesSlots;
  }
};

class ClonesTest : public ClonesFrames<MiniGameTest> {
 protected:
  void SetUp() override {
    ClonesFrames::SetUp();
    StartGame(kClonesGameKind);
  }
  void TearDown() override {
    EndGame();
    ClonesFrames::TearDown();
  }
  // The state from which one shuffle of three draws the identity.
  static u32 IdentitySeed() {
    for (u32 seed = 1;; ++seed) {
      u32 x = seed;
      i32 order[3] = {0, 1, 2};
      for (u32 i = 0; i < 3; ++i) std::swap(order[i], order[ReferenceDraw(x, 3)]);
      if (order[0] == 0 && order[1] == 1 && order[2] == 2) return seed;
    }
  }
};

TEST_F(ClonesTest, TheTitleTakesRightBeforeLeftAndCancelQuits) {
  const struct {
    u32 bits;
    i32 difficulty;
  } moves[] = {{kMiniGameRight, 2}, {kMiniGameRight, 0}, {kMiniGameLeft, 2}, {kMiniGameLeft | kMiniGameRight, 0}};
  for (const auto& m : moves) {
    PressStep(m.bits);
    EXPECT_EQ(C().difficulty, m.difficulty) << m.bits;
  }
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "難易度 : 簡単", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE000分身開始！", 150, 162));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
}

// Moves follow each other without pause; the shuffle ends with the first
// move that finishes after 10 s: about 10 moves on easy, 20 on normal, 40
// on hard (a move ends in the first frame past its time: 16 frames of a
// quarter second make 38).
TEST_F(ClonesTest, TheShuffleMakesAboutTenTwentyOrFortyMoves) {
  const struct {
    i32 difficulty;
    int fewest, most;
  } cases[] = {{0, 10, 11}, {1, 19, 21}, {2, 37, 41}};
  for (const auto& c : cases) {
    EndGame();
    StartGame(kClonesGameKind);
    UntilShuffle(c.difficulty);
    int moves = 0, frames = 0;
    u32 wasMoving = 0;
    for (; frames < 5000 && NextPhase() != 4; ++frames) {
      Step();
      // Every update that finds no move running starts one.
      const u32 moving = Shuffle().moving;
      if (frames == 0 || !wasMoving) ++moves;
      wasMoving = moving;
    }
    EXPECT_GE(moves, c.fewest) << c.difficulty;
    EXPECT_LE(moves, c.most) << c.difficulty;
    EXPECT_NEAR(frames, 600, 62) << c.difficulty;
    for (u32 id = 0; id < kClonesSlots; ++id) {
      EXPECT_EQ(C().positions[id].x, ClonesHome(SlotOf(static_cast<i32>(id))).x) << "every square lands in its slot";
      EXPECT_EQ(C().positions[id].y, 300.0f);
    }
  }
}

// A move of the identity arrangement leaves the squares where they are; a
// real move arcs every square 100 above the row at mid-move and lands it on
// the row in its new slot.
TEST_F(ClonesTest, SquaresArcToTheirSlotsOrStayStill) {
  UntilShuffle(0);
  g_sharedRandomState.store(IdentitySeed());
  for (int n = 0; n < 70 && (n == 0 || Shuffle().moving); ++n) {
    Step();
    for (u32 id = 0; id < kClonesSlots; ++id) {
      EXPECT_EQ(C().positions[id].x, ClonesHome(id).x) << n;
      EXPECT_EQ(C().positions[id].y, 300.0f) << n;
    }
  }
  ASSERT_EQ(Shuffle().moving, 0u);
  EXPECT_EQ(C().order[0] + 2 * C().order[1] + 4 * C().order[2], 0 + 2 + 8);

  // The next move with a changed arrangement.
  for (u32 seed = 1; seed < 100; ++seed) {
    g_sharedRandomState.store(seed);
    Step();
    if (C().order[0] != 0 || C().order[1] != 1) break;
    while (Shuffle().moving) Step();
  }
  ASSERT_EQ(Shuffle().moving, 1u);
  const i32 order[3] = {C().order[0], C().order[1], C().order[2]};
  f32 highest = 300.0f;
  for (int n = 1; n < 30; ++n) Step();
  ASSERT_NEAR(Shuffle().moveTimer, 0.5f, 1e-4f);
  for (u32 id = 0; id < kClonesSlots; ++id) {
    EXPECT_NEAR(C().positions[id].y, 200.0f, 1e-3f) << id;
    const f32 mid = (ClonesHome(id).x + ClonesHome(SlotOf(static_cast<i32>(id))).x) * 0.5f;
    EXPECT_NEAR(C().positions[id].x, mid, 1e-3f) << id;
  }
  while (Shuffle().moving) {
    for (u32 id = 0; id < kClonesSlots; ++id) highest = std::min(highest, C().positions[id].y);
    Step();
  }
  EXPECT_NEAR(highest, 200.0f, 0.05f);
  for (u32 k = 0; k < kClonesSlots; ++k) {
    EXPECT_EQ(C().positions[order[k]].x, ClonesHome(k).x);
    EXPECT_EQ(C().positions[order[k]].y, 300.0f);
  }
}

// The target is an object: the pick is right when the chosen slot holds
// it. Holding a direction does not move the cursor; presses wrap it.
TEST_F(ClonesTest, ThePickIsRightWhenTheChosenSlotHoldsTheTarget) {
  for (const bool right : {true, false}) {
    EndGame();
    StartGame(kClonesGameKind);
    UntilShuffle(2);
    ASSERT_GT(RunUntilPhase(5, 3000), 0);
    const u32 slot = right ? SlotOf(C().target) : (SlotOf(C().target) + 1) % kClonesSlots;
    CClonesChooseStep& choose = StepOf<CClonesChooseStep>(5);
    input.Repeat(0, kMiniGameRight);
    Step();
    EXPECT_EQ(choose.cursor, 0) << "a held direction does not repeat";
    PressStep(kMiniGameLeft);
    EXPECT_EQ(choose.cursor, 2);
    PressStep(kMiniGameRight);
    EXPECT_EQ(choose.cursor, 0);
    for (u32 k = 0; k < slot; ++k) PressStep(kMiniGameRight);
    S_MINI_GAME_PICTURE p = Picture();
    EXPECT_TRUE(Shows(p, "↑", ClonesHome(slot).x + 40, 410));
    EXPECT_TRUE(Shows(p, "\uE018選択", 150, 120));
    PressStep(4);
    EXPECT_EQ(C().chosen, C().order[slot]);
    EXPECT_EQ(choose.cursor, 0);
    Step();
    ASSERT_EQ(Phase(), 6);
    p = Picture();
    EXPECT_TRUE(Shows(p, right ? "当たり！" : "はずれ・・・", 500, 150)) << right;
    EXPECT_TRUE(Shows(p, "↑", ClonesHome(slot).x + 40, 410)) << "the arrow stays under the chosen slot";
    // Leaving the result puts every object back home.
    PressStep(4);
    Step();
    ASSERT_EQ(Phase(), 0);
    EXPECT_EQ(C().target, 0);
    EXPECT_EQ(C().chosen, 0);
    for (u32 k = 0; k < kClonesSlots; ++k) {
      EXPECT_EQ(C().order[k], static_cast<i32>(k));
      EXPECT_EQ(C().positions[k].x, ClonesHome(k).x);
    }
  }
}

// The squares: the target blinks red in the show (0.2 s on, 0.2 s off) and
// shows red in the result; otherwise all white, 80 x 80 on layer 7.
class ClonesScreenTest : public ClonesFrames<UiPartsTest> {
 protected:
  void SetUp() override {
    ClonesFrames::SetUp();
    if (HasFatalFailure()) return;
    StartGame(kClonesGameKind);
  }
  void ReleaseParts() override { EndGame(); }
  static u32 Colour(u32 index) { return ApplyGammaToColor((GetTextTableColour(index) & 0xFFFFFF) | 255u << 24); }
  std::vector<S_CAPTURED_QUAD> Squares() {
    u32 n = 0;
    const std::vector<S_CAPTURED_QUAD> all = Capture([&] {
      holder->Draw2D();
      n = Draw2DCountLayer(kMiniGameShapeLayer);
    });
    NewFrame();
    return std::vector<S_CAPTURED_QUAD>(all.begin(), all.begin() + std::min<size_t>(n, all.size()));
  }
};

TEST_F(ClonesScreenTest, TheTargetBlinksRedAndShowsRedInTheResult) {
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 1);
  const i32 target = C().target;
  std::vector<bool> red;
  for (int n = 0; n < 48; ++n) {
    const std::vector<S_CAPTURED_QUAD> q = Squares();
    ASSERT_EQ(q.size(), 3u);
    for (u32 id = 0; id < kClonesSlots; ++id) {
      EXPECT_EQ(q[id].Left(), ClonesHome(id).x);
      EXPECT_EQ(q[id].Width(), 80.0f);
      EXPECT_EQ(q[id].Height(), 80.0f);
      if (static_cast<i32>(id) != target) {
        EXPECT_EQ(q[id].Colour(), Colour(0));
      }
    }
    red.push_back(q[target].Colour() == Colour(3));
    Step();
  }
  // Off for the first 0.2 s, then on, then off.
  EXPECT_FALSE(red[0]);
  EXPECT_FALSE(red[10]);
  EXPECT_TRUE(red[15]);
  EXPECT_TRUE(red[22]);
  EXPECT_FALSE(red[28]);

  ASSERT_GT(RunUntilPhase(5, 3000), 0);
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 6);
  const std::vector<S_CAPTURED_QUAD> q = Squares();
  ASSERT_EQ(q.size(), 3u);
  for (u32 id = 0; id < kClonesSlots; ++id) {
    EXPECT_EQ(q[id].Colour(), Colour(static_cast<i32>(id) == target ? 3 : 0)) << id;
    EXPECT_EQ(q[id].Left(), ClonesHome(SlotOf(static_cast<i32>(id))).x);
  }
}

}  // namespace
}  // namespace talv::testing
