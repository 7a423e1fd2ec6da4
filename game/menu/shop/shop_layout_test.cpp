// The shop's root and top page: which entries show and which refuse, the
// entry preselected on return, the greeting, the special entry's request
// and how a visit ends.
#include "game/menu/shop/shop_layout.h"

#include <gtest/gtest.h>

#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/shop/shop_lists.h"
#include "game/menu/shop/shop_pages.h"
#include "game/menu/shop/shop_test_support.h"

namespace talv::testing {
namespace {

// The fake below is a lambda without captures, so it can only record into a variable with static
// storage. SetUp empties the list because it outlives each test.
std::vector<i32> g_shopSequenceRequests;

class ShopLayoutTest : public ShopScreenTest {
 protected:
  void SetUp() override {
    ShopScreenTest::SetUp();
    g_shopSequenceRequests.clear();
    test::UseMenuFakes().field.requestSequenceType15 = [](i32 priority) {
      g_shopSequenceRequests.push_back(priority);
      return true;
    };
  }

  // The shop id is set before OpenWithParam, since opening is when the pages take it up. Sounds
  // made on the way in are discarded, so a later sound.Take() holds only what the test itself
  // caused.
  CShopLayout* OpenShop(u32 shop) {
    CShopLayout* root = Own(CreateShopLayout(&mainHeap));
    // Returns null instead of asserting: ASSERT macros need a void function, so each test checks
    // the pointer itself.
    if (!root) return nullptr;
    root->shopId = shop;
    root->OpenWithParam(0);
    WaitForTop(root);
    sound.Take();
    return root;
  }
  void WaitForTop(CShopLayout* root) {
    // Bounded at 60 steps, so a page that never opens fails the expectation below instead of
    // hanging the run.
    for (int i = 0; i < 60 && !(root->currentPage == CShopLayout::kPageTop && root->pages[0]->IsOpen()); ++i)
      root->Step(1.0f);
    EXPECT_TRUE(root->pages[0]->IsOpen());
  }
  void WaitForPage(CShopLayout* root, i32 page) {
    for (int i = 0; i < 60 && !(root->currentPage == page && root->pages[page]->IsOpen()); ++i) root->Step(1.0f);
    EXPECT_EQ(root->currentPage, page);
  }
  // The kinds of the shown entries, in order.
  static std::vector<i32> Kinds(const CShopTopPage* top) {
    std::vector<i32> out;
    for (u32 k = 0; k < top->panel->count; ++k) out.push_back(top->panel->entries[k].value);
    return out;
  }
  // Presses down until the wanted kind is selected and then drops the cursor sounds. A failed
  // ASSERT in here returns from this helper only; the calling test carries on.
  void MoveTo(CShopLayout* root, u32 kind) {
    CShopTopPage* top = root->TopPage();
    for (int i = 0; i < 10 && top->GetSelectedKind() != kind; ++i) {
      Tap(root, kUiButtonDown);
      Run(root, 2);
    }
    ASSERT_EQ(top->GetSelectedKind(), kind);
    sound.Take();
  }
  // One bit in one mask is enough to bring up the special entry.
  static void OwnCostume() { g_CharaNoticeRecord.masks[12] = 1u << 3; }
};

TEST_F(ShopLayoutTest, EntriesShownAndLockedByTheMenuLockByteAndTheCostumes) {
  CShopLayout* root = OpenShop(4);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Kinds(root->TopPage()), (std::vector<i32>{0, 1, 2, 4})) << "no costume: leave follows sell";
  EXPECT_EQ(root->TopPage()->captionMessage, 205u);
  EXPECT_EQ(root->MoneyPage()->captionMessage, 205u);
  EXPECT_EQ(root->MoneyPage()->iconGroup, 35);

  g_ProgressData.SetBit(8 * 5 + 4, true);  // menu lock byte 5, value 16
  OwnCostume();
  root = OpenShop(4);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Kinds(root->TopPage()), (std::vector<i32>{1, 2, 3, 4}));

