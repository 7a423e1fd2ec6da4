#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/stage_views.h"
#include "game/session/adapters/battle_hud.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/scene_context.h"
#include "game/render/scene_view.h"
#include "engine/core/model_update_system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/texture.h"
#include "game/battle/model/chara_draw_passes.h"
#include "game/battle/battle_services.h"
#include "game/battle/battle_world.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/player/player_data.h"
#include "game/battle/set_pieces.h"
#include "game/battle/player/player_views.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_files.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_services.h"
#include "game/effect/effect_view_inputs.h"
#include "game/effect/post_effect_controller.h"
#include "game/effect/view_picture.h"
#include "game/hud/battle_hud.h"
#include "game/hud/field_hud.h"
#include "game/render/battle_view.h"
#include "game/ui/menu/popup_panel.h"
#include "game/render/model_draw_list_set.h"
#include "game/render/render_pass.h"
#include "game/render/render_target_pool.h"
#include "game/render/environment_set.h"
#include "game/render/scene_root.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"
#include "game/render/view_pass_block.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage.h"

namespace adapters {

f32 BattleHour() {
  // The clock's first two hours are the day's last two: a negative hour
  // would pin the effect light at midnight and jump when the clock wraps.
  const f32 clock = g_BattleGlobals.clock;
  if (!std::isfinite(clock)) return 0.0f;
  f32 hour = std::fmod(clock / 3600.0f - 2.0f, 24.0f);
  if (hour < 0.0f) hour += 24.0f;
  return hour < 24.0f ? hour : 0.0f;
}

}  // namespace adapters

namespace {

constexpr u32 kViewCount = 2;
constexpr u32 kDefaultWidth = 1920, kDefaultHeight = 1080;

// The views this adapter made, and the battle they belong to.
std::optional<CBattleView> g_views[kViewCount];
// One environment tint for each battle view, registered with it.
CEnvTint g_tints[kViewCount];
CBattleMain* g_boundMain = nullptr;
adapters::SBattleViewParts g_parts[kViewCount];

void AttachParts(CBattleView* view, adapters::SBattleViewParts& parts) {
  const f32 offset = GetStageHeightOffset(g_BattleGlobals.stageId);
  parts.c.offset = offset;
  parts.c.enabled = offset != 0.0f ? 1 : 0;
  bool added = view->AddPart(&parts.a) && view->AddPart(&parts.b) && view->AddPart(&parts.d);
  if (parts.c.enabled) added = added && view->AddPart(&parts.c);
  assert(added && "a view takes the battle's parts once");
  (void)added;
}

void DetachParts(CBattleView* view, adapters::SBattleViewParts& parts) {
  for (CBattleViewPart* part : {static_cast<CBattleViewPart*>(&parts.c), static_cast<CBattleViewPart*>(&parts.d),
                                &parts.b, &parts.a})
    (void)view->RemovePart(part);
  parts.a.Release();
}

CBattleMain* BoundMain() { return g_boundMain == g_pBattleMain ? g_boundMain : nullptr; }

void RenderSize(u32* width, u32* height) {
  const SSceneRootScreen* screen = g_pSceneRoot ? &g_pSceneRoot->desc.screen : nullptr;
  *width = screen && screen->width ? screen->width() : kDefaultWidth;
  *height = screen && screen->renderHeight ? screen->renderHeight() : kDefaultHeight;
}

SPlayerViews PlayerViewsOf(CBattleMain* main) {
  SPlayerViews views;
  for (u32 v = 0; v < kViewCount; ++v) views.views[v] = main->m_views[v];
  // With two players the second follows the second view.
  views.viewIndex[1] = main->m_views[1] ? 1 : SPlayerViews::kNoView;
  return views;
}

// The first view is the battle's scene view of the renderer's view draws.
void SetBattleSceneView(const CBattleView* view) {
  SViewDrawSeams seams = GetViewDrawSeams();
  seams.battleSceneView = reinterpret_cast<u64>(static_cast<const CSceneView*>(view));
  SetViewDrawSeams(seams);
}

using adapters::BattleHour;

class CBattleSceneEffectInputs final : public IEffectSceneInputs {
 public:
  void GetViewInputs(const CSceneView* view, EffectViewInputs* out) override {
    m_lights.Fill(view, out);
    out->clock = BattleHour();
  }
  const void* GetDefaultScene() override { return g_pSceneRoot ? g_pSceneRoot->scene : nullptr; }
  void GetSceneInputs(const void* scene, EffectSceneInputs* out) override { out->scenes[0] = scene; }
  orgl::CDX11Texture* GetDefaultTexture() override { return g_pSceneRoot ? g_pSceneRoot->white : nullptr; }

