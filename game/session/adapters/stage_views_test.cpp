// The stage views' services over a scene root on the CPU device: each of the
// stage's pass lists lands in its renderer list and reaches the stage's
// callback with the frame's recording context until the draws are
// forgotten; the light lists and effects go to the scene view and the
// stage's effects.
#include "game/session/adapters/stage_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/session/adapters/battle_views.h"
#include "app/adapters/render.h"
#include "game/session/frame_services.h"
#include "game/battle/state/battle_state.h"
#include "game/render/battle_view.h"
#include "game/render/render_system_test_support.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/render/scene_view.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_pass_block.h"
#include "game/render/view_passes.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_environment.h"
#include "game/stage/stage.h"
#include "game/render/render_target_pool.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_terrain.h"
#include "engine/scene/shadow_mapper.h"

namespace stage_view_services_test {
namespace {

u32 Width() { return 64; }
u32 Height() { return 36; }

struct SCall {
  void* object;
  bool hasContext;
  bool hasShaderSlot;
};
std::vector<SCall> g_calls;

void RecordStageDraw(StagePassDrawContext* pass, void* object) {
  g_calls.push_back({object, pass->context != nullptr, pass->currentShader != nullptr});
}

class StageViewServicesTest : public talv::testing::RenderSystemTest {
 protected:
  void SetUp() override {
    RenderSystemTest::SetUp();
    if (HasFatalFailure()) return;
    talv::fixtures::AddRenderSystemFiles(env.source, {});
    root = CreateSceneRoot(&heap, 0, SceneRootDesc(Width, Height));
    ASSERT_NE(root, nullptr);
    g_pBattleMain = &main;
    g_BattleGlobals.playerCount = 1;
    g_calls.clear();
    g_FrameServices.targetPool = adapters::RenderTargetPool();  // as the root fills it
  }
  void ReleaseMore() override {
    adapters::ForgetStageDraws();
    adapters::ReleaseBattleViews(&main);
    g_pBattleMain = nullptr;
    g_FrameServices.targetPool = nullptr;
    SetViewDrawSeams({});
    DestroySceneRoot(root);
    root = nullptr;
    g_pCurrentBattleView = nullptr;
    g_BattleGlobals = SBattleGlobals{};
    RenderSystemTest::ReleaseMore();
  }
  // Runs list `list` of view 0 the way the frame runs it (no scene: only
  // the plain items call through).
  void Run(u32 list) {
    FrameRecord frame;
    root->renderer->GetViewBlock(0)->lists[list].Run(frame);
  }

  CSceneRoot* root = nullptr;
  CBattleMain main;
};

TEST_F(StageViewServicesTest, EachPassListLandsInItsRendererListAndCallsTheStageUntilForgotten) {
  IStageViewServices* s = adapters::StageViewServices();
  CRenderer* r = root->renderer;
  r->ResetViewBlocks();
  adapters::RegisterBattleStageDraws(r, 0);  // no battle stage: nothing, and view 0's entries free
  int objects[9] = {};
  s->AddPassDepthEntry(r, 0, 4, &objects[0], RecordStageDraw);
  s->AddPassMainEntry(r, 0, 4, 1, &objects[1], RecordStageDraw);
  s->AddPassPhaseEntry(r, 0, 4, 0, 1, &objects[2], RecordStageDraw);
  s->AddPassPhaseEntry(r, 0, 4, 1, 1, &objects[3], RecordStageDraw);
  s->AddPassEnvironmentEntry(r, 0, 4, 1, &objects[4], RecordStageDraw);
  s->AddPassLateEntry(r, 0, 2, 1, &objects[5], RecordStageDraw);
  s->AddPassShadowEntry(r, 0, 4, &objects[6], RecordStageDraw);
  s->AddPassCascadeEntry(r, 0, 4, 2, &objects[7], RecordStageDraw);
  // Dropped: no pass set, a view the renderer does not have, a fifth cascade.
  s->AddPassDepthEntry(nullptr, 0, 4, &objects[8], RecordStageDraw);
  s->AddPassDepthEntry(r, 3, 4, &objects[8], RecordStageDraw);
  s->AddPassCascadeEntry(r, 0, 4, 4, &objects[8], RecordStageDraw);
  EXPECT_EQ(adapters::LiveStageDrawCount(), 8u);

  const CViewPassBlock* block = r->GetViewBlock(0);
  const struct {
    u32 list;
    u32 count;
  } expected[] = {{eLIST_PRE_FRAME, 1},       {eLIST_GEOMETRY0, 1}, {eLIST_GEOMETRY0 + 1, 1},
                  {eLIST_FORWARD, 2},         {eLIST_FINAL, 1},     {eLIST_REFLECTIVE_SHADOW, 1},
                  {eLIST_CASCADE0 + 2, 1},    {eLIST_CASCADE0, 0},  {eLIST_MAIN, 0}};
  for (const auto& e : expected) EXPECT_EQ(block->lists[e.list].GetCount(), e.count) << "list " << e.list;

  const u64 before = adapters::StageDrawsRun();
  Run(eLIST_PRE_FRAME);
  Run(eLIST_FORWARD);
  Run(eLIST_CASCADE0 + 2);
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].object, &objects[0]);
  EXPECT_EQ(g_calls[1].object, &objects[3]) << "the rivers' second phase before the sky, as appended";
  EXPECT_EQ(g_calls[2].object, &objects[4]);
  EXPECT_EQ(g_calls[3].object, &objects[7]);
  for (const SCall& c : g_calls) EXPECT_TRUE(c.hasContext && c.hasShaderSlot);
  EXPECT_EQ(adapters::StageDrawsRun() - before, 4u);

