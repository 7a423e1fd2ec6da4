/*
 * Checks the stage material table against shader files written in memory, a stand-alone shadow
 * provider and heaps whose use can be measured. Tests that need a table put files in the fake
 * source, call the fixture's Create and read the records back. The fixture remembers every table
 * it made; at tear-down it destroys those left, releases the scene and expects both heaps to be
 * empty, so a lost shader or file fails the test that lost it.
 */
#include "game/stage/stage_material_table.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <vector>

#include "engine/environment/vegetation_shaders.h"
#include "engine/gfx/texture.h"
#include "engine/scene/mesh_streams.h"
#include "engine/scene/scene.h"
#include "engine/shader/accessory_registration.h"
#include "engine/shader/pb_parameters.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/fixtures/stage_grass.h"

namespace test {
namespace {

namespace fx = ::talv::fixtures;

// The light-map accessory as the stage shader sets name it; the engine's own
// kind comes with the light-map subsystem.
class StageLightMapAccessory final : public orgl::CShaderAccessory {};
class StageLightMapCreator final : public orgl::CShaderAccessoryCreator {
 public:
  StageLightMapCreator() : CShaderAccessoryCreator("LightMap") {}
  u32 GetAccessorySize(const orgl::S_SHADER_ACCESSORY_DESC&) const override {
    // Rounds the size up to a multiple of 16: 24 would become (24 + 15) & ~15 = 32.
    return (sizeof(StageLightMapAccessory) + 15) & ~15u;
  }
  // Constructs in memory the caller supplies, sized by GetAccessorySize, so nothing is allocated
  // here.
  orgl::CShaderAccessory* Create(void* memory, const orgl::S_SHADER_ACCESSORY_DESC&) const override {
    return new (memory) StageLightMapAccessory();
  }
};
// Nothing refers to this object by name; constructing it is what makes the "LightMap" creator
// known, through the base constructor.
const StageLightMapCreator g_stageLightMapCreator;

class FakeShadowShaders final : public IStageShadowShaders {
 public:
  // Hands out the stored pointer without adding a reference. SetupMaterial adds one for each
  // record it fills.
  orgl::CShader* GetShadowShader(u32 id) override {
    ++asked[id];
    const auto it = shaders.find(id);
    return it == shaders.end() ? nullptr : it->second;
  }
  std::map<u32, orgl::CShader*> shaders;
  std::map<u32, u32> asked;
};

// Owns the device-side set-up shared by the tests: a scene, a shadow provider that starts empty,
// and a StageMaterialSetup pointing at both. Tests change the setup's fields to provoke failures.
class StageMaterialTableTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // tested for before the device is used.
    if (HasFatalFailure()) return;
    scene = orgl::CScene::Create(device, nullptr);
    ASSERT_NE(scene, nullptr);
    setup.scene = scene;
    setup.shadows = &shadows;
    // Create only tests this pointer for null, so the address of a plain int is enough.
    setup.renderSetup = &renderSetup;
  }
  // Tables go first because each holds a reference on the scene as well as its shaders; only then
  // can the heaps be expected to be empty.
  void ReleaseMore() override {
    for (CStageMaterialTable* t : tables) CStageMaterialTable::Destroy(t);
    tables.clear();
    if (scene) orgl::ReleaseResourceRef(scene);
    EXPECT_EQ(heap.GetUsedSize(), 0u) << "material memory left allocated";
    EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u) << "shader files left allocated";
  }
  // Every file of every row, with the LightMap accessory on rows 72-76.
  void AddFiles(const std::vector<u32>& flags = {0, 1}) {
    // Writes 14 * 3 = 42 files, each with one state-block entry per flag. Calling it again puts
    // back files a test has removed.
    for (u32 m = kStageMaterialFirst; m <= kStageMaterialLast; ++m)
      for (u32 file : kStageMaterialRows[m - kStageMaterialFirst].files)
        env.source.Set(file, fx::WriteShaderFile(fx::StageMaterialShaderSpec(::talv::testing::SimpleSpec(),
                                                                              m >= 72 && m <= 76, flags)));
  }
  void AddShadows() {
    // 26 to 30 are the values that occur in the rows' shadowMaterial column.
    for (u32 id = 26; id <= 30; ++id) {
      // One class serves even the tree and grass rows, because the table does not cast shadow
      // records to a class chosen by kind.
      shadows.shaders[id] = Make<orgl::CPhysicallyBasedStandardShader>(::talv::testing::SimpleSpec());
      ASSERT_NE(shadows.shaders[id], nullptr);
    }
  }
  // Remembers the table at once, so it is still destroyed when an assertion ends the test early.
  CStageMaterialTable* Create() {
    CStageMaterialTable* t = CStageMaterialTable::Create(setup, &heap);
    if (t) tables.push_back(t);
    return t;
  }
  void Destroy(CStageMaterialTable* t) {
    // Taken off the list first, otherwise ReleaseMore would destroy the table a second time.
    std::erase(tables, t);
    CStageMaterialTable::Destroy(t);
  }

  CGameDataTestEnvironment env;
  CTestHeap heap;
  orgl::CScene* scene = nullptr;
  FakeShadowShaders shadows;
  int renderSetup = 0;
  StageMaterialSetup setup;
  std::vector<CStageMaterialTable*> tables;
};

