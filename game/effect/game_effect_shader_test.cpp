// The game effect shader: plain or decorated by what the shader-set entry
// names, the files it is refused for, and the physically based layer's
// constants and extra textures on the effect shader.
#include "game/effect/game_effect_shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_test_fixture.h"
#include "tools/fixtures/effect_shader_set.h"

namespace game_effect_shader_test {
namespace {

using Shader = orgl::CORGLPhysicallyBasedEffectShader;
using talv::fixtures::EffectShaderSetOptions;

// An accessory that only counts what the decorator runs.
struct SAccessoryCounts {
  u32 begins = 0, ends = 0, commits = 0, textures = 0;
};
// The accessory is made by the creator in memory the engine provides, so the tests have no pointer
// to it and read its counts from here.
SAccessoryCounts g_counts;

class CCountingAccessory final : public orgl::CShaderAccessory {
 public:
  bool Begin(orgl::CShader*) override {
    ++g_counts.begins;
    return true;
  }
  void End(orgl::CShader*) override { ++g_counts.ends; }
  void Commit(orgl::CShader*) override { ++g_counts.commits; }
  bool SetTextureParameter(u32, const orgl::S_TEXTURE_BINDING*, orgl::CResource*, orgl::CShader*) override {
    ++g_counts.textures;
    return false;
  }
};

// Makes the accessory for entries that carry its name: the engine asks for the size first and then
// has the object constructed in memory of that size.
class CCountingCreator final : public orgl::CShaderAccessoryCreator {
 public:
  CCountingCreator() : CShaderAccessoryCreator("GameEffectCounting") {}
  u32 GetAccessorySize(const orgl::S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CCountingAccessory); }
  orgl::CShaderAccessory* Create(void* memory, const orgl::S_SHADER_ACCESSORY_DESC&) const override {
    return new (memory) CCountingAccessory();
  }
};

talv::fixtures::ShaderFileSpec WithCounting(talv::fixtures::ShaderFileSpec spec) {
  // Static, so there is one creator however often this is called, and it outlives the shaders made
  // with it. Its name must be the same as the one put into the entry below.
  static const CCountingCreator creator;
  talv::fixtures::ShaderFileAccessory a;
  a.name = "GameEffectCounting";
  // The entry carries a hash beside the name, and the two have to agree.
  a.nameHash = talv::fixtures::ShaderFileNameHash(a.name.c_str());
  a.flags = 2;  // required
  spec.accessories.push_back(a);
  return spec;
}

class GameEffectShaderTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // CreateGameEffectShader drops the file's reference whether it succeeds or not, so the file is
  // not released here.
  Shader* Create(const talv::fixtures::ShaderFileSpec& spec) {
    orgl::CShaderFile* file = LoadFile(spec);
    EXPECT_NE(file, nullptr);
    Shader* s = file ? CreateGameEffectShader(device, file, 0, nullptr, nullptr, true) : nullptr;
    if (s) shaders.push_back(s);
    return s;
  }
  // Goes through the whole loading path from raw bytes, including the magic check, which Create
  // bypasses.
  Shader* Load(const std::vector<u8>& bytes) {
    Shader* s = LoadGameEffectShader(device, bytes.data(), u32(bytes.size()), nullptr);
    if (s) shaders.push_back(s);
    return s;
  }
  // The commands of one begin, pass and commit, the stage objects' and
  // constant buffers' addresses left out.
  std::vector<std::string> DrawNames(Shader* s) {
    // The assertions need a function returning void, so they sit in the lambda; a failed one
    // leaves the lambda, not this method.
    const auto log = Record([&] {
      ASSERT_TRUE(static_cast<orgl::CShader*>(s)->Begin());
      ASSERT_TRUE(s->BeginPass(0));
      s->CommitChanges();
      s->EndPass();
      static_cast<orgl::CShader*>(s)->End();
    });
    std::vector<std::string> names;
    // Keeps the text up to the first space, so "Draw 3 0 6" becomes "Draw"; a line without a space
    // is kept whole.
    for (const std::string& line : log) names.push_back(line.substr(0, line.find(' ')));
    return names;
  }
  static const f32* Floats(const Shader* s, u32 slot) {
    const orgl::S_SHADER_PARAM& p = s->m_ownTable->Slot(slot);
    // A parameter's value lies either in separate storage or inside the parameter itself, and the
    // state tells which one is valid.
    return p.valueState == orgl::eSVS_STORAGE ? static_cast<const f32*>(p.value.storage) : p.value.floats;
  }
  static std::vector<f32> Vector(const Shader* s, u32 slot) {
    const f32* v = Floats(s, slot);
    return {v, v + 4};
  }
  orgl::CDX11Texture* Texture(u32 w = 4, u32 h = 4) {
    orgl::CDX11Texture* t = device->CreateTexture(w, h, 1, 0, 0, 0);
    resources.push_back(t);
    return t;
  }
};

