// The message panels' life cycle (reading time, voice hand-shake, hold,
// briefing pause, dismissal) and the speech panel's layout and draw.
#include "game/hud/hud_message_panel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

// Steps one speech panel by hand, a frame at a time, against the recorded voice and window calls
// in `world.log`. The panel draws its text through the fixture's shared text list, so a second
// panel built on the same list competes with it for the text.
class SpeechPanelTest : public talv::testing::HudTest {
 protected:
  // Frames stepped until the panel leaves `state` (at most `limit`).
  int FramesIn(u32 state, f32 dt = 1.0f, int limit = 10000) {
    // A panel that never leaves the state ends the loop at `limit`, so a stuck panel shows up as a
    // wrong count and not as a hang.
    int n = 0;
    while (panel.panelState == state && n < limit) {
      panel.UpdatePanel(dt);
      ++n;
    }
    return n;
  }
  Quads Draw() {
    NewFrame();
    return Capture([&] { panel.Render(kHudLayerMain); });
  }
  // The alpha is the top byte of the packed colour.
  static u32 Alpha(const S_CAPTURED_QUAD& q) { return q.Colour() >> 24; }

  CHudSpeechPanel panel{Hud(), &textList};
};

TEST_F(SpeechPanelTest, ALineWithoutVoiceReadsThreeSecondsHoldsAndCloses) {
  // At 60 and at 30 frames a second the same seconds pass.
  for (const f32 dt : {1.0f, 2.0f}) {
    // ShowLine restarts the cycle, so the second pass can reuse the panel that the first one left
    // idle.
    panel.ShowLine(5, "Hold the gate", -1, 0.0f, nullptr, 0, 1);
    ASSERT_EQ(panel.panelState, CHudMessagePanel::kRequested);
    EXPECT_EQ(FramesIn(CHudMessagePanel::kRequested, dt), 1);
    EXPECT_EQ(panel.panelState, CHudMessagePanel::kOpeningPanel);
    EXPECT_TRUE(panel.IsOpening());
    const int opening = FramesIn(CHudMessagePanel::kOpeningPanel, dt);
    // The opening fade is kPhaseTime, 0.15 s x 60 = 9 frames. Steps of two frames can't land on 9
    // exactly, so the tolerance is one step.
    EXPECT_NEAR(opening * dt, 9, dt) << dt;
    EXPECT_TRUE(panel.IsOpen());
    const int shown = FramesIn(CHudMessagePanel::kShown, dt);
    // The 13 characters would give 13 x 0.08 = 1.04 s, which the lower bound raises to 3 s.
    EXPECT_NEAR(shown * dt / 60.0f, 3.0f, 2 * dt / 60.0f) << dt;
    const int holding = FramesIn(CHudMessagePanel::kHolding, dt);
    EXPECT_NEAR(holding * dt / 60.0f, 0.15f, 2 * dt / 60.0f) << dt;
    EXPECT_TRUE(panel.IsClosing());
    FramesIn(CHudMessagePanel::kClosingPanel, dt);
    EXPECT_EQ(panel.panelState, CHudMessagePanel::kIdle);
    EXPECT_TRUE(panel.IsHidden());
  }
  EXPECT_TRUE(world.log.empty() || world.log == std::vector<std::string>(world.log.size(), "ExpireIdleWindowTimers"));
  // One call for each of the two passes; the check before it proves that nothing else was logged.
  EXPECT_EQ(world.Count("ExpireIdleWindowTimers"), 2u);
}

