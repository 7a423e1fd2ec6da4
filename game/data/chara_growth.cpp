// CCharaGrowth: levels, experience, stats, ranks and the equipped items of
// one chara.
#include <algorithm>
#include <cstring>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/roster_data.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kOverflowExp = 4484500;  // experience past level 99 that makes one more growth
// Bounds the level loop: at most every level once and a generous number of
// growths past 99, however the level table reads.
constexpr u32 kMaxLevelSteps = 1024;
constexpr u32 kStatCaps[kStatCount] = {497, 600, 497, 501, 494};
constexpr u32 kGrowthCaps[kStatCount] = {350, 300, 300, 300, 300};
// The stat kinds whose equip-item bonuses add to stats 0-4, and the weapon
// attribute kinds that add to them (stat 1 also takes the weapon grade).
constexpr u32 kBonusKinds[kStatCount] = {17, 0, 18, 20, 19};
constexpr u32 kAchievementRank50 = 16;
constexpr u32 kAchievementRank99 = 17;
constexpr u32 kAchievementWeaponRankA = 12;
// {chara, linked chara whose base cap it takes while that one is unlocked}
constexpr u8 kLinkedCaps[][2] = {{0, 65}, {64, 56}, {46, 67}, {19, 66}, {60, 68}};

// The experience total at which `level` ends: level L spans LevelExp(L - 1) up to, but not
// including, LevelExp(L).
u32 LevelExp(u32 level) { return g_CharaParamTable.GetLevelExp(level); }

bool IsMainChara(u32 chara) { return chara == 0 || chara == 61 || chara == 65; }

bool IsCharaUnlocked(u32 chara) {
  return chara < kRosterCharaCount && (g_RosterData.m_growth[chara].m_flags462 & eGROWTH_UNLOCKED) != 0;
}

u32 BaseCapOf(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record ? record->baseLevelCap : 0;
}

}  // namespace

void CCharaGrowth::Reset(u32 chara, u32 type, bool levelUp) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  m_level = 1;
  m_charaId = chara;
  m_experience = 0;
  m_capStage = 0;
  m_byte55 = 1;
  m_rankA = 1;
  m_rankB = record ? record->startRankB : 0;
  std::memset(m_counters, 0, sizeof(m_counters));
  std::memset(m_bytes44, 1, sizeof(m_bytes44));
  std::memset(m_rankBytes, 0, sizeof(m_rankBytes));
  m_growthStep = 0;
  ApplyTypeMinimums();  // of the type the record held until now
  m_flags462 = m_flags463 = m_flags464 = m_flags465 = 0;
  std::memset(m_bytes72, 255, sizeof(m_bytes72));
  std::memset(m_bytes118, 0, sizeof(m_bytes118));
  const bool custom = chara == kCustomChara;
  m_type = custom || !record ? 0 : record->charaClass;
  for (u32 k = 0; k < kStatCount; ++k) {
    m_stats[k] = custom ? g_CharaParamTable.GetCustomStat(type, false, k) : record ? record->minStats[k] : 0;
  }
  m_equippedWeapon = 0;
  m_selectedSlot = kEmptySlot;
  m_byte59 = kEmptySlot;
  std::memset(m_bytes164, 0, sizeof(m_bytes164));
  std::memset(m_words180, 0, sizeof(m_words180));
  std::memset(m_bytes440, 0, sizeof(m_bytes440));
  std::memset(m_equipSlots, kEmptySlot, sizeof(m_equipSlots));
  m_weaponRank = 0;
  m_rankPoints = 0;
  if (record && (record->flags & kCharaFlagStartsInParty)) m_flags464 |= kGrowthParty;
  // Needs the type, stats and cap stage set above, because SetLevel earns the levels through
  // AddExperience.
  if (levelUp && record) SetLevel(record->startLevel);
  m_flags462 |= eGROWTH_RESET;
}

u16 CCharaGrowth::GetStatRow(bool max, u32 k, u32 type) const {
  if (m_charaId == kCustomChara) return g_CharaParamTable.GetCustomStat(type, max, k);
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(m_charaId);
  if (!record) return 0;
  return max ? record->maxStats[k] : record->minStats[k];
}

