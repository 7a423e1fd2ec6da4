// Surface-detail accessories on shaders made from shader-set fixtures.
#include "engine/shader/surface_accessories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/core/maths.h"
#include "engine/shader/accessory_kinds_test_support.h"

namespace {

using orgl::CShader;
using talv::testing::Described;

// Adds the surface accessory creators to the base fixture, so that a description naming "Dir" or
// "EmiMap" can be turned into an accessory by Make.
class SurfaceAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so its failure has to
    // be tested here. Without the test, registration would go on over a half-built fixture.
    if (HasFatalFailure()) return;
    orgl::CFurDirectionMapAccessoryCreator::Register();
    orgl::CFurEnableBlendColorAccessoryCreator::Register();
    orgl::CNormalMapAccessoryCreator::Register();
    orgl::CNormalMapBlendAccessoryCreator::Register();
    orgl::CParallaxMapAccessoryCreator::Register();
    orgl::CDetailMapAccessoryCreator::Register();
    orgl::CPatternMapAccessoryCreator::Register();
    orgl::CEmissiveMapAccessoryCreator::Register();
    orgl::CAmbientOcclusionAccessoryCreator::Register();
  }
  // Writes the scene's timer constant with a zero fourth component; the emissive test steps it to
  // move the pulse.
  void SetTimer(f32 x, f32 y, f32 z) {
    const f32 timer[4] = {x, y, z, 0};
    Scene().SetShaderConstantVector(orgl::eSS_TIMER, timer);
  }
};

// Sets a complete option list against the same list with something left out: ParallaxMap is made
// from Mirror and TexCoord but refused with Mirror alone. BlendColor, EmiMap and AmbientOcc are
// made from an empty list.
TEST_F(SurfaceAccessoryTest, RequiredOptionsRefuseCreation) {
  const talv::testing::AccessoryOptions normal = {{"Mirror", 1}, {"TexCoord", 0}, {"Compress", 0}, {"SpecularMap", 1}};
  struct Case {
    const char* name;
    talv::testing::AccessoryOptions options;
    bool made;
  };
  const Case cases[] = {
      {"Dir", {{"Type", 2}, {"DrawBase", 1}}, true},
      {"Dir", {{"Type", 2}}, false},
      {"BlendColor", {}, true},
      {"NormalMap", normal, true},
      {"NormalMap", {{"Mirror", 1}, {"TexCoord", 0}, {"Compress", 0}}, false},
      {"NormalMapBlend", normal, true},
      {"ParallaxMap", {{"Mirror", 0}, {"TexCoord", 1}}, true},
      {"ParallaxMap", {{"Mirror", 0}}, false},
      {"DetailMap", {{"Mirror", 1}, {"TexCoord", 2}, {"Compress", 1}}, true},
      {"DetailMap", {{"TexCoord", 2}, {"Compress", 1}}, false},
      {"PatternMap", {{"MapType", 0}}, true},
      {"PatternMap", {}, false},
      {"EmiMap", {}, true},
      {"AmbientOcc", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Make(Spec({Described(c.name, c.options)})) != nullptr, c.made);
  }
  CShader* shader = Make(Spec({Described("Dir", {{"Type", 2}, {"DrawBase", 1}}),
                               Described("DetailMap", {{"Mirror", 1}, {"TexCoord", 2}, {"Compress", 1}})}));
  ASSERT_NE(shader, nullptr);
  auto* fur = dynamic_cast<orgl::CFurDirectionMapAccessory*>(shader->FindAccessory("Dir"));
  ASSERT_NE(fur, nullptr);
  // Type was given as 2 and is expected back as 1, so this field is not a plain copy of the
  // option.
  EXPECT_EQ(fur->m_type2, 1);
  EXPECT_EQ(fur->m_drawBase, 1);
  // 1 | 8 | 8 is 9; the repeated 8 falls on the same bit and adds nothing to the value.
  EXPECT_EQ(dynamic_cast<orgl::CDetailMapAccessory*>(shader->FindAccessory("DetailMap"))->m_flags, 1u | 8u | 8u);
  // No call has set this constant, so 1 is the value the accessory starts it with.
  EXPECT_EQ(Floats(shader, "detailUVScale", 1)[0], 1.0f);
}

