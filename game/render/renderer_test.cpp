/*
 * Drives a CRenderer built on a fake target pool, a test heap and a test device, and checks what
 * it holds, lends and draws. Make builds the renderer and expects it to be reachable through
 * g_pRenderer; ReleaseMore destroys it and expects nothing to be still lent. Draw tests append
 * items to a view block's lists, publish the block into the frame record and run the lists from
 * there, with callbacks that log into a global vector. The view set-up functions take their inputs
 * from the seams set by SetViewDrawSeams, which are shared state and are put back to defaults
 * after each test. Later tests create renderers of their own to look at the light volume, the fog
 * and failing allocations.
 */
#include "game/render/renderer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/texture.h"
#include "engine/shader/figure.h"
#include "engine/scene/camera.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/render_pass.h"
#include "game/render/scene_camera.h"
#include "engine/environment/volumetric_fog.h"
#include "game/render/lpv.h"
#include "game/render/render_system_test_support.h"
#include "game/render/renderer_test_support.h"
#include "game/render/model_draw_list_set.h"
#include "game/render/shadow_slot_manager.h"
#include "game/render/view_draw_setup.h"
#include "tools/testing/failing_allocator.h"
#include "game/data/flow_state_ids.h"

namespace {

using talv::testing::FakeTargetPool;

// Fixture that owns the pool and at most one renderer. Tests that never call Make leave the
// renderer null, and ReleaseMore then passes null to CRenderer::Destroy.
class RendererTest : public talv::testing::RenderSystemTest {
 protected:
  void ReleaseMore() override {
    CRenderer::Destroy(renderer);
    renderer = nullptr;
    EXPECT_EQ(g_pRenderer, nullptr);
    // Checked after the renderer is destroyed, so a target that neither ReleaseTargets nor Destroy
    // gave back shows up here, whichever test borrowed it.
    EXPECT_TRUE(pool.lent.empty()) << "targets still lent";
    pool.ReleaseFree();
    // The seams outlive a test. Without this reset the fake callbacks and list numbers of one test
    // would still be in force in the next.
    SetViewDrawSeams({});
    RenderSystemTest::ReleaseMore();
  }
  // Puts count small targets under one id. The ASSERT leaves just this helper: a failed creation
  // marks the test as failed, but the caller carries on with a shorter pool.
  void AddTargets(u32 id, u32 count) {
    for (u32 k = 0; k < count; ++k) {
      orgl::CDX11Texture* t = device->CreateTargetTexture(4, 4, 1, 28, 0, 0, false, 1, false);
      ASSERT_NE(t, nullptr);
      pool.freeById[id].push_back(t);
    }
  }
  // Every id the renderer takes, twice where it takes two.
  void AddFullPool(u32 mainCount = 2) {
    // mainCount sets how many targets id 0 has; passing 1 makes the second request for a main
    // target fail. Ids 1 to 3 get two targets and ids 4 to 8 one, which is 3 * 2 + 5 = 11.
    AddTargets(0, mainCount);
    for (u32 id = 1; id <= 8; ++id) AddTargets(id, id <= 3 ? 2 : 1);
    // The one pool entry with more than one mip level. Its 64 texels halved five times give the
    // width of 2 that the reflection test expects at level 5.
    pool.freeById[15].push_back(device->CreateTargetTexture(64, 64, 7, 28, 0, 0, false, 1, false));
    for (u32 id : {9u, 10u, 11u, 14u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 34u, 40u}) {
      AddTargets(id, 1);
    }
    AddTargets(39, 2);
  }
  // Creates the renderer from the test heap with shadow setting 3, whose map size is 2, so the
  // shadow textures stay tiny. The checks are EXPECTs because a fatal gtest assertion can't be
  // used in a function that returns a value; callers wrap the call in ASSERT_NE instead.
  CRenderer* Make() {
    SRendererDesc desc;
    desc.scene = Scene();
    desc.pool = &pool;
    desc.device = device;
    desc.shadowsSetting = 3;
    renderer = CRenderer::Create(&heap, desc);
    EXPECT_NE(renderer, nullptr);
    EXPECT_EQ(g_pRenderer, renderer);
    return renderer;
  }
  u32 LentCount() const { return static_cast<u32>(pool.lent.size()); }

