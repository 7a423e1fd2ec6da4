// Registration of a touch by an attack volume: refusals, linked shots,
// grabs, and the hit record the victim's next action choice takes.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_record_info.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "platform/saturate.h"

i32 g_aiCounterSwitch = 1;

namespace {

bool HasStatus(const CCharacter& c, u32 id) { return HasBit(c.m_status.flags, id); }
bool IsPlayerChara(const CCharacter& c) { return c.m_kindFlags & kCharaKindPlayer; }

// The u16 parameter of a status the character carries, 100 without it.
u8 StatusRate(const CCharacter& c, u16 id) {
  for (const StatusSlot& slot : c.m_status.slots)
    if (slot.id == id) return static_cast<u8>(std::min<u16>(slot.value, 255));
  return 100;
}

// Ground-grid cell of a coordinate; far coordinates stay representable.
i32 GridCell(f32 v) { return std::clamp(SaturateToInt<i32>(v * 0.0002f), -1000000, 1000000); }

const CCharacter& PlaceOf(const CCharacter& owner) {
  return ((owner.m_kindFlags & kCharaKindNoGroundStep) && owner.m_link.owner) ? *owner.m_link.owner : owner;
}

bool InSpecialAction(const CCharacter& c) {
  const ActionRecord* r = c.m_action.CurrentAction();
  return r && (r->id == 160 || (r->FlagWord(3) & 1u));
}

void Request(CCharacter* c, u16 id) {
  c->m_requestedActionId = id;
  c->m_stateB |= kCharaStateBRequest;
}

IAiCommandRecords* Ai() { return g_BattleWorldServices.aiRecords; }

u64 CommandFlags(const CCharacter& c) {
  return (c.m_stats.aiCommand && Ai()) ? Ai()->Flags(c.m_stats.aiCommand) : 0;
}

// A shot that may be countered opens the prompt for the player it touches;
// the prompt takes the touch, so no hit is recorded.
bool TryOpenCounterPrompt(CCharacter* victim, CProjectile* source) {
  if (!source->counterPrompt || !IsPlayerChara(*victim) || !g_pBattleWorld) return false;
  StartCounterPrompt(*g_pBattleWorld, victim, source);
  return HasFlag(victim->m_stats.flags, kCharaStatsCounterPrompt);
}

// Timing bit 12 shakes the attacker's view and pad, and a player victim's view.
void RequestHitShakes(CCharacter* attacker, CCharacter* victim, const AttackData& timing) {
  auto shake = [](CCharacter* c) {
    SCharaViewShakeRequest& r = c->m_frame.viewShake;
    r.kind = 4;
    r.strength = 100.0f;
    r.durationFrames = 12.0f;
  };
  shake(attacker);
  attacker->m_frame.pendingVibration = 6;
  if (IsPlayerChara(*victim) && !timing.Has(kAttackHeavy)) shake(victim);
}

// An AI character with a full power gauge answers the hit with a counter.
bool TryAiCounter(CCharacter* victim, const CCharacter& attacker) {
  const SCharaHits& h = victim->m_hits;
  const ActionRecord* r = victim->m_action.actionSlots[0].record;
  const u64 a = victim->m_stateA;
  if (h.counterRate == 0 || IsPlayerChara(*victim) || victim->m_stats.rankClass < 0 || victim->m_stats.rankClass > 1 ||
      HasFlag(a, kCharaStateAMounted) || victim->m_frameRandom % 1000 >= h.counterRate ||
      (r && r->FlagWordBit(2, 0)) || !victim->IsInHitReaction() || victim->m_stats.gauge2.value < 200.0f)
    return false;
  if (HasFlag(attacker.m_stats.flags, kCharaStatsLevelled) || HasFlag(attacker.m_stats.flags, kCharaStatsSpecial) ||
      InSpecialAction(attacker) || HasFlag(attacker.m_stateA, kCharaStateAHoldTimer))
    return false;
  if (HasFlag(a, kCharaStateAOverlay | kCharaStateANoLockOnMark | kCharaStateADefeated) ||
      (victim->m_figureBuff.buffWord & (kCharaBuffUnknownBit1 | kCharaBuffNoNearGround)) || g_aiCounterSwitch < 1)
    return false;
  victim->m_stats.gauge2.value = std::max(victim->m_stats.gauge2.value - 200.0f, 0.0f);
  Request(victim, 140);
  return true;
}

// Whether the victim can take the hit at all in its current action.
bool PassesGuardTest(const CCharacter& victim, const CCharacter& attacker, const AttackData& timing,
                     const ShotParam* shot) {
  const u64 s = victim.m_stats.flags;
  const ActionRecord* r = victim.m_action.actionSlots[0].record;
  const bool f2b4 = r && r->FlagWordBit(2, 4);
  const bool f2b8 = r && r->FlagWordBit(2, 8);
  const bool f3b0 = r && r->FlagWordBit(3, 0);
  const bool held = victim.m_carrier != nullptr;
  if (!HasFlag(s, kCharaStatsGuardOpen) && !HasFlag(s, kCharaStatsUnknownBit39) && !HasFlag(s, kCharaStatsLevelled) &&
      (!f2b4 || (f3b0 && !IsPlayerChara(victim))) && !HasStatus(victim, eSTATUS_TRANSLUCENT))
    return true;
  if (!(HasFlag(victim.m_stateC, kCharaStateCGuardUp) && HasFlag(victim.m_stateC, kCharaStateCUnflinching))) {
    if ((timing.Has(kAttackPassesGuard) || victim.m_stats.rankClass >= 3) && !HasFlag(victim.m_stateA, kCharaStateADefeated) &&
        !HasFlag(s, kCharaStatsHeld) && f2b4 && f2b8)
      return true;
    if (timing.Has(kAttackPassesFreeGuard) && !held) return true;
  }
  if (HasFlag(attacker.m_stateC, kCharaStateCHoldCombo) && HasFlag(victim.m_stateC, kCharaStateCHoldCombo) &&
      !HasFlag(s, kCharaStatsLevelled) && !held && !HasFlag(victim.m_hits.hitDisplayFlags, kHitDisplaySpecialStarted))
    return true;
  if (shot && (shot->WindowFlags() & (kAttackShakes | kAttackHeavy)) == (kAttackShakes | kAttackHeavy)) return true;
  return HasFlag(s, kCharaStatsLevelled) && victim.m_stats.gaugeLevel < 4;
}

// The refusals, in order: a touch that is no hit. A source the ground grid
// blocks is remembered for its retry time.
// In an online battle the local side's players (and the special figures
// partnered with them) take their hits from the other side's report, not
// from the volumes seen here.
bool IsLocalSideVictim(const CCharacter& victim) {
  if (!(g_BattleGlobals.flags & eBF_ONLINE)) return false;
  IBattleWorldSession* session = g_BattleWorldServices.session;
  const i32 localSide = session ? static_cast<i32>((session->OnlineOptions() >> 8) & 1u) : 0;
  if (victim.m_playerSlot == localSide) return true;
  return (victim.m_kindFlags & kCharaKindSpecial) && victim.m_partner && victim.m_partner->m_playerSlot == localSide;
}

bool IsRefused(CCharacter* victim, CProjectile& source, const CCharacter& owner, const CCharacter& attacker) {
  const AttackData& timing = *source.hitTiming;
  if (IsLocalSideVictim(*victim)) return true;
  const ShotParam* shot = source.shot;
  const bool victimPlayer = IsPlayerChara(*victim);
  const u64 vs = victim->m_stats.flags;
  const i8 victimRank = victim->m_stats.rankClass;
  if (victimPlayer && HasFlag(victim->m_stateA, kCharaStateADefeated)) return true;
  if ((victim->m_kindFlags & kCharaKindNoGroundStep) || HasFlag(victim->m_stateA, kCharaStateANoGroundStep) ||
      HasFlag(victim->m_hits.typeFlags, kCharaTypeNeverHit))
    return true;
  if (HasFlag(owner.m_stateA, kCharaStateAWarped) || HasFlag(attacker.m_stateA, kCharaStateAWarped))
    return true;
  if ((timing.Has(kAttackOfficersOnly) && victimRank < 3) || (timing.Has(kAttackSoldiersOnly) && victimRank > 2)) return true;
  if (shot && shot->shotId == 235 && HasFlag(attacker.m_stateC, kCharaStateCAirborne)) return true;
  if (!(attacker.m_stats.flags & kCharaStatsInBattle) || HasFlag(vs, kCharaStatsHeld)) return true;
  if (WasRefusedSource(*victim, source.attackSerial)) return true;
  if (HasFlag(victim->m_stateA, kCharaStateAMovementGate | kCharaStateAVisibleInEvents)) return true;
  if (const ActionRecord* r = victim->m_action.actionSlots[0].record;
      r && r->FlagWordBit(2, 5) && (source.flags & kProjectileTether))
    return true;
  const CCharacter* holder = victim->m_carrier;
  if (holder && holder != &owner && !HasFlag(victim->m_stateA, kCharaStateAMounted)) return true;
  if (timing.Has(kAttackSparesOwnHeld) && holder == &owner) return true;
  if (timing.Has(kAttackOnlyOwnHeld) && holder != &owner) return true;
  if (shot && shot->Has(shot_bits::kSparesPlayers) && victimPlayer) return true;
  if (shot && shot->Has(shot_bits::kOwnOrdinalOnly) && owner.m_ordinal != victim->m_ordinal) return true;
  if (IBattleWorldStage* stage = g_BattleWorldServices.stage) {
    const CCharacter& place = PlaceOf(owner);
    if (!stage->CellsLinked(GridCell(place.m_position.x), GridCell(place.m_position.z), GridCell(victim->m_position.x),
                            GridCell(victim->m_position.z))) {
      RememberRefusedSource(victim, source.attackSerial, timing.rehitTime);
      return true;
    }
  }
  // A pickup is never a hit (the world's special contact takes it).
  if (shot && shot->Has(shot_bits::kPickup)) return true;
  if (TryOpenCounterPrompt(victim, &source)) return true;
  if (HasFlag(vs, kCharaStatsCounterPrompt)) return true;
  if (shot && (shot->statusKind == 51 || shot->statusKind == 52)) return true;
  if (!PassesGuardTest(*victim, attacker, timing, shot)) return true;
  const SCharaHits& h = victim->m_hits;
  if (h.receivedHitCount >= SCharaHits::kMaxHits) return true;
  return h.receivedHitCount == 1 && !shot && h.receivedHits[0].attacker &&
         h.receivedHits[0].attacker->m_ordinal == attacker.m_ordinal;
}

// A linked shot registers only from the front of a partnered owner in one of
// its linked actions, and only when one side is stronger (else both recoil).
// False when refused.
bool AcceptLinkedShot(const CCharacter& victim, const CProjectile& source, CCharacter* owner, CCharacter* attacker) {
  if (!(owner->m_kindFlags & kCharaKindSpecial) || owner->m_partner != attacker) return false;
  const ActionRecord* current = owner->m_action.CurrentAction();
  const u16 id = current ? current->id : 65535;
  if (id != 14 && id != 15 && id != 80) return false;
  if (HasFlag(victim.m_stateC, kCharaStateCAirborne) || HasFlag(victim.m_stateA, kCharaStateAMounted) ||
      (victim.m_kindFlags & kCharaKindSpecial))
    return false;
  const f32 dx = victim.m_position.x - owner->m_position.x;
  const f32 dz = victim.m_position.z - owner->m_position.z;
  const f32 distance = std::sqrt(dx * dx + dz * dz);
  if (distance > 1.1920929e-5f && (dx * owner->m_facing.x + dz * owner->m_facing.z) / distance < 0.8660254f)
    return false;
  const bool strong = static_cast<i32>(static_cast<f32>(owner->m_stats.attack) * attacker->m_stats.factorF) > 50;
  if ((source.flags & kProjectileAlwaysLinked) || victim.m_stats.rankClass >= 3 || strong ||
      HasFlag(owner->m_kindFlags, kCharaKindLarge))
    return true;
  // Neither side wins: both recoil.
  Request(owner, 17);
  Request(attacker, 89);
  return false;
}

// A grab: the owner takes hold of the victim by the bone its action names.
// False when refused.
bool TakeGrab(CCharacter* victim, const CProjectile& source, CCharacter* owner) {
  if (victim->m_carrier || owner->m_partner) return false;
  if (victim->m_kindFlags & (kCharaKindSpecial | kCharaKindWheel | kCharaKindUnflinching8 | kCharaKindUnflinching9))
    return false;
  if (victim->m_hits.grabGuard > 0) return false;
  if (HasFlag(victim->m_stateA, kCharaStateADefeated) || (source.flags & kProjectileHitDone)) return false;
  const ActionRecord* action = PlaceOf(*owner).m_action.CurrentAction();
  u16 kind = action ? ActionGrabKind(*action) : 0;
  const CCharaModelSet* model = victim->GetModel();
  if (kind >= (model ? model->poseView.jointCount : 0)) kind = 21;
  owner->m_stateA |= kCharaStateAGrabbing;
  victim->m_stateA |= kCharaStateALinkedFigure;
  victim->m_hits.staggerCounter = 0.0f;
  victim->m_carrier = owner;
  owner->m_partner = victim;
  victim->m_hits.grabKind = kind;
  victim->m_hits.grabSlot = 0;
  owner->m_stateB |= kCharaStateBCarrying;
  return true;
}

// The record's contact, source and attacker fields.
void FillContact(ReceivedHit* rec, const CProjectile& source, const CCharacter& owner, CCharacter* attacker,
                 u8 damageKind, u32 kind) {
  const CCharacter& place = PlaceOf(owner);
  rec->attackerPosition = place.m_position;
  rec->pullPoint = place.m_position;
  rec->effectAnchor = source.direction;
  rec->sourcePosition = source.GetPosition();
  rec->sourceFlags = source.flags;
  rec->source = &source;
  rec->attack = source.hitTiming;
  rec->attacker = attacker;
  rec->contact = source.contact;
  rec->sourceValue = source.shotValue;
  rec->attackSerial = source.attackSerial;
  rec->effectId = source.volumeShapeId;  // the hit's reaction effect
  u16 level = attacker->m_stats.attack;
  if (source.flags & kProjectileOwnLevel) level = source.ownLevel;
  if (damageKind == 4) level = owner.m_stats.attack;
  if (source.shot && source.shot->shotId == 236 && HasFlag(attacker->m_stateC, kCharaStateCAirborne)) level = 1;
  rec->attackerPower = level;
  rec->attackerDefence = attacker->m_stats.defence;
  rec->attackerGaugeLevel = static_cast<u8>(std::clamp(attacker->m_stats.gauge1.max / 1000.0f, 0.0f, 255.0f));
  rec->kind = static_cast<u16>(kind);
}

// The damage scale with its factors, the rates, the result bits and the
// attacker's identity.
void ScaleDamage(ReceivedHit* rec, const CProjectile& source, CCharacter* owner, const CCharacter& attacker) {
  u32 b = 0;
  f32 scale = attacker.m_stats.attackPower;
  const i32 gaugeLevel = std::min(attacker.m_stats.gaugeLevel, 5);
  const bool gaugeAttack = HasFlag(attacker.m_stats.flags, kCharaStatsLevelled) && gaugeLevel >= 1;
  static constexpr f32 kPowerA[5] = {0.2f, 0.2f, 0.25f, 0.4f, 0.4f};
  static constexpr f32 kPowerB[5] = {1.0f, 1.0f, 1.5f, 1.5f, 2.0f};
  if (gaugeAttack && HasFlag(attacker.m_stateD, kCharaStateDNoGaugeGain)) scale *= kPowerA[gaugeLevel - 1];
  const u32 buff = attacker.m_figureBuff.buffWord;
  static constexpr std::pair<u32, f32> kBuffUps[] = {
      {kCharaBuffPowerFifth, 1.2f}, {kCharaBuffPowerTenth, 1.1f}, {kCharaBuffRandomPower, 1.2f}, {kCharaBuffExtraPower, 1.2f}};
  for (auto [bit, factor] : kBuffUps) {
    if (!HasFlag(buff, bit)) continue;
    scale *= factor;
    b |= kHitResultPowerUp;
  }
  if (HasFlag(buff, kCharaBuffHalfPower)) scale *= 0.5f;
  if (HasFlag(buff, kCharaBuffTwoThirdsPower)) scale *= 0.6666667f;
  if (HasStatus(attacker, eSTATUS_POWER_UP)) scale *= 1.2f, b |= kHitResultPowerUp;
  if (HasStatus(attacker, eSTATUS_COMPANION)) scale *= 1.3f, b |= kHitResultPowerUp;
  if (gaugeAttack) scale *= kPowerB[gaugeLevel - 1];
  // A figure stepping with its owner shares the owner's status power with
  // the owner's other figures.
  if ((owner->m_kindFlags & kCharaKindNoGroundStep) && (HasStatus(attacker, eSTATUS_TRAIL_CLONES) || HasStatus(attacker, eSTATUS_SPREAD_CLONES))) {
    u32 figures = 0;
    for (const CCharacter* figure : attacker.m_linkedFigures[0]) figures += figure != nullptr;
    scale /= static_cast<f32>(2 + figures);
  }
  rec->powerFactor1 = scale;
  rec->powerFactor2 = HasFlag(attacker.m_stateA, kCharaStateAMounted) ? attacker.m_stats.factorF : 1.0f;
  if (IsPlayerChara(attacker)) {
    rec->class0Percent = StatusRate(attacker, 31);
    rec->class1Percent = StatusRate(attacker, 32);
    rec->extraPercent = static_cast<u8>(std::clamp((attacker.m_stats.rage + 1) / 2 + 100, 100, 200));
  }
  rec->executionPercent = 30;
  if (HasFlag(attacker.m_stateA, kCharaStateAHoldTimer) && attacker.m_hits.abilities.Has(13))
    rec->executionPercent = static_cast<u8>(std::min<u32>(30 + attacker.m_hits.abilities.Level(13), 255));
  if (HasFlag(buff, kCharaBuffRandomMark)) b |= kHitResultBuff13;
  if (HasFlag(buff, kCharaBuffRandomSpeed)) b |= kHitResultBuff14;
  if (GetLifeBand(attacker.m_stats) == 0) b |= kHitResultLowLife;
  if (HasStatus(attacker, eSTATUS_NO_AUTO_GUARD)) b |= kHitResultItem;
  if (attacker.m_stats.aiCommand && Ai()) b |= (Ai()->OptionByte(attacker.m_stats.aiCommand) >> 2) & kHitResultAiOptionMask;
  rec->resultBits = b;
  rec->aiCommandIndex = (attacker.m_stats.aiCommand && Ai()) ? Ai()->Index(attacker.m_stats.aiCommand) : 999;
  const ActionRecord* ownerAction = owner->m_action.CurrentAction();
  const u16 hitLevel = ownerAction ? ActionHitLevel(*ownerAction) : 65535;
  rec->reactionLevel = hitLevel <= 2 ? static_cast<u8>(13 + hitLevel) : 30;
  const CCharaAction& tables = (owner->m_kindFlags & kCharaKindNoGroundStep) ? owner->m_action : attacker.m_action;
  rec->attackerActions = tables.actionTable;
  rec->attackerActionCount = tables.actionCount;
  rec->attackerMotions = tables.motionTable;
  rec->attackerMotionCount = tables.motionCount;
  rec->attackerClass = attacker.m_stats.rankClass;
  rec->attackerForce = owner->m_stats.forceIndex;
  rec->attackerSlot = static_cast<u8>(attacker.m_playerSlot);
  const ShotParam* shot = source.shot;
  rec->shotOwnId = shot ? static_cast<u16>(std::min<u32>(shot->shotId, 65535)) : 65535;
  rec->extraId = rec->shotOwnId;
  rec->comboCount = (attacker.m_playerSlot >= 0 && attacker.m_playerSlot < 2 && g_pBattleWorld)
                        ? static_cast<u16>(g_pBattleWorld->GetComboCount())
                        : 0;
  rec->secondAttacker = (owner->m_kindFlags & kCharaKindNoGroundStep) ? owner : rec->attacker;
  CopyAbilitySet(&rec->attackerAbilities, attacker.m_hits.abilities);
}

// Element levels and bits; an element can change the damage kind and add
// hit flag 25. Returns the hit flags it set.
u32 ApplyElements(ReceivedHit* rec, const CCharacter& victim, const CProjectile& source, const CCharacter& owner,
                  const CCharacter& attacker, u8* damageKind) {
  const AttackData& timing = *source.hitTiming;
  const ShotParam* shot = source.shot;
  u32 f = 0;
  const u8* stat = attacker.m_hits.elementLevels;
  const u32 random = victim.m_frameRandom;
  auto applyPlace = [&](u32 place) {
    switch (place) {
      case 1:
        rec->elementBits |= kHitElementRepeat;
        break;
      case 2:
        if (!shot || *damageKind == 4) rec->elementBits |= kHitElementTags;
        break;
      case 4:
        *damageKind = 1;
        break;
      case 6:
        *damageKind = *damageKind == 1 ? 3 : 2;
        break;
      case 7: f |= kHitLifeSteal; break;
      default: break;
    }
  };
  if (*damageKind == 4) {
    if (owner.m_hits.abilities.Has(43) && random % 2 == 0) {
      const u32 start = random % 8;
      for (u32 step = 1; step <= 8; ++step) {
        u32 place = (start + step) % 8;
        if (place == 0) place = 1;
        if (stat[place] == 0) continue;
        rec->elementLevels[place] = 50;
        if (place == 3)
          rec->elementBits |= kHitElementFreeze;
        else if (place == 2)
          rec->elementBits |= kHitElementTags;
        else if (place != 7) applyPlace(place);
        break;
      }
    }
  } else if (source.flags & kProjectileTether) {
    *damageKind = 5;
  } else {
    bool anyElementBit = false;
    for (u32 k = 42; k <= 49; ++k) anyElementBit = anyElementBit || timing.Bit(k);
    bool apply = IsPlayerChara(attacker) || anyElementBit || stat[0] > 0;
    if (shot)
      apply = apply &&
              (timing.reactionType == 3 || timing.reactionType == 11 || timing.Has(kAttackGuardPushBack) || timing.Has(kAttackNoAutoGuard) ||
               anyElementBit || stat[0] > 0) &&
              !shot->Has(shot_bits::kNoElements);
    const bool ownerGauge =
        IsPlayerChara(owner) && HasFlag(owner.m_stats.flags, kCharaStatsLevelled) && owner.m_stats.gaugeLevel >= 1;
    for (u32 k = 1; apply && k <= 7; ++k) {
      if (ownerGauge && owner.m_stats.gaugeLevel < 3) continue;
      if (stat[k] == 0 && !timing.Has(AttackOffersElement(k))) continue;
      rec->elementLevels[k] = stat[k] ? stat[k] : 1;
      if (k == 3) {
        const u32 e = rec->elementLevels[3];
        const u32 chance = victim.m_stats.rankClass >= 3 ? e : e / 2;
        if (random % 100 < chance)
          rec->elementBits |= kHitElementFreeze;
        else
          rec->elementLevels[3] = 0;
        continue;
      }
      applyPlace(k);
    }
  }
  rec->damageKind = *damageKind;
  return f;
}

// The push direction the record carries; hit flag 0x1 when one counts.
u32 SetPushDirection(ReceivedHit* rec, const CProjectile& source, const CCharacter& owner) {
  const AttackData& timing = *source.hitTiming;
  const ShotParam* shot = source.shot;
  orgl::S_FLOAT_VECTOR4 push{0.0f, 0.0f, 0.0f, 0.0f};
  bool pushed = false;
  if (timing.Has(kAttackPushAlongFacing)) {
    push = owner.m_facing;
    pushed = true;
  } else if (!shot) {
    if (timing.Has(kAttackPushAlongSource)) push = source.direction, pushed = true;
  } else if (HasFlag(shot->WindowFlags(), kAttackPushAlongSource)) {
    if (shot->speed != 0.0f || (source.flags & kProjectileTether)) {
      push = source.direction;
      pushed = true;
    } else if (shot->Has(shot_bits::kStill)) {
      push = {source.GetPosition().x - source.previousPosition.x, source.GetPosition().y - source.previousPosition.y,
              source.GetPosition().z - source.previousPosition.z, 0.0f};
      pushed = true;
    }
  }
  if (!pushed || push.x * push.x + push.y * push.y + push.z * push.z < 1.1920929e-5f) return 0;
  rec->direction = push;
  return kHitOwnDirection;
}

// The hit flags from the source, the shot record and the attacker.
u32 CollectHitFlags(const CProjectile& source, const CCharacter& victim, const CCharacter& owner,
                    const CCharacter& attacker) {
  const AttackData& timing = *source.hitTiming;
  const ShotParam* shot = source.shot;
  u32 f = 0;
  const u64 as = attacker.m_stats.flags;
  if (!(source.flags & kProjectileHitDone)) f |= kHitSourceFirst;
  if (HasFlag(as, kCharaStatsLevelled)) f |= kHitUnblockable;
  if (shot) {
    static constexpr std::pair<u32, u32> kShotBits[] = {{13, kHitTowardPullPoint}, {15, kHitPullToSource}, {11, kHitAutoBlockable}, {7, kHitNoFurther},
                                                        {20, kHitPullToPoint}, {27, kHitDisplayMark}};
    for (auto [bit, flag] : kShotBits)
      if (HasBit(shot->flagsC, bit)) f |= flag;
    if (shot->statusKind >= 27 && shot->statusKind <= 29) f |= kHitHold;
  }
  if (HasFlag(owner.m_stateC, kCharaStateCAirborne)) f |= kHitFromAirborne;
  if (HasFlag(attacker.m_kindFlags, kCharaKindSide)) f |= kHitAttackerSide;
  if (HasFlag(as, kCharaStatsForceOrder)) f |= kHitForceOrder;
  if (HasStatus(attacker, eSTATUS_TRANSLUCENT)) f |= kHitUnguardable;
  if (owner.m_kindFlags & kCharaKindNoGroundStep) f |= kHitFromNoGroundStep;
  if (HasFlag(attacker.m_stateA, kCharaStateAGuarded)) f |= kHitAttackerGuarded;
  if (HasFlag(attacker.m_stateD, kCharaStateDNoGaugeGain)) f |= kHitAttackerNoGauge;
  if (InSpecialAction(attacker)) {
    f |= kHitSpecialAction;
    if (HasFlag(attacker.m_hits.hitDisplayFlags, kHitDisplaySpecialStarted)) f |= kHitMarkedSpecial;
  }
  if (timing.reactionType == 10 || timing.reactionType == 11 || HasFlag(source.flags, kProjectileTetherMark)) {
    f |= kHitRanged;
    if (HasStatus(attacker, eSTATUS_RANGED_UNGUARDED)) f |= kHitRangedStatus30;
  }
  if (HasFlag(attacker.m_stateA, kCharaStateAHoldTimer)) f |= kHitExecution;
  if (HasFlag(attacker.m_stateA, kCharaStateAMounted)) f |= kHitMounted;
  if (HasFlag(as, kCharaStatsDuel) || timing.Has(kAttackLifeSteal) || HasStatus(attacker, eSTATUS_LIFE_STEAL)) f |= kHitLifeSteal;
  if (!IsPlayerChara(attacker)) f |= kHitByNonPlayer;
  if (HasStatus(attacker, eSTATUS_RAGE) || (IsPlayerChara(attacker) && g_pBattleWorld && g_pBattleWorld->m_rageTime >= 0.0f))
    f |= kHitRage;
  if ((g_BattleGlobals.flags & eBF_ONLINE) && HasFlag(CommandFlags(victim), eACF_LEADER)) {
    IBattleWorldSession* session = g_BattleWorldServices.session;
    if (!(session && ((session->OnlineOptions() >> 8) & 1u))) f |= kHitOnlineSpares;
  }
  return f;
}

}  // namespace

