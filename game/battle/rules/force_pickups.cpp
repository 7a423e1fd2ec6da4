/*
 * Turns pick-ups, defeats and opened boxes into gains for a player force. ApplyForceEffect maps a
 * pick-up kind to its gain, then reports it to the HUD and the sound service. Experience and rank
 * points end in AddForceExperience and AddForceRankPoints, which copy the growth bytes out of the
 * unit record, change the copy and write it back. Boxes and drops draw from item sets and drop
 * rows, and their results go to field events, the roster and the force table. The services are
 * reached through global pointers that may be null, in which case the step that needs them is
 * skipped or counts as zero.
 */
#include "game/battle/rules/force_pickups.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "engine/core/maths.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/shot_param.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "platform/saturate.h"

namespace {

// Byte position in the item file. Entries are four bytes apart, so the value of kind 5 is read at
// 12120.
constexpr u64 kPickupValueOffset = 12100;
constexpr u32 kWeaponRankByte = 3;  // of the unit record's weapon record
constexpr u32 kWeaponRankTop = 5;
constexpr u32 kLevelUpProjectile = 49;

const SBattleRulesServices& Growth() { return g_BattleRulesServices; }
IBattleRulesForces* Forces() { return g_BattleRulesServices.forces; }
IBattleRulesChapter* Chapter() { return g_BattleRulesServices.chapter; }

f32 Param(u32 n) { return static_cast<f32>(g_BattleParamTable.GetWord(n)); }

// Without a forces service each skill reads 0, which leaves the plain values and chances
// unchanged.
u32 SkillValue(const CForce* force, u32 skill) {
  return Forces() ? Forces()->LeaderSkillValue(force, skill) : 0;
}

// Null for a missing force or an index outside the player slots. Callers use that as the test for
// a force that has no growth to change.
SForceUnitRecord* UnitRecordOf(const CForce* force) {
  if (!force || force->index < 0 || static_cast<u32>(force->index) >= kBattlePlayerSlots) return nullptr;
  return &g_BattleGlobals.forceUnitRecords[force->index];
}

// True only for a leader on the field whose vitals could be read. The force is dereferenced at
// once, so the caller must have ruled out null.
bool GetVitals(const CForce* force, SLeaderVitals* v) {
  return force->leaderCommand && Forces() && Forces()->GetLeaderVitals(force, v);
}
void SetVitals(CForce* force, const SLeaderVitals& v) {
  if (Forces()) Forces()->SetLeaderVitals(force, v);
}

}  // namespace

i32 GetPickupValue(u32 kind) {
  if (kind >= kForcePickupKinds) return 0;
  const CDataFile& file = g_ItemTable.GetFile();
  // The bound covers the two bytes read, not the four-byte stride: for kind 17 the value starts at
  // 12168 and a file of 12170 bytes is long enough.
  const u64 at = kPickupValueOffset + u64{kind} * 4;
  if (!file.GetData() || at + 2 > file.GetSize()) return 0;
  // The value is signed, so callers that need an unsigned amount first raise it to 0.
  i16 value;
  std::memcpy(&value, file.GetData() + at, sizeof(value));
  return value;
}

