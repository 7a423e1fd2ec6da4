#pragma once
// The item file, the world sites, the model entries and the parameter entries.
#include "game/data/game_data_table.h"

constexpr u32 kItemCount = 286;  // item ids 0-285; 286 or more: empty slot of a set
constexpr u32 kItemDescriptionCount = 56;
constexpr u32 kEquipItemCount = 50;
constexpr u32 kMaterialCount = 130;
constexpr u32 kCategory1Count = 56;  // stock indices of item category 1
constexpr u32 kCategory2Count = 50;
constexpr u32 kRecipeCount = 56;
constexpr u32 kWorldSiteCount = 72;
constexpr u32 kModelEntryCount = 786;
constexpr u32 kParamEntryCount = 1380;

#pragma pack(push, 1)

enum EItemCategory : u8 {
  eITEM_MATERIAL = 0,  // index = id, ids 0-129
  eITEM_CATEGORY_1 = 1,  // index = id - 230
  eITEM_CATEGORY_2 = 2,  // index = id - 130
};

struct S_ITEM_RECORD {
  u16 buyPrice;
  u16 sellPrice;
  u8 category;   // EItemCategory; any other value: no stock or name of its own
  u8 grade;
  u8 siteKinds;  // bit k: sites of kind k accept the item
  u8 reserved7;
};
static_assert(sizeof(S_ITEM_RECORD) == 8);

// A category-1 item's record; for the battle items it is also their effect
// (value, duration in seconds, effect kind) and when they may be used.
struct S_ITEM_DESCRIPTION {
  i16 secondValue;
  i16 firstValue;
  u8 reserved4[4];
  u8 formatKind;  // 0-13
  u8 useFlags;    // EItemUseFlag
  u8 reserved10[2];
};
static_assert(sizeof(S_ITEM_DESCRIPTION) == 12 && offsetof(S_ITEM_DESCRIPTION, useFlags) == 9);

enum EItemUseFlag : u8 {
  eITEM_USE_BY_DAY = 1u << 0,
  eITEM_USE_AT_NIGHT = 1u << 1,
};

struct S_EQUIP_ITEM_RECORD {
  u8 kind;
  u8 startLevel;     // of an add-on equip item
  u8 attributes[4];  // attribute kinds; 46 or more: none
  u8 flags;  // kEquipItemRecord*
  u8 reserved7;
};
static_assert(sizeof(S_EQUIP_ITEM_RECORD) == 8);

constexpr u8 kEquipItemRecordAddOn = 1u << 6;  // comes with installed extra content
constexpr u8 kEquipItemRecordCounted = 1u << 7;  // counted by the equip-item achievements

struct S_MATERIAL_RECORD {
  u8 iconKind;  // 0-8
  u8 chapter;   // found from this chapter (190 or more: always)
  u8 place;
  u8 flags;  // kMaterial*
};
static_assert(sizeof(S_MATERIAL_RECORD) == 4);

constexpr u8 kMaterialListedFromStart = 1u << 0;  // listed before it is first obtained
constexpr u8 kMaterialCounted = 1u << 7;          // counted by the material achievements

struct S_RECIPE {
  u8 reserved0[2];
  u16 product;        // category-1 index
  u16 materials[4];   // 130 or more: empty slot
  u8 quantities[4];
  u8 chapter;  // the recipe exists from this chapter
  u8 reserved17[3];
};
static_assert(sizeof(S_RECIPE) == 20);
static_assert(offsetof(S_RECIPE, quantities) == 12 && offsetof(S_RECIPE, chapter) == 16);

// Weapon attribute kind k's record: record 194 + k of the item file.
struct S_ATTRIBUTE_RECORD {
  u16 costBase;
  u16 reserved2;
  u16 materials[4];  // item ids; 65535: no material
  u8 units[4];
  u8 unlockChapter;  // kinds 0-16
  u8 reserved17[3];
};
static_assert(sizeof(S_ATTRIBUTE_RECORD) == 20);
static_assert(offsetof(S_ATTRIBUTE_RECORD, units) == 12 && offsetof(S_ATTRIBUTE_RECORD, unlockChapter) == 16);

struct S_REWARD_SET {
  u16 items[10];
};
static_assert(sizeof(S_REWARD_SET) == 20);

