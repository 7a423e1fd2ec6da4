/*
 * Checks the constants, slot entries and reference counts that follow from running a water object
 * through ApplyWaterShader and one pass. The fixture builds shaders from file specs and sets state
 * on a fake water object; Commit runs the whole sequence and records the context calls made by
 * CommitChanges. The tests then read the texture slots, the parameter tables or that log. Several
 * call Commit again after a change, to show what is refreshed and what is dropped between draws.
 */
#include "engine/environment/ocean_shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/environment/water_shader_maths.h"
#include "engine/gfx/tex_context.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

// A water object with no surface of its own: only the shading state.
class FakeWater final : public orgl::COcean {
 public:
  // Empty because the fixture's unique_ptr owns the object and deletes it.
  void Destroy() override {}
  bool Update(f32) override { return true; }
  bool Draw(orgl::COceanShader*, const orgl::S_CAMERA*) override { return true; }
  f32 GetHeight(orgl::S_FLOAT_VECTOR4*) override { return 0.0f; }
  f32 GetHeightAndNormal(orgl::S_FLOAT_VECTOR4*, orgl::S_FLOAT_VECTOR4*) override { return 0.0f; }
  bool GetSurfaceHeight(orgl::S_FLOAT_VECTOR4*) override { return true; }
  bool GetSurfaceHeightAndNormal(orgl::S_FLOAT_VECTOR4*, orgl::S_FLOAT_VECTOR4*) override { return true; }
  // In the shader this value goes only to RefractionCamera, which needs a refraction target and
  // m_refractionOff at 0.
  f32 GetMaxWaveAmplitude() override { return 0.5f; }
};