// Where a gain has two forms, a leader on the field is changed through its vitals and a dormant
// one through its troop record. The report and the sound come after the switch, so a kind in range
// that does nothing, such as 11, is still logged with amount 0 and still plays sound 8.
void ApplyForceEffect(CForce* force, u32 kind, bool report, bool sound, u32 extra) {
  if (!force || kind >= kForcePickupKinds) return;
  SBattleGlobals& g = g_BattleGlobals;
  const i32 v = GetPickupValue(kind);
  // A negative value cast straight to u32 would become a huge heal or reward.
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
        // Value 30 with skill 37 at 5 heals 300 + 50 = 350. The full 350 is reported even when the
        // clamp lets less of it through.
        const i64 heal = i64{v} * 10 + 10 * i64{SkillValue(force, 37)};
        vitals.life = std::clamp(vitals.life + static_cast<f32>(heal), 0.0f, vitals.maxLife);
        SetVitals(force, vitals);
        amount = heal;
      } else {
        // A dormant troop heals by the bare value, without the factor ten or skill 37: value 30
        // gives 30 here and 300 on the field.
        if (troop) HealTroopLeader(troop, positive);
        amount = v;
      }
      break;
    case 3:
      if (command) {
        vitals.gaugeA = std::clamp(vitals.gaugeA + 1000.0f, 0.0f, vitals.gaugeAMax);
        SetVitals(force, vitals);
      } else if (troop) {
        // The dormant gauge is set, not raised. From 2500 of 3000 it goes to 1000, while a leader
        // on the field would reach 3000.
        troop->gaugeA = std::min(1000.0f, troop->gaugeAMax);
      }
      amount = i64{v} * 10;
      break;
    case 4:
      if (command) {
        // The amount stays 0 for this kind, so the log entry carries no number.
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
      // This repeats the product AddForcePickupCount awards for one pick-up, so the two must
      // change together: value 6 at level floor 3 logs 18 and gives 18 experience.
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
      // Skills 40 and 23 are both added to the percent thresholds of the drop, and the level floor
      // copy picks the drop row.
      RollSkillDrop(g_pForceTable, g.levelFloorCopy, extra, SkillValue(force, 40), SkillValue(force, 23));
      break;
    case 15:
      SetFieldSkillFlag(g_pForceTable);
      break;
    case 16:
      RollFieldMaterial(g_pForceTable, g.difficulty, SkillValue(force, 23));
      break;
    case 17:
      g.bonusTotal = std::min(g.bonusTotal + 1, kBonusTotalCap);
      break;
    default:  // 10-13: nothing
      break;
  }
  if (report && Growth().hudPanels) Growth().hudPanels->LogPickup(force, kind, static_cast<u32>(amount));
  if (sound && Growth().sound) Growth().sound->PlaySoundEffect(soundId, 0);
}

// The count and the experience are independent: a count already at its cap gains nothing, but the
// experience is still paid for all n.
void AddForcePickupCount(CForce* force, u32 n, u32 kind) {
  if (!force) return;
  u8& count = kind == 6 ? force->pickupCountA : force->pickupCountB;
  // The sum is taken in 64 bits before the cap. In a u8 a count of 99 plus 200 would wrap to 43.
  count = static_cast<u8>(std::min<u64>(u64{count} + n, kForcePickupCountCap));
  const u64 gained = static_cast<u64>(std::max(GetPickupValue(kind), 0)) * g_BattleGlobals.levelFloor * n;
  AddForceExperience(force, static_cast<u32>(std::min<u64>(gained, 0xFFFFFFFFu)));
}

// Adds experience to the growth record and, on a level-up, tells the HUD and lets the leader
// celebrate. A force without a unit record gains nothing.
void AddForceExperience(CForce* force, u32 n) {
  SForceUnitRecord* unit = UnitRecordOf(force);
  if (!unit) return;
  CCharaGrowth growth;
  static_assert(sizeof(growth) == sizeof(unit->growth));
  // The record holds growth as raw bytes, so it is worked on as a typed copy. Nothing sticks until
  // the copy is written back.
  std::memcpy(&growth, unit->growth, sizeof(growth));
  const u32 before = growth.m_level;
  const u32 type = growth.m_charaId == kBattleCustomChara ? 5 : 0;
  const bool rose = growth.AddExperience(n, 0, type, nullptr);
  // Written back before the early return, since experience that does not reach the next level must
  // be kept too.
  std::memcpy(unit->growth, &growth, sizeof(growth));
  if (!rose) return;
  if (Growth().hudPanels) Growth().hudPanels->OnForceLevelUp(force, before, growth.m_level);
  // A player's leader on the field celebrates the rise (online, only the
  // local player's).
  const u32 player = g_pForceTable ? g_pForceTable->GetPlayerSlotOfForce(force) : 2;
  const bool online = (g_BattleGlobals.flags & eBF_ONLINE) != 0;
  if (force->leaderCommand && player < 2 && (!online || player == g_BattleGlobals.localPlayer)) {
    if (Growth().sound) Growth().sound->PlaySoundEffect(6, 0);
    SpawnForceProjectile(force, kLevelUpProjectile);
  }
}

