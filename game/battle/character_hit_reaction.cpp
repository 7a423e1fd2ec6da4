// Direction of a received hit and the table parts of the reaction choice.
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/frame_context_flags.h"

namespace {

// Compared with single components as well as with squared lengths. As a squared length it stands
// for a distance of about 0.0035.
constexpr f32 kNearZero = 1.1920929e-5f;

// Vec2Angle of (x, z), 0 for a vector at the origin.
f32 PlanarAngle(f32 x, f32 z) {
  if (std::fabs(x) <= kNearZero && std::fabs(z) <= kNearZero) return 0.0f;
  return Vec2Angle(x, z);
}

// Corrects by one turn at most, so the input must lie within three half turns of zero, as the
// difference of two angles in -pi..pi does. The result lies in (-pi, pi]: 3pi/2 becomes -pi/2.
f32 WrapPi(f32 a) {
  if (a > orgl::trig::kPi) return a - 2.0f * orgl::trig::kPi;
  if (a <= -orgl::trig::kPi) return a + 2.0f * orgl::trig::kPi;
  return a;
}

}  // namespace

// Writes the horizontal unit direction of the push to out and returns its dot product with the
// facing. Negative means the push runs against the facing, so the hit came from the front; the
// parry, guard and reaction code reads d in this sense.
f32 GetHitDirection(const CCharacter& c, const ReceivedHit& hit, orgl::S_FLOAT_VECTOR4* out) {
  f32 x, z;
  if (HasFlag(hit.hitFlags, kHitTowardPullPoint)) {
    // The pull point outranks the hit's own direction when both flags are set, and the vector runs
    // towards it, not away from the source.
    x = hit.pullPoint.x - c.m_position.x;
    z = hit.pullPoint.z - c.m_position.z;
  } else if (HasFlag(hit.hitFlags, kHitOwnDirection)) {
    x = hit.direction.x;
    z = hit.direction.z;
  } else {
    // Points from the source to the character. With the character at the origin facing +z and the
    // source at z = 5, out is (0, 0, -1) and the result is -1, a frontal hit.
    x = c.m_position.x - hit.sourcePosition.x;
    z = c.m_position.z - hit.sourcePosition.z;
  }
  const f32 lengthSq = x * x + z * z;
  // Keeps the division below away from zero when the source stands on the character.
  if (lengthSq < kNearZero) {
    // No horizontal distance: a direction of the character's own.
    const f32 a = std::fmod(static_cast<f32>(c.m_frameRandom & 0xFFFFFu), 2.0f * orgl::trig::kPi);
    *out = {std::sin(a), 0.0f, std::cos(a), 0.0f};
  } else {
    const f32 inv = 1.0f / std::sqrt(lengthSq);
    *out = {x * inv, 0.0f, z * inv, 0.0f};
  }
  return out->x * c.m_facing.x + out->y * c.m_facing.y + out->z * c.m_facing.z;
}

// Sorts the angle between the two vectors into quarter turns centred on the facing, with 0 for a
// direction along it. StartHitReaction passes a direction pointing towards the source, the
// opposite sense to the push behind d, so 0 there is a hit from the front. The result stays in
// 0..5, which ChooseTableReaction relies on.
u32 GetHitDirectionSector(const orgl::S_FLOAT_VECTOR4& hitDirection, const orgl::S_FLOAT_VECTOR4& facing,
                          u16 directionMode) {
  const f32 a = WrapPi(PlanarAngle(hitDirection.x, hitDirection.z) - PlanarAngle(facing.x, facing.z));
  u32 s;
  // The ranges are half open so that each border belongs to one sector: exactly -45 degrees gives
  // 0, exactly +45 degrees gives 3.
  if (a >= -orgl::trig::kPi / 4.0f && a < orgl::trig::kPi / 4.0f) s = 0;
  else if (a >= orgl::trig::kPi / 4.0f && a < 3.0f * orgl::trig::kPi / 4.0f) s = 3;
  else if (a >= -3.0f * orgl::trig::kPi / 4.0f && a < -orgl::trig::kPi / 4.0f) s = 1;
  else s = 2;
  // Modes 1 and 2 rotate the sector by one step, so 0 becomes 3 or 1. Modes 3 and 4 replace only
  // sector 0, by the extra table columns 4 and 5. Mode 5 and unknown modes leave it unchanged.
  switch (directionMode >= 6 ? 0 : directionMode) {
    case 1: return (s + 3) & 3;
    case 2: return (s + 1) & 3;
    case 3: return s == 0 ? 4 : s;
    case 4: return s == 0 ? 5 : s;
    default: return s;
  }
}

