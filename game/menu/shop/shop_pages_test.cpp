// The shop's buy, sell and craft pages: empty pages, the quantity keys, the
// price of the chosen quantity, new badges, the limits of money and stock,
// the sell list after a sale, crafting and the material panel.
#include "game/menu/shop/shop_pages.h"

#include <gtest/gtest.h>

#include "game/data/item_rules.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/menu/shop/shop_lists.h"
#include "game/menu/shop/shop_test_support.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/number_label.h"

namespace talv::testing {
namespace {

// Each Open helper creates a page on mainHeap, registers it with Own, sets the shop where the page
// has one and opens it. A null from the factory is passed on, so each test asserts the pointer
// before using it.
class ShopPagesTest : public ShopScreenTest {
 protected:
  CShopBuyPage* OpenBuy(u32 shop) {
    auto* page = static_cast<CShopBuyPage*>(Own(CreateShopBuyPage(&mainHeap)));
    if (!page) return nullptr;
    // The shop has to be set before the page opens, since opening builds the list from it. Chapter
    // 3 matches the m_chapter that Reload writes.
    page->SetShop(shop, 3);
    OpenPage(page);
    return page;
  }
  CShopSellPage* OpenSell() {
    auto* page = static_cast<CShopSellPage*>(Own(CreateShopSellPage(&mainHeap)));
    if (page) OpenPage(page);
    return page;
  }
  CShopCraftPage* OpenCraft(u32 shop = 6) {
    auto* page = static_cast<CShopCraftPage*>(Own(CreateShopCraftPage(&mainHeap)));
    if (!page) return nullptr;
    page->shopId = shop;
    OpenPage(page);
    return page;
  }
  // Glyphs printed around the screen's centre by the page's draw.
  u32 CentredGlyphs(CMenuWindow* page) {
    NewFrame();
    (void)Capture([&] { page->Render(7); });
    u32 n = 0;
    // Adds 1 for a glyph whose rectangle lies strictly inside x 700 to 1220 and y 480 to 600, a
    // box centred on (960, 540).
    for (const S_PRINTED_GLYPH& g : PrintedGlyphs()) n += g.rect[1] > 480 && g.rect[3] < 600 && g.rect[0] > 700 && g.rect[2] < 1220;
    return n;
  }
  u32 StepUntilClosed(CMenuWindow* page) {
    // Closing may take several steps, so the result 2 is awaited for up to 60 of them; 0 means the
    // page did not report it.
    for (int i = 0; i < 60; ++i)
      if (page->Step(1.0f) == 2) return 2;
    return 0;
  }
};

TEST_F(ShopPagesTest, AShopWithNothingShowsItsTextAndOnlyCancelWorks) {
  menuText = [](u32 list, u32 entry) {
    if (list == 6 && (entry == 403 || entry == 405)) return std::string("EMPTY");
    return std::string();
  };
  Reload();
  for (const bool craft : {false, true}) {
    CMenuWindow* page = craft ? static_cast<CMenuWindow*>(OpenCraft()) : OpenBuy(4);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CentredGlyphs(page), 5u * 9u) << craft << ": five glyphs with their outline";
    Tap(page, kDecide);
    Tap(page, 0x2);
    EXPECT_TRUE(sound.Take().empty()) << "decide does nothing";
    // The caption is still the page's own: neither the quantity caption 207 nor the material
    // panel's 209 came up.
    EXPECT_EQ(page->captionMessage, craft ? 206u : 210u);
    Tap(page, kCancel);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    EXPECT_EQ(StepUntilClosed(page), 2u);
  }
}

TEST_F(ShopPagesTest, TheQuantityWrapsOnAPressAndStopsWhenHeld) {
  SellAt(9, 4, 10, 4);
  Reload();
  // Written after Reload, which resets the money to 100000. At a price of 10, 250 buys 25, so the
  // money and not the stock limit of 999 sets the maximum.
  g_RosterData.m_money = 250;  // 25 at the most
  CShopBuyPage* page = OpenBuy(4);
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  CShopItemList* list = page->list;
  ASSERT_EQ(list->quantityMode, CShopItemList::kQuantityOn);
  EXPECT_EQ(list->quantityMax, 25);
  EXPECT_EQ(page->captionMessage, 207u);
  struct S_CASE {
    u32 from;
    u32 key;
    bool fresh;
    u32 to;
  };
  // Up and Down move by 1, Left and Right by 10. A fresh press of Down at 1 or Up at 25 wraps,
  // while a held key stops there. The steps of ten clamp instead: 5 minus 10 gives 1, 20 plus 10
  // gives 25, and even a fresh Left at 1 stays.
  const S_CASE cases[] = {
      {1, kUiButtonDown, true, 25},  {1, kUiButtonDown, false, 1},  {25, kUiButtonUp, true, 1},
      {25, kUiButtonUp, false, 25},  {12, kUiButtonUp, false, 13},  {12, kUiButtonDown, true, 11},
      {12, kUiButtonLeft, true, 2},  {5, kUiButtonLeft, false, 1},  {12, kUiButtonRight, false, 22},
      {20, kUiButtonRight, true, 25}, {1, kUiButtonLeft, true, 1},
  };
  for (const S_CASE& c : cases) {
    list->quantity = c.from;
    c.fresh ? (void)Tap(page, c.key) : (void)Hold(page, c.key);
    EXPECT_EQ(list->quantity, c.to) << c.from << " " << c.key << " " << c.fresh;
    EXPECT_EQ(sound.Take(), c.to != c.from ? std::vector<u32>{kSeCursor} : std::vector<u32>{}) << c.from;
    // The starting quantity is written straight into the list, so the label is compared only where
    // a key changed the value.
    if (c.to != c.from) {
      EXPECT_EQ(list->quantityLabel->value, static_cast<i32>(c.to));
    }
  }
  EXPECT_EQ(list->cursor, 0u) << "the keys never move the cursor";

  list->quantity = 7;
  EXPECT_EQ(list->ShownPrice(0), 70) << "price x quantity on the cursor row";
  EXPECT_FALSE(list->ShowsUnitColumn());
  Tap(page, kCancel);
  EXPECT_EQ(list->quantityMode, CShopItemList::kQuantityOff);
  EXPECT_EQ(page->captionMessage, 210u);
  EXPECT_EQ(list->ShownPrice(0), 10);
  EXPECT_TRUE(list->ShowsUnitColumn());
  EXPECT_TRUE(page->IsOpen()) << "cancel in quantity mode keeps the page";
}

TEST_F(ShopPagesTest, BuyingStopsAtNineHundredNinetyNineAndAsksWithTheNameAndQuantity) {
  SellAt(9, 4, 10, 4);
  SellAt(11, 4, 10, 4);
  mainText = [](u32 list, u32 entry) { return list == 17 && entry == 9 ? std::string("Ore") : std::string(); };
  menuText = [](u32 list, u32 entry) {
    return list == 5 && entry == 146 ? std::string("%s x%d?") : std::string();
  };
  Reload();
  // 995 owned leaves room for 4 before 999, while the money would pay for 10000, so here the stock
  // sets the maximum. Material 11 is already full and has room for none.
  g_RosterData.m_materialStock[9] = 995;
  g_RosterData.m_materialStock[11] = 999;
  CShopBuyPage* page = OpenBuy(4);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->list->count, 2u);
  Tap(page, kDecide);
  EXPECT_EQ(page->list->quantityMax, 4);
  // Right adds 10 to the starting 1 and clamps to 4.
  Tap(page, kUiButtonRight);
  Tap(page, kDecide);
  ASSERT_TRUE(page->GetPromptBox()->IsActive());
  EXPECT_STREQ(page->GetPromptBox()->text, "Ore x4?");
  (void)Answer(page, true);
  EXPECT_EQ(g_RosterData.m_materialStock[9], 999);
  EXPECT_EQ(g_RosterData.m_money, 100000u - 40u);
  EXPECT_EQ(page->list->quantityMode, CShopItemList::kQuantityOff);
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{4, 2}}));
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "999 in stock";
  Tap(page, kUiButtonDown);
  Run(page, 2);
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  // Emptying the stock of material 11 rules out the stock limit, which leaves 5 money against a
  // price of 10 as the cause of the refusal.
  g_RosterData.m_money = 5;
  g_RosterData.m_materialStock[11] = 0;
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "no money";
}

