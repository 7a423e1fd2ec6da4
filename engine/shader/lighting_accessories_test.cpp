// Transmission, rim and indexed-rim accessories on shaders made from
// shader-set fixtures, and the texture projection they share.
#include "engine/shader/lighting_accessories.h"

#include <gtest/gtest.h>

#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"

namespace {

using namespace orgl;
using talv::testing::Described;

// Registers the three creators for each test and tears down shaders before the shared rim object.
class LightingAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    CSSSTransmitAccessoryCreator::Register();
    CRimLightingAccessoryCreator::Register();
    CIndexedRimLightingAccessoryCreator::Register();
    CRimLightingAccessoryCreator::Register();  // again: nothing changes
  }
  void ReleaseMore() override {
    // Shaders go first, so their accessories drop their references to the rim parameter object
    // before the global gives up its own.
    for (CShader* s : shaders) ReleaseOwnedResource(s);
    shaders.clear();
    CIndexedRimLightingAccessory::SetParameter(nullptr);
  }
  // Supplies all four options, since leaving one out makes ParseOptions refuse; only the depth map
  // type varies between tests.
  static talv::testing::AccessoryOptions Transmit(u32 type) {
    return {{"SeparateSpec", 1}, {"Transmit", 1}, {"DepthInMRT", 0}, {"DepthMapType", type}};
  }
};

TEST_F(LightingAccessoryTest, RegisteringTwiceLinksOneCreator) {
  u32 rims = 0;
  // Walks the creators' linked list and counts by name. SetUp registers "Rim" twice per test, yet
  // the static inside Register allows just one link.
  for (const CShaderAccessoryCreator* c = CShaderAccessoryCreator::First(); c; c = c->Next())
    rims += std::string(c->GetName()) == "Rim";
  EXPECT_EQ(rims, 1u);
}

// The cases cover each way the two counts relate: type 2 has no matrices but one view, types 9 and
// 7 have more matrices than views, and types 13 and 18 have equal numbers.
TEST_F(LightingAccessoryTest, TransmissionCountsFollowTheDepthMapType) {
  struct Case {
    u32 type, matrices, copies;
  };
  // The depth map sits at slot 13: four copies would run past slot 15.
  for (const Case& c : {Case{2, 0, 1}, Case{9, 2, 1}, Case{13, 2, 2}, Case{18, 4, 4}, Case{0, 1, 1}, Case{7, 3, 1}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CSSSTransmitAccessory::MatrixCount(c.type), c.matrices);
    EXPECT_EQ(CSSSTransmitAccessory::CopyCount(c.type), c.copies);
    // The pair binds texture id 28, the accessory's depth map id, to slot 13.
    CShader* shader = Make(Spec({Described("SSSTransmit", Transmit(c.type))}, {{28, 13}}));
    ASSERT_NE(shader, nullptr);
    auto* sss = static_cast<CSSSTransmitAccessory*>(shader->FindAccessory("SSSTransmit"));
    ASSERT_NE(sss, nullptr);
    S_TEXTURE_BINDING views[4];
    // The views serve only as distinct addresses to recognise in the slots, so no textures are
    // needed.
    for (u32 i = 0; i < 4; ++i) sss->SetDepthTexture(i, &views[i], nullptr);
    sss->SetDepthTexture(4, &views[0], nullptr);  // beyond the cascades: ignored
    const S_FLOAT_VECTOR4 row{1, 2, 3, 4};
    sss->SetDepthToLightZ(0, &row, &row);
    Draw(shader);

    // A matrix takes 64 bytes and an offset 16, so type 9 expects 128 and 32.
    EXPECT_EQ(Param(shader, "mTrsW2S").storageSize, c.matrices * 64);
    EXPECT_EQ(Param(shader, "vCOffset").storageSize, c.matrices * 16);
    // Always eight rows of 16 bytes, whatever the type.
    EXPECT_EQ(Param(shader, "vDepth2LZ").storageSize, 128u);
    // Rows go out only for the matrices in use.
    EXPECT_EQ(Param(shader, "mTrsW2S").dirtyCount, c.matrices);
    EXPECT_EQ(Param(shader, "vCOffset").dirtyCount, c.matrices);
    EXPECT_EQ(Param(shader, "vDepth2LZ").dirtyCount, 2 * c.matrices);
    // The default scatter scale, (1 - 0.83) x 8.25 / 0.012, with float rounding.
    EXPECT_FLOAT_EQ(Floats(shader, "sssScl", 1)[0], 116.875015f);
    EXPECT_EQ(Floats(shader, "vDepth2VZ", 4), (std::vector<f32>{0, 0, 0, -1}));
    EXPECT_EQ(Floats(shader, "sssScnScl", 4), (std::vector<f32>{1, 1, 0.005f, 0}));
    // Comparing against i < copies also proves that slots past the copy count were left alone.
    // Type 18 has four copies, but only slots 13 to 15 exist to check.
    for (u32 i = 0; i < 3; ++i)
      EXPECT_EQ(shader->m_textureSlots[13 + i] == &views[i], i < c.copies) << "slot " << 13 + i;
    Finish(shader);
  }
  // A missing option refuses the accessory and so the shader.
  EXPECT_EQ(Make(Spec({Described("SSSTransmit", {{"SeparateSpec", 1}, {"Transmit", 1}, {"DepthMapType", 2}})})),
            nullptr);
}

