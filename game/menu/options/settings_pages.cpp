/*
 * Runs the game, sound, display and graphics option pages on one shared page, which owns a row
 * list, a selector per value row and a help line. Opening loads the stored values into the
 * selectors and remembers them; each frame then steps the selectors, the list and the page's own
 * AfterStep. Confirm hands the selectors to the page's StoreRows if something differs, while
 * cancel compares them with the remembered values and may ask before discarding. The values live
 * in the global options block, a progress byte or the host's config. Some pages write there before
 * confirm, so their RestoreStoredRows has to undo it from the remembered values.
 */
#include "game/menu/options/settings_pages.h"

#include <algorithm>
#include <cassert>

#include "game/data/game_options.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/options_host.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kSelectorLayer = 8, kListLayer = 7, kHelpLayer = 7;
constexpr u32 kDefaultsHelp = 108, kConfirmHelp = 109;  // menu list 7

const char* MenuText(u32 list, u32 entry) { return g_MenuTextBank.GetText(list, entry); }

// Reaches a field of the options block by its byte offset, without a range check. The offsets in
// kGameBytes therefore depend on the block's layout and must change with it.
u8& OptionByte(u32 offset) { return reinterpret_cast<u8*>(&g_GameOptions)[offset]; }

// ---- the game options page's rows
constexpr u32 kGameRows = 8;
// Entry 0 is only a filler: row 0 is kept in g_ProgressData, so the loops over these offsets start
// at row 1 or branch on row 0.
constexpr u32 kGameBytes[kGameRows] = {0, 156, 158, 157, 161, 162, 154, 163};  // rows 1-7
constexpr u32 kGameTitles[kGameRows] = {140, 161, 162, 163, 164, 165, 166, 167};
constexpr u32 kGameChoices[4] = {178, 179, 180, 181};
constexpr u32 kOnOffChoices[2] = {154, 155}, kRow4Choices[2] = {156, 157};
constexpr u32 kBattleOptionChoices = 4;

// ---- the sound page's rows: the volume each shows (music, movie, sound effects, voices)
constexpr u32 kSoundRows = 4;
// Rows and volumes are in different orders: row 1 edits m_volumes[3] and row 3 edits m_volumes[2].
constexpr u32 kSoundVolumes[kSoundRows] = {0, 3, 1, 2};
constexpr u32 kSoundTitles[kSoundRows] = {168, 169, 170, 171};
constexpr u32 kVolumeSteps = 16;
constexpr u32 kVoiceChannel = 0, kVoiceFadeMs = 233;

// ---- the display page's rows
constexpr u32 kDisplayRows = 4;
constexpr u32 kDisplayTitles[kDisplayRows] = {8, 9, 13, 11};  // menu list 18
constexpr u32 kDisplayChoices[2] = {58, 59};
constexpr u32 kDefaultResolution = 9;

// ---- the graphics page's rows
constexpr u32 kGraphicsRows = 11;
// This table and the counts, titles and choices below share the row as index, so a row must be
// added or moved in all of them together.
constexpr u32 kGraphicsSettings[kGraphicsRows] = {
    kOptionSettingQualityPreset, kOptionSettingCrowdDensity, kOptionSettingTexFilter,  kOptionSettingParticlesQuality,
    kOptionSettingEnvQuality,    kOptionSettingReflection,   kOptionSettingShadows,    kOptionSettingGrassQuality,
    kOptionSettingLightShaft,    kOptionSettingAntiAlias,    kOptionSettingAo,
};
constexpr u32 kGraphicsCounts[kGraphicsRows] = {4, 3, 3, 3, 2, 3, 4, 2, 2, 2, 2};
constexpr u32 kGraphicsTitles[kGraphicsRows] = {51, 35, 38, 44, 45, 46, 47, 48, 40, 43, 49};
// Rows with fewer than four choices are padded with 0. The padding is not looked up, because
// SetChoices stops at the row's count.
constexpr u32 kGraphicsChoices[kGraphicsRows][4] = {
    {63, 292, 65, 66}, {67, 68, 291, 0}, {63, 64, 65, 0}, {63, 64, 65, 0}, {63, 65, 0, 0}, {63, 64, 59, 0},
    {63, 64, 65, 59},  {58, 59, 0, 0},   {58, 59, 0, 0},  {58, 59, 0, 0},  {58, 59, 0, 0},
};
// The last of row 0's four choices. AfterStep selects it when a single quality row is changed by
// hand.
constexpr u32 kCustomPreset = 3;

