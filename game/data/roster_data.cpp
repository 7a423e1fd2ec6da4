/*
 * Keeps the campaign's roster: growth per character, weapon lists per owner, slot records, item
 * stocks, equip item levels and money. Reset builds a new campaign, SanitizeLoaded refuses or
 * clamps loaded values, and OnLoaded refills fields that come from the data tables. Growth records
 * point to weapons and slot records by index, so removing or sorting entries must also correct
 * those indices. The getters with a `raw` parameter return a default in place of a record whose
 * add-on is absent, while the stored record stays as it is.
 */
#include "game/data/roster_data.h"

#include <algorithm>
#include <cstring>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/text_buffer.h"

CRosterData g_RosterData = {};
CCharaNoticeRecord g_CharaNoticeRecord = {};

namespace {

constexpr u32 kAchievementMoneySpent = 34;
constexpr u32 kMoneySpentAchievement = 100000;
// Only the low ten bits of a character's mask count as notices; both queries ignore the rest.
constexpr u32 kNoticeMask = 0x03FF;
// {chara whose growth is taken, chara that takes it} after every load.
constexpr u8 kLinkedGrowth[][2] = {{19, 66}, {46, 67}, {60, 68}};

// Returned by the getters for records whose add-on is absent, one weapon per owner. Reset fills
// these and the slot record below.
CEquipItem s_defaultWeapons[kWeaponOwnerCount];
S_SLOT_RECORD s_defaultSlotRecord;
// Returned for an owner or slot out of range, so callers of GetEquipItem never receive null.
const CEquipItem s_noWeapon = MakeEmptyWeapon();

S_SLOT_RECORD MakeEmptySlotRecord() {
  S_SLOT_RECORD record = {};
  record.kind = kSlotKindEmpty;
  return record;
}

// The sum is taken in 64 bits so that a huge count reaches the cap instead of wrapping: 10 +
// 0xFFFFFFFF would be 9 in 32 bits. The overload below does the same.
u16 AddCapped(u16 stock, u32 count) { return static_cast<u16>(std::min<u64>(u64{stock} + count, kMaxStock)); }

u32 AddCapped(u32 value, u32 n, u32 cap) { return static_cast<u32>(std::min<u64>(u64{value} + n, cap)); }

// An ascending quicksort over [lo, hi]: middle element as pivot, exchanges
// from both ends, recursion on the left part and a loop on the right.
template <typename Key, typename Swap>
void QuickSort(i32 lo, i32 hi, const Key& key, const Swap& swap) {
  // An empty range, such as 0 to -1 for a count of zero, returns at once. The sort is not stable:
  // two entries with equal keys are exchanged.
  while (lo < hi) {
    // The pivot's key is copied, because the exchanges below can move the middle element.
    const i64 pivot = key(lo + (hi - lo) / 2);
    i32 i = lo;
    i32 j = hi;
    while (i <= j) {
      while (key(i) < pivot) ++i;
      while (key(j) > pivot) --j;
      if (i <= j) {
        if (i != j) swap(i, j);
        ++i;
        --j;
      }
    }
    // Here places up to j hold keys no greater than the pivot and places from i on hold keys no
    // smaller, so the two parts can be sorted apart.
    if (lo < j) QuickSort(lo, j, key, swap);
    lo = i;
  }
}

bool IsElementKind(u32 kind) { return kind >= 4 && kind <= 9; }

// Counts the leading run only; a weapon behind an empty slot is not seen. AddWeapon and
// RemoveWeapon keep the list free of such gaps.
u32 CountUntilEmpty(const CEquipItem* weapons, u32 count) {
  u32 n = 0;
  while (n < count && !weapons[n].IsEmpty()) ++n;
  return n;
}

}  // namespace

// ---- Weapons ------------------------------------------------------------------

CEquipItem MakeEmptyWeapon() {
  CEquipItem weapon = {};
  weapon.weaponId = kWeaponEmpty;
  weapon.mainElement = kElementNone;
  // Kind 0 is a real attribute, the one GetWeaponLevelBonus looks for, so unused slots need the
  // explicit none value rather than zero.
  std::memset(weapon.kinds, kAttributeNone, sizeof(weapon.kinds));
  return weapon;
}

// An id out of range gives the empty weapon. The result has rank 0 and no attributes.
CEquipItem MakeWeapon(u32 weaponId) {
  CEquipItem weapon = MakeEmptyWeapon();
  weapon.weaponId = static_cast<u16>(weaponId < kWeaponIdCount ? weaponId : kWeaponEmpty);
  ComputeWeaponGrade(weapon);
  return weapon;
}

