// A post-effect pass run on Vulkan (lavapipe in CI, the validation layer
// on): the engine's own pass (target set, full-screen quad, the pass's
// vertex shader with its texture rectangle, exposed parameters uploaded,
// the scene bound through its sampler record) with shaders that do real
// work, its target compared with a golden image. Machines without Vulkan
// skip with the reason.
#include <string>

#include "engine/core/stream.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "tools/fixtures/post_effect_file.h"
#include "tools/testing/golden.h"

namespace post_effect_vulkan_test {

namespace fx = talv::fixtures;
using talv::testing::Drop;

class PostEffectVulkanTest : public talv::testing::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!talv::testing::StartVulkanPictures(device->GetD3DDevice(), nullptr, &why))
      GTEST_SKIP() << "no Vulkan executor: " << why;
    system = orgl::CPostEffectSystem::GetInstance(nullptr, device);
    ASSERT_NE(system, nullptr);
    creator = orgl::CPostEffectTextureCreator::Create(nullptr, device, 4);
    ASSERT_NE(creator, nullptr);
    system->SetTextureCreator(creator);
    scene = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    ASSERT_NE(scene, nullptr);
    creator->SetTexture(scene, 0);
  }
  void TearDown() override {
    talv::testing::FinishVulkanPictures(device ? device->GetD3DDevice() : nullptr);
    StreamTest::TearDown();
  }
  void ReleaseStreamObjects() override {
    Drop(container);
    Drop(effect);
    Drop(scene);
    Drop(creator);
    if (system) system->Release();
    system = nullptr;
  }

  // Quadrants of red, green, blue and white, each fading to the right.
  void FillScene() {
    std::vector<u8> texels(kWidth * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
      for (u32 x = 0; x < kWidth; ++x) {
        const u32 quadrant = (y >= kHeight / 2) * 2 + (x >= kWidth / 2);
        const u8 level = static_cast<u8>(255 - (x % (kWidth / 2)) * 6);
        const u8 rgb[4][3] = {{level, 0, 0}, {0, level, 0}, {0, 0, level}, {level, level, level}};
        u8* p = texels.data() + (y * kWidth + x) * 4;  // B8G8R8A8
        p[0] = rgb[quadrant][2];
        p[1] = rgb[quadrant][1];
        p[2] = rgb[quadrant][0];
        p[3] = 255;
      }
    plat::gpu::Resource* r = scene->m_binding.resource.get();
    ASSERT_EQ(r->GetFormat(), plat::gpu::Format::B8G8R8A8_TYPELESS);
    Immediate()->UpdateSubresource(r, 0, nullptr, texels.data(), kWidth * 4, 0);
  }

  orgl::CPostEffectSystem* system = nullptr;
  orgl::CPostEffectTextureCreator* creator = nullptr;
  orgl::CDX11Texture* scene = nullptr;
  orgl::CPostEffect* effect = nullptr;
  orgl::CPostEffectParamContainer* container = nullptr;
};

TEST_F(PostEffectVulkanTest, AColourPassMatchesTheGolden) {
  FillScene();
  const std::vector<u8> bytes = fx::WritePostEffectFile(fx::PfxColourPassFile());
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  effect = system->CreatePostEffect(&stream, nullptr);
  ASSERT_NE(effect, nullptr);
  container = effect->CreateParamContainer(0);
  ASSERT_NE(container, nullptr);

  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  ASSERT_EQ(effect->Run(scene, 0, container), 1u);
  device->EndFrame(0);
  device->Present();

  orgl::CDX11Texture* rt = effect->GetTextureList()->GetTexture(1);
  ASSERT_NE(rt, nullptr);
  plat::gpu::Resource* r = rt->m_binding.resource.get();
  const std::vector<u8> pixels = fx::ReadBackSubresource(device->GetD3DDevice(), Immediate(), r, 0);
  const fx::RgbaImage picture = talv::testing::PictureOf(r->Width(), r->Height(), r->GetFormat(), pixels);
  ASSERT_EQ(picture.width, kWidth) << "not an 8-bit colour target";
  EXPECT_TRUE(talv::testing::MatchesGolden("post_effect_colour", picture));
}

}  // namespace post_effect_vulkan_test
