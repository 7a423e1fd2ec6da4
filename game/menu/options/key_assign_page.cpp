/*
 * Lets a player rebind 24 actions to keyboard keys and, for some of them, to pad buttons. The page
 * loads the list's rows from g_GameOptions when it opens and steps the panel, which switches
 * between browsing and waiting; while waiting, Capture turns the first key or button it finds into
 * a binding, a conflict or a refusal. A conflict stays parked in the list until the prompt's yes
 * callback binds it. Edits live in the rows until cancel stores and applies them, but the defaults
 * are written to g_GameOptions at once.
 */
#include "game/menu/options/key_assign_page.h"

#include <algorithm>
#include <cstring>

#include "game/data/game_options.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/option_rows.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kKeyTextList = 18, kPromptList = 5;
constexpr u32 kKeyDefaultsQuestion = 74;  // menu list 5
constexpr u32 kConflictQuestion = 130, kNotSelectableMessage = 94, kNoPadButtonMessage = 95;  // menu list 18
constexpr u32 kBrowseHelp = 92, kWaitHelp = 93;
constexpr u32 kBrowseCaption = 301, kWaitKeyCaption = 302, kWaitPadCaption = 303, kKeyTitleIcon = 19;
constexpr u32 kEscapeCode = 1;
constexpr u32 kDefaultsButton = 0x400;
constexpr f32 kDiscardCloseSeconds = 0.42f;
constexpr f32 kKeyTextSize = 32;
// The header bar (common sprite 51) and its column titles (menu list 18),
// each centred over its column, in colour 68.
constexpr f32 kKeyHeaderRect[4] = {CKeyAssignList::kLeft, 222, CKeyAssignList::kRight, 270};
constexpr u32 kKeyHeaderTitles[3] = {98, 99, 100};
// These give 367, 964 and 1324. The first spans the name's left edge to the icon's right edge, and
// the others repeat the key and pad boxes below, so moving a column means changing both places.
constexpr f32 kKeyHeaderCentres[3] = {(60 + 674) / 2.0f, (892 + 1036) / 2.0f, (1252 + 1396) / 2.0f};
constexpr u32 kKeyHeaderColour = 68;
// A key row's columns, from the row's top left: the name, the icon and the
// boxes the key and the pad column are centred in.
constexpr f32 kKeyNameAt[2] = {60, 18};
constexpr f32 kKeyIconBox[4] = {578, 12, 674, 60};
constexpr f32 kKeyKeyBox[4] = {892, 18, 1036, 54};
constexpr f32 kKeyPadBox[4] = {1252, 18, 1396, 54};
// Menu sheet sprites of actions 0-23.
constexpr u8 kActionIcons[CKeyAssignList::kRows] = {42, 43, 44, 45, 46, 48, 47, 49, 50, 51, 52, 59,
                                                    61, 62, 63, 64, 65, 58, 56, 55, 54, 57, 68, 53};
// Fixed labels (menu list 18) of actions 0-3 and 12-23; 4-11 show their pad button.
constexpr u16 kKeyFixedLabels[CKeyAssignList::kRows] = {293, 294, 295, 296, 0,   0,   0,   0,   0,   0,   0,   0,
                                                        297, 298, 299, 300, 301, 302, 305, 306, 308, 307, 304, 303};
// The action physical pad buttons 0-7 stand for.
constexpr u8 kPadButtonActions[8] = {4, 6, 7, 5, 8, 10, 9, 11};

// Display order differs from action order: row 5 is action 6 and row 18 is action 23. Each action
// from 0 to 23 appears exactly once, so Store gives every row a key byte of its own.
constexpr u8 kRowActions[CKeyAssignList::kRows] = {0,  1,  2,  3,  4,  6,  5,  7,  8,  9,  10, 11,
                                                   12, 13, 14, 15, 16, 17, 23, 22, 18, 19, 21, 20};
// The pad table value each row binds (0: none).
constexpr u32 kRowGameButtons[CKeyAssignList::kRows] = {0, 0, 0, 0, 1, 2, 8, 4, 64, 16, 128, 32,
                                                        0, 0, 0, 0, 2048, 1024, 512, 0, 0, 0, 0, 0};