// The grade is derived from weapon class and rank, so it must be computed again after either the
// id or the rank changes. A weapon without a record gets 0.
void ComputeWeaponGrade(CEquipItem& weapon) {
  const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(weapon.weaponId);
  weapon.grade = record ? g_CharaParamTable.GetWeaponGrade(CCharaParamTable::GetWeaponClass(record), weapon.rank) : 0;
}

void UpdateMainElement(CEquipItem& weapon) {
  weapon.mainElement = kElementNone;
  u32 best = 0;
  for (u32 i = 0; i < kAttributeSlots; ++i) {
    if (!IsElementKind(weapon.kinds[i])) continue;
    // The first element found is taken even at level 0; a later one must be strictly higher. With
    // element levels 3, 5, 5 the first 5 wins.
    if (weapon.mainElement == kElementNone || weapon.levels[i] > best) {
      weapon.mainElement = weapon.kinds[i];
      best = weapon.levels[i];
    }
  }
}

// Orders the attributes as main element, other elements by falling level, remaining kinds by
// rising number, and last the slot `keep`, counted before the sort. A `keep` at or past the number
// of attributes holds nothing back.
void SortAttributes(CEquipItem& weapon, u32 keep) {
  // Slots after the first empty one take no part and stay where they are.
  u32 count = 0;
  while (count < kAttributeSlots && weapon.kinds[count] < kAttributeNone) ++count;
  i32 mainSlot = -1;
  for (u32 i = 0; i < count && mainSlot < 0; ++i) {
    if (weapon.mainElement != kElementNone && weapon.kinds[i] == weapon.mainElement) mainSlot = static_cast<i32>(i);
  }
  i64 keys[kAttributeSlots];
  // The bands cannot overlap because kinds and levels are bytes. An element at level 9 gets 991,
  // kind 12 gets 2012. The main element is tested first, so it leads even when it is also `keep`.
  for (u32 i = 0; i < count; ++i) {
    const u32 kind = weapon.kinds[i];
    keys[i] = static_cast<i32>(i) == mainSlot ? 0
              : i == keep                     ? 3000
              : IsElementKind(kind)           ? 1000 - static_cast<i64>(weapon.levels[i])
                                              : kind + 2000;
  }
  QuickSort(
      0, static_cast<i32>(count) - 1, [&](i32 i) { return keys[i]; },
      [&](i32 a, i32 b) {
        // The keys are looked up by position, so they have to move along with the attributes they
        // belong to.
        std::swap(keys[a], keys[b]);
        std::swap(weapon.kinds[a], weapon.kinds[b]);
        std::swap(weapon.levels[a], weapon.levels[b]);
      });
}

// Without a record for the set the weapon is left untouched; otherwise everything it held is
// replaced.
void MakeWeaponFromSet(CEquipItem& weapon, u32 set) {
  const S_CHARA_KEYED_RECORD* record = g_CharaParamTable.GetKeyedRecord(set);
  if (!record) return;
  weapon = MakeEmptyWeapon();
  weapon.weaponId = static_cast<u16>(record->key < kWeaponIdCount ? record->key : kWeaponEmpty);
  weapon.rank = 5;
  for (u32 i = 0; i < kAttributeSlots; ++i) {
    weapon.kinds[i] = record->kinds[i] >= kAttributeNone ? 17 : record->kinds[i];
    weapon.levels[i] = std::min<u8>(record->levels[i], 99);
  }
  // Both derived values come last, since they read the id, rank, kinds and levels set above.
  ComputeWeaponGrade(weapon);
  UpdateMainElement(weapon);
}

// Only raises, and only to rank 4 at most: from rank 2, a request for 4 is taken while 1, 2 and 5
// change nothing. MakeWeaponFromSet gives rank 5 directly.
void RaiseRank(CEquipItem& weapon, u32 rank) {
  if (weapon.rank >= kMaxWeaponRank || rank >= 5 || rank <= weapon.rank) return;
  weapon.rank = static_cast<u8>(rank);
  ComputeWeaponGrade(weapon);
}

// Each rank adds 1.25 percent, or 0.75 percent from grade 4 up: rank 4 gives 0.05 at grade 3 and
// 0.03 at grade 4.
f32 GetLevelRate(const CEquipItem& weapon) {
  return static_cast<i8>(weapon.rank) * (weapon.grade >= 4 ? 0.0075f : 0.0125f);
}

// The fraction is cut off, not rounded: rank 3 below grade 4 is 3.75 percent and gives 3.
u32 GetLevelPercent(const CEquipItem& weapon) { return static_cast<u32>(static_cast<i32>(GetLevelRate(weapon) * 100.0f)); }