// Applies one growth and moves m_level itself. Below level 99 a stat is recomputed from the min
// and max rows, not accumulated: with 50 and 149, level 33 gives 99 * 33 / 99 + 50 = 83. Past 99
// the `growth` points are added instead, up to kGrowthCaps.
void CCharaGrowth::GrowStats(u32 growth, u32 type) {
  auto maxed = [&] {
    if (m_stats[0] != kGrowthCaps[0]) return false;
    for (u32 k = 1; k < kStatCount; ++k) {
      if (m_stats[k] != kGrowthCaps[k]) return false;
    }
    return true;
  };
  if (m_level >= kMaxLevel && (growth == 0 || maxed())) return;
  // From level 99 this makes 100 while the stats are worked out, which selects the last branch;
  // the min at the end restores 99.
  ++m_level;
  for (u32 k = 0; k < kStatCount; ++k) {
    const i64 low = GetStatRow(false, k, type);
    const i64 high = GetStatRow(true, k, type);
    i64 stat = m_stats[k];
    if (m_level < kMaxLevel) {
      stat = (high - low) * m_level / kMaxLevel + low;
    } else if (m_level == kMaxLevel) {
      stat = std::max(stat, high);
    } else {
      stat = std::min<i64>(stat + growth, kGrowthCaps[k]);
    }
    m_stats[k] = static_cast<u16>(std::clamp<i64>(stat, 0, 65535));
  }
  m_level = std::min(m_level, kMaxLevel);
}

// `amount` goes onto a running total that does not restart with each level. The loop counts levels
// on a local copy, then GrowStats runs once for each, raising m_level and the stats. With a cap
// below 99, a chara already at it is refused before anything changes, and `out` is not written.
bool CCharaGrowth::AddExperience(u32 amount, u32 growth, u32 type, u32* out) {
  const u32 cap = GetLevelCap(m_capStage);
  if (cap < kMaxLevel && m_level >= cap) return false;
  m_experience = static_cast<u32>(std::min<u64>(u64{m_experience} + amount, 0xFFFFFFFFu));
  if (out) *out = 0;
  u32 level = std::clamp<u32>(m_level, 1, kMaxLevel);
  u32 gained = 0;
  for (u32 step = 0; step < kMaxLevelSteps && m_experience >= LevelExp(level); ++step) {
    if (level < cap && level < kMaxLevel) {
      ++level;
      ++gained;
      if (level == kMaxLevel) m_flags462 |= eGROWTH_RESET;
    } else if (level < kMaxLevel) {
      // The surplus is dropped: with cap 50, a total past LevelExp(50) falls back to LevelExp(49).
      m_experience = LevelExp(level - 1);  // held at the start of the cap level
      // Each growth at 99 costs LevelExp(99) - kOverflowExp: if LevelExp(99) were 4500000, a total
      // of 4510000 would drop by 15500 to 4494500 and count one growth. Without a positive cost
      // the total would not fall, hence the test.
      break;
    } else if (LevelExp(kMaxLevel) > kOverflowExp) {
      m_experience += kOverflowExp - LevelExp(kMaxLevel);  // wraps: takes the excess off
      ++gained;
    } else {
      break;  // a level table that cannot hold level 99
    }
  }
  // The total can still be at the threshold when the step limit or the table check ended the loop.
  // The zero test keeps the subtraction from wrapping.
  if (level == kMaxLevel && LevelExp(kMaxLevel) && m_experience >= LevelExp(kMaxLevel)) {
    m_experience = LevelExp(kMaxLevel) - 1;
  }
  for (u32 n = 0; n < gained; ++n) GrowStats(growth, type);
  if (out) *out = gained;
  if (IsMainChara(m_charaId) && m_level >= 50) RequestAchievement(kAchievementRank50);
  if (m_level >= kMaxLevel) RequestAchievement(kAchievementRank99);
  return gained > 0;
}

// Never lowers the level: it adds just enough experience to reach the start of `level`, then lets
// the ranks catch up. The target stays one below the cap, so with cap 50 a request for 60 becomes
// 49.
void CCharaGrowth::SetLevel(u32 level) {
  const u32 cap = GetLevelCap(m_capStage);
  if (cap > 0 && level >= cap) level = cap - 1;
  level = std::max(level, 1u);
  if (level > 1 && m_experience < LevelExp(level - 1)) {
    // Reset leaves m_type at 0 for the custom chara, so its type is taken from the look record.
    const u32 type = m_charaId == kCustomChara ? g_RosterData.m_look.bytes[CCharaLookRecord::kCharaType] : m_type;
    AddExperience(LevelExp(level - 1) - m_experience, 0, type, nullptr);
  }
  m_rankA = static_cast<u8>(std::max<u32>(m_rankA, GetThreeStepAllowance(m_level)));
  m_rankB = static_cast<u8>(std::max<u32>(m_rankB, GetFiveStepAllowance(m_level)));
  while (RaiseGrowthStep()) {
  }
  ApplyTypeMinimums();
}

