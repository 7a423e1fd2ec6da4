/*
 * Answers questions about items by joining the fixed records of the item and site tables with the
 * live state in g_RosterData, g_ProgressData and the game flags. Nothing is cached, so an answer
 * holds only until money, stock, chapter or flags change. BuyMaterial and SellMaterial leave the
 * limits to GetMaxBuyCount and GetMaxSellCount, whereas Craft asks GetMaxCraftCount again before
 * it takes anything. Reward picks end in PickFromSet, which draws on the shared random generator,
 * so the result depends on that generator's state.
 */
#include "game/data/item_rules.h"

#include <algorithm>

#include "engine/core/maths.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"

namespace {

constexpr u32 kFlagRecipeNew = 5363;          // + recipe
constexpr u32 kFlagMaterialNewAtPlace = 6284;  // + material
constexpr u32 kFlagCrafted = 14157;
constexpr u32 kFirstRewardSet = 267;
constexpr u32 kFirstRandomSetId = 500;
// Must equal the length of the items arrays in S_REWARD_SET and S_RANDOM_SET: PickFromSet takes
// the array by reference, so a differing length does not compile.
constexpr u32 kSetSize = 10;
constexpr u32 kIngredientSlots = 4;

u32 Stock(u32 material) { return material < kMaterialCount ? g_RosterData.m_materialStock[material] : 0; }

// n x price, held below the u32 range.
u32 PriceOf(u32 n, u32 price) { return static_cast<u32>(std::min<u64>(u64{n} * price, 0xFFFFFFFFu)); }

bool IsRecipeReached(const S_RECIPE& recipe) { return recipe.chapter <= g_ProgressData.m_chapter; }

// One of the set's ids below 286; -1 when it holds none.
i32 PickFromSet(const u16 (&items)[kSetSize]) {
  u16 candidates[kSetSize];
  u32 count = 0;
  for (u16 id : items) {
    // Empty slots are dropped before the draw, so they do not take up a share of it. An id listed
    // twice stays two candidates.
    if (id < kItemCount) candidates[count++] = id;
  }
  if (count == 0) return -1;
  return candidates[RandomBelow(count)];
}

}  // namespace

bool IsItemObtained(u32 id) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
  const i32 index = g_ItemTable.GetSubIndex(id);
  // A negative index must be turned away here, since the casts below would make it a huge flag
  // number.
  if (!item || index < 0) return false;
  switch (item->category) {
    case eITEM_MATERIAL: return IsGameFlagSet(eFLAG_MATERIAL + static_cast<u32>(index));
    case eITEM_CATEGORY_1: return IsGameFlagSet(eFLAG_CATEGORY1 + static_cast<u32>(index));
    case eITEM_CATEGORY_2: return IsGameFlagSet(eFLAG_CATEGORY2 + static_cast<u32>(index));
    default: return false;
  }
}

u32 GetItemIconKind(u32 id) {
  constexpr u32 kOtherIcon = 11;
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
  // 0xFF matches no category, so an id without a record falls through to the default icon.
  switch (item ? item->category : 0xFF) {
    case eITEM_CATEGORY_1: return 9;
    case eITEM_CATEGORY_2: return 10;
    case eITEM_MATERIAL: {
      const S_MATERIAL_RECORD* material = g_ItemTable.GetMaterial(id);
      return material ? material->iconKind : kOtherIcon;
    }
    default: return kOtherIcon;
  }
}

bool HasSellableStock() {
  for (u32 id = 0; id < kItemCount; ++id) {
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
    if (item && item->sellPrice > 0 && g_RosterData.GetItemCount(id) > 0) return true;
  }
  return false;
}

u32 GetMaxBuyCount(u32 material) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(material);
  if (material >= kMaterialCount || !item || item->buyPrice == 0) return 0;
  // The stock is capped before the subtraction, so a count above the maximum gives room 0 instead
  // of wrapping. With 9,000 money, price 100 and stock 990, the money buys 90 but the room is 9,
  // so the result is 9.
  const u32 room = kMaxStock - std::min(Stock(material), kMaxStock);
  return std::min(g_RosterData.m_money / item->buyPrice, room);
}

u32 GetMaxSellCount(u32 material) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(material);
  if (material >= kMaterialCount || !item || item->sellPrice == 0) return 0;
  const u32 room = kMaxMoney - std::min(g_RosterData.m_money, kMaxMoney);
  // The division rounds down so that a sale never passes the money cap: 39 of room at a price of
  // 40 allows none, 40 allows one.
  return std::min(room / item->sellPrice, Stock(material));
}

void BuyMaterial(u32 material, u32 n) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(material);
  if (material >= kMaterialCount || !item) return;
  g_RosterData.SpendMoney(PriceOf(n, item->buyPrice));
  g_RosterData.AddMaterial(material, n);
}

void SellMaterial(u32 material, u32 n) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(material);
  if (material >= kMaterialCount || !item) return;
  // Payment is for n units whatever the stock holds, so n has to be kept within GetMaxSellCount
  // beforehand.
  g_RosterData.AddMoney(PriceOf(n, item->sellPrice));
  g_RosterData.RemoveItem(material, n);
}