// An id without a record counts as not absent, so GetEquipItem hands such a weapon out as stored.
bool IsAbsentAddOnWeapon(u32 weaponId) {
  const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(weaponId);
  if (!record || weaponId < kFirstAddOnWeapon || !(record->flags & kWeaponFlagAddOn)) return false;
  return !HasAddOn(kAddOnClassWeapon, static_cast<u32>(WeaponIdToAddOnIndex(weaponId)));
}

bool IsAbsentAddOnSlotKind(u32 kind) {
  return kind >= kFirstAddOnSlotKind && kind < kSlotKindCount && !HasAddOn(kAddOnClassSlotKind, kind - kFirstAddOnSlotKind);
}

u32 GetAddOnWeaponFileId(u32 weaponId) { return GetWeaponImageId(weaponId); }

u32 GetWeaponImageId(u32 weaponId) {
  constexpr u32 kFirstWeaponImage = 16409;
  const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(weaponId);
  return record ? kFirstWeaponImage + record->fileWord : 0;
}

// Not the opposite of IsAbsentAddOnWeapon: for an id below kFirstAddOnWeapon both answer false.
bool IsAddOnWeaponPresent(u32 weaponId) {
  return weaponId >= kFirstAddOnWeapon && HasAddOn(kAddOnClassWeapon, static_cast<u32>(WeaponIdToAddOnIndex(weaponId)));
}

u32 GetAddOnWeaponImageId(u32 weaponId) { return IsAddOnWeaponPresent(weaponId) ? GetWeaponImageId(weaponId) : 0; }

// Asks for the element tied to the weapon id; neither mainElement nor the attribute slots are
// looked at.
bool CEquipItem::HasElement() const { return weaponId < kWeaponIdCount && GetWeaponElement(weaponId) >= 1; }

bool CEquipItem::HasAttribute() const {
  for (const u8 kind : kinds)
    if (kind < kAttributeNone) return true;
  return false;
}

// Like SetAttributeKind, leaves the slot's level and mainElement alone. UpdateMainElement has to
// run afterwards if an element was changed.
void CEquipItem::ClearAttribute(u32 slot) {
  if (slot < kAttributeSlots) kinds[slot] = kAttributeNone;
}

void CEquipItem::SetAttributeKind(u32 slot, u32 kind) {
  if (slot < kAttributeSlots) kinds[slot] = static_cast<u8>(kind);
}

u32 CEquipItem::GetWeaponClass() const {
  const S_WEAPON_RECORD* record = g_CharaParamTable.GetWeapon(weaponId);
  return record ? CCharaParamTable::GetWeaponClass(record) : kNoWeaponClass;
}

// Returns kAttributeSlots when the kind is not there, so compare the result before using it as an
// index. Asking for kAttributeNone does not find an empty slot.
u32 FindAttributeSlot(const CEquipItem& weapon, u32 kind) {
  for (u32 i = 0; i < kAttributeSlots; ++i) {
    if (weapon.kinds[i] < kAttributeNone && weapon.kinds[i] == kind) return i;
  }
  return kAttributeSlots;
}

i32 GetWeaponLevelBonus(const CEquipItem& weapon) {
  const u32 slot = FindAttributeSlot(weapon, 0);
  return slot < kAttributeSlots ? static_cast<i32>(GetAttributeValue(0, weapon.levels[slot])) : 0;
}

// The custom character uses the weapon list named in the look record, so its owner can change
// during a campaign. SanitizeLoaded keeps that byte in range.
u32 GetWeaponOwnerOf(u32 chara) {
  if (chara == kCustomChara) return g_RosterData.m_look.bytes[CCharaLookRecord::kWeaponOwner];
  return g_CharaParamTable.GetWeaponOwner(chara);
}

void GetCharaName(u32 chara, const CCharaLookRecord* look, char* out, u32 outSize) {
  if (!out || outSize == 0) return;
  if (chara < kCustomChara) {
    FormatPersonName(g_PersonTable.GetRecord(chara), out, outSize, false, 0);
    return;
  }
  // Without a look record the custom character's name comes from the roster's own. Ids past the
  // custom character get kInvalidName.
  const char* name = chara == kCustomChara ? (look ? look : &g_RosterData.m_look)->GetName() : kInvalidName;
  WriteText(out, outSize, name, CCharaLookRecord::kNameSize);
}

// ---- Equip items --------------------------------------------------------------

u32 GetEquipItemAttributeKind(u32 item, u32 i) {
  const S_EQUIP_ITEM_RECORD* record = g_ItemTable.GetEquipItem(item);
  return record && i < 4 ? record->attributes[i] : kAttributeNone;
}

