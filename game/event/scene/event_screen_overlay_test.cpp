// The event screen overlay's timed fades, the screen-fade form of the fade
// command, and what the overlay links to the 2-D layer.
#include "game/event/scene/event_screen_overlay.h"

#include <gtest/gtest.h>

#include "game/data/fake_file_source.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"

namespace event_screen_overlay_test {
namespace {

// A fixed 1920 x 1080 surface with a switchable frame mode. The overlay's rectangle and fade
// seconds derive from these; the other methods return constants or do nothing.
class OverlayUiFrame final : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetFrameMode() override { return frameMode; }
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 34; }
  u32 frameMode = 1;  // 60 frames a second
};

// Points the UI services at this fixture's own frame and heap, so an overlay has to be built
// inside the test body, after the constructor has run.
class EventScreenOverlayTest : public ::testing::Test {
 protected:
  EventScreenOverlayTest() {
    m_saved = g_UiServices;
    g_UiServices.frame = &frame;
    g_UiServices.mainHeap = &heap;
    g_ScreenFade = CScreenFade{};
  }
  // Puts the saved services back before the members are destroyed, so the globals keep no pointer
  // to `frame` or `heap`.
  ~EventScreenOverlayTest() override {
    g_ScreenFade = CScreenFade{};
    g_UiServices = m_saved;
  }
  // `n` steps of one frame at the current mode.
  void Steps(CEventScreenOverlay& overlay, u32 n) {
    // Has to match the seconds per frame StartFade uses for the mode; otherwise n steps would not
    // equal n frames of the fade.
    const f32 step = frame.frameMode == 2 ? 1.0f / 30.0f : 1.0f / 60.0f;
    for (u32 i = 0; i < n; ++i) overlay.Update(step);
  }

  OverlayUiFrame frame;
  CTestHeap heap;

 private:
  S_UI_SERVICES m_saved{};
};

TEST_F(EventScreenOverlayTest, AFadeInClearsTheOverlayOverItsFrames) {
  CEventScreenOverlay overlay;
  overlay.StartFade(30, 1, 1, 0, 0, 0);
  EXPECT_EQ(overlay.GetAlpha(), 255);
  EXPECT_EQ(overlay.colour, 0xFF000000u);
  EXPECT_FLOAT_EQ(overlay.GetTotal(), 0.5f);
  Steps(overlay, 15);  // 0.25 s
  // With 0.25 of 0.5 s left the level is 127.5, truncated to 127.
  EXPECT_EQ(overlay.GetAlpha(), 127);
  Steps(overlay, 15);
  EXPECT_EQ(overlay.GetAlpha(), 0);
  EXPECT_EQ(overlay.GetRemaining(), 0.0f);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle) << "the overlay leaves the screen fade alone";
  EXPECT_EQ(g_ScreenFade.GetLayer(), CEventScreenOverlay::kScreenFadeLayer);
}

TEST_F(EventScreenOverlayTest, AFadeOutEndsOpaqueEvenWhenTheStepOvershoots) {
  CEventScreenOverlay overlay;
  overlay.StartFade(30, 2, 0, 10, 20, 30);
  EXPECT_EQ(overlay.GetAlpha(), 0);
  // Red is the low byte: 30, 20, 10 show as 1E, 14, 0A below a zero alpha.
  EXPECT_EQ(overlay.colour, 0x001E140Au);
  Steps(overlay, 15);
  EXPECT_EQ(overlay.GetAlpha(), 128);
  // Only 0.25 s is left, so a step of 1 s crosses 0 and must stop at full alpha.
  overlay.Update(1.0f);
  EXPECT_EQ(overlay.GetAlpha(), 255);
  EXPECT_EQ(overlay.GetRemaining(), 0.0f);
  EXPECT_EQ(overlay.colour, 0xFF1E140Au);
}

