/*
 * Exercises the part drawers against a real device stream, a real state manager and model data
 * loaded from a generated file, with only the shader stubbed. Most tests share a fixture that
 * wires one mesh, one draw record and one context together. A test then calls a setup step or a
 * whole drawer and reads the result back from the bone blocks, the shader's parameter table, the
 * device state or the stub's commit count. Skipped work is shown by planting a marker value first
 * and finding it still there. Later tests go through the scene, the draw lists and the colour
 * palette singleton; what they borrow or set globally is taken back before it goes away.
 */
#include "game/render/mesh_part_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/fake_file_source.h"
#include "game/render/draw_list_test_support.h"
#include "game/render/model_draw_list_set.h"
#include "tools/fixtures/model_file.h"

namespace {

// A shader whose passes succeed without doing anything, so the commit count is the measure of how
// many sub-meshes were drawn.
class CPartShader final : public orgl::CShader {
 public:
  bool Begin() override { return true; }
  void End() override {}
  u32 ResolvePassCount() override { return 1; }
  bool BeginPass(u32) override { return true; }
  void EndPass() override {}
  void ResetPass() override {}
  void CommitChanges() override { ++commits; }
  // The returned pointer is no real accessory: it is this object cast to the type, good for a null
  // check alone. Code that starts to read through it would need a proper accessory here.
  orgl::CShaderAccessory* FindAccessory(const char* name) override {
    return colourController && std::strcmp(name, "ColorController") == 0
               ? reinterpret_cast<orgl::CShaderAccessory*>(this)
               : nullptr;
  }
  int commits = 0;
  bool colourController = true;
};

// The row order fixes the slot numbers: kRmIndex, kACol and kMCol index the table made from these
// rows, so rows and enum must change together.
const orgl::S_SHADER_PARAM_DESC kPartParams[] = {
    {"rmIndex", 1, orgl::eSPT_INT, 0},
    {"ccrACol", 1, orgl::eSPT_FLOAT3, 0},
    {"ccrMCol", 1, orgl::eSPT_FLOAT3, 0},
};
const orgl::S_SHADER_PARAM_LIST kPartList = {nullptr, 0, 3, kPartParams};
enum : u32 { kRmIndex, kACol, kMCol };

// Lies outside the values the tests feed in, so finding it after a call means the call did not
// write there.
constexpr f32 kSentinel = -77.0f;

// Holds what a part draw needs: a two sub-mesh skinned model, four bones, a filled palette, and a
// record and context pointing at them. The members point at one another, so a test that swaps a
// pointer for a local object has to put it back if later steps or the teardown depend on it.
class MeshPartDrawingTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check the
    // lines below would run with no usable device.
    if (HasFatalFailure()) return;
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    ASSERT_NE(manager, nullptr);
    table = orgl::CShaderParameterTable::Create(&heap, &kPartList, 0);
    ASSERT_NE(table, nullptr);
    // Plain pointers put in by hand. ReleaseListObjects clears them again before it gives up the
    // references.
    shader.m_stateManager = manager;
    shader.m_context = device;
    shader.m_ownTable = table;

