#pragma once
// CRosterData: what the player owns and how the playable charas have grown:
// a growth record per chara, the custom chara's look record, equip items,
// the weapons of each weapon owner, slot records, money and other counters
// and the item stock; one of the save block's sections, saved as its memory
// image. Beside it, outside the save block: the owners' default weapons, the
// default slot record, the generic look table and the chara notice record.
#include <cstddef>

#include "game/data/item_data.h"
#include "game/data/person_data.h"

constexpr u32 kRosterCharaCount = 69;  // growth records of charas 0-68
constexpr u32 kWeaponOwnerCount = 67;
constexpr u32 kWeaponSlotCount = 20;
constexpr u32 kSlotRecordCount = 20;
constexpr u32 kSlotKindCount = 26;
constexpr u32 kSlotKindEmpty = 26;
constexpr u32 kFirstAddOnSlotKind = 16;
constexpr u32 kWeaponIdCount = 363;
constexpr u16 kWeaponEmpty = 363;
constexpr u32 kAttributeSlots = 8;
constexpr u8 kAttributeNone = 46;
constexpr u8 kElementNone = 46;
constexpr u32 kEquipSlots = 5;
constexpr u8 kEmptySlot = 255;
constexpr u32 kMaxWeaponRank = 4;
constexpr u32 kRankPointsPerRank = 100000;
constexpr u32 kMaxEquipItemLevel = 20;
constexpr u32 kMaxStock = 999;
constexpr u32 kBattleItemSetCount = 4;
constexpr u32 kBattleItemSetPlaces = 4;
constexpr u8 kBattleItemEmpty = 56;  // a set place without an item
constexpr u32 kMaxMoney = 999999;
constexpr u32 kMaxTotal = 9999999;
constexpr u32 kLookRecordSize = 116;
constexpr u32 kGenericLookCount = 248;
constexpr u32 kGenericLookFile = 7500;
constexpr u32 kNoWeaponClass = 255;

#pragma pack(push, 1)

// One owned weapon.
struct CEquipItem {
  u16 weaponId;  // 0-362; 363: empty slot
  u8 grade;      // of the weapon's class and rank
  u8 rank;       // 0-4; 5 for a weapon made from a weapon set
  u8 mainElement;  // the kind 4-9 with the highest level; 46: none
  u8 byte5;
  u8 locked;
  u8 reserved7;
  u8 kinds[kAttributeSlots];   // 0-45; 46: empty
  u8 levels[kAttributeSlots];  // 0-98

  bool IsEmpty() const { return weaponId >= kWeaponEmpty; }
  // Locked weapons show no attribute icons.
  bool IsLocked() const { return locked != 0; }
  // The weapon id's element (GetWeaponElement) is 1 or more; false past the weapon ids.
  bool HasElement() const;
  // The class of the weapon id's record; kNoWeaponClass without a record.
  u32 GetWeaponClass() const;
  // Attribute slots the weapon's rank opens: four at rank 0, one more a
  // rank, all eight from rank 4 on.
  u32 GetRankValue() const { return rank < 4 ? 4u + rank : kAttributeSlots; }
  // One of the eight kinds is below 46.
  bool HasAttribute() const;
  // Empties the slot's kind (46); the level stays. Slots past 7 are ignored.
  void ClearAttribute(u32 slot);
  // Stores the kind byte; slots past 7 are ignored.
  void SetAttributeKind(u32 slot, u32 kind);
};
static_assert(sizeof(CEquipItem) == 24);
static_assert(offsetof(CEquipItem, mainElement) == 4 && offsetof(CEquipItem, kinds) == 8);

enum EEquipItemFlag : u8 { kEquipItemObtained = 0x01, kEquipItemFlag2 = 0x02, kEquipItemLevelChanged = 0x04 };

struct S_EQUIP_ITEM_STATE {
  u8 byte0;  // cleared when a level-up is prepared
  u8 byte1;
  u8 index;    // 0-49
  u8 level;    // 0-20
  u8 pending;  // the level a prepared level-up reaches
  u8 flags;    // EEquipItemFlag
  u8 reserved6[2];
};
static_assert(sizeof(S_EQUIP_ITEM_STATE) == 8);

struct S_SLOT_RECORD {
  u8 kind;  // 0-25; 26: empty
  u8 byte1;  // 3 when added
  u8 byte2;
  u8 values[3];     // from the kind's descriptor bytes 5-7
  u8 abilities[3];  // 1 for descriptor flags 0x01, 0x02, 0x04
  u8 reserved9[3];
};
static_assert(sizeof(S_SLOT_RECORD) == 12);

