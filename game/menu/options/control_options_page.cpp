/*
 * Shows five control settings of one player as selector rows and moves them between the rows and
 * g_GameOptions. ReadBlock and WriteBlock translate between the player's bytes and the shown
 * choices, and loading, storing, resetting and restoring go through them, so a change to one needs
 * the matching change in the other. The pad button and key assignment pages are optional pointers
 * that take part in the defaults and in the check for changes.
 */
#include "game/menu/options/control_options_page.h"

#include <algorithm>

#include "game/data/game_options.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/key_assign_page.h"
#include "game/menu/options/options_host.h"
#include "game/menu/options/pad_button_page.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kControlRows = 5;
constexpr u32 kControlTitles[kControlRows] = {172, 173, 174, 175, 176};  // menu list 6
constexpr u32 kControlHelp[kControlRows] = {120, 76, 77, 78, 79};        // menu list 7
constexpr u32 kKeyRowHelp = 91;                                          // menu list 18
constexpr u32 kOnOffLabels[2] = {154, 155}, kAxisLabels[2] = {158, 159};
constexpr u32 kSpeedSteps = 16;
constexpr u32 kHostKeyResult = 4;

// Player bytes outside players 0 and 1 are not read or written.
bool ValidPlayer(u32 player) { return player < CGameOptions::kPlayerCount; }

}  // namespace

CControlOptionsPage::CControlOptionsPage()
    : COptionsSettingsPage({kControlRows, COptionRowList::kKindControls, 280, 281, 19, 1}) {}

// Both setters also write mode and reload, so the later of the two calls decides them for the
// whole page.
void CControlOptionsPage::SetPadPage(CPadButtonPage* page, u32 pageMode, u32 reloadFlag) {
  padPage = page;
  mode = pageMode;
  reload = reloadFlag;
}

void CControlOptionsPage::SetKeyPage(CKeyAssignPage* page, u32 pageMode, u32 reloadFlag) {
  keyPage = page;
  mode = pageMode;
  reload = reloadFlag;
}

// The last row is the speed slider and the others are two-way switches. LoadRows relies on this
// split when it casts the switch rows to COptionChoiceSelector.
COptionSelector* CControlOptionsPage::CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) {
  if (row == kControlRows - 1) return CreateOptionSliderSelector(allocator);
  return CreateOptionSwitchSelector(allocator);
}

// Fills the values in row order. For a player outside 0 and 1 they stay 0, and bytes out of range
// are brought into range: a speed byte of 200 is shown as 15.
void CControlOptionsPage::ReadBlock(u32 (&values)[5]) const {
  std::fill(std::begin(values), std::end(values), 0u);
  if (!ValidPlayer(param)) return;
  const CGameOptions& o = g_GameOptions;
  values[0] = optionhost::InvertedChoice(o.m_padSetting[param]);
  values[1] = optionhost::ClampChoice(o.m_player144[param], 2);
  values[2] = optionhost::ClampChoice(o.m_player146[param], 2);
  values[3] = optionhost::InvertedChoice(o.m_player152[param]);
  values[4] = optionhost::ClampChoice(o.m_player150[param], kSpeedSteps);
}

void CControlOptionsPage::WriteBlock(const u32 (&values)[5]) {
  if (!ValidPlayer(param)) return;
  CGameOptions& o = g_GameOptions;
  // Rows 0 and 3 show the inverse of their byte: a byte of 1 reads as choice 0, and choice 0
  // writes back 1 - 0 = 1.
  o.m_padSetting[param] = static_cast<u8>(1 - std::min(values[0], 1u));
  o.m_player144[param] = static_cast<u8>(std::min(values[1], 1u));
  o.m_player146[param] = static_cast<u8>(std::min(values[2], 1u));
  o.m_player152[param] = static_cast<u8>(1 - std::min(values[3], 1u));
  o.m_player150[param] = static_cast<u8>(std::min(values[4], kSpeedSteps - 1));
}

void CControlOptionsPage::LoadRows() {
  u32 values[kControlRows];
  ReadBlock(values);
  for (u32 row = 0; row < kControlRows; ++row) {
    COptionSelector* s = selectors[row];
    if (row == kControlRows - 1) {
      s->Setup(param, kSpeedSteps, values[row]);
    } else {
      s->Setup(param, 2, values[row]);
      auto* choice = static_cast<COptionChoiceSelector*>(s);
      const u32* labels = row == 1 || row == 2 ? kAxisLabels : kOnOffLabels;
      for (u32 i = 0; i < 2; ++i) choice->choices[i] = g_MenuTextBank.GetText(kOptionLabelList, labels[i]);
    }
    s->PlaceOnRow(row, kOptionSelectorRight);
    s->title = g_MenuTextBank.GetText(kOptionLabelList, kControlTitles[row]);
  }
}

void CControlOptionsPage::StoreRows() {
  u32 values[kControlRows];
  for (u32 row = 0; row < kControlRows; ++row) values[row] = GetValue(row);
  WriteBlock(values);
  ApplyOptions(g_GameOptions);
}

// Writes the defaults into g_GameOptions first, then reads them back, so the selectors show what
// the block now holds. ResetKeyCodes takes no player: the key codes are shared, and either
// player's reset replaces them.
void CControlOptionsPage::ResetRows() {
  if (!ValidPlayer(param)) return;
  ResetControlDefaults(g_GameOptions, param);
  ResetPadTable(g_GameOptions, param);
  ResetKeyCodes(g_GameOptions);
  u32 values[kControlRows];
  ReadBlock(values);
  for (u32 row = 0; row < kControlRows; ++row) selectors[row]->SetValue(values[row]);
  if (padPage) padPage->Load(param, 0);
  if (keyPage) keyPage->RestoreSaved();
}

// The remembered values are shown choices, not raw bytes, so they go through WriteBlock, which
// inverts rows 0 and 3 again.
void CControlOptionsPage::RestoreStoredRows() {
  u32 values[kControlRows];
  std::copy(remembered, remembered + kControlRows, values);
  WriteBlock(values);
  ApplyOptions(g_GameOptions);
  if (padPage) padPage->RestoreCapture();
}

void CControlOptionsPage::GetHelp(u32 row, u32* id, u32* list) const {
  if (row < kControlRows) {
    *id = kControlHelp[row];
    *list = COptionHelpLine::kList7;
  } else {
    *id = kKeyRowHelp;
    *list = COptionHelpLine::kList18;
  }
}

// A page that was not handed over counts as unchanged.
bool CControlOptionsPage::ExtraDiffers() const {
  return (padPage && padPage->DiffersFromCapture()) || (keyPage && keyPage->DiffersFromSaved());
}

void CControlOptionsPage::OnDiscardAsked() {
  if (mode != 0) return;
  SetListHighlight(false);
  for (u32 row = 0; row < kControlRows; ++row) selectors[row]->active = 0;
}

void CControlOptionsPage::OnDecideExtraRow(u32 row) {
  if (row != kKeyRow) return;
  UiPlaySe(kSeDecide);
  // Confirm closes with 1 in mode 2 as well, so the key row needs a result of its own there for
  // the host to tell them apart.
  CloseWithResult(mode == 2 ? kHostKeyResult : 1);
}

COptionsSettingsPage* CreateControlOptionsPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CControlOptionsPage>(allocator);
}