    talv::fixtures::McMeshSpec spec;
    spec.submeshes = 2;
    spec.skinned = true;
    // Two palette entries per sub-mesh give the sizes the tests rely on: 2 matrices x 3 rows = 6
    // rows per upload.
    spec.paletteEntries = 2;
    const std::vector<u8> bytes = talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel(spec));
    orgl::CByteArrayInputStream stream;
    // The bytes and the stream end with SetUp while the model data lives on, so the loaded data
    // must not depend on either afterwards.
    stream.Open(bytes.data(), 0, bytes.size());
    data = orgl::CModelData::Load(&stream, device, &heap);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetSubmeshes().count, 2u);
    ASSERT_GE(data->GetInverseBindMatrices().count, 2u);

    for (u32 b = 0; b < 4; ++b) {
      bones[b] = orgl::kIdentityMatrix;
      // Bones move by 10, 20, 30 and 40 along x, so a palette row shows which bone it was built
      // from.
      bones[b].m[3][0] = 10.0f * (b + 1);  // translation
    }
    model.modelData = data;
    mesh.model = &model;
    // Matches the size of the bones array. It is the limit bone indices are checked against, and
    // setting it to 0 is how tests make a bone index bad.
    mesh.boneCounts[0] = 4;
    record.mesh = &mesh;
    record.rowsPerMatrix = 3;
    // The record carries the bone array as an address in a 64-bit word, so the array has to
    // outlive each draw that uses the record.
    record.meshData[0] = reinterpret_cast<u64>(bones);
    context.record = &record;
    context.mesh = &mesh;
    palette.SetTints(kTints, 18);
    palette.SetControllerColours(kA, kM, 2);
    g_pModelColorPalette = &palette;
  }
  // Pointers are cleared first, then references released. The null checks matter because SetUp may
  // have stopped at an ASSERT with some of these never made.
  void ReleaseListObjects() override {
    g_pModelColorPalette = nullptr;
    shader.m_ownTable = nullptr;
    shader.m_stateManager = nullptr;
    shader.m_context = nullptr;
    if (data) orgl::ReleaseResourceRef(data);
    if (table) table->Release();
    if (manager) orgl::ReleaseResourceRef(manager);
  }

  const orgl::S_MODEL_SUBMESH& Submesh(u32 i) { return *data->GetSubmeshes().items[i]; }
  // The CPU-side storage of a transform block, where the uploads land; it can be both read back
  // and marked.
  orgl::S_FLOAT_VECTOR4* BoneRows(u32 block) {
    return static_cast<orgl::S_FLOAT_VECTOR4*>(manager->GetTable(orgl::eST_TRANSFORM)->Slot(block).value.storage);
  }
  // Marks one component of row 0. An upload of one or more matrices starts at that row and
  // overwrites it, so a surviving mark means no upload.
  void MarkBoneRows(u32 block) { BoneRows(block)[0].x = kSentinel; }
  // With no skin pointer the palette is built from the inverse-bind matrices and the bones; with
  // one, the rows come from the pointer and it is advanced.
  bool PreparePalette(u32 submesh, const u8** skin = nullptr) {
    return SetupBonePalette(&context, Submesh(submesh), &shader, data, nullptr, skin, 0);
  }
  const f32* Constant(u32 slot) { return table->Slot(slot).value.floats; }

  // Rows 1 and 2 hold colours and the rest are zero, yet SetTints is given 18, so indices 1 to 17
  // count as set and 18 is the first one past the table.
  static constexpr f32 kTints[18][4] = {{}, {1, 0.5f, 0.25f, 0}, {0.2f, 0.4f, 0.6f, 0}};
  // The first components differ between pairs and between the two tables (1 or 4 here, 7 or 10 in
  // kM), so one float tells which pair was chosen.
  static constexpr f32 kA[2][3] = {{1, 2, 3}, {4, 5, 6}};
  static constexpr f32 kM[2][3] = {{7, 8, 9}, {10, 11, 12}};

  CTestHeap heap;
  orgl::CShaderStateManager* manager = nullptr;
  orgl::CShaderParameterTable* table = nullptr;
  orgl::CModelData* data = nullptr;
  CPartShader shader;
  CModelColorPalette palette;
  alignas(16) orgl::S_FLOAT_MATRIX44 bones[4];
  orgl::S_MODEL_OBJECT model;
  SDrawMesh mesh;
  SDrawInstance record{};
  SDrawContext context;
};

TEST_F(MeshPartDrawingTest, PaletteFromInverseBindAndBonesUploadedOnce) {
  ASSERT_TRUE(PreparePalette(0));
  // Entry k: inverse-bind k (identity x (k + 1)) times bone 0 (translation 10).
  const orgl::S_FLOAT_MATRIX44& bind = data->GetInverseBindMatrices().items[1];
  orgl::S_FLOAT_MATRIX44 expected;
  Mat44Multiply(&expected, &bind, &bones[0]);
  const orgl::S_FLOAT_VECTOR4* rows = BoneRows(orgl::eTS_L2W);
  for (u32 c = 0; c < 3; ++c) {
    // Entry 1 starts at row 3. Matrices are stored turned: row c of the entry is column c of the
    // matrix, so the translation m[3][c] ends up in w.
    EXPECT_FLOAT_EQ(rows[3 + c].x, expected.m[0][c]) << c;
    EXPECT_FLOAT_EQ(rows[3 + c].w, expected.m[3][c]) << c;
  }
  EXPECT_EQ(context.previousRecord, &record);
  // The same record, palette and shader again (the next sub-mesh of the part, or the next pass).
  context.lastShader = &shader;
  MarkBoneRows(orgl::eTS_L2W);
  ASSERT_TRUE(PreparePalette(0));
  EXPECT_EQ(BoneRows(orgl::eTS_L2W)[0].x, kSentinel) << "uploaded once";
  // Another record uploads again.
  SDrawInstance other = record;
  // The copy has the same contents as the first record, so the repeat check goes by the record's
  // address and not by what it holds.
  context.record = &other;
  ASSERT_TRUE(PreparePalette(0));
  EXPECT_NE(BoneRows(orgl::eTS_L2W)[0].x, kSentinel);
}

