/*
 * Shows one weapon as a card and, in a detail view, an overlay for the attribute slot under a
 * cursor. Setup, SetupWithRecord and SetWeapon fill the weapon pointer and the values derived from
 * it; Draw copies that state into a drawing struct on each call. UpdateInput changes the detail
 * view and leaves the outcome in stepResult, which Update hands back while the panel is open. The
 * sprite cell and the overlay are members that open, close and step with the panel. The weapon
 * belongs to the caller, except after SetupWithRecord, when it is the panel's own copy.
 */
#include "game/menu/camp/parts/weapon_detail_panel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/ui_services.h"

u32 CountWeaponAttributes(const CEquipItem* weapon) {
  if (!weapon) return 0;
  // Filled slots count wherever they stand, so the result is no bound for a slot index: kinds 3,
  // 46, 7 and otherwise 46 give 2, though the last filled slot is 2.
  return static_cast<u32>(std::count_if(weapon->kinds, weapon->kinds + kAttributeSlots,
                                        [](u8 kind) { return kind < kAttributeNone; }));
}

void CWeaponDetailPanel::Term(orgl::IMemoryAllocator*) {
  weapon = nullptr;
  // The overlay keeps its own pointer, so clearing the panel's alone would leave it on the old
  // weapon.
  overlay.record = nullptr;
  Close();
}

const f32* CWeaponDetailPanel::SetGeometry(f32 x, f32 y, f32 w, f32 h, f32 overlayX, f32 overlayY) {
  cardPos[0] = x, cardPos[1] = y;
  size[0] = w, size[1] = h;
  overlayPos[0] = overlayX, overlayPos[1] = overlayY;
  return overlayPos;
}

void CWeaponDetailPanel::Setup(f32 x, f32 y, f32 w, f32 h, f32 overlayX, f32 overlayY, u32 overlayOn, u32,
                               u32 noBadgeFlag, u32 badge) {
  // SetGeometry runs while the arguments are built, so overlayPos is filled before the overlay
  // receives it.
  overlay.SetContent(SetGeometry(x, y, w, h, overlayX, overlayY), nullptr, 0);
  overlay.slideKind = kSlideRight;
  overlay.timer = 0;
  overlayFlag = overlayOn;
  noBadge = noBadgeFlag;
  badgeMode = badge;
  weapon = nullptr;
  attributeCount = rankValue = 0;
  detail = 0;
  toggleAllowed = 1;
}

void CWeaponDetailPanel::SetupWithRecord(f32 x, f32 y, f32 w, f32 h, f32 overlayX, f32 overlayY,
                                         const CPlayerCharaRecord* record, u32 overlayOn, u32 unused,
                                         u32 noBadgeFlag, u32 badge) {
  Setup(x, y, w, h, overlayX, overlayY, overlayOn, unused, noBadgeFlag, badge);
  // A null record leaves the panel as Setup made it, without a weapon.
  if (!record) return;
  static_assert(sizeof m_recordWeapon == sizeof record->weapon);
  std::memcpy(&m_recordWeapon, record->weapon, sizeof m_recordWeapon);
  // The chara number is read from the first bytes of the growth data, as many as person holds.
  std::memcpy(&person, record->growth, sizeof person);
  // The panel points at its copy, so later changes to the record do not show until this runs
  // again.
  weapon = &m_recordWeapon;
  SetCursor(0);
  attributeCount = CountWeaponAttributes(weapon);
  rankValue = weapon ? weapon->GetRankValue() : 0;
  overlay.SetContent(overlayPos, weapon, 0);
}

void CWeaponDetailPanel::SetWeapon(const CEquipItem* w) {
  weapon = w;
  attributeCount = CountWeaponAttributes(w);
  rankValue = w ? w->GetRankValue() : 0;
  // The overlay gets at most the last slot's index, while cursor itself keeps its value.
  overlay.SetContent(overlayPos, w, static_cast<i32>(std::min(cursor, kAttributeSlots - 1)));
  detail = 0;
}

void CWeaponDetailPanel::SetCursor(u32 n) {
  cursor = lastCursor = n;
  overlay.index = static_cast<i32>(n);
}

