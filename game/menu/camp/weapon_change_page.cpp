/*
 * Runs a page that lists the weapons of one pool and writes the chosen one as the carried weapon.
 * Setup and SwitchSlot find the chara, count its pool, then fill the list and rows and place the
 * cursor, in that order, since each step uses the one before. Update steps the header, list, rows
 * and detail panel itself and moves the page through opening, open and closing. UpdateInput only
 * writes the choice or starts the leaving, which Update then completes. The cursor lives in the
 * list, and topRow maps it to the five rows.
 */
#include "game/menu/camp/weapon_change_page.h"

#include <cstring>

#include "game/data/chara_rules.h"
#include "game/menu/camp/parts/unit_header.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace uh = unit_header;
namespace wl = weapon_list;

CWeaponChangePage* CreateWeaponChangePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWeaponChangePage>(allocator);
}

bool CWeaponChangePage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CWeaponListCursor::Create(allocator);
  if (!list) return false;
  for (u32 i = 0; i < kRows; ++i) {
    rows[i] = CWeaponRow::Create(allocator);
    // Parts made so far stay in their fields and the rest are null, so OnTerm can run over a
    // half-built page.
    if (!rows[i]) return false;
    rows[i]->rowIndex = i;
  }
  return true;
}

void CWeaponChangePage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CWeaponRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  CMenuObject::Destroy(allocator, list);
  list = nullptr;
  detail.Term(allocator);
}

