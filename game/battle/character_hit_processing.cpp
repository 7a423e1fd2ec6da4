// The hits registered against a character since the last frame, taken in
// its action choice: filters, support items, counter window, parries and
// guards, damage and conditions, then at most one outcome.
#include <algorithm>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/frame_context_flags.h"

namespace {

// Values up to this size count as zero for knockback pairs and re-hit times, where an exact
// comparison would let rounding remains through.
constexpr f32 kHitNearZero = 1.1920929e-5f;


// Does nothing without a callback or when effect is 65535. The sound travels inside the request,
// so it is dropped along with a missing effect.
void Queue(CCharacter* c, const SHitContext& context, u32 effect, u32 sound, const orgl::S_FLOAT_VECTOR4* anchor) {
  SHitEffectRequest request;
  if (!context.queueEffect || !BuildHitEffectRequest(*c, effect, sound, anchor, &request)) return;
  context.queueEffect(c, request, context.user);
}

// Adds in 64 bits and clamps to 0 and the maximum: 900 of 1000 healed by 250 ends at 1000. The
// shown life jumps along with it.
void Heal(CCharacter* c, i64 amount) {
  SCharaStats& s = c->m_stats;
  s.life = static_cast<i32>(std::min<i64>(std::max<i64>(i64{s.life} + amount, 0), s.maxLife));
  s.shownLife = s.life;
}

// Leaves a request in the character's state, unlike StartNow, which starts the action at once
// through the context's callback.
void RequestReaction(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// What processing remembers of a guarded hit.
struct SGuardMemory {
  // Overwritten by each guarded hit, so the guard reaction follows the last one.
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 anchor{0.0f, 0.0f, 0.0f, 0.0f};
  f32 speed = 0.0f;
  // 65535 stands for no effect, which BuildHitEffectRequest refuses.
  u32 effect = 65535;
  u32 sound = 65535;
};

}  // namespace

// Returns false and leaves out untouched when there is no effect; otherwise it resets out first.
// The position lies 60 units from the character against the anchor direction: an anchor of (0, 0,
// -1) places it at z + 60.
bool BuildHitEffectRequest(const CCharacter& c, u32 effect, u32 sound, const orgl::S_FLOAT_VECTOR4* anchor,
                           SHitEffectRequest* out) {
  if (effect == 65535) return false;
  *out = SHitEffectRequest{};
  out->effect = effect;
  out->sound = sound;
  if (anchor) out->offset = {anchor->x * -60.0f, anchor->y * -60.0f, anchor->z * -60.0f, 1.0f};
  out->position = {c.m_position.x + out->offset.x, c.m_position.y + out->offset.y, c.m_position.z + out->offset.z,
                   1.0f};
  // These ids follow the character when an anchor gives them a direction; without an anchor they
  // are placed like the others.
  const bool attachable = (effect >= 1 && effect <= 5) || effect == 11 || effect == 422 || effect == 423;
  if (attachable && anchor) {
    out->attached = true;
    out->flags = 0x54;
    out->secondId = 1;
    out->direction = {-anchor->x, -anchor->y, -anchor->z, anchor->w};
    return true;
  }
  out->flags = 0x20;
  out->secondId = 65535;
  if (effect == 10) out->extraSound = 169;
  return true;
}

// The tests run in order and the first that matches decides, so moving one changes the result for
// characters that fit several. A true result keeps the character in its action; it does not
// prevent the damage.
bool IsHitUnflinching(const CCharacter& c, const SHitContext& context, const AttackData& attack, const ReceivedHit& hit,
                      i32 grade) {
  const u64 stats = c.m_stats.flags;
  const SHitActionView& current = context.currentAction;
  // Without a current action its flags read as 0, so the action tests below simply fail.
  const u64 f2 = current.present ? current.flags2 : 0;
  if (attack.Has(kAttackNoFlinch) || HasFlag(f2, kActionRecord2Unflinching)) return true;
  if (HasBit(c.m_status.flags, eSTATUS_UNFLINCHING)) return true;
  if (HasBit(c.m_status.flags, eSTATUS_POWER_UP) &&
      c.m_stats.life < static_cast<i32>(static_cast<f32>(c.m_stats.maxLife) * 0.25f))
    return true;
  const bool busy =
      HasFlag(c.m_stateC, kCharaStateCNoLockOnMark) || HasFlag(c.m_stateB, kCharaStateBHit) ||
      ((current.motionMode == 7 || current.motionMode == 8) && !HasFlag(c.m_stateC, kCharaStateCGuarding));
  if (HasFlag(hit.hitFlags, kHitFromNoGroundStep) && busy) return true;
  const bool guardCapable =
      HasFlag(c.m_stateA, kCharaStateAAttackState) || HasFlag(c.m_stateC, kCharaStateCAttackState);
  // Grade 2 holds firm while guard points remain, or against ranged hits from an attack state.
  // Unblockable hits, category 6 and an airborne action cancel this.
  if (grade == 2 && !HasFlag(c.m_stateA, kCharaStateANoLockOnMark) && !HasFlag(c.m_stateA, kCharaStateAGuardRestore) &&
      ((HasFlag(hit.hitFlags, kHitRanged) && guardCapable) ||
       (c.m_hits.guardPoints != 0 && !HasFlag(stats, kCharaStatsGuardBroken))) &&
      !HasFlag(f2, kActionRecord2Airborne) && !attack.Has(kAttackFlinchesGrade2) && !attack.Has(kAttackNoAutoGuard) && attack.category != 6 && !HasFlag(hit.hitFlags, kHitUnblockable))
    return true;
  if (grade == 3 && attack.category != 6 && (c.m_stats.rankClass < 3 || guardCapable)) return true;
  // Final for levelled characters: the kind and game mode tests below are not reached for them.
  if (HasFlag(stats, kCharaStatsLevelled)) return HasFlag(c.m_stateA, kCharaStateALevelGuard);
  if (HasFlag(c.m_kindFlags, kCharaKindUnflinching8) || HasFlag(c.m_kindFlags, kCharaKindUnflinching9)) return true;
  return HasFlag(context.battleFlags, kFrameContextGameMode0);
}

// Moves the ground position horizontally toward the point; the height is ignored.
void ApplyHitPull(CCharacter* c, const AttackData& attack, const orgl::S_FLOAT_VECTOR4& point, f32 step) {
  const f32 dx = point.x - c->m_groundPosition.x;
  const f32 dz = point.z - c->m_groundPosition.z;
  const f32 r = std::sqrt(dx * dx + dz * dz);
  // Stops the pull close to the point and keeps the division by r below away from zero.
  if (r < 5.0f) return;
  const f32* pair = HasFlag(c->m_stateC, kCharaStateCAirborne) ? attack.airKnockback : attack.groundKnockback;
  if (std::fabs(pair[0]) <= kHitNearZero && std::fabs(pair[1]) <= kHitNearZero) return;
  // The pull is given per sixtieth of a second: 2 with a step of 1/60 moves 2 units. It is capped
  // at the distance so the character cannot shoot past the point.
  const f32 move = std::min(r, pair[0] * step * 60.0f);
  c->m_groundPosition.x += dx / r * move;
  c->m_groundPosition.z += dz / r * move;
}

namespace {

// What the pass over a frame's received hits keeps for its outcome.
struct SHitPass {
  // The values marked Before are taken ahead of the first hit, so the outcome can tell what this
  // frame changed.
  i32 lifeBefore = 0;
  i32 armourBefore = 0;
  bool defeatedBefore = false;
  bool frozenBefore = false;
  bool mountKind = false;
  bool inAirNow = false;
  bool counter = false;
  bool guarded = false;
  bool justGuard = false;
  bool pushBack = false;
  bool armourAbsorbed = false;
  bool launch = false;
  bool weak = false;
  // Carries from hit to hit: once set, later hits skip the flinch test until a new freeze or an
  // unguardable hit clears it.
  bool unflinching = false;
  i32 effective = -1;  // the last hit that took effect
  f32 effectiveD = 0.0f;
  orgl::S_FLOAT_VECTOR4 lastDirection{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 lastAnchor{0.0f, 0.0f, 0.0f, 0.0f};
  u32 reactionEffect = 65535;
  u32 reactionSound = 65535;
  SGuardMemory guard;
  // Indexed like the received hits; stays null for hits that were skipped or found no slot.
  u8* reportOf[SCharaHits::kMaxHits] = {};
};

// One hit's view while the pass runs: its report slot and gains (null when
// both slots were taken), its direction and whether it crosses sides.
struct SHitInPass {
  ReceivedHit* hit = nullptr;
  const AttackData* attack = nullptr;
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  f32 d = 0.0f;  // below 0: from in front
  bool autoBlock = false;
  bool crossSide = false;
  i32 grade = 0;             // resistance grade, 0 a weak point; set once the guards are reached
  bool blockStatus = false;  // status 23 as the guards found it
  u8* report = nullptr;
  f32* gainA = nullptr;
  f32* gainB = nullptr;
  f32* gainC = nullptr;

