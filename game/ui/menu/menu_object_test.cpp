// The menu object's transitions, the state primitives and mask defaults,
// and the blink pulse.
#include "game/ui/menu/menu_object.h"

#include "game/ui/menu/blink_pulse.h"
#include "game/ui/ui_test_support.h"

namespace {

// A part that reports a scripted result and counts its calls.
class CScriptedPart : public CMenuPart {
 public:
  // The scripted result replaces the value of CMenuPart::Update, so a test sees exactly what Step
  // hands on. The base call still has to run, because it ends the opening and closing transitions.
  u32 Update(f32 dt) override {
    ++updates;
    CMenuPart::Update(dt);
    return result;
  }
  void Draw(u32) override { ++draws; }
  void PreDraw(u32) override { ++preDraws; }
  void UpdateInput(f32) override { ++inputs; }
  u32 result = 0, updates = 0, draws = 0, preDraws = 0, inputs = 0;
};

using MenuObjectTest = talv::testing::UiLogicTest;

TEST_F(MenuObjectTest, AnOpeningObjectFadesAndSlidesInOverNineUnits) {
  CScriptedPart part;
  part.slideKind = CMenuObject::kSlideRight;
  part.Open();
  EXPECT_EQ(part.GetAlpha(), 0);
  EXPECT_EQ(part.GetSlideX(part.slideKind), 30.0f);
  for (int frame = 1; frame <= 9; ++frame) {
    part.Step(1.0f);
    // One unit in, the alpha is 255 / 9 = 28.33, cut to 28.
    if (frame == 1) {
      EXPECT_EQ(part.GetAlpha(), 28);
    }
    // The ninth step is left out because Update has opened the object by then; the checks after
    // the loop cover it.
    if (frame < 9) {
      EXPECT_NEAR(part.GetSlideX(part.slideKind), 30.0f - frame * 30.0f / 9, 1e-4) << frame;
    }
  }
  EXPECT_TRUE(part.IsOpen());
  EXPECT_EQ(part.GetSlideX(part.slideKind), 0.0f);
  EXPECT_EQ(part.GetAlpha(), 255);
  f32 r[4] = {10, 20, 30, 40};
  part.ApplySlide(r);
  EXPECT_EQ(r[0], 10);

  // At 30 frames a second: 2, 4, 6, 8, 9.
  part.Open();
  // Four steps of 2.0 reach 8. The fifth would reach 10 but is held at 9, and Update then opens
  // the object, which ends the loop.
  std::vector<f32> timers;
  while (part.IsOpening()) {
    part.Step(2.0f);
    timers.push_back(part.timer);
  }
  EXPECT_EQ(timers, (std::vector<f32>{2, 4, 6, 8, 9}));

  // Slide kinds 1 and 2 move left and up.
  part.Open();
  // The offset follows the kind passed in, not part.slideKind (still 0 here), so one opening
  // object serves all three checks.
  EXPECT_EQ(part.GetSlideX(CMenuObject::kSlideLeft), -30.0f);
  EXPECT_EQ(part.GetSlideY(CMenuObject::kSlideUp), 30.0f);
  EXPECT_EQ(part.GetSlideY(CMenuObject::kSlideRight), 0.0f);
}

TEST_F(MenuObjectTest, CloseAndOpenRestartTheirTransitions) {
  CScriptedPart part;
  part.slideKind = 3;  // fades without moving
  part.Open();
  // Close does not carry on from 4.5: it starts again at 9, so the alpha jumps to 255 before it
  // falls.
  part.Step(4.5f);
  part.Close();
  EXPECT_TRUE(part.IsClosing());
  EXPECT_EQ(part.timer, 9.0f);
  EXPECT_EQ(part.GetAlpha(), 255);
  part.Step(1.0f);
  // 8 x 255 / 9 = 226.67, cut to 226.
  EXPECT_EQ(part.GetAlpha(), 226);
  EXPECT_EQ(part.GetSlideX(3), 0.0f);
  part.timer = 5.0f;
  part.Close();  // closing: nothing changes
  EXPECT_EQ(part.timer, 5.0f);
  // Closing a hidden object must do nothing, or it would reappear at full alpha just to fade out.
  part.Hide();
  part.Close();
  EXPECT_TRUE(part.IsHidden());
  part.Show();
  EXPECT_TRUE(part.IsOpen());
  // Open on an open object starts over from timer 0, hence the alpha of 0.
  part.Open();
  EXPECT_EQ(part.GetAlpha(), 0);

  // Closing ends hidden; the result comes in the step it hides.
  part.result = 7;
  part.Close();
  u32 last = 0;
  // Nine unit steps take the timer from 9 to 0. Step still returns Update's result in the step
  // that hides the object, so the owner receives the 7 before later steps return 0.
  for (int i = 0; i < 9; ++i) last = part.Step(1.0f);
  EXPECT_TRUE(part.IsHidden());
  EXPECT_EQ(last, 7u);
}

TEST_F(MenuObjectTest, HiddenObjectsAreNeitherSteppedNorDrawn) {
  CScriptedPart part;
  part.result = 3;
  EXPECT_EQ(part.GetAlpha(), 255);  // slide kind 4, even hidden
  EXPECT_EQ(part.Step(1.0f), 0u);
  EXPECT_EQ(part.updates, 0u);
  part.Render(5);
  EXPECT_EQ(part.preDraws, 1u);
  EXPECT_EQ(part.draws, 0u);
  part.Open();
  EXPECT_EQ(part.Step(1.0f), 3u);
  EXPECT_EQ(part.inputs, 0u);  // not open yet
  // Show goes straight to open without a transition, so the next Step is the first to call
  // UpdateInput.
  part.Show();
  part.Step(1.0f);
  EXPECT_EQ(part.inputs, 1u);
  // DrawIfVisible skips PreDraw, so that count stays at the 1 from Render above.
  part.DrawIfVisible(5);
  EXPECT_EQ(part.draws, 1u);
  EXPECT_EQ(part.preDraws, 1u);
  // Kind 4 reports 255 in any state; a fading kind is needed to see the alpha of a hidden object.
  part.slideKind = 0;
  part.Hide();
  EXPECT_EQ(part.GetAlpha(), 0);
  u8 colour[4];
  EXPECT_EQ(part.GetFadeColor(colour)[3], 0);
  EXPECT_EQ(colour[0], 255);
}

TEST_F(MenuObjectTest, ObjectsComeFromTheirOwnersAllocator) {
  CScriptedPart* part = CMenuObject::Create<CScriptedPart>(&heap);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 1u);
  CMenuObject::Destroy(&heap, part);
  part = CMenuObject::Create<CScriptedPart>(nullptr);  // the main heap
  ASSERT_NE(part, nullptr);
  // The allocator passed here must match the one given to Create, null for null, so that the block
  // returns to the heap it came from.
  CMenuObject::Delete(nullptr, part);
  CMenuObject::Delete(&heap, nullptr);
  heap.SetFailAllocations(true);
  // New returns null before any constructor runs, and Create then skips Init.
  EXPECT_EQ(CMenuObject::Create<CScriptedPart>(&heap), nullptr);
  heap.SetFailAllocations(false);
}

