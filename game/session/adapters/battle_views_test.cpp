// The running battle's views and 3-D frame over a scene root on the CPU
// device and its fixture render system: the views a battle lacks are made
// at the render size and bound as the renderer's battle scene view, the
// in-battle host's frame steps the first view and draws it through the
// renderer's passes and the final quad, and releasing the battle gives
// everything back.
#include "game/session/adapters/battle_views.h"
#include "game/session/battle_session.h"
#include "engine/scene/scene_context.h"
#include "game/render/scene_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <bit>
#include <utility>
#include <vector>

#include "game/session/adapters/hud.h"
#include "game/session/adapters/battle_draw.h"
#include "game/session/adapters/model_preview.h"
#include "app/adapters/render.h"
#include "game/session/states/battle_entry_host.h"
#include "engine/core/stream.h"
#include "engine/gfx/render_texture.h"
#include "engine/effect/effect_test_support.h"
#include "engine/scene/model_data.h"
#include "game/battle/model/model_pools.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/model_draw_list_set.h"
#include "tools/fixtures/environment_preset.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/texture_file.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/state/battle_state.h"
#include "game/render/action_camera.h"
#include "game/render/action_camera_test_support.h"
#include "game/effect/effect_services.h"
#include "game/effect/figure_beam.h"
#include "game/battle/state/battle_flags.h"
#include "game/render/battle_view.h"
#include "game/render/render_system_test_support.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"
#include "game/render/scene_camera.h"
#include "game/hud/field_hud.h"
#include "game/render/scene_root.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"
#include "game/data/fake_file_source.h"
#include "game/render/environment_set.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

namespace {

u32 Width() { return 64; }
u32 Height() { return 36; }

class BattleViewsTest : public talv::testing::RenderSystemTest {
 protected:
  void SetUp() override {
    RenderSystemTest::SetUp();
    if (HasFatalFailure()) return;
    talv::fixtures::AddRenderSystemFiles(env.source, {});
    root = CreateSceneRoot(&heap, 0, SceneRootDesc(Width, Height));
    ASSERT_NE(root, nullptr);
    g_pBattleMain = &main;
    g_BattleGlobals.playerCount = 1;
  }
  void ReleaseMore() override {
    adapters::ReleaseBattleViews(&main);
    g_pBattleMain = nullptr;
    SetViewDrawSeams({});
    DestroySceneRoot(root);
    root = nullptr;
    g_pCurrentBattleView = nullptr;
    g_BattleGlobals = SBattleGlobals{};
    EXPECT_EQ(env.mainHeap.GetUsedSize(), 0u) << "view memory left allocated";
    RenderSystemTest::ReleaseMore();
  }

  CSceneRoot* root = nullptr;
  CBattleMain main;
};

TEST_F(BattleViewsTest, ABattleGetsTheViewsItLacksAndGivesThemBack) {
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  CBattleView* first = main.m_views[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(main.m_views[1], nullptr) << "one player, one view";
  EXPECT_EQ(adapters::FirstBattleView(), first);
  EXPECT_TRUE(adapters::OwnsBattleViews(&main));
  EXPECT_EQ(first->GetViewport().width, 64u) << "the scene root's render size";
  EXPECT_EQ(GetViewDrawSeams().battleSceneView, reinterpret_cast<u64>(static_cast<CSceneView*>(first)));
  EXPECT_GT(env.mainHeap.GetUsedSize(), 0u) << "the view's light sets come from the game's main heap";

  // Bound again (a pushed state returned): the same views.
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  EXPECT_EQ(main.m_views[0], first);

  adapters::ReleaseBattleViews(&main);
  EXPECT_EQ(main.m_views[0], nullptr);
  EXPECT_EQ(adapters::FirstBattleView(), nullptr);
  EXPECT_EQ(GetViewDrawSeams().battleSceneView, 0u);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), 0u);

  // Two players: two views.
  g_BattleGlobals.playerCount = 2;
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  EXPECT_NE(main.m_views[0], nullptr);
  EXPECT_NE(main.m_views[1], nullptr);
  EXPECT_NE(main.m_views[0], main.m_views[1]);
}

// While the field HUD holds a field event's camera, view 0 is driven from
// it; without one the players' cameras apply (none here: nothing moves).
// The battle's views read the scene root's lighting environment: its
// shadow distance starts view 0's cascaded slot, which an unbound view (its
// environment all zero) never does.
TEST_F(BattleViewsTest, TheViewsTakeTheRootsEnvironmentAndItsShadowDistanceStartsTheCascades) {
  CEnvironmentSet* environment = root->environment;
  ASSERT_NE(environment, nullptr);
  constexpr u32 kDistanceValue = 64, kFirstSplitValue = 60;
  std::vector<f32> records(talv::fixtures::kPresetRecords * talv::fixtures::kPresetRecordFloats, 0.0f);
  for (u32 r = 0; r < talv::fixtures::kPresetRecords; ++r) {
    records[r * talv::fixtures::kPresetRecordFloats + kDistanceValue] = 600.0f;
    records[r * talv::fixtures::kPresetRecordFloats + kFirstSplitValue] = 80.0f;
  }
  env.source.Set(kEnvironmentPresetFile + 4, talv::fixtures::WriteEnvironmentPresetFile(records));
  ASSERT_TRUE(environment->LoadPresets(kEnvironmentPresetFile + 4));

  ASSERT_TRUE(adapters::BindBattleViews(&main));
  CBattleView* view = main.m_views[0];
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->GetShadowSettings()[4], 600.0f);
  EXPECT_FLOAT_EQ(view->GetShadowSettings()[0], 80.0f);
  ApplyViewPassParams(0, *view);
  const u32 fit[8] = {0, std::bit_cast<u32>(-1.0f), 0, 0, 0, 0, 0, 0};
  EXPECT_NE(root->renderer->SubmitToSlot(0, view->GetCamera(1), fit), nullptr) << "no cascades without a distance";
  root->renderer->ClearSlot(0);
  EXPECT_EQ(root->renderer->GetViewBlock(0)->status.cascadedDone, 1u);
}

