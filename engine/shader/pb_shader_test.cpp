// The physically based shader family: the multi-map option, the ambient
// terms of map 0, the constants written at commit with and without a
// parameter object, the weight upload, the deferred-shading shader's
// technique rules; the light-map parameter's shared table.
#include "engine/shader/pb_shader.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/standard_shaders.h"

namespace {

using orgl::CPhysicallyBasedDeferredShadingShader;
using orgl::CPhysicallyBasedStandardShader;
using orgl::CShader;
using orgl::S_TEXTURE_BINDING;
using talv::testing::AccessoryOptions;
using talv::testing::Described;

using PbBase = orgl::CPhysicallyBasedShaderBase<CShader>;

// Stands in for the resource that owns a texture. It starts with one reference of its own, so a
// count of 2 means that the shader holds it too; Destroy does nothing because the holders are
// locals of a test.
class Holder final : public orgl::CResource {
 public:
  Holder() { m_refCount = 1; }
  void Destroy() override {}
};

// The third flag argument is the mip count. Callers pass the full chain of the width, so 256 goes
// with 9 levels, from 256 down to 1.
S_TEXTURE_BINDING Texture(u16 width, u32 mips) {
  S_TEXTURE_BINDING t;
  t.width = t.height = width;
  t.flags = S_TEXTURE_BINDING::MakeFlags(0, 0, mips, false);
  return t;
}

// Builds shaders from a file description whose number pairs are texture parameter id and first
// sampler. Tests see the result as the common template base, because the members they check belong
// to it.
class PbShaderTest : public talv::testing::AccessoryKindTest {
 protected:
  // Ambient map (26) at sampler 1, specular map 0 (27) at sampler 4.
  template <class T = CPhysicallyBasedStandardShader>
  PbBase* MakePb(std::vector<talv::fixtures::ShaderFileAccessory> accessories = {}) {
    // Further specular maps follow on from the first sampler, so map i is expected in texture slot
    // 4 + i.
    return static_cast<PbBase*>(Make<T>(Spec(std::move(accessories), {{26, 1}, {27, 4}})));
  }
  static std::vector<f32> Constant(const CShader* shader, const char* name) { return Floats(shader, name, 4); }
  // Reads the raw bits of the first value, which suits integer constants such as the map number.
  static u32 Word(const CShader* shader, const char* name) { return Param(shader, name).value.words[0]; }