TEST_F(EventScreenOverlayTest, AFadeWithoutFramesEndsAtOnce) {
  CEventScreenOverlay overlay;
  overlay.StartFade(0, 1, 0, 0, 0, 0);
  EXPECT_EQ(overlay.GetAlpha(), 255);
  EXPECT_EQ(overlay.GetRemaining(), 0.0f);
  // With the time at 0 Update takes neither branch, so the end alpha holds.
  overlay.Update(1.0f / 60.0f);
  EXPECT_EQ(overlay.GetAlpha(), 255);
  overlay.StartFade(0, 1, 1, 0, 0, 0);
  EXPECT_EQ(overlay.GetAlpha(), 0);
  overlay.Update(1.0f / 60.0f);
  EXPECT_EQ(overlay.GetAlpha(), 0);
}

TEST_F(EventScreenOverlayTest, TargetZeroFadesTheScreenWhiteOnlyForPureWhite) {
  struct Case {
    u32 frameMode;
    i32 fadeIn, r, g, b;
    u32 state, colour;
  };
  // The 254 case misses pure white by one level of blue and must turn black.
  const Case cases[] = {
      {1, 0, 255, 255, 255, CScreenFade::kFadingOut, 0xFFFFFFFFu},
      {2, 0, 255, 255, 255, CScreenFade::kFadingOut, 0xFFFFFFFFu},
      {1, 0, 255, 255, 254, CScreenFade::kFadingOut, 0xFF000000u},
      {1, 1, 255, 255, 255, CScreenFade::kFadingIn, 0xFFFFFFFFu},
      {2, 1, 0, 0, 0, CScreenFade::kFadingIn, 0xFF000000u},
  };
  for (const Case& c : cases) {
    frame.frameMode = c.frameMode;
    // A fresh global per case, or the state and colour of the case before could satisfy the
    // checks.
    g_ScreenFade = CScreenFade{};
    CEventScreenOverlay overlay;
    overlay.StartFade(30, 0, c.fadeIn, c.r, c.g, c.b);
    EXPECT_EQ(g_ScreenFade.GetState(), c.state) << c.frameMode << " " << c.b;
    EXPECT_EQ(g_ScreenFade.GetColour(), c.colour) << c.frameMode << " " << c.b;
    EXPECT_EQ(g_ScreenFade.GetLayer(), 13u);
    EXPECT_EQ(overlay.GetAlpha(), 0) << "the overlay stays clear";
    // 30 frames of the mode: 0.5 s at 60 frames a second, 1.0 s at 30.
    if (c.state == CScreenFade::kFadingOut) {
      // Each step is 8.5 levels in both modes: the fade lasts twice as long in mode 2, but so does
      // a frame.
      EXPECT_FLOAT_EQ(g_ScreenFade.GetStep(), 255.0f / 30.0f);
    }
  }
}

TEST_F(EventScreenOverlayTest, OnlyAVisibleOverlayIsLinked) {
  ASSERT_TRUE(Draw2DInit());
  CEventScreenOverlay overlay;
  overlay.Draw();
  EXPECT_EQ(Draw2DCountLayer(CEventScreenOverlay::kOverlayLayer), 0u);
  overlay.StartFade(30, 1, 0, 255, 0, 0);
  // A fade out starts at alpha 0, which Draw would not link. One step leaves 29/30 of it to run,
  // level 246, so the alpha is 9.
  Steps(overlay, 1);
  overlay.Draw();
  EXPECT_EQ(Draw2DCountLayer(CEventScreenOverlay::kOverlayLayer), 1u);
  EXPECT_EQ(overlay.rect[2], 1920.0f);
  EXPECT_EQ(overlay.rect[3], 1080.0f);
  Draw2DTerm();
}

TEST_F(EventScreenOverlayTest, ResetClearsTheFadeAndKeepsTheColour) {
  CEventScreenOverlay overlay;
  overlay.StartFade(30, 1, 1, 40, 50, 60);
  Steps(overlay, 3);
  overlay.Reset();
  EXPECT_EQ(overlay.GetAlpha(), 0);
  EXPECT_EQ(overlay.GetRemaining(), 0.0f);
  EXPECT_EQ(overlay.GetTotal(), 0.0f);
  // The alpha byte is 0 while 60, 50, 40 stay as 3C, 32, 28.
  EXPECT_EQ(overlay.colour, 0x003C3228u);
  // These steps would bring the alpha back if Reset had left time on the fade.
  Steps(overlay, 3);
  EXPECT_EQ(overlay.GetAlpha(), 0);
}

}  // namespace
}  // namespace event_screen_overlay_test
