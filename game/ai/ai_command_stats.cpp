/*
 * Turns a command's sources into the numbers its character fights with. SetupCharacterStats
 * derives life, gauges and combat values from the person record, the troop and, for a player, the
 * force unit record. UpdatePlayerCommandRates then recomputes the rates from the timed effects and
 * the grade and lets the gauges grow with the step. It relies on the maxima the set-up stored, for
 * the crisis test and the gauge limits, so the set-up has to come first. Both ask
 * GetCommandUnitRecord whether a player's record applies and use defaults when it returns null.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/ai/ai_command_update.h"
#include "game/ai/ai_internal.h"
#include "game/battle/chara_status.h"
#include "game/battle/character.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "platform/saturate.h"

// Null for a command that is no player's, has no troop, or whose troop's force is no player slot;
// the last test comes before force is used as an index.
const SForceUnitRecord* GetCommandUnitRecord(const CAiCommand* command) {
  if (!command->IsPlayer() || !command->troop || command->troop->force >= kBattlePlayerSlots) return nullptr;
  return &g_BattleGlobals.forceUnitRecords[command->troop->force];
}

namespace {

// While this bit is set in the battle world's flags, UpdatePlayerCommandRates adds nothing to
// either gauge.
constexpr u32 kWorldFrozen = 0x400;
// The troop person whose attack and defence are not scaled by the battle's factors.
constexpr u32 kSpecialUnitPerson = 1439;
// Ability ids. The level is read as tenths of the capacity for 24, hundredths added to the rates
// for 26, and gauge points per unit of step for the others.
constexpr u32 kSkillCapacity = 24, kSkillCrisis = 26, kSkillCrisisGaugeB = 27;
constexpr u32 kSkillGaugeAOnFullB = 34, kSkillMountedB = 35, kSkillMountedA = 36;
constexpr u32 kSkillRunB = 32, kSkillRunA = 33;
constexpr u32 kRunAction = 7;

// `word` counts 16-bit words, so word 5 is at byte 10. A missing person reads as 0, which gives no
// attack or defence and a speed factor of 0.7.
u16 PersonWord(const S_PERSON_RECORD* p, u32 word) {
  if (!p) return 0;
  u16 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(p) + 2 * word, sizeof v);
  return v;
}
u8 PersonByte(const S_PERSON_RECORD* p, u32 offset) { return p ? reinterpret_cast<const u8*>(p)[offset] : 0; }

// Takes a byte offset, unlike PersonWord, and has no null check: the caller must have tested the
// record.
u32 UnitU32(const SForceUnitRecord* r, u32 offset) {
  u32 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(r) + offset, sizeof v);
  return v;
}
u8 UnitByte(const SForceUnitRecord* r, u32 offset) { return reinterpret_cast<const u8*>(r)[offset]; }

// The level tier value of the unit record's growth copy.
u32 LevelTierValueOf(const SForceUnitRecord* r) {
  CCharaGrowth growth;
  std::memcpy(static_cast<void*>(&growth), r->growth, sizeof growth);
  return growth.GetLevelTierValue();
}

// The skills in the unit's open slots add the effects of their roster
// records at the skills' levels.
void AddRosterSkillEffects(CCharacter* c, const SForceUnitRecord* r) {
  CCharaGrowth growth;
  std::memcpy(static_cast<void*>(&growth), r->growth, sizeof growth);
  // A tier above the number of slots must not read past m_equipSlots.
  const u32 openSlots = std::min<u32>(growth.GetLevelTier(), kEquipSlots);
  for (u32 slot = 0; slot < openSlots; ++slot) {
    const u32 skill = growth.m_equipSlots[slot];
    if (skill >= kEquipItemCount) continue;
    for (u32 i = 0; i < 4; ++i) {
      if (!HasEquipItemAttribute(skill, i)) continue;
      const f32 value = GetEquipItemAttributeValue(skill, i);
      // The value is clamped before it is narrowed to a byte: 300 adds 255, where a plain cast
      // would wrap to 44.
      c->AddAbility(static_cast<u8>(GetEquipItemAttributeKind(skill, i)),
                    static_cast<u8>(std::clamp(SaturateToInt<i32>(value), 0, 255)));
    }
  }
}

// The gaps matter: 87, 88 and 92 do not count as mounted.
bool IsMountedKindPerson(u8 kind) { return kind == 86 || (kind >= 89 && kind <= 91) || (kind >= 93 && kind <= 111); }


}  // namespace

// Both ends are held: with a maximum of 400, adding 300 to 150 gives 400. std::clamp needs its
// upper bound not below its lower one, hence the inner max.
void AddGaugeBValue(SCharaStats* stats, f32 amount) {
  // A maximum below 0 (from data) holds the gauge at 0.
  stats->gauge2.value = std::clamp(stats->gauge2.value + amount, 0.0f, std::max(stats->gauge2.max, 0.0f));
}

void SetGaugeBValue(SCharaStats* stats, f32 value) {
  stats->gauge2.value = std::clamp(value, 0.0f, std::max(stats->gauge2.max, 0.0f));
}

// With `setLife` the life is taken afresh from the troop and both gauges start empty. Without it
// the character keeps its life, cut to the new maximum, and a leader's gauge A comes back from the
// troop. Nothing changes without a character or troop.
void SetupCharacterStats(CAiCommand* command, bool setLife) {
  CCharacter* c = command->character;
  CTroop* troop = command->troop;
  if (!c || !troop) return;
  SCharaStats& s = c->m_stats;
  const S_PERSON_RECORD* person = command->person;
  const SForceUnitRecord* unit = GetCommandUnitRecord(command);
  const bool leader = command->memberNumber == 0;
  i32 attackBonus = 0;

  // 1. A player's character: the stat rows, the weapon bonus and the skills.
  if (unit) {
    // A first word of 61 zeroes the stat rows; the weapon, attributes and skills below still
    // apply.
    const bool blank = UnitU32(unit, 0) == 61;
    for (u32 i = 0; i < 4; ++i) {
      s.fives[i] = blank ? 0 : UnitByte(unit, 48 + i);
      s.ones[i] = blank ? 0 : UnitByte(unit, 44 + i);
    }
    // A signed byte: 0xFB is -5 and lowers the attack.
    attackBonus = static_cast<i8>(UnitByte(unit, 586));
    CEquipItem weapon;
    std::memcpy(&weapon, unit->weapon, sizeof weapon);
    if (weapon.HasElement()) s.flags |= kCharaStatsAltEffects;
    // The weapon's (kind, value) attributes; the unit record's length may
    // come from a save, so the list is read only within its 64 bytes.
    c->m_hits.abilities = SAbilitySet{};
    const u32 pairs = std::min<u32>(unit->attributeCount, sizeof unit->attributes / 2);
    for (u32 i = 0; i < pairs; ++i) c->SetStatValue(unit->attributes[2 * i], unit->attributes[2 * i + 1]);
    // Follows the weapon's attributes because AddAbility adds to what they set, and precedes the
    // capacity test because a slot's skill may be the one that grants it.
    AddRosterSkillEffects(c, unit);
    if (c->m_hits.abilities.Has(kSkillCapacity)) {
      // The level counts in tenths: level 15 turns a base of 100 into 150. The product is formed
      // in 32 bits, since it can exceed the 16-bit field.
      const u32 base = u32{c->m_capacityBase} * c->m_hits.abilities.Level(kSkillCapacity) / 10;
      c->m_capacityBase = static_cast<u16>(base);
      c->m_capacity = static_cast<u16>(std::min<u32>(u32{c->m_capacity} + base, base));
    }
  }

  // 2. Attack style.
  if (leader && troop->rank < 4) {
    c->m_attackStyle = 0;
    s.flags |= kCharaStatsLeaderStyle;
  } else if (command->Has(kAiMountedUnitFlags) || (person && IsMountedKindPerson(CPersonTable::GetFoldedKind(person, true)))) {
    c->m_attackStyle = 1;
  } else {
    c->m_attackStyle = 2;
  }

  // 3. Rank, special id, side and model bytes.
  s.rankClass = static_cast<i8>(leader ? troop->rank : 4);
  c->m_personSpecial = PersonByte(person, 25);
  // The side byte is the character's force: its volumes hit the other sides.
  s.forceIndex = static_cast<u8>(troop->side);
  c->m_personModel = PersonByte(person, 31);

  // 4. Life; the troop keeps it in tens.
  i32 maxLife, life;
  if (!leader) {
    maxLife = static_cast<i32>(troop->memberMaxLife);
    // Members share what is left after the leader's life, and the first ones take the remainder:
    // 47 among 3 gives 16, 16 and 15. The guards avoid a division by 0 and an unsigned wrap when
    // the sum is below the leader's life.
    const u32 members = std::max<u32>(troop->memberCount, 1);
    const u32 pool = troop->lifeSum > troop->leaderLife ? troop->lifeSum - troop->leaderLife : 0;
    life = static_cast<i32>(pool / members + (command->memberNumber <= pool % members ? 1 : 0));
  } else {
    maxLife = static_cast<i32>(troop->leaderMaxLife);
    life = static_cast<i32>(troop->leaderLife);
    // In game mode 0 a leader whose troop holds no life takes person word 4 as both life and
    // maximum.
    if (g_BattleGlobals.gameMode == 0 && troop->leaderLife == 0) maxLife = life = PersonWord(person, 4);
  }
  s.maxLife = maxLife * 10;
  if (setLife) {
    s.life = std::min(s.maxLife, std::max(life * 10, 0));
    s.shownLife = s.life;
  } else {
    s.life = std::clamp(s.life, 0, s.maxLife);
  }

  // 5. Gauge A.
  if (!leader) {
    s.gauge1.max = 1000.0f;
  } else if (troop->Has(kTroopPlayerBits)) {
    s.gauge1.max = unit ? UnitByte(unit, 52) * 1000.0f : 1000.0f;
  } else {
    // Added in 64 bits so that a large grade bonus cannot overflow. Levels up to 14 give 1000, 15
    // to 17 give 2000, 18 and above 3000.
    const i64 level = i64{command->levelA} + command->grade.wordB;
    s.gauge1.max = level < 15 ? 1000.0f : level < 18 ? 2000.0f : 3000.0f;
  }
  s.gauge1.value = (setLife || !leader) ? 0.0f : std::clamp(troop->gaugeA, 0.0f, s.gauge1.max);

  // 6. Gauge B: only the players' characters have one.
  const bool playerTroop = troop->Has(kTroopPlayerBits) && unit;
  s.gauge2.max = playerTroop ? static_cast<f32>(LevelTierValueOf(unit) * 200) : 0.0f;
  c->m_hits.gauge2Stocks = playerTroop ? UnitByte(unit, 149) : 0;
  s.gauge2.value = setLife ? 0.0f : std::clamp(troop->gaugeB, 0.0f, s.gauge2.max);

  // 7. Combat values.
  const bool scaled = !troop->Has(kTroopPlayerBits) && !command->Has(eACF_KIND_A | eACF_KIND_B) &&
                      troop->person != kSpecialUnitPerson;
  const f32 attackFactor = scaled ? g_BattleGlobals.attackFactor : 1.0f;
  const f32 defenceFactor = scaled ? g_BattleGlobals.defenceFactor : 1.0f;
  // The factors come from the scenario and the save: any float.
  s.attack = SaturateToInt<u16>(static_cast<f32>(PersonWord(person, 5) + attackBonus) * attackFactor);
  s.defence = SaturateToInt<u16>(static_cast<f32>(PersonWord(person, 6)) * defenceFactor);
  s.thirdCombatValue = PersonWord(person, 8);
  // Each point away from 100 is worth 0.003: 100 gives 1.0 and 90 gives 0.97.
  s.speedFactor = static_cast<f32>((static_cast<i32>(PersonWord(person, 7)) - 100) * 3) / 1000.0f + 1.0f;
  const i32 reachWord = PersonWord(person, 8);
  if (!command->IsPlayer()) {
    // The max keeps the root's argument from going negative: words up to 10 give 4, and 26 gives 4
    // + 4 = 8.
    s.value10 = std::floor(std::sqrt(static_cast<f32>(std::max(reachWord - 10, 0)))) + 4.0f;
  } else {
    // The curve gives 4 at 50, so it meets the flat part without a jump, and 14 at 100. The test
    // also keeps a word of 0 out of the division.
    s.value10 = reachWord > 50 ? std::floor((240.0f - 10000.0f / static_cast<f32>(reachWord)) * 0.1f) : 4.0f;
  }

  // 8. Rank flags.
  SetRankFlags(command);
}

void UpdatePlayerCommandRates(CAiCommand* command, f32 step) {
  CCharacter* c = command->character;
  if (!c) return;
  SCharaStats& s = c->m_stats;
  const SForceUnitRecord* unit = GetCommandUnitRecord(command);
  const CUnitEffectSet& f = command->effects;
  const CUnitEffectBase& g = command->grade;
  const u32 level = unit ? UnitU32(unit, 12) : 1;
  // Half a percent for each level above the first: level 21 gives 1.1. Without a unit record the
  // level is 1 and the factor 1.0.
  f32 rate1 = g.rateA * f.rateA * (static_cast<f32>(static_cast<i32>(level) - 1) * 0.005f + 1.0f);
  f32 rate2 = g.rateB * f.rateB;
  if (g_BattleGlobals.difficulty == 0) rate2 *= 2.0f;
  if (g_BattleGlobals.difficulty == 3) rate2 *= 0.5f;
  const COfficer* officer = command->GetOfficer();
  const f32 rate3 = g.rateC * f.rateC * (officer ? officer->rates[2] : 1.0f);

  const SAbilitySet& skills = c->m_hits.abilities;
  // Strictly below a quarter: with a maximum of 1000, 249 is a crisis and 250 is not.
  const bool crisis = s.life < static_cast<i32>(static_cast<f32>(s.maxLife) * 0.25f);
  if (crisis && skills.Has(kSkillCrisis)) {
    // Added after the products, so level 50 means a flat 0.5 whatever the other factors are.
    const f32 gain = static_cast<f32>(skills.Level(kSkillCrisis)) / 100.0f;
    rate1 += gain;
    rate2 += gain;
  }
  const u32 kinds = static_cast<u32>(f.wordB);
  // Written both ways on each call, so the flag goes when its effect has run out.
  s.flags = (kinds & (1u << kUnitEffectKindCostFree)) ? s.flags | kCharaStatsCostFree : s.flags & ~kCharaStatsCostFree;
  s.flags = (kinds & (1u << kUnitEffectKindNoDamage)) ? s.flags | kCharaStatsNoDamage : s.flags & ~kCharaStatsNoDamage;

  const bool frozen = g_pBattleWorld && (g_pBattleWorld->m_flags & kWorldFrozen);
  const bool mayGain = AiMayGainGauge(c);
  if (mayGain && !frozen) {
    const bool gaugeBBarred = (c->m_stateD & kCharaStateDNoGaugeGain) != 0;
    auto value = [&](u32 skill) { return static_cast<f32>(skills.Level(skill)) * step; };
    if (crisis) {
      // The crisis gain for gauge A needs no skill: a step of 0.5 adds 37.5.
      AddGaugeValue(&s, 75.0f * step);
      if (skills.Has(kSkillCrisisGaugeB) && !gaugeBBarred) AddGaugeBValue(&s, value(kSkillCrisisGaugeB));
    }
    // The exact comparison works because AddGaugeBValue stores the maximum itself when it clamps.
    // A gauge filled by the crisis gain just above counts at once.
    if (s.gauge2.value == s.gauge2.max && skills.Has(kSkillGaugeAOnFullB)) AddGaugeValue(&s, value(kSkillGaugeAOnFullB));
    if ((c->m_stateA & kCharaStateAMounted) && c->m_shot.mount) {
      if (skills.Has(kSkillMountedB)) AddGaugeBValue(&s, value(kSkillMountedB));
      if (skills.Has(kSkillMountedA)) AddGaugeValue(&s, value(kSkillMountedA));
    }
    if (AiCurrentAction(c) == kRunAction) {
      if (skills.Has(kSkillRunB) && !gaugeBBarred) AddGaugeBValue(&s, value(kSkillRunB));
      if (skills.Has(kSkillRunA) && mayGain) AddGaugeValue(&s, value(kSkillRunA));
    }
  }
  // Stored outside the gauge block, so the rates stay current while gauge gains are stopped.
  s.attackPower = rate1;
  s.attackFactor = rate2;
  s.factorF = rate3;
  c->m_effectLevel = f.levelValue;
  c->m_effectFlags = kinds;
}