 private:
  CEffectViewLights m_lights;
};

CBattleSceneEffectInputs g_sceneInputs;

// The characters' draw passes of the two views (made with the draw-list
// set), and the set a portrait draws alone while it does.
std::unique_ptr<CCharaViewPasses> g_charaPasses[kViewCount];
CCharaModelSet* g_soloSet = nullptr;
u32 g_charaDrawCollections = 0;

void ForgetCharaPasses() {
  for (auto& passes : g_charaPasses)
    if (passes) passes->Forget();
}
u32 g_secondViewCollections = 0;

constexpr u32 kFirstViewCamera = 1;

// Word i of the cascaded fit: the light direction's component as stored.
u32 ShadowFitWord(const orgl::S_FLOAT_VECTOR4& sun, u32 i) {
  const f32 c[3] = {sun.x, sun.y, sun.z};
  return std::bit_cast<u32>(c[i]);
}

// The renderer's passes of one frame through `view` into the renderer's
// main target, the characters collected first (their part count to
// `gathered`). False when the view has no camera (nothing drawn).
bool RenderViewPicture(CBattleView* view, u32* gathered = nullptr) {
  CRenderer* renderer = g_pRenderer;
  // The characters' draw data of this frame is complete before it is read.
  if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Sync();

  const u32 parts = adapters::CollectCharaDrawLists();
  if (gathered) *gathered = parts;

  SetViewPassTextures(0);
  CRenderPass::Begin(renderer, 1, CRenderPass::kDefaultBeginFlags);
  CBattleView::SetupPasses(0, view, 0);
  const orgl::S_CAMERA* camera = CurrentBattleViewCamera();
  if (camera) renderer->RenderFrame(0, *camera);
  CRenderPass::End(renderer, CRenderPass::kDefaultEndFlags);
  ResetViewPassSetup();
  ReleaseViewPassTextures(0);
  return camera != nullptr;
}

// Colour and depth cleared; the colour to transparent black, so what the
// model leaves shows whatever the portrait is drawn over.
constexpr u32 kPortraitClear = 15;

// The whole picture scaled into the current target's `size` x `size`: a
// square camera's picture stretched over the render size comes back square.
bool CopyPictureInto(orgl::CDX11GraphicsDevice* device, orgl::CDX11Texture* picture, u32 size) {
  orgl::S_VIEWPORT viewport{};
  (void)device->GetViewport(&viewport);
  viewport.x = 0;
  viewport.y = 0;
  viewport.width = size;
  viewport.height = size;
  viewport.minDepth = 0.0f;
  viewport.maxDepth = 1.0f;
  device->SetViewport(viewport);
  const bool began = !device->In2DMode();
  if (!device->Begin2D()) return false;
  if (device->Get2DVariant() != 1 || device->Get2DCustomShader()) device->Set2DPixelShader(1, nullptr);
  device->SetTextureSampler(orgl::kStagePixel, 0, &picture->m_binding);
  const f32 rect[4] = {0.0f, 0.0f, static_cast<f32>(size), static_cast<f32>(size)};
  constexpr f32 kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  device->DrawRect2D(rect, kWhole, 0xFFFFFFFFu, std::bit_cast<f32>(kScreenQuadStateWord));
  if (began) device->End2D();
  return true;
}

}  // namespace