bool HasEquipItemAttribute(u32 item, u32 i) { return GetEquipItemAttributeKind(item, i) < kAttributeNone; }

// Uses the level already applied, not the pending one. The item's range is tested because it also
// indexes m_equipItems.
f32 GetEquipItemAttributeValue(u32 item, u32 i) {
  if (item >= kEquipItemCount || !HasEquipItemAttribute(item, i)) return 0.0f;
  return GetAttributeValue(GetEquipItemAttributeKind(item, i), g_RosterData.m_equipItems[item].level);
}

// Level changes take two steps: this sets `pending` to level + 1, and ApplyLevelUp makes it the
// level. Calling it twice still raises by one, and at the highest level `pending` is left as it
// was.
void PrepareLevelUp(u32 item) {
  if (item >= kEquipItemCount) return;
  S_EQUIP_ITEM_STATE& state = g_RosterData.m_equipItems[item];
  if (state.level < kMaxEquipItemLevel) state.pending = static_cast<u8>(std::min<u32>(state.level + 1u, kMaxEquipItemLevel));
  state.byte0 = 0;
}

void CancelLevelUp(u32 item) {
  // With both values equal, a following ApplyLevelUp does nothing.
  if (item < kEquipItemCount) g_RosterData.m_equipItems[item].pending = g_RosterData.m_equipItems[item].level;
}

void ApplyLevelUp(u32 item) {
  if (item >= kEquipItemCount) return;
  S_EQUIP_ITEM_STATE& state = g_RosterData.m_equipItems[item];
  if (state.pending == state.level) return;
  state.level = static_cast<u8>(std::min<u32>(state.pending, kMaxEquipItemLevel));
  state.flags |= kEquipItemLevelChanged;
  // An item not yet obtained becomes so with its first applied level change.
  if (!(state.flags & kEquipItemObtained)) state.flags |= kEquipItemObtained | kEquipItemFlag2;
  g_ProgressData.SetBit(eNOTICE_EQUIP_ITEM, false);
}

// Adds up all slots of the same kind, since an item may carry one twice. Asking for kAttributeNone
// gives 0, because empty slots have no value.
f32 GetEquipItemBonus(u32 item, u32 statKind) {
  f32 bonus = 0.0f;
  for (u32 i = 0; i < 4; ++i) {
    if (GetEquipItemAttributeKind(item, i) == statKind) bonus += GetEquipItemAttributeValue(item, i);
  }
  return bonus;
}

bool HasAnyCharaNotice() {
  for (u16 mask : g_CharaNoticeRecord.masks) {
    if (mask & kNoticeMask) return true;
  }
  return false;
}

bool HasCharaNotice(u32 chara) {
  return chara < kRosterCharaCount && (g_CharaNoticeRecord.masks[chara] & kNoticeMask) != 0;
}

// ---- CRosterData --------------------------------------------------------------

void CRosterData::Reset() {
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    m_growth[c].Reset(c, 0, true);
    m_growth[c].m_flags462 |= eGROWTH_IN_ROSTER;
  }
  ResetNameRecord(m_look);
  for (u32 owner = 0; owner < kWeaponOwnerCount; ++owner) {
    for (CEquipItem& weapon : m_weapons[owner]) weapon = MakeEmptyWeapon();
    // Each owner starts with one weapon in slot 0, the place SanitizeLoaded falls back to when an
    // equipped index is out of range.
    m_weapons[owner][0] = MakeWeapon(GetWeaponSlotIndex(owner, 0));
  }
  // The places must be empty before the loop below, because AddSlotRecord takes the first free
  // one.
  for (S_SLOT_RECORD& slot : m_slots) slot = MakeEmptySlotRecord();
  for (u32 kind = 0; kind < kSlotKindCount; ++kind) {
    const S_SLOT_KIND_DESCRIPTOR* descriptor = g_CharaParamTable.GetSlotKind(kind);
    constexpr u32 kAtNewGame = eSLOT_KIND_LISTED | eSLOT_KIND_AT_NEW_GAME;
    // Both flags are required; one of the two alone does not give the kind at the start.
    if (descriptor && (descriptor->flags & kAtNewGame) == kAtNewGame) AddSlotRecord(kind);
  }
  m_secondCounter = m_money = m_spent = m_points = m_koTotal = 0;
  m_conchUses = 0;
  std::memset(m_newItemFlags, 0, sizeof(m_newItemFlags));
  std::memset(m_bytes65280, 0, sizeof(m_bytes65280));
  std::memset(m_materialStock, 0, sizeof(m_materialStock));
  std::memset(m_category1Stock, 0, sizeof(m_category1Stock));
  std::memset(m_category2Stock, 0, sizeof(m_category2Stock));
  for (u32 i = 0; i < kEquipItemCount; ++i) {
    m_equipItems[i] = {};
    m_equipItems[i].index = static_cast<u8>(i);
  }
  std::memset(m_battleItemSets, 0xFF, sizeof(m_battleItemSets));
  m_battleItemSet = 0;
  m_byte65855 = 1;
  m_selectedValue = 0;
  m_byte65857 = 0;
  m_byte65858 = 1;
  // A new campaign has reached no stage; the campaign played before must
  // not leave its facility limit behind.
  m_selectedLimit = 0;
  // The same weapon as in slot 0 above, but kept apart, so later changes to the owned weapon do
  // not reach the default.
  for (u32 owner = 0; owner < kWeaponOwnerCount; ++owner) s_defaultWeapons[owner] = MakeWeapon(GetWeaponSlotIndex(owner, 0));
  s_defaultSlotRecord = MakeEmptySlotRecord();
  // Kind 0 rather than empty: AddSlotRecord searches through the getter, and an empty default
  // would make it overwrite a record whose add-on is absent.
  s_defaultSlotRecord.kind = 0;
}

