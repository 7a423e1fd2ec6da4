// The battle presentation (game/render: the scene root, its render-target
// pool and overlays, the custom characters' cache and compositor) as the
// main loop and the game resource manager reach it.
#include "app/adapters/render.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/flow_states.h"
#include "game/session/adapters/stage_views.h"
#include "app/app_window.h"
#include "app/graphics_device.h"
#include "app/memory_blocks.h"
#include "app/settings.h"
#include "engine/core/not_built.h"
#include "engine/gfx/device.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/state/battle_state.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/roster_data.h"
#include "game/effect/figure_beam.h"
#include "game/effect/post_effect_controller.h"
#include "game/render/custom_chara_cache.h"
#include "game/render/battle_view.h"
#include "game/render/body_shape.h"
#include "game/render/cluster_lists.h"
#include "game/render/custom_chara_compositor.h"
#include "game/render/mesh_part_drawing.h"
#include "game/render/model_draw_list_set.h"
#include "game/render/render_target_pool.h"
#include "game/render/scene_root.h"
#include "game/render/screen_overlay.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"

namespace {

// The game resource manager's start of the render setup: the post-effect
// manager with its controller (the render setup itself comes with game/render).
// The battle presentation's scene root over the graphics device, sized by
// the Resolution setting (the render height while windowed).
SSceneRootDesc MakeSceneRootDesc() {
  SSceneRootDesc d;
  d.device = orgl::GetGraphicsDevice();
  d.shaderFileAllocator = &g_FileHeap;
  d.screen.width = [] { return ::GetResolutionWidth(); };
  d.screen.displayHeight = [] { return ::GetResolutionDisplayHeight(); };
  d.screen.renderHeight = [] { return ::GetRenderHeight(); };
  d.screen.windowed = [] { return g_AppWindow.IsWindowed() != 0; };
  d.shadowsSetting = ::GetConfigValue(eCONFIG_SHADOWS);
  return d;
}

// The render setup (the scene root) and the post-effect controller, made
// with the game's resources and released with them.
class CResourcePostEffects final : public IResourceNeighbour {
 public:
  bool Start() override {
    if (!g_pSceneRoot) {
      if (!CreateSceneRoot(&g_MainHeap, 0, MakeSceneRootDesc())) return false;
      m_madeRoot = true;
    }
    // The colour palette the part drawer tints with comes with the resources.
    if (!g_pModelColorPalette) {
      if (!CreateModelColorPalette()) return false;
      m_madePalette = true;
    }
    if (GetPostEffectManager()) return true;
    m_made = CreatePostEffectManager() != nullptr;
    return m_made;
  }
  void Stop() override {
    if (m_made) DestroyPostEffectManager();
    m_made = false;
    if (m_madePalette) DestroyModelColorPalette();
    m_madePalette = false;
    if (m_madeRoot) DestroySceneRoot(g_pSceneRoot);
    m_madeRoot = false;
  }

