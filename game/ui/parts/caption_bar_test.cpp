// The caption bar's guide, width and slide-in, and the hint label's size.
#include "game/ui/parts/caption_bar.h"

#include <string>

#include "game/data/fake_file_source.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

constexpr u32 kCaptionLayer = 8;
// Entries of the message list: kGuide's text starts with an icon character, kPlain's has none.
constexpr u32 kGuide = 10, kPlain = 11;

// Feeds the menu text bank a built file in which just two messages have text, then creates both
// global parts. The file has to be set before Load, and the bank committed before a test calls
// SetMessage.
class CaptionBarTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                if (list != CCaptionBar::kMessageList) return std::string();
                // The literal is split because B, a and c are hex digits and would otherwise be
                // read as part of the last escape.
                if (entry == kGuide) return std::string("\xEE\x80\x82" "Back");  // U+E002
                if (entry == kPlain) return std::string("Back");
                return std::string();
              }));
    ASSERT_TRUE(g_MenuTextBank.Load());
    ASSERT_TRUE(g_MenuTextBank.Commit(&mainHeap));
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    ASSERT_TRUE(CHintLabel::Create(nullptr));
  }
  void ReleaseParts() override {
    CCaptionBar::Destroy(nullptr);
    CHintLabel::Destroy(nullptr);
  }
  // Repeats the bar's own measuring at size 30, so the expected widths follow the font instead of
  // being fixed numbers.
  static f32 LabelWidth(const char* text) {
    g_TextPrinter.ResetStyle();
    g_TextPrinter.size = g_TextPrinter.lineHeight = 30;
    u32 w = 0;
    g_TextPrinter.MeasureSize(text, &w, nullptr, 1);
    g_TextPrinter.ResetStyle();
    return static_cast<f32>(w);
  }
  void OpenFully() {
    for (int i = 0; i < 10; ++i) g_pCaptionBar->Step(1.0f);
    // Checks that ten steps were enough; a failure here ends the helper but not the calling test.
    ASSERT_TRUE(g_pCaptionBar->IsOpen());
  }
};

TEST_F(CaptionBarTest, StartsOpenWithNoMessage) {
  EXPECT_TRUE(g_pCaptionBar->IsOpen());
  EXPECT_EQ(g_pCaptionBar->messageId, CCaptionBar::kNoMessage);
  NewFrame();
  g_pCaptionBar->Render(kCaptionLayer);
  EXPECT_EQ(Draw2DCountLayer(kCaptionLayer), 0u);
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u);
}

TEST_F(CaptionBarTest, OnePairSetsTheWidthAndPlacesIconAndLabel) {
  g_pCaptionBar->SetMessage(kGuide);
  ASSERT_EQ(g_pCaptionBar->guide.count, 1u);
  const f32 label = LabelWidth("Back");
  ASSERT_GT(label, 0.0f);
  // A single pair has no 18 wide gap. Exact comparison works because the measured label is a whole
  // number.
  EXPECT_EQ(g_pCaptionBar->width, 84 + 60 + 36 + label);
  OpenFully();
  NewFrame();
  g_pCaptionBar->Render(kCaptionLayer);
  // The bar's three parts, the icon and the label's glyphs.
  EXPECT_EQ(Draw2DCountLayer(kCaptionLayer), 3u + 1u + g_TextPrinter.GetPrimitiveCount());
  // The label 36 right of the icon at 1920 - width.
  ASSERT_GE(g_TextPrinter.GetPrimitiveCount(), 1u);
  const f32 x = 1920 - g_pCaptionBar->width;
  // The icon is not among the printer's counted primitives, so glyph 0 is the label's first
  // letter.
  EXPECT_EQ(Glyph(0)->rect[0], x + 36);

  // The bar spans from 1836 - width to 1836; the icon starts at x.
  const auto quads = Capture([] { g_pCaptionBar->Render(kCaptionLayer); });
  // Quads 0 to 2 are the bar's slices from left to right and quad 3 is the icon.
  ASSERT_GE(quads.size(), 4u);
  EXPECT_NEAR(quads[0].Left(), 1836 - g_pCaptionBar->width, 1e-3);
  EXPECT_NEAR(quads[2].Right(), 1836, 1e-3);
  EXPECT_NEAR(quads[3].Left(), x, 1.0);
}