// Adds points to the growth rank and pulls the equipped weapon's rank up after it. Once either
// rank is at its top, the points are dropped without being stored.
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
  // The weapon rank only moves up. A rank 3 weapon stays at 3 when the growth rank rises from 1 to
  // 2, yet the HUD is told of the rise.
  if (weaponRank < growth.m_weaponRank) weaponRank = growth.m_weaponRank;
  if (Growth().hudPanels) Growth().hudPanels->OnForceRankUp(force);
}

namespace {

// The rank point factor of the force's growth rank.
i64 RankPointFactor(const CForce* force) {
  const SForceUnitRecord* unit = UnitRecordOf(force);
  if (!unit || !Chapter()) return 0;
  CCharaGrowth growth;
  std::memcpy(&growth, unit->growth, sizeof(growth));
  const u32 mode = g_BattleGlobals.gameMode;
  // With a rank value of 100 and parameter 78 at 100, parameter 81 at 10 gives 100 x 10 x 100 x
  // 0.0001 = 10 in modes 1 and 2. In the other modes parameter 82 at 20 gives 20.
  const f32 modeFactor = (mode == 1 || mode == 2) ? Param(81) : Param(82);
  return SaturateToInt<i64>(static_cast<f32>(Chapter()->RankPointValue(growth.m_weaponRank)) * modeFactor * Param(78) *
                          0.0001f);
}

u32 WithSkill42(const CForce* force, i64 p) {
  const u32 skill = SkillValue(force, 42);
  // Skill 42 is a percentage on top: 50 turns 40 points into 60. At 0 the step is skipped, which
  // also spares large values the rounding of a trip through f32.
  if (skill) p = SaturateToInt<i64>((static_cast<f32>(skill) / 100.0f + 1.0f) * static_cast<f32>(p));
  return static_cast<u32>(std::clamp<i64>(p, 0, 0xFFFFFFFF));
}

}  // namespace

// Pays experience and rank points for a batch of defeats. The experience total on the force grows
// even when it has no unit record to level up; the officer bonus touches experience only.
void AwardExperience(CForce* force, const CTroop* troop, f32 base, bool officerBonus) {
  if (!force) return;
  SBattleGlobals& g = g_BattleGlobals;
  // Base 1 with parameter 75 at 5 gives 0.5, raised to 1 before the level floor multiplies it, so
  // level floor 3 pays 3.
  const f32 x = std::max(base * Param(75) * 0.1f, 1.0f);
  // The parameters come from a data file: any float. (i32 ends keep the
  // product with the level floor inside i64.)
  i64 n = SaturateToInt<i32>(x);
  // For whole parameters the 0.7 takes one off the sum after truncation: 20 - 0.7 + 1 = 20.3
  // becomes 20.
  if (officerBonus && troop && troop->rank < 4) n = SaturateToInt<i32>(Param(74) - 0.7f + static_cast<f32>(n));
  const u32 amount = static_cast<u32>(std::clamp<i64>(n * g.levelFloor, 0, 0xFFFFFFFF));
  force->experienceGained += amount;
  AddForceExperience(force, amount);
  const i64 f = RankPointFactor(force);
  // At least one point, even when the factor is 0 because there is no chapter service.
  const i64 p = SaturateToInt<i64>(std::max(static_cast<f32>(f) * base, 1.0f));
  AddForceRankPoints(force, WithSkill42(force, p));
}

// Here the level floor multiplies before the cut to a whole number, unlike in AwardExperience.
// With parameter 75 at 5 and level floor 3, 0.5 x 3 = 1.5 pays 1, not 3. A group leader pays
// parameter 74 instead, so 20 x 3 = 60.
void AwardKillExperience(CForce* force, bool groupLeader) {
  if (!force) return;
  const f32 t = groupLeader ? Param(74) : Param(75) * 0.1f;
  const u32 n = static_cast<u32>(std::max<i64>(SaturateToInt<i64>(t * static_cast<f32>(g_BattleGlobals.levelFloor)), 1));
  force->experienceGained += n;
  AddForceExperience(force, n);
  AddForceRankPoints(force, WithSkill42(force, std::max<i64>(RankPointFactor(force), 1)));
}

