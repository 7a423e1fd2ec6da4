/*
 * Keeps timed effects in a fixed number of slots and folds the running ones into three rates, a
 * level value and two sets of bits. Adding an effect fills a slot and marks the set dirty; the
 * update counts the timers down, empties finished slots and folds once if anything changed, so the
 * rates follow at the next update. Grades use similar fields but are written directly from tables,
 * with abilities for a character if one is given. A set can also rest in 96 bytes and be aged
 * there.
 */
#include "game/battle/rules/unit_effect_set.h"

#include <algorithm>
#include <cstring>

#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/data/chara_rules.h"
#include "game/data/item_data.h"

namespace {

// Stands for the kind of an effect without a record. AddUnitEffect merges by kind only below this
// number, so two unknown effects are not taken for the same kind.
constexpr u32 kKindCount = 14;
constexpr f32 kGradeFactorA[10] = {0.7f, 1.0f, 1.3f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f};
constexpr f32 kGradeFactorB[10] = {0.7f, 1.0f, 1.5f, 2.0f, 4.0f, 5.0f, 5.5f, 6.0f, 6.5f, 7.0f};
// The bonuses agree up to grade 2. From grade 3 on a priority leader gets less: 4 against 8 at
// grade 3, 20 against 24 at grade 9.
constexpr i32 kGradeBonusPriority[10] = {-2, 0, 1, 4, 8, 12, 14, 16, 18, 20};
constexpr i32 kGradeBonusOther[10] = {-2, 0, 1, 8, 12, 16, 18, 20, 22, 24};

// The effect record of id; null outside the table or without item data.
const S_ITEM_DESCRIPTION* EffectRecord(u32 id) {
  return id < kUnitEffectIds ? g_ItemTable.GetDescription(id) : nullptr;
}
// An unknown kind folds into nothing.
u32 EffectKind(u32 id) {
  const S_ITEM_DESCRIPTION* r = EffectRecord(id);
  return r ? r->formatKind : kKindCount;
}
i32 EffectValue(u32 id) {
  const S_ITEM_DESCRIPTION* r = EffectRecord(id);
  return r ? r->secondValue : 0;
}

// The largest value of a kind counts, not the sum. The search starts at 0, so negative values
// change no rate. A value of 30 in kind 2 makes rateA 1.3. wordB is built again from nothing,
// which drops the bits of finished effects.
void Refold(CUnitEffectSet* set) {
  set->rateA = set->rateB = set->rateC = 1.0f;
  set->wordB = 0;
  set->levelValue = 0;
  set->flagBits = 0;
  // Indexed by the kind itself; entries 0 and 1 stay unused.
  i32 largest[6] = {};
  for (u32 i = 0; i < kUnitEffectSlots; ++i) {
    if (!set->IsSlotActive(i)) continue;
    const u32 kind = EffectKind(set->ids[i]);
    const i32 value = EffectValue(set->ids[i]);
    if (kind >= 2 && kind <= 5) largest[kind] = std::max(largest[kind], value);
    // Values -1 to 6 map to bits 0 to 7: a value of 2 sets bit 3. Others are left out, as they
    // would not fit the byte.
    if (kind == 6 && value + 1 >= 0 && value + 1 < 8) set->flagBits |= static_cast<u8>(1u << (value + 1));
    if (kind < 32) set->wordB |= static_cast<i32>(1u << kind);
  }
  set->rateA = 1.0f + static_cast<f32>(largest[2]) / 100.0f;
  set->rateB = 1.0f + static_cast<f32>(largest[3]) / 100.0f;
  set->rateC = 1.0f + static_cast<f32>(largest[4]) / 100.0f;
  set->levelValue = static_cast<u8>(std::min(largest[5], 255));
  set->dirty = 0;
}

}  // namespace

CUnitEffectSet::CUnitEffectSet() { ResetUnitEffectSet(this); }

// In a grade record wordA holds the grade; in an effect set the field of that name is a mask of
// slots.
void ResetUnitGrade(CUnitEffectBase* record) {
  record->wordA = kUnitGradeDefault;
  record->wordB = 0;
  record->rateA = record->rateB = record->rateC = 1.0f;
}

void ResetUnitEffectSet(CUnitEffectSet* set) {
  set->rateA = set->rateB = set->rateC = 1.0f;
  set->wordA = 0;
  set->wordB = 0;
  std::fill(std::begin(set->timers), std::end(set->timers), 0.0f);
  std::fill(std::begin(set->ids), std::end(set->ids), kUnitEffectEmpty);
  set->levelValue = set->flagBits = set->dirty = 0;
}

