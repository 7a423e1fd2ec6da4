/*
 * Checks that a shadow shader lookup goes from material id to bound index to table entry, and
 * gives null for an unbound id, an index past the table or a null system.
 */
#include "game/render/stage_shadow_shaders.h"

#include <gtest/gtest.h>

#include "game/render/render_system_test_support.h"

namespace test {
namespace {

class StageShadowShadersTest : public ::talv::testing::RenderSystemTest {};

TEST_F(StageShadowShadersTest, FollowsTheMaterialBindings) {
  CRenderSystem* s = Loaded();
  ASSERT_NE(s, nullptr);
  orgl::CScene* scene = Scene();
  ASSERT_NE(scene, nullptr);
  u32 indices[31];
  u32 values[31] = {};
  // Ids not set below stay unbound; id 29 relies on this.
  for (u32& i : indices) i = kNoShaderIndex;
  indices[26] = 5;
  indices[27] = 70;
  indices[28] = 100000;
  const SSceneBindings bindings{31, indices, values};
  s->BindScene(scene, &bindings);
  CRenderSystemStageShadows shadows(s);
  EXPECT_NE(shadows.GetShadowShader(26), nullptr);
  EXPECT_EQ(shadows.GetShadowShader(26), s->GetShaderTable().GetShader(5));
  EXPECT_EQ(shadows.GetShadowShader(27), s->GetShaderTable().GetShader(70));
  EXPECT_EQ(shadows.GetShadowShader(28), nullptr) << "index past the table";
  EXPECT_EQ(shadows.GetShadowShader(29), nullptr) << "unbound";
  EXPECT_EQ(CRenderSystemStageShadows(nullptr).GetShadowShader(26), nullptr);
  // Unbinds the scene before the local index and value arrays go out of scope.
  s->BindScene(nullptr, nullptr);
}

}  // namespace
}  // namespace test
