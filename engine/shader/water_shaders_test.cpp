// Water and static-illumination shaders: the derived water colours in both
// lighting modes, the Fresnel terms, the texture's RGB scale and the
// technique it asks for, the calm and stream phases, the static range and
// the reflection camera.
#include "engine/shader/water_shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader_test_fixture.h"
#include "tools/fixtures/texture_file.h"

namespace orgl::water_shaders_test {
namespace {

using ::talv::fixtures::ShaderFileSpec;

// Technique records of four words: word 1 the lighting mode, word 3 the RGB scale.
ShaderFileSpec WaterSpec(std::vector<u32> modes = {0}) {
  // Records are pushed unscaled before scaled within each mode, whatever the order of modes, so
  // WaterSpec({0}) gives technique 0 as (mode 0, scale off) and technique 1 as (mode 0, scale on).
  // A test that checks a technique index depends on this order.
  ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  spec.techniqueSize = 16;
  for (u32 mode : {0u, 1u})
    for (u32 scaled : {0u, 1u}) {
      bool wanted = false;
      for (u32 m : modes) wanted = wanted || m == mode;
      if (!wanted) continue;
      std::vector<u8> record(16, 0);
      // Only the low byte of a word is written, so byte 4 is word 1 and byte 12 is word 3. The
      // rest of the record stays zero.
      record[4] = u8(mode);
      record[12] = u8(scaled);
      spec.stateRecords[6].push_back(record);
    }
  // Copies the simple pass once per technique record, so the two lists keep the same length when a
  // mode is filtered out.
  spec.passes.assign(spec.stateRecords[6].size(), spec.passes[0]);
  return spec;
}

// Owns what a lit water test needs for as long as the test runs: the sun, the environment, the
// camera and the loaded texture contexts. The environment points at the sun and camera members, so
// they have to outlive its use by the manager.
class WaterShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    // The environment is a member of this fixture, so the manager is detached from it before
    // teardown goes on. The manager is checked first because setup may have failed before creating
    // it.
    if (manager) manager->SetEnvironment(nullptr);
    for (CDX11TexContext* c : contexts) ReleaseResourceRef(c);
    contexts.clear();
  }
  template <class T>
  T* MakeWater(const ShaderFileSpec& spec = WaterSpec()) {
    return static_cast<T*>(Make<T>(spec));
  }
  // Returns a pointer into the live slot, so a value has to be read after the commit that is meant
  // to produce it.
  static const f32* Value(const CShader* s, u32 slot) { return s->m_ownTable->Slot(slot).value.floats; }
  // One sun straight above, a sky light, the ambient colour and a camera
  // looking down at 45 degrees.
  void LightScene() {
    sun[0] = {0.0f, -1.0f, 0.0f, 0.0f};
    sun[1] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Starting from the manager's defaults keeps the fields not assigned below at usable values.
    // The same is done for the camera.
    environment = manager->m_defaultEnvironment;
    environment.counts[eLIGHT_DIRECTIONAL] = 1;
    environment.lights[eLIGHT_DIRECTIONAL] = sun;
    environment.counts[eLIGHT_HEMISPHERE] = 0;
    for (u32 c = 0; c < 3; ++c) environment.ambient[c] = 0.2f;
    environment.ambient[3] = 1.0f;
    camera = manager->m_defaultCamera;
    camera.eye = {0.0f, 10.0f, 0.0f, 1.0f};
    camera.target = {0.0f, 0.0f, 10.0f, 1.0f};
    environment.camera = &camera;
    manager->SetEnvironment(&environment);
    static constexpr f32 kDiffuse[4] = {1.0f, 0.5f, 0.25f, 0.5f};
    manager->GetTable(eST_MATERIAL)->SetShaderConstantVector(eMS_DIFF, kDiffuse);
  }
  // Writes the described file to memory and loads it through the device. A null result is handed
  // back for the caller to assert on. Any other context is also recorded, so ReleaseMore drops its
  // reference and tests must not release it themselves.
  CDX11TexContext* LoadTextures(const ::talv::fixtures::GtFile& file) {
    const std::vector<u8> bytes = ::talv::fixtures::WriteTextureFile(file);
    CByteArrayInputStream stream;
    // The stream reads a local buffer that is gone when this function returns, so loading has to
    // be finished within the call.
    stream.Open(bytes.data(), 0, bytes.size());
    CDX11TexContext* c = device->LoadTextureFile(&stream, 0, 16);
    if (c) contexts.push_back(c);
    return c;
  }

