/*
 * Runs the flow shared by pages that sell weapons: pick a chara, pick an offer, confirm the
 * prompt. Setup needs the objects made in OnInit and starts either in the chara list or directly
 * in the weapon list. UpdateInput and the prompt callbacks move state along, while virtual hooks
 * decide who is listed, what is offered and what a purchase does. Any path that ends the page sets
 * pendingResult, which blocks further input and is returned by UpdateMain. GetSelectedRow and
 * lastWeapon tie the cursor to the offers array.
 */
#include "game/menu/equip/weapon_offer_page.h"

#include <algorithm>

#include "game/data/chara_rules.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/ui_services.h"

namespace weapon_offer {

constexpr f32 kRowX = 42, kRowY = 24, kRowPitch = 114;
constexpr i32 kListTextSize = 36, kListRowHeight = 72;

// A null, hidden or already closing object counts as down, so CloseIfUp does not close anything
// twice.
bool IsUp(const CMenuObject* o) { return o && !o->IsHidden() && !o->IsClosing(); }
void CloseIfUp(CMenuObject* o) {
  if (IsUp(o)) o->Close();
}

}  // namespace weapon_offer

namespace wo = weapon_offer;

// On a failure, the objects created so far stay in the members for OnTerm to destroy.
bool CWeaponOfferPage::OnInit(orgl::IMemoryAllocator* allocator) {
  charaList = CreateCharaList(allocator);
  cursor = CWeaponListCursor::Create(allocator);
  detail = CWeaponDetailPanel::Create(allocator);
  if (!charaList || !cursor || !detail) return false;
  for (u32 k = 0; k < kRows; ++k) {
    rows[k] = CWeaponRow::Create(allocator);
    if (!rows[k]) return false;
    rows[k]->Reset();
    rows[k]->rowIndex = k;
  }
  banner.SetRect(kNameRow[0], kNameRow[1], kNameRow[2], kNameRow[3]);
  detail->Setup(kDetailAt[0], kDetailAt[1], kDetailSize[0], kDetailSize[1], kDetailSize[0], kDetailSize[1], 0, 0, 0,
                0);
  return true;
}

void CWeaponOfferPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // Taken by reference so that the null lands in the array and not in a copy.
  for (CWeaponRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  CMenuObject::Destroy(allocator, cursor);
  CMenuObject::Destroy(allocator, detail);
  CMenuObject::Destroy(allocator, charaList);
  cursor = nullptr;
  detail = nullptr;
  charaList = nullptr;
}

void CWeaponOfferPage::Setup(u32 playerIndex, u32 speakerSlot) {
  player = playerIndex;
  speaker = speakerSlot;
  pendingResult = 0;
  chosen = kNoChara;
  owner = kNoOwner;
  lastWeapon = kNoWeapon;
  offerCount = 0;
  single = 0;
  state = kStateWeapons;
  for (CWeaponRow* row : rows) row->Reset();
  u32 charas[kRosterCharaCount] = {};
  u32 start = kNoChara;
  // The clamp limits only what is read here; a CollectCharas override must itself write no more
  // than kRosterCharaCount entries.
  const u32 n = std::min(CollectCharas(charas, &start), kRosterCharaCount);
  u32 only = kNoChara;
  // Asked before the empty case, so the hook sees a count of 0 too.
  if (OpensOnSingleChara(n, charas, &only)) {
    single = 1;
    FillCharaList(charas, n, only);
    if (only > kCustomChara) {
      pendingResult = 2;
    } else {
      OpenWeapons(only);
    }
  } else if (n == 0) {
    pendingResult = 2;
  } else {
    state = kStateCharas;
    FillCharaList(charas, n, start);
  }
  g_BlinkPulse.Start();
}

void CWeaponOfferPage::FillCharaList(const u32* charas, u32 n, u32 startChara) {
  CMenuCharaList& list = *charaList;
  list.Reset();
  list.SetupPortraits();
  for (u32 i = 0; i < n; ++i) list.AddCandidate(charas[i], 0, 0);
  list.Commit();
  // Kept after the list is hidden: the banner highlight and LeaveWeapons use it to tell whether
  // there is a list to go back to.
  listRows = list.count;
  if (list.count > 0) {
    const i32 shown = static_cast<i32>(std::min(list.count, CMenuCharaList::kBadgeCells));
    list.SetLayout(kListRect[0], kListRect[1], kListRect[2], shown, wo::kListTextSize, wo::kListRowHeight, 0, 0, 0, 0,
                   0);
  }
  if (list.count <= 1 && single) {
    list.Hide();
    list.inputOn = 0;
    return;
  }
  // A startChara that is not in the list leaves the selection on the first row.
  i32 row = 0;
  for (u32 r = 0; r < list.count && r < CMenuCharaList::kMaxRows; ++r)
    if (list.rows[r].chara == startChara) row = static_cast<i32>(r);
  list.inputOn = 1;
  // One argument per player, with -1 for the other one: row 3 goes in as 3, -1 for player 0 and as
  // -1, 3 for player 1.
  list.SetSelection(player == 1 ? -1 : row, player == 1 ? row : -1);
}