  // The stage views go: the renderer's items stay until its lists are
  // emptied, and call nothing.
  adapters::ForgetStageDraws();
  EXPECT_EQ(adapters::LiveStageDrawCount(), 0u);
  g_calls.clear();
  Run(eLIST_PRE_FRAME);
  Run(eLIST_FORWARD);
  EXPECT_TRUE(g_calls.empty());

  // Registering again frees the view's entries first: a table never fills
  // from battle to battle.
  for (u32 round = 0; round < 4; ++round) {
    r->ResetViewBlocks();
    adapters::RegisterBattleStageDraws(r, 0);
    for (int& o : objects) s->AddPassCascadeEntry(r, 0, 4, 0, &o, RecordStageDraw);
  }
  EXPECT_EQ(adapters::LiveStageDrawCount(), 9u);
  r->ResetViewBlocks();
  adapters::RegisterBattleStageDraws(r, 0);
  EXPECT_EQ(adapters::LiveStageDrawCount(), 0u);
}

TEST_F(StageViewServicesTest, LightListAReplacesTheViewsLightsAndListBAddsToThem) {
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  CSceneView* view = main.m_views[0];
  ASSERT_NE(view, nullptr);
  IStageViewServices* s = adapters::StageViewServices();
  SLocalLightDescription lights[3] = {};
  for (u32 i = 0; i < 3; ++i) {
    lights[i].position[0] = 100.0f * static_cast<f32>(i + 1);
    lights[i].range = 50.0f;
  }
  const auto* bytes = reinterpret_cast<const u8*>(lights);
  s->SetLightListA(view, bytes, 2);
  s->SetLightListB(view, bytes + 2 * sizeof(SLocalLightDescription), 1);
  ASSERT_EQ(view->GetLocalLights().GetCount(), 3u);
  EXPECT_EQ(view->GetLocalLights().GetRecord(2).position[0], 300.0f);
  EXPECT_EQ(view->GetLocalLights().GetRecord(0).size, 50.0f) << "a point light's radius is its size";
  s->SetLightListA(view, bytes + sizeof(SLocalLightDescription), 1);
  ASSERT_EQ(view->GetLocalLights().GetCount(), 1u);
  EXPECT_EQ(view->GetLocalLights().GetRecord(0).position[0], 200.0f);
  s->SetLightListA(view, nullptr, 0);
  EXPECT_EQ(view->GetLocalLights().GetCount(), 0u) << "an empty list A leaves the view without stage lights";
  s->SetLightListA(nullptr, bytes, 1);  // no view: nothing
}

