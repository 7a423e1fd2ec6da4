// Pass textures: sampler names and their layout, the texture binding table
// filled from a pass's texture list, texture-stage lists with their block,
// packing and binding of the texture slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_test_fixture.h"

namespace {

using namespace orgl;
using talv::fixtures::ShaderFilePass;
using talv::fixtures::ShaderFileSpec;
using talv::fixtures::ShaderFileTexture;

// Lays the words out as little-endian bytes, in a record of exactly `size` bytes: missing words
// become zero and surplus words are dropped. {1} with size 8 gives 01 00 00 00 00 00 00 00.
std::vector<u8> Words(std::vector<u32> words, u32 size) {
  words.resize(size / 4);
  std::vector<u8> bytes;
  for (u32 w : words)
    for (u32 i = 0; i < 4; ++i) bytes.push_back(u8(w >> (8 * i)));
  return bytes;
}
// A lighting record with the shadow flags and shadow-map kind.
std::vector<u8> Lighting(u32 shadow, u32 kind) { return Words({0, 0, 0, 0, 0, 0, 0, 0, shadow, kind}, 48); }
// A texture-stage record: flags, stage count, then (colour, alpha) pairs.
std::vector<u8> Stages(u32 flags, u32 count, std::vector<u32> pairs = {}) {
  std::vector<u32> words = {flags, count};
  // The colour operation takes the low half of the word and the alpha operation the high half, so
  // the pair {1, 1} is 0x00010001 and {3, 0} is 0x00000003.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) words.push_back(pairs[i] | pairs[i + 1] << 16);
  // 40 bytes are ten words: the flags, the count and room for eight pairs. `count` is written as
  // given, so a test can announce more stages than the record has room for.
  return Words(words, 40);
}

// Builds a file description with lighting records in state block 0 and texture-stage records in
// state block 4. Each combination of one record from either block needs its own run of passCount
// pass entries.
ShaderFileSpec Spec(std::vector<std::vector<u8>> lighting, std::vector<std::vector<u8>> stages) {
  ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.stateRecords[0] = std::move(lighting);
  spec.stateRecords[4] = std::move(stages);
  // An empty block still counts as one choice, so the product can't fall to zero: three lighting
  // records with one stage record give 3, and two empty blocks give 1.
  u32 combinations = u32(std::max<size_t>(1, spec.stateRecords[0].size()) * std::max<size_t>(1, spec.stateRecords[4].size()));
  spec.passes.assign(combinations * spec.passCount, spec.passes[0]);
  return spec;
}

class ShaderTexturesTest : public talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    for (CShader* s : shaders) ReleaseOwnedResource(s);  // before their texture sets
    shaders.clear();
  }
  std::vector<std::string> Names(const CShader* s, u32 n = 16) {
    std::vector<std::string> out;
    // A std::string can't be built from a null pointer, so a slot without a name is read as "" and
    // the expected lists below write it that way.
    for (u32 i = 0; i < n; ++i) out.push_back(s->m_samplerNames[i] ? s->m_samplerNames[i] : "");
    return out;
  }
  // A texture set of `n` slots, each a new texture.
  CDX11TexContext* TextureSet(u32 n) {
    CDX11TexContext* set = device->CreateTexContext(n);
    for (u32 i = 0; i < n; ++i) {
      CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
      resources.push_back(t);
      // The set gets the address of the binding inside the texture, so a test can compare the
      // shader's slots with GetSlot by pointer.
      set->SetSlot(i32(i), &t->m_binding);
    }
    resources.push_back(set);
    return set;
  }
};