TEST_F(ShopPagesTest, LookingAtAMaterialAndLeavingClearTheirBadges) {
  for (u32 m : {3u, 5u, 8u}) SellAt(m, 4, 10, 4);
  Reload();
  // The badges are set after Reload, which clears the new flags of all materials.
  for (u32 m : {3u, 5u, 8u}) SetGameFlag(kFlagMaterialNew + m);
  CShopBuyPage* page = OpenBuy(4);
  ASSERT_NE(page, nullptr);
  Run(page, 2);
  EXPECT_TRUE(IsGameFlagSet(kFlagMaterialNew + 3)) << "still under the cursor";
  Tap(page, kUiButtonDown);
  Run(page, 2);
  ASSERT_EQ(page->list->CursorId(), 5);
  EXPECT_FALSE(IsGameFlagSet(kFlagMaterialNew + 3));
  EXPECT_TRUE(IsGameFlagSet(kFlagMaterialNew + 5));
  Tap(page, kCancel);
  EXPECT_FALSE(IsGameFlagSet(kFlagMaterialNew + 5));
  EXPECT_TRUE(IsGameFlagSet(kFlagMaterialNew + 8)) << "never looked at";
}

TEST_F(ShopPagesTest, SellingTheLastRowMovesTheCursorAndWindowUpAndSellingAllLeaves) {
  // Each selling price equals the material's id, so the money gained tells which one was sold: 29
  // for material 29.
  for (u32 m = 20; m < 30; ++m) SetItem(m, 0, 0, static_cast<u16>(m));
  SetItem(30, 0, 50, 0);  // no selling price: not listed
  Reload();
  for (u32 m = 20; m <= 30; ++m) g_RosterData.m_materialStock[m] = 1;
  CShopSellPage* page = OpenSell();
  ASSERT_NE(page, nullptr);
  CShopItemList* list = page->list;
  ASSERT_EQ(list->count, 10u);
  EXPECT_EQ(page->captionMessage, 213u);
  for (int i = 0; i < 9; ++i) {
    Tap(page, kUiButtonDown);
    Run(page, 1);
  }
  ASSERT_EQ(list->cursor, 9u);
  // With 8 visible rows, row 9 comes into view once the window starts at 9 - 8 + 1 = 2.
  ASSERT_EQ(list->firstVisible, 2u);
  Tap(page, kDecide);
  EXPECT_EQ(list->quantityMax, 1);
  Tap(page, kDecide);
  (void)Answer(page, true);
  EXPECT_EQ(g_RosterData.m_materialStock[29], 0);
  EXPECT_EQ(g_RosterData.m_money, 100000u + 29u);
  EXPECT_TRUE(VoiceLines().empty()) << "no voice after a sale";
  // The sold-out row is gone, so the cursor falls back from 9 to the new last row 8 and the window
  // start from 2 to 1. The scroll bar and the info part have to follow, or they would still
  // describe the old row.
  ASSERT_EQ(list->count, 9u);
  EXPECT_EQ(list->cursor, 8u);
  EXPECT_EQ(list->firstVisible, 1u);
  EXPECT_EQ(page->scrollBar->firstVisible, 1);
  EXPECT_EQ(list->CursorId(), 28);
  EXPECT_EQ(page->info->index_, 28);

  // A sale that keeps the row keeps the window.
  g_RosterData.m_materialStock[28] = 3;
  // Fill rebuilds the list from the changed stock with the cursor on row 8; selling 1 of 3 leaves
  // that row in place.
  page->Fill(8);
  Tap(page, kDecide);
  Tap(page, kDecide);
  (void)Answer(page, true);
  EXPECT_EQ(list->count, 9u);
  EXPECT_EQ(list->cursor, 8u);
  EXPECT_EQ(list->firstVisible, 1u);

  for (u32 m = 20; m < 29; ++m) g_RosterData.m_materialStock[m] = 0;
  g_RosterData.m_materialStock[24] = 2;
  page->Fill(0);
  ASSERT_EQ(list->count, 1u);
  Tap(page, kDecide);
  // Up raises the quantity from 1 to 2, the whole stock of the one listed row. Material 30 is
  // still owned, but without a selling price it does not keep the page open.
  Tap(page, kUiButtonUp);
  Tap(page, kDecide);
  (void)Answer(page, true);
  EXPECT_EQ(g_RosterData.m_materialStock[24], 0);
  EXPECT_TRUE(page->IsClosing() || page->IsHidden()) << "nothing left to sell";
  EXPECT_EQ(page->closeResult, 2u);
}