  // The renderer is given this object's address, so the pool has to outlive it; ReleaseMore
  // destroys the renderer while the pool still exists.
  FakeTargetPool pool;
  CRenderer* renderer = nullptr;
};

// With the default config the first three G-buffer ids are taken twice and the other five once.
TEST_F(RendererTest, DoubleMaskSevenTakesElevenGBufferTargetsAndReleaseReturnsAll) {
  AddFullPool();
  ASSERT_NE(Make(), nullptr);
  ASSERT_TRUE(renderer->AcquireTargets(SGBufferConfig{}));
  // The pool's log holds ids in the order they were requested, so filtering it to 1 to 8 checks
  // the order as well as the number: both copies of an id come before the next id.
  std::vector<u32> gbuffer;
  for (u32 id : pool.log)
    if (id >= 1 && id <= 8) gbuffer.push_back(id);
  EXPECT_EQ(gbuffer, (std::vector<u32>{1, 1, 2, 2, 3, 3, 4, 5, 6, 7, 8}));
  // The first index counts from zero, so 2 means id 3, which has a second copy, and 3 means id 4,
  // which has none.
  EXPECT_NE(renderer->GetGBuffer(2, 1), nullptr);
  EXPECT_EQ(renderer->GetGBuffer(3, 1), nullptr);
  // The sum is 33, exactly what AddFullPool supplies: 2 main targets, 11 for the G-buffer, 1 with
  // mips, 17 single ids and 2 of id 39. An acquire that skipped an id would fall short.
  EXPECT_EQ(LentCount(), 2u + 11 + 4 + 4 + 1 + 3 + 1 + 3 + 1 + 3);
  for (u32 v = 0; v < 3; ++v) {
    const orgl::CShadowMapper* single = renderer->GetViewBlock(v)->singleMapper;
    ASSERT_NE(single, nullptr);
    // The pool has a single target of id 16 and one each of 17 to 19, so the three views' mappers
    // share the same textures. The lookup with at() also throws if a mapper points to something
    // that isn't lent.
    EXPECT_EQ(pool.lent.at(single->m_shadowTextures[0]), 16u);
    ASSERT_EQ(single->m_extraCount, 3u);
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(pool.lent.at(single->m_extraTargets[k]), 17u + k);
  }
  for (u32 l = 0; l < CRenderer::kReflectionLevels; ++l) EXPECT_NE(renderer->GetReflectionLevel(l), nullptr) << l;
  EXPECT_EQ(renderer->GetReflectionLevel(6), nullptr);
  // Each level is a view of one mip: 64 >> 5 = 2 texels wide with a mip count of 1. Level 6 would
  // be the 1-texel mip and isn't offered.
  EXPECT_EQ(renderer->GetReflectionLevel(5)->width, 2u);
  EXPECT_EQ(renderer->GetReflectionLevel(5)->MipCount(), 1u);
  renderer->ReleaseTargets();
  EXPECT_EQ(renderer->GetReflectionLevel(0), nullptr);
  // The mappers outlive the targets. Release has to clear their pointers and counts, or they would
  // go on pointing to textures that the pool may lend to someone else.
  for (u32 v = 0; v < 3; ++v) {
    EXPECT_EQ(renderer->GetViewBlock(v)->singleMapper->m_shadowTextures[0], nullptr);
    EXPECT_EQ(renderer->GetViewBlock(v)->singleMapper->m_extraCount, 0u);
  }
  EXPECT_EQ(LentCount(), 0u);
  EXPECT_EQ(renderer->GetMainTarget(), nullptr);
}

// A failed acquire doesn't undo itself. The targets it got before the failure stay held, and the
// caller must call ReleaseTargets to give them back.
TEST_F(RendererTest, PoolWithoutASecondMainTargetFailsAfterTheMainTarget) {
  AddFullPool(1);
  ASSERT_NE(Make(), nullptr);
  EXPECT_FALSE(renderer->AcquireTargets(SGBufferConfig{}));
  // The trailing 0 is the request that found the pool empty: the log records requests, whether or
  // not they were met.
  EXPECT_EQ(pool.log, (std::vector<u32>{0, 23, 24, 25, 26, 0}));
  EXPECT_NE(renderer->GetMainTarget(), nullptr);
  renderer->ReleaseTargets();
  EXPECT_EQ(LentCount(), 0u);
}

TEST_F(RendererTest, LightGroupSettersCheckViewSetAndIndex) {
  ASSERT_NE(Make(), nullptr);
  const u32 words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Each triple breaks one limit: views run from 0 to 2, sets from 0 to 2 and indices from 0 to 3.
  const struct {
    u32 v, s, i;
  } refused[] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 4}};
  for (const auto& c : refused) renderer->SetLightGroup(c.v, c.s, c.i, words, nullptr, nullptr);
  for (u32 v = 0; v < 3; ++v) {
    const CViewPassBlock* b = renderer->GetViewBlock(v);
    for (u32 s = 0; s < 3; ++s) EXPECT_EQ(b->groupMasks[s], 0u);
    // 7 is what an untouched record holds here; a record filled from words would show words[1],
    // which is 2.
    EXPECT_EQ(b->groups[0].stencil[0][1], 7u);
  }
  renderer->SetLightGroup(1, 2, 3, words, nullptr, nullptr);
  // Records lie in one array of four per set, so set 2, index 3 is record 2 * 4 + 3 = 11 and its
  // mask bit is 1 << 3 = 8. The twelve words fill three stencil rows of four, which puts words[11]
  // = 12 at [2][3].
  const CViewPassBlock* b = renderer->GetViewBlock(1);
  EXPECT_EQ(b->groupMasks[2], 8u);
  EXPECT_EQ(b->groups[11].stencil[2][3], 12u);
  renderer->ClearLightGroup(1, 2, 3);
  EXPECT_EQ(b->groupMasks[2], 0u);
  // Clearing drops the mask bit and also puts the record's words back to defaults, 255 in this
  // place.
  EXPECT_EQ(b->groups[11].stencil[2][3], 255u);
}

TEST_F(RendererTest, ShadowSettersLimitTheirValues) {
  ASSERT_NE(Make(), nullptr);
  // A reference into the view block, so each check below sees what the latest setter stored.
  const SShadowSettings& s = renderer->GetViewBlock(0)->shadow;
  // Each split is raised to at least the one before it and kept within 0 to 15000, and a fourth
  // end of 15000 is added. In the first row 2000 is raised to 5000 and 20000 is cut to 15000; in
  // the second, -10 becomes 0.
  const struct {
    f32 in[3];
    f32 out[4];
  } splits[] = {
      {{5000, 2000, 20000}, {5000, 5000, 15000, 15000}},
      {{-10, 2000, 3000}, {0, 2000, 3000, 15000}},
  };
  for (const auto& c : splits) {
    renderer->SetShadowSplits(0, c.in);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(s.F(eSHADOW_SPLITS + k), c.out[k]) << k;
  }
  // The last argument switches limiting on: 20 is cut to 12 with it set and is stored as given
  // without it.
  renderer->SetShadowLimit(0, 20, 1);
  EXPECT_EQ(s.words[eSHADOW_LIMIT], 12u);
  renderer->SetShadowLimit(0, 20, 0);
  EXPECT_EQ(s.words[eSHADOW_LIMIT], 20u);
  // A negative bias becomes 0, and infinity becomes the largest finite float, so no infinite value
  // reaches the stored settings.
  const f32 bias[4] = {-1.0f, 0.5f, INFINITY, 2.0f};
  renderer->SetShadowBias(0, bias, 1);
  EXPECT_EQ(s.F(eSHADOW_BIAS), 0.0f);
  EXPECT_EQ(s.F(eSHADOW_BIAS + 2), 3.4028235e38f);
  // The same switch as for the limit: 0.5 is held to 0.2 with it set and kept at 0.5 without it.
  renderer->SetShadowOffset(0, 0.5f, 1);
  EXPECT_EQ(s.F(eSHADOW_OFFSET), 0.2f);
  renderer->SetShadowOffset(0, 0.5f, 0);
  EXPECT_EQ(s.F(eSHADOW_OFFSET), 0.5f);
}

