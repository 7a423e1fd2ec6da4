/*
 * Shows a player's pad buttons as a ten-row grid, eight assignments and two action buttons, and
 * edits them on a working copy. Load fills that copy from the options block; deciding on an
 * assignment row opens a list of eight game buttons, and the list's result comes back through
 * UpdateMain into Choose, which changes the copy only. Confirm writes the copy into the block and
 * applies it, while cancel compares the two and asks before dropping a difference. Capture and
 * RestoreCapture keep a second copy of the table, to put back assignments that were already
 * written.
 */
#include "game/menu/options/pad_button_page.h"

#include <algorithm>
#include <cstring>

#include "game/data/game_options.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/option_rows.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kChoiceLayer = 8;
constexpr u32 kPadPictureSprite = 77;  // of the menu sheet
constexpr u32 kRowPitch = 54;
constexpr f32 kChoiceTextSize = 36;
constexpr u32 kButtonsCaption = 281, kRowsCaption = 282, kTitleIcon = 19;
constexpr u32 kDefaultsQuestion = 74, kDiscardQuestion = 73;  // menu list 5

// The pad table entry each grid row shows; the two buttons show none.
constexpr i32 kRowEntries[CPadButtonPage::kRows] = {6, 4, -1, -1, 7, 5, 1, 3, 0, 2};
// The eight game buttons a pad button may give, in the list's order.
constexpr u32 kChoiceBits[CPadButtonChoice::kChoices] = {1, 2, 8, 4, 64, 128, 16, 32};

// Row, then press (left, up, right, down), then repeat (the same).
constexpr u8 kMoves[CPadButtonPage::kRows][2][4] = {
    {{4, 3, 4, 1}, {0, 0, 4, 1}}, {{5, 0, 5, 2}, {1, 0, 5, 2}}, {{2, 1, 2, 3}, {2, 1, 2, 3}},
    {{3, 2, 3, 0}, {3, 2, 3, 3}}, {{0, 3, 0, 5}, {0, 4, 4, 5}}, {{1, 4, 1, 6}, {1, 4, 5, 6}},
    {{1, 5, 1, 7}, {1, 5, 6, 7}}, {{1, 6, 1, 8}, {1, 6, 7, 8}}, {{1, 7, 1, 9}, {1, 7, 8, 9}},
    {{1, 8, 1, 2}, {1, 8, 9, 2}},
};
// Same order as the columns of kMoves, because UpdateInput uses one index for both; reordering one
// alone would send the cursor the wrong way.
constexpr u32 kDirectionBits[4] = {kUiButtonLeft, kUiButtonUp, kUiButtonRight, kUiButtonDown};

// Where a grid row is drawn: rows 0 and 1 and the buttons on the left,
// rows 4-9 on the right.
void RowOrigin(u32 row, f32 out[2]) {
  if (row >= 4) {
    out[0] = 1020;
    // Row 4 is at y 300 and row 9 at 300 + 72 * 5 = 660.
    out[1] = 300 + 72.0f * static_cast<f32>(row - 4);
  } else if (row < 2) {
    out[0] = 240;
    out[1] = 300 + 72.0f * static_cast<f32>(row);
  } else {
    out[0] = 240;
    out[1] = row == CPadButtonPage::kDefaultsRow ? 804 : 880;
  }
}

}  // namespace

// ---- the button list ----------------------------------------------------------------------------------

void CPadButtonChoice::Start(u32 player, u32 value) {
  // A value outside the list, as for an assignment that matches none of the eight, starts the
  // cursor on entry 0.
  SetRange(static_cast<i32>(player), kChoices, kChoices, value < kChoices ? value : 0, 0, 0);
  Open();
}

u32 CPadButtonChoice::Update(f32) {
  // The pad is not read while opening, not even in the step that reaches kOpen, so a press made
  // during the animation chooses nothing.
  if (state == kOpening) {
    if (IsAnimDone()) state = kOpen;
    return 0;
  }
  if (state == kClosing) {
    if (IsAnimDone()) state = kHidden;
    return 0;
  }
  if (state != kOpen) return 0;
  const u32 pressed = UiGetPad(static_cast<u32>(pad)).pressed;
  if (pressed & menu::DecideButtonMask()) {
    UiPlaySe(kSeDecide);
    Close();
    // 1 reports a choice and 2 a cancel, each for one step only; the cursor stays put while
    // closing, so the caller can still read it.
    return 1;
  }
  if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    Close();
    return 2;
  }
  StepByPad(1, nullptr);
  return 0;
}

