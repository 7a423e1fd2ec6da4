// The message window: the page's font fit, portrait and name cross-fades,
// the name's fit, the indicator modes, the sides and the dismissal.
#include "game/ui/text/message_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/chara_rules.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::kPartsLayer;
using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

constexpr u32 kSpeechGroup = 2;
constexpr u32 kSpeechOtherSheet = 7404;
// Small enough that index 5 already falls among the records of the second sheet.
constexpr u32 kSpeechPortraitSprites = 4;

// Fixture with one window bound to a resource group. The window is built before SetUp loads the
// group and holds it by reference, so it sees whatever the group contains later, including a
// reload in the middle of a test.
class MessageWindowTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    // Without person data every speaker's portraits are the first person
    // asset file; a second sheet follows it in the owner's group.
    portraitSheet = GetPersonAssetFileId(5, 0);
    std::vector<S_UI_GROUP_FILE> list;
    // The order matters: the portrait sheet goes first, so an index past its four sprites runs
    // into the other sheet.
    for (const auto& [sheet, sprites] : {std::pair{portraitSheet, kSpeechPortraitSprites}, {kSpeechOtherSheet, 16u}}) {
      files.Set(sheet, talv::fixtures::WriteSheetFile(1, true));
      S_UI_GROUP_FILE f;
      f.fileId = sheet;
      f.spriteCount = sprites;
      f.compressed = 1;
      list.push_back(f);
    }
    ASSERT_TRUE(g_UiResourceGroups[kSpeechGroup].Load(list.data(), static_cast<u32>(list.size()), nullptr));
    ASSERT_TRUE(g_UiResourceGroups[kSpeechGroup].Poll());
  }

  // Opened at once and shown with one page.
  void OpenWith(CMessageWindow& w, const char* page) {
    w.openMode = CMenuFadePanel::kAtOnce;
    w.AddText(page, 0);
    w.Open();
    // StepBox counts in frames of 1/60 s; with the at-once mode a single frame is enough to reach
    // the shown state.
    w.StepBox(1.0f);
    ASSERT_EQ(w.textState, CMenuFadePanel::kShown);
  }
  std::vector<talv::testing::S_CAPTURED_DRAW> DrawsOf(CMessageWindow& w) {
    NewFrame();
    BeginCapture();
    w.Render(kPartsLayer);
    // Flushed before the capture ends, so that the quads queued by layer are part of it.
    Draw2DFlushLayers(device);
    return EndCapture();
  }
  Quads Draw(CMessageWindow& w) { return talv::testing::AllQuads(DrawsOf(w)); }
  static Quads Portraits(const Quads& q) {
    Quads out;
    // Portraits are told apart by size alone: 510 - 78 = 432 by 1080 - 600 = 480, the same on both
    // sides.
    std::copy_if(q.begin(), q.end(), std::back_inserter(out),
                 [](const S_CAPTURED_QUAD& c) { return c.Width() == 432 && c.Height() == 480; });
    return out;
  }
  // The printer's glyphs of the page (below the frame's top edge, right of
  // the text origin).
  static Quads PageGlyphs(const Quads& q) {
    Quads out;
    std::copy_if(q.begin(), q.end(), std::back_inserter(out), [](const S_CAPTURED_QUAD& c) {
      // The text starts at x 510 and wraps 900 further on, at 1410, so 1420 leaves a little room.
      // The height limit leaves out the 48-pixel arrow.
      return c.Top() > 810 && c.Left() >= 510 && c.Right() < 1420 && c.Height() < 40;
    });
    return out;
  }
  // The opacity is the top byte of the packed colour.
  static u32 Alpha(const S_CAPTURED_QUAD& q) { return q.Colour() >> 24; }

  u32 portraitSheet = 0;
  CMessageWindow window{g_UiResourceGroups[kSpeechGroup]};
};

