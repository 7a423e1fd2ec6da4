// Output and state accessories on shaders made from shader-set fixtures.
#include "engine/shader/output_accessories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/maths.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/scene_environment.h"

namespace {

using orgl::CShader;
using orgl::CShaderAccessory;
using talv::testing::Described;

// Base fixture for the tests below: it adds six accessory creators to whatever the shared fixture
// sets up. The G-buffer options sit in a singleton that outlives a single test, so ReleaseMore
// empties it; entries left behind would change the counts and capacities checked here.
class OutputAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    orgl::CMultiRenderTargetAccessoryCreator::Register();
    orgl::CGBufferAccessoryCreator::Register();
    orgl::CColorControllerAccessoryCreator::Register();
    orgl::CRenderStateControlAccessoryCreator::Register();
    orgl::CRefractionAccessoryCreator::Register();
    orgl::CRefractionPrePassAccessoryCreator::Register();
  }
  void ReleaseMore() override { orgl::CGBufferAccOptions::Instance().Clear(); }
  // Uses EXPECT because ASSERT macros cannot stand in a function that returns a value. The failure
  // is recorded and null handed back, so callers check their shader first.
  CShaderAccessory* Accessory(CShader* shader, const char* name) {
    CShaderAccessory* a = shader ? shader->FindAccessory(name) : nullptr;
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
};

// Two shaders get the same colour, but only the one that names target 8 may pass it on to vRGB.
TEST_F(OutputAccessoryTest, MrtWritesItsColourOnlyForTargetEight) {
  // A description that names no target at all is refused.
  EXPECT_EQ(Make(Spec({Described("MRT")})), nullptr);
  CShader* eight = Make(Spec({Described("MRT", {{"RT1", 1}, {"RT2", 8}})}));
  CShader* one = Make(Spec({Described("MRT", {{"RT1", 1}})}));
  ASSERT_NE(eight, nullptr);
  ASSERT_NE(one, nullptr);
  for (CShader* shader : {eight, one}) {
    EXPECT_EQ(Floats(shader, "vRGB", 4), (std::vector<f32>{1, 1, 1, 1}));
    static_cast<orgl::CMultiRenderTargetAccessory*>(Accessory(shader, "MRT"))->m_colour = {0.5f, 0.25f, 0, 1};
    Draw(shader);
    Finish(shader);
  }
  EXPECT_EQ(Floats(eight, "vRGB", 4), (std::vector<f32>{0.5f, 0.25f, 0, 1}));
  EXPECT_EQ(Floats(one, "vRGB", 4), (std::vector<f32>{1, 1, 1, 1}));
  // A second colour after a finished draw shows that the constant follows the field on later draws
  // too, not just on the first.
  static_cast<orgl::CMultiRenderTargetAccessory*>(Accessory(eight, "MRT"))->m_colour = {0, 0, 1, 1};
  Draw(eight);
  EXPECT_EQ(Floats(eight, "vRGB", 4), (std::vector<f32>{0, 0, 1, 1}));
  Finish(eight);
}

