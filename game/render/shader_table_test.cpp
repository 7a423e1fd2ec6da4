// The game shader table: the fixed rows, the pointer hash, the per-type
// bindings from the texture sets (pattern map, ambient maps), transmit
// flags, and what a missing file does to the load.
#include "game/render/shader_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/shader/pb_shader.h"
#include "engine/shader/surface_accessories.h"
#include "game/render/render_system_test_support.h"

namespace shader_table_test {
namespace {

using orgl::CShader;

TEST(ShaderTableRows, RowsKindsAndTransmitColumn) {
  const SShaderTableRow* rows = GetGameShaderTableRows();
  u32 transmit = 0, patterns = 0;
  for (u32 r = 0; r < kShaderTableRows; ++r) {
    EXPECT_EQ(rows[r].kind, kGameShaderDescriptors[r].typeId == 7 || kGameShaderDescriptors[r].typeId == 8) << r;
    transmit += rows[r].transmit;
    patterns += (kGameShaderDescriptors[r].flags & kShaderFlagPattern) != 0;
  }
  EXPECT_EQ(transmit, 6u);
  EXPECT_EQ(patterns, 45u);
  // These six rows already make up the total of 6 checked above, so a further row with the flag
  // set would break the sum.
  for (u32 r : {70u, 71u, 77u, 78u, 80u, 81u}) EXPECT_EQ(rows[r].transmit, 1u) << r;
  // Spot checks of the reordered runs.
  EXPECT_EQ(rows[32].fileId, 10705u);
  EXPECT_EQ(rows[35].typeId, 16u);
  EXPECT_EQ(rows[63].fileId, 10730u);
  EXPECT_EQ(rows[86].fileId, 10734u);
  EXPECT_EQ(rows[88].fileId, 10670u);
}

TEST(ShaderTableHash, FnvOverThePointerBytes) {
  // FNV-1a of eight zero bytes.
  u64 h = 0xcbf29ce484222325ull;
  // XOR with a zero byte changes nothing, so each of the eight rounds is only the multiplication
  // by the prime.
  for (int i = 0; i < 8; ++i) h *= 0x100000001b3ull;
  EXPECT_EQ(CShaderTable::HashPointer(nullptr), h);
  h = 0xcbf29ce484222325ull;
  // The bytes of 0x76543210 as a 64-bit little-endian pointer stores them, lowest first: 10, 32,
  // 54, 76, then four zeros. The zeros must stay in the array, because each still multiplies the
  // hash once.
  const u8 bytes[8] = {0x10, 0x32, 0x54, 0x76, 0, 0, 0, 0};
  for (u8 b : bytes) h = (h ^ b) * 0x100000001b3ull;
  EXPECT_EQ(CShaderTable::HashPointer(reinterpret_cast<const void*>(uptr{0x76543210})), h);
}

class ShaderTableTest : public ::talv::testing::RenderSystemTest {
 protected:
  // The matrix slot's storage and the float slot of a shader's pattern constants.
  static const f32* Constant(CShader* shader, const char* name) {
    // A negative index means the shader has no constant of that name; the caller then gets null
    // and must not read through it.
    const i32 slot = orgl::CShaderParameterTable::FindNameIndex(shader->m_ownTable->m_list, name);
    if (slot < 0) return nullptr;
    const orgl::S_SHADER_PARAM& p = shader->m_ownTable->Slot(u32(slot));
    return p.valueState == orgl::eSVS_STORAGE ? static_cast<const f32*>(p.value.storage) : p.value.floats;
  }
  static const orgl::S_TEXTURE_BINDING* PatternView(CShader* shader) {
    auto* a = static_cast<orgl::CPatternMapAccessory*>(shader->FindAccessory("PatternMap"));
    // This does not stop the test, but it tells a missing accessory from one with nothing bound:
    // both return null, and only the first records a failure.
    EXPECT_NE(a, nullptr);
    return a ? a->GetView() : nullptr;
  }
};

TEST_F(ShaderTableTest, EveryBuiltRowIsFoundAndNothingElse) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  const CShaderTable& table = s->GetShaderTable();
  EXPECT_EQ(table.GetBucketCount(), 145u);
  u32 built = 0;
  for (u32 r = 0; r < table.GetCount(); ++r) {
    CShader* shader = table.GetShader(r);
    if (!shader) {
      EXPECT_EQ(table.GetRecord(r)->typeId, kShaderNoType) << r;
      continue;
    }
    ++built;
    // Goes from the record to its shader and back through FindRecord, which must end at the same
    // record and not merely at an equal one, as the pointers are compared.
    EXPECT_EQ(table.FindRecord(shader), table.GetRecord(r)) << r;
    EXPECT_EQ(table.GetRecord(r)->typeId, kGameShaderDescriptors[r].typeId) << r;
  }
  // Every row of the fixture has a class that builds from it.
  EXPECT_EQ(built, kShaderTableRows);
  EXPECT_EQ(table.FindRecord(nullptr), nullptr);
  EXPECT_FALSE(s->ShaderHasFlag(nullptr, 1));
  // A shader held by no record.
  CShader* foreign = Make(::talv::testing::SimpleSpec());
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(table.FindRecord(foreign), nullptr);
  EXPECT_FALSE(s->ShaderHasFlag(foreign, 1));
  EXPECT_EQ(table.GetRecord(kShaderTableRows), nullptr);
}

TEST_F(ShaderTableTest, TransmitRowsAreFlaggedWithoutTheAccessoryAndUnloadClearsThem) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  const CShaderTable& table = s->GetShaderTable();
  for (u32 r = 0; r < table.GetCount(); ++r) {
    CShader* shader = table.GetShader(r);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->FindAccessory("SSSTransmit"), nullptr);
    // The whole flags value is compared with 514, not a single bit of it, so a row that shares
    // just some of those bits is expected to stay unflagged.
    EXPECT_EQ(s->ShaderHasFlag(shader, 1), kGameShaderDescriptors[r].flags == 514) << r;
  }
  s->Unload();
  for (u32 r = 0; r < table.GetCount(); ++r) {
    EXPECT_EQ(table.GetShader(r), nullptr);
    EXPECT_EQ(table.GetRecord(r)->flags, 0u);
    EXPECT_EQ(table.GetRecord(r)->typeId, kShaderNoType);
  }
}

