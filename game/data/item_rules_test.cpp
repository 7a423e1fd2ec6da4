/*
 * Checks the item rules against small hand-built data files. Each test writes records as raw bytes
 * through the fixture's setters, calls LoadAndSetUp, and then changes money, stock, flags or
 * chapter directly on the global state before asking the rules. The file bytes therefore come
 * first and the live state second. Expected values are worked out by hand from the records, except
 * for one reward draw, which is repeated from the same generator state.
 */
#include "game/data/item_rules.h"

#include <set>

#include "engine/core/maths.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"

namespace {

// The file number CWorldSiteTable loads; its records start after a 72-byte header.
constexpr u32 kSiteFile = 7488;

// The setters write at literal byte positions instead of through the record structs, so a change
// to a struct's layout has to be repeated here.
class ItemRules : public CampaignTest {
 protected:
  void SetItem(u32 id, u8 category, u16 buy, u16 sell, u8 grade = 0) {
    // Item records start at offset 0 and take 8 bytes each, so item 1 has its prices at bytes 8
    // and 10 and its category at byte 12.
    PutField<u16>(File(kItemFile), 8 * id, buy);
    PutField<u16>(File(kItemFile), 8 * id + 2, sell);
    File(kItemFile)[8 * id + 4] = category;
    File(kItemFile)[8 * id + 5] = grade;
  }
  void SetMaterial(u32 m, u8 icon, u8 chapter, u8 place, u8 flags) {
    // Material 20, for example, lies at 3360 + 4 x 20 = 3440.
    u8* record = &File(kItemFile)[CItemTable::kMaterialOffset + 4 * m];
    record[0] = icon;
    record[1] = chapter;
    record[2] = place;
    record[3] = flags;
  }
  // Ingredients {material, quantity}; unused slots hold 65535.
  void SetRecipe(u32 r, u16 product, std::vector<std::pair<u16, u8>> ingredients, u8 chapter = 0) {
    // Recipe 1 starts at 4220 + 20 = 4240, with its product at +2, materials from +4, quantities
    // from +12 and chapter at +16.
    const u32 at = CItemTable::kRecipeOffset + 20 * r;
    PutField<u16>(File(kItemFile), at + 2, product);
    for (u32 i = 0; i < 4; ++i) {
      PutField<u16>(File(kItemFile), at + 4 + 2 * i, i < ingredients.size() ? ingredients[i].first : 65535);
      File(kItemFile)[at + 12 + i] = i < ingredients.size() ? ingredients[i].second : 0;
    }
    File(kItemFile)[at + 16] = chapter;
  }
  // Ten ids of a 20-byte set at `offset`, the rest empty (286).
  void SetItemSet(u32 offset, std::vector<u16> ids) {
    // Sets may lie beyond the file's present end, so it grows on demand. The 24 bytes cover the
    // longer random set as well as a 20-byte reward set. The growth is filled with 0, which is a
    // valid item id, so a set that should be empty has to be written as such.
    if (File(kItemFile).size() < offset + 24) File(kItemFile).resize(offset + 24, 0);
    for (u32 i = 0; i < 10; ++i) PutField<u16>(File(kItemFile), offset + 2 * i, i < ids.size() ? ids[i] : 286);
  }
  void SetAllRecipesLate() {
    // Chapter 189 keeps the recipes out of reach until a test raises the chapter that far; a
    // recipe with chapter 0 would count as reached at once.
    for (u32 r = 0; r < kRecipeCount; ++r) File(kItemFile)[CItemTable::kRecipeOffset + 20 * r + 16] = 189;
  }
};

// Money, stock and price each become the deciding limit in some row, including both sides of the
// last possible sale: at 999,960 money the room is 39, at 999,959 it is 40, exactly one sale at
// price 40.
TEST_F(ItemRules, BuyingAndSellingStopAtTheCaps) {
  SetItem(1, 0, 100, 40);
  SetItem(2, 0, 0, 0);
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  struct S_CASE {
    u32 material;
    u32 money;
    u16 stock;
    u32 buy;
    u32 sell;
  };
  const S_CASE cases[] = {
      {1, 1050, 5, 10, 5},          // money buys 10; 5 in stock to sell
      {1, 9000, 990, 9, 990},       // room up to 999 in stock
      {1, 999999, 999, 0, 0},       // full stock, full purse
      {1, 999960, 500, 499, 0},     // 39 of room below 999,999: not one sale
      {1, 999959, 500, 499, 1},
      {2, 5000, 5, 0, 0},           // priced 0
      {130, 5000, 0, 0, 0},         // not a material
  };
  for (const S_CASE& c : cases) {
    r.m_money = c.money;
    // Material 130 has no stock slot, so writing one for that row would run past the materials.
    if (c.material < kMaterialCount) r.m_materialStock[c.material] = c.stock;
    EXPECT_EQ(GetMaxBuyCount(c.material), c.buy) << c.material << " " << c.money;
    EXPECT_EQ(GetMaxSellCount(c.material), c.sell) << c.material << " " << c.money;
  }
}

TEST_F(ItemRules, BuyingAndSellingMoveMoneyAndStock) {
  SetItem(1, 0, 100, 40);
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  r.m_money = 1000;
  BuyMaterial(1, 3);
  EXPECT_EQ(r.m_money, 700u);
  EXPECT_EQ(r.m_materialStock[1], 3);
  EXPECT_TRUE(IsItemObtained(1));
  // Only 3 are in stock, yet 5 are paid for: 700 + 5 x 40 = 900.
  SellMaterial(1, 5);
  EXPECT_EQ(r.m_money, 900u);
  EXPECT_EQ(r.m_materialStock[1], 0) << "never below 0";
  r.RemoveItem(1, 1);
  EXPECT_EQ(r.m_materialStock[1], 0);
  r.m_money = 5;
  // The stock rises from 0 to its cap although far more was asked for, and the money stops at 0.
  BuyMaterial(1, 0xFFFFFFFFu);
  EXPECT_EQ(r.m_money, 0u) << "a price past the u32 range spends what there is";
  EXPECT_EQ(r.m_materialStock[1], 999);
}

TEST_F(ItemRules, CraftingTakesTheIngredientsOfTheMaximum) {
  // Id 200 is no material, so the third slot neither limits the count nor loses stock.
  SetRecipe(0, 4, {{10, 3}, {11, 2}, {200, 9}});
  SetRecipe(1, 5, {{10, 0}, {130, 5}});  // no quantity: only the product's room bounds it
  SetRecipe(2, 56, {{10, 1}});           // a product without a stock
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  r.m_materialStock[10] = 10;
  r.m_materialStock[11] = 9;
  // Leaves room for 4 of the product, more than the 3 that material 10 allows, so the ingredient
  // decides.
  r.m_category1Stock[4] = 995;
  EXPECT_EQ(GetMaxCraftCount(0), 3u) << "10 / 3";
  EXPECT_EQ(GetMaxCraftCount(1), 999u);
  EXPECT_EQ(GetMaxCraftCount(2), 0u);
  // Recipe numbers end at 55, so this one has no record.
  EXPECT_EQ(GetMaxCraftCount(56), 0u);
  EXPECT_FALSE(CanCraft(2));

  // One more than the maximum; the checks below show that neither stock nor the crafted flag
  // moves.
  Craft(0, 4);
  EXPECT_EQ(r.m_materialStock[10], 10) << "above the maximum nothing changes";
  EXPECT_EQ(r.m_category1Stock[4], 995);
  // The number repeats kFlagCrafted, which is local to item_rules.cpp and cannot be named here.
  EXPECT_FALSE(IsGameFlagSet(14157));

  // Takes 3 x 3 of material 10 and 2 x 3 of material 11, leaving 1 and 3, and raises the product
  // from 995 to 998.
  Craft(0, 3);
  EXPECT_EQ(r.m_materialStock[10], 1);
  EXPECT_EQ(r.m_materialStock[11], 3);
  EXPECT_LT(r.m_materialStock[10], 3) << "the maximum leaves an ingredient short";
  EXPECT_EQ(r.m_category1Stock[4], 998);
  EXPECT_TRUE(IsGameFlagSet(14157));
  EXPECT_TRUE(IsGameFlagSet(eFLAG_CATEGORY1 + 4));

  r.m_category1Stock[4] = 999;
  // With 30 and 3 in stock the ingredients would still allow one, so the 0 comes from the full
  // product stock alone.
  r.m_materialStock[10] = 30;
  EXPECT_EQ(GetMaxCraftCount(0), 0u) << "no room for the product";
}

TEST_F(ItemRules, IngredientStates) {
  SetItem(10, 0, 1, 1);
  SetItem(11, 0, 1, 1);
  SetRecipe(0, 0, {{10, 1}, {11, 1}});
  SetRecipe(1, 0, {});
  SetRecipe(2, 0, {{10, 1}, {300, 1}});  // 286 or more is no ingredient
  LoadAndSetUp();
  EXPECT_EQ(GetRecipeIngredientState(0), 0u);
  EXPECT_EQ(GetRecipeIngredientState(1), 1u) << "no ingredient at all";
  SetGameFlag(eFLAG_MATERIAL + 10);
  // The same flag completes recipe 2, whose other slot does not count, but only half of recipe 0.
  EXPECT_EQ(GetRecipeIngredientState(0), 1u);
  EXPECT_EQ(GetRecipeIngredientState(2), 2u);
  SetGameFlag(eFLAG_MATERIAL + 11);
  EXPECT_EQ(GetRecipeIngredientState(0), 2u);
}

TEST_F(ItemRules, MaterialsFoundAtTheirPlace) {
  SetItem(20, 0, 10, 1);
  SetItem(21, 0, 0, 1);  // priced 0
  SetItem(22, 0, 10, 1);
  SetItem(23, 0, 10, 1);
  SetMaterial(20, 0, 200, 4, 0x01);  // listed from the start, any chapter
  SetMaterial(21, 0, 0, 4, 0x01);
  SetMaterial(22, 0, 30, 4, 0x00);  // only once obtained, from chapter 30
  SetMaterial(23, 0, 0, 5, 0x01);
  // With the recipes out of reach, the menu and notice checks below depend on the materials alone.
  SetAllRecipesLate();
  LoadAndSetUp();
  // Obtaining material 21 shows that a price of 0 rules it out whatever its flags say.
  SetGameFlag(eFLAG_MATERIAL + 21);
  struct S_CASE {
    u32 material;
    u32 place;
    u32 chapter;
    bool found;
  };
  const S_CASE cases[] = {
      {20, 4, 0, true},  {20, 5, 0, false}, {21, 4, 50, false},  // never found, even obtained
      {22, 4, 50, false}, {23, 5, 0, true},
  };
  for (const S_CASE& c : cases) EXPECT_EQ(IsMaterialFoundAt(c.material, c.place, c.chapter), c.found) << c.material;
  SetGameFlag(eFLAG_MATERIAL + 22);
  // Now obtained, material 22 is held back only by its chapter: 29 is too early and 30 is enough.
  EXPECT_FALSE(IsMaterialFoundAt(22, 4, 29));
  EXPECT_TRUE(IsMaterialFoundAt(22, 4, 30));

  // HasMaterialMenuContent accepts any obtained material at any place, so these flags must go
  // before place 9 can come out empty.
  SetGameFlag(eFLAG_MATERIAL + 21, 0);
  SetGameFlag(eFLAG_MATERIAL + 22, 0);
  // 6284 and 5363 are the first flags of the new-material and new-recipe ranges in item_rules.cpp.
  for (u32 n = 0; n < 130; ++n) SetGameFlag(6284 + n, 0);  // a new game marks everything new
  for (u32 n = 0; n < kRecipeCount; ++n) SetGameFlag(5363 + n, 0);
  // Material 20 provides this: it is listed from the start and its chapter value of 200 sets no
  // limit.
  EXPECT_TRUE(HasMaterialMenuContent(4));
  EXPECT_FALSE(HasMaterialMenuContent(9));
  EXPECT_FALSE(HasCraftNotice(4));
  SetGameFlag(6284 + 23);
  EXPECT_FALSE(HasCraftNotice(4)) << "new at another place";
  EXPECT_TRUE(HasCraftNotice(5));
  SetGameFlag(5363 + 3);
  EXPECT_FALSE(HasCraftNotice(9)) << "a recipe not yet reached";
  // Reaching chapter 189 makes recipe 3 count, and recipes do not depend on the place, so place 9
  // now has both a notice and menu content.
  g_ProgressData.m_chapter = 189;
  EXPECT_TRUE(HasCraftNotice(9));
  EXPECT_TRUE(HasMaterialMenuContent(9));
}

TEST_F(ItemRules, IconsStocksAndFlagsByCategory) {
  SetItem(7, 0, 1, 5);
  SetMaterial(7, 6, 0, 0, 0);
  SetItem(140, 2, 0, 5);
  SetItem(240, 1, 0, 0);
  // Category 9 is none of the known ones, so this item gets the fallback icon and never counts as
  // obtained, though it has a price.
  SetItem(250, 9, 0, 5);
  LoadAndSetUp();
  const std::pair<u32, u32> icons[] = {{7, 6}, {140, 10}, {240, 9}, {250, 11}, {286, 11}};
  for (const auto& [id, icon] : icons) EXPECT_EQ(GetItemIconKind(id), icon) << id;

  EXPECT_FALSE(HasSellableStock());
  EXPECT_FALSE(HasAnyCategory1Item());
  g_RosterData.AddItem(240, 1);
  EXPECT_FALSE(HasSellableStock()) << "sells for 0";
  EXPECT_TRUE(HasAnyCategory1Item());
  EXPECT_TRUE(IsItemObtained(240));
  EXPECT_FALSE(IsItemObtained(250));
  // Unlike item 240 this one sells for 5, so a single unit is enough.
  g_RosterData.AddItem(140, 1);
  EXPECT_TRUE(HasSellableStock());
  EXPECT_EQ(ToCategory2Id(10), 140u);
}

TEST_F(ItemRules, RewardsAreDrawnFromTheirSets) {
  // The site's set number is added to 267, so numbers 4, 5 and 6 stand for reward sets 271, 272
  // and 273.
  SetItemSet(CItemTable::kRewardSetOffset + 20 * (267 + 4), {300, 12, 14, 16});
  SetItemSet(CItemTable::kRewardSetOffset + 20 * (267 + 5), {290, 21});
  SetItemSet(CItemTable::kRewardSetOffset + 20 * (267 + 6), {});
  // Site 3's record, 8 bytes long, starts at 72 + 24 = 96; bytes 3-5 hold its set numbers for
  // levels 0-2.
  u8* site = &File(kSiteFile)[72 + 8 * 3];
  site[3] = 4;
  site[4] = 5;
  site[5] = 6;
  // The 500 inside the set is itself a random-set id; it is dropped and not resolved a second
  // time.
  SetItemSet(CItemTable::kRandomSetOffset, {40, 500, 41});
  SetItemSet(CItemTable::kRandomSetOffset + 24, {});
  LoadAndSetUp();

  EXPECT_EQ(ResolveRewardItem(10), 10);
  EXPECT_EQ(ResolveRewardItem(285), 285);
  EXPECT_EQ(ResolveRewardItem(286), -1);
  EXPECT_EQ(ResolveRewardItem(300), -1);
  EXPECT_EQ(ResolveRewardItem(501), -1) << "an empty set";
  EXPECT_EQ(ResolveRewardItem(0xFFFFFFFFu), -1) << "a set past the file";
  EXPECT_EQ(PickSiteReward(3, 1), 21) << "one candidate needs no draw";
  EXPECT_EQ(PickSiteReward(3, 2), -1);
  EXPECT_EQ(PickSiteReward(3, 3), -1);
  // Sites run from 0 to 71, so this one has no record.
  EXPECT_EQ(PickSiteReward(72, 0), -1);

  g_sharedRandomState = 77;
  const i32 candidates[] = {12, 14, 16};
  // Drawn below 3 and not 4, because the leading 300 is dropped before the draw. The state is set
  // back to 77 so that the rule starts from the same point.
  const i32 expected = candidates[RandomBelow(3)];
  g_sharedRandomState = 77;
  EXPECT_EQ(PickSiteReward(3, 0), expected) << "the shared generator picks";
  std::set<i32> seen;
  // The comparison needs every candidate to turn up as well as no other id. The draws continue
  // from the fixed state above, so the outcome does not vary between runs.
  for (u32 n = 0; n < 64; ++n) {
    seen.insert(PickSiteReward(3, 0));
    seen.insert(ResolveRewardItem(500));
  }
  EXPECT_EQ(seen, (std::set<i32>{12, 14, 16, 40, 41})) << "ids of 286 or more are never drawn";
}

}  // namespace