TEST_F(RendererTest, DecalEntriesMasksResetAndRecordDefaults) {
  ASSERT_NE(Make(), nullptr);
  CViewPassBlock* b = renderer->GetViewBlock(2);
  // An entry with a non-zero first word counts as present, and storing the all-zero entry
  // afterwards takes it away again. Masks are kept per entry, with one bit per record, so record
  // 7, entry 1 is bit 7 of decalMasks[1].
  SDecalEntry on{};
  on.words[0] = std::bit_cast<u32>(0.5f);
  renderer->SetLightGroupDecal(2, 7, 1, on, 9);
  EXPECT_EQ(b->decalMasks[1], 1u << 7);
  SDecalEntry off{};
  renderer->SetLightGroupDecal(2, 7, 1, off, 9);
  EXPECT_EQ(b->decalMasks[1], 0u);
  renderer->SetLightGroupDecal(2, 12, 0, on, 9);  // no record 12
  renderer->SetLightGroupDecal(2, 0, 2, on, 9);   // no entry 2
  EXPECT_EQ(b->decalMasks[0], 0u);

  LightGroup& g = b->groups[7];
  // Reset is partial: it puts the stencil word and both decal words back to 1 but leaves the decal
  // entries alone, so the 77 written here survives.
  g.decals[0].words[1] = 77;
  g.stencilWord = 5;
  g.decalWords[0] = g.decalWords[1] = 9;
  g.Reset();
  EXPECT_EQ(g.stencilWord, 1u);
  EXPECT_EQ(g.decalWords[0], 1u);
  EXPECT_EQ(g.decalWords[1], 1u);
  EXPECT_EQ(g.decals[0].words[1], 77u);
  EXPECT_EQ(b->groups[0].decals[1].words[1], std::bit_cast<u32>(1.0f));
  for (u32 k = 16; k <= 18; ++k) EXPECT_EQ(b->fog[k], 0x3CB60B55u);
  EXPECT_EQ(b->snow[25], 1920u);
  EXPECT_EQ(b->lightVolume[15], 4u);

  // Two lists of nine words each, with the ninth word the count. The first asks for 9 and is held
  // to the 8 slots it has; the second asks for 3 and gets 3.
  const u32 lists[18] = {0, 1, 2, 3, 5, 4, 6, 7, 9, 0, 1, 2, 0, 0, 0, 0, 0, 3};
  renderer->SetReflectionTargetLists(lists);
  EXPECT_EQ(renderer->GetReflectionTargetList(0).count, 8u);
  EXPECT_EQ(renderer->GetReflectionTargetList(1).count, 3u);
}

// ---- draw callbacks

std::vector<std::string>* g_runs = nullptr;
// Draw callbacks are plain functions and can't capture, so the log is reached through g_runs. A
// test must point it at a live vector before it runs a list.
void RecordDrawRun(orgl::CScene*, u64 argument) { g_runs->push_back(std::to_string(argument)); }

// Higher keys run first, and items that share a key keep the order they were added in. Key 17
// isn't refused: argument 4 runs after key 3 and just before the later item of key 1, as it would
// if the low four bits alone counted (17 & 15 = 1).
TEST_F(RendererTest, ListsRunBucketsDownwardInAppendOrder) {
  ASSERT_NE(Make(), nullptr);
  std::vector<std::string> runs;
  g_runs = &runs;
  renderer->AddForwardDraw(0, 6, 1, RecordDrawRun);
  renderer->AddForwardDraw(0, 3, 2, RecordDrawRun);
  renderer->AddForwardDraw(0, 6, 3, RecordDrawRun);
  renderer->AddForwardDraw(0, 17, 4, RecordDrawRun);
  renderer->AddForwardDraw(0, 1, 5, RecordDrawRun);
  renderer->AddForwardDraw(3, 15, 6, RecordDrawRun);  // no view 3
  // Publish makes the frame record's list pointers lead to this view's lists; the runs below go
  // through those pointers.
  renderer->GetViewBlock(0)->Publish();
  const FrameRecord& f = renderer->GetFrame();
  f.lists[eLIST_FORWARD]->Run(f);
  EXPECT_EQ(runs, (std::vector<std::string>{"1", "3", "2", "4", "5"}));

  runs.clear();
  // A list bucket takes 32 items here and the 33rd is dropped without a report, so the last
  // argument to run is 100 + 31 = 131. These items are added after Publish and still run, because
  // the frame points to the block's own list.
  for (u32 k = 0; k < 33; ++k) renderer->AddParticleDraw(0, 0, 100 + k, RecordDrawRun);
  f.lists[eLIST_PARTICLES]->Run(f);
  ASSERT_EQ(runs.size(), 32u);
  EXPECT_EQ(runs.back(), "131");

  runs.clear();
  // Resetting empties the lists in place. The frame's pointers stay valid and running them does
  // nothing.
  renderer->ResetViewBlock(0);
  f.lists[eLIST_FORWARD]->Run(f);
  f.lists[eLIST_PARTICLES]->Run(f);
  EXPECT_TRUE(runs.empty());
  g_runs = nullptr;
}

TEST_F(RendererTest, ArenaHoldsSixtyFourItemsAndSceneItemsNeedABegunScene) {
  ASSERT_NE(Make(), nullptr);
  std::vector<std::string> runs;
  g_runs = &runs;
  // Two lists of 32 items use up the 64 places of the arena that a view's lists share.
  for (u32 list = 0; list < 2; ++list)
    for (u32 k = 0; k < 32; ++k) renderer->AddCascadeDraw(0, 0, list, k, RecordDrawRun);
  // List 2 is still empty, so its own length can't be what refuses this item; the full arena is.
  renderer->AddCascadeDraw(0, 0, 2, 64, RecordDrawRun);  // the 65th item
  CViewPassBlock* b = renderer->GetViewBlock(0);
  EXPECT_EQ(b->arena.GetCount(), 64u);
  b->Publish();
  FrameRecord& f = renderer->GetFrame();
  f.lists[eLIST_CASCADE0 + 2]->Run(f);
  EXPECT_TRUE(runs.empty());

  // The reset also hands back the arena's places; without it there would be no room for the main
  // item below.
  renderer->ResetViewBlock(0);
  renderer->AddMainDraw(0, 0, 8, 7, RecordDrawRun);
  f.camera = nullptr;  // the scene cannot begin
  f.lists[eLIST_MAIN]->Run(f);
  EXPECT_TRUE(runs.empty());
  g_runs = nullptr;
}

// These bodies are empty on purpose: the functions are never judged by what they do, just by their
// addresses, which WalkDrawList turns into short names.
void FakeGeometryDraw(orgl::CScene*, u64) {}
void FakeListDraw(orgl::CScene*, u64) {}
void FakeOpaqueDraw(orgl::CScene*, u64) {}
void FakeEffectHook1(orgl::CScene*, u64) {}
void FakeEffectHook4(orgl::CScene*, u64) {}
void FakeClusterDraw(CClusterLightList*, u64) {}
void FakeLocalLights(CClusterLightList*, u64) {}
std::vector<std::string>* g_registered = nullptr;
// The three registration fakes log a name and a number, so a test can check which of them ran, for
// which view or player, and in what order.
void FakeRegisterLists(CRenderer*, u32 view) { g_registered->push_back("view" + std::to_string(view)); }
void FakeRegisterPlayer(CRenderer*, u32 player) { g_registered->push_back("player" + std::to_string(player)); }
void FakeRegisterStage(CRenderer*, u32 view) { g_registered->push_back("stage" + std::to_string(view)); }
u32 FakeEventState() { return eSTATE_BATTLE_CUTSCENE; }