TEST_F(BattleViewsTest, AFieldEventsCameraDrivesTheFirstView) {
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  CFieldHud field;
  main.m_fieldHud = &field;
  adapters::ApplyBattleViewCameras();
  EXPECT_NE(main.m_views[0]->GetCamera(1).farZ, 3400.0f);
  CSceneCamera camera;
  camera.SetClipRange(12.0f, 3400.0f);
  field.SetEventCamera(camera);
  adapters::ApplyBattleViewCameras();
  EXPECT_EQ(main.m_views[0]->GetCamera(1).nearZ, 12.0f);
  EXPECT_EQ(main.m_views[0]->GetCamera(1).farZ, 3400.0f);
  main.m_fieldHud = nullptr;
}

// The battle world is only looked at for being there.
TEST_F(BattleViewsTest, TheLayoutSplitsTheTwoViewsAndASingleViewTakesTheWholeScreen) {
  g_BattleGlobals.playerCount = 2;
  EXPECT_FALSE(adapters::ApplyBattleViewLayout(3, 4, 3.5555556f)) << "no views yet";
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  EXPECT_FALSE(adapters::ApplyBattleViewLayout(3, 4, 3.5555556f)) << "no battle world yet";
  alignas(16) static u8 worldStandIn[16];
  g_pBattleWorld = reinterpret_cast<CBattleWorld*>(worldStandIn);
  ASSERT_TRUE(adapters::ApplyBattleViewLayout(3, 4, 3.5555556f));
  const SViewport upper = main.m_views[0]->GetViewport(), lower = main.m_views[1]->GetViewport();
  EXPECT_EQ(upper.width, 64u);
  EXPECT_EQ(upper.height, 18u) << "the upper half";
  EXPECT_EQ(lower.height, 18u);
  EXPECT_EQ(lower.y, 18u) << "the lower half";
  ASSERT_TRUE(adapters::ApplyBattleViewLayout(0, 0, 1.7777778f));
  EXPECT_EQ(main.m_views[0]->GetViewport().height, 36u) << "one full-screen view";
  EXPECT_EQ(main.m_views[1]->GetViewport().y, 18u) << "the hidden view keeps its half";
  g_pBattleWorld = nullptr;
}

TEST_F(BattleViewsTest, AViewTheBattleBroughtIsKeptAndNotReleased) {
  CBattleView own;
  ASSERT_TRUE(own.Init(0, 64, 36, &env.mainHeap));
  main.m_views[0] = &own;
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  EXPECT_EQ(main.m_views[0], &own);
  EXPECT_FALSE(adapters::OwnsBattleViews(&main));
  adapters::ReleaseBattleViews(&main);
  EXPECT_EQ(main.m_views[0], &own) << "not the adapter's to release";
  main.m_views[0] = nullptr;
  own.Term();
}

TEST_F(BattleViewsTest, AnotherBattleMainReadsAsNoBattle) {
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  CBattleMain other;
  g_pBattleMain = &other;
  EXPECT_EQ(adapters::FirstBattleView(), nullptr) << "the bound battle is no longer the running one";
  adapters::ReleaseBattleViews(&other);
  EXPECT_NE(main.m_views[0], nullptr) << "another battle's release leaves the bound one's views";
  g_pBattleMain = &main;
  EXPECT_NE(adapters::FirstBattleView(), nullptr);
}

TEST_F(BattleViewsTest, TheHostsFrameDrawsTheFirstViewThroughTheRendererAndTheScreenQuad) {
  IInBattleHost* host = &CBattleSession::Program();
  CRenderer* renderer = root->renderer;
  ASSERT_NE(renderer, nullptr);

  // No views yet: nothing is drawn.
  EXPECT_TRUE(Record([&] { host->Draw3D(false); }).empty()) << "no battle view, no picture";

  renderer->SetPassFlags(0, 0);
  ASSERT_TRUE(host->BindBattleViews());
  ASSERT_NE(main.m_views[0], nullptr);
  host->FinishEnter();
  EXPECT_EQ(renderer->GetPassFlags()[0], 1u) << "Enter sets the renderer's two pass flags";
  EXPECT_EQ(renderer->GetPassFlags()[1], 1u);
  adapters::UpdateFirstBattleView(1.0f / 60.0f);
  adapters::ApplyBattleViewCameras();
  adapters::SubmitBattleViewPasses();
  const u32 lent = root->pool->GetLentCount();
  const std::vector<std::string> log = Record([&] { host->Draw3D(false); });
  EXPECT_EQ(g_pCurrentBattleView, main.m_views[0]) << "the frame was set up from the first view";
  EXPECT_GE(Count(log, "PushRenderTargets "), 2u) << "the renderer's passes ran";
  EXPECT_EQ(Count(log, "PushRenderTargets "), Count(log, "PopRenderTargets ")) << "every target set is ended";
  // The final quad: the render size from the picture's whole texture.
  const auto quad = std::find_if(log.rbegin(), log.rend(), [](const std::string& l) { return l.rfind("DrawRect2D ", 0) == 0; });
  ASSERT_NE(quad, log.rend());
  EXPECT_EQ(*quad, "DrawRect2D 0 0 64 36 0 0 1 1 4294967295 0");
  EXPECT_EQ(renderer->GetState(), 2u) << "the renderer is idle after the final quad";
  EXPECT_EQ(root->pool->GetLentCount(), lent) << "the frame target goes back to the pool";

  // The next frame draws again, its target sets closed.
  const std::vector<std::string> next = Record([&] { host->Draw3D(false); });
  EXPECT_GE(Count(next, "PushRenderTargets "), 2u);
  EXPECT_EQ(Count(next, "PushRenderTargets "), Count(next, "PopRenderTargets "));
  EXPECT_EQ(Count(next, "DrawRect2D 0 0 64 36 "), Count(log, "DrawRect2D 0 0 64 36 "));
}