// Both refusing checks come before the first clamp, so a false result leaves the data as loaded.
bool CRosterData::SanitizeLoaded() {
  for (const auto& owner : m_weapons) {
    for (const CEquipItem& weapon : owner) {
      if (weapon.weaponId > kWeaponEmpty) return false;
    }
  }
  for (const S_SLOT_RECORD& slot : m_slots) {
    if (slot.kind > kSlotKindEmpty) return false;
  }
  for (CCharaGrowth& growth : m_growth) {
    growth.m_level = std::clamp<u32>(growth.m_level, 1, CCharaGrowth::kMaxLevel);
    if (growth.m_equippedWeapon >= kWeaponSlotCount) growth.m_equippedWeapon = 0;
    // Values from kSlotRecordCount up are not places in m_slots, yet those below 20 +
    // kSlotKindCount are kept too.
    if (growth.m_selectedSlot >= 20 + kSlotKindCount) growth.m_selectedSlot = kEmptySlot;
    for (u8& slot : growth.m_equipSlots) {
      if (slot >= kEquipItemCount) slot = kEmptySlot;
    }
    growth.m_weaponRank = static_cast<u8>(std::min<u32>(growth.m_weaponRank, kMaxWeaponRank));
    growth.m_rankPoints = std::min(growth.m_rankPoints, kRankPointsPerRank);
  }
  for (auto& owner : m_weapons) {
    for (CEquipItem& weapon : owner) {
      // A kind out of range becomes no attribute; the slot's level is kept.
      for (u8& kind : weapon.kinds) kind = std::min(kind, kAttributeNone);
    }
  }
  for (S_EQUIP_ITEM_STATE& item : m_equipItems) {
    item.level = static_cast<u8>(std::min<u32>(item.level, kMaxEquipItemLevel));
    item.pending = static_cast<u8>(std::min<u32>(item.pending, kMaxEquipItemLevel));
  }
  // Set places past 55 stay as they are: every reader takes them as empty,
  // and a reset's 255 must store back unchanged.
  if (m_battleItemSet >= kBattleItemSetCount) m_battleItemSet = 0;
  m_koTotal = std::min(m_koTotal, kMaxTotal);
  u8& owner = m_look.bytes[CCharaLookRecord::kWeaponOwner];
  if (owner >= kWeaponOwnerCount) owner = CCharaLookRecord::kDefaultOwner;
  u8& body = m_look.bytes[CCharaLookRecord::kBodyType];
  body = std::min<u8>(body, CCharaLookRecord::kMaxBodyType);
  // The last name byte is forced to zero so that the name ends within its field.
  m_look.bytes[CCharaLookRecord::kNameOffset + CCharaLookRecord::kNameSize - 1] = 0;
  return true;
}

void CRosterData::OnLoaded() {
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(c);
    // Id, type and item index are set from the position and the tables, whatever the loaded data
    // held.
    m_growth[c].m_charaId = c;
    m_growth[c].m_type = record ? record->charaClass : 0;
  }
  for (u32 i = 0; i < kEquipItemCount; ++i) m_equipItems[i].index = static_cast<u8>(i);
  for (const auto& link : kLinkedGrowth) {
    const CCharaGrowth& from = m_growth[link[0]];
    // The level alone decides: with equal levels the second character keeps its own growth, even
    // where other fields differ.
    if (from.m_level != m_growth[link[1]].m_level) m_growth[link[1]].CopyGrowthFrom(from);
  }
}

