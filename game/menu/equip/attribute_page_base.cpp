/*
 * Runs the common part of an attribute page: choosing a chara, then a weapon, then one of its
 * slots, with virtual hooks for what a derived page does from there. Prepare has to come first, as
 * it sets the player, the starting step and the selection. UpdateInput acts on the pad according
 * to step, while UpdateMain refreshes the price, advances the parts and carries out a change of
 * chara made on the banner. The weapon in question follows from owner, weaponCount and the list
 * cursor, and topRow maps it to the visible rows. A non-zero leave blocks input and is returned by
 * UpdateMain.
 */
#include "game/menu/equip/attribute_page_base.h"

#include <algorithm>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/equip_rules.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace attribute_page {

constexpr i32 kListTextSize = 36, kListRowHeight = 72;

// An object that is already closing does not count as up, so CloseIfUp does not start its closing
// a second time. Null is accepted.
bool IsUp(const CMenuObject* o) { return o && !o->IsHidden() && !o->IsClosing(); }
void CloseIfUp(CMenuObject* o) {
  if (IsUp(o)) o->Close();
}

}  // namespace attribute_page

namespace ap = attribute_page;
namespace wl = weapon_list;

// Stops at the first part that cannot be created and returns false; the parts made so far stay in
// their members.
bool CAttributePageBase::OnInit(orgl::IMemoryAllocator* allocator) {
  charaList = CreateCharaList(allocator);
  cursor = CWeaponListCursor::Create(allocator);
  if (!charaList || !cursor) return false;
  for (u32 k = 0; k < kRows; ++k) {
    rows[k] = CWeaponRow::Create(allocator);
    if (!rows[k]) return false;
    rows[k]->Reset();
    rows[k]->rowIndex = k;
  }
  const f32 x = kBannerRect[0], y = kBannerRect[1];
  banner.SetLayout(x + 78, y + 12, x + 108, y + 18, x + 186, y + 18, 402 - 186, 54 - 18, x + 408, y + 18, x + 474,
                   y + 12);
  banner.SetRect(kBannerRect[0], kBannerRect[1], kBannerRect[2], kBannerRect[3]);
  detail.Setup(kDetailRight[0], kDetailRight[1], kDetailRight[2], kDetailRight[3], kDetailRight[2], kDetailRight[3],
               0, 0, 0, 0);
  return true;
}

void CAttributePageBase::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The loop takes each pointer by reference so that the null is stored in the array itself.
  for (CWeaponRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  CMenuObject::Destroy(allocator, cursor);
  CMenuObject::Destroy(allocator, charaList);
  cursor = nullptr;
  charaList = nullptr;
  detail.Term(allocator);
}

void CAttributePageBase::Prepare(u32 playerIndex) {
  // A player index other than 0 or 1 is treated as 0.
  player = playerIndex < 2 ? playerIndex : 0;
  leave = 0;
  reloadPending = 0;
  ready = 0;
  chosenSlot = 0;
  topRow = 0;
  chara = kNoChara;
  owner = kNoOwner;
  weaponCount = 0;
  costPanel.info.kind = kAttributeNone;
  costPanel.SetDetailMode(false, player);
  costPanel.Hide();
  detail.SetToggleAllowed(1);
  detail.cursorEnabled = 1;
  for (CWeaponRow* row : rows) row->Reset();
  u32 current = GetSceneQueueChara();
  u32 joined = 0, first = kNoChara;
  // Several roster slots may give the same chara, so seen counts each one once. The range test
  // stands before seen[c] in the condition and keeps the index inside the array.
  bool seen[kNoChara + 1] = {};
  for (u32 slot = 0; slot < kRosterCharaCount; ++slot) {
    const u32 c = GetRepresentativeChara(slot);
    if (c > kCustomChara || seen[c] || !IsCharaJoined(c)) continue;
    seen[c] = true;
    if (first == kNoChara) first = c;
    ++joined;
  }
  // The chara from the scene queue is kept only if it was found among the joined ones; otherwise
  // the first joined chara is used, or kNoChara if there is none.
  if (current > kCustomChara || !seen[current]) current = first;
  // With fewer than two joined charas there is nothing to choose, so the page starts at the weapon
  // step. FillCharaList reads skip and must run after this line.
  skip = joined >= 2 ? 0 : 1;
  FillCharaList(current);
  if (!skip) {
    step = kStepChara;
  } else {
    step = kStepWeapon;
    if (current > kCustomChara) {
      leave = 2;  // nobody to show
    } else {
      // A virtual call: a derived page's override runs before Prepare returns.
      SelectChara(current);
    }
  }
  g_BlinkPulse.Start();
}