TEST_F(OutputAccessoryTest, GBufferEntriesAreSharedByShaderType) {
  orgl::CGBufferAccOptions& options = orgl::CGBufferAccOptions::Instance();
  // Room for two entries: types 7 and 9 fill the table, which is why type 10 is refused further
  // down.
  const u32 capacity = 2;
  ASSERT_TRUE(orgl::CGBufferAccessory::InitOptionTable(&capacity));
  EXPECT_FALSE(options.Initialize(&capacity, nullptr));  // already made
  ASSERT_NE(Make(Spec({Described("GBuffer", {{"ShaderType", 7}, {"DepthInMRT", 1}, {"MRTNum", 3}})})), nullptr);
  // Same type with other options: the shader is still made, but the entry keeps the first one's
  // values, 1 and 3, and the count stays 1.
  ASSERT_NE(Make(Spec({Described("GBuffer", {{"ShaderType", 7}, {"DepthInMRT", 0}, {"MRTNum", 5}})})), nullptr);
  const u32 seven = 7;
  const orgl::S_GBUFFER_OPTION* entry = options.Find(&seven);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->depthInMRT, 1u);
  EXPECT_EQ(entry->mrtNum, 3u);
  EXPECT_EQ(options.GetCount(), 1u);
  // Adding a key that is already present gives null instead of the existing entry.
  EXPECT_EQ(options.Add(&seven), nullptr);
  // Type 0 takes no entry; a negative type and a full table refuse.
  EXPECT_NE(Make(Spec({Described("GBuffer")})), nullptr);
  EXPECT_EQ(options.GetCount(), 1u);
  EXPECT_EQ(Make(Spec({Described("GBuffer", {{"ShaderType", u32(-2)}})})), nullptr);
  EXPECT_NE(Make(Spec({Described("GBuffer", {{"ShaderType", 9}})})), nullptr);
  EXPECT_EQ(Make(Spec({Described("GBuffer", {{"ShaderType", 10}})})), nullptr);
  const u32 none = 0;
  // Unlike the direct Initialize call above, InitOptionTable replaces a table that exists. With
  // capacity 0 the old entries are gone and lookups find nothing.
  ASSERT_TRUE(orgl::CGBufferAccessory::InitOptionTable(&none));
  EXPECT_EQ(options.GetCapacity(), 0u);
  EXPECT_EQ(options.Find(&seven), nullptr);
}

TEST_F(OutputAccessoryTest, GBufferMatrixIsTheInverseTransposedView) {
  const u32 capacity = 4;
  ASSERT_TRUE(orgl::CGBufferAccessory::InitOptionTable(&capacity));
  CShader* shader = Make(Spec({Described("GBuffer", {{"ShaderType", 3}}), Described("ColorController")}));
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(Floats(shader, "ccrACol", 3), (std::vector<f32>{0, 0, 0}));
  EXPECT_EQ(Floats(shader, "ccrMCol", 3), (std::vector<f32>{1, 1, 1}));
  // Scales x by 2 and y by 4, then moves by (1, 2, 3), with the translation in the last row. The
  // inverse scales by 0.5 and 0.25 and moves by (-1/2, -2/4, -3), which gives the -0.5, -0.5 and
  // -3 expected below.
  manager->m_defaultCamera.view = {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
  Draw(shader);
  EXPECT_EQ(Floats(shader, "mITW2V", 16)[0], 1.0f);  // not read: unchanged
  Use(shader, "mITW2V");
  // Cleared so that the dirty check below can only see what this one commit wrote.
  shader->m_ownTable->m_dirty = 0;
  CommitOnly(shader, "GBuffer");
  const std::vector<f32> m = Floats(shader, "mITW2V", 16);
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[5], 0.25f);
  EXPECT_FLOAT_EQ(m[3], -0.5f);  // the translation, transposed into column 3
  EXPECT_FLOAT_EQ(m[7], -0.5f);
  EXPECT_FLOAT_EQ(m[11], -3.0f);
  EXPECT_TRUE(Dirty(shader, "mITW2V"));
  // Same view, clean table: a second commit must not mark the matrix again.
  shader->m_ownTable->m_dirty = 0;
  CommitOnly(shader, "GBuffer");
  EXPECT_FALSE(Dirty(shader, "mITW2V"));
  Finish(shader);
}