// Only the first decimal digit is carried: whole units are dropped by the remainder, and digits
// past the first are cut off. Four calls with 0.35 add 3 each and reach 3, 6, 9 and 12; the fourth
// returns true and leaves 2.
bool AccumulateTenths(CForce* force, f32 value) {
  const i64 t = SaturateToInt<i64>(value * 10.0f);
  force->tenths = static_cast<u8>(force->tenths + static_cast<u8>(t % 10));
  // Carry and digit are each below 10, so the sum is at most 18 and one subtraction is enough.
  if (force->tenths < 10) return false;
  force->tenths = static_cast<u8>(force->tenths - 10);
  return true;
}

// ---- boxes and drops

namespace {

constexpr u32 kPickupFirstItemSet = 500;
constexpr u32 kBoxDrawLimit = 32;  // items a set box holds at most
constexpr u32 kBoxRunLimit = 31;   // a run of equal items in one field event
constexpr u32 kFieldEventItem = 42;    // {item, box, count}
constexpr u32 kFieldEventNewItem = 53;  // {item}: not yet known
constexpr u32 kModeZeroBoxBits = 32;
constexpr u32 kEventHudBoxBits = 64;
constexpr u16 kBoxOpenMotion = 1672;
constexpr f32 kBoxTimer = 70.0f;
constexpr u32 kRareGrade = 4;
constexpr u32 kSkillCounterTop = 10000;
constexpr u32 kRarityClassTop = 3;
constexpr u32 kDropRowWeights = 5;
constexpr u32 kDropRowGains = 5;     // bytes 5-9
constexpr u32 kDropRowLevelCap = 10;
constexpr u32 kFieldMaterialSets = 8;  // u16 item set ids of tiers 0-3
constexpr u32 kFieldSkill = 16;
constexpr u32 kFieldTierTop = 3;
constexpr u32 kMaterialCountCap = 999;

// (next value >> 16) mod 100 + 1 of the shared generator.
u32 PercentRoll() { return (StepSharedRandom() >> 16) % 100 + 1; }
u32 NextBit16() { return (StepSharedRandom() >> 16) & 1; }

// Set ids start at 500, so 503 is the fourth set. The lower bound keeps the subtraction from
// wrapping for smaller ids.
const S_RANDOM_SET* ItemSet(u32 set) {
  return set >= kPickupFirstItemSet ? g_ItemTable.GetRandomSet(set - kPickupFirstItemSet) : nullptr;
}

bool IsMaterial(u32 item) {
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(item);
  return record && record->category == eITEM_MATERIAL;
}
bool IsRare(u32 item) {
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(item);
  return record && record->grade >= kRareGrade;
}

// An event carries nine values; the ones used here fill the first three and the rest stay 0.
void PushFieldEvent(u32 kind, u32 a, u32 b, u32 c) {
  if (!Growth().fieldEvents) return;
  const u32 values[9] = {a, b, c, 0, 0, 0, 0, 0, 0};
  Growth().fieldEvents->PushFieldEvent(kind, values);
}

i32 FieldGoalRow() { return Chapter() ? Chapter()->CurrentFieldGoalRow() : -1; }

// Goal progress of the current field for a material taken; non-zero when a goal advanced.
u32 CountFieldMaterial(u32 item, u32 count, u32 notify) {
  const i32 row = FieldGoalRow();
  const i32 material = g_ItemTable.GetSubIndex(item);
  // Either lookup may answer with a negative number for none, so this test has to come before the
  // casts.
  if (row < 0 || material < 0) return 0;
  return g_ProgressData.AddGoalProgress(static_cast<u32>(row), static_cast<u32>(material), count, notify);
}

S_EQUIP_ITEM_STATE* RosterSkill(u32 skill) {
  return skill < kEquipItemCount ? &g_RosterData.m_equipItems[skill] : nullptr;
}
// The growth counter: the record's first u16.
u16 SkillCounter(const S_EQUIP_ITEM_STATE& s) { return static_cast<u16>(s.byte0 | (s.byte1 << 8)); }
// Low byte first, to match SkillCounter. The callers keep the counter at 10000 or below, which
// fits the two bytes.
void SetSkillCounter(S_EQUIP_ITEM_STATE& s, u32 counter) {
  s.byte0 = static_cast<u8>(counter);
  s.byte1 = static_cast<u8>(counter >> 8);
}
// One working level more while the committed level is below the top; the
// counter starts over.
void AdvanceSkillRecord(S_EQUIP_ITEM_STATE& s) {
  // The committed level decides whether there is room, but the pending level is the one raised,
  // and it is held at the maximum. The counter restarts even if no level was added.
  if (s.level < kMaxEquipItemLevel)
    s.pending = static_cast<u8>(std::min<i32>(static_cast<i8>(s.pending) + 1, kMaxEquipItemLevel));
  SetSkillCounter(s, 0);
}

const u8* FieldRecord() { return Chapter() ? Chapter()->CurrentFieldRecord() : nullptr; }

// Game mode 3's box: the content of the event data's box table entry.
bool OpenExplorationBox(u32 boxIndex) {
  const std::array<u8, 8>* entry = GetLayoutRecordD(GetBattleFirstEventData(), boxIndex);
  // A box without an entry is not marked as opened. One with negative or unusable content still
  // is, since it reaches the end of the function.
  if (!entry) return false;
  i16 content;
  std::memcpy(&content, entry->data() + 4, sizeof(content));
  bool rare = false;
  if (content >= 0 && static_cast<u32>(content) < kItemCount) {
    const u32 item = static_cast<u32>(content);
    PushFieldEvent(kFieldEventItem, item, boxIndex, 1);
    if (IsMaterial(item)) (void)CountFieldMaterial(item, 1, 1);
    rare = IsRare(item);
  } else if (const S_RANDOM_SET* set = content >= 0 ? ItemSet(static_cast<u32>(content)) : nullptr) {
    const u32 smallest = set->reserved20[0];
    const u32 largest = set->reserved20[1];
    // The bounds are inclusive: 2 and 4 give 2, 3 or 4 items. If the first is not the smaller, the
    // second is taken without a draw.
    u32 n = smallest < largest ? smallest + RandomBelow(largest - smallest + 1) : largest;
    n = std::min(n, kBoxDrawLimit);  // the drawn list's room
    i32 drawn[kBoxDrawLimit];
    u32 count = 0;
    for (u32 i = 0; i < n; ++i) {
      // Each draw is made from the whole set, so the same item can come up more than once.
      const i32 item = DrawItemOfSet(static_cast<u32>(content));
      if (item >= 0) drawn[count++] = item;
    }
    // Sorting puts equal items side by side, which the run loop needs: 7, 3, 7 becomes one event
    // for a single 3 and one for two 7s. A box of 32 equal items sends 31 and then 1.
    std::sort(drawn, drawn + count);
    // Stays 1 until a run advances a goal, then 0 for the remaining runs of the same box.
    u32 notify = 1;
    for (u32 i = 0; i < count;) {
      u32 run = 1;
      while (i + run < count && run < kBoxRunLimit && drawn[i + run] == drawn[i]) ++run;
      const u32 item = static_cast<u32>(drawn[i]);
      PushFieldEvent(kFieldEventItem, item, boxIndex, run);
      if (IsMaterial(item) && CountFieldMaterial(item, run, notify)) notify = 0;
      rare = rare || IsRare(item);
      i += run;
    }
  }
  // The mask has 64 bits, and shifting by 64 or more is undefined, so larger indices are left
  // unrecorded.
  if (g_pBattleEventHudState && boxIndex < kEventHudBoxBits)
    g_pBattleEventHudState->Data().openedBoxes |= u64{1} << boxIndex;
  return rare;
}

void OpenStoryBox(CForce* force, u32 item, u32 boxIndex) {
  const bool material = IsMaterial(item);
  const i32 index = g_ItemTable.GetSubIndex(item);
  // Only materials have a known flag here. For any other item this is false, and the new-item
  // event goes out at each opening.
  const bool known = material && index >= 0 && IsGameFlagSet(eFLAG_MATERIAL + static_cast<u32>(index));
  PushFieldEvent(kFieldEventItem, item, boxIndex, 1);
  if (CCharacter* c = force->character) {
    c->m_requestedActionId = kBoxOpenMotion;
    c->m_stateB |= kCharaStateBRequest;
  }
  if (Growth().frame) Growth().frame->NoteBoxOpened();
  force->boxTimer = kBoxTimer;
  if (!known) PushFieldEvent(kFieldEventNewItem, item, 0, 0);
  // The field keeps 32 opened bits; a larger index has none.
  if (boxIndex < kModeZeroBoxBits && Chapter()) Chapter()->SetFieldBoxBit(boxIndex);
}

}  // namespace