// "key:context:argument:function" for each item, walking the chain.
std::vector<std::string> WalkDrawList(const CDrawCallbackList& list) {
  // In the chain a node without an item heads a bucket, and the highest bucket comes first. The
  // first pass counts the heads so that the second can count down to each key: with three heads
  // the items after the first print as 2 and those after the last as 0.
  std::vector<std::string> out;
  int bucket = 0;
  for (const CDrawCallbackList::S_NODE* n = list.First(); n; n = n->next) bucket += n->item ? 0 : 1;
  for (const CDrawCallbackList::S_NODE* n = list.First(); n; n = n->next) {
    if (!n->item) {
      --bucket;
      continue;
    }
    std::string s = std::to_string(bucket);
    // The item's class decides the layout. Scene items print their context index, while plain and
    // cluster items have none and print a dash. A function that a branch doesn't know becomes a
    // question mark, except that any cluster function other than FakeClusterDraw prints as lights.
    if (auto* i = dynamic_cast<const CSceneDrawItem*>(n->item)) {
      s += ":" + std::to_string(i->contextIndex) + ":" + std::to_string(i->argument) + ":" +
           (i->function == FakeListDraw ? "draw" : i->function == FakeOpaqueDraw ? "opaque" : i->function == FakeGeometryDraw ? "geometry"
            : i->function == FakeEffectHook1 ? "hook1" : i->function == FakeEffectHook4 ? "hook4" : "?");
    } else if (auto* p = dynamic_cast<const CPlainDrawItem*>(n->item)) {
      s += ":-:" + std::to_string(p->argument) + ":" +
           (p->function == FakeListDraw ? "draw" : p->function == FakeEffectHook1 ? "hook1" : "?");
    } else if (auto* c = dynamic_cast<const CClusterDrawItem*>(n->item)) {
      s += ":-:" + std::to_string(c->argument) + ":" + (c->function == FakeClusterDraw ? "cluster" : "lights");
    }
    out.push_back(s);
  }
  return out;
}

TEST_F(RendererTest, BattleSetupRegistersTheEffectAndFigureDraws) {
  ASSERT_NE(Make(), nullptr);
  std::vector<std::string> registered;
  g_registered = &registered;
  SViewDrawSeams seams;
  seams.registerViewLists = FakeRegisterLists;
  seams.registerPlayerViewList = FakeRegisterPlayer;
  seams.registerStageDraws = FakeRegisterStage;
  seams.effectManager = true;
  // Three different numbers, so that each expected string below shows which effect list an item
  // came from.
  seams.effectLists[0] = 11;
  seams.effectLists[1] = 12;
  seams.effectLists[2] = 13;
  seams.callDrawListDraw = FakeListDraw;
  seams.callDrawListDrawOpaqueAlternate = FakeOpaqueDraw;
  seams.effectGeometry = FakeGeometryDraw;
  seams.effectCluster = FakeClusterDraw;
  seams.submitLocalLights = FakeLocalLights;
  seams.battleSceneView = 55;
  seams.figurePlaneManager = [] { return true; };
  seams.extraStaticList = 99;
  seams.extraStaticDraw = FakeListDraw;
  SetViewDrawSeams(seams);
  renderer->AddForwardDraw(0, 0, 1, FakeListDraw);  // emptied by the set-up
  EXPECT_EQ(SetupBattleViewDraws(), 1u);
  // The view's own lists come first, then the stage draws, then one call for each of the two
  // players.
  EXPECT_EQ(registered, (std::vector<std::string>{"view0", "stage0", "player0", "player1"}));
  const CViewPassBlock* b = renderer->GetViewBlock(0);
  // Read "5:2:12:draw" as key 5, context 2, argument 12. List 12 therefore runs first, the extra
  // static list at key 3 comes between, and list 11 runs last at key 0.
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_MAIN]), (std::vector<std::string>{"5:2:12:draw", "3:0:99:draw", "0:2:11:draw"}));
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_GEOMETRY0]), (std::vector<std::string>{"5:2:11:geometry"}));
  // The same three items as in the main list, but the effect lists go through the opaque-alternate
  // callback. The extra static list keeps its own function in both.
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_FINAL]), (std::vector<std::string>{"5:2:12:opaque", "3:0:99:draw", "0:2:11:opaque"}));
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_PARTICLES]), (std::vector<std::string>{"0:-:13:draw"}));
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_CLUSTER]), (std::vector<std::string>{"0:-:0:cluster"}));
  EXPECT_TRUE(WalkDrawList(b->lists[eLIST_FORWARD]).empty());
  // The local lights aren't an item of the cluster list: they sit in a separate prepare slot of
  // the block, with the battle scene view as argument.
  EXPECT_EQ(b->clusterPrepare.function, FakeLocalLights);
  EXPECT_EQ(b->clusterPrepare.argument, 55u);

  // The effect manager's own hooks for its lists; the figure list keeps the model lists' callback.
  seams.effectListDraw = FakeEffectHook1;
  seams.effectListDrawAlternate = FakeEffectHook4;
  SetViewDrawSeams(seams);
  SetupBattleViewDraws();
  // The first hook replaces the normal callback in the main and particle lists, the alternate hook
  // the one in the final list. Keys, contexts and arguments don't change, and nor does the entry
  // for list 99.
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_MAIN]), (std::vector<std::string>{"5:2:12:hook1", "3:0:99:draw", "0:2:11:hook1"}));
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_FINAL]), (std::vector<std::string>{"5:2:12:hook4", "3:0:99:draw", "0:2:11:hook4"}));
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_PARTICLES]), (std::vector<std::string>{"0:-:13:hook1"}));

  seams.currentFlowState = FakeEventState;  // the event scene has no figure draws in the battle set-up
  // Without the effect manager lists 11 and 12 disappear too, so an empty main list shows that the
  // battle set-up also left out list 99 in this state.
  seams.effectManager = false;
  SetViewDrawSeams(seams);
  registered.clear();
  SetupBattleViewDraws();
  EXPECT_TRUE(WalkDrawList(b->lists[eLIST_MAIN]).empty());
  // The event set-up does add list 99 in the same state. The log now ends with the stage entry,
  // where the battle set-up would have ended it with player1.
  SetupEventViewDraws();
  EXPECT_EQ(WalkDrawList(b->lists[eLIST_MAIN]), (std::vector<std::string>{"3:0:99:draw"}));
  EXPECT_EQ(registered.back(), "stage0");  // no player lists

  seams.figurePlaneManager = [] { return false; };  // no figure-plane set: no figure list
  SetViewDrawSeams(seams);
  SetupEventViewDraws();
  EXPECT_TRUE(WalkDrawList(b->lists[eLIST_MAIN]).empty());
  EXPECT_TRUE(WalkDrawList(b->lists[eLIST_FINAL]).empty());
  g_registered = nullptr;
}