// Writes all kMaxChoices labels, not just the first n, so a selector set up again with fewer
// choices keeps no label from before.
void SetChoices(COptionChoiceSelector* s, u32 list, const u32* entries, u32 n) {
  for (u32 i = 0; i < COptionChoiceSelector::kMaxChoices; ++i) s->choices[i] = i < n ? MenuText(list, entries[i]) : "";
}

}  // namespace

// ---- the shared page ------------------------------------------------------------------------------

bool COptionsSettingsPage::OnInit(orgl::IMemoryAllocator* allocator) {
  // The selectors, the remembered values and the step results are indexed by value row, so more
  // rows than kMaxValueRows would run past fixed arrays.
  assert(info.valueRows <= kMaxValueRows);
  list = CreateList(allocator);
  helpLine = CreateOptionHelpLine(allocator);
  if (!list || !helpLine) return false;
  for (u32 row = 0; row < info.valueRows; ++row) {
    selectors[row] = CreateSelector(allocator, row);
    if (!selectors[row]) return false;
  }
  // The list is child 0, row r's selector is child r + 1 and the help line comes last. The 11
  // graphics rows thus need 13 children, with the help line at index 12.
  if (!AllocChildren(allocator, info.valueRows + 2)) return false;
  SetChild(0, list, kListLayer, true, false, true, false);
  for (u32 row = 0; row < info.valueRows; ++row)
    SetChild(row + 1, selectors[row], kSelectorLayer, true, false, true, DrawsSelectors());
  SetChild(info.valueRows + 1, helpLine, kHelpLayer, true, false, false, false);
  return true;
}

// Walks the whole selector array, including slots this page did not fill. The pointers are cleared
// because GetValue, ListRow and the list helpers test them for null.
void COptionsSettingsPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (COptionSelector*& s : selectors) {
    CMenuObject::Destroy(allocator, s);
    s = nullptr;
  }
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, helpLine);
  list = nullptr;
  helpLine = nullptr;
}

// Gives 0 for a row without a selector, such as the defaults and confirm rows, so a list row can
// be passed in unchecked.
u32 COptionsSettingsPage::GetValue(u32 row) const {
  return row < info.valueRows && selectors[row] ? selectors[row]->GetValue() : 0;
}

// Takes the baseline that Differs compares with and RunDiscard returns to. It must run after
// LoadRows, once the selectors hold the stored values.
void COptionsSettingsPage::Remember() {
  for (u32 row = 0; row < info.valueRows; ++row) remembered[row] = GetValue(row);
}

// Rows that RowCounts rejects are left out, so a change there neither brings up the discard
// question nor by itself causes a store.
bool COptionsSettingsPage::Differs() const {
  for (u32 row = 0; row < info.valueRows; ++row)
    if (RowCounts(row) && GetValue(row) != remembered[row]) return true;
  return false;
}

// The list functions from here to SetRowEnabled cast the list to COptionRowList. A page that
// creates another list class must override those it uses, as the graphics page does.
CMenuObject* COptionsSettingsPage::CreateList(orgl::IMemoryAllocator* allocator) {
  return CreateOptionRowList(allocator);
}

void COptionsSettingsPage::OpenList(u32 row) {
  auto* rows = static_cast<COptionRowList*>(list);
  rows->rowKind = info.rowKind;
  rows->Setup(RowCount(), param, mode == 2);
  rows->SelectRow(row);
}

u32 COptionsSettingsPage::ListRow() const { return list ? static_cast<const COptionRowList*>(list)->GetRow() : 0; }

void COptionsSettingsPage::SetListHighlight(bool on) {
  if (list) static_cast<COptionRowList*>(list)->highlight = on ? 1 : 0;
}

void COptionsSettingsPage::SetRowEnabled(u32 row, bool on) {
  if (list) static_cast<COptionRowList*>(list)->SetRowEnabled(row, on);
}

// The two button rows have fixed texts and the other rows ask the page. If GetHelp leaves the id
// alone, the line gets kNoText. The caption also depends on whether the row has a value.
void COptionsSettingsPage::ShowHelp(u32 row) {
  u32 id = COptionHelpLine::kNoText, which = COptionHelpLine::kList7;
  if (IsDefaultsRow(row)) {
    id = kDefaultsHelp;
  } else if (IsConfirmRow(row)) {
    id = kConfirmHelp;
  } else {
    GetHelp(row, &id, &which);
  }
  helpLine->SetText(id, which);
  captionMessage = row < info.valueRows ? info.valueCaption : info.buttonCaption;
}

