// The event choice window: its first press, its timed closes and their
// result, the staggered opening and where the bars are drawn.
#include "game/ui/text/event_choice_window.h"

#include <algorithm>
#include <vector>

#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/ui_test_support.h"

namespace {

class EventChoiceWindowTest : public talv::testing::UiLogicTest {
 protected:
  // The window is destroyed before the base's TearDown, while the heap it was created from is
  // still in use by the fixture.
  void TearDown() override {
    CMenuObject::Destroy(&heap, window);
    UiLogicTest::TearDown();
  }
  // Leaves the window fully open, with the cursor at 0 and the highlight still hidden. An ASSERT
  // in here only returns from this helper, so the calling test carries on after a failure.
  void Make(u32 choices) {
    window = CEventChoiceWindow::Create(&heap, group);
    ASSERT_NE(window, nullptr);
    for (u32 i = 0; i < choices; ++i) window->AddChoice("answer");
    window->OpenAt(0);
    for (int i = 0; i < 12 && !window->IsOpen(); ++i) window->Step(1.0f);
    ASSERT_TRUE(window->IsOpen());
  }
  // Holds the buttons for exactly one step and returns that step's result. Releasing them
  // afterwards makes the next call a fresh press again.
  u32 Press(u32 bits) {
    input.Press(0, bits);
    const u32 result = window->Step(1.0f);
    input.Release();
    return result;
  }
  // Frames until Step returns non-zero; the window hides in that frame.
  int FramesToResult(u32* result) {
    // Frames count from 1. The loop can only stop on a non-zero result, so the caller has to set
    // resultValue to something other than 0 first; -1 means that 199 frames brought none.
    for (int frame = 1; frame < 200; ++frame) {
      *result = window->Step(1.0f);
      if (*result) return frame;
      EXPECT_TRUE(window->IsBusy()) << frame;
    }
    return -1;
  }

  CUiResourceGroup group;
  CEventChoiceWindow* window = nullptr;
};

TEST_F(EventChoiceWindowTest, TheFirstPressOnlyShowsTheHighlight) {
  Make(3);
  EXPECT_FALSE(window->IsActive());
  EXPECT_EQ(Press(kUiButtonDown), 0u);
  EXPECT_TRUE(window->IsActive());
  EXPECT_EQ(window->cursor, 0u);
  // The press that merely reveals the highlight already plays the cursor sound, exactly once,
  // although Step returns 0 and the cursor stays at 0.
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCursor}));
  EXPECT_EQ(Press(kUiButtonDown), 3u);
  EXPECT_EQ(window->cursor, 1u);
  EXPECT_EQ(Press(kUiButtonUp), 3u);
  EXPECT_EQ(Press(kUiButtonUp), 3u);  // a fresh press wraps
  EXPECT_EQ(window->cursor, 2u);
  // With nothing held the cursor rests, so the 3 reported for a move doesn't linger into the next
  // frame.
  EXPECT_EQ(window->Step(1.0f), 0u);
}

TEST_F(EventChoiceWindowTest, WithoutInputThePadIsNotRead) {
  window = CEventChoiceWindow::Create(&heap, group);
  ASSERT_NE(window, nullptr);
  window->AddChoice("a");
  window->AddChoice("b");
  window->OpenAt(-1);
  for (int i = 0; i < 12; ++i) window->Step(1.0f);
  // A result of 0 alone proves little, because a first press that shows the highlight returns 0
  // too. The IsActive check is what tells an unread pad from a read one.
  EXPECT_EQ(Press(kUiButtonDown), 0u);
  EXPECT_FALSE(window->IsActive());
}

TEST_F(EventChoiceWindowTest, AFourthChoiceIsIgnored) {
  window = CEventChoiceWindow::Create(&heap, group);
  ASSERT_NE(window, nullptr);
  const char* texts[4] = {"a", "b", "c", "d"};
  for (const char* t : texts) window->AddChoice(t);
  EXPECT_EQ(window->count, 3u);
  // The last slot still holds the third text, so the extra call neither overwrote it nor raised
  // the count.
  EXPECT_STREQ(window->texts[2], "c");
  window->Clear();
  EXPECT_EQ(window->count, 0u);
  EXPECT_STREQ(window->texts[0], "");
}

