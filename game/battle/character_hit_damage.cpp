// Damage of a received hit, the gauges it moves on both sides, the moment
// of defeat, and the conditions a hit leaves on the character.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/frame_context_flags.h"
#include "platform/saturate.h"

namespace {


bool IsDefeated(const CCharacter& c) { return HasFlag(c.m_stateA, kCharaStateADefeated); }
bool IsMountKind(const CCharacter& c) { return HasFlag(c.m_kindFlags, kCharaKindSpecial); }
bool IsPlayerKind(const CCharacter& c) { return HasFlag(c.m_kindFlags, kCharaKindPlayer); }

// Damage as a signed 16-bit amount: capped at 32767, truncated; a value the
// conversion cannot hold (a zero defence gives NaN or infinities) is clamped,
// and NaN is no damage.
i16 DamageToI16(f32 value) { return SaturateToInt<i16>(value); }

// The product is cut to a whole number before callers compare: a maximum of 1001 gives 250, so a
// life of 250 is not below the quarter.
f32 Quarter(i32 maxLife) { return static_cast<f32>(static_cast<i32>(static_cast<f32>(maxLife) * 0.25f)); }
f32 Half(i32 maxLife) { return static_cast<f32>(static_cast<i32>(static_cast<f32>(maxLife) * 0.5f)); }

// Can be 0, and callers divide by it. Their results go through DamageToI16, which bounds the
// outcome.
f32 Defence(const CCharacter& c) { return static_cast<f32>(c.m_stats.defence) * c.m_hits.statBonus1644; }

// Levels are percentages, so 50 gives 0.5. An ability that is not held gives 0 and would wipe out
// the product, which is why callers test Has first.
f32 OwnAbilityScale(const CCharacter& c, u32 id) {
  return static_cast<f32>(c.m_hits.abilities.Level(id)) / 100.0f;
}

}  // namespace

// Searches linearly and lets the first matching slot win. An absent ability reads as 0, the same
// as one held at level 0.
u32 SAbilitySet::Level(u32 id) const {
  for (u32 i = 0; i < 48; ++i)
    if (ids[i] == id) return levels[i];
  return 0;
}

// Copies the raw bytes of the whole set, so SAbilitySet has to stay trivially copyable and the two
// sets must not overlap.
void CopyAbilitySet(SAbilitySet* destination, const SAbilitySet& source) {
  std::memcpy(destination, &source, sizeof(SAbilitySet));
}

// The ranged bit is tested before the category, so a ranged hit of category 1 counts as class 3,
// not 1. Categories without a class skip the resistance scaling in ComputeBaseDamage.
u32 GetAttackResistanceClass(const AttackData& attack, u32 hitFlags) {
  if (HasFlag(hitFlags, kHitRanged)) return 3;
  switch (attack.category) {
    case 1: return 1;
    case 3: return 0;
    case 10:
    case 11: return 3;
    case 14: return 2;
    default: return kResistanceClassNone;
  }
}

i32 GetHitResistanceGrade(const SCharaStats& stats, u32 resistanceClass) {
  if (resistanceClass < 4) return GetStatsGradeValue(stats, static_cast<i32>(resistanceClass));
  // No class: the grade row after the band's last. It lies in the next
  // band for bands 0 and 1; past the table for band 2, which counts as
  // normal.
  if (stats.flags & kCharaStatsGradeHigh) return 1;
  if (stats.flags & kCharaStatsGradeMid) return stats.resistanceRow == 0 ? 2 : 1;
  return 1;
}

// Both limits are truncated to whole numbers and compared strictly: with a maximum of 1000, 249 is
// band 2, 250 is band 1 and 500 is band 0.
u32 GetLifeBand(const SCharaStats& stats) {
  if (stats.life < static_cast<i32>(static_cast<f32>(stats.maxLife) * 0.25f)) return 2;
  if (stats.life < static_cast<i32>(static_cast<f32>(stats.maxLife) * 0.5f)) return 1;
  return 0;
}

// ---- Re-hit ring ----------------------------------------------------------

void RememberRefusedSource(CCharacter* victim, u32 serial, f32 time) {
  // A time of about zero means no refusal, so it must not use up a ring slot and push out an entry
  // that still counts.
  if (std::fabs(time) < 1.1920929e-5f) return;
  SCharaHits& h = victim->m_hits;
  // The index moves first and then the slot is written, so it points at the newest entry and a
  // full ring loses its oldest one.
  h.rehitRingIndex = static_cast<u8>((h.rehitRingIndex + 1) % SCharaHits::kRingSize);
  h.rehitRing[h.rehitRingIndex] = {serial, time};
}

// A time of -1 never runs out; such an entry holds until the ring overwrites its slot. A time of 0
// has expired, even though its serial is still stored.
bool WasRefusedSource(const CCharacter& victim, u32 serial) {
  for (const SRehitEntry& e : victim.m_hits.rehitRing)
    if (e.serial == serial && (e.time == -1.0f || e.time > 0.0f)) return true;
  return false;
}