TEST_F(GameEffectShaderTest, AnEntryWithoutAccessoriesGivesThePlainEngineShaderThatDrawsTheSame) {
  Shader* plain = Create(talv::fixtures::EffectShaderSetSpec());
  Shader* decorated = Create(WithCounting(talv::fixtures::EffectShaderSetSpec()));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(decorated, nullptr);
  EXPECT_EQ(dynamic_cast<CGameEffectShader*>(plain), nullptr);
  ASSERT_NE(dynamic_cast<CGameEffectShader*>(decorated), nullptr);
  EXPECT_EQ(plain->FindAccessory("GameEffectCounting"), nullptr);
  EXPECT_NE(decorated->FindAccessory("GameEffectCounting"), nullptr);
  // The first draw uploads the constants both share; the device then keeps them.
  (void)DrawNames(plain);
  // Cleared after both shaders are made and the plain one has drawn, so the counts below belong to
  // the decorated draw alone.
  g_counts = {};
  const std::vector<std::string> decoratedDraw = DrawNames(decorated);
  // The accessory only counts, so the decorator may add no command of its own.
  EXPECT_EQ(DrawNames(plain), decoratedDraw);
  EXPECT_EQ(g_counts.begins, 1u);
  EXPECT_EQ(g_counts.ends, 1u);
  EXPECT_GE(g_counts.commits, 1u);
  decorated->SetTextureParameter(7, nullptr, nullptr);
  // Exactly one also shows that the draw before it sent no texture through the chain.
  EXPECT_EQ(g_counts.textures, 1u) << "textures reach the chain";
}

TEST_F(GameEffectShaderTest, FilesOfAnotherMagicOrOlderThan5300MakeNoShader) {
  // The good file comes first, so the refusals below can be put down to what each file changes.
  EXPECT_NE(Load(talv::fixtures::WriteEffectShaderSet()), nullptr);
  EffectShaderSetOptions old;
  std::copy_n("5200", 5, old.version);
  EXPECT_EQ(Load(talv::fixtures::WriteEffectShaderSet(old)), nullptr);
  talv::fixtures::ShaderFileSpec other = talv::fixtures::EffectShaderSetSpec();
  other.layout = talv::fixtures::ShaderFileLayout::LHSV7110;
  const std::vector<u8> bytes = talv::fixtures::WriteShaderFile(other);
  // Makes sure that the refusal is for the layout and not for an empty file.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(Load(bytes), nullptr);
  EXPECT_EQ(Load({}), nullptr);
  const std::vector<u8> good = talv::fixtures::WriteEffectShaderSet();
  EXPECT_EQ(Load(std::vector<u8>(good.begin(), good.begin() + 100)), nullptr) << "a cut file";
}

TEST_F(GameEffectShaderTest, LoadingSwitchesDirectStagesOnAndTheLayerStartsAtItsBase) {
  Shader* s = Load(talv::fixtures::WriteEffectShaderSet());
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->m_shaderFlags & orgl::CORGLEffectShaderBase::kDirectStageMode, 0u);
  // The physically based layer's parameters start right after the effect shader's own, so its
  // slots are this base plus an offset.
  EXPECT_EQ(s->m_firstSlot, orgl::CORGLEffectShader::eES_COUNT);
  EXPECT_EQ(s->m_specularCount, 1u) << "without the record nothing is read";
  EXPECT_FALSE(s->m_branch);
  EffectShaderSetOptions o;
  o.multiAmbient = true;
  // The branch record without the count record: the flag is set while the specular count keeps its
  // default of 1.
  o.withCount = false;
  Shader* branchOnly = Load(talv::fixtures::WriteEffectShaderSet(o));
  ASSERT_NE(branchOnly, nullptr);
  EXPECT_EQ(branchOnly->m_specularCount, 1u);
  EXPECT_TRUE(branchOnly->m_branch);
  o.withCount = true;
  o.count = 6;
  Shader* both = Load(talv::fixtures::WriteEffectShaderSet(o));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->m_specularCount, 6u);
  // Six weights at four floats to a register need two registers.
  EXPECT_EQ(both->m_weightRegisters, 2u);
}

