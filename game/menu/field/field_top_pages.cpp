/*
 * Builds and runs the four top pages of the field and exploration menus, two for pause and two for
 * camp, on one shared base. Setup stores the map panel and calls FillEntries, which passes a
 * static entry table and two page-specific filters to Fill, and Fill turns them into rows. Input
 * then reads the panel's cursor and closes the window with 1 for a taken entry or 2 for leaving.
 * The camp pages also hold input back while a pop-up is pending. OnInit has to succeed before
 * Setup or OnOpen, since both work through the child panels it creates.
 */
#include "game/menu/field/field_top_pages.h"

#include <cassert>

#include "game/data/game_flags.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/suspend_data.h"
#include "game/data/text_bank.h"
#include "game/menu/field/stage_info_panel.h"
#include "game/menu/menu_battle.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_services.h"

namespace {
constexpr u32 kLabelList = 7;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};

// The position in the table is the entry's id, the number that IsShown, IsEnabled and SelectedId
// deal in. Moving a pair therefore changes what an id stands for: {59, 32} is id 1 and {23, 35} is
// id 6, kIdLeave.
constexpr CMenuTopPage::SEntry kFieldPauseEntries[CFieldPauseTopPage::kIdCount] = {
    {2, 31}, {59, 32}, {21, 33}, {83, 2}, {18, 38}, {4, 16}, {23, 35}};
constexpr CMenuTopPage::SEntry kFieldCampEntries[CFieldCampTopPage::kIdCount] = {
    {0, 0}, {83, 2}, {18, 3}, {4, 5}, {7, 7}};
constexpr CMenuTopPage::SEntry kExplorationPauseEntries[CExplorationPauseTopPage::kIdCount] = {
    {24, 45}, {59, 32}, {6, 43}, {76, 48}, {25, 46}, {4, 16}, {61, 47}};
constexpr CMenuTopPage::SEntry kExplorationCampEntries[CExplorationCampTopPage::kIdCount] = {
    {0, 0}, {6, 43}, {4, 5}, {8, 44}};

bool MenuLocked(EMenuLockByte byte, u32 bit) { return g_ProgressData.IsMenuLocked(byte, bit); }

// The top bit of the state byte of force 1's object; a missing force or
// object reads as clear.
constexpr u8 kForceObjectBlocked = 1u << 7;
bool ForceOneBlocked() {
  IMenuBattle* battle = menu::Battle();
  u8 flags = 0;
  return battle && battle->GetForceObjectFlags(1, &flags) && (flags & kForceObjectBlocked) != 0;
}

bool SeenPopup(u32 id) { return g_GameFlags.IsSet(CPopupPanel::kSeenFlag + id); }
}  // namespace

// ---- shared -------------------------------------------------------------------------------------------

bool CMenuTopPage::OnInit(orgl::IMemoryAllocator* allocator) {
  // Both panels are created before either is checked, so after a failure one member can be set
  // while the other is null.
  panel = CImagePairPanel::Create(allocator);
  info = CreateStageInfoPanel(allocator);
  if (!panel || !info || !AllocChildren(allocator, 2)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, false, false);
  SetChild(1, info, kDefaultChildLayer, true, false, false, false);
  return true;
}

// Clearing the pointers after the destroy lets SelectedId answer -1 instead of reading a dead
// panel.
void CMenuTopPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, info);
  panel = nullptr;
  info = nullptr;
}

// Ids and rows differ once an entry is hidden: on a camp page with id 0 locked, cursor 0 gives id
// 1. An empty panel gives -1, because no cursor is below a count of 0.
i32 CMenuTopPage::SelectedId() const {
  return panel && panel->cursor < panel->count ? panel->entries[panel->cursor].value : -1;
}

i32 CMenuTopPage::RowOf(u32 id) const {
  for (u32 row = 0; row < panel->count; ++row)
    if (panel->entries[row].value == static_cast<i32>(id)) return static_cast<i32>(row);
  return -1;
}

