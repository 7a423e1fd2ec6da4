// The game effect manager and the post-effect control (game/effect) as the
// boot road and the renderer reach them.
#include "app/adapters/effect.h"

#include "game/session/adapters/battle.h"
#include "app/memory_blocks.h"
#include "app/settings.h"
#include "engine/gfx/device.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/effect_draw_passes.h"
#include "game/effect/effect_manager.h"
#include "game/effect/parts_model_cache.h"
#include "game/effect/screen_burst.h"
#include "game/event/scene/event_scene.h"
#include "game/effect/effect_view_inputs.h"
#include "game/render/battle_view.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/render/scene_view.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"

namespace {

// The settings and the render size the post-effect control reads.
class CPostEffectGameInputs final : public IPostEffectGameInputs {
 public:
  u32 GetConfigValue(u32 index) override { return ::GetConfigValue(index); }
  u32 GetRenderWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  u32 GetSceneFlags() override { return GetSceneFlagWord(); }
};

CPostEffectGameInputs g_postEffectInputs;

// The scene root's renderer targets and the scene view's camera, light and
// environment. The post-effect values are the view's neutral set: the
// picture passes through unchanged until the stages' environment carries
// its own.
class CPostEffectSceneInputs final : public IPostEffectSceneInputs {
 public:
  // The renderer's picture: the kind-0 texture exists from the scene
  // root's start, and each frame's run puts the picture it is given there.
  orgl::CDX11Texture* GetSharedTexture() override { return g_pRenderer ? g_pRenderer->GetMainTarget() : nullptr; }
  orgl::CDX11Texture* GetDepthTarget() override { return g_pRenderer ? g_pRenderer->GetDepthTarget() : nullptr; }
  orgl::CDX11Texture* GetLightSceneTarget() override {
    return g_pRenderer ? g_pRenderer->GetLightShaftSource() : nullptr;
  }
  orgl::CDX11Texture* GetLightShaftsOffTarget() override {
    return g_pRenderer ? g_pRenderer->GetPictureCopy() : nullptr;
  }

  void GetCamera(const CSceneView* view, S_POST_EFFECT_CAMERA* out) override {
    *out = {};
    if (!view) return;
    const CSceneCamera& c = view->GetCamera(kMainCamera);
    out->eye = c.eye;
    out->target = c.target;
    out->view = c.view;
    out->viewProjection = c.viewProjection;
    out->nearClip = c.nearZ;
    out->farClip = c.farZ;
    out->fov = c.fieldOfView;
    out->aspect = c.aspect;
    out->flags = c.flags & orgl::kCameraReversedDepth ? kCameraReversedDepth : 0;
  }

  bool GetLightDirection(const CSceneView* view, orgl::S_FLOAT_VECTOR4* out) override {
    if (!view) return false;
    const orgl::S_FLOAT_VECTOR4& d = view->GetSunDirection();
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return false;
    *out = d;
    return true;
  }

  void GetPostEffectValues(const CSceneView* /*view*/, S_SCENE_POST_EFFECT_VALUES* out) override {
    *out = kNeutralValues;
  }

  const f32* GetEnvironmentBlock(const CSceneView* view) override { return view ? view->GetEnvironment() : nullptr; }

  void SetBoundViewAperture(f32 value) override {
    if (g_pCurrentBattleView) g_pCurrentBattleView->SetParam(value);
  }

