// The stage's effects through the manager: plays, layer 1's switch, the
// handle calls, and nothing without a manager.
#include "game/effect/stage_effects_adapter.h"

#include <gtest/gtest.h>

#include "game/effect/effect_manager_test_support.h"

namespace stage_effects_adapter_test {
namespace {

TEST(StageEffectsAdapterTest, PlaysAndSteersThroughTheLiveManager) {
  // Built before any manager exists and kept past the fixture's end, so this one adapter must find
  // the manager anew at each call.
  CStageEffectsAdapter stage;
  EXPECT_FALSE(stage.IsEffectAlive(stage.PlayEffect(0)));  // no manager yet
  std::vector<talv::fixtures::EffectRecordFixture> records(1);
  records[0].number = 1;
  {
    test::CEffectManagerFixture f({{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(1400, 0), records);
    ASSERT_TRUE(f.ok);
    const EffectHandle a = stage.PlayEffect(0);
    ASSERT_TRUE(stage.IsEffectAlive(a));
    EXPECT_EQ(f.controller->GetValidInstance(a)->layer, 0u);
    EXPECT_FALSE(stage.IsEffectAlive(stage.PlayEffect(1)));           // past the records
    // The adapter stops this id itself; cast to i32 it would reach the manager as -1.
    EXPECT_FALSE(stage.IsEffectAlive(stage.PlayEffect(0xFFFFFFFFu)));  // none
    const EffectHandle b = stage.PlayEffectOnLayer1(0);
    ASSERT_TRUE(stage.IsEffectAlive(b));
    EXPECT_EQ(f.controller->GetValidInstance(b)->layer, 1u);
    // The switch acts on new plays: record 0, which just played on layer 1, now gives no live
    // effect.
    f.controller->SetLayerEnabled(1, false);
    EXPECT_FALSE(stage.IsEffectAlive(stage.PlayEffectOnLayer1(0)));

    orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
    // Row 3 holds the translation, so this moves the effect 7 up in Y.
    m.m[3][1] = 7.0f;
    stage.SetEffectTransform(a, m);
    EXPECT_EQ(f.controller->GetValidInstance(a)->world.m[3][1], 7.0f);
    stage.NotifyEffectEmitters(b);
    stage.ReleaseEffect(b);
    // The release is checked only after a frame has run. Effect a living on shows that the frame
    // ended just the released one.
    f.Frame();
    EXPECT_TRUE(stage.IsEffectAlive(a));
    EXPECT_FALSE(stage.IsEffectAlive(b));
    stage.ReleaseEffect(a);
    f.Frame();
    EXPECT_FALSE(stage.IsEffectAlive(a));
  }
  EXPECT_FALSE(stage.IsEffectAlive(stage.PlayEffect(0)));  // the manager is gone
}

}  // namespace
}  // namespace stage_effects_adapter_test