u32 CMenuTopPage::Fill(const SEntry* entries, u32 count, bool (*shown)(const CMenuTopPage*, u32),
                       bool (*enabled)(const CMenuTopPage*, u32), u32 wantedId) {
  panel->Reset();
  // RowEnabled maps param to a player in the same way. The two must agree, or the enabled word
  // would be written for one player and read for another.
  const u32 player = param < 2 ? param : 0;
  for (u32 id = 0; id < count; ++id) {
    if (!shown(this, id)) continue;
    // The row index is taken before SetEntry, so comparing it with the count afterwards shows
    // whether a row was really added. If the panel did not grow, no enabled word is written past
    // its rows.
    const u32 row = panel->count;
    panel->SetEntry(static_cast<i32>(id), entries[id].image, g_MenuTextBank.GetText(kLabelList, entries[id].label),
                    0, kNoRect);
    if (row < panel->count) panel->entries[row].allowed[player] = enabled(this, id) ? 1 : 0;
  }
  panel->jumpEntry = panel->count > 0 ? static_cast<i32>(panel->count) - 1 : -1;
  panel->inputOn = 1;
  // The id is looked up after the loop because hidden entries shift the later rows: with only id 1
  // hidden on a pause page, wanted id 6 is on row 5.
  const i32 row = RowOf(wantedId);
  panel->Select(row >= 0 ? row : 0, -1);
  return panel->count;
}

// A cursor past the last row counts as disabled, which covers the empty panel too.
bool CMenuTopPage::RowEnabled(u32 row) const {
  return row < panel->count && panel->IsEntryAllowed(param < 2 ? param : 0, row);
}

void CMenuTopPage::Decide(u32 result) {
  CloseWithResult(result);
  UiPlaySe(kSeDecide);
}

// ---- field pause ----------------------------------------------------------------------------------------

CMenuWindow* CreateFieldPauseTopPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CFieldPauseTopPage>(allocator);
}

// Ids 1 and 2 each have their own bit in lock byte B, and id 1 also needs mode 0. Without locks,
// mode 0 gives 7 rows and mode 1 gives 6.
bool CFieldPauseTopPage::IsShown(u32 mode, u32 id) {
  switch (id) {
    case 1:
      return mode == 0 && !MenuLocked(eMENU_LOCK_B, 6);
    case 2:
      return !MenuLocked(eMENU_LOCK_B, 7);
    default:
      return id < kIdCount;
  }
}

// A disabled entry keeps its row and only refuses the decide button. Ids 1 and 2 both need at
// least two player characters and an unblocked force 1; id 1 needs the field switch to be allowed
// as well.
bool CFieldPauseTopPage::IsEnabled(u32 id) {
  switch (id) {
    case 1:
      return menu::PlayerCharacterCount() >= 2 && menu::IsFieldSwitchAllowed() && !ForceOneBlocked();
    case 2:
      return menu::PlayerCharacterCount() >= 2 && !ForceOneBlocked();
    default:
      return id < kIdCount;
  }
}

void CFieldPauseTopPage::Setup(u32 newMode, CMenuMapPanel* map, u32 wantedId) {
  // The mode has to be stored before FillEntries, whose filter reads it back from the page.
  mode = newMode;
  mapPanel = map;
  info->SetMapPanel(map, 0);
  FillEntries(wantedId);
}

void CFieldPauseTopPage::FillEntries(u32 wantedId) {
  // Fill takes plain function pointers, so the lambdas capture nothing and get the mode through
  // the page argument. The downcast holds because Fill passes its own this.
  Fill(kFieldPauseEntries, kIdCount,
       [](const CMenuTopPage* page, u32 id) { return IsShown(static_cast<const CFieldPauseTopPage*>(page)->mode, id); },
       [](const CMenuTopPage*, u32 id) { return IsEnabled(id); }, wantedId);
}

void CFieldPauseTopPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = static_cast<i32>(GetCurrentScenarioId());
  info->Setup(param);
}