// Sets each name in slot 0 of a second scene and compares the stored values, so the test needs no
// hash function of its own. The null call first checks that it is ignored.
TEST_F(StageMaterialTableTest, NamesResolveToTheirIdsWhateverTheOrder) {
  RegisterStageShaderNames(nullptr);
  RegisterStageShaderNames(scene);
  orgl::CScene* other = orgl::CScene::Create(device, nullptr);
  ASSERT_NE(other, nullptr);
  for (u32 m = kStageMaterialFirst; m <= kStageMaterialLast; ++m) {
    other->SetResourceName(0, kStageMaterialRows[m - kStageMaterialFirst].name);
    EXPECT_EQ(scene->m_resourceNames[m], other->m_resourceNames[0]) << m;
  }
  // Spells the name out instead of reading the row, which ties "PBB-CN" to id 77 independently of
  // the table.
  other->SetResourceName(0, "PBB-CN");
  EXPECT_EQ(scene->m_resourceNames[77], other->m_resourceNames[0]);
  // 77 goes in between 71 and 72.
  EXPECT_EQ(kStageMaterialNameOrder[7], 71u);
  EXPECT_EQ(kStageMaterialNameOrder[8], 77u);
  EXPECT_EQ(kStageMaterialNameOrder[9], 72u);
  orgl::ReleaseResourceRef(other);
}

// Walks all 1024 slots, so it proves both that the 14 ids are filled in each bank and that nothing
// is written beside them.
TEST_F(StageMaterialTableTest, CreateFillsIdsSixtyFourToSeventySevenOnly) {
  AddFiles();
  AddShadows();
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  for (u32 bank = 0; bank < kStageMaterialBanks; ++bank)
    for (u32 id = 0; id < kStageMaterialIds; ++id) {
      const StageMaterialRecord& r = t->GetRecord(bank, id);
      const bool stage = id >= kStageMaterialFirst && id <= kStageMaterialLast;
      EXPECT_EQ(r.shader != nullptr, stage) << bank << " " << id;
      if (!stage) continue;
      const u32 kind = kStageMaterialRows[id - kStageMaterialFirst].kind;
      if (bank == kStageShadowBank) {
        // 32 is the canopy shadow kind and 0 the ordinary one.
        EXPECT_EQ(r.kind, id == 69 || id == 75 ? 32u : 0u) << id;
        // Compares pointers: the record must hold the provider's own shader, not a new one.
        EXPECT_EQ(r.shader, shadows.shaders[kStageMaterialRows[id - kStageMaterialFirst].shadowMaterial]);
        // Null even for ids 72 to 76, since the shadow bank is filled without the light-map
        // lookup.
        EXPECT_EQ(t->GetLightMap(bank, id), nullptr);
      } else {
        EXPECT_EQ(r.kind, kind) << id;
        EXPECT_EQ(t->GetLightMap(bank, id) != nullptr, id >= 72 && id <= 76) << bank << " " << id;
      }
    }
  // The table casts by record kind without checking, so the real class behind a tree id and a
  // grass id is confirmed here.
  EXPECT_NE(dynamic_cast<orgl::CPhysicallyBasedTreeShader*>(t->GetRecord(0, 68).shader), nullptr);
  EXPECT_NE(dynamic_cast<orgl::CPhysicallyBasedGrassShader*>(t->GetRecord(2, 71).shader), nullptr);
  EXPECT_EQ(shadows.shaders[27], t->GetRecord(1, 77).shader);
  EXPECT_EQ(t->GetLightMapSlot(0), -1);
  t->SetLightMapSlot(0, 5);
  // The slots go from 5, -1 to -1, 5.
  t->SwapLightMapSlots();
  EXPECT_EQ(t->GetLightMapSlot(0), -1);
  EXPECT_EQ(t->GetLightMapSlot(1), 5);
}

