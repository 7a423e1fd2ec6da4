// The effect batch draw run on Vulkan (lavapipe in CI, the validation layer
// on): a frame's translucent batches drawn through the draw context with
// the default effect shader's own programs (modulate and screen, fog off),
// the frame's blend table per draw kind and a batch's texture list, then
// compared with a golden image. Machines without Vulkan skip with the reason.
#include <cstring>
#include <string>

#include "engine/effect/default_effect_shader.h"
#include "engine/effect/effect_draw_test_support.h"
#include "engine/effect/effect_shader.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "tools/testing/golden.h"

namespace orgl::effect_vulkan_test {
namespace {

using talv::testing::Drop;

// An upright quad in clip space (x, y from -1 to 1) as a four-vertex strip.
void Quad(S_EFFECT_VERTEX* v, f32 left, f32 top, f32 right, f32 bottom, u32 colour) {
  const f32 corners[4][4] = {{left, top, 0, 0}, {left, bottom, 0, 1}, {right, top, 1, 0}, {right, bottom, 1, 1}};
  for (u32 i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0.5f, 1.0f, colour, 0, corners[i][2], corners[i][3]};
}

S_EFFECT_BATCH QuadBatch(u16 technique, u32 first, u32 drawKind, u32 textureSlot = 0, u64 textures = 0) {
  S_EFFECT_BATCH b{};
  b.word = kPrimitiveQuads | (drawKind & 7) << 3 | (textureSlot & 0xFFF) << 8 | 4u << 20;
  b.firstVertex = first;
  b.technique = technique;
  b.userValue = textures;
  return b;
}

class EffectVulkanTest : public talv::testing::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    if (!talv::testing::StartVulkanPictures(device->GetD3DDevice(), &picture, &why))
      GTEST_SKIP() << "no Vulkan executor: " << why;
    InitEffectBlendTables(blend, blend + kEffectBlendKinds);
    ASSERT_TRUE(context.Init(device));
    ASSERT_TRUE(shader.CreateDefaultEffectShaders(device));
    stream = device->CreateVertexStream(nullptr, 64 * sizeof(S_EFFECT_VERTEX), 0);
    ASSERT_NE(stream, nullptr);
    frame.frame.vertexStream = stream;
    frame.frame.camera.viewProjection = kIdentityMatrix;
  }
  void TearDown() override {
    talv::testing::FinishVulkanPictures(device ? device->GetD3DDevice() : nullptr);
    StreamTest::TearDown();
  }
  void ReleaseStreamObjects() override {
    shader.ReleaseDefaultEffectShaders(device);
    context.Term();
    Drop(stream);
    Drop(texture);
  }

  // A 2 x 2 texture: white, clear / clear, white (alpha in the low bits).
  void MakeTexture() {
    texture = device->CreateTexture(2, 2, 1, 0, 0, 0);
    ASSERT_NE(texture, nullptr);
    const u32 texels[4] = {0xFFFFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF};
    Immediate()->UpdateSubresource(texture->m_binding.resource.get(), 0, nullptr, texels, 8, 0);
  }

  CDX11DefaultEffectShader shader;
  CEffectDrawContext context;
  test::CTestFrame frame{64, 16};
  CDX11VertexStream* stream = nullptr;
  CDX11Texture* texture = nullptr;
  u32 blend[2 * kEffectBlendKinds] = {};
  talv::fixtures::RgbaImage picture;
};

// Four quads in drawing order: an opaque-alpha red one; a half-transparent
// green one blended over it (kind 0); a blue one added (kind 1); a textured
// checker (slot 1 of the batch's list, kind 0) with the screen program.
TEST_F(EffectVulkanTest, TranslucentBatchesMatchTheGolden) {
  MakeTexture();
  CDX11Texture* const textures[2] = {nullptr, texture};
  const S_EFFECT_TEXTURE_LIST list = {2, textures};
  const u64 listValue = reinterpret_cast<uptr>(&list);

  S_EFFECT_VERTEX* v = frame.vertices.data();
  Quad(v + 0, -0.9f, 0.8f, 0.2f, -0.6f, 0xFF2020E0);
  Quad(v + 4, -0.4f, 0.5f, 0.6f, -0.9f, 0x8020E020);
  Quad(v + 8, 0.0f, 0.9f, 0.9f, 0.0f, 0xFFC02020);
  Quad(v + 12, 0.3f, -0.1f, 0.95f, -0.95f, 0xFF40C0FF);
  std::memcpy(stream->Lock(kLockDiscard), v, 16 * sizeof(S_EFFECT_VERTEX));
  stream->Unlock();
  const S_EFFECT_BATCH batches[4] = {QuadBatch(0, 0, 0), QuadBatch(0, 4, 0), QuadBatch(0, 8, 1),
                                     QuadBatch(6, 12, 0, 1, listValue)};
  for (u32 i = 0; i < 4; ++i) frame.frame.batches[i] = batches[i];
  frame.frame.frontCount = 4;

  ASSERT_TRUE(device->BeginFrame(0x11, 0xFF303030, 1.0f, 0));  // colour and depth
  ASSERT_TRUE(context.DrawFrame(&frame.frame, &shader, nullptr, 0, blend, nullptr, false, true, kOpaqueAll));
  device->EndFrame(0);
  device->Present();
  ASSERT_EQ(picture.width, kWidth) << "nothing presented";
  EXPECT_TRUE(talv::testing::MatchesGolden("effect_translucent_batches", picture));
}

}  // namespace
}  // namespace orgl::effect_vulkan_test