 private:
  bool m_made = false;
  bool m_madeRoot = false;
  bool m_madePalette = false;
};

// The scene the resource manager's models register with: the scene root's.
class CSceneRootRenderSetup final : public IResourceRenderSetup {
 public:
  orgl::CScene* GetScene() override { return g_pSceneRoot ? g_pSceneRoot->scene : nullptr; }
  // The models draw through the model draw-list set, made with the model
  // update system; the renderer's view lists reach its lists. Without the
  // set the characters are not drawn.
  void BindModelDrawer() override { (void)adapters::CreateCharaDrawLists(&g_MainHeap); }
  void ReleaseModelDrawer() override { adapters::DestroyCharaDrawLists(); }
  void ResetDrawTargets() override { (void)ResetAllViewDrawLists(); }
} g_sceneRootRenderSetup;


// The Resolution setting's sizes, which size the resource manager's capture.
class CResourceScreenSize final : public IResourceScreenSize {
 public:
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
};

// The render-target pool while the scene root has built one; nothing is
// lent while there is none, and the loop then skips its letterbox target.
class CRenderTargetPoolSlot final : public IRenderTargetPool {
 public:
  FlowRenderTarget Acquire(u32 id) override {
    CRenderTargetPool* pool = GetRenderTargetPool();
    return pool ? pool->Acquire(id) : nullptr;
  }
  void Release(FlowRenderTarget target) override {
    if (CRenderTargetPool* pool = GetRenderTargetPool()) pool->Release(static_cast<orgl::CDX11Texture*>(target));
  }
};

// After a display-mode change, the post-effect part of the scene root's
// rebuild (the battle presentation takes it over with the rest of the
// root): the pool it built is made again for the new resolution, and the
// post-effect control is set up again over the new size.
void RebuildRenderTargets(u32 keepScene) {
  // With the scene root the rebuild is its own (renderer, pool, post effects).
  if (g_pSceneRoot) {
    OnDisplayModeChanged(keepScene != 0);
    return;
  }
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return;
  // Everything recorded so far has run before the targets go.
  device->WaitForFence(device->IssueTimeStampQuery());
  CPostEffectController* controller = CPostEffectController::Get();
  if (controller) controller->Terminate(false);
  if (GetRenderTargetPool()) RecreateRenderTargetPool(device, GetResolutionWidth(), GetRenderHeight());
  // A controller that cannot be set up again keeps no setups and draws nothing.
  if (controller) (void)controller->Initialize();
  if (CPostEffectManager* manager = GetPostEffectManager()) manager->ResetPostEffects(nullptr);
}

// The frame's turn of the custom characters' compositor, while one exists
// (the game resource manager creates it with the game's resources).
class CCustomCharaFrame final : public ICustomCharaFrame {
 public:
  void UpdateCompositor() override { UpdateCustomCharaCompositor(GetCustomCharaCompositor()); }
} g_customCharaFrame;

// The flow states' full-screen fill: the battle presentation's target
// overlay on the graphics device (nothing while there is none).
class CScreenOverlay final : public IScreenOverlay {
 public:
  void DrawScreenFill(bool fivePass, u32 depthTest, f32 depth, FlowRenderTarget source, S_RGBA colour) override {
    DrawTargetOverlay(orgl::GetGraphicsDevice(), fivePass, static_cast<u8>(depthTest), depth,
                      static_cast<orgl::CDX11Texture*>(source), colour.r, colour.g, colour.b, colour.a);
  }
} g_screenOverlay;

// The custom characters' resource cache and compositor behind the resource
// requests. An appearance record of the roster and a custom character record
// are the same 116 bytes; the record's address keys its design slot.
class CCustomCharaResourceRequests final : public ICustomCharaResources {
 public:
  void RequestAppearance(const CCharaLookRecord* record) override {
    if (CCustomCharaResourceCache* cache = GetCustomCharaResourceCache(nullptr))
      (void)AddTextureRefForRecord(cache, AsCustom(record));
  }
  // Loaded when nothing was asked, or when the slot's set is there or its
  // file cannot be read (which the cache does not count as a failure).
  bool IsAppearanceLoaded(u8 design, u8 variant, const CCharaLookRecord* record) override {
    CCustomCharaResourceCache* cache = g_pCustomCharaResourceCache;
    u32 id;
    if (!cache || !NormaliseCustomDesign(design, &id)) return true;
    for (const CCustomCharaResourceCache::STextureSlot& slot : cache->slots)
      if (slot.count && slot.owner == AsCustom(record) && slot.design == id && slot.variant == variant)
        return slot.set || slot.settled;
    return true;
  }
  void ReleaseAppearance(const CCharaLookRecord* record) override {
    if (CCustomCharaResourceCache* cache = g_pCustomCharaResourceCache)
      ReleaseTextureRefForRecord(cache, AsCustom(record));
  }
  void RequestPersonExtra(i32 kind, u8 design, u32 variant) override {
    CCustomCharaResourceCache* cache = GetCustomCharaResourceCache(nullptr);
    if (cache && kind >= 0) (void)RequestKindTexture(cache, static_cast<u32>(kind), design, variant);
  }
  bool ProcessPending() override {
    CCustomCharaResourceCache* cache = g_pCustomCharaResourceCache;
    return !cache || IsCustomCharaCacheReady(cache);
  }
  void ReleaseComposed(const CCharaLookRecord* record) override {
    if (CCustomCharaCompositor* compositor = GetCustomCharaCompositor())
      UnregisterCustomChara(compositor, AsCustom(record));
  }