TEST_F(StageMaterialTableTest, DestroyReleasesEveryShaderItMade) {
  AddFiles();
  AddShadows();
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  // More than one reference means the table holds its own beside the fixture's. Shader 26 alone
  // serves seven materials: 64 to 67 and 71 to 73.
  for (u32 id = 26; id <= 30; ++id) EXPECT_GT(orgl::ReadResourceRefCount(shadows.shaders[id]), 1u);
  Destroy(t);
  EXPECT_EQ(heap.GetUsedSize(), 0u) << "every loaded shader destroyed";
  // Back to exactly one: the table returned every reference it took and left the fixture's alone.
  for (u32 id = 26; id <= 30; ++id) EXPECT_EQ(orgl::ReadResourceRefCount(shadows.shaders[id]), 1u);
}

// Covers what stops Create (no render set-up, no scene, no bank-0 file) and what it tolerates (no
// bank-2 file, no shadow shaders).
TEST_F(StageMaterialTableTest, MissingPiecesAndTheirFallout) {
  AddFiles();
  setup.renderSetup = nullptr;
  EXPECT_EQ(Create(), nullptr) << "no render set-up";
  setup.renderSetup = &renderSetup;
  setup.scene = nullptr;
  EXPECT_EQ(Create(), nullptr) << "no scene";
  setup.scene = scene;

  // Bank 0 of id 70 missing: banks 2 and 3 of 70 and every earlier id go.
  env.source.Remove(kStageMaterialRows[70 - 64].files[0]);
  EXPECT_EQ(Create(), nullptr);
  // By the time id 70 fails, ids 64 to 69 hold 18 shaders and two more were loaded for 70 itself;
  // all 20 must be gone.
  EXPECT_EQ(heap.GetUsedSize(), 0u);
  // Restores the file removed above, so the next case differs from a full set by one file only.
  AddFiles();

  // Bank 2 of id 73 missing: that record alone is empty.
  env.source.Remove(kStageMaterialRows[73 - 64].files[1]);
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetRecord(2, 73).shader, nullptr);
  EXPECT_EQ(t->GetLightMap(2, 73), nullptr);
  EXPECT_NE(t->GetRecord(3, 73).shader, nullptr);
  EXPECT_NE(t->GetLightMap(3, 73), nullptr);
  // AddShadows was not called, so the provider answers null and bank 1 stays empty while Create
  // still succeeds.
  EXPECT_EQ(t->GetRecord(1, 73).shader, nullptr) << "no shadow shaders bound";
}

TEST_F(StageMaterialTableTest, StateBlockIndicesByAlternativeFlag) {
  struct Case {
    std::vector<u32> flags;
    i32 plain, alt;
  };
  // Each row lists the flags, then the expected plain and alternative index. With 5, 0 any
  // non-zero flag counts as alternative, so entry 0 is alt and entry 1 plain. A list with one sort
  // of flag gives the same index twice, and an empty list gives -1 for both.
  const Case cases[] = {
      {{0, 1, 0, 1}, 2, 3}, {{1, 1, 1}, 2, 2}, {{0, 0}, 1, 1}, {{}, -1, -1}, {{5, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    orgl::CShader* s =
        Make<orgl::CPhysicallyBasedStandardShader>(fx::StageMaterialShaderSpec(::talv::testing::SimpleSpec(), false, c.flags));
    ASSERT_NE(s, nullptr);
    StageMaterialRecord r{};
    // Called directly, without a table. The record takes no reference, so there is nothing to
    // release afterwards.
    BuildStageMaterialRecord(&r, s, eSTAGE_MATERIAL_STANDARD);
    EXPECT_EQ(r.stateBlockPlain, c.plain) << c.flags.size();
    EXPECT_EQ(r.stateBlockAlt, c.alt) << c.flags.size();
    // The simple shader declares none of the looked-up names, so the indexes must read as absent
    // and not as 0, which is a valid slot.
    EXPECT_EQ(r.paramPattern, kStageNoParameter);
    EXPECT_EQ(r.paramEmissive, kStageNoParameter);
  }
}

TEST_F(StageMaterialTableTest, SelectStateBlocksSwitchesBankZero) {
  // Flags 0, 1 give plain index 0 and alternative index 1, the two values expected below.
  AddFiles({0, 1});
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  orgl::CShader* s = t->GetRecord(0, 64).shader;
  orgl::CShader* s2 = t->GetRecord(2, 64).shader;
  // Bank 2 has its own shader object, so its selection can be compared before and after the
  // switch.
  const u32 before = s2->m_indices[orgl::CShader::eSB_LIGHTING];
  t->SelectStateBlocks(true);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_LIGHTING], 1u);
  EXPECT_EQ(s2->m_indices[orgl::CShader::eSB_LIGHTING], before) << "bank 0 only";
  t->SelectStateBlocks(false);
  EXPECT_EQ(s->m_indices[orgl::CShader::eSB_LIGHTING], 0u);
}