void CRosterData::AddMoney(u32 n) { m_money = AddCapped(m_money, n, kMaxMoney); }

// Takes no more than there is, and counts only that as spent: with 300 in hand, spending 500
// leaves 0 and adds 300. The achievement is requested again on each later call once the total is
// reached.
void CRosterData::SpendMoney(u32 n) {
  const u32 taken = std::min(n, m_money);
  m_money -= taken;
  m_spent = AddCapped(m_spent, taken, kMaxTotal);
  if (m_spent >= kMoneySpentAchievement) RequestAchievement(kAchievementMoneySpent);
}

// AddTotal and SubtractTotal work on m_secondCounter; m_koTotal is a separate count with the same
// cap.
void CRosterData::AddTotal(u32 n) { m_secondCounter = AddCapped(m_secondCounter, n, kMaxTotal); }

void CRosterData::AddKoTotal(u32 n) { m_koTotal = AddCapped(m_koTotal, n, kMaxTotal); }

void CRosterData::SubtractTotal(u32 n) { m_secondCounter -= std::min(n, m_secondCounter); }

void CRosterData::AddPoints(u32 n) {
  m_points = AddCapped(m_points, n, kMaxMoney);
  // Adding zero points does not raise the flag.
  if (n) SetGameFlag(eFLAG_POINTS_ADDED);
}

// The id is turned into a category and an index within it, as each category has its own stock
// array. Unknown ids and other categories are ignored.
void CRosterData::AddItem(u32 id, u32 count) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
  const i32 index = g_ItemTable.GetSubIndex(id);
  if (!item || index < 0) return;
  switch (item->category) {
    case eITEM_MATERIAL: AddMaterial(static_cast<u32>(index), count); break;
    case eITEM_CATEGORY_1: AddCategory1Item(static_cast<u32>(index), count); break;
    case eITEM_CATEGORY_2: AddCategory2Item(static_cast<u32>(index), count); break;
    default: break;
  }
}

void CRosterData::AddMaterial(u32 n, u32 count) {
  if (n >= kMaterialCount) return;
  m_materialStock[n] = AddCapped(m_materialStock[n], count);
  // The flag is set even when the count is 0 or the stock was already full.
  SetGameFlag(eFLAG_MATERIAL + n);
  CheckMaterialAchievements();
  g_ProgressData.SetBit(eNOTICE_MATERIAL, false);
}

void CRosterData::ClearNewFlags() {
  // Clears one bit and keeps the other flags of the item.
  for (auto& pair : m_newItemFlags)
    for (u8& flags : pair) flags = static_cast<u8>(flags & ~kNewItemFromBattle);
}

void CRosterData::AddCategory1Item(u32 n, u32 count) {
  if (n >= kCategory1Count) return;
  m_category1Stock[n] = AddCapped(m_category1Stock[n], count);
  SetGameFlag(eFLAG_CATEGORY1 + n);
  g_ProgressData.SetBit(eNOTICE_CATEGORY1, false);
}

void CRosterData::AddCategory2Item(u32 n, u32 count) {
  if (n >= kCategory2Count) return;
  m_category2Stock[n] = AddCapped(m_category2Stock[n], count);
  SetGameFlag(eFLAG_CATEGORY2 + n);
}

namespace {

// The stock count of an item of category 0-2; null for other items.
template <typename Roster>
auto* FindStock(Roster& roster, u32 id) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
  const i32 index = g_ItemTable.GetSubIndex(id);
  // Null typed like the stock pointers, so that all returns agree: const for a const roster,
  // writable otherwise. This lets GetItemCount and RemoveItem share the lookup.
  decltype(&roster.m_materialStock[0]) none = nullptr;
  if (!item || index < 0) return none;
  switch (item->category) {
    case eITEM_MATERIAL: return &roster.m_materialStock[index];
    case eITEM_CATEGORY_1: return &roster.m_category1Stock[index];
    case eITEM_CATEGORY_2: return &roster.m_category2Stock[index];
    default: return none;
  }
}

}  // namespace

u32 CRosterData::GetItemCount(u32 id) const {
  const u16* stock = FindStock(*this, id);
  return stock ? *stock : 0;
}

void CRosterData::RemoveItem(u32 id, u32 n) {
  // Stops at zero: removing 5 from a stock of 3 leaves 0. The item's game flag stays set.
  if (u16* stock = FindStock(*this, id)) *stock = static_cast<u16>(*stock - std::min<u32>(*stock, n));
}

// ---- Slot records -------------------------------------------------------------

