/*
 * Fills and runs a page with a list of picture entries and a stage info panel as its two children.
 * The set-up methods of the two page classes pick an entry table, an info mode and an enabled mask
 * for the shared Fill, then set the form and icon. They have to run after OnInit, which creates
 * the panels Fill writes to, and before OnOpen, which copies the icon into the title. Once
 * UpdateInput has closed the page with 1, GetSelectedId gives the choice.
 */
#include "game/menu/field/war_status_pages.h"

#include "game/data/text_bank.h"
#include "game/menu/field/stage_info_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

namespace {
constexpr u32 kEntryLabelList = 7;
constexpr u32 kEntryCaption = 77;
constexpr i32 kEntryInfoIcon = 87, kEntryThreeEntryIcon = 13, kEntryTwoEntryIcon = 77;
constexpr f32 kEntryNoRect[4] = {0, 0, 0, 0};

constexpr CStageEntryMenuPage::SEntry kEntryInfoEntries[] = {{0, 1, 1}, {1, 3, 40}};
constexpr CStageEntryMenuPage::SEntry kEntryThreeEntries[] = {{0, 19, 36}, {1, 13, 37}, {2, 20, 39}};
// Ids keep their meaning across the tables while positions shift: id 1 is second among the three
// entries but first here, so callers must work with ids.
constexpr CStageEntryMenuPage::SEntry kEntryTwoEntries[] = {{1, 13, 37}, {2, 20, 39}};
}  // namespace

bool CStageEntryMenuPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  info = CreateStageInfoPanel(allocator);
  if (!panel || !info || !AllocChildren(allocator, 2)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, false, false);
  SetChild(1, info, kDefaultChildLayer, true, false, false, false);
  return true;
}

void CStageEntryMenuPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, info);
  panel = nullptr;
  info = nullptr;
}

void CStageEntryMenuPage::Fill(CMenuMapPanel* map, u32 infoMode, const SEntry* entries, u32 count, u32 enabled,
                               u32 wantedId) {
  mapPanel = map;
  info->SetMapPanel(map, infoMode);
  panel->Reset();
  // Position 0 stays selected when no entry has the wanted id. In the two-entry table, wanted id 2
  // selects position 1.
  i32 selected = 0;
  for (u32 k = 0; k < count; ++k) {
    if (entries[k].id == wantedId) selected = static_cast<i32>(k);
    panel->SetEntry(static_cast<i32>(entries[k].id), entries[k].image,
                    g_MenuTextBank.GetText(kEntryLabelList, entries[k].label), 0, kEntryNoRect);
    // The enabled word is the same whichever player the window serves.
    const u32 on = (enabled >> k) & 1;
    // Written by position, which relies on the panel having been reset before the loop so that
    // entry k sits at place k.
    panel->entries[k].allowed[0] = panel->entries[k].allowed[1] = on;
  }
  panel->inputOn = 1;
  panel->Select(selected, -1);
}

void CStageEntryMenuPage::OnOpen() {
  captionMessage = kEntryCaption;
  iconGroup = icon;
  iconIndex = -1;
  info->Setup(param);
}

i32 CStageEntryMenuPage::GetSelectedId() const {
  return panel->cursor < panel->count ? panel->entries[panel->cursor].value : -1;
}

void CStageEntryMenuPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first, so it wins when both buttons are pressed in the same frame.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else if (pressed & menu::DecideButtonMask()) {
    // The cursor test comes before the lookup so that an empty list is refused as well. A refused
    // decide leaves the page open.
    if (panel->cursor < panel->count && panel->IsEntryAllowed(param, panel->cursor)) {
      CloseWithResult(1);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
  }
}

void CInfoMenuPage::Setup(CMenuMapPanel* map, u32 wantedId) {
  Fill(map, CStageInfoPanel::kModeWarLines, kEntryInfoEntries, 2, 0x3, wantedId);
  form = 1;
  icon = kEntryInfoIcon;
}

void CWarStatusMenuPage::SetupThreeEntries(CMenuMapPanel* map, u32 wantedId) {
  // Without an open goal the mask 0x6 clears bit 0: the first entry stays in the list but refuses
  // decide, while ids 1 and 2 still work.
  const u32 enabled = CountOpenGoals() >= 1 ? 0x7 : 0x6;
  Fill(map, CStageInfoPanel::kModeWarLines, kEntryThreeEntries, 3, enabled, wantedId);
  form = 0;
  icon = kEntryThreeEntryIcon;
}

void CWarStatusMenuPage::SetupTwoEntries(CMenuMapPanel* map, u32 wantedId) {
  Fill(map, CStageInfoPanel::kModeGoalsOnly, kEntryTwoEntries, 2, 0x3, wantedId);
  form = 1;
  icon = kEntryTwoEntryIcon;
}

CMenuWindow* CreateWarStatusPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarStatusMenuPage>(allocator);
}
CMenuWindow* CreateInfoMenuPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CInfoMenuPage>(allocator);
}