TEST_F(MeshPartDrawingTest, EmptyPaletteAndBadIndices) {
  // Edits the loaded palette in place, so the count has to be restored before the cases below,
  // which need its entries.
  auto* first = const_cast<orgl::S_MODEL_JOINT_PALETTE*>(data->GetJointPalettes().items[0]);
  const u32 entries = first->count;
  first->count = 0;
  MarkBoneRows(orgl::eTS_L2W);
  // An empty palette is no error: the call returns true, so the sub-mesh is still drawn, but
  // nothing is uploaded or remembered as the palette source.
  EXPECT_TRUE(PreparePalette(0));
  EXPECT_EQ(BoneRows(orgl::eTS_L2W)[0].x, kSentinel) << "0 entries upload nothing";
  EXPECT_EQ(context.paletteSource, nullptr);
  first->count = entries;

  // Each case spoils one thing and leaves the rest valid, so a false result can be put down to
  // that one index.
  struct Case {
    const char* name;
    void (*spoil)(orgl::S_MODEL_SUBMESH*, SDrawMesh*, orgl::S_MODEL_JOINT_ENTRY*);
  } cases[] = {
      {"palette past the table", [](orgl::S_MODEL_SUBMESH* s, SDrawMesh*, orgl::S_MODEL_JOINT_ENTRY*) {
         // Far past the palettes of this two sub-mesh model, so the lookup itself must refuse it.
         s->jointPalette = 99;
       }},
      {"secondary palette without secondary data",
       [](orgl::S_MODEL_SUBMESH* s, SDrawMesh*, orgl::S_MODEL_JOINT_ENTRY*) { s->jointPalette |= 0x80000000u; }},
      {"bone past the array", [](orgl::S_MODEL_SUBMESH*, SDrawMesh* m, orgl::S_MODEL_JOINT_ENTRY*) {
         m->boneCounts[0] = 0;
       }},
      {"inverse bind past the table",
       [](orgl::S_MODEL_SUBMESH*, SDrawMesh*, orgl::S_MODEL_JOINT_ENTRY* e) { e->matrixIndex = 999; }},
  };
  for (const Case& c : cases) {
    orgl::S_MODEL_SUBMESH copy = Submesh(0);
    SDrawMesh spoiled = mesh;
    // The sub-mesh and the mesh are copies, but the entry is the model's own, so it is saved here
    // and written back at the end of each round.
    auto* entry = const_cast<orgl::S_MODEL_JOINT_ENTRY*>(first->Entries());
    const orgl::S_MODEL_JOINT_ENTRY saved = *entry;
    c.spoil(&copy, &spoiled, entry);
    context.mesh = &spoiled;
    // Forgets the last palette; otherwise the repeat check could answer for a spoiled case before
    // its indices are looked at.
    context.paletteSource = nullptr;
    MarkBoneRows(orgl::eTS_L2W);
    EXPECT_FALSE(SetupBonePalette(&context, copy, &shader, data, nullptr, nullptr, 0)) << c.name;
    EXPECT_EQ(BoneRows(orgl::eTS_L2W)[0].x, kSentinel) << c.name;
    *entry = saved;
    // The spoiled mesh ends with this round, so the context must not keep pointing at it.
    context.mesh = &mesh;
  }
}

TEST_F(MeshPartDrawingTest, SkinPointerUploadsAndAdvancesWithHistory) {
  // The group's matrix count sets the distance to the history: 3 rows x 4 matrices = 12 rows from
  // a current matrix to its previous one.
  record.groupCount = 4;
  record.meshFlags[1] = 1;  // history: previous matrices behind the current ones
  // Room for 8 matrices of 3 rows: 4 current ones followed by their 4 previous ones.
  std::vector<orgl::S_FLOAT_VECTOR4> skin(3 * 8);
  // Each row holds its own index in x, so an uploaded row names the source row it was read from.
  for (u32 i = 0; i < skin.size(); ++i) skin[i] = {static_cast<f32>(i), 0, 0, 0};
  const u8* cursor = reinterpret_cast<const u8*>(skin.data());
  ASSERT_TRUE(PreparePalette(0, &cursor));
  EXPECT_EQ(cursor, reinterpret_cast<const u8*>(skin.data() + 6)) << "3 rows x 2 matrices";
  // Row 5 is the last row of the second matrix, so both matrices arrived and not just the first.
  EXPECT_EQ(BoneRows(orgl::eTS_L2W)[5].x, 5.0f);
  EXPECT_EQ(BoneRows(orgl::eTS_L2W_PREV)[0].x, 12.0f) << "rowsPerMatrix x groupCount rows behind";
  // The no-material form doubles the matrices for history mode 2.
  record.meshFlags[1] = 2;
  // Without this the second call could be taken for a repeat of the first, with the same record
  // and shader.
  context.paletteSource = nullptr;
  cursor = reinterpret_cast<const u8*>(skin.data());
  ASSERT_TRUE(SetupBonePaletteNoMaterial(&context, Submesh(0), &shader, data, nullptr, &cursor));
  // 2 palette matrices, doubled to 4 for mode 2, x 3 rows = 12 rows.
  EXPECT_EQ(cursor, reinterpret_cast<const u8*>(skin.data() + 12));
}