// The model drawer the render setup makes: each battle frame collects the
// characters drawn into the view's lists before the passes; releasing the
// battle empties them, destroying the drawer gives its memory back.
TEST_F(BattleViewsTest, TheBattleFrameCollectsTheDrawnCharactersIntoTheViewsLists) {
  orgl::test::CTestHeap listHeap{u64{64} << 20};
  CModelPoolSet pools;
  SModelPoolSizes sizes;
  sizes.models = 4;
  sizes.modelSets = 2;
  sizes.poseBuffers[0] = sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
  ASSERT_TRUE(pools.Init(listHeap.Get(), sizes));
  talv::fixtures::McMeshSpec spec;
  spec.skinned = true;
  const std::vector<u8> bytes = talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel(spec));
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  orgl::CModelData* data = orgl::CModelData::Load(&stream, device, listHeap.Get());
  ASSERT_NE(data, nullptr);
  data->GetMutableMeshGroups()->groups[0]->Meshes()[0]->resourceSlot = 5;  // a shader slot of the scene
  CCharaModelSet* set = pools.AcquireModelSet();
  ASSERT_NE(set, nullptr);
  set->parts[1] = pools.AcquireModel(data, nullptr, nullptr);
  set->partCount = 2;
  set->flags |= kModelSetDrawn;
  orgl::S_FLOAT_MATRIX44 joints[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  set->poseView.jointMatrices = joints;
  set->poseView.jointCount = 2;
  set->DrawBlock().partMask = 0b10;
  // As the model update leaves them: the part and its second instance
  // (its shadow) skinned from the set's joints, the second shown.
  set->second[0] = pools.AcquireModel(data, nullptr, nullptr);
  set->secondCount = 1;
  for (CGameCharaModel* m : {set->parts[1], set->second[0]}) m->jointMatrices = joints;
  set->DrawBlock().secondMask = 0b1;
  g_pModelPoolSet = &pools;

  ASSERT_TRUE(adapters::CreateCharaDrawLists(listHeap.Get()));
  ASSERT_NE(g_pModelDrawListSet, nullptr);
  IInBattleHost* host = &CBattleSession::Program();
  ASSERT_TRUE(host->BindBattleViews());
  ASSERT_NE(main.m_views[0], nullptr);
  adapters::UpdateFirstBattleView(1.0f / 60.0f);
  adapters::ApplyBattleViewCameras();
  const u32 collections = adapters::CharaDrawCollections();
  const u32 secondViews = adapters::SecondViewCharaCollections();
  host->Draw3D(false);
  EXPECT_EQ(adapters::CharaDrawCollections(), collections + 1);
  EXPECT_EQ(adapters::CollectedCharaDrawEntries(), 1u) << "the set's one shown part";
  EXPECT_EQ(adapters::CharaDrawListEntries(), 1u) << "submitted by the set, once";
  EXPECT_EQ(adapters::CollectCharaDrawLists(), 1u);
  EXPECT_EQ(adapters::SecondViewCharaCollections(), secondViews) << "one player: view 0 alone";
  EXPECT_EQ(adapters::CollectedCharaShadowEntries(), 0u) << "the set casts no shadow without its bit";

  // With the shadow bit the part's second instance goes to the cascades the
  // renderer's slot fits; the slot is ended again after the collection.
  set->flags |= kModelSetNearRange;
  for (orgl::S_FLOAT_VECTOR4& colour : set->DrawBlock().colour) colour = {1.0f, 1.0f, 1.0f, 1.0f};
  // In front of the view's camera (at z 1, looking down -z), inside the
  // shadow distance.
  SCharaViewBlock& block = set->DrawBlock();
  block.culling = orgl::kIdentityMatrix;
  block.culling.m[3][2] = -500.0f;
  set->boxMin = {-50.0f, -50.0f, -50.0f, 1.0f};
  set->boxMax = {50.0f, 50.0f, 50.0f, 1.0f};
  EXPECT_EQ(adapters::CollectCharaDrawLists(), 1u);
  EXPECT_GE(adapters::CollectedCharaShadowEntries(), 1u);
  EXPECT_EQ(root->renderer->GetViewBlock(0)->status.cascadedStarted, 0u);
  EXPECT_EQ(root->renderer->GetViewBlock(0)->status.cascadedDone, 1u);
  // The single slot fits the view's light camera each frame too, begun and
  // ended around the (here absent) stage's focus box.
  EXPECT_EQ(root->renderer->GetViewBlock(0)->status.singleDone, 1u);

  // Two players with a second view: view 1 is collected on its own, no
  // casters; a set culled there is in view 0 only.
  const u32 players = g_BattleGlobals.playerCount;
  g_BattleGlobals.playerCount = 2;
  ASSERT_TRUE(host->BindBattleViews());
  ASSERT_NE(main.m_views[1], nullptr);
  EXPECT_EQ(adapters::CollectCharaDrawLists(), 1u);
  EXPECT_EQ(adapters::SecondViewCharaCollections(), secondViews + 1);
  EXPECT_EQ(adapters::CollectedCharaDrawEntries(1), 1u);
  EXPECT_EQ(g_pModelDrawListSet->View(1).casterCount, 0u);
  set->DrawBlock().state |= ViewCulled(1);
  EXPECT_EQ(adapters::CollectCharaDrawLists(), 1u);
  EXPECT_EQ(adapters::CollectedCharaDrawEntries(1), 0u);
  EXPECT_EQ(adapters::CollectedCharaDrawEntries(0), 1u);
  g_BattleGlobals.playerCount = players;

  adapters::ReleaseBattleViews(&main);
  EXPECT_EQ(adapters::CollectedCharaDrawEntries(), 0u) << "no entry outlives the battle's models";
  adapters::DestroyCharaDrawLists();
  EXPECT_EQ(g_pModelDrawListSet, nullptr);
  EXPECT_EQ(adapters::CollectCharaDrawLists(), 0u) << "without the set nothing is collected";

  g_pModelPoolSet = nullptr;
  pools.ReleaseModel(&set->second[0]);
  pools.ReleaseModel(&set->parts[1]);
  pools.ReleaseModelSet(&set);
  orgl::ReleaseResourceRef(data);
  pools.Term();
  EXPECT_EQ(listHeap.Get()->GetUsedSize(), 0u);
}

