#pragma once
// CAttributeEnhancePage: page 1 of the equipment screen. The player picks a
// chara, one of its weapons without element and an attribute slot; on a
// filled slot a higher level (up to 99) is chosen with the level label and
// paid for in money and materials, on an empty slot one of the unlocked
// attribute kinds is chosen from the new-attribute list and paid for at
// level 1. Main thread only.
#include "game/menu/equip/attribute_choice_panel.h"
#include "game/menu/equip/attribute_page_base.h"
#include "game/ui/lists/attribute_info_box.h"

class CUiNumberLabel;

class CAttributeEnhancePage : public CAttributePageBase {
 public:
  enum : u32 { kStepLevel = 4, kStepNewKind = 5, kStepConfirmRaise = 6, kStepConfirmNew = 7 };
  static constexpr u32 kCaptions[6] = {219, 220, 221, 224, 225, 228};
  static constexpr u32 kRefusedWeapon = 158, kKindOnWeapon = 167, kRaisePrompt = 149, kNewPrompt = 148,
                       kMilestone = 162;
  static constexpr u32 kMilestoneWord = 106;
  static constexpr u32 kSeMilestone = 6, kSeBought = 11;
  static constexpr u32 kVoiceSituation = 3;
  static constexpr u32 kDefaultVoiceSlot = 19;
  static constexpr i32 kIcon = 40, kIconNewKind = 79;
  static constexpr u32 kPopupPage = 67, kPopupList = 68;
  static constexpr u32 kButtonUp = 0x200000, kButtonRight = 0x400000, kButtonDown = 0x800000,
                       kButtonLeft = 0x1000000;
  static constexpr f32 kInfoAt[2] = {240, 750};

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;

  // The root's enter handler: the player and the speaker heard after a purchase.
  void Prepare(u32 playerIndex, u32 voice);
  void SelectChara(u32 newChara) override;

  u32 GetTarget() const { return target; }
  u32 GetCurrent() const { return current; }

  CAttributeChoicePanel choicePanel;
  CUiNumberLabel* levelLabel = nullptr;
  CAttributeInfoBox infoBox;
  u32 voiceSlot = kDefaultVoiceSlot;

 protected:
  bool AcceptWeapon(const CEquipItem& weapon) override;
  void SlotInput(u32 pressed, u32 repeat) override;
  void StepInput(u32 pressed, u32 repeat) override;
  u32 StepCaption() const override;
  void BuildCost(SAttributeCostInfo& info) override;
  u32 CostMode() const override { return CAttributeCostPanel::kModeRaise; }
  bool DetailLeftInStep() const override { return step >= kStepSlot && step <= kStepConfirmRaise; }
  void StepExtras(f32 dt) override;
  void DrawExtras(u32 layer) override;
  void OnLeave() override { target = 0; }

 private:
  void LevelInput(u32 pressed, u32 repeat);
  void NewKindInput(u32 pressed);
  void SetTarget(u32 value);
  bool Affordable(u32 kind, u32 count, u32 from) const;
  void AfterPurchase();
  static void OnRaiseYes(CMenuWindow* window);
  static void OnRaiseNo(CMenuWindow* window);
  static void OnNewYes(CMenuWindow* window);
  static void OnNewNo(CMenuWindow* window);

  u32 target = 0;
  u32 current = 0;
  u32 chosenKind = kAttributeNone;
  CEquipItem infoWeapon = {};
};

CMenuWindow* CreateAttributeEnhancePage(orgl::IMemoryAllocator* allocator);