// The game-button bits a capture looks for, in the pad table's default order:
// position k is physical button k.
constexpr u32 kCaptureBits[CGameOptions::kButtonCount] = {1,   2,   4,    8,    64,   128,  16,   32,
                                                          2097152, 8388608, 16777216, 4194304, 256, 512, 1024, 2048};
constexpr u32 kFirstPadOnlyButton = 8;
// Slots the capture never binds: the rest of 1-135 are the selectable keys.
constexpr u32 kUnselectableSlots[] = {27, 120, 122, 123, 125};

bool IsSelectableSlot(u32 slot) {
  if (slot == 0 || slot >= CKeyAssignList::kKeyNone) return false;
  return std::find(std::begin(kUnselectableSlots), std::end(kUnselectableSlots), slot) == std::end(kUnselectableSlots);
}

bool ValidKeyPlayer(u32 player) { return player < CGameOptions::kPlayerCount; }

void SetKeyRowTextStyle(bool lit, u8 alpha) { SetListRowTextStyle(lit, kKeyTextSize, alpha); }

}  // namespace

// ---- the rows -------------------------------------------------------------------------------------------

u32 CKeyAssignList::ActionOf(u32 row) { return row < kRows ? kRowActions[row] : kRows; }
// Takes a row, not an action: row 5 is action 6 and binds 2. Rows 16 to 18 have a value too, so
// Load and Store carry their buttons although their pad column shows a fixed label.
u32 CKeyAssignList::GameButtonOf(u32 row) { return row < kRows ? kRowGameButtons[row] : 0; }

// Counts n down over the selectable slots only. Slots 1 to 26 are n 0 to 25, and n 26 gives 28
// because 27 is skipped. An n past the last selectable slot gives kKeyNone.
u32 CKeyAssignList::SelectableSlot(u32 n) {
  for (u32 slot = 1; slot < kKeyNone; ++slot) {
    if (!IsSelectableSlot(slot)) continue;
    if (n-- == 0) return slot;
  }
  return kKeyNone;
}

// Code 0 means no key, so it is answered before the search; otherwise it would match the first
// slot whose own code is 0. When several slots share a code, the lowest one wins.
u32 CKeyAssignList::SlotOfCode(u32 code) {
  if (code == 0) return kKeyAbsent;
  for (u32 slot = 1; slot < kKeyNone; ++slot)
    if (menu::KeySlotCode(slot) == code) return slot;
  return kKeyAbsent;
}

// Fills the rows from g_GameOptions and makes them the new baseline, so DiffersFromSaved is false
// right after a load. For a refused player the keys are still read, but no row gets a pad button.
void CKeyAssignList::Load(u32 player) {
  for (u32 row = 0; row < kRows; ++row) {
    key[row] = SlotOfCode(g_GameOptions.m_keys[ActionOf(row)]);
    const u32 bit = GameButtonOf(row);
    pad[row] = bit && ValidKeyPlayer(player) ? g_GameOptions.FindInRow16(player, bit) : kPadNone;
  }
  std::copy(std::begin(key), std::end(key), savedKey);
  std::copy(std::begin(pad), std::end(pad), savedPad);
  conflict = SConflict{};
  waiting = 0;
}

// Writes the rows into g_GameOptions without applying them; the caller does that. A row with no
// key, or one whose code matched no slot on loading, stores 0.
void CKeyAssignList::Store(u32 player) const {
  for (u32 row = 0; row < kRows; ++row) {
    g_GameOptions.m_keys[ActionOf(row)] = static_cast<u8>(key[row] < kKeyNone ? menu::KeySlotCode(key[row]) : 0);
    const u32 bit = GameButtonOf(row);
    // Only the position the row holds is written, and the old one is not cleared. This works
    // because BindPad swaps: if rows 4 and 5 trade buttons 0 and 1, entry 1 becomes 1 and entry 0
    // becomes 2.
    if (bit && ValidKeyPlayer(player) && pad[row] < CGameOptions::kButtonCount) g_GameOptions.m_buttons[player][pad[row]] = bit;
  }
}

