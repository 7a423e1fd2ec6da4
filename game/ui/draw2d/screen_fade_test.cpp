// The screen fade's steps at 60 and 30 frames a second, its overlay, and the
// capture fade's recorded draw.
#include "game/ui/draw2d/screen_fade.h"

#include <bit>
#include <limits>

#include "engine/gfx/texture.h"
#include "game/ui/ui_test_support.h"

namespace {

using talv::testing::AllQuads;
using Lines = std::vector<std::string>;

// Each test gets its own fade and leaves g_ScreenFade alone. Init has to follow the base SetUp,
// because it reads the UI size to place the overlay.
class ScreenFadeTest : public talv::testing::UiTest {
 protected:
  ScreenFadeTest() : UiTest(1280, 720) {}
  void SetUp() override {
    UiTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    fade.Init();
  }
  // Updates until idle; the count, or -1 past 1000.
  int UpdatesUntilIdle() {
    // The limit turns a fade that never goes idle into a failed comparison with -1 instead of an
    // endless loop. Each update is followed by a flush, as in a real frame, so the overlay is not
    // linked twice.
    for (int n = 1; n <= 1000; ++n) {
      fade.Update();
      Unlink();
      if (fade.GetState() == CScreenFade::kIdle) return n;
    }
    return -1;
  }
  // The overlay stays linked until a flush.
  void Unlink() {
    // The flush draws, so a 2-D pass is opened when none is running.
    if (!device->In2DMode()) BeginFrame2D();
    Draw2DFlushLayers(device);
  }

  CScreenFade fade;
};

TEST_F(ScreenFadeTest, InitHoldsAnOpaqueBlackScreenOnLayerFourteen) {
  EXPECT_EQ(fade.GetState(), CScreenFade::kOut);
  EXPECT_EQ(fade.GetAlpha(), 255.0f);
  EXPECT_EQ(fade.GetColour(), 0xFF000000u);
  EXPECT_EQ(fade.GetLayer(), 14u);
  BeginCapture();
  fade.Update();
  // Held out is not idle: Update still queues the overlay, once, though the alpha no longer moves.
  EXPECT_EQ(Draw2DCountLayer(14), 1u);
  EXPECT_EQ(std::bit_cast<u32>(fade.GetOverlay().depth), kScreenFadeDepthBits);
  Draw2DFlushLayers(device);
  const std::vector<talv::testing::S_CAPTURED_QUAD> q = AllQuads(EndCapture());
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Left(), 0);
  EXPECT_EQ(q[0].Top(), 0);
  EXPECT_EQ(q[0].Right(), 1280);
  EXPECT_EQ(q[0].Bottom(), 720);
  EXPECT_EQ(q[0].Colour(), 0xFF000000u);
  EXPECT_EQ(std::bit_cast<u32>(q[0].depth), kScreenFadeDepthBits);
}

TEST_F(ScreenFadeTest, FadeInStepsByTheFrameMode) {
  struct S_CASE {
    u32 frameMode;
    f32 seconds;
    f32 step;
    int updates;
  };
  // Mode 1 runs at 60 frames a second and mode 2 at 30. A quarter of a second is 15 frames in the
  // first, a step of 17, and 7.5 in the second, cut to 7, a step of about 36.43. With no time the
  // step is the whole 255. The saturated cases divide by 2147483647 and fall under the smallest
  // step, so Start clears the alpha itself, yet one Update is still needed to reach idle.
  const S_CASE cases[] = {
      {1, 0.25f, 17.0f, 15},
      {2, 0.25f, 255.0f / 7, 7},
      {1, 0.0f, 255.0f, 1},
      {2, 0.0f, 255.0f, 1},
      // A script's time that fits no frame count: NaN is no time, the rest
      // saturate (a step too small to show ends the fade at once).
      {1, std::numeric_limits<f32>::quiet_NaN(), 255.0f, 1},
      {1, std::numeric_limits<f32>::infinity(), 255.0f / 2147483647.0f, 1},
      {2, 1e30f, 255.0f / 2147483647.0f, 1},
  };
  for (const S_CASE& c : cases) {
    frame.frameMode = c.frameMode;
    // Init brings the alpha back to 255, without which every case after the first would start from
    // clear and have no distance to cover.
    fade.Init();
    fade.FadeIn(c.seconds);
    EXPECT_EQ(fade.GetState(), CScreenFade::kFadingIn);
    EXPECT_FLOAT_EQ(fade.GetStep(), c.step);
    EXPECT_EQ(UpdatesUntilIdle(), c.updates) << c.frameMode << " " << c.seconds;
    EXPECT_EQ(fade.GetAlpha(), 0.0f);
  }
  // An idle fade queues nothing.
  fade.Update();
  EXPECT_EQ(Draw2DCountLayer(14), 0u);
}