TEST(MeshPartLayout, SkinningLayoutAndPaletteMatrix) {
  struct {
    u8 mode, rows;
    u32 layout;
  } cases[] = {{1, 3, 96}, {1, 6, 160}, {0, 3, 32}, {2, 6, 32}};
  for (const auto& c : cases) EXPECT_EQ(SkinningLayout(c.mode, c.rows), c.layout) << int(c.mode) << int(c.rows);

  // One slot more than the palette holds, so a write to slot 128 would land inside this array and
  // be seen by the last check.
  orgl::S_FLOAT_VECTOR4 rows[3 * kPaletteSlots + 3] = {};
  orgl::S_FLOAT_MATRIX44 m;
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) m.m[r][c] = static_cast<f32>(10 * r + c);
  SetPaletteMatrix(rows, 1, m);
  EXPECT_EQ(rows[3].x, 0.0f);
  // Slot 1 starts at row 3, which takes column 0 of m: 0, 10, 20, 30. The last of these is the
  // translation m[3][0].
  EXPECT_EQ(rows[3].w, 30.0f) << "translation in the fourth components";
  EXPECT_EQ(rows[4].y, 11.0f);
  EXPECT_EQ(rows[5].z, 22.0f);
  SetPaletteMatrix(rows, kPaletteSlots, m);
  EXPECT_EQ(rows[3 * kPaletteSlots].w, 0.0f) << "slots past 127 are ignored";
}

TEST_F(MeshPartDrawingTest, TintByRecordWord) {
  orgl::S_MODEL_MATERIAL material{};
  const f32 fourth[4] = {0.5f, 0.5f, 0.5f, 0.75f};
  // The fourth row fills bytes 48 to 63, so the 16-bit word at byte 60 shares storage with that
  // row's last float. Setting the word changes that float, which is why the checks look at x.
  std::memcpy(material.bytes + 48, fourth, 16);
  // Indices 0, 18 and 200 have no tint and keep the record's 0.5. For tint 2 with word 7 the
  // factor is 1.0, so red is 2 x 0.2 x 1.0 = 0.4.
  struct {
    u8 tint;
    u16 word;
    f32 red;  // of the fourth row
  } cases[] = {{0, 0, 0.5f}, {18, 0, 0.5f}, {200, 0, 0.5f}, {1, 0, 2 * 1 * 0.1f}, {1, 1, 2 * 1 * 0.05f},
               {2, 7, 2 * 0.2f}};
  mesh.tintScale = 2.0f;
  for (const auto& c : cases) {
    std::memcpy(material.bytes + 60, &c.word, 2);
    mesh.tintIndex = c.tint;
    orgl::S_FLOAT_VECTOR4 rows[4];
    TintRenderRecord(material, mesh, &palette, rows);
    EXPECT_FLOAT_EQ(rows[3].x, c.red) << int(c.tint) << " " << c.word;
    EXPECT_FLOAT_EQ(rows[0].x, 0.0f);
  }
}

TEST_F(MeshPartDrawingTest, ColourControllerConstantsStencilAndCache) {
  device->SetStencilEnable(true);
  // A starting reference of 8 differs from the 0x28 expected later, so both leaving it alone and
  // setting it can be told apart.
  device->SetStencilFunc(7, 8, 255);
  const f32 marker[3] = {kSentinel, kSentinel, kSentinel};
  table->SetShaderConstantFloat3(kACol, marker);
  ASSERT_TRUE(ApplyColorController(&context, Submesh(0), &shader, data, nullptr));
  EXPECT_EQ(device->GetStencilRef(), 8u) << "not colour controlled: stencil left alone";
  EXPECT_EQ(Constant(kACol)[0], kSentinel);

  // Bit 0 turns colour control on and is not part of the stencil reference: the word is 0x29, the
  // reference read back below is 0x28.
  mesh.flagWord = 1 | 0x28;
  mesh.materialIndex = 9;
  // Indices 2 and 255 are past the two pairs and fall back to pair 0, giving 1 and 7 again.
  struct {
    u8 index;
    f32 a, m;
  } cases[] = {{0, 1, 7}, {1, 4, 10}, {2, 1, 7}, {255, 1, 7}};
  for (const auto& c : cases) {
    mesh.colourControllerIndex = c.index;
    ASSERT_TRUE(ApplyColorController(&context, Submesh(0), &shader, data, nullptr));
    EXPECT_EQ(Constant(kACol)[0], c.a) << int(c.index);
    EXPECT_EQ(Constant(kMCol)[0], c.m) << int(c.index);
  }
  EXPECT_EQ(device->GetStencilRef(), 0x28u);
  EXPECT_EQ(table->Slot(kRmIndex).value.words[0], 9u);
  // The same record, shader and values: nothing is set again.
  context.lastShader = &shader;
  // Overwrites the constant behind the controller's back. As the next call finds nothing changed,
  // the marker stays, which also means that outside writes to these constants are not noticed.
  table->SetShaderConstantFloat3(kACol, marker);
  ASSERT_TRUE(ApplyColorController(&context, Submesh(0), &shader, data, nullptr));
  EXPECT_EQ(Constant(kACol)[0], kSentinel);
  // A render record past its table skips the sub-mesh.
  orgl::S_MODEL_SUBMESH copy = Submesh(0);
  copy.material = 999;
  EXPECT_FALSE(ApplyColorController(&context, copy, &shader, data, nullptr));
  // Bit 0 of the flags picks the primary data; cleared, the record is looked up in the secondary
  // data, which is null here. The index goes back to 0 so that the missing data alone causes the
  // failure.
  copy.flags &= ~1u;  // from the secondary data, which there is none of
  copy.material = 0;
  EXPECT_FALSE(ApplyColorController(&context, copy, &shader, data, nullptr));
}