TEST_F(MessageWindowTest, ALongPageShrinksToThreeLines) {
  CTextPrinter& p = g_TextPrinter;
  std::string page;
  u32 lines = 0;
  // Adds words until the page needs a fourth line at the full size of 30. The cap of 400 words
  // ends the loop if that never happens, and the assertion after it then fails.
  for (int words = 0; words < 400 && lines < 4; ++words) {
    page += "WWWW ";
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    p.lineSpacing = 6;
    p.wrapWidth = 900;
    p.Measure(page.c_str(), nullptr, nullptr, &lines, 1);
  }
  ASSERT_EQ(lines, 4u);
  // With the typewriter off the whole page is drawn at once, so its three lines can be counted.
  window.typewriter = 0;
  OpenWith(window, page.c_str());
  const i32 fit = window.FitPageSize();
  ASSERT_LT(fit, 30);
  // Checks that the fit is the largest one: the size found gives three lines and the next larger
  // still four. The printer's line height, spacing and wrap width are those set in the loop above,
  // which FitPageSize puts back.
  for (const auto& [size, most] : {std::pair{fit, 3u}, {fit + 1, 4u}}) {
    p.size = static_cast<f32>(size);
    p.Measure(page.c_str(), nullptr, nullptr, &lines, 1);
    EXPECT_EQ(lines, most) << size;
  }
  p.ResetStyle();

  const Quads glyphs = PageGlyphs(Draw(window));
  ASSERT_FALSE(glyphs.empty());
  std::vector<f32> tops;
  for (const S_CAPTURED_QUAD& g : glyphs) {
    // The quads keep the line height of 30 although the font size is smaller.
    EXPECT_FLOAT_EQ(g.Height(), 30);
    if (std::find(tops.begin(), tops.end(), g.Top()) == tops.end()) tops.push_back(g.Top());
  }
  ASSERT_EQ(tops.size(), 3u);
  std::sort(tops.begin(), tops.end());
  EXPECT_FLOAT_EQ(tops[0], 798 + 24);
  // The pitch is 30 + 6 = 36, whatever size was chosen.
  EXPECT_FLOAT_EQ(tops[1] - tops[0], 36);
  EXPECT_FLOAT_EQ(tops[2] - tops[1], 36);
}

TEST_F(MessageWindowTest, SpeakerChangesCrossFadeThePortraits) {
  OpenWith(window, "Hello");
  window.SetSpeaker(5);
  // Runs the first fade out, from no speaker to speaker 5, so that the next change starts from a
  // settled portrait.
  for (int i = 0; i < 5; ++i) window.StepBox(1.0f);
  EXPECT_EQ(window.crossFadeTimer, 0.0f);
  Quads q = Portraits(Draw(window));
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(Alpha(q[0]), 255u);
  EXPECT_EQ(q[0].Left(), 78);
  EXPECT_EQ(q[0].Top(), 600);

  window.SetSpeaker(7);
  EXPECT_FLOAT_EQ(window.crossFadeTimer, 0.0833f);
  window.StepBox(2.0f);  // 2/60 s of 0.0833 s
  q = Portraits(Draw(window));
  ASSERT_EQ(q.size(), 2u);
  const f32 t = (0.0833f - 2.0f / 60) / 0.0833f;
  // Here t is about 0.6, giving roughly 153 and 102. The tolerance allows for the fraction cut off
  // when the opacity becomes a byte. The outgoing portrait is drawn first, so it is q[0].
  EXPECT_NEAR(Alpha(q[0]), 255 * t, 1.01);
  EXPECT_NEAR(Alpha(q[1]), 255 * (1 - t), 1.01);
  window.StepBox(3.0f);  // five frames in all: done
  EXPECT_EQ(window.crossFadeTimer, 0.0f);
  EXPECT_EQ(Portraits(Draw(window)).size(), 1u);

  window.SetSpeaker(7);
  EXPECT_EQ(window.crossFadeTimer, 0.0f);  // the same speaker: nothing starts

  window.SetVariant(2);
  // No frame passes after SetVariant, so the fade is still at its start: the outgoing portrait of
  // speaker 7 has nearly full opacity, and speaker -1 adds no quad.
  window.SetSpeaker(-1);
  EXPECT_EQ(window.variant, 0);
  EXPECT_EQ(window.previousVariant, 2);
  EXPECT_GT(window.crossFadeTimer, 0.0f);
  q = Portraits(Draw(window));
  ASSERT_EQ(q.size(), 1u);  // the outgoing portrait alone
  EXPECT_GT(Alpha(q[0]), 200u);
  for (int i = 0; i < 5; ++i) window.StepBox(1.0f);
  EXPECT_TRUE(Portraits(Draw(window)).empty());
}

TEST_F(MessageWindowTest, PortraitSheetsAndVariants) {
  OpenWith(window, "Hello");
  // Fields are set directly in this test, so the timer is zeroed to get one portrait and no blend.
  window.crossFadeTimer = 0;
  window.speaker = 5;
  // Identifies the sprite shown by the texture of the draw that holds the portrait quad; null
  // means that no portrait was drawn.
  auto portraitTexture = [&](i32 variant) -> const void* {
    window.variant = variant;
    for (const auto& d : DrawsOf(window))
      for (const S_CAPTURED_QUAD& q : d.quads)
        if (q.Width() == 432 && q.Height() == 480) return d.texture;
    return nullptr;
  };
  const void* first = portraitTexture(0);
  ASSERT_NE(first, nullptr);
  // Past the sheet's sprites lies the next sheet: sprite 0 is shown.
  EXPECT_EQ(portraitTexture(kSpeechPortraitSprites + 1), first);
  // Index 100 is past both sheets together, 4 + 16 = 20 sprites, and has to fall back to sprite 0
  // as well.
  EXPECT_EQ(portraitTexture(100), first);

  // The group is refilled without the portrait sheet, and the same window has to notice through
  // its reference.
  g_UiResourceGroups[kSpeechGroup].Unload();
  ASSERT_TRUE(g_UiResourceGroups[kSpeechGroup].LoadOne(kSpeechOtherSheet, 16));
  ASSERT_TRUE(g_UiResourceGroups[kSpeechGroup].Poll());
  EXPECT_EQ(portraitTexture(0), nullptr);  // no sheet: no portrait
}

