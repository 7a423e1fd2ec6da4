// The screen-space march shader: its pass count and level passes, the
// march constants and their degenerate inputs, the technique word that
// follows the camera, the level input's sampler and the input slots.
#include "game/render/screen_space_march_shader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_test_fixture.h"

namespace test::march_shader {
namespace {

using March = CScreenSpaceMarchShader;
using Vec4 = std::array<f32, 4>;

// `passes` passes a technique; the inputs 128-131 at samplers 0-3; one
// technique record of `techniqueSize` bytes per entry of `techniques`.
::talv::fixtures::ShaderFileSpec MarchSpec(u32 passes, u32 techniqueSize, std::vector<std::vector<u8>> techniques) {
  ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  spec.passCount = passes;
  spec.techniqueSize = techniqueSize;
  spec.stateRecords[6] = std::move(techniques);
  spec.textureLists = {{0,
                        {{128, 128, 0, 0, "sColour"},
                         {129, 129, 1, 0, "sDepth"},
                         {130, 130, 2, 0, "sNormal"},
                         {131, 131, 3, 0, "sLevel"}}}};
  // The pass is copied out by value because assign replaces the vector's own elements, and a
  // reference into the vector would dangle. Each technique needs its own run of passes, so 2
  // passes and 2 techniques give 4 equal entries.
  const ::talv::fixtures::ShaderFilePass pass = spec.passes[0];
  spec.passes.assign(passes * spec.stateRecords[6].size(), pass);
  return spec;
}

::talv::fixtures::ShaderFileSpec PlainMarchSpec(u32 passes) {
  return MarchSpec(passes, 12, {::talv::testing::TechniqueWords(12, {})});
}

class MarchShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below would run on a fixture that is half set up.
    if (HasFatalFailure()) return;
    orgl::S_CAMERA& camera = manager->m_defaultCamera;
    camera.projection = orgl::kIdentityMatrix;
    // The two axes get different scales so that a swapped axis shows. Their inverses are 1/2 and
    // 1/4, and the constants test reads the 1/4 back.
    camera.projection.m[0][0] = 2.0f;
    camera.projection.m[1][1] = 4.0f;
    camera.nearZ = 1.0f;
    camera.farZ = 100.0f;
    camera.flags = 0;
  }
  March* MakeMarch(const ::talv::fixtures::ShaderFileSpec& spec) {
    orgl::CShader* s = Make<March>(spec);
    // This is EXPECT and not ASSERT because ASSERT needs a function that returns void. A null
    // therefore reaches the caller, and each test checks it with ASSERT_NE.
    EXPECT_NE(s, nullptr);
    return static_cast<March*>(s);
  }
  orgl::CDX11Texture* Texture(u32 width, u32 height) {
    orgl::CDX11Texture* t = device->CreateTexture(width, height, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    resources.push_back(t);
    return t;
  }
  // Begins pass `pass` and commits.
  static void CommitPass(March* s, u32 pass) {
    // A refused pass ends this helper before the commit but does not end the test that called it.
    ASSERT_TRUE(s->BeginPass(pass));
    s->CommitChanges();
  }
  // Reads the shader's own parameter table, which holds the values of the last commit. The floats
  // are copied, so a test can keep them and compare them after a later commit.
  static Vec4 SlotOf(const March* s, u32 slot) {
    const f32* v = s->m_ownTable->Slot(slot).value.floats;
    return {v[0], v[1], v[2], v[3]};
  }
};

TEST_F(MarchShaderTest, LevelCountSetsThePassesAndLevelPassesUseTheSecondTechniquePass) {
  March* single = MakeMarch(PlainMarchSpec(1));
  ASSERT_NE(single, nullptr);
  single->SetLevelCount(5);
  ASSERT_TRUE(single->Begin());
  EXPECT_EQ(single->ResolvePassCount(), 1u);  // no level pass in the technique
  ASSERT_TRUE(single->BeginPass(0));
  EXPECT_FALSE(single->BeginPass(1));
  EXPECT_EQ(single->m_currentPass, 0);  // a refused pass changes nothing
  single->EndPass();
  single->End();

  March* s = MakeMarch(PlainMarchSpec(2));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ResolvePassCount(), 1u);  // no levels: the march alone
  s->SetLevelCount(5);
  // One march pass plus five level passes, so the last valid index is 5, although the technique
  // itself has just two passes.
  EXPECT_EQ(s->ResolvePassCount(), 6u);
  ASSERT_TRUE(s->Begin());
  ASSERT_TRUE(s->BeginPass(5));
  EXPECT_EQ(s->m_currentPass, 5);
  s->EndPass();
  s->End();
}