bool CKeyAssignList::DiffersFromSaved() const {
  return !std::equal(std::begin(key), std::end(key), savedKey) || !std::equal(std::begin(pad), std::end(pad), savedPad);
}

// Changes only the rows; g_GameOptions keeps whatever was last written to it.
void CKeyAssignList::RestoreSaved() {
  std::copy(std::begin(savedKey), std::end(savedKey), key);
  std::copy(std::begin(savedPad), std::end(savedPad), pad);
  conflict = SConflict{};
}

// Binds by swapping, so a key is not left on two rows. With slot 30 on row 2 and slot 31 on row 7,
// binding 31 to row 2 moves 30 to row 7. The other row must be updated first, while key[row] still
// holds the old slot. A slot of kKeyNone or above unbinds the row.
void CKeyAssignList::BindKey(u32 row, u32 slot) {
  if (row >= kRows) return;
  if (slot >= kKeyNone) {
    key[row] = kKeyNone;
    return;
  }
  for (u32 other = 0; other < kRows; ++other)
    if (other != row && key[other] == slot) key[other] = key[row];
  key[row] = slot;
}

// Swaps in the same way as BindKey, which Store depends on to keep the pad table complete.
void CKeyAssignList::BindPad(u32 row, u32 button) {
  if (row >= kRows) return;
  if (button >= CGameOptions::kButtonCount) {
    pad[row] = kPadNone;
    return;
  }
  for (u32 other = 0; other < kRows; ++other)
    if (other != row && pad[other] == button) pad[other] = pad[row];
  pad[row] = button;
}

// Carries out the swap the player agreed to and returns whether it did. The conflict is copied and
// cleared before the checks, so it can be used once at most, and its rows and code are checked
// again because the list may have changed since the capture.
bool CKeyAssignList::BindConflict() {
  const SConflict c = conflict;
  conflict = SConflict{};
  if (c.row >= kRows || c.otherRow >= kRows || c.row == c.otherRow) return false;
  if (c.kind == kConflictKey) {
    // Stale once the other row no longer holds the key.
    if (!IsSelectableSlot(c.code) || key[c.otherRow] != c.code) return false;
    BindKey(c.row, c.code);
    return true;
  }
  if (c.kind == kConflictPad) {
    if (c.code >= kFirstPadOnlyButton || pad[c.otherRow] != c.code || !TakesPadButton(ActionOf(c.row))) return false;
    BindPad(c.row, c.code);
    return true;
  }
  return false;
}

// Polls once for the cursor's row. Keys are looked at before the pad, and the lowest selectable
// slot held down wins. A free key or button is bound here; one that another row holds is only
// recorded in conflict, leaving both rows as they were until BindConflict runs.
u32 CKeyAssignList::Capture(u32 player) {
  const u32 row = cursor;
  if (row >= kRows) return kWaiting;
  for (u32 n = 0; n < kSelectableKeys; ++n) {
    const u32 slot = SelectableSlot(n);
    if (!menu::IsKeyDown(menu::KeySlotCode(slot))) continue;
    for (u32 other = 0; other < kRows; ++other) {
      if (other == row || key[other] != slot) continue;
      conflict = SConflict{kConflictKey, row, slot, other};
      UiPlaySe(kSeRefuse);
      return kKeyConflict;
    }
    BindKey(row, slot);
    UiPlaySe(kSeDecide);
    return kBoundKey;
  }
  // The loop found no selectable key, so a key that is down here is one of the excluded ones.
  if (menu::AnyKeyDown()) return kNotSelectable;
  if (!ValidKeyPlayer(player)) return kWaiting;
  const S_UI_PAD p = UiGetPad(player);
  // Finds the first pressed button in table order: with bits 8 and 16 both pressed, k is 3, the
  // position of 8. The stick counts only when none of these buttons is pressed.
  u32 k = 0;
  while (k < CGameOptions::kButtonCount && !(p.pressed & kCaptureBits[k])) ++k;
  if (k == CGameOptions::kButtonCount) {
    const bool stick = std::any_of(std::begin(p.stick), std::end(p.stick), [](f32 v) { return v != 0.0f; });
    return stick ? kStickMoved : kWaiting;
  }
  // This comes before the test on k, so a row without a pad button gives the same answer for every
  // button, including those from 8 up.
  if (!TakesPadButton(ActionOf(row))) {
    UiPlaySe(kSeRefuse);
    return kNoPadButton;
  }
  if (k >= kFirstPadOnlyButton) return kNotSelectable;
  for (u32 other = 0; other < kRows; ++other) {
    if (other == row || pad[other] != k) continue;
    conflict = SConflict{kConflictPad, row, k, other};
    UiPlaySe(kSeRefuse);
    return kPadConflict;
  }
  BindPad(row, k);
  UiPlaySe(kSeDecide);
  return kBoundPad;
}