TEST_F(MessageWindowTest, AWideNameShrinksAndStaysCentred) {
  const char* wide = "WWWWWWWWWWWW";
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = g_TextPrinter.lineHeight = 30;
  f32 full = 0;
  g_TextPrinter.MeasureWidth(wide, &full, nullptr, 1);
  // The name must be too wide at size 30, or the shrinking would not be exercised.
  ASSERT_GT(full, 240);
  const f32 fit = CMessageWindow::FitNameSize(wide);
  EXPECT_LT(fit, 30);
  g_TextPrinter.size = fit;
  f32 width = 0;
  g_TextPrinter.MeasureWidth(wide, &width, nullptr, 1);
  EXPECT_LE(width, 240);
  // One size larger no longer fits, so the fit is the largest whole size.
  g_TextPrinter.size = fit + 1;
  g_TextPrinter.MeasureWidth(wide, &width, nullptr, 1);
  EXPECT_GT(width, 240);
  g_TextPrinter.ResetStyle();

  window.typewriter = 0;
  // An empty page leaves the name as the only text, so the quads picked below are its letters.
  OpenWith(window, "");
  window.SetName(wide);
  window.crossFadeTimer = 0;
  Quads glyphs;
  for (const S_CAPTURED_QUAD& q : Draw(window))
    if (q.Top() >= 762 && q.Bottom() <= 804 && q.Height() == 30 && q.Left() > 430) glyphs.push_back(q);
  // One quad for each of the twelve letters.
  ASSERT_EQ(glyphs.size(), 12u);
  f32 left = 1e9f, right = -1e9f;
  for (const S_CAPTURED_QUAD& g : glyphs) {
    left = std::min(left, g.Left());
    right = std::max(right, g.Right());
  }
  // The centre of the left name area: window 384, area offset 126, half its width 120.
  EXPECT_NEAR((left + right) / 2, 384 + 126 + 120, 1.0);
  EXPECT_LE(right - left, 241);
}

TEST_F(MessageWindowTest, NamesAreCutTo63BytesAndCrossFade) {
  OpenWith(window, "Hello");
  window.SetName(std::string(100, 'a').c_str());
  // The buffer holds 64 bytes, one of them the terminator.
  EXPECT_EQ(std::strlen(window.name), 63u);
  for (int i = 0; i < 5; ++i) window.StepBox(1.0f);
  window.SetName("Bo");
  EXPECT_GT(window.crossFadeTimer, 0.0f);
  for (int i = 0; i < 5; ++i) window.StepBox(1.0f);
  // Setting the same name again starts no fade, but it does make previousName equal to name, as
  // the last check relies on.
  window.SetName("Bo");
  EXPECT_EQ(window.crossFadeTimer, 0.0f);
  window.SetName(nullptr);
  EXPECT_EQ(window.name[0], 0);
  EXPECT_STREQ(window.previousName, "Bo");
}

TEST_F(MessageWindowTest, IndicatorModes) {
  OpenWith(window, "Some text to type");
  // At 1 the rotation is a whole turn, so the arrow's corner lies exactly where the position test
  // looks for it.
  window.indicatorTimer = 1.0f;  // the arrow at rest
  ASSERT_TRUE(window.IsRevealing());
  const auto at = [](const Quads& q, f32 x, f32 y) {
    return std::count_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
      return std::abs(c.Left() - x) < 0.01f && std::abs(c.Top() - y) < 0.01f;
    });
  };
  const f32 arrowX = 384 + 1025, arrowY = 762 + 114, markX = 384 + 1031, markY = 762 + 120;
  Quads q = Draw(window);
  ASSERT_EQ(at(q, arrowX, arrowY), 1);
  EXPECT_EQ(at(q, markX, markY), 0);
  const auto arrow = std::find_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
    return std::abs(c.Left() - arrowX) < 0.01f && std::abs(c.Top() - arrowY) < 0.01f;
  });
  EXPECT_EQ(Alpha(*arrow), 127u);  // half alpha while typing

  // Ends the typing state, upon which mode 0 swaps the arrow for the page cursor.
  window.ResetReveal();
  g_BlinkPulse.phaseTime = 0.2f;  // the page cursor's swing through its middle
  q = Draw(window);
  g_BlinkPulse.phaseTime = 0.0f;
  EXPECT_EQ(at(q, markX, markY), 1);  // the page cursor (its glow sits where the arrow was)

  window.indicatorMode = 1;
  // Mode 1 draws the marker and the arrow whether or not text is being typed; a revealed count of
  // 1 puts the window back into typing.
  for (bool typing : {true, false}) {
    if (typing) window.revealedCount = 1;
    else window.ResetReveal();
    q = Draw(window);
    EXPECT_EQ(at(q, markX, markY), 1) << typing;
    EXPECT_EQ(at(q, arrowX, arrowY), 1) << typing;
  }
}