TEST_F(ShaderTableTest, PatternRowsBindSetZeroAndTakeTheirDefaultsBack) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  CShaderTable& table = s->GetShaderTable();
  constexpr u32 kRow = 44;  // type 10, pattern
  CShader* shader = table.GetShader(kRow);
  ASSERT_NE(shader, nullptr);
  const orgl::S_TEXTURE_BINDING* first = table.GetTextureSet(kPatternTextureSet)->GetSlot(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PatternView(shader), first);
  const orgl::S_FLOAT_MATRIX44 m = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}};
  orgl::S_TEXTURE_BINDING other{};
  // A scaled and shifted matrix, a separate binding and 0.25 all differ from the defaults, so the
  // later checks cannot pass by chance on values that never changed.
  s->SetPatternMap(&other, &m, 0.25f);
  EXPECT_EQ(PatternView(shader), &other);
  ASSERT_NE(Constant(shader, "mW2Pt"), nullptr);
  EXPECT_EQ(std::memcmp(Constant(shader, "mW2Pt"), &m, sizeof m), 0);
  EXPECT_EQ(Constant(shader, "fPtn")[0], 0.25f);
  // Puts back the three things SetPatternMap replaced: the binding, the matrix as identity and the
  // scalar as 1.
  s->ApplyPatternConstants();
  EXPECT_EQ(PatternView(shader), first);
  EXPECT_EQ(std::memcmp(Constant(shader, "mW2Pt"), &orgl::kIdentityMatrix, 64), 0);
  EXPECT_EQ(Constant(shader, "fPtn")[0], 1.0f);
  // Rows without the flag take nothing.
  EXPECT_EQ(table.GetShader(42)->FindAccessory("PatternMap"), nullptr);
  s->SetAmbientOcclusionAlbedoScale(0.5f);  // rows without the constant skip it
}

