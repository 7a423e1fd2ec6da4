/*
 * Turns the scene's clock, the stage and the battle's light setting into one brightness factor,
 * and hands the frame's inputs to the effect controller. The clock selects a segment, the
 * segment's two ends select table rows, and the two values are blended and clamped.
 * SetupEffectView gives the order: wait for the worker, bind the inputs, run the main pass, then
 * wake the worker.
 */
#include "game/effect/effect_view.h"

#include "game/data/world_sites.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_services.h"

namespace {

// Rows 0-4 of table L; rows 5 and 6 are 0.1 and row 7 0.1125 throughout.
constexpr f32 kEffectLightRows[2][4][5][3] = {
    {
        {{0.2f, 0.625f, 0.5f}, {0.94f, 0.625f, 0.5f}, {1.0f, 0.625f, 0.625f}, {0.8f, 0.625f, 0.375f}, {0.8f, 0.625f, 0.375f}},
        {{0.1875f, 0.625f, 0.5f}, {0.94f, 0.625f, 0.5f}, {1.0f, 0.625f, 0.625f}, {1.0f, 0.625f, 0.375f}, {1.0f, 0.625f, 0.375f}},
        {{0.175f, 0.3f, 0.4f}, {0.8f, 0.625f, 0.4f}, {1.0f, 0.625f, 0.625f}, {0.825f, 0.625f, 0.375f}, {0.825f, 0.625f, 0.375f}},
        {{0.1875f, 0.3f, 0.4f}, {0.8f, 0.625f, 0.4f}, {1.0f, 0.625f, 0.625f}, {0.875f, 0.625f, 0.375f}, {0.875f, 0.625f, 0.375f}},
    },
    {
        {{0.2f, 0.4f, 0.4f}, {0.94f, 0.5f, 0.4f}, {1.0f, 0.5f, 0.5f}, {0.8f, 0.625f, 0.375f}, {0.8f, 0.5f, 0.375f}},
        {{0.1875f, 0.4f, 0.4f}, {0.94f, 0.5f, 0.4f}, {1.0f, 0.5f, 0.5f}, {1.0f, 0.625f, 0.375f}, {1.0f, 0.5f, 0.375f}},
        {{0.175f, 0.4f, 0.4f}, {0.8f, 0.5f, 0.4f}, {1.0f, 0.5f, 0.5f}, {0.825f, 0.625f, 0.375f}, {0.825f, 0.5f, 0.375f}},
        {{0.1875f, 0.4f, 0.4f}, {0.8f, 0.5f, 0.4f}, {1.0f, 0.5f, 0.5f}, {1.0f, 0.625f, 0.375f}, {0.875f, 0.5f, 0.375f}},
    },
};

}  // namespace

EffectLightSegment FindEffectLightSegment(f32 hours) {
  // The negated test also catches a clock that is not a number, which would otherwise pass through
  // the loop and make u not a number.
  if (!(hours >= kEffectLightBreakpoint[0])) return {0, 0.0f};
  // 24 and beyond sit at the end of the last segment.
  if (hours >= kEffectLightBreakpoint[kEffectLightBreakpoints - 1]) return {kEffectLightBreakpoints - 2, 1.0f};
  // The last breakpoint not above the clock wins: 18.45 gives i = 11 and u = 0.45 / 0.9 = 0.5. The
  // return for 24 and above keeps i at 13 or less, so i + 1 stays inside the array.
  u32 i = 0;
  for (u32 k = 1; k < kEffectLightBreakpoints; ++k)
    if (kEffectLightBreakpoint[k] <= hours) i = k;
  // The zero-width segments (5.5, 18.0) are never chosen: the later equal
  // breakpoint is.
  return {i, (hours - kEffectLightBreakpoint[i]) / (kEffectLightBreakpoint[i + 1] - kEffectLightBreakpoint[i])};
}

f32 EffectLightTable(u32 g, u32 w, u32 row, u32 band) {
  if (row == 5 || row == 6) return 0.1f;
  if (row >= 7) return 0.1125f;
  // The masks and the band test keep the indices in range: g 2 reads group 0, w 5 reads variant 1,
  // and a band of 3 or more reads band 0.
  return kEffectLightRows[g & 1][w & 3][row][band < 3 ? band : 0];
}