u32 RegisterHit(CCharacter* victim, CProjectile* source, u32 kind) {
  const AttackData* timing = source->hitTiming;
  if (!timing) return 0;
  CCharacter* owner = source->volumeOwner;
  CCharacter* attacker = source->owner ? source->owner : owner;
  if (!owner || !attacker) return 0;
  if (IsRefused(victim, *source, *owner, *attacker)) return 0;
  if (!timing->Has(kAttackGrab) && TryAiCounter(victim, *attacker)) return 0;

  u8 damageKind = 0;
  if ((source->flags & kProjectileLinkedShot) && !timing->Has(kAttackGrab)) {
    if (!AcceptLinkedShot(*victim, *source, owner, attacker)) return 0;
    damageKind = 4;
  } else if (timing->Has(kAttackGrab)) {
    if (!TakeGrab(victim, *source, owner)) return 0;
  }

  SCharaHits& h = victim->m_hits;
  assert(h.receivedHitCount < SCharaHits::kMaxHits);
  ReceivedHit& rec = h.receivedHits[h.receivedHitCount++];
  rec = ReceivedHit{};
  FillContact(&rec, *source, *owner, attacker, damageKind, kind);
  ScaleDamage(&rec, *source, owner, *attacker);
  u32 f = ApplyElements(&rec, *victim, *source, *owner, *attacker, &damageKind);
  f |= SetPushDirection(&rec, *source, *owner);
  f |= CollectHitFlags(*source, *victim, *owner, *attacker);
  rec.hitFlags = f;

  if (HasFlag(owner->m_stateA, kCharaStateAGrabbing) && timing->Has(kAttackReleasesGrab)) owner->m_stateA &= ~kCharaStateAGrabbing;
  if (timing->Has(kAttackShakes)) RequestHitShakes(attacker, victim, *timing);
  source->flags |= kProjectileHitDone;
  return 1;
}