TEST_F(ShaderTexturesTest, SamplerNamesAndTheirLayout) {
  CShader* shader = Make(Spec({Lighting(4, 13), Lighting(4, 14), Lighting(4, 25)}, {Stages(0, 3)}), false);
  ASSERT_NE(shader, nullptr);
  // Cleared first, so that finding the flag set afterwards proves that the switch of the lighting
  // record raised it.
  shader->m_flags &= ~CShader::kFlagRebindShadows;
  ASSERT_TRUE(shader->SetStateBlock0(1));
  EXPECT_NE(shader->m_flags & CShader::kFlagRebindShadows, 0u);  // kind 13 -> 14 changed the layout
  // The stage samplers come first at 0 to 2, the three shadow samplers follow from base 3, and the
  // jitter sampler closes the layout at 6, which makes 7 in total.
  EXPECT_EQ(Names(shader, 8), (std::vector<std::string>{"sStage0", "sStage1", "sStage2", "sShadow", "sShadow2",
                                                        "sShadow3", "sJitter", ""}));
  EXPECT_EQ(shader->m_samplerCounts[CShader::eSC_STAGES], 3u);
  EXPECT_EQ(shader->m_samplerCounts[CShader::eSC_SHADOW_BASE], 3u);
  EXPECT_EQ(shader->m_samplerCounts[CShader::eSC_SHADOW_COUNT], 3u);
  EXPECT_EQ(shader->m_samplerCounts[CShader::eSC_TOTAL], 7u);
  // Shadow-map kinds beyond the table have no shadow samplers.
  ASSERT_TRUE(shader->SetStateBlock0(2));
  // With no shadow samplers the jitter sampler moves up from slot 6 to slot 3, directly behind the
  // stages, and the old shadow names must be gone.
  EXPECT_EQ(shader->m_samplerCounts[CShader::eSC_SHADOW_COUNT], 0u);
  EXPECT_EQ(Names(shader, 5), (std::vector<std::string>{"sStage0", "sStage1", "sStage2", "sJitter", ""}));

  // Without shadows; a texture-stage record beyond 8 stages counts 8.
  CShader* plain = Make(Spec({Lighting(0, 0)}, {Stages(kStagesSpMapSampler | kStagesSpMapCounted, 50)}), false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->m_textureStages.stageCount, 8u);
  // All bits set marks a layout that has no shadow samplers, since 0 would be a valid base.
  EXPECT_EQ(plain->m_samplerCounts[CShader::eSC_SHADOW_BASE], u32(-1));
  // The 50 stages of the record are cut to 8 and the sp-map flags bring the count to 9. The sp-map
  // name is then expected at index 9, directly past that count.
  EXPECT_EQ(plain->m_samplerCounts[CShader::eSC_STAGES], 9u);
  EXPECT_EQ(plain->m_samplerCounts[CShader::eSC_TOTAL], 9u);
  EXPECT_STREQ(plain->m_samplerNames[9], "sSpMap");
}

TEST_F(ShaderTexturesTest, PassListsFillTheBindingTable) {
  ShaderFileSpec spec = Spec({}, {});
  spec.passCount = 3;
  // A record reads as code A, code B, sampler slot, stage value and name. The first has equal
  // codes, the second two different ones, the third a code past the table and the fourth a slot
  // number with a flag in it.
  spec.textureLists = {
      {2, {{3, 3, 4, 1, "texNormal"}, {6, 24, 5, 2, "texDetail"}, {72, 0, 6, 0, "texOutside"},
           {8, 0, 0x41, 0, "texFlagged"}}},
      {0, {{9, 0, 7, 0, "texOther"}}},
  };
  ShaderFilePass pass = spec.passes[0];
  pass.textureList = 0;
  // Entries 0 and 1 share list 0 while entry 2 gets list 1, so the test can tell a change of pass
  // from a change of list.
  spec.passes = {pass, pass, pass};
  spec.passes[2].textureList = 1;
  CShader* shader = Make(spec, false);
  ASSERT_NE(shader, nullptr);
  const S_TEXTURE_BINDING_TABLE& t = shader->m_bindings;
  EXPECT_EQ(t.untouched, 0u);
  EXPECT_EQ(t.first[3].nameSlot, 4u);
  EXPECT_EQ(t.first[3].stageValue, 1u);
  EXPECT_STREQ(t.first[3].name, "texNormal");
  EXPECT_EQ(t.second[3].nameSlot, CShader::kNoSlot);  // code B equal to A: the first array only
  EXPECT_EQ(t.first[6].nameSlot, 5u);
  // Code B is turned into an index before the lookup, and both arrays point at the same sampler
  // slot 5 for this record.
  EXPECT_EQ(t.second[TextureBindingIndex(24)].nameSlot, 5u);
  EXPECT_EQ(t.stageValuesInUse, 3);
  // Codes outside the 72 entries set nothing; flagged sampler slots name nothing.
  EXPECT_EQ(TextureBindingIndex(72), -1);
  EXPECT_EQ(TextureBindingIndex(-1), 55);
  EXPECT_EQ(Names(shader, 8), (std::vector<std::string>{"", "", "", "", "texNormal", "texDetail", "texOutside", ""}));
  EXPECT_EQ(shader->m_samplerCounts[CShader::eSC_TOTAL], 2u);

  // Pass 1 shares the list: nothing is rebuilt. Pass 2 has its own.
  shader->m_flags &= ~CShader::kFlagRebuildBindings;
  // Planted in a slot that neither list uses: it survives as long as the names are left alone and
  // disappears as soon as they are rebuilt.
  shader->m_samplerNames[15] = "marker";
  shader->SelectPassEntry(1);
  EXPECT_STREQ(shader->m_samplerNames[15], "marker");
  EXPECT_EQ(shader->m_flags & CShader::kFlagRebuildBindings, 0u);
  shader->SelectPassEntry(2);
  EXPECT_EQ(shader->m_samplerNames[15], nullptr);
  EXPECT_STREQ(shader->m_samplerNames[7], "texOther");
  EXPECT_NE(shader->m_flags & CShader::kFlagRebuildBindings, 0u);
  // List 1 has no record for code 3, so the entry that list 0 made must have been reset by the
  // rebuild.
  EXPECT_EQ(shader->m_bindings.first[3].nameSlot, CShader::kNoSlot);
}

