// The sky-scattering and auxiliary sky shaders: defaults, word-0 technique
// matching and the texture inputs of the seventeenth.
#include "engine/environment/sky_scattering_shaders.h"

#include <gtest/gtest.h>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"

namespace sky_scattering_shaders_test {
namespace {

class SkyScatteringShaderTest : public ::talv::testing::AccessoryKindTest {
 protected:
  // One 8-byte technique record.
  static ::talv::fixtures::ShaderFileSpec Keyed() {
    ::talv::fixtures::ShaderFileSpec spec = Spec({});
    // Eight bytes give each record a word 1, so the test can show that a difference there is
    // ignored.
    spec.stateRecords[6] = {::talv::testing::TechniqueWords(8, {})};
    return spec;
  }
};

TEST_F(SkyScatteringShaderTest, DefaultsAndWordZeroMatching) {
  auto* sky = static_cast<orgl::CSkyScatteringShader*>(Make<orgl::CSkyScatteringShader>(Keyed()));
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->m_planetRadius, 6.378e6f);
  EXPECT_EQ(sky->m_shellHeight, 10000.0f);
  EXPECT_EQ(sky->m_angleBandLow, 1.3089969f);
  EXPECT_EQ(sky->m_angleBandHigh, 1.8325957f);
  // a and b share word 0 (4) and differ in word 1, so they match; a and c share word 1 but have 4
  // against 5 in word 0, so they do not. CSkyShader's own zero or non-zero check would not tell 4
  // from 5.
  const u32 a[2] = {4, 1}, b[2] = {4, 2}, c[2] = {5, 1};
  for (orgl::CShader* s : {static_cast<orgl::CShader*>(sky), Make<orgl::CAuxShader15>(Keyed()),
                           Make<orgl::CAuxShader16>(Keyed()), Make<orgl::CAuxShader17>(Keyed())}) {
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsTechniqueCompatible(a, b));
    EXPECT_FALSE(s->IsTechniqueCompatible(a, c));
  }
  // This class inherits its matching unchanged, so only its creation is checked.
  EXPECT_NE(Make<orgl::CAuxShader13>(Spec({})), nullptr);
}

TEST_F(SkyScatteringShaderTest, Aux17BindsAndHoldsItsInputs) {
  // The pair places texture parameter 128 in slot 3, the slot read back below.
  auto* aux = static_cast<orgl::CAuxShader17*>(Make<orgl::CAuxShader17>(Spec({}, {{128, 3}})));
  ASSERT_NE(aux, nullptr);
  orgl::CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(t, nullptr);
  resources.push_back(t);
  // Taken as a baseline, so the checks do not depend on how many references creation left.
  const u32 before = t->GetRefCount();
  Draw(aux);
  EXPECT_TRUE(aux->SetTextureParameter(128, &t->m_binding, t));
  EXPECT_FALSE(aux->SetTextureParameter(129, &t->m_binding, t)) << "no slot in the pass";
  EXPECT_EQ(aux->m_textureSlots[3], &t->m_binding);
  EXPECT_EQ(t->GetRefCount(), before + 1);
  Finish(aux);
  // The slot is still found after Finish, and passing null gives the held reference back.
  EXPECT_TRUE(aux->SetTextureParameter(128, nullptr, nullptr));
  EXPECT_EQ(t->GetRefCount(), before);
}

}  // namespace
}  // namespace sky_scattering_shaders_test