TEST_F(MarchShaderTest, LevelPassesHalveTheReferenceSize) {
  March* s = MakeMarch(PlainMarchSpec(2));
  ASSERT_NE(s, nullptr);
  s->SetLevelCount(40);
  s->SetInput128(Texture(64, 32));
  ASSERT_TRUE(s->Begin());
  struct Case {
    u32 pass;
    Vec4 slot7;
  };
  // Pass p works at the input size halved p - 1 times and expects half a texel of that size, then
  // the level p - 1. Pass 3 has 64 / 4 = 16 by 32 / 4 = 8 and level 2. In pass 6 the height has
  // reached 1, and pass 40 checks that both sides stop at 1; halving by a 32-bit shift of 39 would
  // be undefined.
  for (const Case& c : {Case{1, {0.5f / 64, 0.5f / 32, 0, 0}}, Case{3, {0.5f / 16, 0.5f / 8, 2, 0}},
                        Case{6, {0.5f / 2, 0.5f, 5, 0}}, Case{40, {0.5f, 0.5f, 39, 0}}}) {
    CommitPass(s, c.pass);
    EXPECT_EQ(SlotOf(s, March::eMARCH_LEVEL), c.slot7) << c.pass;
    s->EndPass();
  }
  s->End();
}

TEST_F(MarchShaderTest, MarchConstantsFromTheDefaults) {
  March* s = MakeMarch(PlainMarchSpec(2));
  ASSERT_NE(s, nullptr);
  s->SetInput128(Texture(64, 32));
  ASSERT_TRUE(s->Begin());
  CommitPass(s, 0);
  const orgl::CShaderParameterTable& t = *s->m_ownTable;
  // The step count is an integer in the table, so it is read through words and not through floats.
  EXPECT_EQ(t.Slot(March::eMARCH_STEP_COUNT).value.words[0], 256u);
  // Range (-0.5, 0.5): scale 1, bias 0.5.
  EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE), (Vec4{2.0f / 32, 2.0f, 1.0f, 0.5f}));
  // With near a = 1 and far b = 100 the terms are (a - b) / (a * b) = -0.99 and 1 / a = 1. Depth
  // times the first plus the second is then the reciprocal distance: 1 at depth 0 and 0.01 at
  // depth 1.
  EXPECT_EQ(SlotOf(s, March::eMARCH_DEPTH), (Vec4{-99.0f / 100.0f, 1.0f, 0, 0}));
  EXPECT_EQ(SlotOf(s, March::eMARCH_DISTANCE), (Vec4{100.0f, 0.01f, 0.0f, 0}));
  // 256 steps fading from the 128th; edge 0.1.
  EXPECT_EQ(SlotOf(s, March::eMARCH_STEP_FADE), (Vec4{0.0078125f, -1.0f, 20.0f, -9.0f}));
  // The matrices: the projection and its inverse.
  EXPECT_EQ(static_cast<const f32*>(t.Slot(March::eMARCH_V2P).value.storage)[0], 2.0f);
  // Element 5 is row 1, column 1 of the inverse: 1 / 4.
  EXPECT_EQ(static_cast<const f32*>(t.Slot(March::eMARCH_P2V).value.storage)[5], 0.25f);
  s->EndPass();
  s->End();
}

TEST_F(MarchShaderTest, SettersClampAndFadeTermsStayFinite) {
  March* s = MakeMarch(PlainMarchSpec(1));
  ASSERT_NE(s, nullptr);
  // All three arguments are out of range: no steps becomes 1, a fade start of 3 becomes 1, and a
  // negative stride becomes 1.
  s->SetStepParameters(0, 3.0f, -4);
  EXPECT_EQ(s->GetStepCount(), 1u);
  EXPECT_EQ(s->GetStepFadeStart(), 1.0f);
  EXPECT_EQ(s->GetPixelStride(), 1);
  s->SetRangeFade(0.8f, 2.0f);
  EXPECT_EQ(s->GetRangeFadeHigh(), 1.0f);
  EXPECT_EQ(s->GetRangeFadeLow(), 0.8f);
  // This also leaves low and high both at 0.2 for the loop below, which relies on that empty
  // range.
  s->SetRangeFade(0.9f, 0.2f);  // low above high becomes high
  EXPECT_EQ(s->GetRangeFadeLow(), 0.2f);
  s->SetEdgeFade(0.7f);
  EXPECT_EQ(s->GetEdgeFade(), 0.5f);

  struct Case {
    i32 steps;
    f32 fadeStart;
    f32 edge;
    Vec4 slot6;
  };
  constexpr f32 e = March::kMinEdgeFade;
  // The first two terms are 1 / (steps - start) and -start / (steps - start), where start is steps
  // times the fade start, cut to a whole step. For 10 steps and 0.55 the start is 5, which gives
  // 0.2 and -1. A fade start of 1 leaves no steps, and the divisor is held at 1: 1 and -256. The
  // edge terms are 2 / edge and 1 - 1 / edge, so 0.25 gives 8 and -3, and an edge of 0 counts as
  // kMinEdgeFade.
  for (const Case& c : {Case{256, 1.0f, 0.0f, {1.0f, -256.0f, 2.0f / e, 1.0f - 1.0f / e}},
                        Case{10, 0.0f, 0.5f, {0.1f, 0.0f, 4.0f, -1.0f}},
                        Case{10, 0.55f, 0.25f, {0.2f, -1.0f, 8.0f, -3.0f}}}) {
    s->SetStepParameters(c.steps, c.fadeStart, 1);
    s->SetEdgeFade(c.edge);
    ASSERT_TRUE(s->Begin());
    CommitPass(s, 0);
    const Vec4 v = SlotOf(s, March::eMARCH_STEP_FADE);
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_TRUE(std::isfinite(v[i])) << c.steps << " " << c.fadeStart << " " << c.edge;
      EXPECT_FLOAT_EQ(v[i], c.slot6[i]) << c.steps << " " << c.fadeStart << " " << c.edge << " " << i;
    }
    // The range low 0.2 = high: no range fade.
    EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[2], 0.0f);
    // With low equal to high the width is 0.2 - 0.2 = 0, and a scale of one over the width would
    // be infinite.
    EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[3], 0.0f);
    s->EndPass();
    s->End();
  }
}