struct S_RANDOM_SET {
  u16 items[10];
  u8 reserved20[4];
};
static_assert(sizeof(S_RANDOM_SET) == 24);

struct S_WORLD_SITE_RECORD {
  u8 siteClass;
  u8 reserved1;
  u8 productionKind;  // 0 none; 1 or 2 a producing site of that kind
  u8 rewardSets[3];   // per production level; + 267 is the item file's reward set
  u8 iconKind;        // of the items that raise the yield
  u8 reserved7;
};
static_assert(sizeof(S_WORLD_SITE_RECORD) == 8);

struct S_MODEL_KEY_PAIR {
  u16 key;
  u16 value;
};
static_assert(sizeof(S_MODEL_KEY_PAIR) == 4);

struct S_MODEL_ENTRY {
  static constexpr u32 kPartSlots = 7;
  static constexpr u16 kNoPart = 65535;
  u16 key;
  u8 reserved2[4];
  u16 parts[kPartSlots];  // part records of a unit model; kNoPart = none
  u32 flags;
  u8 reserved24[8];
};
static_assert(sizeof(S_MODEL_ENTRY) == 32);
static_assert(offsetof(S_MODEL_ENTRY, parts) == 6 && offsetof(S_MODEL_ENTRY, flags) == 20);

// A unit model's part: where its part textures start and whether they come
// in variants.
struct S_MODEL_PART_RECORD {
  u8 reserved0[2];
  u16 textureBase;
  i8 variants;  // positive: the part texture follows the unit's variant
  u8 reserved5[3];
};
static_assert(sizeof(S_MODEL_PART_RECORD) == 8 && offsetof(S_MODEL_PART_RECORD, textureBase) == 2);

// A look part without a colour: its second byte is not checked and its
// variant byte stays 0.
constexpr u8 kParamEntryNoColour = 1u << 6;

struct S_PARAM_ENTRY {
  static constexpr u16 kNoOverride = 65535;
  static constexpr u16 kNoResource = 65535;
  u16 partModel;    // kNoResource = none
  u8 reserved2[2];
  u16 partTexture;  // kNoResource = none
  u16 value;
  u8 kind;
  u8 reserved9[2];
  u8 pairing;  // kind 8: which of two paired kind 7 parts goes with it
  u8 reserved12[6];
  u8 flags;  // kParamEntryNoColour
  u8 reserved19[5];
  u16 overrides[16];  // parts of kinds 0-15 this part puts in place; kNoOverride = none
};
static_assert(sizeof(S_PARAM_ENTRY) == 56);
static_assert(offsetof(S_PARAM_ENTRY, partTexture) == 4 && offsetof(S_PARAM_ENTRY, value) == 6);
static_assert(offsetof(S_PARAM_ENTRY, pairing) == 11 && offsetof(S_PARAM_ENTRY, flags) == 18);
static_assert(offsetof(S_PARAM_ENTRY, overrides) == 24);

#pragma pack(pop)

// File 7485: items, descriptions, equip items, materials, recipes, reward and random sets.
class CItemTable final : public CDataFileTable {
 public:
  static constexpr u32 kDescriptionOffset = 2288;
  static constexpr u32 kEquipItemOffset = 2960;
  static constexpr u32 kMaterialOffset = 3360;
  static constexpr u32 kRecipeOffset = 4220;
  static constexpr u32 kAttributeRecordOffset = 194 * 20;
  static constexpr u32 kAttributeKindCount = 46;
  static constexpr u32 kRewardSetOffset = 5340;
  static constexpr u32 kRandomSetOffset = 6340;

  CItemTable() : CDataFileTable({7485, kRandomSetOffset}) {}
  bool Setup() override { return CGameDataTable::Setup(); }