// An id from the item range is returned without a draw. Ids between that range and 500 name
// neither an item nor a set and give -1.
i32 DrawItemOfSet(u32 set) {
  if (set < kItemCount) return static_cast<i32>(set);
  const S_RANDOM_SET* record = ItemSet(set);
  if (!record) return -1;
  u32 eligible[std::size(record->items)];
  u32 count = 0;
  // Entries outside the item range are skipped. An item listed twice is kept twice and is twice as
  // likely.
  for (u16 item : record->items)
    if (item < kItemCount) eligible[count++] = item;
  if (count == 0) return -1;
  return static_cast<i32>(eligible[RandomBelow(count)]);
}

// Mode 3 ignores the item argument and takes the content from the event data. Its sound is 75 if
// something rare came out and 74 otherwise.
void OpenFieldBox(CForce* force, u32 item, u32 boxIndex, bool sound) {
  if (!force) return;
  const u32 mode = g_BattleGlobals.gameMode;
  bool rare = false;
  if (mode == 3)
    rare = OpenExplorationBox(boxIndex);
  else if (mode == 0)
    OpenStoryBox(force, item, boxIndex);
  if (sound && Growth().sound) Growth().sound->PlaySoundEffect(mode == 3 ? (rare ? 75 : 74) : 8, 0);
}

