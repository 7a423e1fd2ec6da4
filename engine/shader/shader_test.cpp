// The shader base class: initialisation and its stage-code checks, stage
// bindings created eagerly and lazily, the draw and compute paths on the
// CPU device, variant and technique selection, skinning, constants by name
// and id, and the names of file records.
#include "engine/shader/shader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_test_fixture.h"

namespace {

using namespace orgl;
using talv::fixtures::ShaderFilePass;
using talv::fixtures::ShaderFileSpec;

// Splits each word low byte first, whatever the host, so {0x10} becomes the bytes 10 00 00 00. The
// tests use it both for file records and for the requests compared with them.
std::vector<u8> Words(std::initializer_list<u32> words) {
  std::vector<u8> bytes;
  for (u32 w : words)
    for (u32 i = 0; i < 4; ++i) bytes.push_back(u8(w >> (8 * i)));
  return bytes;
}

// Every pass entry of the test file uses (vertex, pixel) = (v, p) and list 0.
void FillPasses(ShaderFileSpec* spec, i16 v = 0, i16 p = 0) {
  // The pass list has one entry for each pass of each combination of state records. An axis counts
  // its explicit records if it has any, otherwise its stated count, and a zero count is taken as 1
  // so that an unused axis does not wipe out the product.
  u32 combinations = spec->passCount;
  for (u32 k = 0; k < 7; ++k) {
    const u32 n = spec->stateRecords[k].empty() ? spec->stateCounts[k] : u32(spec->stateRecords[k].size());
    combinations *= n ? n : 1;
  }
  ShaderFilePass pass;
  pass.shaders[0] = v;
  pass.shaders[1] = p;
  // Replaces the whole list at the size just computed. Records and passCount must therefore be set
  // before the call, and edits to single passes must come after it.
  spec->passes.assign(combinations, pass);
}

const S_SHADER_PARAM_DESC kColourParams[] = {{"vColour", 1u << eSPS_PIXEL, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_LIST kColourList = {nullptr, 0, 1, kColourParams};

// A class with one constant of its own.
class CColourShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters() { return &kColourList; }
};

class ShaderTest : public talv::testing::ShaderObjectTest {};

TEST_F(ShaderTest, InitializeChecksTheStageCodes) {
  using plat::dxbc::ProgramType;
  struct Row {
    const char* what;
    // Indexed by stage: 0 is vertex, 1 pixel, 2 hull and 5 compute, matching the shader lists
    // filled below. The codes are set apart from the shaders themselves, so a row can make the two
    // disagree.
    std::array<u32, 6> profiles;
    bool vertex, hull, compute;
    bool made;
  } const rows[] = {
      {"hull shaders with a hull-stage pixel code", {0x41, 0x20041, 0x20041, 0, 0, 0}, true, true, false, false},
      {"the same pixel code without hull shaders", {0x41, 0x20041, 0, 0, 0, 0}, true, false, false, true},
      {"hull shaders with a pixel code", {0x41, 0x10041, 0x20041, 0, 0, 0}, true, true, false, true},
      {"a compute shader alone", {0, 0x10041, 0, 0, 0, 0x100041}, false, false, true, true},
      {"neither vertex nor compute shaders", {0, 0x10041, 0, 0, 0, 0}, false, false, false, false},
      {"a vertex code of another stage", {0x10041, 0x10041, 0, 0, 0, 0}, true, false, false, false},
  };
  for (const Row& row : rows) {
    ShaderFileSpec spec = talv::testing::SimpleSpec();
    spec.profiles = row.profiles;
    if (!row.vertex) spec.shaders[0].clear();
    if (row.hull) spec.shaders[2] = {talv::fixtures::MinimalShaderBytes(ProgramType::Hull)};
    if (row.compute) spec.shaders[5] = {talv::fixtures::MinimalShaderBytes(ProgramType::Compute)};
    // A row without vertex shaders gives -1 to each pass, so that no pass refers to the emptied
    // list and the outcome depends on the stage codes and the stages present.
    FillPasses(&spec, row.vertex ? 0 : -1);
    EXPECT_EQ(Make(spec, false) != nullptr, row.made) << row.what;
  }

  // More than four extra tables.
  CShaderParameterTable* tables[5];
  for (CShaderParameterTable*& t : tables) t = CShaderParameterTable::Create(Heap(), &kColourList, 0);
  {
    // The inner scope destroys the shader before the reference counts are checked, so a reference
    // it kept until destruction would not disturb the check.
    CShader shader;
    EXPECT_FALSE(shader.Initialize(device, Heap(), nullptr, nullptr, nullptr, 5, tables, nullptr, nullptr, manager));
  }
  // Zero means that the test held the last reference: after the refused Initialize and the
  // destructor, nothing else still owns a table.
  for (CShaderParameterTable* t : tables) EXPECT_EQ(t->Release(), 0u);
}

TEST_F(ShaderTest, DrawsOnTheCpuDeviceWithLazyStageShaders) {
  ShaderFileSpec spec = talv::testing::SimpleSpec();
  // The same bytecode twice gives each stage an index 0 and an index 1, so that creation can be
  // observed for each index separately.
  spec.shaders[0].push_back(spec.shaders[0][0]);
  spec.shaders[1].push_back(spec.shaders[1][0]);
  spec.stateRecords[1] = {Words({0}), Words({0x10})};
  FillPasses(&spec);
  // Entry 1 belongs to the second option record. It must use index 1 in both stages, otherwise
  // selecting that record would need no new stage shaders.
  spec.passes[1].shaders = {1, 1, -1, -1, -1, -1};
  CShader* shader = Make<CColourShader>(spec, false);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->m_stageBindings[eSPS_VERTEX][0], nullptr);

  CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  resources.push_back(texture);
  const f32 colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // A failing ASSERT inside the lambda leaves only the lambda, not the test. The pointer checks
  // after it stop the test if no stage shaders were created.
  const std::vector<std::string> log = Record([&] {
    ASSERT_TRUE(shader->Begin());
    ASSERT_TRUE(shader->BeginPass(0));
    ASSERT_TRUE(shader->SetConstantByName("vColour", eSPT_FLOAT4, 1, colour));
    // The slot keeps a pointer into the texture object, so the texture has to stay alive at least
    // until CommitChanges has used it.
    shader->m_textureSlots[2] = &texture->m_binding;
    shader->CommitChanges();
  });
  // Only the passes in use got stage shaders.
  const S_SHADER_STAGE_BINDING* vs = shader->m_stageBindings[eSPS_VERTEX][0];
  const S_SHADER_STAGE_BINDING* ps = shader->m_stageBindings[eSPS_PIXEL][0];
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(shader->m_stageBindings[eSPS_VERTEX][1], nullptr);
  EXPECT_EQ(shader->m_stageBindings[eSPS_PIXEL][1], nullptr);
  using talv::testing::CLogTarget;
  // The log entry contains the shader's address, so this proves that the very object in the
  // binding was set, and set once.
  EXPECT_EQ(Count(log, "SetVertexShader " + CLogTarget::Str(static_cast<const void*>(vs->shader))), 1u);
  EXPECT_EQ(Count(log, "SetPixelShader " + CLogTarget::Str(static_cast<const void*>(ps->shader))), 1u);
  const u32 location = ps->shader->FindConstantLocation("vColour");
  ASSERT_NE(location, 0u);
  EXPECT_TRUE(Has(log, talv::testing::Inline(kStagePixel, location, colour, 16))) << ::testing::PrintToString(log);
  // The blank after the 2 keeps slot 2 from being mistaken for a slot such as 20, and what follows
  // it is left open.
  EXPECT_TRUE(Has(log, "SetTextureSampler " + std::to_string(kStagePixel) + " 2 "));
  EXPECT_EQ(shader->m_currentPass, 0);

  // Another option record: the next pass step creates that group's shaders.
  const std::vector<u8> request = Words({0x10});
  // The request equals record 1 exactly. Selecting it moves the index only; the bindings are
  // checked after the next BeginPass, which has to notice the change although the pass number is
  // again 0.
  EXPECT_TRUE(shader->SelectStateBlock1(request.data()));
  EXPECT_EQ(shader->m_indices[1], 1u);
  ASSERT_TRUE(shader->BeginPass(0));
  EXPECT_NE(shader->m_stageBindings[eSPS_VERTEX][1], nullptr);
  shader->EndPass();
  shader->End();

  // Eager creation makes every stage shader and drops the bytecode.
  CShader* eager = Make<CColourShader>(spec, true);
  ASSERT_NE(eager, nullptr);
  for (u32 s = eSPS_VERTEX; s <= eSPS_PIXEL; ++s)
    for (u32 i = 0; i < 2; ++i) EXPECT_NE(eager->m_stageBindings[s][i], nullptr);
  // With every stage shader made there is nothing left to create later, whereas the lazy shader
  // above still needed its bytecode at its second BeginPass.
  EXPECT_FALSE(eager->m_file->HasBytecode());
}

TEST_F(ShaderTest, CommitWithoutAPassDoesNothing) {
  CShader* shader = Make(talv::testing::SimpleSpec());
  ASSERT_NE(shader, nullptr);
  // Begin and BeginPass have not been called, so the commit must not reach the device at all.
  EXPECT_TRUE(Record([&] { shader->CommitChanges(); }).empty());
}

TEST_F(ShaderTest, OptionBitsAndClosestRecords) {
  ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.stateRecords[1] = {Words({0x1}), Words({0x10}), Words({0x2})};
  FillPasses(&spec);
  CShader* shader = Make(spec, false);
  ASSERT_NE(shader, nullptr);
  // Both flags are cleared first, so that finding them set further down proves that the selection
  // raised them and not the creation of the shader.
  shader->m_flags &= ~(CShader::kFlagBindingsMissing | CShader::kFlagPassGroupStale);
  // Equal under the option mask (bit 1 is not compared): nothing changes.
  EXPECT_TRUE(shader->SelectOptionBits(0x1 | 0x2));
  EXPECT_EQ(shader->m_indices[1], 0u);
  EXPECT_EQ(shader->m_flags & CShader::kFlagPassGroupStale, 0u);
  // No exact record: the closest is taken, and the answer says so.
  EXPECT_FALSE(shader->SelectOptionBits(0x30));
  EXPECT_EQ(shader->m_indices[1], 1u);
  EXPECT_EQ(shader->m_options, 0x10u);
  EXPECT_NE(shader->m_flags & CShader::kFlagBindingsMissing, 0u);
  EXPECT_NE(shader->m_flags & CShader::kFlagPassGroupStale, 0u);
  EXPECT_TRUE(shader->SelectOptionBits(0x10));
}

// Techniques are compatible when their first words are equal.
class CTechniqueShader : public CShader {
 public:
  // Only the first four bytes count, so a request starting with 9 fits both {9, 2} and {9, 3}.
  // This lets the test tell "first fitting record" from "current record kept".
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return std::memcmp(candidate, request, 4) == 0;
  }
  void OnNoTechnique() override { ++misses; }
  int misses = 0;
};