TEST_F(ShaderTableTest, AnEmptySetZeroUnbindsThePatternButSetsItsConstants) {
  ::talv::testing::SRenderFiles files;
  files.patternSetEmpty = true;
  CRenderSystem* s = Loaded(files);
  ASSERT_NE(s, nullptr);
  CShader* shader = s->GetShaderTable().GetShader(50);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(PatternView(shader), nullptr);
  const orgl::S_FLOAT_MATRIX44 m = {{{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}};
  orgl::S_TEXTURE_BINDING other{};
  // Binds a pattern first, so the null found afterwards shows that ApplyPatternConstants unbound
  // it and is not just the state after the load.
  s->SetPatternMap(&other, &m, 4.0f);
  s->ApplyPatternConstants();
  EXPECT_EQ(PatternView(shader), nullptr);
  EXPECT_EQ(std::memcmp(Constant(shader, "mW2Pt"), &orgl::kIdentityMatrix, 64), 0);
  EXPECT_EQ(Constant(shader, "fPtn")[0], 1.0f);
}

TEST_F(ShaderTableTest, AmbientMapsOfThePhysicallyBasedRows) {
  // Runs the same checks with the set present and then absent; the expected weight and the null
  // test for the specular map both follow from this one bool.
  for (bool absent : {false, true}) {
    SCOPED_TRACE(absent);
    ::talv::testing::SRenderFiles files;
    files.multiAmbientSetAbsent = absent;
    CRenderSystem* s = Loaded(files);
    ASSERT_NE(s, nullptr);
    const CShaderTable& table = s->GetShaderTable();
    EXPECT_EQ(table.GetTextureSet(kMultiAmbientTextureSet) == nullptr, absent);
    for (u32 row : {44u, 48u}) {  // types 10 and 9
      auto* pb = dynamic_cast<orgl::CPhysicallyBasedShaderBase<CShader>*>(table.GetShader(row));
      ASSERT_NE(pb, nullptr);
      // The ambient map comes from a different set, so it must be bound in both passes; only the
      // weight, 1 or 0, and the specular map depend on the set that may be absent.
      EXPECT_EQ(pb->m_ambientMap, table.GetTextureSet(kAmbientTextureSet)->GetSlot(0));
      EXPECT_EQ(pb->m_weights[0], absent ? 0.0f : 1.0f);
      EXPECT_EQ(pb->m_specularMaps[0] == nullptr, absent);
    }
    Destroy(s);
  }
}

TEST_F(ShaderTableTest, TheTransmitAccessoryFlagsItsRowAndTakesTheFramesInputs) {
  ::talv::testing::SRenderFiles files;
  files.transmitAccessoryRow = 48;
  CRenderSystem* s = Loaded(files);
  ASSERT_NE(s, nullptr);
  CShaderTable& table = s->GetShaderTable();
  CShader* shader = table.GetShader(48);
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(shader->FindAccessory("SSSTransmit"), nullptr);
  EXPECT_TRUE(s->ShaderHasFlag(shader, 1));
  EXPECT_FALSE(s->ShaderHasFlag(table.GetShader(49), 1));
  // The one accessory holds the shadow map once per cascade.
  orgl::CResource* depth = table.GetTextureSet(1);
  // Reading the count first makes the checks below relative to whatever references the load
  // already holds on this texture set.
  const u32 before = orgl::ReadResourceRefCount(depth);
  STransmitPassInput input;
  input.depthTexture = depth;
  table.ApplyTransmitPass(input);
  EXPECT_EQ(orgl::ReadResourceRefCount(depth), before + 4);
  table.ApplyTransmitPass(input);
  // Applying the same input again must leave the count at four above the start, not eight:
  // references taken the first time are replaced and not added to.
  EXPECT_EQ(orgl::ReadResourceRefCount(depth), before + 4);
  s->Unload();
  EXPECT_EQ(table.GetRecord(48)->flags, 0u);
}

TEST_F(ShaderTableTest, MissingFiles) {
  ::talv::testing::AddRenderSystemFiles(env.source);
  // One shader file is gone: row 3 stays empty and typeless, while the load succeeds and row 4 is
  // still built.
  env.source.Remove(kGameShaderDescriptors[3].fileId);
  CRenderSystem* s = Create(Config());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Load());
  EXPECT_EQ(s->GetShaderTable().GetShader(3), nullptr);
  EXPECT_EQ(s->GetShaderTable().GetRecord(3)->typeId, kShaderNoType);
  EXPECT_NE(s->GetShaderTable().GetShader(4), nullptr);
  EXPECT_NE(s->GetExtraPixelShader(0), nullptr);
  EXPECT_NE(s->GetExtraPixelShader(1), nullptr);
  Destroy(s);

  // A missing texture set fails the load; a missing pixel shader does not.
  env.source.Remove(kExtraPixelShaderFiles[1]);
  s = Create(Config());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Load());
  EXPECT_EQ(s->GetExtraPixelShader(1), nullptr);
  Destroy(s);
  env.source.Remove(kTextureSetFileIds[4]);
  s = Create(Config());
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Load());
  // A pixel shader file the device refuses fails it too.
  ::talv::testing::AddRenderSystemFiles(env.source);
  // With the earlier files added back, these three bytes are the one thing wrong; otherwise the
  // missing texture set would already fail the load and the check would prove nothing about them.
  env.source.Set(kExtraPixelShaderFiles[0], {1, 2, 3});
  CRenderSystem* t = Create(Config());
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->Load());
}

TEST_F(ShaderTableTest, WithoutALoadTokenNoShaderIsMade) {
  ::talv::testing::AddRenderSystemFiles(env.source);
  SRenderSystemConfig config = Config();
  // Without the token the load still reports success, so a caller cannot take true from Load to
  // mean that shaders exist.
  config.loadToken = nullptr;
  CRenderSystem* s = Create(config);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Load());
  for (u32 r = 0; r < kShaderTableRows; ++r) EXPECT_EQ(s->GetShaderTable().GetShader(r), nullptr);
}

}  // namespace
}  // namespace shader_table_test