// The order matters: BeforeOpen prepares what LoadRows reads, Remember needs the loaded selectors,
// and OnListOpened needs a list that OpenList has already set up.
void COptionsSettingsPage::OnOpen() {
  closeCountdown = 0;
  BeforeOpen();
  if (ReadsStoredValues()) {
    LoadRows();
    Remember();
  } else {
    for (u32 row = 0; row < info.valueRows; ++row) selectors[row]->Open();
  }
  // No selector takes part until UpdateMain has stepped the list and found the row under the
  // cursor.
  for (u32 row = 0; row < info.valueRows; ++row) selectors[row]->active = 0;
  const u32 start = StartRow();
  OpenList(start);
  OnListOpened();
  helpLine->Open();
  ShowHelp(ListRow());
  iconGroup = info.titleIcon;
  iconIndex = -1;
}

u32 COptionsSettingsPage::UpdateMain(f32 dt) {
  // Set by RunDiscard. While it counts, neither the selectors nor the list are stepped and
  // AfterStep does not run; the update that brings it to 0 closes the page.
  if (closeCountdown > 0) {
    if (--closeCountdown == 0) CloseWithResult(2);
    return 0;
  }
  u32 results[kMaxValueRows] = {};
  // Selectors step before the list, with the active flags of the previous update. A row the cursor
  // has just reached therefore reacts from the next update on.
  for (u32 row = 0; row < info.valueRows; ++row) results[row] = selectors[row]->Step(dt);
  list->Step(dt);
  AfterStep(results);
  const u32 row = ListRow();
  // A prompt asked for this step keeps the selectors as it left them.
  if (!IsBoxBusy()) {
    // On a button row no index matches, so all selectors go inactive.
    for (u32 r = 0; r < info.valueRows; ++r) selectors[r]->active = r == row ? 1 : 0;
    SetListHighlight(true);
  }
  ShowHelp(row);
  return 0;
}

void COptionsSettingsPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const u32 row = ListRow();
  if (GetPromptBox()) GetPromptBox()->pad = static_cast<i32>(param);
  // Decide is handled first and returns, so when both buttons are pressed in one frame cancel is
  // ignored. On a value row decide only records the row here.
  if (pressed & menu::DecideButtonMask()) {
    lastDecidedRow = row;
    if (IsDefaultsRow(row)) {
      UiPlaySe(kSeDecide);
      OnDefaultsAsked();
      ShowPrompt(MenuText(kOptionQuestionList, kDefaultsQuestion), &RunDefaults, nullptr, 0, 0);
    } else if (IsConfirmRow(row)) {
      // Stores before closing, so the new values and the changed flag are in place when the page
      // reports its result.
      StoreChanges();
      UiPlaySe(kSeDecide);
      CloseWithResult(ConfirmResult());
    } else if (row >= info.valueRows) {
      OnDecideExtraRow(row);
    }
    return;
  }
  if (!(pressed & menu::CancelButtonMask()) || busy) return;
  // Runs before it is known whether the page closes, so it also takes effect when the discard
  // question follows and is answered with no.
  OnCancel();
  UiPlaySe(kSeCancel);
  // Mode 2 closes without asking. An extra difference counts only on pages that opt in through
  // CancelAsksAboutExtra.
  if (mode != 2 && (Differs() || (CancelAsksAboutExtra() && ExtraDiffers()))) {
    OnDiscardAsked();
    ShowPrompt(MenuText(kOptionQuestionList, kDiscardQuestion), &RunDiscard, nullptr, DiscardPromptSound(), 0);
    return;
  }
  CloseWithResult(2);
}

// Confirming an unchanged page leaves the changed flag alone and skips StoreRows, which on the
// display page could switch the display mode.
void COptionsSettingsPage::StoreChanges() {
  if (!Differs() && !ExtraDiffers()) return;
  changed = 1;
  StoreRows();
}

void COptionsSettingsPage::RunDefaults(CMenuWindow* window) { static_cast<COptionsSettingsPage*>(window)->ResetRows(); }

// Yes action of the discard question. The selectors go back first, then the page undoes what it
// wrote before confirm. The page closes a few frames later through UpdateMain's countdown.
void COptionsSettingsPage::RunDiscard(CMenuWindow* window) {
  auto* page = static_cast<COptionsSettingsPage*>(window);
  for (u32 row = 0; row < page->info.valueRows; ++row) page->selectors[row]->SetValue(page->remembered[row]);
  page->RestoreStoredRows();
  page->closeCountdown = kCloseFrames;
}