namespace adapters {

namespace {

// The game resource manager's bound scene objects are the battle's views
// (as scene views) and action cameras, as the battle's scene request names
// them; the views exist only from here, after the load made that request.
// An event scene may bind its own view meanwhile: each bind puts these back.
void BindBattleSceneObjects(const CBattleMain* main) {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager) return;
  void* const objects[kBoundObjectCount] = {static_cast<CSceneView*>(main->m_views[0]),
                                            static_cast<CSceneView*>(main->m_views[1]), main->m_actionCameras[0],
                                            main->m_actionCameras[1]};
  manager->SetBoundObjects(objects);
}

// No bound object may name a view that goes.
void UnbindBattleSceneObjects(const CBattleMain* main) {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager) return;
  for (u32 v = 0; v < kViewCount; ++v) {
    const void* view = static_cast<const CSceneView*>(main->m_views[v]);
    if (view && (manager->GetBoundObject(0) == view || manager->GetBoundObject(1) == view)) {
      manager->ClearBoundObjects();
      return;
    }
  }
}

}  // namespace

CEnvTint& BattleViewTint(u32 view) {
  assert(view < kViewCount);
  return g_tints[view];
}

bool BindBattleViews(CBattleMain* main) {
  if (!main) return false;
  if (g_boundMain && g_boundMain != main) ReleaseBattleViews(g_boundMain);
  g_boundMain = main;
  u32 width = 0, height = 0;
  RenderSize(&width, &height);
  bool ok = true;
  for (u32 v = 0; v < kViewCount; ++v) {
    if (main->m_views[v]) continue;
    // The second view exists for a second player only.
    if (v > 0 && g_BattleGlobals.playerCount < 2) continue;
    CBattleView& view = g_views[v].emplace();
    if (!view.Init(0, width, height, GetGameDataMainHeap())) {
      g_views[v].reset();  // the destructor releases what Init made
      ok = false;
      continue;
    }
    main->m_views[v] = &view;
    // The view reads the battle's lighting environment (its shadow words
    // among them) from the scene root's presets, at the battle's hour.
    if (const CEnvironmentSet* environment = g_pSceneRoot ? g_pSceneRoot->environment : nullptr) {
      view.SetIndexedModeParams(environment->presets, environment->presetCount, 0, 0, 0);
      view.SetTimeOfDay(BattleHour());
      view.Update(0.0f);
    }
    // Each battle view takes its tint (off until a cut-in's look turns it on).
    g_tints[v].enabled = 0;
    view.AddListener(&g_tints[v]);
  }
  for (u32 v = 0; v < kViewCount; ++v)
    if (main->m_views[v] && !main->m_views[v]->GetPartCount()) AttachParts(main->m_views[v], g_parts[v]);
  SetBattleSceneView(main->m_views[0]);
  BindBattleSceneObjects(main);
  // The stage's lights as view 0's local lights (list B too at night).
  if (main->m_stage && main->m_views[0])
    main->m_stage->GetPlayerOverlayData(0, static_cast<CSceneView*>(main->m_views[0]));
  (void)SetupBattleViewDraws();
  return ok;
}

bool ApplyBattleViewLayout(u32 layout0, u32 layout1, f32 aspect) {
  CBattleMain* main = g_pBattleMain;
  if (!g_pBattleWorld || !main || !main->m_views[0]) return false;
  u32 width = 0, height = 0;
  RenderSize(&width, &height);
  main->m_views[0]->SetViewportLayout(layout0, width, height);
  // A single full-screen view leaves the second as it was: it is not drawn.
  if (layout0 != 0 && main->m_views[1]) main->m_views[1]->SetViewportLayout(layout1, width, height);
  if (g_pPlayerDataManager) {
    for (u32 player = 0; player < kViewCount; ++player) g_pPlayerDataManager->SetAspect(player, aspect);
  }
  return true;
}

