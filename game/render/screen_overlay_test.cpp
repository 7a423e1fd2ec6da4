// The screen overlay draws on the CPU device: the recorded state and
// rectangles of the target overlay with and without its halo, and the depth
// copy's state, shader and target handling.
#include "game/render/screen_overlay.h"

#include <string>
#include <vector>

#include "engine/gfx/texture.h"
#include "game/render/renderer.h"
#include "game/ui/ui_test_support.h"

namespace {

using OverlayLog = std::vector<std::string>;

// rfind with position 0 can match only at the start of the line, so this is a starts-with test
// whose result adds 0 or 1.
u32 CountOverlayLines(const OverlayLog& lines, const std::string& prefix) {
  u32 n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

// Each prefix matches a later line than the one before.
::testing::AssertionResult OverlayLinesInOrder(const OverlayLog& lines, const std::vector<std::string>& prefixes) {
  // The position never moves back, and lines that match nothing are skipped, so extra calls
  // between the expected ones do not fail the check.
  size_t at = 0;
  for (const std::string& p : prefixes) {
    while (at < lines.size() && lines[at].rfind(p, 0) != 0) ++at;
    if (at == lines.size()) return ::testing::AssertionFailure() << "no \"" << p << "\" in order";
    // Stepping past the match makes two equal prefixes need two separate lines.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// Holds the one texture a test draws. Each test makes it through MakeTexture at the size it needs,
// and the release hook drops it again.
class ScreenOverlayTest : public talv::testing::UiTest {
 protected:
  void ReleaseUiObjects() override { talv::testing::Drop(texture); }
  void MakeTexture(u32 w, u32 h) {
    texture = device->CreateTexture(w, h, 1, 0, 0, 0);
    // A fatal assertion returns only from this helper, so the calling test would carry on with a
    // null texture.
    ASSERT_NE(texture, nullptr);
  }

  orgl::CDX11Texture* texture = nullptr;
};

TEST_F(ScreenOverlayTest, WithoutHaloOneRectangleOfTheTextureSizeAndTheGivenColour) {
  MakeTexture(640, 360);
  BeginFrame2D();
  // Blending and depth writes start out opposite to what the overlay wants, so that switching them
  // off shows up in the log.
  device->SetBlendEnable(0, true);
  device->SetDepthWrite(true);
  const u32* from = Mark();
  DrawTargetOverlay(device, false, 0, 0.25f, texture, 10, 20, 30, 40);
  const OverlayLog log = LogSince(from);
  EXPECT_EQ(CountOverlayLines(log, "DrawRect2D"), 1u);
  // 0x281E140A is the colour 10, 20, 30, 40 with red lowest: 0x0A, 0x14, 0x1E, 0x28. The last
  // prefix needs a second sampler line after the draw, which is the unbinding.
  EXPECT_TRUE(OverlayLinesInOrder(
      log, {"SetBlendEnable 0 0", "SetAlphaTest 0", "SetDepthWrite 0", "SetDepthTest 0", "Set2DPixelShader 1 null",
            "SetTextureSampler 4 0", "DrawRect2D 0 0 640 360 0 0 1 1 " + std::to_string(0x281E140Au) + " 0.25",
            "SetTextureSampler 4 0 "}));
  // The frame helper had already opened the 2-D pass, so the unbinding must be the last line, with
  // no End2D behind it.
  EXPECT_EQ(log.back().rfind("SetTextureSampler 4 0 ", 0), 0u) << "2-D pass left open";
  EXPECT_TRUE(device->In2DMode());
  // Nothing changed is recorded again.
  from = Mark();
  // The first call left its state in place, so an identical second call finds all five settings
  // already as wanted. The counts are unsigned, so a sum of 0 means that each one is 0.
  DrawTargetOverlay(device, false, 0, 0.25f, texture, 10, 20, 30, 40);
  const OverlayLog again = LogSince(from);
  EXPECT_EQ(CountOverlayLines(again, "SetBlendEnable") + CountOverlayLines(again, "SetAlphaTest") +
                CountOverlayLines(again, "SetDepthWrite") + CountOverlayLines(again, "SetDepthTest") +
                CountOverlayLines(again, "Set2DPixelShader"),
            0u);
  EndFrame();
}

TEST_F(ScreenOverlayTest, HaloAddsFiveBlendedCopiesInsetAndFaint) {
  MakeTexture(1920, 1080);
  BeginCapture();
  const u32* from = Mark();
  DrawTargetOverlay(device, true, 0, 0.0f, texture, 200, 100, 50, 255);
  const OverlayLog log = LogSince(from);
  // The plain rectangle plus the five halo copies.
  EXPECT_EQ(CountOverlayLines(log, "DrawRect2D"), 6u);
  // The blend function is set once ahead of the loop and holds for all the copies.
  EXPECT_EQ(CountOverlayLines(log, "SetBlendFunction"), 1u);
  EXPECT_TRUE(OverlayLinesInOrder(log, {"DrawRect2D", "SetBlendEnable 0 1", "SetBlendFunction", "DrawRect2D"}));
  EXPECT_EQ(device->GetBlendWord(0), kOverlayHaloBlendWord);
  const std::vector<talv::testing::S_CAPTURED_QUAD> quads = talv::testing::AllQuads(EndCapture());
  ASSERT_EQ(quads.size(), 6u);
  EXPECT_EQ(quads[0].Colour(), 0xFF3264C8u);
  EXPECT_EQ(quads[0].corner[0].u, 0.0f);
  // Entry 0 is the plain rectangle with the caller's alpha and no inset. The others repeat the
  // header's tables as literals, so a changed table fails here.
  const u8 alphas[6] = {255, 5, 16, 16, 21, 32};
  const f32 insets[6] = {0, 25, 20, 15, 10, 5};
  for (u32 i = 0; i < 6; ++i) {
    const talv::testing::S_CAPTURED_QUAD& q = quads[i];
    EXPECT_EQ(q.Left(), 0.0f) << i;
    // The edges stay at the full 1920 x 1080 for every copy; only the texture coordinates checked
    // below move inwards.
    EXPECT_EQ(q.Right(), 1920.0f) << i;
    EXPECT_EQ(q.Bottom(), 1080.0f) << i;
    EXPECT_EQ(q.Colour() >> 24, alphas[i]) << i;
    EXPECT_EQ(q.Colour() & 0xFFFFFF, 0x3264C8u) << i;
    EXPECT_FLOAT_EQ(q.corner[0].u, insets[i] / 1920.0f) << i;
    EXPECT_FLOAT_EQ(q.corner[0].v, insets[i] / 1080.0f) << i;
    // Corner 3 lies opposite corner 0, so together they show the inset on all four sides.
    EXPECT_FLOAT_EQ(q.corner[3].u, 1.0f - insets[i] / 1920.0f) << i;
    EXPECT_FLOAT_EQ(q.corner[3].v, 1.0f - insets[i] / 1080.0f) << i;
  }
  // Exact comparison for the widest copy, where EXPECT_FLOAT_EQ in the loop tolerates a few units
  // in the last place.
  EXPECT_EQ(quads[1].corner[0].u, 25.0f / 1920.0f);
  EXPECT_EQ(quads[1].corner[0].v, 25.0f / 1080.0f);
}

TEST_F(ScreenOverlayTest, NoTextureAndNoMainTargetRecordsNothing) {
  // With a renderer present, a null source would fall back to its main target and the overlay
  // could draw.
  ASSERT_EQ(g_pRenderer, nullptr);
  BeginFrame();
  const u32* from = Mark();
  DrawTargetOverlay(device, true, 1, 0.0f, nullptr, 255, 255, 255, 255);
  // An unmoved mark means that not a single word was recorded.
  EXPECT_EQ(Mark(), from);
  EXPECT_FALSE(device->In2DMode());
  MakeTexture(16, 16);
  DrawTargetOverlay(nullptr, true, 1, 0.0f, texture, 255, 255, 255, 255);
  EXPECT_EQ(Mark(), from);
  // Outside a 2-D pass the overlay opens and closes its own.
  DrawTargetOverlay(device, false, 1, 0.0f, texture, 255, 255, 255, 255);
  // `from` is still the first mark, so the log would also show anything the two rejected calls had
  // recorded.
  const OverlayLog log = LogSince(from);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Begin2D");
  EXPECT_EQ(log.back(), "End2D");
  EXPECT_FALSE(device->In2DMode());
  EndFrame();
}

TEST_F(ScreenOverlayTest, DepthCopyDrawsWithColourWritesOffThenRestoresMaskAndShader) {
  MakeTexture(64, 32);
  BeginFrame();
  device->SetDepthWrite(true);  // already as the copy wants: not recorded
  // A variant other than the copy's own makes the restore visible as a recorded change back to 4.
  device->Set2DPixelShader(4, nullptr);
  // Blending and alpha test are switched on so that the copy has to record turning them off.
  device->SetBlendEnable(0, true);
  device->SetAlphaTest(true);
  const u32 previousVariant = device->Get2DVariant();
  const u32* from = Mark();
  EXPECT_TRUE(CopyDepthFromTexture(device, texture));
  const OverlayLog log = LogSince(from);
  EXPECT_EQ(CountOverlayLines(log, "SetDepthWrite"), 0u);
  EXPECT_EQ(CountOverlayLines(log, "DrawRect2D"), 1u);
  // The log prints a custom shader as a pointer, so the expected text is built from the same
  // pointer. Index 2 is the value of kDepthCopyPixelShader.
  const std::string shader2 = talv::testing::CLogTarget::Str(static_cast<const void*>(frame.shaders[2]));
  // The rectangle is 1920 x 1080 although the texture is 64 x 32, because the copy follows the
  // viewport. Shader and colour mask come back before End2D, and the target set is popped last.
  EXPECT_TRUE(OverlayLinesInOrder(
      log, {"PushRenderTargets", "Begin2D", "SetDepthTest 1", "SetDepthFunc 7", "SetBlendEnable 0 0", "SetAlphaTest 0",
            "SetColorWriteMask 0 0 0 0 0", "Set2DPixelShader 5 " + shader2, "SetTextureSampler 4 0",
            "DrawRect2D 0 0 1920 1080 0 0 1 1 " + std::to_string(0xFFFFFFFFu) + " 0", "SetTextureSampler 4 0 ",
            "Set2DPixelShader 4 null", "SetColorWriteMask 0 1 1 1 1", "End2D", "PopRenderTargets 1073741824"}))
      << ::testing::PrintToString(log);
  EXPECT_EQ(log.back(), "PopRenderTargets 1073741824");
  EXPECT_EQ(device->GetColorWriteMask(0), 0xFu);
  EXPECT_EQ(device->Get2DVariant(), previousVariant);
  EXPECT_EQ(device->Get2DCustomShader(), nullptr);
  EndFrame();
}

TEST_F(ScreenOverlayTest, DepthCopyWithoutATargetReturnsFalseAndRecordsNothing) {
  MakeTexture(64, 32);
  const u32* from = Mark();
  EXPECT_FALSE(CopyDepthFromTexture(device, texture));  // no frame: no set to take the depth of
  // The null context is caught before any call is made on it.
  EXPECT_FALSE(CopyDepthFromTexture(nullptr, texture));
  EXPECT_EQ(Mark(), from);
  EXPECT_FALSE(device->In2DMode());
}

}  // namespace