TEST_F(ShaderTest, TechniqueSelection) {
  ShaderFileSpec spec = talv::testing::SimpleSpec();
  // Eight bytes, the size of the two-word records below.
  spec.techniqueSize = 8;
  spec.stateRecords[6] = {Words({7, 1}), Words({9, 2}), Words({9, 3})};
  FillPasses(&spec);
  auto* shader = static_cast<CTechniqueShader*>(Make<CTechniqueShader>(spec, false));
  ASSERT_NE(shader, nullptr);
  u32 request = 9;
  // Writes the first word only; the second may hold anything, since the comparison above does not
  // read it.
  std::memcpy(shader->m_requested, &request, 4);
  // The flag makes ResolvePassCount choose a technique before it counts, and the choice clears the
  // flag again.
  shader->m_flags |= CShader::kFlagTechniquePending;
  EXPECT_EQ(shader->ResolvePassCount(), 1u);
  EXPECT_EQ(shader->m_indices[6], 1u);  // the first fitting record
  EXPECT_EQ(shader->m_flags & CShader::kFlagTechniquePending, 0u);
  // A set technique that still fits stays.
  ASSERT_TRUE(shader->SetTechnique(2));
  EXPECT_TRUE(shader->SelectTechnique());
  EXPECT_EQ(shader->m_indices[6], 2u);
  // Nothing fits: the request goes back to the current technique.
  request = 5;
  std::memcpy(shader->m_requested, &request, 4);
  EXPECT_FALSE(shader->SelectTechnique());
  EXPECT_EQ(shader->misses, 1);
  EXPECT_EQ(shader->m_indices[6], 2u);
  // Compares all eight bytes: the whole request is restored, including the word that the
  // compatibility test ignores.
  EXPECT_EQ(std::memcmp(shader->m_requested, shader->m_technique, 8), 0);
  EXPECT_FALSE(shader->SetTechnique(3));  // beyond the records
}

