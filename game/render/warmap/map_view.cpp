/*
 * Loads the war map, steps and draws it each frame, and takes it down again. LoadMapScene has to
 * succeed before LoadMapContent, which works on the scene task of the renderer made there.
 * CMapView owns none of this: its methods reach the renderer through g_pMapRenderer and pass over
 * the work when there is none. A frame runs Update, BeginDraw, Draw and EndDraw, with
 * g_mapCameraMoved carrying the camera flag from the update to the effects.
 */
#include "game/render/warmap/map_view.h"

#include <algorithm>
#include <new>

#include "engine/gfx/device.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_render_settings.h"

CMapAppearance* g_pMapAppearance = nullptr;
u32 g_mapCameraMoved = 0;

namespace {

MapAppearanceSource g_appearanceSource = nullptr;
MapFrameTimeSource g_frameTimeSource = nullptr;

u32 AppearanceSet() { return g_pMapAppearance ? g_pMapAppearance->Set : 0; }

// The slots whose shaders draw with the shadow's lighting entry (block 0
// entry 0); 60 and 61 also take block 3 entry 0.
constexpr u8 kShadowLightingSlots[] = {0, 32, 2, 3, 34, 35, 38, 39, 40, 42, 48, 50, 24, 56, 60, 61, 63, 62, 58};
constexpr u32 kFogEntrySlot = 27;
constexpr u32 kHeightFogMode = 2;

}  // namespace

bool CreateMapAppearance() {
  if (g_pMapAppearance) return true;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  void* block = heap ? heap->Alloc(sizeof(CMapAppearance), &orgl::kAllocInfoGame) : nullptr;
  if (!block) return false;
  // The record keeps the heap it came from, so DestroyMapAppearance can give the block back to the
  // same one.
  g_pMapAppearance = new (block) CMapAppearance();
  g_pMapAppearance->heap = heap;
  return true;
}

void DestroyMapAppearance() {
  CMapAppearance* record = g_pMapAppearance;
  if (!record) return;
  // Read out first: the record holds its own allocator, and its lifetime ends with the destructor
  // call below.
  orgl::IMemoryAllocator* heap = record->heap;
  record->~CMapAppearance();
  heap->Free(record);
  g_pMapAppearance = nullptr;
}

void SetMapAppearanceSource(MapAppearanceSource source) { g_appearanceSource = source; }
void SetMapFrameTimeSource(MapFrameTimeSource source) { g_frameTimeSource = source; }
MapAppearanceSource GetMapAppearanceSource() { return g_appearanceSource; }
MapFrameTimeSource GetMapFrameTimeSource() { return g_frameTimeSource; }

bool InitMapRenderSettings() {
  if (!CMapRenderSettings::Create()) return false;
  g_pMapRenderSettings->ApplyMapMode();
  return true;
}

void DestroyMapRenderSettings() { CMapRenderSettings::Destroy(); }

// A failure part-way leaves what was made so far in place; ReleaseMapScene takes it down.
i32 LoadMapScene() {
  if (CMapRenderer::IsCreated()) return 0;
  // The rest of the map reads the record without checking for it.
  if (!CreateMapAppearance()) return kMapRenderFailure;
  CMapRenderer::Create();
  CMapRenderer* renderer = g_pMapRenderer;
  if (!renderer) return kMapRenderFailure;
  if (renderer->Start(0) < 0) return kMapRenderFailure;
  if (!renderer->GetPresets().LoadFile(kMapPresetFile)) return kMapRenderFailure;
  const u32 set = g_appearanceSource ? g_appearanceSource() : 0;
  // Out-of-range sets fall back to 0 instead of being clamped: 3 stays 3, while 4 and 255 both
  // give 0.
  g_pMapAppearance->Set = set <= 3 ? set : 0;
  // A blend time of 0 selects the preset at once, so the refresh below already works from it.
  SelectMapPreset(g_pMapAppearance->Set, g_pMapAppearance->Variant, 0.0f);
  renderer->RefreshEnvironment(g_pMapAppearance->Set);
  ApplyMapRenderSettings(renderer);
  return 0;
}

void ApplyMapRenderSettings(CMapRenderer* renderer) {
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  if (!renderer || !settings) return;
  orgl::CScene* scene = renderer->GetScene();
  orgl::CSceneContext* main = renderer->GetMainLights();
  if (!settings->ShadowsOn() && main && scene) {
    // Shadow bits of the main set off, and committed once through slot 0.
    main->m_state &= ~(orgl::kContextDirectionalCount | orgl::kContextHemisphereCount | orgl::kContextAmbient);
    if (scene->Begin(*renderer->GetCamera(), nullptr, main)) {
      if (orgl::CShader* shader = renderer->GetShader(0); shader && shader->Begin()) {
        if (shader->GetPassCount() > 0 && shader->BeginPass(0)) {
          shader->CommitChanges();
          shader->EndPass();
        }
        shader->End();
      }
      scene->End();
    }
  }
  if (settings->ShadowsOn()) {
    for (u8 slot : kShadowLightingSlots) {
      orgl::CShader* shader = renderer->GetShader(slot);
      PutMapStateBlock(shader, orgl::CShader::eSB_LIGHTING, 0);
      if (slot == 60 || slot == 61) PutMapStateBlock(shader, orgl::CShader::eSB_SOURCES, 0);
    }
    renderer->ApplySceneShadowSettings();
  }
  // Tests the plain switch and not ShadowsOn(): with shadows enabled but suppressed, the slots
  // above stay as they are and the fog entry is still chosen.
  if (settings->shadowsEnabled) {
    // Height fog takes the effect shader's second lighting entry, where it has one.
    orgl::CShader* shader = renderer->GetShader(kFogEntrySlot);
    const u32 count = shader && shader->m_file ? shader->m_file->GetStateBlockCount(orgl::CShader::eSB_LIGHTING) : 0;
    // The guard keeps count - 1 from wrapping at 0. Fog mode 2 asks for entry 1: with two entries
    // it gets min(1, 1) = 1, with a single one min(1, 0) = 0.
    if (count > 0)
      PutMapStateBlock(shader, orgl::CShader::eSB_LIGHTING,
                       std::min(settings->fogMode == kHeightFogMode ? 1u : 0u, count - 1));
  }
  if (IMapRendererScene* task = renderer->GetSceneTask()) task->RefreshShaderStates();
}

