/*
 * Keeps one environment override and one tint listening to a single view, and sets both up again
 * whenever Update runs with a view. The override's enabled flag is what Enabled() reads, so
 * ApplyPostEffects depends on what the last Update or Release left there.
 */
#include "game/session/field_view_profile.h"

#include "game/battle/rules/battle_load.h"
#include "game/effect/post_effect_controller.h"
#include "game/render/scene_view.h"

void CFieldViewProfile::Update(CSceneView* view, u32 cameraType, u32 areaFlags) {
  if (view != m_view) {
    Release();
    if (!view) return;
    // The tint first, then the override, as the view applies them.
    view->AddListener(&m_tint);
    view->AddListener(&m_override);
    m_view = view;
  }
  SetupBattleViewModifiers(&m_override, &m_tint, view->GetEnvironment(), cameraType, areaFlags & kAreaViewProfile);
}

void CFieldViewProfile::ApplyPostEffects(CPostEffectManager* post, u32 stage, u32 areaFlags) const {
  if (!post || !Enabled()) return;
  const SFieldPostValues values = FieldPostValues(stage);
  if (areaFlags & kAreaOugiBlur) post->SetOugiBlur(0, values.centre[0], values.centre[1], kOugiBlurWeight);
  if (areaFlags & kAreaAperture) post->SetGokuiAperture(0, values.aperture);
}

SFieldPostValues FieldPostValues(u32 stage) {
  SFieldPostValues values;
  // Unknown stages leave the defaults untouched.
  (void)GetStageCameraFactors(stage, &values.centre[0], &values.centre[1]);
  (void)GetStageViewFactor(stage, &values.aperture);
  return values;
}

void CFieldViewProfile::Release() {
  // Cleared ahead of the null check, so Enabled() answers false after Release even when no view
  // was attached.
  m_override.enabled = 0;
  m_tint.enabled = 0;
  if (!m_view) return;
  m_view->RemoveListener(&m_override);
  m_view->RemoveListener(&m_tint);
  m_view = nullptr;
}