TEST_F(ScreenFadeTest, FadeOutAtFullAlphaIsOpaqueAtOnceAndHeldAtTheNextUpdate) {
  // After Init the alpha is already 255, so the distance and the step are 0 and the first update
  // goes straight to kOut.
  fade.FadeOut(0.25f);
  EXPECT_EQ(fade.GetState(), CScreenFade::kFadingOut);
  EXPECT_EQ(fade.GetAlpha(), 255.0f);
  fade.Update();
  EXPECT_EQ(fade.GetState(), CScreenFade::kOut);
  Unlink();

  // From clear it reaches 255 at the n-th update and holds at the next; the
  // overlay's alpha byte follows, and a caller's layer holds until a start.
  fade.FadeIn(0);
  fade.Update();
  // The colour is given with alpha 0. Update replaces only the top byte, which is how it ends as
  // 0xFFFFFFFF.
  fade.SetColour(0x00FFFFFF);
  fade.FadeOut(0.25f);
  // Set after FadeOut, since starting a fade puts the layer back to 14.
  fade.SetLayer(7);
  // Fifteen steps of 17 add up to exactly 255, but the state changes only when an update finds the
  // alpha already there.
  for (int i = 0; i < 15; ++i) {
    fade.Update();
    Unlink();
  }
  EXPECT_EQ(fade.GetAlpha(), 255.0f);
  EXPECT_EQ(fade.GetState(), CScreenFade::kFadingOut);
  EXPECT_EQ(fade.GetColour(), 0xFFFFFFFFu);
  fade.Update();
  EXPECT_EQ(fade.GetState(), CScreenFade::kOut);
  // The last update has not been flushed yet, so its overlay can still be counted on layer 7.
  EXPECT_EQ(Draw2DCountLayer(7), 1u);
  Unlink();
  fade.FadeIn(1.0f);
  EXPECT_EQ(fade.GetLayer(), 14u);
}

TEST_F(ScreenFadeTest, SetBlackMakesTheNextFadeInStartFromOpaqueBlack) {
  frame.frameMode = 1;
  fade.SetColour(0x00FFFFFF);
  // Gets to idle with alpha 0 in one update. A fade in started from there would have nothing to
  // cover, and that is what SetBlack has to change.
  fade.FadeIn(0.0f);
  fade.Update();
  Unlink();
  ASSERT_EQ(fade.GetState(), CScreenFade::kIdle);
  fade.SetBlack();
  EXPECT_EQ(fade.GetAlpha(), 255.0f);
  EXPECT_EQ(fade.GetColour(), 0xFF000000u);
  fade.FadeIn(0.25f);
  // The distance is 255 again, and 255 over 15 frames is 17.
  EXPECT_FLOAT_EQ(fade.GetStep(), 17.0f) << "the whole way from 255";
  EXPECT_EQ(UpdatesUntilIdle(), 15);
}

// A fade in from clear has no step; black set over it holds the screen out
// (drawn, not running) until the next fade, which comes out of black.
TEST_F(ScreenFadeTest, SetBlackOverAFadeInFromClearHoldsTheScreenOut) {
  fade.FadeIn(0.0f);
  fade.Update();
  Unlink();
  // The alpha is 0 already, so this fade gets a step of 0 while its state still says it is fading
  // in.
  fade.FadeIn(0.0f);
  ASSERT_EQ(fade.GetState(), CScreenFade::kFadingIn);
  fade.SetBlack();
  EXPECT_EQ(fade.GetState(), CScreenFade::kOut);
  fade.Update();
  // The held state takes no step, so the black stays at 255 instead of being cleared by this
  // update.
  EXPECT_EQ(fade.GetAlpha(), 255.0f);
  EXPECT_EQ(Draw2DCountLayer(14), 1u);
  Unlink();
  fade.FadeIn(0.25f);
  EXPECT_GT(fade.GetStep(), 0.0f);
  EXPECT_GT(UpdatesUntilIdle(), 1);
}

class CaptureFadeTest : public talv::testing::UiTest {
 protected:
  // Gives the texture back through the fixture's hook. The member's destructor would do so only
  // after TearDown has finished.
  void ReleaseUiObjects() override { capture.Release(); }
  CScreenCaptureFade capture;
};

