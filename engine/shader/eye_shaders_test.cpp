// Eye shaders: the highlight clamp follows the game's maximum only when it
// changed, the view matrix is written only where a stage binds it, and the
// translucent variant's scales start at 1.
#include <gtest/gtest.h>

#include "engine/shader/eye_shaders.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::eye_test {
namespace {

using Eye = CTwinkleEyeShader;

// Runs eye shaders whose pixel program binds prvSpMax alone, which leaves the matrix slot inactive
// at first.
class EyeShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  static ::talv::fixtures::ShaderFileSpec EyeSpec() {
    ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    spec.shaders[1] = {::talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"prvSpMax"})};
    return spec;
  }
  static f32 Value(const CShader* s, u32 slot) { return s->m_ownTable->Slot(slot).value.floats[0]; }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void Commit(CShader* s) {
    ASSERT_TRUE(s->Begin());
    ASSERT_TRUE(s->BeginPass(0));
    s->CommitChanges();
    s->EndPass();
    s->End();
  }
};

TEST_F(EyeShaderTest, ClampFollowsTheMaximumWhenItChanged) {
  CShader* s = Make<Eye>(EyeSpec());
  ASSERT_NE(s, nullptr);
  CShaderParameterTable* t = s->m_ownTable;
  EXPECT_EQ(Value(s, Eye::eEYE_PRV_SP_MAX), 3.4028235e38f);
  t->SetShaderConstantFloat(Eye::eEYE_SP_MAX, 2.5f);
  Commit(s);
  EXPECT_EQ(Value(s, Eye::eEYE_PRV_SP_MAX), 2.5f);
  EXPECT_EQ(t->m_dirty & ::talv::testing::Bit(Eye::eEYE_SP_MAX), 0u);
  // Not recomputed while spMax stays.
  t->SetShaderConstantFloat(Eye::eEYE_PRV_SP_MAX, 7.0f);
  // The 7 was written straight to the clamp. The previous commit cleared spMax's dirty bit, so
  // this one has no reason to derive the clamp again.
  Commit(s);
  EXPECT_EQ(Value(s, Eye::eEYE_PRV_SP_MAX), 7.0f);
  // Going from 2.5 to 0 counts as a change, and 0 selects the largest float.
  t->SetShaderConstantFloat(Eye::eEYE_SP_MAX, 0.0f);
  Commit(s);
  EXPECT_EQ(Value(s, Eye::eEYE_PRV_SP_MAX), 3.4028235e38f);
  // The uploaded value: the pixel shader binds prvSpMax.
  t->SetShaderConstantFloat(Eye::eEYE_SP_MAX, 1.5f);
  const std::vector<std::string> log = Record([&] { Commit(s); });
  bool uploaded = false;
  // 1.5 is 0x3FC00000, stored low byte first. The length is passed because the bytes begin with
  // zeros, which would end a C string at once.
  for (const std::string& line : log) uploaded = uploaded || line.find(::talv::testing::LogBytes("\x00\x00\xc0\x3f", 4)) != std::string::npos;
  EXPECT_TRUE(uploaded);
}

TEST_F(EyeShaderTest, ViewMatrixOnlyWhereBound) {
  CShader* s = Make<Eye>(EyeSpec());
  ASSERT_NE(s, nullptr);
  manager->m_defaultCamera.view = kIdentityMatrix;
  // Row 3, column 1 is element 3 * 4 + 1 = 13 of the flat array read below.
  manager->m_defaultCamera.view.m[3][1] = 4.0f;
  Commit(s);
  // This points at the attached storage, not at a copy, so the later check sees what the second
  // commit writes.
  const f32* stored = static_cast<const f32*>(s->m_ownTable->Slot(Eye::eEYE_W2V).value.storage);
  EXPECT_EQ(stored[13], 0.0f);  // no stage binds mTwinkleW2V: identity stays
  // Set by hand to stand in for a stage that binds the matrix.
  s->m_ownTable->m_active |= ::talv::testing::Bit(Eye::eEYE_W2V);
  ASSERT_TRUE(s->BeginPass(0));
  s->CommitChanges();
  s->EndPass();
  EXPECT_EQ(stored[13], 4.0f);
}

TEST_F(EyeShaderTest, TranslucentScalesStartAt1) {
  CShader* s = Make<CTwinkleEyeTranslucenceShader>(EyeSpec());
  ASSERT_NE(s, nullptr);
  // Three inherited slots and two scales.
  EXPECT_EQ(s->m_ownTable->m_slotCount, 5u);
  EXPECT_EQ(Value(s, CTwinkleEyeTranslucenceShader::eEYE_RGB_SCALE), 1.0f);
  EXPECT_EQ(Value(s, CTwinkleEyeTranslucenceShader::eEYE_ALPHA_SCALE), 1.0f);
  // The base initialisation has to run for the variant too, or the clamp would lack its default.
  EXPECT_EQ(Value(s, Eye::eEYE_PRV_SP_MAX), 3.4028235e38f);
}

}  // namespace
}  // namespace orgl::eye_test