  // Accepts a missing slot, so callers can mark without testing for it.
  void Mark(u8 bits) const {
    if (report) *report |= bits;
  }
};

bool IsFrozen(const SCharaHits& h) { return (h.conditionFlags & kConditionFrozenAny) != 0; }

// nextAction changes only when the callback reports success. The later steps test
// nextAction.present to learn whether a reaction runs.
void StartNow(CCharacter* c, SHitContext* context, u16 id) {
  SHitActionView started;
  if (context->startAction && context->startAction(c, id, &started, context->user)) {
    started.present = true;
    context->nextAction = started;
  }
}

void RememberGuard(SHitPass* pass, const SHitInPass& in) {
  const AttackData& a = *in.attack;
  pass->guarded = true;
  pass->guard.direction = in.direction;
  pass->guard.speed = a.knockbackSpeed;
  pass->guard.effect = in.hit->effectId;
  pass->guard.anchor = in.hit->effectAnchor;
  // Sound types below 35 map to 137 and up, so type 10 plays 147; larger types have no sound.
  pass->guard.sound = a.soundType < 35 ? 137u + a.soundType : 65535u;
  pass->lastAnchor = in.hit->effectAnchor;
  pass->lastDirection = in.direction;
}

// Direction, automatic block and the report slot of one hit.
SHitInPass OpenHit(CCharacter* c, SHitPass* pass, ReceivedHit* hit) {
  SCharaHits& h = c->m_hits;
  SHitInPass in;
  in.hit = hit;
  in.attack = hit->attack;
  in.d = GetHitDirection(*c, *hit, &in.direction);
  in.autoBlock = HasFlag(c->m_kindFlags, kCharaKindPlayer) && HasFlag(c->m_stateC, kCharaStateCAttackState) &&
                 HasFlag(hit->hitFlags, kHitAutoBlockable) && HasFlag(c->m_stateA, kCharaStateAActionRunning) &&
                 (in.d <= 0.0f || HasFlag(c->m_stateC, kCharaStateCEverySide));
  // There are two slots. Hits beyond them are still processed, but with null report and gain
  // pointers.
  if (h.reportCount < 2) {
    const u32 slot = h.reportCount++;
    // Cleared on opening, because some support items add to the gains instead of setting them.
    h.reportGainA[slot] = h.reportGainB[slot] = h.reportGainC[slot] = 0.0f;
    h.reportSources[slot] = hit->source;
    h.reportBits[slot] = pass->defeatedBefore ? kReportDefeated : 0;
    if (pass->inAirNow) h.reportBits[slot] |= kReportAirborne;
    in.report = &h.reportBits[slot];
    in.gainA = &h.reportGainA[slot];
    in.gainB = &h.reportGainB[slot];
    in.gainC = &h.reportGainC[slot];
  }
  return in;
}

// Attacks a stunned character or the same side ignores; false when the hit
// is ignored.
bool PassesSideFilters(const CCharacter& c, SHitInPass* in) {
  // Runs ahead of the re-hit ring, so a hit ignored here leaves no entry in it.
  const AttackData& a = *in->attack;
  if (a.Has(kAttackSparesStunned) && HasFlag(c.m_stateA, kCharaStateANoLockOnMark)) {
    in->Mark(kReportIgnored);
    return false;
  }
  if (a.Has(kAttackOtherSideOnly)) {
    if (HasFlag(in->hit->hitFlags, kHitAttackerSide) == HasFlag(c.m_kindFlags, kCharaKindSide)) {
      in->Mark(kReportIgnored);
      return false;
    }
    // A hit that crosses sides may go on to do damage even after a support item marked its report;
    // CatchOrGuardHit reads this flag for that.
    in->crossSide = in->report != nullptr;
  }
  return true;
}

// The item and support bits of the attack: reactions, buffs, heals, report
// gains and the special gauge drain.
void ApplySupportItems(CCharacter* c, const SHitContext& context, const SHitPass& pass, const SHitInPass& in) {
  // Runs before the counter and guard checks, so support works on a guarding character too. The
  // marks set here are what makes CatchOrGuardHit end a pure support hit.
  SCharaHits& h = c->m_hits;
  const AttackData& a = *in.attack;
  ReceivedHit& hit = *in.hit;
  if (a.Has(kAttackStory979) && HasFlag(context.battleFlags, kFrameContextGameMode0) &&
      !(context.currentAction.present && context.currentAction.id == 979)) {
    RequestReaction(c, 979);
    // The paired action runs at the attacker's pace.
    if (const CCharacter* attacker = hit.attacker) c->m_action.actionSpeed = attacker->m_action.actionSpeed;
  }
  const bool sameForce = hit.attackerForce == c->m_stats.forceIndex;
  if (a.Has(kAttackItemRandomBuff) || a.Has(kAttackItemSameForce)) {
    if (HasFlag(context.battleFlags, kFrameContextGameMode0)) {
      RequestReaction(c, 1751);
    } else if (sameForce && !pass.mountKind) {
      static constexpr u32 kBuffs[3] = {kConditionBuffAttack, kConditionBuffDefence, kConditionBuffAttack};
      // Attack stands twice in the table, so it comes up for two of three remainders: 3 and 5 give
      // attack, 4 gives defence.
      h.conditionFlags |= kBuffs[c->m_frameRandom % 3];
      // Raises the time to 30 and never shortens one that is longer.
      h.actionTimers[2] = std::max(h.actionTimers[2], 30.0f);
      in.Mark(kReportSupport);
    } else {
      in.Mark(kReportIgnored);
    }
  }
  if (a.Has(kAttackItemDefence)) {
    if (sameForce && !pass.mountKind) {
      Heal(c, 250);
      h.conditionFlags |= kConditionBuffDefence;
      h.actionTimers[2] = std::max(h.actionTimers[2], 30.0f);
      in.Mark(kReportSupport);
    } else {
      in.Mark(kReportIgnored);
    }
  }
  // The same force is required only when the attack also carries the same-force bit.
  if (a.Has(kAttackItemGainA) && !(a.Has(kAttackItemSameForce) && !sameForce)) {
    // Sets the gain, while the life item below adds to it, so this has to come first: a value of
    // 50 with both items ends at 150.
    if (in.gainA) *in.gainA = static_cast<f32>(a.value);
    in.Mark(kReportSupport);
  }
  if (a.Has(kAttackItemGainLife)) {
    if (sameForce) {
      if (in.gainA) *in.gainA += 100.0f;
      Heal(c, 200);
      in.Mark(kReportSupport);
    } else {
      in.Mark(kReportIgnored);
    }
  }
  if (a.Has(kAttackItemLife)) {
    if (sameForce) {
      // A value of 5 heals 500, limited by the maximum life.
      Heal(c, i64{a.value} * 100);
      in.Mark(kReportSupport);
    } else {
      in.Mark(kReportIgnored);
    }
  }
  if (a.Has(kAttackItemGainC)) {
    if (sameForce) {
      if (in.gainC) *in.gainC += static_cast<f32>(a.value);
      in.Mark(kReportSupport);
    } else {
      in.Mark(kReportIgnored);
    }
  }
  if (HasFlag(hit.hitFlags, kHitDisplayMark)) {
    h.hitDisplayFlags |= kHitDisplayKeepElement;
    in.Mark(kReportSupport);
  }
  if (a.Has(kAttackEmptiesGauge)) {
    SCharaStats& st = c->m_stats;
    AddGaugeValue(&st, -st.gauge1.max);
    Queue(c, context, 146, 65535, nullptr);
    hit.resultBits |= kHitResultGaugeDrained;
  }
}

// Counter window, re-hit ring, blocks, parries and guards, in that order;
// true when one of them took the hit.
bool CatchOrGuardHit(CCharacter* c, SHitContext* context, SHitPass* pass, SHitInPass* inPass) {
  // A hit caught here never reaches TakeHit, so it applies no conditions, pulls or reaction.
  // Guarded hits still go through ApplyHitDamage in guarded mode, for the guard points and the
  // part that passes a guard.
  SHitInPass& in = *inPass;
  SCharaHits& h = c->m_hits;
  SCharaStats& st = c->m_stats;
  const AttackData& a = *in.attack;
  ReceivedHit& hit = *in.hit;
  const u32 hf = hit.hitFlags;
  // The window is not used up here but in FinishWithoutEffect, so one counter catches every
  // eligible hit of the frame.
  if (h.counterWindow > 0.0f && !a.Has(kAttackIgnoresCounter)) {
    in.Mark(kReportIgnored);
    pass->counter = true;
    return true;
  }
  // Noted before the blocks and guards are tried, so a blocked attack counts as having hit and
  // waits out its re-hit time as well.
  if (std::fabs(a.rehitTime) >= kHitNearZero) {
    h.rehitRingIndex = static_cast<u8>((h.rehitRingIndex + 1) % SCharaHits::kRingSize);
    h.rehitRing[h.rehitRingIndex] = {hit.attackSerial, a.rehitTime};
  }
  if (HasFlag(c->m_stateA, kCharaStateANoLockOnMark) && hit.attackerClass >= 2) {
    in.Mark(kReportIgnored);
    return true;
  }
  // Ends hits that were pure support or ignored; those that cross sides continue to the guards.
  if (!in.crossSide && in.report && (*in.report & (kReportIgnored | kReportSupport))) return true;
  if (in.autoBlock) {
    in.Mark(kReportIgnored);
    return true;
  }
  if (TryParryHit(c, a, hit, in.d, in.report)) return true;

  // Automatic guard of non-player characters.
  if (!HasFlag(c->m_kindFlags, kCharaKindPlayer) && st.rankClass < 3 && !HasFlag(c->m_stateA, kCharaStateAMounted) &&
      c->m_frameRandom % 1000 < h.autoGuardRate && CanAutoGuard(*c) && in.d <= 0.0f && !HasFlag(hf, kHitUnblockable) &&
      !HasFlag(hf, kHitUnguardable) && !HasFlag(hf, kHitExecution) && !a.Has(kAttackGuardPushBack) && !a.Has(kAttackNoAutoGuard) && !HasFlag(hit.resultBits, kHitResultItem) &&
      !HasFlag(st.flags, kCharaStatsAiGuardHeld)) {
    RememberGuard(pass, in);
    ApplyHitDamage(c, in.gainA, in.gainB, in.gainC, *context, a, &hit, kDamageModeGuarded, false);
    return true;
  }

  // Set only now, so hits caught earlier keep the default 0, which must not be read as a weak
  // point.
  in.grade = GetHitResistanceGrade(st, GetAttackResistanceClass(a, hf));
  const i32 grade = in.grade;
  // 65535 lies outside the action ranges tested below, so a character without an action does not
  // match them.
  const u16 currentId = context->currentAction.present ? context->currentAction.id : 65535;
  // Forced for variants with armour left and for players who are guarding.
  bool forceGuard = (HasFlag(st.flags, kCharaStatsAttachVariant) && h.armourPoints >= 1) ||
                    (HasFlag(c->m_kindFlags, kCharaKindPlayer) && HasFlag(c->m_stateC, kCharaStateCGuarding));
  if (!forceGuard && h.characterType == 79)
    forceGuard = (currentId >= 330 && currentId <= 332) || (currentId >= 338 && currentId <= 342);
  in.blockStatus = HasBit(c->m_status.flags, eSTATUS_BLOCK);
  if (TryGuardHit(*c, a, hit, in.d, in.report, grade, forceGuard)) {
    if (HasFlag(hf, kHitRanged) && (hit.attackerClass < 2 || forceGuard) && !HasFlag(hf, kHitRangedStatus30) && !a.Has(kAttackNoJustGuard) && !HasFlag(hf, kHitFromAirborne) &&
        (grade == 3 || forceGuard))
      in.Mark(kReportClassGuard);
    // A guard held for less than a third of a second is a just guard, and from then on later hits
    // of the frame cannot ask for a push back.
    if (HasFlag(c->m_kindFlags, kCharaKindPlayer) && h.guardHeldTime < 0.33333334f && !a.Has(kAttackNoJustGuard)) {
      pass->justGuard = true;
      in.Mark(kReportJustGuard);
    } else if (!pass->justGuard && (a.Has(kAttackGuardPushBack) || HasFlag(hit.resultBits, kHitResultItem)) && grade != 3 && !in.blockStatus &&
               !HasFlag(c->m_stateA, kCharaStateAMounted)) {
      pass->pushBack = true;
    }
    RememberGuard(pass, in);
    ApplyHitDamage(c, in.gainA, in.gainB, in.gainC, *context, a, &hit, kDamageModeGuarded, false);
    return true;
  }
  // Tried last, so a hit that could be guarded is not parried as a projectile.
  return TryParryProjectile(c, a, hit, in.d, in.report);
}

// kNext goes on with the following hit. kLeave ends the pass, and the hits after it are discarded
// because the count is reset afterwards.
enum class EHitLoop { kNext, kLeave };

// Armour, conditions, pulls, flinching, damage; a hit that gets through
// becomes the effective one.
EHitLoop TakeHit(CCharacter* c, SHitContext* context, f32 step, u32 index, SHitPass* pass, const SHitInPass& in) {
  SCharaHits& h = c->m_hits;
  SCharaStats& st = c->m_stats;
  const AttackData& a = *in.attack;
  ReceivedHit& hit = *in.hit;
  const u32 hf = hit.hitFlags;
  // Must precede the conditions and the damage: with the armour gone the same hit can freeze and
  // its damage reaches the life.
  if (h.armourPoints > 0 && (HasFlag(hf, kHitDefeats) || HasFlag(hf, kHitUnblockable) || HasFlag(hf, kHitAttackerNoGauge) || HasFlag(hf, kHitSpecialAction))) h.armourPoints = 0;
  // Comes before the damage, so a freezing hit already gets the frozen bonus: element level 40
  // gives freeze level 2 and 1.25 times the damage.
  ApplyHitConditions(c, *context, a, &hit);
  if (HasFlag(hf, kHitPullToSource) || HasFlag(hf, kHitPullToPoint)) {
    // When both pull bits are set, the source wins over the point. Pulling hits do no damage and
    // start no reaction.
    ApplyHitPull(c, a, HasFlag(hf, kHitPullToSource) ? hit.sourcePosition : hit.pullPoint, step);
    in.Mark(kReportIgnored);
    return EHitLoop::kNext;
  }
  if (HasFlag(hf, kHitNoFurther)) return EHitLoop::kNext;

  const i32 grade = in.grade;
  const bool weakHit = grade == 0;
  if (weakHit) {
    pass->weak = true;
    if (a.category == 3 || a.category == 11) in.Mark(kReportWeakPoint);
  }
  // The weak point sound replaces the attack's own. With a sound type from 35 up, the sound of an
  // earlier hit stays.
  if (weakHit)
    pass->reactionSound = 168;
  else if (a.soundType < 35)
    pass->reactionSound = 137u + a.soundType;
  pass->reactionEffect = hit.effectId;
  h.lastAttacker = hit.attacker;
  h.lastAttackerClass = static_cast<u8>(hit.attackerClass);
  h.actionFrameFlags = a.category;

  bool flinches = true;
  // A freeze that began in this pass interrupts the character whatever its resistance. One that
  // was frozen beforehand starts the pass unflinching.
  if (!pass->frozenBefore && IsFrozen(h)) {
    pass->unflinching = false;
  } else if (pass->unflinching || IsHitUnflinching(*c, *context, a, hit, grade)) {
    pass->unflinching = true;
    flinches = false;
  }
  if (flinches) {
    pass->unflinching = false;
    // The block status is spent only on hits that would make the character flinch. It stops the
    // damage, but the conditions have been applied by now.
    if (in.blockStatus && !HasFlag(c->m_stateC, kCharaStateCAirborne) && !HasFlag(c->m_stateA, kCharaStateAMounted)) {
      in.Mark(kReportGuarded);
      RememberGuard(pass, in);
      h.statusBlockUsed = 1;
      return EHitLoop::kNext;
    }
  }
  // Attacks without damage skip the life change, except those that defeat officers, which force
  // the defeat for rank class 3 and up.
  if (!a.Has(kAttackNoDamage))
    ApplyHitDamage(c, in.gainA, in.gainB, in.gainC, *context, a, &hit, kDamageModeTakesEffect, false);
  else if (a.Has(kAttackDefeatsOfficers) && st.rankClass >= 3)
    ApplyHitDamage(c, in.gainA, in.gainB, in.gainC, *context, a, &hit, kDamageModeTakesEffect, true);
  // Armour that survives swallows the hit. If this hit used up the last of it, processing goes on
  // and the hit counts as effective.
  if (h.armourPoints >= 1) {
    pass->armourAbsorbed = true;
    pass->lastAnchor = hit.effectAnchor;
    return EHitLoop::kNext;
  }

  // The hit takes effect.
  if ((hit.elementLevels[5] != 0 && !IsFrozen(h)) || HasFlag(hf, kHitUnguardable)) pass->unflinching = false;
  c->m_stateB |= kCharaStateBHit;
  // Later hits overwrite this, so the reaction belongs to the last hit that got through.
  pass->effective = static_cast<i32>(index);
  pass->effectiveD = in.d;
  pass->lastAnchor = hit.effectAnchor;
  pass->lastDirection = in.direction;
  // A grab frees a frozen character first and ends the pass, so no later hit can replace it as the
  // effective one.
  if (a.Has(kAttackGrab)) {
    if (IsFrozen(h)) {
      h.conditionFlags &= ~kConditionFrozenAny;
      h.actionTimers[1] = std::max(h.actionTimers[1], 0.0f);
      pass->unflinching = false;
    }
    return EHitLoop::kLeave;
  }
  // Ability 44 keeps a mount from being launched, except by damage kind 6.
  if (a.Has(kAttackLaunchesMounts) && pass->mountKind && !HasFlag(c->m_kindFlags, kCharaKindRidden) &&
      (!h.abilities.Has(44) || hit.damageKind == 6)) {
    pass->launch = true;
    if (HasFlag(c->m_stateA, kCharaStateATakesMountHits)) c->m_stateB |= kCharaStateBFellFromPartner;
    return EHitLoop::kLeave;
  }
  h.nextActionSpeedScale = a.reactionSpeed;
  // A hit that froze the character ends the pass, so the freeze stays the outcome.
  return (!pass->frozenBefore && IsFrozen(h)) ? EHitLoop::kLeave : EHitLoop::kNext;
}

EHitLoop ProcessOneHit(CCharacter* c, SHitContext* context, f32 step, u32 index, SHitPass* pass) {
  ReceivedHit& hit = c->m_hits.receivedHits[index];
  // Entries without an attack are passed over before OpenHit, so they take no report slot.
  if (!hit.attack) return EHitLoop::kNext;
  SHitInPass in = OpenHit(c, pass, &hit);
  pass->reportOf[index] = in.report;
  if (!PassesSideFilters(*c, &in)) return EHitLoop::kNext;
  ApplySupportItems(c, *context, *pass, in);
  if (CatchOrGuardHit(c, context, pass, &in)) return EHitLoop::kNext;
  return TakeHit(c, context, step, index, pass, in);
}

// Each report slot keeps the hit and result flags its hit ended with; a
// net life gain is shown.
void CloseReports(CCharacter* c, const SHitPass& pass, u32 count) {
  // Runs after the whole pass, because damage and conditions add result bits while a hit is
  // processed.
  SCharaHits& h = c->m_hits;
  for (u32 i = 0; i < count; ++i) {
    if (!pass.reportOf[i]) continue;
    // The stored pointer points into reportBits, so the difference gives the slot for the arrays
    // beside it.
    const size_t slot = static_cast<size_t>(pass.reportOf[i] - h.reportBits);
    h.reportHitFlags[slot] = h.receivedHits[i].hitFlags;
    h.reportResultBits[slot] = h.receivedHits[i].resultBits;
  }
  // Compares the whole frame: healing 200 and losing 50 shows 150, and a loss that outweighs the
  // healing shows nothing.
  if (c->m_stats.life > pass.lifeBefore) {
    h.healAmount = static_cast<u16>(std::min(c->m_stats.life - pass.lifeBefore, 65535));
    h.hitDisplayFlags |= kHitDisplayLifeGained;
  }
}

// No hit took effect: armour or guard sparks, the counter action, or the
// guard reaction. True when the counter action was started.
bool FinishWithoutEffect(CCharacter* c, SHitContext* context, const SHitPass& pass) {
  SCharaHits& h = c->m_hits;
  SCharaStats& st = c->m_stats;
  // Remaining armour is tested first, so its sparks take precedence over a counter from the same
  // frame.
  if (h.armourPoints > 0 && (pass.armourAbsorbed || pass.guarded)) {
    Queue(c, *context, 11, HasFlag(c->m_kindFlags, kCharaKindParries) ? 145 : 153, &pass.guard.anchor);
    return false;
  }
  // Closes the window and costs 100 of the second gauge, unless the character is free of costs or
  // levelled. The true result makes the caller return at once.
  if (pass.counter) {
    StartNow(c, context, pass.inAirNow ? 1095 : 140);
    h.counterWindow = 0.0f;
    if (!HasFlag(st.flags, kCharaStatsCostFree) && !HasFlag(st.flags, kCharaStatsLevelled))
      AddSecondGaugeValue(&st, -100.0f);
    return true;
  }
  if (!pass.guarded) return false;
  u32 effect = pass.guard.effect, sound = pass.guard.sound;
  f32 speed = pass.guard.speed;
  // Mount kinds keep the effect, sound and speed of the attack and get no guard action.
  if (!pass.mountKind) {
    u16 id = 15;
    effect = 11;
    sound = 154;
    // Alternative reactions win over a push back, and a push back over the mounted guard. The
    // first and the last also cancel the slide by setting the speed to 0.
    if (HasFlag(st.flags, kCharaStatsAltReactions)) {
      id = 215;
      speed = 0.0f;
    } else if (pass.pushBack) {
      id = 65;
      c->m_stateB |= kCharaStateBRequest;
      effect = 0;
      sound = 156;
    } else if (HasFlag(c->m_stateA, kCharaStateAMounted)) {
      id = 90;
      speed = 0.0f;
    }
    c->m_requestedActionId = id;
  }
  c->m_stateB |= kCharaStateBKnockedDown;
  c->m_locomotion.moveVelocity = pass.guard.direction;
  c->m_locomotion.horizontalSpeed = speed;
  c->m_locomotion.fallVelocity = 0.0f;
  Queue(c, *context, effect, sound, &pass.guard.anchor);
  if (pass.justGuard) h.nextActionSpeedScale *= 2.0f;
  return false;
}

// The effective hit E: its reaction, its effect and sound, and the knockback.
void FinishWithReaction(CCharacter* c, SHitContext* context, f32 step, const SHitPass& pass, const ReceivedHit& e,
                        u8* eReport) {
  SCharaHits& h = c->m_hits;
  // Has to come first: it may fill nextAction, and everything below depends on whether a reaction
  // started.
  StartHitReaction(c, context, *e.attack, e, pass.effectiveD, step, pass.unflinching);
  const u32 ehf = e.hitFlags;
  if (!context->nextAction.present) {
    // Without a reaction, a held combo is broken only by unblockable or special hits.
    if (HasFlag(c->m_stateC, kCharaStateCHoldCombo) && !HasFlag(c->m_stats.flags, kCharaStatsLevelled)) {
      if (HasFlag(ehf, kHitUnblockable) || HasFlag(ehf, kHitMarkedSpecial)) {
        StartNow(c, context, 65);
      } else if (HasFlag(ehf, kHitSpecialAction)) {
        StartNow(c, context, 67);
        if (eReport && *eReport) *eReport |= kReportClassGuard;
      }
    } else {
      c->m_stateA &= ~kCharaStateATetherMark;
    }
  } else {
    // The character is pushed along the hit only when a reaction started.
    c->m_locomotion.moveVelocity = pass.lastDirection;
    if (HasFlag(ehf, kHitRanged)) c->m_stateA |= kCharaStateATetherMark;
  }

  u32 effect = pass.reactionEffect, sound = pass.reactionSound;
  // Effect 1 is the general one and is replaced by a fitting variant here; an attack with an
  // effect of its own keeps it.
  if (effect == 1) {
    const bool defeatedNow = HasFlag(c->m_stateA, kCharaStateADefeated);
    if (e.damageKind == 2) {
      effect = defeatedNow ? 9 : 8;
    } else if (HasFlag(ehf, kHitUnblockable)) {
      const CCharacter* a = e.attacker;
      // Compares the attacker's counter with its stocks. A hit without an attacker counts as not
      // fewer.
      const bool fewer = a && a->m_hits.gauge2Counter < a->m_hits.gauge2Stocks;
      const bool stillDefeated = pass.defeatedBefore && defeatedNow;
      effect = fewer ? (stillDefeated ? 423 : 422) : (stillDefeated ? 428 : 427);
      sound = fewer ? 170 : 171;
    } else if (pass.weak) {
      effect = 3;
    } else if (!defeatedNow) {
      effect = (HasFlag(ehf, kHitRanged) && e.attackerClass < 2 && HasFlag(c->m_stats.flags, kCharaStatsGradeMid)) ? 0 : 1;
    } else {
      // 2 belongs to the hit that brought the defeat; hits on a character who was down before get
      // the ordinary 1.
      effect = pass.defeatedBefore ? 1 : 2;
    }
  }
  Queue(c, *context, effect, sound, &e.effectAnchor);
  // An extra effect on top of the one above; damage kind 1 has priority over rage.
  if (e.damageKind == 1)
    Queue(c, *context, 7, 65535, &e.effectAnchor);
  else if (HasFlag(ehf, kHitRage))
    Queue(c, *context, 10, 65535, &e.effectAnchor);

  f32 vertical = 1.0f;
  const SHitActionView& latest = context->LatestAction();
  if (latest.present && latest.motionMode == 8 && !HasFlag(ehf, kHitSourceFirst)) vertical = ScatterKnockback(c, e, *e.attack);
  SCharaLocomotion& m = c->m_locomotion;
  // Fast knockback is damped for players: 30 becomes 19.98, while a speed just under 30 is kept.
  if (HasFlag(c->m_kindFlags, kCharaKindPlayer) && m.horizontalSpeed >= 30.0f) m.horizontalSpeed *= 0.666f;
  if (pass.mountKind) m.horizontalSpeed = m.fallVelocity = 0.0f;
  m.fallVelocity *= vertical;
  // Applied after the damping, so the limit of 30 is tested on the unscaled speed.
  m.horizontalSpeed *= h.knockbackScale;
  if (pass.weak) h.hitDisplayFlags |= kHitDisplayWeakPoint;
}

// A launched mount kind falls back along its facing.
void ApplyLaunch(CCharacter* c, SHitContext* context) {
  // Called after the ordinary reaction, so the direction and speed set here replace its knockback.
  // Action 17 starts only if no other reaction did.
  if (!context->nextAction.present && HasFlag(c->m_stateA, kCharaStateATakesMountHits)) StartNow(c, context, 17);
  c->m_locomotion.moveVelocity = {-c->m_facing.x, -c->m_facing.y, -c->m_facing.z, -c->m_facing.w};
  c->m_locomotion.horizontalSpeed = 8.0f;
  c->m_hits.hitDisplayFlags |= kHitDisplayLaunched;
}

// Hang time, the facing toward E's source, and a reversed knockback.
void ApplyHangAndFacing(CCharacter* c, const SHitContext& context, const ReceivedHit& e, const AttackData* ea) {
  // Runs for outcomes without an effective hit as well; ea is null then, which clears the hang
  // time and skips the reversal.
  SCharaHits& h = c->m_hits;
  h.hangTime = (ea && ea->Has(kAttackHangs)) ? 0.2f : 0.0f;
  h.periodicFlags &= ~kPeriodicHang;
  if (const SHitActionView& latest = context.LatestAction(); latest.present && HasFlag(latest.flags2, kActionRecord2FacesHitSource)) {
    const f32 x = e.sourcePosition.x - c->m_position.x;
    const f32 z = e.sourcePosition.z - c->m_position.z;
    const f32 length = std::sqrt(x * x + z * z);
    // A source exactly above or below gives no direction, and dividing by 0 would spoil the
    // facing.
    if (length > 0.0f) {
      // Action 942 does not turn the character; it stores the source as the grab anchor and asks
      // to face that point.
      if (latest.id == 942) {
        c->m_stateB |= kCharaStateBFacePoint;
        std::fill(std::begin(h.grabState), std::end(h.grabState), u8{0});
        h.grabStateFlags |= kGrabStateUnknownBit0 | kGrabStateUnknownBit1;
        h.grabAnchor = e.sourcePosition;
      } else {
        c->m_facing = {x / length, 0.0f, z / length, 0.0f};
      }
    }
  }
  // Comes after a possible launch, so the launch direction is reversed as well.
  if (ea && ea->Has(kAttackReversesKnockback)) {
    orgl::S_FLOAT_VECTOR4& v = c->m_locomotion.moveVelocity;
    v = {-v.x, -v.y, -v.z, -v.w};
  }
}

// A started reaction: wheels stay on the ground, an unblockable effective
// hit knocks harder.
void ApplyStartedKnockback(CCharacter* c, const SHitPass& pass, const ReceivedHit& e, u8* eReport) {
  if (HasFlag(c->m_kindFlags, kCharaKindWheel)) c->m_locomotion.fallVelocity = 0.0f;
  // Also protects the attack access below: without an effective hit, e is merely the first entry
  // and its attack may be null.
  if (pass.effective < 0 || !HasFlag(e.hitFlags, kHitUnblockable)) return;
  if (eReport) *eReport |= kReportWeakPoint;
  c->m_hits.hitDisplayFlags |= kHitDisplaySpecialReaction;
  if (HasFlag(e.sourceFlags, kHitSourceNoExtraKnock)) return;
  // Heavy attacks raise both speeds by half, others only the horizontal one: 10 becomes 15 or 13.
  // This multiplies what the earlier steps have set.
  if (e.attack->Has(kAttackHeavy)) {
    c->m_locomotion.horizontalSpeed *= 1.5f;
    c->m_locomotion.fallVelocity *= 1.5f;
  } else {
    c->m_locomotion.horizontalSpeed *= 1.3f;
  }
}

}  // namespace

// Returns 1 when a counter started or when an effective hit led to a started action, otherwise 0.
// The order matters: the hits are judged first, then the reports closed, and the outcome is built
// last.
u32 ProcessReceivedHits(CCharacter* c, SHitContext* context, f32 step) {
  SCharaHits& h = c->m_hits;
  // Ahead of the early returns, so refusals expire in frames without hits too.
  TickRehitTimers(c, step);
  if (h.receivedHitCount == 0) return 0;
  SHitPass pass;
  pass.mountKind = HasFlag(c->m_kindFlags, kCharaKindSpecial);
  // Mounts that take no hits at the moment drop the whole list, so nothing is carried into a later
  // frame.
  if (pass.mountKind && !HasFlag(c->m_stateA, kCharaStateATakesMountHits)) {
    h.receivedHitCount = 0;
    return 0;
  }
  pass.lifeBefore = c->m_stats.life;
  pass.armourBefore = h.armourPoints;
  pass.defeatedBefore = HasFlag(c->m_stateA, kCharaStateADefeated);
  pass.frozenBefore = IsFrozen(h);
  // A character frozen from the start does not flinch; a grab or an unguardable hit can still
  // change that during the pass.
  pass.unflinching = pass.frozenBefore;
  pass.inAirNow = context->currentAction.present && HasFlag(context->currentAction.flags2, kActionRecord2Airborne);

  // Limits the count to the size of the array.
  const u32 count = std::min<u32>(h.receivedHitCount, SCharaHits::kMaxHits);
  for (u32 i = 0; i < count; ++i) {
    if (ProcessOneHit(c, context, step, i, &pass) == EHitLoop::kLeave) break;
  }
  CloseReports(c, pass, count);
  // Only the count is reset; the entries stay in place, and the outcome below still reads them.
  h.receivedHitCount = 0;

  // The outcome, from the last hit that took effect (else the first).
  const ReceivedHit& e = h.receivedHits[pass.effective >= 0 ? pass.effective : 0];
  const AttackData* ea = pass.effective >= 0 ? e.attack : nullptr;
  u8* eReport = pass.effective >= 0 ? pass.reportOf[pass.effective] : nullptr;
  // Armour that broke in this frame takes the place of any reaction, even when a hit took effect.
  // The effect is queued for parrying kinds.
  if (pass.armourBefore >= 1 && h.armourPoints == 0) {
    if (HasFlag(c->m_kindFlags, kCharaKindParries)) {
      c->m_stateB |= kCharaStateBGuardKnocked;
      Queue(c, *context, 15, 146, &pass.lastAnchor);
    }
  } else if (pass.effective < 0) {
    // Returns before the facing and speed steps, so they do not alter the counter action.
    if (FinishWithoutEffect(c, context, pass)) return 1;
  } else {
    FinishWithReaction(c, context, step, pass, e, eReport);
  }
  if (pass.effective >= 0 && HasFlag(e.hitFlags, kHitRanged) && e.attackerClass < 2 &&
      HasFlag(c->m_stats.flags, kCharaStatsGradeMid) && eReport)
    *eReport |= kReportWeakPoint;

  if (pass.launch) ApplyLaunch(c, context);
  ApplyHangAndFacing(c, *context, e, ea);
  if (!context->nextAction.present) {
    // Without a started action the speed scale goes back to 1, so a hit's reaction speed does not
    // leak into a later action.
    h.nextActionSpeedScale = 1.0f;
    return 0;
  }
  ApplyStartedKnockback(c, pass, e, eReport);
  return pass.effective >= 0 ? 1 : 0;
}