// ---- the game options page -------------------------------------------------------------------------

CGameOptionsPage::CGameOptionsPage() : COptionsSettingsPage({kGameRows, COptionRowList::kKindGame, 275, 276, 17}) {}

// LoadRows casts every selector of this page to COptionChoiceSelector, so both factories must
// return that class or one derived from it.
COptionSelector* CGameOptionsPage::CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) {
  if (row == 0) return CreateGameOptionsChoiceSelector(allocator);
  return CreateOptionSwitchSelector(allocator);
}

void CGameOptionsPage::LoadRows() {
  for (u32 row = 0; row < kGameRows; ++row) {
    auto* s = static_cast<COptionChoiceSelector*>(selectors[row]);
    if (row == 0) {
      s->Setup(param, kBattleOptionChoices, g_ProgressData.m_settingByte);
      SetChoices(s, kOptionLabelList, kGameChoices, 4);
    } else {
      // The byte is the reverse of the choice, matching StoreRows: choice 0 is stored as 1 and
      // choice 1 as 0.
      s->Setup(param, 2, optionhost::InvertedChoice(OptionByte(kGameBytes[row])));
      SetChoices(s, kOptionLabelList, row == 4 ? kRow4Choices : kOnOffChoices, 2);
    }
    s->PlaceOnRow(row, kOptionSelectorRight);
    s->title = MenuText(kOptionLabelList, kGameTitles[row]);
  }
}

// In mode 0 row 0 is switched off in both the list and its selector. The store, reset and restore
// functions skip it under the same condition.
void CGameOptionsPage::OnListOpened() {
  const bool offered = mode != 0;
  SetRowEnabled(0, offered);
  selectors[0]->enabled = offered ? 1 : 0;
}

void CGameOptionsPage::StoreRows() {
  if (mode != 0) g_ProgressData.m_settingByte = static_cast<u8>(GetValue(0));
  // The subtraction is unsigned, so it relies on these selectors holding only 0 or 1, as set up
  // with two choices.
  for (u32 row = 1; row < kGameRows; ++row) OptionByte(kGameBytes[row]) = static_cast<u8>(1 - GetValue(row));
}

// The defaults go into the block at once and the selectors are then read back from it, so both
// resets must come first. Row 0 has no default here and returns to the stored progress byte.
void CGameOptionsPage::ResetRows() {
  ResetGameOptionDefaults(g_GameOptions);
  ResetGameOptionByte163(g_GameOptions);
  for (u32 row = 1; row < kGameRows; ++row)
    selectors[row]->SetValue(optionhost::InvertedChoice(OptionByte(kGameBytes[row])));
  if (mode != 0) selectors[0]->SetValue(g_ProgressData.m_settingByte);
}

// Needed because ResetRows changes the block before confirm. It turns the remembered choices back
// into bytes with the same reversal as StoreRows.
void CGameOptionsPage::RestoreStoredRows() {
  if (mode != 0) g_ProgressData.m_settingByte = static_cast<u8>(remembered[0]);
  for (u32 row = 1; row < kGameRows; ++row) OptionByte(kGameBytes[row]) = static_cast<u8>(1 - remembered[row]);
}

// The help texts are consecutive: row 0 shows 63 and row 7 shows 70. The sound page's texts follow
// from 71.
void CGameOptionsPage::GetHelp(u32 row, u32* id, u32* list) const {
  *id = 63 + row;
  *list = COptionHelpLine::kList7;
}

// ---- the sound page ------------------------------------------------------------------------------------

CSoundOptionsPage::CSoundOptionsPage() : COptionsSettingsPage({kSoundRows, COptionRowList::kKindSound, 277, 278, 18}) {}

COptionSelector* CSoundOptionsPage::CreateSelector(orgl::IMemoryAllocator* allocator, u32) {
  return CreateOptionSliderSelector(allocator);
}

void CSoundOptionsPage::LoadRows() {
  for (u32 row = 0; row < kSoundRows; ++row) {
    COptionSelector* s = selectors[row];
    s->Setup(param, kVolumeSteps, g_GameOptions.m_volumes[kSoundVolumes[row]]);
    s->PlaceOnRow(row, kOptionBarRight);
    s->title = MenuText(kOptionLabelList, kSoundTitles[row]);
  }
}