// Applies the same filter as Prepare, so both go by the same charas. It also runs when the player
// returns from the weapon step, with that chara as current.
void CAttributePageBase::FillCharaList(u32 current) {
  CMenuCharaList& list = *charaList;
  list.Reset();
  list.SetupPortraits();
  bool seen[kNoChara + 1] = {};
  for (u32 slot = 0; slot < kRosterCharaCount; ++slot) {
    const u32 c = GetRepresentativeChara(slot);
    if (c > kCustomChara || seen[c] || !IsCharaJoined(c)) continue;
    seen[c] = true;
    list.AddCandidate(c, 0, 1);
  }
  list.Commit();
  // Read after Commit. The banner and ReloadChara use this count even when the list itself stays
  // hidden.
  listRows = list.count;
  if (list.count > 0) {
    const i32 shown = static_cast<i32>(std::min(list.count, CMenuCharaList::kBadgeCells));
    list.SetLayout(kListOrigin[0], kListOrigin[1], kListWidth, shown, ap::kListTextSize, ap::kListRowHeight, 0, 0, 0,
                   0, 0);
  }
  // The list is not shown when the chara step is skipped, and its input is turned off too.
  if (list.count < 2 && skip) {
    list.Hide();
    list.inputOn = 0;
    return;
  }
  // Row 0 stays selected if current is not in the list.
  i32 row = 0;
  for (u32 r = 0; r < list.count && r < CMenuCharaList::kMaxRows; ++r)
    if (list.rows[r].chara == current) row = static_cast<i32>(r);
  list.inputOn = 1;
  // The two arguments are the rows of player 0 and player 1, with -1 for the one who is not
  // choosing: row 2 gives (2, -1) or (-1, 2).
  list.SetSelection(player == 1 ? -1 : row, player == 1 ? row : -1);
}

u32 CAttributePageBase::GetWeaponCursor() const { return cursor ? cursor->cursor : 0; }

// Gives null without an owner, past the last weapon or on an empty slot. The result points into
// g_RosterData, so a write through it changes the roster's own weapon.
CEquipItem* CAttributePageBase::CursorWeapon() const {
  const u32 n = GetWeaponCursor();
  if (owner >= kWeaponOwnerCount || n >= weaponCount || n >= kWeaponSlotCount) return nullptr;
  CEquipItem& weapon = g_RosterData.m_weapons[owner][n];
  return weapon.IsEmpty() ? nullptr : &weapon;
}

// The chara must be stored first, because the name, the portrait and PlaceWeapons go by it.
void CAttributePageBase::SelectChara(u32 newChara) {
  chara = newChara;
  char name[CMenuDialog::kLabelBytes] = {};
  GetCharaName(chara, nullptr, name, sizeof(name));
  // The banner is given at least one entry, and switching is enabled only when there is a second
  // chara to switch to.
  banner.SetHighlight(static_cast<i32>(player), std::max(listRows, 1u), listRows > 1 ? 1 : 0);
  for (u32 r = 0; r < listRows && r < CMenuCharaList::kMaxRows; ++r)
    if (charaList->rows[r].chara == chara) banner.index = r;
  banner.SetLabel(name);
  banner.SetIcon(g_ImageBank.GetSprite(GetPortraitImageId(chara, false)), kPortrait);
  banner.Open();
  PlaceDetail(kDetailRight);
  detail.person = chara;
  detail.OpenForPad(player);
  PlaceWeapons();
  costPanel.PlaceOnPage();
}

void CAttributePageBase::PlaceDetail(const f32 at[4]) {
  // The panel's second pair is where its text box goes (the panel reads it as its size too).
  (void)detail.SetGeometry(at[0], at[1], at[2], at[3], at[2], at[3]);
}