// Entries at -1 are left alone because only positive times count down. The clamp at 0 matters:
// without it an overshoot could land on -1 and turn an expired entry into a lasting refusal.
void TickRehitTimers(CCharacter* character, f32 step) {
  for (SRehitEntry& e : character->m_hits.rehitRing)
    if (e.time > 0.0f) e.time = std::max(e.time - step, 0.0f);
}

// ---- Damage ---------------------------------------------------------------

f32 ComputeBaseDamage(const CCharacter& c, const SHitContext& context, const AttackData& attack,
                      const ReceivedHit& hit) {
  // With an attack value of 10, power 200, defence 100 and all factors at 1, the result is 10 * 10
  // * 200 / 100 = 200.
  const f32 power = static_cast<f32>(hit.attackerPower) * hit.powerFactor1 * hit.powerFactor2 * context.aiIncomingPower;
  const u32 cond = c.m_hits.conditionFlags;
  f32 defence = Defence(c);
  if (HasFlag(c.m_stateA, kCharaStateAMounted)) defence *= c.m_hits.statBonus1648;
  // These factors stack. Defence up together with the defence buff gives 4 times the defence, and
  // a long defence down on top brings it back to 2 times.
  if (HasFlag(cond, kConditionDefenceUp)) defence *= 2.0f;
  if (HasFlag(cond, kConditionBuffDefence)) defence *= 2.0f;
  if (HasFlag(cond, kConditionDefenceDownLong)) defence *= 0.5f;
  if (HasFlag(cond, kConditionDefenceDownShort)) defence *= 0.6666667f;
  defence *= context.aiDefence;
  f32 damage = static_cast<f32>(attack.value) * 10.0f * power / defence;
  // Attackers of class 2 and above stop here: weak points, the class percentages and the extra
  // percentage below do not apply to them.
  if (hit.attackerClass >= 2) return damage;
  const u32 cls = GetAttackResistanceClass(attack, hit.hitFlags);
  if (cls != kResistanceClassNone) {
    // Grade 0 is a weak point and adds a fifth.
    if (GetHitResistanceGrade(c.m_stats, cls) == 0) damage *= 1.2f;
    if (cls == 1) damage *= static_cast<f32>(hit.class1Percent) * 0.01f;
    if (cls == 0) damage *= static_cast<f32>(hit.class0Percent) * 0.01f;
  }
  // 65535 marks a hit without an extra, whose percentage is then not read.
  if (hit.extraId != 65535) damage *= static_cast<f32>(hit.extraPercent) * 0.01f;
  return damage;
}

f32 ComputeLifeRatioDamage(const CCharacter& c, const SHitContext& context, const AttackData& attack,
                           const ReceivedHit& hit, bool guarded) {
  const f32 base = ComputeBaseDamage(c, context, attack, hit);
  // A guarded hit gets neither the chance of taking the whole life nor the share of it.
  if (guarded) return base;
  // Levels outside 0 to 3 count as 0. Force 0 then reads the scale backwards, so a level that
  // favours one side works against the other: level 1 becomes 2.
  i32 t = (context.slowLevel >= 0 && context.slowLevel <= 3) ? context.slowLevel : 0;
  if (c.m_stats.forceIndex == 0) t = 3 - t;
  const f32 life = static_cast<f32>(c.m_stats.life);
  if (!HasFlag(c.m_stats.flags, kCharaStatsLeaderStyle)) {
    const CCharacter* a = hit.attacker;
    const bool attackerLow = a != nullptr && static_cast<f32>(a->m_stats.life) < Quarter(a->m_stats.maxLife);
    // The divisor of the chance: at t = 0 it is 40, or 20 when the attacker is below a quarter of
    // its life, which doubles the chance.
    const f32 w = static_cast<f32>((attackerLow ? t + 4 : 2 * t + 8) * 5);
    const f32 roll = static_cast<f32>(c.m_frameRandom & 0xFFFFu) / 65535.0f;
    // Element level 20 against a divisor of 40 gives 0.5, so about half of the rolls return the
    // full remaining life. Level 0 can never win, because the roll is at least 0 and the test is
    // strict.
    if (static_cast<f32>(hit.elementLevels[6]) / w > roll) return life;
  }
  // With 600 life and t = 0 the share is 100, cut to 40 for a rank class below 3. The base damage
  // is added on top, and the share itself is at least 1.
  f32 share = life / static_cast<f32>(t + 6);
  if (c.m_stats.rankClass < 3) share *= 0.4f;
  return std::max(1.0f, share) + base;
}

