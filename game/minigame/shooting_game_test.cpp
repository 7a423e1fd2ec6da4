#include "game/minigame/shooting_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/minigame/mini_game_test_support.h"
#include "game/ui/parts/parts_test_support.h"

namespace talv::testing {
namespace {

template <class Base>
class ShootingFrames : public MiniGameFrames<ShootingGameHolder, Base> {
 protected:
  void StartPlay() {
    this->PressStep(4);
    ASSERT_GT(this->RunUntilPhase(2, 400), 0);
  }
  // The pad's left stick for the next update.
  void Stick(f32 x, f32 y) {
    this->input.pads[0] = S_UI_PAD{};
    this->input.pads[0].stick[0] = x;
    this->input.pads[0].stick[1] = y;
  }
};

class ShootingTest : public ShootingFrames<MiniGameTest> {
 protected:
  void SetUp() override {
    ShootingFrames::SetUp();
    StartGame(kShootingGameKind);
  }
  void TearDown() override {
    EndGame();
    ShootingFrames::TearDown();
  }
  void AimAt(f32 x, f32 y) {
    C().aimX = x;
    C().aimY = y;
  }
};

// Nothing shot: each stage escapes after 10 s and lets the next come up
// (0; 1; 2 and 3; 4; 5; 6-9, sound 162 for each), play ends after 60 s
// with score 0, and targets that share a centre are never up together.
TEST_F(ShootingTest, TargetsEscapeStageByStage) {
  StartPlay();
  EXPECT_EQ(C().targetCount, 10);
  std::vector<int> cameUp(kShootingTargets, -1);
  int frames = 1;
  for (; Phase() == 2 && frames < 4000; ++frames) {
    for (u32 i = 0; i < kShootingTargets; ++i) {
      const ShootingTarget& t = C().targets[i];
      if (t.up && cameUp[i] < 0) cameUp[i] = frames;
    }
    for (u32 i = 0; i < 5; ++i) {
      const ShootingTarget &a = C().targets[i], &b = C().targets[i + 5];
      EXPECT_FALSE(a.up && !a.down && b.up && !b.down) << i << " at " << frames;
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
    }
    Step();
  }
  const int stage[kShootingTargets] = {0, 1, 2, 2, 3, 4, 5, 5, 5, 5};
  for (u32 i = 0; i < kShootingTargets; ++i) EXPECT_NEAR(cameUp[i], 1 + 600 * stage[i], 8) << i;
  EXPECT_NEAR(frames, 3600, 12);
  EXPECT_EQ(Phase(), 3);
  EXPECT_EQ(C().targetsEscaped, 10);
  EXPECT_EQ(C().targetsDown, 0);
  EXPECT_EQ(C().score, 0);
  EXPECT_EQ(sound.Take(), std::vector<u32>(9, 162));
  EXPECT_NEAR(C().elapsed, 60.0f, 0.2f);
  ASSERT_GT(RunUntilPhase(4, 200), 0);
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "クリア時間", 500, 300));
  EXPECT_TRUE(Shows(p, "合計点", 500, 342));
  EXPECT_TRUE(Shows(p, "0 点", 500, 362));
  EXPECT_TRUE(Shows(p, "\uE000次へ！", 150, 120));
}

// Target 0 spans 600-680 x 310-410: a shot on its edge hits, a hair
// outside misses; a hit scores, plays 149 and brings up target 1 (162).
TEST_F(ShootingTest, AShotOnTheEdgeHits) {
  const struct {
    f32 x, y;
    bool hit;
  } cases[] = {{600, 310, true},    {680, 410, true},    {640, 360, true},    {599.9f, 360, false},
               {680.1f, 360, false}, {640, 309.9f, false}, {640, 410.1f, false}};
  for (const auto& c : cases) {
    EndGame();
    StartGame(kShootingGameKind);
    StartPlay();
    sound.Take();
    AimAt(c.x, c.y);
    PressStep(kMiniGameButton8);
    EXPECT_EQ(C().targets[0].down, c.hit ? 1u : 0u) << c.x << ", " << c.y;
    EXPECT_EQ(C().targetsDown, c.hit ? 1 : 0);
    EXPECT_EQ(C().score, c.hit ? 10 : 0);
    EXPECT_EQ(C().targets[1].up, c.hit ? 1u : 0u);
    const std::vector<u32> sounds = c.hit ? std::vector<u32>{149, 162} : std::vector<u32>{};
    EXPECT_EQ(sound.Take(), sounds);
  }
  // "+ 10 点" at the target's left edge, 20 above its centre, for 1 s.
  int shown = 0;
  AimAt(640, 360);
  PressStep(kMiniGameButton8);
  for (; shown < 100 && Shows(Picture(), "+ 10 点", 600, 340); ++shown) Step();
  EXPECT_NEAR(shown, 61, 1);
}

