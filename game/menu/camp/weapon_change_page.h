#pragma once
// The weapon change page of the camp roots: the chara of a player slot
// chooses which weapon of its weapon pool (the 20 weapon slots of the owner
// of its weapon class) it carries. The unit header shows the chara (and
// switches player slots in a game of two), five rows of the pool beside the
// detail panel of the weapon under the cursor, whose detail view button 0x2
// opens. Deciding makes the weapon under the cursor the carried one at once;
// then the linked charas and the player slots' records follow. Main thread
// only.
#include "game/menu/camp/parts/weapon_detail_panel.h"
#include "game/menu/camp/parts/weapon_list_parts.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CWeaponChangePage : public CMenuWindow {
 public:
  static constexpr u32 kRows = weapon_list::kVisibleRows;
  static constexpr u32 kNoOwner = kWeaponOwnerCount;
  static constexpr u32 kCaptionList = 22, kCaptionDetail = 24;
  static constexpr i32 kIconGroup = 4;
  static constexpr f32 kHeaderOrigin[2] = {312, 246};
  static constexpr f32 kPortrait[4] = {264, 222, 384, 330};
  static constexpr f32 kListFrame[4] = {222, 300, 1008, 936};
  static constexpr f32 kPanel[2] = {972, 246}, kPanelSize[2] = {1002, 750}, kOverlay[2] = {1002, 750};

  // Before each visit: the pad and the player slot (negative or past the
  // player slots: slot 0).
  void Setup(u32 padIndex, i32 playerSlot);
  // The pool owner and the filled slots of the shown chara's pool.
  void CountWeapons();
  void SetupHeader(u32 padIndex, u32 playerSlot);
  // Keeps the cursor among the five rows shown, refilling them when the top
  // row moved (and showing them at once with `show`).
  void ScrollRows(bool show);
  // Rebuilds the page for the header's selected slot.
  void SwitchSlot();

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 Update(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The pool's weapon in slot n; null past the pool or without an owner.
  const CEquipItem* PoolWeapon(u32 n) const;
  u32 Cursor() const { return list ? list->cursor : 0; }
  u32 ShownRows() const { return weaponCount < kRows ? weaponCount : kRows; }

  CWeaponRow* rows[kRows] = {};
  CWeaponListCursor* list = nullptr;
  u32 leaving = 0;
  u32 chara = weapon_list::kNoChara;
  u32 slot = 0;
  u32 poolOwner = kNoOwner;
  CMenuDialog header;
  CWeaponDetailPanel detail;
  u32 weaponCount = 0;
  u32 detailMode = 0;
  u32 topRow = 0;
  u32 ready = 0;
  u32 pad = 0;

 private:
  void PlaceAndFillRows();
  // The cursor on the carried weapon, the rows scrolled to it; else entry 0.
  void FindCarriedWeapon();
  void FillRows();
  void LeaveDetail();
  // The carried slot written, the flag and the records refreshed.
  void CarryCursorWeapon();
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CWeaponChangePage* CreateWeaponChangePage(orgl::IMemoryAllocator* allocator);