// ---- shadow slots

// The battle presentation's figure: a black plane two units on a side.
TEST_F(RendererTest, TheRendererHoldsABlackTwoByTwoFigurePlane) {
  ASSERT_NE(Make(), nullptr);
  const orgl::CFigurePlane* figure = renderer->GetFigure();
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->GetKind(), orgl::CFigurePlane::kKind);
  EXPECT_EQ(figure->m_colour, 0xFF000000u);
  // The renderer holds the one reference to the figure; GetFigure hands out the pointer without
  // adding another.
  EXPECT_EQ(figure->GetRefCount(), 1u);
  f32 corner[2] = {};
  u32 colour = 0;
  // Reads the vertices back from the stream to check what was written, not just the figure's
  // fields. The copies are made before Unlock because the pointer can't be counted on after it. A
  // plane two units wide has corners at 1 and -1.
  const auto* bytes =
      static_cast<const u8*>(figure->m_stream->Lock(0, orgl::CFigurePlane::kStreamBytes, orgl::kLockRead));
  ASSERT_NE(bytes, nullptr);
  std::memcpy(corner, bytes + 2 * orgl::CFigurePlane::kVertexBytes, sizeof corner);  // vertex 2: (hw, -hh)
  std::memcpy(&colour, bytes + 2 * orgl::CFigurePlane::kVertexBytes + 24, sizeof colour);
  figure->m_stream->Unlock();
  EXPECT_EQ(corner[0], 1.0f);
  EXPECT_EQ(corner[1], -1.0f);
  EXPECT_EQ(colour, 0xFF000000u);
}

TEST_F(RendererTest, ShadowMapSizeFollowsTheSetting) {
  // Indexed by setting. Setting 3 gives the 2-texel map that Make relies on, and setting 4 gives
  // the same 2048 as setting 1.
  const u32 sizes[] = {4096, 2048, 1024, 2, 2048};
  for (u32 s = 0; s < 5; ++s) EXPECT_EQ(GetShadowMapSize(s), sizes[s]) << s;
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(renderer->GetShadowSlots()->GetTextureSize(), 2u);
  // One registration per view, already made by Create. Calling RegisterCascadeMappers with 0 must
  // not add the mappers a second time.
  EXPECT_EQ(renderer->GetShadowSlots()->GetRegisteredCount(), 3u);
  renderer->RegisterCascadeMappers(0);
  EXPECT_EQ(renderer->GetShadowSlots()->GetRegisteredCount(), 3u);
}

TEST_F(RendererTest, CascadeEndsAreARunningMaximum) {
  ASSERT_NE(Make(), nullptr);
  orgl::CCascadeShadowMapper* m = renderer->GetViewBlock(0)->cascadeMapper;
  ASSERT_NE(m, nullptr);
  // Each end is the largest split so far: 1000, 3000, then max(3000, 2000) = 3000, then 15000. The
  // ends therefore never step backwards, even when the input does.
  const f32 splits[6] = {1000, 3000, 2000, 15000, 20000, 30000};
  SetCascadeEnds(m, 4, splits);
  const f32 ends[4] = {1000, 3000, 3000, 15000};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(m->m_block.splits[k], ends[k]);
  // A count of 6 is held to the mapper's four cascades, so 20000 and 30000 are never read and the
  // last end stays 15000.
  SetCascadeEnds(m, 6, splits);  // reads 4
  EXPECT_EQ(m->m_block.count, 4u);
  EXPECT_EQ(m->m_block.splits[3], 15000.0f);
}

TEST_F(RendererTest, ReceiverBoxOfAPerspectiveView) {
  // A 30-degree view, so half the angle is 0.2617994. At depth 15000 the half height is 0.26795 *
  // 15000 + 1, about 4020, and the half width is 16/9 of the part before the 1, plus 1, about
  // 7146. The extra unit applies to the sides alone; depth runs from -far to -near because the
  // view looks down negative z.
  const SReceiverBox box = ComputeReceiverBox(0.5235988f, 16.0f / 9.0f, 64.0f, 15000.0f);
  const f32 w = 16.0f / 9.0f * std::tan(0.2617994f) * 15000.0f + 1.0f;
  const f32 h = std::tan(0.2617994f) * 15000.0f + 1.0f;
  EXPECT_FLOAT_EQ(box.min[0], -w);
  EXPECT_FLOAT_EQ(box.max[0], w);
  EXPECT_FLOAT_EQ(box.max[1], h);
  EXPECT_EQ(box.min[2], -15000.0f);
  EXPECT_EQ(box.max[2], -64.0f);
}

TEST_F(RendererTest, FailedBeginLeavesStackAndStatusAndEndDoesNothing) {
  ASSERT_NE(Make(), nullptr);
  CShadowSlotManager* m = renderer->GetShadowSlots();
  CViewPassBlock* b = renderer->GetViewBlock(0);
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 500, 2000, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 0.5235988f, 64.0f, 20000.0f,
                        16.0f / 9.0f, 0.0f);
  // Fills the slot manager's stack word by word until Push refuses, so the submit below can't get
  // any room.
  while (m->Push(1)) {
  }
  const u32 full = m->GetUsed();
  EXPECT_EQ(full, CShadowSlotManager::kStackWords);
  // Set by hand to show that a submit clears the done flag even when it fails; otherwise a result
  // from before could pass for a new one.
  b->status.cascadedDone = 1;
  EXPECT_EQ(renderer->SubmitToSlot(0, camera, nullptr), nullptr);
  EXPECT_EQ(m->GetUsed(), full);
  EXPECT_EQ(b->status.cascadedStarted, 0u);
  EXPECT_EQ(b->status.cascadedDone, 0u);
  // Nothing was started, so clearing must neither set the done flag nor rewind the stack.
  renderer->ClearSlot(0);
  EXPECT_EQ(b->status.cascadedDone, 0u);
  EXPECT_EQ(m->GetUsed(), full);
  // Leaves one word in use instead of none. The last check can then tell a rewind to the level
  // before the submit, 1, from a full reset to 0.
  m->Rewind(1);
  EXPECT_EQ(m->GetUsed(), 1u);

  const u32 fit[8] = {0, std::bit_cast<u32>(-1.0f), 0, 7, 0, 0, 0, 0};
  orgl::CCascadeShadowMapper* mapper = renderer->SubmitToSlot(0, camera, fit);
  ASSERT_EQ(mapper, b->cascadeMapper);
  EXPECT_NE(mapper->m_boundsFunction, nullptr) << "the casters' bounds function is the mapper's until its frame ends";
  EXPECT_EQ(b->status.cascadedStarted, 1u);
  EXPECT_GT(m->GetUsed(), 1u);
  // The camera's far plane is 20000, but the mapper's view is cut to the 15000 shadow range.
  EXPECT_EQ(mapper->m_view.camera.farZ, 15000.0f);
  EXPECT_EQ(mapper->m_cascadeCount, 4u);
  // Ends what SubmitToSlot began: started turns into done and the stack words are given back. The
  // two calls must come in this order, as the failed case above shows.
  renderer->ClearSlot(0);
  EXPECT_EQ(b->status.cascadedDone, 1u);
  EXPECT_EQ(b->status.cascadedStarted, 0u);
  EXPECT_EQ(m->GetUsed(), 1u);
}