TEST_F(MenuObjectTest, MaskDefaultsAndTheBackdrop) {
  ResetPrimMaskDefaults();
  // With test 0 the other two arguments are ignored: func stays 0 and write stays 1 from the
  // reset.
  SetPrimMaskDefaults(0, 5, 0);
  EXPECT_EQ(Draw2DMaskDefaults().test, 0u);
  EXPECT_EQ(Draw2DMaskDefaults().func, 0u);
  EXPECT_EQ(Draw2DMaskDefaults().write, 1u);
  SetPrimMaskDefaults(1, 5, 0);
  EXPECT_EQ(Draw2DMaskDefaults().func, 5u);
  EXPECT_EQ(Draw2DMaskDefaults().write, 0u);
  SetPrimMaskDefaultsLessEqual();
  EXPECT_EQ(Draw2DMaskDefaults().func, 3u);
  ResetPrimMaskDefaults();
  EXPECT_EQ(std::vector<u8>(GetBackdropColor(), GetBackdropColor() + 4), (std::vector<u8>{0, 0, 0, 212}));
}

class PrimQueueTest : public talv::testing::UiTest {
 protected:
  PrimQueueTest() : UiTest(1280, 720) {}
  // The mask defaults are shared state that outlives a test, so what the queue calls below leave
  // behind is put back here.
  void ReleaseUiObjects() override { ResetPrimMaskDefaults(); }
};

