/*
 * Shows one war's items and title beside the map, with labels for chosen officers. Setup stores
 * the war and the map panel and fills the label list; OnOpen then reads the item flags through
 * Refresh and opens the map. Rows, plate and labels are children of the window, while the map
 * panel belongs to the caller, so the page steps, draws and closes it by hand and copes with
 * having none.
 */
#include "game/menu/field/stage_overview_page.h"

#include <cstring>

#include "game/battle/state/officer_record.h"
#include "game/menu/field/map_labels.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

namespace {
constexpr f32 kOverviewRow[4] = {108, 336, 912, 456};
constexpr f32 kOverviewRowStep = 144;
constexpr f32 kOverviewPlate[4] = {108, 234, 642, 306};
constexpr f32 kOverviewLabelRect[4] = {966, 360, 1230, 432};
constexpr u32 kOverviewCaption = 49;
constexpr i32 kOverviewIconGroup = 1;
}  // namespace

// The last test makes the label opt-in: an officer in use with no excluded state still gets none
// unless eOS_UNKNOWN_51 is set. The no-troops bit is read directly from byte 8, the last of the
// nine.
bool CStageOverviewPage::IsOverviewOfficer(const u8 (&b)[9]) {
  return OfficerStateBytesHave(b, eOS_IN_USE) &&
         !OfficerStateBytesHave(b, eOS_ELIMINATED | eOS_DEFEATED | eOS_WITHDRAWN | eOS_HIDDEN | eOS_PERSON_1477) &&
         !(b[8] & kOfficerMoreNoTroops) && OfficerStateBytesHave(b, eOS_UNKNOWN_51);
}

// Children 0 to kWarItemSlots - 1 are the rows, followed by the plate and the labels, hence the
// two extra places. On failure the objects already made stay in the members, which OnTerm
// destroys.
bool CStageOverviewPage::OnInit(orgl::IMemoryAllocator* allocator) {
  for (CWarItemRow*& row : rows)
    if (!(row = CreateWarItemRow(allocator))) return false;
  plate = CreateWarTitlePlate(allocator);
  labels = CreateMapLabelList(allocator);
  if (!plate || !labels || !AllocChildren(allocator, kWarItemSlots + 2)) return false;
  for (u32 k = 0; k < kWarItemSlots; ++k) SetChild(k, rows[k], kDefaultChildLayer, true, false, false, false);
  SetChild(kWarItemSlots, plate, kDefaultChildLayer, false, false, false, false);
  SetChild(kWarItemSlots + 1, labels, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CStageOverviewPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CWarItemRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  CMenuObject::Destroy(allocator, plate);
  CMenuObject::Destroy(allocator, labels);
  plate = nullptr;
  labels = nullptr;
}

void CStageOverviewPage::Setup(i32, i32 war, CMenuMapPanel* map) {
  warIndex = war;
  mapPanel = map;
  IMenuBattle* battle = menu::Battle();
  if (!battle || !battle->HasEventSystem() || !battle->HasTextManager()) return;
  // The list needs its map panel before the first Add, because a label's point is worked out when
  // it is added.
  labels->mapPanel = map;
  labels->Clear();
  // The list keeps the first 8 qualifying officers.
  for (u32 n = 0; n < kMenuOfficerCount && labels->count < CMapLabelList::kSlots; ++n) {
    SMenuOfficer officer{};
    if (battle->GetOfficer(n, &officer) && IsOverviewOfficer(officer.flagBytes))
      labels->Add(PackMapLabel(CMapLabelList::kOfficer, n));
  }
  std::memcpy(labels->rect, kOverviewLabelRect, sizeof kOverviewLabelRect);
  (void)labels->Arrange();
}

void CStageOverviewPage::Refresh() {
  const bool camp = UiFlowStateId() == eSTATE_EXPLORATION_MENU;
  for (u32 k = 0; k < kWarItemSlots; ++k) {
    const u16 id = GetWarItemId(warIndex, k);
    // An invalid id leaves its row untouched. The others keep the place of their slot, so a gap
    // remains: slot 2 is at y 336 + 288 = 624 whether or not slot 1 is filled.
    if (id >= kWarItemIds) continue;
    const f32 y = kOverviewRowStep * static_cast<f32>(k);
    const f32 place[4] = {kOverviewRow[0], kOverviewRow[1] + y, kOverviewRow[2], kOverviewRow[3] + y};
    std::memcpy(rows[k]->rect, place, sizeof place);
    const u8 saved = GetSavedWarItemByte(warIndex, k);
    // In the exploration menu the saved byte alone decides "obtained" and "known" stays 0.
    // Elsewhere the saved byte gives "known" and the field's byte gives "obtained". A saved byte
    // of 1 with a field byte of 0 thus yields 0 and 1 in the first case, 1 and 0 in the second.
    const u32 known = camp ? 0 : (saved >= 1 ? 1 : 0);
    const u32 obtained = camp ? (saved != 0 ? 1 : 0) : (GetFieldWarItemByte(warIndex, k) != 0 ? 1 : 0);
    rows[k]->SetItem(CWarItemRow::kItemPages, id, known, obtained);
  }
  plate->SetIndex(warIndex);
  std::memcpy(plate->rect, kOverviewPlate, sizeof kOverviewPlate);
}

void CStageOverviewPage::OnOpen() {
  captionMessage = kOverviewCaption;
  iconGroup = kOverviewIconGroup;
  iconIndex = -1;
  // Reading the flags at each opening, not in Setup, lets the rows show items gained since the
  // last visit.
  Refresh();
  if (mapPanel) {
    mapPanel->timer = 0.0f;
    mapPanel->SetLayout(kMapLayout);
    mapPanel->Open();
  }
}

void CStageOverviewPage::UpdateInput(f32) {
  if (UiGetPad(0).pressed & menu::CancelButtonMask()) {
    if (mapPanel) mapPanel->Close();
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  }
}

u32 CStageOverviewPage::UpdateMain(f32 dt) {
  // The map panel is not a child of this window, so it would stand still without this call.
  if (mapPanel) mapPanel->Step(dt);
  return stepResult;
}

void CStageOverviewPage::DrawMain(u32 layer) {
  if (mapPanel) mapPanel->Render(layer);
}

CMenuWindow* CreateStageOverviewPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageOverviewPage>(allocator);
}