// Uses the parameter's reference count to see how many shaders took it, beside spot checks on one
// shader of each class.
TEST_F(StageMaterialTableTest, ShaderParameterGoesToPhysicallyBasedRecordsOnly) {
  AddFiles();
  AddShadows();
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  orgl::CPhysicallyBasedShaderParameter* p = orgl::CPhysicallyBasedShaderParameter::Create(nullptr);
  ASSERT_NE(p, nullptr);
  t->SetShaderParameterAll(p);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedTreeShader*>(t->GetRecord(0, 69).shader)->m_parameter, p);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedGrassShader*>(t->GetRecord(3, 71).shader)->m_parameter, p);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedStandardShader*>(t->GetRecord(2, 77).shader)->m_parameter, p);
  // The cast holds because AddShadows makes every shadow shader as a standard one.
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedStandardShader*>(shadows.shaders[26])->m_parameter, nullptr)
      << "shadow records are skipped";
  // The test's own reference plus one for each of the 14 shaders in banks 0, 2 and 3: 1 + 42 = 43.
  EXPECT_EQ(orgl::ReadResourceRefCount(p), 1u + 3 * kStageMaterialCount);
  // Null is a valid broadcast: it detaches the parameter from every shader, which brings the count
  // back to 1.
  t->SetShaderParameterAll(nullptr);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedTreeShader*>(t->GetRecord(0, 69).shader)->m_parameter, nullptr);
  EXPECT_EQ(orgl::ReadResourceRefCount(p), 1u);
  orgl::ReleaseResourceRef(p);
}

TEST_F(StageMaterialTableTest, PatternAndEmissiveParametersByOwnIndex) {
  // Has to run before the shaders are created, so that the "PatternMap" accessory added to the
  // file below can be built with its constants.
  orgl::RegisterMapSceneAccessories();
  fx::ShaderFileSpec spec = fx::StageMaterialShaderSpec(::talv::testing::SimpleSpec(), false, {0});
  fx::ShaderFileAccessory pattern;
  pattern.name = "PatternMap";
  pattern.nameHash = fx::ShaderFileNameHash("PatternMap");
  pattern.options = {{fx::ShaderFileNameHash("MapType"), 0}};
  spec.accessories.push_back(pattern);
  for (u32 m = kStageMaterialFirst; m <= kStageMaterialLast; ++m)
    for (u32 file : kStageMaterialRows[m - kStageMaterialFirst].files)
      env.source.Set(file, fx::WriteShaderFile(spec));
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  const StageMaterialRecord& r = t->GetRecord(0, 66);
  ASSERT_NE(r.paramPattern, kStageNoParameter);
  ASSERT_NE(r.paramPatternFactor, kStageNoParameter);
  // The emissive name is absent from this shader, so SetEmissiveScaleAll below must pass it over
  // instead of writing to slot ~0.
  EXPECT_EQ(r.paramEmissive, kStageNoParameter);
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = 7.0f;
  t->SetPatternParamsAll(m, 0.25f);
  t->SetEmissiveScaleAll(3.0f);
  const orgl::CShaderParameterTable* table = r.shader->m_ownTable;
  EXPECT_EQ(table->Slot(r.paramPatternFactor).value.floats[0], 0.25f);
  // The stored index is the slot the name resolves to.
  const f32 half = 0.5f;
  // Writes the same constant by name. Seeing 0.5 replace 0.25 at the cached index shows that both
  // ways lead to one slot.
  ASSERT_TRUE(r.shader->SetConstantByName("fPtn", 1, 1, &half));
  EXPECT_EQ(table->Slot(r.paramPatternFactor).value.floats[0], 0.5f);
}

