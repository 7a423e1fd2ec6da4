// The battle world's parts as the composition root connects them, run
// through the game resource manager's life: the character model pools.
#include <gtest/gtest.h>

#include <optional>

#include "app/composition_root.h"
#include "engine/core/model_update_system.h"
#include "engine/core/test_system.h"
#include "engine/scene/model_object_test_support.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_source.h"
#include "game/battle/model/model_pools.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_services.h"

namespace {

// The root's wiring for the battle's entries of the resource services; the
// neighbours that need a device or a scene stay out.
class BattleWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectServices();
    const S_RESOURCE_SERVICES root = g_ResourceServices;
    g_ResourceServices = {};
    g_ResourceServices.modelUpdate = root.modelUpdate;
    env.emplace();
    env->source.Set(10820, {1, 2, 3, 4});
    env->source.Set(10821, {5, 6, 7, 8});
  }
  void TearDown() override {
    CGameResourceManager::Destroy();
    env.reset();
    DisconnectServices();
  }

  orgl::test::CTestSystem system;
  std::optional<CGameDataTestEnvironment> env;
};

TEST_F(BattleWiring, ModelPoolsLiveWithTheResourceManagerAndRecordTheirSetsEachFrame) {
  ASSERT_NE(g_ResourceServices.modelUpdate, nullptr);
  const u32 before = env->mainHeap.CountUsedBlocks();
  ASSERT_EQ(CGameResourceManager::Create(&env->mainHeap), 1u);
  ASSERT_NE(g_pModelPoolSet, nullptr) << "the pools come with the manager's model update system";
  ASSERT_NE(orgl::g_pModelUpdateSystem, nullptr);

  talv::testing::CRigHeap rig;
  ASSERT_TRUE(rig.Ok());
  orgl::CModelData* data = rig.LoadModel(talv::fixtures::RigChain(4));
  ASSERT_NE(data, nullptr);
  CCharaModelSet* set = g_pModelPoolSet->AcquireModelSet();
  ASSERT_NE(set, nullptr);
  set->parts[0] = g_pModelPoolSet->AcquireModel(data, nullptr, nullptr);
  set->parts[1] = g_pModelPoolSet->AcquireModel(data, nullptr, set->parts[0]);
  ASSERT_TRUE(set->parts[0] && set->parts[1]);
  set->partCount = 2;

  // A frame binds the set's joint matrices, the next records its part from them.
  orgl::CModelUpdateSystem& updates = *orgl::g_pModelUpdateSystem;
  for (u32 frame = 0; frame < 2; ++frame) {
    set->blocks[0].partMask = set->blocks[1].partMask = 0x3;
    updates.UpdateModels(1.0f / 60);
    ASSERT_NE(set->poseView.jointMatrices, nullptr) << frame;
    updates.Sync();
    updates.Sync();
    updates.FlipBuffers();
  }
  EXPECT_NE(set->parts[1]->jointMatrices, nullptr) << "the part reads the set's matrices";
  EXPECT_NE(set->parts[1]->distanceOutput, nullptr) << "its frame blocks were recorded";
  SCharaDrawEntry entries[4];
  CCharaDrawList list(entries, 4, 0);
  set->SubmitParts(&list, nullptr, nullptr);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Entries()[0].model, set->parts[1]);

  g_pModelPoolSet->ReleaseModel(&set->parts[1]);
  g_pModelPoolSet->ReleaseModel(&set->parts[0]);
  g_pModelPoolSet->ReleaseModelSet(&set);
  EXPECT_EQ(g_pModelPoolSet->GetActiveModelCount(), 0u);
  CGameResourceManager::Destroy();
  EXPECT_EQ(g_pModelPoolSet, nullptr) << "the pools go with the manager";
  EXPECT_EQ(orgl::g_pModelUpdateSystem, nullptr);
  EXPECT_EQ(env->mainHeap.CountUsedBlocks(), before);
  orgl::ReleaseResourceRef(data);
}

}  // namespace