// Overwrites the block with the slider values on each step, so while the page is open only the
// remembered array still holds the old volumes. Values are capped at 15, the last of the 16 steps.
void CSoundOptionsPage::AfterStep(const u32 (&)[kMaxValueRows]) {
  // Heard at once: the block follows the sliders every frame.
  for (u32 row = 0; row < kSoundRows; ++row)
    g_GameOptions.m_volumes[kSoundVolumes[row]] = std::min(GetValue(row), kVolumeSteps - 1);
  optionhost::ApplyVolumes();
}

void CSoundOptionsPage::StoreRows() {
  for (u32 row = 0; row < kSoundRows; ++row)
    g_GameOptions.m_volumes[kSoundVolumes[row]] = std::min(GetValue(row), kVolumeSteps - 1);
}

void CSoundOptionsPage::ResetRows() {
  g_GameOptions.ResetVolumes();
  // The sliders must follow the reset block, or the next AfterStep would write their old values
  // over the defaults.
  for (u32 row = 0; row < kSoundRows; ++row) selectors[row]->SetValue(g_GameOptions.m_volumes[kSoundVolumes[row]]);
  ApplyOptions(g_GameOptions);
}

// Applies the volumes itself, because UpdateMain skips AfterStep during the closing countdown that
// follows a discard.
void CSoundOptionsPage::RestoreStoredRows() {
  for (u32 row = 0; row < kSoundRows; ++row)
    g_GameOptions.m_volumes[kSoundVolumes[row]] = std::min(remembered[row], kVolumeSteps - 1);
  optionhost::ApplyVolumes();
}

// Keeps the sliders still behind the question: UpdateMain does not touch the active flags while
// the prompt box is busy.
void CSoundOptionsPage::OnDefaultsAsked() {
  for (u32 row = 0; row < kSoundRows; ++row) selectors[row]->active = 0;
}

void CSoundOptionsPage::OnCancel() { menu::StopVoice(kVoiceChannel, kVoiceFadeMs, 1); }

void CSoundOptionsPage::GetHelp(u32 row, u32* id, u32* list) const {
  *id = 71 + row;
  *list = COptionHelpLine::kList7;
}

// ---- the display page -------------------------------------------------------------------------------------

CDisplayOptionsPage::CDisplayOptionsPage()
    : COptionsSettingsPage({kDisplayRows, COptionRowList::kKindDisplay, 275, 276, 88}) {}

// Row 1 gets its own selector class, so LoadRows must not cast it to COptionChoiceSelector or give
// it choice labels.
COptionSelector* CDisplayOptionsPage::CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) {
  if (row == 1) return CreateResolutionSelector(allocator);
  return CreateOptionSwitchSelector(allocator);
}

// Comes before LoadRows, which already asks which resolutions are available.
void CDisplayOptionsPage::BeforeOpen() { optionhost::RefreshDisplayModes(); }

void CDisplayOptionsPage::LoadRows() {
  const u32 stored = optionhost::GetConfig(kOptionSettingResolution);
  // Vsync is stored the other way round from its choice, so choice 0 means 1 in the config. Window
  // mode and movie mode are stored as chosen.
  const u32 values[kDisplayRows] = {optionhost::GetConfig(kOptionSettingWindowMode), AvailableResolutionOr(stored, stored),
                                    optionhost::InvertedChoice(optionhost::GetConfig(kOptionSettingVsync)),
                                    optionhost::GetConfig(kOptionSettingMovieMode)};
  for (u32 row = 0; row < kDisplayRows; ++row) {
    COptionSelector* s = selectors[row];
    if (row == 1) {
      s->Setup(param, kResolutionRowCount, values[row]);
      s->pageSize = 1;
    } else {
      s->Setup(param, 2, values[row]);
      SetChoices(static_cast<COptionChoiceSelector*>(s), kOptionKeyList, kDisplayChoices, 2);
    }
    s->PlaceOnRow(row, kOptionSelectorRight);
    s->title = MenuText(kOptionKeyList, kDisplayTitles[row]);
  }
}