TEST_F(OutputAccessoryTest, RenderStateControlForcesAndRestores) {
  // Color without Depth is not enough to make the accessory.
  EXPECT_EQ(Make(Spec({Described("RenderStateControl", {{"Color", 1}})})), nullptr);
  CShader* shader = Make(Spec({Described("RenderStateControl", {{"Color", 0}, {"Depth", 0}, {"ZTest", 0}})}));
  ASSERT_NE(shader, nullptr);
  CShaderAccessory* control = Accessory(shader, "RenderStateControl");
  // Gives target 3 the mask 0xD while the others stay at 0xF. End must therefore put back a saved
  // mask per target; writing one default to all eight would fail.
  device->SetColorWriteBits(3, 5, true);
  const std::vector<std::string> begin = Record([&] { EXPECT_TRUE(control->Begin(shader)); });
  EXPECT_EQ(Count(begin, "SetColorWriteMask"), 8u);
  EXPECT_EQ(Count(begin, "SetDepthWrite"), 1u);
  EXPECT_EQ(Count(begin, "SetStencilWriteMask"), 1u);
  EXPECT_EQ(Count(begin, "SetDepthTest"), 1u);
  for (u32 t = 0; t < 8; ++t) EXPECT_EQ(device->GetColorWriteMask(t), 0u);
  EXPECT_FALSE(device->GetDepthWrite());
  EXPECT_EQ(device->GetStencilWriteMask(), 0u);
  EXPECT_FALSE(device->GetDepthTest());
  const std::vector<std::string> end = Record([&] { control->End(shader); });
  EXPECT_EQ(Count(end, "SetColorWriteMask"), 8u);
  EXPECT_EQ(device->GetColorWriteMask(3), 0xDu);
  EXPECT_EQ(device->GetColorWriteMask(0), 0xFu);
  EXPECT_TRUE(device->GetDepthWrite());
  EXPECT_EQ(device->GetStencilWriteMask(), 255u);
  EXPECT_TRUE(device->GetDepthTest());
  // A second End has nothing to restore.
  EXPECT_TRUE(Record([&] { control->End(shader); }).empty());
}

// Covers three set-ups: Blending 3 turns blending off, Blending 1 forces one blend word on the
// eight targets, and a description without Blending is used to check the alpha reference.
TEST_F(OutputAccessoryTest, RenderStateControlBlending) {
  CShader* disable = Make(Spec({Described("RenderStateControl", {{"Color", 1}, {"Depth", 1}, {"Blending", 3}})}));
  CShader* word = Make(Spec({Described("RenderStateControl", {{"Color", 1}, {"Depth", 1}, {"Blending", 1}})}));
  CShader* alpha = Make(Spec({Described("RenderStateControl", {{"Color", 1}, {"Depth", 1}})}));
  ASSERT_NE(disable, nullptr);
  ASSERT_NE(word, nullptr);
  ASSERT_NE(alpha, nullptr);
  // Only target 2 is switched on. Begin makes a single SetBlendEnable call and target 2 then reads
  // false, so targets that were already off get no call.
  device->SetBlendEnable(2, true);
  CShaderAccessory* control = Accessory(disable, "RenderStateControl");
  EXPECT_EQ(Count(Record([&] { EXPECT_TRUE(control->Begin(disable)); }), "SetBlendEnable"), 1u);
  EXPECT_FALSE(device->GetBlendEnable(2));
  EXPECT_EQ(Count(Record([&] { control->End(disable); }), "SetBlendEnable"), 1u);
  EXPECT_TRUE(device->GetBlendEnable(2));

  // Read from target 0 but compared with all eight after End, so the targets must start with equal
  // blend words.
  const u32 before = device->GetBlendWord(0);
  control = Accessory(word, "RenderStateControl");
  EXPECT_TRUE(control->Begin(word));
  for (u32 t = 0; t < 8; ++t) EXPECT_EQ(device->GetBlendWord(t), 0x114422u);
  control->End(word);
  for (u32 t = 0; t < 8; ++t) EXPECT_EQ(device->GetBlendWord(t), before);

  // Begin replaces the reference 100 by 0 and leaves the function at 4.
  device->SetAlphaTestFunc(4, 100);
  control = Accessory(alpha, "RenderStateControl");
  EXPECT_TRUE(control->Begin(alpha));
  EXPECT_EQ(device->GetAlphaRef(), 0u);
  EXPECT_EQ(device->GetAlphaFunc(), 4u);
  device->SetAlphaTestFunc(4, 50);  // a pass changed it: the commit forces it again
  control->Commit(alpha);
  EXPECT_EQ(device->GetAlphaRef(), 0u);
  control->End(alpha);
  // The value from before Begin comes back, not the 50 set in between.
  EXPECT_EQ(device->GetAlphaRef(), 100u);
}