 private:
  static const SCustomChara* AsCustom(const CCharaLookRecord* record) {
    static_assert(sizeof(SCustomChara) == sizeof(CCharaLookRecord));
    return reinterpret_cast<const SCustomChara*>(record);
  }
} g_customCharaResources;

// The custom characters' compositor as the battle world's visuals ask it.
class CAppearanceCompositor final : public IAppearanceCompositor {
 public:
  bool Holds(const CCharaLookRecord& record) override {
    CCustomCharaCompositor* compositor = GetCustomCharaCompositor();
    return compositor && IsCustomCharaRegistered(compositor, AsCustom(&record));
  }
  void Prepare(const CCharaLookRecord& record) override {
    if (CCustomCharaCompositor* compositor = GetCustomCharaCompositor())
      RegisterCustomChara(compositor, AsCustom(&record));
  }
  void Compose(const CCharaLookRecord& record, u32 layer, bool now, orgl::CResource* main,
               orgl::CResource* const (&bases)[2], orgl::CResource* const* overlays, u32 overlayCount) override {
    CCustomCharaCompositor* compositor = GetCustomCharaCompositor();
    if (!compositor || layer >= kCompositorSets) return;
    orgl::CDX11TexContext* layers[kCompositorMaxLayers] = {};
    const u32 count = std::min(overlayCount, kCompositorMaxLayers);
    for (u32 i = 0; i < count; ++i) layers[i] = AsSet(overlays[i]);
    const SCustomChara* owner = AsCustom(&record);
    if (!now) {
      QueueCustomCharaCompose(compositor, owner, layer, AsSet(main), AsSet(bases[0]), AsSet(bases[1]), layers, count);
      return;
    }
    orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
    if (!device || !device->BeginFrame(kComposeFrameClear, 0xFF000000u, 1.0f, 0)) return;
    ComposeCustomCharaNow(compositor, owner, layer, AsSet(main), AsSet(bases[0]), AsSet(bases[1]), layers, count);
    device->EndFrame(1);
  }
  orgl::CResource* GetComposedTexture(const CCharaLookRecord& record, u32 layer) override {
    CCustomCharaCompositor* compositor = GetCustomCharaCompositor();
    return compositor ? GetCustomCharaTexture(compositor, AsCustom(&record), layer) : nullptr;
  }
  void Remove(const CCharaLookRecord& record) override {
    if (CCustomCharaCompositor* compositor = GetCustomCharaCompositor())
      UnregisterCustomChara(compositor, AsCustom(&record));
  }

 private:
  static constexpr u32 kComposeFrameClear = 16;
  static const SCustomChara* AsCustom(const CCharaLookRecord* record) {
    static_assert(sizeof(SCustomChara) == sizeof(CCharaLookRecord));
    return reinterpret_cast<const SCustomChara*>(record);
  }
  // The part texture cache holds texture contexts.
  static orgl::CDX11TexContext* AsSet(orgl::CResource* set) { return static_cast<orgl::CDX11TexContext*>(set); }
} g_appearanceCompositor;

// The game resource manager's stage environment: the custom characters'
// resource cache with its shared textures (a set that does not decode stays
// missing and the compositor draws without it), and the compositor as its
// support object.
class CResourceStageEnvironment final : public IResourceStageEnvironment {
 public:
  void Start() override {
    if (CCustomCharaResourceCache* cache = GetCustomCharaResourceCache(nullptr))
      static_cast<void>(LoadSharedCustomTextures(cache));
  }
  void Stop() override { DestroyCustomCharaResourceCache(); }
  bool CreateSupport() override { return GetCustomCharaCompositor() || CreateCustomCharaCompositor(nullptr); }
  void Teardown() override { DestroyCustomCharaCompositor(); }
} g_resourceStageEnvironment;

// The view draws of the model draw-list set, which the model update system
// makes and destroys.
void RegisterModelViewLists(CRenderer* renderer, u32 view) {
  if (g_pModelDrawListSet) g_pModelDrawListSet->RegisterViewLists(renderer, view);
}
void RegisterModelPlayerViewList(CRenderer* renderer, u32 player) {
  if (g_pModelDrawListSet) g_pModelDrawListSet->RegisterPlayerViewList(renderer, player);
}
// The local lights of the scene view the argument names (the battle's, an
// event scene's or another scene's view).
void SubmitSceneViewLocalLights(CClusterLightList* list, u64 view) {
  if (list && view) (void)reinterpret_cast<const CSceneView*>(view)->SubmitLocalLights(list);
}

CResourcePostEffects g_resourcePostEffects;
CResourceScreenSize g_resourceScreenSize;
CRenderTargetPoolSlot g_targetPool;

}  // namespace

