#pragma once
// CWeaponStockPage: page 4 of the equipment screen. Lists the joined charas
// and sells further plain copies of the basic weapon of the chosen chara's
// weapon owner. The chapter opens up to eight stock rows: an owner may hold
// that many plain weapons (weapons with an element do not count), and each
// copy costs the stock row of the plain weapons already held. An owner at
// the limit cannot enter the list (message 156 at limit 8, else 157); an
// owner with all 20 slots full gets no reaction. Main thread only.
#include "game/menu/equip/weapon_offer_page.h"

class CWeaponStockPage : public CWeaponOfferPage {
 public:
  static constexpr u32 kPromptEntry = 154;
  static constexpr u32 kMessageElement = 155;
  static constexpr u32 kMessageFullAt8 = 156, kMessageFull = 157;
  static constexpr u32 kCaptionOpen = 231;
  static constexpr i32 kIcon = 70;
  static constexpr u32 kSeBought = 6;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;

  u32 GetStockLimit() const { return stockLimit; }
  i32 GetRemaining() const { return remaining; }
  u32 GetPrice() const { return price; }

  u32 stockLimit = 0;

 protected:
  u32 CollectCharas(u32* out, u32* startChara) override;
  bool OpensOnSingleChara(u32 collected, const u32* charas, u32* chara) override;
  bool AcceptChara(u32 chara) override;
  void BuildOffers() override;
  void DecideWeapon(u32 row) override;
  void Purchase() override;
  u32 CursorRows() const override { return remaining > 0 ? static_cast<u32>(remaining) : 0; }

 private:
  // Plain weapons, remaining copies and the next price of `owner`; false
  // when nothing more may be bought.
  bool CheckStock(u32 ownerIndex);
  u32 FullMessage() const { return stockLimit >= 8 ? kMessageFullAt8 : kMessageFull; }
  static void OnStockMessageDone(CMenuWindow* window);

  CEquipItem m_offered = {};
  i32 remaining = 0;
  u32 price = 0;
};

CMenuWindow* CreateWeaponStockPage(orgl::IMemoryAllocator* allocator);