TEST_F(MessageWindowTest, TheSides) {
  OpenWith(window, "Hello");
  window.SetName("Ann");
  window.crossFadeTimer = 0;
  const Quads left = Draw(window);
  // On the left the plate is mirrored: its left cap drawn from the plate's
  // right end leftward.
  const auto mirrored = std::find_if(left.begin(), left.end(), [](const S_CAPTURED_QUAD& c) {
    // A mirrored quad has its left corner to the right of its right one: it starts at the plate's
    // right end, 384 + 30 + 396 = 810, and runs back 72 to 738.
    return c.Left() == 384 + 30 + 396 && c.Top() == 762 && c.Height() == 48;
  });
  ASSERT_NE(mirrored, left.end());
  EXPECT_FLOAT_EQ(mirrored->Right(), 384 + 30 + 396 - 72);

  window.side = 1;
  window.SetSpeaker(5);
  window.SetName("Ann");
  window.crossFadeTimer = 0;
  const Quads q = Draw(window);
  const Quads portraits = Portraits(q);
  ASSERT_EQ(portraits.size(), 1u);
  EXPECT_EQ(portraits[0].Left(), 1410);
  EXPECT_EQ(portraits[0].Top(), 600);
  // The plate's left cap at the window's right end, drawn left to right.
  const auto cap = std::find_if(q.begin(), q.end(), [](const S_CAPTURED_QUAD& c) {
    return c.Left() == 384 + 726 && c.Top() == 762 && c.Height() == 48;
  });
  ASSERT_NE(cap, q.end());
  // Texture columns rising along with x show that this cap is not mirrored.
  EXPECT_LT(cap->corner[0].u, cap->corner[3].u);
}

TEST_F(MessageWindowTest, DismissFollowsTheTextState) {
  window.Dismiss();  // idle: nothing
  EXPECT_EQ(window.textState, CMenuFadePanel::kIdle);

  window.AddText("Hello", 0);
  window.Open();
  // Four frames are fewer than the fade-in takes, so the dismissal meets a half-open window.
  window.StepBox(4.0f);
  ASSERT_EQ(window.textState, CMenuFadePanel::kFadingIn);
  const f32 level = window.fadeTimer;
  // Set only so that the checks below can see them cleared.
  window.SetSpeaker(3);
  window.SetName("Ann");
  window.Dismiss();
  EXPECT_EQ(window.textState, CMenuFadePanel::kFadingOut);
  EXPECT_EQ(window.fadeTimer, level);  // from where it was
  // Speaker and name are gone as soon as the fade-out begins, not when it ends.
  EXPECT_EQ(window.speaker, -1);
  EXPECT_EQ(window.name[0], 0);
  EXPECT_EQ(window.crossFadeTimer, -1.0f);

  CMessageWindow atOnce{g_UiResourceGroups[kSpeechGroup]};
  atOnce.AddText("Hello", 0);
  atOnce.closeMode = CMenuFadePanel::kAtOnce;
  atOnce.Open();
  atOnce.Dismiss();
  // The at-once close mode also applies to a window that is still fading in: it closes without a
  // fade and with the timer at 0.
  EXPECT_EQ(atOnce.textState, CMenuFadePanel::kClosed);
  EXPECT_EQ(atOnce.fadeTimer, 0.0f);

  OpenWith(atOnce, "Again");
  atOnce.closeMode = CMenuFadePanel::kZoom;
  atOnce.Dismiss();
  EXPECT_EQ(atOnce.textState, CMenuFadePanel::kFadingOut);
  // Dismissed from the shown state, the fade-out starts at the full duration.
  EXPECT_EQ(atOnce.fadeTimer, atOnce.fadeDuration);
}

}  // namespace
