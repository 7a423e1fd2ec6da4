// A character's shot emitters: the timed shots of its actions' shot
// timelines, the projectiles it holds while a state lasts (tether, linked,
// status shot) and the one-shot launches other steps ask for through the
// request word. Once a frame from the behaviour frame, main thread.
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_record_info.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"
#include "game/battle/state/battle_state.h"

namespace {

// Added to the local time before the due test, so a motion time just short of a slot's start still
// counts: with a start of 0.5, a time of 0.499 becomes about 0.5002 and fires.
constexpr f32 kEmitTolerance = 0.0011920929f;
constexpr f32 kEmitZero = 1.1920929e-5f;
// Means "no id" wherever an id is compared with it: no timeline on the record, the end of a
// timeline's slots, an empty launch-sound entry, or no current action.
constexpr u16 kEmitNone = 65535;
constexpr u32 kEmitCapacity = 16;
constexpr u32 kEmitFlags2HitTimed = 1u << 18;
constexpr u16 kEmitStatusShot = 0;
constexpr u16 kEmitStatusLevelled = 19;
constexpr u32 kEmitShotLevelled = 28;  // shot flag C: the attack level picks the record
// Runs parallel to m_frame.launchSoundEnable. Entry 2 is empty, so enabling it queues nothing.
constexpr u16 kEmitLaunchSounds[SCharaFrameState::kLaunchSounds] = {172, 174, 65535, 177, 178, 176, 175};


bool EmitterShown(const CCharacter* c) {
  return (c->m_stateA & (kCharaStateAVisible | kCharaStateAActive)) == (kCharaStateAVisible | kCharaStateAActive);
}
bool EmitterHasBones(const CCharacter* c) {
  const CCharaModelSet* model = c->GetModel();
  return model && model->poseView.jointMatrices;
}
// Accepts null, so the last attacker can be passed in unchecked.
bool EmitterInBattle(const CCharacter* c) { return c && (c->m_stats.flags & kCharaStatsInBattle) != 0; }

// A negative bone id falls back to bone 0; cast straight to u32, -1 would ask for bone 4294967295.
const orgl::S_FLOAT_MATRIX44* EmitterBone(const CCharacter* c, i16 bone) {
  return c->GetBoneMatrix(static_cast<u32>(std::max<i16>(bone, 0)));
}

// Launches `shot` from `bone`; the volley's first projectile, or null. Every
// projectile of the volley gets `owner` as its effective owner.
CProjectile* EmitterLaunch(CCharacter* c, const ShotParam* shot, const orgl::S_FLOAT_MATRIX44* frame, u32 tag,
                           CCharacter* owner) {
  if (!shot || !g_BattleWorldServices.shots) return nullptr;
  CProjectile* out[kEmitCapacity] = {};
  const u32 n = g_BattleWorldServices.shots->SpawnAimedProjectiles(c, shot, frame, tag, -1.0f, 0, out, kEmitCapacity);
  // A null owner, or c itself, leaves the ownership as the spawn set it.
  if (owner && owner != c) {
    for (u32 i = 0; i < n; ++i) out[i]->SetOwner(owner);
  }
  return n ? out[0] : nullptr;
}
CProjectile* EmitterLaunchId(CCharacter* c, u16 id, i16 bone, u32 tag, CCharacter* owner) {
  const ShotParam* shot = g_BattleWorldServices.shots ? g_BattleWorldServices.shots->GetShotParam(id) : nullptr;
  return EmitterLaunch(c, shot, EmitterBone(c, bone), tag, owner);
}

// A held projectile stays held only while it is still live in the holder's
// list; one the projectile pass has ended and returned is forgotten.
void ForgetReturnedHeld(const CCharacter* c, CProjectile** held) {
  // The walk reads flags only from members of the list. *held itself is compared by address and
  // not dereferenced, since its projectile may already be back in the pool.
  if (!*held) return;
  for (const CProjectile* p = c->m_projectiles.first; p; p = p->listNext) {
    if (p == *held && (p->flags & kProjectileInUse)) return;
  }
  *held = nullptr;
}

void HoldForPartner(CCharacter* c, CProjectile* p, CCharacter* owner, u32 extraFlags) {
  p->flags |= extraFlags;
  p->direction = c->m_facing;
  p->SetOwner(owner);
  // The largest float as lifetime leaves the end of the shot to the state that holds it, by way of
  // EndHeldProjectile.
  p->lifetime = FLT_MAX;
}

}  // namespace

