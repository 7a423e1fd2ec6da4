/*
 * Plays the picture matching game through pad presses and single updates, then checks the context,
 * the steps' fields and what was drawn. Both fixtures share a template that walks from the menu to
 * the placing phase; one looks at texts and layers, the other at the quads of the clock's digits.
 * Expected rows come from a reference generator started at the same state as the game's. The
 * pictures are not loaded here, so they show as white boxes on layer 2.
 */
#include "game/minigame/picture_matching_game.h"

#include <gtest/gtest.h>

#include "game/minigame/mini_game_test_support.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {
namespace {

// The base class depends on a template parameter, so its members are reached through this->, and
// StepOf also needs the word template.
template <class Base>
class PictureMatchingFrames : public MiniGameFrames<PictureMatchingGameHolder, Base> {
 protected:
  // From the menu to the placing phase.
  void ToPlacing() {
    this->PressStep(4);
    ASSERT_GT(this->RunUntilPhase(2, 400), 0);
    // The longest showing is 15 s, about 900 frames at 60 a second, so 2000 leaves room for the
    // stop and the cue. A failed ASSERT ends only this helper, not the test that called it.
    ASSERT_GT(this->RunUntilPhase(5, 2000), 0);
  }
  CPictureMatchingPlaceStep& Place() { return this->template StepOf<CPictureMatchingPlaceStep>(5); }
};

class PictureMatchingTest : public PictureMatchingFrames<MiniGameTest> {
 protected:
  void SetUp() override {
    PictureMatchingFrames::SetUp();
    StartGame(kPictureMatchingGameKind);
  }
  void TearDown() override {
    EndGame();
    PictureMatchingFrames::TearDown();
  }
};

// Each place is drawn on its own from the generator, so pictures repeat;
// the memorising time follows the speed.
TEST_F(PictureMatchingTest, TheRowIsDrawnPlaceByPlaceAndShowsForItsTime) {
  const struct {
    i32 difficulty, speed;
    u32 length;
    f32 seconds;
  } cases[] = {{0, 0, 5, 15.0f}, {1, 1, 7, 10.0f}, {2, 2, 10, 5.0f}};
  bool repeated = false;
  for (const auto& k : cases) {
    C().difficulty = k.difficulty;
    C().speed = k.speed;
    u32 x = 31 + static_cast<u32>(k.difficulty);
    // Set before the menu is left, because the row is drawn on entering phase 2. A draw by the
    // steps in between would shift the expected pictures.
    g_sharedRandomState.store(x);
    PressStep(4);
    ASSERT_GT(RunUntilPhase(2, 400), 0);
    for (u32 i = 0; i < 10; ++i) {
      // A draw below 65536 corresponds to the upper sixteen bits the game uses. Places past the
      // length take no draw, which keeps x in step with the game.
      const i32 expected = i < k.length ? static_cast<i32>(ReferenceDraw(x, 65536) % 5) : -1;
      EXPECT_EQ(C().sequence[i], expected) << i;
      // The length test keeps the equal -1 places out. The last case must set the flag, as ten
      // places cannot all differ with five pictures.
      for (u32 j = 0; j < i && i < k.length; ++j) repeated = repeated || C().sequence[j] == C().sequence[i];
    }
    EXPECT_EQ(Picture().layers[2], k.length) << "an empty box for each picture not loaded";
    const int frames = RunUntilPhase(3, 2000);
    EXPECT_NEAR(frames / 60.0f, k.seconds, 2.0f / 60.0f);
    ASSERT_GT(RunUntilPhase(5, 400), 0);
    // Judges with nothing placed. The Step after each press lets the requested phase take effect.
    PressStep(0x2);
    Step();
    PressStep(4);
    Step();
    ASSERT_EQ(Phase(), 0);
    EXPECT_EQ(C().sequence[0], -1) << "the result's Leave empties the rows";
  }
  EXPECT_TRUE(repeated) << "the rows of 22 places from five pictures repeat";
}

// Bit 0x2 at once scores nothing; bit 0x8 switches to the palette and
// places its picture; a slot may be placed again; left and right wrap.
TEST_F(PictureMatchingTest, PlacingFillsSlotsFromThePalette) {
  C().difficulty = 0;
  ToPlacing();
  S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "入力受付中", 500, 300));
  EXPECT_TRUE(Shows(p, "↓", 500 - 212.5f + 40, 178)) << "over slot 0";
  EXPECT_EQ(p.layers[2], 5u + 5u) << "five empty slots, the palette's five without pictures";

  // Left from slot 0 wraps to the last of five, and right brings it back.
  PressStep(kMiniGameLeft);
  EXPECT_EQ(Place().slot, 4);
  PressStep(kMiniGameRight);
  EXPECT_EQ(Place().slot, 0);
  PressStep(kMiniGameRight);
  PressStep(0x8);
  EXPECT_EQ(Place().mode, kPictureMatchingChoosePicture);
  EXPECT_TRUE(Shows(Picture(), "↓", 500 - 162.5f + 30, 338));
  PressStep(kMiniGameLeft);
  EXPECT_EQ(Place().picture, 4);
  PressStep(0x8);
  EXPECT_EQ(C().input[1], 4);
  EXPECT_EQ(Place().mode, kPictureMatchingChooseSlot);
  // The picture is still 4 from the last placing, so a single press to the right wraps it to 0.
  PressStep(0x8);
  PressStep(kMiniGameRight);
  PressStep(0x8);
  EXPECT_EQ(C().input[1], 0) << "placed again";
  EXPECT_EQ(Place().slot, 1);

  // The whole row right: all five.
  for (i32 i = 0; i < 5; ++i) C().input[i] = C().sequence[i];
  PressStep(0x2 | 0x8);
  EXPECT_EQ(NextPhase(), 6) << "0x2 is tested first";
  Step();
  EXPECT_TRUE(Shows(Picture(), "5 個中 5 個正解！", 500, 300));
  PressStep(4);
  Step();

  ToPlacing();
  // The slot was 1 when the first round was judged, so 0 here can only come from the reset.
  EXPECT_EQ(Place().slot, 0) << "the judge cleared the fields";
  PressStep(0x2);
  Step();
  p = Picture();
  EXPECT_TRUE(Shows(p, "5 個中 0 個正解！", 500, 300)) << "empty slots count as wrong";
  EXPECT_TRUE(Shows(p, "正解", 500, 178));
  EXPECT_TRUE(Shows(p, "プレイヤーの選択", 500, 378));
}