void CFieldPauseTopPage::UpdateInput(f32) {
  // One press is handled per frame, with decide before cancel before jump. A decide on a refused
  // entry still ends the chain, so a cancel pressed in the same frame is dropped.
  const u32 pressed = UiGetPad(0).pressed;
  if (pressed & menu::DecideButtonMask()) {
    // A refused entry takes the press without a sound.
    if (RowEnabled(panel->cursor)) Decide(SelectedId() == static_cast<i32>(kIdLeave) ? 2 : 1);
  } else if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else if ((pressed & kJumpButton) && SelectedId() == static_cast<i32>(kIdLeave)) {
    Decide(2);
  }
}

i32 GetPauseTopSelectionId(const CFieldPauseTopPage* page) { return page ? page->SelectedId() : -1; }

// ---- camp pages -------------------------------------------------------------------------------------------

void CCampTopPage::ApplyPopup() {
  // Both input switches change together, the page's own and the panel's. Fill sets the panel's
  // switch back to 1, so this has to run after the entries are filled, as it does when OnOpen
  // follows Setup.
  popup = PickPopup();
  inputEnabled = popup == kNoPopup ? 1 : 0;
  panel->inputOn = inputEnabled;
}

u32 CCampTopPage::UpdateMain(f32 dt) {
  if (!inputEnabled) {
    // Time is counted only while input is held, and the pop-up also waits until both child panels
    // are fully open.
    timer += dt;
    const bool partsOpen = panel->IsOpen() && info->IsOpen();
    if (timer >= kHoldFrames && partsOpen) {
      if (g_pPopupPanel) g_pPopupPanel->Show(0, static_cast<i32>(popup), 1, 1, 1, 1);
      // Picks again after each Show, so input comes back once the seen flag is set. The timer is
      // not restarted here, so a second pending pop-up, such as 57 after 50, follows without
      // another 60 frames.
      ApplyPopup();
    }
  }
  return stepResult;
}

// Cancel only raises the prompt; the back-out result 2 is given here, when the prompt calls back.
void CCampTopPage::OnLeaveYes(CMenuWindow* window) { window->CloseWithResult(2); }

void CCampTopPage::UpdateInput(f32) {
  if (!inputEnabled) return;
  const u32 pressed = UiGetPad(0).pressed;
  if (pressed & menu::DecideButtonMask()) {
    if (RowEnabled(panel->cursor))
      Decide(1);
    else
      UiPlaySe(kSeRefuse);
  } else if (pressed & menu::CancelButtonMask()) {
    ShowPrompt(g_MenuTextBank.GetText(kLeavePromptList, kLeavePromptEntry), &OnLeaveYes, nullptr, 0, 0);
    // Departing closes with 1 like any other entry, so the owner tells it apart by the selected
    // id.
    UiPlaySe(kSeCancel);
  } else if ((pressed & kJumpButton) && panel->cursor == departRow) {
    Decide(1);
  }
}

// ---- field camp ---------------------------------------------------------------------------------------------

CMenuWindow* CreateFieldCampTopPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CFieldCampTopPage>(allocator);
}

void CFieldCampTopPage::Setup(CMenuMapPanel* map, u32 wantedId) {
  mapPanel = map;
  info->SetMapPanel(map, 0);
  FillEntries(wantedId);
}

void CFieldCampTopPage::FillEntries(u32 wantedId) {
  Fill(kFieldCampEntries, kIdCount,
       [](const CMenuTopPage*, u32 id) { return id != 0 || !MenuLocked(eMENU_LOCK_A, 4); },
       [](const CMenuTopPage*, u32) { return true; }, wantedId);
  // Runs after Fill, which resets the panel. The depart entry is row 4 with everything shown and
  // row 3 when id 0 is locked, and the bottom entry follows it.
  const i32 depart = RowOf(kIdDepart);
  panel->SetBottomEntry(depart);
  panel->layoutMode = CImagePairPanel::kLayoutBottomEntry;
  // The check stays on row 4: with entry 0 locked the depart row is 3 and
  // the jump button does not leave from it.
  departRow = kIdDepart;
}