// The part drawer's calls: which model each draw was of.
std::vector<const orgl::S_MODEL_OBJECT*> g_drawnParts;
// The character light context of the view drawing: light count, light 0
// {direction, colour} and the ambient colour.
struct SWatchedLights {
  u32 count = 0;
  orgl::S_FLOAT_VECTOR4 light0[2] = {};
  f32 ambient[4] = {};
};
SWatchedLights g_watchedLights;
void WatchPart(SDrawContext* context, orgl::CShader*) {
  g_drawnParts.push_back(context->mesh ? context->mesh->model : nullptr);
  const orgl::CSceneContext* lights = g_pCurrentBattleView ? g_pCurrentBattleView->GetContext(1) : nullptr;
  if (!lights) return;
  g_watchedLights.count = lights->LightCount(orgl::eLIGHT_DIRECTIONAL);
  g_watchedLights.light0[0] = lights->Lights(orgl::eLIGHT_DIRECTIONAL)[0];
  g_watchedLights.light0[1] = lights->Lights(orgl::eLIGHT_DIRECTIONAL)[1];
  if (lights->HasAmbient()) std::memcpy(g_watchedLights.ambient, lights->Ambient(), sizeof g_watchedLights.ambient);
}

// A portrait: one posed set drawn alone through its own view and camera
// into a render texture; the battle's lists, current view and view draws
// are as before, the view's memory given back.
TEST_F(BattleViewsTest, OneModelSetIsDrawnAloneIntoARenderTextureThroughItsOwnCamera) {
  orgl::test::CTestHeap listHeap{u64{64} << 20};
  CModelPoolSet pools;
  SModelPoolSizes sizes;
  sizes.models = 4;
  sizes.modelSets = 2;
  sizes.poseBuffers[0] = sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
  ASSERT_TRUE(pools.Init(listHeap.Get(), sizes));
  talv::fixtures::McMeshSpec spec;
  spec.skinned = true;
  const std::vector<u8> bytes = talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel(spec));
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  orgl::CModelData* data = orgl::CModelData::Load(&stream, device, listHeap.Get());
  ASSERT_NE(data, nullptr);
  data->GetMutableMeshGroups()->groups[0]->Meshes()[0]->resourceSlot = 5;  // a shader slot of the scene
  orgl::S_FLOAT_MATRIX44 joints[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  // The portrait's set is not taken for drawing and its view block is empty;
  // the battle's set is drawn in the battle's frames.
  CCharaModelSet* portrait = pools.AcquireModelSet();
  CCharaModelSet* battle = pools.AcquireModelSet();
  ASSERT_TRUE(portrait && battle);
  for (CCharaModelSet* set : {portrait, battle}) {
    set->parts[1] = pools.AcquireModel(data, nullptr, nullptr);
    set->parts[1]->jointMatrices = joints;
    set->partCount = 2;
    set->poseView.jointMatrices = joints;
    set->poseView.jointCount = 2;
  }
  battle->flags |= kModelSetDrawn;
  battle->DrawBlock().partMask = 0b10;
  g_pModelPoolSet = &pools;
  SetViewDrawSeams(adapters::WithSceneViewDraws({}));
  orgl::CRenderTexture* texture = orgl::CRenderTexture::Create(device, 32);
  ASSERT_NE(texture, nullptr);
  CSceneCamera camera;
  camera.Setup({0.0f, 165.0f, 200.0f, 1.0f}, {0.0f, 165.0f, 0.0f, 1.0f}, 4.0f, 1000.0f, 0.13962634f, 0.0f, 1.0f);

  EXPECT_FALSE(adapters::DrawModelSetToTexture(*portrait, camera, texture)) << "no character draw lists";
  ASSERT_TRUE(adapters::CreateCharaDrawLists(listHeap.Get()));
  EXPECT_FALSE(adapters::DrawModelSetToTexture(*portrait, camera, nullptr));
  portrait->poseView.jointCount = 0;
  EXPECT_FALSE(adapters::DrawModelSetToTexture(*portrait, camera, texture)) << "unposed";
  portrait->poseView.jointCount = 2;
  portrait->partCount = 1;
  EXPECT_FALSE(adapters::DrawModelSetToTexture(*portrait, camera, texture)) << "no part to draw: no empty picture";
  portrait->partCount = 2;

  ASSERT_TRUE(adapters::BindBattleViews(&main));
  CBattleView* const battleView = g_pCurrentBattleView;
  const CViewPassBlock* const battleBlock = root->renderer->GetViewBlock(0);
  const u32 collections = adapters::CharaDrawCollections();
  bool drawn = false;
  const SDrawListPartSeams savedSeams = g_DrawListPartSeams;
  g_DrawListPartSeams.drawPart = g_DrawListPartSeams.drawMaterialPart = &WatchPart;
  g_drawnParts.clear();
  // The portrait's own lights, not the view's start lights.
  adapters::SModelPictureLights lights;
  lights.count = 1;
  lights.lights[0][0] = {0.0f, 0.0f, 1.0f, 0.0f};
  lights.lights[0][1] = {0.25f, 0.5f, 0.75f, 1.0f};
  lights.ambient[0] = 0.125f;
  g_watchedLights = {};
  const std::vector<std::string> log =
      Record([&] { drawn = adapters::DrawModelSetToTexture(*portrait, camera, texture, &lights); });
  g_DrawListPartSeams = savedSeams;
  EXPECT_TRUE(drawn);
  EXPECT_EQ(g_watchedLights.count, 1u);
  EXPECT_EQ(g_watchedLights.light0[0].z, 1.0f);
  EXPECT_EQ(g_watchedLights.light0[1].y, 0.5f);
  EXPECT_EQ(g_watchedLights.ambient[0], 0.125f);
  EXPECT_EQ(g_watchedLights.ambient[3], 1.0f);
  ASSERT_FALSE(g_drawnParts.empty()) << "the portrait's part was drawn";
  const orgl::S_MODEL_OBJECT* part = portrait->parts[1];
  for (const orgl::S_MODEL_OBJECT* p : g_drawnParts) EXPECT_EQ(p, part) << "and nothing of the battle's";
  EXPECT_EQ(adapters::CharaDrawCollections(), collections + 1);
  EXPECT_EQ(Count(log, "PushRenderTargets "), Count(log, "PopRenderTargets ")) << "every target set is ended";
  // The picture scaled into the whole texture, not the render size.
  const auto quad = std::find_if(log.rbegin(), log.rend(), [](const std::string& l) { return l.rfind("DrawRect2D ", 0) == 0; });
  ASSERT_NE(quad, log.rend());
  EXPECT_EQ(quad->rfind("DrawRect2D 0 0 32 32 0 0 1 1 4294967295 ", 0), 0u) << *quad;
  EXPECT_EQ(adapters::CollectedCharaDrawEntries(), 0u) << "the portrait's set is not left listed";
  EXPECT_EQ(g_pCurrentBattleView, battleView);
  EXPECT_EQ(root->renderer->GetViewBlock(0), battleBlock);

  // The battle's frame still collects its own set only.
  IInBattleHost* host = &CBattleSession::Program();
  adapters::UpdateFirstBattleView(1.0f / 60.0f);
  adapters::ApplyBattleViewCameras();
  host->Draw3D(false);
  EXPECT_EQ(adapters::CollectedCharaDrawEntries(), 1u);

  adapters::ReleaseBattleViews(&main);
  adapters::DestroyCharaDrawLists();
  orgl::ReleaseResourceRef(texture);
  g_pModelPoolSet = nullptr;
  for (CCharaModelSet* set : {portrait, battle}) {
    pools.ReleaseModel(&set->parts[1]);
    pools.ReleaseModelSet(&set);
  }
  orgl::ReleaseResourceRef(data);
  pools.Term();
  EXPECT_EQ(listHeap.Get()->GetUsedSize(), 0u);
}

