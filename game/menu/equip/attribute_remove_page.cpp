/*
 * Removes one attribute from a weapon for a fee and reports the materials that come back. A decide
 * on a filled slot remembers the slot and asks; the yes callback does the removal and shows the
 * first refund. Later refunds are shown one at a time from the per-step hook as each message box
 * closes, and then the page returns to the slot step.
 */
#include "game/menu/equip/attribute_remove_page.h"

#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

void CAttributeRemovePage::OnOpen() {
  captionMessage = kCaptions[1];
  iconGroup = kIcon;
  iconIndex = -1;
}

bool CAttributeRemovePage::AcceptWeapon(const CEquipItem& weapon) {
  if (!weapon.HasElement() && weapon.HasAttribute()) return true;
  Refuse(kRefusedWeapon);
  return false;
}

void CAttributeRemovePage::SlotInput(u32 pressed, u32) {
  const CEquipItem* weapon = CursorWeapon();
  const u32 slot = SelectedSlot();
  const bool filled = weapon && weapon->kinds[slot] < kAttributeNone;
  if (pressed & menu::DecideButtonMask()) {
    // Kept for the removal, which runs later from the prompt's callback.
    chosenSlot = slot;
    if (!filled) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    // The fee is checked before the prompt: a short purse is refused.
    if (GetAttributeRemovalFee() > g_RosterData.m_money) {
      UiPlaySe(kSeRefuse);
      return;
    }
    AskPrompt(kPromptEntry, GetAttributeName(weapon->kinds[slot]), &OnRemoveYes, &OnRemoveNo);
    step = kStepConfirm;
  } else if (pressed & kPadButton2) {
    if (!filled) {
      UiPlaySe(kSeRefuse);
      return;
    }
    SetCostDetailMode(true);
    UiPlaySe(kSeDecide);
  }
}

// Leaves the record as it was handed over when no filled slot is selected or the step is neither
// slot nor confirm.
void CAttributeRemovePage::BuildCost(SAttributeCostInfo& info) {
  if (step != kStepSlot && step != kStepConfirm) return;
  const CEquipItem* weapon = CursorWeapon();
  const u32 slot = SelectedSlot();
  if (!weapon || weapon->kinds[slot] >= kAttributeNone) return;
  const u32 level = ClampAttributeLevel(weapon->levels[slot]);
  ComputeAttributeCost(weapon->kinds[slot], level, level, info);
  info.moneyShort = GetAttributeRemovalFee() > g_RosterData.m_money ? 1 : 0;
}

void CAttributeRemovePage::OnRemoveYes(CMenuWindow* window) {
  auto* self = static_cast<CAttributeRemovePage*>(window);
  UiPlaySe(kSeRemoved);
  self->Remove();
}

void CAttributeRemovePage::OnRemoveNo(CMenuWindow* window) { static_cast<CAttributeRemovePage*>(window)->step = kStepSlot; }

// The step goes back to the slots first, so a missing weapon or an empty refund ends there. Kind
// and level are read before the slot is cleared, since the refund depends on them.
void CAttributeRemovePage::Remove() {
  step = kStepSlot;
  CEquipItem* weapon = CursorWeapon();
  if (!weapon) return;
  const u32 slot = chosenSlot < kAttributeSlots ? chosenSlot : 0;
  removedKind = weapon->kinds[slot];
  removedLevel = weapon->levels[slot];
  refund = RefundRemovedAttribute(removedKind, removedLevel);
  weapon->ClearAttribute(slot);
  weapon->levels[slot] = 0;
  refundIndex = 0;
  if (ShowNextRefund()) step = kStepRefunds;
}

bool CAttributeRemovePage::ShowNextRefund() {
  if (refundIndex >= refund.count) return false;
  // True while a message is up, without moving on, so no refund is skipped.
  if (IsBoxBusy()) return true;
  const char* strings[1] = {g_MainTextBank.GetText(kMaterialNameList, refund.items[refundIndex])};
  const i32 values[1] = {static_cast<i32>(refund.amounts[refundIndex])};
  S_FORMAT_ARGS args;
  args.strings = strings;
  args.stringCount = 1;
  args.values = values;
  args.valueCount = 1;
  FormatText(text, sizeof(text), g_MenuTextBank.GetText(kMessageList, kRefundEntry), args);
  ShowMessage(text, nullptr, 0);
  ++refundIndex;
  return true;
}

void CAttributeRemovePage::StepExtras(f32) {
  // With two refunds, the first is shown by the removal and the second here; once that one closes,
  // the next call finds none left and the step returns to the slots.
  if (step == kStepRefunds && !IsBoxBusy() && !ShowNextRefund()) step = kStepSlot;
}

CMenuWindow* CreateAttributeRemovePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CAttributeRemovePage>(allocator);
}
