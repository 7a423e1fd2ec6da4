#include "game/session/adapters/stage_views.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <vector>

#include "game/session/adapters/stage_battle.h"
#include "game/session/adapters/stage_sky.h"
#include "game/session/frame_services.h"
#include "game/session/shell_services.h"
#include "engine/environment/ocean_shader.h"
#include "engine/environment/river.h"
#include "engine/gfx/device.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/battle/state/battle_state.h"
#include "game/render/battle_view.h"
#include "game/render/render_switches.h"
#include "game/render/render_system.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/render/scene_view.h"
#include "game/render/view_pass_block.h"
#include "game/render/view_passes.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_grass.h"
#include "game/stage/stage_object_drawers.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_terrain.h"

namespace {

// The renderer's three views; one stage view registers 22 entries.
constexpr u32 kViews = 3, kEntriesPerView = 32;

// One registered stage draw: the renderer's item carries its address.
struct SStageDrawEntry {
  std::atomic<void*> object{nullptr};
  StagePassCallback callback = nullptr;
  // The battle stage's view that registered it (null: registered directly).
  const CStagePlayerView* view = nullptr;
};

SStageDrawEntry g_entries[kViews][kEntriesPerView];
u32 g_entryCount[kViews] = {};
std::atomic<u64> g_drawsRun{0};
std::atomic<u64> g_objectDrawsRun{0};
u64 g_passTexturesLent = 0;  // main thread
u64 g_shadowCastersAdded = 0;  // main thread
u64 g_focusCastersAdded = 0;   // main thread

// The stage's box record as the mapper's caster box: the same four rows.
orgl::S_FLOAT_MATRIX44 CasterBox(const StageOrientedBox& box) {
  static_assert(sizeof(StageOrientedBox) == sizeof(orgl::S_FLOAT_MATRIX44), "one 64-byte box record");
  orgl::S_FLOAT_MATRIX44 m;
  std::memcpy(&m, &box, sizeof(m));
  return m;
}

u32 HandCasterBox(orgl::CShadowMapper* mapper, const StageOrientedBox* box) {
  const orgl::ShadowCasterFunction bounds = mapper ? mapper->m_boundsFunction : nullptr;
  return bounds && box ? bounds(mapper, CasterBox(*box)) : 0;
}
// The battle stage's view while it registers its draws.
const CStagePlayerView* g_registering = nullptr;

// An entry of a battle stage view reaches it only while the battle's stage
// still holds that view.
bool ViewAlive(const SStageDrawEntry& entry) {
  if (!entry.view) return true;
  const CBattleMain* main = g_pBattleMain;
  return main && main->m_stage && main->m_stage->GetPlayerView(0) == entry.view;
}

orgl::CDX11SynergisticGraphicsContext* RecordingContext() {
  if (g_pSceneRoot && g_pSceneRoot->desc.device) return g_pSceneRoot->desc.device;
  return orgl::GetGraphicsDevice();
}

// A renderer item's call: the stage's callback with a draw context of the
// frame's recording context. A shader the terrain passes begin is ended
// before the item returns, so no shader stays current for the next item.
void RunStageDraw(orgl::CScene* scene, u64 argument) {
  auto* entry = reinterpret_cast<SStageDrawEntry*>(argument);
  void* object = entry->object.load(std::memory_order_acquire);
  orgl::CDX11SynergisticGraphicsContext* context = RecordingContext();
  if (!object || !entry->callback || !context || !ViewAlive(*entry)) return;
  orgl::CShader* current = nullptr;
  StagePassDrawContext pass;
  pass.context = context;
  pass.currentShader = &current;
  pass.passData = scene;
  entry->callback(&pass, object);
  if (current) current->End();
  g_drawsRun.fetch_add(1, std::memory_order_relaxed);
}

// The entry's slot in view `view`'s table; null when the view is out of
// range or its table is full (the draw is dropped, as a full list drops it).
SStageDrawEntry* TakeEntry(u32 view, void* object, StagePassCallback callback) {
  if (view >= kViews || g_entryCount[view] >= kEntriesPerView || !object || !callback) return nullptr;
  SStageDrawEntry& entry = g_entries[view][g_entryCount[view]++];
  entry.callback = callback;
  entry.view = g_registering;
  entry.object.store(object, std::memory_order_release);
  return &entry;
}

u64 Argument(SStageDrawEntry* entry) { return reinterpret_cast<u64>(entry); }

bool IsHandle(EffectHandle handle) { return handle.index != kInvalidEffectHandle.index; }

class CStageRenderServices final : public IStageRenderServices {
 public:
  bool IsDepthReversed() const override {
    return g_pSceneRoot && g_pSceneRoot->switches.words[eSWITCH_REVERSED_DEPTH] != 0;
  }
  // The battle hands its passes no targets of their own: they draw into the
  // target the renderer's pass has bound.
  void SetDrawTarget(SStageDrawTarget* target) override { assert(!target), (void)target; }
};

CStageRenderServices g_renderServices;

// The river shader of the render system's shader table; none without a
// scene root or when its row could not be built.
orgl::COceanShader* TableRiverShader() {
  const CSceneRoot* root = g_pSceneRoot;
  if (!root || !root->renderSystem) return nullptr;
  return dynamic_cast<orgl::COceanShader*>(root->renderSystem->GetShaderTable().GetShader(adapters::kRiverShaderRow));
}

// The render set-up's river drawing object: the river pass's resource in
// its slot and the pass's two parameter lists while the pass runs; each
// river draws with the table's river shader.
class CStageRiverDrawing final : public IStageRiverDrawing {
 public:
  void BindRiverPass(orgl::CResource* resource, const void* const* parameterLists) override {
    // The new reference first: the same resource bound again stays alive.
    if (resource) (void)orgl::AddResourceRef(resource);
    if (m_slot) (void)orgl::ReleaseResourceRef(m_slot);
    m_slot = resource;
    m_lists[0] = parameterLists ? parameterLists[0] : nullptr;
    m_lists[1] = parameterLists ? parameterLists[1] : nullptr;
    // A pass binds its lists first and unbinds with none at its end.
    m_passes += parameterLists != nullptr;
  }
  void DrawRiver(IStageRiver* river, StagePassDrawContext* pass, const orgl::S_CAMERA& camera) override {
    auto* object = dynamic_cast<adapters::CStageRiverObject*>(river);
    orgl::CRiver* engineRiver = object ? object->GetRiver() : nullptr;
    if (!engineRiver) return;
    // The river shader divides by the surface sizes: they stay clamped.
    engineRiver->m_surfaceSizeX = std::max(engineRiver->m_surfaceSizeX, kMinRiverSize);
    engineRiver->m_surfaceSizeZ = std::max(engineRiver->m_surfaceSizeZ, kMinRiverSize);
    orgl::COceanShader* shader = TableRiverShader();
    if (!shader) return;
    // The pass's resource is held only for the draw.
    orgl::CResource* held = pass ? pass->resource : nullptr;
    if (held) (void)orgl::AddResourceRef(held);
    if (engineRiver->Draw(shader, &camera)) ++m_drawn;
    if (held) (void)orgl::ReleaseResourceRef(held);
  }