  // No two maps share a width or a mip count, so a constant derived from a map also tells which
  // map it came from.
  S_TEXTURE_BINDING maps[8] = {Texture(256, 9), Texture(64, 7), Texture(32, 6), Texture(16, 5),
                               Texture(8, 4),   Texture(4, 3),  Texture(2, 2),  Texture(1, 1)};
};

TEST_F(PbShaderTest, WithoutTheBlockOneMapAndOneWeightRegister) {
  PbBase* shader = MakePb();
  ASSERT_NE(shader, nullptr);
  // Without the accessory the count is 1, and one register of four weights covers it.
  EXPECT_EQ(shader->m_specularCount, 1u);
  EXPECT_EQ(shader->m_weightRegisters, 1u);
  EXPECT_FALSE(shader->m_branch);
  // Maps 1 and 2 lie beyond the count of 1. They are set on purpose, so that the check on slot 5
  // shows they are not bound.
  for (u32 i = 0; i < 3; ++i) shader->SetAmbientSpecularMap(i, &maps[i], nullptr, 1.0f);
  // Outside a pass the base commits nothing, so what the template marked stays.
  shader->CommitChanges();
  EXPECT_EQ(shader->m_textureSlots[4], &maps[0]);
  EXPECT_NE(shader->m_textureSlots[5], &maps[1]);
  const orgl::S_SHADER_PARAM& weights = Param(shader, "vAmbSpcWgt");
  EXPECT_EQ(weights.valueState, orgl::eSVS_STORAGE);
  EXPECT_TRUE(Dirty(shader, "vAmbSpcWgt"));
  EXPECT_EQ(weights.dirtyFirst, 0u);
  EXPECT_EQ(weights.dirtyCount, 1u);
  EXPECT_EQ(shader->m_weightsChanged, 0);
  EXPECT_FALSE(Dirty(shader, "nAmbSpcNum")) << "without Branch the map number is never written";
  // The same weight again marks nothing.
  EXPECT_FALSE(shader->SetAmbientSpecularMap(0, &maps[0], nullptr, 1.0f));
  EXPECT_EQ(shader->m_weightsChanged, 0);
}

// "Count" is clamped to 1-8; with "Branch" the map number is the last map set + 1.
TEST_F(PbShaderTest, CountAndBranchSetTheMapNumber) {
  // Registers are (count + 3) / 4: a count of 5 gives 2, the clamped 8 gives 2 and 1 gives 1.
  // Leaving "Count" out has the same result as 1.
  struct Case {
    AccessoryOptions options;
    u32 count, registers;
    bool branch;
  } cases[] = {
      {{{"Count", 5}, {"Branch", 1}}, 5, 2, true},
      {{{"Count", 12}}, 8, 2, false},
      {{{"Count", 0}, {"Branch", 0}}, 1, 1, false},
      {{{"Branch", 1}}, 1, 1, true},
  };
  for (const Case& c : cases) {
    PbBase* shader = MakePb({Described("MultiAmbientSpecularMap", c.options)});
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->m_specularCount, c.count);
    EXPECT_EQ(shader->m_weightRegisters, c.registers);
    EXPECT_EQ(shader->m_branch, c.branch);
  }

  PbBase* shader = MakePb({Described("MultiAmbientSpecularMap", {{"Count", 5}, {"Branch", 1}})});
  // Map 2 is left out to separate the highest index from the number of maps: three maps are set,
  // yet the map number has to be 3 + 1 = 4.
  for (u32 i : {0u, 1u, 3u}) shader->SetAmbientSpecularMap(i, &maps[i], nullptr, 0.5f);
  shader->CommitChanges();
  EXPECT_EQ(Param(shader, "vAmbSpcWgt").dirtyCount, 2u);  // (5 + 3) / 4 registers
  Draw(shader);
  EXPECT_EQ(Word(shader, "nAmbSpcNum"), 4u);
  // The gap at map 2 must hold null and not the unset marker that Initialize puts in the slots;
  // null means that the shader bound "no texture" there.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(shader->m_textureSlots[4 + i], i == 2 ? nullptr : &maps[i]) << i;
  // The weights stay at 0.5 while the maps go, so the drop to 0 shows that the number follows the
  // maps and not the weights.
  for (u32 i : {0u, 1u, 3u}) shader->SetAmbientSpecularMap(i, nullptr, nullptr, 0.5f);
  shader->CommitChanges();
  EXPECT_EQ(Word(shader, "nAmbSpcNum"), 0u);
  Finish(shader);
}

TEST_F(PbShaderTest, MapsWithoutASamplerAreNotCounted) {
  // Map 0 at sampler 12: maps 4-7 have none.
  auto* shader = static_cast<PbBase*>(Make<CPhysicallyBasedStandardShader>(
      Spec({Described("MultiAmbientSpecularMap", {{"Count", 8}, {"Branch", 1}})}, {{27, 12}})));
  ASSERT_NE(shader, nullptr);
  // Map i wants sampler 12 + i. Maps 0 to 3 take 12 to 15, and map 4 would already need 16, so the
  // number stops at 4 although eight maps are set.
  for (u32 i = 0; i < 8; ++i) shader->SetAmbientSpecularMap(i, &maps[i], nullptr, 1.0f);
  Draw(shader);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(shader->m_textureSlots[12 + i], &maps[i]) << i;
  EXPECT_EQ(Word(shader, "nAmbSpcNum"), 4u);
  Finish(shader);
}