 private:
  static constexpr u32 kMainCamera = 1;
  static constexpr S_SCENE_POST_EFFECT_VALUES kNeutralValues = {
      .luminanceMax = 1.0f,
      .luminanceThreshold = 1.0f,
      .bloomWeight = 0.0f,
      .exposureRange = {1.0f, 1.0f},
      .middleGray = 0.18f,
      .lightAdaptedScale = 1.0f,
      .darkAdaptedScale = 1.0f,
      .limbDarkeningWeight = 0.0f,
      .limbSpotScale = {1.0f, 1.0f},
      .colourScale = {1.0f, 1.0f, 1.0f, 0.0f},
      .saturationScale = {1.0f, 1.0f, 1.0f, 0.0f},
      .aperture = 0.0f,
      .hexInclination = 0.0f,
      .hexScale = 1.0f,
      .distantBlurThreshold = 8000.0f,
      .distantBlurIntensity = 0.0f,
      .fxaaEdgeThresholdMin = 0.0312f,
      .fxaaEdgeThreshold = 0.125f,
      .fxaaEdgeSharpness = 8.0f,
      .fxaaPixelRange = 1.0f,
      .lightShaftPowerColour = {0.0f, 0.0f, 0.0f},
      .lightShaftDistance = 10000.0f,
      .lightShaftPowerScale = 0.0f,
      .exposure = 1.0f,
      .lensFlareWeight = 0.0f,
  };
};

CPostEffectSceneInputs g_postEffectSceneInputs;

class CViewSceneEffectInputs final : public IEffectSceneInputs {
 public:
  void GetViewInputs(const CSceneView* view, EffectViewInputs* out) override {
    if (!view) return;
    m_lights.Fill(view, out);
    out->clock = view->GetTimeOfDay();
  }
  const void* GetDefaultScene() override { return g_pSceneRoot ? g_pSceneRoot->scene : nullptr; }
  void GetSceneInputs(const void* scene, EffectSceneInputs* out) override { out->scenes[0] = scene; }
  orgl::CDX11Texture* GetDefaultTexture() override { return g_pSceneRoot ? g_pSceneRoot->white : nullptr; }

 private:
  CEffectViewLights m_lights;
};

CViewSceneEffectInputs g_viewSceneEffectInputs;

class CUiScreenEffects final : public IUiScreenEffects {
 public:
  void DrawScreenEffects() override {
    CEffectManager* effects = CEffectManager::Get();
    if (!effects) return;
    effects->WaitForWorkerIdle();
    DrawEffectList8(effects->Controller());
  }
};

CUiScreenEffects g_uiScreenEffects;

orgl::CDX11GraphicsDevice* EngineDevice() { return orgl::GetGraphicsDevice(); }
orgl::CScene* RootScene() { return g_pSceneRoot ? g_pSceneRoot->scene : nullptr; }
bool EventSceneRunning() { return EventSceneActiveFlag != 0; }

// A burst of post-effect scene n looks through the scene object bound n-th
// (the battle's or the event scene's view): its main camera and its default
// light set. Objects 2 and 3 are the action cameras, no views.
bool BoundBurstView(u32 scene, SScreenBurstView* out) {
  constexpr u32 kMainCamera = 1, kDefaultLights = 0, kBoundViews = 2;
  const CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager || scene >= kBoundViews) return false;
  const auto* view = static_cast<const CSceneView*>(manager->GetBoundObject(scene));
  if (!view) return false;
  const CSceneCamera& camera = view->GetCamera(kMainCamera);
  out->eye = camera.eye;
  out->target = camera.target;
  out->nearPlane = camera.nearZ;
  out->fieldOfView = camera.fieldOfView;
  out->camera = &camera;
  out->lights = view->GetContext(kDefaultLights);
  return true;
}

}  // namespace

namespace adapters {

IPostEffectGameInputs* PostEffectGameInputs() { return &g_postEffectInputs; }
IPostEffectSceneInputs* PostEffectSceneInputs() { return &g_postEffectSceneInputs; }

bool StartEffectManager() {
  static_assert(kEffectManagerHeapSize < kMainHeapSize);
  if (!CreateEffectManager(&g_MainHeap, &g_FileHeap)) return false;
  // The battle view's passes draw the effect lists through its coordinators.
  SetViewDrawSeams(WithEffectViewDraws(GetViewDrawSeams(), CEffectManager::Get()));
  return true;
}

void StopEffectManager() {
  SetViewDrawSeams(WithEffectViewDraws(GetViewDrawSeams(), nullptr));
  DestroyEffectManager();
}

IEffectSceneInputs* ViewSceneEffectInputs() { return &g_viewSceneEffectInputs; }
IUiScreenEffects* UiScreenEffects() { return &g_uiScreenEffects; }

void ConnectEffectObjectSeams() {
  g_ScreenBurstSeams = {&BoundBurstView, &BattlePlayerCount, &RootScene, &EngineDevice};
  g_PartsModelCacheSeams = {&EngineDevice, &RootScene, &EventSceneRunning};
}

void DisconnectEffectObjectSeams() {
  g_ScreenBurstSeams = {};
  g_PartsModelCacheSeams = {};
}

}  // namespace adapters