TEST_F(MeshPartDrawingTest, PartDrawnPerSubMeshUnlessItsPassHasNoInstances) {
  const orgl::S_MODEL_MESH* part = data->GetMeshGroups()->groups[0]->Meshes()[0];
  ASSERT_EQ(part->submeshCount, 2u);
  context.part = part;
  DrawMeshPart(&context, &shader);
  // One commit for each of the part's two sub-meshes.
  EXPECT_EQ(shader.commits, 2);
  EXPECT_EQ(context.lastShader, &shader);

  record.drawnCount = 3;  // instanced: opaque passes draw none
  context.passKind = 0;
  DrawMeshPart(&context, &shader);
  EXPECT_EQ(shader.commits, 2);
  context.passKind = 1;
  DrawMeshPart(&context, &shader);
  // Commits go by sub-mesh and not by instance: three instances add 2, not 6.
  EXPECT_EQ(shader.commits, 4);

  // Without the part's material (binding record) the material form draws nothing.
  DrawMaterialMeshPart(&context, &shader);
  EXPECT_EQ(shader.commits, 4);
  // A bone index past the array skips each sub-mesh (in a new run: no palette cached).
  mesh.boneCounts[0] = 0;
  // Clears the cached palette so the bone indices are checked again. With the old one still
  // matching, the setup would be skipped and the bad count would go unseen.
  context.paletteSource = nullptr;
  DrawMeshPart(&context, &shader);
  EXPECT_EQ(shader.commits, 4);
}

}  // namespace

namespace {

TEST_F(MeshPartDrawingTest, ItemSettingsFogAndSampleModeOnChange) {
  orgl::CScene* scene = orgl::CScene::Create(device, &heap);
  ASSERT_NE(scene, nullptr);
  // Lent by the fixture and taken out again before Destroy, so the scene does not deal with a
  // manager whose reference the fixture releases.
  scene->m_stateManager = manager;
  scene->m_environment.fog.mode = orgl::eFOG_LINEAR;
  const orgl::S_MODEL_MESH* part = data->GetMeshGroups()->groups[0]->Meshes()[0];
  const SDrawEntry entry{part, &record};
  // The rows build on each other. Flags 0x15 turn fog off and give mode 5, and the same flags
  // again change nothing. With the environment skipped, flags 2 have no effect and fog 0 and mode
  // 5 remain; the last row then applies them as fog 1 and mode 2.
  struct {
    u16 drawFlags;
    u8 skipEnvironment;
    u8 fog;
    u32 sampleMode;
  } cases[] = {{0, 0, 1, 0}, {0x10 | 5, 0, 0, 5}, {0x10 | 5, 0, 0, 5}, {2, 1, 0, 5}, {2, 0, 1, 2}};
  for (const auto& c : cases) {
    record.drawFlags = c.drawFlags;
    scene->m_skipObjectEnvironment = c.skipEnvironment;
    ApplyDrawItemSettings(scene, entry, &context);
    EXPECT_EQ(manager->m_fogEnable, c.fog) << c.drawFlags;
    EXPECT_EQ(manager->m_sampleMode, c.sampleMode) << c.drawFlags;
  }
  scene->m_environment.fog.mode = orgl::eFOG_OFF;
  record.drawFlags = 0;
  ApplyDrawItemSettings(scene, entry, &context);
  EXPECT_EQ(manager->m_fogEnable, 0u) << "no scene fog, no fog";
  // The manager comes from GetInstance, so fog and sample mode are set back here and not left at
  // this test's values.
  manager->m_fogEnable = 1;
  manager->m_sampleMode = 0;
  scene->m_stateManager = nullptr;
  scene->Destroy();
}

TEST_F(MeshPartDrawingTest, MaterialIdsAsSlots) {
  orgl::CScene* scene = orgl::CScene::Create(device, &heap);
  ASSERT_NE(scene, nullptr);
  CPartShader byId, bySlot;
  scene->m_resources[7] = &byId;
  scene->m_resources[9] = &bySlot;
  orgl::S_MODEL_MESH part{};
  part.resourceSlot = 7;
  // Slot 7 plus offset 2 leads to entry 9. The two shaders sit in different entries, so the result
  // shows whether the offset was added.
  record.slotOffset = 2;
  const SDrawEntry entry{&part, &record};
  EXPECT_EQ(GetEntryShader(scene, entry), &bySlot) << "slot plus offset";
  mesh.flagWord = 1;
  EXPECT_EQ(GetEntryShader(scene, entry), &byId) << "a material id, no offset";
  g_DrawListSceneRoot.materialRemap = 1;  // no render system: the id stays
  EXPECT_EQ(GetEntryShader(scene, entry), &byId);
  // A global switch, turned off again so that later tests do not inherit it.
  g_DrawListSceneRoot.materialRemap = 0;
  // Scale 0 and base 256 lead away from entry 7 to the extra entry, which this test never fills,
  // so the lookup yields null and no shader.
  scene->m_slotScale = 0;
  scene->m_slotBase = 256;
  EXPECT_EQ(GetEntryShader(scene, entry), nullptr) << "the extra entry is empty";
  // The shaders are locals of this test, so their pointers leave the table before the scene is
  // destroyed.
  for (auto& slot : scene->m_resources) slot = nullptr;
  scene->Destroy();
}

}  // namespace