// The order matters: BuildOffers reads owner, FirstRow reads chosen and the offers, and the cursor
// must be set before the selected row is read.
void CWeaponOfferPage::OpenWeapons(u32 chara) {
  chosen = chara;
  const u32 o = GetWeaponOwnerOf(chara);
  owner = o < kWeaponOwnerCount ? o : kNoOwner;
  BuildOffers();
  char name[CMenuDialog::kLabelBytes] = {};
  GetCharaName(chara, nullptr, name, sizeof(name));
  banner.SetLabel(name);
  banner.SetIcon(g_ImageBank.GetSprite(GetPortraitImageId(chara, false)), kPortrait);
  banner.SetHighlight(static_cast<i32>(player), 1, listRows >= 2 ? 1 : 0);
  banner.Open();
  detail->OpenForPad(player);
  // The inner test keeps offerCount - 1 from wrapping around when there are no offers.
  cursor->SetListAndOpen(CursorRows(), static_cast<i32>(player), std::min(FirstRow(), offerCount ? offerCount - 1 : 0));
  cursor->active = 1;
  RefreshRows();
  // Set now so that the first UpdateMain does not report a cursor move.
  lastWeapon = WeaponUnderCursor();
  detail->SetWeapon(offerCount ? &offers[GetSelectedRow()] : nullptr);
  state = kStateWeapons;
}

void CWeaponOfferPage::RefreshRows() {
  for (u32 k = 0; k < kRows; ++k) {
    CWeaponRow& row = *rows[k];
    if (k >= offerCount) {
      wo::CloseIfUp(&row);
      continue;
    }
    row.position[0] = kWeaponArea[0] + wo::kRowX;
    // Row 2, for example, sits 24 + 2 * 114 = 252 below the top of the weapon area.
    row.position[1] = kWeaponArea[1] + wo::kRowY + wo::kRowPitch * static_cast<f32>(k);
    row.chara = chosen;
    row.drawerWords[0] = 1;
    row.drawerWords[1] = prices[k];
    row.iconCell = RowBadge(k);
    row.SetWeapon(&offers[k]);
  }
}

void CWeaponOfferPage::CloseWeapons(bool withDetail) {
  wo::CloseIfUp(&banner);
  wo::CloseIfUp(cursor);
  for (CWeaponRow* row : rows) wo::CloseIfUp(row);
  if (withDetail) wo::CloseIfUp(detail);
}

// The caller closes the weapon widgets first. This then shows the chara list again or ends the
// page with 2.
void CWeaponOfferPage::LeaveWeapons() {
  if (single || listRows < 2) {
    pendingResult = 2;
    return;
  }
  u32 charas[kRosterCharaCount] = {};
  u32 start = kNoChara;
  // Collected again because a purchase can change who qualifies. With fewer than two charas left
  // there is no choice to offer, so the page ends.
  const u32 n = std::min(CollectCharas(charas, &start), kRosterCharaCount);
  if (n < 2) {
    pendingResult = 2;
    return;
  }
  FillCharaList(charas, n, chosen);
  state = kStateCharas;
}

u32 CWeaponOfferPage::GetSelectedRow() const {
  if (offerCount == 0) return 0;
  // Clamped because the offers can shrink under the cursor: cursor 4 with 3 offers gives row 2. An
  // empty list also gives 0, so test offerCount before using the row as an index.
  return std::min(cursor ? cursor->cursor : 0, offerCount - 1);
}

u32 CWeaponOfferPage::WeaponUnderCursor() const { return offerCount ? offers[GetSelectedRow()].weaponId : kNoWeapon; }

void CWeaponOfferPage::AskPurchase(u32 promptEntry, const char* name) {
  const char* strings[1] = {name};
  S_FORMAT_ARGS args;
  args.strings = strings;
  args.stringCount = 1;
  FormatText(text, sizeof(text), g_MenuTextBank.GetText(kMessageList, promptEntry), args);
  UiPlaySe(kSeDecide);
  ShowPrompt(text, &CWeaponOfferPage::OnPromptYes, &CWeaponOfferPage::OnPromptNo, 0, 1);
  // Leaving kStateWeapons stops the cursor while the question is open. OnPromptNo restores the
  // state; after a yes, Purchase has to set the next one.
  state = kStatePrompt;
}

