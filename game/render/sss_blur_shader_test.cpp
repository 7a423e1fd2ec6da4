// The subsurface scattering blur: its kernel (offsets, centre first, channel
// sums, strength), the sample-count clamp, the constants it commits, the
// mode that keeps the half-texel constant and its inputs.
#include "game/render/sss_blur_shader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_test_fixture.h"

namespace test::sss_blur_shader {
namespace {

using Sss = CSubsurfaceScatteringBlurShader;
using Kernel = orgl::S_FLOAT_VECTOR4[Sss::kMaxSamples];

// Strength 1 adds nothing to the centre and scales by 1, so the tests see the bare normalised
// kernel.
constexpr f32 kUnitStrength[3] = {1.0f, 1.0f, 1.0f};
constexpr f32 kZeroStrength[3] = {0.0f, 0.0f, 0.0f};
// These two repeat the shader's defaults, so that a test can compute the kernel a fresh shader
// should hold.
constexpr f32 kSkinFalloff[3] = {1.0f, 0.37f, 0.3f};
constexpr f32 kSkinStrength[3] = {0.47f, 0.41f, 0.28f};

// Leaves out w, which is an offset and not a weight.
std::array<f32, 3> ChannelSums(const Kernel& k, i32 n) {
  std::array<f32, 3> s{};
  for (i32 i = 0; i < n; ++i) {
    s[0] += k[i].x;
    s[1] += k[i].y;
    s[2] += k[i].z;
  }
  return s;
}

TEST(SssKernel, OffsetsSpanTheRangeWithTheCentreFirst) {
  struct Case {
    i32 samples;
    f32 range;
  };
  // 20 and 21 lie on either side of the change of range from 2 to 3; 2 and 40 are the smallest and
  // largest counts allowed.
  for (const Case& c : {Case{25, 3.0f}, Case{21, 3.0f}, Case{20, 2.0f}, Case{2, 2.0f}, Case{40, 3.0f}}) {
    Kernel k;
    ComputeSubsurfaceScatteringKernel(c.samples, kSkinFalloff, kUnitStrength, k);
    const i32 middle = c.samples / 2;
    // Entry 0 is the old middle; the entries before it moved up by one.
    EXPECT_FLOAT_EQ(k[1].w, -c.range) << c.samples;
    // With two samples the middle is entry 1, the one at +2. It moves to the front and entry 1
    // becomes the one at -2, so no sample at +range is left at the end.
    if (middle < c.samples - 1) {
      EXPECT_FLOAT_EQ(k[c.samples - 1].w, c.range) << c.samples;
    }
    // Works out the middle offset independently. An odd count gives 0; with 20 samples o = 40 / 19
    // - 2 = 0.105, so the front sample sits at about 0.0055 and not exactly at the centre.
    const f32 o = f32(middle) * 2.0f * c.range / f32(c.samples - 1) - c.range;
    EXPECT_NEAR(k[0].w, (o < 0 ? -1.0f : 1.0f) * o * o / c.range, 1e-6f) << c.samples;
    for (i32 i = 2; i <= middle; ++i) EXPECT_LT(k[i - 1].w, k[i].w) << c.samples << " " << i;
    for (i32 i = c.samples; i < Sss::kMaxSamples; ++i) EXPECT_EQ(k[i].w, 0.0f);
  }
  Kernel k;
  ComputeSubsurfaceScatteringKernel(25, kSkinFalloff, kUnitStrength, k);
  // Exact equality holds because 12 * 0.25 - 3 has no rounding error.
  EXPECT_EQ(k[0].w, 0.0f);
  // Quadratic spacing: the sample next to the centre sits at 3 (1/12)^2.
  EXPECT_FLOAT_EQ(k[12].w, -3.0f / 144.0f);
  EXPECT_FLOAT_EQ(k[13].w, 3.0f / 144.0f);
  // Symmetric weights: the samples at -o and +o weigh the same.
  for (i32 i = 1; i <= 12; ++i) EXPECT_FLOAT_EQ(k[i].y, k[25 - i].y) << i;
  // The narrow blue profile keeps more of its weight at the centre than red.
  EXPECT_GT(k[0].z, k[0].x);
  // The sample beside the centre stands for a much smaller area than the outermost one, yet must
  // weigh more, because the blue profile has almost died away at 3.
  EXPECT_GT(k[12].z, k[1].z);
}

TEST(SssKernel, ChannelsSumToOneAndStrengthMovesWeightToTheCentre) {
  // Covers odd and even counts, both ranges and both limits.
  for (i32 n : {2, 7, 20, 25, 40}) {
    Kernel k;
    ComputeSubsurfaceScatteringKernel(n, kSkinFalloff, kUnitStrength, k);
    for (f32 s : ChannelSums(k, n)) EXPECT_NEAR(s, 1.0f, 1e-5f) << n;
    for (i32 i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(k[i].x) && std::isfinite(k[i].z)) << n << " " << i;

    ComputeSubsurfaceScatteringKernel(n, kSkinFalloff, kZeroStrength, k);
    // Exact comparison is possible: 0 times a finite weight is 0, and 0 + (1 - 0) is 1.
    EXPECT_EQ(k[0].x, 1.0f);
    EXPECT_EQ(k[0].y, 1.0f);
    EXPECT_EQ(k[0].z, 1.0f);
    for (i32 i = 1; i < n; ++i) EXPECT_TRUE(k[i].x == 0.0f && k[i].y == 0.0f && k[i].z == 0.0f) << n << " " << i;
  }
  // A partial strength keeps the sums.
  const f32 half[3] = {0.5f, 0.25f, 0.75f};
  Kernel unit, k;
  ComputeSubsurfaceScatteringKernel(25, kSkinFalloff, kUnitStrength, unit);
  ComputeSubsurfaceScatteringKernel(25, kSkinFalloff, half, k);
  for (f32 s : ChannelSums(k, 25)) EXPECT_NEAR(s, 1.0f, 1e-5f);
  // The centre gets the share taken from the others: green at strength 0.25 keeps a quarter of its
  // weight and gains 0.75. The other entries are merely scaled, as the next line checks for blue.
  EXPECT_FLOAT_EQ(k[0].y, 0.25f * unit[0].y + 0.75f);
  EXPECT_FLOAT_EQ(k[5].z, 0.75f * unit[5].z);
}

TEST(SssKernel, SampleCountsOutsideTheKernelAreClamped) {
  Kernel k, expected;
  for (auto [given, clamped] : {std::pair{1, 2}, std::pair{-7, 2}, std::pair{41, 40}, std::pair{1000, 40}}) {
    ComputeSubsurfaceScatteringKernel(given, kSkinFalloff, kUnitStrength, k);
    ComputeSubsurfaceScatteringKernel(clamped, kSkinFalloff, kUnitStrength, expected);
    // Runs over all 40 entries and not just those in use, so the cleared tail is compared as well.
    // Both calls do the same arithmetic, hence the exact comparison.
    for (i32 i = 0; i < Sss::kMaxSamples; ++i) {
      EXPECT_EQ(k[i].x, expected[i].x) << given;
      EXPECT_EQ(k[i].w, expected[i].w) << given;
    }
  }
}

::talv::fixtures::ShaderFileSpec SssSpec() {
  using ::talv::testing::TechniqueWords;
  ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  // Two passes for each of two techniques make the four passes assigned below. The key has 12
  // bytes, and the second technique differs by a 1 in word 0, which is what SetMode(1) asks for.
  spec.passCount = 2;
  spec.techniqueSize = 12;
  spec.stateRecords[6] = {TechniqueWords(12, {}), TechniqueWords(12, {{0, 1}})};
  // Maps ids 128, 129 and 130 to slots 0, 1 and 2, the slots that the input test reads.
  spec.textureLists = {{0, {{128, 128, 0, 0, "sDepth"}, {129, 129, 1, 0, "sImage"}, {130, 130, 2, 0, "sMask"}}}};
  spec.passes.assign(4, spec.passes[0]);
  return spec;
}

class SssShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the code below could use a manager that was never made.
    if (HasFatalFailure()) return;
    orgl::S_CAMERA& camera = manager->m_defaultCamera;
    camera.view = orgl::kIdentityMatrix;
    // A plain translation by 5, whose inverse is easy to recognise by its -5.
    camera.view.m[3][0] = 5.0f;
    camera.nearZ = 1.0f;
    camera.farZ = 100.0f;
    camera.fieldOfView = 1.0f;
    camera.aspect = 2.0f;
    camera.flags = 0;
  }
  Sss* MakeSss() {
    orgl::CShader* s = Make<Sss>(SssSpec());
    // ASSERT_NE cannot be used in a function that returns a value, so the callers assert the
    // pointer again before using it.
    EXPECT_NE(s, nullptr);
    return static_cast<Sss*>(s);
  }
  orgl::CDX11Texture* Texture() {
    orgl::CDX11Texture* t = device->CreateTexture(16, 16, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    resources.push_back(t);
    return t;
  }
  // Runs the first pass alone, in the order the shader requires. A failed assertion here ends this
  // helper but not the calling test.
  static void Commit(Sss* s) {
    ASSERT_TRUE(s->Begin());
    ASSERT_TRUE(s->BeginPass(0));
    s->CommitChanges();
    s->EndPass();
    s->End();
  }
  // Returns a copy, so a test can keep the values of one commit and compare them after the next.
  // It suits constants stored by value; the kernel and the view inverse are read through their
  // storage pointer.
  static std::array<f32, 4> SlotOf(const Sss* s, u32 slot) {
    const f32* v = s->m_ownTable->Slot(slot).value.floats;
    return {v[0], v[1], v[2], v[3]};
  }
};

TEST_F(SssShaderTest, CommitWritesTheBlurConstants) {
  Sss* s = MakeSss();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetSampleCount(), 25);
  EXPECT_EQ(s->GetWidth(), 0.012f);
  Kernel expected;
  ComputeSubsurfaceScatteringKernel(25, kSkinFalloff, kSkinStrength, expected);
  Commit(s);
  const orgl::CShaderParameterTable& t = *s->m_ownTable;
  EXPECT_EQ(SlotOf(s, Sss::eSSS_HALF_TEXEL)[0], 0.5f / 64.0f);  // the 64 x 32 back buffer
  EXPECT_EQ(SlotOf(s, Sss::eSSS_HALF_TEXEL)[1], 0.5f / 32.0f);
  EXPECT_EQ(t.Slot(Sss::eSSS_SAMPLE_COUNT).value.words[0], 25u);
  EXPECT_EQ(SlotOf(s, Sss::eSSS_WIDTH)[0], 0.012f);
  EXPECT_EQ(SlotOf(s, Sss::eSSS_INV_SCALE)[0], 0.01f);
  const f32 tangent = std::tan(0.5f);
  // Near 1 and far 100 give a = 1 and b = 100, so the terms are 100 / (1 - 100) and 100 / (100 -
  // 1); the field of view of 1 gives tan(0.5).
  EXPECT_EQ(SlotOf(s, Sss::eSSS_DEPTH), (std::array<f32, 4>{100.0f / -99.0f, 100.0f / 99.0f, tangent * 2.0f, tangent}));
  const auto* kernel = static_cast<const orgl::S_FLOAT_VECTOR4*>(t.Slot(Sss::eSSS_KERNEL).value.storage);
  // The same address shows that the table refers to the shader's own array, so a later
  // recomputation reaches it without attaching again.
  EXPECT_EQ(kernel, s->GetKernel());
  EXPECT_EQ(kernel[3].y, expected[3].y);
  const auto* v2w = static_cast<const orgl::S_FLOAT_MATRIX44*>(t.Slot(Sss::eSSS_V2W).value.storage);
  EXPECT_EQ(v2w->m[3][0], -5.0f);

