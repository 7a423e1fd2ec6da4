// The attacker's side of the hits a victim took: read from the victim's
// report slots at the start of its next behaviour frame.
#include <algorithm>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/projectile.h"

namespace {


// These three tables are indexed by LevelIndex, so levels 1 to 5 use entries 0 to 4. The zeros in
// the last entry mean level 5 gets nothing from them.
constexpr f32 kLevelGaugeGain[5] = {15.0f, 13.0f, 11.0f, 9.0f, 0.0f};
constexpr f32 kLevelPowerFactor[5] = {0.4f, 0.3f, 0.2f, 0.1f, 0.0f};
constexpr f32 kLevelBonusStep[5] = {2.0f, 2.5f, 3.0f, 3.5f, 0.0f};
constexpr f32 kPowerBand[5] = {1.5f, 1.25f, 1.0f, 0.75f, 0.5f};
// Four and sixteen sixtieths of a second, each less a small margin: about 0.0655 s and 0.2655 s.
constexpr f32 kHitStop4 = 4.0f / 60.0f - 0.0011920929f;
constexpr f32 kHitStop16 = 16.0f / 60.0f - 0.0011920929f;
constexpr u64 kStaggerLimitAsked = u64{1} << 40;  // state word A, set by the reaction code

// The gauge level as a table index, -1 for none.
i32 LevelIndex(const CCharacter& c) { return c.m_stats.gaugeLevel >= 1 ? std::min(c.m_stats.gaugeLevel, 5) - 1 : -1; }

// Action 160 counts as special whatever its flags; with no current action the answer is false.
bool IsSpecialAction(const CCharacter& c) {
  const ActionRecord* r = c.m_action.CurrentAction();
  return r && (r->id == 160 || r->FlagWordBit(3, kActionWord3Special));
}

// Holds one id only, so when two reports of one call both ask, the later one wins.
void RequestHitAction(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// Raises the level gauge; true when this filled it.
bool AddLevelGauge(CCharacter* c, f32 gain) {
  // The old value is kept to detect the crossing: 190 + 15 clamps to 200 and returns true, while a
  // gauge already at 200 returns false, so one filling is reported once.
  const f32 before = c->m_stats.levelGauge;
  c->m_stats.levelGauge = std::clamp(before + gain, 0.0f, 200.0f);
  return c->m_stats.levelGauge >= 200.0f && before < 200.0f;
}

}  // namespace

// Each report is settled in order: hit-stop and hit gains for the volume's owner, then gauges,
// level, life and combo for the attacker, then the attacker's reaction. The two may be different
// characters, so check which one a line writes to.
void ProcessHitResults(CCharacter* victim, const SHitResultsContext& context) {
  SCharaHits& v = victim->m_hits;
  const u32 count = std::min<u32>(v.reportCount, 2);
  for (u32 i = 0; i < count; ++i) {
    const CProjectile* source = v.reportSources[i];
    if (!source || !source->hitTiming || !source->volumeOwner) continue;
    const AttackData& timing = *source->hitTiming;
    CCharacter* owner = source->volumeOwner;
    CCharacter* attacker = source->owner ? source->owner : owner;
    // A large attacker with a partner passes its gains and reactions to that partner; owner stays
    // as it was.
    if (HasFlag(attacker->m_kindFlags, kCharaKindLarge) && attacker->m_partner) attacker = attacker->m_partner;
    const u8 result = v.reportBits[i];
    const u32 hitFlags = v.reportHitFlags[i];
    const bool ownerPlayer = owner->m_kindFlags & kCharaKindPlayer;
    const bool landed = HasFlag(hitFlags, kHitUnblockable) && timing.value != 0;

    // The taken flag stops a second weak-point report from restarting the timer.
    if (HasFlag(result, kReportWeakPoint) && !timing.Has(kAttackNoJustGuard) && !HasFlag(owner->m_stateC, kCharaStateCAirborne) &&
        !HasFlag(owner->m_stateA, kCharaStateAHitStopTaken) && !HasFlag(victim->m_stateA, kCharaStateANoHitStop)) {
      owner->m_hits.hitStopTimer = kHitStop4;
      owner->m_stateA |= kCharaStateAHitStopTaken;
    }
    bool filled = false;
    if (!timing.Has(kAttackNoHitResults)) {
      if (!(result & (kReportIgnored | kReportGuarded | kReportJustGuard))) attacker->m_stateB |= kCharaStateBHitSignal;
      const ActionRecord* ownerAction = owner->m_action.CurrentAction();
      const bool heavy = (ownerAction && ownerAction->FlagWordBit(1, 4)) || timing.Has(kAttackHeavy);
      // The done flag sits on the owner, so further reports, even from other victims, give no
      // second gain until it is cleared.
      if (!HasFlag(owner->m_stateA, kCharaStateAGaugeHitDone) && landed && ownerPlayer) {
        if (IResourceFlagWord* flags = g_BattleWorldServices.resourceFlags) flags->Set(kResourceFlagPlayerHit, false);
        if (!HasFlag(owner->m_stats.flags, kCharaStatsHoldBattleTimer)) {
          // Overwrites the short stop a weak point may just have set, so a heavy hit gets its full
          // sixteen sixtieths.
          owner->m_hits.hitStopTimer = heavy ? kHitStop16 : kHitStop4;
          if (heavy) owner->m_requestWord |= kCharaRequestHeavyHitStop;
        }
        owner->m_requestWord |= kCharaRequestHitStop | kCharaRequestHitResult;
        const SCharaGauge& power = owner->m_stats.gauge2;
        if (power.value >= power.max) owner->m_stats.flags |= kCharaStatsLevelAura;
        if (!(source->flags & kProjectileTether)) owner->m_stateA |= kCharaStateAHitStopTaken;
        owner->m_stateA |= kCharaStateAGaugeHitDone;
        // The index test keeps a character without a level (-1) from reading before the table.
        if (!HasFlag(owner->m_stateD, kCharaStateDNoGaugeGain) && LevelIndex(*owner) >= 0)
          filled = AddLevelGauge(owner, kLevelGaugeGain[LevelIndex(*owner)]) || filled;
      }
      if (!HasFlag(owner->m_stateA, kCharaStateAHeavyHitDone) && landed && ownerPlayer &&
          !HasFlag(owner->m_stateD, kCharaStateDNoGaugeGain) && timing.Has(kAttackHeavy)) {
        // The call stands left of the || so that it runs even when filled is already true. This
        // gain ignores the level: a heavy hit at level 1 adds 15 + 15, at level 5 only this 15.
        filled = AddLevelGauge(owner, 15.0f) || filled;
        owner->m_stateA |= kCharaStateAHeavyHitDone;
      }
      // Must follow the owner's branches above, since the victim copies the timer they set and
      // both then stop for the same time.
      if (landed && !(source->flags & kProjectileTether)) {
        v.hitStopTimer = owner->m_hits.hitStopTimer;
        victim->m_stateA |= kCharaStateAHitStopTaken;
      }
      owner->m_stateA |= kCharaStateAHitLanded;
      // The owner's time since its hit landed starts again (combo
      // transitions wait for it), unless it fights in the gauge-2 mode
      // below level 2.
      if (!HasFlag(owner->m_stats.flags, kCharaStatsLevelled) || owner->m_stats.gaugeLevel >= 2)
        owner->m_execution.timeSinceHitLanded = 0.0f;
    }

    SCharaStats& as = attacker->m_stats;
    SCharaHits& a = attacker->m_hits;
    if (!(source->flags & (kProjectileSpecialTether | kProjectileOwnerAttackBit)) && !HasFlag(as.flags, kCharaStatsSpecial) && !IsSpecialAction(*attacker)) {
      // With a reported 10, multiplier 1 and a victim affinity of 3, the factor is 3 * 0.08 + 1.2
      // = 1.44 and the gain 14.4, or 28.8 for a night unit at night. An attacker affinity of 0
      // skips the factor.
      f32 gain = v.reportGainA[i] * a.chargeMultiplier;
      if (as.affinity[0] != 0) gain *= static_cast<f32>(victim->m_stats.affinity[0]) * 0.08f + 1.2f;
      // Night fighters charge twice as fast in the night periods.
      if (context.night && context.nightUnit && context.nightUnit(attacker, context.user)) gain *= 2.0f;
      AddGaugeValue(&as, gain);
    }
    const i32 level = LevelIndex(*attacker);
    const bool gaugeMode = HasFlag(as.flags, kCharaStatsLevelled);
    bool reached = false;
    if (!HasFlag(attacker->m_stateD, kCharaStateDNoGaugeGain)) {
      // The fuller gauge 2 is, the less it gains: 450 / 200 truncates to band 2, factor 1.0, and
      // anything from 800 up stays in band 4, factor 0.5.
      const i32 band = std::clamp(static_cast<i32>(as.gauge2.value / 200.0f), 0, 4);
      // Without affinity, a reported 40 in band 2 against a player becomes 20; in the gauge mode
      // at level 2 it is scaled again by 0.3 to 6 and goes to the level gauge instead.
      f32 gain = v.reportGainB[i] * kPowerBand[band];
      if (as.affinity[1] != 0) gain *= static_cast<f32>(victim->m_stats.affinity[1]) * 0.005f + 1.0f;
      if (victim->m_kindFlags & kCharaKindPlayer) gain *= 0.5f;
      if (gaugeMode && level >= 0) gain *= kLevelPowerFactor[level];
      if (!gaugeMode) AddSecondGaugeValue(&as, gain);
      else reached = AddLevelGauge(attacker, gain);
    }
    if (gaugeMode && !HasFlag(as.flags, kCharaStatsHoldBattleTimer) && (reached || filled)) {
      // Without the callback the limit is 0, so no level of 0 or more can rise.
      const i32 limit = context.levelLimit ? static_cast<i32>(context.levelLimit(attacker, context.user)) : 0;
      if (as.gaugeLevel < limit) {
        as.flags |= kCharaStatsLevelUp;
        // Only the level-up flag is raised here; gaugeLevel is unchanged. At level 3 a bonus of 10
        // would become 13 and is held at 12.
        if (level >= 0) a.levelBonus = std::min(a.levelBonus + kLevelBonusStep[level], 12.0f);
        // Sound 43 marks the step that reaches the limit: with a limit of 3, level 2 plays 43 and
        // level 1 plays 42.
        if (context.playSe) context.playSe(as.gaugeLevel == limit - 1 ? 43 : 42, context.user);
      } else {
        // At the limit a full gauge drops from 200 to 0, so that later gains can cross 200 again.
        as.levelGauge = std::clamp(as.levelGauge - 200.0f, 0.0f, 200.0f);
      }
    }
    if (!HasFlag(attacker->m_stateA, kCharaStateADefeated)) {
      const i32 before = as.life;
      // The float is clamped before the cast, as converting an out-of-range value is undefined,
      // and the sum is 64-bit so it cannot overflow. Life 900 of 1000 with a gain of 250 ends at
      // 1000, and the partner is sent 100, not 250.
      const i64 life = i64{as.life} + static_cast<i64>(std::clamp(v.reportGainC[i], -2.0e9f, 2.0e9f));
      // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
      as.life = static_cast<i32>(std::clamp<i64>(life, 0, std::max(as.maxLife, 0)));
      as.shownLife = as.life;
      // Online the partner learns of the life the attacker drained.
      if (context.online && as.life > before && as.aiCommand)
        attacker->SetCommandSyncValue(as.aiCommand, static_cast<u16>(std::min(as.life - before, 65535)));
      const u32 b = v.reportResultBits[i];
      if (HasFlag(b, kHitResultLifeStolen)) attacker->m_requestWord |= kCharaRequestEffect149;
      if (HasFlag(b, kHitResultGaugeDrained)) attacker->m_requestWord |= kCharaRequestEffect147;
    }
    if (!(victim->m_kindFlags & kCharaKindPlayer) && (attacker->m_kindFlags & kCharaKindControlled) &&
        attacker->m_stats.forceIndex != victim->m_stats.forceIndex &&
        !HasFlag(result, kReportIgnored | kReportGuarded | kReportJustGuard | kReportSupport) && !timing.Has(kAttackNoDamage)) {
      const u32 p = (attacker->m_playerSlot == 1) ? 1 : 0;
      // The bonus is capped before it is added to the hit itself, so a huge value cannot wrap; a
      // bonus of 2 counts as 3 hits.
      const u32 count = 1 + std::min<u32>(context.comboBonus ? context.comboBonus(attacker, context.user) : 0, 9999);
      v.victimHitCounters[p] = static_cast<u16>(std::min<u32>(v.victimHitCounters[p] + count, 9999));
      // A longer time still running is kept; 90 frames give 1.5 seconds.
      v.comboTimers[p] = std::max(v.comboTimers[p], context.victimComboFrames / 60.0f);
      if (context.addWorldCombo) context.addWorldCombo(count, context.worldComboFrames / 60.0f, context.user);
      if (context.addRageHit) context.addRageHit(context.user);
    }
    if (v.reportReflect[i]) {
      // The pool's projectiles are mutable; the report keeps a read-only view.
      const_cast<CProjectile*>(source)->Deflect(victim);
      v.reportReflect[i] = 0;
    }
    // Clearing the flag makes one request count one stagger, even when two reports are read.
    if (HasFlag(victim->m_stateA, kStaggerLimitAsked)) {
      v.staggerTime = -1.0f;
      v.staggerCounter = std::min(v.staggerCounter + 1.0f, v.staggerLimit);
      victim->m_stateA &= ~kStaggerLimitAsked;
    }
    // Without a class guard only a just guard causes recoil (68), and not on a mounted attacker.
    // With one, a player victim causes 68 or 67, and any other victim at most 67.
    if (!HasFlag(result, kReportClassGuard)) {
      if (HasFlag(result, kReportJustGuard) && !HasFlag(attacker->m_stateA, kCharaStateAMounted)) RequestHitAction(attacker, 68);
    } else if (victim->m_kindFlags & kCharaKindPlayer) {
      RequestHitAction(attacker, HasFlag(result, kReportJustGuard) ? 68 : 67);
    } else if (!(owner->m_kindFlags & kCharaKindNoGroundStep) && !HasFlag(as.flags, kCharaStatsGauge2Run)) {
      RequestHitAction(attacker, 67);
    }
    // Reports without a class guard leave the armour request as it was.
    if (HasFlag(result, kReportClassGuard)) {
      if (victim->m_kindFlags & kCharaKindParries) attacker->m_requestWord |= kCharaRequestVictimArmour;
      else attacker->m_requestWord &= ~kCharaRequestVictimArmour;
    }
    const_cast<CProjectile*>(source)->lastVictim = victim;
  }
  // Resetting the count is what retires the reports; the slots keep their old contents.
  v.reportCount = 0;
  // A source the reaction code left pending ends on the victim as a
  // character hit would end it.
  if (CProjectile* pending = v.pendingSource) {
    // Runs even when there were no reports; clearing the pointer below keeps the source from being
    // ended twice.
    pending->EndOnHit(0);
    if (CCharacter* owner = pending->volumeOwner; owner && !owner->m_firstEnemyHit) owner->m_firstEnemyHit = victim;
    v.pendingSource = nullptr;
  }
}

// The period spans midnight, hence the || : 72000 s (20:00) is night, 28800 s (8:00) is already
// day.
bool IsNightClock(f32 clockSeconds) {
  const f32 hour = clockSeconds / 3600.0f;
  return hour >= 20.0f || hour < 8.0f;
}
