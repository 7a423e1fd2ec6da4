// Height and volumetric fog, the faders and the shadow mask on shaders
// made from shader-set fixtures.
#include "engine/shader/fog_accessories.h"

#include <gtest/gtest.h>

#include "engine/shader/accessory_kinds_test_support.h"

namespace {

using namespace orgl;
using talv::testing::Described;

// Runs the accessories through real shader creation and drawing. The fog state and the current
// parameter objects are static and outlast a single test, so SetUp resets the former and
// ReleaseMore clears the latter.
class FogAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    CHeightFogAccessoryCreator::Register();
    CVolumetricFogAccessoryCreator::Register();
    CGlossinessFaderAccessoryCreator::Register();
    COcclusionFaderAccessoryCreator::Register();
    CShadowMaskAccessoryCreator::Register();
    // This also zeroes lastTimer, so a timer value used by an earlier test is not mistaken for one
    // already handled.
    CHeightFogAccessory::State() = {};
  }
  void ReleaseMore() override {
    for (CShader* s : shaders) ReleaseOwnedResource(s);
    // Emptied so that no released shader pointer stays in the list.
    shaders.clear();
    CVolumetricFogAccessory::SetParameter(nullptr);
    CGlossinessFaderAccessory::SetParameter(nullptr);
    COcclusionFaderAccessory::SetParameter(nullptr);
  }
  void SetTimer(f32 x, f32 y, f32 z) {
    const f32 timer[4] = {x, y, z, 0};
    Scene().SetShaderConstantVector(eSS_TIMER, timer);
  }
};

TEST_F(FogAccessoryTest, LayerCountChoosesTheClass) {
  struct Case {
    u32 layers;  // 0: no option
    u32 made;    // 0: refused
  };
  // ~0u turns into -1 in the signed cast and is refused; 5 is cut to 3. An explicit zero cannot be
  // a row here, because 0 stands for leaving the option out, so it is tested after the loop.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 3}, Case{~0u, 0}}) {
    SCOPED_TRACE(c.layers);
    talv::testing::AccessoryOptions options;
    if (c.layers) options.push_back({"LayerNum", c.layers});
    CShader* shader = Make(Spec({Described("HeightFog", options)}));
    if (!c.made) {
      EXPECT_EQ(shader, nullptr);
      continue;
    }
    ASSERT_NE(shader, nullptr);
    CShaderAccessory* fog = shader->FindAccessory("HeightFog");
    EXPECT_EQ(dynamic_cast<CHeightFogAccessory1Implement*>(fog) != nullptr, c.made == 1);
    EXPECT_EQ(dynamic_cast<CHeightFogAccessory2Implement*>(fog) != nullptr, c.made == 2);
    EXPECT_EQ(dynamic_cast<CHeightFogAccessory3Implement*>(fog) != nullptr, c.made == 3);
    // Four terms of five 4-byte floats make 80 bytes for each layer, so two layers need 160.
    EXPECT_EQ(Param(shader, "hFogFlucPrms").storageSize, 80 * c.made);
  }
  talv::testing::AccessoryOptions zero = {{"LayerNum", 0}};
  EXPECT_EQ(Make(Spec({Described("HeightFog", zero)})), nullptr);
}

TEST_F(FogAccessoryTest, SetLayerBuildsTheRangeVector) {
  const f32 colour[4] = {0.1f, 0.2f, 0.3f, 1};
  // The scale is 1 / (30 - 10) = 0.05 and the offset -10 * 0.05 = -0.5.
  CHeightFogAccessory::SetLayer(0, colour, 10, 30, 0, 0, 0);
  const S_HEIGHT_FOG_LAYER& l0 = CHeightFogAccessory::State().layers[0];
  EXPECT_EQ(l0.enabled, 1);
  EXPECT_FLOAT_EQ(l0.parameters[0], 0.05f);
  EXPECT_FLOAT_EQ(l0.parameters[1], -0.5f);
  EXPECT_EQ(l0.parameters[2], 0.0f);
  EXPECT_EQ(l0.parameters[3], 1.0f);
  // The second range from 2 to 6 gives k = 1 / 4 = 0.25 and -k * 2 = -0.5.
  CHeightFogAccessory::SetLayer(1, colour, 0, 2, 1, 2, 6);
  const S_HEIGHT_FOG_LAYER& l1 = CHeightFogAccessory::State().layers[1];
  EXPECT_EQ(l1.parameters[2], 0.25f);
  EXPECT_EQ(l1.parameters[3], -0.5f);
  CHeightFogAccessory::SetLayer(2, colour, 0, 2, 1, 4, 4);  // an empty second range
  EXPECT_EQ(CHeightFogAccessory::State().layers[2].parameters[3], 1.0f);

  // Out-of-range layers and terms are ignored.
  CHeightFogAccessory::SetLayer(3, colour, 0, 1, 0, 0, 0);
  // The ignored calls pass values that differ from the defaults, so a stray write to a speed or an
  // amplitude would show in the loop below.
  CHeightFogAccessory::SetFluctuation(3, 0, 1, 1, 1, 1, 1);
  CHeightFogAccessory::SetFluctuation(0, 4, 1, 1, 1, 1, 1);
  CHeightFogAccessory::SetFluctuationSpeed(3, 5);
  for (const S_HEIGHT_FOG_LAYER& layer : CHeightFogAccessory::State().layers) {
    EXPECT_EQ(layer.speed, 1.0f);
    for (const S_HEIGHT_FOG_TERM& t : layer.terms) EXPECT_EQ(t.amplitude, 0.0f);
  }
}