// Appearance parts and a name; byte 113 is the weapon owner whose list the
// custom chara uses, byte 114 its chara type, byte 115 holds kFlagActive.
struct CCharaLookRecord {
  static constexpr u32 kNameOffset = 80;
  static constexpr u32 kNameSize = 32;
  static constexpr u32 kBodyType = 112;  // 0 or 1: picks the look presets
  static constexpr u8 kMaxBodyType = 1;
  static constexpr u32 kWeaponOwner = 113;
  static constexpr u32 kCharaType = 114;
  static constexpr u32 kFlags = 115;
  static constexpr u8 kFlagActive = 1u << 0;  // of the byte at kFlags
  // The custom chara's equipped weapon: slot 0-19 of its weapon owner's list.
  static constexpr u32 kEquippedWeapon = 79;
  // The colour ramps of the ramp texture slots.
  static constexpr u32 kRampByteA = 66, kRampByteB = 70;
  static constexpr u8 kDefaultOwner = 59;

  bool IsActive() const { return (bytes[kFlags] & kFlagActive) != 0; }
  const char* GetName() const { return reinterpret_cast<const char*>(bytes + kNameOffset); }

  u8 bytes[kLookRecordSize];
};
static_assert(sizeof(CCharaLookRecord) == 116);

enum EGrowthFlag : u8 {
  eGROWTH_UNLOCKED = 0x01,
  eGROWTH_IN_ROSTER = 0x02,
  eGROWTH_JOINED = 0x04,
  eGROWTH_JOINED_FIRST = 0x08,
  eGROWTH_MET = 0x10,
  eGROWTH_MET_CLEARS = 0x20,
  eGROWTH_RESET = 0x40,  // set by the reset and on reaching level 99
};
constexpr u8 kGrowthParty = 0x20;          // in m_flags464
constexpr u8 kGrowthWeaponChanged = 0x10;  // in m_flags464: the carried weapon was changed once

class CCharaGrowth {
 public:
  static constexpr u32 kMaxLevel = 99;

  void Reset(u32 chara, u32 type, bool levelUp);
  // Adds experience and raises the level through the level-ups it pays for;
  // `growth` is the stat gain of a level past 99, `type` picks the custom
  // chara's stat rows; `out` (when given) receives the levels gained. True
  // when a level was gained.
  bool AddExperience(u32 amount, u32 growth, u32 type, u32* out);
  // Lowered below the cap; the missing experience goes through AddExperience.
  void SetLevel(u32 level);
  // One step up to the rank-D cap of the level; true when raised.
  bool RaiseGrowthStep();
  void ApplyTypeMinimums();
  // True when a rank was gained.
  bool AddWeaponRankPoints(u32 n);

  u32 GetLevelCap(u32 stage) const;
  // How many of the five tier thresholds the level reaches (0-5): the open equip slots.
  u32 GetLevelTier() const;
  // The stars shown: the tier + 1.
  u32 GetLevelTierValue() const;
  f32 GetExpRatio() const;
  // E(level) minus the experience; negative for a level already passed.
  i64 GetExpToLevel(u32 level) const;
  f32 GetWeaponRankRatio() const;
  bool IsWeaponRankUp() const { return m_weaponRank < kMaxWeaponRank && m_rankPoints >= kRankPointsPerRank; }
  bool IsWeaponRankMax() const { return m_weaponRank >= kMaxWeaponRank; }

  // Stats 0-4 with the weapon and the equipped items, capped at 497, 600,
  // 497, 501 and 494. A null weapon adds nothing.
  u32 GetTotalStat(u32 stat, const CEquipItem* weapon) const;
  u32 GetTotalStat0(const CEquipItem* weapon) const { return GetTotalStat(0, weapon); }
  u32 GetTotalStat1(const CEquipItem* weapon) const { return GetTotalStat(1, weapon); }
  u32 GetTotalStat2(const CEquipItem* weapon) const { return GetTotalStat(2, weapon); }
  u32 GetTotalStat3(const CEquipItem* weapon) const { return GetTotalStat(3, weapon); }
  u32 GetTotalStat4(const CEquipItem* weapon) const { return GetTotalStat(4, weapon); }
  // The selected slot's kind: a slot record's (as read, unless raw), 26 for
  // none, else the fixed kind.
  u32 GetSkillKind(bool raw) const;
  // The selected slot byte: 0-19 a slot record, 20 + k a fixed kind, 255 none.
  u8 GetSelectedSlot() const { return m_selectedSlot; }
  void SetSelectedKind(u32 kind) { m_selectedSlot = kind < kSlotKindCount ? static_cast<u8>(20 + kind) : kEmptySlot; }
  void SetEquippedWeapon(u32 slot) { m_equippedWeapon = static_cast<u8>(slot < kWeaponSlotCount ? slot : 0); }
  void SetUnlockedFlag() { m_flags462 |= eGROWTH_UNLOCKED; }
  void ClearEquipSlot(u32 i) {
    if (i < kEquipSlots) m_equipSlots[i] = kEmptySlot;
  }
  void SetJoinedFlags();
  void SetMetFlags();
  // Puts an equip item into slot `slot` below the level tier, swapping with
  // another tier slot that held it.
  void EquipItem(u32 slot, u32 item);
  // Takes the growth fields (experience, level, counters, stats, ranks, the
  // equipped weapon and the growth tables) of another record.
  void CopyGrowthFrom(const CCharaGrowth& other);

