/*
 * Checks the grass and tree shaders by the constants they keep in their own parameter tables, the
 * textures they bind and the commands a commit records, then the wind records' arithmetic on plain
 * structs. A shader test builds its shader from a file spec, calls the setters and reads the slots
 * back. Where a result appears at commit time, the Commit helper runs a whole Begin, BeginPass,
 * CommitChanges, EndPass, End round first. The expected numbers follow from the inputs, so a
 * changed default, slot order or formula shows up as a failure.
 */
#include "engine/environment/vegetation_shaders.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

// Reads constants straight from m_ownTable, so a check sees what the shader stored and not what a
// setter reported.
class VegetationShaderTest : public talv::testing::ShaderObjectTest {
 protected:
  // Scalars are read with n = 1; the default of four compares a whole vector, unused components
  // included.
  static std::vector<f32> Floats(const orgl::CShader* s, u32 slot, u32 n = 4) {
    const f32* f = s->m_ownTable->Slot(slot).value.floats;
    return std::vector<f32>(f, f + n);
  }
  // Shift binds tighter than the mask, so this is (m_dirty >> slot) & 1: slot 3 is tested by bit
  // value 8.
  static bool Dirty(const orgl::CShader* s, u32 slot) { return s->m_ownTable->m_dirty >> slot & 1; }
  // One pass, one commit, its commands.
  std::vector<std::string> Commit(orgl::CShader* shader) {
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_TRUE(shader->Begin());
    EXPECT_TRUE(shader->BeginPass(0));
    // Just CommitChanges runs inside Record, so commands issued by Begin and BeginPass stay out of
    // the log.
    std::vector<std::string> log = Record([&] { shader->CommitChanges(); });
    shader->EndPass();
    shader->End();
    return log;
  }
  orgl::CDX11Texture* Texture() {
    orgl::CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    resources.push_back(t);
    return t;
  }
};

