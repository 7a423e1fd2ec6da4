/*
 * Handles what follows once a weapon's attribute slots are open: raising a filled slot or putting
 * a new kind into an empty one. The base class calls SlotInput in the slot step and StepInput in
 * the later ones, and asks BuildCost for the price to show on each update. A raise goes through
 * kStepLevel and kStepConfirmRaise, a new kind through kStepNewKind and kStepConfirmNew, and both
 * end back in kStepSlot. chosenSlot, current, target and chosenKind carry the choice from one step
 * to the next, and the roster is changed in the Yes callbacks.
 */
#include "game/menu/equip/attribute_enhance_page.h"

#include <algorithm>

#include "game/data/campaign_services.h"
#include "game/data/equip_rules.h"
#include "game/data/game_data_table.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/menu_services.h"
#include "game/data/world_sites.h"
#include "game/menu/common/item_list.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/number_label.h"
#include "game/ui/ui_services.h"

namespace attribute_enhance {

constexpr f32 kLabelSize[2] = {144, 84};
// Slots lie in two columns, so slot 3 gets x 792 and y 468 + 60 = 528.
constexpr f32 kLabelX[2] = {456, 792};
constexpr f32 kLabelY = 468, kLabelPitch = 60;

// False without a panel as well, so callers can use g_pPopupPanel directly after a true result.
bool IsPopupIdle() { return g_pPopupPanel && g_pPopupPanel->IsHidden(); }

}  // namespace attribute_enhance

namespace ae = attribute_enhance;

// Nothing is released here on failure; OnTerm is what destroys the parts.
bool CAttributeEnhancePage::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!CAttributePageBase::OnInit(allocator)) return false;
  levelLabel = CreateNumberLabel(allocator);
  if (!levelLabel) return false;
  return choicePanel.Init(allocator);
}

void CAttributeEnhancePage::OnTerm(orgl::IMemoryAllocator* allocator) {
  choicePanel.Term(allocator);
  CMenuObject::Destroy(allocator, levelLabel);
  levelLabel = nullptr;
  CAttributePageBase::OnTerm(allocator);
}

void CAttributeEnhancePage::OnOpen() {
  captionMessage = StepCaption();
  iconGroup = kIcon;
  iconIndex = -1;
}

// The base Prepare comes last because with a single joined chara it calls SelectChara at once.
// That reaches the override below and fills the choice panel, so the resets here must already be
// done.
void CAttributeEnhancePage::Prepare(u32 playerIndex, u32 voice) {
  voiceSlot = voice;
  target = current = 0;
  chosenKind = kAttributeNone;
  if (levelLabel) levelLabel->Hide();
  choicePanel.Hide();
  if (choicePanel.list) choicePanel.list->Hide();
  infoBox.Hide();
  CAttributePageBase::Prepare(playerIndex);
}

// The base call sets the chara and places its weapons; the panel's rectangle is restored before it
// is filled for this player.
void CAttributeEnhancePage::SelectChara(u32 newChara) {
  CAttributePageBase::SelectChara(newChara);
  std::copy(CAttributeChoicePanel::kRect, CAttributeChoicePanel::kRect + 4, choicePanel.rect);
  choicePanel.Fill(player);
}

// The table covers steps 0 to 5. The confirm steps 6 and 7 lie past its end and keep the caption
// on show, so kStepConfirmRaise still has 225 from kStepLevel.
u32 CAttributeEnhancePage::StepCaption() const {
  return step < std::size(kCaptions) ? kCaptions[step] : captionMessage;
}

// A false result keeps the base in the weapon step; the message has been raised here by then.
bool CAttributeEnhancePage::AcceptWeapon(const CEquipItem& weapon) {
  if (!weapon.HasElement()) return true;
  Refuse(kRefusedWeapon);
  return false;
}

// Uses the same calculation as the cost panel, so the answer agrees with the flags shown there.
// The record lookup at the end is needed because kAttributeNone leaves every short flag at zero
// and would otherwise pass as affordable.
bool CAttributeEnhancePage::Affordable(u32 kind, u32 count, u32 from) const {
  SAttributeCostInfo info = {};
  ComputeAttributeCost(kind, count, from, info);
  if (info.moneyShort) return false;
  for (const auto& m : info.materials)
    if (m.isShort) return false;
  return FindAttributeRecord(kind) != nullptr;
}

