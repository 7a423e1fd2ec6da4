// The per-view pass operations over a scene root on the CPU device: the
// view slot set-up and its reset, scene lights, the lighting parameters'
// clamps, the final quad's recorded words and the display-mode rebuild's
// order.
#include "game/render/view_passes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/surface_accessories.h"
#include "engine/shader/shader_parameter_table.h"
#include "game/render/render_target_pool.h"
#include "game/render/battle_view.h"
#include "game/render/render_pass.h"
#include "game/render/renderer.h"
#include "game/render/render_system.h"
#include "game/render/render_system_test_support.h"
#include "game/render/scene_root.h"
#include "game/render/shader_table.h"
#include "game/stage/stage.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_test_support.h"
#include "tools/fixtures/stage_file.h"

namespace test::view_passes {

// Render size handed to the root as callbacks. Width and height differ, so the final quad's test
// can find 64.0 and 36.0 as separate words in the recorded stream.
u32 Width() { return 64; }
u32 Height() { return 36; }

// Log of the display-mode steps in call order. It lives at namespace scope because the seams are
// plain function pointers, so their lambdas cannot capture anything.
std::vector<std::string> g_order;

// Gives each test a fresh scene root on top of the base fixture's device, heap and file source.
// The root is created after the base set-up and destroyed before the base release, since it is
// built from what the base owns.
class ViewPassesTest : public talv::testing::RenderSystemTest {
 protected:
  void SetUp() override {
    RenderSystemTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here. Otherwise the root would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    talv::fixtures::AddRenderSystemFiles(env.source, {});
    root = CreateSceneRoot(&heap, 0, SceneRootDesc(Width, Height));
    ASSERT_NE(root, nullptr);
    g_order.clear();
  }
  // Undoes the tests' globals before the base release. The tests set up views that live on their
  // own stack, so g_pCurrentBattleView would be left dangling if it were not cleared here.
  void ReleaseMore() override {
    SetDisplayModeSeams({});
    DestroySceneRoot(root);
    root = nullptr;
    g_pCurrentBattleView = nullptr;
    RenderSystemTest::ReleaseMore();
  }
  // Copies the command words recorded since `from`, which must be an earlier write pointer of the
  // same recording. The result is empty when nothing was recorded in between.
  std::vector<u32> Words(const u32* from) const { return {from, device->GetWritePointer()}; }