u32 CKeyAssignList::Update(f32) {
  if (state == kOpening && IsAnimDone()) state = kOpen;
  if (state == kClosing && IsAnimDone()) state = kHidden;
  Follow();
  return 0;
}

void CKeyAssignList::MoveTo(u32 row) {
  cursor = std::min(row, kRows - 1);
  Follow();
}

// Keeps the cursor inside the visible window by moving firstRow as little as possible, then passes
// both to the scroll bar. It must run after any change to cursor or firstRow, or the bar shows the
// old position.
void CKeyAssignList::Follow() {
  firstRow = std::min(firstRow, kRows - kVisibleRows);
  if (cursor < firstRow) firstRow = cursor;
  // A cursor one row below the window scrolls it by one, which makes the cursor the last visible
  // row.
  if (cursor < kRows && cursor >= firstRow + kVisibleRows) firstRow = cursor - kVisibleRows + 1;
  if (!bar || cursor >= kRows) return;
  bar->SetPosition(static_cast<i32>(cursor));
  bar->SetTop(static_cast<i32>(firstRow));
}

// Here n counts from the top of the visible window, not from row 0 of the list.
void CKeyAssignList::GetRowRect(u32 n, f32 out[4]) {
  // An option row's bar (84 high) centred in the row's slot.
  const f32 top = kTop + kPitch * static_cast<f32>(n) - (kOptionRowHeight - kPitch) / 2;
  out[0] = kLeft;
  out[1] = top;
  out[2] = kRight;
  out[3] = top + kOptionRowHeight;
}

u32 CKeyAssignList::RowOfAction(u32 action) {
  for (u32 row = 0; row < kRows; ++row)
    if (kRowActions[row] == action) return row;
  return kRows;
}

// Picks the row whose key is shown beside a pad button: the row of the action that button stands
// for. If row 4 holds button 1, the button stands for action 6, which is row 5, so row 4 shows the
// key of row 5. Rows without a game button, or with a button of 8 or above, show their own key.
u32 CKeyAssignList::KeyColumnRow(u32 row) const {
  if (row >= kRows || !GameButtonOf(row) || pad[row] >= std::size(kPadButtonActions)) return row;
  const u32 other = RowOfAction(kPadButtonActions[pad[row]]);
  return other < kRows ? other : row;
}

u32 CKeyAssignList::ActionIcon(u32 action) { return action < kRows ? kActionIcons[action] : 0; }

void CKeyAssignList::DrawHeader(f32 dx, f32 dy, u32 layer, u8 alpha) const {
  const f32 bar[4] = {kKeyHeaderRect[0] + dx, kKeyHeaderRect[1] + dy, kKeyHeaderRect[2] + dx, kKeyHeaderRect[3] + dy};
  DrawCommonBar51(bar, layer, alpha);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = kKeyTextSize;
  p.SetColor(static_cast<i32>(kKeyHeaderColour));
  p.SetAlpha(alpha);
  p.alignment = 2;
  const f32 y = (bar[1] + bar[3]) / 2;
  for (u32 c = 0; c < std::size(kKeyHeaderTitles); ++c)
    p.Print(g_MenuTextBank.GetText(kKeyTextList, kKeyHeaderTitles[c]), bar[0] + kKeyHeaderCentres[c], y, layer);
  p.ResetStyle();
}