void ReleaseBattleViews(CBattleMain* main) {
  // The views belong to the battle they were bound to.
  if (!main || main != g_boundMain) return;
  UnbindBattleSceneObjects(main);
  if (g_pSceneRoot && g_pCurrentBattleView) ResetViewPassSetup();
  for (u32 v = 0; v < kViewCount; ++v)
    if (main->m_views[v]) DetachParts(main->m_views[v], g_parts[v]);
  // Effects that follow a view's cameras end with the view.
  if (CEffectManager* effects = CEffectManager::Get()) {
    for (u32 v = 0; v < kViewCount; ++v) {
      if (!g_views[v]) continue;
      for (u32 c = 0; c < kSceneViewCameras; ++c)
        DetachEffectsFrom(effects, &static_cast<CSceneView&>(*g_views[v]).GetCamera(c));
    }
  }
  for (u32 v = 0; v < kViewCount; ++v) {
    if (!g_views[v]) continue;
    if (g_pCurrentBattleView == &*g_views[v]) g_pCurrentBattleView = nullptr;
    if (main->m_views[v] == &*g_views[v]) main->m_views[v] = nullptr;
    g_views[v]->RemoveListener(&g_tints[v]);
    g_views[v]->Term();
    g_views[v].reset();
  }
  SetBattleSceneView(nullptr);
  // The lists point at part models the battle gives back to the pools.
  ForgetCharaPasses();
  if (g_pModelDrawListSet) g_pModelDrawListSet->ResetDrawLists();
  (void)ResetAllViewDrawLists();
  g_boundMain = nullptr;
}

void RestoreBattleViewDraws() {
  if (BoundMain())
    (void)SetupBattleViewDraws();
  else
    (void)ResetAllViewDrawLists();
}

const SBattleViewParts& BattleViewParts(u32 view) {
  assert(view < kViewCount);
  return g_parts[view];
}

void SetBattleViewPartValue(f32 value) {
  for (SBattleViewParts& parts : g_parts) parts.d.value = value;
}

bool OwnsBattleViews(const CBattleMain* main) {
  return main && g_boundMain == main && g_views[0] && main->m_views[0] == &*g_views[0];
}

CBattleView* FirstBattleView() {
  CBattleMain* main = BoundMain();
  return main ? main->m_views[0] : nullptr;
}

f32 PlayerCameraAspect(u32 player) {
  constexpr f32 kWideAspect = 1.7777778f;
  const CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(player) : nullptr;
  return camera && camera->GetStoredAspect() > 0.0f ? camera->GetStoredAspect() : kWideAspect;
}

void UpdateFirstBattleView(f32 seconds) {
  if (CBattleView* view = FirstBattleView()) {
    view->SetTimeOfDay(BattleHour());
    view->Update(seconds);
    view->UpdateDetailLevel(seconds, 1);
  }
}

void UpdatePlayerBattleViews(f32 seconds) {
  CBattleMain* main = BoundMain();
  if (!main) return;
  const u32 players = std::min<u32>(g_BattleGlobals.playerCount, kViewCount);
  for (u32 v = 0; v < players; ++v) {
    CBattleView* view = main->m_views[v];
    if (!view) continue;
    view->SetTimeOfDay(BattleHour());
    view->Update(seconds);
    view->UpdateDetailLevel(seconds, 1);
  }
}

void ApplyBattleViewCameras() {
  CBattleMain* main = BoundMain();
  if (!main) return;
  // A field event's camera drives the current view in place of the player's.
  if (const CFieldHud* field = GetFieldHud(); field && field->HasEventCamera()) {
    if (CBattleView* view = main->m_views[0]) {
      CSceneCamera camera;
      field->CopyFieldCameraParams(&camera);
      view->SyncCameras(camera);
    }
    return;
  }
  if (!g_pPlayerDataManager) return;
  SPlayerViews views = PlayerViewsOf(main);
  ApplyPlayerCameraParams(views, *g_pPlayerDataManager);
}