u32 CFieldCampTopPage::PickPopup() const {
  return HasFlaggedSkillRecord() && !SeenPopup(kSkillPopup) ? kSkillPopup : kNoPopup;
}

void CFieldCampTopPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = static_cast<i32>(GetCurrentScenarioId());
  info->Setup(param);
  ApplyPopup();
}

// ---- exploration pause ------------------------------------------------------------------------------------

CMenuWindow* CreateExplorationPauseTopPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CExplorationPauseTopPage>(allocator);
}

bool CExplorationPauseTopPage::IsShown(u32 id) { return id == kIdSwitch ? !MenuLocked(eMENU_LOCK_B, 6) : id < kIdCount; }

bool CExplorationPauseTopPage::IsEnabled(u32 id) {
  switch (id) {
    case kIdSwitch:
      return menu::PlayerCharacterCount() >= 2 && menu::IsFieldSwitchAllowed();
    case kIdItems: {
      // Without a running battle the entry is shown but refused.
      IMenuBattle* battle = menu::Battle();
      return battle && battle->HasGatheredMaterials();
    }
    default:
      return id < kIdCount;
  }
}

void CExplorationPauseTopPage::Setup(CMenuMapPanel* map, u32 wantedId) {
  mapPanel = map;
  info->SetMapPanel(map, 1);
  FillEntries(wantedId);
}

void CExplorationPauseTopPage::FillEntries(u32 wantedId) {
  Fill(kExplorationPauseEntries, kIdCount, [](const CMenuTopPage*, u32 id) { return IsShown(id); },
       [](const CMenuTopPage*, u32 id) { return IsEnabled(id); }, wantedId);
}

void CExplorationPauseTopPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = static_cast<i32>(ExplorationArea());
  info->Setup(param);
}

void CExplorationPauseTopPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(0).pressed;
  if (pressed & menu::DecideButtonMask()) {
    if (RowEnabled(panel->cursor)) Decide(SelectedId() == static_cast<i32>(kIdLeave) ? 2 : 1);
  } else if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else if ((pressed & kJumpButton) && SelectedId() == static_cast<i32>(kIdLeave)) {
    Decide(2);
  }
}

// ---- exploration camp ---------------------------------------------------------------------------------------

CMenuWindow* CreateExplorationCampTopPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CExplorationCampTopPage>(allocator);
}

void CExplorationCampTopPage::Setup(CMenuMapPanel* map, u32 wantedId) {
  mapPanel = map;
  info->SetMapPanel(map, 1);
  FillEntries(wantedId);
}

void CExplorationCampTopPage::FillEntries(u32 wantedId) {
  Fill(kExplorationCampEntries, kIdCount,
       [](const CMenuTopPage*, u32 id) { return id != 0 || !MenuLocked(eMENU_LOCK_A, 4); },
       [](const CMenuTopPage*, u32) { return true; }, wantedId);
  panel->SetBottomEntry(RowOf(kIdDepart));
  panel->layoutMode = CImagePairPanel::kLayoutBottomEntry;
  const i32 depart = RowOf(kIdDepart);
  // With id 0 locked the rows hold ids 1, 2 and 3, so the depart row is 2 and the jump button
  // works from there. If the entry got no row, kMaxEntries stands in as a row the cursor should
  // not match.
  departRow = depart >= 0 ? static_cast<u32>(depart) : CImagePairPanel::kMaxEntries;
}

u32 CExplorationCampTopPage::PickPopup() const {
  // Pop-up 50 goes first; 57 is not considered until the seen flag of 50 is set.
  if (!SeenPopup(kFirstPopup)) return kFirstPopup;
  return HasFlaggedSkillRecord() && !SeenPopup(kSkillPopup) ? kSkillPopup : kNoPopup;
}

void CExplorationCampTopPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = static_cast<i32>(ExplorationArea());
  // Each opening counts the 60 frames from zero, even when the page object is opened again.
  timer = 0.0f;
  ApplyPopup();
  info->Setup(param);
}