void CPadButtonChoice::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 dx = GetSlideX(kSlideRight), dy = GetSlideY(kSlideRight);
  for (u32 i = 0; i < kChoices; ++i) {
    SetListRowTextStyle(i == cursor, kChoiceTextSize, alpha);
    g_TextPrinter.Print(g_MenuTextBank.GetText(kOptionLabelList, kFirstLabel + i), origin[0] + dx,
                        origin[1] + dy + static_cast<f32>(kRowPitch * i), layer);
  }
  g_TextPrinter.ResetStyle();
}

// ---- the page ----------------------------------------------------------------------------------------------

i32 CPadButtonPage::TableEntryOf(u32 r) { return r < kRows ? kRowEntries[r] : -1; }

u32 CPadButtonPage::ChoiceIndexOf(u32 value) {
  // Compares whole values, not single bits: 8 gives index 2, but 3 (bits 1 and 2 together) gives
  // kOtherIndex.
  for (u32 i = 0; i < CPadButtonChoice::kChoices; ++i)
    if (kChoiceBits[i] == value) return i;
  return kOtherIndex;
}

u32 CPadButtonPage::ChoiceValue(u32 index) { return index < CPadButtonChoice::kChoices ? kChoiceBits[index] : 0; }

u32 CPadButtonPage::MoveTarget(u32 r, u32 direction, bool repeat) {
  // Fresh presses wrap where held repeats stop. Down on row 3 goes to row 0 when pressed but stays
  // on 3 when repeated; up on row 4 goes to 3 or stays on 4.
  if (r >= kRows || direction >= 4) return r;
  return kMoves[r][repeat ? 1 : 0][direction];
}

bool CPadButtonPage::OnInit(orgl::IMemoryAllocator* allocator) {
  // The page owns the list, which OnTerm destroys.
  choice = CreateMenuObject<CPadButtonChoice>(allocator);
  if (!choice || !AllocChildren(allocator, 1)) return false;
  SetChild(0, choice, kChoiceLayer, true, false, true, false);
  return true;
}

void CPadButtonPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, choice);
  choice = nullptr;
}

// The two action rows get kNoValue in every copy read here, so they never count as a difference
// when whole arrays are compared.
void CPadButtonPage::ReadTable(u32 (&out)[kRows]) const {
  for (u32 r = 0; r < kRows; ++r)
    out[r] = kRowEntries[r] < 0 ? kNoValue : g_GameOptions.GetButtonAssignment(player, static_cast<u32>(kRowEntries[r]));
}

// Changes the options block only; making the change take effect is a separate ApplyOptions call by
// the caller.
void CPadButtonPage::WriteTable(const u32 (&values)[kRows]) {
  if (player >= CGameOptions::kPlayerCount) return;
  for (u32 r = 0; r < kRows; ++r)
    if (kRowEntries[r] >= 0) g_GameOptions.m_buttons[player][kRowEntries[r]] = values[r];
}

void CPadButtonPage::Load(u32 p, u32 resetFlag) {
  // Another player has no table: the grid keeps the one it had.
  if (p >= CGameOptions::kPlayerCount) return;
  player = p;
  reset = resetFlag;
  ReadTable(current);
}

// Belongs to the player loaded at this moment, so Load comes first and the same player must still
// be loaded when RestoreCapture runs.
void CPadButtonPage::Capture() { ReadTable(captured); }

bool CPadButtonPage::DiffersFromCapture() const {
  u32 table[kRows];
  ReadTable(table);
  return !std::equal(table, table + kRows, captured);
}

bool CPadButtonPage::DiffersFromTable() const {
  u32 table[kRows];
  ReadTable(table);
  return !std::equal(table, table + kRows, current);
}

void CPadButtonPage::RestoreCapture() {
  // Writes and applies only if the table has moved from the captured one; the grid is reread
  // either way, which also drops unconfirmed edits.
  if (DiffersFromCapture()) {
    WriteTable(captured);
    ApplyOptions(g_GameOptions);
  }
  ReadTable(current);
}

// Resets the cursor and captions but does not read the table; the grid shows what Load or a later
// reread left in it.
void CPadButtonPage::OnOpen() {
  row = 0;
  choice->Hide();
  captionMessage = kRowsCaption;
  iconGroup = kTitleIcon;
  iconIndex = -1;
}

// Swaps rather than overwrites, so no game button is lost. If row 6 holds 1 and row 7 holds 4,
// choosing index 0 (value 1) on row 7 leaves 4 on row 6 and 1 on row 7.
void CPadButtonPage::Choose(u32 index) {
  const u32 value = ChoiceValue(index);
  const u32 old = current[row];
  // The row that gave this value takes this row's old one.
  for (u32 r = 0; r < kRows; ++r)
    if (r != row && kRowEntries[r] >= 0 && current[r] == value) current[r] = old;
  current[row] = value;
}