namespace {
// The camera records the characters' view visibility test reads, written
// here once a frame; the world's frame context points at them.
SCharaViewRecord g_charaViewRecords[SPlayerViews::kViews];
}  // namespace

void RefreshBattleViewCameras() {
  CBattleMain* main = BoundMain();
  CBattleWorld* world = g_pBattleWorld;
  if (!main || !world || !g_pPlayerDataManager) return;
  SPlayerViews views = PlayerViewsOf(main);
  u32 count = RefreshPlayerViewCameras(views, *g_pPlayerDataManager);
  // The second view is tested only while the battle shows two.
  if (!(world->m_frameContext.flags & kFrameContextSplitView)) count = std::min(count, 1u);
  // Models cast within their view's shadow distance.
  for (u32 v = 0; v < count; ++v) {
    const CViewPassBlock* block = g_pRenderer ? g_pRenderer->GetViewBlock(v) : nullptr;
    const f32 nearRange = block ? block->shadow.F(eSHADOW_DISTANCE) : 0.0f;
    BuildCharaViewRecord(views.cameraParams[v], nearRange, &g_charaViewRecords[v]);
  }
  world->m_frameContext.viewRecords = count ? g_charaViewRecords : nullptr;
  world->m_frameContext.viewCount = count;
}

const SCharaViewRecord* BattleViewRecords(u32* count) {
  const CBattleWorld* world = g_pBattleWorld;
  *count = world ? world->m_frameContext.viewCount : 0;
  return world ? world->m_frameContext.viewRecords : nullptr;
}

void UpdateBattlePlayerCameras(f32 scaledStep, f32 stepSeconds, bool cameraInput, bool playerViews) {
  static_cast<void>(stepSeconds);
  // The players' view step has no work of its own yet: the views take their
  // cameras in the refresh after the timers.
  static_cast<void>(playerViews);
  CBattleMain* main = BoundMain();
  if (!main || !g_pPlayerDataManager || !cameraInput || (g_BattleGlobals.flags & eBF_KEEP_A)) return;
  SPlayerViews views = PlayerViewsOf(main);
  UpdatePlayerCameras(views, *g_pPlayerDataManager, scaledStep, scaledStep, main->m_stage);
}

void SubmitBattleViewPasses() {
  if (CBattleView* view = FirstBattleView()) ApplyViewPassParams(0, *view);
  if (CBattleMain* main = BoundMain()) SubmitStageSceneLights(main->m_stage);
}

void SubmitPlayerBattleViewPasses() {
  CBattleMain* main = BoundMain();
  if (!main) return;
  const u32 players = std::min<u32>(g_BattleGlobals.playerCount, kViewCount);
  for (u32 v = 0; v < players; ++v)
    if (CBattleView* view = main->m_views[v]) ApplyViewPassParams(v, *view);
  SubmitStageSceneLights(main->m_stage);
}

StageSwayInput StageSwayOf(const CSceneView& view, f32 time) {
  StageSwayInput sway;
  sway.time = time;
  sway.strength = view.GetGustController().GetPower();
  sway.direction = view.GetGustController().GetOutputDirection();
  // The HUD's panel in its states 5 or 6 is the one that is not idle.
  sway.panelsIdle = IsPopupPanelHidden() && (!GetBattleHud() || !IsHudPanelIdle(0));
  return sway;
}