f32 ComputeHitDamage(const CCharacter& c, const SHitContext& context, const AttackData& attack,
                     const ReceivedHit& hit, u32 damageMode) {
  const u64 stats = c.m_stats.flags;
  const bool guarded = (damageMode & 4u) != 0;
  const bool ranged = HasFlag(hit.hitFlags, kHitRanged);
  const SAbilitySet& own = c.m_hits.abilities;
  const SAbilitySet& theirs = hit.attackerAbilities;
  // m is the direct damage, s the part that still gets through a guard, and f collects the ability
  // factors that are applied to both.
  f32 m = 0.0f, s = 0.0f, f = 1.0f;
  bool lifeBased = false;
  if (HasFlag(stats, kCharaStatsFigure) || HasFlag(stats, kCharaStatsNoDamage)) {
    m = 0.0f;
  } else if (HasFlag(stats, kCharaStatsLifeBased)) {
    // At least 1, so a character already at 0 life still yields a hit amount.
    m = std::max(static_cast<f32>(c.m_stats.life), 1.0f);
    lifeBased = true;
  } else {
    const f32 element4 = static_cast<f32>(hit.elementLevels[4]);
    switch (hit.damageKind) {
      case 0:
      case 6: m = ComputeBaseDamage(c, context, attack, hit); break;
      case 1:
        m = ComputeBaseDamage(c, context, attack, hit);
        // An element level of 20 on 500 damage gives s = 100. Ability 28 then scales it by its
        // level in percent.
        s = element4 * m / 100.0f;
        if (own.Has(28)) s = static_cast<f32>(own.Level(28)) * s / 100.0f;
        break;
      case 2: m = ComputeLifeRatioDamage(c, context, attack, hit, guarded); break;
      case 3:
        m = ComputeBaseDamage(c, context, attack, hit);
        s = static_cast<f32>(hit.elementLevels[4] / 100);  // whole hundreds only
        if (own.Has(28)) s = static_cast<f32>(own.Level(28)) * s / 100.0f;
        if (!guarded) m = ComputeLifeRatioDamage(c, context, attack, hit, false);
        break;
      case 4:
        m = static_cast<f32>(hit.attackerPower) * hit.powerFactor1 * static_cast<f32>(attack.value) *
            hit.powerFactor2 / Defence(c) * 100.0f;
        break;
      case 5: m = static_cast<f32>(hit.attackerDefence) * 100.0f / Defence(c); break;
      default: m = 0.0f; break;
    }
  }
  // A player low on life takes less: half below a quarter of the maximum, two thirds below half.
  // Only m is cut, so the part that passes a guard keeps its size.
  if (IsPlayerKind(c)) {
    const f32 life = static_cast<f32>(c.m_stats.life);
    if (life < Quarter(c.m_stats.maxLife)) m *= 0.5f;
    else if (life < Half(c.m_stats.maxLife)) m *= 0.6666667f;
  }
  if (HasFlag(c.m_stateC, kCharaStateCAirborne) && !lifeBased) m *= 0.7f;
  if (!HasFlag(c.m_kindFlags, kCharaKindControlled) && hit.attackerClass >= 2 && c.m_stats.rankClass <= 3) m *= 0.5f;
  if (ranged && (c.m_stats.rankClass <= 2 || (HasFlag(stats, kCharaStatsGradeMid) &&
                                              !HasFlag(stats, kCharaStatsLifeBased) && !HasFlag(hit.hitFlags, kHitUnblockable)))) {
    // Ranged hits are cut to a twentieth, but the direct part keeps a floor of 1 before the later
    // factors.
    m = std::max(m * 0.05f, 1.0f);
    s *= 0.05f;
  }
  if (HasFlag(c.m_hits.conditionFlags, kConditionFrozen))
    m *= 1.0f + static_cast<f32>(c.m_hits.conditionFreezeLevel) * 0.125f;

  auto theirScale = [&](u32 id) { return static_cast<f32>(theirs.Level(id)) / 100.0f; };
  if (c.m_stats.rankClass <= 2) {
    // Assigned, not multiplied, because this is the first factor; the ones after it multiply on.
    if (theirs.Has(10)) f = theirScale(10);
    if (own.Has(25)) f *= OwnAbilityScale(c, 25);
  }
  if (theirs.Has(11) && attack.category == 6) f *= theirScale(11);
  if (HasFlag(c.m_stateC, kCharaStateCAirborne) && theirs.Has(12)) f *= theirScale(12);
  if (HasFlag(hit.hitFlags, kHitUnblockable) && theirs.Has(15)) f *= theirScale(15);
  if (ranged && theirs.Has(16)) f *= theirScale(16);
  // For life-based damage the ability factors may raise the amount but not lower it, so a factor
  // of 0.5 leaves it unchanged.
  m = lifeBased ? std::max(m, f * m) : m * f;
  s *= f;

  // Works on m after the ability factors: level 20 on 500 adds 100. Ability 28 of the victim
  // scales the bonus, not the whole hit.
  if (hit.elementLevels[5] != 0) {
    f32 bonus = static_cast<f32>(hit.elementLevels[5]) * m / 100.0f;
    if (own.Has(28)) bonus *= OwnAbilityScale(c, 28);
    m += bonus;
  }
  if (HasFlag(hit.hitFlags, kHitForceOrder)) m *= 1.2f;
  if (HasFlag(stats, kCharaStatsForceOrder)) m *= 1.2f;
  if (HasFlag(c.m_kindFlags, kCharaKindControlled) && HasFlag(context.battleFlags, kFrameContextStockScaledHits)) {
    m *= 10.0f;
    s *= 10.0f;
  }
  if (const CCharacter* a = hit.attacker;
      a && IsPlayerKind(*a) && HasFlag(a->m_stats.flags, kCharaStatsHoldBattleTimer)) {
    // A counter of 1 lets 0.4 of the damage through, 4 lets 0.85 through. Zero and anything above
    // 4 leave it whole, and the range check also guards the table index.
    static constexpr f32 kStockScale[4] = {0.4f, 0.55f, 0.7f, 0.85f};
    const u32 n = a->m_hits.gauge2Counter;
    if (n >= 1 && n <= 4) {
      m *= kStockScale[n - 1];
      s *= kStockScale[n - 1];
    }
  }
  // Comes after every bonus, so nothing can add damage back for a mount kind that holds ability
  // 44.
  if (IsMountKind(c) && own.Has(44)) m = s = 0.0f;
  if (damageMode & 2u) return 0.0f;
  // Kinds that leave s at 0 therefore do nothing to the life of a guarding character.
  if (guarded) return s;
  return m + s;
}

