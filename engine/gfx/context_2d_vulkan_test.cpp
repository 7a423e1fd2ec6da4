// The 2-D layer's draws through the device's built-in 2-D shaders, run on
// Vulkan (lavapipe in CI) with the validation layer on: any validation
// message fails. Machines without Vulkan skip with the reason.
#include <cstring>
#include <string>

#include "engine/gfx/context_test_support.h"
#include "engine/gfx/texture.h"

namespace context_2d_vulkan_test {

namespace gpu = plat::gpu;

constexpr u32 kBlack = 0xFF000000, kGreen = 0xFF00FF00, kRed = 0xFF0000FF;  // colour words, red in the low byte
constexpr f32 kWholeTexture[4] = {0, 0, 1, 1};

// A back-buffer pixel (B8G8R8A8) as a colour word.
struct Rgba {
  u8 r, g, b, a;
  u32 Word() const { return u32{r} | u32{g} << 8 | u32{b} << 16 | u32{a} << 24; }
};

class Context2DVulkanTest : public talv::testing::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!plat::test::UseVulkanExecutor(D3D(), /*validation=*/true, &why)) GTEST_SKIP() << "no Vulkan executor: " << why;
  }
  void TearDown() override {
    for (const std::string& m : plat::test::TakeVulkanValidationMessages(D3D())) ADD_FAILURE() << "validation: " << m;
    ContextTest::TearDown();
  }

  // Clears the back buffer to black and enters 2-D mode.
  void Begin() {
    ASSERT_TRUE(ctx->BeginFrame(0x1, kBlack, 1.0f, 0));
    ASSERT_TRUE(ctx->Begin2D());
  }
  void End() {
    ctx->End2D();
    ctx->EndFrame(0);
    EXPECT_EQ(Draws().size(), 1u) << "the batch draws once";
  }
  u32 At(u32 x, u32 y) const {
    const std::vector<u8> bytes = Bytes(backTexture.get(), 0);
    const u8* p = bytes.data() + (u64{y} * kWidth + x) * 4;
    return Rgba{p[2], p[1], p[0], p[3]}.Word();
  }
  // Every pixel: `inside` where the predicate holds, the clear elsewhere.
  template <class Inside>
  void ExpectPicture(Inside inside, const char* what) {
    const std::vector<u8> bytes = Bytes(backTexture.get(), 0);
    u32 wrong = 0;
    for (u32 y = 0; y < kHeight; ++y)
      for (u32 x = 0; x < kWidth; ++x) {
        const u8* p = bytes.data() + (u64{y} * kWidth + x) * 4;
        const u32 got = Rgba{p[2], p[1], p[0], p[3]}.Word();
        const u32 want = inside(x, y);
        if (got != want && wrong++ < 8)
          ADD_FAILURE() << what << " at (" << x << ", " << y << "): 0x" << std::hex << got << " not 0x" << want;
      }
    EXPECT_EQ(wrong, 0u) << what;
  }
};

TEST_F(Context2DVulkanTest, AFilledRectangleCoversExactlyItsPixels) {
  Begin();
  ASSERT_TRUE(ctx->Set2DPixelShader(0, nullptr));
  const f32 rect[4] = {8, 4, 24, 20};
  ctx->DrawRect2D(rect, kWholeTexture, kGreen, 0.5f);
  End();
  ExpectPicture([](u32 x, u32 y) { return x >= 8 && x < 24 && y >= 4 && y < 20 ? kGreen : kBlack; }, "rectangle");
}

TEST_F(Context2DVulkanTest, ALineLightsItsRowAndNothingAboveOrBelow) {
  Begin();
  ctx->DrawLine2D(4, 28, 60, 28, kRed, 0.0f);
  End();
  for (u32 x = 6; x < 58; ++x) {
    EXPECT_EQ(At(x, 28), kRed) << x;
    EXPECT_EQ(At(x, 27), kBlack) << x;
    EXPECT_EQ(At(x, 29), kBlack) << x;
  }
  EXPECT_EQ(At(1, 28), kBlack);
  EXPECT_EQ(At(63, 28), kBlack);
  EXPECT_EQ(At(30, 10), kBlack);
}

// A 2 x 2 texture drawn point-sampled over 32 x 16 pixels: each texel fills
// its quarter, tinted by the vertex colour; the alpha test drops the texel
// whose alpha is below the reference.
TEST_F(Context2DVulkanTest, ASpriteShowsItsTexelsTintedAndHonoursTheAlphaTest) {
  const u32 texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x40FFFFFF};  // red, green / blue, faint white
  gpu::Texture2DDesc desc = talv::fixtures::TextureDesc(2, 2, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE);
  const gpu::SubresourceData init{texels, 8, 0};
  gpu::Ref<gpu::Texture2D> texture;
  ASSERT_EQ(D3D()->CreateTexture2D(&desc, &init, texture.Put()), plat::S_OK);
  gpu::Ref<gpu::ShaderResourceView> view;
  ASSERT_EQ(D3D()->CreateShaderResourceView(texture.get(), nullptr, view.Put()), plat::S_OK);
  orgl::S_SAMPLER_FIELDS point;
  point.magFilter = point.minFilter = 0;

  Begin();
  ASSERT_TRUE(ctx->Set2DPixelShader(1, nullptr));
  ctx->SetTextureSampler(orgl::kStagePixel, 0, orgl::MakeSamplerKey(point), view.get());
  const f32 rect[4] = {16, 8, 48, 24};
  ctx->DrawRect2D(rect, kWholeTexture, 0xFFFFFF80, 0.0f);  // red halved
  End();
  const u32 quarters[4] = {0xFF000080, 0xFF00FF00, 0xFFFF0000, 0x40FFFF80};
  ExpectPicture(
      [&](u32 x, u32 y) {
        if (x < 16 || x >= 48 || y < 8 || y >= 24) return kBlack;
        return quarters[(y >= 16) * 2 + (x >= 32)];
      },
      "sprite");

  // The alpha test ("greater-equal 128") drops the faint texel's quarter.
  Begin();
  ASSERT_TRUE(ctx->Set2DPixelShader(1, nullptr));
  ctx->SetTextureSampler(orgl::kStagePixel, 0, orgl::MakeSamplerKey(point), view.get());
  ASSERT_TRUE(ctx->SetAlphaFunc(orgl::kCompareGreaterEqual, 128));
  ctx->SetAlphaTest(true);
  ctx->DrawRect2D(rect, kWholeTexture, 0xFFFFFFFF, 0.0f);
  End();
  ExpectPicture(
      [&](u32 x, u32 y) {
        if (x < 16 || x >= 48 || y < 8 || y >= 24) return kBlack;
        const u32 quarter = (y >= 16) * 2 + (x >= 32);
        return quarter == 3 ? kBlack : texels[quarter];
      },
      "sprite with the alpha test");
  ctx->SetAlphaTest(false);
}

}  // namespace context_2d_vulkan_test