TEST_F(ShaderTexturesTest, ExtraAndComputeListLookups) {
  {
    CShader bare;  // no file
    EXPECT_EQ(bare.FindExtraTextureSlot(3), CShader::kNoSlot);
    EXPECT_EQ(bare.FindComputeTextureSlot(3), CShader::kNoSlot);
  }
  ShaderFileSpec spec = Spec({}, {});
  // Code 27 is listed twice with slots 5 and 9, to show which record a lookup picks.
  spec.textureLists.push_back({0, {{27, 0, 5, 0, "texSpec"}, {27, 0, 9, 0, "texSpecAgain"}, {40, 0, 40, 0, "texBig"}}});
  spec.extraTextureList = 1;
  CShader* shader = Make(spec, false);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->FindExtraTextureSlot(27), 5u);  // the first record
  EXPECT_EQ(shader->FindExtraTextureSlot(26), CShader::kNoSlot);
  EXPECT_EQ(shader->FindExtraTextureSlot(40), CShader::kNoSlot);  // a sampler beyond the slots
  EXPECT_EQ(shader->FindComputeTextureSlot(27), CShader::kNoSlot);  // no compute list
}

TEST_F(ShaderTexturesTest, StagesPackTheirTexturesAndBindNullBeyondTheSet) {
  CShader* shader = Make(Spec({}, {Stages(kStagesCoordsFree, 3)}));
  ASSERT_NE(shader, nullptr);
  CDX11TexContext* set = TextureSet(2);
  S_TEXTURE_STAGE_LIST list{};
  list.entryCount = 3;
  list.stageCount = 3;
  list.spMap = -1;
  // An entry holds the texture index, the coordinate set, two fields left at zero here, and the
  // colour and alpha operations.
  list.entries[0] = {1, 0, 0, 0, 1, 1};
  list.entries[1] = {7, 1, 0, 0, 1, 1};  // beyond the set's two textures
  list.entries[2] = {0, 2, 0, 0, 1, 1};
  EXPECT_TRUE(shader->SetTextureStageList(&list, set, 0));
  EXPECT_EQ(Scene().Slot(eSS_STAGE_COUNT).value.floats[0], 3.0f);
  ASSERT_TRUE(shader->Begin());
  ASSERT_TRUE(shader->BeginPass(0));
  const std::vector<std::string> log = Record([&] { shader->CommitChanges(); });
  // Entry 0 asks for texture 1, entry 1 for texture 7, which the set doesn't have, and entry 2 for
  // texture 0. A missing texture gives null, while a slot that no stage uses keeps the separate
  // UnsetTexture marker.
  EXPECT_EQ(shader->m_textureSlots[0], set->GetSlot(1));
  EXPECT_EQ(shader->m_textureSlots[1], nullptr);
  EXPECT_EQ(shader->m_textureSlots[2], set->GetSlot(0));
  EXPECT_EQ(shader->m_textureSlots[3], CShader::UnsetTexture());
  // Two of the three stage slots hold a texture, and two sampler calls are expected.
  EXPECT_EQ(Count(log, "SetTextureSampler " + std::to_string(kStagePixel)), 2u) << ::testing::PrintToString(log);
  // The coordinate sets reach texIdx.
  const f32* texIdx = static_cast<const f32*>(Scene().Slot(eSS_TEX_INDEX).value.storage);
  EXPECT_EQ(texIdx[1], 1.0f);
  EXPECT_EQ(texIdx[2], 2.0f);
  // An offset moves every texture index.
  list.entries[1].texture = 0;
  // With offset 1 entry 0 moves from texture 1 to 2, past the end of the set, and entry 1 moves
  // from 0 to 1. The slots of the two stages therefore swap between bound and null.
  EXPECT_TRUE(shader->SetTextureStageList(&list, set, 1));
  EXPECT_EQ(shader->m_stageList.entries[0].texture, 2u);
  // Still inside the same pass: a new list takes effect at the next commit, without another
  // BeginPass.
  shader->CommitChanges();
  EXPECT_EQ(shader->m_textureSlots[1], set->GetSlot(1));
  EXPECT_EQ(shader->m_textureSlots[0], nullptr);
  shader->EndPass();
  shader->End();
  EXPECT_EQ(shader->m_textureSet, nullptr);  // End drops the set
}