class CComputeShader : public CShader {
 public:
  void OnBeginPassAgain(u32) override { ++again; }
  int again = 0;
};

TEST_F(ShaderTest, ComputePassesSetThePassFlagOnce) {
  using plat::dxbc::ProgramType;
  ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.profiles[5] = 0x100041;
  spec.shaders[5] = {talv::fixtures::MinimalShaderBytes(ProgramType::Compute)};
  spec.passCount = 2;
  FillPasses(&spec);
  // Pass 0 alone gets a compute shader, so moving on to pass 1 has to turn the flag off.
  spec.passes[0].shaders[5] = 0;
  auto* shader = static_cast<CComputeShader*>(Make<CComputeShader>(spec));
  ASSERT_NE(shader, nullptr);
  ASSERT_TRUE(shader->Begin());
  std::vector<std::string> log = Record([&] { ASSERT_TRUE(shader->BeginPass(0)); });
  EXPECT_EQ(Count(log, "SetPassFlag 1"), 1u);
  log = Record([&] { ASSERT_TRUE(shader->BeginPass(0)); });
  // Searched without a value, so neither a 1 nor a 0 may be sent when the same pass begins again.
  // The repeat is reported through OnBeginPassAgain instead.
  EXPECT_EQ(Count(log, "SetPassFlag"), 0u);
  EXPECT_EQ(shader->again, 1);
  log = Record([&] { ASSERT_TRUE(shader->BeginPass(1)); });
  EXPECT_EQ(Count(log, "SetPassFlag 0"), 1u);
  EXPECT_EQ(Count(log, "SetPassFlag 1"), 0u);
  shader->End();
  // A pass beyond the count fails and leaves the current pass.
  EXPECT_FALSE(shader->BeginPass(2));
  // Neither End nor the refused pass 2 resets the number; it is still that of the last pass begun.
  EXPECT_EQ(shader->m_currentPass, 1);
}