  // Swapped planes: a = 100, b = 1.
  manager->m_defaultCamera.flags = orgl::kCameraReversedDepth;
  s->SetSampleCount(30);
  const f32 width = 0.02f;
  s->SetWidth(&width);
  // The null call follows the real one, so the 0.02 found after the commit shows that it changed
  // nothing.
  s->SetWidth(nullptr);
  s->SetScale(4.0f);
  Commit(s);
  EXPECT_EQ(t.Slot(Sss::eSSS_SAMPLE_COUNT).value.words[0], 30u);
  EXPECT_EQ(SlotOf(s, Sss::eSSS_WIDTH)[0], 0.02f);
  EXPECT_EQ(SlotOf(s, Sss::eSSS_INV_SCALE)[0], 0.25f);
  EXPECT_FLOAT_EQ(SlotOf(s, Sss::eSSS_DEPTH)[0], 1.0f / 99.0f);
  EXPECT_FLOAT_EQ(SlotOf(s, Sss::eSSS_DEPTH)[1], -100.0f / 99.0f);

  // Counts outside 2-40 are clamped before the kernel is built.
  s->SetSampleCount(1);
  EXPECT_EQ(s->GetSampleCount(), 2);
  s->SetSampleCount(64);
  EXPECT_EQ(s->GetSampleCount(), 40);
  ComputeSubsurfaceScatteringKernel(40, kSkinFalloff, kSkinStrength, expected);
  EXPECT_EQ(s->GetKernel()[39].w, expected[39].w);
}

