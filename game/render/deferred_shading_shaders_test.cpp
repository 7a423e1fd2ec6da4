// The game's deferred shading shaders against the engine's: input 6's
// sampler word, the factor written on change, the kept binding of a
// cleared G-buffer input, and the three technique rules.
#include "game/render/deferred_shading_shaders.h"

#include <gtest/gtest.h>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/shader_inputs.h"
#include "tools/fixtures/game_shader_files.h"

namespace deferred_shading_shaders_test {
namespace {

using orgl::CPhysicallyBasedDeferredShadingShader;
using orgl::CShader;

class DeferredShadingTest : public ::talv::testing::AccessoryKindTest {
 protected:
  // The cast is unchecked, so T has to be the class that classId creates: here 27 goes with A, 31
  // and 32 with B, and 25 with the engine class. techniqueSize is the key size in bytes that the
  // compatibility rules read back from the file.
  template <class T>
  T* MakeDeferred(u32 classId, u32 techniqueSize = 8) {
    return static_cast<T*>(Make<T>(::talv::fixtures::GameShaderFileSpec(classId, techniqueSize, false)));
  }
  orgl::CDX11Texture* Texture() {
    orgl::CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    // Recorded in the fixture's resource list, so tests use the pointer without releasing it
    // themselves.
    if (t) resources.push_back(t);
    return t;
  }
  // IsTechniqueCompatible as a shader without a shader-set file answers.
  static bool CompatibleWithoutFile(CShader* shader, const void* a, const void* b) {
    // The file is taken away for one call only and put back before returning, so the shader can be
    // used normally afterwards.
    orgl::CShaderFile* file = shader->m_file;
    shader->m_file = nullptr;
    const bool compatible = shader->IsTechniqueCompatible(a, b);
    shader->m_file = file;
    return compatible;
  }
};

TEST_F(DeferredShadingTest, AInput6TakesThePassSamplerWordForEveryUser) {
  auto* shader = MakeDeferred<CGameDeferredShadingShaderA>(27);
  ASSERT_NE(shader, nullptr);
  orgl::CDX11Texture* six = Texture();
  orgl::CDX11Texture* seventeen = Texture();
  ASSERT_TRUE(six && seventeen);
  // All low ten bits are set and the upper bits differ from 0x9400, so the check after the draw
  // shows both the kept and the replaced part.
  six->m_binding.samplerKey = orgl::WithFirstSamplerWord(six->m_binding.samplerKey, 0x2BFF);
  const u32 before = six->GetRefCount();
  shader->SetTexture6(six);
  shader->SetTexture17(seventeen);
  // Exactly one reference is added: the holder counts, the stored binding does not.
  EXPECT_EQ(six->GetRefCount(), before + 1);
  EXPECT_EQ(orgl::FirstSamplerWord(six->m_binding.samplerKey), 0x2BFFu) << "nothing changes before the commit";
  Draw(shader);
  EXPECT_EQ(orgl::FirstSamplerWord(six->m_binding.samplerKey), 0x97FFu);  // low ten bits kept
  EXPECT_EQ(shader->m_textureSlots[2], &six->m_binding);
  EXPECT_EQ(shader->m_textureSlots[3], &seventeen->m_binding);
  Finish(shader);
  // Clearing releases the reference immediately, with no commit needed, so the count is back at
  // its starting value.
  shader->SetTexture6(nullptr);
  shader->SetTexture17(nullptr);
  EXPECT_EQ(six->GetRefCount(), before);
}

TEST_F(DeferredShadingTest, AFactorIsWrittenOnlyOnChange) {
  auto* shader = MakeDeferred<CGameDeferredShadingShaderA>(27);
  ASSERT_NE(shader, nullptr);
  // The factor's enum value is one past the engine shader's last used here, and its value of 1
  // comes from InitParameters, not from a call in this test.
  EXPECT_EQ(SlotOf(shader, "vShadingFactor"), 8u);
  EXPECT_EQ(Floats(shader, "vShadingFactor", 1)[0], 1.0f);
  // The initial write may have left the parameter marked, so the marks are cleared by hand before
  // testing that an equal value sets none.
  shader->m_ownTable->m_dirty = 0;
  shader->SetFactor(1.0f);
  EXPECT_FALSE(Dirty(shader, "vShadingFactor"));
  shader->SetFactor(0.25f);
  EXPECT_TRUE(Dirty(shader, "vShadingFactor"));
  EXPECT_EQ(Floats(shader, "vShadingFactor", 1)[0], 0.25f);
}

TEST_F(DeferredShadingTest, ATechniquesMatchOnWordOneFromEightBytes) {
  // a and b differ in word 1 only, a and c in word 0 only, so each check isolates one word.
  const u32 a[2] = {3, 1}, b[2] = {3, 2}, c[2] = {4, 1};
  auto* eight = MakeDeferred<CGameDeferredShadingShaderA>(27, 8);
  auto* four = MakeDeferred<CGameDeferredShadingShaderA>(27, 4);
  ASSERT_TRUE(eight && four);
  EXPECT_FALSE(eight->IsTechniqueCompatible(a, b));
  // With a 4-byte key word 1 is not part of the comparison, so 1 against 2 passes, while the
  // engine's word 0 rule still rejects 3 against 4 below.
  EXPECT_TRUE(four->IsTechniqueCompatible(a, b));
  EXPECT_FALSE(four->IsTechniqueCompatible(a, c));
  // Without a file even different first words match: the engine rule accepts, and A returns before
  // its own comparison.
  EXPECT_TRUE(CompatibleWithoutFile(eight, a, c));
}

// The engine class binds what it holds, null included; B keeps the slot's
// previous binding for a cleared G-buffer input.
TEST_F(DeferredShadingTest, BKeepsTheBindingOfAClearedGBufferInput) {
  orgl::CDX11Texture* t = Texture();
  ASSERT_NE(t, nullptr);
  for (bool game : {false, true}) {
    SCOPED_TRACE(game ? "B" : "engine");
    CShader* shader = game ? static_cast<CShader*>(MakeDeferred<CGameDeferredShadingShaderB>(31))
                           : MakeDeferred<CPhysicallyBasedDeferredShadingShader>(25);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->Begin());
    // Begin fills the slots with a marker that is distinct from null, so a null found later must
    // have been written by a commit.
    for (const orgl::S_TEXTURE_BINDING* slot : shader->m_textureSlots) EXPECT_EQ(slot, CShader::UnsetTexture());
    ASSERT_TRUE(shader->BeginPass(0));
    orgl::SetShaderTextureInput(shader, t, 1);  // id 129 at slot 2
    orgl::SetShaderTexture8(shader, t);
    shader->CommitChanges();
    EXPECT_EQ(shader->m_textureSlots[2], &t->m_binding);
    // Both inputs are cleared after a commit has bound them; only then can a kept binding be told
    // from one that was never set.
    orgl::SetShaderTextureInput(shader, nullptr, 1);
    orgl::SetShaderTexture8(shader, nullptr);
    shader->CommitChanges();
    EXPECT_EQ(shader->m_textureSlots[2], game ? &t->m_binding : nullptr);
    EXPECT_EQ(shader->m_textureSlots[0], nullptr) << "input 8 is bound as held in both";
    Finish(shader);
  }
}

TEST_F(DeferredShadingTest, BComparesAtMostEightKeyBytes) {
  auto* b = MakeDeferred<CGameDeferredShadingShaderB>(32, 12);
  auto* engine = MakeDeferred<CPhysicallyBasedDeferredShadingShader>(25, 12);
  ASSERT_TRUE(b && engine);
  u8 x[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, y[12];
  std::memcpy(y, x, 12);
  // Byte 10 lies beyond the compared range and byte 7 is its last, so the two changes pin the
  // limit at exactly 8 bytes.
  y[10] = 0;
  EXPECT_TRUE(b->IsTechniqueCompatible(x, y));
  y[7] = 0;
  EXPECT_FALSE(b->IsTechniqueCompatible(x, y));
  EXPECT_TRUE(engine->IsTechniqueCompatible(x, y)) << "the engine class compares word 0 only";
  // x is compared with itself, so the refusal can only come from the absent file.
  EXPECT_FALSE(CompatibleWithoutFile(b, x, x));
  EXPECT_TRUE(CompatibleWithoutFile(engine, x, y));
}

}  // namespace
}  // namespace deferred_shading_shaders_test