TEST_F(PbShaderTest, AmbientParameterFollowsTheMaps) {
  PbBase* shader = MakePb();
  Holder holder;
  // Id 27 leads to specular map 0, and the shader takes a reference on the holder passed with it.
  EXPECT_TRUE(shader->SetTextureParameter(27, &maps[0], &holder));
  EXPECT_EQ(holder.GetRefCount(), 2u);
  Draw(shader);
  // x tells whether the ambient map is set and y is the ambient scale. z and w come from specular
  // map 0: 9 mips give a last level of 8, and the width of 256 gives 1/256.
  EXPECT_EQ(Constant(shader, "vAmbParam"), (std::vector<f32>{0, 1, 8, 1.0f / 256}));
  shader->SetTextureParameter(26, &maps[1], nullptr);
  shader->CommitChanges();
  EXPECT_EQ(Constant(shader, "vAmbParam")[0], 1.0f);
  EXPECT_EQ(shader->m_textureSlots[1], &maps[1]);
  // Maps 1-7 never touch z and w.
  shader->SetAmbientSpecularMap(1, &maps[3], nullptr, 1.0f);
  shader->SetTextureParameter(26, nullptr, nullptr);
  // Setting null drops the reference on the old holder, which takes its count from 2 back to 1.
  shader->SetTextureParameter(27, nullptr, nullptr);
  EXPECT_EQ(holder.GetRefCount(), 1u);
  shader->CommitChanges();
  // y stays 1 because it does not depend on a map. z and w fall to 0 although specular map 1 is
  // still set.
  EXPECT_EQ(Constant(shader, "vAmbParam"), (std::vector<f32>{0, 1, 0, 0}));
  // Material textures: 6 is specular map 0, other ids go to SetTextureParameter.
  shader->SetMaterialTexture(6, &maps[2], nullptr);
  EXPECT_EQ(shader->m_specularMaps[0], &maps[2]);
  shader->SetMaterialTexture(26, &maps[4], nullptr);
  EXPECT_EQ(shader->m_ambientMap, &maps[4]);
  // An id that neither path takes is reported by the return value.
  EXPECT_FALSE(shader->SetMaterialTexture(40, &maps[5], nullptr));
  Finish(shader);
}

TEST_F(PbShaderTest, ParameterObjectScalesTheConstants) {
  PbBase* shader = MakePb();
  Draw(shader);
  // The first two values are a ratio and its complement: 1 gives (1, 0), and the 0.25 set further
  // down gives (0.25, 0.75). The last two stay 1 and 0.
  EXPECT_EQ(Constant(shader, "vAmbOccRat"), (std::vector<f32>{1, 0, 1, 0}));
  EXPECT_EQ(Constant(shader, "vAmbDifScl"), (std::vector<f32>{1, 1, 1, 1}));
  EXPECT_EQ(Constant(shader, "vAmbSpcScl"), (std::vector<f32>{1, 1, 1, 1}));
  const std::vector<f32> bare = Constant(shader, "vAmbParam");

  orgl::CPhysicallyBasedShaderParameter* p = orgl::CPhysicallyBasedShaderParameter::Create(nullptr);
  ASSERT_NE(p, nullptr);
  shader->SetShaderParameter(p);
  EXPECT_EQ(p->GetRefCount(), 2u);
  // With the mask cleared, a mark left after the next commit can only come from that commit.
  shader->m_ownTable->m_dirty = 0;
  shader->CommitChanges();
  EXPECT_EQ(shader->m_ownTable->m_dirty, 0u) << "a fresh object commits what no object does";
  EXPECT_EQ(Constant(shader, "vAmbParam"), bare);

  // The fields are changed directly and the shader is not told; the next commit has to read them
  // from the object again.
  p->m_ambientScaleY = 0.5f;
  p->m_occlusionRatioA = 0.25f;
  p->m_specularScale = {2, 3, 4, 5};
  shader->CommitChanges();
  EXPECT_EQ(Constant(shader, "vAmbParam")[1], 0.5f);
  EXPECT_EQ(Constant(shader, "vAmbOccRat"), (std::vector<f32>{0.25f, 0.75f, 1, 0}));
  EXPECT_EQ(Constant(shader, "vAmbSpcScl"), (std::vector<f32>{2, 3, 4, 5}));
  Finish(shader);
  orgl::ReleaseResourceRef(p);
  EXPECT_EQ(p->GetRefCount(), 1u);  // the shader keeps its own until it goes
}