TEST_F(SpeechPanelTest, AVoiceLineWaitsForTheChannelAndHoldsThePanelWhileItSpeaks) {
  world.voiceBusy = true;
  panel.ShowLine(5, "Charge!", 1234, 0.5f, nullptr, 0, 1);
  for (int i = 0; i < 30; ++i) panel.UpdatePanel(1.0f);
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kRequested) << "a busy channel keeps the request waiting";
  EXPECT_FALSE(world.Has("RequestVoice 0 1234"));

  world.voiceBusy = false;
  panel.UpdatePanel(1.0f);
  EXPECT_TRUE(world.Has("RequestVoice 0 1234"));
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kWaitVoice);
  // The wait ends once the channel reports the voice as playing; only then does the panel open and
  // fade the voice in.
  world.voiceBusy = world.voicePlaying = true;
  panel.UpdatePanel(1.0f);
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kOpeningPanel);
  // The fade of 0.5 given to ShowLine reaches the voice service as 50, in hundredths.
  EXPECT_TRUE(world.Has("FadeInVoice 0 50"));

  // The voice outlasts the reading time: the panel stays shown while it is
  // busy, at most 15 s past its time, then the voice is stopped.
  FramesIn(CHudMessagePanel::kOpeningPanel);
  const int shown = FramesIn(CHudMessagePanel::kShown);
  // The voice never stops here, so the full 3 s of reading time and the 15 s of overrun pass: 18
  // s, or 1080 frames, give or take three.
  EXPECT_NEAR(shown / 60.0f, 3.0f + 15.0f, 3.0f / 60);
  EXPECT_TRUE(world.Has("StopVoice 0 0 1"));
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kHolding);
}

TEST_F(SpeechPanelTest, AVoiceThatNeverStartsIsGivenUpAfterSixSeconds) {
  // The channel is free, so the request goes out on the first step, but nothing ever reports the
  // voice as playing.
  panel.ShowLine(5, "Charge!", 100001, 0.5f, nullptr, 0, 1);
  panel.UpdatePanel(1.0f);
  ASSERT_EQ(panel.panelState, CHudMessagePanel::kWaitVoice);
  const int waited = FramesIn(CHudMessagePanel::kWaitVoice);
  EXPECT_NEAR(waited / 60.0f, 6.0f, 2.0f / 60);
  EXPECT_TRUE(world.Has("StopVoice 0 0 1"));
  EXPECT_FALSE(world.Has("FadeInVoice 0 50"));
  // Giving up on the voice doesn't drop the line: the panel opens and shows its text all the same.
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kOpeningPanel);

  // Ids outside both voice ranges show the text without a voice.
  for (const i32 id : {-1, 10579, 99999, 200001}) {
    // Emptied for each id, so that a call left over from the one before can't fail the check
    // below.
    world.log.clear();
    panel.ShowLine(5, "Charge!", id, 0.5f, nullptr, 0, 1);
    panel.UpdatePanel(1.0f);
    EXPECT_EQ(panel.panelState, CHudMessagePanel::kOpeningPanel) << id;
    EXPECT_TRUE(world.log.empty()) << id;
  }
}

TEST_F(SpeechPanelTest, TheBriefingPauseAndTheCloseFreezeHoldAPanelOpen) {
  // Each flag is set by itself, which proves that either one is enough to keep the panel from
  // closing.
  for (const u64 bit : {u64{1} << 42, u64{1} << 56}) {
    panel.ShowLine(5, "Wait", -1, 0.0f, nullptr, 0, 1);
    FramesIn(CHudMessagePanel::kRequested);
    FramesIn(CHudMessagePanel::kOpeningPanel);
    FramesIn(CHudMessagePanel::kShown);
    ASSERT_EQ(panel.panelState, CHudMessagePanel::kHolding);
    g_BattleGlobals.flags = bit;
    // 600 frames are 10 s, far beyond the 0.15 s that the hold lasts without a flag.
    for (int i = 0; i < 600; ++i) panel.UpdatePanel(1.0f);
    EXPECT_EQ(panel.panelState, CHudMessagePanel::kHolding) << bit;
    g_BattleGlobals.flags = 0;
    // Once the flag is gone the hold must end within its normal 9 frames, with one to spare.
    EXPECT_LE(FramesIn(CHudMessagePanel::kHolding), 10);
    EXPECT_EQ(panel.panelState, CHudMessagePanel::kClosingPanel);
  }
}