TEST_F(SssShaderTest, DegenerateCameraKeepsTheLastTerms) {
  Sss* s = MakeSss();
  ASSERT_NE(s, nullptr);
  // This first commit supplies the regular values that the second one has to leave in place.
  Commit(s);
  const std::array<f32, 4> depth = SlotOf(s, Sss::eSSS_DEPTH);
  orgl::S_CAMERA& camera = manager->m_defaultCamera;
  // Equal planes would make both depth denominators zero.
  camera.nearZ = camera.farZ = 3.0f;
  // The first row becomes all zero, so the matrix has no inverse.
  camera.view.m[0][0] = 0.0f;  // singular
  Commit(s);
  EXPECT_EQ(SlotOf(s, Sss::eSSS_DEPTH), depth);
  const auto* v2w = static_cast<const orgl::S_FLOAT_MATRIX44*>(s->m_ownTable->Slot(Sss::eSSS_V2W).value.storage);
  EXPECT_EQ(v2w->m[3][0], -5.0f);
  EXPECT_EQ(v2w->m[0][0], 1.0f);
}

TEST_F(SssShaderTest, ModeOneLeavesTheHalfTexelAlone) {
  Sss* s = MakeSss();
  ASSERT_NE(s, nullptr);
  s->SetMode(1);
  EXPECT_EQ(s->GetMode(), 1u);
  // Values that no commit would compute for this back buffer, so an overwrite cannot go unnoticed.
  const f32 mine[2] = {7.0f, 9.0f};
  s->m_ownTable->SetShaderConstantVector2(Sss::eSSS_HALF_TEXEL, mine);
  Commit(s);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_TECHNIQUE], 1u);  // key word 0 follows the mode
  EXPECT_EQ(SlotOf(s, Sss::eSSS_HALF_TEXEL)[0], 7.0f);
  EXPECT_EQ(SlotOf(s, Sss::eSSS_HALF_TEXEL)[1], 9.0f);
  // Going back to mode 0 must replace the foreign values again, which shows that the mode is
  // looked at in each commit.
  s->SetMode(0);
  Commit(s);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_TECHNIQUE], 0u);
  EXPECT_EQ(SlotOf(s, Sss::eSSS_HALF_TEXEL)[0], 0.5f / 64.0f);
}

