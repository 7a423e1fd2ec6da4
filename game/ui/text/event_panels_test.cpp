// The event scene's caption, banner and overlay: caption geometry from the
// measured texts, the banner's timing and image, and the overlay's pieces.
#include "game/ui/text/event_panels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/ui/parts/parts_test_support.h"
#include "tools/fixtures/game_data.h"

namespace {

using talv::testing::kPartsLayer;
using Quads = std::vector<talv::testing::S_CAPTURED_QUAD>;

constexpr u32 kPanelGroup = 2;

// Gives each test a committed text bank and a group holding the event sheet, the banner sheet and
// a third sheet, 9500, that stands for an image chosen by the caller.
class EventPanelsTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    // Lists 24-28: "" at 0, then "L<list>" and a W per entry.
    files.Set(g_MainTextBank.GetFileId(), talv::fixtures::BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                // The text grows with its entry number, so different entries give different
                // widths, and the list number in it keeps the lists apart.
                if (list < 24 || list > 28 || entry == 0) return std::string();
                return "L" + std::to_string(list) + std::string(entry, 'W');
              }));
    ASSERT_TRUE(g_MainTextBank.Load());
    ASSERT_TRUE(g_MainTextBank.Commit(&mainHeap));
    std::vector<S_UI_GROUP_FILE> list;
    for (u32 sheet : {kEventSheetId, kEventBannerSheetId, 9500u}) {
      files.Set(sheet, talv::fixtures::WriteSheetFile(1, true));
      S_UI_GROUP_FILE f;
      f.fileId = sheet;
      f.spriteCount = 16;
      f.compressed = 1;
      list.push_back(f);
    }
    ASSERT_TRUE(g_UiResourceGroups[kPanelGroup].Load(list.data(), static_cast<u32>(list.size()), nullptr));
    ASSERT_TRUE(g_UiResourceGroups[kPanelGroup].Poll());
  }
  void ReleaseParts() override { g_MainTextBank.Unload(); }

  // Repeats the edge and size that the caption's Draw sets before it measures, so the widths agree
  // with the drawn ones. The printer is shared, hence the reset on both sides.
  f32 Width(const char* text, f32 size) {
    g_TextPrinter.ResetStyle();
    g_TextPrinter.SetEdge(2);
    g_TextPrinter.size = g_TextPrinter.lineHeight = size;
    u32 w = 0, h = 0;
    g_TextPrinter.MeasureSize(text, &w, &h, 1);
    g_TextPrinter.ResetStyle();
    return static_cast<f32>(w);
  }
  Quads Draw(CMenuObject& o) {
    NewFrame();
    return Capture([&] { o.Render(kPartsLayer); });
  }
  // Returns the first quad with exactly this height. The pointer leads into q, so the caller has
  // to keep the quads in a variable while using it.
  static const talv::testing::S_CAPTURED_QUAD* Find(const Quads& q, f32 height) {
    const auto it = std::find_if(q.begin(), q.end(), [&](const auto& c) { return c.Height() == height; });
    return it == q.end() ? nullptr : &*it;
  }
};

TEST_F(EventPanelsTest, OneLineCaptionUnderlinesItsText) {
  CEventCaption caption;
  caption.kind = CEventCaption::kOneLine;
  caption.SetTexts(3, 0);
  caption.SetPosition(800, 500);
  caption.Show();
  const f32 w = Width(g_MainTextBank.GetText(28, 3), 48);
  ASSERT_GT(w, 0);
  const Quads q = Draw(caption);
  // The heights tell the two fills apart: the underline covers py + 24 to py + 28, its border py +
  // 23 to py + 29.
  const auto* underline = Find(q, 4);
  const auto* border = Find(q, 6);
  ASSERT_NE(underline, nullptr);
  ASSERT_NE(border, nullptr);
  EXPECT_FLOAT_EQ(underline->Left(), 800 - (w + 24) / 2);
  EXPECT_FLOAT_EQ(underline->Width(), w + 24);
  EXPECT_FLOAT_EQ(underline->Top(), 524);
  EXPECT_FLOAT_EQ(border->Left(), 800 - (w + 24) / 2 - 1);
  EXPECT_FLOAT_EQ(border->Width(), w + 26);
  EXPECT_FLOAT_EQ(border->Top(), 523);
}