TEST_F(VegetationShaderTest, GrassDefaultsAndTheDummySet) {
  orgl::CGrassShader* grass = static_cast<orgl::CGrassShader*>(Make<orgl::CGrassShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(grass, nullptr);
  EXPECT_EQ(Floats(grass, orgl::eGRS_WIND_CURRENT_DIR), (std::vector<f32>{1, 0, 0, 0}));
  EXPECT_EQ(Floats(grass, orgl::eGRS_FAR_CLIP_END, 1)[0], 20000.0f);
  EXPECT_EQ(Floats(grass, orgl::eGRS_ATTRIBUTE), (std::vector<f32>{10.0f, 0.7f, 6.0f, 0.5f}));
  EXPECT_EQ(Floats(grass, orgl::eGRS_ATT_CACHE0), (std::vector<f32>{7.0f, 0.0f, 60.0f, 0.0f}));
  EXPECT_EQ(Floats(grass, orgl::eGRS_PIGMENT_MAP_SCALE, 2), (std::vector<f32>{1, 1}));
  EXPECT_NE(grass->FindParameterTableOf(orgl::VegetationDummyList()), nullptr);
  // The physically based grass shader starts its own constants at this same count, so adding a
  // grass slot changes the expectation there too.
  EXPECT_EQ(orgl::CShaderParameterTable::CountSlots(orgl::CGrassShader::GetParameterTable()), 18u);
}

TEST_F(VegetationShaderTest, FarScaleStoresScalesLessOneClampedAtMinusOne) {
  orgl::CGrassShader* grass = static_cast<orgl::CGrassShader*>(Make<orgl::CGrassShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(grass, nullptr);
  struct Case {
    f32 scale, stored;
  };
  // Scale 1 is stored as 0 and 3.5 as 2.5. Scale -5 would give -6 and is held at -1, the value
  // that scale 0 reaches exactly.
  for (const Case& c : {Case{0.0f, -1.0f}, Case{1.0f, 0.0f}, Case{-5.0f, -1.0f}, Case{3.5f, 2.5f}}) {
    grass->SetFarScale(100.0f, 200.0f, c.scale, c.scale);
    EXPECT_EQ(Floats(grass, orgl::eGRS_WIDTH_SCALE, 1)[0], c.stored) << c.scale;
    EXPECT_EQ(Floats(grass, orgl::eGRS_HEIGHT_SCALE, 1)[0], c.stored) << c.scale;
  }
  EXPECT_EQ(Floats(grass, orgl::eGRS_FAR_SCALE_END, 1)[0], 200.0f);
}

TEST_F(VegetationShaderTest, SetWindDerivesTheCachesAndEqualValuesStayClean) {
  orgl::CGrassShader* grass = static_cast<orgl::CGrassShader*>(Make<orgl::CGrassShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(grass, nullptr);
  orgl::S_GRASS_WIND wind;
  // The record has no initial values of its own; this zeroes the fields that the lines below do
  // not set.
  orgl::InitGrassWind(&wind);
  wind.attribute = {10.0f, 0.7f, 6.0f, 0.5f};
  wind.direction = {1, 0, 0, 0};
  wind.power = 1.0f;
  wind.phase = 0.25f;
  grass->SetWind(wind);
  // In numbers, 7 is 10 x 0.7 and 60 is 10 x 6, here negated in the last component for a wind
  // along x. The 0.5 in the second cache equals the attribute's w.
  EXPECT_EQ(Floats(grass, orgl::eGRS_ATT_CACHE0), (std::vector<f32>{7.0f, 0.0f, 0.0f, -60.0f}));
  EXPECT_EQ(Floats(grass, orgl::eGRS_ATT_CACHE1, 1)[0], 0.5f);
  EXPECT_EQ(Floats(grass, orgl::eGRS_PHASE, 1)[0], 0.25f);

  // Drops the bits left by construction and by the first SetWind, so that the next check sees the
  // later setters alone.
  grass->m_ownTable->m_dirty = 0;
  grass->SetWind(wind);
  // Far scale and eye position were not set before in this test, so these arguments have to equal
  // the construction defaults. Changing such a default makes the clean check below fail.
  grass->SetFarScale(1000.0f, 2000.0f, 1.0f, 1.0f);
  grass->SetEyePosition({0, 0, 0, 0});
  EXPECT_EQ(grass->m_ownTable->m_dirty, 0u) << "equal values leave the constants clean";
  grass->SetNearClip(5.0f);
  EXPECT_TRUE(Dirty(grass, orgl::eGRS_NEAR_CLIP));
}

TEST_F(VegetationShaderTest, GrassBindsItsTexturesOnTheVertexStageOnlyAtTheirRegisters) {
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  // Id 128 is placed at register 3 and id 129 at register 16, one register that gets bound and one
  // that does not.
  spec.textureLists.push_back({0, {{128, 0, 3, 0, "GrassA"}, {129, 0, 16, 0, "GrassB"}}});
  spec.extraTextureList = 1;
  orgl::CGrassShader* grass = static_cast<orgl::CGrassShader*>(Make<orgl::CGrassShader>(spec));
  ASSERT_NE(grass, nullptr);
  orgl::CDX11Texture* a = Texture();
  orgl::CDX11Texture* b = Texture();
  // Measured here and not assumed to be 1, since the test cares about the change the shader makes.
  const u32 before = a->GetRefCount();
  EXPECT_TRUE(grass->SetTextureParameter(128, &a->m_binding, a));
  EXPECT_TRUE(grass->SetTextureParameter(129, &b->m_binding, b));
  // 127 lies just below the first id the grass shader takes, so it is refused and b is not stored
  // under it.
  EXPECT_FALSE(grass->SetTextureParameter(127, &b->m_binding, b));
  EXPECT_EQ(a->GetRefCount(), before + 1);
  const std::vector<std::string> log = Commit(grass);
  const std::string vertex = "SetTextureSampler " + std::to_string(orgl::kStageVertex);
  // The trailing space ends the register number, so a command for register 30 would not be counted
  // as 3.
  EXPECT_EQ(Count(log, vertex + " 3 "), 1u);
  EXPECT_FALSE(Has(log, vertex + " 16 ")) << "register 16 is unbound";
  EXPECT_TRUE(grass->SetTextureParameter(128, nullptr, nullptr));
  EXPECT_EQ(a->GetRefCount(), before) << "the previous texture is released";
}

// PostWind leaves the record for the next commit to pick up, unlike SetWind, which writes the
// slots during the call. That is what lets a thread other than the render thread post winds.
TEST_F(VegetationShaderTest, PostedWindIsAppliedByTheNextCommit) {
  orgl::CGrassShader* grass = static_cast<orgl::CGrassShader*>(Make<orgl::CGrassShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(grass, nullptr);
  orgl::S_GRASS_WIND wind{};
  wind.power = 3.0f;
  wind.direction = {0, 0, 1, 0};
  grass->PostWind(wind);
  // 1 is the construction value, still in place after the post.
  EXPECT_EQ(Floats(grass, orgl::eGRS_WIND_CURRENT_POWER, 1)[0], 1.0f) << "not before the commit";
  Commit(grass);
  EXPECT_EQ(Floats(grass, orgl::eGRS_WIND_CURRENT_POWER, 1)[0], 3.0f);
  EXPECT_EQ(Floats(grass, orgl::eGRS_WIND_CURRENT_DIR), (std::vector<f32>{0, 0, 1, 0}));
}

TEST_F(VegetationShaderTest, TreeDetailFlagsNeedTheFirstDetail) {
  orgl::CTreeShader* tree = static_cast<orgl::CTreeShader*>(Make<orgl::CTreeShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Floats(tree, orgl::eTRE_WIND_DIR), (std::vector<f32>{1, 0, 1, 0}));
  EXPECT_EQ(Floats(tree, orgl::eTRE_SCALE, 1)[0], 100.0f);
  struct Case {
    std::vector<u16> ids;
    std::vector<f32> enable;
  };
  // Ids 128, 129 and 130 drive x, y and z. Without 128 the other two count for nothing, a gap such
  // as {128, 130} keeps y at 0, and the order of entries does not matter. The cases share one
  // tree, so the empty list also proves that the flags of the case before are cleared.
  const Case cases[] = {{{129, 130}, {0, 0, 0, 0}},
                        {{128, 130}, {1, 0, 1, 0}},
                        {{130, 129, 128}, {1, 1, 1, 0}},
                        {{}, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    orgl::S_TEXTURE_STAGE_LIST list{};
    list.spMap = -1;
    list.entryCount = u16(c.ids.size());
    for (size_t i = 0; i < c.ids.size(); ++i) list.entries[i] = {u16(i), 0, c.ids[i], 0xFFFF, 0, 0};
    (void)tree->SetTextureStageList(&list, nullptr, 0);
    // The flags are read after a commit, when the stage list has been turned into constants.
    Commit(tree);
    EXPECT_EQ(Floats(tree, orgl::eTRE_ENABLE_DETAIL), c.enable) << c.ids.size();
  }
}

TEST_F(VegetationShaderTest, TreeShadersRefuseFilesStoredBefore3000) {
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.layout = talv::fixtures::ShaderFileLayout::S2G2000;
  orgl::CShaderFile* file = LoadFile(spec);
  ASSERT_NE(file, nullptr) << "the loader itself takes \"2000\"";
  // This file served the loader check alone; the CreateShader calls below are each handed a newly
  // loaded one.
  orgl::ReleaseResourceRef(file);
  EXPECT_EQ(orgl::CreateShader<orgl::CTreeShader>(device, LoadFile(spec), 0, nullptr, nullptr, true), nullptr);
  EXPECT_EQ(orgl::CreateShader<orgl::CPhysicallyBasedTreeShader>(device, LoadFile(spec), 0, nullptr, nullptr, true),
            nullptr);
  EXPECT_NE(Make<orgl::CGrassShader>(spec), nullptr) << "grass has no such limit";
}

TEST_F(VegetationShaderTest, PhysicallyBasedFormsPlaceTheirConstantsAfterTheOwnTables) {
  orgl::CShader* grass = Make<orgl::CPhysicallyBasedGrassShader>(talv::testing::SimpleSpec());
  orgl::CShader* tree = Make<orgl::CPhysicallyBasedTreeShader>(talv::testing::SimpleSpec());
  ASSERT_NE(grass, nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedGrassShader*>(grass)->m_firstSlot, 18u);
  // The tree's own table takes slots 0 to 9, so the shared constants start at 10. A new tree slot
  // moves this number.
  EXPECT_EQ(static_cast<orgl::CPhysicallyBasedTreeShader*>(tree)->m_firstSlot, 10u);
  orgl::S_TREE_WIND wind{};
  orgl::InitTreeWind(&wind);
  wind.boxOffset = 4.0f;
  // The setter takes the base shader type and has to find the tree slots in the derived form as
  // well.
  orgl::SetTreeParameters(tree, wind);
  EXPECT_EQ(Floats(tree, orgl::eTRE_BOX_OFFSET, 1)[0], 4.0f);
  // The value of these commits is in the helper's checks that Begin and BeginPass succeed with the
  // longer tables.
  Commit(grass);
  Commit(tree);
}

TEST_F(VegetationShaderTest, TreeShadowMapShaderCarriesTheTreeConstants) {
  orgl::CShader* shader = Make<orgl::CTreeShadowMapShader>(talv::testing::SimpleSpec());
  ASSERT_NE(shader, nullptr);
  EXPECT_TRUE(shader->m_flags & orgl::CShader::kFlagShadowCaster);
  EXPECT_EQ(Floats(shader, orgl::eTRE_WIND_DIR), (std::vector<f32>{1, 0, 1, 0}));
  EXPECT_EQ(Floats(shader, orgl::eTRE_SCALE, 1)[0], 100.0f);
  orgl::S_TREE_WIND wind{};
  wind.direction = {0, 0, 1, 0};
  wind.power = 2.0f;
  wind.outputPhases = {1, 2, 3, 4};
  // The same call serves the shadow map shader, so the eTRE slots must mean the same in both;
  // otherwise shadows would sway differently from the trees that cast them.
  orgl::SetTreeParameters(shader, wind);
  EXPECT_EQ(Floats(shader, orgl::eTRE_WIND_DIR), (std::vector<f32>{0, 0, 1, 0}));
  EXPECT_EQ(Floats(shader, orgl::eTRE_WIND_POWER, 1)[0], 2.0f);
  EXPECT_EQ(Floats(shader, orgl::eTRE_PHASE), (std::vector<f32>{1, 2, 3, 4}));
}

// ---- wind records ---------------------------------------------------------------------------------------

TEST(VegetationWindTest, GrassPhasesAdvanceBySqrtStrengthAndWrap) {
  orgl::S_GRASS_WIND wind;
  orgl::InitGrassWind(&wind);
  wind.attributeSource = 0.7f;
  wind.attributeFactor = 2.0f;
  wind.phaseRate = 1.0f;
  wind.oscillationRate = 0.5f;
  wind.phase = 12.6f - 2.0f;  // + sqrt(4) x 1 x 1 = 12.6
  orgl::AdvanceGrassWind(&wind, 4.0f, {0, 0, 1, 0}, 1.0f);
  EXPECT_EQ(wind.power, 2.0f);
  EXPECT_EQ(wind.attribute.y, 0.7f);
  EXPECT_EQ(wind.attribute.z, 4.0f);
  // 12.6 is just above two turns (12.566), so two turns come off and about 0.034 remains. Taking
  // off a single turn would fail here.
  EXPECT_FLOAT_EQ(wind.phase, 12.6f - 2.0f * 6.2831855f);
  // sqrt(4) x 0.5 x 1 is below one turn and stays unwrapped.
  EXPECT_EQ(wind.oscillationPhase, 1.0f);
  EXPECT_EQ(wind.direction.z, 1.0f);

  // An absurd step ends with a wrapped phase instead of a long loop.
  orgl::AdvanceGrassWind(&wind, 4.0f, {0, 0, 1, 0}, 1e30f);
  // Near 1e30 a float does not change when 2 pi is subtracted, so a plain loop would never end.
  // The remainder has no useful exact value, hence the bound.
  EXPECT_LE(wind.phase, 6.2831855f);
}

TEST(VegetationWindTest, TreePhasesRunByFrequencyWithTheShiftFraction) {
  orgl::S_TREE_WIND wind;
  // Strength factor 2, box offset 1, height offset 3, then the pairs {0.5, 1}, {0.25, 2}, {1, 0.5}
  // and {2, 0}. The last frequency is 0, so the fourth phase stands still.
  const f32 loaded[orgl::kTreeWindLoadedFloats] = {2.0f, 1.0f, 3.0f, 0.5f, 1.0f, 0.25f, 2.0f, 1.0f, 0.5f, 2.0f, 0.0f};
  orgl::LoadTreeWind(&wind, loaded);
  // Runs after the load on purpose: initialising must clear the advanced state and nothing else.
  orgl::InitTreeWind(&wind);
  EXPECT_EQ(wind.strengthFactor, 2.0f) << "the loaded values survive initialisation";
  EXPECT_EQ(wind.pairs[3].amplitudeFactor, 2.0f);
  wind.phaseShift = 0.25f;
  const f32 dt = 0.1f;
  orgl::AdvanceTreeWind(&wind, 4.0f, {1, 0, 0, 0}, dt);
  // 0.1 x 2 pi x 2 is about 1.257, the phase step for a frequency of 1.
  const f32 w = dt * 6.2831855f * 2.0f;  // s = sqrt(4)
  EXPECT_EQ(wind.power, 4.0f);
  EXPECT_FLOAT_EQ(wind.runningPhases.x, w * 1.0f);
  EXPECT_FLOAT_EQ(wind.runningPhases.y, w * 2.0f);
  EXPECT_FLOAT_EQ(wind.runningPhases.z, w * 0.5f);
  EXPECT_EQ(wind.runningPhases.w, 0.0f);
  // A quarter turn of shift, about 1.571, plus the step of 1.257 gives about 2.827.
  EXPECT_FLOAT_EQ(wind.outputPhases.x, 0.25f * 6.2831855f + w);
  // Amplitudes A x f with A = s x strength factor = 4.
  EXPECT_EQ(wind.attribute1.x, 2.0f);
  EXPECT_EQ(wind.attribute1.z, 1.0f);
  EXPECT_EQ(wind.attribute2.x, 4.0f);
  EXPECT_EQ(wind.attribute2.y, 8.0f);
  EXPECT_EQ(wind.leafCardDirection.x, 1.0f);

  // Running phases stay at or below (1 - k) x 2 pi.
  for (u32 i = 0; i < 100; ++i) orgl::AdvanceTreeWind(&wind, 4.0f, {1, 0, 0, 0}, dt);
  for (f32 p : {wind.runningPhases.x, wind.runningPhases.y, wind.runningPhases.z}) {
    EXPECT_LE(p, 0.75f * 6.2831855f);
    // Wrapping takes off whole turns and stops once at or below the limit, so a phase never ends a
    // full turn under it.
    EXPECT_GT(p, 0.75f * 6.2831855f - 6.2831855f);
  }

  // A leaf pair turns the cards along q - p, normalised.
  const orgl::S_FLOAT_VECTOR4 pair[2] = {{1, 1, 1, 0}, {1, 1, 3, 0}};
  // q - p is {0, 0, 2}, which normalises to z = 1. The wind still blows along x, so x = 0 shows
  // that the pair replaced it.
  orgl::AdvanceTreeWind(&wind, 4.0f, {1, 0, 0, 0}, dt, pair);
  EXPECT_EQ(wind.leafCardDirection.z, 1.0f);
  EXPECT_EQ(wind.leafCardDirection.x, 0.0f);
}

TEST_F(VegetationShaderTest, PlainGrassEntryMakesAnUndecoratedShaderWithoutLightMap) {
  orgl::CShader* grass = Make<orgl::CPhysicallyBasedGrassShader>(talv::testing::SimpleSpec());
  ASSERT_NE(grass, nullptr);
  // typeid compares the exact dynamic type; a subclass that adds decoration would pass a
  // dynamic_cast but fails here.
  EXPECT_EQ(typeid(*grass), typeid(orgl::CPhysicallyBasedGrassShader));
  EXPECT_EQ(grass->FindAccessory("LightMap"), nullptr);
}

TEST_F(VegetationShaderTest, PhysicallyBasedGrassAmbientMapAndForwarding) {
  auto* grass = static_cast<orgl::CPhysicallyBasedGrassShader*>(
      Make<orgl::CPhysicallyBasedGrassShader>(talv::testing::SimpleSpec()));
  ASSERT_NE(grass, nullptr);
  orgl::CDX11Texture* t = Texture();
  // Id 26 is the ambient map. Binding it sets m_ambient.x to 1 and clearing it sets 0, so the flag
  // has to follow both calls.
  grass->SetTextureParameter(26, &t->m_binding, t);
  EXPECT_EQ(grass->m_ambient.x, 1.0f);
  grass->SetTextureParameter(26, nullptr, nullptr);
  EXPECT_EQ(grass->m_ambient.x, 0.0f) << "the ambient map is no longer sampled";
  // Other ids reach the grass shader's own vertex textures.
  EXPECT_TRUE(grass->SetTextureParameter(128, &t->m_binding, t));
  // Id 128 is vertex texture 0, and the shader holds the caller's binding pointer itself, not a
  // copy.
  EXPECT_EQ(grass->GetVertexTexture(0), &t->m_binding);
  grass->SetTextureParameter(128, nullptr, nullptr);
}

TEST_F(VegetationShaderTest, MultiAmbientBranchWithoutCountSetsOnlyTheBranch) {
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  // The accessory carries a Branch parameter of 1 and no count, so the count below can come from
  // construction alone.
  spec.accessories = {{orgl::HashAccessoryName("MultiAmbientSpecularMap"),
                       0,
                       {{orgl::HashAccessoryName("Branch"), 1}},
                       "MultiAmbientSpecularMap"}};
  auto* grass = static_cast<orgl::CPhysicallyBasedGrassShader*>(Make<orgl::CPhysicallyBasedGrassShader>(spec));
  auto* tree = static_cast<orgl::CPhysicallyBasedTreeShader*>(Make<orgl::CPhysicallyBasedTreeShader>(spec));
  ASSERT_NE(grass, nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(grass->m_branch);
  EXPECT_TRUE(tree->m_branch);
  EXPECT_EQ(grass->m_specularCount, 1u) << "count keeps its construction value";
  EXPECT_EQ(tree->m_specularCount, 1u);
}

}  // namespace
}  // namespace test