TEST_F(RendererTest, LightVolumeStepsAreThirtyOneOnTheFirstFrame) {
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(renderer->GetState(), 2u);
  EXPECT_EQ(renderer->GetLinearDepthMode(), 1u);
  EXPECT_TRUE(renderer->IsFogFirstFrame());
  u32 limit = 0, flags = 0, volume[3] = {};
  renderer->GetFogSettings(&limit, &flags, volume);
  EXPECT_EQ(limit, 3u);
  EXPECT_EQ(volume[0] * volume[1] * volume[2], 160u * 90 * 64);
  // The call changes state: the first one gives 31 for an argument of 0, while the third gives 1
  // for the same argument. The order of these three lines matters.
  EXPECT_EQ(renderer->TakeLightVolumeStepCount(0.0f), 31u);
  EXPECT_EQ(renderer->TakeLightVolumeStepCount(1.0f), 25u);
  EXPECT_EQ(renderer->TakeLightVolumeStepCount(0.0f), 1u);
}

u32 g_flushes = 0;
void CountFlush() { ++g_flushes; }

// Create must fail as a whole: it returns null, leaves g_pRenderer unset and keeps no heap memory.
TEST_F(RendererTest, CreationWithoutADeviceFailsCleanlyAndRegistrationWaitsOnRequest) {
  SRendererDesc desc;
  desc.scene = Scene();
  EXPECT_EQ(CRenderer::Create(&heap, desc), nullptr);  // no shadow map without a device
  EXPECT_EQ(g_pRenderer, nullptr);
  EXPECT_EQ(heap.GetUsedSize(), 0u);

  ASSERT_NE(Make(), nullptr);
  g_flushes = 0;
  SetRendererFlushFunction(CountFlush);
  renderer->RegisterCascadeMappers(0);
  EXPECT_EQ(g_flushes, 0u);
  renderer->RegisterCascadeMappers(1);
  EXPECT_EQ(g_flushes, 1u);
  // The flush function is a global that ReleaseMore doesn't restore, so the test takes its counter
  // out itself.
  SetRendererFlushFunction(nullptr);
}

TEST_F(RendererTest, SceneItemsDrawInsideTheFrameScene) {
  ASSERT_NE(Make(), nullptr);
  std::vector<std::string> runs;
  g_runs = &runs;
  renderer->AddMainDraw(0, 0, 8, 1, RecordDrawRun);
  renderer->AddMainDraw(0, 0, 2, 2, RecordDrawRun);  // context 2 unset: the default
  // An item with a null function never shows up in the log and doesn't stop the items around it.
  renderer->AddMainDraw(0, 0, 8, 3, nullptr);
  renderer->GetViewBlock(0)->Publish();
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 500, 2000, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 0.5235988f, 64.0f, 20000.0f,
                        16.0f / 9.0f, 0.0f);
  FrameRecord& f = renderer->GetFrame();
  f.camera = &camera;
  f.lists[eLIST_MAIN]->Run(f);
  EXPECT_TRUE(runs.empty());  // no light context: the scene does not begin
  orgl::CSceneContext* context = orgl::CSceneContext::Create(1, nullptr);
  ASSERT_NE(context, nullptr);
  renderer->SetDefaultLightContext(0, context);
  renderer->GetViewBlock(0)->Publish();
  // The run that couldn't begin left the items in the list, so the same two draw now without being
  // added again.
  f.lists[eLIST_MAIN]->Run(f);
  EXPECT_EQ(runs, (std::vector<std::string>{"1", "2"}));
  // Taken out before the reference counts below, so that the light context slot can't affect them.
  renderer->SetDefaultLightContext(0, nullptr);
  // Held references: each setter holds the new object and lets the old go.
  renderer->SetSharedResources(context, context);
  renderer->SetSharedResourceB(context);
  renderer->SetDefaultFog(context);
  // Creation gave one reference, the two shared slots add two, and resource B and the fog one
  // each, which makes 5. Releasing the test's own leaves 4, and from here on the renderer alone
  // keeps the object alive.
  EXPECT_EQ(orgl::ReleaseResourceRef(context), 4u);
  // Empties the first shared slot and keeps the second. With B and the fog cleared as well, the
  // count goes 4, 3, 2, 1.
  renderer->SetSharedResources(nullptr, context);
  renderer->SetSharedResourceB(nullptr);
  renderer->SetDefaultFog(nullptr);
  EXPECT_EQ(renderer->GetDefaultFog(), nullptr);
  // Adding and releasing a reference reads the count without changing it. The 1 left is the second
  // shared slot's, and the last SetSharedResources call drops it.
  orgl::AddResourceRef(context);
  EXPECT_EQ(orgl::ReleaseResourceRef(context), 1u);
  renderer->SetSharedResources(nullptr, nullptr);
  g_runs = nullptr;
}

// Starts as a non-null address, so that finding null later proves the setter was called with null.
const void* g_drawParameter = &g_flushes;
u32 g_selection = 0;
void SetDrawParameter(const void* p) { g_drawParameter = p; }
void SetSelection(u32 s) { g_selection = s; }

