/*
 * Runs three camp menu parts for mounts: a card, a detail panel with an ability view, and a
 * three-column grid cursor. The card and the panel borrow record pointers and hand them to shared
 * draw functions, while the cursor deals only in indices and leaves the link to a mount to its
 * caller. Input and stepping are split: UpdateInput stores a result, and Update returns it while
 * the part is open. Update also turns finished opening and closing animations into the shown and
 * hidden states. Positions must be set before a part is opened, because the badge cell copies them
 * at that moment.
 */
#include "game/menu/camp/parts/mount_parts.h"

#include <cstring>

#include "game/menu/player_chara_record.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/lists/skill_slot_panels.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/ui_services.h"

namespace mp = mount_parts;

namespace mount_parts {

namespace {
// An offset into the raw growth bytes of a player record.
constexpr u32 kMountIndexByte = 58;
}  // namespace

u32 MountIndexOf(const CPlayerCharaRecord* chara) { return chara ? chara->growth[kMountIndexByte] : kNoMount; }

const S_SLOT_RECORD* MountOf(const CPlayerCharaRecord* chara) {
  const u32 index = MountIndexOf(chara);
  // One bound check covers a missing record, a chara without a mount and an index outside the
  // roster.
  return index < kSlotRecordCount ? g_RosterData.GetSkillSlotRecord(index, false) : nullptr;
}

u32 CountAbilities(const S_SLOT_RECORD* record) {
  if (!record) return 0;
  u32 n = 0;
  for (u32 i = 0; i < kElementSlots; ++i) n += camp_panel::HasElementSlot(*record, i) ? 1 : 0;
  return n;
}

}  // namespace mount_parts

// ---- CMountCard ----------------------------------------------------------------------------------

void CMountCard::SetRecord(const S_SLOT_RECORD* r) {
  record = r;
  // Takes the card's current position, so x and y must be set before SetRecord is called.
  badge.SetPos(x, y);
  badge.slideKind = kSlideRight;
  badge.timer = 0;
  badge.Open();
  slideKind = kSlideLeft;
  timer = 0;
  Open();
}

u32 CMountCard::Update(f32 dt) {
  (void)badge.Step(dt);
  if (state == kOpening && IsAnimDone()) {
    Show();
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
  }
  return 0;
}

void CMountCard::Draw(u32 layer) {
  if (!IsPlaced() || !record) return;
  const f32 origin[2] = {x + GetSlideX(slideKind), y + GetSlideY(slideKind)};
  // The tag compares kinds: every card of the ridden kind carries it.
  bool tagged = false;
  if (!hideEquippedTag && currentMount < kSlotRecordCount) {
    tagged = g_RosterData.GetSkillSlotRecord(currentMount, false)->kind == record->kind;
  }
  S_SLOT_CARD card;
  card.record = record;
  // The highlight waits until the card is fully open, so a sliding card is never drawn as
  // selected.
  card.selected = highlighted && IsOpen();
  card.cell = showBadge ? &badge : nullptr;
  card.emblemOn = tagged;
  DrawSkillSlotCard(origin, layer, GetAlpha(), card);
}

// ---- CMountDetailPanel ---------------------------------------------------------------------------

void CMountDetailPanel::Term(orgl::IMemoryAllocator*) {
  // The panel does not own the chara or the record, so ending it only drops the pointers.
  chara = nullptr;
  record = nullptr;
  Close();
}

void CMountDetailPanel::SetupEmpty(f32 px, f32 py, f32 bx, f32 by, u32 shown, u32 hideTag) {
  x = px, y = py;
  box[0] = bx, box[1] = by;
  boxShown = shown;
  hideEquippedTag = hideTag;
  record = nullptr;
  chara = nullptr;
  abilityCount = 0;
  // Passes the address of the box member, which was filled just above.
  abilityBox.SetContent(box, nullptr, 0);
  abilityBox.slideKind = kSlideRight;
  abilityBox.Open();
  inputEnabled = 1;
}

void CMountDetailPanel::SetupForChara(f32 px, f32 py, f32 bx, f32 by, const CPlayerCharaRecord* c, u32 shown,
                                      u32 hideTag) {
  // Must come first, because it clears the chara and the record that SetChara then fills in.
  SetupEmpty(px, py, bx, by, shown, hideTag);
  selected = 0;
  SetChara(c);
}

void CMountDetailPanel::SetChara(const CPlayerCharaRecord* c) {
  chara = c;
  SetRecord(mp::MountOf(c));
}

// Leaves chara alone, so a page can show another mount while the owner stays the same. The count
// is stored here for UpdateInput, which uses it to refuse the ability view.
void CMountDetailPanel::SetRecord(const S_SLOT_RECORD* r) {
  record = r;
  abilityBox.SetContent(box, r, static_cast<i32>(boxSelection));
  abilityCount = mp::CountAbilities(r);
}