// Finds the chara's weapons and rebuilds the cursor and the rows from the top of the list.
void CAttributePageBase::PlaceWeapons() {
  owner = GetWeaponOwnerOf(chara);
  if (owner >= kWeaponOwnerCount) owner = kNoOwner;
  // Counts the filled slots, and the count is then used as an index limit. This relies on the
  // weapons lying together from slot 0 onwards.
  weaponCount = 0;
  if (owner != kNoOwner)
    for (const CEquipItem& weapon : g_RosterData.m_weapons[owner]) weaponCount += weapon.IsEmpty() ? 0 : 1;
  cursor->SetListAndOpen(weaponCount, static_cast<i32>(player), 0);
  cursor->active = 1;
  topRow = 0;
  for (u32 k = 0; k < kRows; ++k) {
    CWeaponRow& row = *rows[k];
    row.Reset();
    row.rowIndex = k;
    // Rows beyond the last weapon stay reset and get no position.
    if (k >= std::min(weaponCount, kRows)) continue;
    row.position[0] = wl::kFirstRowX;
    row.position[1] = wl::kFirstRowY + wl::kRowPitch * static_cast<f32>(k);
    row.chara = chara;
    row.SetWeapon(&g_RosterData.m_weapons[owner][k]);
  }
  // This may move the cursor and scroll the rows, so the detail panel is given its weapon
  // afterwards.
  FindEquippedWeapon();
  detail.SetWeapon(CursorWeapon());
}

// Places the cursor on the first weapon the chara has equipped, or on the first in the list if
// none is.
void CAttributePageBase::FindEquippedWeapon() {
  cursor->cursor = 0;
  for (u32 n = 0; n < weaponCount; ++n) {
    if (!IsItemEquippedBy(&g_RosterData.m_weapons[owner][n], chara)) continue;
    cursor->cursor = n;
    break;
  }
  if (cursor->bar) cursor->bar->SetPosition(static_cast<i32>(cursor->cursor));
  ScrollRows();
}

// Moves the visible window just far enough to contain the cursor. With topRow 0 and the cursor at
// kRows, the top becomes 1 and the cursor sits on the last row; a cursor above the window becomes
// the new top.
void CAttributePageBase::ScrollRows() {
  const u32 at = GetWeaponCursor();
  u32 top = topRow;
  if (at >= top + kRows) {
    top = at - (kRows - 1);
  } else if (at < top) {
    top = at;
  }
  // While the window stands still the rows keep their weapons. PlaceWeapons has filled them for
  // topRow 0.
  if (top == topRow) return;
  topRow = top;
  for (u32 k = 0; k < std::min(weaponCount, kRows); ++k) {
    rows[k]->weapon = topRow + k < kWeaponSlotCount ? &g_RosterData.m_weapons[owner][topRow + k] : nullptr;
  }
}

// Completes a switch made on the banner once the old rows are gone. The banner already holds the
// new index, so its name and icon are replaced but it is not opened again.
void CAttributePageBase::ReloadChara() {
  const u32 row = std::min(banner.index, listRows ? listRows - 1 : 0);
  if (listRows == 0) return;
  charaList->ScrollTo(player == 1 ? -1 : static_cast<i32>(row), player == 1 ? static_cast<i32>(row) : -1);
  chara = charaList->rows[row].chara;
  char name[CMenuDialog::kLabelBytes] = {};
  GetCharaName(chara, nullptr, name, sizeof(name));
  banner.SetLabel(name);
  banner.SetIcon(g_ImageBank.GetSprite(GetPortraitImageId(chara, false)), kPortrait);
  PlaceDetail(kDetailRight);
  detail.person = chara;
  // Until the next UpdateMain sets ready again, DrawMain leaves the banner's label settings as
  // they are.
  ready = 0;
  step = kStepWeapon;
  PlaceWeapons();
}

// Without withDetail the weapon detail panel stays as it is.
void CAttributePageBase::CloseWeaponParts(bool withDetail) {
  ap::CloseIfUp(&banner);
  ap::CloseIfUp(cursor);
  for (CWeaponRow* row : rows) ap::CloseIfUp(row);
  if (withDetail) ap::CloseIfUp(&detail);
}

void CAttributePageBase::OpenWeaponParts() {
  banner.Open();
  cursor->Open();
  // Each row is given the weapon it already holds, so the list returns at the same scroll
  // position.
  for (u32 k = 0; k < std::min(weaponCount, kRows); ++k) rows[k]->SetWeapon(rows[k]->weapon);
}

// Hands the screen over from the weapon list to the slots. The detail panel stays up with its view
// fixed, while the banner, the cursor and the rows close and the cost panel opens.
void CAttributePageBase::EnterSlotStep() {
  UiPlaySe(kSeDecide);
  step = kStepSlot;
  chosenSlot = 0;
  detail.SetToggleAllowed(0);
  detail.SetDetail(1);
  detail.overlayFlag = 1;
  detail.cursorEnabled = 1;
  ap::CloseIfUp(&banner);
  ap::CloseIfUp(cursor);
  for (CWeaponRow* row : rows) ap::CloseIfUp(row);
  costPanel.cursor = 0;
  costPanel.Open();
}