// Works in four stages: draw a rarity class, draw a skill of that class, grow the skill's roster
// record, and list the skill with a level in the force table. The roster is changed even when the
// reward list is already full.
void RollSkillDrop(CForceTable* table, u32 row, u32 extra, u32 bonusA, u32 bonusB) {
  const u8* drop = Chapter() ? Chapter()->DropRow(row) : nullptr;
  if (!table || !drop) return;
  // The class: the first whose running sum of weights reaches the draw.
  u32 total = 0;
  for (u32 k = 0; k < kDropRowWeights; ++k) total += drop[k];
  // The draw is scaled to the sum of the weights, so they need not add up to 100. With 60, 30 and
  // 10 a draw of 75 passes 60 and stops at 90, which is class 1.
  const u32 d = RandomBelow(total);
  u32 rarity = 0;
  for (u32 k = 0, sum = 0; k < kDropRowWeights; ++k) {
    sum += drop[k];
    if (sum >= d) {
      rarity = k;
      break;
    }
  }
  // Both bonuses are percentage points: parameter 84 at 5 with a bonus of 10 lifts the class in 15
  // of 100 rolls. The sum is 64 bits wide so that it cannot wrap.
  if (u64{PercentRoll()} <= u64{g_BattleParamTable.GetWord(84)} + bonusA + bonusB) ++rarity;
  // There are five weights but class 3 is the highest used, so the last weight and a lift from
  // class 3 both end there.
  rarity = std::min(rarity, kRarityClassTop);
  u32 candidates[kEquipItemCount];
  u32 count = 0;
  for (u32 skill = 0; skill < kEquipItemCount; ++skill) {
    const S_EQUIP_ITEM_RECORD* record = g_ItemTable.GetEquipItem(skill);
    if (record && record->kind == rarity) candidates[count++] = skill;
  }
  if (count == 0) return;  // the data promise a skill of every class
  const u32 skill = candidates[RandomBelow(count)];
  S_EQUIP_ITEM_STATE& state = *RosterSkill(skill);
  // A gain past the row's five reads none.
  const u32 gain = extra < kDropRowGains ? drop[kDropRowWeights + extra] : 0;
  // A gain of 3 with parameter 83 at 50 adds 150. The cap doubles as the mark of a full counter,
  // which the growth test below compares for equality.
  const u64 counter = u64{SkillCounter(state)} + u64{gain} * g_BattleParamTable.GetWord(83);
  SetSkillCounter(state, static_cast<u32>(std::min<u64>(counter, kSkillCounterTop)));
  const i32 level = static_cast<i8>(state.pending);
  const i32 cap = drop[kDropRowLevelCap];
  bool grew = false;
  i32 next = 0;
  // A skill the roster lacks grows at once, whatever its counter says. Otherwise the counter must
  // be full and the level below the row's cap before a roll is even made.
  if (!(state.flags & kEquipItemObtained) && level == 0) {
    grew = true;
    next = g_ItemTable.GetEquipItem(skill)->startLevel;
  } else if (SkillCounter(state) == kSkillCounterTop && level < cap &&
             u64{PercentRoll()} <= u64{g_BattleParamTable.GetWord(85)} + bonusA + bonusB) {
    grew = true;
    next = level + 1;
  }
  i32 handed = next;
  // Also taken when a new skill's start level is 0, so the level handed over then comes from the
  // draw below.
  if (!grew || next == 0) {
    // A quarter of the level sets the spread. Level 12 gives 3, so up to 2 levels come off; level
    // 7 gives 1, which counts as no spread.
    const i32 q = SaturateToInt<i32>(static_cast<f32>(level) * 0.25f);
    const u32 spread = q > 1 ? static_cast<u32>(q) : 0;
    const u32 drawn = RandomBelow(spread);
    // Used for the comparison only; the value handed over takes fresh draws. Merging them would
    // change how many numbers are taken from the shared generator.
    const u32 b = NextBit16();
    if (static_cast<u32>(level - static_cast<i32>(drawn)) > static_cast<u32>(cap - static_cast<i32>(b)))
      handed = cap - static_cast<i32>(NextBit16());
    else
      handed = level - static_cast<i32>(RandomBelow(spread));
  }
  if (grew) AdvanceSkillRecord(state);
  // The two arrays share one index, so id and level must be written together before the count
  // moves.
  if (table->rewardCount < kForceSkillRewards) {
    table->skillIds[table->rewardCount] = static_cast<i32>(skill);
    table->skillLevels[table->rewardCount] = static_cast<u32>(handed);
    ++table->rewardCount;
  }
}