void CKeyAssignList::DrawRow(u32 n, f32 dx, f32 dy, u32 layer, u8 alpha) const {
  const u32 row = firstRow + n;
  const u32 action = ActionOf(row);
  const bool lit = row == cursor;
  f32 r[4];
  GetRowRect(n, r);
  r[0] += dx;
  r[1] += dy;
  r[2] += dx;
  r[3] += dy;
  // The bar lights up only while the list is active, so it goes dark behind a prompt or message,
  // while the text keeps its lit style.
  DrawOptionRowBar(r, lit && active, layer, alpha);
  const f32 x = r[0], y = r[1];
  CTextPrinter& p = g_TextPrinter;
  // The name stays plain except on the row that waits for a key.
  SetKeyRowTextStyle(lit && waiting, alpha);
  p.Print(GetPadButtonText(action), x + kKeyNameAt[0], y + kKeyNameAt[1], layer);
  if (const SUiSpriteRecord* icon = GetMenuSheetSprite(ActionIcon(action))) {
    const f32 box[4] = {x + kKeyIconBox[0], y + kKeyIconBox[1], x + kKeyIconBox[2], y + kKeyIconBox[3]};
    g_Renderer2D.DrawSpriteInRect(*icon, box, layer, alpha, nullptr, true);
  }
  SetKeyRowTextStyle(lit, alpha);
  p.alignment = 2;
  // Clamping gives kKeyAbsent the same text as kKeyNone.
  const u32 slot = std::min(key[KeyColumnRow(row)], kKeyNone);
  p.Print(GetKeySlotText(slot), x + (kKeyKeyBox[0] + kKeyKeyBox[2]) / 2, y + (kKeyKeyBox[1] + kKeyKeyBox[3]) / 2,
          layer);
  // Actions 0-3 and 12-23 show a fixed label, 4-11 their pad button.
  const char* last = TakesPadButton(action) ? GetPadButtonLabel(pad[row])
                                            : g_MenuTextBank.GetText(kKeyTextList, kKeyFixedLabels[action]);
  p.Print(last, x + (kKeyPadBox[0] + kKeyPadBox[2]) / 2, y + (kKeyPadBox[1] + kKeyPadBox[3]) / 2, layer);
  p.ResetStyle();
}

void CKeyAssignList::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  DrawHeader(dx, dy, layer, alpha);
  // The window as the last update left it.
  for (u32 n = 0; n < kVisibleRows && firstRow + n < kRows; ++n) DrawRow(n, dx, dy, layer, alpha);
}

// ---- the panel -------------------------------------------------------------------------------------------

bool CKeyAssignPanel::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CKeyAssignList>(allocator);
  bar = CMenuScrollBar::Create(allocator);
  if (!list || !bar || !AllocChildren(allocator, 2)) return false;
  // The list only borrows the bar so that Follow can move it; the panel creates and frees both.
  list->bar = bar;
  SetChild(0, list, kDefaultChildLayer, false, false, false, false);
  // After the list: the bar lies over the rows' right ends.
  SetChild(1, bar, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CKeyAssignPanel::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Delete(allocator, bar);
  list = nullptr;
  bar = nullptr;
}

void CKeyAssignPanel::Close() {
  list->Close();
  bar->Close();
  CMenuWindow::Close();
}

void CKeyAssignPanel::BackToBrowsing(CMenuWindow* window) { static_cast<CKeyAssignPanel*>(window)->state = kBrowsing; }

