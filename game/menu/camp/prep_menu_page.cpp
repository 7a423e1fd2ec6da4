/*
 * Builds a menu of picture entries from the mode and the progress locks, and closes with 1 or 2
 * according to the button pressed. Setup has to run before each opening: it refills the entry
 * panel and prepares the status panels from the current roster. Locks decide whether an entry gets
 * a row, while the enabled tests only decide whether its row accepts the decide button. The page
 * owns its three parts, which OnInit creates and OnTerm destroys.
 */
#include "game/menu/camp/prep_menu_page.h"

#include <iterator>

#include "game/data/item_rules.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/parts/skill_parts.h"
#include "game/menu/camp/parts/unit_header.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

namespace prep_menu_local {
constexpr u32 kLabelList = 7;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};

struct SEntry {
  u32 image;  // image pair
  u32 label;  // entry of list 7 of the menu text bank
  EMenuLockByte lockByte;
  u32 lockBit;
};
// Indexed by entry id, so the order has to follow the kEntry constants, not the order on screen.
constexpr SEntry kEntries[CPrepMenuPage::kEntryCount] = {
    {9, 8, eMENU_LOCK_A, 5},  {10, 9, eMENU_LOCK_A, 6}, {11, 10, eMENU_LOCK_A, 7},
    {12, 11, eMENU_LOCK_B, 0}, {15, 55, eMENU_LOCK_B, 1}, {13, 37, eMENU_LOCK_A, 8},  // bit 8: never locked
};
// Id 4, the item entry, is left out here, so id 5 lands on row 4 when nothing is locked.
constexpr u32 kCampIds[] = {0, 1, 2, 3, 5};
constexpr u32 kWarIds[] = {0, 1, 2, 3, 4, 5};

bool HasAnyMount() {
  for (const S_SLOT_RECORD& record : g_RosterData.m_slots) {
    // One occupied slot is enough; kinds from kSlotKindEmpty upwards count as empty.
    if (record.kind < kSlotKindEmpty) return true;
  }
  return false;
}

bool HasAnyLearnedSkill() {
  for (u32 skill = 0; skill < skill_parts::kSkillCount; ++skill) {
    if (skill_parts::IsLearned(skill)) return true;
  }
  return false;
}

bool HasAnyCategory0Stock() {
  for (u32 id = 0; id < kItemCount; ++id) {
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(id);
    // An id without a record is skipped, and the stock is asked for only when the category fits.
    if (item && item->category == eITEM_MATERIAL && g_RosterData.GetItemCount(id) > 0) return true;
  }
  return false;
}
}  // namespace prep_menu_local
namespace pml = prep_menu_local;

CPrepMenuPage* CreatePrepMenuPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPrepMenuPage>(allocator);
}

bool CPrepMenuPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  status[0] = CCharaStatusPanel::Create(allocator);
  status[1] = CCharaStatusPanel::Create(allocator);
  // The parts are stored in the members before this test, so those already made stay reachable
  // when another one fails.
  if (!panel || !status[0] || !status[1] || !AllocChildren(allocator, 3)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, false, false);
  SetChild(1, status[0], kDefaultChildLayer, true, false, false, false);
  SetChild(2, status[1], kDefaultChildLayer, true, false, false, false);
  return true;
}

void CPrepMenuPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, status[0]);
  CMenuObject::Destroy(allocator, status[1]);
  panel = nullptr;
  status[0] = status[1] = nullptr;
}

void CPrepMenuPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

bool CPrepMenuPage::IsEntryLocked(u32 entryId) {
  // Keeps the table index in range; an unknown id counts as not locked, and IsEntryEnabled refuses
  // it.
  if (entryId >= kEntryCount) return false;
  const pml::SEntry& entry = pml::kEntries[entryId];
  return g_ProgressData.IsMenuLocked(entry.lockByte, entry.lockBit);
}

bool CPrepMenuPage::IsEntryEnabled(u32 entryId) {
  switch (entryId) {
    case kEntryWeapon:
    case kEntryCharaInfo:
      return true;
    case kEntryMount:
      return pml::HasAnyMount();
    case kEntryItemSets:
      return HasAnyCategory1Item();
    case kEntrySkills:
      return pml::HasAnyLearnedSkill();
    case kEntryItems:
      return pml::HasAnyCategory0Stock();
    default:
      return false;
  }
}

void CPrepMenuPage::FillEntries(u32 mode, i32 wantedId) {
  panel->Reset();
  // Row 0 stays selected when the wanted id is locked, not part of the mode or -1.
  u32 selected = 0;
  const u32* ids = mode == kModeCamp ? pml::kCampIds : pml::kWarIds;
  // An unknown mode gives a count of 0, so the list chosen above is not read.
  const u32 n = mode == kModeCamp ? std::size(pml::kCampIds) : mode == kModeWar ? std::size(pml::kWarIds) : 0;
  for (u32 k = 0; k < n; ++k) {
    const u32 id = ids[k];
    if (IsEntryLocked(id)) continue;
    // Taken before SetEntry adds the row, so it is the new row's index. With ids 1 and 2 locked in
    // camp mode, ids 0, 3 and 5 take rows 0, 1 and 2, and a wanted id 3 selects row 1.
    const u32 row = panel->count;
    if (static_cast<i32>(id) == wantedId) selected = row;
    panel->SetEntry(static_cast<i32>(id), pml::kEntries[id].image,
                    g_MenuTextBank.GetText(pml::kLabelList, pml::kEntries[id].label), 0, pml::kNoRect);
    // The enabled word is the same whichever player the window serves.
    const u32 on = IsEntryEnabled(id) ? 1 : 0;
    panel->entries[row].allowed[0] = panel->entries[row].allowed[1] = on;
  }
  panel->inputOn = 1;
  panel->Select(static_cast<i32>(selected), -1);
}

void CPrepMenuPage::Setup(u32 mode, i32 wantedId) {
  FillEntries(mode, wantedId);
  const u32 slots = UnitSlotsInWar();
  for (u32 slot = 0; slot < 2; ++slot) {
    CCharaStatusPanel& panelOfSlot = *status[slot];
    // A slot that takes no part is hidden explicitly, because the page is reused and an earlier
    // visit may have left its panel open.
    if (slot >= slots) {
      panelOfSlot.Hide();
      continue;
    }
    panelOfSlot.SetChara(menu::PlayerSlotChara(slot), slot, 1, slot == 0 ? 1 : 0);
    for (u32 i = 0; i < 4; ++i) panelOfSlot.rect[i] = kStatusRect[slot][i];
    panelOfSlot.Open();
  }
}

void CPrepMenuPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first, so pressing both buttons in one frame closes with 2.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else if (pressed & menu::DecideButtonMask()) {
    // The range test covers a menu without rows, where the cursor has no entry to ask about. Any
    // pad other than 0 uses the second allowed word.
    if (panel->cursor < panel->count && panel->IsEntryAllowed(param != 0 ? 1 : 0, panel->cursor)) {
      CloseWithResult(1);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
  }
}