// Grade 4 with weight 1.5 gives 1.5 x 2.0 = 3.0 and 1.5 x 4.0 = 6.0; the bonus is not weighted.
// Above 9 the rates stay 1 and wordB keeps its old value, but the grade is still stored.
void SetUnitGradeFactors(CUnitEffectBase* record, u32 grade, bool priorityLeader, f32 weight) {
  record->rateA = record->rateB = record->rateC = 1.0f;
  if (grade <= 9) {
    record->rateA = weight * kGradeFactorA[grade];
    record->rateB = weight * kGradeFactorB[grade];
    record->wordB = priorityLeader ? kGradeBonusPriority[grade] : kGradeBonusOther[grade];
  }
  record->wordA = grade;
  record->rateC = 1.0f;
}

namespace {

constexpr u32 kSkillCapacity = 24;
constexpr u32 kSkillCrisis = 26;
// Marks table rows that leave the character's tier as it is.
constexpr u8 kTierKept = 0xFF;

// What a grade gives by enemy level: skill 24's and 26's levels (0: none)
// and the tier.
struct SGradeSkills {
  u8 capacityLevel, crisisLevel, tier;
};
SGradeSkills GradeSkillsOf(u32 enemyLevel, u32 grade) {
  // Rows: below 30, 30-49, 50-79, 80 and above; columns: grades 0-1, 2, 3, 4, 5-9.
  static constexpr SGradeSkills kTable[4][5] = {
      {{0, 0, kTierKept}, {0, 0, kTierKept}, {0, 0, kTierKept}, {1, 0, 1}, {2, 0, 1}},
      {{0, 0, kTierKept}, {0, 0, kTierKept}, {1, 0, kTierKept}, {1, 0, 1}, {2, 0, 1}},
      {{0, 0, kTierKept}, {1, 0, kTierKept}, {1, 0, 1}, {2, 0, 2}, {2, 0, 3}},
      {{0, 0, kTierKept}, {2, 1, 2}, {2, 2, 3}, {3, 2, 4}, {3, 3, 5}},
  };
  const u32 row = enemyLevel < 30 ? 0 : enemyLevel < 50 ? 1 : enemyLevel < 80 ? 2 : 3;
  // Grades 0 and 1 share a column, as do 5 and up. Level 60 with grade 4 is row 2, column 3: skill
  // 24 at level 2, no skill 26, tier 2.
  const u32 column = grade <= 1 ? 0 : grade >= 5 ? 4 : grade - 1;
  return kTable[row][column];
}

void AddGradeSkill(CCharacter* c, u32 kind, u32 level) {
  if (level == 0) return;
  // The ability takes a byte, so the table value is clamped before the cast; otherwise 256 would
  // wrap to 0.
  const f32 value = GetAttributeValue(kind, level);
  c->AddAbility(static_cast<u8>(kind), static_cast<u8>(std::clamp(static_cast<i32>(value), 0, 255)));
}

}  // namespace

void SetUnitGrade(CUnitEffectBase* record, u32 grade, bool priorityLeader, CCharacter* character, f32 weight) {
  record->rateA = record->rateB = record->rateC = 1.0f;
  if (character) {
    // The abilities are wiped before new ones are added, so those of an earlier grade do not pile
    // up. The tier is carried across the wipe, and a grade above 9 leaves it as the one thing
    // kept.
    SAbilitySet& skills = character->m_hits.abilities;
    const u8 tier = skills.tier;
    skills = SAbilitySet{};
    skills.tier = tier;
  }
  if (grade <= 9) {
    SetUnitGradeFactors(record, grade, priorityLeader, weight);
    if (character) {
      const SGradeSkills given = GradeSkillsOf(g_BattleGlobals.enemyLevel, grade);
      AddGradeSkill(character, kSkillCapacity, given.capacityLevel);
      AddGradeSkill(character, kSkillCrisis, given.crisisLevel);
      if (given.tier != kTierKept) character->m_hits.abilities.tier = given.tier;
    }
  }
  record->wordA = grade;
  record->rateC = 1.0f;
}

