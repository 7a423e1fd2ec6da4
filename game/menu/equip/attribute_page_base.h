#pragma once
// CAttributePageBase: what the attribute removal and enhancement pages of
// the equipment screen share. The player picks a chara (step 0, skipped
// with a single joined chara), one of its weapon owner's weapons (step 1;
// step 2 while the detail panel's attribute view is up) and an attribute
// slot (step 3, the detail panel moved left, the cost panel beside it). The
// banner over the weapon list switches chara. The pages differ in which
// weapons they take, what a slot decide does and what they pay. The page
// answers 2 from its update once the player backs out. Main thread only.
#include "game/data/roster_data.h"
#include "game/menu/camp/parts/weapon_detail_panel.h"
#include "game/menu/camp/parts/weapon_list_parts.h"
#include "game/menu/equip/attribute_cost_panel.h"
#include "game/menu/menu_factory.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuCharaList;

class CAttributePageBase : public CMenuWindow {
 public:
  enum : u32 { kStepChara = 0, kStepWeapon = 1, kStepWeaponView = 2, kStepSlot = 3 };
  static constexpr u32 kRows = weapon_list::kVisibleRows;
  static constexpr u32 kNoChara = 70;
  static constexpr u32 kNoOwner = 67;
  static constexpr u32 kMessageList = 5;
  static constexpr u32 kPadButton2 = 0x2;
  static constexpr u32 kDetailCaption = 226;
  static constexpr f32 kBannerRect[4] = {312, 246, 588, 72};
  static constexpr f32 kPortrait[4] = {264, 222, 120, 108};
  static constexpr f32 kWeaponArea[4] = {222, 300, 786, 636};
  static constexpr f32 kListOrigin[2] = {300, 300};
  static constexpr f32 kListWidth = 1122;
  static constexpr f32 kDetailRight[4] = {972, 246, 1002, 750};  // panel, then text box
  static constexpr f32 kDetailLeft[4] = {210, 246, 240, 750};

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnClose() override {}
  void DrawMain(u32 layer) override;

  // Called by the root before the page opens.
  void Prepare(u32 playerIndex);
  virtual void SelectChara(u32 newChara);
  // After the banner switched chara: the list, the banner and the weapons follow.
  void ReloadChara();

  u32 GetStep() const { return step; }
  u32 GetChara() const { return chara; }
  u32 GetOwner() const { return owner; }
  u32 GetWeaponCount() const { return weaponCount; }
  u32 GetWeaponCursor() const;
  u32 GetChosenSlot() const { return chosenSlot; }
  // The owner's weapon under the weapon cursor; null without one.
  CEquipItem* CursorWeapon() const;
  // The detail panel's selected slot.
  u32 SelectedSlot() const { return detail.cursor < kAttributeSlots ? detail.cursor : 0; }

  CMenuDialog banner;
  CMenuCharaList* charaList = nullptr;
  CWeaponRow* rows[kRows] = {};
  CWeaponListCursor* cursor = nullptr;
  CWeaponDetailPanel detail;
  CAttributeCostPanel costPanel;

 protected:
  // ---- what each page decides
  // Step 1's decide on a weapon: true takes it to the slot step; false
  // refuses (the page said why).
  virtual bool AcceptWeapon(const CEquipItem& weapon) = 0;
  // Step 3's buttons (the cost panel's detail mode is handled here).
  virtual void SlotInput(u32 pressed, u32 repeat) = 0;
  // Steps past 3 and the per-step caption; true when the page took it.
  virtual void StepInput(u32 pressed, u32 repeat) { (void)pressed, (void)repeat; }
  virtual u32 StepCaption() const = 0;
  // The cost record handed to the cost panel this frame.
  virtual void BuildCost(SAttributeCostInfo& info) = 0;
  virtual u32 CostMode() const = 0;
  // The detail panel sits left (by the cost panel) in this step.
  virtual bool DetailLeftInStep() const { return step == kStepSlot || step == 4; }
  // After the common parts stepped.
  virtual void StepExtras(f32 dt) { (void)dt; }
  virtual void DrawExtras(u32 layer) { (void)layer; }
  // The rest of the page's reset when the player leaves.
  virtual void OnLeave() {}

  // ---- shared steps
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void EnterSlotStep();
  void LeaveSlotStep();
  void SetCostDetailMode(bool on);
  void Refuse(u32 messageEntry);
  void AskPrompt(u32 entry, const char* name, Callback yes, Callback no);
  bool InputBlocked() const;

  u32 player = 0;
  u32 skip = 0;
  u32 step = kStepWeapon;
  u32 leave = 0;
  u32 chara = kNoChara;
  u32 owner = kNoOwner;
  u32 weaponCount = 0;
  u32 chosenSlot = 0;
  u32 topRow = 0;
  u32 reloadPending = 0;
  u32 ready = 0;
  u32 listRows = 0;
  char text[512] = {};

 private:
  void FillCharaList(u32 current);
  void PlaceDetail(const f32 at[4]);
  void PlaceWeapons();
  void FindEquippedWeapon();
  void ScrollRows();
  void CloseWeaponParts(bool withDetail);
  void OpenWeaponParts();
};