TEST_F(CaptureFadeTest, AHalfElapsedFadeDrawsTheCapturedPictureAtHalfAlpha) {
  ASSERT_TRUE(capture.Create(false));
  ASSERT_NE(capture.GetTexture(), nullptr);
  EXPECT_EQ(capture.GetTexture()->m_binding.width, 1920);
  capture.Start(1.0f);
  capture.Advance(0.5f);
  BeginFrame();
  // Alpha testing is on beforehand so that the log must show the draw turning it off.
  device->SetAlphaTest(true);
  const u32* from = Mark();
  capture.Render(device);
  EXPECT_FALSE(capture.IsCapturePending());
  const Lines log = LogSince(from);
  const std::string shared1 = talv::testing::CLogTarget::Str(static_cast<const void*>(frame.shaders[1]));
  const std::string view =
      talv::testing::CLogTarget::Str(static_cast<const void*>(capture.GetTexture()->m_binding.SelectedView()));
  ASSERT_GE(log.size(), 6u);
  // The copy is logged before Begin2D, so the picture is taken before the fade itself is drawn.
  EXPECT_EQ(log[0].rfind("CopyTargetRect 0 0 0 1920 1080 ", 0), 0u) << log[0];
  size_t begin = 0;
  while (begin < log.size() && log[begin] != "Begin2D") ++begin;
  ASSERT_LT(begin, log.size());
  // No pass was open before Render, so the fade has to close the one it began.
  EXPECT_EQ(log.back(), "End2D");
  const Lines inside(log.begin() + static_cast<long>(begin) + 1, log.end() - 1);
  const Lines expected = {
      "SetAlphaTest 0",
      "Set2DPixelShader 5 " + shared1,
  };
  for (const std::string& line : expected) EXPECT_NE(std::find(inside.begin(), inside.end(), line), inside.end()) << line;
  u32 draws = 0;
  // The neighbours of the draw are checked as well: the line before must bind the capture's view
  // and the line after must clear the slot.
  for (size_t i = 0; i < inside.size(); ++i) {
    if (inside[i].rfind("DrawRect2D", 0) != 0) continue;
    ++draws;
    // Colour (255, 255, 255, 127), depth 0.
    EXPECT_EQ(inside[i], "DrawRect2D 0 0 1920 1080 0 0 1 1 " + std::to_string(0x7FFFFFFFu) + " 0");
    ASSERT_GE(i, 1u);
    EXPECT_EQ(inside[i - 1].rfind("SetTextureSampler 4 0 ", 0), 0u);
    EXPECT_NE(inside[i - 1].find(view), std::string::npos);
    ASSERT_LT(i + 1, inside.size());
    EXPECT_EQ(inside[i + 1].rfind("SetTextureSampler 4 0 ", 0), 0u);
    EXPECT_NE(inside[i + 1].find("null"), std::string::npos);
  }
  EXPECT_EQ(draws, 1u);
  EXPECT_FALSE(device->In2DMode());

  // The elapsed time becomes 1.01. Exactly 1.0 would not do, because the fade ends only when the
  // duration is passed. It then returns before touching the device, so the log stays empty.
  capture.Advance(0.51f);
  from = Mark();
  capture.Render(device);
  EXPECT_FALSE(capture.IsActive());
  EXPECT_TRUE(LogSince(from).empty());
  EndFrame();
}

TEST_F(CaptureFadeTest, ADurationOfZeroEndsAtOnceAndStartKeepsTheElapsedTime) {
  ASSERT_TRUE(capture.Create(true));
  // Half of the 1920-wide screen.
  EXPECT_EQ(capture.GetTexture()->m_binding.width, 960);
  capture.Start(0.0f);
  BeginFrame();
  // Called apart from Draw so that the copy falls before the mark and the log holds only what Draw
  // does.
  capture.Capture(device);
  const u32* from = Mark();
  capture.Draw(device);
  EXPECT_FALSE(capture.IsActive());
  EXPECT_TRUE(LogSince(from).empty());
  capture.Advance(0.25f);
  capture.Start(1.0f);
  // Start sets the duration and the flags but not the clock, so the 0.25 added above remains.
  EXPECT_EQ(capture.GetElapsed(), 0.25f);
  EndFrame();
  // The hook calls Release again at the end of the test, which finds no texture and does nothing
  // more.
  capture.Release();
  EXPECT_EQ(capture.GetTexture(), nullptr);
  EXPECT_EQ(capture.GetElapsed(), 0.0f);
  EXPECT_EQ(capture.GetDuration(), 1.0f);
}

}  // namespace

// Needs neither a device nor a texture, as starting and advancing only change plain values.
TEST(CaptureFadeTimes, StartKeepsTheElapsedTimeAndRestartBeginsFromNone) {
  CScreenCaptureFade capture;
  capture.Advance(3.0f);
  capture.Start(0.5f);
  // With 3.0 elapsed against a duration of 0.5, the first Draw would end this fade without showing
  // anything.
  EXPECT_FLOAT_EQ(capture.GetElapsed(), 3.0f) << "already past its duration";
  capture.Restart(0.5f);
  EXPECT_FLOAT_EQ(capture.GetElapsed(), 0.0f);
  EXPECT_TRUE(capture.IsActive());
  EXPECT_TRUE(capture.IsCapturePending());
  EXPECT_FLOAT_EQ(capture.GetDuration(), 0.5f);
}