TEST_F(MarchShaderTest, ReferenceSizeComesFromTheFirstInputSet) {
  March* s = MakeMarch(PlainMarchSpec(2));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Begin());
  // No input: 1 x 1, so the range terms stay finite.
  CommitPass(s, 0);
  // The first range term is 2 / height and the second is width / height, so a 1 x 1 reference
  // gives 2 and 1.
  EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[0], 2.0f);
  EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[1], 1.0f);
  s->EndPass();
  s->SetInput130(Texture(40, 20));
  CommitPass(s, 0);
  // For 40 x 20 the terms are 2 / 20 = 0.1 and 40 / 20 = 2. The input was set after Begin, so the
  // size has to be read again for a later pass.
  EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[0], 0.1f);
  EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[1], 2.0f);
  s->EndPass();
  s->SetInput131(Texture(8, 32));
  s->SetInput128(Texture(64, 16));  // 128 wins over the others
  CommitPass(s, 0);
  // 64 x 16 gives 2 / 16 = 0.125 and 64 / 16 = 4; the 8 x 32 texture would have given 0.0625 and
  // 0.25.
  EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[0], 0.125f);
  EXPECT_EQ(SlotOf(s, March::eMARCH_RANGE)[1], 4.0f);
  s->EndPass();
  s->End();
}

TEST_F(MarchShaderTest, KeyWordTwoFollowsTheCamerasNearFarSwap) {
  using ::talv::testing::TechniqueWords;
  // The two technique records differ in word 2 alone, so the technique index tells which value the
  // key holds there.
  March* s = MakeMarch(MarchSpec(1, 12, {TechniqueWords(12, {}), TechniqueWords(12, {{2, 1}})}));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Begin());
  CommitPass(s, 0);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_TECHNIQUE], 0u);
  // The camera changes while the shader is begun, and the next pass must pick the technique up
  // without a new Begin.
  manager->m_defaultCamera.flags |= orgl::kCameraReversedDepth;
  CommitPass(s, 0);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_TECHNIQUE], 1u);
  // Near and far exchanged: a = 100, b = 1.
  EXPECT_EQ(SlotOf(s, March::eMARCH_DEPTH), (Vec4{99.0f / 100.0f, 0.01f, 0, 0}));
  manager->m_defaultCamera.flags = 0;
  CommitPass(s, 0);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_TECHNIQUE], 0u);
  s->EndPass();
  s->End();

  // A key of two words has no word 2: the technique stays.
  March* shortKey = MakeMarch(MarchSpec(1, 8, {TechniqueWords(8, {}), TechniqueWords(8, {{1, 1}})}));
  // Eight bytes are two words, at indices 0 and 1. The second record differs in word 1, so a write
  // that landed there by mistake would select technique 1.
  ASSERT_NE(shortKey, nullptr);
  manager->m_defaultCamera.flags |= orgl::kCameraReversedDepth;
  ASSERT_TRUE(shortKey->Begin());
  CommitPass(shortKey, 0);
  EXPECT_EQ(shortKey->m_indices[orgl::CShader::eSB_TECHNIQUE], 0u);
  shortKey->EndPass();
  shortKey->End();
}