void FeedStageViews(CStage* stage, f32 scaled) {
  assert(stage);
  constexpr u32 kFirstCamera = 1, kThirdCamera = 3;
  CBattleMain* main = BoundMain();
  const bool shadows = g_pRenderer && g_pRenderer->GetShadowSlots();
  const u32 slots = StageSceneBuildSlotMask(stage->m_buildMode, GetStageFlowState());
  for (u32 p = 0; p < kViewCount; ++p) {
    CBattleView* view = main ? main->m_views[p] : nullptr;
    // A slot the build asks for without a view gets empty inputs: its cycle
    // then runs out instead of waiting for them.
    if (!view) {
      if (!(slots >> p & 1)) continue;
      stage->SetPlayerView(p, orgl::S_CAMERA{});
      stage->RequestPlayerViewBuild(p, orgl::S_CAMERA{}, orgl::S_FLOAT_VECTOR4{}, StagePlayerCameraRecord{});
      stage->SetPlayerNoSecondView(p);
      continue;
    }
    const orgl::S_CAMERA& camera = view->GetCamera(kFirstCamera);
    stage->SetPlayerView(p, camera);
    stage->SetPlayerTerrainView(p, camera);
    // The view's shadow words: splits 0-2, distance 4.
    const f32* shadow = view->GetShadowSettings();
    StagePlayerCameraRecord record{};
    record.splitDistance[0] = shadow[0];
    record.splitDistance[1] = shadow[1];
    record.splitDistance[2] = shadow[2];
    record.splitDistance[3] = shadow[4];
    record.fieldOfView = camera.fieldOfView;
    stage->RequestPlayerViewBuild(p, camera, view->GetSunDirection(), record);
    if (shadows)
      stage->SetPlayerViewMatrices(p, view->GetCamera(kThirdCamera), view->GetSunDirection(), 0);
    else
      stage->SetPlayerNoSecondView(p);
    if (p == 0) stage->UpdateEnvironment(0, StageSwayOf(*view, g_BattleGlobals.elapsed));
    stage->CopyPlayerViewParams(p, static_cast<const CSceneView*>(view));
    stage->SetPlayerEnvironment(p, camera);
    stage->UpdatePlayerObjects(p, camera);
    stage->UpdatePlayerPlacement(p, camera);
  }
  stage->SubmitSceneBuildInputs();
  for (u32 p = 0; p < kViewCount; ++p) stage->SetPlayerViewWords(p, 0, 0);
  stage->UpdateAllPlayerViews(scaled);
}

void DrawBattleFrame() { DrawBattleViewFrame(FirstBattleView()); }

void DrawBattleViewFrame(CBattleView* view) { DrawBattleViewFrame(view, false); }

void DrawBattleViewFrame(CBattleView* view, bool overlayPass) {
  if (!g_pRenderer || !view || !g_pSceneRoot) return;
  (void)RenderViewPicture(view);
  PresentViewPicture(overlayPass ? CurrentBattleViewCamera() : nullptr);
}

void ApplyModelPictureLights(CSceneView* view, const SModelPictureLights& lights) {
  constexpr u32 kCharacterLightContext = 1;
  orgl::CSceneContext* context = view ? view->GetContext(kCharacterLightContext) : nullptr;
  if (!context) return;
  const u32 count = std::min(lights.count, SModelPictureLights::kMaxLights);
  context->SetLights0(count, &lights.lights[0][0]);
  context->SetAmbient(lights.ambient);
}