f32 EffectLightScaleAt(f32 hours, u32 g, u32 w, u32 band) {
  const EffectLightSegment s = FindEffectLightSegment(hours);
  // At 17.5 the segment runs from row 4 to row 5; with g, w and band 0 that is 0.8 + (0.1 - 0.8) *
  // 0.5 = 0.45.
  const f32 a = EffectLightTable(g, w, kEffectLightRow[s.index], band);
  const f32 b = EffectLightTable(g, w, kEffectLightRow[s.index + 1], band);
  const f32 v = a + (b - a) * s.u;
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

f32 ComputeEffectLightScale(const CEffectManager* m) {
  u32 g = 0, w = 0;
  if (IEffectStageInputs* stage = g_EffectServices.stage) {
    const u32 number = stage->GetStageNumber();
    // Stages 70 to 74 read group 0 and other stages group 1; without a stage object both g and w
    // stay 0.
    g = number >= 70 && number <= 74 ? 0 : 1;
    const u32 variant = stage->GetStageVariant();
    w = variant <= 3 ? variant : 0;
  }
  const u32 band = g_EffectServices.battle ? MapSettingToBand(g_EffectServices.battle->GetLightSetting()) : 0;
  return EffectLightScaleAt(m ? m->GetClock() : 0.0f, g, w, band);
}

// ---- the frame's inputs

void CEffectManager::BindEffectView(const CSceneView* view, bool fixedLight) {
  IEffectSceneInputs* scene = g_EffectServices.scene;
  EffectViewInputs in;
  if (scene) scene->GetViewInputs(view, &in);
  // Stored before the light scale is computed below, because ComputeEffectLightScale reads the
  // clock back from the manager.
  m_clock = in.clock;
  // Camera 0: the view's; camera 1: the fixed screen camera.
  if (in.camera) {
    m_sceneCamera.eye = in.camera->eye;
    if (m_frameTarget) m_frameTarget->SetCamera(0, *in.camera);
  }
  m_controller->SetCamera(0, &m_sceneCamera);
  m_screenView.SetFieldOfView(CSceneCamera::kDefaultFieldOfView);
  m_screenView.Update(true, true);
  // Copied after Update, so that camera 1 gets the eye of the refreshed screen view.
  m_screenCamera.eye = m_screenView.eye;
  m_controller->SetCamera(1, &m_screenCamera);
  if (m_frameTarget) m_frameTarget->SetCamera(1, m_screenView);
  m_controller->SetLightInput(in.light);
  for (u32 n = 0; n < kEffectShadowInputs; ++n) m_controller->SetShadowInput(n, in.shadow);
  m_controller->SetLightScale(fixedLight ? 1.0f : ComputeEffectLightScale(this));
  const void* s = in.scene ? in.scene : scene ? scene->GetDefaultScene() : nullptr;
  EffectSceneInputs si;
  if (scene && s) scene->GetSceneInputs(s, &si);
  m_controller->SetSceneData(in.sceneParams, si.scenes[0], si.scenes[1]);
  // A scene with a target passes on its view even when that is null; the default texture is only
  // for scenes without a target.
  m_controller->SetSceneTexture(si.hasTarget ? si.targetView : scene ? scene->GetDefaultTexture() : nullptr);
}

void CEffectManager::SetupEffectView(f32 step0, f32 step1, const CSceneView* view, bool fixedLight) {
  // The worker's lists read the inputs: bind them only once its frame is over.
  WaitForWorkerIdle();
  // Without a view nothing is bound, and the main pass runs on the inputs the controller already
  // holds.
  if (view) BindEffectView(view, fixedLight);
  m_controller->MainPass(step0, step1);
  // The steps are written before go is set, since the worker may run at once. The idle event is
  // reset first too; resetting it after go could wipe out the signal of a worker that had already
  // finished.
  m_worker.step0 = step0;
  m_worker.step1 = step1;
  plat::ResetEvent(m_worker.idle);
  plat::SetEvent(m_worker.go);
  // Both limiters count down by step0; step1 plays no part here.
  m_limiters[0].Tick(step0);
  m_limiters[1].Tick(step0);
}
