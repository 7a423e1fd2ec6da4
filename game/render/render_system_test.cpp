// The render system: material tables and their defaults, scene binding,
// feature maps, special slots, the engine creators and current parameter
// objects, the parameter forwards, creation failures and resizing.
#include "game/render/render_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/lpv_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/weathering_accessory.h"
#include "game/render/render_system_test_support.h"

namespace render_system_test {
namespace {

using orgl::CShader;

// Walks the engine's linked list of registered creators. Comparing two counts shows whether
// creating another system registered anything a second time.
u32 CountCreators() {
  u32 n = 0;
  for (const orgl::CShaderAccessoryCreator* c = orgl::CShaderAccessoryCreator::First(); c; c = c->Next()) ++n;
  return n;
}

// Gives the shared fixture a name in this namespace, which TEST_F needs as a plain identifier.
class RenderSystemTest : public ::talv::testing::RenderSystemTest {};

// Checks fresh tables first and then what the setters leave in them, including the cells they do
// not reach.
TEST_F(RenderSystemTest, MaterialTablesAnswerNoneOutsideTheirRows) {
  CRenderSystem* s = Create(Config());
  ASSERT_NE(s, nullptr);
  // Rows 32 and -1 lie just outside either end. Column 2 is past the two shader columns, and
  // column 1 is already past the single column of table B. The other cells exist but are unset,
  // and must give the same answers.
  struct {
    i32 row;
    u32 column, shader, b;
  } cases[] = {{32, 0, kNoShaderIndex, kEmptyMaterial}, {-1, 0, kNoShaderIndex, kEmptyMaterial},
               {0, 0, kNoShaderIndex, kEmptyMaterial},  {31, 1, kNoShaderIndex, kEmptyMaterial},
               {0, 2, kNoShaderIndex, kEmptyMaterial},  {0, 1, kNoShaderIndex, kEmptyMaterial}};
  for (const auto& c : cases) {
    EXPECT_EQ(s->GetMaterialShaderIndex(c.row, c.column), c.shader) << c.row << "," << c.column;
    EXPECT_EQ(s->GetMaterialTableB(c.row, c.column), c.b) << c.row << "," << c.column;
  }
  EXPECT_EQ(s->GetMaterialTableC(5, 0), kEmptyMaterial);

  // The setters copy at most rows x columns words.
  std::vector<u32> words(100);
  // Fills each word with its own position, so a value read back tells which flat cell the lookup
  // used.
  std::iota(words.begin(), words.end(), 0u);
  s->SetMaterialShaderTable(words.data(), 100);
  s->SetMaterialTableB(words.data(), 100);
  s->SetMaterialTableC(words.data(), 3);
  // The last cell is 31 * 2 + 1 = 63, so of the 100 words given exactly 64 have a place in the
  // table.
  EXPECT_EQ(s->GetMaterialShaderIndex(31, 1), 63u);
  EXPECT_EQ(s->GetMaterialShaderIndex(5, 0), 10u);
  EXPECT_EQ(s->GetMaterialTableB(31, 0), 31u);
  // Word 32 was offered too, but the copy stops at 32 rows, so the row stays outside the table.
  EXPECT_EQ(s->GetMaterialTableB(32, 0), kEmptyMaterial);
  EXPECT_EQ(s->GetMaterialTableC(2, 0), 2u);
  // Only three words were written; row 3 still has the default from Init.
  EXPECT_EQ(s->GetMaterialTableC(3, 0), kEmptyMaterial);
}

// Follows one system through a first binding, a rebinding of the same scene, a change of scene,
// column overrides and release, checking slots, counts and references at each stage.
TEST_F(RenderSystemTest, BindingScenes) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  orgl::CScene* a = Scene();
  orgl::CScene* b = Scene();
  ASSERT_TRUE(a && b);
  CShader* stray = s->GetShaderTable().GetShader(0);
  // Plants a shader on the empty material beforehand, so that finding null there later proves
  // BindScene cleared it.
  a->SetResource(kEmptyMaterial, stray);
  // Covers the cases of an index: a normal row, no shader, a second normal row, and a row past the
  // 89 in the table.
  const u32 indices[4] = {5, kNoShaderIndex, 70, 200};
  const u32 values[4] = {0x11, 0x22, 0x33, 0x44};
  const SSceneBindings bindings{4, indices, values};
  s->BindScene(a, &bindings);
  EXPECT_EQ(s->GetBoundScene(), a);
  EXPECT_EQ(a->m_resources[0], s->GetShaderTable().GetShader(5));
  EXPECT_EQ(a->m_resources[1], nullptr);
  EXPECT_EQ(a->m_resources[2], s->GetShaderTable().GetShader(70));
  EXPECT_EQ(a->m_resources[3], nullptr);  // past the table
  EXPECT_EQ(a->m_resources[kEmptyMaterial], nullptr);
  EXPECT_EQ(a->m_resourceNames[2], 0x33u);
  EXPECT_EQ(s->GetBinding(0), 5u);
  EXPECT_EQ(s->GetBinding(3), 200u);
  // Ids 0, 2 and 3 count. Id 3 does so although row 200 resolved to no shader, because the count
  // follows the recorded index and not the result.
  EXPECT_EQ(s->GetBoundCount(), 3u);
  EXPECT_EQ(s->GetMaterialIdIfFlag(2, 1), 2u);  // row 70 transmits
  // The remaining lookups fail for different reasons: row 5 lacks the bit, index 200 has no usable
  // record, and 300 is not a material id.
  EXPECT_EQ(s->GetMaterialIdIfFlag(0, 1), kEmptyMaterial);
  EXPECT_EQ(s->GetMaterialIdIfFlag(3, 1), kEmptyMaterial);
  EXPECT_EQ(s->GetMaterialIdIfFlag(300, 1), kEmptyMaterial);