// Works in 64 bits so the subtraction cannot overflow. Without mayDefeat the floor is 1: 30 life
// and 50 damage leave 1, and lifeLostTotal grows by the 29 really lost. Defeated characters are
// left untouched.
void ReduceLife(CCharacter* c, i32 damage, bool mayDefeat) {
  if (IsDefeated(*c)) return;
  const i32 before = c->m_stats.life;
  const i64 wanted = std::max<i64>(i64{before} - damage, mayDefeat ? 0 : 1);
  c->m_stats.life = static_cast<i32>(std::min<i64>(wanted, c->m_stats.maxLife));
  c->m_hits.lifeLostTotal += before - c->m_stats.life;
}

void ApplyGuardPointDamage(CCharacter* c, const AttackData& attack, const ReceivedHit& hit) {
  SCharaHits& h = c->m_hits;
  if (!IsDefeated(*c)) {
    const f32 raw = static_cast<f32>(hit.attackerPower) * hit.powerFactor1 * static_cast<f32>(attack.guardDamage) *
                    100.0f / Defence(*c);
    // Negative amounts become 0, so a hit cannot give guard points back.
    const i16 g = std::max<i16>(DamageToI16(raw), 0);
    // One hit takes at most guardPointsMax, and the points stop at 0.
    h.guardPoints = static_cast<i16>(std::max(h.guardPoints - std::min(g, h.guardPointsMax), 0));
    // The timer is raised, never shortened. The step is added so that a full 1.0 remains after
    // this frame's step is taken off.
    h.guardRecoverTimer = std::max(c->m_ownStep + 1.0f, h.guardRecoverTimer);
  } else {
    // ApplyHitDamage calls this before it marks a defeat, so the defeating hit itself still takes
    // the branch above and later hits come here.
    h.guardPoints = 0;
  }
  if (h.guardPoints <= 0 && !HasFlag(c->m_stats.flags, kCharaStatsGuardBroken))
    c->m_stats.flags |= kCharaStatsGuardBroken;
}

void GainSpecialGaugeFromDamage(CCharacter* c, const SHitContext& context, i16 lifeLost) {
  // No gain while the special state is on or a special action is the latest one.
  if (HasFlag(c->m_stats.flags, kCharaStatsSpecial)) return;
  const SHitActionView& action = context.LatestAction();
  if (action.present && (action.id == 160 || HasFlag(action.flags2, kActionRecord2Special))) return;
  const f32 life = static_cast<f32>(c->m_stats.life);
  // The life read here is already reduced by the hit, so a blow that crosses a limit is paid at
  // the better rate.
  const f32 band = life < Quarter(c->m_stats.maxLife) ? 1.0f : life < Half(c->m_stats.maxLife) ? 0.5f : 0.2f;
  // With 100 life lost, a factor of 1 and life under half, the gain is 50. A hit that took nothing
  // still gives 1.
  const f32 gain = std::max(1.0f, static_cast<f32>(lifeLost) * context.gaugeFactorB * band);
  AddGaugeValue(&c->m_stats, gain);
}

void GainGauge2FromDamage(CCharacter* c, i16 lifeLost) {
  if (c->m_stats.rankClass >= 3) return;
  // A fifth of the lost life, at least 1; rank classes from 3 up gain nothing.
  AddSecondGaugeValue(&c->m_stats, std::max(1.0f, static_cast<f32>(lifeLost) * 0.2f));
}