// Releasing the dependants: target 4 waits for both 2 and 3; the dependants
// of 5 come up together, sound 162 each.
TEST_F(ShootingTest, ATargetComesUpOnceAllItWaitsForAreDown) {
  StartPlay();
  sound.Take();
  const struct {
    f32 x, y;
    std::vector<u32> sounds;
  } shots[] = {{640, 360, {149, 162}},    {1280, 360, {149, 162, 162}}, {640, 720, {149}},
               {1280, 720, {149, 162}},   {960, 540, {149, 162}},       {640, 360, {149, 162, 162, 162, 162}},
               {960, 540, {149}}};
  for (const auto& s : shots) {
    AimAt(s.x, s.y);
    PressStep(kMiniGameButton8);
    EXPECT_EQ(sound.Take(), s.sounds) << s.x << ", " << s.y;
  }
  EXPECT_EQ(C().targetsDown, 7);
  EXPECT_EQ(C().score, 10 + 15 + 20 + 10 + 20 + 15 + 25);
  for (u32 i : {6u, 7u, 8u}) EXPECT_TRUE(C().targets[i].up && !C().targets[i].down) << i;
}

// The stick moves the crosshair 9 x speed a frame at full tilt, whatever
// the frame's length; beyond 0.3 the game re-scales it to 0-1.
TEST_F(ShootingTest, TheStickMovesTheCrosshairByFramesAndItStaysInItsBox) {
  const struct {
    f32 stickX, stickY, speed, dt;
    f32 dx, dy;
  } cases[] = {
      {1.0f, 0.0f, 1.0f, 1.0f, 9.0f, 0.0f},    {1.0f, 0.0f, 1.0f, 2.0f, 9.0f, 0.0f},
      {-1.0f, 1.0f, 2.0f, 1.0f, -18.0f, -18.0f}, {0.0f, -1.0f, 0.5f, 1.0f, 0.0f, 4.5f},
      {0.65f, 0.0f, 1.0f, 1.0f, 4.5f, 0.0f},   {0.3f, 0.0f, 1.0f, 1.0f, 2.7f, 0.0f},
  };
  for (const auto& c : cases) {
    EndGame();
    StartGame(kShootingGameKind);
    C().aimSpeed = c.speed;
    StartPlay();
    ASSERT_EQ(C().aimX, 960.0f);
    Stick(c.stickX, c.stickY);
    Step(c.dt);
    EXPECT_NEAR(C().aimX - 960.0f, c.dx, 1e-4f) << c.stickX << " " << c.dt;
    EXPECT_NEAR(C().aimY - 540.0f, c.dy, 1e-4f) << c.stickY << " " << c.dt;
  }
  for (const f32 s : {1.0f, -1.0f}) {
    for (int n = 0; n < 200; ++n) {
      Stick(s, s);
      Step();
    }
    EXPECT_EQ(C().aimX, s > 0 ? 1440.0f : 480.0f);
    EXPECT_EQ(C().aimY, s > 0 ? 270.0f : 810.0f);
  }
}

