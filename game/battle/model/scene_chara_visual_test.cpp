#include "game/battle/model/scene_chara_visual.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/effect_test_support.h"

namespace {

struct RecordingBatches : ISceneDrawBatches {
  void TakeModelSet(CCharaModelSet* set) override { taken.push_back(set); }
  std::vector<CCharaModelSet*> taken;
};

TEST(SceneCharaVisualTest, StartsWithTheSceneDefaultsAndNoModel) {
  CSceneCharaVisual v;
  EXPECT_EQ(v.sceneWord0, 0u);
  EXPECT_EQ(v.sceneWord1, 1u);
  EXPECT_EQ(v.shown, 1u);
  EXPECT_EQ(v.sceneWord2, 1u);
  EXPECT_EQ(v.scenePointers[3], nullptr);
  EXPECT_EQ(v.modelIdentity[0], 6u);
  EXPECT_EQ(v.modelIdentity[1], 1612u);
  EXPECT_EQ(v.modelIdentity[2], 12u);
  EXPECT_FALSE(v.HasModelIdentity());
  EXPECT_EQ(v.modelSet, nullptr);
  EXPECT_EQ(v.springEnabled, 1u);  // the battle visual's own defaults stay
  // Any component at its none value refuses the identity.
  v.modelIdentity[0] = 0;
  v.modelIdentity[1] = 5;
  EXPECT_FALSE(v.HasModelIdentity());
  v.modelIdentity[2] = 0;
  EXPECT_TRUE(v.HasModelIdentity());
}

TEST(SceneCharaVisualTest, SubmitsOnlyAVisibleModelSet) {
  CSceneCharaVisual v;
  RecordingBatches batches;
  v.SubmitForDraw(&batches);  // no model set
  CCharaModelSet set;
  v.modelSet = &set;
  set.flags &= ~1u;
  v.SubmitForDraw(&batches);
  EXPECT_TRUE(batches.taken.empty());
  set.flags |= 1u;
  ISceneDrawBatches* asBase = &batches;
  static_cast<CSceneCharaVisual&>(v).SubmitForDraw(asBase);
  EXPECT_EQ(batches.taken, std::vector<CCharaModelSet*>{&set});
}

TEST(SceneCharaVisualTest, MadeAndFreedOnTheGivenHeap) {
  orgl::test::CTestHeap heap;
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  CSceneCharaVisual* v = CreateSceneCharaVisual(heap.Get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->shown, 1u);
  DestroySceneCharaVisual(v, heap.Get());
  EXPECT_EQ(heap.Used(), before);
}

}  // namespace