  // The same scene again with fewer ids: nothing is unbound first.
  const SSceneBindings one{1, indices + 2, values};
  // Passes only the third index, so id 0 moves from row 5 to row 70 while id 2 keeps the shader
  // from the first call.
  s->BindScene(a, &one);
  EXPECT_EQ(a->m_resources[0], s->GetShaderTable().GetShader(70));
  EXPECT_EQ(a->m_resources[2], s->GetShaderTable().GetShader(70));
  EXPECT_EQ(s->GetBinding(2), 70u);

  // A second scene unbinds every id of the first.
  b->SetResource(kEmptyMaterial, stray);
  s->BindScene(b, &bindings);
  // The second list would overwrite only the slots of the new scene, so nulls in the old one can
  // only come from the unbinding.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(a->m_resources[i], nullptr) << i;
  EXPECT_EQ(b->m_resources[0], s->GetShaderTable().GetShader(5));
  EXPECT_EQ(b->m_resources[kEmptyMaterial], nullptr);
  // The system has let go of the first scene, leaving one reference, and holds one extra on the
  // second.
  EXPECT_EQ(orgl::ReadResourceRefCount(a), 1u);
  EXPECT_EQ(orgl::ReadResourceRefCount(b), 2u);

  // Column selection: overrides of the bound ids from the material table.
  std::vector<u32> table(64, kNoShaderIndex);
  // Cells are addressed as id * 2 + column: id 0 has an entry only in column 1, and id 2 only in
  // column 0.
  table[0 * 2 + 1] = 6;
  table[2 * 2 + 0] = 7;
  s->SetMaterialShaderTable(table.data(), 64);
  s->SelectMaterialColumn(1);
  EXPECT_EQ(b->m_overrideResources[0], s->GetShaderTable().GetShader(6));
  // Id 2 is bound but its cell in this column is empty, so its override is null.
  EXPECT_EQ(b->m_overrideResources[2], nullptr);
  s->SelectMaterialColumn(0);
  // Switching columns has to remove the override set by the previous selection, not merely add the
  // new one.
  EXPECT_EQ(b->m_overrideResources[0], nullptr);
  EXPECT_EQ(b->m_overrideResources[2], s->GetShaderTable().GetShader(7));
  s->ClearSceneOverrides();
  EXPECT_EQ(b->m_overrideResources[2], nullptr);