  u32 m_charaId;  // 0-68; 69: the custom chara
  u32 m_type;     // the chara record's class; 0 for the custom chara
  u32 m_experience;
  u32 m_level;  // 1-99
  u32 m_counters[4];
  u16 m_stats[kStatCount];
  u8 m_reserved42[2];
  u8 m_bytes44[4];  // 1 after reset
  u8 m_rankBytes[4];  // raised to the minimums of the chara type
  u8 m_rankA;   // the derived level value (1 after reset)
  u8 m_rankB;   // from the chara record; never lowered
  u8 m_reserved54;
  u8 m_byte55;  // 1 after reset
  u8 m_capStage;  // 0-5
  u8 m_equippedWeapon;  // slot 0-19 of its owner's list
  u8 m_selectedSlot;    // 0-19 a slot record, 20 + k a fixed kind, 255 none
  u8 m_byte59;          // 255 after reset
  u8 m_equipSlots[kEquipSlots];  // equip items 0-49; 255: empty
  u8 m_weaponRank;  // 0-4
  u8 m_growthStep;  // rank D
  u8 m_reserved67;
  u32 m_rankPoints;  // 0-100,000
  u8 m_bytes72[46];   // 255 after reset
  u8 m_bytes118[46];
  u8 m_bytes164[16];
  u16 m_words180[130];
  u8 m_bytes440[22];
  u8 m_flags462;  // EGrowthFlag
  u8 m_flags463;
  u8 m_flags464;  // 0x20: in the party; 0x10: changed its carried weapon
  u8 m_flags465;
  u8 m_reserved466[2];

 private:
  void GrowStats(u32 growth, u32 type);
  u16 GetStatRow(bool max, u32 k, u32 type) const;
};
static_assert(sizeof(CCharaGrowth) == 468);
static_assert(offsetof(CCharaGrowth, m_stats) == 32 && offsetof(CCharaGrowth, m_rankA) == 52);
static_assert(offsetof(CCharaGrowth, m_capStage) == 56 && offsetof(CCharaGrowth, m_equipSlots) == 60);
static_assert(offsetof(CCharaGrowth, m_rankPoints) == 68 && offsetof(CCharaGrowth, m_words180) == 180);
static_assert(offsetof(CCharaGrowth, m_flags462) == 462 && offsetof(CCharaGrowth, m_flags464) == 464);

constexpr u32 kNewItemFlagPairs = 25;
constexpr u8 kNewItemFromBattle = 4;

class CRosterData {
 public:
  void Reset();
  // Range checks of a loaded copy: false (refuse) for a weapon id past 363 or
  // a slot kind past 26; out-of-range slot bytes, levels, ranks, attribute
  // kinds, the look record's owner and body type and the chosen battle item
  // set (to 0) are brought into range and its name terminated.
  bool SanitizeLoaded();
  // After every load: ids, types and equip-item indexes from the tables, then
  // linked growth (19 -> 66, 46 -> 67, 60 -> 68 when their levels differ).
  void OnLoaded();

  void AddMoney(u32 n);
  void SpendMoney(u32 n);
  void AddTotal(u32 n);
  void SubtractTotal(u32 n);
  void AddPoints(u32 n);
  // The saved KO total: every battle's player KOs, at most 9,999,999.
  void AddKoTotal(u32 n);
  // The experience stock is the total word (points exchanged into experience).
  u32 GetExpStock() const { return m_secondCounter; }
  // Lowers the stock by n, not below 0.
  void TakeExpStock(u32 n) { SubtractTotal(n); }