  CSceneRoot* root = nullptr;
};

// Builds one entry whose values are easy to follow through the conversion: weights of 0.5 times
// intensity 2.0 give 1.0, and the identity rotation leaves only scale and translation in the
// matrix. Texture slot 1 is set to 3; slots 2 and 3 have none.
SSceneLightEntry Light(f32 size, u32 texture0, f32 cone, u8 enabled) {
  SSceneLightEntry e{};
  e.position[0] = 10.0f;
  e.position[3] = 1.0f;
  e.rotation[3] = 1.0f;  // identity
  e.size[0] = e.size[1] = e.size[2] = size;
  e.size[3] = 1.0f;
  e.textureIds[0] = texture0;
  e.textureIds[1] = 3;
  e.textureIds[2] = e.textureIds[3] = kNoLightTexture;
  e.coneAngle = cone;
  e.intensity = 2.0f;
  e.weights[0] = e.weights[1] = e.weights[2] = e.weights[3] = 0.5f;
  e.further[0] = 7.0f;
  e.kind = 2;
  e.enabled = enabled;
  return e;
}

TEST_F(ViewPassesTest, SceneLightsSkipDisabledEntriesAndConvertTheRest) {
  // The disabled entry sits in the middle, so the third input must come out as record 1. Skipping
  // it must not leave a hole or end the loop.
  const SSceneLightEntry entries[3] = {Light(5.0f, kNoLightTexture, 90.0f, 1), Light(1.0f, 4, 30.0f, 0),
                                       Light(2.0f, 9, 45.0f, 1)};
  SubmitSceneLights(entries, 3);
  const CSceneLightManager& m = root->lightManagers[1];
  ASSERT_EQ(m.GetCount(), 2u) << "the disabled entry is skipped";
  EXPECT_EQ(m.GetBatchCount(), 1u);
  EXPECT_EQ(root->lightManagers[0].GetCount(), 0u) << "the second manager takes them";
  const SSceneLightRecord& r = m.Get(0);
  // Ids are stored as floats, and kNoLightTexture must become -1.0 rather than 0xFFFFFFFF
  // converted to a huge float. Its weight drops to 0 although the entry's product would be 1.0.
  EXPECT_EQ(r.textureIds[0], -1.0f);
  EXPECT_EQ(r.weights[0], 0.0f) << "no texture, no weight";
  EXPECT_EQ(r.textureIds[1], 3.0f);
  EXPECT_EQ(r.weights[1], 1.0f) << "weight times intensity";
  // The cone goes from degrees to radians: 90 * pi / 180 = 1.5707964.
  EXPECT_EQ(r.cone, 1.5707964f);
  EXPECT_EQ(r.pi, 3.1415927f);
  EXPECT_EQ(r.falloff, 0.5f);
  EXPECT_EQ(r.kind, 2u);
  EXPECT_EQ(r.further[0], 7.0f);
  // Size 5 gives a diagonal of 10. The translation is also 10 but stands in row 3, so the matrix
  // is laid out for row vectors.
  EXPECT_EQ(r.matrix.m[0][0], 10.0f) << "scaled by twice the size";
  EXPECT_EQ(r.matrix.m[3][0], 10.0f);
  // The inverse of a scale of 10 is 0.1. It is compared with a tolerance because it is computed
  // rather than copied.
  EXPECT_NEAR(r.inverse.m[0][0], 0.1f, 1e-6f);
  // Record 1 is the third entry: texture 9, and size 2 doubled to 4.
  EXPECT_EQ(m.Get(1).textureIds[0], 9.0f);
  EXPECT_EQ(m.Get(1).matrix.m[1][1], 4.0f);

  // Without the light flag or entries nothing happens; the resets empty
  // their own manager.
  root->lightFlag = 0;
  // Two calls that must do nothing: this one has entries but no light flag, the next has the flag
  // but a count of 0. The batch count is checked once after both, so it must still be 1.
  SubmitSceneLights(entries, 3);
  root->lightFlag = 1;
  SubmitSceneLights(entries, 0);
  EXPECT_EQ(m.GetBatchCount(), 1u);
  // Resetting the first manager must leave the second manager's two lights in place. Only the
  // second reset empties them.
  ResetFirstLightManager();
  EXPECT_EQ(m.GetCount(), 2u);
  ResetSecondLightManager();
  EXPECT_EQ(m.GetCount(), 0u);
  EXPECT_EQ(m.GetBatchCount(), 0u);
}

TEST_F(ViewPassesTest, SceneLightsReadTheStagesVolumeRecordsAndABatchEachFrameNeverFillsTheManager) {
  // Two 112-byte volume records: the enable byte is byte 109, the light word at 96.
  u8 records[2 * 112] = {};
  // Both records are built disabled, so whatever gets through is decided by the single bytes
  // written below.
  for (u32 i = 0; i < 2; ++i) {
    SSceneLightEntry e = Light(1.0f, 4, 30.0f, 0);
    e.kind = static_cast<u16>(10 + i);
    std::memcpy(records + 112 * i, &e, sizeof e);
  }
  // Byte 109 is `enabled`. Byte 99 of the second record lies in `unread`, which covers 98 to 108,
  // and byte 110 is `level`. Code testing a neighbouring byte would let the second record through
  // and count two lights.
  records[109] = 1;        // the first record is enabled
  records[112 + 99] = 1;   // the second only has an unread byte set
  records[112 + 110] = 1;  // and its level
  SubmitSceneLightRecords(records, 2);
  const CSceneLightManager& m = root->lightManagers[1];
  ASSERT_EQ(m.GetCount(), 1u);
  // The kinds are 10 and 11, so this shows that the surviving light is the first record.
  EXPECT_EQ(m.Get(0).kind, 10u);

  // A frame's batch after another: the ring keeps the last two batches.
  ResetSecondLightManager();
  const SSceneLightEntry entries[3] = {Light(5.0f, 1, 90.0f, 1), Light(1.0f, 4, 30.0f, 0), Light(2.0f, 9, 45.0f, 1)};
  for (u32 frame = 0; frame < 300; ++frame) {
    // A copy per frame, so that the frame number can be written into the last entry's second
    // further value. That marks which batch a stored light came from.
    SSceneLightEntry last[3];
    std::memcpy(last, entries, sizeof last);
    last[2].further[1] = static_cast<f32>(frame);
    SubmitSceneLights(last, 3);
    // Each batch holds two enabled lights and two batches are kept, so the count may reach 4 but
    // must stay there however many frames pass.
    ASSERT_LE(m.GetCount(), 4u) << frame;
  }
  EXPECT_EQ(m.GetCount(), 4u);
  // The batch count goes on to 300 while the light count stays at 4, so it counts submissions and
  // not the batches still held.
  EXPECT_EQ(m.GetBatchCount(), 300u);
  // Lights 0 and 1 belong to the older batch, 2 and 3 to the newer. The odd index in each pair is
  // the marked entry, hence frames 298 and 299.
  EXPECT_EQ(m.Get(1).further[1], 298.0f) << "the batch before the last";
  EXPECT_EQ(m.Get(3).further[1], 299.0f) << "the last batch, at the end";
  ResetSecondLightManager();
  EXPECT_EQ(m.GetCount(), 0u);
  SubmitSceneLights(entries, 3);
  EXPECT_EQ(m.GetCount(), 2u) << "a reset starts the ring afresh";
}

// A volume grid of the given volumes (each its own light; enable byte as given).
CStageVolumeGrid* VolumeGrid(orgl::IMemoryAllocator* heap, const std::vector<u8>& enables) {
  // One default volume per enable byte, so the number of bytes is the number of records in the
  // grid.
  std::vector<talv::fixtures::StageVolumeFixture> volumes(enables.size());
  for (size_t i = 0; i < enables.size(); ++i) volumes[i].enable = enables[i];
  stage_test::CVectorSTBSource source(talv::fixtures::BuildStageVolumeSection(volumes));
  CSTBSectionTable table(&source);
  // The volume section has to be read before the grid can load from the table. A failure gives
  // null, which the caller must check.
  if (!table.ReadInline(CSTBSectionTable::kNestedRoom)) return nullptr;
  // The grid is allocated from the given heap and belongs to the caller, who ends it with
  // CStageVolumeGrid::Destroy.
  return CStageVolumeGrid::Load(table, 4, 4, heap, heap, nullptr);
}

TEST_F(ViewPassesTest, TheStagesLightsAreItsCurrentVolumeGridsEnabledRecords) {
  // The own grid has two enabled records and the override one, so the light count alone tells
  // which grid was read.
  CStageVolumeGrid* own = VolumeGrid(&heap, {1, 0, 1});
  CStageVolumeGrid* override = VolumeGrid(&heap, {1});
  ASSERT_TRUE(own && override);
  const CSceneLightManager& m = root->lightManagers[1];
  SubmitStageSceneLights(nullptr);
  EXPECT_EQ(m.GetBatchCount(), 0u) << "no stage, nothing";
  {
    CStage stage;
    SubmitStageSceneLights(&stage);
    EXPECT_EQ(m.GetBatchCount(), 0u) << "no grid, nothing";
    stage.m_volumeGrids[0] = own;
    stage.m_volumeGrids[1] = override;
    SubmitStageSceneLights(&stage);
    EXPECT_EQ(m.GetCount(), 2u) << "the stage's own grid, its enabled records";
    ResetSecondLightManager();
    // A non-zero first override word marks the override data as active, which moves the current
    // grid from index 0 to index 1.
    stage.m_overrideWords[0] = 1;
    SubmitStageSceneLights(&stage);
    EXPECT_EQ(m.GetCount(), 1u) << "the override's grid while the override data is active";
    // The grids are destroyed by hand below, so the stage gives up its pointers before it goes out
    // of scope.
    stage.m_volumeGrids[0] = stage.m_volumeGrids[1] = nullptr;
  }
  CStageVolumeGrid::Destroy(own);
  CStageVolumeGrid::Destroy(override);
}

TEST_F(ViewPassesTest, ShadowParametersAreClampedAndReachTheViewSlot) {
  // splits, range, distance, offset, limit, biases
  f32 words[11] = {100.0f, 400.0f, 900.0f, 3000.0f, 800.0f, 0.5f, 20.7f, 0.1f, 0.2f, 0.3f, 0.4f};
  // View 1 is used so that views 0 and 2 can serve as the untouched neighbours at the end of the
  // test.
  ApplyViewPassParamGroup(1, words);
  const SViewPassParams& p = root->passParams[1];
  // An offset of 0.5 is cut to 0.2, and a limit of 20.7 to 12. The root's passParams and the
  // renderer's slot must hold the same results.
  EXPECT_EQ(p.strength, 0.2f);
  EXPECT_EQ(p.count, 12u);
  // A reference into the renderer's slot, so the checks after the later calls read the new values
  // through it.
  const SShadowSettings& sh = root->renderer->GetViewBlock(1)->shadow;
  EXPECT_EQ(sh.F(eSHADOW_OFFSET), 0.2f);
  EXPECT_EQ(sh.words[eSHADOW_LIMIT], 12u);
  // The last bias is word 10 of the input: the four biases start at word 7.
  EXPECT_EQ(sh.F(eSHADOW_BIAS + 3), 0.4f);
  EXPECT_EQ(sh.F(eSHADOW_RANGE), 3000.0f);
  EXPECT_EQ(sh.F(eSHADOW_DISTANCE), 800.0f);
  EXPECT_EQ(sh.F(eSHADOW_SPLITS + 1), 400.0f);
  EXPECT_EQ(sh.F(eSHADOW_SPLITS + 2), 800.0f) << "the distance set first bounds the splits";
  words[5] = -1.0f;
  // 3.9 becomes 3, so the limit is truncated and not rounded. The offset of -1.0 is raised to 0 in
  // the same call.
  words[6] = 3.9f;
  ApplyViewPassParamGroup(1, words);
  EXPECT_EQ(p.strength, 0.0f);
  EXPECT_EQ(p.count, 3u);
  EXPECT_EQ(sh.words[eSHADOW_LIMIT], 3u);
  // A negative limit must be clamped before it reaches the unsigned count, where it must read 0
  // and not a huge number.
  words[6] = -4.0f;
  ApplyViewPassParamGroup(1, words);
  EXPECT_EQ(p.count, 0u);
  EXPECT_EQ(root->renderer->GetViewBlock(0)->shadow.words[eSHADOW_LIMIT], root->renderer->GetViewBlock(2)->shadow.words[eSHADOW_LIMIT])
      << "other views untouched";
}

// Stand in for the stage's storage, indexed by view and then by texture. They are globals because
// the callbacks are plain function pointers and cannot capture.
orgl::CDX11Texture* g_stageTextures[2][2] = {};
bool g_battleLoaded = false;

TEST_F(ViewPassesTest, StagePassTexturesComeFromThePoolAndGoBack) {
  SStageViewPassTextures stage;
  stage.battleLoaded = [] { return g_battleLoaded; };
  stage.set = [](u32 view, u32 index, orgl::CDX11Texture* t) { g_stageTextures[view][index] = t; };
  stage.get = [](u32 view, u32 index) { return g_stageTextures[view][index]; };
  SetStageViewPassTextures(stage);
  // The root may already have textures on loan, so the test compares differences against this
  // count instead of absolute numbers.
  const u32 lentBefore = root->pool->GetLentCount();
  g_battleLoaded = false;
  SetViewPassTextures(1);
  EXPECT_EQ(g_stageTextures[1][0], nullptr) << "no battle, nothing lent";
  g_battleLoaded = true;
  SetViewPassTextures(1);
  ASSERT_NE(g_stageTextures[1][0], nullptr);
  ASSERT_NE(g_stageTextures[1][1], nullptr);
  EXPECT_NE(g_stageTextures[1][0], g_stageTextures[1][1]);
  EXPECT_EQ(root->pool->GetLentCount(), lentBefore + 2);
  ReleaseViewPassTextures(1);
  // Releasing does two things: it clears the stage's pointers and returns both textures, so the
  // loan count is back where it began.
  EXPECT_EQ(g_stageTextures[1][0], nullptr);
  EXPECT_EQ(g_stageTextures[1][1], nullptr);
  EXPECT_EQ(root->pool->GetLentCount(), lentBefore);
  // The callbacks are global state and would outlive this test, so they are removed here.
  SetStageViewPassTextures({});
  g_battleLoaded = false;
}

TEST(ViewPassRules, ScaleRatioAndEffectStrengths) {
  // The plain case, 500 / 1000. The next two leave the range at either end: 5 is cut to 1 and
  // -0.005 is raised to 0.
  EXPECT_EQ(ViewScaleRatio(500.0f, 1000.0f), 0.5f);
  EXPECT_EQ(ViewScaleRatio(5000.0f, 1000.0f), 1.0f);
  EXPECT_EQ(ViewScaleRatio(-5.0f, 1000.0f), 0.0f);
  // A far clip at zero divides by the epsilon instead.
  for (f32 far : {0.0f, 1.0e-6f, -1.0e-6f}) EXPECT_EQ(ViewScaleRatio(1.0e-6f, far), 1.0e-6f / 1.1920929e-5f) << far;
  EXPECT_FALSE(EffectStrengthOn(0.0f, 0.0f));
  // The threshold itself still counts as off; a strength has to exceed it. Either of the two
  // strengths is enough, as the 0.01 in second place shows.
  EXPECT_FALSE(EffectStrengthOn(1.1920929e-5f, 0.0f));
  EXPECT_TRUE(EffectStrengthOn(0.0f, 0.01f));
}

TEST_F(ViewPassesTest, SetupFillsTheViewSlotAndResetClearsIt) {
  CBattleView view;
  CBattleView::SetupPasses(0, &view, 0);
  EXPECT_EQ(g_pCurrentBattleView, &view);
  // The block stays at the same address in the renderer, so this pointer also sees what the reset
  // does further down.
  const CViewPassBlock* b = root->renderer->GetViewBlock(0);
  ASSERT_NE(b, nullptr);
  // A bit in groupMasks[set] marks a slot in use: 7 is slots 0 to 2 of set 0, 2 is slot 1 of set
  // 1, and 1 is slot 0 of set 2.
  EXPECT_EQ(b->groupMasks[0], 7u);
  EXPECT_EQ(b->groupMasks[1], 2u);
  EXPECT_EQ(b->groupMasks[2], 1u);
  EXPECT_EQ(b->groupMaskA, 2u);
  EXPECT_EQ(b->groupMaskB, 2u);
  EXPECT_EQ(b->groups[1].stencilWord, 1u);
  // `groups` is flat with four slots per set, so slot (1, 1) is index 4 + 1 and slot (2, 0) is
  // index 8.
  EXPECT_EQ(b->groups[4 + 1].stencilWord, 0x21u);
  EXPECT_EQ(b->groups[4 + 1].stencil[0][2], 16u | 0x40u);
  EXPECT_EQ(b->groups[8].stencilWord, 0x40u);
  EXPECT_EQ(b->groups[8].stencil[0][2], 8u | 0x80u);
  EXPECT_EQ(b->groups[0].stencil[0][3], 136u);
  // Zero effect strengths leave both passes off.
  EXPECT_EQ(b->rippleFlag, 0u);
  EXPECT_EQ(b->snowFlag, 0u);
  // The addresses are compared because the slot points into the view instead of holding a copy.
  // The view must therefore outlive the set-up, until ResetViewPassSetup clears the pointer.
  EXPECT_EQ(b->vectorBlockA, &view.GetParameterBlock(0));
  // An empty environment: integer words 0, the Reflection switch off.
  EXPECT_EQ(b->reflection[0], 0u);
  EXPECT_EQ(b->reflection[9], 0u);

  ResetViewPassSetup();
  for (u32 set = 0; set < 3; ++set) EXPECT_EQ(b->groupMasks[set], 0u) << set;
  EXPECT_EQ(b->groupMaskA, 0u);
  EXPECT_EQ(b->groupMaskB, 0u);
  EXPECT_EQ(b->vectorBlockA, nullptr);
}

// Declared ahead because the record test needs it before its definition further down.
const orgl::S_FLOAT_VECTOR4& RimColour(const CRenderSystem& system, u32 i);

TEST_F(ViewPassesTest, ARecordSetsUpOnlyTheFirstSlotsOfGroupsZeroAndTwoWithWhiteAndNoRipples) {
  std::vector<f32> block(kEnvironmentRecordFloats, 0.0f);
  block[200] = 0.5f;  // a ripple strength: a view would switch the ripples on
  CBattleView record;
  record.SetExternalBlock(block.data());
  record.Update(0.0f);
  SBattleLightTable table{};
  // Table entries are raw words, so the colour goes in as the bit pattern of 0.5. Only the first
  // component is set, and only that one is checked.
  for (auto& entry : table.entries) entry[0] = std::bit_cast<u32>(0.5f);
  SetBattleLightTable(&table);
  SetupRecordPasses(0, record);
  // The renderer keeps a pointer to this local table, so it is taken away as soon as the set-up is
  // done.
  SetBattleLightTable(nullptr);
  EXPECT_EQ(g_pCurrentBattleView, nullptr) << "a record is not the frame's battle view";
  const CViewPassBlock* b = root->renderer->GetViewBlock(0);
  ASSERT_NE(b, nullptr);
  // Compare the battle view's masks of 7, 2 and 1: a record leaves out slots 1 and 2 of set 0 and
  // all of set 1.
  EXPECT_EQ(b->groupMasks[0], 1u) << "slot (0, 0) only";
  EXPECT_EQ(b->groupMasks[1], 0u);
  EXPECT_EQ(b->groupMasks[2], 1u) << "slot (2, 0)";
  EXPECT_EQ(b->groupMaskA, 0u);
  EXPECT_EQ(b->groupMaskB, 0u);
  EXPECT_EQ(b->groups[0].patternTexture, root->white) << "white in place of the stage's texture";
  EXPECT_EQ(b->groups[8].patternTexture, root->white);
  EXPECT_EQ(b->groups[8].stencilWord, 0x40u);
  EXPECT_EQ(b->rippleFlag, 0u) << "switch 1 cleared";
  EXPECT_EQ(b->vectorBlockA, &record.GetParameterBlock(0));
  // With weight 1.0 the scale is 0.8 + 0.2 = 1, so the table's 0.5 arrives unchanged. Any smaller
  // weight would darken it.
  for (u32 i = 1; i < kBattleLightCount; ++i)
    EXPECT_FLOAT_EQ(RimColour(*root->renderSystem, i).x, 0.5f) << "weight 1.0: " << i;

  // The same view as a battle view switches the ripples on and sets every slot.
  CBattleView::SetupPasses(0, &record, 0);
  EXPECT_EQ(b->rippleFlag, 1u);
  EXPECT_EQ(b->groupMasks[0], 7u);
  ResetViewPassSetup();
}

// Settings reader that reports 2 for the reflection setting and 0 for every other index.
// SetupPasses needs it to turn the reflection switch on.
u32 ReflectionOn(u32 index) { return index == kSettingReflection ? 2 : 0; }

TEST_F(ViewPassesTest, SetupConvertsTheReflectionAndSubsurfaceGroupsAndSwitchesTheRipples) {
  std::vector<f32> block(kEnvironmentRecordFloats, 0.0f);
  // Placed at environment words 133 to 141. The values at 0 and 2 are fractional because those two
  // words are made whole; the others keep their float bits.
  const f32 reflection[9] = {-3.7f, 0.5f, 7.9f, 1, 2, 3, 4, 5, 6};
  std::copy(reflection, reflection + 9, block.begin() + 133);
  block[200] = 0.5f;  // a ripple strength
  const f32 subsurface[5] = {1.5f, 2.5f, 3.5f, 4.5f, -6.8f};
  std::copy(subsurface, subsurface + 5, block.begin() + 153);
  CBattleView view;
  view.SetExternalBlock(block.data());
  view.Update(0.0f);
  // The reader is global, so it is installed only around the one call that needs it.
  SetRendererSettingsReader(ReflectionOn);
  CBattleView::SetupPasses(1, &view, 0);
  SetRendererSettingsReader(nullptr);
  const CViewPassBlock* b = root->renderer->GetViewBlock(1);
  // -3.7 is clamped to 0 before it becomes an unsigned word, while 7.9 is cut to 7 below.
  EXPECT_EQ(b->reflection[0], 0u) << "clamped to 0";
  EXPECT_EQ(b->reflection[1], std::bit_cast<u32>(0.5f));
  EXPECT_EQ(b->reflection[2], 7u) << "made whole";
  EXPECT_EQ(b->reflection[8], std::bit_cast<u32>(6.0f));
  // Word 9 is the switch, not one of the nine input values. It is 1 here because the reader
  // reports the setting as on; without a reader the earlier set-up test finds 0.
  EXPECT_EQ(b->reflection[9], 1u);
  EXPECT_EQ(b->subsurface[0], std::bit_cast<u32>(1.5f));
  EXPECT_EQ(b->subsurface[3], std::bit_cast<u32>(4.5f));
  // -6.8 is cut towards zero to -6 and stored as the word 0xFFFFFFFA. Unlike the first reflection
  // word, it keeps its sign.
  EXPECT_EQ(b->subsurface[4], static_cast<u32>(-6)) << "made whole, not clamped";
  // This sixth word has no counterpart in the five input values; SetupPasses supplies it.
  EXPECT_EQ(b->subsurface[5], std::bit_cast<u32>(100.0f)) << "the screen scale the transmit pass reads";
  EXPECT_EQ(b->rippleFlag, 1u);
  EXPECT_EQ(b->snowFlag, 0u);
}

// Returns the texture view bound to the shader's pattern map. Null means either that the shader
// has no such accessory or that nothing is bound, so a null after the reset says something only
// where the view was seen bound before.
const orgl::S_TEXTURE_BINDING* PatternView(orgl::CShader* shader) {
  auto* a = static_cast<orgl::CPatternMapAccessory*>(shader->FindAccessory("PatternMap"));
  return a ? a->GetView() : nullptr;
}

TEST_F(ViewPassesTest, PatternShadersGetWhiteWithoutAnEnvironmentSetUntilTheReset) {
  orgl::CShader* material = root->renderSystem->GetShaderTable().GetShader(58);  // a pattern row
  ASSERT_NE(material, nullptr);
  CBattleView view;
  CBattleView::SetupPasses(0, &view, 0);
  EXPECT_EQ(PatternView(material), &root->white->m_binding);
  ResetViewPassSetup();
  // The reset must drop the binding, or the shader would go on pointing at the last view's
  // texture.
  EXPECT_EQ(PatternView(material), nullptr);
}

// Every pattern row of the shader table takes the view's pattern: the
// scene materials' rows and the rows no material names first alike.
TEST_F(ViewPassesTest, EveryPatternRowGetsTheViewsPatternMatrixAndValue) {
  CBattleView view;
  CBattleView::SetupPasses(0, &view, 0);
  const CShaderTable& table = root->renderSystem->GetShaderTable();
  // Looks up a shader's own constant by name and returns its floats, wherever the parameter keeps
  // them: in external storage or inline in the slot. Gives null for an unknown name, so the
  // results are asserted before they are read.
  auto constant = [](orgl::CShader* shader, const char* name) -> const f32* {
    const i32 slot = orgl::CShaderParameterTable::FindNameIndex(shader->m_ownTable->m_list, name);
    if (slot < 0) return nullptr;
    const orgl::S_SHADER_PARAM& p = shader->m_ownTable->Slot(u32(slot));
    return p.valueState == orgl::eSVS_STORAGE ? static_cast<const f32*>(p.value.storage) : p.value.floats;
  };
  // Both counts are checked after the loop. Without them the test would pass even if no row
  // carried the pattern flag.
  u32 rows = 0, unnamed = 0;
  for (u32 row = 0; row < table.GetCount(); ++row) {
    orgl::CShader* shader = table.GetShader(row);
    // Rows without a shader and rows without the pattern flag take no pattern, so they are passed
    // over here and in the loop after the reset.
    if (!shader || !(kGameShaderDescriptors[row].flags & kShaderFlagPattern)) continue;
    ++rows;
    EXPECT_EQ(PatternView(shader), &root->white->m_binding) << "row " << row;
    const f32* matrix = constant(shader, "mW2Pt");
    const f32* value = constant(shader, "fPtn");
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(value, nullptr);
    // 64 bytes are the sixteen floats of the matrix, compared bit for bit because they are copied
    // and not recomputed.
    EXPECT_EQ(std::memcmp(matrix, &view.GetPbrRecord(0).scales[0], 64), 0) << "row " << row;
    EXPECT_EQ(value[0], view.GetEnvironment()[kPatternValueIndex]) << "row " << row;
    // Counts a pattern row as unnamed when no scene material has it as entryA. These rows would be
    // missed if the pattern were handed out by walking the materials instead of the shader table.
    unnamed += std::none_of(std::begin(kSceneMaterials), std::end(kSceneMaterials),
                            [row](const SSceneMaterial& m) { return m.entryA == row; })
                   ? 1
                   : 0;
  }
  EXPECT_GT(rows, 0u);
  EXPECT_GT(unnamed, 0u) << "rows no scene material names first take it too";
  // The reset takes the texture from every one of them.
  ResetViewPassSetup();
  for (u32 row = 0; row < table.GetCount(); ++row) {
    orgl::CShader* shader = table.GetShader(row);
    if (!shader || !(kGameShaderDescriptors[row].flags & kShaderFlagPattern)) continue;
    EXPECT_EQ(PatternView(shader), nullptr) << "row " << row;
    // The matrix goes back to identity rather than being left at the last view's values.
    EXPECT_EQ(std::memcmp(constant(shader, "mW2Pt"), &orgl::kIdentityMatrix, 64), 0) << "row " << row;
  }
}

// Reads colour `i` from the rim parameter's array storage. The index is not checked, so it must
// stay below kBattleLightCount.
const orgl::S_FLOAT_VECTOR4& RimColour(const CRenderSystem& system, u32 i) {
  const orgl::S_SHADER_PARAM& slot =
      system.GetIndexedRim()->GetBlock()->Slot(orgl::CIndexedRimLightingParameter::eRIM_COLOURS);
  return static_cast<const orgl::S_FLOAT_VECTOR4*>(slot.value.storage)[i];
}

TEST_F(ViewPassesTest, LightTableScalesRimColoursOneToSixteenByTheirWeight) {
  CRenderSystem* system = root->renderSystem;
  ASSERT_NE(system->GetIndexedRim(), nullptr);
  SBattleLightTable table{};
  for (u32 i = 0; i < kBattleLightCount; ++i) {
    const f32 colour[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    std::memcpy(table.entries[i], colour, sizeof colour);
    table.entries[i][4] = 10 + i;
  }
  // Taken by value: a reference would follow the storage and compare entry 0 with itself.
  const orgl::S_FLOAT_VECTOR4 before = RimColour(*system, 0);
  const f32 weights[4] = {0.0f, 1.0f, 0.5f, 0.25f};
  ApplyBattleLightTable(system, table, weights);
  EXPECT_EQ(RimColour(*system, 0).x, before.x) << "entry 0 is not the table's";
  for (u32 i = 1; i < kBattleLightCount; ++i) {
    // The weights repeat every four entries: entry 4 uses weight 0 and keeps 0.2 of its colour,
    // entry 5 uses 1.0 and keeps all, entry 6 gets 0.6 and entry 7 gets 0.4.
    const f32 scale = 0.8f * weights[i % 4] + 0.2f;
    const orgl::S_FLOAT_VECTOR4& c = RimColour(*system, i);
    EXPECT_FLOAT_EQ(c.x, scale) << i;
    EXPECT_FLOAT_EQ(c.y, 0.5f * scale) << i;
    EXPECT_FLOAT_EQ(c.z, 0.25f * scale) << i;
    EXPECT_EQ(c.w, 0.75f) << "the fourth component is copied";
  }
  // SetupPasses pulses them by the view's oscillators, only with a table.
  const f32 unit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Unit weights put every colour at its full value, a known state. The set-up without a table
  // must then leave entry 5 at 1.0.
  ApplyBattleLightTable(system, table, unit);
  CBattleView view;
  CBattleView::SetupPasses(0, &view, 0);
  EXPECT_EQ(RimColour(*system, 5).x, 1.0f) << "no table: left alone";
  SetBattleLightTable(&table);
  CBattleView::SetupPasses(0, &view, 0);
  SetBattleLightTable(nullptr);
  for (u32 i = 1; i < kBattleLightCount; ++i)
    EXPECT_FLOAT_EQ(RimColour(*system, i).x, 0.8f * view.GetOscillator(i % 4).value + 0.2f) << i;
}

TEST_F(ViewPassesTest, ScreenQuadRecordsVariantOneOnlyWhenNotCurrent) {
  orgl::CDX11Texture* texture = root->white;
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  // Makes variant 0 current, so that the pass has to record the switch to variant 1.
  device->Set2DPixelShader(0, nullptr);
  // Taken after the variant is set, so the words of that call are not counted with those of the
  // pass.
  const u32* from = device->GetWritePointer();
  DrawScreenQuadPass(device, texture);
  std::vector<u32> words = Words(from);
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x00010046u), 1);
  EXPECT_EQ(std::count(words.begin(), words.end(), kScreenQuadStateWord), 1) << "the rectangle's state word";
  EXPECT_NE(std::find(words.begin(), words.end(), std::bit_cast<u32>(64.0f)), words.end()) << "render width";
  EXPECT_NE(std::find(words.begin(), words.end(), std::bit_cast<u32>(36.0f)), words.end()) << "render height";
  // No 2-D pass was open beforehand, so the quad opened one itself and must close it again.
  EXPECT_FALSE(device->In2DMode());
  // Variant 1 current: the word is not recorded again.
  ASSERT_TRUE(device->Begin2D());
  // Variant 1 is made current before the write pointer is taken; a switch word found afterwards
  // could only come from the quad.
  device->Set2DPixelShader(1, nullptr);
  from = device->GetWritePointer();
  DrawScreenQuadPass(device, texture);
  words = Words(from);
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x00010046u), 0);
  EXPECT_EQ(std::count(words.begin(), words.end(), kScreenQuadStateWord), 1);
  EXPECT_TRUE(device->In2DMode()) << "an open 2-D pass stays open";
  // The pass leaves a 2-D pass it did not open alone, so the test has to close it before ending
  // the frame.
  device->End2D();
  device->EndFrame(0);
  device->Present();
}