TEST_F(SpeechPanelTest, AnOwnerClosedPanelStaysUntilDismissedAndDismissStopsTheVoice) {
  // The last argument, 0, turns the automatic close off.
  panel.ShowLine(5, "Stay", -1, 0.0f, nullptr, 1, 0);
  FramesIn(CHudMessagePanel::kRequested);
  FramesIn(CHudMessagePanel::kOpeningPanel);
  // 30 s is ten times the reading time of this short line.
  for (int i = 0; i < 60 * 30; ++i) panel.UpdatePanel(1.0f);
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kShown);

  panel.Dismiss();
  EXPECT_FALSE(world.Has("StopVoice 0 0 1")) << "no voice was busy";
  panel.UpdatePanel(1.0f);
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kClosingPanel);

  // The line has no voice of its own (-1), yet Dismiss must stop the busy channel: it goes by the
  // channel's state and not by the panel's voice id.
  world.voiceBusy = true;
  panel.ShowLine(5, "Stay", -1, 0.0f, nullptr, 1, 1);
  panel.Dismiss();
  EXPECT_TRUE(world.Has("StopVoice 0 0 1"));
  // Dismiss goes straight to the hold, even from a request that has not opened yet.
  EXPECT_EQ(panel.panelState, CHudMessagePanel::kHolding);
}