TEST_F(PictureMatchingTest, TheMenuIsCopyTrainingsAndCreateTakesNineAllocations) {
  PressStep(kMiniGameDown);
  // Speed starts at 1, so one press to the right on its row gives 2.
  PressStep(kMiniGameRight);
  EXPECT_EQ(C().speed, 2);
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "速さ  : 速い", 194, 142));
  EXPECT_TRUE(Shows(p, "->", 150, 142));
  EXPECT_TRUE(Shows(p, "\uE000絵合わせ開始！", 150, 162));
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
  EXPECT_EQ(CountCreateAllocations(heap, kPictureMatchingGameKind), 9);
}

// The clock shows the time left and stops at zero, never below.
class PictureMatchingScreenTest : public PictureMatchingFrames<UiPartsTest> {
 protected:
  void SetUp() override {
    PictureMatchingFrames::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // before the game starts.
    if (HasFatalFailure()) return;
    StartGame(kPictureMatchingGameKind);
  }
  void ReleaseParts() override { EndGame(); }
  static std::vector<S_CAPTURED_QUAD> Cells(const std::vector<S_CAPTURED_QUAD>& quads) {
    // Colour 62 with full alpha and gamma applied is what the clock's quads carry; filtering by it
    // drops the other quads of the screen.
    const u32 colour = ApplyGammaToColor((GetTextTableColour(62) & 0xFFFFFF) | 255u << 24);
    std::vector<S_CAPTURED_QUAD> cells;
    for (const S_CAPTURED_QUAD& q : quads)
      if (q.Colour() == colour) cells.push_back(q);
    return cells;
  }
};

TEST_F(PictureMatchingScreenTest, TheClockNeverShowsANegativeTime) {
  C().speed = 2;
  this->PressStep(4);
  ASSERT_GT(RunUntilPhase(2, 400), 0);
  auto& show = StepOf<CPictureMatchingShowStep>(2);
  const f32 position[2] = {500, 300};
  const struct {
    f32 timer, shown;
  } cases[] = {{0.0f, 5.0f}, {3.5f, 1.5f}, {5.0f, 0.0f}, {7.25f, 0.0f}};
  for (const auto& k : cases) {
    // The timer is set directly and no update runs before the drawing, so values at or past the 5
    // s limit can be drawn without leaving the phase.
    show.timer = k.timer;
    const std::vector<S_CAPTURED_QUAD> drawn = Cells(Capture([&] { holder->Draw2D(); }));
    NewFrame();
    const std::vector<S_CAPTURED_QUAD> expected =
        Cells(Capture([&] { DrawCommonTime(position, k.shown, 11, 62, 1, 20, 20, 255); }));
    NewFrame();
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(drawn.size(), expected.size()) << k.timer;
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].Left(), expected[i].Left()) << k.timer;
      // The texture coordinates tell which digit a cell shows; the position alone would also match
      // a wrong digit.
      EXPECT_EQ(drawn[i].corner[0].u, expected[i].corner[0].u) << k.timer << " cell " << i;
      EXPECT_EQ(drawn[i].corner[0].v, expected[i].corner[0].v) << k.timer << " cell " << i;
    }
  }
}

}  // namespace
}  // namespace talv::testing