TEST_F(PrimQueueTest, StatePrimitivesRecordAtTheirPlace) {
  BeginFrame2D();
  QueueMaskStatePrim(0, 1, 0, 1, 1, 4, 9, 4);
  EXPECT_EQ(Draw2DMaskDefaults().test, 1u);  // depth test or depth write
  EXPECT_EQ(Draw2DMaskDefaults().write, 1u);
  QueueMaskStatePrim(0, 0, 1, 1, 1, 4, 0, 4);
  EXPECT_EQ(Draw2DMaskDefaults().test, 0u);
  EXPECT_EQ(Draw2DMaskDefaults().write, 0u);
  // The 1280 x 720 back buffer is two thirds of the virtual screen: 960,540 becomes 640,360 and
  // 1920,1080 becomes 1280,720. The scissor is logged as position and size, hence 640,360,640,360.
  QueueClipRectPrim(960, 540, 1920, 1080, 4);
  ResetClipRect(4);
  QueueAlphaTestPrim(0, 4);
  const f32 a[2] = {300, 150}, b[2] = {600, 300};
  QueueMaskRectPrim(a, b, 0.5f, 4);
  // Queued primitives reach the device during the flush, so a mark set just before it catches
  // their commands.
  const u32* from = Mark();
  Draw2DFlushLayers(device);
  const std::vector<std::string> log = LogSince(from);
  auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  EXPECT_TRUE(has("SetScissorRects 1 640,360,640,360"));
  EXPECT_TRUE(has("SetScissorRects 1 0,0,1280,720"));
  EXPECT_TRUE(has("SetAlphaTest 0"));
  EXPECT_TRUE(has("SetColorWriteMask 0 0 0 0 0"));
  bool maskDrawn = false;
  // A match at position 0 is a prefix test, so the fields after the colour are not checked. The
  // points 300,150 and 600,300 scale to 200,100 and 400,200.
  for (const std::string& l : log) maskDrawn |= l.rfind("DrawRect2D 200 100 400 200 0 0 0 0 ", 0) == 0;
  EXPECT_TRUE(maskDrawn);
}

TEST(BlinkPulse, APeriodRisesToHalfAndFallsToZeroInFortyEightFrames) {
  CBlinkPulse pulse;
  for (int i = 0; i < 100; ++i) pulse.Update(1.0f);
  EXPECT_EQ(pulse.pulseValue, 0.0f);  // never started
  pulse.Start();
  for (int frame = 1; frame <= 48; ++frame) {
    pulse.Update(1.0f);
    if (frame == 12) {
      // Frame 12 is a quarter of the period, where the half sine stands at sin(pi / 4).
      EXPECT_NEAR(pulse.pulseValue, 0.5f * std::sin(3.14159265f / 4), 1e-4);
    }
    if (frame == 24) {
      EXPECT_NEAR(pulse.pulseValue, 0.5f, 1e-5);
    }
    if (frame < 48) {
      EXPECT_GT(pulse.pulseValue, 0.0f) << frame;
    }
  }
  EXPECT_EQ(pulse.phaseTime, 0.0f);
  EXPECT_EQ(pulse.pulseValue, 0.0f);
  // Stopped mid-period: runs to the wrap, then rests at 0.
  for (int i = 0; i < 10; ++i) pulse.Update(1.0f);
  pulse.Stop();
  // Ten of the 48 frames have passed, so 38 remain. The limit of 100 ends the loop even if the
  // phase never wraps.
  int frames = 0;
  while (pulse.phaseTime > 0.0f && frames < 100) {
    pulse.Update(1.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 38);
  pulse.Update(1.0f);
  EXPECT_EQ(pulse.pulseValue, 0.0f);
  EXPECT_EQ(pulse.phaseTime, 0.0f);
  // A restart sets the phase to 0; a jump past the end wraps to 0 exactly.
  pulse.Start();
  pulse.Update(1.0f);
  pulse.Start();
  EXPECT_EQ(pulse.phaseTime, 0.0f);
  // 100 units are about 1.67 s, past the 0.8 s period; the phase drops to 0 and does not keep the
  // remainder.
  pulse.Update(100.0f);
  EXPECT_EQ(pulse.phaseTime, 0.0f);
  EXPECT_EQ(pulse.pulseValue, 0.0f);
  EXPECT_EQ(g_BlinkPulse.period, 0.8f);
}

}  // namespace