void ComputeAttackerGaugeGainA(const SHitContext& context, f32* out, const AttackData& attack,
                               const ReceivedHit& hit) {
  // out is null for a hit that found no report slot; the gain is then dropped.
  if (!out || hit.damageKind == 5) return;
  static constexpr f32 kByLevel[3] = {2.0f, 1.5f, 1.0f};
  // Levels above 2 share the last rate, which also keeps the index inside the table. A value of 10
  // at level 0 with category 1 and a factor of 1 gives 10 * 2 * 1.5 = 30.
  const u32 level = std::min<u32>(hit.attackerGaugeLevel, 2);
  const f32 category = (attack.category == 1 || attack.category == 3) ? 1.5f : 1.0f;
  *out = std::max(1.0f, static_cast<f32>(attack.value) * context.gaugeFactorA * kByLevel[level] * category);
}

void ComputeAttackerGaugeGainB(const CCharacter& c, const SHitContext& context, f32* out, const AttackData& attack,
                               const ReceivedHit& hit, u32 damageMode) {
  if (!out || (damageMode & 2u)) return;
  f32 scale, f;
  if (hit.attackerClass < 2) {
    scale = context.gaugeFactorC;
    // Combos count in whole hundreds: 250 gives 1.2, and from 1000 on the factor stays at 2.
    f = 1.0f + std::min(static_cast<f32>(hit.comboCount / 100) * 0.1f, 1.0f);
    const u32 cls = GetAttackResistanceClass(attack, hit.hitFlags);
    const i32 grade = GetHitResistanceGrade(c.m_stats, cls);
    if (grade == 2) f *= 0.5f;
    if (grade == 3) f *= 0.2f;
  } else {
    // Attackers of class 2 and above gain only from a controlled victim that has an action.
    // Returning early leaves the value in out as it was.
    if (!HasFlag(c.m_kindFlags, kCharaKindControlled)) return;
    const SHitActionView& action = context.LatestAction();
    if (!action.present) return;
    scale = 2.0f;
    f = HasFlag(action.flags2, kActionRecord2Airborne) ? 0.2f : 1.0f;
  }
  if (HasFlag(hit.hitFlags, kHitRanged)) f *= 1.2f;
  if (damageMode & 4u) f *= 0.5f;
  *out = std::max(1.0f, static_cast<f32>(attack.value) * f * scale);
}

void ComputeLifeStealGain(CCharacter* c, f32* out, ReceivedHit* hit, i16 lifeLost) {
  // Passes when the frame's random number is a multiple of 10, about one time in ten.
  if (!out || !HasFlag(hit->hitFlags, kHitLifeSteal) || c->m_frameRandom % 10 != 0) return;
  // Element level 40 with 200 life lost gives 20; without that element the gain is 0.3 of the
  // loss, here 60.
  const u8 element7 = hit->elementLevels[7];
  *out = element7 != 0 ? static_cast<f32>(element7) * static_cast<f32>(lifeLost) / 400.0f
                       : static_cast<f32>(lifeLost) * 0.3f;
  hit->resultBits |= kHitResultLifeStolen;
}

void RecordDefeatCause(CCharacter* c, const ReceivedHit& hit) {
  // Causes are added to those already stored, so one defeat can carry several, and nothing here
  // clears older ones.
  u32& f = c->m_hits.defeatFlags;
  const bool rangedSource = HasFlag(hit.sourceFlags, kHitSourceRanged);
  if (rangedSource || HasFlag(hit.hitFlags, kHitSpecialAction)) f |= kDefeatByRangedOrSpecial;
  if (HasFlag(hit.hitFlags, kHitUnblockable)) {
    f |= kDefeatByUnblockable;
    if (rangedSource) f |= kDefeatByUnblockableRanged;
  }
  if (HasFlag(hit.hitFlags, kHitExecution)) f |= kDefeatByExecution;
  static constexpr u32 kResultToCause[5][2] = {{kHitResultLowLife, kDefeatAttackerLowLife},
                                               {kHitResultPowerUp, kDefeatPowerUp},
                                               {kHitResultBuff13, kDefeatBuff13},
                                               {kHitResultBuff14, kDefeatBuff14},
                                               {kHitResultAiOption3, kDefeatAiOption3}};
  for (const auto& [result, cause] : kResultToCause)
    if (HasFlag(hit.resultBits, result)) f |= cause;
  for (u32 k = 1; k <= 5; ++k)
    if (hit.elementLevels[k] != 0) f |= DefeatByElement(k);
}