TEST_F(PbShaderTest, DestroyReleasesEveryHolder) {
  Holder ambient, specular, parameterHolder;
  PbBase* shader = MakePb();
  shader->SetTextureParameter(26, &maps[0], &ambient);
  // Map 5 lies beyond this shader's count of 1 but still holds its holder, so the clean-up must
  // cover the maps that are not in use as well.
  shader->SetAmbientSpecularMap(5, &maps[5], &specular, 1.0f);
  orgl::CPhysicallyBasedShaderParameter* p = orgl::CPhysicallyBasedShaderParameter::Create(nullptr);
  shader->SetShaderParameter(p);
  orgl::ReleaseResourceRef(p);
  // The shader leaves the fixture's list before its last reference goes, so that the list keeps no
  // pointer to a destroyed object.
  shaders.erase(std::find(shaders.begin(), shaders.end(), shader));
  orgl::ReleaseOwnedResource(shader);
  EXPECT_EQ(ambient.GetRefCount(), 1u);
  EXPECT_EQ(specular.GetRefCount(), 1u);
}

TEST_F(PbShaderTest, AnisotropicAddsItsConstant) {
  PbBase* shader = MakePb<orgl::CPhysicallyBasedAnisotropicShader>();
  ASSERT_NE(shader, nullptr);
  // The derived class adds its constant after those of the base, so the base's slot numbers, up to
  // 5 here, stay as they are.
  EXPECT_EQ(SlotOf(shader, "vASp"), 6u);
  EXPECT_EQ(SlotOf(shader, "vAmbSpcScl"), 5u);
}

TEST_F(PbShaderTest, StandardTechniqueWordsByRecordSize) {
  PbBase* shader = MakePb();
  const u32 size = shader->m_file->GetStateBlockSize(CShader::eSB_TECHNIQUE);
  // The arrays first differ in word 4, which takes bytes 16 to 19, so they may only match when the
  // record is shorter than 20 bytes. The second check moves the difference to word 3 and the limit
  // to 16.
  u32 a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {1, 2, 3, 4, 9, 9};
  EXPECT_EQ(shader->IsTechniqueCompatible(a, b), size < 20);
  b[4] = 5;
  b[3] = 0;
  EXPECT_EQ(shader->IsTechniqueCompatible(a, b), size < 16);
}