void CAttributeEnhancePage::SlotInput(u32 pressed, u32) {
  CEquipItem* weapon = CursorWeapon();
  const u32 slot = SelectedSlot();
  const bool filled = weapon && weapon->kinds[slot] < kAttributeNone;
  if (pressed & menu::DecideButtonMask()) {
    if (!weapon) return;
    chosenSlot = slot;
    if (!filled) {
      UiPlaySe(kSeDecide);
      // The list must know the weapon's present kinds before it opens, since NewKindInput asks it
      // about duplicates.
      choicePanel.list->SetCurrentKinds(weapon);
      choicePanel.Open();
      infoBox.Open();
      iconGroup = kIconNewKind;
      iconIndex = -1;
      step = kStepNewKind;
      target = current = 0;
      detail.slideKind = CMenuObject::kSlideLeft;
      detail.Close();
      return;
    }
    // Both values are set before the limit test. At level 99 target becomes 100 for a moment, and
    // BuildCost brings it back to 99 while the level label is hidden.
    current = ClampAttributeLevel(weapon->levels[slot]);
    target = current + 1;
    if (current >= kAttributeMaxLevel) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    levelLabel->SetValue(static_cast<i32>(target), static_cast<i32>(kAttributeMaxLevel));
    levelLabel->Open();
    step = kStepLevel;
  } else if (pressed & kPadButton2) {
    if (!filled) {
      UiPlaySe(kSeRefuse);
      return;
    }
    // The step stays kStepSlot; while detail mode is on, the base accepts just the buttons that
    // close it.
    SetCostDetailMode(true);
    UiPlaySe(kSeDecide);
  }
}

// The confirm steps take no input here. They wait for a prompt callback to set the next step.
void CAttributeEnhancePage::StepInput(u32 pressed, u32 repeat) {
  if (step == kStepLevel) {
    LevelInput(pressed, repeat);
  } else if (step == kStepNewKind) {
    NewKindInput(pressed);
  }
}

void CAttributeEnhancePage::SetTarget(u32 value) {
  // An unchanged value returns without a sound, so a button held at either end stays quiet.
  if (value == target) return;
  UiPlaySe(kSeCursor);
  if (value > target) {
    levelLabel->PulseUp();
  } else {
    levelLabel->PulseDown();
  }
  target = value;
  levelLabel->SetValue(static_cast<i32>(target), static_cast<i32>(kAttributeMaxLevel));
}