namespace adapters {

IResourceNeighbour* ResourceRenderStart() { return &g_resourcePostEffects; }
IResourceRenderSetup* ResourceRenderSetup() { return &g_sceneRootRenderSetup; }
IResourceScreenSize* ResourceScreenSize() { return &g_resourceScreenSize; }
IResourceStageEnvironment* ResourceStageEnvironment() { return &g_resourceStageEnvironment; }
ICustomCharaResources* CustomCharaResources() { return &g_customCharaResources; }
IAppearanceCompositor* AppearanceCompositor() { return &g_appearanceCompositor; }

// A bone set's three rows are the body-shape table the skeleton matrices read.
static_assert(offsetof(SBoneSet, scale) == 0 && offsetof(SBoneSet, offset) == sizeof(SBoneSet::scale) &&
              offsetof(SBoneSet, rotation) == 2 * sizeof(SBoneSet::scale) &&
              sizeof(SBoneSet::scale) * 3 == sizeof(SBodyShapeTable) && kBodyBones == SBodyShapeTable::kEntries);

namespace {

class CBodyShapePool final : public IBodyShapePool {
 public:
  SBodyShapeTable* Take(const CCharaLookRecord& record) override {
    static_assert(sizeof(SCustomChara) == sizeof(CCharaLookRecord));
    SBoneSet* set = g_pBoneSetPool ? AcquireBoneSet(g_pBoneSetPool) : nullptr;
    if (!set) return nullptr;
    BuildBodyShape(*reinterpret_cast<const SCustomChara*>(&record), *set);
    return reinterpret_cast<SBodyShapeTable*>(set);
  }
  void Return(SBodyShapeTable* shape) override {
    if (g_pBoneSetPool && shape) ReleaseBoneSet(g_pBoneSetPool, reinterpret_cast<SBoneSet*>(shape));
  }
};

CBodyShapePool g_bodyShapePool;

class CResourceFlagWord final : public IResourceFlagWord {
 public:
  void Set(u32 bits, bool on) override {
    if (g_pGameResourceManager) g_pGameResourceManager->SetFlags(bits, on);
  }
  u32 Word() override { return GetSceneFlagWord(); }
};

CResourceFlagWord g_resourceFlagWord;

class CBattleWorldGraphics final : public IBattleWorldGraphics {
 public:
  // The active view's mask has no given value or writer: every view.
  u32 CurrentViewMask() override {
    NotBuilt(EStandIn::kBattleWorldCurrentViewMask);
    return ~0u;
  }
  // The field objects measure to the effect manager's view camera.
  f32 ViewCameraDistance(const orgl::S_FLOAT_VECTOR4& point) override { return FieldCameraDistance(point); }
  void PostEffectFront(u32 op, u32 view, bool variant) override { adapters::PostEffectFront(op, view, variant); }
  orgl::CResource* StageExtraResource() override {
    NotBuilt(EStandIn::kBattleWorldStageExtraResource);
    return nullptr;
  }
  // The world's pending fence is waited for on the engine's graphics context.
  void WaitForFence(u64 fence) override {
    if (orgl::CDX11GraphicsDevice* device = GetEngineGraphicsDevice()) device->WaitForFence(fence);
  }
  // The battle main object's view of that player writes the entry.
  void ExportViewParams(SWorldViewParams* entries, u32 index) override {
    const CBattleView* view = g_pBattleMain && index < 2 ? g_pBattleMain->m_views[index] : nullptr;
    if (!view) return;
    // Row 5 and the last four words keep what the entry held.
    SViewExport exported[2] = {};
    static_assert(sizeof exported[0].words == sizeof entries[0].words);
    std::memcpy(exported[index].words, entries[index].words, sizeof entries[index].words);
    view->ExportViewParams(exported, index);
    std::memcpy(entries[index].words, exported[index].words, sizeof entries[index].words);
  }
};

CBattleWorldGraphics g_battleWorldGraphics;

}  // namespace

IBodyShapePool* BodyShapePool() { return &g_bodyShapePool; }
IResourceFlagWord* ResourceFlagWord() { return &g_resourceFlagWord; }
IBattleWorldGraphics* BattleWorldGraphics() { return &g_battleWorldGraphics; }
IRenderTargetPool* RenderTargetPool() { return &g_targetPool; }

bool IsCustomCharaReady(const SCustomChara* record) {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager || !record) return true;
  static_assert(sizeof(SCustomChara) == sizeof(CCharaLookRecord));
  CCharaLookRecord look;
  std::memcpy(look.bytes, record, sizeof look.bytes);
  return manager->RequestCharacter(look);
}
ICustomCharaFrame* CustomCharaFrame() { return &g_customCharaFrame; }
IScreenOverlay* ScreenOverlay() { return &g_screenOverlay; }