TEST_F(RendererTest, SceneDrawParameterAndPassFlags) {
  SViewDrawSeams seams;
  seams.setSceneDrawParameter = SetDrawParameter;
  seams.setSceneSelection = SetSelection;
  SetViewDrawSeams(seams);
  EXPECT_EQ(SetSceneDrawParam({nullptr, 4}), 1u);
  EXPECT_EQ(g_drawParameter, nullptr);  // the object's default
  EXPECT_EQ(g_selection, 4u);
  // A given object is passed on as it is; the reset then sends null again, with a selection of
  // 0xFFFFFFFF.
  SetSceneDrawParam({&g_selection, 2});
  EXPECT_EQ(g_drawParameter, &g_selection);
  ResetSceneDrawParam();
  EXPECT_EQ(g_drawParameter, nullptr);
  EXPECT_EQ(g_selection, 0xFFFFFFFFu);

  EXPECT_EQ(SetDefaultPassFlags(), 1u);  // no renderer: nothing
  ASSERT_NE(Make(), nullptr);
  SetDefaultPassFlags();
  EXPECT_EQ(renderer->GetPassFlags()[0], 1u);
  EXPECT_EQ(renderer->GetPassFlags()[1], 1u);
  // Each row is two lists of nine words with the count in the ninth, so three rows fill target
  // lists 0 to 5 in order. Row 1 gives lists 2 and 3 a count of 5, and its word 4 is the index 7
  // checked last. A list may be empty, as list 4 is.
  const u32 lists[3][18] = {{0, 1, 2, 3, 5, 4, 6, 0, 7, 0, 1, 2, 3, 5, 4, 6, 0, 7},
                            {0, 1, 2, 5, 7, 0, 0, 0, 5, 0, 1, 2, 5, 7, 0, 0, 0, 5},
                            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 5, 4, 6, 0, 7}};
  renderer->SetTargetLists(lists[0], lists[1], lists[2]);
  const u32 counts[6] = {7, 7, 5, 5, 0, 7};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(renderer->GetTargetList(i).count, counts[i]) << i;
  EXPECT_EQ(renderer->GetTargetList(2).indices[4], 7u);
}

TEST_F(RendererTest, ModelDrawListSetRegistersItsListsByKey) {
  ASSERT_NE(Make(), nullptr);
  // Items carry arguments made from pointers to the lists inside this object, so it has to exist
  // for as long as those items may run.
  CModelDrawListSet set;
  set.RegisterViewLists(renderer, 0);
  set.RegisterPlayerViewList(renderer, 1);
  CModelDrawListSet::SView& view = set.View(0);
  using Item = std::pair<u64, SceneDrawFunction>;
  // Run order: higher keys first, each key in registration order.
  auto walk = [&](u32 v, u32 list) {
    std::vector<Item> items;
    // Walks the block's own chain, so no Publish is needed. Bucket heads have no item, both casts
    // give null for them and they are skipped.
    for (const CDrawCallbackList::S_NODE* n = renderer->GetViewBlock(v)->lists[list].First(); n; n = n->next)
      if (auto* item = dynamic_cast<const CSceneDrawItem*>(n->item)) {
        EXPECT_EQ(item->contextIndex, 0u);
        items.push_back({item->argument, item->function});
      } else if (auto* plain = dynamic_cast<const CPlainDrawItem*>(n->item)) {
        items.push_back({plain->argument, plain->function});
      }
    return items;
  };
  auto arg = [](CModelStateDrawList& list) { return ListArgument(&list); };
  EXPECT_EQ(walk(0, eLIST_MAIN), (std::vector<Item>{{arg(view.main), &CallDrawListDraw},
                                                    {arg(view.opaque), &CallDrawListDraw},
                                                    {arg(view.blended), &CallDrawListDraw},
                                                    {arg(view.translucent), &CallDrawListDraw}}));
  // The geometry pass takes just the main and opaque lists, and the final pass takes the main,
  // blended and translucent ones. Each pass has its own callback for the same list argument.
  EXPECT_EQ(walk(0, eLIST_GEOMETRY0), (std::vector<Item>{{arg(view.main), &CallDrawListDrawOpaqueAlternate},
                                                         {arg(view.opaque), &CallDrawListDrawOpaqueAlternate}}));
  EXPECT_EQ(walk(0, eLIST_FINAL), (std::vector<Item>{{arg(view.main), &CallDrawListDrawTranslucent},
                                                     {arg(view.blended), &CallDrawListDrawTranslucent},
                                                     {arg(view.translucent), &CallDrawListDrawTranslucent}}));
  for (u32 i = 0; i < 4; ++i)
    EXPECT_EQ(walk(0, eLIST_CASCADE0 + i), (std::vector<Item>{{arg(view.cascades.lists[i]), &CallDrawListDraw}}));
  // View 0 is the shared view, so player 1's list goes to view 2.
  EXPECT_EQ(walk(2, eLIST_MAIN), (std::vector<Item>{{arg(set.Player(1)), &CallDrawListDraw}}));
  EXPECT_EQ(walk(2, eLIST_FINAL), (std::vector<Item>{{arg(set.Player(1)), &CallDrawListDrawTranslucent}}));
}

}  // namespace

namespace {

TEST_F(RendererTest, InitCreatesTheLightVolumeAndTheFog) {
  // Both settings are tried in one test. Each round must destroy its renderer before the next,
  // because g_pRenderer can name just one at a time.
  for (const u8 fogShadows : {0, 1}) {
    SRendererDesc desc;
    desc.scene = Scene();
    // No pool is given: creation makes the light volume and the fog without borrowing any targets.
    desc.device = device;
    desc.fogShadows = fogShadows;
    CRenderer* r = CRenderer::Create(&heap, desc);
    ASSERT_NE(r, nullptr);
    CLPVRenderer* lpv = r->GetLightVolumeRenderer();
    CLPVVolume* volume = r->GetLightVolume();
    ASSERT_NE(lpv, nullptr);
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(lpv->IsSingleCascade());
    EXPECT_EQ(volume->GetCascadeCount(), 1u);
    for (u32 axis = 0; axis < 3; ++axis) EXPECT_EQ(volume->GetGridSize(axis), 32u);
    for (u32 step = 0; step < eLPV_STEPS; ++step) EXPECT_NE(volume->GetStepBuffers(step), nullptr) << step;

    orgl::CVolumetricFog* fog = r->GetFog();
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->GetSetCount(), 3u);
    EXPECT_NE(fog->GetNoiseTexture(), nullptr);
    EXPECT_NE(fog->GetLightBuffer(0, orgl::eVFL_PARALLEL - 1), nullptr);
    ASSERT_NE(r->GetFogData(), nullptr);
    const orgl::CDX11VolumeTexture* integrated = r->GetFogData()->GetIntegrated();
    ASSERT_NE(integrated, nullptr);
    EXPECT_EQ(integrated->m_binding.width, 160u);
    EXPECT_EQ(integrated->m_binding.height, 90u);
    EXPECT_EQ(integrated->m_binding.depth, 64u);
    u32 limit = 0, flags = 0, size[3] = {};
    r->GetFogSettings(&limit, &flags, size);
    // Bit 0 is set in both rounds; the shadow flag is added when fogShadows is on, and the three
    // shadow textures exist in that case alone.
    EXPECT_EQ(flags, fogShadows ? 1u | kFogFlagShadows : 1u);
    for (u32 k = 0; k < 3; ++k) {
      const orgl::CDX11Texture* t = r->GetFogShadow(k);
      if (!fogShadows) {
        EXPECT_EQ(t, nullptr);
        continue;
      }
      ASSERT_NE(t, nullptr) << k;
      EXPECT_EQ(t->m_binding.width, 512u);
      EXPECT_EQ(t->m_binding.height, 512u);
    }
    CRenderer::Destroy(r);
    EXPECT_EQ(g_pRenderer, nullptr);
  }
}

