#pragma once
// CShopLayout: the shop screen (flow state 22). A shop id (also its
// shopkeeper's voice slot, 0-18) picks what is sold. The top page leads to
// the craft, buy and sell pages and back; a money overlay stays up
// throughout. The root closes with 2 when the player leaves, or with 1
// after the special entry (shown while some chara owns a costume) was
// confirmed, which also queues sequence request 15 with the value 500.
//
// CShopTopPage: the five entries (buy, craft, sell, special, leave); an
// entry with nothing to do is greyed and refuses decide with sound 4; buy
// and sell are left out while menu lock byte 5 holds 16 or 32. The first
// opening of a visit greets (voice situation 1) in shops 2, 15 and 16 when
// a new badge shows.
//
// The owning flow state: create with CreateShopLayout, set shopId (its
// second parameter), OpenWithParam (0); every frame step the root and pop
// on 1 or 2; draw the root on layer 7; destroy on Leave. Main thread only.
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CMoneyOverlayPage;
class CShopBuyPage;
class CShopCraftPage;
class CShopSellPage;

class CShopTopPage : public CImagePairMenuPage {
 public:
  enum : u32 { kBuy = 0, kCraft = 1, kSell = 2, kSpecial = 3, kLeave = 4, kKindCount = 5 };
  static constexpr u32 kCaption = 205;
  static constexpr i32 kIcon = 35;
  static constexpr u32 kSpecialPrompt = 184;
  static constexpr u32 kGreeting = 1;
  // Menu lock byte 5's values that leave out the buy and sell entries.
  static constexpr u32 kLockByte = 5;
  static constexpr u8 kBuyLocked = 16, kSellLocked = 32;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32) override { return 0; }

  // The panel's entries, the one of kind k0 selected (the first without it).
  void Fill(u32 k0);
  // The kind of the selected entry; kKindCount without one.
  u32 GetSelectedKind() const;

  u32 startKind = kBuy;
  u32 shopId = 19;
  u32 craftNew = 0;
  u32 buyNew = 0;
  u32 greetingPlayed = 0;

 private:
  static void OnSpecialDeclined(CMenuWindow* window);
};

// The yes-callback of the special entry's prompt: the top page closes with 1
// and sequence request 15 (500) is queued.
void OnShopSpecialConfirmed(CMenuWindow* page);

class CShopLayout : public CMenuLayout {
 public:
  enum : i32 { kPageTop = 0, kPageCraft = 1, kPageBuy = 2, kPageSell = 3, kPageMoney = 4 };
  static constexpr i32 kPageCount = 5;
  static constexpr i32 kNoPage = 5;
  // Top entry kind -> page (5: none).
  static constexpr i32 kKindPages[CShopTopPage::kKindCount] = {2, 1, 3, 5, 5};
  static constexpr u32 kNoShop = 19;

  // The page factories in page order; null entries take the screen's own.
  explicit CShopLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // The start hook: the top page, the money snapped and its page opened.
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }
  void OnStart(u32 param);

  CShopTopPage* TopPage() const;
  CShopCraftPage* CraftPage() const;
  CShopBuyPage* BuyPage() const;
  CShopSellPage* SellPage() const;
  CMoneyOverlayPage* MoneyPage() const;

  static void OnShopPageEnter(CMenuLayout* layout);
  static u32 OnShopPageResult(CMenuLayout* layout, u32 pageResult);

  u32 shopId = kNoShop;

 private:
  MenuPageFactory m_factories[kPageCount];
};

CMenuWindow* CreateShopTopPage(orgl::IMemoryAllocator* allocator);
CShopLayout* CreateShopLayout(orgl::IMemoryAllocator* allocator);
CShopLayout* CreateShopLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories);