void ApplyHitDamage(CCharacter* c, f32* gainA, f32* gainB, f32* gainC, const SHitContext& context,
                    const AttackData& attack, ReceivedHit* hit, u32 damageMode, bool forcedDefeat) {
  if (context.noDamage) return;
  SCharaStats& st = c->m_stats;
  SCharaHits& h = c->m_hits;
  const u32 hf = hit->hitFlags;

  bool instant;
  if (forcedDefeat || HasFlag(hit->sourceFlags, kHitSourceInstantDefeat)) instant = true;
  else if (HasFlag(hf, kHitDefeats)) instant = true;
  else if (HasFlag(hf, kHitExecution) && i64{st.life} * 100 <= i64{hit->executionPercent} * st.maxLife && !attack.Has(kAttackNeverDefeats))
    instant = true;
  else instant = attack.Has(kAttackDefeatsOfficers) && st.rankClass >= 3;
  // Protections come after all the reasons for an instant defeat, forcedDefeat included, and
  // override them.
  if (HasFlag(st.flags, kCharaStatsFigure) || HasFlag(st.flags, kCharaStatsNoDefeat) ||
      HasFlag(st.flags, kCharaStatsNoDamage))
    instant = false;
  else if (hit->attackerClass < 2)
    instant = instant || (HasFlag(c->m_stateA, kCharaStateAGuardRestore) && st.rankClass >= 3);
  else if (HasFlag(st.flags, kCharaStatsThirdFloor))
    instant = false;

  const bool defeatedBefore = IsDefeated(*c);
  const i32 lifeBefore = st.life;
  // The loss is later taken as a 16-bit difference, so the starting life is cut to the same width.
  const i16 lifeBefore16 = static_cast<i16>(st.life);

  i32 damage = 0;
  bool skipReduce = false;
  // Tested before instant, so an attack that spares its own force cannot defeat an ally even when
  // it carries an instant defeat.
  if (attack.Has(kAttackSparesOwnForce) && hit->attackerForce == st.forceIndex) {
    damage = 0;
  } else if (instant) {
    // Life is set directly, without ReduceLife, so armour and the floors below do not apply and
    // lifeLostTotal does not grow.
    if (!defeatedBefore) st.life = st.shownLife = 0;
    skipReduce = true;
  } else {
    damage = DamageToI16(std::min(ComputeHitDamage(*c, context, attack, *hit, damageMode), 32767.0f));
  }
  if (!skipReduce) {
    bool mayDefeat = true;
    if (HasFlag(st.flags, kCharaStatsFigure) || HasFlag(st.flags, kCharaStatsNoDamage)) {
      damage = 0;
    } else if (hit->attackerClass >= 2 && HasFlag(st.flags, kCharaStatsThirdFloor)) {
      // With a maximum of 900 the floor is 300: at 350 life a hit of 100 takes 50, and at 300 or
      // less it takes nothing.
      const i32 third = st.maxLife / 3;
      damage = st.life > third ? std::min(damage, st.life - third) : 0;
      mayDefeat = false;
    }
    // Armour takes the whole hit, even one larger than what is left: 30 armour against 100 damage
    // drops to 0 and the life stays untouched.
    if (h.armourPoints > 0) {
      h.armourPoints = std::max(h.armourPoints - damage, 0);
      damage = 0;
      mayDefeat = false;
    }
    if (attack.Has(kAttackNeverDefeats) || HasFlag(st.flags, kCharaStatsNoDefeat) || (context.noDefeatForPlayers && IsPlayerKind(*c)))
      mayDefeat = false;
    ReduceLife(c, damage, mayDefeat);
  }

  // Gains are paid after the life changed and before the defeat is settled. A character that was
  // down already gives none.
  if (!defeatedBefore) {
    const i16 lifeLost = static_cast<i16>(lifeBefore16 - static_cast<i16>(st.life));
    GainSpecialGaugeFromDamage(c, context, lifeLost);
    GainGauge2FromDamage(c, lifeLost);
    ComputeAttackerGaugeGainA(context, gainA, attack, *hit);
    ComputeAttackerGaugeGainB(*c, context, gainB, attack, *hit, damageMode);
    ComputeLifeStealGain(c, gainC, hit, lifeLost);
  }
  ApplyGuardPointDamage(c, attack, *hit);
  if (IsMountKind(*c)) h.mountRecoverTimer = std::max(10.0f, h.mountRecoverTimer);

  // Called after the final life is set, so a character kept at the 1 it already had is marked as
  // hit but not as having lost life.
  auto markHit = [&] {
    c->m_stateB |= kCharaStateBWasHit;
    if (st.life < lifeBefore) c->m_stateB |= kCharaStateBLifeLost;
  };
  // Bodies that are hit again stop here, so the defeat cue and its causes are not raised twice.
  if (st.life > 0 || defeatedBefore) {
    markHit();
    return;
  }
  // Life reached 0 with this hit.
  bool keepAtOne = false;
  // The first matching case decides: last stand, then mounts, revival, a guarded attacker, and
  // finally a real defeat.
  if (HasFlag(st.flags, kCharaStatsLastStand)) {
    st.flags |= kCharaStatsHeld;
    keepAtOne = true;
  } else if (IsMountKind(*c)) {
    if (!HasFlag(c->m_kindFlags, kCharaKindRidden)) c->m_stateB |= kCharaStateBFellFromPartner;
    keepAtOne = true;
  } else if (HasFlag(st.flags, kCharaStatsRevival)) {
    const SAbilitySet& own = h.abilities;
    // Ability 29 revives by percentage: level 50 with a maximum of 1000 gives 500. If no slot
    // holds it, the character stays at 0 with the same notice.
    for (u32 i = 0; i < 48; ++i) {
      if (own.ids[i] != 29) continue;
      c->SetLife(static_cast<i32>(i64{own.levels[i]} * st.maxLife / 100));
      c->m_stateB |= kCharaStateBDefeatNotice;
      markHit();
      return;
    }
    c->SetLife(0);
    c->m_stateB |= kCharaStateBDefeatNotice;
  } else if (IsPlayerKind(*c) && HasFlag(hf, kHitAttackerGuarded)) {
    c->SetLife(st.maxLife / 10);
    c->m_stateB |= kCharaStateBDefeatedNow;
    markHit();
    return;
  } else if (!HasFlag(hf, kHitOnlineSpares) || IsPlayerKind(*c)) {
    c->m_behaviour.killer = hit->attacker;
    c->m_stateA |= kCharaStateADefeated;
    c->m_stateB |= kCharaStateBDefeatCue;
    RecordDefeatCause(c, *hit);
    if (HasFlag(c->m_kindFlags, kCharaKindRider)) c->m_stateB |= kCharaStateBRiderDown;
  } else {
    // A last stand: the non-player character stays at 1.
    if (!IsDefeated(*c)) st.life = st.shownLife = 1;
    if (HasFlag(hit->sourceFlags, kHitSourceRanged)) h.defeatFlags |= kDefeatByRangedOrSpecial;
    // The cue, the killer and the causes are recorded for the first such hit; later ones find the
    // flag set and change none of them here.
    if (!HasFlag(c->m_stateA, kCharaStateALastStand)) {
      c->m_stateA |= kCharaStateALastStand;
      c->m_behaviour.killer = hit->attacker;
      c->m_stateB |= kCharaStateBDefeatCue;
      RecordDefeatCause(c, *hit);
    }
  }
  if (keepAtOne && !IsDefeated(*c)) st.life = st.shownLife = 1;
  markHit();
}