// Undoes EnterSlotStep: the detail panel may be toggled again and the weapon list returns. The
// weapon cursor has not moved, so the same weapon is selected.
void CAttributePageBase::LeaveSlotStep() {
  step = kStepWeapon;
  detail.SetToggleAllowed(1);
  costPanel.Close();
  OpenWeaponParts();
}

void CAttributePageBase::SetCostDetailMode(bool on) {
  costPanel.SetDetailMode(on, player);
  // The slot cursor is off while the cost details have the input.
  detail.cursorEnabled = on ? 0 : 1;
  // UpdateMain leaves the caption alone in detail mode, so it is set here once and returns to the
  // step's own caption after the mode ends.
  if (on) captionMessage = kDetailCaption;
}

void CAttributePageBase::Refuse(u32 messageEntry) {
  UiPlaySe(kSeRefuse);
  // The sound plays in any case, but a message is shown only when no other box is busy.
  if (!IsBoxBusy()) ShowMessage(g_MenuTextBank.GetText(kMessageList, messageEntry), nullptr, 0);
}

// Puts the name into the chosen text and opens a question with the two callbacks. The caller sets
// the confirm step itself.
void CAttributePageBase::AskPrompt(u32 entry, const char* name, Callback yes, Callback no) {
  const char* strings[1] = {name};
  S_FORMAT_ARGS args;
  args.strings = strings;
  args.stringCount = 1;
  FormatText(text, sizeof(text), g_MenuTextBank.GetText(kMessageList, entry), args);
  ShowPrompt(text, yes, no, 0, 1);
}

// A pending reload blocks input because the rows on screen still belong to the previous chara.
bool CAttributePageBase::InputBlocked() const { return IsBoxBusy() || reloadPending != 0 || leave != 0; }

void CAttributePageBase::UpdateInput(f32) {
  if (InputBlocked()) return;
  const S_UI_PAD& pad = UiGetPad(player);
  const u32 pressed = pad.pressed;
  const bool decide = (pressed & menu::DecideButtonMask()) != 0;
  const bool cancel = (pressed & menu::CancelButtonMask()) != 0;
  switch (step) {
    case kStepChara:
      if (decide) {
        const i32 c = GetCharaListSelection(*charaList);
        // The sign is tested before the cast, since a negative selection would turn into a large
        // unsigned number.
        if (c < 0 || static_cast<u32>(c) > kCustomChara) return;
        UiPlaySe(kSeDecide);
        charaList->Close();
        step = kStepWeapon;
        SelectChara(static_cast<u32>(c));
      } else if (cancel) {
        UiPlaySe(kSeCancel);
        CloseWeaponParts(false);
        ap::CloseIfUp(charaList);
        leave = 2;
      }
      return;
    case kStepWeapon:
      if (decide) {
        const CEquipItem* weapon = CursorWeapon();
        if (!weapon) return;
        // Decide has no effect until every row has finished opening.
        for (const CWeaponRow* row : rows)
          if (row->IsOpening()) return;
        // The derived page may turn the weapon down, and it reports the reason itself.
        if (AcceptWeapon(*weapon)) EnterSlotStep();
      } else if (cancel) {
        UiPlaySe(kSeCancel);
        CloseWeaponParts(true);
        // With several charas, cancel goes back one step, to a list with the present chara
        // selected; with one, it leaves the page.
        if (!skip) {
          FillCharaList(chara);
          step = kStepChara;
        } else {
          leave = 2;
        }
      }
      return;
    case kStepSlot:
      // Checked before cancel below, so the first cancel closes the details and the next one
      // leaves the slot step.
      if (costPanel.IsDetailMode()) {
        if (cancel || (pressed & kPadButton2)) {
          UiPlaySe(kSeCancel);
          SetCostDetailMode(false);
        }
        return;
      }
      if (cancel) {
        UiPlaySe(kSeCancel);
        LeaveSlotStep();
        return;
      }
      SlotInput(pressed, pad.repeat);
      return;
    default:
      // Also reached in kStepWeaponView; the change back from that step is made in UpdateMain,
      // from the detail panel's result.
      StepInput(pressed, pad.repeat);
      return;
  }
}