bool CCharaGrowth::RaiseGrowthStep() {
  if (m_growthStep >= GetRankDCap(m_charaId, m_level)) return false;
  ++m_growthStep;
  return true;
}

// Bytes are only raised, so a later call with another type keeps the higher of the two minimums.
void CCharaGrowth::ApplyTypeMinimums() {
  for (u32 k = 0; k < 4; ++k) {
    m_rankBytes[k] = std::max(m_rankBytes[k], g_CharaParamTable.GetTypeMinimum(m_type, k));
  }
}

// Fills one rank at a time and carries the rest over: if a rank took 100 points, 80 held plus 150
// added would raise two ranks and leave 30. Points left on reaching the top rank are still stored,
// up to one full rank, but later calls are refused.
bool CCharaGrowth::AddWeaponRankPoints(u32 n) {
  if (m_weaponRank >= kMaxWeaponRank || n < 1) return false;
  bool raised = false;
  while (n > 0) {
    const u32 room = kRankPointsPerRank - std::min(m_rankPoints, kRankPointsPerRank);
    const u32 added = std::min(n, room);
    m_rankPoints += added;
    if (m_weaponRank < kMaxWeaponRank && m_rankPoints >= kRankPointsPerRank) {
      ++m_weaponRank;
      m_rankPoints = 0;
      raised = true;
      if (m_weaponRank == kMaxWeaponRank) RequestAchievement(kAchievementWeaponRankA);
    } else if (added == 0) {
      break;  // full at the top rank
    }
    n -= added;
  }
  return raised;
}

// Stages 1-5 have fixed caps (stage 2 gives 70) and higher stages give 99. Stage 0 uses the base
// cap of the chara or of an unlocked linked one, at most 50.
u32 CCharaGrowth::GetLevelCap(u32 stage) const {
  static constexpr u32 kStageCaps[] = {60, 70, 80, 90, 99};
  if (stage >= 1) return stage <= 5 ? kStageCaps[stage - 1] : kMaxLevel;
  u32 source = m_charaId;
  if (m_charaId == 61) {
    if (IsCharaUnlocked(65)) {
      source = 65;
    } else if (IsCharaUnlocked(0)) {
      source = 0;
    }
  }
  for (const auto& link : kLinkedCaps) {
    // Compares m_charaId, not `source`, so links do not chain. The linked cap replaces the chara's
    // own even when it is lower.
    if (m_charaId == link[0] && IsCharaUnlocked(link[1])) source = link[1];
  }
  return std::min(BaseCapOf(source), 50u);
}

u32 CCharaGrowth::GetLevelTier() const { return GetFiveStepAllowance(m_level); }

u32 CCharaGrowth::GetLevelTierValue() const { return GetLevelTier() + 1; }

f32 CCharaGrowth::GetExpRatio() const {
  const u32 cap = GetLevelCap(m_capStage);
  if (m_level >= kMaxLevel || m_level >= cap) return 1.0f;
  const u32 start = m_level > 1 ? LevelExp(m_level - 1) : 0;
  const u32 end = LevelExp(m_level);
  if (end <= start) return 1.0f;
  // Signed arithmetic lets a total below the level's start go negative and clamp to 0. With a
  // level from 1000 to 1500, a total of 1200 gives 200 / 500 = 0.4.
  return std::clamp(static_cast<f32>(static_cast<i64>(m_experience) - start) / static_cast<f32>(end - start), 0.0f,
                    1.0f);
}

i64 CCharaGrowth::GetExpToLevel(u32 level) const {
  return static_cast<i64>(level > 1 ? LevelExp(level - 1) : 0) - static_cast<i64>(m_experience);
}

f32 CCharaGrowth::GetWeaponRankRatio() const {
  if (m_weaponRank >= kMaxWeaponRank) return 1.0f;
  return std::min(1.0f, static_cast<f32>(m_rankPoints) / static_cast<f32>(kRankPointsPerRank));
}