  orgl::CResource* Slot() const { return m_slot; }
  const void* ParameterList(u32 i) const { return i < 2 ? m_lists[i] : nullptr; }
  u64 RiversDrawn() const { return m_drawn; }
  u64 PassesRun() const { return m_passes; }

 private:
  static constexpr f32 kMinRiverSize = 1.1920929e-5f;
  orgl::CResource* m_slot = nullptr;  // one reference while bound
  const void* m_lists[2] = {};
  u64 m_drawn = 0;
  u64 m_passes = 0;
};

CStageRiverDrawing g_riverDrawing;

// The render system's occlusion fader, taken over by a list drawn with
// environment parameters.
class CStageOcclusionFader final : public IStageOcclusionFader {
 public:
  void SetValues(f32 a, f32 b) override {
    if (CRenderSystem* system = RenderSystem()) system->SetOcclusionFaderValues(a, b);
  }
  void ResetValues() override {
    if (CRenderSystem* system = RenderSystem()) system->SetOcclusionFaderValues();
  }

 private:
  static CRenderSystem* RenderSystem() { return g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr; }
};

CStageOcclusionFader g_occlusionFader;

// What the battle presentation gives an object pass: the state manager,
// view 0's default light context (the stage draws in view 0), the scene
// root's depth rule, the render system's pattern map and ambient sets and,
// for the shadow passes, view 0's shadow mapper.
StageObjectPassInputs ObjectPassInputs(bool shadow) {
  StageObjectPassInputs inputs;
  inputs.manager = orgl::CShaderStateManager::Peek();
  inputs.fader = &g_occlusionFader;
  const CSceneRoot* root = g_pSceneRoot;
  if (!root) return inputs;
  inputs.greaterDepth = root->switches.words[eSWITCH_REVERSED_DEPTH] != 0;
  if (root->renderSystem) {
    const CShaderTable& table = root->renderSystem->GetShaderTable();
    inputs.ambientSpecular = table.GetTextureSet(kAmbientTextureSet);
    inputs.multiAmbient = table.GetTextureSet(kMultiAmbientTextureSet);
    inputs.patternMap = table.GetFirstTexture(kPatternTextureSet);
  }
  if (const CViewPassBlock* block = root->renderer ? root->renderer->GetViewBlock(0) : nullptr) {
    inputs.lightView = block->defaultContext;
    if (shadow) {
      inputs.shadowMapper = block->singleMapper;
      if (block->cascadeMapper) inputs.shadowMapper = block->cascadeMapper;
    }
  }
  return inputs;
}

// The stage view's pass set is the renderer (`passes`) and the pass number
// its view index. The lists meet as: depth -> pre-frame, main -> geometry
// list 0 (the G-buffer), second phase 0 -> geometry list 1 (the second
// geometry block), second phase 1 and environment -> forward, late -> final,
// shadow -> the reflective shadow map, cascade i -> cascade i. The stage's
// flag word has no place in the renderer's items: scene items take the
// default light context.
class CStageViewServices final : public IStageViewServices {
 public:
  void AddPassDepthEntry(void* passes, u32 pass, u32 priority, void* object, StagePassCallback callback) override {
    if (SStageDrawEntry* e = Take(passes, pass, object, callback))
      Renderer(passes)->AddPreFrameDraw(pass, priority, Argument(e), RunStageDraw);
  }
  void AddPassMainEntry(void* passes, u32 pass, u32 priority, u32, void* object, StagePassCallback callback) override {
    if (SStageDrawEntry* e = Take(passes, pass, object, callback))
      Renderer(passes)->AddGeometryDraw(pass, priority, 0, CSceneDrawItem::kDefaultContext, Argument(e), RunStageDraw);
  }
  void AddPassPhaseEntry(void* passes, u32 pass, u32 priority, u32 subList, u32, void* object,
                         StagePassCallback callback) override {
    SStageDrawEntry* e = Take(passes, pass, object, callback);
    if (!e) return;
    if (subList == 0)
      Renderer(passes)->AddGeometryDraw(pass, priority, 1, CSceneDrawItem::kDefaultContext, Argument(e), RunStageDraw);
    else
      Renderer(passes)->AddForwardDraw(pass, priority, Argument(e), RunStageDraw);
  }
  void AddPassEnvironmentEntry(void* passes, u32 pass, u32 priority, u32, void* object,
                               StagePassCallback callback) override {
    if (SStageDrawEntry* e = Take(passes, pass, object, callback))
      Renderer(passes)->AddForwardDraw(pass, priority, Argument(e), RunStageDraw);
  }
  void AddPassLateEntry(void* passes, u32 pass, u32 priority, u32, void* object, StagePassCallback callback) override {
    if (SStageDrawEntry* e = Take(passes, pass, object, callback))
      Renderer(passes)->AddFinalDraw(pass, priority, CSceneDrawItem::kDefaultContext, Argument(e), RunStageDraw);
  }
  void AddPassShadowEntry(void* passes, u32 pass, u32 priority, void* object, StagePassCallback callback) override {
    if (SStageDrawEntry* e = Take(passes, pass, object, callback))
      Renderer(passes)->AddReflectiveShadowDraw(pass, priority, Argument(e), RunStageDraw);
  }
  void AddPassCascadeEntry(void* passes, u32 pass, u32 priority, u32 cascade, void* object,
                           StagePassCallback callback) override {
    if (cascade >= 4) return;
    if (SStageDrawEntry* e = Take(passes, pass, object, callback))
      Renderer(passes)->AddCascadeDraw(pass, priority, cascade, Argument(e), RunStageDraw);
  }
  u32 GetConfigValue(u32 index) override {
    return g_ShellServices.window ? g_ShellServices.window->ConfigValue(index) : 0;
  }
  IStageRenderServices* GetRenderServices() override { return &g_renderServices; }
  IStageRiverDrawing* GetRiverDrawing() override { return &g_riverDrawing; }
  // The grass takes the render system's pattern map and ambient and
  // multi-ambient specular sets (their first textures), with the pass's
  // default pattern matrix: the battle keeps no environment parameters.
  void FillGrassPass(const StagePassDrawContext& pass, StageGrassPass* out) override {
    out->context = pass.context;
    const CSceneRoot* root = g_pSceneRoot;
    if (!root || !root->renderSystem) return;
    const CShaderTable& table = root->renderSystem->GetShaderTable();
    out->patternMap = table.GetFirstTexture(kPatternTextureSet);
    out->ambientSpecular = table.GetFirstTexture(kAmbientTextureSet);
    out->multiAmbientSpecular = table.GetFirstTexture(kMultiAmbientTextureSet);
  }
  // The sky's layers draw with the render system's shader-table rows.
  bool FillEnvironmentPass(const StagePassDrawContext& pass, SStageEnvironmentPass* out,
                           SStageEnvironmentRecord* record) override {
    return adapters::FillStageEnvironmentPass(pass, out, record);
  }
  const SStageCloudParams* GetCloudParams(const void* sceneView) override {
    return sceneView ? &static_cast<const CSceneView*>(sceneView)->GetCloudParams() : nullptr;
  }
  void DrawStageObjects(StageObjectDrawer drawer, StageViewDrawRecord* record) override {
    if (record && ::DrawStageObjects(*record, drawer, ObjectPassInputs(drawer == StageObjectDrawer::kShadow)))
      g_objectDrawsRun.fetch_add(1, std::memory_order_relaxed);
  }
  void DrawStageObjectCascade(StageViewDrawRecord* record, u32 cascade) override {
    if (record && ::DrawStageObjectCascade(*record, cascade, ObjectPassInputs(true)))
      g_objectDrawsRun.fetch_add(1, std::memory_order_relaxed);
  }
  // List A replaces the scene view's local lights, list B is added to them.
  void SetLightListA(void* sceneView, const u8* first, u32 count) override { Lights(sceneView, first, count, true); }
  void SetLightListB(void* sceneView, const u8* first, u32 count) override { Lights(sceneView, first, count, false); }
  EffectHandle StartEffectById(u32 id, const orgl::S_FLOAT_MATRIX44& world) override {
    IStageEffects* effects = GetStageEffects();
    if (!effects) return kInvalidEffectHandle;
    const EffectHandle handle = effects->PlayEffect(id);
    if (IsHandle(handle)) effects->SetEffectTransform(handle, world);
    return handle;
  }
  bool IsEffectAlive(EffectHandle handle) override {
    IStageEffects* effects = GetStageEffects();
    return IsHandle(handle) && effects && effects->IsEffectAlive(handle);
  }
  void StopEffect(EffectHandle handle) override {
    IStageEffects* effects = GetStageEffects();
    if (IsHandle(handle) && effects) effects->ReleaseEffect(handle);
  }

