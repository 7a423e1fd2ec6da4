#pragma once
// CWeaponMakePage: page 3 of the equipment screen. Lists the joined charas
// whose weapon owner has a weapon ready to be made, offers the owner's
// basic weapon and the unlocked weapons not yet made, and makes the chosen
// one for its price: the weapon goes into the owner's first free slot (an
// owner with all 20 slots full is refused before the prompt). Weapon 112 is
// not stored: making it clears its ready bit. Leaving a weapon or the list
// takes the new mark off the weapon that was under the cursor. Main thread only.
#include "game/menu/equip/weapon_offer_page.h"

class CWeaponMakePage : public CWeaponOfferPage {
 public:
  static constexpr u32 kPromptEntry = 152;
  static constexpr u32 kCaptionOpen = 231;
  static constexpr i32 kIcon = 42;

  void OnOpen() override;

 protected:
  u32 CollectCharas(u32* out, u32* startChara) override;
  bool OpensOnSingleChara(u32 collected, const u32* charas, u32* chara) override;
  bool AcceptChara(u32 chara) override;
  void BuildOffers() override;
  void DecideWeapon(u32 row) override;
  void Purchase() override;
  void OnCursorWeapon(u32 previousWeapon) override;
  u32 RowBadge(u32 n) const override;
  void OnLeaveWeapons() override;
  u32 FirstRow() const override;
};

CMenuWindow* CreateWeaponMakePage(orgl::IMemoryAllocator* allocator);