void SetFieldSkillFlag(CForceTable* table) {
  if (!table || g_BattleGlobals.gameMode != 3) return;
  const u8* field = FieldRecord();
  const S_EQUIP_ITEM_STATE* skill = field ? RosterSkill(field[kFieldSkill]) : nullptr;
  if (skill && !(skill->flags & kEquipItemObtained)) table->fieldSkillFlag = 1;
}

void RollFieldMaterial(CForceTable* table, u32 tier, u32 bonus) {
  if (!table || g_BattleGlobals.gameMode != 3) return;
  // The roll comes before the field record is checked, so the shared generator advances even if
  // nothing is given. At tier 3 no roll is made.
  if (tier < kFieldTierTop && u64{PercentRoll()} <= u64{g_BattleParamTable.GetWord(85)} + bonus) ++tier;
  const u8* field = FieldRecord();
  if (!field || tier > kFieldTierTop) return;
  u16 setId;
  // The ids are two bytes each from byte 8 on, so tier 2 is read from bytes 12 and 13.
  std::memcpy(&setId, field + kFieldMaterialSets + 2 * tier, sizeof(setId));
  const S_RANDOM_SET* set = ItemSet(setId);
  if (!set) return;
  u32 materials[std::size(set->items)];
  u32 count = 0;
  for (u16 item : set->items)
    if (item < kItemCount && IsMaterial(item)) materials[count++] = item;
  if (count == 0) return;  // an empty set gives nothing
  const u32 item = materials[RandomBelow(count)];
  const i32 index = g_ItemTable.GetSubIndex(item);
  // The index addresses a fixed array in the force table, so it is checked before anything is
  // counted.
  if (index < 0 || static_cast<u32>(index) >= kForceMaterialCount) return;
  u32& held = table->materialCounts[index];
  // The battle's own count stops at 999, while the roster below is handed one more each time.
  held = std::min(held + 1, kMaterialCountCap);
  g_RosterData.AddMaterial(static_cast<u32>(index), 1);
  if (Growth().frame) Growth().frame->ShowItemCount(item, 1);
  (void)CountFieldMaterial(item, 1, 1);
  if (g_pBattleEventHudState) ++g_pBattleEventHudState->Data().materialPickups;
}