TEST_F(BattleViewsTest, TheEffectManagersSceneInputsAreTheBattleViewsAndTheRootsScene) {
  IEffectSceneInputs* inputs = adapters::BattleSceneEffectInputs();
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  g_BattleGlobals.clock = 3600.0f * 14.5f;
  EffectViewInputs view;
  inputs->GetViewInputs(main.m_views[0], &view);
  EXPECT_EQ(view.camera, &main.m_views[0]->GetCamera(1));
  EXPECT_FLOAT_EQ(view.clock, 12.5f) << "battle clock hours less two";
  g_BattleGlobals.clock = 3600.0f * 27.0f;
  inputs->GetViewInputs(main.m_views[0], &view);
  EXPECT_FLOAT_EQ(view.clock, 1.0f) << "wrapped past midnight";
  EXPECT_EQ(inputs->GetDefaultScene(), root->scene);
  EffectSceneInputs scene;
  inputs->GetSceneInputs(root->scene, &scene);
  EXPECT_EQ(scene.scenes[0], root->scene);
  EXPECT_FALSE(scene.hasTarget);
  EXPECT_EQ(inputs->GetDefaultTexture(), root->white);
}

TEST_F(BattleViewsTest, TheBattleHourIsTheClockLessTwoHoursWrappedIntoTheDay) {
  struct Case {
    f32 clockHours;
    f32 hour;
  };
  const Case cases[] = {
      {14.5f, 12.5f}, {2.0f, 0.0f}, {25.0f, 23.0f}, {26.0f, 0.0f},
      {0.0f, 22.0f},  {1.0f, 23.0f}, {1.5f, 23.5f}, {27.0f, 1.0f},
  };
  for (const Case& c : cases) {
    g_BattleGlobals.clock = 3600.0f * c.clockHours;
    const f32 hour = adapters::BattleHour();
    EXPECT_FLOAT_EQ(hour, c.hour) << "clock at " << c.clockHours << " h";
    EXPECT_TRUE(hour >= 0.0f && hour < 24.0f) << c.clockHours;
  }
  g_BattleGlobals.clock = 86399.0f;
  EXPECT_NEAR(adapters::BattleHour(), 22.0f, 0.001f) << "no jump where the clock wraps to 0";
  g_BattleGlobals.clock = std::numeric_limits<f32>::quiet_NaN();
  EXPECT_EQ(adapters::BattleHour(), 0.0f);
}

void PreviewNoDraw(orgl::CScene*, u64) {}
constexpr u64 kPreviewModelListsArgument = 7, kPreviewStageArgument = 9;
void RegisterPreviewModelLists(CRenderer* renderer, u32 view) {
  renderer->AddMainDraw(view, 6, 0, kPreviewModelListsArgument, PreviewNoDraw);
}
void RegisterPreviewStage(CRenderer* renderer, u32 view) { renderer->AddMainDraw(view, 4, 0, kPreviewStageArgument, PreviewNoDraw); }

u32 PreviewListedItems(const CViewPassBlock& block) {
  u32 n = 0;
  for (const CDrawCallbackList& list : block.lists) n += list.GetCount();
  return n;
}