  // The first lock bit has to go before the second is set, or both buy and sell would be missing
  // and the list would not show which bit hides which entry.
  g_ProgressData.SetBit(8 * 5 + 4, false);
  g_ProgressData.SetBit(8 * 5 + 5, true);  // value 32
  root = OpenShop(4);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Kinds(root->TopPage()), (std::vector<i32>{0, 1, 3, 4}));
}

TEST_F(ShopLayoutTest, AnEntryWithNothingToDoRefusesWithFour) {
  SellAt(7, 5, 10, 4);  // another shop's
  Reload();
  CShopLayout* root = OpenShop(4);
  ASSERT_NE(root, nullptr);
  // Buy is shown and selected although shop 4 sells nothing: having no goods greys an entry, and
  // only the lock byte removes it.
  ASSERT_EQ(root->TopPage()->GetSelectedKind(), 0u);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  // A few more steps, so that a page switch that starts late would be caught too.
  Run(root, 5);
  EXPECT_EQ(root->currentPage, CShopLayout::kPageTop);
  for (u32 kind : {1u, 2u}) {
    MoveTo(root, kind);
    Tap(root, kDecide);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "no recipe, nothing owned";
  }

  // Same data, other shop: material 7 is on sale in shop 5, so the same key press now opens the
  // buy page with that one row.
  root = OpenShop(5);
  ASSERT_NE(root, nullptr);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  WaitForPage(root, CShopLayout::kPageBuy);
  EXPECT_EQ(root->BuyPage()->shopId, 5u);
  EXPECT_EQ(root->BuyPage()->chapter, 3);
  EXPECT_EQ(root->BuyPage()->list->count, 1u);
}

TEST_F(ShopLayoutTest, ReturningFromAPagePreselectsItsEntry) {
  // One sold material, one recipe using it and three units in stock give buy, craft and sell each
  // something to do, so none of them refuses.
  SellAt(7, 4, 10, 4);
  SetRecipe(0, 1, {{7, 1}}, 0);
  Reload();
  g_RosterData.m_materialStock[7] = 3;
  CShopLayout* root = OpenShop(4);
  ASSERT_NE(root, nullptr);
  // Sell and craft come first because buy is the first entry: a return that merely selected the
  // first entry would still pass for buy, but not for these two.
  const std::pair<u32, i32> cases[] = {{2, CShopLayout::kPageSell}, {1, CShopLayout::kPageCraft},
                                       {0, CShopLayout::kPageBuy}};
  for (const auto& [kind, page] : cases) {
    MoveTo(root, kind);
    Tap(root, kDecide);
    WaitForPage(root, page);
    Tap(root, kCancel);
    WaitForTop(root);
    EXPECT_EQ(root->TopPage()->GetSelectedKind(), kind) << page;
  }
  EXPECT_EQ(root->CraftPage()->shopId, 4u);
}