// Every allocation of Create fails in turn (the light volume, the fog and
// its shadow textures among them): each failure gives back all it took.
TEST_F(RendererTest, EveryFailedAllocationOfCreateReleasesEverything) {
  SRendererDesc desc;
  desc.scene = Scene();
  desc.device = device;
  desc.shadowsSetting = 3;
  desc.fogShadows = 1;
  // The baseline is measured, not taken as zero, so the comparison holds whatever the fixture has
  // already put in the heap.
  const u64 before = heap.GetUsedSize();
  i64 budget = 0;
  // Each round lets one more allocation through than the last, so the failure moves step by step
  // through Create until nothing fails. The bound of 4096 keeps the loop finite if Create never
  // succeeds.
  for (; budget < 4096; ++budget) {
    ::talv::testing::CFailingAllocator failing(&heap, budget);
    CRenderer* r = CRenderer::Create(&failing, desc);
    if (r) {
      EXPECT_NE(r->GetFog(), nullptr);
      // Destroyed inside the round, because the renderer's memory came through the failing
      // allocator, which goes out of scope at the end of the loop body.
      CRenderer::Destroy(r);
      EXPECT_EQ(heap.GetUsedSize(), before);
      break;
    }
    EXPECT_EQ(g_pRenderer, nullptr);
    // Fatal, so a leak stops at the first budget that shows it; later rounds would all be off by
    // the same bytes.
    ASSERT_EQ(heap.GetUsedSize(), before) << "budget " << budget;
  }
  EXPECT_LT(budget, 4096) << "Create never succeeded";
  // Guards against a loop that ended too early: a Create that succeeded after a handful of
  // allocations would have tested few of the failure paths.
  EXPECT_GT(budget, 8);  // shadow slots, figure, light volume, fog, data, blocks and mappers
}

}  // namespace

namespace {

// (argument, function) of a list's items in run order.
std::vector<std::pair<u64, SceneDrawFunction>> ItemsOf(const CDrawCallbackList* list) {
  // A null list gives an empty result. Bucket heads and cluster items match neither cast and are
  // left out.
  std::vector<std::pair<u64, SceneDrawFunction>> items;
  for (const CDrawCallbackList::S_NODE* n = list ? list->First() : nullptr; n; n = n->next) {
    if (auto* scene = dynamic_cast<const CSceneDrawItem*>(n->item)) {
      EXPECT_EQ(scene->contextIndex, 0u);
      items.emplace_back(scene->argument, scene->function);
    } else if (auto* plain = dynamic_cast<const CPlainDrawItem*>(n->item)) {
      items.emplace_back(plain->argument, plain->function);
    }
  }
  return items;
}

TEST_F(RendererTest, ModelDrawListSetRegistersItsViewAndPlayerLists) {
  ASSERT_NE(Make(), nullptr);
  CModelDrawListSet set;
  // Here the set is given the heap through Init, and the lists are read through the published
  // frame record, not from the view block itself.
  ASSERT_TRUE(set.Init(nullptr, &heap));
  set.RegisterViewLists(renderer, 0);
  set.RegisterPlayerViewList(renderer, 1);
  renderer->GetViewBlock(0)->Publish();
  CModelDrawListSet::SView& v = set.View(0);
  const u64 main = ListArgument(&v.main), opaque = ListArgument(&v.opaque), blended = ListArgument(&v.blended),
            translucent = ListArgument(&v.translucent);
  using Items = std::vector<std::pair<u64, SceneDrawFunction>>;
  const FrameRecord& f = renderer->GetFrame();
  EXPECT_EQ(ItemsOf(f.lists[eLIST_MAIN]), (Items{{main, &CallDrawListDraw},
                                                  {opaque, &CallDrawListDraw},
                                                  {blended, &CallDrawListDraw},
                                                  {translucent, &CallDrawListDraw}}))
      << "keys 6 before keys 3";
  EXPECT_EQ(ItemsOf(f.lists[eLIST_GEOMETRY0]),
            (Items{{main, &CallDrawListDrawOpaqueAlternate}, {opaque, &CallDrawListDrawOpaqueAlternate}}));
  EXPECT_EQ(ItemsOf(f.lists[eLIST_FINAL]), (Items{{main, &CallDrawListDrawTranslucent},
                                                   {blended, &CallDrawListDrawTranslucent},
                                                   {translucent, &CallDrawListDrawTranslucent}}));
  for (u32 i = 0; i < 4; ++i)
    EXPECT_EQ(ItemsOf(f.lists[eLIST_CASCADE0 + i]), (Items{{ListArgument(&v.cascades.lists[i]), &CallDrawListDraw}}))
        << i;
  // Publishing view 2 points the same frame slots at that view's lists, so the main list now shows
  // player 1's entry in place of view 0's four.
  renderer->GetViewBlock(2)->Publish();
  EXPECT_EQ(ItemsOf(f.lists[eLIST_MAIN]), (Items{{ListArgument(&set.Player(1)), &CallDrawListDraw}}))
      << "player 1 in view 2";
  // Gives back what Init took while the test heap still exists.
  set.Term();
}

// The overlay pass runs over what the frame left: never while a frame is
// being rendered; after it, the material colour goes back to white.
TEST_F(RendererTest, TheOverlayPassRunsOnlyAfterTheFrame) {
  AddFullPool();
  Make();
  orgl::CShaderStateManager* shaders = orgl::CShaderStateManager::Peek();
  ASSERT_NE(shaders, nullptr);
  CSceneCamera camera;
  camera.SetupDefault({0, 300, 0, 1}, {0, 0, 100, 1}, 1.7777778f);
  // A grey that the pass would overwrite, which makes the colour a sign of whether the pass ran.
  shaders->SetMaterialColor({0.5f, 0.5f, 0.5f, 1.0f});
  CRenderPass::Begin(renderer, 1, CRenderPass::kDefaultBeginFlags);
  // Called between Begin and End, so it must return without touching the shader state.
  renderer->DrawOverlayPass(camera);
  EXPECT_EQ(shaders->GetMaterialColor().x, 0.5f) << "a frame is still being rendered";
  CRenderPass::End(renderer, CRenderPass::kDefaultEndFlags);
  renderer->DrawOverlayPass(camera);
  EXPECT_EQ(shaders->GetMaterialColor().x, 1.0f);
  EXPECT_EQ(shaders->GetMaterialColor().w, 1.0f);
}

}  // namespace
