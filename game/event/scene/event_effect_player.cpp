/*
 * Forwards the event effect table's operations to the effect manager's free functions, passing
 * handles through unchanged. Manager() picks the target on each call, so a null constructor
 * argument follows whatever manager exists at that moment. AttachToBone is the one operation that
 * also consults the actor table, to turn an actor number into a body model.
 */
#include "game/event/scene/event_effect_player.h"

#include "game/battle/model/chara_model.h"
#include "game/effect/effect_manager.h"
#include "game/event/scene/event_actor_table.h"

CEffectManager* CEventEffectPlayer::Manager() const { return m_manager ? m_manager : CEffectManager::Get(); }

// The actor number is dropped here: the manager gets only the id and variant, and AttachToBone
// ties the effect to an actor afterwards.
EffectHandle CEventEffectPlayer::Create(u32 effectId, u32 variant, i32) {
  EffectHandle h = kInvalidEffectHandle;
  return CreateEffect(Manager(), &h, {effectId, variant});
}

bool CEventEffectPlayer::IsAlive(EffectHandle h) { return IsEffectAlive(Manager(), h) != 0; }
void CEventEffectPlayer::Release(EffectHandle h) { (void)ReleaseEffect(Manager(), h); }
void CEventEffectPlayer::Detach(EffectHandle h) { DetachEffect(Manager(), h); }
void CEventEffectPlayer::SetFadeTime(EffectHandle h, f32 seconds) { (void)SetEffectFloat(Manager(), h, seconds); }

void CEventEffectPlayer::AttachToBone(EffectHandle h, u32 bone, i32 actor) {
  // The sign test must come before the cast, since actor -1 would become index 4294967295.
  if (!m_actors || actor < 0 || !m_actors->HasBone(static_cast<u32>(actor), bone)) return;
  // The body model's matrices are read by bone without a bound: a script's
  // bone past the skeleton is refused here.
  CGameCharaModel* body = m_actors->GetActorSkeleton(static_cast<u32>(actor));
  if (body) (void)AttachEffect(Manager(), h, bone, body);
}

void CEventEffectPlayer::SetPose(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) { SetEffectPose(Manager(), h, m); }
void CEventEffectPlayer::SetTransform(EffectHandle h, const orgl::S_FLOAT_MATRIX44& m) {
  SetEffectTransform(Manager(), h, m);
}
void CEventEffectPlayer::SetFadeIn(EffectHandle h, f32 seconds) { SetEffectInstanceValue(Manager(), h, seconds); }
void CEventEffectPlayer::SetFlag(EffectHandle h) { SetEffectFlag(Manager(), h, 1); }
void CEventEffectPlayer::SetHidden(EffectHandle h, bool hidden) { SetEffectHidden(Manager(), h, hidden); }

bool CEventEffectPlayer::LoadBank(u32 event) {
  CEffectManager* m = Manager();
  // No manager counts as success, so running without effects does not fail the load.
  return !m || LoadEventEffectBank(m, event);
}

void CEventEffectPlayer::UnloadBank() { UnloadEventEffectBank(Manager()); }