  const S_ITEM_RECORD* GetItem(u32 id) const;
  // The item's index within its category (materials: the id; category 1:
  // id - 230; category 2: id - 130); -1 for other categories and unknown ids.
  i32 GetSubIndex(u32 id) const;
  const S_ITEM_DESCRIPTION* GetDescription(u32 k) const;
  const S_EQUIP_ITEM_RECORD* GetEquipItem(u32 n) const;
  const S_MATERIAL_RECORD* GetMaterial(u32 id) const;
  const S_RECIPE* GetRecipe(u32 r) const;
  // Kinds 0-45; null for 46 (no attribute) and above.
  const S_ATTRIBUTE_RECORD* GetAttributeRecord(u32 kind) const;
  // Null beyond the file.
  const S_REWARD_SET* GetRewardSet(u32 k) const;
  const S_RANDOM_SET* GetRandomSet(u32 k) const;

  // The item's name from the main text bank by category; main list 31 entry
  // 0 for other categories and unknown ids (texts.cpp).
  const char* GetName(u32 id) const;
  // The description of category-1 index k, its menu text expanded with the
  // record's values by its format kind; false (nothing written) for kinds of
  // 14 or more and indexes without a record (texts.cpp).
  bool FormatDescription(u32 k, char* out, u32 outSize) const;
};

// File 7488: a 72-byte header, then 72 site records.
class CWorldSiteTable final : public CDataFileTable {
 public:
  static constexpr u32 kSiteOffset = 72;
  CWorldSiteTable() : CDataFileTable({7488, kSiteOffset + kWorldSiteCount * sizeof(S_WORLD_SITE_RECORD)}) {}
  bool Setup() override { return CGameDataTable::Setup(); }
  const S_WORLD_SITE_RECORD* GetSite(u32 site) const;
};

// File 7498: unit model part records, model keys by id, the chara model
// records, 786 model entries and a further key list.
class CModelInfoTable final : public CDataFileTable {
 public:
  static constexpr u32 kPartRecordCount = 415;  // from offset 0
  static constexpr u32 kIdKeyOffset = 3320;
  static constexpr u32 kIdKeyCount = 1612;
  static constexpr u32 kSecondKeyOffset = 9768;
  static constexpr u32 kSecondKeyCount = 414;
  static constexpr u32 kEntryOffset = 11424;
  static constexpr u32 kThirdKeyOffset = 36576;
  static constexpr u32 kThirdKeyCount = 27;
  static constexpr u16 kNoKey = 65535;

  CModelInfoTable() : CDataFileTable({7498, kThirdKeyOffset + kThirdKeyCount * sizeof(S_MODEL_KEY_PAIR)}) {}

  const S_MODEL_ENTRY* GetEntry(u32 n) const;
  // The entry of id n's key; -1 when none.
  i32 FindIndex(u32 id) const;
  // The first entry with that key; -1 when none.
  i32 FindEntryByKey(u32 key) const;
  // The first id whose key is `key`; 1612 when none.
  u32 FindIdByKey(u32 key) const;
  // The program's fixed id -> key map: 65535 for the ids that map to none,
  // -1 for ids outside the map.
  static i32 MapFixedId(u32 id);
  // Position i of the first second-list key: i below 59, else i - 59; -1 when none.
  i32 FindSecondKey(u32 key) const;
  // Position of the first third-list key; -1 when none.
  i32 FindThirdKey(u32 key) const;
  // Whether the flags of the entry FindIndex finds share a bit with mask.
  bool TestFlags(u32 id, u32 mask) const;
  // The flags of the entry FindIndex finds; false (nothing written) when none.
  [[nodiscard]] bool GetFlags(u32 id, u32* flags) const;
  const S_MODEL_PART_RECORD* GetPartRecord(u32 n) const;
  // The class byte (+2) of chara model record n of the list at 9,768; -1 outside.
  i32 GetModelClass(u32 record) const;

 private:
  i32 FindPair(u32 offset, u32 count, u32 key) const;
};

// File 7499: 1,380 parameter entries.
class CParamEntryTable final : public CDataFileTable {
 public:
  CParamEntryTable() : CDataFileTable({7499, kParamEntryCount * sizeof(S_PARAM_ENTRY)}) {}
  const S_PARAM_ENTRY* GetEntry(u32 n) const;
  // The first entry with that kind and value; null when none.
  const S_PARAM_ENTRY* Find(u32 kind, u32 value) const;
};

extern CModelInfoTable g_ModelInfoTable;
extern CParamEntryTable g_ParamEntryTable;
extern CWorldSiteTable g_WorldSiteTable;
extern CItemTable g_ItemTable;