// The mounted state overrides everything else, then mode 5 picks by the character's random value
// and ignores the sector. Otherwise the sector indexes a table, and only the flinch tables also
// depend on the sign of d.
u32 ChooseTableReaction(const CCharacter& c, u16 directionMode, u32 sector, f32 d, bool launched) {
  static constexpr u32 kFlinchFront[6] = {50, 54, 50, 56, 50, 52};
  // Differs from the front table only in columns 1 and 3, where 54 and 56 change places.
  static constexpr u32 kFlinchBehind[6] = {50, 56, 50, 54, 50, 52};
  static constexpr u32 kLaunch[6] = {1040, 1042, 1042, 1042, 1042, 1042};
  static constexpr u32 kFlinchBySerial[4] = {54, 56, 50, 52};
  // Three entries, matched by the % 3 below; the flinch list has four and is masked with 3.
  // Changing a list's length means changing its index too.
  static constexpr u32 kLaunchBySerial[3] = {1053, 1040, 1042};
  assert(sector < 6);
  if (c.m_stateA & kCharaStateAMounted) return (c.m_stats.flags & kCharaStatsAltReactions) ? 216 : 91;
  const bool bySerial = directionMode == 5;
  if (!launched) {
    if (bySerial) return kFlinchBySerial[c.m_frameRandom & 3];
    return d < 0.0f ? kFlinchFront[sector] : kFlinchBehind[sector];
  }
  return bySerial ? kLaunchBySerial[c.m_frameRandom % 3] : kLaunch[sector];
}

// Repeated calls have no further effect once the flag is set. The forced argument lifts only the
// control mode 3 test; the player, held and block count conditions still apply.
void RequestDefeatNotice(CCharacter* c, bool forced) {
  if ((c->m_kindFlags & kCharaKindPlayer) || (c->m_stateA & kCharaStateAMoveWhileHeld) ||
      (c->m_stats.flags & kCharaStatsHeld))
    return;
  SCharaHits& h = c->m_hits;
  if (!forced && h.controlMode == 3) return;
  if (!(h.defeatFlags & kDefeatNoticeRequested) && h.defeatNoticeBlock <= 0) h.defeatFlags |= kDefeatNoticeRequested;
}

// Rotates the horizontal velocity by a quarter of its angle to the line away from the source, and
// returns a random factor that it does not apply itself. Attacks with a fixed push direction get
// the factor but keep their velocity.
f32 ScatterKnockback(CCharacter* c, const ReceivedHit& hit, const AttackData& attack) {
  // The remainder 0..39 gives factors from 0.80 to 1.19 in steps of 0.01.
  const f32 vertical = static_cast<f32>(c->m_frameRandom % 40) * 0.01f + 0.8f;
  if (attack.Has(kAttackPushAlongSource) || attack.Has(kAttackPushAlongFacing)) return vertical;
  f32 x = c->m_position.x - hit.sourcePosition.x;
  f32 z = c->m_position.z - hit.sourcePosition.z;
  if (x * x + z * z < kNearZero) {
    x = hit.effectAnchor.x;
    z = hit.effectAnchor.z;
  }
  // Only the angle of the away direction is used, so it needs no normalising.
  const f32 away = PlanarAngle(x, z);
  orgl::S_FLOAT_VECTOR4& v = c->m_locomotion.moveVelocity;
  // Wrapping picks the shorter way round: 170 minus -170 degrees is 340, which becomes -20, so the
  // velocity is rotated by -5 degrees instead of 85.
  const f32 e = WrapPi(away - PlanarAngle(v.x, v.z));
  // The rotation writes into the velocity, so it reads from a copy.
  const orgl::S_FLOAT_VECTOR4 before = v;
  Vec4RotateY(&v, &before, e * 0.25f);
  return vertical;
}