TEST_F(EventPanelsTest, TwoLineCaptionKeepsItsMinimumWidths) {
  CEventCaption caption;
  caption.kind = CEventCaption::kPersonPair;
  caption.SetTexts(0, 0);  // two empty lines: the minimum plate and backings
  caption.SetPosition(960, 300);
  caption.Show();
  Quads q = Draw(caption);
  // Quads 0 to 2 are the plate, 3 to 5 the upper backing and 6 to 8 the lower one, in the order in
  // which they are drawn.
  ASSERT_EQ(q.size(), 9u);  // three three-slices
  EXPECT_FLOAT_EQ(q[0].Left(), 960 - 42);
  EXPECT_FLOAT_EQ(q[2].Right() - q[0].Left(), 114);
  EXPECT_FLOAT_EQ(q[5].Right() - q[3].Left(), 72);
  EXPECT_FLOAT_EQ(q[3].Height(), 54);
  EXPECT_FLOAT_EQ(q[8].Right() - q[6].Left(), 72);
  EXPECT_FLOAT_EQ(q[6].Height(), 60);

  caption.SetTexts(5, 9);
  const f32 w1 = Width(g_MainTextBank.GetText(24, 5), 36), w2 = Width(g_MainTextBank.GetText(25, 9), 48);
  q = Draw(caption);
  // Now the glyphs add quads of their own. The plate is still drawn first, so its slices remain at
  // 0 to 2.
  ASSERT_GT(q.size(), 9u);
  const f32 m = std::max(w1, w2);
  EXPECT_FLOAT_EQ(q[0].Left(), 960 - (m + 84) / 2);
  EXPECT_FLOAT_EQ(q[2].Right() - q[0].Left(), std::max(m + 84, 114.0f));
}

TEST_F(EventPanelsTest, CaptionTextsOutsideTheirListDrawNothing) {
  CEventCaption caption;
  caption.Show();
  struct Case {
    i32 kind;
    u32 first, second;
  };
  // Each case fails a different check: no kind, the first index past a list of 20, a missing lower
  // text, and a missing upper text beside a valid lower one.
  for (const Case c : {Case{CEventCaption::kNone, 1, 1}, Case{CEventCaption::kOneLine, 20, 0},
                       Case{CEventCaption::kPlacePair, 1, ~0u}, Case{CEventCaption::kPersonPair, ~0u, 1}}) {
    caption.kind = c.kind;
    caption.SetTexts(c.first, c.second);
    EXPECT_TRUE(Draw(caption).empty()) << c.kind << " " << c.first << " " << c.second;
  }
}

TEST_F(EventPanelsTest, CaptionShowsForItsTimeOrUntilAsked) {
  // Half the virtual size in both directions, so the positions below must come out doubled.
  frame.width = 960;
  frame.height = 540;
  CEventCaption caption;
  caption.SetPosition(100, 50);
  EXPECT_EQ(caption.position[0], 200);
  EXPECT_EQ(caption.position[1], 100);
  caption.kind = CEventCaption::kOneLine;
  caption.Open();
  // Nine steps see the opening animation through; the show time is counted only from there.
  for (int i = 0; i < 9; ++i) caption.Step(1.0f);
  EXPECT_TRUE(caption.IsOpen());
  int frames = 0;
  while (caption.IsOpen() && frames < 200) {
    caption.Step(1.0f);
    ++frames;
  }
  EXPECT_NEAR(frames, 90, 1);  // 1.5 s of summed frame steps
  for (int i = 0; i < 9; ++i) caption.Step(1.0f);
  EXPECT_TRUE(caption.IsHidden());

  caption.Open();
  // One step more than the opening needs, so shownTime is above 0 and the check that it returns to
  // 0 means something.
  for (int i = 0; i < 10; ++i) caption.Step(1.0f);
  caption.closeRequest = 1;
  caption.Step(1.0f);
  EXPECT_TRUE(caption.IsClosing());
  EXPECT_EQ(caption.closeRequest, 0u);
  EXPECT_EQ(caption.shownTime, 0.0f);
}