  s->UnbindScene();
  // Unbinding empties the slots but keeps the scene held; the reference goes only with the null
  // binding that follows.
  EXPECT_EQ(s->GetBoundCount(), 0u);
  EXPECT_EQ(b->m_resources[0], nullptr);
  s->BindScene(nullptr, nullptr);
  EXPECT_EQ(orgl::ReadResourceRefCount(b), 1u);
}

// Bindings that name no shader leave the count at zero, and SelectMaterialColumn must then return
// before touching the scene.
TEST_F(RenderSystemTest, SelectingAColumnWithoutBoundIdsDoesNothing) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  orgl::CScene* scene = Scene();
  ASSERT_NE(scene, nullptr);
  const u32 indices[2] = {kNoShaderIndex, kNoShaderIndex};
  const u32 values[2] = {};
  const SSceneBindings none{2, indices, values};
  s->BindScene(scene, &none);
  EXPECT_EQ(s->GetBoundCount(), 0u);
  CShader* marker = s->GetShaderTable().GetShader(1);
  // The table offers row 3 for each cell, so the marker from row 1 would be replaced if the
  // selection did any work.
  scene->SetOverrideResource(0, marker);
  std::vector<u32> table(64, 3);
  s->SetMaterialShaderTable(table.data(), 64);
  s->SelectMaterialColumn(0);
  EXPECT_EQ(scene->m_overrideResources[0], marker);
  // Takes the marker off by hand, since the system does not regard id 0 as bound and would not
  // clear its override.
  scene->SetOverrideResource(0, nullptr);
}

// Offers more ids than exist, to show that the clamp holds at the upper end.
TEST_F(RenderSystemTest, MoreThan256BindingsBind256) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  orgl::CScene* scene = Scene();
  ASSERT_NE(scene, nullptr);
  std::vector<u32> indices(300, 9), values(300, 1);
  const SSceneBindings many{300, indices.data(), values.data()};
  s->BindScene(scene, &many);
  // The count includes id 248 even though its scene slot is cleared afterwards, as the next check
  // shows.
  EXPECT_EQ(s->GetBoundCount(), 256u);
  EXPECT_EQ(scene->m_resources[kEmptyMaterial], nullptr);
  EXPECT_EQ(scene->m_resources[255], s->GetShaderTable().GetShader(9));
  // Entry 256 was in the list too; a null here shows that the loop stopped after id 255.
  EXPECT_EQ(scene->m_resources[256], nullptr);
  s->UnbindScene();
}

// Fills both feature maps and the slots with the rows of the scene set-up, then tries duplicates,
// unknown masks, rows past the table and resets.
TEST_F(RenderSystemTest, FeatureMapsAndSpecialSlots) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  const CShaderTable& table = s->GetShaderTable();
  for (const auto& [mask, row] : kFeatureMapA) EXPECT_TRUE(s->AddFeatureShader(row, mask));
  for (const auto& [mask, row] : kFeatureMapB) EXPECT_TRUE(s->AddFeatureShaderB(row, mask));
  EXPECT_FALSE(s->AddFeatureShader(20, 67));  // present: the first stays
  EXPECT_EQ(s->FindFeatureShader(67), table.GetShader(7));
  // Bit 2 is part of masks 3, 7 and others in the map, so a null result shows that lookups need
  // the exact mask.
  EXPECT_EQ(s->FindFeatureShader(2), nullptr);
  EXPECT_EQ(s->FindFeatureShaderB(3), table.GetShader(16));
  EXPECT_EQ(s->FindFeatureShaderB(67), nullptr);
  // Valid rows are 0 to 88. The insertion succeeds since it checks only for a duplicate mask; the
  // bad row shows up as null on lookup.
  EXPECT_TRUE(s->AddFeatureShader(89, 1000));  // past the table: found as none
  EXPECT_EQ(s->FindFeatureShader(1000), nullptr);
  s->ClearFeatureShaders();
  EXPECT_EQ(s->FindFeatureShader(67), nullptr);
  // ClearFeatureShaders empties map A only, so an entry of map B still resolves.
  EXPECT_EQ(s->FindFeatureShaderB(1), table.GetShader(15));

  for (u32 slot = 0; slot < kSpecialSlotCount; ++slot) {
    // Checked before each slot is first written, which shows that slots start out empty after
    // creation.
    EXPECT_EQ(s->GetSpecialShader(ESpecialSlot(slot)), nullptr);
    s->SetSpecialSlot(ESpecialSlot(slot), kSpecialSlotRows[slot]);
  }
  EXPECT_EQ(s->GetSpecialShader(eSPECIAL_LIGHT_CULLING), table.GetShader(18));
  EXPECT_EQ(s->GetSpecialShader(eSPECIAL_COMPOSITE), table.GetShader(40));
  s->SetSpecialSlot(eSPECIAL_RIPPLES, 89);
  EXPECT_EQ(s->GetSpecialShader(eSPECIAL_RIPPLES), nullptr);
  s->ResetSpecialSlot(eSPECIAL_COMPOSITE);
  EXPECT_EQ(s->GetSpecialSlot(eSPECIAL_COMPOSITE), kNoShaderIndex);
  s->ResetSpecialSlots();
  EXPECT_EQ(s->GetSpecialShader(eSPECIAL_LIGHT_CULLING), nullptr);
}