namespace {
constexpr u32 kStatusBlock = 23;
}  // namespace

// All tests come before the first write, so a refused hit leaves the character and the report
// untouched. The report may be null.
bool TryParryHit(CCharacter* c, const AttackData& attack, const ReceivedHit& hit, f32 d, u8* report) {
  if (!HasFlag(c->m_stateC, kCharaStateCParries)) return false;
  // A hit exactly from the side, d = 0, is not parried unless every side is covered; TryGuardHit
  // does accept that case.
  if (!(d < 0.0f || HasFlag(c->m_stateC, kCharaStateCEverySide))) return false;
  // Hits from a ranged source are refused here and required by TryParryProjectile, so no hit
  // passes both.
  if (HasFlag(hit.sourceFlags, kHitSourceRanged) || HasFlag(hit.hitFlags, kHitUnblockable)) return false;
  if (attack.Has(kAttackNoParry) || attack.Has(kAttackGrab)) return false;
  // The attacker is left open by a frontal parry under control mode 2.
  if (c->m_hits.controlMode == 2 && d < 0.0f && attack.Has(kAttackParriesFront)) c->m_stateA |= kCharaStateAParried;
  c->m_stateB |= kCharaStateBParried;
  if (report) *report |= kReportIgnored;
  return true;
}

// Besides the stance and side tests of TryParryHit, this needs a character kind that parries. Of
// the attack's flags only a grab prevents it.
bool TryParryProjectile(CCharacter* c, const AttackData& attack, const ReceivedHit& hit, f32 d, u8* report) {
  if (!HasFlag(c->m_stateC, kCharaStateCParries)) return false;
  if (!(d < 0.0f || HasFlag(c->m_stateC, kCharaStateCEverySide))) return false;
  if (!HasFlag(c->m_kindFlags, kCharaKindParries) || !HasFlag(hit.sourceFlags, kHitSourceRanged) || attack.Has(kAttackGrab)) return false;
  c->m_stateB |= kCharaStateBParried;
  c->m_stateA |= kCharaStateAParried;
  if (report) *report |= kReportIgnored;
  return true;
}

// Changes nothing but the report, which may be null. The hit must first find a guard, then pass
// the attack's exclusions, and last the side test.
bool TryGuardHit(const CCharacter& c, const AttackData& attack, const ReceivedHit& hit, f32 d, u8* report, i32 grade,
                 bool forceGuard) {
  const u64 stats = c.m_stats.flags;
  const bool ranged = HasFlag(hit.hitFlags, kHitRanged);
  // Without a raised guard, forceGuard can stand in for it, but only against ranged hits that lack
  // kHitAttackerNoGauge and only if the stats do not opt out.
  if (!HasFlag(c.m_stateC, kCharaStateCGuarding) &&
      !(forceGuard && !HasFlag(stats, kCharaStatsNoForcedRangedGuard) && ranged && !HasFlag(hit.hitFlags, kHitAttackerNoGauge)))
    return false;
  if (HasFlag(hit.sourceFlags, kHitSourceRanged) || HasFlag(hit.hitFlags, kHitUnblockable) || HasFlag(hit.hitFlags, kHitUnguardable)) return false;
  const bool blockStatus = HasBit(c.m_status.flags, kStatusBlock);
  // Grade 3 or the blocking status lifts this restriction; the exclusions before and after it hold
  // regardless.
  if (attack.Has(kAttackNoAutoGuard) && grade != 3 && !blockStatus) return false;
  if (HasFlag(stats, kCharaStatsAiGuardHeld) || attack.Has(kAttackGrab)) return false;
  const bool everySide = HasFlag(c.m_stateC, kCharaStateCEverySide);
  if (!everySide) {
    // Without armour points the side always matters: d = 0.5, 30 degrees behind the side, is
    // guarded only in the wide case. With armour points only ranged hits against a parrying kind
    // are refused from behind.
    if (c.m_hits.armourPoints < 1) {
      // A ranged hit of a named attacker is guarded up to 45 degrees behind
      // the side.
      const bool wide = ranged && hit.attackerClass < 2 && c.m_stats.rankClass < 3;
      if (d > (wide ? 0.70710677f : 0.0f)) return false;
    } else if (HasFlag(c.m_kindFlags, kCharaKindParries) && ranged && d > 0.0f) {
      return false;
    }
  }
  if (report) *report |= kReportGuarded;
  return true;
}