TEST_F(EventPanelsTest, BannerRunsItsTimeOrFadesOutEarly) {
  const CUiResourceGroup& group = g_UiResourceGroups[kPanelGroup];
  CEventBanner banner(group);
  banner.SetImage(0, 0);
  EXPECT_EQ(banner.image, group.GetSprite(kEventBannerSheetId, 0));
  banner.Open();
  banner.Step(1.0f);
  ASSERT_TRUE(banner.IsOpen());
  int frames = 0;
  while (banner.IsOpen() && frames < 400) {
    banner.Step(1.0f);
    ++frames;
  }
  // 2.75 s * 60 = 165 frames, with one frame of tolerance for the rounding of the repeated
  // subtraction.
  EXPECT_NEAR(frames, 165, 1);  // 2.75 s
  banner.Step(1.0f);
  EXPECT_TRUE(banner.IsHidden());

  banner.Open();
  // The first step opens the banner and the other 60 use up one second, which puts it between its
  // two ramps, at full alpha.
  for (int i = 0; i < 61; ++i) banner.Step(1.0f);  // one second in
  ASSERT_TRUE(banner.IsOpen());
  // Slightly under 5/60 s, so the fifth step takes it to or below zero and the count of five
  // doesn't hang on rounding.
  banner.earlyFade = 0.0833f;
  std::vector<u32> alphas;
  frames = 0;
  while (banner.IsOpen() && frames < 20) {
    const Quads q = Draw(banner);
    ASSERT_FALSE(q.empty());
    // The image is drawn last, so the final quad carries its alpha.
    alphas.push_back(q.back().Colour() >> 24);
    banner.Step(1.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 5);
  EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend()));
  EXPECT_GT(alphas.front(), 200u);
  // The early fade cut the show time short with well over a second left, so the zero comes from
  // Update clearing the timer.
  EXPECT_EQ(banner.timer, 0.0f);
}

TEST_F(EventPanelsTest, BannerImagesAndTheirAbsence) {
  const CUiResourceGroup& group = g_UiResourceGroups[kPanelGroup];
  CEventBanner banner(group);
  banner.SetImage(5, 9500);
  EXPECT_EQ(banner.image, group.GetSprite(9500, 0));
  banner.SetImage(5, 9999);  // not in the group: no picture, not the group's first
  EXPECT_EQ(banner.image, nullptr);
  banner.Open();
  // Without an image the first update hides the banner instead of opening it.
  banner.Step(1.0f);
  EXPECT_TRUE(banner.IsHidden());
  EXPECT_EQ(banner.timer, 0.0f);
}

TEST_F(EventPanelsTest, BannerBandGrowsAndTheImageSettles) {
  CEventBanner banner(g_UiResourceGroups[kPanelGroup]);
  banner.SetImage(1, 0);
  banner.Open();
  banner.Step(1.0f);
  // Setting the timer directly places the banner at e = 0.125, where band is 0.5: the height is
  // 180 and the lines are shifted by 30.
  banner.timer = 2.75f - 0.125f;  // half way into the band's rise, before the image
  Quads q = Draw(banner);
  ASSERT_EQ(q.size(), 8u);  // band, two three-slice lines, image
  EXPECT_FLOAT_EQ(q[0].Height(), 180);
  EXPECT_FLOAT_EQ(q[1].Top(), 364 + 30);
  EXPECT_FLOAT_EQ(q[4].Top(), 643 - 30);
  // The image's fade begins only at 0.25 s; until then it is drawn with alpha 0, so it still
  // counts among the eight quads.
  EXPECT_EQ(q[7].Colour() >> 24, 0u);
  // At e = 1.75 both ramps are over: the band has its full 240 and the image spans 600 units to
  // either side of x = 960.
  banner.timer = 1.0f;
  q = Draw(banner);
  ASSERT_EQ(q.size(), 8u);
  EXPECT_FLOAT_EQ(q[0].Height(), 240);
  EXPECT_FLOAT_EQ(q[7].Left(), 360);
  EXPECT_FLOAT_EQ(q[7].Width(), 1200);
  EXPECT_FLOAT_EQ(q[7].Height(), 144);
  EXPECT_EQ(q[7].Colour() >> 24, 255u);
}

TEST_F(EventPanelsTest, OverlayPiecesSlideApart) {
  CEventOverlay overlay(g_UiResourceGroups[kPanelGroup]);
  overlay.Open();
  // Captured before any step, when the slide is at its full 30 units: the corners lie 30 further
  // out to each side and the bottom band 30 lower.
  Quads q = Draw(overlay);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_FLOAT_EQ(q[0].Left(), -30);
  EXPECT_FLOAT_EQ(q[1].Left(), 1230);
  EXPECT_FLOAT_EQ(q[2].Top(), 750);
  // Once open the offsets are 0, and the right corner, from 1200 to 1920, ends exactly at the
  // screen's edge.
  for (int i = 0; i < 9; ++i) overlay.Step(1.0f);
  ASSERT_TRUE(overlay.IsOpen());
  q = Draw(overlay);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_FLOAT_EQ(q[0].Left(), 0);
  EXPECT_FLOAT_EQ(q[1].Left(), 1200);
  EXPECT_FLOAT_EQ(q[1].Width(), 720);
  EXPECT_FLOAT_EQ(q[2].Top(), 720);
  EXPECT_EQ(q[2].Colour() >> 24, 255u);
}

}  // namespace