void CWeaponOfferPage::Refuse(u32 messageEntry) {
  UiPlaySe(kSeRefuse);
  // The state is left alone, so the weapon list carries on after the message.
  ShowMessage(g_MenuTextBank.GetText(kMessageList, messageEntry), nullptr, 0);
}

void CWeaponOfferPage::OnPromptYes(CMenuWindow* window) { static_cast<CWeaponOfferPage*>(window)->Purchase(); }

void CWeaponOfferPage::OnPromptNo(CMenuWindow* window) {
  static_cast<CWeaponOfferPage*>(window)->state = kStateWeapons;
}

void CWeaponOfferPage::UpdateInput(f32) {
  if (IsBoxBusy() || pendingResult != 0) return;
  const u32 pressed = UiGetPad(player).pressed;
  const bool decide = (pressed & menu::DecideButtonMask()) != 0;
  const bool cancel = (pressed & menu::CancelButtonMask()) != 0;
  if (state == kStateCharas) {
    if (decide) {
      const i32 c = GetCharaListSelection(*charaList);
      if (c >= 0 && static_cast<u32>(c) <= kCustomChara && AcceptChara(static_cast<u32>(c))) {
        UiPlaySe(kSeDecide);
        charaList->Close();
        OpenWeapons(static_cast<u32>(c));
      }
    } else if (cancel) {
      UiPlaySe(kSeCancel);
      CloseWeapons(false);
      pendingResult = 2;
    }
    return;
  }
  // The detail and prompt states take no presses here; UpdateMain leaves the detail state when the
  // panel reports a change.
  if (state != kStateWeapons) return;
  if (cancel) {
    UiPlaySe(kSeCancel);
    CloseWeapons(true);
    // The hook runs while lastWeapon still names the weapon being left, before LeaveWeapons
    // changes the page.
    OnLeaveWeapons();
    LeaveWeapons();
    return;
  }
  if (!decide || offerCount == 0) return;
  // A decide is dropped while a row is still opening.
  for (const CWeaponRow* row : rows)
    if (row->IsOpening()) return;
  DecideWeapon(GetSelectedRow());
}

u32 CWeaponOfferPage::UpdateMain(f32 dt) {
  // States from 2 upwards share the third caption.
  captionMessage = kCaptions[std::min(state, 2u)];
  (void)charaList->Step(dt);
  const u32 weapon = WeaponUnderCursor();
  // Comparing weapon ids catches a changed list as well as a moved cursor. The chara list is
  // excluded because offers still holds the last owner's weapons there.
  if (state != kStateCharas && weapon != lastWeapon) {
    OnCursorWeapon(lastWeapon);
    lastWeapon = weapon;
    detail->SetWeapon(offerCount ? &offers[GetSelectedRow()] : nullptr);
  }
  (void)banner.Step(dt);
  (void)cursor->Step(dt);
  // Read after the cursor has stepped, so the highlight follows a move at once, while the detail
  // panel and OnCursorWeapon follow on the next update.
  const u32 selected = GetSelectedRow();
  for (u32 k = 0; k < kRows; ++k) {
    rows[k]->iconCell = k < offerCount ? RowBadge(k) : 0;
    rows[k]->chara = chosen;
    rows[k]->detail = state == kStateDetail ? 1 : 0;
    rows[k]->selected = k == selected && state != kStateCharas ? 1 : 0;
    (void)rows[k]->Step(dt);
  }
  // The panel is not stepped while the banner closes. The state test keeps a late change from
  // overwriting the prompt or the chara list state.
  if (!banner.IsClosing() && detail->Step(dt) == CWeaponDetailPanel::kChanged &&
      (state == kStateWeapons || state == kStateDetail)) {
    state = detail->IsDetailShown() ? kStateDetail : kStateWeapons;
  }
  cursor->active = state == kStateWeapons ? 1 : 0;
  return pendingResult;
}

void CWeaponOfferPage::OnClose() {
  CloseWeapons(true);
  wo::CloseIfUp(charaList);
}

void CWeaponOfferPage::DrawMain(u32 layer) {
  banner.Render(layer);
  const u32 selected = GetSelectedRow();
  for (u32 k = 0; k < kRows; ++k)
    if (k != selected) rows[k]->Render(layer);
  // The selected row is drawn after the others so that it lies on top where they overlap.
  rows[selected < kRows ? selected : 0]->Render(layer);
  cursor->Render(layer);
  detail->Render(layer);
  charaList->Render(layer);
}
