/*
 * Fills the five-entry picture panel when the page opens, then turns pad presses into a close
 * result. OnOpen stores the state of each entry once and the stock hint reads that copy, so a
 * progress change while the page is open does not alter the menu. After a close with 1,
 * GetSelectedEntry tells the caller which entry was decided on.
 */
#include "game/menu/equip/equip_top_page.h"

#include "game/data/equip_rules.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_services.h"

namespace equip_top {

constexpr u32 kLabelList = 7;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};
struct SEntry {
  u32 pair;
  u32 label;
};
constexpr SEntry kEntries[CEquipTopPage::kEntryCount] = {{31, 86}, {71, 87}, {32, 88}, {70, 89}, {33, 90}};

bool IsPopupIdle() { return g_pPopupPanel && g_pPopupPanel->IsHidden(); }

}  // namespace equip_top

void CEquipTopPage::OnOpen() {
  namespace et = equip_top;
  panel->Reset();
  for (u32 e = 0; e < kEntryCount; ++e) {
    entryState[e] = EquipMenuEntryState(e);
    const u32 news = EquipMenuEntryHasNews(e) ? 1 : 0;
    panel->SetEntry(static_cast<i32>(e), et::kEntries[e].pair, g_MenuTextBank.GetText(et::kLabelList, et::kEntries[e].label),
                    news, et::kNoRect);
    CImagePairPanel::SEntry& entry = panel->entries[e];
    // State 2 can be decided on, state 0 is hidden, and any other state stays visible but refuses.
    // A param above 1 falls back to column 0.
    entry.allowed[param < 2 ? param : 0] = entryState[e] == 2 ? 1 : 0;
    entry.hidden = entryState[e] == 0 ? 1 : 0;
  }
  panel->inputOn = 1;
  panel->Select(static_cast<i32>(preselect < kEntryCount ? preselect : 0), -1);
  captionMessage = kCaption;
  iconGroup = kIcon;
  iconIndex = -1;
}

// A missing panel or a cursor outside the entries gives 5, which UpdateInput refuses.
u32 CEquipTopPage::GetSelectedEntry() const {
  return panel && panel->cursor < kEntryCount ? static_cast<u32>(panel->entries[panel->cursor].value) : kEntryCount;
}

void CEquipTopPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first, so it wins when both buttons arrive in one frame.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  const u32 entry = GetSelectedEntry();
  // Tested before the leave entry, so leaving by decide also needs that entry to be allowed.
  if (entry >= kEntryCount || !panel->IsEntryAllowed(param < 2 ? param : 0, panel->cursor)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  if (entry == kLeaveEntry) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  UiPlaySe(kSeDecide);
  CloseWithResult(1);
}

u32 CEquipTopPage::UpdateMain(f32) {
  if (state != kOpen) return 0;
  if (equip_top::IsPopupIdle() && entryState[3] == 2) g_pPopupPanel->Show(param, kHintStock, 0, 1, 0, 1);
  // The panel is asked again because the stock hint above may just have taken it.
  if (equip_top::IsPopupIdle() && !g_ProgressData.IsBitSet(equip_rules::kProgressBitNoEnhance)) {
    g_pPopupPanel->Show(param, kHintEnhance, 0, 1, 0, 1);
  }
  return 0;
}

CMenuWindow* CreateEquipTopPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CEquipTopPage>(allocator);
}
