#include "app/adapters/stage_views.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <vector>

#include "app/settings.h"
#include "engine/gfx/device.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/battle/state/battle_state.h"
#include "game/render/render_switches.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/render/scene_view.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_grass.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/stage_mesh_lists.h"
#include "game/stage/stage_mesh_passes.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_queries.h"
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

// A stage object drawer's pass: the stage's materials and the view's draw
// lists, the pass's recording context, and the scene's light set as the
// light view. False when any of them is missing (nothing is drawn).
bool MakeStageMeshPass(const StageViewDrawRecord& record, u32 bank, StageDrawPart* part, StageMeshPass* pass) {
  const CStage* stage = record.stage;
  if (!stage || !stage->GetMaterialTable() || !record.drawLists || !record.pass || !record.pass->context) return false;
  const auto* scene = static_cast<const orgl::CScene*>(record.pass->passData);
  pass->lightView = scene ? (scene->m_appliedContext ? scene->m_appliedContext : scene->m_baseContext) : nullptr;
  pass->manager = orgl::CShaderStateManager::Peek();
  if (!pass->lightView || !pass->manager) return false;
  part->grassField = stage->m_grass[0];
  part->overrideGrassField = stage->IsOverrideActive() ? stage->m_grass[1] : nullptr;
  part->objectData = stage->GetObjectData();
  pass->context = record.pass->context;
  pass->greaterDepth = g_renderServices.IsDepthReversed();
  pass->stage = part;
  pass->bank = bank;
  pass->lists = record.drawLists;
  g_objectDrawsRun.fetch_add(1, std::memory_order_relaxed);
  return true;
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
  u32 GetConfigValue(u32 index) override { return ::GetConfigValue(index); }
  IStageRenderServices* GetRenderServices() override { return &g_renderServices; }
  // The render set-up keeps no river drawing object: no river pass.
  IStageRiverDrawing* GetRiverDrawing() override { return nullptr; }
  // The scene's texture sets for the grass are not named: the grass draws
  // with the pass's default pattern and no ambient or specular set.
  void FillGrassPass(const StagePassDrawContext& pass, StageGrassPass* out) override { out->context = pass.context; }
  // The stage objects' drawers over the stage mesh draw: A the opaque
  // lists 0 and 1 and B list 3, both in the pass number's bank (0 or 2); C
  // the blended list 5 (bank 0); the shadow drawer the masked list 8 in
  // bank 3; the cascade drawer list 7 with the shadow bank.
  void DrawStageObjects(StageObjectDrawer drawer, StageViewDrawRecord* record) override {
    const u32 bank = drawer == StageObjectDrawer::kC ? 0 : record->passNumber;
    StageDrawPart part;
    StageMeshPass pass;
    if (bank >= kStageMaterialBanks || bank == kStageShadowBank || !MakeStageMeshPass(*record, bank, &part, &pass))
      return;
    CStageMeshDraw draw(record->stage->GetMaterialTable());
    CStageMeshLists lists(&draw, &pass);
    switch (drawer) {
      case StageObjectDrawer::kA: DrawStageOpaqueLists(pass.context, pass.greaterDepth, &lists); break;
      case StageObjectDrawer::kB: DrawStageList3(pass.context, pass.greaterDepth, &lists); break;
      case StageObjectDrawer::kC: DrawStageBlendedList(pass.context, pass.greaterDepth, &lists); break;
      case StageObjectDrawer::kShadow: DrawStageMaskedList(pass.context, &lists); break;
    }
  }
  void DrawStageObjectCascade(StageViewDrawRecord* record, u32 cascade) override {
    StageDrawPart part;
    StageMeshPass pass;
    if (cascade >= 4 || !MakeStageMeshPass(*record, kStageShadowBank, &part, &pass)) return;
    CStageMeshDraw draw(record->stage->GetMaterialTable());
    CStageMeshLists lists(&draw, &pass);
    DrawStageShadowCascade(pass.context, cascade, &lists);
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

}  // namespace adapters