TEST_F(PbShaderTest, DeferredShadingWithoutTechniqueWordAcceptsEverything) {
  talv::fixtures::ShaderFileSpec spec = Spec({});
  // A record size of 0 leaves the shader no technique word to compare or to request.
  spec.techniqueSize = 0;
  auto* shader = static_cast<CPhysicallyBasedDeferredShadingShader*>(Make<CPhysicallyBasedDeferredShadingShader>(spec));
  ASSERT_NE(shader, nullptr);
  ASSERT_LT(shader->m_file->GetStateBlockSize(CShader::eSB_TECHNIQUE), 4u);
  const u32 a = 0, b = 1;
  EXPECT_TRUE(shader->IsTechniqueCompatible(&a, &b));
  // With no word to change, the shading flag must not raise the pending-technique flag or alter
  // another one.
  const u32 flags = shader->m_flags;
  shader->SetShadingFlag(true);
  EXPECT_EQ(shader->m_flags, flags);
  EXPECT_EQ(SlotOf(shader, "mP2W"), 6u);
  EXPECT_EQ(Param(shader, "mV2W").valueState, orgl::eSVS_STORAGE);

  // The inverse camera matrices, marked for upload.
  orgl::S_CAMERA camera{};
  // The view is the identity and the view-projection scales by 2, so the inverses are easy to
  // check: element 0 of mP2W is 1/2 and element 5 of mV2W, on the diagonal, is 1.
  for (u32 i = 0; i < 4; ++i) {
    camera.view.m[i][i] = 1;
    camera.viewProjection.m[i][i] = i < 3 ? 2.0f : 1.0f;
  }
  orgl::S_SCENE_ENVIRONMENT environment{};
  environment.camera = &camera;
  manager->SetEnvironment(&environment);
  shader->m_ownTable->m_dirty = 0;
  shader->CommitChanges();
  EXPECT_TRUE(Dirty(shader, "mP2W"));
  EXPECT_TRUE(Dirty(shader, "mV2W"));
  EXPECT_EQ(Floats(shader, "mP2W", 16)[0], 0.5f);
  EXPECT_EQ(Floats(shader, "mV2W", 16)[5], 1.0f);
  // The environment and its camera are locals of this test, so the manager has to let go of them
  // before they end.
  manager->SetEnvironment(nullptr);
}

TEST_F(PbShaderTest, DeferredShadingRoutesItsInputs) {
  talv::fixtures::ShaderFileSpec spec = Spec({}, {{8, 2}, {129, 3}});
  spec.stateCounts[CShader::eSB_TECHNIQUE] = 2;
  spec.passes.push_back(spec.passes[0]);  // one pass entry per technique
  auto* shader = static_cast<CPhysicallyBasedDeferredShadingShader*>(Make<CPhysicallyBasedDeferredShadingShader>(spec));
  ASSERT_NE(shader, nullptr);
  Holder screen;
  shader->SetTextureParameter(8, &maps[0], &screen);
  shader->SetTextureParameter(129, &maps[1], nullptr);
  EXPECT_EQ(screen.GetRefCount(), 2u);
  // Word 0 alone decides: 7 against 8 in word 1 is accepted, 0 against 1 in word 0 is not.
  const u32 a[2] = {0, 7}, b[2] = {0, 8}, c[2] = {1, 7};
  EXPECT_TRUE(shader->IsTechniqueCompatible(a, b));
  EXPECT_FALSE(shader->IsTechniqueCompatible(a, c));
  Draw(shader);
  EXPECT_EQ(shader->m_textureSlots[2], &maps[0]);
  EXPECT_EQ(shader->m_textureSlots[3], &maps[1]);
  u32 requested;
  // The request is kept as plain bytes, hence the copy into a word.
  std::memcpy(&requested, shader->m_requested, 4);
  // Asks for the opposite of the present request, because only a real change has to mark the
  // technique as pending.
  shader->SetShadingFlag(requested == 0);
  EXPECT_TRUE(shader->m_flags & CShader::kFlagTechniquePending);
  Finish(shader);
  shader->SetGBufferTextures(nullptr, 0);
  shader->SetScreenTexture(nullptr);
  EXPECT_EQ(screen.GetRefCount(), 1u);
}

// Checks only that creation succeeds for classes with no test of their own here.
TEST_F(PbShaderTest, StandardShaderClassesAreCreated) {
  EXPECT_NE(Make<orgl::CStandardShader>(talv::testing::SimpleSpec()), nullptr);
  EXPECT_NE(Make<orgl::CAnisotropicLightingShader>(talv::testing::SimpleSpec()), nullptr);
  EXPECT_NE(Make<orgl::CConstantColorShader>(talv::testing::SimpleSpec()), nullptr);
}

// ---- light-map parameters ------------------------------------------------------------------------