void CDisplayOptionsPage::StoreRows() {
  optionhost::SetConfig(kOptionSettingWindowMode, GetValue(0));
  optionhost::SetConfig(kOptionSettingResolution, GetValue(1));
  optionhost::SetConfig(kOptionSettingVsync, 1 - GetValue(2));
  optionhost::SetConfig(kOptionSettingMovieMode, GetValue(3));
  bool displayChanged = false;
  // Only rows 0 to 2 need the display mode applied. If just the movie mode changed, saving the
  // config is enough.
  for (u32 row = 0; row < 3; ++row) displayChanged |= GetValue(row) != remembered[row];
  if (!displayChanged) {
    optionhost::SaveConfig();
    return;
  }
  const u32 flag = mode == 0 ? 1 : 0;
  if (!optionhost::ApplyDisplayMode(flag)) {
    // Back to the resolution that worked, once.
    selectors[1]->SetValue(remembered[1]);
    optionhost::SetConfig(kOptionSettingResolution, remembered[1]);
    (void)optionhost::ApplyDisplayMode(flag);
  }
  optionhost::StoreSync(1 - GetValue(2), GetValue(2) != remembered[2]);
  // Saved after the retry, so a resolution that was put back is the one that gets written.
  optionhost::SaveConfig();
}

// Changes only the selectors. The config keeps its values until StoreRows, so discarding defaults
// on this page needs no config write here.
void CDisplayOptionsPage::ResetRows() {
  selectors[0]->SetValue(1);
  selectors[1]->SetValue(AvailableResolutionOr(kDefaultResolution, optionhost::GetConfig(kOptionSettingResolution)));
  selectors[2]->SetValue(0);
  selectors[3]->SetValue(0);
}

void CDisplayOptionsPage::GetHelp(u32 row, u32* id, u32* list) const {
  *id = 19 + row;
  *list = COptionHelpLine::kList18;
}

// ---- the graphics page's row list -------------------------------------------------------------------

bool CGraphicsRowList::Init(orgl::IMemoryAllocator* allocator) {
  if (!CMenuList::Init(allocator)) return false;
  bar = CMenuScrollBar::Create(allocator);
  scrollBar = bar;  // opened and closed with the list
  return bar != nullptr;
}

// Both pointers name the same bar, so it is deleted once and both are cleared.
void CGraphicsRowList::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Delete(allocator, bar);
  bar = scrollBar = nullptr;
}

void CGraphicsRowList::Setup(u32 player, bool host) {
  ownerPlayer = player;
  hostConfirm = host ? 1 : 0;
  highlight = 1;
  count = kRows;
  pageSize = 10;
  firstScroll = 0;
  // The bar starts one row pitch below the top because row 0 stays fixed in slot 0 and only the
  // rows below it scroll.
  static constexpr f32 kBarOrigin[2] = {kOptionBarRight, kOptionRowTop + kOptionRowPitch};
  static constexpr f32 kBarSize[2] = {24, kOptionRowPitch * kSlots};
  bar->SetGeometry(kBarOrigin, kBarSize, kScrollRows, kSlots, 0, CMenuScrollBar::kStyleSprites);
}

// Call after Setup, which supplies the player and scrolls to the top. A scrolling row is brought
// to the first scrolling slot unless that would leave empty slots at the end; row 0 and the
// buttons keep the top position.
void CGraphicsRowList::SelectRow(u32 row) {
  cursor = std::min(row, kRows - 1);
  playerActive[0] = 1;
  playerActive[1] = 0;
  player2Cursor = kNoCursor;
  pad = static_cast<i32>(ownerPlayer);
  if (cursor >= 1 && cursor <= kScrollRows) {
    firstScroll = std::min(cursor - 1, kScrollRows - kSlots);
    bar->SetPosition(static_cast<i32>(cursor - 1));
  }
  slideKind = kSlideLeft;
  Open();
}

// Slot 0 belongs to row 0 and the scrolling rows use slots 1 to kSlots. With firstScroll at 2, row
// 3 is in slot 1 and row 2 gives -1, as do the two button rows.
i32 CGraphicsRowList::SlotOf(u32 row) const {
  if (row == 0) return 0;
  if (row > kScrollRows || row <= firstScroll) return -1;
  const u32 slot = row - firstScroll;
  return slot <= kSlots ? static_cast<i32>(slot) : -1;
}