  // By the item's category: materials, category 1 or category 2.
  void AddItem(u32 id, u32 count);
  void AddMaterial(u32 n, u32 count);
  // Clears bit value 4 of every new-item flag byte.
  void ClearNewFlags();
  void AddCategory1Item(u32 n, u32 count);
  void AddCategory2Item(u32 n, u32 count);

  // The first empty slot takes the kind; false when none is free.
  bool AddSlotRecord(u32 kind);
  void RemoveSlotRecord(u32 n);
  // Slot n, or the default record while its add-on kind is absent (unless
  // raw). Never null.
  const S_SLOT_RECORD* GetSkillSlotRecord(u32 n, bool raw) const;
  bool HasSlotKind(u32 kind) const;
  // Whether a chara of the roster selects this record.
  bool IsSlotRecordSelected(const S_SLOT_RECORD* record) const;

  // The first empty slot of the owner takes the weapon; false when all 20 hold one.
  bool AddWeapon(u32 owner, const CEquipItem& weapon);
  // Later slots move down; charas of the same chara keep their weapons.
  void RemoveWeapon(u32 owner, u32 slot, u32 chara);
  // The owner's weapon, or its default weapon while the weapon is absent
  // add-on content (unless raw). Never null.
  const CEquipItem* GetEquipItem(u32 owner, u32 slot, bool raw) const;
  CEquipItem* GetOwnedWeapon(u32 owner, u32 slot);
  bool IsWeaponEquipped(const CEquipItem* weapon) const;
  // The weapon lies in its class owner's slots and that slot is the owner
  // chara's carried one (owners below 59, 65 and 66; other owners carry
  // none). False for null or a weapon outside the roster.
  bool IsCarriedWeapon(const CEquipItem* weapon) const;
  bool HasUnelementedAttributedWeapon() const;
  // Sorts the owner's weapons (up to the first empty slot) with `parallel`
  // (one u32 per weapon, may be null); mode 0: element, then rank; mode 1:
  // rank, then element. Equipped slots follow their weapons.
  void SortWeapons(u32 owner, u32 mode, u32* parallel);

  // The stock of an item of category 0-2; 0 for other items.
  u32 GetItemCount(u32 id) const;
  // Takes n off the item's stock, not below 0; other items: nothing.
  void RemoveItem(u32 id, u32 n);

  CCharaGrowth m_growth[kRosterCharaCount];
  CCharaLookRecord m_look;
  S_EQUIP_ITEM_STATE m_equipItems[kEquipItemCount];
  CEquipItem m_weapons[kWeaponOwnerCount][kWeaponSlotCount];
  S_SLOT_RECORD m_slots[kSlotRecordCount];
  u32 m_secondCounter;  // at most 9,999,999
  u32 m_money;          // at most 999,999
  u32 m_spent;          // at most 9,999,999
  u32 m_points;         // at most 999,999
  // Kept in the word older saves left 0, so they read as no KOs yet.
  u32 m_koTotal;  // at most 9,999,999
  u16 m_conchUses;
  // 25 pairs of new-item flag bytes; bit value 4 marks an item that came
  // with the last battle.
  u8 m_newItemFlags[kNewItemFlagPairs][2];
  u8 m_bytes65280[86];
  // Four battle-item sets of four battle item ids (category-1 indexes 0-55;
  // any larger value is an empty place); -1 after reset.
  u8 m_battleItemSets[kBattleItemSetCount][kBattleItemSetPlaces];
  u16 m_materialStock[kMaterialCount];
  u16 m_category1Stock[kCategory1Count];
  u16 m_category2Stock[kCategory2Count];
  u8 m_battleItemSet;  // the set the next battle takes, 0-3; 0 after reset
  u8 m_byte65855;       // 1 after reset
  u8 m_selectedValue;   // not above m_selectedLimit
  u8 m_byte65857;
  u8 m_byte65858;       // 1 after reset
  u8 m_selectedLimit;   // 0 after reset
};
static_assert(sizeof(CRosterData) == 65860);
static_assert(offsetof(CRosterData, m_look) == 32292 && offsetof(CRosterData, m_equipItems) == 32408);
static_assert(offsetof(CRosterData, m_weapons) == 32808 && offsetof(CRosterData, m_slots) == 64968);
static_assert(offsetof(CRosterData, m_secondCounter) == 65208 && offsetof(CRosterData, m_conchUses) == 65228);
static_assert(offsetof(CRosterData, m_koTotal) == 65224);
static_assert(offsetof(CRosterData, m_newItemFlags) == 65230 && offsetof(CRosterData, m_bytes65280) == 65280);
static_assert(offsetof(CRosterData, m_materialStock) == 65382 && offsetof(CRosterData, m_category2Stock) == 65754);
static_assert(offsetof(CRosterData, m_battleItemSets) == 65366 && offsetof(CRosterData, m_battleItemSet) == 65854);
static_assert(offsetof(CRosterData, m_byte65855) == 65855 && offsetof(CRosterData, m_selectedLimit) == 65859);