// The costume preview's scene: the renderer's view 0 draws the model lists
// alone (a battle's stage and effect draws are dropped) while the scene is
// open, and nothing once it closes.
TEST_F(BattleViewsTest, ThePreviewSceneConnectsOnlyTheModelListsToTheRenderer) {
  ASSERT_NE(g_pRenderer, nullptr);
  SViewDrawSeams seams;
  seams.registerViewLists = RegisterPreviewModelLists;
  seams.registerStageDraws = RegisterPreviewStage;
  seams.effectManager = true;
  seams.effectLists[0] = 11;
  seams.callDrawListDraw = PreviewNoDraw;
  SetViewDrawSeams(seams);
  (void)SetupBattleViewDraws();
  const CViewPassBlock* block = g_pRenderer->GetViewBlock(0);
  ASSERT_NE(block, nullptr);
  ASSERT_GT(block->lists[eLIST_MAIN].GetCount(), 1u) << "the battle's draws are listed";

  // Without a stage environment the preview loads environment 8 whole.
  env.source.Set(kEnvironmentPresetFile + 8, talv::fixtures::WriteEnvironmentPresetFile());
  talv::fixtures::GtFile texture;
  texture.textures.push_back(talv::fixtures::GtPlain(1, 1, 1));
  for (u32 id : {kEnvironmentTextureAFile + 8, kEnvironmentTextureBFile + 8})
    env.source.Set(id, talv::fixtures::WriteTextureFile(texture));
  IMenuModelPreview* preview = adapters::MenuModelPreview();
  ASSERT_TRUE(preview->OpenScene());
  EXPECT_EQ(PreviewListedItems(*block), 1u);
  EXPECT_EQ(block->lists[eLIST_MAIN].GetCount(), 1u) << "the model lists' draw alone";

  preview->CloseScene();
  for (u32 v = 0; v < CRenderer::kViews; ++v) {
    if (const CViewPassBlock* b = g_pRenderer->GetViewBlock(v)) {
      EXPECT_EQ(PreviewListedItems(*b), 0u) << "view " << v;
    }
  }
  // Closed again with no scene open: a battle's lists would be left alone.
  (void)SetupBattleViewDraws();
  preview->CloseScene();
  EXPECT_GT(PreviewListedItems(*block), 1u);
}

// The war map screen draws through its own renderer: with its pages made,
// the scene renderer keeps the model lists alone, nothing of the battle before.
TEST_F(BattleViewsTest, TheBattleEntryScreenLeavesTheSceneRendererTheModelListsAlone) {
  SViewDrawSeams seams;
  seams.registerViewLists = RegisterPreviewModelLists;
  seams.registerStageDraws = RegisterPreviewStage;
  SetViewDrawSeams(seams);
  (void)SetupBattleViewDraws();
  const CViewPassBlock* block = g_pRenderer->GetViewBlock(0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->lists[eLIST_MAIN].GetCount(), 2u);

  ::CTestHeap uiHeap;
  g_UiServices = S_UI_SERVICES{};
  g_UiServices.mainHeap = &uiHeap;
  g_MenuServices = {};
  g_MenuServices.warMap = &CBattleSession::Program();
  IBattleEntryHost* host = &CBattleSession::Program();
  EXPECT_TRUE(host->EnterEntryScreen(false));
  EXPECT_EQ(PreviewListedItems(*block), 1u) << "the model lists' draw alone";
  host->LeaveEntryScreen();
  g_MenuServices = {};
  g_UiServices = S_UI_SERVICES{};
}

// Each view takes the battle's parts A, B and D, and C only on a stage with
// a height offset; releasing the battle takes them out again.
TEST_F(BattleViewsTest, TheViewsTakeTheBattlesPartsAndCOnlyWithAHeightOffset) {
  g_BattleGlobals.playerCount = 2;
  for (const auto& [stage, offset] : {std::pair{50u, 3000.0f}, std::pair{3u, 0.0f}, std::pair{63u, -400.0f}}) {
    g_BattleGlobals.stageId = stage;
    ASSERT_TRUE(adapters::BindBattleViews(&main));
    ASSERT_TRUE(adapters::BindBattleViews(&main)) << "a second bind adds nothing";
    for (u32 v = 0; v < 2; ++v) {
      const adapters::SBattleViewParts& parts = adapters::BattleViewParts(v);
      const CBattleView* view = main.m_views[v];
      ASSERT_NE(view, nullptr);
      ASSERT_EQ(view->GetPartCount(), offset != 0.0f ? 4u : 3u) << "stage " << stage;
      EXPECT_EQ(view->GetPart(0), &parts.a);
      EXPECT_EQ(view->GetPart(1), &parts.b);
      EXPECT_EQ(view->GetPart(2), &parts.d);
      EXPECT_EQ(parts.c.offset, offset);
      EXPECT_EQ(parts.c.enabled, offset != 0.0f ? 1u : 0u);
      if (offset != 0.0f) {
        EXPECT_EQ(view->GetPart(3), &parts.c);
      }
    }
    adapters::SetBattleViewPartValue(CViewLevelPart::kVisible);
    EXPECT_EQ(adapters::BattleViewParts(1).d.value, 1.0f);
    adapters::ReleaseBattleViews(&main);
    adapters::SetBattleViewPartValue(CViewLevelPart::kHidden);
    EXPECT_EQ(adapters::BattleViewParts(0).d.value, 0.008f);
  }
  CBattleView view;
  CBattleViewPart part;
  EXPECT_FALSE(view.AddPart(nullptr));
  EXPECT_TRUE(view.AddPart(&part));
  EXPECT_FALSE(view.AddPart(&part)) << "once";
  EXPECT_TRUE(view.RemovePart(&part));
  EXPECT_FALSE(view.RemovePart(&part));
}

