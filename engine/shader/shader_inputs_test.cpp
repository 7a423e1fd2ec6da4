// Single technique-key words and texture inputs set from game code, and the
// layout comparison of texture-stage lists.
#include "engine/shader/shader_inputs.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/shader_test_fixture.h"
#include "engine/shader/technique_words.h"

namespace {

// Remembers the last texture parameter it was given.
class CInputShader : public orgl::CShader {
 public:
  // Doesn't call the base class and always accepts, so the tests see exactly what the setters pass
  // on and return.
  bool SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* value, orgl::CResource* texture) override {
    lastId = id;
    lastValue = value;
    lastTexture = texture;
    return true;
  }
  u32 lastId = 0;
  const orgl::S_TEXTURE_BINDING* lastValue = nullptr;
  orgl::CResource* lastTexture = nullptr;
};

class ShaderInputTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // A shader whose technique key is `bytes` long (0: no technique records).
  orgl::CShader* WithKey(u32 bytes) {
    // The single technique record has the same length as the key and is all zero, so a word that a
    // setter wrote stands out.
    talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    if (bytes) {
      spec.techniqueSize = bytes;
      spec.stateRecords[orgl::CShader::eSB_TECHNIQUE] = {std::vector<u8>(bytes, 0)};
    }
    return Make(spec);
  }
};

TEST_F(ShaderInputTest, KeyWordsAreWrittenOnlyWhereTheKeyReaches) {
  using Setter = void (*)(orgl::CShader*, i8);
  struct Case {
    const char* name;
    Setter set;
    // Index of the key word that the setter is expected to write.
    u32 word;
  };
  const Case setters[] = {{"word 1", orgl::SetTechniqueKeyWord1, 1},
                          {"word 3", orgl::SetTechniqueKeyWord3, 3},
                          {"word 5", orgl::SetTechniqueKeyWord5, 5}};
  // The shortest key reaches none of the three words and the longest reaches all of them.
  for (const u32 bytes : {4u, 8u, 12u, 16u, 24u}) {
    for (const Case& c : setters) {
      // A new shader for each case, so that no word written by an earlier setter is left over.
      orgl::CShader* shader = WithKey(bytes);
      ASSERT_NE(shader, nullptr);
      // Cleared beforehand, so that only the setter under test can have raised it.
      shader->m_flags &= ~orgl::CShader::kFlagTechniquePending;
      c.set(shader, -2);
      // Word n ends at byte 4 * (n + 1): word 3 needs 16 bytes, so a key of 12 is too short and
      // one of 16 just fits.
      const bool reaches = bytes >= 4 * (c.word + 1);
      // -2 sign-extends to 0xFFFFFFFE; a word out of reach reads as 0.
      EXPECT_EQ(orgl::RequestedTechniqueWord(shader, c.word), reaches ? 0xFFFFFFFEu : 0u) << c.name << " " << bytes;
      EXPECT_EQ((shader->m_flags & orgl::CShader::kFlagTechniquePending) != 0, reaches) << c.name << " " << bytes;
      // The same value again requests nothing.
      shader->m_flags &= ~orgl::CShader::kFlagTechniquePending;
      c.set(shader, -2);
      EXPECT_EQ(shader->m_flags & orgl::CShader::kFlagTechniquePending, 0u);
    }
  }
}

TEST_F(ShaderInputTest, ShortKeyOnlyOnKeysOfAtMostTwoWords) {
  // Covers no key at all, both allowed lengths, the first length that is too long and a much
  // longer one.
  for (const u32 bytes : {0u, 4u, 8u, 12u, 24u}) {
    orgl::CShader* shader = WithKey(bytes);
    ASSERT_NE(shader, nullptr);
    shader->m_flags &= ~orgl::CShader::kFlagTechniquePending;
    // 200 doesn't fit a signed byte, so this also shows that the short key is not sign-extended.
    orgl::SetShortTechniqueKey(shader, 200);
    const bool writes = bytes != 0 && bytes <= 8;
    EXPECT_EQ(orgl::RequestedTechniqueWord(shader, 0), writes ? 200u : 0u) << bytes;
    EXPECT_EQ((shader->m_flags & orgl::CShader::kFlagTechniquePending) != 0, writes) << bytes;
  }
}