// The pack value is kept in 16 bits: 0x70003 is expected as 3. An absent Pack and 0xFFFFFFFF both
// give the default of 5, so all ones counts as no choice.
TEST_F(SurfaceAccessoryTest, AmbientOcclusionParametersFollowTheOptionBits) {
  struct Case {
    talv::testing::AccessoryOptions options;
    std::vector<const char*> parameters;
    u16 pack;
  };
  const Case cases[] = {
      {{}, {}, 5},
      {{{"Scaler", 1}, {"ApplyType", 1}}, {"fOccScaler", "fOccAlbScl"}, 5},
      {{{"DiffuseOcclusionMain", 1}, {"DiffuseOcclusionSub", 2}}, {"fDiffuseOcclusion"}, 5},
      {{{"DiffuseOcclusionMain", 2}, {"DiffuseOcclusionSub", 0}, {"Pack", 0x70003}}, {"fDiffuseOcclusion"}, 3},
      {{{"Scaler", 0}, {"Pack", 0xFFFFFFFF}}, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.size());
    CShader* shader = Make(Spec({Described("AmbientOcc", c.options)}));
    ASSERT_NE(shader, nullptr);
    auto* occlusion = dynamic_cast<orgl::CAmbientOcclusionAccessory*>(shader->FindAccessory("AmbientOcc"));
    ASSERT_NE(occlusion, nullptr);
    EXPECT_EQ(occlusion->m_pack, c.pack);
    for (const char* name : {"fOccScaler", "fDiffuseOcclusion", "fOccAlbScl"}) {
      // The string_view makes std::find compare text; two const char pointers would be compared by
      // address.
      const bool expected = std::find(c.parameters.begin(), c.parameters.end(), std::string_view(name)) !=
                            c.parameters.end();
      // A shader without parameters of its own may have no own table. The lookup then gets a null
      // list and must answer with a negative index for the row to pass.
      const orgl::S_SHADER_PARAM_LIST* list = shader->m_ownTable ? shader->m_ownTable->m_list : nullptr;
      EXPECT_EQ(orgl::CShaderParameterTable::FindNameIndex(list, name) >= 0, expected) << name;
    }
    // Just the Scaler and ApplyType row lists two parameters, so this checks their starting
    // values, 1 and 0.
    if (c.parameters.size() == 2) {
      EXPECT_EQ(Floats(shader, "fOccScaler", 1)[0], 1.0f);
      EXPECT_EQ(Floats(shader, "fOccAlbScl", 1)[0], 0.0f);
    }
  }
}

// The scale is a point in emRange, chosen by the timer, times emGScl. With a range of 0 to 2 and a
// factor of 1.5, the pulse runs between 0 and 3.
TEST_F(SurfaceAccessoryTest, EmissiveScalePulsesWithTheTimer) {
  CShader* shader = Make(Spec({Described("EmiMap")}));
  ASSERT_NE(shader, nullptr);
  const f32 range[2] = {0.0f, 2.0f};
  shader->m_ownTable->SetShaderConstantVector2(SlotOf(shader, "emRange"), range);
  shader->m_ownTable->SetShaderConstantFloat(SlotOf(shader, "emGScl"), 1.5f);
  struct Case {
    f32 t[3];
    f32 scale;
  };
  // With the second timer component at 1, x = 0 gives the top of the range (2 * 1.5 = 3), x = 0.25
  // the middle (1 * 1.5) and x = 0.5 the bottom (0).
  for (const Case& c : {Case{{0.5f, 1, 0}, 0.0f}, Case{{0, 1, 0}, 3.0f}, Case{{0.25f, 1, 0}, 1.5f}}) {
    SetTimer(c.t[0], c.t[1], c.t[2]);
    Draw(shader);
    CommitOnly(shader, "EmiMap");
    EXPECT_NEAR(Floats(shader, "emScl", 1)[0], c.scale, 1e-3f) << c.t[0];
    Finish(shader);
  }
  // Equal ends need no timer.
  const f32 flat[2] = {0.75f, 0.75f};
  shader->m_ownTable->SetShaderConstantVector2(SlotOf(shader, "emRange"), flat);
  // CommitOnly is not called here, so Draw alone must have written the new scale. The expected
  // 1.125 differs from the 1.5 left by the last timer step, so a stale value would fail.
  Draw(shader);
  EXPECT_FLOAT_EQ(Floats(shader, "emScl", 1)[0], 0.75f * 1.5f);
  Finish(shader);
}

// The second number of the texture pair is the register slot of the normal map. The blend textures
// are expected in the slot just below it and, when there are more of them, in that slot itself.
TEST_F(SurfaceAccessoryTest, BlendedNormalMapsGoBelowAndAtTheNormalMapSlot) {
  const talv::testing::AccessoryOptions normal = {{"Mirror", 0}, {"TexCoord", 0}, {"Compress", 0}, {"SpecularMap", 0}};
  // Commits the accessory with the given codes as extra textures and reports, slot by slot, which
  // ones it wrote.
  auto run = [&](std::vector<u16> codes, i16 slot) {
    CShader* shader = Make(Spec({Described("NormalMapBlend", normal)}, {{3, slot}}));
    EXPECT_NE(shader, nullptr);
    // ASSERT_NE cannot be used in a lambda that returns a value, so a null shader is caught by
    // hand and gives an empty vector.
    if (!shader) return std::vector<bool>{};
    EXPECT_EQ(Param(shader, "fBW").dirtyCount, 16u);
    Draw(shader);
    // One regular stage takes entry 0, which makes the entries from index 1 on the extra textures.
    shader->m_stageList.stageCount = 1;
    shader->m_stageList.entryCount = u16(1 + codes.size());
    for (u32 i = 0; i < codes.size(); ++i) shader->m_stageList.entries[1 + i] = {u16(i), 0, codes[i], 0, 0, 0};
    // Fills the slots with the unset marker first, so that a slot written with null still counts
    // as written.
    for (auto& s : shader->m_textureSlots) s = CShader::UnsetTexture();
    CommitOnly(shader, "NormalMapBlend");
    std::vector<bool> written;
    for (auto* s : shader->m_textureSlots) written.push_back(s != CShader::UnsetTexture());
    Finish(shader);
    return written;
  };
  // Four extra textures, three of them with code 3, still fill no more than slots 4 and 5.
  std::vector<bool> two = run({24, 3, 3, 3}, 5);
  // Stops before two[4] is read if the helper returned its empty vector.
  ASSERT_EQ(two.size(), 16u);
  EXPECT_TRUE(two[4] && two[5]);
  EXPECT_EQ(std::count(two.begin(), two.end(), true), 2);
  // A single extra texture goes below the normal map and leaves slot 5 alone.
  std::vector<bool> one = run({3}, 5);
  EXPECT_TRUE(one[4]);
  EXPECT_EQ(std::count(one.begin(), one.end(), true), 1);
  // A second normal map (code 21) among the extra textures, or no slot below: nothing.
  std::vector<bool> second = run({3, 21, 3}, 5);
  EXPECT_EQ(std::count(second.begin(), second.end(), true), 0);
  // With the normal map in slot 0 there is no slot -1 to use, and slot 0 is not written either.
  std::vector<bool> bottom = run({3, 3}, 0);
  EXPECT_EQ(std::count(bottom.begin(), bottom.end(), true), 0);
}