// The cut-ins take their light from the battle's first view and their
// height rule from the character's second-table bit.
TEST_F(BattleViewsTest, TheActionCamerasReadTheFirstViewsEnvironmentAndTheCharactersTableBit) {
  IActionCameraServices* services = adapters::BattleActionCameraServices();
  EXPECT_EQ(services->GetEnvironmentBlock(), nullptr) << "no battle bound";
  ASSERT_TRUE(adapters::BindBattleViews(&main));
  EXPECT_EQ(services->GetEnvironmentBlock(), static_cast<const CSceneView*>(main.m_views[0])->GetEnvironment());
  adapters::ReleaseBattleViews(&main);
  EXPECT_EQ(services->GetEnvironmentBlock(), nullptr);
  CCharacter c;
  EXPECT_FALSE(services->UsesSecondActionTables(&c));
  c.m_stateA |= kCharaStateATables1600B;
  EXPECT_TRUE(services->UsesSecondActionTables(&c));
  EXPECT_FALSE(services->UsesSecondActionTables(nullptr));
}

TEST(SceneViewDrawSeams, TheRootsSeamsKeepTheEffectManagersPart) {
  SViewDrawSeams seams;
  seams.effectManager = true;
  seams.effectLists[0] = 7;
  const SViewDrawSeams out = adapters::WithSceneViewDraws(seams);
  EXPECT_TRUE(out.effectManager);
  EXPECT_EQ(out.effectLists[0], 7u);
  EXPECT_NE(out.registerViewLists, nullptr);
  EXPECT_NE(out.registerPlayerViewList, nullptr);
  EXPECT_NE(out.registerStageDraws, nullptr);
  EXPECT_NE(out.submitLocalLights, nullptr);
  EXPECT_NE(out.currentFlowState, nullptr);
  // The figure layer is the extra list, drawn while the figure-plane set exists.
  EXPECT_EQ(out.extraStaticList, reinterpret_cast<u64>(&g_FigureLayer));
  EXPECT_EQ(out.extraStaticDraw, &CallFigureLayerDraw);
  ASSERT_NE(out.figurePlaneManager, nullptr);
  EXPECT_FALSE(out.figurePlaneManager());
  ::CTestHeap heap;
  ASSERT_TRUE(CFigurePool::Create(&heap));
  EXPECT_TRUE(out.figurePlaneManager());
  CFigurePool::Destroy();
  EXPECT_FALSE(out.figurePlaneManager());
  // Without a model draw-list set the registrations do nothing.
  out.registerViewLists(nullptr, 0);
  out.registerPlayerViewList(nullptr, 1);
  out.registerStageDraws(nullptr, 0);
  out.submitLocalLights(nullptr, 0);
}

}  // namespace