void CPadButtonPage::UpdateInput(f32) {
  // The grid ignores the pad until the list has fully closed, so the row cannot move between
  // opening the list and Choose storing into it.
  if (!choice->IsHidden()) return;
  const S_UI_PAD pad = UiGetPad(param);
  if (pad.pressed & menu::DecideButtonMask()) {
    UiPlaySe(kSeDecide);
    if (row == kDefaultsRow) {
      ShowPrompt(g_MenuTextBank.GetText(kOptionQuestionList, kDefaultsQuestion), &RunDefaults, nullptr, 0, 0);
    } else if (row == kConfirmRow) {
      // An unchanged grid closes without applying or setting the changed flag, so edits that were
      // undone by hand count as no change.
      if (DiffersFromTable()) {
        WriteTable(current);
        ApplyOptions(g_GameOptions);
        changed = 1;
      }
      CloseWithResult(2);
    } else {
      choice->Start(param, ChoiceIndexOf(current[row]));
    }
    return;
  }
  if (pad.pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    if (DiffersFromTable())
      ShowPrompt(g_MenuTextBank.GetText(kOptionQuestionList, kDiscardQuestion), &RunDiscard, nullptr, 0, 0);
    else
      CloseWithResult(2);
    return;
  }
  // At most one move a step, the first direction in left, up, right, down order winning, even a
  // held left over a fresh down.
  for (u32 d = 0; d < 4; ++d) {
    const bool press = (pad.pressed & kDirectionBits[d]) != 0;
    if (!press && !(pad.repeat & kDirectionBits[d])) continue;
    const u32 to = MoveTarget(row, d, !press);
    if (to != row) UiPlaySe(kSeCursor);
    row = to;
    return;
  }
}

u32 CPadButtonPage::UpdateMain(f32 dt) {
  // Only 1 stores a choice; a cancelled list returns 2 and leaves the grid as it was.
  if (choice->Step(dt) == 1) Choose(choice->cursor);
  const bool buttons = row == kDefaultsRow || row == kConfirmRow;
  captionMessage = !choice->IsHidden() || buttons ? kButtonsCaption : kRowsCaption;
  return 0;
}

void CPadButtonPage::RunDefaults(CMenuWindow* window) {
  auto* page = static_cast<CPadButtonPage*>(window);
  if (page->player >= CGameOptions::kPlayerCount) return;
  const CGameOptions before = g_GameOptions;
  u32 previous[kRows];
  page->ReadTable(previous);
  // The whole table to its defaults, the grid to the eight defaults; the
  // eight entries themselves change only on confirm.
  ResetPadTable(g_GameOptions, page->player);
  // Must come before the old entries are written back, or the defaults would never reach the grid.
  page->ReadTable(page->current);
  page->WriteTable(previous);
  // With the eight entries back in place, a difference here means the reset touched something else
  // in the block, and only that is applied at once.
  if (std::memcmp(&before, &g_GameOptions, sizeof before) != 0) ApplyOptions(g_GameOptions);
}

void CPadButtonPage::RunDiscard(CMenuWindow* window) {
  auto* page = static_cast<CPadButtonPage*>(window);
  // Refills the grid from the table first, so the dropped edits are not still there if the page
  // opens again without a Load.
  page->ReadTable(page->current);
  page->CloseWithResult(2);
}

void CPadButtonPage::DrawMain(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 dx = GetSlideX(kSlideRight), dy = GetSlideY(kSlideRight);
  if (const SUiSpriteRecord* pad = GetMenuSheetSprite(kPadPictureSprite))
    g_Renderer2D.DrawSprite(*pad, 660 + dx, 300 + dy, 1020 + dx, 660 + dy, layer, alpha, nullptr, true);
  for (u32 r = 0; r < kRows; ++r) {
    f32 at[2];
    RowOrigin(r, at);
    // No row is highlighted while the list is up, since the list then has the cursor.
    const bool lit = r == row && choice->IsHidden();
    SetOptionTextStyle(lit, true, alpha);
    if (kRowEntries[r] < 0) {
      g_TextPrinter.Print(g_MenuTextBank.GetText(kOptionEntryList, r == kDefaultsRow ? 108 : 109), at[0] + dx, at[1] + dy, layer);
      continue;
    }
    g_TextPrinter.Print(GetPadButtonLabel(static_cast<u32>(kRowEntries[r])), at[0] + dx, at[1] + dy, layer);
    const u32 index = ChoiceIndexOf(current[r]);
    // An assignment that is none of the eight choices shows its pad button's label with nothing
    // beside it.
    if (index < CPadButtonChoice::kChoices)
      g_TextPrinter.Print(g_MenuTextBank.GetText(kOptionLabelList, CPadButtonChoice::kFirstLabel + index), at[0] + dx + 72,
                          at[1] + dy, layer);
  }
  g_TextPrinter.ResetStyle();
}

CMenuWindow* CreatePadButtonPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPadButtonPage>(allocator);
}
