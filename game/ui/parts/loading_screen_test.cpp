// The loading screen's progress (steps released 20 frames apart, the fill
// smoothed), its animation, the busy spinner, and what they draw.
#include "game/ui/parts/loading_screen.h"

#include <vector>

#include "engine/core/maths.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

class LoadingScreenTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CLoadingScreen::Create(nullptr));
    g_pLoadingScreen->ShowAndReset();
  }
  void ReleaseParts() override {
    CLoadingScreen::Destroy(nullptr);
    CMenuObject::Destroy(nullptr, spinner);
  }
  CBusySpinner* spinner = nullptr;
};

TEST_F(LoadingScreenTest, StepsAreReleasedTwentyOneUpdatesApartAndTheFillFollows) {
  CLoadingScreen& s = *g_pLoadingScreen;
  s.ResetWithValue(4);
  s.SetSteps(4);
  std::vector<u32> releases;
  f32 fill = 0.0f;
  for (u32 update = 1; update <= 120; ++update) {
    const i32 before = s.GetDone();
    frame.skipCountdown = 0;
    s.Step(1.0f);
    EXPECT_EQ(frame.skipCountdown, 2u);
    if (s.GetDone() != before) releases.push_back(update);
    const f32 target = static_cast<f32>(s.GetDone()) / 4 * CLoadingScreen::kBarWidth;
    // A fifth of the gap, at least 1, never past the target.
    const f32 expected = std::min(fill + std::max((target - fill) / 5, 1.0f), target);
    EXPECT_EQ(s.GetFill(), expected) << update;
    if (s.GetFill() == CLoadingScreen::kBarWidth) {
      EXPECT_EQ(s.GetDone(), 4) << update;
    }
    fill = s.GetFill();
  }
  EXPECT_EQ(releases, (std::vector<u32>{21, 42, 63, 84}));
  EXPECT_TRUE(s.IsProgressFull());

  // Reset after progress: the fill drops at once.
  s.ResetWithValue(2);
  EXPECT_EQ(s.GetFill(), 0.0f);
  EXPECT_FALSE(s.IsProgressFull());

  // Finishing right after announcing: done jumps, the fill stays smooth.
  s.ResetWithValue(6);
  s.SetSteps(3);
  s.FinishSteps();
  EXPECT_EQ(s.GetDone(), 3);
  EXPECT_EQ(s.GetPending(), 0);
  s.Step(1.0f);
  EXPECT_EQ(s.GetFill(), 416.0f / 5);
}

TEST_F(LoadingScreenTest, WithoutStepsThereIsNoBar) {
  CLoadingScreen& s = *g_pLoadingScreen;
  EXPECT_TRUE(s.IsProgressFull());
  s.WaitProgressFull();  // returns at once
  NewFrame();
  s.Render(13);
  EXPECT_EQ(Draw2DCountLayer(7), 0u);
  EXPECT_GT(Draw2DCountLayer(13), 0u);  // the animation

  // With steps the bar goes to layer 7 at full alpha, whatever the layer.
  s.ResetWithValue(2);
  s.SetSteps(1);
  s.FinishSteps();
  s.Step(1.0f);
  NewFrame();
  s.Render(13);
  EXPECT_EQ(Draw2DCountLayer(7), 4u);  // three-slice frame and fill
  NewFrame();
  const auto quads = Capture([&] { s.Render(3); });
  u32 opaque = 0;
  for (const auto& q : quads)
    opaque += q.Left() >= 532 && q.Right() <= 1388 && q.Top() >= 954 && q.Bottom() <= 994 && q.Colour() >> 24 == 255;
  EXPECT_EQ(opaque, 4u);
}

TEST_F(LoadingScreenTest, WaitingEndsWhenTheGameQuits) {
  g_pLoadingScreen->ResetWithValue(3);
  frame.quitting = true;
  g_pLoadingScreen->WaitProgressFull();  // would spin for ever otherwise
  EXPECT_FALSE(g_pLoadingScreen->IsProgressFull());
}

TEST_F(LoadingScreenTest, TheAnimationSweepsRipplesAndCountsDots) {
  CLoadingAnim& a = *g_pLoadingScreen->animation;
  // Dots every 0.4 s, tiles from 0.5 s every 0.1 s; back to 0 after 1.6 s.
  struct S_AT {
    u32 frames;
    i32 dots, tile;
  };
  const S_AT at[] = {{23, 0, 0}, {25, 1, 0}, {31, 1, 1}, {50, 2, 4}, {75, 3, 8}, {92, 3, 11}, {100, 0, 0}};
  u32 frame = 0;
  for (const S_AT& t : at) {
    while (frame < t.frames) {
      a.Update(1.0f);
      ++frame;
    }
    EXPECT_EQ(a.dots, t.dots) << t.frames;
    EXPECT_EQ(a.tileStep, t.tile) << t.frames;
  }

  // The light sweep's left and right greys for steps k.
  struct S_SWEEP {
    f32 time;
    u8 left, right;
  };
  const S_SWEEP sweeps[] = {{0.05f, 0, 76},  {0.15f, 76, 165},  {0.25f, 165, 255}, {0.55f, 255, 255},
                            {1.15f, 255, 165}, {1.25f, 165, 76}, {1.35f, 76, 0}};
  for (const S_SWEEP& s : sweeps) {
    a.time = s.time;
    const auto quads = Capture([&] { a.Render(13); });
    const i32 k = static_cast<i32>(s.time * 10);
    const talv::testing::S_CAPTURED_QUAD* sweep = nullptr;
    for (const auto& q : quads)
      if (q.Width() == 360 && q.Height() == 240) sweep = &q;
    ASSERT_NE(sweep, nullptr) << s.time;
    EXPECT_EQ(sweep->Left(), 1014 + 60 * k);
    // Greys with the same alpha, drawn through the output gamma.
    EXPECT_EQ(sweep->corner[0].colour, ApplyGammaToColor(s.left * 0x01010101u)) << s.time;
    EXPECT_EQ(sweep->corner[1].colour, ApplyGammaToColor(s.right * 0x01010101u)) << s.time;
  }
}

TEST_F(LoadingScreenTest, TheSpinnerFillsThenFades) {
  spinner = CBusySpinner::Create(nullptr);
  ASSERT_NE(spinner, nullptr);
  spinner->Show();
  // 0.8 s of filling (48 frames, give or take the float sum), then 0.5 s of fading.
  u32 frames = 0;
  while (!spinner->fading && frames < 100) {
    spinner->Step(1.0f);
    ++frames;
  }
  EXPECT_NEAR(frames, 48, 1);
  EXPECT_EQ(spinner->size, 1.0f);
  u32 fade = 0;
  while (spinner->fading && fade < 100) {
    spinner->Step(1.0f);
    ++fade;
  }
  EXPECT_NEAR(fade, 30, 1);
  EXPECT_EQ(spinner->angle, 0.0f);

  // A third of a turn apart: at 0.15 s the first segment is half round, the
  // second just started (a sector of its sprite), the third not yet.
  spinner->time = 0.15f - 1.0f / 60;
  spinner->Step(1.0f);
  EXPECT_NEAR(spinner->angle, orgl::trig::kPi, 1e-4);
  NewFrame();
  spinner->Render(15);
  const u32 two = Draw2DCountLayer(15);
  EXPECT_GT(two, 0u);
  spinner->time = 0.3f - 1.0f / 60;
  spinner->Step(1.0f);
  NewFrame();
  spinner->Render(15);
  EXPECT_GT(Draw2DCountLayer(15), two);  // the third segment joins
}

}  // namespace