bool CanAutoGuard(const CCharacter& c) {
  const u16 category = c.m_hits.runningActionCategory;
  return category == 0 || category == 4 || category == 11;
}

// ---- Reaction choice --------------------------------------------------------

namespace {

// The next action is replaced only after the callback succeeds; with no callback, or on failure,
// the context keeps what it had.
bool StartReaction(CCharacter* c, SHitContext* context, u16 id) {
  if (!context->startAction) return false;
  SHitActionView started;
  if (!context->startAction(c, id, &started, context->user)) return false;
  started.present = true;
  context->nextAction = started;
  return true;
}

// Fails on a missing callback or a null character. Callers read the record only when this returns
// true.
bool FindRecord(const SHitContext& context, const CCharacter* c, u16 id, SHitActionView* out) {
  return context.findAction && c && context.findAction(c, id, out, context.user);
}

bool Frozen(const CCharacter& c) { return (c.m_hits.conditionFlags & kConditionFrozenAny) != 0; }

}  // namespace

// Returns -1 when no status reaction applies, which lets StartHitReaction go on to its next case.
i32 ChooseStatusReaction(const CCharacter& c, const SHitContext& context, const ReceivedHit& hit, bool inAir) {
  if (c.m_kindFlags & (kCharaKindSpecial | kCharaKindRider | kCharaKindRidden | kCharaKindWheel)) return -1;
  if (c.m_carrier != nullptr && HasFlag(c.m_kindFlags, kCharaKindRider)) return -1;
  const bool defeated = (c.m_stateA & kCharaStateADefeated) != 0;
  // Level 3 decides alone: in the air or when defeated it returns -1 without looking at level 5.
  // On the ground the result is 50 to 53.
  if (hit.elementLevels[3] != 0) return (inAir || defeated) ? -1 : static_cast<i32>(50 + (c.m_frameRandom & 3));
  if (hit.elementLevels[5] != 0 && !inAir && !defeated) {
    // With no current action, 65535 falls outside the range below, so 1010 is chosen. An action
    // already in 1010..1012 is not started over.
    const u16 id = context.currentAction.present ? context.currentAction.id : 65535;
    return (id >= 1010 && id <= 1012) ? -1 : 1010;
  }
  return -1;
}

// Returns the reaction the attack itself names, or -1 if it names none. Hits from the front use
// the id as it is, the rest use id + 1 unless the record forbids a back variant.
i32 ResolveAttackReaction(CCharacter* c, SHitContext* context, const AttackData& attack, const ReceivedHit& hit, f32 d,
                          bool air) {
  const u16 id = air ? attack.airReactionId : attack.groundReactionId;
  if (id == 65535) return -1;
  SHitActionView record;
  bool found;
  if (attack.Has(kAttackBorrowsActions) && id < 1000) {
    // A paired reaction: the attacker's own record.
    found = FindRecord(*context, hit.secondAttacker ? hit.secondAttacker : hit.attacker, id, &record);
    // StartHitReaction reads this flag to decide whether to borrow the attacker's tables, and
    // clears it at the end.
    c->m_stateB |= kCharaStateBReacting;
  } else {
    found = FindRecord(*context, c, id, &record);
  }
  if (d < 0.0f) return id;
  // A missing record also leads to the back variant: id 1040 with d = 0.3 gives 1041.
  return (found && HasFlag(record.flags2, kActionRecord2NoBackReaction)) ? id : id + 1;
}

