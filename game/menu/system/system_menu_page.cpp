/*
 * Shows the system submenu as a panel of picture entries and reports the one taken. Setup has to
 * come before opening, because OnOpen fills the panel from the mode and puts the cursor on the
 * wanted id's row. UpdateInput then closes with 1 after storing the taken id in chosenId, or with
 * 2 on cancel.
 */
#include "game/menu/system/system_menu_page.h"

#include "game/data/system_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kPanelLayer = 7;
constexpr u32 kLabelList = 7;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};

struct SEntry {
  u32 pair;
  u32 label;
};
// Indexed by entry id, so the order is fixed: id 4 is {64, 15}.
constexpr SEntry kEntries[CSystemMenuPage::kEntryCount] = {
    {52, 29}, {53, 19}, {54, 25}, {80, 26}, {64, 15}, {57, 28}, {55, 106}, {84, 27}, {60, 62},
};

// Unused places in ids are zero, and 0 is a real id, so readers must stop at count.
struct SModeList {
  u32 count;
  u32 ids[7];
};
constexpr SModeList kModeLists[CSystemMenuPage::kModeCount] = {
    {7, {5, 0, 1, 2, 3, 7, 8}}, {6, {6, 0, 1, 2, 3, 8}}, {5, {0, 1, 2, 3, 8}}, {5, {0, 1, 2, 3, 4}}, {4, {0, 1, 2, 3}},
};

}  // namespace

bool CSystemMenuPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  if (!panel || !AllocChildren(allocator, 1)) return false;
  SetChild(0, panel, kPanelLayer, true, false, false, false);
  result = 0;
  return true;
}

void CSystemMenuPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  panel = nullptr;
}

u32 CSystemMenuPage::FillEntries() {
  panel->Reset();
  u32 selected = 0;
  if (mode < kModeCount) {
    const bool gatedShown = (GetSystemFlagByte() & 1) != 0;
    const SModeList& list = kModeLists[mode];
    for (u32 i = 0; i < list.count; ++i) {
      const u32 id = list.ids[i];
      if (id == kGatedEntry && !gatedShown) continue;
      // The row is the panel's count so far, not i, because a skipped gated entry moves later ones
      // up: in mode 3, id 4 is row 4 with the flag and row 3 without.
      if (id == chosenId) selected = panel->count;
      panel->SetEntry(static_cast<i32>(id), kEntries[id].pair, g_MenuTextBank.GetText(kLabelList, kEntries[id].label),
                      0, kNoRect);
    }
  }
  panel->inputOn = 1;
  return selected;
}

void CSystemMenuPage::OnOpen() {
  const i32 row = static_cast<i32>(FillEntries());
  panel->Select(param == 0 ? row : -1, param == 0 ? -1 : row);
  captionMessage = 169;
  iconGroup = 15;
  iconIndex = -1;
}

void CSystemMenuPage::Notify(u32 a, u32 b, u32 c) {
  lastNotice[0] = a;
  lastNotice[1] = b;
  lastNotice[2] = c;
  ++noticeCount;
  if (a == kNoticeServed) result = 0;
}

void CSystemMenuPage::UpdateInput(f32) {
  result = 0;
  const u32 pressed = UiGetPad(param).pressed;
  // Tested first, so cancel wins when both buttons arrive together.
  if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    CloseWithResult(2);
  } else if (pressed & menu::DecideButtonMask()) {
    const u32 row = param == 0 ? panel->cursor : panel->player2Cursor;
    if (row < panel->count && panel->IsEntryAllowed(param, row)) {
      // Taken from the panel entry, since a row number means different ids in different modes.
      chosenId = static_cast<u32>(panel->entries[row].value);
      CloseWithResult(1);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
  }
}

CMenuWindow* CreateSystemMenuPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSystemMenuPage>(allocator);
}