// A u32 and one 16-bit mask per chara, of which bits 0-9 count.
struct CCharaNoticeRecord {
  u32 word;
  u16 masks[kRosterCharaCount];
};
static_assert(sizeof(CCharaNoticeRecord) == 142);

#pragma pack(pop)

extern CRosterData g_RosterData;
extern CCharaNoticeRecord g_CharaNoticeRecord;

bool HasAnyCharaNotice();
bool HasCharaNotice(u32 chara);
// The per-chara masks are the charas' costume words (bit v: costume v owned).
inline bool HasAnyCostume() { return HasAnyCharaNotice(); }

// Whether a weapon is add-on content that is not installed.
bool IsAbsentAddOnWeapon(u32 weaponId);
// Whether slot kind k is add-on content that is not installed.
bool IsAbsentAddOnSlotKind(u32 kind);
// The data file of add-on item n.
inline u32 GetAddOnItemFileId(u32 n) { return n + 16327; }
// The data file of an add-on weapon; 0 for a weapon without a record.
u32 GetAddOnWeaponFileId(u32 weaponId);
// The weapon's portrait: image 16,409 + the record's portrait word (the same
// number as its data file); 0 for a weapon without a record.
u32 GetWeaponImageId(u32 weaponId);
// Below 162 false; else whether add-on content 12 holds the weapon's number.
bool IsAddOnWeaponPresent(u32 weaponId);
// An add-on weapon's portrait while its content is present; else 0.
u32 GetAddOnWeaponImageId(u32 weaponId);
// The first attribute slot (0-7) of a valid kind equal to `kind`; 8 when none.
u32 FindAttributeSlot(const CEquipItem& weapon, u32 kind);
// The attribute value of the weapon's first kind-0 attribute at its level,
// truncated; 0 without one.
i32 GetWeaponLevelBonus(const CEquipItem& weapon);

// A weapon with every field of an empty slot.
CEquipItem MakeEmptyWeapon();
// A rank-0 weapon without attributes, graded.
CEquipItem MakeWeapon(u32 weaponId);
void ComputeWeaponGrade(CEquipItem& weapon);
// The kind 4-9 with the highest level (first on ties), else 46.
void UpdateMainElement(CEquipItem& weapon);
// Orders the attributes up to the first empty one: the main element first,
// then elements by level, then other kinds; slot `keep` last.
void SortAttributes(CEquipItem& weapon, u32 keep);
// From weapon set `set` of the chara file: rank 5, kinds and levels capped.
void MakeWeaponFromSet(CEquipItem& weapon, u32 set);
void RaiseRank(CEquipItem& weapon, u32 rank);
f32 GetLevelRate(const CEquipItem& weapon);
u32 GetLevelPercent(const CEquipItem& weapon);

// The chara's weapon owner; the custom chara's from its look record.
u32 GetWeaponOwnerOf(u32 chara);
// The chara's name; the custom chara's from `look` (the roster's own when null).
void GetCharaName(u32 chara, const CCharaLookRecord* look, char* out, u32 outSize);

// Equip items 0-49 of the roster.
u32 GetEquipItemAttributeKind(u32 item, u32 i);
bool HasEquipItemAttribute(u32 item, u32 i);
f32 GetEquipItemAttributeValue(u32 item, u32 i);
void PrepareLevelUp(u32 item);
void CancelLevelUp(u32 item);
void ApplyLevelUp(u32 item);
f32 GetEquipItemBonus(u32 item, u32 statKind);

// Look records.
void CreateGenericLookTable();
// Loads data file 7500 and turns its 248 records into look records; without
// the file the table keeps reset records.
void BuildGenericLookRecords();
void FreeGenericLookFile();
// Null for 248 or more.
const CCharaLookRecord* GetGenericLookRecord(u32 n);
// The generic look record of a person whose look id is 399-646; else null.
const CCharaLookRecord* GetLookRecordOfPerson(u32 person);
void ResetNameRecord(CCharaLookRecord& record);
// The part's value (65535 for an unknown kind); `out` takes the second byte.
u32 GetLookPart(const CCharaLookRecord& record, u32 kind, u32* out, u32 mode);
// True when every part is available; else the parts are reset to preset 0.
bool ValidateLookRecord(CCharaLookRecord& record);
