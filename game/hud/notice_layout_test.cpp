/*
 * Tests the message window in two groups. The plain tests set public fields, call SetText, the
 * choice steps or AdvanceReveal, and read the fields back without drawing. The NoticeLayoutDraw
 * tests start from a box forced open, capture the quads that Draw emits and mostly compare their
 * number between two states of the same box.
 */
#include "game/hud/notice_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "game/hud/hud_test_support.h"

namespace {

TEST(NoticeLayout, SetTextPlacesTheNamePlateAndRestartsTheReveal) {
  CNoticeLayout box;
  EXPECT_EQ(box.secondsPerChar, 0.05f);
  box.boxX = 384;
  box.boxY = 60;
  box.typewriter = 1;
  box.cursor = 2;
  box.SetText("one", "Speaker", 2, 12, 7, "two", nullptr, 1);
  EXPECT_STREQ(box.lines[0], "one");
  EXPECT_STREQ(box.lines[1], "two");
  EXPECT_STREQ(box.lines[2], "");
  EXPECT_EQ(box.lineCount, 2u);
  EXPECT_EQ(box.cursor, 0);
  EXPECT_EQ(box.portraitPerson, 12);
  EXPECT_EQ(box.portraitVariant, 0u) << "variants above 4 are stored as 0";
  EXPECT_EQ(box.rightSide, 1u);
  EXPECT_EQ(box.revealedCount, 1);
  EXPECT_EQ(box.revealTimer, 0.0f);
  // For a box at (384, 60) with the right side chosen, the expected plate starts 108 right of the
  // box and 6 above it, and measures 216 by 66.
  const f32 plate[4] = {492, 54, 708, 120};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box.namePlateRect[i], plate[i]);
  // More lines than the box holds are drawn as three.
  box.SetText("a", "", 9, -1, 4, "b", "c", 0);
  EXPECT_EQ(box.lineCount, 3u);
  EXPECT_EQ(box.portraitVariant, 4u);
  box.ClearTexts();
  EXPECT_STREQ(box.lines[0], "");
  EXPECT_STREQ(box.speakerName, "");
}

TEST(NoticeLayout, ChoicesWrapAtBothEnds) {
  CNoticeLayout box;
  box.SetText("a", "", 3, -1, 0, "b", "c", 0);
  box.PrevChoice();
  EXPECT_EQ(box.cursor, 2);
  box.NextChoice();
  EXPECT_EQ(box.cursor, 0);
  box.NextChoice();
  box.NextChoice();
  EXPECT_EQ(box.cursor, 2);
}

TEST(NoticeLayout, TheRevealCountsStepsAndModeTwoRunsFaster) {
  struct {
    u32 mode;
    f32 seconds;
    i32 revealed;
  } cases[] = {{0, 0.1f, 1 + 2}, {1, 0.1f, 1 + 2}, {2, 0.1f, 1 + 5}, {0, 0.04f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CNoticeLayout box;
    box.typewriter = 1;
    box.indicatorMode = c.mode;
    box.SetText("abcdefghij", "", 1, -1, 0, nullptr, nullptr, 0);
    // At 0.05 s a character, 0.1 s reveals 2 more; mode 2 needs 0.05 / 2.5 = 0.02 s each and
    // reveals 5. The count starts at 1. The extra 1e-4 s keeps float rounding from leaving the
    // quotient just under a whole number, yet is too small to turn 0.04 s into a step.
    box.AdvanceReveal(c.seconds + 1e-4f);
    EXPECT_EQ(box.revealedCount, c.revealed);
  }
}

TEST(NoticeLayout, TheIndicatorTurnsOnceASecond) {
  CNoticeLayout box;
  box.indicatorPhase = 0.1f;
  box.AdvanceReveal(0.25f);
  // The phase counts down and wraps: 0.1 - 0.25 = -0.15, plus 1 is 0.85.
  EXPECT_NEAR(box.indicatorPhase, 0.85f, 1e-6);
  box.indicatorPhase = 0.0f;
  box.AdvanceReveal(0.25f);
  EXPECT_EQ(box.indicatorPhase, 0.0f) << "a stopped indicator stays stopped";
}

class NoticeLayoutDraw : public talv::testing::HudDrawTest {
 protected:
  void SetUp() override {
    HudDrawTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so it has to be checked
    // before going on here.
    if (HasFatalFailure()) return;
    box.boxX = 384;
    box.boxY = 60;
    box.typewriter = 1;
    box.openMode = CMenuFadePanel::kAtOnce;
    // State and alpha are set directly, so no opening fade has to be stepped before a draw.
    box.state = CMenuObject::kOpen;
    box.fadeAlpha = 255;
  }
  std::vector<talv::testing::S_CAPTURED_QUAD> DrawBox() {
    NewFrame();
    return Capture([&] { box.Draw(11); });
  }
  CNoticeLayout box;
};

TEST_F(NoticeLayoutDraw, AHiddenBoxDrawsNothing) {
  box.state = CMenuObject::kHidden;
  EXPECT_TRUE(DrawBox().empty());
}

TEST_F(NoticeLayoutDraw, WithoutLinesTheRevealNeverEndsAndTheBusySpriteTurns) {
  box.SetText("", "", 0, -1, 0, nullptr, nullptr, 0);
  const auto quads = DrawBox();
  EXPECT_EQ(box.revealedCount, 1);
  // The frame's nine parts, then the busy sprite at half alpha.
  ASSERT_EQ(quads.size(), 10u);
  // Alpha is the top byte of the colour; half of 255 truncates to 127.
  EXPECT_EQ(quads.back().Colour() >> 24, 127u);
}

TEST_F(NoticeLayoutDraw, PrintingEveryLineEndsTheRevealAndShowsTheCursor) {
  box.SetText("Go", "", 1, -1, 0, nullptr, nullptr, 0);
  // More than the two characters of the line, so a single draw prints it to its end. Both reveal
  // fields then hold -1, the mark of a finished reveal.
  box.revealedCount = 100;
  (void)DrawBox();
  EXPECT_EQ(box.revealedCount, -1);
  EXPECT_EQ(box.revealTimer, -1.0f);
}

TEST_F(NoticeLayoutDraw, AHighlightOutsideTheLentEntriesDrawsNoFrame) {
  box.SetText("", "", 0, -1, 0, nullptr, nullptr, 0);
  const size_t plain = DrawBox().size();
  // The second rectangle has zero width and so adds no frame of its own.
  const SNoticeHighlight entries[1] = {{{{0, 0, 100, 30}, {0, 0, 0, 0}}}};
  box.highlightRects = entries;
  box.highlightCount = 1;
  box.highlightIndex = 0;
  const size_t framed = DrawBox().size();
  EXPECT_EQ(framed, plain + 9) << "one nine-slice frame around the first rectangle";
  // Index 1 equals highlightCount, the first value past the lent entries.
  box.highlightIndex = 1;
  EXPECT_EQ(DrawBox().size(), plain);
}

TEST_F(NoticeLayoutDraw, APortraitStillLoadingIsSkipped) {
  box.SetText("", "", 0, 3, 0, nullptr, nullptr, 0);
  const size_t withPerson = DrawBox().size();
  // Person -1 means no portrait, which gives the quad count to compare with.
  box.portraitPerson = -1;
  EXPECT_EQ(DrawBox().size(), withPerson);
}

}  // namespace