u32 CGraphicsRowList::Update(f32 dt) {
  bar->Step(dt);
  if (state == kOpening) {
    if (IsAnimDone()) Show();
    return 0;
  }
  if (state == kClosing) {
    if (IsAnimDone()) Hide();
    return 0;
  }
  if (state != kOpen || !inputOn) return 0;
  const u32 from = cursor;
  cursor = StepCursorByPad(static_cast<i32>(ownerPlayer), from, kRows, nullptr, 1, nullptr);
  // Scrolls just far enough to keep the cursor visible: moving up past the edge puts its row in
  // slot 1, moving down puts it in slot kSlots. Row 0 and the buttons leave the window as it was.
  if (cursor >= 1 && cursor <= kScrollRows) {
    if (cursor - 1 < firstScroll) firstScroll = cursor - 1;
    if (cursor - 1 >= firstScroll + kSlots) firstScroll = cursor - kSlots;
    bar->SetPosition(static_cast<i32>(cursor - 1));
  }
  // 3 reports that the cursor moved.
  return cursor != from ? 3 : 0;
}

void CGraphicsRowList::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 dx = GetSlideX(slideKind), dy = GetSlideY(slideKind);
  for (u32 row = 0; row <= kScrollRows; ++row) {
    const i32 slot = SlotOf(row);
    if (slot < 0) continue;
    f32 r[4];
    // Placed by slot, not by row, so the bars keep their positions while the rows scroll through
    // them.
    GetOptionRowRect(static_cast<u32>(slot), kOptionBarRight, r);
    r[0] += dx;
    r[2] += dx;
    r[1] += dy;
    r[3] += dy;
    const bool lit = row == cursor && IsOpen() && highlight;
    DrawOptionRowBar(r, lit, layer, alpha);
  }
  // The two buttons: their pictures, the lit one under the cursor; the label
  // while the picture is not loaded.
  static constexpr f32 kButtonTops[2] = {804, 880};
  const u32 pairs[2] = {COptionRowList::kDefaultsPair,
                        hostConfirm ? COptionRowList::kHostConfirmPair : COptionRowList::kConfirmPair};
  for (u32 b = 0; b < 2; ++b) {
    const bool lit = cursor == kScrollRows + 1 + b;
    // The lit button stands 18 pixels further left than the unlit one, at x 258 instead of 276
    // before any slide.
    const f32 x = 198 + dx + (lit ? 60 : 78), y = kButtonTops[b] + dy;
    const SUiSpriteRecord* image = g_ImageBank.GetSprite(GetPairedImageId(pairs[b], lit ? 1 : 0));
    // The height test also protects the division below, which scales the picture to 64 pixels high
    // and keeps its proportions: 128 by 32 becomes 256 by 64.
    if (image && image->height > 0.0f) {
      const f32 box[4] = {x, y, x + image->width * 64.0f / image->height, y + 64};
      g_Renderer2D.DrawSpriteInRect(*image, box, layer, alpha, nullptr, true);
    } else {
      SetOptionTextStyle(lit, true, alpha);
      g_TextPrinter.Print(g_MenuTextBank.GetText(kOptionEntryList, b == 0 ? COptionRowList::kDefaultsLabel
                                                                             : COptionRowList::kConfirmLabel),
                          x, y, layer);
      g_TextPrinter.ResetStyle();
    }
  }
  bar->Render(layer);
}

// ---- the graphics page -----------------------------------------------------------------------------------

CGraphicsOptionsPage::CGraphicsOptionsPage()
    : COptionsSettingsPage({kGraphicsRows, COptionRowList::kKindAllRows, 275, 276, 89}) {}

COptionSelector* CGraphicsOptionsPage::CreateSelector(orgl::IMemoryAllocator* allocator, u32) {
  return CreateQualitySelector(allocator);
}

// Creates a scrolling list that is not a COptionRowList, hence the overrides below that cast to
// CGraphicsRowList.
CMenuObject* CGraphicsOptionsPage::CreateList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGraphicsRowList>(allocator);
}

void CGraphicsOptionsPage::OpenList(u32 row) {
  auto* rows = static_cast<CGraphicsRowList*>(list);
  rows->Setup(param, mode == 2);
  rows->SelectRow(row);
}

u32 CGraphicsOptionsPage::ListRow() const { return list ? static_cast<const CGraphicsRowList*>(list)->GetRow() : 0; }

void CGraphicsOptionsPage::SetListHighlight(bool on) {
  if (list) static_cast<CGraphicsRowList*>(list)->highlight = on ? 1 : 0;
}

// Refreshes values only, leaving labels and counts. Starting from 1 spares the preset row,
// starting from 0 includes it.
void CGraphicsOptionsPage::LoadQualityRows(u32 from) {
  for (u32 row = from; row < kGraphicsRows; ++row)
    selectors[row]->SetValue(optionhost::GetConfig(kGraphicsSettings[row]));
}