// Writes the defaults to g_GameOptions straight away and reloads the rows from there.
void CKeyAssignPanel::RunDefaults(CMenuWindow* window) {
  auto* p = static_cast<CKeyAssignPanel*>(window);
  if (ValidKeyPlayer(p->player)) ResetPadTable(g_GameOptions, p->player);
  ResetKeyCodes(g_GameOptions);
  // The defaults reach the rows; the saved copies stay what the page opened with.
  CKeyAssignList& l = *p->list;
  // Load would also overwrite the saved copies, and DiffersFromSaved would then report no change.
  // Keeping them aside lets a later cancel notice the defaults and apply them.
  u32 keepKey[CKeyAssignList::kRows], keepPad[CKeyAssignList::kRows];
  std::copy(std::begin(l.savedKey), std::end(l.savedKey), keepKey);
  std::copy(std::begin(l.savedPad), std::end(l.savedPad), keepPad);
  l.Load(p->player);
  std::copy(std::begin(keepKey), std::end(keepKey), l.savedKey);
  std::copy(std::begin(keepPad), std::end(keepPad), l.savedPad);
}

// Drops the edits by loading the rows again, then leaves the closing to the timer in UpdateMain.
void CKeyAssignPanel::RunDiscard(CMenuWindow* window) {
  auto* p = static_cast<CKeyAssignPanel*>(window);
  p->list->Load(p->player);
  p->closeTimer = kDiscardCloseSeconds;
  p->modeWord = 2;
}

void CKeyAssignPanel::RunBindConflict(CMenuWindow* window) {
  auto* p = static_cast<CKeyAssignPanel*>(window);
  p->list->BindConflict();
  p->state = kBrowsing;
}

void CKeyAssignPanel::UpdateInput(f32) {
  if (!ValidKeyPlayer(player)) return;
  if (state == kBrowsing) {
    const u32 pressed = UiGetPad(player).pressed;
    // Returning here leaves the capture to a later update, so the press that starts the wait is
    // not taken as the new button in the same call.
    if (pressed & menu::DecideButtonMask()) {
      UiPlaySe(kSeDecide);
      state = kWaitingForKey;
      list->waiting = 1;
      return;
    }
    if (pressed & kDefaultsButton) {
      UiPlaySe(kSeDecide);
      ShowPrompt(g_MenuTextBank.GetText(kPromptList, kKeyDefaultsQuestion), &RunDefaults, nullptr, 0, 0);
      return;
    }
    list->StepAndScroll(&list->firstRow, nullptr, 1, nullptr);
    list->Follow();
    return;
  }
  // Tested before Capture, so this key ends the wait and is not offered for binding.
  if (menu::IsKeyDown(kEscapeCode)) {
    UiPlaySe(kSeCancel);
    state = kBrowsing;
    list->waiting = 0;
    return;
  }
  const u32 result = list->Capture(player);
  if (result == CKeyAssignList::kWaiting) return;
  // Any result ends the wait, refusals included: after a message the player has to press decide
  // again to retry.
  list->waiting = 0;
  state = kBrowsing;
  switch (result) {
    case CKeyAssignList::kKeyConflict:
    case CKeyAssignList::kPadConflict: {
      // The question is a bank text: formatted as data, never as printf's format.
      char text[512];
      // The prompt names the row that would lose its key or button, which Capture left in
      // conflict.
      const char* const other[] = {GetPadButtonText(CKeyAssignList::ActionOf(list->conflict.otherRow))};
      S_FORMAT_ARGS args;
      args.strings = other;
      args.stringCount = 1;
      FormatText(text, sizeof(text), g_MenuTextBank.GetText(kKeyTextList, kConflictQuestion), args);
      UiPlaySe(kSeDecide);
      ShowPrompt(text, &RunBindConflict, nullptr, 0, 0);
      break;
    }
    case CKeyAssignList::kNoPadButton:
      // The capture played the refusal.
      ShowMessage(g_MenuTextBank.GetText(kKeyTextList, kNoPadButtonMessage), nullptr, 0);
      break;
    case CKeyAssignList::kStickMoved:
    case CKeyAssignList::kNotSelectable:
      // Capture returns these two results silently, so the refusal sound is played here.
      UiPlaySe(kSeRefuse);
      ShowMessage(g_MenuTextBank.GetText(kKeyTextList, kNotSelectableMessage), nullptr, 0);
      break;
    // The bound results need nothing more, as Capture has already changed the row and played the
    // sound.
    default:
      break;
  }
}