void CWeaponChangePage::OnOpen() {
  captionMessage = kCaptionList;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

const CEquipItem* CWeaponChangePage::PoolWeapon(u32 n) const {
  // The owner test comes first, so kNoOwner gives null for every n and the pool array is never
  // indexed with it.
  return poolOwner < kWeaponOwnerCount && n < kWeaponSlotCount ? g_RosterData.GetEquipItem(poolOwner, n, false)
                                                                 : nullptr;
}

void CWeaponChangePage::CountWeapons() {
  // The owner is the class of the weapon the slot carries; a class from a
  // record outside the roster's owners gives an empty pool.
  u32 owner = kNoOwner;
  if (chara == kCustomChara) {
    owner = g_RosterData.m_look.bytes[CCharaLookRecord::kWeaponOwner];
  } else if (const CPlayerCharaRecord* record = menu::PlayerCharaRecord(slot)) {
    CEquipItem carried;
    // The record holds the weapon as raw bytes, so it is copied into a real CEquipItem before its
    // class is read.
    std::memcpy(&carried, record->weapon, sizeof carried);
    owner = carried.GetWeaponClass();
  } else if (chara < kRosterCharaCount) {
    owner = GetWeaponOwnerOf(chara);
  }
  poolOwner = owner < kWeaponOwnerCount ? owner : kNoOwner;
  weaponCount = 0;
  if (poolOwner != kNoOwner) {
    // The rows and the cursor use pool slots 0 to weaponCount - 1. The count is a valid range only
    // while the filled slots stand at the front of the pool.
    for (const CEquipItem& weapon : g_RosterData.m_weapons[poolOwner]) weaponCount += weapon.IsEmpty() ? 0 : 1;
  }
  for (u32 i = 0; i < ShownRows(); ++i) rows[i]->rowIndex = i;
}

void CWeaponChangePage::FillRows() {
  for (u32 i = 0; i < ShownRows(); ++i) rows[i]->SetWeapon(PoolWeapon(topRow + i));
}

void CWeaponChangePage::ScrollRows(bool show) {
  const u32 cursor = Cursor();
  u32 top = topRow;
  if (cursor >= top + kRows) {
    // Puts the cursor on the last row. With five rows and top 0, cursor 5 gives top 1 and cursor 7
    // gives top 3.
    top = cursor - (kRows - 1);
  } else if (cursor < top) {
    top = cursor;
  }
  // With the top unchanged the rows already show the right weapons, so they are not refilled or
  // shown again.
  if (top == topRow) return;
  topRow = top;
  for (u32 i = 0; i < kRows; ++i) {
    rows[i]->SetWeapon(PoolWeapon(topRow + i));
    if (show) rows[i]->Show();
  }
}

void CWeaponChangePage::SetupHeader(u32 padIndex, u32 playerSlot) {
  SetupUnitHeader(header, kHeaderOrigin, kPortrait, static_cast<i32>(padIndex), playerSlot, uh::kPageSwitchBlock);
  ScrollRows(false);
}

void CWeaponChangePage::PlaceAndFillRows() {
  for (u32 i = 0; i < kRows; ++i) {
    // The -1 position marks a row as not placed. Rows past the pool keep it, so a smaller pool
    // leaves no row behind from a larger one.
    rows[i]->position[0] = rows[i]->position[1] = -1.0f;
    if (i >= ShownRows()) continue;
    rows[i]->position[0] = wl::kFirstRowX;
    rows[i]->position[1] = wl::kFirstRowY + wl::kRowPitch * static_cast<f32>(i);
  }
  topRow = 0;
  FillRows();
}

void CWeaponChangePage::FindCarriedWeapon() {
  list->cursor = 0;
  topRow = 0;
  for (u32 n = 0; n < weaponCount; ++n) {
    // A carried slot with no entry in the pool matches nothing, and the cursor and the top row
    // keep the 0 set above.
    if (!IsItemEquippedBy(PoolWeapon(n), chara)) continue;
    list->cursor = n;
    ScrollRows(false);
    return;
  }
}

void CWeaponChangePage::Setup(u32 padIndex, i32 playerSlot) {
  pad = padIndex;
  // A negative or too large slot becomes 0. The sign is tested before the cast, which would
  // otherwise turn -1 into a huge number.
  slot = playerSlot >= 0 && static_cast<u32>(playerSlot) < menu::PlayerSlotCount() ? static_cast<u32>(playerSlot) : 0;
  chara = UnitSlotChara(slot);
  SetupHeader(pad, slot);
  CountWeapons();
  detail.SetupWithRecord(kPanel[0], kPanel[1], kPanelSize[0], kPanelSize[1], kOverlay[0], kOverlay[1],
                         menu::PlayerCharaRecord(slot), 0, 0, 0, 0);
  detailMode = 0;
  detail.OpenForPad(pad);
  list->SetList(weaponCount, static_cast<i32>(pad), 0);
  list->Open();
  PlaceAndFillRows();
  FindCarriedWeapon();
  g_BlinkPulse.Start();
  leaving = 0;
  // DrawMain draws nothing until an Update has given the detail panel its weapon and set this back
  // to 1.
  ready = 0;
}

void CWeaponChangePage::SwitchSlot() {
  ready = 0;
  for (CWeaponRow* row : rows) row->position[0] = row->position[1] = -1.0f;
  // The header has already moved to its new entry, and the page takes over that index. The chara,
  // the pool and the rows below all depend on it.
  slot = header.index;
  chara = UnitSlotChara(slot);
  detail.SetupWithRecord(kPanel[0], kPanel[1], kPanelSize[0], kPanelSize[1], kOverlay[0], kOverlay[1],
                         menu::PlayerCharaRecord(slot), 0, 0, 0, 0);
  detailMode = 0;
  detail.Open();
  SetUnitHeaderChara(header, kPortrait, chara, slot);
  CountWeapons();
  list->SetList(weaponCount, static_cast<i32>(pad), 0);
  PlaceAndFillRows();
  FindCarriedWeapon();
}

void CWeaponChangePage::LeaveDetail() {
  detailMode = 0;
  // Update copies overlayFlag into detailMode when the panel reports a change, so both are cleared
  // together to keep them in step.
  detail.overlayFlag = 0;
  detail.detail = 0;
}

void CWeaponChangePage::CarryCursorWeapon() {
  const u32 owner = menu::PlayerSlotChara(slot);
  const u32 cursor = Cursor();
  if (owner < kRosterCharaCount) {
    CCharaGrowth& growth = g_RosterData.m_growth[owner];
    const u32 before = growth.m_equippedWeapon;
    growth.SetEquippedWeapon(cursor);
    SyncLinkedCharaGrowth(growth);
    // The flag needs a real choice: at least two weapons and a slot that differs from the old one.
    // Going from slot 0 to 1 sets it, while deciding on slot 0 again does not.
    if (weaponCount >= 2 && !(growth.m_flags464 & kGrowthWeaponChanged) && before != cursor) {
      growth.m_flags464 |= kGrowthWeaponChanged;
    }
  } else if (owner == kCustomChara) {
    // The custom chara keeps its carried slot in its look record.
    g_RosterData.m_look.bytes[CCharaLookRecord::kEquippedWeapon] = static_cast<u8>(cursor);
  }
  // The records are refreshed after the roster is written, since they have to take up the new
  // weapon.
  if (menu::OwnSlotRecordOnly()) {
    menu::SyncPlayerCharaRecord(slot, owner);
    return;
  }
  for (u32 s = 0; s < 2; ++s) {
    const u32 c = menu::PlayerSlotChara(s);
    if (c < wl::kNoChara) menu::SyncPlayerCharaRecord(s, c);
  }
}

void CWeaponChangePage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(pad).pressed;
  if (pressed & menu::DecideButtonMask()) {
    // The detail view ignores decide without a sound, so the carried weapon changes only from the
    // list.
    if (detailMode) return;
    // An empty pool has no weapon to carry.
    if (weaponCount == 0) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    CarryCursorWeapon();
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    if (detailMode) {
      LeaveDetail();
      return;
    }
    header.Close();
    list->Close();
    for (u32 i = 0; i < ShownRows(); ++i) rows[i]->Close();
    // The page itself stays open here. Update sees this value together with the closing header and
    // then closes the page with the same result.
    leaving = 2;
  }
}

