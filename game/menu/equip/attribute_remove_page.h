#pragma once
// CAttributeRemovePage: page 2 of the equipment screen. The player picks a
// chara, one of its weapons without element that carries an attribute and
// an attribute slot; after a yes/no prompt the attribute goes for the fixed
// fee and a quarter of the materials its level represents come back, one
// message a material. Main thread only.
#include "game/menu/equip/attribute_page_base.h"

class CAttributeRemovePage : public CAttributePageBase {
 public:
  enum : u32 { kStepConfirm = 4, kStepRefunds = 5 };
  static constexpr u32 kCaptions[4] = {219, 220, 221, 224};
  static constexpr u32 kRefusedWeapon = 166, kPromptEntry = 150, kRefundEntry = 151;
  static constexpr u32 kMaterialNameList = 17;
  static constexpr i32 kIcon = 69;
  static constexpr u32 kSeRemoved = 6;

  void OnOpen() override;
  // The root's enter handler; the second parameter is not used here.
  void Prepare(u32 playerIndex, u32 unused) {
    (void)unused;
    CAttributePageBase::Prepare(playerIndex);
  }
  // The next refund message; false once none is left.
  bool ShowNextRefund();

  u32 removedKind = kAttributeNone;
  u32 removedLevel = 0;
  u32 refundIndex = 0;
  SAttributeRefund refund = {};

 protected:
  bool AcceptWeapon(const CEquipItem& weapon) override;
  void SlotInput(u32 pressed, u32 repeat) override;
  u32 StepCaption() const override { return kCaptions[step < 4 ? step : 3]; }
  void BuildCost(SAttributeCostInfo& info) override;
  u32 CostMode() const override { return CAttributeCostPanel::kModeRemove; }
  void StepExtras(f32 dt) override;

 private:
  static void OnRemoveYes(CMenuWindow* window);
  static void OnRemoveNo(CMenuWindow* window);
  void Remove();
};

CMenuWindow* CreateAttributeRemovePage(orgl::IMemoryAllocator* allocator);
