#pragma once
// The shop's work pages:
//   CShopBuyPage   the materials the shop sells by the chapter; decide picks
//                  a quantity the money buys (stock up to 999), yes buys.
//                  Looking at a material clears its new-goods badge. The
//                  field menu opens the same page after SetShop.
//   CShopSellPage  the owned materials with a selling price; decide picks a
//                  quantity (money up to 999,999), yes sells; selling the
//                  last of everything goes back to the top page.
//   CShopCraftPage the recipes the chapter opened, the product's card and
//                  the recipe's materials; decide picks how many to make;
//                  button 0x2 moves the focus onto the materials.
// Each page rebuilds its list whenever it opens and closes with 2 on
// cancel. Main thread only.
#include "game/menu/menu_factory.h"

class CItemCardPart;
class CMenuScrollBar;
class CRecipeMaterialList;
class CShopItemInfoPart;
class CShopItemList;
class CShopRecipeList;

// What the buy and sell pages share: the list, the info part, the scroll
// bar, the quantity prompt.
class CShopMaterialPage : public CMenuWindow {
 public:
  static constexpr f32 kListX = 336, kListY = 222, kListWidth = 1254;
  static constexpr i32 kVisibleRows = 8;
  static constexpr f32 kInfoX = 528, kInfoY = 720;
  static constexpr u32 kQuantityCaption = 207;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void DrawMain(u32 layer) override;

  // The material of the cursor row; -1 without one.
  i32 CursorMaterial() const;

  CShopItemList* list = nullptr;
  CShopItemInfoPart* info = nullptr;
  CMenuScrollBar* scrollBar = nullptr;

 protected:
  // The list's layout, quantity mode off, active; false without rows.
  bool ArrangeRows();
  void ShowCursorMaterial();
  // Decide and cancel of the quantity mode and the prompt of list 5 text
  // `prompt`; the callback runs on yes.
  void QuantityInput(u32 pressed, u32 prompt, u32 caption, Callback yes);
  // The list's decide and cancel: decide opens the quantity picker up to
  // `maxCount` of the cursor's material (refused with sound 4 at none),
  // cancel closes the page with 2. True when cancel closed it.
  bool ListInput(u32 pressed, u32 (*maxCount)(u32 material));
  static void OnPromptNo(CMenuWindow* window);
};

class CShopBuyPage : public CShopMaterialPage {
 public:
  static constexpr u32 kCaption = 210;
  static constexpr i32 kIcon = 37;
  static constexpr u32 kPrompt = 146, kEmptyText = 403;

  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  void SetShop(u32 shop, i32 currentChapter) {
    shopId = shop;
    chapter = currentChapter;
  }
  void Fill(u32 cursor);

  u32 shopId = 19;
  i32 chapter = 0;
  i32 lastItem = -1;

 private:
  static void OnPurchase(CMenuWindow* window);
  void ClearLastItemBadge();
};

class CShopSellPage : public CShopMaterialPage {
 public:
  static constexpr u32 kCaption = 213;
  static constexpr i32 kIcon = 38;
  static constexpr u32 kPrompt = 147;

  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;

  void Fill(u32 cursor);

 private:
  static void OnSale(CMenuWindow* window);
};

class CShopCraftPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 206, kQuantityCaption = 207, kMaterialsCaption = 209;
  static constexpr i32 kIcon = 36;
  static constexpr u32 kPrompt = 145, kEmptyText = 405;
  static constexpr u32 kFocusButton = 0x2;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  void Fill(u32 cursor);
  // The recipe of the cursor row; -1 without one.
  i32 CursorRecipe() const;
  bool IsPanelFocused() const;

  CShopRecipeList* list = nullptr;
  CItemCardPart* card = nullptr;
  CRecipeMaterialList* materials = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  u32 shopId = 2;
  i32 lastRecipe = 0;

 private:
  static void OnCraft(CMenuWindow* window);
  static void OnPromptNo(CMenuWindow* window);
  void ShowRecipe(i32 recipe);
  void SetPanelFocus(bool on);
  void ClearRecipeBadge(i32 recipe);
};

CMenuWindow* CreateShopBuyPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateShopSellPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateShopCraftPage(orgl::IMemoryAllocator* allocator);
