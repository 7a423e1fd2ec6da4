#pragma once
// The rules over the item space: obtained flags, icons, the shop's buying and
// selling of materials, crafting category-1 items from materials, the
// material menus' notices and the random choice of reward items.
#include "platform/types.h"

constexpr u32 kFirstCategory2Id = 130;
constexpr u32 kFirstCategory1Id = 230;

inline u32 ToCategory2Id(u32 k) { return k + kFirstCategory2Id; }

// The obtained flag of an item of category 0-2; false for other items.
bool IsItemObtained(u32 id);
// Category 1: 9; category 2: 10; materials: their icon kind (0-8); 11 for
// any other item.
u32 GetItemIconKind(u32 id);
// Some item of category 0-2 with a selling price is in stock.
bool HasSellableStock();

// How many of material m the money buys without passing a stock of 999;
// 0 for a material priced 0.
u32 GetMaxBuyCount(u32 material);
// How many of material m can be sold without passing 999,999 money; 0 for a
// material that sells for 0.
u32 GetMaxSellCount(u32 material);
void BuyMaterial(u32 material, u32 n);
void SellMaterial(u32 material, u32 n);

// The smallest stock / quantity over the recipe's ingredients (slots whose
// material is below 130 and whose quantity is above 0), at most 999 minus
// the product's stock; 0 for a recipe or product without a record.
u32 GetMaxCraftCount(u32 recipe);
inline bool CanCraft(u32 recipe) { return GetMaxCraftCount(recipe) > 0; }
// Makes n of the product from the ingredients; nothing when n is above the
// maximum.
void Craft(u32 recipe, u32 n);
// Over the ingredient slots whose material is below 286: 2 when all are
// obtained (and there is one), 0 when none is, 1 otherwise or without any.
u32 GetRecipeIngredientState(u32 recipe);

// Whether material m is listed at `place` by `chapter`: priced, listed from
// the start or obtained, its chapter reached (190 or more: always).
bool IsMaterialFoundAt(u32 material, u32 place, u32 chapter);
// A recipe reached, a material found at the place or any material obtained.
bool HasMaterialMenuContent(u32 place);
// A new recipe reached or a material found at the place that is new there.
bool HasCraftNotice(u32 place);
bool HasAnyCategory1Item();

// The shop's names for the rules above: a shop id is the place its
// materials are found at.
inline bool IsMaterialInShop(u32 material, u32 shop, u32 chapter) { return IsMaterialFoundAt(material, shop, chapter); }
inline bool CanCraftRecipe(u32 recipe) { return CanCraft(recipe); }
inline void CraftRecipe(u32 recipe, u32 n) { Craft(recipe, n); }

// One item of reward set 267 + the site's set number for `level` (0-2),
// chosen with the shared random generator among its ids below 286; -1 for a
// set without any.
i32 PickSiteReward(u32 site, u32 level);
// Ids below 286 as they are; 286-499: -1; 500 or more: one item of random
// set id - 500 (-1 when the set lies past the file or holds no item).
i32 ResolveRewardItem(u32 id);