void CMountDetailPanel::SetAbilityCursor(u32 on) {
  abilityCursor = on;
  if (!on) {
    abilityBox.Close();
    return;
  }
  selected = 0;
  // Finds the first filled slot: with slot 0 empty and slot 1 filled, the selection becomes 1.
  // Without a record or any ability it stays 0.
  for (u32 i = 0; record && i < kElementSlots; ++i) {
    if (camp_panel::HasElementSlot(*record, i)) {
      selected = i;
      break;
    }
  }
  boxSelection = selected;
  abilityBox.SetContent(box, record, static_cast<i32>(boxSelection));
  abilityBox.Open();
}

void CMountDetailPanel::SetInputEnabled(u32 flag) {
  inputEnabled = flag;
  // The ability view is left whichever value the flag has, so enabling input also starts with the
  // box closed.
  boxShown = 0;
  abilityCursor = 0;
  abilityBox.Close();
}

void CMountDetailPanel::OpenForPad(u32 padIndex) {
  pad = padIndex;
  slideKind = kSlideRight;
  timer = 0;
  badge.SetPos(x, y);
  badge.slideKind = kSlideRight;
  badge.timer = 0;
  badge.Open();
  Open();
  inputEnabled = 1;
}

void CMountDetailPanel::Open() {
  CMenuObject::Open();
  badge.Open();
  // Hidden at once, not closed, so a box opened earlier by SetupEmpty does not play its closing
  // animation while the panel comes in.
  abilityBox.Hide();
}

void CMountDetailPanel::Close() {
  CMenuObject::Close();
  badge.Close();
  abilityBox.Close();
}

void CMountDetailPanel::UpdateInput(f32) {
  // Cleared on every call, so a toggle is reported for one pass only.
  result = 0;
  if (!inputEnabled || !(UiGetPad(pad).pressed & kPadButtonAbilities)) return;
  if (abilityCount == 0) {
    UiPlaySe(kSeRefuse);
    return;
  }
  SetAbilityCursor(!abilityCursor);
  if (abilityCursor) {
    UiPlaySe(kSeDecide);
  } else {
    abilityBox.Close();
    UiPlaySe(kSeCancel);
  }
  result = mp::kChanged;
  boxShown = !boxShown;
}

u32 CMountDetailPanel::StepMountAbilityCursor() {
  // The starting value kNoAbility means that nothing is selected yet, so there is no slot to step
  // from.
  if (!record || selected >= kElementSlots) return 0;
  const u32 next = StepElementSlotByPad(pad, selected, *record);
  if (next == selected) return 0;
  // Both selections move together, so the slot highlighted in the panel is the one the box
  // describes.
  selected = boxSelection = next;
  abilityBox.SetContent(box, record, static_cast<i32>(next));
  UiPlaySe(kSeCursor);
  return mp::kChanged;
}

u32 CMountDetailPanel::Update(f32 dt) {
  (void)badge.Step(dt);
  (void)abilityBox.Step(dt);
  if (state == kOpening) {
    if (IsAnimDone()) Show();
    // Drops a toggle made during the opening animation, so it is not reported once the panel is
    // open.
    result = 0;
    return 0;
  }
  if (state == kOpen) {
    // The step's own result is discarded: a moved ability cursor changes the view but does not
    // make Update return 3.
    if (abilityCursor) (void)StepMountAbilityCursor();
    return result;
  }
  if (state == kClosing && IsAnimDone()) Hide();
  return 0;
}

void CMountDetailPanel::Draw(u32 layer) {
  const f32 origin[2] = {x + GetSlideX(slideKind), y + GetSlideY(slideKind)};
  // The equipped tag: the record is the chara record's own mount.
  CCharaGrowth owner{};
  S_SLOT_PANEL panel;
  panel.record = record;
  if (chara) {
    static_assert(sizeof owner == sizeof chara->growth);
    // The draw call gets a pointer to this local copy, which therefore has to live until that call
    // returns.
    std::memcpy(&owner, chara->growth, sizeof owner);
    panel.owner = &owner;
  }
  panel.emblemOff = hideEquippedTag != 0 || !chara;
  panel.highlightOn = abilityCursor != 0;
  panel.highlightedSlot = selected;
  panel.priceOn = showExtra != 0;
  DrawSkillSlotDetailPanel(origin, layer, GetAlpha(), panel);
  if (boxShown) abilityBox.Render(layer);
}

// ---- CMountGridCursor ----------------------------------------------------------------------------

bool CMountGridCursor::Init(orgl::IMemoryAllocator* allocator) {
  bar = CMenuScrollBar::Create(allocator);
  return bar != nullptr;
}

void CMountGridCursor::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, bar);
  bar = nullptr;
}