TEST_F(StageMaterialTableTest, TextureBroadcastReachesEveryFilledRecord) {
  AddFiles();
  AddShadows();
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  orgl::CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  resources.push_back(texture);
  // 26 is a texture parameter id here and has nothing to do with shadow material 26.
  t->SetTextureAll(26, &texture->m_binding);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedTreeShader*>(t->GetRecord(2, 70).shader)->m_ambientMap, &texture->m_binding);
  // The grass shader is checked through its ambient x value, which reads 1 while a texture is set
  // and 0 after the null broadcast below.
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedGrassShader*>(t->GetRecord(0, 71).shader)->m_ambient.x, 1.0f);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedStandardShader*>(shadows.shaders[29])->m_ambientMap, &texture->m_binding)
      << "shadow records take textures too";
  t->SetTextureAll(26, nullptr);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedGrassShader*>(t->GetRecord(0, 71).shader)->m_ambient.x, 0.0f);
  // A null field must be ignored; reaching the end of the test is the check.
  t->ApplyGrassField(nullptr);
}


// The draw items' material source: a material with a bank-0 shader prepares
// the mesh; one without says so and the object data falls back to 64.
TEST_F(StageMaterialTableTest, AsMaterialSourceOnlyMaterialsWithAShaderPrepareMeshes) {
  AddFiles();
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  IStageMaterialSource* source = t;
  orgl::S_MODEL_MESH mesh{};
  mesh.submeshCount = 1;
  struct Case {
    u32 material;
    u32 submeshes;
    bool prepared;
    u8 layout;
  };
  // Material 71 with no submeshes still returns true but leaves both indexes unset: the result
  // says that the material has a shader, not that the mesh fits it. 63 lies just below the stage
  // ids, and 255 is the last id a bank can hold.
  for (const Case& c : {Case{65, 1, true, 0}, Case{77, 1, true, 0}, Case{71, 0, true, orgl::kMeshStreamIndexNone},
                        Case{63, 1, false, orgl::kMeshStreamIndexNone}, Case{112, 1, false, orgl::kMeshStreamIndexNone},
                        Case{255, 1, false, orgl::kMeshStreamIndexNone}}) {
    mesh.submeshCount = c.submeshes;
    // 7 differs from the expected layouts, so an output that was never written is noticed.
    u8 layout = 7, technique = 7;
    EXPECT_EQ(source->PrepareMesh(c.material, nullptr, mesh, &layout, &technique), c.prepared) << c.material;
    if (!c.prepared) continue;
    EXPECT_EQ(layout, c.layout) << c.material;
    // Compares two conditions: the technique must be unset exactly when the mesh has no submeshes.
    EXPECT_EQ(technique == orgl::kMeshStreamIndexNone, c.submeshes == 0) << c.material;
  }
}

// The stage's shut-down sets the scene's fourteen slots back to none; a
// failed Create leaves none bound either.
TEST_F(StageMaterialTableTest, DestroyUnbindsTheScenesMaterialSlots) {
  // With no files, id 64 fails at once, but the names were registered before it was tried. The
  // zeros below therefore show that the failure path unbinds them.
  CStageMaterialTable* failed = Create();  // no files
  EXPECT_EQ(failed, nullptr);
  for (u32 id = kStageMaterialFirst; id <= kStageMaterialLast; ++id) EXPECT_EQ(scene->m_resourceNames[id], 0u) << id;
  AddFiles();
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  // Confirms the slots were bound, so that the zeros after Destroy mean something.
  for (u32 id = kStageMaterialFirst; id <= kStageMaterialLast; ++id) EXPECT_NE(scene->m_resourceNames[id], 0u) << id;
  Destroy(t);
  for (u32 id = kStageMaterialFirst; id <= kStageMaterialLast; ++id) EXPECT_EQ(scene->m_resourceNames[id], 0u) << id;
}

// The fixture game folder's material shader set makes all three classes.
TEST_F(StageMaterialTableTest, TheFixtureShaderSetMakesEveryMaterial) {
  // The same bytes are stored under all 42 file ids, so one file has to suit the standard, tree
  // and grass classes alike.
  const std::vector<u8> file = fx::WriteStageMaterialShaderFile();
  for (const StageMaterialRow& row : kStageMaterialRows)
    for (u32 id : row.files) env.source.Set(id, file);
  CStageMaterialTable* t = Create();
  ASSERT_NE(t, nullptr);
  for (u32 id = kStageMaterialFirst; id <= kStageMaterialLast; ++id)
    for (u32 bank : {0u, 2u, 3u}) {
      const StageMaterialRecord& r = t->GetRecord(bank, id);
      ASSERT_NE(r.shader, nullptr) << bank << " " << id;
      // Plain and alternative can both be 0 only if the file has a single state-block entry and
      // the other index was borrowed from it.
      EXPECT_EQ(r.stateBlockPlain, 0) << id;
      EXPECT_EQ(r.stateBlockAlt, 0) << id;
    }
}

}  // namespace
}  // namespace test