u32 ChooseDirectionalReaction(CCharacter* c, SHitContext* context, const AttackData& attack, const ReceivedHit& hit,
                              const orgl::S_FLOAT_VECTOR4& direction, f32 d, bool air, bool launched) {
  // A grab takes the ground entries even against a character in the air.
  if (attack.Has(kAttackGrab)) air = launched = false;
  if (HasFlag(c->m_kindFlags, kCharaKindWheel)) return 50;
  if (!(c->m_stateA & kCharaStateAMounted)) {
    const i32 own = ResolveAttackReaction(c, context, attack, hit, d, air);
    if (own != -1) return static_cast<u32>(own);
  }
  const u32 sector = GetHitDirectionSector(direction, c->m_facing, attack.directionMode);
  const u32 id = ChooseTableReaction(*c, attack.directionMode, sector, d, launched);
  SHitActionView record;
  // Unlike ResolveAttackReaction, this needs a found record before using the back variant; without
  // one the table id stays.
  if (d >= 0.0f && FindRecord(*context, c, static_cast<u16>(id), &record) && !HasFlag(record.flags2, kActionRecord2NoBackReaction)) return id + 1;
  return id;
}

// Returns the reaction id or -1 for none, and sets the launch speeds that go with it. The state of
// an earlier defeat is reset first, before any early return, so the flags set further down belong
// to this defeat.
i32 ChooseDefeatReaction(CCharacter* c, SHitContext* context, const AttackData& attack,
                         const orgl::S_FLOAT_VECTOR4& direction, f32 d, const ReceivedHit& hit, bool unflinching,
                         bool air) {
  SCharaHits& h = c->m_hits;
  h.defeatFade = 0.0f;
  h.defeatState = 0;
  h.defeatFlags &= ~(kDefeatReacted | kDefeatFadeMarked | kDefeatNoticeRequested | kDefeatUnknownBit4);
  if (HasFlag(c->m_kindFlags, kCharaKindSpecial)) return 52;
  if (unflinching && HasFlag(c->m_stateA, kCharaStateALinkedFigure)) return -1;
  if (HasFlag(c->m_stateC, kCharaStateCKeepHeight) && (attack.Has(kAttackNoFlinch) || HasFlag(c->m_stateC, kCharaStateCUnflinching)))
    return -1;
  if (HasFlag(c->m_kindFlags, kCharaKindRider) && HasFlag(c->m_stateA, kCharaStateAMounted)) {
    c->m_stateB |= kCharaStateBPartnerFell;
    return -1;
  }
  if ((air ? attack.airReactionId : attack.groundReactionId) != 65535) {
    // Asks for the air reaction even on the ground. An attack that names only a ground reaction
    // gets -1 here and falls through to the general choice.
    const i32 id = ResolveAttackReaction(c, context, attack, hit, d, true);
    if (id != -1) {
      c->m_locomotion.horizontalSpeed = attack.airKnockback[0];
      c->m_locomotion.fallVelocity = attack.airKnockback[1];
      RequestDefeatNotice(c, false);
      return id;
    }
  }
  const SHitActionView& current = context->currentAction;
  u32 id;
  if (current.present && HasFlag(current.flags2, kActionRecord2Airborne | kActionRecord2KeepsNoBlend)) {
    id = ChooseDirectionalReaction(c, context, attack, hit, direction, d, true, true);
    c->m_locomotion.horizontalSpeed = attack.airKnockback[0];
    c->m_locomotion.fallVelocity = attack.airKnockback[1];
  } else if (attack.groundKnockback[1] <= 0.0f && !air) {
    static constexpr u32 kFalls[4] = {1080, 1082, 1084, 1086};
    // On the ground with no upward knockback the character only slides, and one of four falls is
    // drawn at random.
    c->m_locomotion.fallVelocity = 0.0f;
    c->m_locomotion.horizontalSpeed = attack.groundKnockback[0];
    RequestDefeatNotice(c, false);
    return static_cast<i32>(kFalls[c->m_frameRandom & 3]);
  } else {
    id = ChooseDirectionalReaction(c, context, attack, hit, direction, d, true, true);
    c->m_locomotion.horizontalSpeed = attack.groundKnockback[0];
    c->m_locomotion.fallVelocity = attack.groundKnockback[1];
  }
  h.defeatFlags |= kDefeatReacted;
  RequestDefeatNotice(c, false);
  return static_cast<i32>(id);
}