TEST_F(ShaderTest, SkinningSizesTheBonePalette) {
  ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.stateRecords[2] = {Words({1, 4, 60, 0})};
  FillPasses(&spec);
  CShader* shader = Make(spec, false);
  ASSERT_NE(shader, nullptr);
  // The transform table belongs to the manager and not to the shader, so counts and dirty ranges
  // carry over from one call to the next and even to the second shader below.
  CShaderParameterTable& transform = *manager->GetTable(eST_TRANSFORM);
  S_SHADER_PARAM& l2w = transform.Slot(eTS_L2W);
  // Applies one configuration and returns the resulting register count of the bone matrices. Each
  // bone takes three registers, hence the factor 3 in the expected values.
  auto bones = [&](u32 influences, u32 palette, u32 flags) {
    EXPECT_TRUE(shader->SetSkinningConfig(influences, palette, flags, 0));
    return u32{l2w.declaredCount};
  };
  // A pending range beyond the new count goes, with its dirty bit.
  l2w.dirtyFirst = 20;
  l2w.dirtyCount = 10;
  transform.m_dirty |= u64{1} << eTS_L2W;
  EXPECT_EQ(bones(3, 0, 0), 3u * 4);  // no palette: influences + 1
  EXPECT_EQ(l2w.dirtyCount, 0u);
  EXPECT_EQ(transform.m_dirty & (u64{1} << eTS_L2W), 0u);
  EXPECT_EQ(Scene().Slot(eSS_MATRIX_INDEX).value.floats[0], 0.0f);
  EXPECT_EQ(bones(3, 0, 0x80), 3u * 8);  // doubled
  EXPECT_EQ(bones(3, 40, 0), 3u * 40);
  EXPECT_EQ(Scene().Slot(eSS_MATRIX_INDEX).value.floats[0], 1.0f);
  EXPECT_EQ(bones(3, 200, 0), 3u * 60);  // lowered to the block's palette
  // A range partly inside is cut at the count.
  l2w.dirtyFirst = 300;
  l2w.dirtyCount = 100;
  EXPECT_EQ(bones(3, 60, 0x80), 3u * 120);
  EXPECT_EQ(l2w.dirtyFirst + l2w.dirtyCount, 360u);

  // mL2W never gets more than its storage holds.
  ShaderFileSpec big = talv::testing::SimpleSpec();
  big.stateRecords[2] = {Words({1, 4, 200, 0})};
  FillPasses(&big);
  CShader* wide = Make(big, false);
  ASSERT_NE(wide, nullptr);
  // Unlimited, this would ask for 3 * 200 * 2 = 1200 registers; the count stops at kBoneRegisters
  // instead.
  EXPECT_TRUE(wide->SetSkinningConfig(3, 200, 0x80, 0));
  EXPECT_EQ(l2w.declaredCount, kBoneRegisters);
}

