// Scene contexts (light sets): the block layout, clamped setters, the
// environment they fill and the replace, additive and unapply switches.
#include "engine/scene/scene_context.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/shader/shader_state_manager.h"

namespace {

using namespace orgl;

// Gives each test its own 1 MiB heap and checks at the end that nothing is left in it, so a test
// must release whatever it creates there.
class SceneContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(heap.Initialize(m_block.get(), kSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
  }
  void TearDown() override { EXPECT_EQ(heap.GetUsedSize(), 0u); }

  CMemoryAllocator heap;

 private:
  static constexpr u64 kSize = 1u << 20;
  std::unique_ptr<u8[]> m_block{new u8[kSize]};
};

TEST_F(SceneContextTest, CapacityWordSizesTheBlock) {
  EXPECT_EQ(CSceneContext::MeasureBlock(kContextAmbient), 16u);
  // 36865 is 0x9001: bit 0 for one directional light, bit 12 for one hemisphere light and bit 15
  // for the ambient slot.
  CSceneContext* c = CSceneContext::Create(36865, &heap);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetRefCount(), 1u);
  // The heap is asked about m_data because the allocation starts at the record block, with the
  // context object behind it.
  EXPECT_EQ(heap.GetBlockHeader(c->m_data)->tag, 7u);
  EXPECT_EQ(CSceneContext::MeasureBlock(36865), 32u + 48 + 16);
  EXPECT_EQ(c->Capacity(eLIGHT_DIRECTIONAL), 1u);
  EXPECT_EQ(c->Capacity(eLIGHT_HEMISPHERE), 1u);
  const S_FLOAT_VECTOR4 lights[6] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
  c->SetLights0(3, lights);
  EXPECT_EQ(c->LightCount(eLIGHT_DIRECTIONAL), 1u);
  // One directional record is two vectors, so the single record kept from the three offered ends
  // with the vector whose x is 2.
  EXPECT_EQ(c->Lights(eLIGHT_DIRECTIONAL)[1].x, 2.0f);
  c->SetLights3(2, lights);
  EXPECT_EQ(c->LightCount(eLIGHT_HEMISPHERE), 1u);
  const f32 ambient[4] = {0.1f, 0.2f, 0.3f, 1};
  c->SetAmbient(ambient);
  EXPECT_TRUE(c->HasAmbient());
  S_SCENE_ENVIRONMENT e{};
  c->FillEnvironment(&e);
  EXPECT_EQ(e.counts[eLIGHT_DIRECTIONAL], 1u);
  EXPECT_EQ(e.counts[eLIGHT_HEMISPHERE], 1u);
  EXPECT_EQ(e.lights[eLIGHT_HEMISPHERE][0].x, 1.0f);
  EXPECT_EQ(e.ambient[1], 0.2f);
  EXPECT_EQ(e.occlusion[0], nullptr);
  c->Destroy();

  // No ambient slot: SetAmbient does nothing.
  CSceneContext* bare = CSceneContext::Create(2, &heap);
  bare->SetAmbient(ambient);
  EXPECT_FALSE(bare->HasAmbient());
  bare->Destroy();
}

TEST_F(SceneContextTest, ExtrasStartAtOne) {
  // Room for two directional, three point and one spot light, thus six extra values.
  CSceneContext* c = CSceneContext::Create(kContextExtras | 2 | 3 << 4 | 1 << 8, &heap);
  ASSERT_NE(c, nullptr);
  for (u32 kind = 0; kind < 3; ++kind)
    for (u32 i = 0; i < c->Capacity(kind); ++i) EXPECT_EQ(c->Extras(kind)[i], 1.0f);
  const S_FLOAT_VECTOR4 lights[4] = {};
  const f32 extras[2] = {0.25f, 0.5f};
  c->SetLights0WithExtra(2, lights, extras);
  S_SCENE_ENVIRONMENT e{};
  c->FillEnvironment(&e);
  EXPECT_EQ(e.occlusion[0][1], 0.5f);
  // The extras of the kinds lie back to back: point values start after the 2 directional ones,
  // spot values after 2 + 3 = 5.
  EXPECT_EQ(e.occlusion[1], e.occlusion[0] + 2);
  EXPECT_EQ(e.occlusion[2], e.occlusion[0] + 5);
  c->Destroy();
}