u32 CKeyAssignPanel::UpdateMain(f32 dt) {
  list->active = IsBoxBusy() ? 0 : 1;
  if (closeTimer > 0) {
    // dt counts sixtieths of a second. With dt 1, the 0.42 seconds set by RunDiscard still have
    // about 0.003 left after 25 steps, and the panel closes on the 26th.
    closeTimer -= dt / 60.0f;
    if (closeTimer <= 0) {
      closeTimer = 0;
      CloseWithResult(2);
    }
  }
  return stepResult;
}

// ---- the page ------------------------------------------------------------------------------------------

bool CKeyAssignPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CreateMenuObject<CKeyAssignPanel>(allocator);
  help = CreateMenuObject<COptionHelpLine>(allocator);
  if (!panel || !help || !AllocChildren(allocator, 2)) return false;
  SetChild(0, panel, kDefaultChildLayer, false, false, true, false);
  SetChild(1, help, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CKeyAssignPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, help);
  panel = nullptr;
  help = nullptr;
}

// Resets what an earlier opening may have left: the panel's state, the rows with their baseline,
// the scroll position and the timer.
void CKeyAssignPage::OnOpen() {
  panel->player = param;
  panel->state = CKeyAssignPanel::kBrowsing;
  panel->list->Load(param);
  panel->list->SetRange(static_cast<i32>(param), CKeyAssignList::kRows, CKeyAssignList::kVisibleRows, 0, 1, 0);
  panel->list->firstRow = 0;
  panel->bar->SetGeometry(CKeyAssignList::kScrollBarOrigin, CKeyAssignList::kScrollBarSize,
                          static_cast<i32>(CKeyAssignList::kRows), static_cast<i32>(CKeyAssignList::kVisibleRows), 1,
                          CMenuScrollBar::kStyleSprites);
  // Follow comes after the range, firstRow and the bar's geometry are set, because it works from
  // them to place the bar.
  panel->list->Follow();
  captionMessage = kBrowseCaption;
  iconIndex = kKeyTitleIcon;
  help->SetText(kBrowseHelp, COptionHelpLine::kList18);
  // A negative timer means no delayed close is pending; UpdateMain counts only above 0.
  timer = -1;
}

bool CKeyAssignPage::PanelBusy() const { return panel->IsBoxBusy(); }

// Cancel is the way out that saves: changed rows are stored and applied, and the page closes with
// 2 whether or not anything changed. It is ignored during a wait, where the same button may be the
// one being captured, and while a box is up.
void CKeyAssignPage::UpdateInput(f32) {
  if (PanelBusy() || panel->state != CKeyAssignPanel::kBrowsing) return;
  if (!(UiGetPad(param).pressed & menu::CancelButtonMask())) return;
  if (panel->list->DiffersFromSaved()) {
    panel->list->Store(param);
    ApplyOptions(g_GameOptions);
    changed = 1;
  }
  UiPlaySe(kSeCancel);
  CloseWithResult(2);
}

u32 CKeyAssignPage::UpdateMain(f32 dt) {
  // The panel is stepped first, so the caption and help below match the state it has just reached.
  panel->Step(dt);
  const bool waiting = panel->state == CKeyAssignPanel::kWaitingForKey;
  const bool takesPad = CKeyAssignList::TakesPadButton(CKeyAssignList::ActionOf(panel->list->cursor));
  // While waiting, the caption depends on whether the cursor's action accepts a pad button or only
  // a key.
  captionMessage = !waiting ? kBrowseCaption : takesPad ? kWaitPadCaption : kWaitKeyCaption;
  help->SetText(waiting ? kWaitHelp : kBrowseHelp, COptionHelpLine::kList18);
  if (timer > 0) {
    timer -= dt / 60.0f;
    if (timer <= 0) CloseWithResult(2);
  }
  return stepResult;
}

CMenuWindow* CreateKeyAssignPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CKeyAssignPage>(allocator);
}