TEST_F(ShaderTest, SkinningReselectsWhenTheBlockDoesNotServe) {
  ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.stateRecords[2] = {Words({0, 4, 0, 0}), Words({0, 4, 60, 0})};
  FillPasses(&spec);
  CShader* shader = Make(spec, false);
  ASSERT_NE(shader, nullptr);
  // Record 0 has a palette of 0 and cannot serve 30 bones, so the record with 60 is selected. The
  // count still follows the request, 3 * 30 = 90, and not the record's 60.
  EXPECT_TRUE(shader->SetSkinningConfig(4, 30, 0, 0));
  EXPECT_EQ(shader->m_indices[2], 1u);
  EXPECT_EQ(manager->GetTable(eST_TRANSFORM)->Slot(eTS_L2W).declaredCount, 3u * 30);
  // Served by the current block: no reselection.
  EXPECT_TRUE(shader->SetSkinningConfig(4, 20, 0, 0));
  EXPECT_EQ(shader->m_indices[2], 1u);
}

TEST_F(ShaderTest, DestroyingTheCurrentShaderLeavesNoneCurrent) {
  CShader* shader = Make(talv::testing::SimpleSpec());
  ASSERT_NE(shader, nullptr);
  ASSERT_TRUE(shader->Begin());
  EXPECT_EQ(manager->GetCurrentShader(), shader);
  EXPECT_NE(manager->GetStageBinding(eSPS_VERTEX), nullptr);
  // The list is emptied before the release, so it never holds a pointer to a destroyed shader.
  shaders.clear();
  ReleaseOwnedResource(shader);
  // The manager must drop its pointer during destruction, since it outlives the shader and would
  // otherwise return a dangling one.
  EXPECT_EQ(manager->GetCurrentShader(), nullptr);
  // Its freed stage bindings are no longer bound either.
  EXPECT_EQ(manager->GetStageBinding(eSPS_VERTEX), nullptr);
  EXPECT_EQ(manager->GetStageBinding(eSPS_PIXEL), nullptr);
}

