/*
 * Checks that a light set reaches the environment block with the right pointers, counts and
 * ambient colour, and that the swap around a stage list can be undone. The first test works on
 * bare light sets and compares addresses with the packed record layout. The fixture tests need a
 * state manager and run begin and end over a base block, an override block, no light view and the
 * shadow mode.
 */
#include "game/stage/stage_mesh_draw.h"

#include <gtest/gtest.h>

#include "engine/core/test_system.h"
#include "engine/shader/shader_test_support.h"

namespace {

using orgl::CSceneContext;
using orgl::S_SCENE_ENVIRONMENT;

// A = 2 directional, B = 1 point, C = 3 spot, D = 1 hemisphere records, an
// ambient slot and per-light values.
constexpr u32 kLightCapacity = 2 | 1u << 4 | 3u << 8 | 1u << 12 | orgl::kContextAmbient | orgl::kContextExtras;

// Only directional (1 of 2) and spot (3 of 3) lights are made active and the point kind stays at
// zero, so the tests can tell an active count from a capacity. The caller owns the returned
// reference.
CSceneContext* MakeLightSet() {
  CSceneContext* set = CSceneContext::Create(kLightCapacity, nullptr);
  if (!set) return nullptr;
  const orgl::S_FLOAT_VECTOR4 records[18] = {};  // three spot records of six vec4
  set->SetLights(orgl::eLIGHT_DIRECTIONAL, 1, records, nullptr);
  set->SetLights(orgl::eLIGHT_SPOT, 3, records, nullptr);
  const f32 ambient[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  set->SetAmbient(ambient);
  return set;
}

TEST(StageLightEnvironmentTest, PointersFollowThePackedLayoutAndCountsStayInside) {
  orgl::test::CTestSystem system;
  CSceneContext* set = MakeLightSet();
  ASSERT_NE(set, nullptr);
  S_SCENE_ENVIRONMENT e{};
  FillStageLightEnvironment(*set, &e);
  const u8* base = set->m_data;
  constexpr u32 A = 2, B = 1, C = 3, D = 1;
  EXPECT_EQ(reinterpret_cast<u8*>(e.lights[0]), base);
  EXPECT_EQ(reinterpret_cast<u8*>(e.lights[1]), base + 32 * A);
  EXPECT_EQ(reinterpret_cast<u8*>(e.lights[2]), base + 32 * (A + 2 * B));
  EXPECT_EQ(reinterpret_cast<u8*>(e.lights[3]), base + 32 * (A + 2 * B + 3 * C));
  // With these capacities the records start at bytes 0, 64, 128 and 416. The one 48-byte
  // hemisphere record ends at 464 and the 16-byte ambient colour at 480, where the per-light
  // values begin. At four bytes a light, kinds 1 and 2 follow at 488 and 492.
  const u8* p = base + 32 * (A + 2 * B) + 48 * (2 * C + D) + 16;
  EXPECT_EQ(reinterpret_cast<const u8*>(e.occlusion[0]), p);
  EXPECT_EQ(reinterpret_cast<const u8*>(e.occlusion[1]), p + 4 * A);
  EXPECT_EQ(reinterpret_cast<const u8*>(e.occlusion[2]), p + 4 * A + 4 * B);
  EXPECT_EQ(e.counts[0], 1u);
  EXPECT_EQ(e.counts[1], 0u);
  EXPECT_EQ(e.counts[2], 3u);
  EXPECT_EQ(e.ambient[1], 0.25f);

  // Active counts written in place past the capacity are cut to it.
  set->m_state |= 0xF | 0xF << 4 | 0x7 << 12;
  // The state now asks for 15, 15 and 7 lights of kinds 0, 1 and 3, which have room for 2, 1 and
  // 1.
  FillStageLightEnvironment(*set, &e);
  EXPECT_EQ(e.counts[0], A);
  EXPECT_EQ(e.counts[1], B);
  EXPECT_EQ(e.counts[3], D);
  orgl::ReleaseResourceRef(set);

  // No room for a kind: no pointer; no values bit: no value pointers.
  CSceneContext* bare = CSceneContext::Create(1u << 4, nullptr);
  ASSERT_NE(bare, nullptr);
  FillStageLightEnvironment(*bare, &e);
  EXPECT_EQ(e.lights[0], nullptr);
  EXPECT_NE(e.lights[1], nullptr);
  EXPECT_EQ(e.lights[2], nullptr);
  for (const f32* values : e.occlusion) EXPECT_EQ(values, nullptr);
  EXPECT_EQ(e.ambient[0], 0.0f);
  orgl::ReleaseResourceRef(bare);
}

class StageDrawEnvironmentTest : public talv::testing::ConstantStreamTest {
 protected:
  void SetUp() override {
    ConstantStreamTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be looked
    // for here before the device is used.
    if (HasFatalFailure()) return;
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    ASSERT_NE(manager, nullptr);
    lights = MakeLightSet();
    ASSERT_NE(lights, nullptr);
    // The two blocks differ in fog mode, which shows later which of them the copy was taken from.
    base.fog.mode = orgl::eFOG_LINEAR;
    over.fog.mode = orgl::eFOG_EXP;
  }
  void ReleaseConstantObjects() override {
    if (lights) orgl::ReleaseResourceRef(lights);
    if (manager) {
      // The installed block is a member of this fixture, so it is taken out of the manager before
      // the fixture goes away.
      manager->SetEnvironment(nullptr);
      orgl::ReleaseResourceRef(manager);
    }
  }

  orgl::CShaderStateManager* manager = nullptr;
  CSceneContext* lights = nullptr;
  S_SCENE_ENVIRONMENT base{};
  S_SCENE_ENVIRONMENT over{};
};

// Lit begin over a base block and over an override block: the copy keeps
// the block's other fields, a second begin is refused, the end puts the
// same kind of block back.
TEST_F(StageDrawEnvironmentTest, CopyInstalledOnceAndTheSavedBlockComesBack) {
  for (const bool withOverride : {false, true}) {
    SCOPED_TRACE(withOverride);
    if (withOverride)
      manager->SetEnvironmentBlocks(&over);
    else
      manager->SetEnvironment(&base);
    CStageDrawEnvironment environment;
    ASSERT_TRUE(environment.Begin(manager, lights, CStageDrawEnvironment::kModeLit, true));
    // Both pointers must name the copy, whichever kind of block was there before.
    EXPECT_EQ(manager->GetEnvironment(), &environment.GetCopy());
    EXPECT_EQ(manager->m_occlusionEnvironment, &environment.GetCopy());
    EXPECT_EQ(environment.GetCopy().fog.mode, withOverride ? orgl::eFOG_EXP : orgl::eFOG_LINEAR);
    EXPECT_EQ(environment.GetCopy().counts[2], 3u);
    EXPECT_EQ(manager->m_fogEnable, 1u);
    EXPECT_FALSE(environment.Begin(manager, lights, CStageDrawEnvironment::kModeLit, true));
    environment.End();
    EXPECT_FALSE(environment.IsSwapped());
    EXPECT_EQ(manager->GetEnvironment(), withOverride ? &over : &base);
    // After a base block the override must be null again, not left on the copy.
    EXPECT_EQ(manager->m_occlusionEnvironment, withOverride ? &over : nullptr);
    // Free again after the end.
    ASSERT_TRUE(environment.Begin(manager, lights, CStageDrawEnvironment::kModeLit, true));
    environment.End();
  }
}

TEST_F(StageDrawEnvironmentTest, NoLightViewDrawsNothingAndShadowBeginKeepsTheBlock) {
  manager->SetEnvironment(&base);
  CStageDrawEnvironment environment;
  EXPECT_FALSE(environment.Begin(manager, nullptr, CStageDrawEnvironment::kModeLit, true));
  EXPECT_EQ(environment.GetManager(), nullptr);

  // Fog on and a grey colour are set first, so that the values checked below can only come from
  // the shadow begin.
  manager->m_fogEnable = 1;
  manager->SetMaterialColor({0.5f, 0.5f, 0.5f, 0.5f});
  ASSERT_TRUE(environment.BeginShadow(manager, lights));
  EXPECT_EQ(manager->GetEnvironment(), &base);
  EXPECT_EQ(manager->m_fogEnable, 0u);
  const orgl::S_FLOAT_VECTOR4& colour = manager->GetMaterialColor();
  EXPECT_EQ(colour.x, 1.0f);
  EXPECT_EQ(colour.w, 1.0f);
  // The shadow mode never swapped a block, so the end has to leave the base block alone and only
  // forget the manager.
  environment.End();
  EXPECT_EQ(manager->GetEnvironment(), &base);
  EXPECT_EQ(environment.GetManager(), nullptr);
}

}  // namespace
