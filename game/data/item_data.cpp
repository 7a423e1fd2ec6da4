/*
 * Turns ids and keys into typed records inside the tables' file data, without changing that data.
 * Most getters pass an offset, an index and a count to the file's Element, and the methods that
 * use the result test it for null. Model lookups run in steps: an id selects a key pair, the
 * pair's key is searched among the model entries, and the position found selects the entry whose
 * flags are read. Searches give a negative position for no match, which some methods turn into
 * another value.
 */
#include "game/data/item_data.h"

CModelInfoTable g_ModelInfoTable;
CParamEntryTable g_ParamEntryTable;
CWorldSiteTable g_WorldSiteTable;
CItemTable g_ItemTable;

// ---- CItemTable ---------------------------------------------------------------

const S_ITEM_RECORD* CItemTable::GetItem(u32 id) const { return GetFile().Element<S_ITEM_RECORD>(0, id, kItemCount); }

// Turns an item id into its position within its own category. The category comes from the record
// and the range from the id, and both must agree; an unknown id, another category or an id outside
// the range gives -1.
i32 CItemTable::GetSubIndex(u32 id) const {
  const S_ITEM_RECORD* item = GetItem(id);
  if (!item) return -1;
  switch (item->category) {
    case eITEM_MATERIAL: return id < kMaterialCount ? static_cast<i32>(id) : -1;
    // The lower bound is tested first because id - 230 is unsigned and would wrap for a smaller
    // id. Id 232 gives 2.
    case eITEM_CATEGORY_1: return id >= 230 && id - 230 < kCategory1Count ? static_cast<i32>(id - 230) : -1;
    case eITEM_CATEGORY_2: return id >= 130 && id - 130 < kCategory2Count ? static_cast<i32>(id - 130) : -1;
    default: return -1;
  }
}

const S_ITEM_DESCRIPTION* CItemTable::GetDescription(u32 k) const {
  return GetFile().Element<S_ITEM_DESCRIPTION>(kDescriptionOffset, k, kItemDescriptionCount);
}

const S_EQUIP_ITEM_RECORD* CItemTable::GetEquipItem(u32 n) const {
  return GetFile().Element<S_EQUIP_ITEM_RECORD>(kEquipItemOffset, n, kEquipItemCount);
}

const S_ATTRIBUTE_RECORD* CItemTable::GetAttributeRecord(u32 kind) const {
  return GetFile().Element<S_ATTRIBUTE_RECORD>(kAttributeRecordOffset, kind, kAttributeKindCount);
}

const S_MATERIAL_RECORD* CItemTable::GetMaterial(u32 id) const {
  return GetFile().Element<S_MATERIAL_RECORD>(kMaterialOffset, id, kMaterialCount);
}

const S_RECIPE* CItemTable::GetRecipe(u32 r) const { return GetFile().Element<S_RECIPE>(kRecipeOffset, r, kRecipeCount); }

const S_REWARD_SET* CItemTable::GetRewardSet(u32 k) const {
  // The offset is computed in 64 bits, so a large k cannot wrap round to the start of the file and
  // pick a wrong record.
  return GetFile().At<S_REWARD_SET>(kRewardSetOffset + u64{sizeof(S_REWARD_SET)} * k);
}

const S_RANDOM_SET* CItemTable::GetRandomSet(u32 k) const {
  return GetFile().At<S_RANDOM_SET>(kRandomSetOffset + u64{sizeof(S_RANDOM_SET)} * k);
}

const S_WORLD_SITE_RECORD* CWorldSiteTable::GetSite(u32 site) const {
  return GetFile().Element<S_WORLD_SITE_RECORD>(kSiteOffset, site, kWorldSiteCount);
}

// ---- CModelInfoTable ----------------------------------------------------------

const S_MODEL_ENTRY* CModelInfoTable::GetEntry(u32 n) const {
  return GetFile().Element<S_MODEL_ENTRY>(kEntryOffset, n, kModelEntryCount);
}

// Gives the position of the matching pair, not its value.
i32 CModelInfoTable::FindPair(u32 offset, u32 count, u32 key) const {
  return GetFile().FindElement<S_MODEL_KEY_PAIR>(offset, count, [&](const S_MODEL_KEY_PAIR& pair) { return pair.key == key; });
}

// The id is itself a position in the id key table, so the first step is a direct read and only the
// second is a search.
i32 CModelInfoTable::FindIndex(u32 id) const {
  const S_MODEL_KEY_PAIR* pair = GetFile().Element<S_MODEL_KEY_PAIR>(kIdKeyOffset, id, kIdKeyCount);
  return pair ? FindEntryByKey(pair->key) : -1;
}