// An array of 384 registers of 16 bytes each, which makes the 6,144 bytes used in the test below.
const S_SHADER_PARAM_DESC kVertexParams[] = {{"vVerts", 1u << eSPS_VERTEX, eSPT_FLOAT4, 384}};
const S_SHADER_PARAM_LIST kVertexList = {nullptr, 0, 1, kVertexParams};

class CDynamicShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters() { return &kVertexList; }
};

TEST_F(ShaderTest, DynamicVertexRanges) {
  CShader* shader = Make<CDynamicShader>(talv::testing::SimpleSpec(), false);
  ASSERT_NE(shader, nullptr);
  CShaderParameterTable& own = *shader->m_ownTable;
  // The vertex data starts 64 bytes into the buffer, and the 384 registers follow.
  std::vector<u8> copy(64 + 6144);
  shader->UpdateDynamicVertexRange(nullptr, 2, 3);
  EXPECT_EQ(own.m_dirty, 0u);
  shader->UpdateDynamicVertexRange(copy.data(), 2, 3);
  EXPECT_EQ(own.m_dirty, 1u);
  // The slot points into the caller's buffer instead of copying it, so the buffer must stay alive
  // and in place while the slot refers to it.
  EXPECT_EQ(own.Slot(0).value.storage, copy.data() + 64);
  // Three registers a vertex: vertices 2 to 4 cover registers 6 to 14. The checks ask only that
  // the dirty range covers these, so a wider range passes as well.
  EXPECT_LE(own.Slot(0).dirtyFirst, 6u);
  EXPECT_GE(own.Slot(0).dirtyFirst + own.Slot(0).dirtyCount, 15u);
  // Vertices 100 to 199 would need registers 300 to 599; the end is cut to 384.
  shader->UpdateDynamicVertexRange(copy.data(), 100, 100);  // past the 6,144 bytes: clipped
  EXPECT_EQ(own.Slot(0).dirtyFirst + own.Slot(0).dirtyCount, 384u);
}