namespace {

// Goes through the shop-named wrappers for listing and crafting, which forward to the same rules,
// with one set of three materials and one recipe.
TEST_F(ItemRules, TheShopRulesFollowTheirLines) {
  // In the shop: priced, obtained unless listed from the start, its chapter
  // reached (190 or more: always), sold by that shop.
  SetItem(1, 0, 10, 4);
  SetMaterial(1, 0, 2, 6, 0);
  SetItem(2, 0, 10, 4);
  SetMaterial(2, 0, 200, 6, 1);
  SetItem(3, 0, 0, 4);
  SetMaterial(3, 0, 0, 6, 1);
  SetRecipe(0, 4, {{1, 2}, {2, 1}});
  LoadAndSetUp();
  struct S_CASE {
    u32 material, shop, chapter;
    bool obtained, in;
  };
  const S_CASE cases[] = {
      {1, 6, 2, false, false}, {1, 6, 2, true, true}, {1, 6, 1, true, false}, {1, 5, 2, true, false},
      {2, 6, 0, false, true},  {2, 6, 12, false, true}, {3, 6, 5, true, false},
  };
  for (const S_CASE& c : cases) {
    // Each row sets or clears the flag itself, so no row depends on the one before.
    SetGameFlag(eFLAG_MATERIAL + c.material, c.obtained ? 1 : 0);
    EXPECT_EQ(IsMaterialInShop(c.material, c.shop, c.chapter), c.in) << c.material << " " << c.shop << " " << c.chapter;
  }
  // Buying: money / price within a stock of 999; selling: the stock within
  // 999,999 money.
  CRosterData& r = g_RosterData;
  r.m_money = 95;
  r.m_materialStock[1] = 990;
  // Both limits meet here: 95 / 10 is 9 and the room is 999 - 990 = 9. With 995 in stock the room
  // of 4 decides instead.
  EXPECT_EQ(GetMaxBuyCount(1), 9u);
  r.m_materialStock[1] = 995;
  EXPECT_EQ(GetMaxBuyCount(1), 4u);
  EXPECT_EQ(GetMaxBuyCount(3), 0u) << "price 0";
  r.m_money = 999990;
  // 9 of room at a price of 4 gives two sales, well below the stock.
  EXPECT_EQ(GetMaxSellCount(1), 2u);
  r.m_money = 0;
  r.m_materialStock[1] = 3;
  EXPECT_EQ(GetMaxSellCount(1), 3u);
  // Crafting: owned / needed per slot; can when above 0; makes and takes.
  r.m_materialStock[2] = 5;
  // Material 1 allows 3 / 2 = 1 and material 2 allows 5 / 1 = 5, so the first decides. After one
  // is made, 1 / 2 leaves 0.
  EXPECT_EQ(GetMaxCraftCount(0), 1u);
  EXPECT_TRUE(CanCraftRecipe(0));
  CraftRecipe(0, 1);
  EXPECT_EQ(r.m_materialStock[1], 1);
  EXPECT_EQ(r.m_materialStock[2], 4);
  EXPECT_EQ(r.m_category1Stock[4], 1);
  EXPECT_FALSE(CanCraftRecipe(0));
}

TEST_F(ItemRules, CostumesAndTheNumberedMenuLockBytes) {
  EXPECT_FALSE(HasAnyCostume());
  g_CharaNoticeRecord.masks[68] = 1u << 10;
  EXPECT_FALSE(HasAnyCostume()) << "bits 0-9 only";
  g_CharaNoticeRecord.masks[68] = 1u << 9;
  EXPECT_TRUE(HasAnyCostume());

  // Bit 8 x 5 + 4 is bit 4 of byte 5, which has the value 16; the checks after it try another
  // value, another byte and an index past the end.
  g_ProgressData.SetBit(8 * 5 + 4, true);
  EXPECT_TRUE(g_ProgressData.IsMenuLockValueSet(5, 16));
  EXPECT_FALSE(g_ProgressData.IsMenuLockValueSet(5, 32));
  EXPECT_FALSE(g_ProgressData.IsMenuLockValueSet(4, 16));
  EXPECT_FALSE(g_ProgressData.IsMenuLockValueSet(16, 0xFF)) << "past the bytes";
}

}  // namespace