// All slots are searched for the same effect or kind before a free one is taken, so a kind does
// not fill two slots. A match keeps its old id and the longer time: 5 seconds left against 3 + 1
// stays 5. When no slot is free the effect is dropped.
void AddUnitEffect(CUnitEffectSet* set, u32 id, i32 duration, i32 extra, bool pending) {
  // No such effect: an id past the table would read as a foreign slot.
  if (id >= kUnitEffectIds) return;
  const f32 t = static_cast<f32>(duration + extra);
  const u32 kind = EffectKind(id);
  for (u32 i = 0; i < kUnitEffectSlots; ++i) {
    const u8 slotId = set->ids[i];
    const bool sameKind = slotId < kUnitEffectIds && kind < kKindCount && EffectKind(slotId) == kind;
    if (slotId == id || sameKind) {
      set->timers[i] = std::max(set->timers[i], t);
      return;
    }
  }
  for (u32 i = 0; i < kUnitEffectSlots; ++i) {
    if (set->IsSlotActive(i)) continue;
    set->ids[i] = static_cast<u8>(id);
    set->timers[i] = t;
    set->dirty = 1;
    // The kind's bit shows at once, while the rates wait for the next update.
    if (kind < 32) set->wordB |= static_cast<i32>(1u << kind);
    if (pending) set->wordA |= 1u << i;
    return;
  }
}

// The duration comes from the effect's record; without one it is 0 plus the extra time.
void AddUnitEffectByTable(CUnitEffectSet* set, u32 id, i32 extra, bool pending) {
  const S_ITEM_DESCRIPTION* r = EffectRecord(id);
  AddUnitEffect(set, id, r ? r->firstValue : 0, extra, pending);
}

void UpdateUnitEffectSet(CUnitEffectSet* set, f32 seconds) {
  for (u32 i = 0; i < kUnitEffectSlots; ++i) {
    if (!set->IsSlotActive(i)) continue;
    set->timers[i] -= seconds;
    // Written as a negation so that a timer that is not a number also ends. A timer at exactly 0
    // lasts until the next positive step.
    if (!(set->timers[i] >= 0.0f)) {
      set->ids[i] = kUnitEffectEmpty;
      set->dirty = 1;
    }
  }
  if (set->dirty) Refold(set);
}

i32 GetUnitEffectValue(u32 id) { return EffectValue(id); }

u32 CountUnitEffects(const CUnitEffectSet* set) {
  u32 n = 0;
  for (u32 i = 0; i < kUnitEffectSlots; ++i) n += set->IsSlotActive(i) ? 1 : 0;
  return n;
}

void UpdateStoredUnitEffectSet(u8 (&stored)[96], f32 seconds) {
  CUnitEffectSet set;
  LoadUnitEffectSet(&set, stored);
  // A set without running effects leaves the stored bytes untouched.
  if (CountUnitEffects(&set) == 0) return;
  UpdateUnitEffectSet(&set, seconds);
  StoreUnitEffectSet(&set, stored);
}

// Reads the slots directly, so it is right even before the next fold; the result is at least 0.
i32 GetMaxSlotValueOfKind(const CUnitEffectSet* set, u32 kind) {
  i32 best = 0;
  for (u32 i = 0; i < kUnitEffectSlots; ++i)
    if (set->IsSlotActive(i) && EffectKind(set->ids[i]) == kind) best = std::max(best, EffectValue(set->ids[i]));
  return best;
}

// The offsets must match StoreUnitEffectSet. Bytes 28 to 79 have room for 13 timers and 80 to 92
// for 13 ids, with the three single bytes right behind.
void LoadUnitEffectSet(CUnitEffectSet* set, const u8 (&stored)[96]) {
  std::memcpy(&set->wordA, stored + 8, 4);
  std::memcpy(&set->wordB, stored + 12, 4);
  std::memcpy(&set->rateA, stored + 16, 4);
  std::memcpy(&set->rateB, stored + 20, 4);
  std::memcpy(&set->rateC, stored + 24, 4);
  std::memcpy(set->timers, stored + 28, sizeof(set->timers));
  std::memcpy(set->ids, stored + 80, sizeof(set->ids));
  set->dirty = stored[93];
  set->levelValue = stored[94];
  set->flagBits = stored[95];
  // A stored id past the table is no effect at all.
  for (u8& id : set->ids)
    if (id > kUnitEffectEmpty) id = kUnitEffectEmpty;
}

void StoreUnitEffectSet(const CUnitEffectSet* set, u8 (&stored)[96]) {
  // The first 8 bytes carry no data: they are cleared here and skipped on loading.
  std::memset(stored, 0, 8);
  std::memcpy(stored + 8, &set->wordA, 4);
  std::memcpy(stored + 12, &set->wordB, 4);
  std::memcpy(stored + 16, &set->rateA, 4);
  std::memcpy(stored + 20, &set->rateB, 4);
  std::memcpy(stored + 24, &set->rateC, 4);
  std::memcpy(stored + 28, set->timers, sizeof(set->timers));
  std::memcpy(stored + 80, set->ids, sizeof(set->ids));
  stored[93] = set->dirty;
  stored[94] = set->levelValue;
  stored[95] = set->flagBits;
}
