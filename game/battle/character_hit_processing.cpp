// The hits registered against a character since the last frame, taken in
// its action choice: filters, support items, counter window, parries and
// guards, damage and conditions, then at most one outcome.
#include <algorithm>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"

namespace {

constexpr f32 kHitNearZero = 1.1920929e-5f;


void Queue(CCharacter* c, const SHitContext& context, u32 effect, u32 sound, const orgl::S_FLOAT_VECTOR4* anchor) {
  SHitEffectRequest request;
  if (!context.queueEffect || !BuildHitEffectRequest(*c, effect, sound, anchor, &request)) return;
  context.queueEffect(c, request, context.user);
}

void Heal(CCharacter* c, i64 amount) {
  SCharaStats& s = c->m_stats;
  s.life = static_cast<i32>(std::min<i64>(std::max<i64>(i64{s.life} + amount, 0), s.maxLife));
  s.shownLife = s.life;
}

void RequestReaction(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

// What processing remembers of a guarded hit.
struct SGuardMemory {
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 anchor{0.0f, 0.0f, 0.0f, 0.0f};
  f32 speed = 0.0f;
  u32 effect = 65535;
  u32 sound = 65535;
};

}  // namespace

bool BuildHitEffectRequest(const CCharacter& c, u32 effect, u32 sound, const orgl::S_FLOAT_VECTOR4* anchor,
                           SHitEffectRequest* out) {
  if (effect == 65535) return false;
  *out = SHitEffectRequest{};
  out->effect = effect;
  out->sound = sound;
  if (anchor) out->offset = {anchor->x * -60.0f, anchor->y * -60.0f, anchor->z * -60.0f, 1.0f};
  out->position = {c.m_position.x + out->offset.x, c.m_position.y + out->offset.y, c.m_position.z + out->offset.z,
                   1.0f};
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

bool IsHitUnflinching(const CCharacter& c, const SHitContext& context, const AttackData& attack, const ReceivedHit& hit,
                      i32 grade) {
  const u64 stats = c.m_stats.flags;
  const SHitActionView& current = context.currentAction;
  const u64 f2 = current.present ? current.flags2 : 0;
  if (attack.Bit(9) || HasBit(f2, 7)) return true;
  if (HasBit(c.m_status.flags, 26)) return true;
  if (HasBit(c.m_status.flags, 8) &&
      c.m_stats.life < static_cast<i32>(static_cast<f32>(c.m_stats.maxLife) * 0.25f))
    return true;
  const bool busy = HasBit(c.m_stateC, 8) || HasBit(c.m_stateB, 6) ||
                    ((current.motionMode == 7 || current.motionMode == 8) && !HasBit(c.m_stateC, 16));
  if (HasBit(hit.hitFlags, 16) && busy) return true;
  const bool guardCapable = HasBit(c.m_stateA, 13) || HasBit(c.m_stateC, 33);
  if (grade == 2 && !HasBit(c.m_stateA, 39) && !HasBit(c.m_stateA, 40) &&
      ((HasBit(hit.hitFlags, 22) && guardCapable) || (c.m_hits.guardPoints != 0 && !HasBit(stats, 5))) && !HasBit(f2, 0) &&
      !attack.Bit(8) && !attack.Bit(23) && attack.category != 6 && !HasBit(hit.hitFlags, 7))
    return true;
  if (grade == 3 && attack.category != 6 && (c.m_stats.rankClass < 3 || guardCapable)) return true;
  if (HasBit(stats, 56)) return HasBit(c.m_stateA, 48);
  if (HasBit(c.m_kindFlags, 8) || HasBit(c.m_kindFlags, 9)) return true;
  return HasBit(context.battleFlags, 31);
}

void ApplyHitPull(CCharacter* c, const AttackData& attack, const orgl::S_FLOAT_VECTOR4& point, f32 step) {
  const f32 dx = point.x - c->m_groundPosition.x;
  const f32 dz = point.z - c->m_groundPosition.z;
  const f32 r = std::sqrt(dx * dx + dz * dz);
  if (r < 5.0f) return;
  const f32* pair = HasBit(c->m_stateC, 0) ? attack.airKnockback : attack.groundKnockback;
  if (std::fabs(pair[0]) <= kHitNearZero && std::fabs(pair[1]) <= kHitNearZero) return;
  const f32 move = std::min(r, pair[0] * step * 60.0f);
  c->m_groundPosition.x += dx / r * move;
  c->m_groundPosition.z += dz / r * move;
}

u32 ProcessReceivedHits(CCharacter* c, SHitContext* context, f32 step) {
  SCharaHits& h = c->m_hits;
  TickRehitTimers(c, step);
  if (h.receivedHitCount == 0) return 0;
  const bool mountKind = HasBit(c->m_kindFlags, 17);
  if (mountKind && !HasBit(c->m_stateA, 58)) {
    h.receivedHitCount = 0;
    return 0;
  }
  SCharaStats& st = c->m_stats;
  const i32 lifeBefore = st.life;
  const i32 armourBefore = h.armourPoints;
  const bool defeatedBefore = HasBit(c->m_stateA, 50);
  const bool frozenBefore = (h.conditionFlags & 0x6u) != 0;
  bool counter = false, guarded = false, justGuard = false, pushBack = false, armourAbsorbed = false, launch = false,
       weak = false, unflinching = frozenBefore;
  i32 effective = -1;
  f32 effectiveD = 0.0f;
  orgl::S_FLOAT_VECTOR4 lastDirection{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 lastAnchor{0.0f, 0.0f, 0.0f, 0.0f};
  u32 reactionEffect = 65535, reactionSound = 65535;
  SGuardMemory guard;
  u8* reportOf[SCharaHits::kMaxHits] = {};
  const bool inAirNow = context->currentAction.present && HasBit(context->currentAction.flags2, 0);

  const u32 count = std::min<u32>(h.receivedHitCount, SCharaHits::kMaxHits);
  for (u32 i = 0; i < count; ++i) {
    ReceivedHit& hit = h.receivedHits[i];
    if (!hit.attack) continue;
    const AttackData& a = *hit.attack;
    const u32 hf = hit.hitFlags;
    orgl::S_FLOAT_VECTOR4 direction;
    const f32 d = GetHitDirection(*c, hit, &direction);
    const bool autoBlock = HasBit(c->m_kindFlags, 0) && HasBit(c->m_stateC, 33) && HasBit(hf, 9) && HasBit(c->m_stateA, 14) &&
                           (d <= 0.0f || HasBit(c->m_stateC, 50));
    u8* report = nullptr;
    f32 *gainA = nullptr, *gainB = nullptr, *gainC = nullptr;
    if (h.reportCount < 2) {
      const u32 slot = h.reportCount++;
      h.reportGainA[slot] = h.reportGainB[slot] = h.reportGainC[slot] = 0.0f;
      h.reportSources[slot] = hit.source;
      h.reportBits[slot] = defeatedBefore ? 1 : 0;
      if (inAirNow) h.reportBits[slot] |= 1u << 5;
      report = &h.reportBits[slot];
      gainA = &h.reportGainA[slot];
      gainB = &h.reportGainB[slot];
      gainC = &h.reportGainC[slot];
    }
    reportOf[i] = report;
    auto mark = [&](u32 bit) {
      if (report) *report |= static_cast<u8>(1u << bit);
    };
    if (a.Bit(35) && HasBit(c->m_stateA, 39)) {
      mark(1);
      continue;
    }
    bool crossSide = false;
    if (a.Bit(55)) {
      if (HasBit(hf, 12) == HasBit(c->m_kindFlags, 12)) {
        mark(1);
        continue;
      }
      crossSide = report != nullptr;
    }
    if (a.Bit(37) && HasBit(context->battleFlags, 31) &&
        !(context->currentAction.present && context->currentAction.id == 979))
      RequestReaction(c, 979);
    const bool sameForce = hit.attackerForce == st.forceIndex;
    if (a.Bit(61) || a.Bit(54)) {
      if (HasBit(context->battleFlags, 31)) {
        RequestReaction(c, 1751);
      } else if (sameForce && !mountKind) {
        static constexpr u32 kBuffs[3] = {21, 22, 21};
        h.conditionFlags |= 1u << kBuffs[c->m_frameRandom % 3];
        h.actionTimers[2] = std::max(h.actionTimers[2], 30.0f);
        mark(7);
      } else {
        mark(1);
      }
    }
    if (a.Bit(58)) {
      if (sameForce && !mountKind) {
        Heal(c, 250);
        h.conditionFlags |= 1u << 22;
        h.actionTimers[2] = std::max(h.actionTimers[2], 30.0f);
        mark(7);
      } else {
        mark(1);
      }
    }
    if (a.Bit(52) && !(a.Bit(54) && !sameForce)) {
      if (gainA) *gainA = static_cast<f32>(a.value);
      mark(7);
    }
    if (a.Bit(57)) {
      if (sameForce) {
        if (gainA) *gainA += 100.0f;
        Heal(c, 200);
        mark(7);
      } else {
        mark(1);
      }
    }
    if (a.Bit(62)) {
      if (sameForce) {
        Heal(c, i64{a.value} * 100);
        mark(7);
      } else {
        mark(1);
      }
    }
    if (a.Bit(60)) {
      if (sameForce) {
        if (gainC) *gainC += static_cast<f32>(a.value);
        mark(7);
      } else {
        mark(1);
      }
    }
    if (HasBit(hf, 30)) {
      h.hitDisplayFlags |= 1u << 14;
      mark(7);
    }
    if (a.Bit(56)) {
      st.power = std::clamp(st.power - st.powerMax, 0.0f, std::max(st.powerMax, 0.0f));
      Queue(c, *context, 146, 65535, nullptr);
      hit.resultBits |= 1u << 5;
    }
    if (h.counterWindow > 0.0f && !a.Bit(39)) {
      mark(1);
      counter = true;
      continue;
    }
    if (std::fabs(a.rehitTime) >= kHitNearZero) {
      h.rehitRingIndex = static_cast<u8>((h.rehitRingIndex + 1) % SCharaHits::kRingSize);
      h.rehitRing[h.rehitRingIndex] = {hit.attackSerial, a.rehitTime};
    }
    if (HasBit(c->m_stateA, 39) && hit.attackerClass >= 2) {
      mark(1);
      continue;
    }
    if (!crossSide && report && (*report & 0x82u)) continue;
    if (autoBlock) {
      mark(1);
      continue;
    }
    if (TryParryHit(c, a, hit, d, report)) continue;

    auto rememberGuard = [&] {
      guarded = true;
      guard.direction = direction;
      guard.speed = a.knockbackSpeed;
      guard.effect = hit.effectId;
      guard.anchor = hit.effectAnchor;
      guard.sound = a.soundType < 35 ? 137u + a.soundType : 65535u;
      lastAnchor = hit.effectAnchor;
      lastDirection = direction;
    };
    if (!HasBit(c->m_kindFlags, 0) && st.rankClass < 3 && !HasBit(c->m_stateA, 59) &&
        c->m_frameRandom % 1000 < h.autoGuardRate && CanAutoGuard(*c) && d <= 0.0f && !HasBit(hf, 7) &&
        !HasBit(hf, 14) && !HasBit(hf, 23) && !a.Bit(22) && !a.Bit(23) && !HasBit(hit.resultBits, 7) &&
        !HasBit(st.flags, 46)) {
      rememberGuard();
      ApplyHitDamage(c, gainA, gainB, gainC, *context, a, &hit, kDamageModeGuarded, false);
      continue;
    }
    const u32 cls = GetAttackResistanceClass(a, hf);
    const i32 grade = GetHitResistanceGrade(st, cls);
    const u16 currentId = context->currentAction.present ? context->currentAction.id : 65535;
    bool forceGuard = (HasBit(st.flags, 44) && h.armourPoints >= 1) || (HasBit(c->m_kindFlags, 0) && HasBit(c->m_stateC, 16));
    if (!forceGuard && h.characterType == 79)
      forceGuard = (currentId >= 330 && currentId <= 332) || (currentId >= 338 && currentId <= 342);
    const bool blockStatus = HasBit(c->m_status.flags, 23);
    if (TryGuardHit(*c, a, hit, d, report, grade, forceGuard)) {
      if (HasBit(hf, 22) && (hit.attackerClass < 2 || forceGuard) && !HasBit(hf, 29) && !a.Bit(0) && !HasBit(hf, 8) &&
          (grade == 3 || forceGuard))
        mark(3);
      if (HasBit(c->m_kindFlags, 0) && h.guardHeldTime < 0.33333334f && !a.Bit(0)) {
        justGuard = true;
        mark(4);
      } else if (!justGuard && (a.Bit(22) || HasBit(hit.resultBits, 7)) && grade != 3 && !blockStatus &&
                 !HasBit(c->m_stateA, 59)) {
        pushBack = true;
      }
      rememberGuard();
      ApplyHitDamage(c, gainA, gainB, gainC, *context, a, &hit, kDamageModeGuarded, false);
      continue;
    }
    if (TryParryProjectile(c, a, hit, d, report)) continue;
    if (h.armourPoints > 0 && (HasBit(hf, 4) || HasBit(hf, 7) || HasBit(hf, 20) || HasBit(hf, 21))) h.armourPoints = 0;
    ApplyHitConditions(c, *context, a, &hit);
    if (HasBit(hf, 6) || HasBit(hf, 11)) {
      ApplyHitPull(c, a, HasBit(hf, 6) ? hit.sourcePosition : hit.pullPoint, step);
      mark(1);
      continue;
    }
    if (HasBit(hf, 10)) continue;
    const bool weakHit = grade == 0;
    if (weakHit) {
      weak = true;
      if (a.category == 3 || a.category == 11) mark(6);
    }
    if (weakHit) reactionSound = 168;
    else if (a.soundType < 35) reactionSound = 137u + a.soundType;
    reactionEffect = hit.effectId;
    h.lastAttacker = hit.attacker;
    h.lastAttackerClass = static_cast<u8>(hit.attackerClass);
    h.actionFrameFlags = a.category;

    const bool frozenNow = (h.conditionFlags & 0x6u) != 0;
    bool flinches = true;
    if (!frozenBefore && frozenNow) {
      unflinching = false;
    } else if (unflinching || IsHitUnflinching(*c, *context, a, hit, grade)) {
      unflinching = true;
      flinches = false;
    }
    if (flinches) {
      unflinching = false;
      if (blockStatus && !HasBit(c->m_stateC, 0) && !HasBit(c->m_stateA, 59)) {
        mark(2);
        rememberGuard();
        h.statusBlockUsed = 1;
        continue;
      }
    }
    if (!a.Bit(20)) ApplyHitDamage(c, gainA, gainB, gainC, *context, a, &hit, kDamageModeTakesEffect, false);
    else if (a.Bit(5) && st.rankClass >= 3)
      ApplyHitDamage(c, gainA, gainB, gainC, *context, a, &hit, kDamageModeTakesEffect, true);
    if (h.armourPoints >= 1) {
      armourAbsorbed = true;
      lastAnchor = hit.effectAnchor;
      continue;
    }
    if ((hit.elementLevels[5] != 0 && (h.conditionFlags & 0x6u) == 0) || HasBit(hf, 14)) unflinching = false;
    c->m_stateB |= u64{1} << 6;
    effective = static_cast<i32>(i);
    effectiveD = d;
    lastAnchor = hit.effectAnchor;
    lastDirection = direction;
    if (a.Bit(51)) {
      if (h.conditionFlags & 0x6u) {
        h.conditionFlags &= ~0x6u;
        h.actionTimers[1] = std::max(h.actionTimers[1], 0.0f);
        unflinching = false;
      }
      break;
    }
    if (a.Bit(34) && mountKind && !HasBit(c->m_kindFlags, 20) && (!h.abilities.Has(44) || hit.damageKind == 6)) {
      launch = true;
      if (HasBit(c->m_stateA, 58)) c->m_stateB |= u64{1} << 51;
      break;
    }
    h.nextActionSpeedScale = a.reactionSpeed;
    if (!frozenBefore && (h.conditionFlags & 0x6u)) break;
  }

  for (u32 i = 0; i < count; ++i) {
    if (!reportOf[i]) continue;
    const size_t slot = static_cast<size_t>(reportOf[i] - h.reportBits);
    h.reportHitFlags[slot] = h.receivedHits[i].hitFlags;
    h.reportResultBits[slot] = h.receivedHits[i].resultBits;
  }
  if (st.life > lifeBefore) {
    h.healAmount = static_cast<u16>(std::min(st.life - lifeBefore, 65535));
    h.hitDisplayFlags |= 1u << 29;
  }
  h.receivedHitCount = 0;
  ReceivedHit& e = h.receivedHits[effective >= 0 ? effective : 0];
  const AttackData* ea = effective >= 0 ? e.attack : nullptr;
  u8* eReport = effective >= 0 ? reportOf[effective] : nullptr;
  const bool armourBroken = armourBefore >= 1 && h.armourPoints == 0;
  if (armourBroken) {
    if (HasBit(c->m_kindFlags, 26)) {
      c->m_stateB |= u64{1} << 37;
      Queue(c, *context, 15, 146, &lastAnchor);
    }
  } else if (effective < 0) {
    if (h.armourPoints > 0 && (armourAbsorbed || guarded)) {
      Queue(c, *context, 11, HasBit(c->m_kindFlags, 26) ? 145 : 153, &guard.anchor);
    } else if (counter) {
      SHitActionView started;
      const u16 id = inAirNow ? 1095 : 140;
      if (context->startAction && context->startAction(c, id, &started, context->user)) {
        started.present = true;
        context->nextAction = started;
      }
      h.counterWindow = 0.0f;
      if (!HasBit(st.flags, 3) && !HasBit(st.flags, 56))
        h.gauge2 = std::clamp(h.gauge2 - 100.0f, 0.0f, std::max(h.gauge2Max, 0.0f));
      return 1;
    } else if (guarded) {
      u32 effect = guard.effect, sound = guard.sound;
      f32 speed = guard.speed;
      if (!mountKind) {
        u16 id = 15;
        effect = 11;
        sound = 154;
        if (HasBit(st.flags, 31)) {
          id = 215;
          speed = 0.0f;
        } else if (pushBack) {
          id = 65;
          c->m_stateB |= kCharaStateBRequest;
          effect = 0;
          sound = 156;
        } else if (HasBit(c->m_stateA, 59)) {
          id = 90;
          speed = 0.0f;
        }
        c->m_requestedActionId = id;
      }
      c->m_stateB |= u64{1} << 38;
      c->m_locomotion.moveVelocity = guard.direction;
      c->m_locomotion.horizontalSpeed = speed;
      c->m_locomotion.fallVelocity = 0.0f;
      Queue(c, *context, effect, sound, &guard.anchor);
      if (justGuard) h.nextActionSpeedScale *= 2.0f;
    }
  } else {
    StartHitReaction(c, context, *ea, e, effectiveD, step, unflinching);
    const u32 ehf = e.hitFlags;
    if (!context->nextAction.present) {
      if (HasBit(c->m_stateC, 32) && !HasBit(st.flags, 56)) {
        SHitActionView started;
        auto start = [&](u16 id) {
          if (context->startAction && context->startAction(c, id, &started, context->user)) {
            started.present = true;
            context->nextAction = started;
          }
        };
        if (HasBit(ehf, 7) || HasBit(ehf, 31)) {
          start(65);
        } else if (HasBit(ehf, 21)) {
          start(67);
          if (eReport && *eReport) *eReport |= 1u << 3;
        }
      } else {
        c->m_stateA &= ~(u64{1} << 53);
      }
    } else {
      c->m_locomotion.moveVelocity = lastDirection;
      if (HasBit(ehf, 22)) c->m_stateA |= u64{1} << 53;
    }
    u32 effect = reactionEffect, sound = reactionSound;
    if (effect == 1) {
      const bool defeatedNow = HasBit(c->m_stateA, 50);
      if (e.damageKind == 2) {
        effect = defeatedNow ? 9 : 8;
      } else if (HasBit(ehf, 7)) {
        const CCharacter* a = e.attacker;
        const bool fewer = a && a->m_hits.gauge2Counter < a->m_hits.gauge2Stocks;
        const bool stillDefeated = defeatedBefore && defeatedNow;
        effect = fewer ? (stillDefeated ? 423 : 422) : (stillDefeated ? 428 : 427);
        sound = fewer ? 170 : 171;
      } else if (weak) {
        effect = 3;
      } else if (!defeatedNow) {
        effect = (HasBit(ehf, 22) && e.attackerClass < 2 && HasBit(st.flags, 16)) ? 0 : 1;
      } else {
        effect = defeatedBefore ? 1 : 2;
      }
    }
    Queue(c, *context, effect, sound, &e.effectAnchor);
    if (e.damageKind == 1) Queue(c, *context, 7, 65535, &e.effectAnchor);
    else if (HasBit(ehf, 27)) Queue(c, *context, 10, 65535, &e.effectAnchor);
    f32 vertical = 1.0f;
    const SHitActionView& latest = context->LatestAction();
    if (latest.present && latest.motionMode == 8 && !HasBit(ehf, 2)) vertical = ScatterKnockback(c, e, *ea);
    if (HasBit(c->m_kindFlags, 0) && c->m_locomotion.horizontalSpeed >= 30.0f) c->m_locomotion.horizontalSpeed *= 0.666f;
    if (mountKind) c->m_locomotion.horizontalSpeed = c->m_locomotion.fallVelocity = 0.0f;
    c->m_locomotion.fallVelocity *= vertical;
    c->m_locomotion.horizontalSpeed *= h.knockbackScale;
    if (weak) h.hitDisplayFlags |= 1u << 1;
  }
  if (effective >= 0 && HasBit(e.hitFlags, 22) && e.attackerClass < 2 && HasBit(st.flags, 16) && eReport)
    *eReport |= 1u << 6;

  if (launch) {
    if (!context->nextAction.present && HasBit(c->m_stateA, 58)) {
      SHitActionView started;
      if (context->startAction && context->startAction(c, 17, &started, context->user)) {
        started.present = true;
        context->nextAction = started;
      }
    }
    c->m_locomotion.moveVelocity = {-c->m_facing.x, -c->m_facing.y, -c->m_facing.z, -c->m_facing.w};
    c->m_locomotion.horizontalSpeed = 8.0f;
    h.hitDisplayFlags |= 1u << 20;
  }
  h.hangTime = (ea && ea->Bit(14)) ? 0.2f : 0.0f;
  h.periodicFlags &= ~(1u << 1);
  if (const SHitActionView& latest = context->LatestAction(); latest.present && HasBit(latest.flags2, 25)) {
    const f32 x = e.sourcePosition.x - c->m_position.x;
    const f32 z = e.sourcePosition.z - c->m_position.z;
    const f32 length = std::sqrt(x * x + z * z);
    if (length > 0.0f) {
      if (latest.id == 942) {
        c->m_stateB |= u64{1} << 57;
        std::fill(std::begin(h.grabState), std::end(h.grabState), u8{0});
        h.grabStateFlags |= 0x3u;
        h.grabAnchor = e.sourcePosition;
      } else {
        c->m_facing = {x / length, 0.0f, z / length, 0.0f};
      }
    }
  }
  if (ea && ea->Bit(15))
    c->m_locomotion.moveVelocity = {-c->m_locomotion.moveVelocity.x, -c->m_locomotion.moveVelocity.y, -c->m_locomotion.moveVelocity.z, -c->m_locomotion.moveVelocity.w};
  if (!context->nextAction.present) {
    h.nextActionSpeedScale = 1.0f;
    return 0;
  }
  if (HasBit(c->m_kindFlags, 24)) c->m_locomotion.fallVelocity = 0.0f;
  if (effective >= 0 && HasBit(e.hitFlags, 7)) {
    if (eReport) *eReport |= 1u << 6;
    h.hitDisplayFlags |= 1u << 30;
    if (!HasBit(e.sourceFlags, 8)) {
      if (ea->Bit(36)) {
        c->m_locomotion.horizontalSpeed *= 1.5f;
        c->m_locomotion.fallVelocity *= 1.5f;
      } else {
        c->m_locomotion.horizontalSpeed *= 1.3f;
      }
    }
  }
  return effective >= 0 ? 1 : 0;
}
