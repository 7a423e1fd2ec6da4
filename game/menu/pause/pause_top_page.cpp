/*
 * Fills, opens and runs the picture-entry list with the money counter beside it. Rebuild decides
 * the rows: a locked entry gets none, and an entry with nothing to show gets one marked as not
 * allowed. The mark goes into the column that param picks and UpdateInput reads it by the same
 * rule, so availability is as old as the last Rebuild. OnOpen decides whether input starts held
 * and UpdateMain ends the hold; both set inputEnabled and the panel's inputOn together.
 */
#include "game/menu/pause/pause_top_page.h"

#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/text_bank.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/money_counter.h"
#include "game/data/game_flags.h"
#include "game/ui/ui_services.h"

namespace pause_top_local {
constexpr u32 kLabelList = 7;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};
constexpr u32 kNoLock = 8;  // a bit no lock byte holds: never hidden

// The table is indexed by entry id, so its rows must keep the order of the kEntry values.
struct SEntry {
  u32 image;  // image pair k
  u32 label;  // entry of list 7 of the menu text bank
  EMenuLockByte lockByte;
  u32 lockBit;
};
// Lock A value 16, lock B values 4 and 8.
constexpr SEntry kEntries[CPauseTopPage::kEntryCount] = {
    {0, 53, eMENU_LOCK_A, 4},  {14, 54, eMENU_LOCK_B, 2},      {20, 60, eMENU_LOCK_A, kNoLock},
    {16, 56, eMENU_LOCK_B, 3}, {17, 57, eMENU_LOCK_A, kNoLock}, {4, 58, eMENU_LOCK_A, kNoLock},
};
}  // namespace pause_top_local
namespace ptl = pause_top_local;

CMenuWindow* CreatePauseTopPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CPauseTopPage>(allocator); }

bool CPauseTopPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  money = CreateMoneyPart(allocator);
  if (!panel || !money || !AllocChildren(allocator, 2)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, false, false);
  SetChild(1, money, kDefaultChildLayer, false, false, false, false);
  money->SnapToValue();
  money->rect[0] = kMoneyRect[0];
  money->rect[1] = kMoneyRect[1];
  // kMoneyRect holds a width and height, the part's rect its right and bottom edges: 1302 + 534 =
  // 1836 and 54 + 84 = 138.
  money->rect[2] = kMoneyRect[0] + kMoneyRect[2];
  money->rect[3] = kMoneyRect[1] + kMoneyRect[3];
  return true;
}

void CPauseTopPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, money);
  panel = nullptr;
  money = nullptr;
}

bool CPauseTopPage::IsEntryLocked(u32 id) {
  // The range test comes first, so an id of 6 or more answers false without reading past the
  // table.
  return id < kEntryCount && g_ProgressData.IsMenuLocked(ptl::kEntries[id].lockByte, ptl::kEntries[id].lockBit);
}

bool CPauseTopPage::IsEntryAvailable(u32 id) {
  switch (id) {
    case kEntryProgress:
      return HasStartedProgressEntry();
    case kEntryPersons:
      return HasListedPerson();
    case kEntryDialogs:
      return HasRecordFlag();
    case kEntryPrepare:
    case kEntryLog:
    case kEntrySystem:
      return true;
    default:
      return false;
  }
}

void CPauseTopPage::Rebuild(i32 wantedId) {
  money->SnapToValue();
  panel->Reset();
  u32 selected = 0;
  for (u32 id = 0; id < kEntryCount; ++id) {
    if (IsEntryLocked(id)) continue;
    const u32 row = panel->count;
    if (static_cast<i32>(id) == wantedId) selected = row;
    panel->SetEntry(static_cast<i32>(id), ptl::kEntries[id].image,
                    g_MenuTextBank.GetText(ptl::kLabelList, ptl::kEntries[id].label), 0, ptl::kNoRect);
    // The row number was taken before SetEntry; if the panel took no new entry, count has not
    // passed it and there is no row to mark.
    if (row < panel->count) panel->entries[row].allowed[param != 0 ? 1 : 0] = IsEntryAvailable(id) ? 1 : 0;
  }
  panel->Select(static_cast<i32>(selected), -1);
}

void CPauseTopPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  ISceneRequestQueue* queue = g_CampaignServices.sceneQueue;
  iconIndex = queue ? queue->GetCurrentSequenceRecord() : -1;
  // The wait time is kept: a page closed before the second ran out waits
  // only the rest of it when it opens again.
  const bool seen = g_GameFlags.IsSet(CPopupPanel::kSeenFlag + kSkillPopup);
  // Held only when a record is flagged and the pop-up is still unseen.
  inputEnabled = HasFlaggedSkillRecord() && !seen ? 0 : 1;
  panel->inputOn = inputEnabled;
}

u32 CPauseTopPage::UpdateMain(f32 dt) {
  if (!inputEnabled) {
    waitTime += dt;
    if (waitTime >= kHoldFrames) {
      if (g_pPopupPanel) g_pPopupPanel->Show(0, static_cast<i32>(kSkillPopup), 1, 1, 1, 1);
      // Outside the panel check, so input comes back even when there is no pop-up panel.
      inputEnabled = 1;
      panel->inputOn = 1;
    }
  }
  return 0;
}

void CPauseTopPage::UpdateInput(f32) {
  if (!inputEnabled) return;
  const u32 pressed = UiGetPad(0).pressed;
  if (pressed & menu::DecideButtonMask()) {
    // With no rows the cursor is never below count, so decide is refused.
    if (panel->cursor < panel->count && panel->IsEntryAllowed(param != 0 ? 1 : 0, panel->cursor)) {
      CloseWithResult(1);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
  } else if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  }
}