class OceanShaderTest : public talv::testing::ShaderObjectTest {
 protected:
  // Deleting the water drops its texture references, so this has to happen while the textures
  // still exist.
  void ReleaseMore() override { water.reset(); }
  void SetUp() override {
    ShaderObjectTest::SetUp();
    water = std::make_unique<FakeWater>();
    // The refraction test depends on the eye height of 10 and the depth planes 1 and 1000 set
    // here.
    camera.SetupAndUpdate({0.0f, 10.0f, -50.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.25f, 1.0f, 1.0f,
                          1000.0f, 1.5f, 0.0f);
  }
  orgl::CDX11Texture* Texture() {
    orgl::CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    // Handed to the fixture's list, so the tests do not release it themselves.
    resources.push_back(t);
    return t;
  }
  // A list of n textures.
  orgl::CDX11TexContext* List(i32 n) {
    orgl::CDX11TexContext* list = device->CreateTexContext(n);
    EXPECT_NE(list, nullptr);
    resources.push_back(list);
    for (i32 i = 0; i < n; ++i) list->SetSlot(i, &Texture()->m_binding);
    return list;
  }
  // One pass; `heightMaskRegister` >= 0 adds an extra texture list with id
  // 134 at that register, `shoaling` the "OcWave" group with "Shoaling" 1.
  static talv::fixtures::ShaderFileSpec Spec(bool shoaling, i16 heightMaskRegister) {
    talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
    if (shoaling)
      spec.accessories.push_back(
          {orgl::WaterOptionNameHash("OcWave"), 0, {{orgl::WaterOptionNameHash("Shoaling"), 1}}, "OcWave"});
    if (heightMaskRegister >= 0) {
      spec.textureLists.push_back({0, {{i16(orgl::kOceanHeightMaskTextureId), 0, heightMaskRegister, 0, "HeightMask"}}});
      // Index 1 is right only while SimpleSpec() supplies exactly one texture list, at index 0.
      spec.extraTextureList = 1;
    }
    return spec;
  }
  template <class T = orgl::COceanShader>
  T* MakeWater(const talv::fixtures::ShaderFileSpec& spec) {
    return static_cast<T*>(Make<T>(spec));
  }
  // ApplyWaterShader, then one pass with its commit recorded.
  std::vector<std::string> Commit(orgl::COceanShader* shader) {
    // EXPECT is used and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(orgl::ApplyWaterShader(shader, water.get(), &camera));
    EXPECT_TRUE(shader->Begin());
    EXPECT_TRUE(shader->BeginPass(0));
    // Only the commit is recorded, so calls made by Begin or BeginPass cannot satisfy a check on
    // the log.
    std::vector<std::string> log = Record([&] { shader->CommitChanges(); });
    shader->EndPass();
    shader->End();
    return log;
  }
  // Points into the live table and is no copy: after another Commit the same pointer shows the new
  // values.
  static const f32* Floats(const orgl::CShader* s, u32 slot) { return s->m_ownTable->Slot(slot).value.floats; }

  std::unique_ptr<FakeWater> water;
  orgl::CCamera camera;
};

TEST_F(OceanShaderTest, CommitFillsTheEntriesFromTheWaterTextures) {
  orgl::COceanShader* shader = MakeWater(Spec(false, -1));
  ASSERT_NE(shader, nullptr);
  orgl::CDX11TexContext* normals = List(4);
  orgl::CDX11Texture* reflection = Texture();
  orgl::CDX11Texture* effect = Texture();
  water->SetTexture(orgl::eOCEAN_NORMAL_MAPS, normals);
  water->SetTexture(orgl::eOCEAN_REFLECTION, reflection);
  water->SetTexture(orgl::eOCEAN_EFFECT, effect);
  water->m_normalMapRate = 2.0f;
  water->m_time = 5.1;
  Commit(shader);
  const u32 b = shader->GetTextureBase();
  // SetSlot drops entries beyond the array, so the reads below make sense only if the last ocean
  // entry fits.
  ASSERT_LE(b + orgl::COceanShader::eOT_HEIGHT_MASK, orgl::CShader::kTextureSlots - 1);
  const orgl::S_TEXTURE_BINDING* const* t = shader->m_textureSlots + b;
  EXPECT_EQ(t[0], normals->GetSlot(2)) << "trunc(fmod(5.1, 4 / 2) x 2)";
  EXPECT_EQ(t[1], &reflection->m_binding);
  EXPECT_EQ(t[2], nullptr);  // no refraction target
  EXPECT_EQ(t[5], &effect->m_binding);
  EXPECT_EQ(t[6], nullptr);  // no height masks

  // Reflectance at normal incidence only with a reflection target; the
  // reflection rows are flagged rows 0-2.
  EXPECT_NEAR(Floats(shader, orgl::eOS_RL_PARAM)[1], 0.0204f, 2e-4f);
  const orgl::S_FLOAT_VECTOR4* rows = shader->GetTextureRows(0);
  EXPECT_NE(rows[0].x, 0.0f);
  // The same address shows that the table reads the shader's rows in place.
  EXPECT_EQ(shader->m_ownTable->Slot(orgl::eOS_RL_W2T).value.storage, rows);

  // The textures stay referenced by the shader until the next SetWaterTextures.
  const u32 before = reflection->GetRefCount();
  water->SetTexture(orgl::eOCEAN_REFLECTION, nullptr);
  // This first drop is the water's own reference; the shader still holds the one it took in
  // Commit.
  EXPECT_EQ(reflection->GetRefCount(), before - 1);
  // Runs SetWaterTextures with the slot now empty, which drops the shader's reference too.
  Commit(shader);
  EXPECT_EQ(reflection->GetRefCount(), before - 2);
  EXPECT_EQ(shader->m_textureSlots[b + 1], nullptr);
}

TEST_F(OceanShaderTest, ShoalingBindsTheHeightMaskOnTheVertexStageOnlyAtARealRegister) {
  struct Case {
    bool shoaling;
    i16 reg;
    bool vertexBinding;
  };
  // Register 16 lies just past the sampler registers 0 to 15 of a Direct3D 11 stage, while 5 is
  // usable. The third case has the mask list but no shoaling, the fourth shoaling but no list.
  const Case cases[] = {{true, 16, false}, {true, 5, true}, {false, 5, false}, {true, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shoaling << " " << c.reg);
    orgl::COceanShader* shader = MakeWater(Spec(c.shoaling, c.reg));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->IsShoaling(), c.shoaling);
    orgl::CDX11TexContext* masks = List(2);
    water->SetTexture(orgl::eOCEAN_HEIGHT_MASKS, masks);
    water->m_heightMaskIndex = 1;
    const std::vector<std::string> log = Commit(shader);
    // The ordinary entry is filled in all four cases; only the extra vertex binding depends on
    // shoaling and the register.
    EXPECT_EQ(shader->m_textureSlots[shader->GetTextureBase() + orgl::COceanShader::eOT_HEIGHT_MASK],
              masks->GetSlot(1));
    // The trailing space keeps register 5 from matching a longer number such as 50.
    const std::string vertex = "SetTextureSampler " + std::to_string(orgl::kStageVertex) + " 5 ";
    EXPECT_EQ(Has(log, vertex), c.vertexBinding);
    EXPECT_FALSE(Has(log, "SetTextureSampler " + std::to_string(orgl::kStageVertex) + " 16 "));
    // The mask constants follow the list.
    EXPECT_EQ(Floats(shader, orgl::eOS_HEIGHT_MASK_UV)[0], 1.0f / water->m_heightMaskSizeX);
  }
}