u32 CAttributePageBase::UpdateMain(f32 dt) {
  // The price is rebuilt from an empty record on every update, so a new cursor position or target
  // shows without any notice to the panel.
  SAttributeCostInfo info = {};
  info.kind = kAttributeNone;
  BuildCost(info);
  costPanel.SetInfo(CostMode(), info);
  (void)costPanel.Step(dt);
  (void)charaList->Step(dt);
  if (!costPanel.IsDetailMode()) captionMessage = StepCaption();
  cursor->active = step == kStepWeapon ? 1 : 0;
  (void)cursor->Step(dt);
  if (DetailLeftInStep()) {
    // Steps chosen by the derived page move the detail panel to the left. Otherwise it follows the
    // weapon cursor on the right, except in kStepWeaponView, where its weapon and place are left
    // alone.
    PlaceDetail(kDetailLeft);
  } else if (step != kStepWeaponView && owner != kNoOwner) {
    ScrollRows();
    CEquipItem* weapon = CursorWeapon();
    // SetWeapon is called only when the weapon differs, not on each update.
    if (detail.weapon != weapon) detail.SetWeapon(weapon);
    PlaceDetail(kDetailRight);
  }
  ready = 1;
  u32 bannerResult = 0;
  if (step < 4) {
    banner.cycling = step == kStepWeapon && listRows > 1 && !reloadPending ? 1 : 0;
    bannerResult = banner.Step(dt);
  }
  const u32 at = GetWeaponCursor();
  for (u32 k = 0; k < kRows; ++k) {
    rows[k]->chara = chara;
    rows[k]->detail = step == kStepWeaponView ? 1 : 0;
    rows[k]->selected = topRow + k == at && step != kStepChara ? 1 : 0;
    (void)rows[k]->Step(dt);
  }
  if (!costPanel.IsDetailMode()) detail.cursorEnabled = step == kStepWeaponView || step == kStepSlot ? 1 : 0;
  const u32 detailResult = detail.Step(dt);
  // A banner change in the same update takes priority, so the view does not toggle while the chara
  // is being switched.
  if (bannerResult != CMenuDialog::kChanged && detailResult == CWeaponDetailPanel::kChanged &&
      (step == kStepWeapon || step == kStepWeaponView)) {
    step = detail.IsDetailShown() ? kStepWeaponView : kStepWeapon;
    banner.cycling = step == kStepWeapon && listRows > 1 ? 1 : 0;
  }
  StepExtras(dt);
  // A switch happens in two stages. The rows are closed first, and the new chara is loaded when
  // row 0 is hidden, or at once if row 0 was not placed, as with a chara who has no weapons.
  if (bannerResult == CMenuDialog::kChanged && step == kStepWeapon && listRows > 1) {
    for (CWeaponRow* row : rows) ap::CloseIfUp(row);
    reloadPending = 1;
  }
  if (reloadPending && (rows[0]->IsHidden() || !rows[0]->IsPlaced())) {
    ReloadChara();
    reloadPending = 0;
  }
  if (leave) OnLeave();
  return leave;
}

void CAttributePageBase::DrawMain(u32 layer) {
  const u8 alpha = GetAlpha();
  if (ready) {
    banner.labelAlpha = alpha;
    banner.labelSize = CMenuDialog::kLabelSize;
  }
  banner.Render(layer);
  if (!banner.IsHidden()) {
    // The area is stored as position and size, while the frame is given two corners.
    const f32 frame[4] = {kWeaponArea[0], kWeaponArea[1], kWeaponArea[0] + kWeaponArea[2],
                          kWeaponArea[1] + kWeaponArea[3]};
    DrawCommonFrame64(frame, layer, alpha);
  }
  const u32 at = GetWeaponCursor();
  // The row under the cursor is left out here and drawn after the others, so that they do not
  // cover it.
  for (u32 k = 0; k < kRows; ++k)
    if (topRow + k != at) rows[k]->Render(layer);
  // The first comparison keeps the unsigned difference from wrapping when the cursor is above the
  // window.
  if (at >= topRow && at - topRow < kRows) rows[at - topRow]->Render(layer);
  cursor->Render(layer);
  detail.Render(layer);
  // The derived page's parts come after the weapon parts but before the chara list and the cost
  // panel, which are drawn over them.
  DrawExtras(layer);
  charaList->Render(layer);
  costPanel.Render(layer);
}