bool CRosterData::AddSlotRecord(u32 kind) {
  if (kind >= kSlotKindCount) return false;
  for (u32 n = 0; n < kSlotRecordCount; ++n) {
    if (GetSkillSlotRecord(n, false)->kind != kSlotKindEmpty) continue;
    S_SLOT_RECORD& slot = m_slots[n];
    slot = MakeEmptySlotRecord();
    slot.kind = static_cast<u8>(kind);
    slot.byte1 = 3;
    if (const S_SLOT_KIND_DESCRIPTOR* descriptor = g_CharaParamTable.GetSlotKind(kind)) {
      std::memcpy(slot.values, descriptor->values, sizeof(slot.values));
      // The low three descriptor flags become one ability each: binary 101 gives 1, 0, 1.
      for (u32 i = 0; i < 3; ++i) slot.abilities[i] = (descriptor->flags >> i & 1) ? 1 : 0;
    }
    SetGameFlag(eFLAG_SLOT_KIND + kind);
    g_ProgressData.SetBit(eNOTICE_SLOT_RECORD_A, false);
    g_ProgressData.SetBit(eNOTICE_SLOT_RECORD_B, false);
    return true;
  }
  return false;
}

// Closes the gap by moving later records down one place. A character that had selected n now has
// nothing selected, a selection of n + 1 becomes n, and values past the records are not touched.
void CRosterData::RemoveSlotRecord(u32 n) {
  if (n >= kSlotRecordCount) return;
  std::memmove(&m_slots[n], &m_slots[n + 1], sizeof(S_SLOT_RECORD) * (kSlotRecordCount - 1 - n));
  m_slots[kSlotRecordCount - 1] = MakeEmptySlotRecord();
  for (CCharaGrowth& growth : m_growth) {
    if (growth.m_selectedSlot == n) {
      growth.m_selectedSlot = kEmptySlot;
    } else if (growth.m_selectedSlot > n && growth.m_selectedSlot < kSlotRecordCount) {
      --growth.m_selectedSlot;
    }
  }
}

// Never returns null. With `raw` set, the stored record is returned even when its add-on is
// absent; only an index out of range still gives the default.
const S_SLOT_RECORD* CRosterData::GetSkillSlotRecord(u32 n, bool raw) const {
  if (n >= kSlotRecordCount) return &s_defaultSlotRecord;
  if (!raw && IsAbsentAddOnSlotKind(m_slots[n].kind)) return &s_defaultSlotRecord;
  return &m_slots[n];
}

bool CRosterData::HasSlotKind(u32 kind) const {
  for (u32 n = 0; n < kSlotRecordCount; ++n) {
    if (GetSkillSlotRecord(n, false)->kind == kind) return true;
  }
  return false;
}

// Compares addresses, not contents, so `record` must come from GetSkillSlotRecord; a copy does not
// match.
bool CRosterData::IsSlotRecordSelected(const S_SLOT_RECORD* record) const {
  for (const CCharaGrowth& growth : m_growth) {
    if (growth.m_selectedSlot < kSlotRecordCount && GetSkillSlotRecord(growth.m_selectedSlot, false) == record) {
      return true;
    }
  }
  return false;
}

// ---- Owned weapons ------------------------------------------------------------

CEquipItem* CRosterData::GetOwnedWeapon(u32 owner, u32 slot) {
  return owner < kWeaponOwnerCount && slot < kWeaponSlotCount ? &m_weapons[owner][slot] : nullptr;
}

const CEquipItem* CRosterData::GetEquipItem(u32 owner, u32 slot, bool raw) const {
  if (owner >= kWeaponOwnerCount || slot >= kWeaponSlotCount) return &s_noWeapon;
  const CEquipItem& weapon = m_weapons[owner][slot];
  return !raw && IsAbsentAddOnWeapon(weapon.weaponId) ? &s_defaultWeapons[owner] : &weapon;
}

bool CRosterData::AddWeapon(u32 owner, const CEquipItem& weapon) {
  if (owner >= kWeaponOwnerCount) return false;
  for (u32 slot = 0; slot < kWeaponSlotCount; ++slot) {
    // Read through the getter, a weapon with an absent add-on shows as the owner's default, so its
    // slot is not taken for a free one.
    if (!GetEquipItem(owner, slot, false)->IsEmpty()) continue;
    m_weapons[owner][slot] = weapon;
    SetGameFlag(eFLAG_WEAPON + weapon.weaponId);
    return true;
  }
  return false;
}