namespace {

TEST_F(MeshPartDrawingTest, InstanceStreamsCopiedOnceAndBound) {
  const std::vector<u8> bytes(64, 1);
  orgl::CDX11VertexStream* stream = device->CreateDynamicVertexStream(nullptr, 64, 0);
  ASSERT_NE(stream, nullptr);
  orgl::CInstanceStreams* streams = orgl::CInstanceStreams::Create(&heap);
  ASSERT_NE(streams, nullptr);
  // The stream set starts out with data still to be copied. The source bytes must stay alive until
  // the draw has copied them, and the 3 is the stream slot checked below.
  ASSERT_TRUE(streams->AddStream(stream, bytes.data(), 64, 16, 3));
  model.instanceStreams = streams;
  record.drawnCount = 2;
  record.instanceIndex = 1;
  // A record with a drawn count gets no draw in pass kind 0, so kind 1 is needed to reach the
  // stream binding.
  context.passKind = 1;
  context.part = data->GetMeshGroups()->groups[0]->Meshes()[0];
  DrawMeshPart(&context, &shader);
  // The draw copied the bytes and cleared the mark, so a further draw has no reason to copy them
  // again.
  EXPECT_EQ(streams->m_streams[0].dirty, 0u);
  EXPECT_EQ(device->GetMirroredStream(3), stream);
  model.instanceStreams = nullptr;
  // Unbinds slot 3 before the references go, so the device is not left with a stream that this
  // test has released.
  device->SetVertexStream(3, nullptr, 0, 0, 0);
  orgl::ReleaseResourceRef(streams);
  orgl::ReleaseResourceRef(stream);
}

}  // namespace

namespace {

// A model of the collection's seam over the fixture's loaded model data.
class CPosedModel final : public IDrawModel {
 public:
  u32 HideFlags() const override { return 0; }
  u32 LayerMask() const override { return 1; }
  bool HasModelData() const override { return true; }
  u32 DrawFlags() const override { return kDrawInViews; }
  u32 ViewFlags(u32, bool) const override { return 0; }
  void ChangeViewFlags(u32, u32, bool) override {}
  const f32* Colour(u32) const override { return colour; }
  f32 Depth(u32) const override { return 4.0f; }
  f32 ShadowDepth(u32) const override { return 4.0f; }
  f32 DrawDistance(u32) const override { return 50.0f; }
  f32 Fade(u32, u32) const override { return 1.0f; }
  void SetTranslucentInView(u32) override {}
  SModelTransition* Transition(u32) override { return &transition; }
  void RefreshSlotOffsets(u32) override {}
  u32 ShadowPartCount() const override { return 0; }
  u32 ShadowPartMask() const override { return 0; }
  // Bounds shrunk to a point at the origin, with a null transform.
  void GetBounds(orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max,
                 const orgl::S_FLOAT_MATRIX44** transform) const override {
    *min = *max = {0, 0, 0, 1};
    *transform = nullptr;
  }
  u32 MeshGroupCount() const override { return 1; }
  // The output is filled in whatever the index; the return value alone says whether it counts, and
  // it does for group 0.
  bool MeshGroup(u32 i, SDrawModelMesh* out) const override {
    out->mesh = mesh;
    return i == 0;
  }
  bool ShadowPart(u32, SDrawModelMesh*) const override { return false; }
  // Ends the walk that COneModelList starts with First, so the list holds exactly one model.
  IDrawModel* Next() const override { return nullptr; }