TEST_F(ShopPagesTest, SellingStopsAtTheMoneyLimit) {
  SetItem(20, 0, 0, 4);
  Reload();
  g_RosterData.m_materialStock[20] = 10;
  // Room for 9 more before 999999 at a price of 4 allows 9 / 4 = 2, although 10 are owned; a third
  // would pass the limit.
  g_RosterData.m_money = 999990;
  CShopSellPage* page = OpenSell();
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  EXPECT_EQ(page->list->quantityMax, 2);
  Tap(page, kCancel);
  g_RosterData.m_money = 999999;
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
}

TEST_F(ShopPagesTest, CraftingDisablesARecipeWhoseMaterialsRanOut) {
  SetItem(7, 0, 0, 0);
  // This recipe and the next both need 2 of material 7, and the stock of 2 set below covers just
  // one of them, so making the first takes away the second's material. The third opens in chapter
  // 4, past the current 3, and is not listed.
  SetRecipe(0, 3, {{7, 2}, {8, 1}}, 1);
  SetRecipe(1, 4, {{7, 2}}, 2);
  SetRecipe(2, 5, {{7, 1}}, 4);  // a later chapter
  Reload();
  for (u32 r = 0; r < 3; ++r) SetGameFlag(kFlagRecipeNew + r);
  g_RosterData.m_materialStock[7] = 2;
  g_RosterData.m_materialStock[8] = 5;
  CShopCraftPage* page = OpenCraft(6);
  ASSERT_NE(page, nullptr);
  CShopRecipeList* list = page->list;
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(list->itemEnabled[0], 1u);
  EXPECT_EQ(list->itemEnabled[1], 1u);
  EXPECT_EQ(page->captionMessage, 206u);

  // The material panel: two used slots; the shortage test is for one product.
  Run(page, 2);
  EXPECT_EQ(page->materials->recipe, 0);
  EXPECT_EQ(page->materials->UsedSlots(), 2u);
  Tap(page, kDecide);
  // The scarcest ingredient decides: 2 / 2 = 1 for material 7 against 5 / 1 = 5 for material 8.
  EXPECT_EQ(list->quantityMax, 1);
  EXPECT_EQ(page->captionMessage, 207u);
  Run(page, 2);
  g_RosterData.m_materialStock[8] = 1;
  // Three products would need 3 of material 8 and only 1 is owned, yet the row is not short: the
  // panel takes over the quantity on the next step but measures the shortage against one product.
  list->quantity = 3;
  Run(page, 1);
  EXPECT_EQ(page->materials->quantity, 3u);
  EXPECT_FALSE(page->materials->IsShort(0));
  EXPECT_FALSE(page->materials->IsShort(1)) << "one product needs one";
  g_RosterData.m_materialStock[8] = 5;
  list->quantity = 1;

  Tap(page, kDecide);
  ASSERT_TRUE(page->GetPromptBox()->IsActive());
  (void)Answer(page, true);
  EXPECT_EQ(g_RosterData.m_category1Stock[3], 1);
  EXPECT_EQ(g_RosterData.m_materialStock[7], 0);
  EXPECT_EQ(list->itemEnabled[0], 0u);
  EXPECT_EQ(list->itemEnabled[1], 0u) << "its material ran out";
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{6, 3}}));
  EXPECT_EQ(page->captionMessage, 206u);
  EXPECT_TRUE(page->materials->IsShort(0));
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});

  // Badges: the recipe looked at loses its badge when the cursor leaves it
  // and when the page closes.
  Tap(page, kUiButtonDown);
  Run(page, 2);
  EXPECT_FALSE(IsGameFlagSet(kFlagRecipeNew + 0));
  EXPECT_TRUE(IsGameFlagSet(kFlagRecipeNew + 1));
  Tap(page, kCancel);
  EXPECT_FALSE(IsGameFlagSet(kFlagRecipeNew + 1));
  // Recipe 2 keeps its badge because its chapter kept it out of the list, so the cursor could not
  // reach it.
  EXPECT_TRUE(IsGameFlagSet(kFlagRecipeNew + 2));
}

