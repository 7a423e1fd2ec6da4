// Height-to-normal shader: the full-screen strip with its state changes
// and restores, the texel size and height scale from the target's size,
// and the height map at texture parameter 128.
#include "engine/shader/height2normal_shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::height2normal_test {
namespace {

using Log = ::talv::testing::CLogTarget;

class Height2NormalTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // Drops the references the tests collected through Keep. Clearing the list means a second call
  // would release nothing twice.
  void ReleaseMore() override {
    for (CResource* r : owned) ReleaseResourceRef(r);
    owned.clear();
  }
  CHeight2NormalShader* MakeShader() {
    ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    // Puts the height map's parameter 128 at sampler 3, which is the 3 expected in the
    // SetTextureSampler entry of the log.
    spec.textureLists = {{0, {{128, 128, 3, 0, "sHeight"}}}};
    CShader* s = Make<CHeight2NormalShader>(spec);
    EXPECT_NE(s, nullptr);
    return static_cast<CHeight2NormalShader*>(s);
  }
  // A null texture is reported but not stored, so ReleaseMore meets no null entries.
  CDX11Texture* Keep(CDX11Texture* t) {
    EXPECT_NE(t, nullptr);
    if (t) owned.push_back(t);
    return t;
  }
  std::vector<CResource*> owned;
};

TEST_F(Height2NormalTest, RenderDrawsTheStripBetweenStateChanges) {
  CHeight2NormalShader* s = MakeShader();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->m_quad.declaration, nullptr);
  ASSERT_NE(s->m_quad.stream, nullptr);
  CDX11Texture* target = Keep(device->CreateTargetTexture(256, 128, 1, 0, 0, 0, false, 1, false));
  CDX11Texture* height = Keep(device->CreateTexture(4, 4, 1, 0, 0, 0));
  ASSERT_TRUE(target && height);
  CDX11Surface* colour = target->GetSurface(0);
  // Render takes its size from the bound colour target, so this push fixes the 256 x 128 that the
  // constants are computed from. It is closed after End.
  ASSERT_TRUE(device->PushRenderTargets(&colour, nullptr, 1, true, 0, 0, 1.0f, 0));
  // Depth write already off: not recorded; the rest is.
  device->SetCullMode(kCullBack);
  device->SetDepthWrite(false);
  device->SetDepthTest(true);
  device->SetAlphaTest(true);
  device->SetBlendEnable(0, true);

  s->m_heightScale = 2.0f;
  s->m_extentX = 64.0f;
  s->m_extentY = 32.0f;
  ASSERT_TRUE(s->BeginDraw());
  const std::vector<std::string> log = Record([&] { s->Render(&height->m_binding); });
  // Eleven entries are four state changes, three for the strip and four restores. Taking the
  // smaller of 11 and the log's size keeps the iterator in range when fewer were recorded, so the
  // comparison fails cleanly instead of reading before the start.
  const std::vector<std::string> tail(log.end() - std::min<size_t>(log.size(), 11), log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "SetCullMode 1", "SetDepthTest 0", "SetAlphaTest 0", "SetBlendEnable 0 0",
                      "SetVertexDeclaration " + Log::Str(s->m_quad.declaration),
                      "SetVertexStream 0 " + Log::Str(s->m_quad.stream) + " 8 0 1", "Draw 4 0 4",
                      "SetCullMode 2", "SetDepthTest 1", "SetAlphaTest 1", "SetBlendEnable 0 1"}))
      << "last eleven of " << log.size();
  EXPECT_TRUE(Has(log, "SetTextureSampler 4 3 "));
  const f32* delta = s->m_ownTable->Slot(CHeight2NormalShader::eHN_DELTA_UV).value.floats;
  const f32* scale = s->m_ownTable->Slot(CHeight2NormalShader::eHN_HEIGHT_SCALE).value.floats;
  EXPECT_FLOAT_EQ(delta[0], 1.0f / 256.0f);
  EXPECT_FLOAT_EQ(delta[1], 1.0f / 128.0f);
  // Both scales come to 8, because the extents of 64 and 32 have the same proportions as the
  // target: 2 * 256 / 64 and 2 * 128 / 32.
  EXPECT_FLOAT_EQ(scale[0], 2.0f * 256.0f / 64.0f);
  EXPECT_FLOAT_EQ(scale[1], 2.0f * 128.0f / 32.0f);
  s->EndPass();
  s->End();
  device->EndRenderTarget(0);
}

TEST_F(Height2NormalTest, EveryTechniqueServes) {
  CHeight2NormalShader* s = MakeShader();
  ASSERT_NE(s, nullptr);
  // The records differ in their first byte and must still be accepted, since this shader does not
  // compare techniques.
  const u8 a[8] = {1, 2, 3}, b[8] = {9};
  EXPECT_TRUE(s->IsTechniqueCompatible(a, b));
}

}  // namespace
}  // namespace orgl::height2normal_test