void CGraphicsOptionsPage::LoadRows() {
  for (u32 row = 0; row < kGraphicsRows; ++row) {
    auto* s = static_cast<COptionChoiceSelector*>(selectors[row]);
    s->Setup(param, kGraphicsCounts[row], optionhost::GetConfig(kGraphicsSettings[row]));
    SetChoices(s, kOptionKeyList, kGraphicsChoices[row], kGraphicsCounts[row]);
    s->title = MenuText(kOptionKeyList, kGraphicsTitles[row]);
  }
  // OnOpen loads the rows before it opens the list, so this placement uses the list's earlier
  // scroll position. AfterStep places them again once the list has stepped.
  PlaceRows();
}

void CGraphicsOptionsPage::PlaceRows() {
  const auto* rows = static_cast<const CGraphicsRowList*>(list);
  for (u32 row = 0; row < kGraphicsRows; ++row) {
    const i32 slot = rows->SlotOf(row);
    // A row scrolled out of view is parked at slot 0, where it would cover row 0 if DrawMain did
    // not skip it.
    selectors[row]->PlaceOnRow(slot < 0 ? 0 : static_cast<u32>(slot), kOptionSelectorRight);
  }
}

void CGraphicsOptionsPage::AfterStep(const u32 (&results)[kMaxValueRows]) {
  // A newly chosen preset goes into the config before confirm, and the other rows are read back
  // from there. The custom choice starts from the medium defaults.
  if (results[0] == 3) {
    const u32 preset = GetValue(0);
    if (preset == kCustomPreset)
      optionhost::SetMediumQualityDefaults();
    else
      optionhost::ApplyQualityPreset(preset);
    LoadQualityRows(1);
  }
  // Changing a single quality row turns the preset to custom. The results were taken before the
  // reload above, so rows refreshed by a preset do not count as changed by hand in this step.
  for (u32 row = 1; row < kGraphicsRows; ++row)
    if (results[row] == 3) selectors[0]->SetValue(kCustomPreset);
  PlaceRows();
}

// Draws the selectors one layer above the given one and leaves out rows without a slot, which
// PlaceRows has parked over row 0.
void CGraphicsOptionsPage::DrawMain(u32 layer) {
  const auto* rows = static_cast<const CGraphicsRowList*>(list);
  for (u32 row = 0; row < kGraphicsRows; ++row)
    if (rows->SlotOf(row) >= 0) selectors[row]->Render(layer + 1);
}

// Stores the preset row along with the single settings, saves, and only then refreshes the scene's
// render settings.
void CGraphicsOptionsPage::StoreRows() {
  for (u32 row = 0; row < kGraphicsRows; ++row) optionhost::SetConfig(kGraphicsSettings[row], GetValue(row));
  optionhost::SaveConfig();
  menu::RefreshSceneRenderSettings(0);
}

// Writes the medium defaults to the config at once, then reloads all rows from it, the preset
// included.
void CGraphicsOptionsPage::ResetRows() {
  optionhost::SetMediumQualityDefaults();
  LoadQualityRows(0);
}

// Undoes the config writes that a preset or the defaults made before confirm, using the values
// remembered on opening. It does not save the config.
void CGraphicsOptionsPage::RestoreStoredRows() {
  for (u32 row = 0; row < kGraphicsRows; ++row) optionhost::SetConfig(kGraphicsSettings[row], remembered[row]);
}

// Rows 0 to 10 show texts 23 to 33 of list 18, directly after the display page's 19 to 22.
void CGraphicsOptionsPage::GetHelp(u32 row, u32* id, u32* list) const {
  *id = 23 + row;
  *list = COptionHelpLine::kList18;
}

// ---- factories ------------------------------------------------------------------------------------------

COptionsSettingsPage* CreateGameOptionsPage(orgl::IMemoryAllocator* a) { return CreateMenuObject<CGameOptionsPage>(a); }
COptionsSettingsPage* CreateSoundOptionsPage(orgl::IMemoryAllocator* a) {
  return CreateMenuObject<CSoundOptionsPage>(a);
}
COptionsSettingsPage* CreateDisplayOptionsPage(orgl::IMemoryAllocator* a) {
  return CreateMenuObject<CDisplayOptionsPage>(a);
}
COptionsSettingsPage* CreateGraphicsOptionsPage(orgl::IMemoryAllocator* a) {
  return CreateMenuObject<CGraphicsOptionsPage>(a);
}