// Pins down the registration order, which code elsewhere relies on by index, then checks that each
// listed name is found and that a second system adds no creators.
TEST_F(RenderSystemTest, ThirtyCreatorStepsInOrderAndNothingTwice) {
  const char* const expected[] = {
      "TexAnimationAll", "TexAnimationColor0", "NormalMap", "NormalMapBlend", "Billboard", "MRT", "Rim", "Dir",
      "BlendColor", "EmiMap", "DetailMap", "PatternMap", "ParallaxMap", "ShadowMask", "RenderStateControl",
      "HeightFog", "Refraction", "RefractionPrePass", "ColorController", "SSSTransmit", "GBuffer",
      "ClusterLightList", "ClusterDecalList", "LPV", "VolumetricFog", "OccFader", "GlossinessFader", "Weathering",
      "IndexedRim", "AmbientOcc"};
  u32 count = 0;
  const SEngineCreatorStep* steps = GetEngineCreatorSteps(&count);
  ASSERT_EQ(count, 30u);
  for (u32 i = 0; i < count; ++i) {
    const std::string names = steps[i].names;
    // Compares the first name of each step. Where there is no semicolon, find gives npos and
    // substr returns the whole string.
    EXPECT_EQ(names.substr(0, names.find(';')), expected[i]) << i;
  }
  EXPECT_NE(std::string(steps[1].names).find("TexAnimationDirtMaskMap"), std::string::npos);

  CRenderSystem* a = Create(Config());
  ASSERT_NE(a, nullptr);
  for (u32 i = 0; i < count; ++i) {
    std::string names = steps[i].names;
    // Splits the list at semicolons. In "TexAnimationColor0;TexAnimationColor1" the first name
    // ends at 18 and the next begins at 19; after the last name the position becomes npos and ends
    // the loop.
    for (size_t at = 0; at != std::string::npos;) {
      const size_t end = names.find(';', at);
      // Kept in its own string because the descriptor below only borrows the characters, which
      // must live until the lookup is done.
      const std::string name = names.substr(at, end == std::string::npos ? end : end - at);
      orgl::S_SHADER_ACCESSORY_DESC desc;
      desc.name = name.c_str();
      desc.nameHash = orgl::HashAccessoryName(desc.name);
      EXPECT_NE(orgl::FindAccessoryCreator(desc), nullptr) << name;
      at = end == std::string::npos ? end : end + 1;
    }
  }
  // The capacity comes from the GBuffer step, the one step that does more than register a creator.
  EXPECT_EQ(orgl::CGBufferAccOptions::Instance().GetCapacity(), 256u);
  const u32 creators = CountCreators();
  CRenderSystem* b = Create(Config());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(CountCreators(), creators);

  // The newest system's objects are current; destroying another one leaves them.
  EXPECT_EQ(orgl::CLPVAccessory::GetParameter(), b->GetLpv());
  EXPECT_EQ(orgl::CWeatheringAccessory::GetParameter(), b->GetWeathering());
  EXPECT_EQ(orgl::COcclusionFaderAccessory::GetParameter(), b->GetOcclusionFader());
  EXPECT_EQ(orgl::CGlossinessFaderAccessory::GetParameter(), b->GetGlossinessFader());
  EXPECT_EQ(orgl::CIndexedRimLightingAccessory::GetParameter(), b->GetIndexedRim());
  EXPECT_EQ(orgl::CVolumetricFogAccessory::GetParameter(), b->GetVolumetricFog());
  // Destroys the older system first. Its objects are no longer current, so the newer system's must
  // stay in place.
  Destroy(a);
  EXPECT_EQ(orgl::CLPVAccessory::GetParameter(), b->GetLpv());
  EXPECT_EQ(orgl::CWeatheringAccessory::GetParameter(), b->GetWeathering());
  Destroy(b);
  // The last system did own the current objects, so each of the six accessories must now be
  // without one.
  EXPECT_EQ(orgl::CLPVAccessory::GetParameter(), nullptr);
  EXPECT_EQ(orgl::CVolumetricFogAccessory::GetParameter(), nullptr);
  EXPECT_EQ(orgl::COcclusionFaderAccessory::GetParameter(), nullptr);
  EXPECT_EQ(orgl::CGlossinessFaderAccessory::GetParameter(), nullptr);
  EXPECT_EQ(orgl::CWeatheringAccessory::GetParameter(), nullptr);
  EXPECT_EQ(orgl::CIndexedRimLightingAccessory::GetParameter(), nullptr);
}