TEST_F(ViewPassesTest, ScreenQuadCopiesTheDepthTextureAndEndsTheFrame) {
  CRenderer* renderer = root->renderer;
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  // Without a depth texture: the quad alone; the frame ends either way.
  CRenderPass::Begin(renderer, 1, CRenderPass::kDefaultBeginFlags);
  ASSERT_EQ(renderer->GetState(), 1u);
  device->Set2DPixelShader(0, nullptr);
  const u32* from = device->GetWritePointer();
  DrawScreenQuadPass(device, root->white);
  const std::vector<u32> quadOnly = Words(from);
  EXPECT_EQ(renderer->GetState(), 2u) << "the renderer is idle after the final quad";
  // With one: the same quad, then the depth copy, which restores the 2-D
  // pixel shader and the colour writes it changed.
  CRenderPass::Begin(renderer, 1, CRenderPass::kDefaultBeginFlags);
  // Variant 0 again, so both recordings start alike and the extra words in the second can be put
  // down to the depth copy.
  device->Set2DPixelShader(0, nullptr);
  from = device->GetWritePointer();
  DrawScreenQuadPass(device, root->white, root->black);
  const std::vector<u32> withDepth = Words(from);
  EXPECT_EQ(renderer->GetState(), 2u);
  EXPECT_GT(withDepth.size(), quadOnly.size()) << "the depth copy is recorded";
  EXPECT_EQ(std::count(withDepth.begin(), withDepth.end(), kScreenQuadStateWord), 1);
  // Variant 1 is what the quad itself selected. The depth copy changes the shader and the colour
  // writes, so finding variant 1, no custom shader and the full mask 0xF shows that it restored
  // them.
  EXPECT_EQ(device->Get2DVariant(), 1u);
  EXPECT_EQ(device->Get2DCustomShader(), nullptr);
  EXPECT_EQ(device->GetColorWriteMask(0), 0xFu);
  EXPECT_FALSE(device->In2DMode());
  device->EndFrame(0);
  device->Present();
}

