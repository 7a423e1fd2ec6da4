// The menus' portrait scene over the program's pieces: light sets held for
// a render, the custom record as the character's descriptor, the appearance
// resolution of the battle's custom visuals, and the refused draw (no
// renderer, lights or texture) that keeps the stock portrait.
#include "game/session/adapters/portrait_scene.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "engine/scene/model_object_test_support.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/chara_visual.h"
#include "game/battle/model/model_pools.h"
#include "game/data/roster_data.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/render/custom_chara_test_support.h"

namespace {

constexpr u32 kRecordSize = sizeof(CCharaLookRecord);

TEST(PortraitSceneTest, LightSetsHoldUpToFourLightsAndDescriptorsAreCustomRecords) {
  IMenuPortraitScene* scene = adapters::PortraitScene();
  ASSERT_NE(scene, nullptr);
  const f32 ambient[4] = {0.7f, 0.644f, 0.56f, 1.0f};
  void* lights = scene->CreateLightSet(CCharaPortraitRenderer::kLightTable, CCharaPortraitRenderer::kLights, ambient);
  EXPECT_NE(lights, nullptr);
  scene->ReleaseLightSet(lights);
  EXPECT_EQ(scene->CreateLightSet(CCharaPortraitRenderer::kLightTable, 0, ambient), nullptr);
  EXPECT_EQ(scene->CreateLightSet(CCharaPortraitRenderer::kLightTable, 5, ambient), nullptr);

  // Anything shorter than a custom record describes no character.
  const std::vector<u8> shortRecord(kRecordSize - 1, 0), record(kRecordSize, 0);
  EXPECT_FALSE(scene->RequestCharacter(shortRecord));
  EXPECT_EQ(scene->CreateVisual(shortRecord), nullptr);
  ASSERT_EQ(g_BattleWorldServices.modelQueries, nullptr);
  EXPECT_TRUE(scene->RequestCharacter(record)) << "without a resource manager nothing is to load";
  // Without the model pools there is no model set to build it in.
  EXPECT_EQ(scene->CreateVisual(record), nullptr);
  orgl::S_FLOAT_VECTOR4 joint{};
  EXPECT_FALSE(scene->GetJointPosition(nullptr, 12, &joint));
  // Without a graphics device no render texture is made.
  EXPECT_EQ(scene->CreateRenderTexture(190), nullptr);
}

TEST(PortraitSceneTest, TheRendererThroughTheProgramsSceneKeepsTheStockPortrait) {
  const SMenuServices saved = g_MenuServices;
  test::UseMenuFakes().scenes.portraitScene = &adapters::PortraitScene;
  CCharaPortraitRenderer renderer;
  EXPECT_FALSE(renderer.Init()) << "no device: no textures";
  EXPECT_EQ(renderer.GetTexture(0), nullptr);
  EXPECT_FALSE(renderer.Render(std::vector<u8>(kRecordSize, 0), 0));
  EXPECT_FALSE(renderer.IsDrawn(0));
  g_MenuServices = saved;
}

// Model 832 (body byte 0): a fourteen-joint chain.
class CPortraitModels final : public ICharaModelResources {
 public:
  bool GetModelEntry(u32 id, SCharaModelEntry* out) override {
    if (id != 832 || !body) return false;
    *out = {&body, 1, nullptr, 0};
    return true;
  }
  orgl::CResource* GetModelTextures(u32) override { return nullptr; }
  orgl::CModelData* GetPartModel(u32) override { return nullptr; }
  orgl::CResource* GetPartTextures(u32) override { return nullptr; }
  orgl::CResource* GetRigSet(u32) override { return nullptr; }
  orgl::CModelData* body = nullptr;
};

TEST(PortraitSceneTest, TheVisualIsTheCustomRecordsKindThreeBuildAndGoesBackWhole) {
  talv::testing::CRigHeap rig;
  orgl::test::CTestHeap heap{u64{16} << 20};
  CModelPoolSet pools;
  SModelPoolSizes sizes;
  sizes.models = 4;
  sizes.modelSets = 1;
  sizes.poseBuffers[0] = sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
  ASSERT_TRUE(pools.Init(heap.Get(), sizes));
  CPortraitModels models;
  models.body = rig.LoadModel(talv::fixtures::RigChain(14));
  ASSERT_NE(models.body, nullptr);
  g_pModelPoolSet = &pools;
  g_BattleWorldServices.modelResources = &models;

  IMenuPortraitScene* scene = adapters::PortraitScene();
  std::vector<u8> record(kRecordSize, 0);
  void* visual = scene->CreateVisual(record);
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(pools.GetActiveModelSetCount(), 1u);
  record[0] = 9;  // the visual reads its own copy
  scene->PoseVisual(visual, nullptr, CCharaPortraitRenderer::kPoseTime);
  orgl::S_FLOAT_VECTOR4 joint{};
  EXPECT_FALSE(scene->GetJointPosition(visual, 14, &joint)) << "past the skeleton";
  const CSceneCamera camera{};
  EXPECT_FALSE(scene->DrawVisual(visual, nullptr, camera, nullptr)) << "no lights, no texture: nothing drawn";
  scene->ReleaseVisual(visual);
  EXPECT_EQ(pools.GetActiveModelSetCount(), 0u);
  EXPECT_EQ(pools.GetActiveModelCount(), 0u);

  // A record whose body has no model builds nothing.
  record[0] = 1;
  EXPECT_EQ(scene->CreateVisual(record), nullptr);
  EXPECT_EQ(pools.GetActiveModelSetCount(), 0u);

  g_BattleWorldServices.modelResources = nullptr;
  g_pModelPoolSet = nullptr;
  orgl::ReleaseResourceRef(models.body);
}

TEST(PortraitSceneTest, TheAppearanceResolutionPutsTheEquippedPartsInPlace) {
  CGameDataTestEnvironment env;
  CParamEntryFile entries;
  entries.Set(0, 2, 4).overrides[13] = 7;  // the slot-2 part 4 puts part 7 in slot 13
  ASSERT_TRUE(entries.Load(env.source));
  CCharaLookRecord record{};
  record.bytes[3] = 4;
  adapters::ResolveCustomAppearance(&record);
  EXPECT_EQ(record.bytes[12], 7);
  EXPECT_EQ(record.bytes[3], 4);
  adapters::ResolveCustomAppearance(nullptr);
  g_ParamEntryTable.Unload();
}

}  // namespace