TEST_F(SpeechPanelTest, ReadingTimeCountsCharactersWithinThreeToSixSeconds) {
  // 60 characters give 60 x 0.08 = 4.8 s or 60 x 0.06 = 3.6 s. Ten give 0.8 s, raised to 3, and
  // 200 give 16 s or 12 s, cut to 6. Modes 2 and 7 ignore the length.
  const std::string shortText(10, 'a'), mid(60, 'a'), longText(200, 'a');
  struct {
    const std::string* text;
    u32 mode;
    f32 seconds;
  } const cases[] = {
      {&shortText, 0, 3.0f}, {&mid, 0, 4.8f},   {&mid, 1, 3.6f},  {&longText, 0, 6.0f},
      {&longText, 1, 6.0f},  {&longText, 2, 3.0f}, {&mid, 7, 3.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(CHudMessagePanel::GetReadingTime(c.text->c_str(), c.mode), c.seconds, 1e-4)
        << c.text->size() << " mode " << c.mode;
}

TEST_F(SpeechPanelTest, AShortLineShortensTheBodyAwayFromTheSpeaker) {
  struct {
    u32 side;
    i32 x, w;
  } const cases[] = {{0, 534, 888 - 360}, {1, 606 + 360, 888 - 360}};
  // The text takes at least 240 of its 600 pixels, so a short line saves 360. On the left x stays
  // at 534; on the right x moves by 360, which keeps the right edge at 606 + 888 = 1494.
  for (const auto& c : cases) {
    panel.ShowLine(5, "Go", -1, 0.0f, nullptr, c.side, 1);
    EXPECT_EQ(panel.x, c.x) << c.side;
    EXPECT_EQ(panel.w, c.w) << c.side;
    EXPECT_EQ(panel.y, 864 + 42);
    EXPECT_EQ(panel.h, 120);
    EXPECT_STREQ(panel.name, "Person5");
  }
  panel.ShowLine(5, "Go", -1, 0.0f, "Scout", 0, 1);
  EXPECT_STREQ(panel.name, "Scout");
  f32 r[4];
  CHudSpeechPanel::GetLayoutRect(1, CHudSpeechPanel::kElementPortrait, r);
  EXPECT_EQ(r[0], 606 + 720);
  EXPECT_EQ(r[1], 864 - 30);
  CHudSpeechPanel::GetLayoutRect(0, 4, r);
  EXPECT_EQ(r[2], 0.0f) << "element 4 has no place";
}

TEST_F(SpeechPanelTest, ALongLineIsPrintedSmallerNeverInFourLines) {
  CTextPrinter& p = g_TextPrinter;
  std::string line;
  u32 lines = 0;
  // Adds words until the line needs four lines at the normal size of 24, the first length that
  // forces a smaller print.
  while (lines < 4) {
    line += "WWWW ";
    p.ResetStyle();
    p.size = p.lineHeight = 24;
    p.lineSpacing = 6;
    p.wrapWidth = 600;
    p.Measure(line.c_str(), nullptr, nullptr, &lines, 1);
  }
  panel.ShowLine(5, line.c_str(), -1, 0.0f, nullptr, 0, 1);
  ASSERT_LT(panel.textSize, 24.0f);
  // The chosen size must be the largest that fits: it stays under four lines, while one size up
  // already needs four.
  for (const auto& [size, atLeast] : {std::pair{panel.textSize, false}, {panel.textSize + 1, true}}) {
    p.ResetStyle();
    p.size = p.lineHeight = size;
    p.lineSpacing = 6;
    p.wrapWidth = 600;
    p.Measure(line.c_str(), nullptr, nullptr, &lines, 1);
    EXPECT_EQ(lines >= 4, atLeast) << size;
  }
  p.ResetStyle();
  p.size = p.lineHeight = panel.textSize;
  p.lineSpacing = 6;
  p.wrapWidth = 600;
  f32 width = 0;
  p.MeasureF(line.c_str(), &width, nullptr, nullptr, 1);
  p.ResetStyle();
  // A widest line of 580 pixels, for example, would give a body of 888 - 20 = 868.
  EXPECT_EQ(panel.w, static_cast<i32>(888 - (600 - std::max(width, 240.0f)))) << "the widest line sets the body";
}

TEST_F(SpeechPanelTest, ThePanelDrawsBodyPlateAndPortraitAndItsTextFades) {
  world.icon = Hud()->GetSprite(kHudSheetId, 0);
  panel.ShowLine(5, "Go", -1, 0.0f, "AB", 0, 1);
  FramesIn(CHudMessagePanel::kRequested);
  FramesIn(CHudMessagePanel::kOpeningPanel);
  ASSERT_TRUE(panel.IsOpen());
  panel.UpdatePanel(3.0f);  // 0.05 s into the 0.15 s fade-in of the text
  // The time counted is four frames, the three stepped here and one before them: 255 x 0.0667 /
  // 0.15 gives 113.
  EXPECT_EQ(panel.alpha, static_cast<u8>(255.0f * (4.0f / 60) / 0.15f));
  const Quads q = Draw();
  // The portrait at element 1; the body's nine parts span its rectangle.
  const auto portrait = std::find_if(q.begin(), q.end(), [](const S_CAPTURED_QUAD& c) {
    return c.Left() == 534 + 12 && c.Top() == 864 - 30 && c.Width() == 156 && c.Height() == 180;
  });
  EXPECT_NE(portrait, q.end());
  f32 left = 1e9f, right = -1e9f;
  u32 glyphs = 0;
  for (const S_CAPTURED_QUAD& c : q) {
    // 906 to 1026 is the panel's y and its height of 120.
    if (c.Top() >= 906 && c.Bottom() <= 1026 && c.Height() > 20) {
      left = std::min(left, c.Left());
      right = std::max(right, c.Right());
    }
    // At least four glyphs are expected, two from "Go" and two from "AB".
    if (c.Height() < 40 && Alpha(c) == panel.alpha) ++glyphs;
  }
  EXPECT_EQ(left, 534);
  EXPECT_EQ(right, 534 + 528);
  EXPECT_GE(glyphs, 4u) << "the text and the name at the text's alpha";

  // Custom characters with body 69 sit one pixel inside the box.
  world.customBody = 69;
  // The inset moves each edge inwards by one: left 534 + 12 + 1, bottom 864 + 150 - 1. Person 1928
  // below has the same body and no inset, so the person id counts too.
  panel.ShowLine(1930, "Go", -1, 0.0f, nullptr, 0, 1);
  EXPECT_EQ(panel.portraitInset, 1u);
  EXPECT_EQ(panel.portraitBox[0], 534 + 13);
  EXPECT_EQ(panel.portraitBox[3], 864 + 149);
  panel.ShowLine(1928, "Go", -1, 0.0f, nullptr, 0, 1);
  EXPECT_EQ(panel.portraitInset, 0u);
}

TEST_F(SpeechPanelTest, OnlyThePanelThatLaidOutLastDrawsTheSharedText) {
  CHudSpeechPanel other{Hud(), &textList};
  panel.ShowLine(5, "First", -1, 0.0f, nullptr, 0, 1);
  const u32 first = textList.capture.count;
  EXPECT_GT(first, 0u);
  EXPECT_EQ(textList.owner, &panel);
  other.ShowLine(6, "Second line", -1, 0.0f, nullptr, 1, 1);
  EXPECT_EQ(textList.owner, &other);
  NewFrame();
  // The list now holds the other panel's text, so drawing it from here would put the wrong line on
  // screen.
  const Quads q = Capture([&] { panel.DrawText(kHudLayerText); });
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(g_TextPrinter.GetCapture(), nullptr) << "the printer is left drawing";
}

}  // namespace