i32 CModelInfoTable::FindEntryByKey(u32 key) const {
  return GetFile().FindElement<S_MODEL_ENTRY>(kEntryOffset, kModelEntryCount,
                                              [&](const S_MODEL_ENTRY& entry) { return entry.key == key; });
}

// Absence is reported as kIdKeyCount, one past the last id, and not as -1 as in the other searches
// here.
u32 CModelInfoTable::FindIdByKey(u32 key) const {
  const i32 id = FindPair(kIdKeyOffset, kIdKeyCount, key);
  return id < 0 ? kIdKeyCount : static_cast<u32>(id);
}

// There are two kinds of miss: kNoKey for an id that is listed as having no key, such as 164, and
// -1 for an id in no run, such as 257.
i32 CModelInfoTable::MapFixedId(u32 id) {
  // {first id, last id, key of the first id (65535: none for the whole run)}
  struct S_RUN {
    u16 first, last, key;
  };
  static constexpr S_RUN kRuns[] = {
      {0, 20, 263},    {62, 72, 285},   {160, 163, 312}, {164, 164, kNoKey}, {165, 172, 316},
      {173, 175, kNoKey}, {176, 179, 324}, {250, 256, 399}, {258, 258, 406},   {259, 259, 407},
      {212, 217, 408},
  };
  // The runs do not overlap, so their order does not affect the result. Id 167 falls in the run
  // from 165 and gives 316 + 2 = 318.
  for (const S_RUN& run : kRuns) {
    if (id < run.first || id > run.last) continue;
    return run.key == kNoKey ? kNoKey : static_cast<i32>(run.key + (id - run.first));
  }
  return -1;
}

i32 CModelInfoTable::FindSecondKey(u32 key) const {
  const i32 i = FindPair(kSecondKeyOffset, kSecondKeyCount, key);
  // Positions from 59 on are folded onto the first ones, so 60 and 1 both give 1. A miss is below
  // 59 and passes through as -1.
  return i < 59 ? i : i - 59;
}

i32 CModelInfoTable::FindThirdKey(u32 key) const { return FindPair(kThirdKeyOffset, kThirdKeyCount, key); }

// An id without an entry gives false, just like an entry with none of the mask's bits; GetFlags
// tells the two apart.
bool CModelInfoTable::TestFlags(u32 id, u32 mask) const {
  const i32 n = FindIndex(id);
  const S_MODEL_ENTRY* entry = n < 0 ? nullptr : GetEntry(static_cast<u32>(n));
  return entry && (entry->flags & mask) != 0;
}

bool CModelInfoTable::GetFlags(u32 id, u32* flags) const {
  const i32 n = FindIndex(id);
  const S_MODEL_ENTRY* entry = n < 0 ? nullptr : GetEntry(static_cast<u32>(n));
  // On failure the caller's value is left untouched.
  if (!entry) return false;
  *flags = entry->flags;
  return true;
}

const S_MODEL_PART_RECORD* CModelInfoTable::GetPartRecord(u32 n) const {
  return GetFile().Element<S_MODEL_PART_RECORD>(0, n, kPartRecordCount);
}

// Takes the raw position in the second key table, before the folding that FindSecondKey applies.
// The class is the low byte of the pair's value, so 0x0102 gives 2, and -1 cannot be confused with
// a real class.
i32 CModelInfoTable::GetModelClass(u32 record) const {
  const S_MODEL_KEY_PAIR* pair = GetFile().Element<S_MODEL_KEY_PAIR>(kSecondKeyOffset, record, kSecondKeyCount);
  return pair ? static_cast<i32>(pair->value & 0xFF) : -1;
}

// ---- CParamEntryTable ---------------------------------------------------------

const S_PARAM_ENTRY* CParamEntryTable::GetEntry(u32 n) const {
  return GetFile().Element<S_PARAM_ENTRY>(0, n, kParamEntryCount);
}

// Both fields must match in the same entry; the position found is then turned into a pointer, or
// null when there is no match.
const S_PARAM_ENTRY* CParamEntryTable::Find(u32 kind, u32 value) const {
  const i32 n = GetFile().FindElement<S_PARAM_ENTRY>(
      0, kParamEntryCount, [&](const S_PARAM_ENTRY& entry) { return entry.kind == kind && entry.value == value; });
  return n < 0 ? nullptr : GetEntry(static_cast<u32>(n));
}