std::vector<f32> Float3(const orgl::CShaderParameterTable* table, u32 slot) {
  // The fourth value is left out of the comparison.
  const f32* v = table->Slot(slot).value.floats;
  return {v[0], v[1], v[2]};
}

TEST_F(PbShaderTest, LightMapApplyWithMaskZeroUsesTheDefaults) {
  using orgl::CLightMapParameter;
  // The table is shared by all light-map objects, so one left alive by an earlier test would break
  // the checks on creation and release below.
  ASSERT_EQ(CLightMapParameter::PeekSharedTable(), nullptr);
  CLightMapParameter* lm = CLightMapParameter::Create(nullptr);
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(CLightMapParameter::GetLivingCount(), 1u);
  // The scalers differ from the defaults of 0 and 1, so a value that slips through with mask 0
  // shows up at once.
  for (u32 i = 0; i < CLightMapParameter::kDiffuseScalers; ++i) lm->SetDiffuseScaler(i, {0.5f, 0.5f, 0.5f, 1});
  lm->SetShadowScaler({0.3f, 0.3f, 0.3f, 1});
  lm->Apply(0, true);
  const orgl::CShaderParameterTable* table = CLightMapParameter::PeekSharedTable();
  ASSERT_NE(table, nullptr);
  for (u32 slot = CLightMapParameter::eLM_DIFFUSE0; slot <= CLightMapParameter::eLM_SHADOW; ++slot) {
    const bool one = slot == CLightMapParameter::eLM_DIFFUSE0 + 2 || slot == CLightMapParameter::eLM_SPECULAR0 + 2;
    EXPECT_EQ(Float3(table, slot), (std::vector<f32>(3, one ? 1.0f : 0.0f))) << slot;
  }
  EXPECT_EQ(table->Slot(CLightMapParameter::eLM_IGNORE_ALBEDO).value.words[0], 0u);
  // With the own mask the object's scalers go through.
  lm->Apply(1, true);
  EXPECT_EQ(Float3(table, CLightMapParameter::eLM_DIFFUSE0 + 4), (std::vector<f32>(3, 0.5f)));
  EXPECT_EQ(Float3(table, CLightMapParameter::eLM_SHADOW), (std::vector<f32>(3, 0.3f)));
  // With the second argument false the shadow scaler is written as zero, even though the mask lets
  // the object's values through.
  lm->Apply(1, false);
  EXPECT_EQ(Float3(table, CLightMapParameter::eLM_SHADOW), (std::vector<f32>(3, 0.0f)));

  // The last object takes the table with it; the next Apply makes a new one.
  orgl::ReleaseResourceRef(lm);
  EXPECT_EQ(CLightMapParameter::PeekSharedTable(), nullptr);
  EXPECT_EQ(CLightMapParameter::GetLivingCount(), 0u);
  CLightMapParameter* next = CLightMapParameter::Create(nullptr);
  next->Apply(0, false);
  EXPECT_NE(CLightMapParameter::PeekSharedTable(), nullptr);
  orgl::ReleaseResourceRef(next);
  EXPECT_EQ(CLightMapParameter::PeekSharedTable(), nullptr);
}

// Resetting puts index 1 at one and the checked neighbours at zero; the shadow scaler is not part
// of the reset and keeps its 0.3.
TEST_F(PbShaderTest, LightMapResetScalers) {
  orgl::CLightMapParameter* lm = orgl::CLightMapParameter::Create(nullptr);
  lm->SetShadowScaler({0.3f, 0, 0, 1});
  lm->ResetScalers();
  EXPECT_EQ(lm->m_diffuse[0].x, 0.0f);
  EXPECT_EQ(lm->m_diffuse[1].y, 1.0f);
  EXPECT_EQ(lm->m_specular[1].z, 1.0f);
  EXPECT_EQ(lm->m_specular[2].x, 0.0f);
  EXPECT_EQ(lm->m_shadow.x, 0.3f);
  orgl::ReleaseResourceRef(lm);
}

}  // namespace