TEST_F(ViewPassesTest, DisplayModeChangeWaitsFirstAndHandsOnTheNewPool) {
  // Static, so that the captureless lambda below can write to it.
  static CRenderTargetPool* s_taken = nullptr;
  SDisplayModeSeams s;
  s.waitForGraphics = [] { g_order.push_back("wait"); };
  s.detachViewScene = [] { g_order.push_back("detach"); };
  s.releasePostEffects = [] { g_order.push_back("release post effects"); };
  s.initPostEffects = [] { g_order.push_back("init post effects"); };
  s.resetPostEffectController = [] { g_order.push_back("reset controller"); };
  // Reports a battle as loaded in both runs, so the difference between them comes from keepScene
  // alone.
  s.battleLoaded = [] { return true; };
  s.stageReleasePool = [] { g_order.push_back("stage lets go"); };
  s.stageTakePool = [](CRenderTargetPool* pool) {
    s_taken = pool;
    g_order.push_back("stage takes");
  };
  s.refreshStageOverlays = [] { g_order.push_back("overlays"); };
  SetDisplayModeSeams(s);
  OnDisplayModeChanged(true);
  // The wait comes first so that the graphics work has finished before anything is released. The
  // stage lets go of the old pool before the rebuild and takes the new one only after the post
  // effects are set up again.
  EXPECT_EQ(g_order, (std::vector<std::string>{"wait", "detach", "release post effects", "stage lets go",
                                                "init post effects", "reset controller", "stage takes", "overlays"}));
  // The stage, the root and the global accessor must all name the same pool; one left with the old
  // pool would hold a stale pointer.
  EXPECT_EQ(s_taken, GetRenderTargetPool());
  EXPECT_EQ(root->pool, GetRenderTargetPool());
  EXPECT_GT(root->pool->GetLentCount(), 0u) << "the renderer borrows from the new pool";
  EXPECT_NE(root->renderer->GetMainTarget(), nullptr);
  g_order.clear();
  OnDisplayModeChanged(false);
  // Without keepScene the detach, both stage steps and the controller reset drop out, although a
  // battle is still reported. The wait, the post effects and the overlays remain in the same
  // order.
  EXPECT_EQ(g_order, (std::vector<std::string>{"wait", "release post effects", "init post effects", "overlays"}));
}

}  // namespace test::view_passes