TEST_F(CaptionBarTest, ATextWithoutAnIconDrawsOnlyTheBar) {
  g_pCaptionBar->SetMessage(kPlain);
  EXPECT_EQ(g_pCaptionBar->guide.count, 0u);
  // Without pairs only the two margins remain: 84 + 60.
  EXPECT_EQ(g_pCaptionBar->width, 144.0f);
  OpenFully();
  NewFrame();
  g_pCaptionBar->Render(kCaptionLayer);
  EXPECT_EQ(Draw2DCountLayer(kCaptionLayer), 3u);
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u);
}

TEST_F(CaptionBarTest, MessageNoneKeepsTheGuideAndEverySetSlidesInAgain) {
  g_pCaptionBar->SetMessage(kGuide);
  OpenFully();
  const f32 width = g_pCaptionBar->width;
  g_pCaptionBar->SetMessage(CCaptionBar::kNoMessage);
  // Message 303 skips the split and the measuring, so both values are still those of kGuide.
  EXPECT_EQ(g_pCaptionBar->guide.count, 1u);
  EXPECT_EQ(g_pCaptionBar->width, width);
  EXPECT_TRUE(g_pCaptionBar->IsOpening());
  OpenFully();
  NewFrame();
  g_pCaptionBar->Render(kCaptionLayer);
  EXPECT_EQ(Draw2DCountLayer(kCaptionLayer), 0u);

  // The same id twice: back to the right edge.
  g_pCaptionBar->SetMessage(kGuide);
  g_pCaptionBar->Step(1.0f);
  g_pCaptionBar->Step(1.0f);
  // Two steps in, the offset has already shrunk; the larger offset after the second SetMessage
  // shows that the bar jumped back.
  const f32 slide = g_pCaptionBar->GetSlideX(CMenuObject::kSlideRight);
  g_pCaptionBar->SetMessage(kGuide);
  EXPECT_EQ(g_pCaptionBar->timer, 0.0f);
  EXPECT_TRUE(g_pCaptionBar->IsOpening());
  EXPECT_GT(g_pCaptionBar->GetSlideX(CMenuObject::kSlideRight), slide);
}

TEST_F(CaptionBarTest, TheHintLabelNarrowsLongTexts) {
  // Texts of Ws and is, measured at size 30, against the size they get.
  auto measured = [](const std::string& t) { return static_cast<u32>(LabelWidth(t.c_str())); };
  std::string wide, fits;
  // Glyph widths depend on the font, so the texts are searched for: the Ws take large steps and up
  // to seven is fill in the small ones.
  for (u32 w = 0; w < 60 && (wide.empty() || fits.empty()); ++w) {
    for (u32 i = 0; i < 8; ++i) {
      const std::string t = std::string(w, 'W') + std::string(i, 'i');
      const u32 width = measured(t);
      // Any width from 600 to 629 counts as 20 glyphs of 30, which gives size 27.
      if (width >= 600 && width < 630 && wide.empty()) wide = t;
      // Any width from 540 to 569 counts as 18 glyphs, and 540 / 18 is still the full 30.
      if (width >= 540 && width < 570 && fits.empty()) fits = t;
    }
  }
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(fits.empty());
  const f32 at[2] = {100, 200};
  // The label stores only the pointer, so the strings are declared outside the search loop and
  // live until the test ends.
  g_pHintLabel->SetText(wide.c_str(), at);
  EXPECT_EQ(g_pHintLabel->size, 27);  // 540 / 20
  EXPECT_EQ(g_pHintLabel->position[0], 100.0f);
  g_pHintLabel->SetText(fits.c_str(), nullptr);
  EXPECT_EQ(g_pHintLabel->size, 30);
  EXPECT_EQ(g_pHintLabel->position[1], 200.0f);
  g_pHintLabel->SetText("", nullptr);
  // An empty text measures 0 wide and takes the path that skips the division.
  EXPECT_EQ(g_pHintLabel->size, 30);

  // Drawn at its place in the active or the dim colours; nothing for null.
  g_pHintLabel->SetText("Hint", nullptr);
  NewFrame();
  g_pHintLabel->Render(5);
  ASSERT_GT(g_TextPrinter.GetPrimitiveCount(), 0u);
  // A glyph's top may differ from the line's position, hence the tolerance of one full size.
  EXPECT_NEAR(Glyph(0)->rect[1], 200.0f, 30.0f);
  g_pHintLabel->SetText(nullptr, nullptr);
  NewFrame();
  g_pHintLabel->Render(5);
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u);
}

}  // namespace