// The original passes over the stocks until one runs out, which never ends
// for a recipe whose quantities are all 0; the quotient gives the same count
// and the product's room bounds it.
u32 GetMaxCraftCount(u32 recipe) {
  const S_RECIPE* record = g_ItemTable.GetRecipe(recipe);
  if (!record || record->product >= kCategory1Count) return 0;
  // Starts from the product's room and lets each ingredient lower it. Stocks of 10 and 9 with
  // quantities 3 and 2 give 3 and 4, so with room for 4 the count is 3.
  u32 count = kMaxStock - std::min<u32>(g_RosterData.m_category1Stock[record->product], kMaxStock);
  for (u32 i = 0; i < kIngredientSlots; ++i) {
    const u32 quantity = record->quantities[i];
    // Besides unused slots this skips quantity 0, which would otherwise divide by zero.
    if (record->materials[i] >= kMaterialCount || quantity == 0) continue;
    count = std::min(count, Stock(record->materials[i]) / quantity);
  }
  return count;
}

void Craft(u32 recipe, u32 n) {
  const S_RECIPE* record = g_ItemTable.GetRecipe(recipe);
  // All or nothing: a count above the maximum is not reduced to what is possible.
  if (!record || GetMaxCraftCount(recipe) < n) return;
  for (u32 i = 0; i < kIngredientSlots; ++i) {
    const u32 material = record->materials[i];
    if (material >= kMaterialCount) continue;
    u16& stock = g_RosterData.m_materialStock[material];
    // The amount taken is capped at the stock, so the u16 count cannot wrap below 0.
    stock = static_cast<u16>(stock - std::min<u32>(stock, u32{record->quantities[i]} * n));
  }
  SetGameFlag(kFlagCrafted);
  g_RosterData.AddCategory1Item(record->product, n);
}

u32 GetRecipeIngredientState(u32 recipe) {
  const S_RECIPE* record = g_ItemTable.GetRecipe(recipe);
  u32 slots = 0;
  u32 obtained = 0;
  for (u32 i = 0; record && i < kIngredientSlots; ++i) {
    // The bound here is the whole item range, not the materials alone as in crafting, and
    // quantities play no part.
    if (record->materials[i] >= kItemCount) continue;
    ++slots;
    obtained += IsItemObtained(record->materials[i]);
  }
  if (slots > 0 && obtained == slots) return 2;
  return slots > 0 && obtained == 0 ? 0 : 1;
}

bool IsMaterialFoundAt(u32 material, u32 place, u32 chapter) {
  const S_ITEM_RECORD* item = g_ItemTable.GetItem(material);
  const S_MATERIAL_RECORD* record = g_ItemTable.GetMaterial(material);
  if (!item || !record || item->buyPrice == 0) return false;
  if (!(record->flags & kMaterialListedFromStart) && !IsGameFlagSet(eFLAG_MATERIAL + material)) return false;
  // Chapter numbers from kChapterCount up are no real chapter and switch this test off.
  if (record->chapter < kChapterCount && record->chapter > chapter) return false;
  return record->place == place;
}

bool HasMaterialMenuContent(u32 place) {
  for (u32 r = 0; r < kRecipeCount; ++r) {
    const S_RECIPE* recipe = g_ItemTable.GetRecipe(r);
    if (recipe && IsRecipeReached(*recipe)) return true;
  }
  for (u32 m = 0; m < kMaterialCount; ++m) {
    // An obtained material counts at every place, even one where it is not found.
    if (IsMaterialFoundAt(m, place, g_ProgressData.m_chapter) || IsGameFlagSet(eFLAG_MATERIAL + m)) return true;
  }
  return false;
}

bool HasCraftNotice(u32 place) {
  for (u32 r = 0; r < kRecipeCount; ++r) {
    const S_RECIPE* recipe = g_ItemTable.GetRecipe(r);
    // Recipes are not tied to a place, so one new, reached recipe raises the notice everywhere.
    if (recipe && IsRecipeReached(*recipe) && IsGameFlagSet(kFlagRecipeNew + r)) return true;
  }
  for (u32 m = 0; m < kMaterialCount; ++m) {
    if (IsMaterialFoundAt(m, place, g_ProgressData.m_chapter) && IsGameFlagSet(kFlagMaterialNewAtPlace + m)) return true;
  }
  return false;
}

bool HasAnyCategory1Item() {
  for (u32 k = 0; k < kCategory1Count; ++k) {
    if (IsGameFlagSet(eFLAG_CATEGORY1 + k)) return true;
  }
  return false;
}

i32 PickSiteReward(u32 site, u32 level) {
  const S_WORLD_SITE_RECORD* record = g_WorldSiteTable.GetSite(site);
  // The level is checked before it indexes rewardSets, which has three entries.
  if (!record || level > 2) return -1;
  const S_REWARD_SET* set = g_ItemTable.GetRewardSet(kFirstRewardSet + record->rewardSets[level]);
  return set ? PickFromSet(set->items) : -1;
}

i32 ResolveRewardItem(u32 id) {
  if (id < kItemCount) return static_cast<i32>(id);
  // Turning away 286-499 also keeps the subtraction below from wrapping. Id 500 is random set 0.
  if (id < kFirstRandomSetId) return -1;
  const S_RANDOM_SET* set = g_ItemTable.GetRandomSet(id - kFirstRandomSetId);
  return set ? PickFromSet(set->items) : -1;
}