TEST_F(LightingAccessoryTest, TransmissionSettersFeedTheNextCommit) {
  // Type 9 uses two matrices, so cascade 1 is among those sent, and the depth map is bound at slot
  // 2.
  CShader* shader = Make(Spec({Described("SSSTransmit", Transmit(9))}, {{28, 2}}));
  ASSERT_NE(shader, nullptr);
  auto* sss = static_cast<CSSSTransmitAccessory*>(shader->FindAccessory("SSSTransmit"));
  S_FLOAT_MATRIX44 m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  sss->SetTransmitMatrix(1, &m);
  sss->SetTransmitMatrix(4, &m);  // ignored
  const f32 a = 0.5f, b = 0.25f;
  sss->SetScaleOffset(&a);
  sss->SetScaleDivisor(&b);
  sss->SetScreenScale(2.0f);
  // The shader's own texture path offers id 28 to the accessory.
  S_TEXTURE_BINDING view;
  // True shows that the accessory claimed the id; the view becomes cascade 0's and should reach
  // slot 2 on the draw.
  EXPECT_TRUE(shader->SetTextureParameter(28, &view, nullptr));
  Draw(shader);
  const f32* matrices = static_cast<const f32*>(Param(shader, "mTrsW2S").value.storage);
  EXPECT_EQ(matrices[0], 1.0f);  // matrix 0 stays identity
  // Matrix 1 starts at float 16. Its first row (1, 2, 3, 4) becomes 0.5 + 2 = 2.5 and -1 + 2 = 1,
  // with 3 and 4 unchanged.
  EXPECT_EQ(std::vector<f32>(matrices + 16, matrices + 20), (std::vector<f32>{2.5f, 1, 3, 4}));
  // (1 - 0.5) x 8.25 / 0.25 = 16.5.
  EXPECT_FLOAT_EQ(Floats(shader, "sssScl", 1)[0], 0.5f * 8.25f / 0.25f);
  // The scale of 2, its reciprocal, and 2 x 0.005.
  EXPECT_EQ(Floats(shader, "sssScnScl", 4), (std::vector<f32>{2, 0.5f, 0.01f, 0}));
  EXPECT_EQ(shader->m_textureSlots[2], &view);
  Finish(shader);
}

TEST_F(LightingAccessoryTest, TextureProjectionRowRule) {
  const S_FLOAT_MATRIX44 m = {{{1, 2, 3, 4}, {-2, 6, 0.5f, 2}, {0, 0, 1, 0}, {8, -4, 2, 1}}};
  S_FLOAT_MATRIX44 out;
  BuildTextureProjectionMatrix(&out, &m);
  for (u32 r = 0; r < 4; ++r) {
    const f32* in = m.m[r];
    EXPECT_EQ(out.m[r][0], 0.5f * in[0] + 0.5f * in[3]);
    EXPECT_EQ(out.m[r][1], -0.5f * in[1] + 0.5f * in[3]);
    EXPECT_EQ(out.m[r][2], in[2]);
    EXPECT_EQ(out.m[r][3], in[3]);
  }
  S_FLOAT_MATRIX44 same = m;
  BuildTextureProjectionMatrix(&same, &same);  // in place
  // Row 1 is (-2, 6, 0.5, 2), so this element is -3 + 1 = -2 in both results.
  EXPECT_EQ(same.m[1][1], out.m[1][1]);
}

TEST_F(LightingAccessoryTest, RimColourFollowsScaleAndSharpnessUnlessSetDirectly) {
  CShader* derived = Make(Spec({Described("Rim", {{"Target", 1}})}));
  CShader* direct = Make(Spec({Described("Rim", {{"Target", 2}})}));
  ASSERT_NE(derived, nullptr);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(Make(Spec({Described("Rim")})), nullptr);  // "Target" is required
  Draw(derived);
  // No value was set by the test: the defaults from InitParameters count as changes, so the first
  // commit derives the colour.
  EXPECT_EQ(Floats(derived, "cRim", 4), (std::vector<f32>{2, 2, 2, 2}));
  const f32 scale = 3.0f;
  derived->SetConstantByName("rmScale", eSPT_FLOAT, 1, &scale);
  // Committing again within the same draw must pick up the new scale while sharpness stays at 2.
  derived->CommitChanges();
  EXPECT_EQ(Floats(derived, "cRim", 4), (std::vector<f32>{3, 3, 3, 2}));
  Finish(derived);
  Draw(direct);
  // Target 2 makes Commit return early, so the default scale and sharpness never reach cRim.
  EXPECT_EQ(Floats(direct, "cRim", 4), (std::vector<f32>{0, 0, 0, 0}));
  Finish(direct);
}