// Picks a reaction id and launch speeds by the first matching case, then starts the action and
// sets the player's feedback. An id of -1 starts nothing. The sign of d must follow
// GetHitDirection.
void StartHitReaction(CCharacter* c, SHitContext* context, const AttackData& attack, const ReceivedHit& hit, f32 d,
                      f32 /*step*/, bool unflinching) {
  SCharaHits& h = c->m_hits;
  orgl::S_FLOAT_VECTOR4 direction;
  if (HasFlag(hit.hitFlags, kHitOwnDirection)) {
    // Negated so that it points back towards the origin of the hit, like the source position
    // branch.
    direction = {-hit.direction.x, -hit.direction.y, -hit.direction.z, -hit.direction.w};
  } else {
    direction = {hit.sourcePosition.x - c->m_position.x, hit.sourcePosition.y - c->m_position.y,
                 hit.sourcePosition.z - c->m_position.z, hit.sourcePosition.w - c->m_position.w};
    const f32 lengthSq = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    if (lengthSq >= kNearZero) {
      const f32 inv = 1.0f / std::sqrt(lengthSq);
      direction.x *= inv, direction.y *= inv, direction.z *= inv;
    } else {
      direction = hit.effectAnchor;
    }
  }
  // With no current action the flags are 0, so the character counts as standing on the ground.
  const u64 f2 = context->currentAction.present ? context->currentAction.flags2 : 0;
  bool air = HasFlag(f2, kActionRecord2Airborne | kActionRecord2TurnByRootX | kActionRecord2KeepsNoBlend);
  bool launchedFromGround = HasFlag(f2, kActionRecord2Airborne);
  if (attack.Has(kAttackGrab)) air = launchedFromGround = false;
  const bool defeated = (c->m_stateA & kCharaStateADefeated) || HasFlag(c->m_stats.flags, kCharaStatsHeld);

  if (HasFlag(c->m_kindFlags, kCharaKindSpecial)) {
    // Characters of this kind react only when ridden and defeated; otherwise the hit leaves here
    // without action or feedback.
    if (HasFlag(c->m_kindFlags, kCharaKindRidden) && defeated) {
      ClearConditions(c);
      const i32 id = ChooseDefeatReaction(c, context, attack, direction, d, hit, unflinching, air);
      if (id >= 0) StartReaction(c, context, static_cast<u16>(id));
      c->m_stateB |= kCharaStateBFellFromPartner;
    }
    return;
  }
  c->m_stateA &= ~kCharaStateAGuardRestore;
  i32 id = -1;
  if (defeated) {
    ClearConditions(c);
    id = ChooseDefeatReaction(c, context, attack, direction, d, hit, unflinching, air);
  } else {
    // Also drops the requested action, so an earlier request does not outlive the condition.
    auto breakFree = [&] {
      EndCondition(c, 1);
      c->m_requestedActionId = 65535;
    };
    const bool frozen = Frozen(*c);
    if (attack.Has(kAttackGrab) && !HasFlag(c->m_stateA, kCharaStateALinkedFigure)) {
      id = (!HasFlag(f2, kActionRecord2Airborne) && (h.actionControlFlags & kActionControlReturnToIdle)) ? 0 : -1;
    } else if (!launchedFromGround && HasFlag(f2, kActionRecord2KeepsNoBlend) && !attack.Has(kAttackGrab) && !frozen &&
               !HasFlag(c->m_kindFlags, kCharaKindRider)) {
      id = 1042;
      c->m_locomotion.horizontalSpeed = 2.0f;
      c->m_locomotion.fallVelocity = 10.0f;
    } else if (unflinching) {
      // An unflinching character plays no reaction, only a short freeze of its current action.
      if (!attack.Has(kAttackNoFreezeStep)) h.actionFreezeTimer = 0.032141242f;
      if (frozen && h.conditionFreezeDone) breakFree();
    } else if (const i32 status = ChooseStatusReaction(*c, *context, hit, HasFlag(f2, kActionRecord2Airborne)); status >= 0) {
      id = status;
    } else if (HasFlag(hit.hitFlags, kHitRanged) &&
               (HasFlag(c->m_stats.flags, kCharaStatsGradeMid) || HasFlag(c->m_stats.flags, kCharaStatsGuardStrong)) &&
               !frozen) {
      static constexpr u32 kFlinchFront[6] = {50, 54, 50, 56, 50, 52};
      // The column is drawn at random, not by direction; 50 fills three of the six, so it comes up
      // about half the time.
      id = (c->m_stateA & kCharaStateAMounted) ? (HasFlag(c->m_stats.flags, kCharaStatsAltReactions) ? 216 : 91)
                                               : static_cast<i32>(kFlinchFront[c->m_frameRandom % 6]);
      c->m_locomotion.horizontalSpeed = c->m_locomotion.fallVelocity = 0.0f;
    } else if (!air) {
      // Must be set before the frozen tests below, which compare this speed with their limits.
      c->m_locomotion.horizontalSpeed = attack.groundKnockback[0];
      const f32 v = attack.groundKnockback[1];
      const bool flat = std::fabs(v) < kNearZero;
      bool stays = false;
      if (flat) {
        c->m_locomotion.fallVelocity = 0.0f;
        if (frozen) {
          // While the freeze is not done, a flat knockback of 35 is absorbed and one of 45 breaks
          // the character free. A finished freeze absorbs both.
          if (h.conditionFreezeDone || c->m_locomotion.horizontalSpeed < 40.0f) stays = true, c->m_locomotion.horizontalSpeed = 0.0f;
          else breakFree();
        }
      } else {
        c->m_locomotion.fallVelocity = v;
        if (frozen) {
          // With vertical force the limit is stricter: a horizontal speed of 35, or a vertical
          // speed of 16 either way, already breaks free.
          if (h.conditionFreezeDone || (c->m_locomotion.horizontalSpeed < 30.0f && v > -16.0f && v < 16.0f))
            stays = true, c->m_locomotion.horizontalSpeed = c->m_locomotion.fallVelocity = 0.0f;
          else breakFree();
        }
      }
      // Absorbed hits keep id at -1 and count as unflinching for the feedback below.
      if (stays) unflinching = true;
      else id = static_cast<i32>(ChooseDirectionalReaction(c, context, attack, hit, direction, d, false, !flat));
    } else if (frozen) {
      unflinching = true;
    } else {
      id = static_cast<i32>(ChooseDirectionalReaction(c, context, attack, hit, direction, d, true, true));
      c->m_locomotion.horizontalSpeed = attack.airKnockback[0];
      c->m_locomotion.fallVelocity = attack.airKnockback[1];
    }
  }
  if (!(context->battleFlags & kFrameContextGameMode0) && id >= 0) {
    // The flag test keeps ids below 1000 that came from another case, such as 50, from borrowing
    // by number alone. Borrowing has to precede StartReaction, so the tables are in place when the
    // action starts.
    if (attack.Has(kAttackBorrowsActions) && id < 1000 && HasFlag(c->m_stateB, kCharaStateBReacting)) {
      // Paired reaction: play it from the attacker's tables.
      BorrowAttackerActions(c, hit);
    }
    StartReaction(c, context, static_cast<u16>(id));
    if (hit.attackerClass < 2) h.hitStopTimer = 5.0f;
  }
  if ((c->m_kindFlags & kCharaKindPlayer) && !attack.Has(kAttackNoFreezeStep)) {
    const SHitActionView& latest = context->LatestAction();
    if (unflinching) h.hitFeedbackKind = 4;
    else if (latest.present) h.hitFeedbackKind = latest.motionMode == 8 ? 2 : 3;
  }
  // Cleared so that the next hit does not borrow tables on the strength of this one.
  c->m_stateB &= ~kCharaStateBReacting;
}

// Records the attacker as owner in both the hit state and the action state; the two must stay in
// step.
void BorrowAttackerActions(CCharacter* c, const ReceivedHit& hit) {
  c->m_stateA |= kCharaStateABorrowedTables;
  if (hit.attackerClass < 2) c->m_stateA |= kCharaStateAKey;
  c->m_hits.actionTableOwner = hit.attacker;
  CCharaAction& a = c->m_action;
  a.actionTableOwner = hit.attacker;
  a.actionTableAlt = hit.attackerActions;
  // An absent table gets a count of 0, so the count never promises entries that are not there.
  a.actionCountAlt = hit.attackerActions ? hit.attackerActionCount : 0;
  a.motionTableAlt = hit.attackerMotions;
  a.motionCountAlt = hit.attackerMotions ? hit.attackerMotionCount : 0;
}