  // Borrowed, and null until the test sets it; it has to be set before the collection runs.
  const SDrawMesh* mesh = nullptr;
  f32 colour[4] = {1, 1, 1, 1};
  SModelTransition transition;
};

class COneModelList final : public IDrawModelList {
 public:
  void SortByDistance(u32) override {}
  IDrawModel* First() const override { return model; }
  // Shares bit 0 with the model's LayerMask, so the two masks overlap.
  u32 VisibleLayerMask() const override { return 1; }
  IDrawModel* model = nullptr;
};

TEST_F(MeshPartDrawingTest, CollectedModelDrawnThroughItsList) {
  talv::testing::CMeshPartDrawers drawers;
  orgl::S_MODEL_MESH_GROUP* group = data->GetMutableMeshGroups()->groups[0];
  // The list count of 1 and the two commits expected below hold only for a group with a single
  // part.
  ASSERT_EQ(group->meshCountA + group->meshCountB, 1u);
  // Must equal the scene entry that receives the shader further down; the mesh has no slot offset
  // to add.
  group->Meshes()[0]->resourceSlot = 5;
  mesh.group = group;
  mesh.meshData[0] = reinterpret_cast<u64>(bones);  // the records copy the mesh's words
  mesh.flagWord = 1 | 0x28;
  mesh.colourControllerIndex = 1;
  CPosedModel posed;
  posed.mesh = &mesh;
  COneModelList models;
  models.model = &posed;
  CModelDrawListSet set;
  ASSERT_TRUE(set.Init(&models, &heap));
  set.CollectShadowCasters(0, nullptr);
  set.ClearCascadeLists(true, false, false, false);
  CModelDrawListSet::SView& view = set.View(0);
  // One part gives one entry; its two sub-meshes are split up later, when the part is drawn.
  ASSERT_EQ(view.opaque.OpaqueTotal(), 1u);

  orgl::CScene* scene = orgl::CScene::Create(device, &heap);
  ASSERT_NE(scene, nullptr);
  scene->m_resources[5] = &shader;
  CallDrawListDraw(scene, ListArgument(&view.opaque));
  EXPECT_EQ(shader.commits, 2) << "both sub-meshes of the part";
  EXPECT_EQ(Constant(kACol)[0], 4.0f) << "colour-controller pair 1";
  // The mesh's material index was never set in this test, so 0 is passed on.
  EXPECT_EQ(table->Slot(kRmIndex).value.words[0], 0u);
  EXPECT_FALSE(device->GetStencilEnable()) << "the list resets the stencil after drawing";
  CallDrawListDrawTranslucent(scene, ListArgument(&view.opaque));
  EXPECT_EQ(shader.commits, 2) << "the opaque kind's slot 3 draws nothing";
  // The shader belongs to the fixture, so the scene must let go of it before being destroyed.
  scene->m_resources[5] = nullptr;
  scene->Destroy();
  set.Term();
}

}  // namespace