  S_FLOAT_VECTOR4 sun[2] = {};
  S_SCENE_ENVIRONMENT environment{};
  S_CAMERA camera{};
  std::vector<CDX11TexContext*> contexts;
};

TEST_F(WaterShaderTest, WithoutLightsTheSunSitsJustAboveTheHorizon) {
  auto* s = MakeWater<CWaterShaderBase>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetRgbScale(), 1.0f);
  EXPECT_NE(s->FindParameterTableOf(WaterDepthRangeList()), nullptr) << "the depth-range table was added";
  s->CommitChanges();
  EXPECT_FLOAT_EQ(Value(s, eWT_FAD)[3], 10000.0f);
  for (u32 c = 0; c < 4; ++c) EXPECT_EQ(Value(s, eWT_COL0)[c], 0.0f) << "no transmission";
  EXPECT_FLOAT_EQ(Value(s, eWT_F0)[0], 0.020372139f);
  // The first components of the two Fresnel terms add up to 1 while the colours are at their
  // defaults.
  EXPECT_FLOAT_EQ(Value(s, eWT_F1)[0], 1.0f - 0.020372139f);
  EXPECT_EQ(Value(s, eWT_F1)[3], 0.0f) << "mode A";
  const f32 half[3] = {0.5f, 0.5f, 0.5f};
  // Only the refraction colour changes here, with no new light or camera. The halved result shows
  // that this change by itself is enough to have the Fresnel term derived again.
  s->m_ownTable->SetShaderConstantFloat3(eWT_RF_COL, half);
  s->CommitChanges();
  EXPECT_FLOAT_EQ(Value(s, eWT_F0)[0], 0.5f * 0.020372139f) << "a new refraction colour alone";
}

TEST_F(WaterShaderTest, ColoursOfModeA) {
  auto* s = MakeWater<CWaterShaderBase>();
  ASSERT_NE(s, nullptr);
  LightScene();
  s->CommitChanges();
  const f32* col0 = Value(s, eWT_COL0);
  const f32* col1 = Value(s, eWT_COL1);
  const f32* col2 = Value(s, eWT_COL2);
  EXPECT_NEAR(col0[0], 0.97444858f, 1e-5f);
  EXPECT_NEAR(col0[2], 0.24425784f, 1e-5f);
  EXPECT_NEAR(col1[1], 0.04826663f, 1e-6f);
  EXPECT_EQ(col1[3], 1.0f);
  EXPECT_NEAR(col2[0], 0.04799380f, 1e-6f);
  EXPECT_NEAR(col2[3], -0.88499488f, 1e-5f);
  EXPECT_NEAR(Value(s, eWT_FAD)[0], -0.50265753f, 1e-5f);
  // The same component was 10000 in the test without lights, so this also shows that the sun was
  // picked up.
  EXPECT_FLOAT_EQ(Value(s, eWT_FAD)[3], 1.0f);

  // A depth of 0 absorbs nothing: no colour at all.
  s->m_ownTable->SetShaderConstantFloat(eWT_DEP, 0.0f);
  s->CommitChanges();
  for (const u32 slot : {eWT_COL0, eWT_COL1, eWT_COL2})
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(Value(s, slot)[c], 0.0f) << slot;
}

TEST_F(WaterShaderTest, ColoursAndFresnelOfModeB) {
  // Leaving out the mode 0 records means that the shader can only land on a mode B technique.
  auto* s = MakeWater<CWaterShaderBase>(WaterSpec({1}));
  ASSERT_NE(s, nullptr);
  LightScene();
  s->CommitChanges();
  EXPECT_NEAR(Value(s, eWT_COL2)[0], 1.19365562f, 1e-5f);
  EXPECT_EQ(Value(s, eWT_COL1)[3], 0.0f);
  EXPECT_NEAR(Value(s, eWT_FDIF)[1], -0.29272870f, 1e-5f);
  EXPECT_NEAR(Value(s, eWT_FAMB)[2], -2.85952653f, 1e-5f);
  EXPECT_NEAR(Value(s, eWT_F0)[3], 0.75019317f, 1e-6f);
  // In mode B the fourth components are also a pair adding up to 1, while mode A leaves this one
  // at 0.
  EXPECT_NEAR(Value(s, eWT_F1)[3], 1.0f - 0.75019317f, 1e-6f);

  // Without light and ambient the shares are not finite; they pass as they are.
  environment.counts[eLIGHT_DIRECTIONAL] = 0;
  for (f32& a : environment.ambient) a = 0.0f;
  // The environment was edited in place after it had been handed over, so it is set again before
  // the commit.
  manager->SetEnvironment(&environment);
  s->CommitChanges();
  EXPECT_FALSE(std::isfinite(Value(s, eWT_FDIF)[0]));
}