const S_SHADER_PARAM_DESC kSharedParams[] = {{"fShared", 1u << eSPS_PIXEL, eSPT_FLOAT, 0},
                                             {"vShared", 1u << eSPS_PIXEL, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_LIST kSharedList = {nullptr, 0, 2, kSharedParams};
const S_SHADER_PARAM_DESC kLastParams[] = {{"fLast", 1u << eSPS_PIXEL, eSPT_FLOAT, 0}};
const S_SHADER_PARAM_LIST kLastList = {nullptr, 0, 1, kLastParams};

TEST_F(ShaderTest, ParameterIdsAcrossTables) {
  CShaderParameterTable* shared = CShaderParameterTable::Create(Heap(), &kSharedList, 0);
  CShaderParameterTable* other = CShaderParameterTable::Create(Heap(), &kColourList, 0);
  CShaderParameterTable* last = CShaderParameterTable::Create(Heap(), &kLastList, 0);
  // The extra tables are numbered from 1 in this order, with 0 for the shader's own table. The
  // colour list occurs in the own table and in two extra places, which tests the search order.
  CShader* shader = Make<CColourShader>(talv::testing::SimpleSpec(), false, {other, shared, other, last});
  for (CShaderParameterTable* t : {shared, other, last}) t->Release();  // the shader holds them
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->FindParameterTableOf(&kSharedList), shared);
  EXPECT_EQ(shader->FindParameterTableOf(&kVertexList), nullptr);
  // Refused: the table is already attached, and the four extra places are taken.
  EXPECT_FALSE(shader->AddParameterTable(shared));

  // BindParameterTable receives only the address of the header, so the four records must lie
  // directly behind it in memory, as this struct arranges.
  struct {
    S_MODEL_PARAMETER_SET set{4};
    S_MODEL_PARAMETER records[4];
  } params{};
  const char* names[4] = {"vColour", "vShared", "fLast", "nothing"};
  for (u32 i = 0; i < 4; ++i) {
    params.records[i].name = names[i];
    // A starting value unlike the expected ids 0 and 0x8101, so that those two slots prove they
    // were written.
    params.records[i].slot = 0xFFFF;
  }
  shader->BindParameterTable(&params.set);
  EXPECT_EQ(params.records[0].slot, 0u);                  // own table, slot 0
  EXPECT_EQ(params.records[1].slot, (2u << 14) | 1 << 8 | 1);  // second extra table, slot 1
  // The table number sits above bit 14 of the id, and 4 << 14 is 0x10000, one more than 16 bits
  // can hold. Constants of the fourth extra table therefore stay unbound here, though the table
  // itself is attached.
  EXPECT_EQ(params.records[2].slot, CShader::kUnboundId);  // the fourth table's id would not fit
  EXPECT_EQ(params.records[3].slot, CShader::kUnboundId);

  const f32 v[4] = {1, 2, 3, 4};
  // The id found by name leads back to the same table and slot, without another search by name.
  EXPECT_TRUE(shader->SetConstantById(params.records[1].slot, eSPT_FLOAT4, 1, v));
  EXPECT_EQ(shared->Slot(1).value.floats[3], 4.0f);
  EXPECT_TRUE(shader->SetConstantByName("fShared", eSPT_FLOAT, 1, v));
  EXPECT_EQ(shared->Slot(0).value.floats[0], 1.0f);
  EXPECT_TRUE(shader->SetConstantByName("vColour", eSPT_FLOAT4, 1, v));  // the own table first
  EXPECT_EQ(shader->m_ownTable->Slot(0).value.floats[1], 2.0f);
  EXPECT_EQ(other->Slot(0).value.floats[1], 0.0f);
  EXPECT_FALSE(shader->SetConstantByName("nothing", eSPT_FLOAT, 1, v));
}

TEST_F(ShaderTest, NamesOfRecordsAndTheEntry) {
  CShader* shader = Make(talv::testing::SimpleSpec(), false);
  ASSERT_NE(shader, nullptr);
  EXPECT_STREQ(shader->GetEntryName(), "fixture");
  // Builds a record of two words followed by the list. The first word is the list's offset from
  // the start of the record, 8 when it directly follows the words and 0 when there is no list; the
  // terminating zero is copied too.
  auto record = [](const char* list) {
    std::vector<u8> r = Words({list ? 8u : 0u, 0});
    if (list) r.insert(r.end(), list, list + std::strlen(list) + 1);
    return r;
  };
  // A semicolon at the end closes the last name and does not start another. An empty list still
  // counts as one name, and only a record without a list has none.
  struct {
    const char* list;
    u32 count;
  } const rows[] = {{"a;bc;", 2}, {"a;bc", 2}, {"", 1}, {";", 1}, {nullptr, 0}};
  for (const auto& row : rows) EXPECT_EQ(shader->GetNameCount(record(row.list).data()), row.count) << row.list;
  const std::vector<u8> r = record("a;bcd;");
  char buffer[8] = "x";
  EXPECT_EQ(shader->GetName(buffer, 8, r.data(), 1), 3u);
  EXPECT_STREQ(buffer, "bcd");
  // Three characters and the terminator need four bytes. The length comes back even so, which lets
  // a caller find the size first, as the call with a null buffer below does.
  EXPECT_EQ(shader->GetName(buffer, 3, r.data(), 1), 3u);  // too small: left empty
  EXPECT_STREQ(buffer, "");
  // Index 2 is past the two names, which gives length 0.
  EXPECT_EQ(shader->GetName(buffer, 8, r.data(), 2), 0u);
  EXPECT_EQ(shader->GetName(nullptr, 0, r.data(), 0), 1u);
}

}  // namespace
