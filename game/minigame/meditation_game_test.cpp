#include "game/minigame/meditation_game.h"

#include <gtest/gtest.h>

#include "game/minigame/janken_game.h"
#include "game/minigame/mini_game_test_support.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {
namespace {

// The game's frames over a holder: update with the pad as pressed (released
// after it), then the draw.
template <class Base>
class MeditationFrames : public Base {
 protected:
  void StartGame() {
    g_MiniGameServices = {};
    holder = static_cast<MeditationGameHolder*>(CreateMeditationGame(g_UiServices.mainHeap));
    ASSERT_NE(holder, nullptr);
  }
  void EndGame() {
    DestroyJankenGame(g_UiServices.mainHeap, holder);
    holder = nullptr;
  }
  S_MINI_GAME_PICTURE Frame(f32 dt = 1.0f) {
    holder->Update(dt);
    this->input.Release();
    return DrawMiniGamePicture([&] { holder->Draw2D(); });
  }
  void PressAndStep(u32 bits, f32 dt = 1.0f) {
    this->input.Press(0, bits);
    Frame(dt);
  }
  i32 Phase() const { return holder->game.GetCurrentPhase(); }
  MeditationContext& C() { return holder->context; }

  MeditationGameHolder* holder = nullptr;
};

class MeditationTest : public MeditationFrames<MiniGameTest> {
 protected:
  void SetUp() override {
    MeditationFrames::SetUp();
    StartGame();
  }
  void TearDown() override {
    EndGame();
    MeditationFrames::TearDown();
  }
};

TEST_F(MeditationTest, TheTargetMovesInStepsOfFiveBetweenTenAndThirty) {
  EXPECT_EQ(C().target, 10.0f);
  EXPECT_EQ(C().elapsed, 0.0f);
  const struct {
    u32 bits;
    f32 target;
  } moves[] = {{kMiniGameLeft, 10},  {kMiniGameRight, 15}, {kMiniGameRight, 20}, {kMiniGameRight, 25},
               {kMiniGameRight, 30}, {kMiniGameRight, 30}, {kMiniGameLeft, 25},  {kMiniGameUp, 25}};
  for (const auto& m : moves) {
    PressAndStep(m.bits);
    EXPECT_EQ(C().target, m.target) << m.bits;
  }
  const S_MINI_GAME_PICTURE picture = DrawMiniGamePicture([&] { holder->Draw2D(); });
  EXPECT_TRUE(Shows(picture, "目標時間 : 25秒", 150, 120));
  EXPECT_TRUE(Shows(picture, "\uE000瞑想開始！", 150, 162));

  // Decide comes first: one action a frame.
  PressAndStep(4 | kMiniGameLeft);
  EXPECT_EQ(C().target, 25.0f);
  EXPECT_EQ(holder->game.GetNextPhase(), 1);
}

TEST_F(MeditationTest, CancelInTheSetupFinishes) {
  PressAndStep(8);
  EXPECT_EQ(holder->finished, 1u);
  EXPECT_EQ(Phase(), 0);
}

// Bit 0x8 stops the timer whatever button decides; decide does not.
TEST_F(MeditationTest, BitEightStopsTheTimerWhateverButtonDecides) {
  for (u32 mask : {4u, 8u}) {
    EndGame();
    StartGame();
    SetDecideMask(mask);
    PressAndStep(mask);
    Frame();
    ASSERT_EQ(Phase(), 1) << mask;
    PressAndStep(mask == 4 ? 4 : 1);
    EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase) << mask;
    PressAndStep(8);
    EXPECT_EQ(holder->game.GetNextPhase(), 2) << mask;
  }
}

// The time counts from the first update of the timing phase, and leaving
// the result clears it, so a second try starts from 0.
TEST_F(MeditationTest, ASecondTryStartsFromZero) {
  PressAndStep(4);
  for (int n = 0; n < 30; ++n) Frame(2.0f);
  EXPECT_NEAR(C().elapsed, 1.0f, 1e-4f);
  PressAndStep(8, 2.0f);
  Frame();
  ASSERT_EQ(Phase(), 2);
  const f32 measured = C().elapsed;
  EXPECT_NEAR(measured, 31.0f / 30.0f, 1e-4f);
  PressAndStep(8);
  EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase) << "the result goes on with decide";
  PressAndStep(4);
  Frame();
  ASSERT_EQ(Phase(), 0);
  EXPECT_EQ(C().elapsed, 0.0f);
  PressAndStep(4);
  Frame();
  ASSERT_EQ(Phase(), 1);
  EXPECT_NEAR(C().elapsed, 1.0f / 60.0f, 1e-6f);
}

// The times go to the common sheet's digit strip: a device and the sheet.
class MeditationScreenTest : public MeditationFrames<UiPartsTest> {
 protected:
  void SetUp() override {
    MeditationFrames::SetUp();
    if (HasFatalFailure()) return;
    StartGame();
  }
  void ReleaseParts() override { EndGame(); }
};

// The running time shows below 2 s (eight cells: minutes, seconds and
// hundredths with their signs), then "？？？？？？？？" in its place.
TEST_F(MeditationScreenTest, TheRunningTimeShowsForTwoSecondsOnly) {
  const std::vector<S_MINI_GAME_GLYPH> hidden = MiniGameGlyphs("？？？？？？？？", 500, 300);
  PressAndStep(4);
  S_MINI_GAME_PICTURE picture;
  for (int n = 0; n < 200; ++n) {
    picture = Frame();
    ASSERT_EQ(Phase(), 1);
    const bool visible = C().elapsed < 2.0f;
    EXPECT_EQ(picture.layers[11], visible ? 8u : 0u) << C().elapsed;
    EXPECT_EQ(picture.Has(hidden), !visible) << C().elapsed;
    EXPECT_TRUE(Shows(picture, "\uE000瞑想終了", 150, 120));
  }
  PressAndStep(8);
  picture = Frame();
  ASSERT_EQ(Phase(), 2);
  EXPECT_EQ(picture.layers[11], 16u) << "the target and the measured time";
  EXPECT_TRUE(Shows(picture, "目標時間", 500, 300));
  EXPECT_TRUE(Shows(picture, "瞑想時間", 500, 342));
  EXPECT_TRUE(Shows(picture, "\uE000次へ！", 150, 120));
}

}  // namespace
}  // namespace talv::testing