// The texture pair {7, 6} ties parameter 7 to slot 6, which is why the binding set as 7 is looked
// for in m_textureSlots[6].
TEST_F(SurfaceAccessoryTest, PatternMapCopiesItsSubParameterAndBindsItsTexture) {
  CShader* shader = Make(Spec({Described("PatternMap", {{"MapType", 1}})}, {{7, 6}}));
  ASSERT_NE(shader, nullptr);
  // 64 bytes are sixteen floats, one 4x4 matrix.
  EXPECT_EQ(Param(shader, "mW2Pt").storageSize, 64u);
  EXPECT_EQ(Floats(shader, "mW2Pt", 16)[15], 1.0f);
  // The test compares the address and nothing else; static storage keeps it valid beyond the test
  // body.
  static const orgl::S_TEXTURE_BINDING pattern;
  EXPECT_TRUE(shader->SetTextureParameter(7, &pattern, nullptr));
  // Writes straight into the parameter's storage. No setter sees this, so the dirty bit has to be
  // set by hand before the commit.
  auto* sub = static_cast<f32*>(Param(shader, "fPtnPlSub").value.storage);
  sub[0] = 0.25f;
  sub[1] = 0.5f;
  Draw(shader);
  Use(shader, "fPtn1");
  // The shifted one is 64 bits wide because the mask has a bit for slots above 31 too.
  shader->m_ownTable->m_dirty |= u64{1} << SlotOf(shader, "fPtnPlSub");
  CommitOnly(shader, "PatternMap");
  EXPECT_EQ(Floats(shader, "fPtn1", 2), (std::vector<f32>{0.25f, 0.5f}));
  EXPECT_EQ(shader->m_textureSlots[6], &pattern);
  Finish(shader);
}

TEST_F(SurfaceAccessoryTest, PatternMatrixProjectsAlongThePoint) {
  const orgl::S_FLOAT_VECTOR4 p = {2, 4, 2, 1};
  orgl::S_FLOAT_MATRIX44 out;
  // The sizes 2 and 4 come back as negated reciprocals on the diagonal, -1/2 and -1/4.
  orgl::CPatternMapAccessory::BuildPatternMatrix(&out, &p, &orgl::kIdentityMatrix, 2, 4, 0.25f, 0);
  // M = I: D then S: row 2 = (c.x/c.z / 2, c.y/c.z / 4, 1) plus nothing; row 3 = offsets.
  EXPECT_FLOAT_EQ(out.m[0][0], -0.5f);
  EXPECT_FLOAT_EQ(out.m[1][1], -0.25f);
  EXPECT_FLOAT_EQ(out.m[2][0], 0.5f);
  EXPECT_FLOAT_EQ(out.m[2][1], 0.5f);
  EXPECT_FLOAT_EQ(out.m[2][2], 1.0f);
  // Row 3 is one half plus the offset argument: 0.5 + 0.25 here and 0.5 + 0 in the next column.
  EXPECT_FLOAT_EQ(out.m[3][0], 0.75f);
  EXPECT_FLOAT_EQ(out.m[3][1], 0.5f);
  // A point with c.z = 0 stays finite; a negative c.z flips the depth.
  const orgl::S_FLOAT_VECTOR4 flat = {1, 1, 0, 1}, behind = {1, 1, -1, 1};
  orgl::CPatternMapAccessory::BuildPatternMatrix(&out, &flat, &orgl::kIdentityMatrix, 1, 1, 0, 0);
  for (const auto& row : out.m)
    for (f32 e : row) EXPECT_TRUE(std::isfinite(e));
  orgl::CPatternMapAccessory::BuildPatternMatrix(&out, &behind, &orgl::kIdentityMatrix, 1, 1, 0, 0);
  EXPECT_FLOAT_EQ(out.m[2][2], -1.0f);
}

}  // namespace