// Stops at the first failed step, with the earlier ones left done. The effects come last, so they
// are not touched when the ground or the required file fails.
bool LoadMapContent() {
  CMapRenderer* renderer = g_pMapRenderer;
  IMapRendererScene* scene = renderer ? renderer->GetSceneTask() : nullptr;
  if (!scene) return false;
  if (!scene->LoadTerrainSource(0, 0) || !scene->LoadTerrainSource(1, 0)) return false;
  // A scene that cannot be built leaves the map without ground: a failed load.
  if (!scene->Build(renderer->GetScene(), *renderer->GetCamera())) return false;
  (void)scene->BuildGrid1Overlay();
  if (!scene->SizeStreamPools()) return false;
  {
    // The bytes are freed unread: this step only makes the load fail when the file cannot be had.
    CDataFile required;
    if (!required.LoadToFileHeap(kMapRequiredFile)) return false;
    required.Free();
  }
  IMapEffects* effects = renderer->GetEffects();
  if (!effects || !effects->LoadResources(kMapEffectFile)) return false;
  effects->FinishSetup();
  return true;
}

// The record goes last because map code reads it without a check; the task list is cleared while
// the renderer still exists.
void ReleaseMapScene() {
  if (g_pRenderTaskManager && g_pRenderTaskManager->IsActive())
    (void)g_pRenderTaskManager->GetTaskList().Clear(orgl::GetGraphicsDevice());
  CMapRenderer::Destroy();
  DestroyMapAppearance();
}

// ---- the view

i32 CMapView::Start() {
  // Prepare is virtual: an override that returns 0 leaves the view disabled, and Start still
  // returns 0.
  if (Prepare() != 0) {
    PlaceInitialCamera();
    Enabled = 1;
  }
  return 0;
}

i32 CMapView::Prepare() {
  CMapRenderer* renderer = g_pMapRenderer;
  if (renderer && renderer->GetSceneTask()) renderer->GetSceneTask()->ApplyAppearance(*renderer->GetCamera(), false);
  return 1;
}

orgl::CCamera* CMapView::GetCamera() { return g_pMapRenderer ? g_pMapRenderer->GetCamera() : nullptr; }

void CMapView::Update() {
  if (!Enabled) return;
  g_mapCameraMoved = m_cameraMoved;
  CMapRenderer* renderer = g_pMapRenderer;
  if (renderer && renderer->GetSceneTask()) renderer->GetSceneTask()->Update();
  AdvanceFrame(kMapFrameStep);
}

// Runs three clocks. The camera takes the installed frame time, or step without one; the shader
// time moves by 1/60 whatever step is; the preset blend takes step. AdvanceFrame(0.25f) with no
// source thus gives 0.25, 1/60 and 0.25. The environment is refreshed last so that it sees the
// blend's new state.
void CMapView::AdvanceFrame(f32 step) {
  CMapRenderer* renderer = g_pMapRenderer;
  if (!renderer) return;
  renderer->AdvanceCamera(g_frameTimeSource ? g_frameTimeSource() : step);
  renderer->AdvanceShaderTime(kMapFrameStep);
  AdvanceMapPresetBlend(step);
  renderer->RefreshEnvironment(AppearanceSet());
}

// Returns 1 for an enabled view even without a renderer. The shadow pass is drawn here, ahead of
// DrawFrame.
i32 CMapView::BeginDraw() {
  if (!Enabled) return 0;
  CMapRenderer* renderer = g_pMapRenderer;
  if (renderer) {
    if (IMapEffects* effects = renderer->GetEffects())
      effects->Update(g_mapCameraMoved, *renderer->GetCamera(), kMapFrameStep, kMapEffectLayers);
    renderer->DrawShadowPass(orgl::GetGraphicsDevice());
  }
  return 1;
}

void CMapView::Draw() {
  if (!Enabled || !g_pMapRenderer) return;
  g_pMapRenderer->DrawFrame(orgl::GetGraphicsDevice());
}

void CMapView::EndDraw() {
  if (!Enabled || !g_pMapRenderer) return;
  if (IMapEffects* effects = g_pMapRenderer->GetEffects()) {
    effects->Collect(*g_pMapRenderer->GetCamera(), kMapEffectLayers);
    effects->DrawGroups(kMapEffectLayers);
  }
  if (orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice(); device && device->Begin2D()) device->End2D();
}