void CMountGridCursor::Setup(u32 n, i32 padIndex, u32 index) {
  // Rounds up, so 13 items give 5 rows. With fewer than three items the column count shrinks to
  // match, which keeps sideways wrapping on filled cells.
  rows = n / kColumns + (n % kColumns ? 1 : 0);
  columns = n < kColumns ? n : kColumns;
  SetRange(padIndex, n, kPageSize, index, 1, 0);
  axis = 0;
  IndexToCell(index, &column, &row);
  rect[0] = kFrame[0], rect[1] = kFrame[1], rect[2] = kFrame[2], rect[3] = kFrame[3];
  if (bar) {
    bar->SetGeometry(kBarOrigin, kBarSize, static_cast<i32>(rows), static_cast<i32>(kVisibleRows), 1,
                     CMenuScrollBar::kStyleSprites);
    bar->SetPosition(static_cast<i32>(row));
    bar->slideKind = kSlideLeft;
  }
}

void CMountGridCursor::SetupAndOpen(u32 n, i32 padIndex, u32 index) {
  Setup(n, padIndex, index);
  Open();
}

void CMountGridCursor::MoveTo(u32 index) {
  // An index past the end is ignored and the cursor keeps its place. A valid one moves it without
  // a sound or a result.
  if (index >= count) return;
  cursor = index;
  IndexToCell(index, &column, &row);
  if (bar) bar->SetPosition(static_cast<i32>(row));
}

void CMountGridCursor::Open() {
  CMenuObject::Open();
  if (bar) bar->Open();
}

void CMountGridCursor::Close() {
  CMenuObject::Close();
  if (bar) bar->Close();
}

void CMountGridCursor::UpdateInput(f32) {
  result = 0;
  // With at least two items there are at least two columns, so the remainders and the columns - 2
  // below stay valid.
  if (count < 2 || rows == 0 || columns == 0) return;
  const S_UI_PAD p = UiGetPad(static_cast<u32>(pad));
  // The move is worked out on copies and stored only once the target cell is known to hold an
  // item.
  u32 r = row, c = column;
  // On the last row, left until the cell holds an item (not below column 0).
  auto fitLastRow = [&] {
    while (c > 0 && r * columns + c >= count) --c;
  };
  if (p.pressed & kUiButtonDown) {
    // A fresh press wraps around, while a held button stops at the edge. With 11 items, pressing
    // down from index 8 reaches the empty cell 11, and fitLastRow moves left to index 10.
    r = (r + 1) % rows;
    if (r == rows - 1) fitLastRow();
  } else if (p.repeat & kUiButtonDown) {
    // No fitting here: holding down above an empty cell gives an index past the count, and the
    // move is dropped below.
    if (r < rows - 1) ++r;
  } else if (p.pressed & kUiButtonUp) {
    if (r == 0) {
      r = rows - 1;
      fitLastRow();
    } else {
      --r;
    }
  } else if (p.repeat & kUiButtonUp) {
    if (r >= 1) --r;
  } else if (p.pressed & kUiButtonRight) {
    c = (c + 1) % columns;
    // Skips one empty cell. With 11 items, right from index 10 passes the empty cell 11 and wraps
    // to index 9.
    if (r * columns + c >= count) c = (c + 1) % columns;
  } else if (p.repeat & kUiButtonRight) {
    if (c < columns - 1) ++c;
  } else if (p.pressed & kUiButtonLeft) {
    if (c == 0) {
      c = columns - 1;
      // The same gap from the other side: with 11 items, left from index 9 lands on index 10. With
      // 10 items that cell is empty too, and the cursor stays.
      if (r * columns + c >= count) c = columns - 2;
    } else {
      --c;
    }
  } else if (p.repeat & kUiButtonLeft) {
    if (c >= 1) --c;
  }
  const u32 index = c < columns && r < rows ? r * columns + c : 0;
  // Unchanged, or an empty cell: the move is undone.
  if (index == cursor || index >= count) return;
  cursor = index;
  column = c, row = r;
  if (bar) bar->SetPosition(static_cast<i32>(row));
  UiPlaySe(kSeCursor);
  result = mp::kChanged;
}

u32 CMountGridCursor::Update(f32 dt) {
  if (bar) (void)bar->Step(dt);
  if (state == kOpening) {
    if (IsAnimDone()) Show();
    return 0;
  }
  if (state == kOpen) return result;
  // The cursor counts as hidden only when the scroll bar has finished as well, so the bar's
  // closing animation is not cut off.
  if (state == kClosing && (!bar || bar->IsHidden()) && IsAnimDone()) {
    Hide();
    // Hands over the last result once and clears it, so later calls return 0.
    const u32 r = result;
    result = 0;
    return r;
  }
  return 0;
}

void CMountGridCursor::Draw(u32 layer) {
  f32 r[4];
  GetRect(r);
  // The slide is applied to a local copy, so the stored frame does not drift from one draw to the
  // next.
  ApplySlide(r);
  DrawCommonFrame64(r, layer, GetAlpha());
  // Twelve items fill the four visible rows of three, so the bar is drawn from the thirteenth item
  // on.
  if (bar && count > kPageSize) bar->Render(layer);
}