TEST_F(ShaderInputTest, TexturesReachTheShaderUnderTheirIds) {
  auto* shader = static_cast<CInputShader*>(Make<CInputShader>(::talv::testing::SimpleSpec()));
  ASSERT_NE(shader, nullptr);
  orgl::CDX11Texture* texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  resources.push_back(texture);

  EXPECT_TRUE(orgl::SetShaderTexture8(shader, texture));
  EXPECT_EQ(shader->lastId, 8u);
  EXPECT_EQ(shader->lastValue, &texture->m_binding);
  EXPECT_EQ(shader->lastTexture, texture);
  EXPECT_TRUE(orgl::SetShaderTexture8(shader, nullptr));  // clears input 8
  EXPECT_EQ(shader->lastId, 8u);
  EXPECT_EQ(shader->lastValue, nullptr);
  EXPECT_EQ(shader->lastTexture, nullptr);

  EXPECT_TRUE(orgl::SetShaderTextureInput(shader, texture, 5));
  // Input 5 counted from the first input id, 128.
  EXPECT_EQ(shader->lastId, 133u);
  EXPECT_EQ(shader->lastValue, &texture->m_binding);
  // Reset, so that an unchanged 0 below proves the refused call never reached the shader.
  shader->lastId = 0;
  // Adding 128 to the largest u32 would wrap round to id 127, so the input is refused instead.
  EXPECT_FALSE(orgl::SetShaderTextureInput(shader, texture, ~u32{0}));  // no id that far
  EXPECT_EQ(shader->lastId, 0u);
}

TEST(TransformBlocksEqual, ComparesTheLayoutNotTheTextures) {
  // With five entries and three stages, entry 0 stands apart, entries 1 and 2 are stages and 3 and
  // 4 are extra textures. The cases below rely on this split, since each group compares different
  // fields.
  orgl::S_TEXTURE_STAGE_LIST a{};
  a.entryCount = 5;
  a.stageCount = 3;
  a.spMap = 1;
  // Fills all 16 entries, also those past entryCount, so that an edit to entry 5 can show that it
  // is ignored.
  for (u16 i = 0; i < 16; ++i) a.entries[i] = {i, u16(i % 3), u16(10 + i), u16(20 + i), u16(30 + i), u16(40 + i)};
  using Edit = void (*)(orgl::S_TEXTURE_STAGE_LIST&);
  struct Case {
    const char* what;
    Edit edit;
    // Expected result after the edit: true where the changed field is not part of the layout.
    bool equal;
  };
  const Case cases[] = {
      {"the same", [](orgl::S_TEXTURE_STAGE_LIST&) {}, true},
      {"entry count", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entryCount = 4; }, false},
      {"stage count", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.stageCount = 2; }, false},
      {"SpMap entry", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.spMap = -1; }, false},
      {"textures", [](orgl::S_TEXTURE_STAGE_LIST& l) { for (auto& e : l.entries) e.texture += 7; }, true},
      {"entry 0 coordinates", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[0].coordinates = 5; }, true},
      {"entry 0 first code", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[0].codeA = 5; }, true},
      {"entry 0 operations", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[0].colourOp = l.entries[0].alphaOp = 5; },
       true},
      {"entry 0 second code", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[0].codeB = 5; }, false},
      {"stage coordinates", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[2].coordinates = 7; }, false},
      {"stage first code", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[2].codeA = 7; }, true},
      {"stage second code", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[1].codeB = 7; }, false},
      {"stage colour op", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[2].colourOp = 7; }, false},
      {"stage alpha op", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[1].alphaOp = 7; }, false},
      {"extra coordinates", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[3].coordinates = 7; }, false},
      {"extra first code", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[4].codeA = 7; }, false},
      {"extra second code", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[3].codeB = 7; }, false},
      {"extra operations", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[4].colourOp = l.entries[4].alphaOp = 7; },
       true},
      {"past the entries", [](orgl::S_TEXTURE_STAGE_LIST& l) { l.entries[5].coordinates = 7; }, true},
  };
  for (const Case& c : cases) {
    // Each case edits its own copy, so exactly one difference is compared at a time.
    orgl::S_TEXTURE_STAGE_LIST b = a;
    c.edit(b);
    EXPECT_EQ(orgl::TransformBlocksEqual(a, b), c.equal) << c.what;
  }
  // Entries from 1 are extra textures when no entry is a stage; counts
  // beyond the list read nothing past it.
  orgl::S_TEXTURE_STAGE_LIST c = a, d = a;
  // Without stages entry 1 counts as an extra texture, whose first code is compared. As a stage
  // its first code would be ignored, so the same edit would leave the lists equal.
  c.stageCount = d.stageCount = 0;
  d.entries[1].codeA = 9;
  EXPECT_FALSE(orgl::TransformBlocksEqual(c, d));
  // Both counts go far beyond the 16 entries, so the comparison has to stop at the end of the
  // array.
  c.entryCount = d.entryCount = 0xFFFF;
  c.stageCount = d.stageCount = 0xFFFF;
  EXPECT_TRUE(orgl::TransformBlocksEqual(c, c));
}

}  // namespace