void CRosterData::RemoveWeapon(u32 owner, u32 slot, u32 chara) {
  if (owner >= kWeaponOwnerCount || slot >= kWeaponSlotCount) return;
  CEquipItem* weapons = m_weapons[owner];
  std::memmove(&weapons[slot], &weapons[slot + 1], sizeof(CEquipItem) * (kWeaponSlotCount - 1 - slot));
  weapons[kWeaponSlotCount - 1] = MakeEmptyWeapon();
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    u8& equipped = m_growth[c].m_equippedWeapon;
    // An index at or above the removed slot moves down one: 3 becomes 2 when slot 1 or slot 3
    // goes. Index 0 stays and then means the weapon that moved into slot 0.
    if (IsSameChara(c, chara) && equipped >= slot && equipped != 0) --equipped;
  }
}

// Needs a pointer into m_weapons; others give false. The lists are treated as one run, so index
// kWeaponSlotCount + 2 is owner 1, slot 2.
bool CRosterData::IsWeaponEquipped(const CEquipItem* weapon) const {
  const CEquipItem* first = &m_weapons[0][0];
  if (weapon < first || weapon >= first + kWeaponOwnerCount * kWeaponSlotCount) return false;
  const u32 index = static_cast<u32>(weapon - first);
  const u32 owner = index / kWeaponSlotCount;
  for (u32 c = 0; c < kRosterCharaCount; ++c) {
    if (GetWeaponOwnerOf(c) == owner && m_growth[c].m_equippedWeapon == index % kWeaponSlotCount) return true;
  }
  return false;
}

// The weapon's class picks both the weapon list and the growth record of that number. Classes 0 to
// 58, 65 and 66 pass, and the test must come before either array is indexed.
bool CRosterData::IsCarriedWeapon(const CEquipItem* weapon) const {
  constexpr u32 kFirstUncarriedOwner = 59, kFirstSharedOwner = 65, kLastSharedOwner = 66;
  if (!weapon) return false;
  const u32 owner = weapon->GetWeaponClass();
  if (owner >= kFirstUncarriedOwner && (owner < kFirstSharedOwner || owner > kLastSharedOwner)) return false;
  for (u32 slot = 0; slot < kWeaponSlotCount; ++slot)
    if (&m_weapons[owner][slot] == weapon) return m_growth[owner].m_equippedWeapon == slot;
  return false;
}

bool CRosterData::HasUnelementedAttributedWeapon() const {
  for (const auto& owner : m_weapons) {
    for (const CEquipItem& weapon : owner) {
      if (weapon.IsEmpty() || weapon.mainElement != kElementNone) continue;
      for (u8 kind : weapon.kinds) {
        if (kind < kAttributeNone) return true;
      }
    }
  }
  return false;
}

// Mode 0 sorts by main element and then rank, other modes by rank and then element. `parallel`,
// when given, needs an entry for each weapon in the leading run, as it is reordered in step.
void CRosterData::SortWeapons(u32 owner, u32 mode, u32* parallel) {
  if (owner >= kWeaponOwnerCount) return;
  CEquipItem* weapons = m_weapons[owner];
  const i32 count = static_cast<i32>(CountUntilEmpty(weapons, kWeaponSlotCount));
  auto element = [&](i32 i) { return i64{static_cast<i8>(weapons[i].mainElement)}; };
  // Subtracting from 7 puts high ranks first: rank 5 gives 2, rank 0 gives 7.
  auto rank = [&](i32 i) { return i64{7} - weapons[i].rank; };
  auto primary = [&](i32 i) { return mode == 0 ? element(i) : rank(i); };
  auto secondary = [&](i32 i) { return mode == 0 ? rank(i) : element(i); };
  // Every chara that uses this owner's list keeps pointing at its weapon.
  auto swap = [&](i32 a, i32 b) {
    std::swap(weapons[a], weapons[b]);
    if (parallel) std::swap(parallel[a], parallel[b]);
    for (u32 c = 0; c < kRosterCharaCount; ++c) {
      if (GetWeaponOwnerOf(c) != owner) continue;
      u8& equipped = m_growth[c].m_equippedWeapon;
      // The second test must be an else; otherwise an index just set to b would be turned straight
      // back to a.
      if (equipped == a) {
        equipped = static_cast<u8>(b);
      } else if (equipped == b) {
        equipped = static_cast<u8>(a);
      }
    }
  };
  QuickSort(0, count - 1, primary, swap);
  // Second pass: each run with equal primary keys is sorted by the secondary key. Exchanges stay
  // inside the run, so the primary order holds.
  for (i32 start = 0; start < count;) {
    i32 end = start;
    while (end + 1 < count && primary(end + 1) == primary(start)) ++end;
    QuickSort(start, end, secondary, swap);
    start = end + 1;
  }
}