class CFakeEffects final : public IStageEffects {
 public:
  EffectHandle PlayEffect(u32 record) override {
    played.push_back(record);
    return record == 0 ? kInvalidEffectHandle : EffectHandle{1, record};
  }
  EffectHandle PlayEffectOnLayer1(u32) override { return kInvalidEffectHandle; }
  bool IsEffectAlive(EffectHandle handle) override { return handle.index != released; }
  void NotifyEffectEmitters(EffectHandle) override {}
  void ReleaseEffect(EffectHandle handle) override { released = handle.index; }
  void SetEffectTransform(EffectHandle handle, const orgl::S_FLOAT_MATRIX44& m) override {
    placed = handle.index;
    x = m.m[3][0];
  }
  std::vector<u32> played;
  u32 released = ~0u, placed = ~0u;
  f32 x = 0.0f;
};

TEST_F(StageViewServicesTest, InstanceEffectsPlayAtTheirMatrixOnTheStagesEffects) {
  IStageViewServices* s = adapters::StageViewServices();
  IStageEffects* saved = GetStageEffects();
  CFakeEffects effects;
  SetStageEffects(&effects);
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  world.m[3][0] = 12.0f;
  const EffectHandle h = s->StartEffectById(161, world);
  EXPECT_EQ(h.index, 161u);
  EXPECT_EQ(effects.placed, 161u);
  EXPECT_EQ(effects.x, 12.0f);
  EXPECT_TRUE(s->IsEffectAlive(h));
  s->StopEffect(h);
  EXPECT_FALSE(s->IsEffectAlive(h));
  // An effect that does not start is never placed, alive or released.
  effects.placed = ~0u;
  const EffectHandle none = s->StartEffectById(0, world);
  EXPECT_EQ(effects.placed, ~0u);
  EXPECT_FALSE(s->IsEffectAlive(none));
  s->StopEffect(none);
  EXPECT_EQ(effects.released, 161u);
  SetStageEffects(nullptr);
  EXPECT_FALSE(s->IsEffectAlive(h)) << "no effects: nothing alive";
  SetStageEffects(saved);
}

TEST_F(StageViewServicesTest, TheTerrainPassesSeeTheScenesDepthRule) {
  IStageRenderServices* render = adapters::StageViewServices()->GetRenderServices();
  ASSERT_NE(render, nullptr);
  EXPECT_FALSE(render->IsDepthReversed());
  root->switches.words[eSWITCH_REVERSED_DEPTH] = 1;
  EXPECT_TRUE(render->IsDepthReversed());
  root->switches.words[eSWITCH_REVERSED_DEPTH] = 0;
  // The river pass has its drawing object (the render set-up's).
  EXPECT_NE(adapters::StageViewServices()->GetRiverDrawing(), nullptr);
}

// A display-mode change rebuilds the render-target pool under a running
// battle: the stage's sky targets go back to the old pool before it goes
// and come from the new one after, so the new pool lends them and takes
// them back when the stage goes (the stage would otherwise keep the old
// pool's targets, at the old size, for the rest of the battle).
TEST_F(StageViewServicesTest, ADisplayModeChangeGivesTheStageItsTargetsFromTheNewPool) {
  SetDisplayModeSeams(adapters::DisplayModeSeams());
  // The renderer's own targets are lent throughout.
  const u32 base = GetRenderTargetPool()->GetLentCount();
  {
    CStage stage;
    stage.m_environment = CStageEnvironment::Create(&heap);
    ASSERT_NE(stage.m_environment, nullptr);
    ASSERT_TRUE(stage.m_environment->AcquireTargets(adapters::RenderTargetPool()));
    main.m_stage = &stage;
    const u32 stageTargets = GetRenderTargetPool()->GetLentCount() - base;
    EXPECT_EQ(stageTargets, 5u);

    OnDisplayModeChanged(true);
    CRenderTargetPool* pool = GetRenderTargetPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetLentCount(), base + stageTargets) << "the new pool lends the stage its targets";
    for (u32 i = 0; i < 5; ++i) EXPECT_NE(stage.m_environment->GetTarget(i), nullptr) << i;

    // A stage that is not the battle's, or a rebuild that drops the scene,
    // is left alone; the next rebuild that keeps a battle's scene lets the
    // stale targets go and lends new ones.
    main.m_stage = nullptr;
    OnDisplayModeChanged(true);
    EXPECT_EQ(GetRenderTargetPool()->GetLentCount(), base);
    main.m_stage = &stage;
    OnDisplayModeChanged(false);
    EXPECT_EQ(GetRenderTargetPool()->GetLentCount(), base);
    OnDisplayModeChanged(true);
    EXPECT_EQ(GetRenderTargetPool()->GetLentCount(), base + stageTargets);
    main.m_stage = nullptr;
  }
  EXPECT_EQ(GetRenderTargetPool()->GetLentCount(), base) << "the stage gives its targets back to the current pool";
  SetDisplayModeSeams({});
}