// Target moves between current + 1 and 99. With current 40 and target 95, a press of right gives
// 99 and the next one wraps to 41; from 45, a press of left gives 41 and the next one 99. The test
// target >= lowest + 10 comes before each subtraction of 10, as these values are unsigned and
// would wrap below zero.
void CAttributeEnhancePage::LevelInput(u32 pressed, u32 repeat) {
  const u32 lowest = current + 1;
  const u32 top = kAttributeMaxLevel;
  // A fresh press wraps at the ends; a held button stops there.
  if (pressed & kButtonUp) {
    SetTarget(target + 1 > top ? lowest : target + 1);
  } else if (repeat & kButtonUp) {
    SetTarget(std::min(target + 1, top));
  } else if (pressed & kButtonRight) {
    SetTarget(target >= top ? lowest : std::min(target + 10, top));
  } else if (repeat & kButtonRight) {
    SetTarget(std::min(target + 10, top));
  } else if (pressed & kButtonDown) {
    SetTarget(target <= lowest ? top : target - 1);
  } else if (repeat & kButtonDown) {
    SetTarget(std::max(target - 1, lowest));
  } else if (pressed & kButtonLeft) {
    SetTarget(target <= lowest ? top : (target >= lowest + 10 ? target - 10 : lowest));
  } else if (repeat & kButtonLeft) {
    SetTarget(target >= lowest + 10 ? target - 10 : lowest);
  }

  // This runs after the direction buttons, so a decide in the same frame uses the target just
  // changed.
  const CEquipItem* weapon = CursorWeapon();
  if (pressed & menu::DecideButtonMask()) {
    const bool filled = weapon && chosenSlot < kAttributeSlots && weapon->kinds[chosenSlot] < kAttributeNone;
    if (!filled || target <= current) return;
    const u32 kind = weapon->kinds[chosenSlot];
    // The price covers the levels between the two values: from 10 to 13 it is three steps starting
    // at 10.
    if (!Affordable(kind, target - current, current)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    AskPrompt(kRaisePrompt, GetAttributeName(kind), &OnRaiseYes, &OnRaiseNo);
    step = kStepConfirmRaise;
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    chosenSlot = SelectedSlot();
    step = kStepSlot;
    levelLabel->Close();
  }
}

// Detail mode is handled first and swallows other input. The list's own input is off during that
// time, so the pad does not move the list behind the detail view.
void CAttributeEnhancePage::NewKindInput(u32 pressed) {
  CMenuList& list = *choicePanel.list;
  if (costPanel.IsDetailMode()) {
    if (pressed & (menu::CancelButtonMask() | kPadButton2)) {
      UiPlaySe(kSeCancel);
      SetCostDetailMode(false);
      list.inputOn = 1;
    }
    return;
  }
  if (pressed & menu::DecideButtonMask()) {
    const u32 kind = choicePanel.KindUnderCursor();
    // An empty list has no kind to take.
    if (kind >= kAttributeNone) {
      UiPlaySe(kSeRefuse);
      return;
    }
    // Tested before the price, so a duplicate gets its own message even when the player is short
    // of money.
    if (choicePanel.list->WeaponHasKind(kind)) {
      Refuse(kKindOnWeapon);
      return;
    }
    // A new attribute is priced as the single step from 0 to 1, which costs just the base money.
    if (!Affordable(kind, 1, 0)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    // The kind is stored so that the price and the purchase use what was confirmed, not what the
    // cursor points at later.
    chosenKind = kind;
    AskPrompt(kNewPrompt, GetAttributeName(kind), &OnNewYes, &OnNewNo);
    step = kStepConfirmNew;
  } else if (pressed & kPadButton2) {
    list.inputOn = 0;
    SetCostDetailMode(true);
    UiPlaySe(kSeDecide);
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    iconGroup = kIcon;
    choicePanel.Close();
    infoBox.Close();
    step = kStepSlot;
    detail.slideKind = CMenuObject::kSlideLeft;
    detail.Open();
  }
}

// Info arrives with kind kAttributeNone, and leaving early keeps it that way, so an empty slot has
// no price.
void CAttributeEnhancePage::BuildCost(SAttributeCostInfo& info) {
  if (step == kStepSlot || step == kStepLevel || step == kStepConfirmRaise) {
    chosenSlot = SelectedSlot();
    const CEquipItem* weapon = CursorWeapon();
    if (!weapon || weapon->kinds[chosenSlot] >= kAttributeNone) return;
    const u32 level = weapon->levels[chosenSlot];
    // While the label is hidden no level is being chosen, so the next level is previewed: 10 gives
    // target 11, and 99 gives target 99 with a count of 0. Once the label is visible the player's
    // target is left alone.
    if (levelLabel->IsHidden()) {
      current = ClampAttributeLevel(level);
      target = std::min(current + 1, kAttributeMaxLevel);
    }
    ComputeAttributeCost(weapon->kinds[chosenSlot], target > current ? target - current : 0, current, info);
    // Reads the stored level, not the clamped one, so a value above 99 also counts as the maximum.
    info.atMaximum = level > kAttributeMaxLevel - 1 ? 1 : 0;
  } else if (step == kStepNewKind || step == kStepConfirmNew) {
    const u32 kind = step == kStepConfirmNew ? chosenKind : choicePanel.KindUnderCursor();
    if (kind < kAttributeNone) ComputeAttributeCost(kind, 1, 0, info);
  }
}

void CAttributeEnhancePage::AfterPurchase() {
  PlayCharaVoiceLine(voiceSlot, kVoiceSituation);
}

// The callback is static and gets the page back through its window pointer. Weapon and slot are
// looked up again here.
void CAttributeEnhancePage::OnRaiseYes(CMenuWindow* window) {
  auto* self = static_cast<CAttributeEnhancePage*>(window);
  CEquipItem* weapon = self->CursorWeapon();
  const u32 slot = self->chosenSlot < kAttributeSlots ? self->chosenSlot : 0;
  const u32 kind = weapon ? weapon->kinds[slot] : kAttributeNone;
  // Just the exact level counts; a raise that jumps past it takes the ordinary sound.
  if (self->target == g_BattleParamTable.GetWord(kMilestoneWord)) {
    const char* strings[1] = {GetAttributeName(kind)};
    S_FORMAT_ARGS args;
    args.strings = strings;
    args.stringCount = 1;
    FormatText(self->text, sizeof(self->text), g_MenuTextBank.GetText(kMessageList, kMilestone), args);
    self->ShowMessage(self->text, nullptr, 0);
    UiPlaySe(kSeMilestone);
  } else {
    UiPlaySe(kSeBought);
  }
  self->AfterPurchase();
  if (weapon && kind < kAttributeNone) {
    // Count and starting level are the pair Affordable accepted before the prompt. Paying does no
    // such check and stops at zero.
    PayAttributeEnhancement(kind, self->target - self->current, self->current);
    weapon->levels[slot] = static_cast<u8>(std::min(self->target, kAttributeMaxLevel));
    g_ProgressData.SetBit(equip_rules::kProgressBitMenuHide + 1, false);
  }
  self->step = kStepSlot;
  // The label may still be visible while it closes. With current equal to target, BuildCost then
  // prices 0 levels instead of the ones just bought.
  self->current = self->target;
  self->levelLabel->Close();
}

// Target is untouched, so the player returns to the level already picked.
void CAttributeEnhancePage::OnRaiseNo(CMenuWindow* window) {
  static_cast<CAttributeEnhancePage*>(window)->step = kStepLevel;
}

void CAttributeEnhancePage::OnNewYes(CMenuWindow* window) {
  auto* self = static_cast<CAttributeEnhancePage*>(window);
  UiPlaySe(kSeBought);
  self->AfterPurchase();
  CEquipItem* weapon = self->CursorWeapon();
  const u32 slot = self->chosenSlot < kAttributeSlots ? self->chosenSlot : 0;
  if (weapon && self->chosenKind < kAttributeNone) {
    weapon->SetAttributeKind(slot, self->chosenKind);
    // Level 1 matches the payment below, one step from level 0.
    weapon->levels[slot] = 1;
    PayAttributeEnhancement(self->chosenKind, 1, 0);
    g_ProgressData.SetBit(equip_rules::kProgressBitMenuHide + 1, false);
  }
  self->iconGroup = kIcon;
  self->step = kStepSlot;
  self->choicePanel.Close();
  self->infoBox.Close();
  // SlotInput closed the detail panel when the list opened, so it has to be opened again here.
  self->detail.slideKind = CMenuObject::kSlideLeft;
  self->detail.Open();
}

void CAttributeEnhancePage::OnNewNo(CMenuWindow* window) {
  static_cast<CAttributeEnhancePage*>(window)->step = kStepNewKind;
}

// The page's popup is requested when the panel is hidden. The second idle test reads the panel
// again after that request, so the list's popup is asked for only if it is still hidden.
void CAttributeEnhancePage::StepExtras(f32 dt) {
  if (IsOpen() && ae::IsPopupIdle()) {
    g_pPopupPanel->Show(param, kPopupPage, 0, 1, 0, 1);
    if (step == kStepNewKind && choicePanel.IsOpen() && ae::IsPopupIdle())
      g_pPopupPanel->Show(param, kPopupList, 0, 1, 0, 1);
  }
  (void)choicePanel.Step(dt);
  (void)infoBox.Step(dt);
  (void)levelLabel->Step(dt);
}

void CAttributeEnhancePage::DrawExtras(u32 layer) {
  if (step == kStepLevel) {
    // An out-of-range slot falls back to 0, which keeps the label inside the layout.
    const u32 s = chosenSlot < kAttributeSlots ? chosenSlot : 0;
    levelLabel->rect[0] = ae::kLabelX[s % 2];
    levelLabel->rect[1] = ae::kLabelY + ae::kLabelPitch * static_cast<f32>(s / 2);
    levelLabel->rect[2] = ae::kLabelSize[0];
    levelLabel->rect[3] = ae::kLabelSize[1];
    levelLabel->SetValue(static_cast<i32>(target), static_cast<i32>(kAttributeMaxLevel));
  }
  levelLabel->Render(layer);
  choicePanel.Render(layer);
  const u32 kind = choicePanel.KindUnderCursor();
  if (!choicePanel.IsHidden() && kind < kAttributeNone) {
    // The info box works on a weapon, so the kind under the cursor is put into slot 0 of an empty
    // one. infoWeapon is a member, so the address handed over stays valid after this call.
    infoWeapon = MakeEmptyWeapon();
    infoWeapon.kinds[0] = static_cast<u8>(kind);
    infoBox.SetContent(kInfoAt, &infoWeapon, 0);
    infoBox.Render(layer);
  }
}

CMenuWindow* CreateAttributeEnhancePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CAttributeEnhancePage>(allocator);
}