bool DrawModelSetToTexture(CCharaModelSet& set, const CSceneCamera& camera, orgl::CRenderTexture* target,
                           const SModelPictureLights* lights) {
  CRenderer* renderer = g_pRenderer;
  CModelDrawListSet* lists = g_pModelDrawListSet;
  orgl::CDX11GraphicsDevice* device = g_pSceneRoot ? g_pSceneRoot->desc.device : nullptr;
  if (!renderer || !device || !target || !target->GetColourSurface() || !lists ||
      !g_charaPasses[0] || !set.poseView.jointMatrices || !set.poseView.jointCount)
    return false;
  assert(!g_soloSet);

  u32 width = 0, height = 0;
  RenderSize(&width, &height);
  std::unique_ptr<CBattleView> view(new (std::nothrow) CBattleView);
  if (!view) return false;
  if (!view->Init(0, width, height, GetGameDataMainHeap())) return false;  // the destructor releases what Init made
  view->SyncCameras(camera);
  if (lights) ApplyModelPictureLights(view.get(), *lights);

  // The renderer's view 0 draws the model lists only: no stage, effects or lights of a battle.
  CBattleView* const current = g_pCurrentBattleView;
  (void)SetupModelViewDraws();
  g_soloSet = &set;
  u32 gathered = 0;
  const bool rendered = RenderViewPicture(view.get(), &gathered);
  g_soloSet = nullptr;
  // Nothing of the set stays listed: it goes back to the pools after this.
  ForgetCharaPasses();
  lists->ResetDrawLists();
  // A bound battle gets its view draws back.
  if (BoundMain())
    (void)SetupBattleViewDraws();
  else
    (void)ResetAllViewDrawLists();
  g_pCurrentBattleView = current;

  orgl::CDX11Texture* picture = renderer->GetMainTarget();
  bool drawn = false;
  // A picture without the model would replace the stock portrait with an empty one.
  if (rendered && gathered && picture) {
    orgl::CDX11Surface* colour[1] = {target->GetColourSurface()};
    if (device->BeginRenderTargetWithDepth(colour, target->GetDepthSurface(), 1, true, kPortraitClear, 0, 1.0f, 0)) {
      drawn = CopyPictureInto(device, picture, target->GetSize());
      device->EndRenderTarget(0);
    }
  }
  view->Term();
  return drawn;
}

bool CreateCharaDrawLists(orgl::IMemoryAllocator* heap) {
  for (u32 v = 0; v < kViewCount; ++v) {
    if (!g_charaPasses[v]) g_charaPasses[v].reset(new (std::nothrow) CCharaViewPasses(v));
    if (!g_charaPasses[v] || !g_charaPasses[v]->Opaque().Entries()) {
      DestroyCharaDrawLists();
      return false;
    }
  }
  // The characters reach the lists through their passes; the set walks no
  // model list of its own.
  if (CreateModelDrawListSet(heap, nullptr, heap)) return true;
  DestroyCharaDrawLists();
  return false;
}

void DestroyCharaDrawLists() {
  for (auto& passes : g_charaPasses) passes.reset();
  DestroyModelDrawListSet();
}