TEST_F(FogAccessoryTest, PhasesMoveOnceAFrame) {
  CShader* a = Make(Spec({Described("HeightFog", {{"Fluctuation", 1}})}));
  CShader* b = Make(Spec({Described("HeightFog", {{"Fluctuation", 1}})}));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const f32 colour[4] = {1, 1, 1, 1};
  // The layer has to be enabled, or Commit returns before it computes phases and packs terms.
  CHeightFogAccessory::SetLayer(0, colour, 0, 100, 0, 0, 0);
  CHeightFogAccessory::SetFluctuationSpeed(0, 2.0f);
  // With the layer speed of 2 the effective rates are 0.5 and 1.
  CHeightFogAccessory::SetFluctuation(0, 1, 3.0f, 4.0f, 0.25f, 5.0f, 0.5f);
  SetTimer(1.5f, 2.0f, 0.75f);
  Draw(a);
  // phase = frac(s v x + frac(s v z) y) with s v = 0.5 and 1.
  const std::vector<f32> expected = {3, 4, 0.5f * 1.5f + 0.375f * 2.0f - 1.0f, 5, 1.5f + 0.75f * 2.0f - 3.0f};
  // Term 1 fills floats 5 to 9, so ten are read and the first five skipped in the comparison.
  const std::vector<f32> first = Floats(a, "hFogFlucPrms", 10);
  EXPECT_EQ(std::vector<f32>(first.begin() + 5, first.end()), expected);
  // The whole layer is marked dirty, not just the one term that was set.
  EXPECT_EQ(Param(a, "hFogFlucPrms").dirtyCount, 20u);
  Finish(a);
  // A second shader in the same frame finds the phases done: a changed
  // speed shows only once the timer moves.
  CHeightFogAccessory::SetFluctuation(0, 1, 3.0f, 4.0f, 0.0f, 5.0f, 0.0f);
  Draw(b);
  EXPECT_EQ(Floats(b, "hFogFlucPrms", 10), first);
  Finish(b);
  // A change in one timer component is enough to recompute. Both speeds are now zero, so the phase
  // at index 7, the third float of term 1, drops to 0.
  SetTimer(2.5f, 2.0f, 0.75f);
  Draw(b);
  EXPECT_EQ(Floats(b, "hFogFlucPrms", 10)[7], 0.0f);
  Finish(b);
}

TEST_F(FogAccessoryTest, ADisabledLayerKeepsItsElements) {
  CShader* shader = Make(Spec({Described("HeightFog", {{"LayerNum", 2}, {"Fluctuation", 1}})}));
  ASSERT_NE(shader, nullptr);
  // These pointers lead to the arrays the accessory attached, so the marker values below bypass
  // the table.
  auto* colours = static_cast<f32*>(Param(shader, "cHFog").value.storage);
  auto* terms = static_cast<f32*>(Param(shader, "hFogFlucPrms").value.storage);
  colours[4] = 7.0f;  // element 1
  // Float 20 is the first one of layer 1.
  terms[20] = 9.0f;
  const f32 colour[4] = {0.5f, 0.25f, 0.125f, 1};
  CHeightFogAccessory::SetLayer(0, colour, 10, 30, 0, 0, 0);
  Draw(shader);
  // Layer 1 was never enabled, so its marker survives the draw while element 0 takes the new
  // colour.
  EXPECT_EQ(std::vector<f32>(colours, colours + 5), (std::vector<f32>{0.5f, 0.25f, 0.125f, 1, 7}));
  EXPECT_EQ(terms[20], 9.0f);
  EXPECT_EQ(Floats(shader, "hFogParam", 4), (std::vector<f32>{0.05f, -0.5f, 0, 1}));
  const S_SHADER_PARAM& type = Param(shader, "hFogType");
  // SetLayer does not set a type, so both words still hold -1.
  EXPECT_EQ(type.value.words[0], ~0u);
  EXPECT_EQ(type.value.words[1], ~0u);
  Finish(shader);
}

