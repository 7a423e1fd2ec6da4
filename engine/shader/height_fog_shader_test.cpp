// Height fog: the start depth against the camera's planes, the
// projection-to-view terms, and constants written only where a stage
// reads them.
#include "engine/shader/height_fog_shader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::height_fog_test {
namespace {

class HeightFogTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // hfogStart and uvOffset in the vertex stage, vP2V in the pixel stage;
  // mV2W in none.
  CHeightFogShader* MakeFog() {
    ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    spec.shaders[0] = {::talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Vertex, {"hfogStart", "uvOffset"})};
    spec.shaders[1] = {::talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vP2V"})};
    CShader* s = Make<CHeightFogShader>(spec);
    EXPECT_NE(s, nullptr);
    S_CAMERA& c = manager->m_defaultCamera;
    c.nearZ = 1.0f;
    c.farZ = 100.0f;
    c.fieldOfView = 1.0f;
    c.aspect = 2.0f;
    c.flags = 0;
    c.view = kIdentityMatrix;
    c.projection = {};
    c.projection.m[2][2] = c.farZ / (c.nearZ - c.farZ);
    c.projection.m[2][3] = -1.0f;
    c.projection.m[3][2] = c.nearZ * c.farZ / (c.nearZ - c.farZ);
    return static_cast<CHeightFogShader*>(s);
  }
  f32 Commit(CHeightFogShader* s, f32 start) {
    s->m_startDistance = start;
    EXPECT_TRUE(s->Begin());
    EXPECT_TRUE(s->BeginPass(0));
    s->CommitChanges();
    s->EndPass();
    s->End();
    return s->m_ownTable->Slot(CHeightFogShader::eHF_START).value.floats[0];
  }
};

TEST_F(HeightFogTest, StartDepthAgainstTheCameraPlanes) {
  CHeightFogShader* s = MakeFog();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Commit(s, 0.5f), 0.0f);   // nearer than the near plane
  EXPECT_EQ(Commit(s, 150.0f), 1.0f);  // beyond the far plane
  EXPECT_EQ(Commit(s, 100.0f), 1.0f);  // at it
  // Between: the depth-buffer value of view depth 10.
  const f32 expected = (-10.0f * (100.0f / -99.0f) + (100.0f / -99.0f)) / 10.0f;
  EXPECT_NEAR(Commit(s, 10.0f), expected, 1e-6f);
}

TEST_F(HeightFogTest, CommitWritesOnlyActiveConstants) {
  CHeightFogShader* s = MakeFog();
  ASSERT_NE(s, nullptr);
  s->m_ownTable->SetShaderConstantVector2(CHeightFogShader::eHF_UV_OFFSET, std::array<f32, 2>{0.25f, 0.5f}.data());
  manager->m_defaultCamera.view.m[3][0] = 5.0f;
  Commit(s, 10.0f);
  const f32* uv = s->m_ownTable->Slot(CHeightFogShader::eHF_UV_OFFSET).value.floats;
  EXPECT_EQ(uv[0], 0.0f);
  EXPECT_EQ(uv[1], 0.0f);
  const f32* p2v = s->m_ownTable->Slot(CHeightFogShader::eHF_P2V).value.floats;
  const f32 t = std::tan(0.5f);
  EXPECT_FLOAT_EQ(p2v[0], 100.0f / (1.0f - 100.0f));
  EXPECT_FLOAT_EQ(p2v[1], 100.0f / (100.0f - 1.0f));
  EXPECT_FLOAT_EQ(p2v[2], t * 2.0f);
  EXPECT_FLOAT_EQ(p2v[3], t);
  // No stage reads mV2W: the inverse view is never written.
  EXPECT_EQ(s->m_viewToWorld.m[3][0], 0.0f);

  // Reversed depth swaps the planes.
  manager->m_defaultCamera.flags = kCameraReversedDepth;
  Commit(s, 10.0f);
  EXPECT_FLOAT_EQ(p2v[0], 1.0f / (100.0f - 1.0f));
  EXPECT_FLOAT_EQ(p2v[1], 100.0f / (1.0f - 100.0f));
}

}  // namespace
}  // namespace orgl::height_fog_test