u32 CCharaGrowth::GetTotalStat(u32 stat, const CEquipItem* weapon) const {
  if (stat >= kStatCount) return 0;
  const u32 kind = kBonusKinds[stat];
  f32 total = m_stats[stat];
  if (weapon && !weapon->IsEmpty()) {
    if (stat == 1) total += weapon->grade;
    if (stat != 0) {
      for (u32 i = 0; i < kAttributeSlots; ++i) {
        if (weapon->kinds[i] != kind) continue;
        total += GetAttributeValue(kind, weapon->levels[i]);
        // Only the first attribute slot of the matching kind counts.
        break;
      }
    }
  }
  for (u8 item : m_equipSlots) {
    if (item < kEquipItemCount) total += GetEquipItemBonus(item, kind);
  }
  return std::min(SaturateToInt<u32>(total), kStatCaps[stat]);
}

u32 CCharaGrowth::GetSkillKind(bool raw) const {
  if (m_selectedSlot < kSlotRecordCount) return g_RosterData.GetSkillSlotRecord(m_selectedSlot, raw)->kind;
  if (m_selectedSlot == kEmptySlot) return kSlotKindEmpty;
  // Past the slot records, 20 + k stands for kind k. A number below 20 wraps to a huge unsigned
  // value and so ends as kSlotKindEmpty.
  return m_selectedSlot - 20u < kSlotKindCount ? m_selectedSlot - 20u : kSlotKindEmpty;
}

void CCharaGrowth::SetJoinedFlags() {
  // Tested before eGROWTH_JOINED is set below, so a repeated join does not set the first-join flag
  // again.
  if (!(m_flags462 & eGROWTH_JOINED)) m_flags462 |= eGROWTH_JOINED_FIRST;
  m_flags462 |= eGROWTH_JOINED;
}

void CCharaGrowth::SetMetFlags() {
  const u32 flags = GetCharaFlags(m_charaId);
  if (!(flags & kCharaFlagRecruitable)) return;
  SetJoinedFlags();
  m_flags462 = static_cast<u8>((m_flags462 | eGROWTH_MET) & ~eGROWTH_MET_CLEARS);
  if (!(flags & kCharaFlagNoTraining)) m_flags464 |= kGrowthParty;
}

// The level tier decides how many slots are open; a closed slot is ignored. An item already worn
// in another open slot trades places: with items 4 and 7 in slots 0 and 1, equipping 7 in slot 0
// gives 7 and 4.
void CCharaGrowth::EquipItem(u32 slot, u32 item) {
  const u32 tier = std::min(GetLevelTier(), kEquipSlots);
  if (slot >= tier) return;
  for (u32 i = 0; i < tier; ++i) {
    if (i == slot || m_equipSlots[i] != item) continue;
    m_equipSlots[i] = kEmptySlot;
    if (m_equipSlots[slot] != kEmptySlot) m_equipSlots[i] = m_equipSlots[slot];
  }
  m_equipSlots[slot] = static_cast<u8>(item);
}

// Leaves this chara's id, type, flag bytes, selected slot, m_byte59 and equipped items as they
// are.
void CCharaGrowth::CopyGrowthFrom(const CCharaGrowth& other) {
  m_experience = other.m_experience;
  m_level = other.m_level;
  std::memcpy(m_counters, other.m_counters, sizeof(m_counters));
  std::memcpy(m_stats, other.m_stats, sizeof(m_stats));
  std::memcpy(m_bytes44, other.m_bytes44, sizeof(m_bytes44));
  std::memcpy(m_rankBytes, other.m_rankBytes, sizeof(m_rankBytes));
  m_rankA = other.m_rankA;
  m_rankB = other.m_rankB;
  m_byte55 = other.m_byte55;
  m_capStage = other.m_capStage;
  m_weaponRank = other.m_weaponRank;
  m_growthStep = other.m_growthStep;
  m_rankPoints = other.m_rankPoints;
  m_equippedWeapon = other.m_equippedWeapon;
  std::memcpy(m_bytes72, other.m_bytes72, sizeof(m_bytes72));
  std::memcpy(m_bytes118, other.m_bytes118, sizeof(m_bytes118));
  std::memcpy(m_bytes164, other.m_bytes164, sizeof(m_bytes164));
  std::memcpy(m_words180, other.m_words180, sizeof(m_words180));
  std::memcpy(m_bytes440, other.m_bytes440, sizeof(m_bytes440));
}