// ---- Conditions -----------------------------------------------------------

void ApplyHitConditions(CCharacter* c, const SHitContext& context, const AttackData& attack, ReceivedHit* hit) {
  SCharaHits& h = c->m_hits;
  // Mount kinds and hits without further effect take no conditions.
  if (HasFlag(hit->hitFlags, kHitNoFurther) || IsMountKind(*c)) return;
  const SAbilitySet& own = h.abilities;
  u32& cond = h.conditionFlags;

  if (hit->elementBits & kHitElementRepeat) {
    // Level 8 gives 3.0. Time still running is added, so 1.5 left makes 4.5, stored as level 4;
    // the sum is capped at 5.
    f32 level = static_cast<f32>(hit->elementLevels[1]) * 0.25f + 1.0f;
    if (own.Has(28)) level *= OwnAbilityScale(*c, 28);
    if (h.actionTimers[0] > 0.0f) level += h.actionTimers[0];
    level = std::min(level, 5.0f);
    h.actionTimers[0] = std::max(level, h.actionTimers[0]);
    h.conditionLevel = static_cast<u16>(level);
    h.repeatDamage = 100;
    cond |= kConditionRepeat;
  }
  if (hit->elementBits & kHitElementTags) {
    h.hitEventFlags |= kHitEventElementTags;
    // Whole twenties count: level 45 gives 2 tags, or 1 for a holder of ability 28.
    i32 count = hit->elementLevels[2] / 20;
    if (own.Has(28)) count = std::max(count - 1, 0);
    h.conditionTagCount = static_cast<u16>(count);
  }
  if (attack.Has(kAttackHitEvent14) && hit->attackerClass < 2) h.hitEventFlags |= kHitEventAttack14;
  if (attack.Has(kAttackEmptiesGauge)) {
    AddGaugeValue(&c->m_stats, -c->m_stats.gauge1.max);
    hit->resultBits |= kHitResultGaugeDrained;
  }
  const bool inAir = context.currentAction.present && HasFlag(context.currentAction.flags2, kActionRecord2Airborne);
  // Freeze and hold need a free character on the ground without armour. A timer that still runs
  // blocks both, so repeated hits cannot prolong a freeze.
  if (c->m_carrier == nullptr && !HasFlag(c->m_kindFlags, kCharaKindRidden) && !inAir && h.armourPoints <= 0 &&
      !HasFlag(c->m_kindFlags, kCharaKindWheel) && h.actionTimers[1] <= 0.0f) {
    if (hit->elementBits & kHitElementFreeze) {
      cond |= kConditionFrozen;
      h.conditionFreezeCount = 0;
      // Level 50 gives freeze level 2 by whole division, while the duration keeps the fraction at
      // 2.5.
      h.conditionFreezeLevel = static_cast<u8>(hit->elementLevels[3] / 20);
      f32 duration = static_cast<f32>(hit->elementLevels[3]) / 20.0f;
      if (own.Has(28)) duration *= OwnAbilityScale(*c, 28);
      h.actionTimers[1] = std::max(duration, h.actionTimers[1]);
      h.conditionFreezeDone = 1;
    } else if (HasFlag(hit->hitFlags, kHitHold)) {
      cond |= kConditionHold;
      h.actionTimers[1] = std::max(1.0f, h.actionTimers[1]);
      h.conditionFreezeDone = 1;
    }
  }
  const bool stunRunning = h.runningActionId >= 1010 && h.runningActionId <= 1012;
  // Read once, before the grab and bind steps change the flags, so both judge the same starting
  // state.
  const bool bindFree = !HasFlag(cond, kConditionBound) && !HasFlag(c->m_stats.flags, kCharaStatsBound) && !stunRunning;
  if (attack.Has(kAttackGrab)) {
    if (bindFree) h.hitDisplayFlags &= ~kHitDisplayBindShown;
    else h.hitDisplayFlags |= kHitDisplayBindShown;
  }
  if (attack.Has(kAttackBinds)) {
    // Acts as a toggle: the first bind sets the condition, and a bind on a character already bound
    // or showing the mark releases it.
    if (bindFree && !HasFlag(h.hitDisplayFlags, kHitDisplayBindShown)) {
      if (!HasFlag(cond, kConditionHoldRequested)) {
        h.conditionBindPending = 1;
        cond |= kConditionBound;
      }
    } else {
      cond &= ~kConditionBound;
      h.hitDisplayFlags &= ~kHitDisplayBindShown;
    }
  }
  if (attack.Has(kAttackHoldInAir) && inAir && !HasFlag(cond, kConditionBound)) {
    h.conditionBindPending = 1;
    cond |= kConditionHoldRequested;
  }
  // Lowering a value cancels its opposite raise. All four share timer 3 and the longer time wins,
  // so a short lowering after a long one lasts as long as the 30 that already runs.
  auto down = [&](u64 attackBit, u32 cancels, u32 condition, f32 time) {
    if (!attack.Has(attackBit)) return;
    cond &= ~cancels;
    cond |= condition;
    h.actionTimers[3] = std::max(h.actionTimers[3], time);
  };
  down(kAttackLowersAttackLong, kConditionAttackUps, kConditionAttackDownLong, 30.0f);
  down(kAttackLowersAttackShort, kConditionAttackUps, kConditionAttackDownShort, 10.0f);
  down(kAttackLowersDefenceLong, kConditionDefenceUp, kConditionDefenceDownLong, 30.0f);
  down(kAttackLowersDefenceShort, kConditionDefenceUp, kConditionDefenceDownShort, 10.0f);
}