TEST_F(EventChoiceWindowTest, TheCloseEndsWithTheResultValue) {
  struct Case {
    u32 choices, chosen;
    f32 seconds;
  };
  // Two choices take 0.95 s whichever is chosen, while with three only the middle one gets the
  // short 0.6 s; both outer ones are listed to show that they share 1.1 s.
  for (const Case c : {Case{2, 1, 0.95f}, Case{3, 1, 0.6f}, Case{3, 0, 1.1f}, Case{3, 2, 1.1f}}) {
    Make(c.choices);
    // This press only reveals the highlight at choice 0, so reaching choice n takes n further
    // presses.
    EXPECT_EQ(Press(kUiButtonDown), 0u);
    for (u32 i = 0; i < c.chosen; ++i) EXPECT_EQ(Press(kUiButtonDown), 3u);
    // Any non-zero value will do; with the initial 0 the end of the close could not be told from
    // an ordinary frame.
    window->resultValue = 7;
    window->Close();
    EXPECT_TRUE(window->IsBusy());
    EXPECT_FLOAT_EQ(window->closeTimer, c.seconds);
    u32 result = 0;
    const int frames = FramesToResult(&result);
    EXPECT_EQ(result, 7u);
    // The frame after the timer has run its 60 x seconds frames out.
    EXPECT_NEAR(frames, c.seconds * 60 + 1, 1) << c.choices << " " << c.chosen;
    EXPECT_TRUE(window->IsHidden());
    EXPECT_FALSE(window->IsBusy());
    // Make overwrites the pointer for the next case, so this window has to go first. Clearing the
    // pointer keeps TearDown from destroying the last one a second time.
    CMenuObject::Destroy(&heap, window);
    window = nullptr;
  }
}

TEST_F(EventChoiceWindowTest, ClosingAHiddenWindowStartsNothing) {
  window = CEventChoiceWindow::Create(&heap, group);
  ASSERT_NE(window, nullptr);
  window->Close();
  EXPECT_FALSE(window->IsBusy());
  EXPECT_EQ(window->closeTimer, 0.0f);
}

// ---- drawing -------------------------------------------------------------------------------------------

class EventChoiceDrawTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A failed ASSERT in the base's SetUp returns only from that function, so it is checked here
    // before the group is loaded.
    if (HasFatalFailure()) return;
    LoadGroup(2, kEventSheetId, 16);
  }
  void ReleaseParts() override { CMenuObject::Destroy(&mainHeap, window); }
  // Unlike the logic fixture's Make, this one takes no step, so a test can watch the opening from
  // its first frame.
  void Make(u32 choices) {
    window = CEventChoiceWindow::Create(&mainHeap, g_UiResourceGroups[2]);
    ASSERT_NE(window, nullptr);
    for (u32 i = 0; i < choices; ++i) window->AddChoice("");
    window->OpenAt(0);
  }
  void OpenFully() {
    for (int i = 0; i < 12; ++i) window->Step(1.0f);
    ASSERT_TRUE(window->IsOpen());
  }
  // The button stays down for n + 1 steps: the first shows the highlight and the others are
  // expected to move it. For n = 1 the cursor goes from 0 to 1 on the second step.
  void Choose(u32 n) {
    input.Press(0, kUiButtonDown);
    window->Step(1.0f);
    for (u32 i = 0; i < n; ++i) window->Step(1.0f);
    input.Release();
    ASSERT_EQ(window->cursor, n);
  }
  // The tops and alphas of the bars' left parts (those starting at the
  // rows' x, slid or not), in draw order.
  struct Bar {
    f32 left, top;
    u32 alpha;
  };
  std::vector<Bar> Bars() {
    NewFrame();
    std::vector<Bar> bars;
    // The rows start at x = 673, so this range admits a bar that has slid up to about 75 units to
    // the right. The width of 96 picks the left slice alone, which gives one entry per bar; the
    // alpha is the colour's top byte.
    for (const talv::testing::S_CAPTURED_QUAD& q : Capture([&] { window->Render(talv::testing::kPartsLayer); }))
      if (q.Left() >= 672.5f && q.Left() <= 748.5f && q.Width() == 96) bars.push_back({q.Left(), q.Top(), q.Colour() >> 24});
    return bars;
  }

  CEventChoiceWindow* window = nullptr;
};

TEST_F(EventChoiceDrawTest, TwoBarsAndTheChosenInTheMiddleRowFromTheFirstFrame) {
  Make(2);
  OpenFully();
  std::vector<Bar> bars = Bars();
  ASSERT_EQ(bars.size(), 2u);
  // Two bars sit 96 units above and below the middle row: 273 - 96 = 177 and 273 + 96 = 369.
  EXPECT_EQ(bars[0].top, 177);
  EXPECT_EQ(bars[1].top, 369);
  Choose(1);
  window->Close();
  window->Step(1.0f);
  bars = Bars();
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_GT(bars[0].left, 673);  // the other slides away
  // With two choices the chosen bar is in the middle row after a single step, without the glide
  // that the first of three makes.
  EXPECT_EQ(bars[1].top, 273);
  EXPECT_EQ(bars[1].alpha, 255u);
}