// Calls the forwards and reads the results from the engine's own state, so both the values passed
// and the place they land in are checked.
TEST_F(RenderSystemTest, ForwardsToTheEngineParameters) {
  CRenderSystem* s = Create(Config());
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->GetRandomTexture(), nullptr);

  s->SetOcclusionFaderValues(0.25f, 0.75f);
  EXPECT_EQ(s->GetOcclusionFader()->m_rates[0], 0.25f);
  EXPECT_EQ(s->GetOcclusionFader()->m_rates[1], 0.75f);
  SRenderSceneDefaults defaults;
  // Only the first value is changed; the second keeps its initial 1, which the last of these
  // checks expects.
  defaults.occlusionFader[0] = 0.5f;
  s->SetSceneDefaults(defaults);
  s->SetOcclusionFaderValues();
  EXPECT_EQ(s->GetOcclusionFader()->m_rates[0], 0.5f);
  EXPECT_EQ(s->GetOcclusionFader()->m_rates[1], 1.0f);

  // Mask layers: the second range maps only when its end lies above its start.
  SMaskLayers block{};
  for (u32 i = 0; i < 3; ++i) {
    SMaskLayer& l = block.layers[i];
    l.vector[0] = f32(i);
    l.start = 10.0f;
    l.end = 20.0f;
    l.secondStart = 100.0f;
    // Gives the three layers a second range that is valid (100 to 200), empty (100 to 100) and
    // reversed (100 to 50), so both ways of failing the comparison are covered.
    l.secondEnd = i == 0 ? 200.0f : i == 1 ? 100.0f : 50.0f;
    l.scale = 2.0f;
    l.entries[3][4] = 7.0f;
  }
  s->SetMaskLayers(block, 10.0f);
  const orgl::S_HEIGHT_FOG_STATE& fog = orgl::CHeightFogAccessory::State();
  // The state holds a scale and a bias. The first range becomes 20 to 30, so the scale is 1 / 10
  // and the bias -20 / 10 = -2. The second range, 100 to 200, gets no offset and yields 1 / 100
  // and -100 / 100 = -1.
  EXPECT_FLOAT_EQ(fog.layers[0].parameters[0], 0.1f);
  EXPECT_FLOAT_EQ(fog.layers[0].parameters[1], -2.0f);  // start 10 + offset 10
  EXPECT_FLOAT_EQ(fog.layers[0].parameters[2], 0.01f);
  EXPECT_FLOAT_EQ(fog.layers[0].parameters[3], -1.0f);
  for (u32 i : {1u, 2u}) {
    // With the second range off, scale 0 and bias 1 make the mapping a constant 1.
    EXPECT_EQ(fog.layers[i].parameters[2], 0.0f) << i;
    EXPECT_EQ(fog.layers[i].parameters[3], 1.0f) << i;
  }
  // Each layer carries its own number in the vector, so a mix-up of layers would show here.
  EXPECT_EQ(fog.layers[2].colour[0], 2.0f);
  EXPECT_EQ(fog.layers[1].speed, 2.0f);
  EXPECT_EQ(fog.layers[1].terms[3].speed2, 7.0f);

  // LPV: the blend is the floor with one cascade, the setting with two.
  SLightVolumeSource source{};
  source.gridSize[0] = source.gridSize[1] = source.gridSize[2] = 32;
  source.matrices[0][0] = source.matrices[0][1] = source.matrices[1][0] = source.matrices[1][1] = orgl::kIdentityMatrix;
  source.cascadeCount = 1;
  const SLpvSettings settings{1, 0.5f, 3, 0.0f, 100.0f, 0.25f};
  s->ApplyLpvSettings(settings, &source, 1);
  EXPECT_EQ(s->GetLpv()->GetSHBlendRegion()[0], 1.1920929e-5f);
  source.cascadeCount = 2;
  s->ApplyLpvSettings(settings, &source, 1);
  EXPECT_EQ(s->GetLpv()->GetSHBlendRegion()[3], 0.5f);
  // Works out as (1 - 0.25) * (3 - 1) / (100 - 0) = 0.015 from the fraction, the levels and the
  // range in the settings.
  EXPECT_FLOAT_EQ(s->GetLpv()->GetMergeLerp()[0], 0.75f * 2.0f / 100.0f);
  EXPECT_FLOAT_EQ(s->GetLpv()->GetMergeLerp()[2], 2.9f);

  // The bits 0x3F800000 are 1.0 as a float, so the colour is 1, 0, 0, 1, followed by the three
  // extra words.
  const u32 rim[7] = {0x3F800000, 0, 0, 0x3F800000, 5, 6, 7};
  s->SetIndexedRimEntry(3, rim);
  s->SetIndexedRimEntry(1000, rim);  // ignored by the table

  const f32 pair[2] = {0.5f, 2.0f};
  s->SetVolumetricFogRange(pair, nullptr);

  // The shared shader time wraps at its period and counts the cycles.
  orgl::CShaderParameterTable* scene = manager->GetTable(orgl::eST_SCENE);
  // Starts one second short of the period: 3599 + 2.5 = 3601.5 passes 3600, leaving 1.5 and one
  // finished cycle. The period is unchanged and the last element records the step.
  const f32 start[4] = {3599.0f, 0.0f, 3600.0f, 0.0f};
  scene->SetShaderConstantVector(orgl::eSS_TIMER, start);
  s->SetSceneFloatParam(2.5f);
  const f32* timer = scene->Slot(orgl::eSS_TIMER).value.floats;
  EXPECT_FLOAT_EQ(timer[0], 1.5f);
  EXPECT_EQ(timer[1], 1.0f);
  EXPECT_EQ(timer[2], 3600.0f);
  EXPECT_EQ(timer[3], 2.5f);
}