TEST_F(GameEffectShaderTest, ExtraTextureZeroSetTwiceAnswersZeroAndStaysClean) {
  Shader* s = Load(talv::fixtures::WriteEffectShaderSet());
  ASSERT_NE(s, nullptr);
  orgl::CDX11Texture* t = Texture(16, 16);
  EXPECT_TRUE(s->SetAmbientSpecularMap(0, &t->m_binding, t, 0.5f));
  // The commit brings the changed flag back to zero, so a later non-zero value could only come
  // from the second call.
  s->CommitChanges();
  EXPECT_EQ(s->m_weightsChanged, 0);
  // The same texture and weight again is no change: the answer is false and no new upload is asked
  // for.
  EXPECT_FALSE(s->SetAmbientSpecularMap(0, &t->m_binding, t, 0.5f));
  EXPECT_EQ(s->m_weightsChanged, 0);
  // One over the texture's size of 16; taking the texture away sets it back to zero.
  EXPECT_EQ(s->m_ambient.w, 1.0f / 16);
  s->SetAmbientSpecularMap(0, nullptr, nullptr, 0.5f);
  EXPECT_EQ(s->m_ambient.z, 0.0f);
  EXPECT_EQ(s->m_ambient.w, 0.0f);
}

TEST_F(GameEffectShaderTest, WithoutAParameterBlockTheLayerWritesItsNeutralConstants) {
  Shader* s = Load(talv::fixtures::WriteEffectShaderSet());
  ASSERT_NE(s, nullptr);
  // The constants are written during the commit, so each change below needs another one before its
  // value can be read.
  s->CommitChanges();
  const u32 base = s->m_firstSlot;
  EXPECT_EQ(Vector(s, base + orgl::ePB_AMB_OCC_RAT), (std::vector<f32>{1, 0, 1, 0}));
  EXPECT_EQ(Vector(s, base + orgl::ePB_AMB_DIF_SCL), (std::vector<f32>{1, 1, 1, 1}));
  EXPECT_EQ(Vector(s, base + orgl::ePB_AMB_SPC_SCL), (std::vector<f32>{1, 1, 1, 1}));
  EXPECT_EQ(Vector(s, base)[0], 0.0f) << "no texture 26";
  orgl::CDX11Texture* t = Texture();
  s->SetTextureParameter(26, &t->m_binding, t);
  s->CommitChanges();
  EXPECT_EQ(Vector(s, base)[0], 1.0f);
  // Unbound again before the test ends, so the shader no longer refers to the texture.
  s->SetTextureParameter(26, nullptr, nullptr);
}

TEST_F(GameEffectShaderTest, ExtraTexturesZeroAndFiveGiveTheCountSix) {
  EffectShaderSetOptions o;
  o.multiAmbient = true;
  Shader* s = Load(talv::fixtures::WriteEffectShaderSet(o));
  ASSERT_NE(s, nullptr);
  orgl::CDX11Texture* t = Texture();
  s->SetAmbientSpecularMap(0, &t->m_binding, t, 1.0f);
  s->SetAmbientSpecularMap(5, &t->m_binding, t, 1.0f);
  s->CommitChanges();
  const orgl::S_SHADER_PARAM& count = s->m_ownTable->Slot(s->m_firstSlot + orgl::ePB_AMB_SPC_NUM);
  // The count is the highest index in use plus one, 5 + 1 = 6, not the two textures set; the gap
  // from 1 to 4 is counted too. It is read as an integer word, not as a float.
  EXPECT_EQ(count.value.words[0], 6u);
  for (u32 i : {0u, 5u}) s->SetAmbientSpecularMap(i, nullptr, nullptr, 1.0f);
}

}  // namespace
}  // namespace game_effect_shader_test
