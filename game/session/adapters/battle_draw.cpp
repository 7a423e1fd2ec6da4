#include "game/session/adapters/battle_draw.h"

#include <algorithm>

#include "game/session/adapters/battle_views.h"
#include "engine/core/model_update_system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene_context.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/event/event_director_state.h"
#include "game/render/action_camera.h"
#include "game/render/battle_view.h"
#include "game/render/render_pass.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"
#include "game/render/scene_camera.h"
#include "game/render/scene_root.h"
#include "game/render/view_passes.h"

namespace adapters {

CCutInLightScope::CCutInLightScope(CSceneView* view, const CActionCamera& cutIn) {
  constexpr u32 kCharacterLightContext = 1;
  m_context = view ? view->GetContext(kCharacterLightContext) : nullptr;
  if (!m_context) return;
  const orgl::S_FLOAT_VECTOR4* lights = m_context->Lights(orgl::eLIGHT_DIRECTIONAL);
  m_saved.count = std::min(m_context->LightCount(orgl::eLIGHT_DIRECTIONAL), SModelPictureLights::kMaxLights);
  for (u32 i = 0; i < m_saved.count; ++i) {
    m_saved.lights[i][0] = lights[2 * i];
    m_saved.lights[i][1] = lights[2 * i + 1];
  }
  m_hadAmbient = m_context->HasAmbient();
  if (m_hadAmbient) std::copy(m_context->Ambient(), m_context->Ambient() + 4, m_saved.ambient);
  static_assert(CActionCamera::kLightCount <= SModelPictureLights::kMaxLights);
  SModelPictureLights own;
  own.count = CActionCamera::kLightCount;
  for (u32 i = 0; i < own.count; ++i) {
    own.lights[i][0] = cutIn.GetLightDirection(i);
    own.lights[i][1] = cutIn.GetLightColour(i);
  }
  std::copy(CActionCamera::kLightAmbient, CActionCamera::kLightAmbient + 4, own.ambient);
  ApplyModelPictureLights(view, own);
}

CCutInLightScope::~CCutInLightScope() {
  if (!m_context) return;
  m_context->SetLights0(m_saved.count, &m_saved.lights[0][0]);
  if (m_hadAmbient)
    m_context->SetAmbient(m_saved.ambient);
  else
    m_context->m_state &= ~orgl::kContextAmbient;  // the view set none
}

namespace {

// The pool's frame target the cut-ins are put together in.
constexpr u32 kCutInFrameTargetId = 27;
constexpr u32 kCutInFrameClear = 15;
constexpr u32 kCutInAspectCamera = 1;

bool CutInFieldEventHeld() { return g_pFieldEventManager && g_pFieldEventManager->HoldsEvent(); }

// The scene through `camera` into the renderer's main target, with the
// passes of the first view's record.
void RenderCutInPicture(CRenderer* renderer, CBattleView* view, const orgl::S_CAMERA& camera) {
  SetViewPassTextures(0);
  CRenderPass::Begin(renderer, 1, CRenderPass::kDefaultBeginFlags);
  CBattleView::SetupPasses(0, view, 0);
  renderer->RenderFrame(0, camera);
  CRenderPass::End(renderer, CRenderPass::kDefaultEndFlags);
  ResetViewPassSetup();
  ReleaseViewPassTextures(0);
}

// `picture` as one white rectangle of the target's size over the target.
void DrawCutInPicture(orgl::CDX11GraphicsDevice* device, orgl::CDX11Texture* picture, u32 width, u32 height) {
  if (!picture) return;
  const bool began = !device->In2DMode();
  if (!device->Begin2D()) return;
  if (device->Get2DVariant() != 1 || device->Get2DCustomShader()) device->Set2DPixelShader(1, nullptr);
  device->SetTextureSampler(orgl::kStagePixel, 0, &picture->m_binding);
  const f32 rect[4] = {0.0f, 0.0f, static_cast<f32>(width), static_cast<f32>(height)};
  constexpr f32 kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  device->DrawRect2D(rect, kWhole, 0xFFFFFFFFu, 0.0f);
  device->SetTextureSampler(orgl::kStagePixel, 0, nullptr);
  if (began) device->End2D();
}

// The scene through the cut-in's camera, kept in the pool's character
// target for the composite. The stage's view pass textures share that id,
// so the pass renders into the main target and is copied over after.
void RenderCharacterPicture(CRenderer* renderer, orgl::CDX11GraphicsDevice* device, CRenderTargetPool* pool,
                            CBattleView* view, const CSceneCamera& camera) {
  RenderCutInPicture(renderer, view, camera);
  orgl::CDX11Texture* target = pool->Acquire(CActionCamera::kCharacterTargetId);
  orgl::CDX11Surface* colour[1] = {target ? target->GetSurface(0) : nullptr};
  if (colour[0] && device->BeginRenderTarget(colour, 1, true, kCutInFrameClear, 0)) {
    DrawCutInPicture(device, renderer->GetMainTarget(), colour[0]->m_width, colour[0]->m_height);
    device->EndRenderTarget(0);
  }
  if (target) pool->Release(target);
}

// One 2-D pass over the target set open now; false when none could begin.
template <class F>
void In2D(orgl::CDX11GraphicsDevice* device, F&& draw) {
  const bool began = !device->In2DMode();
  if (!device->Begin2D()) return;
  draw();
  if (began) device->End2D();
}

void DrawCutIns(const SActionCameraDrawPlan& plan, CActionCamera* const (&cameras)[kCameraTableSlots],
                CBattleView* view, orgl::CDX11Texture* overlay) {
  CRenderer* renderer = g_pRenderer;
  orgl::CDX11GraphicsDevice* device = g_pSceneRoot->desc.device;
  CRenderTargetPool* pool = GetRenderTargetPool();
  orgl::CDX11Texture* frame = pool && device ? pool->Acquire(kCutInFrameTargetId) : nullptr;
  orgl::CDX11Surface* colour[1] = {frame ? frame->GetSurface(0) : nullptr};
  if (!colour[0]) {
    if (frame) pool->Release(frame);
    return;
  }
  // The characters' draw data of this frame is complete before it is read.
  if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Sync();
  (void)CollectCharaDrawLists();

  const f32 width = static_cast<f32>(colour[0]->m_width), height = static_cast<f32>(colour[0]->m_height);
  const f32 aspect = view->GetCamera(kCutInAspectCamera).aspect;
  if (device->BeginRenderTargetWithDepth(colour, nullptr, 1, true, kCutInFrameClear, 0, 1.0f, 0)) {
    bool first = true;
    for (u32 i = 0; i < kCameraTableSlots; ++i) {
      // An idle camera's effect step is the frame update's: the effect
      // manager is stepped once a frame there.
      CActionCamera* cutIn = cameras[i];
      if (!plan.cameras[i].render || !cutIn) continue;
      In2D(device, [&] {
        // The first cut-in lays the frame's main picture under the others.
        if (first) CActionCamera::DrawBackdrop(device, renderer->GetMainTarget());
        cutIn->ResetDrawStates(device, width, height);
        cutIn->DrawStreaks(device, overlay, width, height);
      });
      first = false;
      cutIn->ClearForCharacter(device);
      CSceneCamera camera;
      cutIn->BuildSceneCamera(&camera, aspect);
      {
        const CCutInLightScope lights(view, *cutIn);
        RenderCharacterPicture(renderer, device, pool, view, camera);
      }
      In2D(device, [&] { cutIn->DrawComposite(device, pool, overlay, width, height); });
      renderer->SetPassFlags(1, 1);
    }
    if (plan.clearDepthAfter && cameras[0]) cameras[0]->ClearDepth(device);
    device->EndRenderTarget(0);
  }
  DrawScreenQuadPass(device, frame);
  pool->Release(frame);
}

}  // namespace

void DrawBattle3D(bool field) {
  CBattleView* view = FirstBattleView();
  if (!g_pRenderer || !g_pSceneRoot || !view) return;
  CBattleMain* main = g_pBattleMain;
  CActionCamera* const cameras[kCameraTableSlots] = {main ? main->m_actionCameras[0] : nullptr,
                                                      main ? main->m_actionCameras[1] : nullptr};
  const u64 flags = g_BattleGlobals.flags;
  const CActionCamera* const planned[kCameraTableSlots] = {cameras[0], cameras[1]};
  const SActionCameraDrawPlan plan =
      PlanActionCameraDraw(planned, field, CutInFieldEventHeld(), field && (flags & eBF_SPLIT_VIEW));
  if (!plan.cutInPath) {
    DrawBattleViewFrame(view, field && (flags & eBF_FORCE_EVENT));
    return;
  }
  DrawCutIns(plan, cameras, view, main ? main->m_actionCameraOverlay : nullptr);
}

}  // namespace adapters