// Marks the held projectile as ending and clears the caller's pointer; the projectile itself is
// not freed here. An empty slot is accepted, so the update can call this each frame a state is
// absent, but held must point at a slot.
void EndHeldProjectile(CProjectile** held) {
  assert(held);
  CProjectile* p = *held;
  if (!p) return;
  p->endPosition = p->GetPosition();
  p->flags |= kProjectileEnding;
  p->flags &= ~kProjectileHeld;
  *held = nullptr;
}

// Queues the enabled sounds in table order, at the given position or, for null, at the origin with
// w 1.
void QueueLaunchSounds(CCharacter* c, const orgl::S_FLOAT_VECTOR4* position) {
  for (u32 i = 0; i < SCharaFrameState::kLaunchSounds; ++i) {
    if (!c->m_frame.launchSoundEnable[i] || kEmitLaunchSounds[i] == kEmitNone) continue;
    // Entries that find the queue full are dropped, which keeps queueCount a valid index for the
    // write below.
    if (c->m_sounds.queueCount >= CCharaSound::kQueueCount) continue;
    CCharaSound::QueuedSound& q = c->m_sounds.queue[c->m_sounds.queueCount++];
    q.position = position ? *position : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    q.id = kEmitLaunchSounds[i];
    q.param = 0;
  }
}

// A null record gives a default timeline; EmitTimelineShots returns on the null record before it
// looks at the id.
SActionTimeline ActionTimelineOf(const ActionRecord* record) {
  return record ? SActionTimeline{ActionShotTimelineId(*record), ActionTimelineOffset(*record)} : SActionTimeline{};
}

// Launches the due shots of one record's timeline, at most one for each slot and call. The state
// carries, per slot, the shots fired and the summed intervals. With start 0.5, interval 0.25 and a
// maximum of 3, the sum goes 0, 0.25, 0.5, so shots fall due at 0.5, 0.75 and 1.0.
void EmitTimelineShots(CCharacter* c, const ActionRecord* record, const SActionTimeline& timelineOf, SShotEmitState* state,
                       f32 t) {
  assert(c && state);
  if (!record || timelineOf.id == kEmitNone || !EmitterShown(c) || !EmitterHasBones(c) ||
      !g_BattleWorldServices.shots || timelineOf.id > 0xFFFFu) {
    state->record = record;
    return;
  }
  // The offset shifts the whole timeline: with an offset of 0.5, a slot that starts at 0 waits for
  // motion time 0.5.
  const f32 local = t - timelineOf.offset + kEmitTolerance;
  const ShotTimeline* timeline = g_BattleWorldServices.shots->GetShotTimeline(static_cast<u16>(timelineOf.id));
  // Records are compared by address, so the same record played again keeps its counts here;
  // UpdateShotEmitters resets them when an action starts.
  if (state->record != record) state->Reset();
  if (!timeline) {
    state->record = record;
    return;
  }
  const bool hitTimed = (record->FlagWord(2) & kEmitFlags2HitTimed) != 0;
  for (u32 i = 0; i < ShotTimeline::kSlots; ++i) {
    const ShotTimelineSlot& slot = timeline->slots[i];
    if (slot.shotId == kEmitNone) break;
    if (state->emitted[i] >= slot.maxShots) continue;
    // A hit-timed record ignores start and interval, and only maxShots limits it. Otherwise both
    // tests matter: a negative interval drives the sum below zero, and the start test alone then
    // holds the first shot back, after which one fires each call up to the maximum.
    const bool due = hitTimed ? (c->m_stateB & kCharaStateBHitSignal) != 0
                              : local >= slot.start && local - slot.start >= state->offsets[i];
    if (!due) continue;
    // Counted before the launch, so a slot whose launch yields no projectile still uses up one of
    // its shots. The sum grows by the interval and not from the current time, so a late frame does
    // not shift the later shots.
    state->offsets[i] += slot.interval;
    ++state->emitted[i];
    const ShotParam* shot = g_BattleWorldServices.shots->GetShotParam(slot.shotId);
    if (shot && shot->Has(kEmitShotLevelled) && c->m_status.Has(kEmitStatusLevelled)) {
      // The level is added to the slot's id: shot 40 at level 2 asks for record 42. The sum is
      // range checked before it is narrowed to u16, and an id outside the range gives a null shot,
      // which launches nothing.
      const i32 id = i32{slot.shotId} + c->m_status.GetAttackLevel();
      shot = id >= 0 && id < kEmitNone ? g_BattleWorldServices.shots->GetShotParam(static_cast<u16>(id)) : nullptr;
    }
    CProjectile* p = EmitterLaunch(c, shot, c->GetBoneMatrix(slot.boneId), slot.boneId, nullptr);
    if (!p) continue;
    // The request bit is set with the first queueing, so other shots launched while it stands add
    // no second set of sounds.
    if (c->m_frame.timelineSound && !(c->m_requestWord & kCharaRequestLaunchSounds)) {
      const orgl::S_FLOAT_VECTOR4 at = p->GetPosition();
      QueueLaunchSounds(c, &at);
      c->m_requestWord |= kCharaRequestLaunchSounds;
    }
    if ((c->m_kindFlags & kCharaKindSpecial) && c->m_partner) p->SetOwner(c->m_partner);
  }
  state->record = record;
}