TEST_F(FogAccessoryTest, VolumetricFogInfoFromTheCamera) {
  EXPECT_EQ(Make(Spec({Described("VolumetricFog")})), nullptr);  // no current parameter object
  CVolumetricFogParameter* parameter = CVolumetricFogParameter::Create(nullptr);
  ASSERT_NE(parameter, nullptr);
  CVolumetricFogAccessory::SetParameter(parameter);
  // SetParameter holds its own reference, so the one from Create can go; the pointer stays usable
  // while the object is current.
  ReleaseResourceRef(parameter);
  const f32 s0 = 0.5f, s1 = 2.0f;
  parameter->SetScales(&s0, &s1);
  manager->m_defaultCamera.nearZ = 1.0f;
  manager->m_defaultCamera.farZ = 3.0f;
  // Binds texture id 52, the accessory's kVolumeId, to slot 3.
  CShader* shader = Make(Spec({Described("VolumetricFog")}, {{52, 3}}));
  ASSERT_NE(shader, nullptr);
  Draw(shader);
  // With A = 1 and B = 3: 3 / 2 = 1.5, 3 / (1 - 3) = -1.5 and 3 * 0.5 = 1.5.
  EXPECT_EQ(Floats(shader, "gVfogInfo", 4), (std::vector<f32>{1.5f, -1.5f, 1.5f, 2}));
  EXPECT_EQ(shader->m_textureSlots[3], nullptr);  // no volume yet
  Finish(shader);
  manager->m_defaultCamera.flags |= kCameraReversedDepth;
  Draw(shader);
  // Now A = 3 and B = 1, so the first two become 3 / (1 - 3) = -1.5 and 1 / (3 - 1) = 0.5.
  EXPECT_EQ(Floats(shader, "gVfogInfo", 4), (std::vector<f32>{-1.5f, 0.5f, 1.5f, 2}));
  Finish(shader);
}

TEST_F(FogAccessoryTest, FadersAndShadowMask) {
  EXPECT_EQ(Make(Spec({Described("OccFader")})), nullptr);  // no current parameter object
  CShader* glossy = Make(Spec({Described("GlossinessFader"), Described("ShadowMask")}));
  ASSERT_NE(glossy, nullptr);
  // Checked before any draw, because the fade is written while the shader is being initialised.
  EXPECT_EQ(Param(glossy, "fSdmFade").valueState, eSVS_INLINE);
  Draw(glossy);  // no current object: nothing written
  // The zeros come from the shader's table; a parameter object's defaults would show 1 in the
  // third place.
  EXPECT_EQ(Floats(glossy, "vGfPrm", 4), (std::vector<f32>{0, 0, 0, 0}));
  Finish(glossy);

  CGlossinessFaderParameter* gloss = CGlossinessFaderParameter::Create(nullptr);
  COcclusionFaderParameter* occlusion = COcclusionFaderParameter::Create(nullptr);
  ASSERT_NE(gloss, nullptr);
  ASSERT_NE(occlusion, nullptr);
  CGlossinessFaderAccessory::SetParameter(gloss);
  COcclusionFaderAccessory::SetParameter(occlusion);
  ReleaseResourceRef(gloss);
  ReleaseResourceRef(occlusion);
  gloss->m_constant[0] = 0.75f;
  occlusion->m_rates[1] = 0.5f;
  CShader* occluded = Make(Spec({Described("OccFader")}));
  ASSERT_NE(occluded, nullptr);
  // The accessory keeps its object when the current one changes.
  COcclusionFaderAccessory::SetParameter(nullptr);
  Draw(glossy);
  Draw(occluded);
  // This shader was made before the object existed and still picks it up. The second default is
  // -0.0, which compares equal to 0.
  EXPECT_EQ(Floats(glossy, "vGfPrm", 4), (std::vector<f32>{0.75f, 0, 1, 0}));
  EXPECT_EQ(Floats(occluded, "vOccRate", 2), (std::vector<f32>{1, 0.5f}));
  Finish(glossy);
  Finish(occluded);
}

}  // namespace