void RebuildDisplayTargets(u32 keepScene) { RebuildRenderTargets(keepScene); }

// The scene root's rebuild after a display-mode change: the post-effect
// control lets go of its targets before the pool goes and is set up again
// over the new one. The stage's pool and overlays wait for game/stage's
// battle hooks, the controller's per-view reset for the current view.
SDisplayModeSeams DisplayModeSeams() {
  SDisplayModeSeams seams;
  seams.battleLoaded = &BattleStageLoaded;
  seams.stageReleasePool = &ReleaseStagePoolTargets;
  seams.stageTakePool = &TakeStagePoolTargets;
  seams.refreshStageOverlays = &RefreshStageOverlays;
  // The kept scene's view: the controller's blends and switches start over
  // from its environment block.
  seams.resetPostEffectController = [] {
    if (CPostEffectManager* manager = GetPostEffectManager())
      (void)manager->ResetPostEffects(static_cast<CSceneView*>(g_pCurrentBattleView));
  };
  seams.releasePostEffects = [] {
    if (CPostEffectController* controller = CPostEffectController::Get()) controller->Terminate(false);
  };
  seams.initPostEffects = [] {
    // A controller that cannot be set up again keeps no setups and draws nothing.
    if (CPostEffectController* controller = CPostEffectController::Get()) (void)controller->Initialize();
    if (CPostEffectManager* manager = GetPostEffectManager()) manager->ResetPostEffects(nullptr);
  };
  return seams;
}

SViewDrawSeams WithSceneViewDraws(SViewDrawSeams seams) {
  seams.registerViewLists = &RegisterModelViewLists;
  seams.registerPlayerViewList = &RegisterModelPlayerViewList;
  seams.registerStageDraws = &RegisterBattleStageDraws;
  seams.submitLocalLights = &SubmitSceneViewLocalLights;
  seams.currentFlowState = &CurrentFlowStateId;
  // The beams' layer draws in the views while the figure-plane set exists.
  seams.figurePlaneManager = [] { return CFigurePool::Get() != nullptr; };
  seams.extraStaticList = reinterpret_cast<u64>(&g_FigureLayer);
  seams.extraStaticDraw = &CallFigureLayerDraw;
  return seams;
}

}  // namespace adapters