// Walks one base set and one additive set through the switches, checking both the environment and
// the constant the manager holds.
TEST_F(SceneContextTest, ReplaceAdditiveUnapply) {
  CShaderStateManager* manager = CShaderStateManager::GetInstance(nullptr, &heap);
  ASSERT_NE(manager, nullptr);
  CSceneContext* base = CSceneContext::Create(1 | kContextAmbient, &heap);
  CSceneContext* extra = CSceneContext::Create(1 << 4 | kContextAmbient, &heap);
  const S_FLOAT_VECTOR4 dir[2] = {{0, -1, 0, 0}, {1, 1, 1, 1}}, point[4] = {};
  const f32 a[4] = {0.2f, 0.2f, 0.2f, 1}, b[4] = {0.1f, 0, 0, 0};
  base->SetLights0(1, dir);
  base->SetAmbient(a);
  extra->SetLights(eLIGHT_POINT, 1, point, nullptr);
  extra->SetAmbient(b);
  S_SCENE_ENVIRONMENT e{};
  manager->SetEnvironment(&e);
  // Points at the live constant, so the later checks see each new value without another lookup.
  const f32* ambLit = manager->GetTable(eST_LIGHTING)->Slot(eLS_AMBIENT).value.floats;

  CSceneContext::ApplyReplace(base, &e, manager, nullptr);
  EXPECT_EQ(e.counts[eLIGHT_DIRECTIONAL], 1u);
  EXPECT_EQ(e.ambient[0], 0.2f);
  EXPECT_EQ(ambLit[0], 0.2f);
  CSceneContext::ApplyAdditive(extra, &e, manager);
  // 0.2 from the base plus 0.1 from the additive set; a float sum, hence the tolerant comparison.
  EXPECT_FLOAT_EQ(ambLit[0], 0.3f);
  EXPECT_EQ(manager->m_ownCounts[eLIGHT_POINT], 1u);
  CSceneContext::Unapply(extra, &e, manager, base);
  // Exact equality holds because the base colour is copied back.
  EXPECT_EQ(ambLit[0], 0.2f);
  EXPECT_EQ(e.ambient[0], 0.2f);
  EXPECT_EQ(manager->m_ownCounts[eLIGHT_POINT], 0u);
  EXPECT_EQ(manager->GetTable(eST_SCENE)->Slot(eSS_POINT_COUNT).value.words[0], 0u);

  // The environment is a local of this test, so the manager must let go of it before it goes out
  // of scope.
  manager->SetEnvironment(nullptr);
  base->Destroy();
  extra->Destroy();
  ReleaseResourceRef(manager);
}

TEST(FogBlock, Setters) {
  S_FOG_BLOCK f{};
  // All values differ, so a swapped vector or scalar would show in the checks below.
  const f32 colour[4] = {1, 2, 3, 4}, va[3] = {5, 6, 7}, vb[3] = {8, 9, 10};
  SetupFogBlock(&f, eFOG_EXP, 10, 20, colour);
  EXPECT_EQ(f.colour[3], 4.0f);
  EXPECT_EQ(f.mode, u32{eFOG_EXP});
  SetupFogBlockMode4(&f, 1, 2, va, vb, 0.5f, 0.25f, 3);
  EXPECT_EQ(f.mode, u32{eFOG_SCATTERING});
  EXPECT_EQ(f.intensity, 3.0f);
  EXPECT_EQ(f.rayleigh[0], 8.0f);
  EXPECT_EQ(f.scale, 0.25f);
  EXPECT_EQ(f.mie[2], 7.0f);
  EXPECT_EQ(f.g, 0.5f);
}

}  // namespace