TEST_F(LightingAccessoryTest, IndexedRimSharesOneBlockAndMarksOnlyChangedEntries) {
  EXPECT_EQ(Make(Spec({Described("IndexedRim")})), nullptr);  // no current parameter object
  CIndexedRimLightingParameter* parameter = CIndexedRimLightingParameter::Create(nullptr);
  ASSERT_NE(parameter, nullptr);
  CIndexedRimLightingAccessory::SetParameter(parameter);
  // From here the raw pointer stays usable only through the references held by the global and,
  // later, by the accessories.
  ReleaseResourceRef(parameter);  // the global keeps it
  CShader* a = Make(Spec({Described("IndexedRim")}));
  CShader* b = Make(Spec({Described("IndexedRim")}));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  CShaderParameterTable* block = parameter->GetBlock();
  // Both shaders point at the same block, so one colour change serves both.
  EXPECT_EQ(a->m_extraTables[0], block);
  EXPECT_EQ(b->m_extraTables[0], block);
  // The index is kept in each shader's own table, not in the shared storage.
  EXPECT_EQ(Param(a, "rmIndex").valueState, eSVS_INLINE);

  const S_SHADER_PARAM& colours = block->Slot(CIndexedRimLightingParameter::eRIM_COLOURS);
  // Float 255 is the w of rim 63, the last entry, so the default fill reached the end of the
  // table.
  EXPECT_EQ(static_cast<const f32*>(colours.value.storage)[4 * 63 + 3], 2.0f);
  const u32* extensions =
      static_cast<const u32*>(block->Slot(CIndexedRimLightingParameter::eRIM_EXTENSIONS).value.storage);
  EXPECT_EQ(extensions[4 * 7 + 2], 0xFFFFFFFFu);
  // As after an upload that left entry 7 pending.
  block->m_dirty = 0;
  block->Slot(CIndexedRimLightingParameter::eRIM_COLOURS).dirtyFirst = 7;
  block->Slot(CIndexedRimLightingParameter::eRIM_COLOURS).dirtyCount = 1;
  const S_FLOAT_VECTOR4 same{2, 2, 2, 2}, red{1, 0, 0, 4};
  parameter->SetRimColor(3, &same);
  // An equal colour must not mark the slot dirty.
  EXPECT_EQ(block->m_dirty, 0u);
  parameter->SetRimColor(3, &red);
  parameter->SetRimColor(64, &red);  // beyond the table: ignored
  EXPECT_EQ(block->m_dirty, 1u << CIndexedRimLightingParameter::eRIM_COLOURS);
  EXPECT_EQ(colours.dirtyFirst, 3u);
  // Pending entry 7 and new entry 3 merge into one span, 3 to 7, which is five entries. Had index
  // 64 been accepted, the span would be longer.
  EXPECT_EQ(colours.dirtyCount, 5u);
  parameter->SetRimExt2(9, 0xFFFFFFFFu);  // equal
  EXPECT_FALSE(block->m_dirty >> CIndexedRimLightingParameter::eRIM_EXTENSIONS & 1);
  parameter->SetRimExt0(10, 5);
  parameter->SetRimExt1(200, 5);
  const S_SHADER_PARAM& ext = block->Slot(CIndexedRimLightingParameter::eRIM_EXTENSIONS);
  EXPECT_TRUE(block->m_dirty >> CIndexedRimLightingParameter::eRIM_EXTENSIONS & 1);
  // Entry 10 has to be the last one marked, so the span ends at 11; the ignored index 200 would
  // have pushed it further. The start is left unchecked.
  EXPECT_EQ(ext.dirtyFirst + ext.dirtyCount, 11u);
  EXPECT_EQ(extensions[4 * 10], 5u);

  // Replaced: the accessories keep the object they were made with.
  CIndexedRimLightingAccessory::SetParameter(nullptr);
  EXPECT_EQ(CIndexedRimLightingAccessory::GetParameter(), nullptr);
  // Clearing the global leaves the existing accessory in place, with its own reference to the
  // parameter object.
  EXPECT_NE(a->FindAccessory("IndexedRim"), nullptr);
}

}  // namespace