 private:
  static CRenderer* Renderer(void* passes) { return static_cast<CRenderer*>(passes); }
  static SStageDrawEntry* Take(void* passes, u32 view, void* object, StagePassCallback callback) {
    return passes ? TakeEntry(view, object, callback) : nullptr;
  }
  static void Lights(void* sceneView, const u8* first, u32 count, bool replace) {
    auto* view = static_cast<CSceneView*>(sceneView);
    if (!view) return;
    // The stage's 96-byte records are the scene view's light descriptions.
    std::vector<SLocalLightDescription> lights(first ? count : 0);
    if (!lights.empty()) std::memcpy(lights.data(), first, lights.size() * sizeof(SLocalLightDescription));
    if (replace) view->ClearLocalLights();
    view->AddLocalLights(lights.data(), static_cast<u32>(lights.size()));
  }
};
static_assert(sizeof(SLocalLightDescription) == CStageLightLists::kRecordSize);

CStageViewServices g_services;

}  // namespace

namespace adapters {

IStageViewServices* StageViewServices() { return &g_services; }

orgl::CResource* RiverPassSlot() { return g_riverDrawing.Slot(); }
const void* RiverPassList(u32 i) { return g_riverDrawing.ParameterList(i); }
u64 RiversDrawn() { return g_riverDrawing.RiversDrawn(); }
u64 RiverPassesRun() { return g_riverDrawing.PassesRun(); }

void RegisterBattleStageDraws(CRenderer* renderer, u32 view) {
  if (!renderer || view >= kViews) return;
  // The renderer's lists of the view were emptied: their entries are free.
  for (u32 i = 0; i < g_entryCount[view]; ++i) g_entries[view][i].object.store(nullptr, std::memory_order_release);
  g_entryCount[view] = 0;
  const CBattleMain* main = g_pBattleMain;
  CStagePlayerView* stageView = main && main->m_stage ? main->m_stage->GetPlayerView(0) : nullptr;
  if (!stageView) return;
  g_registering = stageView;
  stageView->RegisterSceneDrawEntries(renderer, view);
  g_registering = nullptr;
}

void ForgetStageDraws() {
  for (auto& view : g_entries)
    for (SStageDrawEntry& entry : view) entry.object.store(nullptr, std::memory_order_release);
}

u32 LiveStageDrawCount() {
  u32 live = 0;
  for (auto& view : g_entries)
    for (SStageDrawEntry& entry : view) live += entry.object.load(std::memory_order_acquire) != nullptr;
  return live;
}

u64 StageDrawsRun() { return g_drawsRun.load(std::memory_order_relaxed); }
u64 StageObjectDrawsRun() { return g_objectDrawsRun.load(std::memory_order_relaxed); }

bool BattleStageLoaded() {
  const CBattleMain* main = g_pBattleMain;
  return main && main->m_stage;
}

u64 StagePassTexturesLent() { return g_passTexturesLent; }

void ReleaseStagePoolTargets() {
  if (BattleStageLoaded()) g_pBattleMain->m_stage->ResetPlayerCaptures(g_FrameServices.targetPool);
}

void TakeStagePoolTargets(CRenderTargetPool* pool) {
  // The program's pool slot lends from the pool just made.
  assert(pool == GetRenderTargetPool() && "the rebuild hands over the current pool");
  if (!pool || !BattleStageLoaded()) return;
  // A target the new pool cannot lend leaves the sky without its capture.
  (void)g_pBattleMain->m_stage->RebindPlayerCaptures(g_FrameServices.targetPool);
}

void RefreshStageOverlays() {
  CBattleMain* main = g_pBattleMain;
  if (!main || !main->m_stage) return;
  for (u32 p = 0; p < 2; ++p)
    if (main->m_views[p]) main->m_stage->GetPlayerOverlayData(p, static_cast<CSceneView*>(main->m_views[p]));
}

SStageCasterSlot MakeStageCasterSlot(orgl::CShadowMapper* mapper) {
  SStageCasterSlot slot;
  slot.mapper = mapper;
  slot.visitBox = [](StageCasterVisitor* visitor, const StageOrientedBox* box, const StageDrawModelRecord*) -> u32 {
    auto* self = static_cast<SStageCasterSlot*>(visitor);
    ++self->boxes;
    const u32 mask = HandCasterBox(self->mapper, box);
    self->cascades |= mask;
    return mask;
  };
  return slot;
}

SStageFocusSlot MakeStageFocusSlot(orgl::CShadowMapper* mapper) {
  SStageFocusSlot slot;
  slot.mapper = mapper;
  slot.visitBox = [](StageBoxVisitor* visitor, const StageOrientedBox* box, u32) -> u32 {
    auto* self = static_cast<SStageFocusSlot*>(visitor);
    ++self->boxes;
    const u32 mask = HandCasterBox(self->mapper, box);
    self->cascades |= mask;
    return mask;
  };
  return slot;
}

u32 AddStageShadowCasters(CStage* stage, u32 player, orgl::CShadowMapper* mapper) {
  if (!stage || !mapper || !mapper->m_boundsFunction) return 0;
  SStageCasterSlot slot = MakeStageCasterSlot(mapper);
  stage->VisitPlayerPlacements(player, &slot);
  g_shadowCastersAdded += slot.boxes;
  return slot.boxes;
}

u32 AddStageFocusCaster(CStage* stage, u32 player, orgl::CShadowMapper* mapper) {
  if (!stage || !mapper || !mapper->m_boundsFunction) return 0;
  SStageFocusSlot slot = MakeStageFocusSlot(mapper);
  const u32 mask = stage->ForwardPlayerRequest(player, &slot, 0);
  g_focusCastersAdded += slot.boxes;
  return mask;
}

u64 StageShadowCastersAdded() { return g_shadowCastersAdded; }
u64 StageFocusCastersAdded() { return g_focusCastersAdded; }

SStageViewPassTextures StageViewPassTextures() {
  SStageViewPassTextures stage;
  stage.battleLoaded = &BattleStageLoaded;
  stage.set = [](u32 view, u32 index, orgl::CDX11Texture* texture) {
    if (!BattleStageLoaded()) return;
    g_pBattleMain->m_stage->SetViewPassTexture(view, index, texture);
    g_passTexturesLent += texture && g_pBattleMain->m_stage->GetViewPassTexture(view, index) == texture;
  };
  stage.get = [](u32 view, u32 index) -> orgl::CDX11Texture* {
    return BattleStageLoaded() ? g_pBattleMain->m_stage->GetViewPassTexture(view, index) : nullptr;
  };
  return stage;
}

}  // namespace adapters