// ---- weapons and projectiles

namespace {

// The default weapon of the class of the force's equipped weapon; false
// without a unit record or a class.
bool DefaultWeaponOfClass(const CForce* force, CEquipItem* out) {
  // A null force is caught here too, so the two grant functions need no test of their own. The
  // output is left alone on failure.
  const SForceUnitRecord* unit = UnitRecordOf(force);
  if (!unit) return false;
  CEquipItem equipped;
  static_assert(sizeof(equipped) == sizeof(unit->weapon));
  std::memcpy(&equipped, unit->weapon, sizeof(equipped));
  const u32 weaponClass = equipped.GetWeaponClass();
  if (weaponClass == kNoWeaponClass) return false;
  *out = MakeWeapon(GetWeaponSlotIndex(weaponClass, 0));
  UpdateMainElement(*out);
  return true;
}

// The record just after the eight ordinary ones, 0 to 7. It also serves as the end of the search
// for an empty record.
constexpr u32 kRewardWeaponRecord = 8;

CEquipItem ItemRecord(const CForce* force, u32 i) {
  CEquipItem item;
  static_assert(sizeof(item) == sizeof(force->itemRecords[0]));
  std::memcpy(&item, force->itemRecords[i], sizeof(item));
  return item;
}

void Launch(CCharacter* character, IBattleShotServices* shots, u32 id) {
  // The id is checked before it is narrowed: 65585 cut to 16 bits would launch projectile 49.
  const ShotParam* shot = id < 0xFFFF ? shots->GetShotParam(static_cast<u16>(id)) : nullptr;
  if (!shot) return;
  const orgl::S_FLOAT_MATRIX44* bone =
      character->GetBoneMatrix(static_cast<u32>(std::max<i16>(character->m_weaponBone, 0)));
  CProjectile* spawned[16] = {};
  (void)shots->SpawnAimedProjectiles(character, shot, bone, 1, -1.0f, 0, spawned, 16);
}

// The character counts only while the force has a leader command, so a character pointer alone
// launches nothing.
CCharacter* LeaderCharacter(const CForce* force) { return force && force->leaderCommand ? force->character : nullptr; }

}  // namespace

void GrantForceWeaponReward(CForce* force) {
  CEquipItem weapon;
  if (!DefaultWeaponOfClass(force, &weapon)) return;
  // Whatever the reward record held is replaced.
  std::memcpy(force->itemRecords[kRewardWeaponRecord], &weapon, sizeof(weapon));
}

void GrantForceWeaponUpgrade(CForce* force) {
  CEquipItem weapon;
  if (!DefaultWeaponOfClass(force, &weapon)) return;
  for (u32 i = 0; i < kRewardWeaponRecord; ++i) {
    if (!ItemRecord(force, i).IsEmpty()) continue;
    std::memcpy(force->itemRecords[i], &weapon, sizeof(weapon));
    return;
  }
}

void SpawnForceProjectile(CForce* force, u32 id) {
  CCharacter* character = LeaderCharacter(force);
  IBattleShotServices* shots = g_BattleWorldServices.shots;
  if (character && shots) Launch(character, shots, id);
}

void SpawnForceProjectileSet(CForce* force, i32 set) {
  CCharacter* character = LeaderCharacter(force);
  IBattleShotServices* shots = g_BattleWorldServices.shots;
  // The range test precedes the cast to u16, which would turn a negative set into a valid-looking
  // id.
  if (!character || !shots || set < 0 || set >= 0xFFFF) return;
  const ShotTimeline* timeline = shots->GetShotTimeline(static_cast<u16>(set));
  if (!timeline) return;
  // The slots that hold a shot are all launched within this one call; 0xFFFF marks an empty slot.
  for (const ShotTimelineSlot& slot : timeline->slots)
    if (slot.shotId != 0xFFFF) Launch(character, shots, slot.shotId);
}