TEST_F(EventChoiceDrawTest, TheFirstOfThreeMovesToTheMiddleAndFadesAtTheEnd) {
  Make(3);
  OpenFully();
  Choose(0);
  window->Close();
  std::vector<f32> tops;
  std::vector<u32> alphas;
  // Each frame is captured before its step, so index k shows the window k steps after Close. 66
  // frames are the whole 1.1 s.
  for (int frame = 0; frame < 66 && window->IsVisible(); ++frame) {
    const std::vector<Bar> bars = Bars();
    // All three bars must be captured in every frame, otherwise index 0 might no longer be the
    // chosen one.
    ASSERT_EQ(bars.size(), 3u);
    tops.push_back(bars[0].top);
    alphas.push_back(bars[0].alpha);
    window->Step(1.0f);
  }
  ASSERT_GE(tops.size(), 60u);
  EXPECT_EQ(tops[0], 81);
  EXPECT_NEAR(tops[9], 81 + (273 - 81) * 0.5f, 1);  // half way at 0.15 s
  EXPECT_NEAR(tops[18], 273, 1e-3);
  EXPECT_EQ(tops[40], 273);
  EXPECT_EQ(alphas[40], 255u);  // full until the last 0.3 s
  // After 60 of the 66 frames 0.1 s is left, and 255 * 0.1 / 0.3 = 85.
  EXPECT_NEAR(alphas[60], 85, 2);  // 0.1 s left of the 0.3 s fade
}

TEST_F(EventChoiceDrawTest, TheMiddleOfThreeStaysAndFadesOverTheLastStretch) {
  Make(3);
  OpenFully();
  Choose(1);
  window->Close();
  std::vector<u32> alphas;
  for (int frame = 0; frame < 40 && window->IsVisible(); ++frame) {
    const std::vector<Bar> bars = Bars();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[1].top, 273) << frame;
    alphas.push_back(bars[1].alpha);
    window->Step(1.0f);
  }
  ASSERT_GE(alphas.size(), 36u);
  // The 0.6 s close has 36 frames and the fade covers the last 18. Index 17 still has 19 frames
  // left and is opaque; index 19 has 17 left and is already fading.
  EXPECT_EQ(alphas[17], 255u);
  EXPECT_LT(alphas[19], 255u);
  // Sorted when read backwards means that the alpha never rises during the close.
  EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend()));
}

TEST_F(EventChoiceDrawTest, TheBarsAppearOneAfterTheOther) {
  Make(3);
  std::vector<std::vector<u32>> frames;
  for (int frame = 0; frame < 9; ++frame) {
    window->Step(1.0f);
    std::vector<u32> alphas;
    for (const Bar& b : Bars()) alphas.push_back(b.alpha);
    ASSERT_EQ(alphas.size(), 3u);
    frames.push_back(alphas);
  }
  // Frame k has the timer at k + 1 (1/60 s each); choice 1 starts at 0.05 s.
  EXPECT_EQ(frames[0][1], 0u);
  // The first bar is full at 3/60 s, the moment at which the second one starts, so the second
  // still has alpha 0 here and shows only from the next frame.
  EXPECT_EQ(frames[2][0], 255u);
  EXPECT_EQ(frames[2][1], 0u);
  EXPECT_GT(frames[3][1], 0u);
  EXPECT_EQ(frames[3][2], 0u);
  EXPECT_EQ(frames[8][2], 255u);
}

TEST_F(EventChoiceDrawTest, TheHighlightSwingsItsCursor) {
  Make(2);
  OpenFully();
  Choose(0);
  const SUiSpriteRecord* mark = g_UiResourceGroups[2].GetSprite(kEventSheetId, 0);
  ASSERT_NE(mark, nullptr);
  // The swing reaches 9 units to either side of x = 613, so the cursor's left edge is expected at
  // 622 and then at 604.
  for (const auto& [phaseTime, offset] : {std::pair{0.0f, 9.0f}, {0.4f, -9.0f}}) {
    g_BlinkPulse.phaseTime = phaseTime;
    NewFrame();
    const std::vector<talv::testing::S_CAPTURED_QUAD> q = Capture([&] { window->Render(talv::testing::kPartsLayer); });
    // The cursor is recognised by its top, 36 below the first row's 177, together with the width
    // of sprite 0.
    const auto cursor = std::find_if(q.begin(), q.end(), [&](const talv::testing::S_CAPTURED_QUAD& c) {
      return c.Top() == 177 + 36 && c.Width() == mark->width;
    });
    ASSERT_NE(cursor, q.end());
    EXPECT_NEAR(cursor->Left(), 673 - 60 + offset, 1e-3);
  }
  // The pulse is a global, so its phase is put back for the tests that follow.
  g_BlinkPulse.phaseTime = 0;
}

TEST_F(EventChoiceDrawTest, NoEventSheetDrawsNoBars) {
  // Only group 2 was loaded with the event sheet. The window still opens and steps on group 3, but
  // rendering it must produce no quads at all.
  window = CEventChoiceWindow::Create(&mainHeap, g_UiResourceGroups[3]);
  ASSERT_NE(window, nullptr);
  window->AddChoice("");
  window->OpenAt(0);
  for (int i = 0; i < 12; ++i) window->Step(1.0f);
  NewFrame();
  EXPECT_TRUE(Capture([&] { window->Render(talv::testing::kPartsLayer); }).empty());
}

}  // namespace
