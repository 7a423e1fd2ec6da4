#include "game/battle/rules/force_pickups.h"

#include <algorithm>
#include <cstring>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "platform/saturate.h"

namespace {

constexpr u64 kPickupValueOffset = 12100;
constexpr u32 kWeaponRankByte = 3;  // of the unit record's weapon record
constexpr u32 kWeaponRankTop = 5;

const SBattleRulesServices& Growth() { return g_BattleRulesServices; }

f32 Param(u32 n) { return static_cast<f32>(g_BattleParamTable.GetWord(n)); }

u32 SkillValue(const CForce* force, u32 skill) {
  return Growth().leaderSkillValue ? Growth().leaderSkillValue(force, skill) : 0;
}

SForceUnitRecord* UnitRecordOf(const CForce* force) {
  if (!force || force->index < 0 || static_cast<u32>(force->index) >= kBattlePlayerSlots) return nullptr;
  return &g_BattleGlobals.forceUnitRecords[force->index];
}

bool GetVitals(const CForce* force, SLeaderVitals* v) {
  return force->leaderCommand && Growth().getLeaderVitals && Growth().getLeaderVitals(force, v);
}
void SetVitals(CForce* force, const SLeaderVitals& v) {
  if (Growth().setLeaderVitals) Growth().setLeaderVitals(force, v);
}

}  // namespace

i32 GetPickupValue(u32 kind) {
  if (kind >= kForcePickupKinds) return 0;
  const CDataFile& file = g_ItemTable.GetFile();
  const u64 at = kPickupValueOffset + u64{kind} * 4;
  if (!file.GetData() || at + 2 > file.GetSize()) return 0;
  i16 value;
  std::memcpy(&value, file.GetData() + at, sizeof(value));
  return value;
}

void ApplyForceEffect(CForce* force, u32 kind, bool report, bool sound) {
  if (!force || kind >= kForcePickupKinds) return;
  SBattleGlobals& g = g_BattleGlobals;
  const i32 v = GetPickupValue(kind);
  const u32 positive = static_cast<u32>(std::max(v, 0));
  i64 amount = 0;
  u32 soundId = 8;
  SLeaderVitals vitals;
  const bool command = GetVitals(force, &vitals);
  CTroop* troop = force->leaderTroop;
  switch (kind) {
    case 0:
    case 1:
    case 2:
      if (command) {
        const i64 heal = i64{v} * 10 + 10 * i64{SkillValue(force, 37)};
        vitals.life = std::clamp(vitals.life + static_cast<f32>(heal), 0.0f, vitals.maxLife);
        SetVitals(force, vitals);
        amount = heal;
      } else {
        if (troop) HealTroopLeader(troop, positive);
        amount = v;
      }
      break;
    case 3:
      if (command) {
        vitals.gaugeA = std::clamp(vitals.gaugeA + 1000.0f, 0.0f, vitals.gaugeAMax);
        SetVitals(force, vitals);
      } else if (troop) {
        troop->gaugeA = std::min(1000.0f, troop->gaugeAMax);
      }
      amount = i64{v} * 10;
      break;
    case 4:
      if (command) {
        vitals.life = vitals.maxLife;
        vitals.gaugeA = std::clamp(vitals.gaugeA + 3000.0f, 0.0f, vitals.gaugeAMax);
        SetVitals(force, vitals);
      } else if (troop) {
        HealTroopLeader(troop, troop->leaderMaxLife);
        troop->gaugeA = std::min(3000.0f, troop->gaugeAMax);
      }
      break;
    case 5:
    case 6:
      AddForcePickupCount(force, 1, kind);
      amount = i64{v} * g.levelFloor;
      soundId = 10;
      break;
    case 7:
    case 8:
    case 9:
      AddRewardTotal(positive);
      amount = v;
      break;
    case 14:
      if (Growth().rollForceDrop) Growth().rollForceDrop(14, SkillValue(force, 40), SkillValue(force, 23));
      break;
    case 15:
      if (Growth().rollForceDrop) Growth().rollForceDrop(15, 0, 0);
      break;
    case 16:
      if (Growth().rollForceDrop) Growth().rollForceDrop(16, SkillValue(force, 23), 0);
      break;
    case 17:
      g.bonusTotal = std::min(g.bonusTotal + 1, kBonusTotalCap);
      break;
    default:  // 10-13: nothing
      break;
  }
  if (report && Growth().logPickup) Growth().logPickup(force, kind, static_cast<u32>(amount));
  if (sound && Growth().playSoundEffect) Growth().playSoundEffect(soundId, 0);
}