TEST_F(MarchShaderTest, LevelInputSamplerFollowsKeyWordZero) {
  using ::talv::testing::TechniqueWords;
  March* s = MakeMarch(MarchSpec(2, 12, {TechniqueWords(12, {}), TechniqueWords(12, {{0, 1}})}));
  ASSERT_NE(s, nullptr);
  orgl::CDX11Texture* level = Texture(32, 16);
  // Starting from 0xFFFF shows which bits the shader rewrites. In 0x57FF and 0x43FF the low ten
  // bits are still set, and just the top six differ.
  level->m_binding.samplerKey = orgl::WithFirstSamplerWord(level->m_binding.samplerKey, 0xFFFF);
  s->SetInput131(level);
  s->SetLevelCount(1);
  ASSERT_TRUE(s->Begin());
  CommitPass(s, 0);  // the march pass leaves it alone
  EXPECT_EQ(orgl::FirstSamplerWord(level->m_binding.samplerKey), 0xFFFFu);
  s->EndPass();
  CommitPass(s, 1);
  EXPECT_EQ(orgl::FirstSamplerWord(level->m_binding.samplerKey), 0x57FFu);
  s->EndPass();
  // The key's word 0 becomes 1, which matches the second technique record, and the same level pass
  // then writes the other sampler word.
  s->SetTechniqueKey(1);
  CommitPass(s, 1);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_TECHNIQUE], 1u);
  EXPECT_EQ(orgl::FirstSamplerWord(level->m_binding.samplerKey), 0x43FFu);
  s->EndPass();
  s->End();
}

TEST_F(MarchShaderTest, InputsReachTheirSlotsAndClearedInputsUnbind) {
  March* s = MakeMarch(PlainMarchSpec(1));
  ASSERT_NE(s, nullptr);
  orgl::CDX11Texture* colour = Texture(16, 16);
  orgl::CDX11Texture* depth = Texture(16, 16);
  s->SetInput128(colour);
  s->SetInput129(depth);
  // One reference comes from the creation and one is held by the input.
  EXPECT_EQ(colour->GetRefCount(), 2u);
  ASSERT_TRUE(s->Begin());
  EXPECT_EQ(s->m_textureSlots[0], orgl::CShader::UnsetTexture());  // Begin unsets every slot
  CommitPass(s, 0);
  EXPECT_EQ(s->m_textureSlots[0], &colour->m_binding);
  EXPECT_EQ(s->m_textureSlots[1], &depth->m_binding);
  // An input that was not set commits as null, which differs from the unset marker that Begin puts
  // in the slots.
  EXPECT_EQ(s->m_textureSlots[2], nullptr);
  // Clearing the input gives its reference back at once, but the slot is checked after the next
  // commit, which writes the null.
  s->SetInput128(nullptr);
  EXPECT_EQ(colour->GetRefCount(), 1u);
  s->CommitChanges();
  EXPECT_EQ(s->m_textureSlots[0], nullptr);
  s->EndPass();
  s->End();
  // Other ids are not the shader's.
  EXPECT_FALSE(s->SetTextureParameter(132, &colour->m_binding, colour));
  // A refused texture must not be retained, so the count stays at the creation reference.
  EXPECT_EQ(colour->GetRefCount(), 1u);
}

TEST_F(MarchShaderTest, DegenerateCameraKeepsTheLastTerms) {
  March* s = MakeMarch(PlainMarchSpec(1));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Begin());
  CommitPass(s, 0);
  // Both results of a valid camera are copied before it is spoiled, because the table's storage is
  // written in place by later commits.
  const Vec4 depth = SlotOf(s, March::eMARCH_DEPTH);
  const orgl::S_FLOAT_MATRIX44 inverse =
      *static_cast<const orgl::S_FLOAT_MATRIX44*>(s->m_ownTable->Slot(March::eMARCH_P2V).value.storage);
  orgl::S_CAMERA& camera = manager->m_defaultCamera;
  camera.nearZ = camera.farZ = 5.0f;
  camera.projection.m[0][0] = 0.0f;  // singular
  CommitPass(s, 0);
  EXPECT_EQ(SlotOf(s, March::eMARCH_DEPTH), depth);
  EXPECT_TRUE(MatrixEquals(
      static_cast<const orgl::S_FLOAT_MATRIX44*>(s->m_ownTable->Slot(March::eMARCH_P2V).value.storage), &inverse));
  camera.nearZ = 0.0f;  // a zero plane as well
  // The planes differ again, so this commit tests the zero near plane by itself and not the equal
  // planes.
  camera.farZ = 10.0f;
  CommitPass(s, 0);
  EXPECT_EQ(SlotOf(s, March::eMARCH_DEPTH), depth);
  s->EndPass();
  s->End();
}

}  // namespace
}  // namespace test::march_shader