TEST_F(ShopLayoutTest, TheGreetingPlaysOnceAVisitInShopsTwoFifteenAndSixteenWithABadge) {
  // Each shop sells the material whose id equals the shop's number, so kFlagMaterialNew + shop is
  // the badge of that shop's only article.
  for (u32 shop : {2u, 15u, 16u, 3u}) SellAt(shop, shop, 10, 4);
  Reload();
  for (u32 shop : {2u, 15u, 16u, 3u}) {
    ASSERT_NE(OpenShop(shop), nullptr);
    EXPECT_TRUE(VoiceLines().empty()) << shop << ": no badge";
  }
  for (u32 shop : {2u, 15u, 16u, 3u}) SetGameFlag(kFlagMaterialNew + shop);
  for (u32 shop : {2u, 15u, 16u, 3u}) {
    CShopLayout* root = OpenShop(shop);
    ASSERT_NE(root, nullptr);
    // Shop 3 has the same goods and the same badge but must stay silent, which shows that the shop
    // number matters as well.
    const bool greets = shop != 3;
    EXPECT_EQ(VoiceLines(), greets ? (std::vector<std::pair<u32, u32>>{{shop, 1}}) : (std::vector<std::pair<u32, u32>>{}))
        << shop;
    if (!greets) continue;
    EXPECT_EQ(root->TopPage()->buyNew, 1u);
    // Back from the buy page (which clears the badge) and from the craft
    // page with the badge set again: no second greeting.
    Tap(root, kDecide);
    WaitForPage(root, CShopLayout::kPageBuy);
    Tap(root, kCancel);
    WaitForTop(root);
    // Without setting the flag again the silence on return could simply come from the missing
    // badge. With buyNew back at 1, only the greeting already played in this visit explains it.
    SetGameFlag(kFlagMaterialNew + shop);
    // Switched directly, because no recipe has been set up yet and the craft entry would refuse
    // decide.
    root->SwitchPage(CShopLayout::kPageCraft);
    WaitForPage(root, CShopLayout::kPageCraft);
    Tap(root, kCancel);
    WaitForTop(root);
    EXPECT_EQ(root->TopPage()->buyNew, 1u);
    EXPECT_TRUE(VoiceLines().empty()) << shop << ": once a visit";
  }
  // A new recipe badge greets too.
  SetGameFlag(kFlagMaterialNew + 2, 0);
  // Material 2's badge is cleared just before, so the flag of recipe 4, which uses that material,
  // is the only badge left to cause a greeting.
  SetRecipe(4, 1, {{2, 1}}, 3);
  Reload();
  SetGameFlag(kFlagRecipeNew + 4);
  ASSERT_NE(OpenShop(2), nullptr);
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{2, 1}}));
}

TEST_F(ShopLayoutTest, TheSpecialEntryAsksAndClosesWithOneAfterQueuingItsRequest) {
  OwnCostume();
  CShopLayout* root = OpenShop(4);
  ASSERT_NE(root, nullptr);
  MoveTo(root, CShopTopPage::kSpecial);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  CShopTopPage* top = root->TopPage();
  ASSERT_TRUE(top->GetPromptBox()->IsActive());
  // The panel gets no input while the prompt is up, so the keys that answer it cannot also move or
  // decide the entry behind it.
  EXPECT_EQ(top->panel->inputOn, 0u);
  (void)Answer(top, false, root);
  EXPECT_EQ(top->panel->inputOn, 1u) << "no gives the panel back";
  EXPECT_TRUE(g_shopSequenceRequests.empty());

  Tap(root, kDecide);
  std::vector<u32> results = Answer(top, true, root);
  EXPECT_EQ(g_shopSequenceRequests, std::vector<i32>{500});
  u32 end = 0;
  // The root may already report its end while the prompt is being answered. The first 1 or 2 among
  // those results counts; only if there is none is the root stepped further.
  for (u32 r : results) end = end ? end : (r == 1 || r == 2 ? r : 0);
  if (!end) end = StepUntilResult(root);
  EXPECT_EQ(end, 1u);
  EXPECT_TRUE(root->IsHidden());

  test::UseMenuFakes().field.requestSequenceType15 = nullptr;
  root = OpenShop(4);
  MoveTo(root, CShopTopPage::kSpecial);
  Tap(root, kDecide);
  results = Answer(root->TopPage(), true, root);
  // The count is still the one from the first confirmation.
  EXPECT_EQ(g_shopSequenceRequests.size(), 1u) << "an empty entry queues nothing";
}

TEST_F(ShopLayoutTest, CancelAndTheLeaveEntryEndTheVisitWithTwo) {
  for (bool leave : {false, true}) {
    CShopLayout* root = OpenShop(4);
    ASSERT_NE(root, nullptr);
    if (leave) MoveTo(root, CShopTopPage::kLeave);
    Tap(root, leave ? kDecide : kCancel);
    // Leaving through the entry is a decide press, yet it sounds like cancel, the same as backing
    // out.
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    EXPECT_EQ(StepUntilResult(root), 2u) << leave;
    EXPECT_TRUE(root->MoneyPage()->money->IsHidden());
  }
}

}  // namespace
}  // namespace talv::testing