u32 CollectCharaDrawLists() {
  CModelDrawListSet* set = g_pModelDrawListSet;
  if (!set || !g_charaPasses[0]) return 0;
  // The characters' step jobs of this frame write the view blocks the passes
  // read (the model sets' shared parity word does not alternate yet): they
  // end first.
  if (g_pBattleWorld) g_pBattleWorld->WaitStepJobs();
  CCharaViewPasses& first = *g_charaPasses[0];
  const CModelPoolSet* pools = g_pModelPoolSet;
  // View 0's casters go to the renderer's cascaded shadow slot, fitted to
  // the view's camera along its sun; a portrait drawn alone casts nothing.
  CRenderer* renderer = g_pRenderer;
  CBattleView* firstView = g_soloSet ? nullptr : FirstBattleView();
  CBattleMain* main = BoundMain();
  // The battle stage's player 0 adds its own casters to both slots.
  CStage* stage = firstView && main ? main->m_stage : nullptr;
  orgl::CCascadeShadowMapper* mapper = nullptr;
  const u32 fit[8] = {firstView ? ShadowFitWord(firstView->GetSunDirection(), 0) : 0,
                      firstView ? ShadowFitWord(firstView->GetSunDirection(), 1) : 0,
                      firstView ? ShadowFitWord(firstView->GetSunDirection(), 2) : 0,
                      0, 0, 0, 0, 0};
  if (renderer && firstView) mapper = renderer->SubmitToSlot(0, firstView->GetCamera(kFirstViewCamera), fit);
  // The set opens the view's lists; the characters' passes fill them.
  set->CollectShadowCasters(0, mapper);
  if (g_soloSet)
    first.CollectSolo(*g_soloSet, set->View(0));
  else if (pools)
    first.Collect(*pools, set->View(0), mapper, set->casterLimit);
  else
    first.Forget();
  set->ClearCascadeLists(true, false, false, false);
  if (mapper) {
    (void)adapters::AddStageShadowCasters(stage, 0, mapper);
    renderer->ClearSlot(0);
  }
  // The single slot fits the view's light camera (its third) around the
  // stage's focus box, which the stage took from that camera this frame.
  if (renderer && firstView && renderer->GetShadowSlots()) {
    constexpr u32 kLightCamera = 3;
    if (orgl::CShadowMapper* single = renderer->SubmitToSlotB(0, firstView->GetCamera(kLightCamera), fit)) {
      (void)adapters::AddStageFocusCaster(stage, 0, single);
      renderer->ClearSlotB(0);
    }
  }
  ++g_charaDrawCollections;
  const u32 gathered = first.PartsWithMeshes();
  // A two-player battle also collects the second player's view, without a
  // mapper: its culling, fades and depths are that view's own.
  if (!g_soloSet && main && main->m_views[1] && g_BattleGlobals.playerCount >= 2 && g_charaPasses[1]) {
    set->CollectShadowCasters(1, nullptr);
    if (pools)
      g_charaPasses[1]->Collect(*pools, set->View(1), nullptr, 0);
    else
      g_charaPasses[1]->Forget();
    set->ClearCascadeLists(true, false, false, false);
    ++g_secondViewCollections;
  }
  // The player lists hold the models with a player's view bit; the
  // characters' passes give none, so they collect empty.
  for (u32 p = 0; p < CModelDrawListSet::kPlayers; ++p) (void)set->CollectPlayerViewList(p);
  return gathered;
}

u32 CollectedCharaDrawEntries(u32 v) {
  CModelDrawListSet* set = g_pModelDrawListSet;
  if (!set || v >= CModelDrawListSet::kViews) return 0;
  CModelDrawListSet::SView& view = set->View(v);
  return view.opaque.OpaqueTotal() + view.translucent.TranslucentTotal() + view.blended.TranslucentTotal();
}

u32 CollectedCharaShadowEntries() {
  CModelDrawListSet* set = g_pModelDrawListSet;
  if (!set) return 0;
  u32 entries = 0;
  for (const CCascadeDrawList& cascade : set->View(0).cascades.lists) entries += cascade.OpaqueTotal();
  return entries;
}

u32 SecondViewCharaCollections() { return g_secondViewCollections; }

u32 CharaShadowCasters() { return g_pModelDrawListSet && g_charaPasses[0] ? g_charaPasses[0]->SetsCasting() : 0; }

u32 GatheredCharaParts() { return g_pModelDrawListSet && g_charaPasses[0] ? g_charaPasses[0]->PartsWithMeshes() : 0; }

u32 CharaDrawListEntries(u32 v) {
  return v < kViewCount && g_charaPasses[v] ? g_charaPasses[v]->PartsSubmitted() : 0;
}

u32 CharaDrawCollections() { return g_charaDrawCollections; }

void UpdateLockOnIndicators() {
  CBattleWorld* world = g_pBattleWorld;
  if (!world || !g_BattleWorldServices.setPieces) return;
  bool done[kViewCount] = {};
  for (u32 player = 0; player < 2; ++player) {
    const u32 view = world->m_viewIndex[player];
    if (view >= kViewCount || done[view]) continue;  // no view, or the view's first player has it
    done[view] = true;
    const CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(player) : nullptr;
    UpdateLockOnIndicator(*world, camera ? &camera->viewProjection : nullptr, world->m_playerCharacters[player], view);
  }
}

IEffectSceneInputs* BattleSceneEffectInputs() { return &g_sceneInputs; }

}  // namespace adapters