// The render slot's view objects the stage's shadow hooks call: each box
// reaches the slot mapper's bounds function row for row, its cascade mask
// comes back, and a mapper whose fit never started takes nothing.
orgl::S_FLOAT_MATRIX44 g_casterBox{};
u32 g_casterCalls = 0;
u32 RecordCaster(orgl::CShadowMapper*, const orgl::S_FLOAT_MATRIX44& box) {
  g_casterBox = box;
  ++g_casterCalls;
  return 0b0110;
}

TEST_F(StageViewServicesTest, StageCasterAndFocusBoxesReachTheSlotsMapperAsTheyAre) {
  orgl::CShadowMapper* mapper = orgl::CShadowMapper::Create(&heap);
  ASSERT_NE(mapper, nullptr);
  StageOrientedBox box;
  for (u32 r = 0; r < 4; ++r) box.row[r] = {f32(4 * r + 1), f32(4 * r + 2), f32(4 * r + 3), f32(4 * r + 4)};
  const auto sameRows = [&] {
    for (u32 r = 0; r < 4; ++r)
      for (u32 c = 0; c < 4; ++c)
        if (g_casterBox.m[r][c] != f32(4 * r + c + 1)) return false;
    return true;
  };
  g_casterCalls = 0;

  // Not begun: no bounds function, the boxes are seen but go nowhere.
  adapters::SStageCasterSlot casters = adapters::MakeStageCasterSlot(mapper);
  EXPECT_EQ(casters.visitBox(&casters, &box, nullptr), 0u);
  adapters::SStageFocusSlot focus = adapters::MakeStageFocusSlot(mapper);
  EXPECT_EQ(focus.visitBox(&focus, &box, 7), 0u);
  EXPECT_EQ(g_casterCalls, 0u);
  EXPECT_EQ(casters.boxes, 1u);
  EXPECT_EQ(focus.boxes, 1u);

  mapper->m_boundsFunction = &RecordCaster;
  casters = adapters::MakeStageCasterSlot(mapper);
  EXPECT_EQ(casters.visitBox(&casters, &box, nullptr), 0b0110u);
  EXPECT_TRUE(sameRows());
  EXPECT_EQ(casters.visitBox(&casters, nullptr, nullptr), 0u) << "no box record: nothing handed";
  EXPECT_EQ(casters.boxes, 2u);
  EXPECT_EQ(casters.cascades, 0b0110u);
  g_casterBox = {};
  focus = adapters::MakeStageFocusSlot(mapper);
  EXPECT_EQ(focus.visitBox(&focus, &box, 7), 0b0110u);
  EXPECT_TRUE(sameRows());
  EXPECT_EQ(g_casterCalls, 2u);

  // No stage or no begun mapper: the hooks are not called at all.
  const u64 before[2] = {adapters::StageShadowCastersAdded(), adapters::StageFocusCastersAdded()};
  EXPECT_EQ(adapters::AddStageShadowCasters(nullptr, 0, mapper), 0u);
  EXPECT_EQ(adapters::AddStageFocusCaster(nullptr, 0, mapper), 0u);
  mapper->m_boundsFunction = nullptr;
  CStage* const noStage = nullptr;
  EXPECT_EQ(adapters::AddStageShadowCasters(noStage, 0, nullptr), 0u);
  EXPECT_EQ(adapters::StageShadowCastersAdded(), before[0]);
  EXPECT_EQ(adapters::StageFocusCastersAdded(), before[1]);
  EXPECT_EQ(g_casterCalls, 2u);
  orgl::ReleaseResourceRef(mapper);
}

}  // namespace
}  // namespace stage_view_services_test
