#pragma once
// The stage's view of the effect manager: each call goes to the manager
// alive at the time (none: nothing plays, handles are invalid).
#include "game/stage/stage_effects.h"

class CEffectManager;

class CStageEffectsAdapter final : public IStageEffects {
 public:
  // Null: the process's manager (CEffectManager::Get) at each call.
  explicit CStageEffectsAdapter(CEffectManager* manager = nullptr) : m_manager(manager) {}
  EffectHandle PlayEffect(u32 record) override;
  EffectHandle PlayEffectOnLayer1(u32 record) override;
  bool IsEffectAlive(EffectHandle handle) override;
  void NotifyEffectEmitters(EffectHandle handle) override;
  void ReleaseEffect(EffectHandle handle) override;
  void SetEffectTransform(EffectHandle handle, const orgl::S_FLOAT_MATRIX44& matrix) override;

 private:
  CEffectManager* Manager() const;
  CEffectManager* m_manager;
};