// Runs one character's emitters for a frame: timelines, sound ticks, held shots, then one-shot
// requests. A character that is not shown, has no bones or is inert returns at once, which leaves
// its held shots and pending request bits as they are for a later frame.
void UpdateShotEmitters(CCharacter* c) {
  assert(c);
  SCharaFrameState& f = c->m_frame;
  if (!EmitterShown(c) || !EmitterHasBones(c) || (c->m_figureBuff.figureWord & kFigureWordInert)) return;
  // Must come before the held-shot steps, which call IsHitActive on these pointers or write
  // through them.
  ForgetReturnedHeld(c, &f.tetherShot);
  ForgetReturnedHeld(c, &f.linkedShot);
  ForgetReturnedHeld(c, &f.statusShot);
  const CCharaModelSet* model = c->GetModel();

  // Needs an own step that is not about zero, in either direction; a start flag on a standing step
  // leaves the counts alone.
  if ((c->m_stateA & kCharaStateAStarted) && std::fabs(c->m_ownStep) >= kEmitZero) {
    f.emit[0].Reset();
    f.emit[1].Reset();
    f.ticksPlayed = 0;  // a new action counts its sound ticks from the start
  }
  const ActionRecord* record0 = c->m_action.actionSlots[0].record;
  EmitTimelineShots(c, record0, ActionTimelineOf(record0), &f.emit[0], model->channels[0].frame);
  if (c->m_stateA & kCharaStateAOverlay) {
    const ActionRecord* record1 = c->m_action.actionSlots[1].record;
    EmitTimelineShots(c, record1, ActionTimelineOf(record1), &f.emit[1], model->channels[1].frame);
  } else {
    // Without the overlay its counts are dropped, so the same record starts over when it is next
    // overlaid.
    f.emit[1].Reset();
  }

  // Launch-sound ticks over the action's tick window.
  const f32 t = model->channels[0].frame;
  if (f.timelineSound && record0 && t > record0->windowStart) {
    // Passing the window start is itself the first tick. With a window of 0.25 to 0.75 and a step
    // of 0.25, time 0.5 gives one step and 2 ticks; from 0.75 on there are two steps, but the last
    // lies on the window end, so the count stays at 2.
    u32 ticks = 1;
    if (ActionTickStep(*record0) > 0.0f) {
      const f32 until = std::min(t, record0->windowEnd);
      if (until > record0->windowStart) {
        const f32 steps = std::floor((until - record0->windowStart) / ActionTickStep(*record0));
        // The cap keeps the conversion to u32 in range when the step is tiny.
        ticks += steps > 0.0f ? static_cast<u32>(std::min(steps, 1.0e6f)) : 0u;
        // A tick exactly on the window end is not counted.
        if (steps > 0.0f && record0->windowStart + steps * ActionTickStep(*record0) >= record0->windowEnd) --ticks;
      }
    }
    // Several ticks passed within one frame queue the sounds once, because ticksPlayed jumps to
    // the new count.
    if (ticks > f.ticksPlayed) {
      QueueLaunchSounds(c, &c->m_position);
      f.ticksPlayed = ticks;
    }
  }

  // Tether to the last attacker.
  CCharacter* attacker = c->m_hits.lastAttacker;
  bool tetherHeld = false;
  if (record0 && (ActionGroup(*record0) == 7 || ActionGroup(*record0) == 8) && record0->FlagWordBit(2, 0) &&
      c->m_requestParams[0] >= 14.0f) {
    u16 id = 25;
    if (c->m_requestWord & kCharaRequestTether90) {
      id = 90;
      c->m_requestWord &= ~kCharaRequestTether90;
    }
    if (EmitterInBattle(attacker)) {
      // Set even if nothing is launched, so an attacker that refuses blocks a new tether but does
      // not end one already held.
      tetherHeld = true;
      const ActionRecord* theirs = attacker->m_action.CurrentAction();
      const bool refused = theirs && ActionType(*theirs) == 9 && theirs->FlagWordBit(0, 4);
      if (!f.tetherShot && (c->m_stateA & kCharaStateAActive) && !refused) {
        CProjectile* p = EmitterLaunchId(c, id, c->m_launchBone, 0, nullptr);
        if (p) {
          f.tetherShot = p;
          p->flags |= kProjectileTether;
          p->direction = c->m_requestTravel;
          // The owner changes first, so that InheritOwnerValues runs with the attacker as the
          // owner.
          p->SetOwner(attacker);
          p->InheritOwnerValues();
          if (theirs && HasFlag(theirs->flags2, kActionRecord2Special)) p->flags |= kProjectileSpecialTether;
          if (c->m_stateA & kCharaStateATetherMark) p->flags |= kProjectileTetherMark;
        }
      }
    }
  }
  // Covers each way the tether can lapse: another action, too small a parameter, or an attacker
  // gone from the battle.
  if (!tetherHeld) EndHeldProjectile(&f.tetherShot);

  // The shot a carrier holds for its partner.
  const ActionRecord* current = c->m_action.CurrentAction();
  const u16 action = current ? current->id : kEmitNone;
  if ((c->m_kindFlags & kCharaKindSpecial) && (action == 14 || action == 15 || action == 80) && c->m_partner) {
    if (!f.linkedShot) {
      static constexpr u16 kLinkedShots[4] = {51, 67, 68, 69};
      // Steps of 15 from attack 20, capped at the last entry: 20 to 34 picks shot 51, 35 to 49
      // picks 67, 50 to 64 picks 68, and 65 or more picks 69.
      const u32 band = std::min<u32>((static_cast<u32>(c->m_stats.attack) - 20u) / 15u, 3u);
      if (CProjectile* p = EmitterLaunchId(c, kLinkedShots[band], c->m_weaponBone, 1, nullptr)) {
        f.linkedShot = p;
        HoldForPartner(c, p, c->m_partner, kProjectileLinkedShot | (action == 80 ? 0x40u : 0u));
      }
    } else if (!f.linkedShot->IsHitActive()) {
      // Clears the slot, so a state that still lasts launches a fresh shot on the next update, not
      // in this one.
      EndHeldProjectile(&f.linkedShot);
    }
  } else {
    EndHeldProjectile(&f.linkedShot);
  }

  // The shot of status 0.
  if (c->m_status.Has(kEmitStatusShot)) {
    if (!f.statusShot) {
      if (CProjectile* p = EmitterLaunchId(c, 52, c->m_weaponBone, 1, nullptr)) {
        f.statusShot = p;
        HoldForPartner(c, p, c, 0);
      }
    } else if (!f.statusShot->IsHitActive()) {
      EndHeldProjectile(&f.statusShot);
    }
  } else {
    EndHeldProjectile(&f.statusShot);
  }

  // One-shot requests; each bit goes whether or not a projectile was made.
  const bool attackerIn = EmitterInBattle(attacker);
  if (f.oneShotFlags & kOneShotAttackerShot) {
    // The offset picks a neighbouring record: an offset of 3 launches shot 45.
    if (attackerIn) EmitterLaunchId(c, static_cast<u16>(42 + f.shotOffset), c->m_weaponBone, 1, attacker);
    f.oneShotFlags &= ~kOneShotAttackerShot;
  }
  if (c->m_requestWord & kCharaRequestShot12) {
    if (attackerIn && ((attacker->m_kindFlags | c->m_kindFlags) & kCharaKindPlayer))
      EmitterLaunchId(c, 2, c->m_launchBone, 0, attacker);
    c->m_requestWord &= ~kCharaRequestShot12;
  }
  if (c->m_requestWord & kCharaRequestShot) {
    const bool allowed = !HasFlag(c->m_stats.flags, kCharaStatsBound) &&
                         !HasFlag(c->m_stats.flags, kCharaStatsHeld) && !(c->m_stateA & kCharaStateADefeated);
    // The alternate bit only chooses between the two shots. Set without the main bit it launches
    // nothing and stays set, as this block is skipped.
    if (allowed) EmitterLaunchId(c, (c->m_requestWord & kCharaRequestShotAlt) ? 21 : 18, c->m_launchBone, 0, c);
    c->m_requestWord &= ~(kCharaRequestShot | kCharaRequestShotAlt);
  }
  // Requests without a condition, served in table order and owned by the character itself.
  static constexpr struct {
    u32 request;
    u16 shot;
  } kPlainRequests[] = {{kCharaRequestShot22, 22}, {kCharaRequestShot77, 77}, {kCharaRequestShot63, 63},
                        {kCharaRequestShot82, 82}, {kCharaRequestShot86, 86}};
  for (const auto& r : kPlainRequests) {
    if (!(c->m_requestWord & r.request)) continue;
    EmitterLaunchId(c, r.shot, c->m_launchBone, 0, c);
    c->m_requestWord &= ~r.request;
  }

  for (CProjectile* p = c->m_projectiles.first; p; p = p->listNext) p->InheritOwnerValues();

  // The hit bookkeeping's shots of a player.
  if ((c->m_kindFlags & kCharaKindPlayer) && (c->m_requestWord & kCharaRequestHitResult)) {
    EmitterLaunchId(c, 91, c->m_launchBone, 0, c);
    c->m_requestWord &= ~kCharaRequestHitResult;
    const i32 limit = static_cast<i32>(GetLevelLimit(c));
    if (c->m_stats.gaugeLevel < limit && c->m_stats.levelGauge < 200.0f &&
        !HasFlag(c->m_stats.flags, kCharaStatsHoldBattleTimer) && action != 186) {
      // Without a battle world this stays null, and EmitterLaunch then leaves the owner unchanged.
      CCharacter* firstPlayer = g_pBattleWorld ? g_pBattleWorld->m_playerCharacters[0] : nullptr;
      // A whole number 0-359 taken as radians: the level-up shot scatters.
      if (g_BattleWorldServices.shots)
        g_BattleWorldServices.shots->SetShotYaw(92, static_cast<f32>(RandomBelow(360)));
      // SetShotYaw addresses shot 92 by id and not a projectile, so it has to come before this
      // launch.
      EmitterLaunchId(c, 92, c->m_weaponBone, 1, firstPlayer);
      if (g_BattleWorldServices.sound) g_BattleWorldServices.sound->Play(11);
    }
  }
}