void CWeaponDetailPanel::SetDetail(u32 on) {
  detail = on;
  if (on) SetCursor(0);
}

void CWeaponDetailPanel::SetToggleAllowed(u32 allowed) {
  toggleAllowed = allowed;
  // The detail view ends whichever value was passed, even when toggling becomes allowed.
  detail = overlayFlag = 0;
}

void CWeaponDetailPanel::OpenForPad(u32 padIndex) {
  pad = padIndex;
  slideKind = kSlideRight;
  timer = 0;
  cell.SetPos(cardPos[0], cardPos[1]);
  cell.Open();
  detail = 0;
  Open();
  toggleAllowed = 1;
}

u32 CWeaponDetailPanel::MoveDetailCursor() {
  if (!IsOpen() || !cursorEnabled) return 0;
  // The grid spans the rank value, not the filled count, so the cursor can rest on an empty slot.
  const u32 next = StepGridCursorByPad(pad, rankValue, cursor);
  if (next == cursor) return 0;
  SetCursor(next);
  UiPlaySe(kSeCursor);
  stepResult = kChanged;
  return kChanged;
}

void CWeaponDetailPanel::UpdateInput(f32) {
  // Cleared first, so a change is reported only until the next input call.
  stepResult = 0;
  if (detail) (void)MoveDetailCursor();
  const u32 pressed = UiGetPad(pad).pressed;
  if (pressed & kPadButtonDetail) {
    // This refusal is silent; a missing or locked weapon, or one without attributes, gets the
    // refuse sound below.
    if (!toggleAllowed) return;
    if (weapon && !weapon->IsLocked() && CountWeaponAttributes(weapon) > 0) {
      detail = !detail;
      if (detail) SetCursor(0);
      UiPlaySe(detail ? kSeDecide : kSeCancel);
      stepResult = kChanged;
      overlayFlag = detail;
    } else {
      UiPlaySe(kSeRefuse);
    }
  } else if ((pressed & menu::CancelButtonMask()) && toggleAllowed && detail) {
    UiPlaySe(kSeCancel);
    detail = overlayFlag = 0;
    stepResult = kChanged;
  }
}

u32 CWeaponDetailPanel::Update(f32 dt) {
  (void)cell.Step(dt);
  (void)overlay.Step(dt);
  // dt counts frames at 60 a second: a dt of 1 adds 1/60, so the phase wraps after about 120 such
  // steps.
  highlightPhase += dt / 60.0f;
  if (highlightPhase >= kHighlightPeriod) highlightPhase -= kHighlightPeriod;
  if (state == kOpening && IsAnimDone()) {
    state = kOpen;
  } else if (state == kClosing && IsAnimDone()) {
    state = kHidden;
  }
  return IsOpen() ? stepResult : 0;
}

void CWeaponDetailPanel::Draw(u32 layer) {
  const f32 origin[2] = {cardPos[0] + GetSlideX(slideKind), cardPos[1] + GetSlideY(slideKind)};
  bool badge = false, equipped = false;
  // Without a chara both tests are skipped and the card gets no equipped emblem.
  if (person != kNoPerson) {
    badge = IsItemEquippedBy(weapon, person);
    equipped = badgeMode == kCarriedBadge ? g_RosterData.IsCarriedWeapon(weapon) : badge;
  }
  S_WEAPON_PANEL panel;
  panel.weapon = weapon;
  panel.emblemOn = equipped;
  panel.emblemOff = noBadge != 0;
  panel.highlightOn = detail != 0;
  panel.highlightedRow = cursor;
  panel.chara = person;
  panel.rowCount = rankValue;
  panel.gradeNeedsElement = drawerWord != 0;
  panel.gaugeValue = highlightPhase;
  panel.gaugeScale = kHighlightPeriod;
  DrawWeaponDetailPanel(origin, layer, GetAlpha(), panel);
  if (overlayFlag) overlay.Render(layer);
}

void CWeaponDetailPanel::Open() {
  CMenuObject::Open();
  cell.Open();
  overlay.Open();
}

void CWeaponDetailPanel::Close() {
  CMenuObject::Close();
  cell.Close();
  overlay.Close();
}