TEST_F(SssShaderTest, InputsGoToTheirIdsAndAClearedInputHoldsNoData) {
  Sss* s = MakeSss();
  ASSERT_NE(s, nullptr);
  orgl::CDX11Texture* image = Texture();
  orgl::CDX11Texture* depth = Texture();
  s->SetInputs(image, depth, nullptr);
  EXPECT_EQ(s->GetInputData(0), &depth->m_binding);
  EXPECT_EQ(s->GetInputData(1), &image->m_binding);
  EXPECT_EQ(s->GetInputData(2), nullptr);
  // One reference comes from creating the texture and one is held by the shader.
  EXPECT_EQ(image->GetRefCount(), 2u);
  ASSERT_TRUE(s->Begin());
  ASSERT_TRUE(s->BeginPass(0));
  s->CommitChanges();
  EXPECT_EQ(s->m_textureSlots[0], &depth->m_binding);
  EXPECT_EQ(s->m_textureSlots[1], &image->m_binding);
  EXPECT_EQ(s->m_textureSlots[2], orgl::CShader::UnsetTexture());  // no owner: left alone
  s->EndPass();
  s->End();

  // Data handed in without its object is not kept.
  EXPECT_TRUE(s->SetTextureParameter(129, &image->m_binding, nullptr));
  EXPECT_EQ(s->GetInputData(1), nullptr);
  // The call gave up the shader's reference although it was handed a binding, leaving the one from
  // creation.
  EXPECT_EQ(image->GetRefCount(), 1u);
  // 131 is the first id past the inputs. It goes to the base class, which refuses it here and
  // takes no reference.
  EXPECT_FALSE(s->SetTextureParameter(131, &image->m_binding, image));
  EXPECT_EQ(image->GetRefCount(), 1u);
}

}  // namespace
}  // namespace test::sss_blur_shader