u32 CWeaponChangePage::Update(f32 dt) {
  const u32 switched = header.Step(dt);
  SetUnitHeaderPortrait(header, kPortrait, chara, slot);
  // The list is not stepped in the detail view, so its cursor and the weapon shown stay fixed
  // while the panel reads the pad.
  if (!detailMode) {
    (void)list->Step(dt);
    // The list may just have moved its cursor, so the rows scroll before the panel takes the
    // weapon under it.
    ScrollRows(true);
    detail.SetWeapon(PoolWeapon(Cursor()));
    (void)detail.SetGeometry(kPanel[0], kPanel[1], kPanelSize[0], kPanelSize[1], kOverlay[0], kOverlay[1]);
    ready = 1;
  }
  for (u32 i = 0; i < ShownRows(); ++i) {
    (void)rows[i]->Step(dt);
    rows[i]->chara = chara;
    rows[i]->detail = detailMode;
  }
  if (detail.Step(dt) == CWeaponDetailPanel::kChanged) detailMode = detail.overlayFlag;
  captionMessage = detailMode ? kCaptionDetail : kCaptionList;

  if (state == kOpening) {
    if (IsAnimDone()) Show();
  } else if (state == kOpen) {
    if (switched == CMenuDialog::kChanged) SwitchSlot();
    if (leaving == 2 && header.IsClosing()) {
      if (g_pMenuBanner) g_pMenuBanner->Close();
      if (g_pCaptionBar) g_pCaptionBar->Close();
      CloseWithResult(2);
      detail.Close();
    }
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
    // Given once the closing animation is done and the page hidden, so the caller gets 2 at the
    // end of the leaving.
    return leaving;
  }
  return 0;
}

void CWeaponChangePage::DrawMain(u32 layer) {
  if (!ready) return;
  g_TextPrinter.ResetStyle();
  g_TextPrinter.SetAlpha(GetAlpha());
  header.labelSize = CMenuDialog::kLabelSize;
  header.Render(layer);
  detail.Render(layer);
  DrawCommonFrame64(kListFrame, layer, GetAlpha());
  // This is an unsigned difference, so a cursor above the top row would wrap to a large number and
  // fail the range check below. Cursor 7 with top 3 gives row 4.
  const u32 underCursor = Cursor() - topRow;
  for (u32 i = 0; i < ShownRows(); ++i) {
    if (i != underCursor) rows[i]->Render(layer);
  }
  if (underCursor < ShownRows()) {
    // The row under the cursor is drawn after the others, so its marking lies over its neighbours.
    // The mark is set for this one call and cleared at once.
    rows[underCursor]->selected = 1;
    rows[underCursor]->Render(layer);
    rows[underCursor]->selected = 0;
  }
  list->Render(layer);
  g_TextPrinter.ResetStyle();
}