// The speed steps by 0.1 between 0.1 and 2.0 on presses and repeats, and
// survives the reset that ends play.
TEST_F(ShootingTest, TheSpeedStaysBetweenATenthAndTwoAndSurvivesTheReset) {
  for (int n = 0; n < 25; ++n) PressStep(kMiniGameRight);
  EXPECT_EQ(C().aimSpeed, 2.0f);
  EXPECT_TRUE(Shows(Picture(), "照準速度倍率 : 2.0倍", 150, 120));
  for (int n = 0; n < 30; ++n) {
    input.Repeat(0, kMiniGameLeft);
    Step();
    EXPECT_GE(C().aimSpeed, 0.1f);
  }
  EXPECT_FLOAT_EQ(C().aimSpeed, 0.1f);
  const S_MINI_GAME_PICTURE p = Picture();
  EXPECT_TRUE(Shows(p, "照準速度倍率 : 0.1倍", 150, 120));
  EXPECT_TRUE(Shows(p, "\uE018照準速度倍率変更", 150, 142));
  EXPECT_TRUE(Shows(p, "\uE000射的開始！", 150, 162));
  EXPECT_TRUE(Shows(p, "\uE001終わる", 150, 182));
  for (int n = 0; n < 4; ++n) PressStep(kMiniGameRight);
  EXPECT_FLOAT_EQ(C().aimSpeed, 0.5f);

  // A whole play: shoot the first target, let the rest go.
  StartPlay();
  AimAt(640, 360);
  PressStep(kMiniGameButton8);
  Stick(1.0f, 1.0f);
  Step();
  ASSERT_GT(RunUntilPhase(4, 5000), 0);
  EXPECT_EQ(C().score, 10);
  PressStep(4);
  Step();
  ASSERT_EQ(Phase(), 0);
  EXPECT_FLOAT_EQ(C().aimSpeed, 0.5f);
  EXPECT_EQ(C().aimX, 960.0f);
  EXPECT_EQ(C().aimY, 540.0f);
  EXPECT_EQ(C().score + C().targetsDown + C().targetsEscaped, 0);
  EXPECT_EQ(C().elapsed, 0.0f);
  for (const ShootingTarget& t : C().targets) {
    EXPECT_EQ(t.up + t.down + t.timed, 0u);
    EXPECT_EQ(t.pointsTimer, 1.0f);
    EXPECT_TRUE(std::all_of(t.prerequisites, t.prerequisites + 5, [](i32 p) { return p == kShootingNoTarget; }));
  }
  PressStep(8);
  EXPECT_EQ(holder->finished, 1u);
}

// The play's shapes: up targets filled in colour 6, colour 2 under the
// crosshair, and the crosshair's two white lines.
class ShootingScreenTest : public ShootingFrames<UiPartsTest> {
 protected:
  void SetUp() override {
    ShootingFrames::SetUp();
    if (HasFatalFailure()) return;
    StartGame(kShootingGameKind);
  }
  void ReleaseParts() override { EndGame(); }
  static u32 Colour(u32 index) { return ApplyGammaToColor((GetTextTableColour(index) & 0xFFFFFF) | 255u << 24); }
  // The quads queued on layer 7 (the first drawn).
  std::vector<S_CAPTURED_QUAD> Shapes() {
    u32 n = 0;
    const std::vector<S_CAPTURED_QUAD> all = Capture([&] {
      holder->Draw2D();
      for (u32 layer = 1; layer < kMiniGameShapeLayer; ++layer) EXPECT_EQ(Draw2DCountLayer(layer), 0u);
      n = Draw2DCountLayer(kMiniGameShapeLayer);
    });
    NewFrame();
    return std::vector<S_CAPTURED_QUAD>(all.begin(), all.begin() + std::min<size_t>(n, all.size()));
  }
};

TEST_F(ShootingScreenTest, TargetsAndTheCrosshairAreDrawnInTheirColours) {
  StartPlay();
  for (const bool aimed : {false, true}) {
    if (aimed) {
      C().aimX = 620.0f;
      C().aimY = 330.0f;
    }
    const std::vector<S_CAPTURED_QUAD> q = Shapes();
    ASSERT_EQ(q.size(), 3u) << "target 0 and two lines";
    EXPECT_EQ(q[0].Colour(), Colour(aimed ? 2 : 6));
    EXPECT_EQ(q[0].Left(), 600.0f);
    EXPECT_EQ(q[0].Top(), 310.0f);
    EXPECT_EQ(q[0].Right(), 680.0f);
    EXPECT_EQ(q[0].Bottom(), 410.0f);
    const f32 x = C().aimX, y = C().aimY;
    // Lines 10 sixths thick: horizontal from x - 25 to x + 25, then vertical.
    EXPECT_EQ(q[1].Colour(), Colour(0));
    EXPECT_NEAR(q[1].corner[0].x, x - 25.0f, 1e-3f);
    EXPECT_NEAR(q[1].corner[1].x, x + 25.0f, 1e-3f);
    EXPECT_NEAR(q[1].corner[0].y - q[1].corner[2].y, 10.0f / 6.0f, 1e-3f);
    EXPECT_NEAR(q[2].corner[0].y, y - 25.0f, 1e-3f);
    EXPECT_NEAR(q[2].corner[1].y, y + 25.0f, 1e-3f);
  }
  // The clock: eight cells in colour 46 on layer 11.
  u32 cells = 0;
  for (const S_CAPTURED_QUAD& q : Capture([&] { holder->Draw2D(); })) cells += q.Colour() == Colour(46);
  EXPECT_EQ(cells, 8u);
}

}  // namespace
}  // namespace talv::testing
