// The saving indicator's turn and place, and the menu banner's entrance
// and exit.
#include "game/ui/parts/saving_indicator.h"

#include <cmath>

#include "engine/core/maths.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

using orgl::trig::kHalfPi;

class SavingIndicatorTest : public talv::testing::UiPartsTest {
 protected:
  void ReleaseParts() override {
    CSavingIndicator::Destroy(nullptr);
    CMenuBanner::Destroy(nullptr);
  }
};

TEST_F(SavingIndicatorTest, TurnsOnceASecondInTheLowerRight) {
  ASSERT_TRUE(CSavingIndicator::Create(nullptr));
  CSavingIndicator& s = *g_pSavingIndicator;
  EXPECT_TRUE(s.IsOpen());
  f32 r[4];
  s.GetRect(r);
  EXPECT_EQ(r[0], 1680.0f);
  EXPECT_EQ(r[1], 846.0f);
  EXPECT_EQ(r[2], 1836.0f);
  EXPECT_EQ(r[3], 942.0f);
  // A quarter turn: 15 frames at 60 a second, or 15 frames at 30 half a turn.
  for (int i = 0; i < 15; ++i) s.Step(1.0f);
  EXPECT_NEAR(s.phase, 0.25f, 1e-5);
  for (int i = 0; i < 15; ++i) s.Step(2.0f);
  EXPECT_NEAR(s.phase, 0.75f, 1e-5);
  for (int i = 0; i < 15; ++i) s.Step(1.0f);
  EXPECT_NEAR(std::fmod(s.phase + 0.5f, 1.0f), 0.5f, 1e-5);  // one whole turn: back to the start

  // The emblem turned by the phase about its centre, the label upright.
  s.phase = 0.125f;
  NewFrame();
  const auto quads = Capture([&] { s.Render(15); });
  ASSERT_EQ(quads.size(), 2u);
  const f32 cx = 1680 + 48, cy = 846 + 48;
  const f32 rx = quads[0].corner[0].x - cx, ry = quads[0].corner[0].y - cy;
  EXPECT_NEAR(std::hypot(rx, ry), 48 * std::sqrt(2.0f), 1e-2);
  EXPECT_NEAR(quads[0].corner[0].x, cx, 1e-2);  // the top-left corner turned an eighth: straight above
  EXPECT_EQ(quads[1].Left(), 1716.0f);
  EXPECT_EQ(quads[1].Top(), 876.0f);
  EXPECT_EQ(quads[1].Right(), 1836.0f);
}

TEST_F(SavingIndicatorTest, TheBannerEntersAndLeavesInAFewFrames) {
  ASSERT_TRUE(CMenuBanner::Create(nullptr));
  CMenuBanner& b = *g_pMenuBanner;
  EXPECT_TRUE(b.IsHidden());
  EXPECT_EQ(b.twoSpriteMode, 0u);
  b.Close();  // hidden: nothing
  EXPECT_TRUE(b.IsHidden());
  EXPECT_FALSE(b.IsItemRunning(CMenuBanner::kExit));

  b.Open();
  EXPECT_TRUE(b.IsOpening());
  // Sprite 0 starts large, turned back a quarter and transparent, and holds
  // still for 0.05 s.
  for (int frame = 0; frame <= 3; ++frame) {
    b.ApplyTransition();
    EXPECT_EQ(b.sprites[0].scaleX, 1.25f) << frame;
    EXPECT_EQ(b.sprites[0].angle, -kHalfPi) << frame;
    EXPECT_EQ(b.sprites[0].drawColour >> 24, 0u) << frame;
    b.Step(1.0f);
  }
  b.ApplyTransition();
  EXPECT_LT(b.sprites[0].scaleX, 1.25f);
  EXPECT_GT(b.sprites[0].angle, -kHalfPi);
  // Sprite 1 slides in from the left from the start.
  EXPECT_GT(b.sprites[1].offsetX, -512);
  EXPECT_LT(b.sprites[1].offsetX, 0);

  // Closing during the entrance starts the exit; hidden 0.15 s later.
  b.Close();
  EXPECT_TRUE(b.IsClosing());
  EXPECT_TRUE(b.IsItemRunning(CMenuBanner::kExit));
  int frames = 0;
  while (!b.IsHidden() && frames < 20) {
    b.Step(1.0f);
    ++frames;
  }
  EXPECT_NEAR(frames, 9, 1);

  // Open to the end: shown, every transform back at rest. Without pictures
  // nothing is drawn.
  b.Open();
  for (int i = 0; i < 10; ++i) b.Step(1.0f);
  EXPECT_TRUE(b.IsOpen());
  EXPECT_EQ(b.sprites[0].scaleX, 1.0f);
  EXPECT_EQ(b.sprites[2].offsetX, 0);
  NewFrame();
  b.DrawIfVisible(9);
  EXPECT_EQ(Draw2DCountLayer(9), 0u);
}

}  // namespace