namespace {

// Cut-in services with a still pose and no effects or sounds.
struct StillCutInServices : CNullActionCameraServices {
  bool GetPose(const CCharacter*, S_CUT_IN_POSE* out) override {
    *out = S_CUT_IN_POSE{};
    out->cameraBone = out->root = orgl::kIdentityMatrix;
    out->facing = {0, 0, 1, 0};
    return true;
  }
};

// A cut-in of a stand-in character, one step in, so that it shows.
void StartShowingCutIn(CActionCamera& cutIn, StillCutInServices& services) {
  ASSERT_TRUE(cutIn.Init(0, &services));
  static int standIn;
  cutIn.Start(reinterpret_cast<CCharacter*>(&standIn), 0, 0, 1, 0);
  cutIn.Update(1.0f / 60.0f);
}

// While a cut-in shows, the frame is the cut-in's: over the frame target
// the frame's main picture as backdrop, the depth-only rectangle and the
// streaks in one 2-D pass, the clear for the character, the scene through
// the cut-in camera kept in the character target, then the composite (the
// rectangle and streaks again and the character's picture blended where the
// depth differs, the default blend back), the renderer's pass flags set;
// the field clears depth once more after the passes.
TEST_F(BattleViewsTest, AShowingCutInDrawsTheFrameThroughItsOwnCamera) {
  IInBattleHost* host = &CBattleSession::Program();
  CRenderer* renderer = root->renderer;
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(host->BindBattleViews());
  ASSERT_NE(main.m_views[0], nullptr);
  host->FinishEnter();
  adapters::UpdateFirstBattleView(1.0f / 60.0f);
  adapters::ApplyBattleViewCameras();
  adapters::SubmitBattleViewPasses();

  StillCutInServices services;
  CActionCamera cutIn;
  StartShowingCutIn(cutIn, services);
  ASSERT_TRUE(cutIn.IsShowing());
  main.m_actionCameras[0] = &cutIn;

  const std::string clear = "Clear 48 4278190080 1 0";
  const std::string defaultBlend = "SetBlendFunction 255 5587968";
  const u32 lent = root->pool->GetLentCount();
  renderer->SetPassFlags(0, 0);
  const std::vector<std::string> battle = Record([&] { host->Draw3D(false); });
  EXPECT_EQ(Count(battle, clear), 1u) << "cleared once for the character";
  EXPECT_EQ(Count(battle, "PushRenderTargets "), Count(battle, "PopRenderTargets "));
  EXPECT_EQ(renderer->GetPassFlags()[0], 1u);
  EXPECT_EQ(renderer->GetPassFlags()[1], 1u);
  EXPECT_EQ(renderer->GetState(), 2u);
  EXPECT_EQ(root->pool->GetLentCount(), lent) << "the frame and character targets go back";
  EXPECT_EQ(Count(battle, "DrawQuad2D "), 0u) << "the streaks wait for their delay";
  // The order: backdrop, depth-only rectangle, clear, the composite's
  // picture where the depth differs, the default blend back.
  const auto at = [&](const std::vector<std::string>& log, const std::string& prefix) {
    return std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
           log.begin();
  };
  const auto backdrop = at(battle, "Set2DPixelShader 3 ");
  const auto depthOnly = at(battle, "SetColorWriteMask 0 0 0 0 0");
  const auto cleared = at(battle, clear);
  const auto blended = at(battle, "SetDepthFunc 5");
  const auto blendBack = at(battle, defaultBlend);
  ASSERT_LT(blendBack, static_cast<std::ptrdiff_t>(battle.size()));
  EXPECT_LT(backdrop, depthOnly);
  EXPECT_LT(depthOnly, cleared);
  EXPECT_LT(cleared, blended);
  EXPECT_LT(blended, blendBack);
  EXPECT_EQ(Count(battle, "SetDepthFunc 5"), 1u);
  EXPECT_EQ(Count(battle, "SetAlphaTest 1"), 1u);
  EXPECT_EQ(device->GetBlendWord(0), 0x554400u);
  // The depth-only rectangle puts every colour channel back after it.
  EXPECT_EQ(Count(battle, "SetColorWriteMask 0 0 0 0 0"), Count(battle, "SetColorWriteMask 0 1 1 1 1"));

  const std::vector<std::string> field = Record([&] { host->Draw3D(true); });
  EXPECT_EQ(Count(field, clear), 2u) << "and once more after the passes";
  EXPECT_EQ(Count(field, "PushRenderTargets "), Count(field, "PopRenderTargets "));

  // Once due the streaks are drawn twice: in the first 2-D pass and in the
  // composite, each with the battle's overlay picture when it has one.
  for (int i = 0; i < 8; ++i) cutIn.Update(1.0f / 60.0f);
  ASSERT_TRUE(cutIn.IsShowing());
  const std::vector<std::string> plain = Record([&] { host->Draw3D(false); });
  EXPECT_EQ(Count(plain, "DrawQuad2D "), 2u);
  orgl::CDX11Texture* overlay = device->CreateTexture(4, 4, 1, 9, 0, 0);
  ASSERT_NE(overlay, nullptr);
  main.m_actionCameraOverlay = overlay;
  const std::vector<std::string> textured = Record([&] { host->Draw3D(false); });
  main.m_actionCameraOverlay = nullptr;
  orgl::ReleaseResourceRef(overlay);
  EXPECT_EQ(Count(textured, "DrawQuad2D "), 2u);
  EXPECT_GT(Count(textured, "SetTextureSampler 4 0 "), Count(plain, "SetTextureSampler 4 0 "));
  EXPECT_EQ(root->pool->GetLentCount(), lent);

  // No cut-in: the plain picture again, in the battle and in the field.
  main.m_actionCameras[0] = nullptr;
  for (const bool inField : {false, true}) {
    g_BattleGlobals.flags = eBF_FORCE_EVENT;
    const std::vector<std::string> log = Record([&] { host->Draw3D(inField); });
    EXPECT_EQ(Count(log, clear), 0u);
    EXPECT_EQ(Count(log, "SetDepthFunc 5"), 0u);
    EXPECT_EQ(Count(log, "DrawQuad2D "), 0u);
  }
  g_BattleGlobals.flags = 0;
  cutIn.End();
}

// The cut-in's character is lit by the cut-in's own light set: while it is
// drawn the view's character light context holds the four cut-in lights and
// the set's grey ambient, and the view's own lights come back after (the
// frame's draw leaves them as they were).
TEST_F(BattleViewsTest, ACutInsCharacterIsLitByItsOwnLightSetAndTheViewsLightsComeBack) {
  IInBattleHost* host = &CBattleSession::Program();
  ASSERT_TRUE(host->BindBattleViews());
  ASSERT_NE(main.m_views[0], nullptr);
  adapters::UpdateFirstBattleView(1.0f / 60.0f);
  CSceneView* view = main.m_views[0];
  orgl::CSceneContext* context = view->GetContext(1);
  ASSERT_NE(context, nullptr);
  const auto snapshot = [&] {
    std::vector<f32> words(4, 0.0f);
    if (context->HasAmbient()) std::copy(context->Ambient(), context->Ambient() + 4, words.begin());
    const u32 n = context->LightCount(orgl::eLIGHT_DIRECTIONAL);
    const f32* lights = &context->Lights(orgl::eLIGHT_DIRECTIONAL)[0].x;
    words.push_back(static_cast<f32>(n));
    words.insert(words.end(), lights, lights + 8 * n);
    return words;
  };
  // A view light the cut-in does not have, to see it come back.
  const orgl::S_FLOAT_VECTOR4 viewLight[2] = {{0.0f, 0.0f, -1.0f, 0.0f}, {0.25f, 0.5f, 0.75f, 1.0f}};
  context->SetLights0(1, viewLight);
  const std::vector<f32> before = snapshot();

  StillCutInServices services;
  CActionCamera cutIn;
  StartShowingCutIn(cutIn, services);
  ASSERT_TRUE(cutIn.IsShowing());
  {
    const adapters::CCutInLightScope lights(view, cutIn);
    ASSERT_EQ(context->LightCount(orgl::eLIGHT_DIRECTIONAL), CActionCamera::kLightCount);
    const orgl::S_FLOAT_VECTOR4* records = context->Lights(orgl::eLIGHT_DIRECTIONAL);
    for (u32 i = 0; i < CActionCamera::kLightCount; ++i) {
      EXPECT_EQ(std::memcmp(&records[2 * i], &cutIn.GetLightDirection(i), 16), 0) << i;
      EXPECT_EQ(std::memcmp(&records[2 * i + 1], &cutIn.GetLightColour(i), 16), 0) << i;
    }
    ASSERT_TRUE(context->HasAmbient());
    EXPECT_EQ(context->Ambient()[0], 0.3f);
    EXPECT_EQ(context->Ambient()[3], 1.0f);
  }
  EXPECT_EQ(snapshot(), before);

  main.m_actionCameras[0] = &cutIn;
  host->Draw3D(false);
  EXPECT_EQ(snapshot(), before) << "the frame's cut-in draw gives the view its lights back";
  main.m_actionCameras[0] = nullptr;
  cutIn.End();
  // Without a view nothing is touched.
  const adapters::CCutInLightScope none(nullptr, cutIn);
}

}  // namespace