TEST_F(ShopPagesTest, ButtonTwoFocusesTheMaterialPanelOverTheUsedSlots) {
  SetRecipe(0, 3, {{7, 2}, {200, 1}, {8, 1}}, 0);  // an empty slot between two used ones
  Reload();
  CShopCraftPage* page = OpenCraft();
  ASSERT_NE(page, nullptr);
  Run(page, 2);
  Tap(page, 0x2);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  ASSERT_TRUE(page->IsPanelFocused());
  EXPECT_EQ(page->captionMessage, 209u);
  // The list has to stop taking input while the panel has the focus, or the direction keys would
  // reach both.
  EXPECT_EQ(page->list->inputOn, 0u);
  EXPECT_EQ(page->materials->UsedSlots(), 2u);
  g_RosterData.m_materialStock[8] = 0;
  EXPECT_TRUE(page->materials->IsShort(1)) << "the second row is slot 2's";
  std::vector<u32> seen;
  for (int i = 0; i < 4; ++i) {
    // The cursor is noted before each press, so the first entry is the starting row and the third
    // shows the wrap from row 1 back to row 0.
    seen.push_back(page->materials->cursor);
    Tap(page, kUiButtonDown);
  }
  EXPECT_EQ(seen, (std::vector<u32>{0, 1, 0, 1})) << "two rows, a press wraps";
  sound.Take();
  Tap(page, kDecide);
  EXPECT_TRUE(sound.Take().empty()) << "decide waits while the panel has the focus";
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_FALSE(page->IsPanelFocused());
  EXPECT_EQ(page->captionMessage, 206u);
  EXPECT_TRUE(page->IsOpen()) << "cancel only left the panel";
  Tap(page, 0x2);
  Tap(page, 0x2);
  EXPECT_FALSE(page->IsPanelFocused()) << "the button toggles";
}

}  // namespace
}  // namespace talv::testing
