#pragma once
// The effect table's player over the game's effect manager: event-bank
// effects, placed in the world or hung on a bone of an actor's body model.
#include "game/event/scene/event_effect_table.h"

class CEffectManager;
class CEventActorTable;

class CEventEffectPlayer final : public IEventEffectPlayer {
 public:
  // `manager` null: the game's manager at each call (none: nothing plays).
  CEventEffectPlayer(CEffectManager* manager, CEventActorTable* actors) : m_manager(manager), m_actors(actors) {}

  EffectHandle Create(u32 effectId, u32 variant, i32 actor) override;
  bool IsAlive(EffectHandle h) override;
  void Release(EffectHandle h) override;
  void Detach(EffectHandle h) override;
  void SetFadeTime(EffectHandle h, f32 seconds) override;
  // Nothing when the actor has no skeleton or not that bone.
  void AttachToBone(EffectHandle h, u32 bone, i32 actor) override;
  void SetPose(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) override;
  void SetTransform(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) override;
  void SetFadeIn(EffectHandle h, f32 seconds) override;
  void SetFlag(EffectHandle h) override;
  void SetHidden(EffectHandle h, bool hidden) override;
  [[nodiscard]] bool LoadBank(u32 event) override;
  void UnloadBank() override;

 private:
  CEffectManager* Manager() const;

  CEffectManager* m_manager;
  CEventActorTable* m_actors;
};