// Lets creation fail at one allocation after another, then through bad settings, and expects null
// and an empty heap rather than a half-built system.
TEST_F(RenderSystemTest, CreationFailuresLeaveNothingBehind) {
  bool created = false;
  // Each round allows one more allocation, until a creation succeeds. The limit of 100 ends the
  // loop if none ever does, which the check after it would report.
  for (u32 allowed = 0; allowed < 100 && !created; ++allowed) {
    heap.FailAfter(allowed);
    CRenderSystem* s = Create(Config());
    // Turned off before the clean-up, so the next round starts from a heap in its normal state.
    heap.SetFailAllocations(false);
    created = s != nullptr;
    Destroy(s);
    // Holds for the successful round too, where it checks a complete destroy instead of a failed
    // Init.
    EXPECT_EQ(heap.GetUsedSize(), 0u) << allowed;
  }
  EXPECT_TRUE(created);
  // Settings that make no grid, or sizes beyond 32 bits.
  SRenderSystemConfig config = Config();
  config.lightSettings.tileSize = 0;
  EXPECT_EQ(Create(config), nullptr);
  // Each case starts from a fresh configuration, so a refusal comes from the settings changed just
  // before it.
  config = Config();
  config.decalSettings.slices = 0;
  EXPECT_EQ(Create(config), nullptr);
  config = Config();
  config.lightSettings.indexFormat = 23;
  EXPECT_EQ(Create(config), nullptr);
  config = Config();
  config.lightSettings.indexFormat = 24;
  config.lightSettings.extraCapacity = 0xFFFFFFFFu;
  EXPECT_EQ(Create(config), nullptr);
  // A failed creation may already have made its objects current, so the failure path has to
  // withdraw them as well.
  EXPECT_EQ(orgl::CLPVAccessory::GetParameter(), nullptr);
}

TEST_F(RenderSystemTest, ResizingRecreatesTheLists) {
  CRenderSystem* s = Create(Config(1920, 1080));
  ASSERT_NE(s, nullptr);
  // The counts fit tiles of 64 pixels, rounded up: 1920 / 64 = 30 and 1080 / 64 = 16.9, so 17,
  // over 16 slices.
  EXPECT_EQ(s->GetLightList()->GetClusterCount(), 30u * 17u * 16u);
  ASSERT_TRUE(s->ResizeClusterLists(1280, 720));
  EXPECT_EQ(s->GetConfig().width, 1280u);
  // At the new size 1280 / 64 = 20 and 720 / 64 = 11.25, so 12. The list is fetched again because
  // the resize destroyed the old one.
  EXPECT_EQ(s->GetLightList()->GetClusterCount(), 20u * 12u * 16u);
  // Looks at the second decal list, the last one rebuilt, so the resize must have gone through to
  // its end.
  EXPECT_EQ(s->GetDecalList(1)->GetClusterCount(), 20u * 12u * 16u);
  EXPECT_EQ(s->GetDecalList(2), nullptr);
}

}  // namespace
}  // namespace render_system_test
