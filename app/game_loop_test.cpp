// Frame timing, pacing, the order of work in the loop, the render-state
// restore and the letterbox.
#include "app/game_loop.h"

#include <gmock/gmock.h>

#include <bit>

#include "game/session/flow_test_support.h"

namespace flowtest {
namespace {

using ::testing::ElementsAre;

class GameLoop : public FlowFixture {};

// The real frame time is checked beside the step because only the step is snapped and capped: the
// 200 ms case expects 0.05 s for one and 0.2 s for the other.
TEST_F(GameLoop, StepTimeSnapsNearNominalAndCapsLongFrames) {
  struct Case {
    u32 mode;
    u64 micros;
    f32 step;
  };
  const Case cases[] = {
      {kFrameMode60, 17500, 1.0f / 60.0f},   // within 1.19 ms of nominal
      {kFrameMode60, 18000, 0.018f},         // outside: the measured time
      {kFrameMode60, 200000, 0.05f},         // capped
      {kFrameMode30, 33500, 1.0f / 30.0f},
      {kFrameMode30, 36000, 0.036f},
  };
  for (const Case& c : cases) {
    g_FlowStateManager.SetFrameMode(c.mode);
    // Restarts the measure, so the advance that follows is the whole frame and nothing of the
    // previous case leaks in.
    g_FlowStateManager.ResetFrameClock();
    plat::test::AdvanceClock(c.micros);
    g_FlowStateManager.UpdateFrameTiming();
    // Exact equality is meant: a snapped step is the nominal value itself, not one close to it.
    EXPECT_EQ(g_FlowStateManager.GetStepTime(), c.step) << c.micros;
    EXPECT_FLOAT_EQ(g_FlowStateManager.GetRealFrameTime(), static_cast<f32>(c.micros) / 1e6f);
  }
  g_FlowStateManager.SetFrameMode(kFrameMode30);
  g_FlowStateManager.ResetFrameClock();
  plat::test::AdvanceClock(33333);
  g_FlowStateManager.UpdateFrameTiming();
  EXPECT_EQ(g_FlowStateManager.GetFrameFactor(), 2.0f);
}

// A test's nominal frames are of one length for the states that time
// themselves by the measured frame as well: the manual clock's measure also
// holds other threads' sleeps.
TEST_F(GameLoop, NominalFramesMeasureNominalWhateverTheClockAdvanced) {
  ::test::UseNominalFrameSteps(true);
  // 45 ms is far from both nominal lengths and still below the 50 ms cap, so without the switch
  // both values would come out as 0.045 s.
  for (const u32 mode : {kFrameMode60, kFrameMode30}) {
    g_FlowStateManager.SetFrameMode(mode);
    g_FlowStateManager.ResetFrameClock();
    plat::test::AdvanceClock(45000);
    g_FlowStateManager.UpdateFrameTiming();
    const f32 nominal = mode == kFrameMode30 ? 1.0f / 30.0f : 1.0f / 60.0f;
    EXPECT_EQ(g_FlowStateManager.GetStepTime(), nominal);
    EXPECT_EQ(g_FlowStateManager.GetRealFrameTime(), nominal);
  }
  ::test::UseNominalFrameSteps(false);
}

TEST_F(GameLoop, PacingSleepsWholeMillisecondsFromTwoUp) {
  g_FlowStateManager.WaitNextFrame();  // starts the pacing measurement
  // Taking the log also empties it, which drops whatever the first wait slept.
  plat::test::TakeSleepLog();
  // The 1.9 ms left is cut to 1 whole millisecond, below the minimum of 2, so nothing is slept.
  plat::test::AdvanceClock(16667 - 1900);  // 1.9 ms left
  g_FlowStateManager.WaitNextFrame();
  EXPECT_THAT(plat::test::TakeSleepLog(), ElementsAre());
  // Counted from the end of the previous wait, which restarted the pacing counter; 2.7 ms is cut
  // to 2.
  plat::test::AdvanceClock(16667 - 2700);  // 2.7 ms left
  g_FlowStateManager.WaitNextFrame();
  EXPECT_THAT(plat::test::TakeSleepLog(), ElementsAre(2u));

  g_FlowStateManager.SetFrameMode(kFrameMode30);
  // The mode is read at each wait, so the nominal frame is now 33.3 ms: 10.5 ms are left and 10
  // are slept.
  plat::test::AdvanceClock(33333 - 10500);
  g_FlowStateManager.WaitNextFrame();
  EXPECT_THAT(plat::test::TakeSleepLog(), ElementsAre(10u));
}

TEST_F(GameLoop, SkipCountdownSleepsFlatThirtyThenPacesAgain) {
  g_FlowStateManager.WaitNextFrame();
  plat::test::TakeSleepLog();
  // Each of the next two waits uses up one count and sleeps 30 ms, whatever time has passed.
  g_FlowStateManager.SetSkipCountdown(2);
  g_FlowStateManager.WaitNextFrame();
  g_FlowStateManager.WaitNextFrame();
  // The pacing counter restarts after each flat sleep: 1 ms later the third
  // frame has the rest of a nominal frame left.
  plat::test::AdvanceClock(1000);
  // With the countdown at zero the measured rest counts again: 16.67 ms less 1 ms is 15.67, cut to
  // 15.
  g_FlowStateManager.WaitNextFrame();
  EXPECT_THAT(plat::test::TakeSleepLog(), ElementsAre(30u, 30u, 15u));
  EXPECT_EQ(g_FlowStateManager.GetSkipCountdown(), 0u);
}

TEST_F(GameLoop, FirstFrameAfterSwitchIsUpdatedBeforeItIsDrawn) {
  // The index counts updates from 0, so the quit comes in the third one and the log holds three
  // updates but only two pictures.
  g_scripts[1].onUpdate = QuitOnUpdate(2);
  EXPECT_EQ(Run(), 1u);
  EXPECT_THAT(TakeLog(), ElementsAre("Enter:1", "Update:1", "Wait",                   //
                                     "Render", "Draw:1", "Update:1", "Wait",          //
                                     "Render", "Draw:1", "Update:1", "Wait",          //
                                     "Leave:1"));
}

TEST_F(GameLoop, RequestGivesOneMoreFrameOfTheOldStateWithoutUpdate) {
  // The request is made inside the update, yet the frame's wait still follows; only then does the
  // loop stop updating state 1 and draw it a last time.
  g_scripts[1].onUpdate = [](ScriptedState&, int) { ChangeFlowState(2); };
  g_scripts[2].onUpdate = QuitOnUpdate(0);
  Run();
  EXPECT_THAT(TakeLog(), ElementsAre("Enter:1", "Update:1", "Wait",    //
                                     "Render", "Draw:1", "Wait",        // the old state's last frame
                                     "Leave:1", "Flush", "UnbindAll",  //
                                     "Enter:2", "Update:2", "Wait", "Leave:2"));
}

TEST_F(GameLoop, QuitDuringUpdateFinishesTheFrameAndDrawsNoMore) {
  g_scripts[1].onUpdate = QuitOnUpdate(0);
  Run();
  // The wait is still there because the loop looks at the quit flag only after it; the closing
  // picture is left out because that flag is set.
  EXPECT_THAT(TakeLog(), ElementsAre("Enter:1", "Update:1", "Wait", "Leave:1"));
  EXPECT_TRUE(g_FlowStateManager.IsQuitRequested());
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr);
}

TEST_F(GameLoop, UpdatesGetTheFrameFactorAndPlayTimeAdvancesPerFrame) {
  // Static because the member functions of a local struct cannot use the enclosing function's
  // automatic variables.
  static f32 factor = 0;
  struct FactorState : CFlowState {
    void Update(f32 f) override {
      factor = f;
      RequestQuit();
    }
  };
  test::SetFlowStateCreator(1, NewFlowState<FactorState>);
  g_FlowStateManager.SetFrameMode(kFrameMode30);
  g_FlowStateManager.ResetFrameClock();
  plat::test::AdvanceClock(33333);
  Run();
  EXPECT_EQ(factor, 2.0f);
  EXPECT_EQ(gameData_.playTime, 2u);  // one frame in mode 2
}

TEST_F(GameLoop, RestoreRecordsOnlyTheStatesThatDiffer) {
  // In the order of the struct: depth write, depth test, depth function, blend, alpha test, alpha
  // reference, alpha function, scissor.
  recorder_.mirror = {1, 1, 3, 1, 0, 100, 4, 0};
  S_SAVED_RENDER_STATES saved = recorder_.mirror;
  saved.depthWrite = 0;
  saved.alphaRef = 128;  // the function stays: still one command for both
  saved.blendEnable0 = 0;
  RestoreRenderStates(&recorder_, saved);
  // States restored to 0 have an empty operand, so their commands are the bare opcodes. The alpha
  // command carries the unchanged function 4 below the new reference 128, which makes 0x80040018.
  EXPECT_THAT(recorder_.commands, ElementsAre(kCmdDepthWrite, kCmdBlendEnable, kCmdAlphaFunc | (128u << 8 | 4u) << 16));
  recorder_.commands.clear();
  RestoreRenderStates(&recorder_, saved);
  EXPECT_TRUE(recorder_.commands.empty()) << "the mirror follows each recorded command";

  // Everything but the alpha function and reference differs, so six commands are expected, in the
  // order RestoreRenderStates compares the fields, and no kCmdAlphaFunc among them.
  S_SAVED_RENDER_STATES all = {0, 0, 7, 1, 1, 100, 4, 1};
  recorder_.mirror = {1, 1, 3, 0, 0, 100, 4, 0};
  RestoreRenderStates(&recorder_, all);
  EXPECT_THAT(recorder_.commands,
              ElementsAre(kCmdDepthWrite, kCmdDepthTest, kCmdDepthFunc | 7u << 16, kCmdBlendEnable | 1u << 24,
                          kCmdAlphaTest | 1u << 16, kCmdScissorEnable | 1u << 16));
}

TEST(Letterbox, PlacesThePictureInsideTheDesktopShape) {
  // 1280x1024 desktop, Resolution row 6 (1280 wide, display height 1024).
  S_LETTERBOX box = ComputeLetterbox(1280, 1024, 1280, 1024);
  EXPECT_EQ(box.left, 0.0f);
  EXPECT_EQ(box.top, 152.0f);
  EXPECT_EQ(box.right, 1280.0f);
  EXPECT_EQ(box.bottom, 872.0f);
  // A 16:9 desktop fills the target.
  box = ComputeLetterbox(1920, 1080, 1920, 1080);
  // Here 1920/16 and 1080/9 are both 120, so the picture takes the whole of each side and the
  // borders are exactly 0.
  EXPECT_EQ(box.left, 0.0f);
  EXPECT_EQ(box.top, 0.0f);
  EXPECT_EQ(box.right, 1920.0f);
  EXPECT_EQ(box.bottom, 1080.0f);
}

// A full-screen 5:4 desktop. RenderFrame only asks whether the aspect class is nonzero, so the 3
// stands for no special case in it.
class FakeDisplay : public IDisplayInfo {
 public:
  void GetDesktopSize(u32* w, u32* h) override {
    *w = 1280;
    *h = 1024;
  }
  u32 GetDesktopAspectClass() override { return 3; }
  bool IsFullScreen() override { return fullScreen; }
  u32 GetResolutionWidth() override { return 1280; }
  u32 GetResolutionDisplayHeight() override { return 1024; }
  // Public so that a test can go to a window and back between two frames.
  bool fullScreen = true;
};

// Logs each acquire and release, so a test can see that they pair up. RenderFrame only checks the
// target for null and passes it on, so the address of a plain int will do.
class FakePool : public IRenderTargetPool {
 public:
  FlowRenderTarget Acquire(u32 id) override {
    Log("Acquire:" + std::to_string(id));
    return &target;
  }
  void Release(FlowRenderTarget) override { Log("Release"); }
  int target = 0;
};

TEST_F(GameLoop, FullScreenOnAnotherShapeDrawsThroughTheLetterboxTarget) {
  FakeDisplay display;
  FakePool pool;
  g_FrameServices.display = &display;
  g_FrameServices.targetPool = &pool;
  // Enters state 1 without running the loop, so that RenderFrame can be called by itself; the log
  // is then emptied of the entry.
  g_FlowStateManager.SwitchFlowState();
  TakeLog();
  g_FlowStateManager.RenderFrame();
  // The scene is drawn between the target's begin and end, the target is bound as a texture only
  // after its end, and it is released last.
  EXPECT_THAT(TakeLog(), ElementsAre("Acquire:38", "Render", "BeginTarget:15", "Draw:1", "EndTarget", "Texture:4,0",
                                     "PixelShader2D:1", "Release"));
  ASSERT_EQ(recorder_.rects.size(), 1u);
  EXPECT_EQ(recorder_.rects[0].top, 152.0f);
  EXPECT_EQ(recorder_.rects[0].bottom, 872.0f);
  EXPECT_EQ(recorder_.rectColour, 0xFFFFFFFFu);
  // Compared as bits, so that a depth which is merely close would fail.
  EXPECT_EQ(std::bit_cast<u32>(recorder_.rectDepth), kLetterboxDepthBits);

  display.fullScreen = false;
  g_FlowStateManager.RenderFrame();
  // In a window no target is acquired at all and the state draws directly.
  EXPECT_THAT(TakeLog(), ElementsAre("Render", "Draw:1"));

  // A frame that cannot begin records nothing and gives the target back.
  display.fullScreen = true;
  recorder_.beginFrameResult = false;
  g_FlowStateManager.RenderFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("Acquire:38", "Render", "Release"));
}

TEST_F(GameLoop, CustomCharaCompositorRunsOnceTheFrameHasBegun) {
  struct FakeCustomChara final : ICustomCharaFrame {
    void UpdateCompositor() override { Log("CustomChara"); }
  } customChara;
  // The service table keeps a pointer to this local object, so it is cleared at the end of the
  // test; a later frame would otherwise call an object that is gone.
  g_FrameServices.customChara = &customChara;
  g_FlowStateManager.SwitchFlowState();
  TakeLog();
  g_FlowStateManager.RenderFrame();
  EXPECT_THAT(TakeLog(), ElementsAre("Render", "CustomChara", "Draw:1"));
  recorder_.beginFrameResult = false;
  g_FlowStateManager.RenderFrame();
  // The compositor is called only after BeginFrame has succeeded, so a refused frame shows neither
  // its entry nor a draw.
  EXPECT_THAT(TakeLog(), ElementsAre("Render"));
  g_FrameServices.customChara = nullptr;
}

}  // namespace
}  // namespace flowtest