TEST_F(ShaderTexturesTest, ListsFromFilesAreKeptInBounds) {
  CShader* shader = Make(Spec({}, {Stages(kStagesFewerAllowed, 8)}));
  ASSERT_NE(shader, nullptr);
  CDX11TexContext* set = TextureSet(1);
  S_TEXTURE_STAGE_LIST list{};
  list.entryCount = 40;
  list.stageCount = 30;
  list.spMap = 20;
  EXPECT_TRUE(shader->SetTextureStageList(&list, set, 0));
  // The counts are cut to their limits, 40 to 16 and 30 to 8, but an sp-map index out of range is
  // dropped altogether and becomes -1.
  EXPECT_EQ(shader->m_stageList.entryCount, 16u);
  EXPECT_EQ(shader->m_stageList.stageCount, 8u);
  EXPECT_EQ(shader->m_stageList.spMap, -1);
  // The pass is drawn as well, so the shortened list also goes through packing with a set of just
  // one texture.
  ASSERT_TRUE(shader->Begin());
  ASSERT_TRUE(shader->BeginPass(0));
  shader->CommitChanges();
}

TEST_F(ShaderTexturesTest, TheStageBlockFollowsTheList) {
  CShader* shader =
      Make(Spec({}, {Stages(0, 1, {1, 1}), Stages(0, 2, {1, 1, 3, 0}), Stages(kStagesSpMapSelector, 2, {1, 1, 4, 0})}),
           false);
  ASSERT_NE(shader, nullptr);
  CDX11TexContext* set = TextureSet(2);
  S_TEXTURE_STAGE_LIST list{};
  list.entryCount = list.stageCount = 2;
  list.spMap = -1;
  list.entries[0] = {0, 0, 0, 0, 1, 1};
  list.entries[1] = {1, 1, 0, 0, 3, 0};
  EXPECT_TRUE(shader->SetTextureStageList(&list, set, 0));
  // The list has the operations (1, 1) and (3, 0), which are those of record 1, so block 4
  // switches to that record.
  EXPECT_EQ(shader->m_indices[4], 1u);
  EXPECT_EQ(Scene().Slot(eSS_STAGE_COUNT).value.floats[0], 2.0f);
  // The same list again: the block serves it, nothing is searched.
  EXPECT_TRUE(shader->SetTextureStageList(&list, set, 0));
  EXPECT_EQ(shader->m_indices[4], 1u);
  // Operations no record has: the closest, answered false.
  list.entries[1].colourOp = 5;
  EXPECT_FALSE(shader->SetTextureStageList(&list, nullptr, 0));
  // Record 2 has two stages like the list, and differs from it only in the second colour
  // operation, 4 against 5.
  EXPECT_EQ(shader->m_indices[4], 2u);
  EXPECT_EQ(Scene().Slot(eSS_STAGE_COUNT).value.floats[0], 0.0f);  // no texture set
  const f32* spMap = Scene().Slot(eSS_SPMAP).value.floats;
  EXPECT_EQ(std::vector<f32>(spMap, spMap + 4), (std::vector<f32>{0, 0, 1, 1}));
}

}  // namespace