namespace {

TEST(ModelColorPalette, ANewPaletteTintsNothingAndHoldsTheControllersDefaultPairs) {
  CModelColorPalette palette;
  // Runs to index 18 inclusive, one past the largest table index, to cover the bound as well as
  // the empty rows.
  for (u32 t = 0; t < CModelColorPalette::kTints + 1; ++t) EXPECT_EQ(palette.Tint(t), nullptr) << t;
  // Index 2 is past the two pairs and reads pair 0, so it shows the same defaults.
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(palette.ColourA(k)[0], 0.0f);
    EXPECT_EQ(palette.ColourM(k)[0], 1.0f);
    EXPECT_EQ(palette.ColourM(k)[2], 1.0f);
  }
  // Only the rows set tint.
  const f32 rows[3][4] = {{}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  palette.SetTints(rows, 3);
  ASSERT_NE(palette.Tint(2), nullptr);
  EXPECT_EQ(palette.Tint(2)[1], 1.0f);
  // Three rows set means indices 1 and 2 tint. Index 3 lies within the table's storage but past
  // the rows set, so it gives null.
  EXPECT_EQ(palette.Tint(3), nullptr);
}

TEST(ModelColorPalette, TheSingletonIsMadeOnceAndOnlyItsMakerFreesIt) {
  // Needs a clean start: a palette left in the global by an earlier test would be returned by
  // Create and never freed by Destroy.
  ASSERT_EQ(g_pModelColorPalette, nullptr);
  CModelColorPalette* made = CreateModelColorPalette();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(g_pModelColorPalette, made);
  EXPECT_EQ(CreateModelColorPalette(), made);
  DestroyModelColorPalette();
  EXPECT_EQ(g_pModelColorPalette, nullptr);
  // A palette put in place by someone else is handed out, never freed.
  CModelColorPalette own;
  g_pModelColorPalette = &own;
  EXPECT_EQ(CreateModelColorPalette(), &own);
  DestroyModelColorPalette();
  EXPECT_EQ(g_pModelColorPalette, &own);
  // The palette is a local of this test, so the global must not keep its address.
  g_pModelColorPalette = nullptr;
}

TEST_F(MeshPartDrawingTest, MaterialConstantsComeFromThePartsMaterialIntoBlock13) {
  talv::fixtures::McMeshSpec spec;
  spec.records = true;  // node set 0 with one vector, extended material 0 with none
  talv::fixtures::McFile file = talv::fixtures::McMeshModel(spec);
  for (talv::fixtures::McChunk& chunk : file.chunks)
    if (chunk.magic == "RTXE")
      chunk = talv::fixtures::McRecordChunk("RTXE", "0100", {{1, 0, {talv::fixtures::McBytes(48, 0)}}});
  // Runs after the chunk swap, since the file info is worked out from the chunks as they will be
  // written.
  talv::fixtures::McComputeFileInfo(file);
  const std::vector<u8> bytes = talv::fixtures::WriteModelFile(file);
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  orgl::CModelData* withMaterials = orgl::CModelData::Load(&stream, device, &heap);
  ASSERT_NE(withMaterials, nullptr);
  ASSERT_EQ(withMaterials->GetNodeSets().count, 1u);
  ASSERT_EQ(withMaterials->GetNodeSets().items[0].head[1], 1u);
  // Writes known numbers into the loaded material itself, so the upload can be compared with them
  // and its address with the source.
  auto* vector = static_cast<f32*>(const_cast<void*>(withMaterials->GetNodeSets().items[0].arrays[0]));
  const f32 values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  std::memcpy(vector, values, sizeof values);

  orgl::CShaderParameterTable* scene = manager->GetTable(orgl::eST_SCENE);
  ASSERT_NE(scene, nullptr);
  const orgl::S_SHADER_PARAM& block13 = scene->Slot(orgl::eSS_CTRL);
  // The table keeps one dirty bit per block; this one tells whether a load reached the block,
  // apart from what the call returned.
  const u64 bit = u64{1} << orgl::eSS_CTRL;
  orgl::S_MODEL_OBJECT parentObject;
  parentObject.modelData = withMaterials;
  orgl::S_MODEL_MESH part{};
  part.kind = 1;
  // Found and loaded are separate answers: a material without vectors is found but loads nothing.
  // A mesh's material set is final, too: when it lacks the material, the lookup fails even though
  // the model data has it.
  const struct {
    const char* name;
    u16 binding;
    const orgl::CModelData* primary;
    const orgl::CModelData* materialSet;
    const orgl::S_MODEL_OBJECT* parent;
    bool found;
    bool loaded;
  } cases[] = {
      {"the model data's material", 0, withMaterials, nullptr, nullptr, true, true},
      {"the mesh's material set over the model data", 0, data, withMaterials, nullptr, true, true},
      {"a material set without the material", 0, withMaterials, data, nullptr, false, false},
      {"the secondary data's material (bit 15)", 0x8000, data, nullptr, &parentObject, true, true},
      {"bit 15 without secondary data", 0x8000, withMaterials, nullptr, nullptr, false, false},
      {"an extended material without vectors", 10000, withMaterials, nullptr, nullptr, true, false},
      {"a material past its table", 1, withMaterials, nullptr, nullptr, false, false},
  };
  for (const auto& c : cases) {
    // Detaches the last case's storage and clears the dirty bits, so a case that loads nothing
    // cannot pass for one that did.
    scene->AttachStorage(orgl::eSS_CTRL, nullptr, 0);
    scene->m_dirty = 0;
    orgl::S_MODEL_OBJECT object;
    object.modelData = const_cast<orgl::CModelData*>(c.primary);
    object.parent = const_cast<orgl::S_MODEL_OBJECT*>(c.parent);
    SDrawMesh drawMesh;
    drawMesh.model = &object;
    drawMesh.materialSet = c.materialSet;
    part.binding = c.binding;
    EXPECT_EQ(LoadPartMaterialConstants(drawMesh, &shader, part), c.found) << c.name;
    EXPECT_EQ((scene->m_dirty & bit) != 0, c.loaded) << c.name;
    if (!c.loaded) continue;
    ASSERT_EQ(block13.valueState, orgl::eSVS_STORAGE) << c.name;
    EXPECT_EQ(block13.declaredCount, 1u) << c.name;
    EXPECT_EQ(std::memcmp(block13.value.storage, values, sizeof values), 0) << c.name;
    EXPECT_NE(block13.value.storage, vector) << c.name << ": a copy, never the model's own bytes";
  }

  // Through the draw lists' seam, as a kind-1 entry is drawn.
  scene->AttachStorage(orgl::eSS_CTRL, nullptr, 0);
  scene->m_dirty = 0;
  // Points the fixture's model at the new data for the seam call, which finds the mesh and part
  // through the context. It is set back before that data is released.
  model.modelData = withMaterials;
  part.binding = 0;
  context.part = &part;
  DefaultDrawListPartSeams().loadMaterialConstants(&context, &shader);
  EXPECT_NE(scene->m_dirty & bit, 0u);
  model.modelData = data;
  // Leaves the manager's block 13 empty again, so no constants from this test stay attached.
  scene->AttachStorage(orgl::eSS_CTRL, nullptr, 0);
  orgl::ReleaseResourceRef(withMaterials);
}

}  // namespace