namespace {
constexpr u16 kBreakFreeEffect = 6;
constexpr u16 kBreakFreeSound = 173;
}  // namespace

// The frozen bit has to be read before the mask at the end clears it, since it decides whether the
// character breaks free with action 1042. group indexes both the timers and the mask table and
// must be below 4.
void EndCondition(CCharacter* c, u32 group) {
  assert(group < 4);
  SCharaHits& h = c->m_hits;
  if (group == 1 && HasFlag(h.conditionFlags, kConditionFrozen)) {
    // Breaking free of a freeze: the shards fly and crack 60 ahead.
    c->m_requestedActionId = 1042;
    c->m_action.actionSpeed = 1.0f;
    c->m_locomotion.horizontalSpeed = 2.0f;
    c->m_locomotion.fallVelocity = 8.0f;
    const orgl::S_FLOAT_VECTOR4& p = c->m_position;
    const orgl::S_FLOAT_VECTOR4& f = c->m_facing;
    const orgl::S_FLOAT_VECTOR4 at{p.x + 60.0f * f.x, p.y - 60.0f * f.y, p.z + 60.0f * f.z, 1.0f};
    CharaJointEffect shards;
    shards.position = at;
    shards.flags = kJointEffectUsePosition;
    shards.effectId = kBreakFreeEffect;
    (void)c->m_effects.QueueJointEffect(shards);  // a full queue drops it
    (void)c->m_sounds.QueueOneShot(&at, 0, kBreakFreeSound);
  }
  h.actionTimers[group] = std::max(h.actionTimers[group], 0.0f);
  h.conditionFlags &= ~kConditionGroupBits[group];
}

// Drops the conditions of all groups at once without the break-free action, effect or sound of
// EndCondition, and also lifts the bound flag kept in the stats.
void ClearConditions(CCharacter* c) {
  SCharaHits& h = c->m_hits;
  for (f32& t : h.actionTimers) t = std::max(t, 0.0f);
  h.conditionFlags = 0;
  h.conditionFlags2 = 0;
  c->m_stats.flags &= ~kCharaStatsBound;
}