TEST_F(OutputAccessoryTest, PrePassAlphaReference) {
  struct Case {
    f32 threshold;
    u32 reference;
  };
  // The threshold is scaled to 0-255 and clamped: 0.75 * 255 = 191.25 gives 191, 1.5 ends at 255
  // and -1 at 0. NaN needs a defined result of its own, because converting it to an integer is
  // undefined in C++.
  for (const Case& c : {Case{0.75f, 191}, Case{1.5f, 255}, Case{-1, 0}, Case{1.0f, 255},
                        Case{std::numeric_limits<f32>::quiet_NaN(), 0}})
    EXPECT_EQ(orgl::CRefractionPrePassAccessory::AlphaReference(c.threshold), c.reference) << c.threshold;
  CShader* shader = Make(Spec({Described("RefractionPrePass")}));
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(Floats(shader, "fRpAlphaThres", 1)[0], 0.75f);
  device->SetAlphaTestFunc(4, 20);
  CShaderAccessory* prePass = Accessory(shader, "RefractionPrePass");
  EXPECT_TRUE(prePass->Begin(shader));
  EXPECT_EQ(device->GetAlphaRef(), 191u);
  // Changed between Begin and Commit: the commit has to read the constant again, and 1.5 clamps to
  // 255.
  shader->m_ownTable->SetShaderConstantFloat(SlotOf(shader, "fRpAlphaThres"), 1.5f);
  prePass->Commit(shader);
  EXPECT_EQ(device->GetAlphaRef(), 255u);
  // Restores the 20 set before Begin, not the 191 that Begin put there.
  prePass->End(shader);
  EXPECT_EQ(device->GetAlphaRef(), 20u);
  EXPECT_EQ(device->GetAlphaFunc(), 4u);
}

TEST_F(OutputAccessoryTest, RefractionFromTheCamera) {
  // Maps texture ids 34 and 35 to slots 4 and 5, where the bindings are looked for below.
  CShader* shader = Make(Spec({Described("Refraction")}, {{34, 4}, {35, 5}}));
  ASSERT_NE(shader, nullptr);
  orgl::S_CAMERA& camera = manager->m_defaultCamera;
  // Eye at z = 10 looking at the origin: the normalised direction is (0, 0, -1). The identity view
  // makes the camera's x axis (1, 0, 0).
  camera.eye = {0, 0, 10, 1};
  camera.target = {0, 0, 0, 1};
  camera.view = camera.viewProjection = orgl::kIdentityMatrix;
  camera.nearZ = 1.0f;
  camera.farZ = 3.0f;
  camera.flags = 0;
  Draw(shader);
  CommitOnly(shader, "Refraction");
  EXPECT_EQ(Floats(shader, "vCameraDir", 3), (std::vector<f32>{0, 0, -1}));
  EXPECT_EQ(Floats(shader, "vCameraViewX", 3), (std::vector<f32>{1, 0, 0}));
  // With near 1 and far 3 the pair equals 1/near = 1 and 1/far - 1/near = 1/3 - 1 = -2/3. So x + y
  // * depth runs from 1/near at depth 0 to 1/far at depth 1.
  const std::vector<f32> d2z = Floats(shader, "vD2Z", 2);
  EXPECT_FLOAT_EQ(d2z[0], 1.0f);
  EXPECT_FLOAT_EQ(d2z[1], -2.0f / 3.0f);
  EXPECT_EQ(Param(shader, "mRrW2T").dirtyCount, 0u);  // no refraction texture yet
  // Static because the shader stores the addresses and no holder is passed to keep the bindings
  // alive; locals would be gone once the test body returns.
  static const orgl::S_TEXTURE_BINDING first, second;
  EXPECT_TRUE(shader->SetTextureParameter(34, &first, nullptr));
  EXPECT_TRUE(shader->SetTextureParameter(35, &second, nullptr));
  CommitOnly(shader, "Refraction");
  EXPECT_EQ(shader->m_textureSlots[4], &first);
  EXPECT_EQ(shader->m_textureSlots[5], &second);
  // Columns 0, 1 and 3 of the texture projection of the identity.
  EXPECT_EQ(Floats(shader, "mRrW2T", 12),
            (std::vector<f32>{0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 0, 1}));
  // Twelve floats fill three registers. The first row takes clip x from -1..1 to 0..1; the second
  // also flips, so clip y = 1 becomes 0.
  EXPECT_EQ(Param(shader, "mRrW2T").dirtyCount, 3u);
  Finish(shader);
}

}  // namespace
