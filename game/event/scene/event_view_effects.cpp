/*
 * Forwards the event scene's view calls to the effect manager or the post-effect manager, fetched
 * anew on each call and skipped when absent.
 */
#include "game/event/scene/event_view_effects.h"

#include "game/effect/effect_manager.h"
#include "game/effect/post_effect_controller.h"

void CGameEventViewEffects::ClearRequests() {
  if (CPostEffectManager* post = GetPostEffectManager()) post->ClearPostEffectRequests();
}

void CGameEventViewEffects::BindView(const CSceneView* view, f32 step) {
  // The effect manager copies what it needs of the view: it keeps no pointer.
  if (CEffectManager* effects = CEffectManager::Get()) effects->SetupEffectView(step, step, view);
}

void CGameEventViewEffects::UpdatePostEffects(CSceneView* view, f32 step) {
  CPostEffectManager* post = GetPostEffectManager();
  if (!post) return;
  // The mode is set ahead of the timed update, so the update already runs in it.
  post->SetPostEffectMode(kEventPostEffectMode);
  (void)post->UpdateTimedPostEffects(0, view, step);
}

void CGameEventViewEffects::ReleaseView(const CSceneView* view) {
  if (CPostEffectManager* post = GetPostEffectManager()) post->ReleaseSceneView(view);
}

// The static is built on the first call and never deleted by callers.
IEventViewEffects* GetGameEventViewEffects() {
  static CGameEventViewEffects effects;
  return &effects;
}
