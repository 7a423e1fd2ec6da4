#pragma once
// CEquipLayout: the equipment screen (flow state 23). A top page of five
// entries leads to four work pages on the charas' weapons (raise or add
// attributes, remove attributes, make weapons, buy copies of a basic
// weapon) and back; a money overlay stays up throughout. The root opens on
// the top page, unlocks the attribute kinds the chapter reached and greets
// with the speaker's voice when there is something to do. It closes with 2
// when the player leaves the top page; the flow state then pops.
//
// The owning flow state: create with CreateEquipLayout, SetSpeaker (its
// second parameter), OpenWithParam (0: player 0); every frame step the
// pop-up panel while it is up, else the root; pop on the root's 2; draw the
// root on layer 7 (the pop-up panel on 9); destroy on Leave. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CAttributeEnhancePage;
class CAttributeRemovePage;
class CEquipTopPage;
class CMoneyOverlayPage;
class CWeaponMakePage;
class CWeaponStockPage;

class CEquipLayout : public CMenuLayout {
 public:
  enum : i32 { kPageTop = 0, kPageEnhance = 1, kPageRemove = 2, kPageMake = 3, kPageStock = 4, kPageMoney = 5 };
  static constexpr i32 kPageCount = 6;
  static constexpr u32 kEntryCount = 5;
  // Top entry -> page; entry 4 (6) leaves the screen.
  static constexpr i32 kEntryPages[kEntryCount] = {1, 2, 3, 4, 6};
  static constexpr u32 kDefaultSpeaker = 19;
  static constexpr u32 kGreeting = 1;

  // The page factories in page order; null entries take the screen's own.
  explicit CEquipLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // Unlock rows, the top page, the money overlay, the greeting.
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }

  // 1-18; anything else is 1.
  void SetSpeaker(i32 n);

  CEquipTopPage* TopPage() const;
  CMoneyOverlayPage* MoneyPage() const;
  CAttributeEnhancePage* EnhancePage() const;
  CAttributeRemovePage* RemovePage() const;
  CWeaponMakePage* MakePage() const;
  CWeaponStockPage* StockPage() const;

  u32 speaker = kDefaultSpeaker;

 private:
  static void OnEnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);

  MenuPageFactory m_factories[kPageCount];
};

// Allocated (tag 45), constructed and initialised; null when that fails.
CEquipLayout* CreateEquipLayout(orgl::IMemoryAllocator* allocator);
// The same with some pages from other factories (null: the screen's own).
CEquipLayout* CreateEquipLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories);
// The equipment screen's own money overlay.
CMenuWindow* CreateEquipMoneyPage(orgl::IMemoryAllocator* allocator);