TEST_F(OceanShaderTest, AnEnvironmentMapGivesReflectionConstantsWithoutATarget) {
  talv::fixtures::ShaderFileSpec spec = Spec(false, -1);
  // The lookup goes by name alone. The water gets no reflection target, so the constants checked
  // below can come only from the map.
  spec.textureLists[0].textures.push_back({12, 0, 0, 0, "EnvMap"});
  orgl::COceanShader* shader = MakeWater(spec);
  ASSERT_NE(shader, nullptr);
  EXPECT_TRUE(shader->HasEnvironmentMap());
  water->m_refractiveIndex = 1.33f;
  Commit(shader);
  // The expected value is (0.33 / 2.33) squared, about 0.02006.
  EXPECT_NEAR(Floats(shader, orgl::eOS_RL_PARAM)[1], 0.02006f, 1e-4f);
  EXPECT_EQ(Floats(shader, orgl::eOS_RL_PARAM)[0], water->m_reflectionParam2);

  orgl::COceanShader* plain = MakeWater(Spec(false, -1));
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->HasEnvironmentMap());
  Commit(plain);
  // With neither a target nor a map the constant is not written and still holds its initial zero.
  EXPECT_EQ(Floats(plain, orgl::eOS_RL_PARAM)[1], 0.0f) << "nothing reflects";
}

TEST_F(OceanShaderTest, RefractionConstantsFollowTheCameraAndTheDepthRange) {
  orgl::COceanShader* shader = MakeWater(Spec(false, -1));
  ASSERT_NE(shader, nullptr);
  water->SetTexture(orgl::eOCEAN_REFRACTION, Texture());
  water->m_refractionOff = 1;  // the refraction camera is the scene camera
  Commit(shader);
  // The pair (1, -0.999) fits the planes: 1 / (1 - 0.999 d) is 1 at d = 0 and 1000 at d = 1.
  const f32* d2z = Floats(shader, orgl::eOS_D2Z);
  EXPECT_NEAR(d2z[0], 1.0f, 1e-6f);  // 1 / n
  EXPECT_NEAR(d2z[1], (1.0f - 1000.0f) / 1000.0f, 1e-5f);
  EXPECT_EQ(Floats(shader, orgl::eOS_RR_CAMERA_POS)[1], 10.0f);
  EXPECT_FLOAT_EQ(Floats(shader, orgl::eOS_REFRACTIVE_INDEX)[0], water->m_refractiveIndex);

  // The flag is set on the scene camera, and d2z still points at the same slot, so it shows the
  // second commit's result.
  camera.flags |= orgl::kCameraReversedDepth;
  Commit(shader);
  EXPECT_NEAR(d2z[0], 1.0f / 1000.0f, 1e-8f) << "the planes swap";
}

TEST_F(OceanShaderTest, BlendColourReachesTheMaterialAsAnUnskinnedDraw) {
  talv::fixtures::ShaderFileSpec spec = Spec(false, -1);
  spec.stateCounts[orgl::CShader::eSB_SKINNING] = 1;
  spec.stateCounts[orgl::CShader::eSB_SOURCES] = 1;
  orgl::COceanShader* shader = MakeWater(spec);
  ASSERT_NE(shader, nullptr);
  orgl::CShaderStateManager* sm = shader->m_stateManager;
  orgl::CShaderParameterTable* material = sm->GetTable(orgl::eST_MATERIAL);
  orgl::CShaderParameterTable* transform = sm->GetTable(orgl::eST_TRANSFORM);
  // A skinned, fully coloured draw before the water.
  const orgl::S_FLOAT_VECTOR4 colours[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  sm->SetVertexSources(0x1111, colours);
  // Stands for a full bone palette left by the earlier draw; the water must cut it to the three
  // rows of one bone.
  transform->Slot(orgl::eTS_L2W).declaredCount = orgl::kBoneRegisters;
  water->m_blendColor = {0.1f, 0.2f, 0.3f, 0.4f};

  Commit(shader);
  // Copies the four floats, so the comparisons are by value and exact; the colours are expected to
  // arrive without any arithmetic.
  auto slot = [&](u32 i) {
    const f32* f = material->Slot(i).value.floats;
    return std::vector<f32>(f, f + 4);
  };
  EXPECT_EQ(sm->m_lastSourceWord, orgl::kWaterBlendSourceWord);
  EXPECT_EQ(slot(orgl::eMS_SPEC), (std::vector<f32>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(slot(orgl::eMS_DIFF), (std::vector<f32>{1, 1, 1, 1})) << "the material colour alone";
  EXPECT_EQ(slot(orgl::eMS_AMB), (std::vector<f32>{1, 1, 1, 1}));
  EXPECT_EQ(slot(orgl::eMS_EMIS), (std::vector<f32>{0, 0, 0, 1}));
  EXPECT_EQ(transform->Slot(orgl::eTS_L2W).declaredCount, 3u) << "one bone";
  EXPECT_EQ(shader->GetBlendColor().z, 0.3f);

  // The source word stays 0x100, so an update skipped merely because the word is equal would leave
  // the old colour in place.
  water->m_blendColor = {1, 0, 0, 1};
  Commit(shader);
  EXPECT_EQ(slot(orgl::eMS_SPEC), (std::vector<f32>{1, 0, 0, 1})) << "a new colour with the same word";
}

}  // namespace
}  // namespace test