TEST_F(WaterShaderTest, TheWaterTexturesRgbScaleSelectsTheTechnique) {
  auto* s = MakeWater<CWaterShaderBase>(WaterSpec({0}));
  ASSERT_NE(s, nullptr);
  ::talv::fixtures::GtFile file;
  ::talv::fixtures::GtTexture scaled = ::talv::fixtures::GtPlain(1, 1, 1);
  f32 two = 2.0f;
  u32 twoBits;
  std::memcpy(&twoBits, &two, 4);
  // Block 0 holds a flag word and then the scale as the raw bits of a float. The bits are taken
  // with memcpy because the fixture stores blocks as integer words.
  scaled.blocks = {{0, {1, twoBits}}};
  ::talv::fixtures::GtTexture flagOff = scaled;
  flagOff.blocks = {{0, {0, twoBits}}};
  ::talv::fixtures::GtTexture oneWord = scaled;
  oneWord.blocks = {{0, {1}}};
  // Slot 0 has no block, slot 1 a valid scale of 2, slot 2 the same scale with its flag clear and
  // slot 3 the flag without a scale. All but slot 1 must fall back to 1.
  file.textures = {::talv::fixtures::GtPlain(1, 1, 1), scaled, flagOff, oneWord};
  CDX11TexContext* textures = LoadTextures(file);
  ASSERT_NE(textures, nullptr);
  EXPECT_EQ(CWaterShaderBase::GetTextureRgbScale(device, textures->GetSlot(0)), 1.0f);
  EXPECT_EQ(CWaterShaderBase::GetTextureRgbScale(device, textures->GetSlot(2)), 1.0f);
  EXPECT_EQ(CWaterShaderBase::GetTextureRgbScale(device, textures->GetSlot(3)), 1.0f) << "one word holds no scale";

  ASSERT_TRUE(s->SetMaterialTexture(6, textures->GetSlot(1), textures));
  EXPECT_EQ(s->GetRgbScale(), 2.0f);
  // Byte 12 of the request lines up with byte 12 of the technique records in WaterSpec. Setting
  // the texture only marks the technique as pending, and the index changes at the commit below.
  EXPECT_EQ(s->m_requested[12], 1);
  EXPECT_TRUE(s->m_flags & CShader::kFlagTechniquePending);
  s->CommitChanges();
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u) << "the scaled technique";
  EXPECT_EQ(s->m_waterTextureHolder, textures);

  ASSERT_TRUE(s->SetMaterialTexture(6, nullptr, nullptr));
  EXPECT_EQ(s->GetRgbScale(), 2.0f) << "no texture leaves the scale";
  ASSERT_TRUE(s->SetMaterialTexture(6, textures->GetSlot(0), textures));
  EXPECT_EQ(s->GetRgbScale(), 1.0f);
  EXPECT_EQ(s->m_requested[12], 0);
  // Leaves no texture bound to the shader when the fixture releases the contexts.
  ASSERT_TRUE(s->SetMaterialTexture(6, nullptr, nullptr));
}

