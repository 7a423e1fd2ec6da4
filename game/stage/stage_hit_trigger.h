#pragma once
// The hit trigger (kind 3): shows beacon effect 660 while it waits; the
// first player character to hit it sets it off: it records the player,
// posts a battle-world event at its foot, breaks all its parts, hides, and
// half a second later drops its collision. Class-13 triggers are counted
// by the battle HUD.
#include "game/stage/stage_effects.h"
#include "game/stage/stage_object.h"

inline constexpr u32 kStageBeaconEffect = 660;
inline constexpr u32 kStageTriggerInteraction = 18;
inline constexpr u32 kStageHudTriggerClass = 13;

class CStageHitTrigger : public CStageDestructibleObject {
 public:
  explicit CStageHitTrigger(u16 typeBits) : CStageDestructibleObject(typeBits) {}

  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override;  // no placement motion
  void OnHit(u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
             const orgl::S_FLOAT_VECTOR4& direction) override;
  virtual void SetTriggered(u32 value);  // 44
  virtual bool IsTriggered() const { return m_triggered != 0; }  // 45

  // Bottom centre of the world box of the record's local bounds.
  orgl::S_FLOAT_VECTOR4 FootPoint() const;
  // The event kind the trigger posts; false when it posts none.
  [[nodiscard]] bool GetEventKind(u32* kind) const;

  orgl::S_FLOAT_MATRIX44 m_worldCopy{};
  f32 m_timer = 0.0f;
  u32 m_eventValue = 0;
  u32 m_triggered = 0;
  u32 m_triggerValue = 0xFFFFFFFFu;
  orgl::S_FLOAT_VECTOR4 m_hitPosition{0.0f, 0.0f, 0.0f, 1.0f};
  EffectHandle m_beacon = kInvalidEffectHandle;

 private:
  void StopBeacon();
};

CStageObject* CreateStageHitTrigger(const StageObjectBuildContext& context);
