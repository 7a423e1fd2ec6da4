// The 2-D layer and the text printer drawn on Vulkan (lavapipe in CI, the
// validation layer on) through the device's own 2-D shaders, compared with
// a golden image. Machines without Vulkan skip with the reason.
#include <string>

#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/fixture_texts.h"
#include "tools/fixtures/program_font.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/golden.h"

namespace text_vulkan_test {

class TextVulkanTest : public talv::testing::UiTest {
 protected:
  // A small back buffer of the screen's shape: the virtual 1920 x 1080
  // screen scales by 1/15.
  TextVulkanTest() : UiTest(128, 72) {}

  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!talv::testing::StartVulkanPictures(device->GetD3DDevice(), &picture, &why))
      GTEST_SKIP() << "no Vulkan executor: " << why;
    files.Set(kFontFileId, talv::fixtures::WriteShapedFontFile());
    ASSERT_TRUE(g_TextPrinter.Init());
  }
  void TearDown() override {
    talv::testing::FinishVulkanPictures(device ? device->GetD3DDevice() : nullptr);
    UiTest::TearDown();
  }
  void ReleaseUiObjects() override { g_TextPrinter.Term(); }

  CRect2D* Rect(f32 left, f32 top, f32 right, f32 bottom, u32 colour, u32 layer) {
    CRect2D* r = Draw2DNew<CRect2D>();
    r->SetRect(left, top, right, bottom);
    r->colour = colour;
    Draw2DAddToLayer(r, layer);
    return r;
  }

  talv::fixtures::RgbaImage picture;
};

// Panels under and over each other by layer, a translucent one blended over
// them, and two lines of text: one white with a drop shadow, one in a
// top-over-bottom gradient with an outline.
TEST_F(TextVulkanTest, PanelsAndTextMatchTheGolden) {
  ASSERT_TRUE(device->BeginFrame(0x1, 0xFF402010, 1.0f, 0));  // dark blue
  ASSERT_TRUE(device->Begin2D());
  Draw2DResetState(device);
  g_TextPrinter.BeginFrame();
  g_TextPrinter.ResetStyle();

  Rect(4, 4, 60, 40, 0xFF2060C0, 3);    // orange, over the green one
  Rect(40, 20, 120, 66, 0xFF30A030, 2);  // green
  Rect(24, 30, 100, 50, 0x80FFFFFF, 4);  // half-transparent white over both

  g_TextPrinter.size = g_TextPrinter.lineHeight = 270;  // 18 pixels
  g_TextPrinter.SetEdge(1);
  ASSERT_EQ(g_TextPrinter.Print("TALV", 120, 60, 5), 1);
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = g_TextPrinter.lineHeight = 240;
  g_TextPrinter.SetGradient(1);
  g_TextPrinter.SetEdge(2);
  ASSERT_EQ(g_TextPrinter.Print("abc 42", 300, 600, 6), 1);

  Draw2DFlushLayers(device);
  device->End2D();
  device->EndFrame(0);
  device->Present();
  ASSERT_EQ(picture.width, 128u) << "nothing presented";
  EXPECT_TRUE(talv::testing::MatchesGolden("ui_panels_and_text", picture));
}

// The fixture folder's font (glyphs drawn from DejaVu Sans) at the game's
// smallest resolution: a fixture message a person can read.
class FixtureFontVulkanTest : public talv::testing::UiTest {
 protected:
  FixtureFontVulkanTest() : UiTest(640, 360) {}

  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!talv::testing::StartVulkanPictures(device->GetD3DDevice(), &picture, &why))
      GTEST_SKIP() << "no Vulkan executor: " << why;
    const std::vector<u8>* font = talv::fixtures::ProgramFontFile(&why);
    ASSERT_NE(font, nullptr) << why;
    files.Set(kFontFileId, *font);
    ASSERT_TRUE(g_TextPrinter.Init());
  }
  void TearDown() override {
    talv::testing::FinishVulkanPictures(device ? device->GetD3DDevice() : nullptr);
    UiTest::TearDown();
  }
  void ReleaseUiObjects() override { g_TextPrinter.Term(); }

  talv::fixtures::RgbaImage picture;
};

// The title's question large, white with an outline, and two lines at the
// default size: plain white, and yellow with a shadow (the letters, the
// digits and the punctuation each from their own cell and width).
TEST_F(FixtureFontVulkanTest, AFixtureMessageMatchesAReadableGolden) {
  ASSERT_TRUE(device->BeginFrame(0x1, 0xFF503018, 1.0f, 0));  // dark blue
  ASSERT_TRUE(device->Begin2D());
  Draw2DResetState(device);
  g_TextPrinter.BeginFrame();
  g_TextPrinter.ResetStyle();

  const char* question = talv::fixtures::WrittenFixtureText(0, 5, 17);
  ASSERT_NE(question, nullptr);
  g_TextPrinter.size = g_TextPrinter.lineHeight = 96;
  g_TextPrinter.SetEdge(3);
  ASSERT_EQ(g_TextPrinter.Print(question, 120, 150, 5), 1);
  g_TextPrinter.ResetStyle();
  ASSERT_EQ(g_TextPrinter.Print("Fixture Officer: Hold the bridge until dawn!", 120, 420, 5), 1);
  g_TextPrinter.SetColor(4);
  g_TextPrinter.SetEdge(1);
  ASSERT_EQ(g_TextPrinter.Print("Kael 1234567890 (ABC, xyz; 50%) Wave #3", 120, 540, 5), 1);

  Draw2DFlushLayers(device);
  device->End2D();
  device->EndFrame(0);
  device->Present();
  ASSERT_EQ(picture.width, 640u) << "nothing presented";
  EXPECT_TRUE(talv::testing::MatchesGolden("ui_fixture_message", picture));
}

}  // namespace text_vulkan_test
