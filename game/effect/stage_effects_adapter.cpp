/*
 * Forwards the stage's effect calls to the effect manager's free functions. Manager() is asked
 * again on each forwarded call, so one adapter can outlive a manager and serve the next. Record
 * ids too large for i32 are turned away before any lookup.
 */
#include "game/effect/stage_effects_adapter.h"

#include "game/effect/effect_manager.h"

CEffectManager* CStageEffectsAdapter::Manager() const { return m_manager ? m_manager : CEffectManager::Get(); }

EffectHandle CStageEffectsAdapter::PlayEffect(u32 record) {
  // Record ids are signed on the manager's side: larger ones name no record.
  if (record > 0x7FFFFFFFu) return kInvalidEffectHandle;
  // The leading :: is needed, since the member of the same name hides the free function.
  return ::PlayEffect(Manager(), nullptr, static_cast<i32>(record));
}

EffectHandle CStageEffectsAdapter::PlayEffectOnLayer1(u32 record) {
  if (record > 0x7FFFFFFFu) return kInvalidEffectHandle;
  return ::PlayEffectLayer1(Manager(), nullptr, static_cast<i32>(record));
}

bool CStageEffectsAdapter::IsEffectAlive(EffectHandle handle) { return ::IsEffectAlive(Manager(), handle) != 0; }

void CStageEffectsAdapter::NotifyEffectEmitters(EffectHandle handle) {
  (void)::NotifyEffectEmitters(Manager(), handle);
}

void CStageEffectsAdapter::ReleaseEffect(EffectHandle handle) { (void)::ReleaseEffect(Manager(), handle); }

void CStageEffectsAdapter::SetEffectTransform(EffectHandle handle, const orgl::S_FLOAT_MATRIX44& matrix) {
  ::SetEffectTransform(Manager(), handle, matrix);
}