void AddForcePickupCount(CForce* force, u32 n, u32 kind) {
  if (!force) return;
  u8& count = kind == 6 ? force->pickupCountA : force->pickupCountB;
  count = static_cast<u8>(std::min<u64>(u64{count} + n, kForcePickupCountCap));
  const u64 gained = static_cast<u64>(std::max(GetPickupValue(kind), 0)) * g_BattleGlobals.levelFloor * n;
  AddForceExperience(force, static_cast<u32>(std::min<u64>(gained, 0xFFFFFFFFu)));
}

void AddForceExperience(CForce* force, u32 n) {
  SForceUnitRecord* unit = UnitRecordOf(force);
  if (!unit) return;
  CCharaGrowth growth;
  static_assert(sizeof(growth) == sizeof(unit->growth));
  std::memcpy(&growth, unit->growth, sizeof(growth));
  const u32 before = growth.m_level;
  const u32 type = growth.m_charaId == kBattleCustomChara ? 5 : 0;
  const bool rose = growth.AddExperience(n, 0, type, nullptr);
  std::memcpy(unit->growth, &growth, sizeof(growth));
  if (rose && Growth().onForceLevelUp) Growth().onForceLevelUp(force, before, growth.m_level);
}

void AddForceRankPoints(CForce* force, u32 n) {
  SForceUnitRecord* unit = UnitRecordOf(force);
  if (!unit) return;
  CCharaGrowth growth;
  std::memcpy(&growth, unit->growth, sizeof(growth));
  u8& weaponRank = unit->weapon[kWeaponRankByte];
  if (growth.m_weaponRank >= kMaxWeaponRank || weaponRank >= kWeaponRankTop) return;
  const bool rose = growth.AddWeaponRankPoints(n);
  std::memcpy(unit->growth, &growth, sizeof(growth));
  if (!rose) return;
  if (weaponRank < growth.m_weaponRank) weaponRank = growth.m_weaponRank;
  if (Growth().onForceRankUp) Growth().onForceRankUp(force);
}

namespace {

// The rank point factor of the force's growth rank.
i64 RankPointFactor(const CForce* force) {
  const SForceUnitRecord* unit = UnitRecordOf(force);
  if (!unit || !Growth().rankPointValue) return 0;
  CCharaGrowth growth;
  std::memcpy(&growth, unit->growth, sizeof(growth));
  const u32 mode = g_BattleGlobals.gameMode;
  const f32 modeFactor = (mode == 1 || mode == 2) ? Param(81) : Param(82);
  return SaturateToInt<i64>(static_cast<f32>(Growth().rankPointValue(growth.m_weaponRank)) * modeFactor * Param(78) *
                          0.0001f);
}

u32 WithSkill42(const CForce* force, i64 p) {
  const u32 skill = SkillValue(force, 42);
  if (skill) p = SaturateToInt<i64>((static_cast<f32>(skill) / 100.0f + 1.0f) * static_cast<f32>(p));
  return static_cast<u32>(std::clamp<i64>(p, 0, 0xFFFFFFFF));
}

}  // namespace

void AwardExperience(CForce* force, const CTroop* troop, f32 base, bool officerBonus) {
  if (!force) return;
  SBattleGlobals& g = g_BattleGlobals;
  const f32 x = std::max(base * Param(75) * 0.1f, 1.0f);
  // The parameters come from a data file: any float. (i32 ends keep the
  // product with the level floor inside i64.)
  i64 n = SaturateToInt<i32>(x);
  if (officerBonus && troop && troop->rank < 4) n = SaturateToInt<i32>(Param(74) - 0.7f + static_cast<f32>(n));
  const u32 amount = static_cast<u32>(std::clamp<i64>(n * g.levelFloor, 0, 0xFFFFFFFF));
  force->experienceGained += amount;
  AddForceExperience(force, amount);
  const i64 f = RankPointFactor(force);
  const i64 p = SaturateToInt<i64>(std::max(static_cast<f32>(f) * base, 1.0f));
  AddForceRankPoints(force, WithSkill42(force, p));
}

void AwardKillExperience(CForce* force, bool groupLeader) {
  if (!force) return;
  const f32 t = groupLeader ? Param(74) : Param(75) * 0.1f;
  const u32 n = static_cast<u32>(std::max<i64>(SaturateToInt<i64>(t * static_cast<f32>(g_BattleGlobals.levelFloor)), 1));
  force->experienceGained += n;
  AddForceExperience(force, n);
  AddForceRankPoints(force, WithSkill42(force, std::max<i64>(RankPointFactor(force), 1)));
}

bool AccumulateTenths(CForce* force, f32 value) {
  const i64 t = SaturateToInt<i64>(value * 10.0f);
  force->tenths = static_cast<u8>(force->tenths + static_cast<u8>(t % 10));
  if (force->tenths < 10) return false;
  force->tenths = static_cast<u8>(force->tenths - 10);
  return true;
}