TEST_F(WaterShaderTest, CalmAndStreamPhasesFollowTheTimer) {
  auto* calm = MakeWater<CCalmWaterShader2>();
  auto* stream = MakeWater<CStreamWaterShader>();
  ASSERT_TRUE(calm && stream);
  calm->CommitChanges();
  const f32 initial[4] = {0.01f, 0.0f, 0.0f, 0.0f};
  for (u32 c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(Value(calm, eWT_TRS)[c], initial[c]);

  const f32 timer[4] = {5.0f, 0.0f, 3600.0f, 0.0f};
  manager->GetTable(eST_SCENE)->SetShaderConstantVector(eSS_TIMER, timer);
  const f32 cycle[2] = {100.0f, 10.0f};
  calm->m_ownTable->SetShaderConstantVector2(eWT_RATE, cycle);
  calm->CommitChanges();
  // A timer of 5 is half of the second rate value, 10, which agrees with the expected phase of
  // 0.5.
  EXPECT_FLOAT_EQ(Value(calm, eWT_TRS)[1], 0.5f);
  EXPECT_FLOAT_EQ(Value(calm, eWT_TRS)[2], -0.5f);

  const f32 speed[4] = {1.0f, 2.0f, 0.25f, 0.5f};
  stream->m_ownTable->SetShaderConstantVector(eWT_RATE, speed);
  stream->CommitChanges();
  // The first two speeds come through unchanged. The last two are phases at time 5 without their
  // whole turns: 5 * 0.25 = 1.25 gives 0.25 and 5 * 0.5 = 2.5 gives 0.5.
  const f32 expected[4] = {1.0f, 2.0f, 0.25f, 0.5f};
  for (u32 c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(Value(stream, eWT_TRS)[c], expected[c]);
  // The phase moves only with a new rate, not with the passing of time.
  const f32 later[4] = {6.0f, 0.0f, 3600.0f, 0.0f};
  manager->GetTable(eST_SCENE)->SetShaderConstantVector(eSS_TIMER, later);
  stream->CommitChanges();
  // At time 6 a fresh phase would be 6 * 0.25 = 1.5, so 0.5. The old 0.25 shows that nothing was
  // derived again.
  EXPECT_FLOAT_EQ(Value(stream, eWT_TRS)[2], 0.25f);
}

TEST_F(WaterShaderTest, StaticIlluminationRange) {
  auto* s = MakeWater<CStaticIlluminationShader>(::talv::testing::SimpleSpec());
  ASSERT_NE(s, nullptr);
  s->CommitChanges();
  for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(Value(s, eSI_RAN)[c], 1.0f / 0.85f);
  // A range within the guard is kept as it is.
  const f32 ambient[3] = {1.0f, 1.0f, 0.5f};
  s->m_ownTable->SetShaderConstantFloat3(eSI_AM, ambient);
  s->CommitChanges();
  // An ambient of 1 leaves a range of 1 - 1 = 0, which must come back as 0 and not as an infinite
  // reciprocal. An ambient of 0.5 leaves 0.5, whose reciprocal is 2.
  EXPECT_EQ(Value(s, eSI_RAN)[0], 0.0f);
  EXPECT_FLOAT_EQ(Value(s, eSI_RAN)[2], 2.0f);
}

// Receives the mirrored camera in place of an engine camera and keeps the arguments for checking.
// The parameter order of SetupAndUpdate is what MakeReflectionCamera relies on, so swapping two of
// the floats here would still compile but mix up the fields.
struct RecordingCamera {
  void SetupAndUpdate(const S_FLOAT_VECTOR4& e, const S_FLOAT_VECTOR4& t, const S_FLOAT_VECTOR4& u, f32 r, f32 fov,
                      f32 n, f32 f, f32 a, f32 s) {
    eye = e, target = t, up = u, roll = r, fieldOfView = fov, nearZ = n, farZ = f, aspect = a, spare = s;
  }
  S_FLOAT_VECTOR4 eye{}, target{}, up{};
  f32 roll = 0, fieldOfView = 0, nearZ = 0, farZ = 0, aspect = 0, spare = 0;
};

TEST(WaterReflection, MirrorsTheCameraInTheWaterPlane) {
  S_CAMERA camera{};
  camera.eye = {1.0f, 5.0f, 2.0f, 1.0f};
  camera.target = {0.0f, 1.0f, 0.0f, 1.0f};
  camera.up = {0.0f, 1.0f, 0.0f, 0.0f};
  camera.roll = 0.25f;
  camera.fieldOfView = 1.0f;
  camera.nearZ = 0.5f;
  camera.farZ = 100.0f;
  camera.aspect = 2.0f;
  RecordingCamera out;
  CWaterShaderBase::MakeReflectionCamera(&out, camera, 0.0f, 1.5f);
  // Mirroring in a plane at height h turns y into 2h - y, so at height 0 the eye goes from 5 to -5
  // and the target from 1 to -1. The x and z values stay, and so does the up vector, while the
  // roll changes sign.
  EXPECT_EQ(out.eye.y, -5.0f);
  EXPECT_EQ(out.eye.x, 1.0f);
  EXPECT_EQ(out.eye.z, 2.0f);
  EXPECT_EQ(out.target.y, -1.0f);
  EXPECT_EQ(out.up.y, 1.0f);
  EXPECT_EQ(out.roll, -0.25f);
  EXPECT_EQ(out.fieldOfView, 1.5f);
  EXPECT_EQ(out.farZ, 100.0f);
  EXPECT_EQ(out.spare, 1.0f);
  CWaterShaderBase::MakeReflectionCamera(&out, camera, 2.0f, 1.0f);
  // With the plane at height 2 the eye lands at 2 * 2 - 5 = -1, which shows that the height is not
  // ignored.
  EXPECT_EQ(out.eye.y, -1.0f);
}

}  // namespace
}  // namespace orgl::water_shaders_test
