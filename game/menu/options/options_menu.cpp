/*
 * Runs the options menu as a set of pages of which one is current. The root makes the pages into
 * slots; EnterPage prepares the page that has just become current, and OnPageResult turns its
 * result (1 for a decide, 2 for a cancel) into the next slot or a request. The choice pages
 * rebuild their picture panel from a constant table each time they open, so a change of mode shows
 * at the next opening. What the player changed travels through the pages' changed flags into
 * changesMade, which decides whether leaving the menu applies the options.
 */
#include "game/menu/options/options_menu.h"

#include <iterator>

#include "game/data/game_options.h"
#include "game/data/system_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/control_options_page.h"
#include "game/menu/options/key_assign_page.h"
#include "game/menu/options/pad_button_page.h"
#include "game/menu/options/settings_pages.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"

namespace {

// Background pictures are drawn one layer below the panels.
constexpr u32 kPanelLayer = 7, kBackgroundLayer = 6;
constexpr u32 kOptionsHudGroup = 2, kOptionsBackdropSheet = 16747;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};

// A picture entry of a choice page: its id, image pair, label (menu list and
// entry) and the modes that show it (bit m for mode m).
struct SPictureEntry {
  // The id is a fixed name for the entry, not its position: when a mode hides earlier entries the
  // two differ. The pages read it back from the panel entry's value.
  u32 id;
  u32 pair;
  u32 list;
  u32 label;
  // 0b011 shows the entry in modes 0 and 1, 0b100 in mode 2.
  u32 modes;
};

// The ids index kTopEntrySlots, so both tables must keep the same order and length.
constexpr SPictureEntry kTopEntries[COptionsTopPage::kEntryCount] = {
    {0, 48, 7, 21, 0b011}, {1, 49, 7, 20, 0b011}, {2, 50, 7, 22, 0b011},
    {3, 87, 18, 128, 0b100}, {4, 88, 18, 120, 0b100},
};
// The slot each top entry leads to.
constexpr i32 kTopEntrySlots[COptionsTopPage::kEntryCount] = {
    COptionsMenu::kSlotGame, COptionsMenu::kSlotSound, COptionsMenu::kSlotControls, COptionsMenu::kSlotDisplay,
    COptionsMenu::kSlotGraphics};

// OnPageResult turns id 0 into the save request and id 1 into the load request; id 2 leads to the
// picture choice page.
constexpr SPictureEntry kSaveLoadEntries[3] = {{0, 55, 7, 106, 0b011}, {1, 74, 7, 107, 0b011}, {2, 75, 7, 113, 0b010}};
constexpr SPictureEntry kPictureEntries[2] = {{0, 81, 7, 111, 0b111}, {1, 82, 7, 112, 0b111}};

// The player's cursor on the panel (its first cursor is player 0's, the
// second player 1's).
u32 PanelCursor(const CImagePairPanel& panel, u32 player) { return player == 0 ? panel.cursor : panel.player2Cursor; }

// Hands the entry to this player's cursor and -1 to the other one. A player number other than 0
// counts as the second player.
void SelectForPlayer(CImagePairPanel* panel, u32 player, u32 entry) {
  const i32 e = static_cast<i32>(entry);
  panel->Select(player == 0 ? e : -1, player == 0 ? -1 : e);
}

// Adds the entries the mode shows; answers the position of `start`'s entry
// (0 when the mode does not show it).
template <std::size_t N>
u32 FillPanel(CImagePairPanel* panel, const SPictureEntry (&entries)[N], u32 mode, u32 start) {
  panel->Reset();
  u32 selected = 0;
  for (const SPictureEntry& e : entries) {
    // A mode above 2 is treated as mode 1, which also keeps the shift in range. In mode 2, 0b011
    // >> 2 & 1 is 0 and the entry is skipped, while 0b100 gives 1.
    if (!(e.modes >> (mode < 3 ? mode : 1) & 1)) continue;
    // Read before SetEntry adds the entry, the count is the position it will get. In mode 2 with
    // start 4, entry 3 is already in the panel, so the answer is 1.
    if (e.id == start) selected = panel->count;
    panel->SetEntry(static_cast<i32>(e.id), e.pair, g_MenuTextBank.GetText(e.list, e.label), 0, kNoRect);
  }
  return selected;
}

bool MakePanel(CMenuWindow* page, orgl::IMemoryAllocator* allocator, CImagePairPanel** panel, u32 children) {
  *panel = CImagePairPanel::Create(allocator);
  // The panel is stored in the page's member before this test, so DestroyPanel can still reach it
  // after a failure.
  if (!*panel || !page->AllocChildren(allocator, children)) return false;
  page->SetChild(0, *panel, kPanelLayer, true, false, false, false);
  return true;
}

void DestroyPanel(orgl::IMemoryAllocator* allocator, CImagePairPanel** panel) {
  CMenuObject::Destroy(allocator, *panel);
  *panel = nullptr;
}

// Entry `n` of the panel may be chosen by the player.
bool IsAllowed(CImagePairPanel* panel, u32 player, u32 n) { return n < panel->count && panel->IsEntryAllowed(player, n); }

}  // namespace

// ---- the top page -------------------------------------------------------------------------------

bool COptionsTopPage::OnInit(orgl::IMemoryAllocator* allocator) { return MakePanel(this, allocator, &panel, 1); }

void COptionsTopPage::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPanel(allocator, &panel); }

void COptionsTopPage::OnOpen() {
  // FillPanel runs as an argument, so the entries exist before the cursor is placed on the
  // position it answers.
  SelectForPlayer(panel, param, FillPanel(panel, kTopEntries, mode, startEntry));
  captionMessage = 274;
  iconGroup = 16;
  iconIndex = -1;
}

// In mode 2 the cursor at position 0 stands on id 3. The caller needs the id, because that is what
// indexes kTopEntrySlots.
i32 COptionsTopPage::GetChosenEntry() const {
  const u32 c = PanelCursor(*panel, param);
  return c < panel->count ? panel->entries[c].value : -1;
}

void COptionsTopPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Decide is tested first: when both buttons go down in one frame the cancel is ignored, even if
  // the decide is turned down.
  if (pressed & menu::DecideButtonMask()) {
    if (!IsAllowed(panel, param, PanelCursor(*panel, param))) return;
    UiPlaySe(kSeDecide);
    CloseWithResult(1);
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    CloseWithResult(2);
  }
}

// ---- the save-or-load choice page ------------------------------------------------------------------

bool CSaveLoadChoicePage::OnInit(orgl::IMemoryAllocator* allocator) { return MakePanel(this, allocator, &panel, 1); }

void CSaveLoadChoicePage::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPanel(allocator, &panel); }

void CSaveLoadChoicePage::OnOpen() {
  // The last choice doubles as the start entry, so the page reopens with the cursor on it. If the
  // mode does not show that entry, the cursor starts at position 0.
  SelectForPlayer(panel, param, FillPanel(panel, kSaveLoadEntries, mode, chosenEntry));
  captionMessage = 283;
  iconGroup = 31;
  iconIndex = -1;
}

void CSaveLoadChoicePage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::DecideButtonMask()) {
    const u32 c = PanelCursor(*panel, param);
    if (!IsAllowed(panel, param, c)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    // Stored before closing, because OnPageResult reads it when result 1 arrives.
    chosenEntry = static_cast<u32>(panel->entries[c].value);
    CloseWithResult(1);
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    CloseWithResult(2);
  }
}

// ---- the picture choice page --------------------------------------------------------------------------

bool CPictureChoicePage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  selector = CreateOptionSelector(allocator);
  if (!panel || !selector || !AllocChildren(allocator, 2)) return false;
  SetChild(0, panel, kPanelLayer, true, false, true, false);
  SetChild(1, selector, kPanelLayer, true, false, true, false);
  selector->active = 0;
  return true;
}

void CPictureChoicePage::OnTerm(orgl::IMemoryAllocator* allocator) {
  DestroyPanel(allocator, &panel);
  CMenuObject::Destroy(allocator, selector);
  selector = nullptr;
}

void CPictureChoicePage::OnOpen() {
  // The byte is shown inverted: 0 puts the selector on value 1, anything else on value 0.
  switchValue = g_GameOptions.m_bytes159[1] == 0 ? 1 : 0;  // byte 160
  selector->Setup(param, 2, switchValue);
  // Both entries carry all three mode bits, so the mode passed here hides nothing and positions
  // equal ids.
  FillPanel(panel, kPictureEntries, 0, 0);
  const u32 firstAllowed = IsSaveSlotUsed(g_SystemData, -1) ? 1 : 0;
  // This must follow FillPanel, which resets the panel. The flag is set for both players,
  // whichever of them opened the page.
  panel->entries[0].allowed[0] = panel->entries[0].allowed[1] = firstAllowed;
  // Entry 0 is selected whether or not it is allowed; a decide on a barred entry plays the refuse
  // sound.
  SelectForPlayer(panel, param, 0);
  captionMessage = 287;
  iconGroup = 34;
  iconIndex = -1;
}

void CPictureChoicePage::SetChoice(u32 value, u32 setCursor) {
  if (setCursor && value < panel->count) {
    if (param == 0)
      panel->cursor = value;
    else
      panel->player2Cursor = value;
  }
  // The flag follows the value even when the cursor was not moved. UpdateMain derives it from the
  // cursor again, so a differing value holds only until the next step.
  selector->active = value == 0 ? 1 : 0;
}

void CPictureChoicePage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::DecideButtonMask()) {
    const u32 c = PanelCursor(*panel, param);
    if (!IsAllowed(panel, param, c)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    selectedEntry = c;
    UiPlaySe(kSeDecide);
    // Decide leaves the page open and reports through this word; entry 0 gives 1 and entry 1 gives
    // 2, since 0 stands for no action.
    chosenAction = c == 0 ? 1 : 2;
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    CloseWithResult(2);
  }
}

u32 CPictureChoicePage::UpdateMain(f32 dt) {
  // The selector steps first, with the active flag of the previous step. A left or right press in
  // the frame the cursor moves therefore still belongs to the entry it was on.
  selector->Step(dt);
  panel->Step(dt);
  selector->active = PanelCursor(*panel, param) == 0 ? 1 : 0;
  return 0;
}

void CPictureChoicePage::DrawMain(u32) {
  // Without the picture the page draws no background of its own. The picture uses the page's
  // alpha, unlike the root's, which is drawn at 255.
  const SUiSpriteRecord* picture = g_UiResourceGroups[kOptionsHudGroup].GetSprite(kOptionsBackdropSheet, 0);
  if (picture) g_Renderer2D.DrawSprite(*picture, 0, 0, 1920, 1080, kBackgroundLayer, GetAlpha(), nullptr, true);
}

// ---- the root ------------------------------------------------------------------------------------------

namespace {

// The pages in the order they are made, with their slots.
struct SPageMaker {
  i32 slot;
  MenuPageFactory make;
};
// The lambdas give factories that return a derived page the signature MenuPageFactory expects.
// kSlotEmpty has no maker.
const SPageMaker kPageMakers[] = {
    {COptionsMenu::kSlotTop, CreateOptionsTopPage},
    {COptionsMenu::kSlotGame, [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateGameOptionsPage(a); }},
    {COptionsMenu::kSlotSound, [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateSoundOptionsPage(a); }},
    {COptionsMenu::kSlotControls,
     [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateControlOptionsPage(a); }},
    {COptionsMenu::kSlotPicture, CreatePictureChoicePage},
    {COptionsMenu::kSlotKeyAssign, CreateKeyAssignPage},
    {COptionsMenu::kSlotPadButton, CreatePadButtonPage},
    {COptionsMenu::kSlotSaveLoad, CreateSaveLoadChoicePage},
    {COptionsMenu::kSlotDisplay,
     [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateDisplayOptionsPage(a); }},
    {COptionsMenu::kSlotGraphics,
     [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateGraphicsOptionsPage(a); }},
};

}  // namespace

bool COptionsMenu::OnInit(orgl::IMemoryAllocator* allocator) {
  for (const SPageMaker& maker : kPageMakers) {
    pages[maker.slot] = maker.make(allocator);
    // Pages made before a failure stay in their slots, where OnTerm finds them.
    if (!pages[maker.slot]) return false;
  }
  // These casts are unchecked: each one relies on the maker of its slot building that type, so a
  // change in kPageMakers must be matched here.
  topPage = static_cast<COptionsTopPage*>(pages[kSlotTop]);
  gamePage = static_cast<COptionsSettingsPage*>(pages[kSlotGame]);
  soundPage = static_cast<COptionsSettingsPage*>(pages[kSlotSound]);
  controlsPage = static_cast<CControlOptionsPage*>(pages[kSlotControls]);
  picturePage = static_cast<CPictureChoicePage*>(pages[kSlotPicture]);
  padButtonPage = static_cast<CPadButtonPage*>(pages[kSlotPadButton]);
  keyAssignPage = static_cast<CKeyAssignPage*>(pages[kSlotKeyAssign]);
  saveLoadPage = static_cast<CSaveLoadChoicePage*>(pages[kSlotSaveLoad]);
  displayPage = static_cast<COptionsSettingsPage*>(pages[kSlotDisplay]);
  graphicsPage = static_cast<COptionsSettingsPage*>(pages[kSlotGraphics]);
  changesMade = 0;
  // Every slot shares the same two callbacks, the empty one included; they tell the pages apart by
  // currentPage.
  for (i32 slot = 0; slot < kSlotCount; ++slot) rows[slot] = CMenuLayoutRow{&EnterPage, nullptr, &OnPageResult};
  return true;
}

void COptionsMenu::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (i32 slot = 0; pages && slot < kSlotCount; ++slot) {
    CMenuObject::Destroy(allocator, pages[slot]);
    pages[slot] = nullptr;
  }
  // The typed pointers are second names for pages already destroyed through their slots, so they
  // are cleared and not destroyed again.
  topPage = nullptr;
  gamePage = soundPage = displayPage = graphicsPage = nullptr;
  controlsPage = nullptr;
  keyAssignPage = nullptr;
  padButtonPage = nullptr;
  picturePage = nullptr;
  saveLoadPage = nullptr;
}

void COptionsMenu::OnOpen(u32) { SwitchPage(kSlotTop); }

void COptionsMenu::DrawMain(u32) {
  if (background) g_Renderer2D.DrawSprite(*background, 0, 0, 1920, 1080, kBackgroundLayer, 255, nullptr, true);
}

void COptionsMenu::CollectChanges() {
  COptionsSettingsPage* settings[] = {gamePage, soundPage, controlsPage, displayPage, graphicsPage};
  for (COptionsSettingsPage* page : settings) {
    // The flag is moved, not copied: clearing it keeps one edit from being counted again at the
    // next page change, for example after ClearChangesMade.
    if (page->changed) changesMade = 1;
    page->changed = 0;
  }
  if (picturePage->changed) changesMade = 1;
  picturePage->changed = 0;
  // These two flags are cleared without raising changesMade.
  padButtonPage->changed = 0;
  keyAssignPage->changed = 0;
}

void COptionsMenu::EnterPage(CMenuLayout* layout) {
  auto* m = static_cast<COptionsMenu*>(layout);
  const i32 slot = m->currentPage;
  if (!m->IsValidPage(slot)) return;
  // Collecting before the slot is prepared means that changesMade is up to date by the time the
  // top page can be left.
  m->CollectChanges();
  // The settings pages get mode 1 in place of 2. The top page below receives the real mode,
  // because its entries are filtered by it.
  const u32 pageMode = m->mode == 2 ? 1 : m->mode;
  switch (slot) {
    case kSlotTop: {
      // Reaching the top page asks for a fresh load at the next visit to the controls page; coming
      // back from its sub-pages passes 0 instead.
      m->reload = 1;
      u32 entry = 0;
      // The first entry that leads to the page left.
      for (u32 e = 0; e < std::size(kTopEntrySlots); ++e)
        if (kTopEntrySlots[e] == m->previousPage) {
          // Coming back from the display page gives entry 3, which FillPanel turns into position 0
          // in mode 2. Without a match the entry stays 0.
          entry = e;
          break;
        }
      m->topPage->SetStart(m->mode, entry);
      break;
    }
    case kSlotGame: m->gamePage->SetMode(pageMode); break;
    case kSlotControls:
      // The controls page compares the pad table with this capture.
      m->padButtonPage->Load(m->param, 0);
      // Capture follows Load, so the state compared against is the one just loaded for this
      // player.
      m->padButtonPage->Capture();
      m->controlsPage->SetPadPage(m->padButtonPage, pageMode, m->reload);
      m->controlsPage->SetKeyPage(m->keyAssignPage, pageMode, m->reload);
      break;
    case kSlotPadButton: m->padButtonPage->Load(m->param, 0); break;
    case kSlotDisplay: m->displayPage->SetMode(pageMode); break;
    case kSlotGraphics: m->graphicsPage->SetMode(pageMode); break;
    default: break;
  }
}

// Answers 1 when a request is left for the flow state, otherwise 0. Results a case does not name
// leave the current page as it is.
u32 COptionsMenu::OnPageResult(CMenuLayout* layout, u32 result) {
  auto* m = static_cast<COptionsMenu*>(layout);
  switch (m->currentPage) {
    case kSlotTop:
      if (result == 2) {
        // The flag is left set here; the flow state clears it with ClearChangesMade once it has
        // saved.
        if (m->changesMade) {
          ApplyOptions(g_GameOptions);
          if (m->mode == 1) m->exitCode = kRequestSave;
        }
        m->Close();
        m->closeResult = 2;
      } else if (result == 1) {
        const i32 entry = m->topPage->GetChosenEntry();
        // The test keeps the -1 of an empty cursor out of the table. In mode 2 position 1 holds id
        // 4, which leads to kSlotGraphics.
        if (entry >= 0 && static_cast<u32>(entry) < std::size(kTopEntrySlots)) m->SwitchPage(kTopEntrySlots[entry]);
        m->reload = 1;
      }
      return 0;
    case kSlotGame:
    case kSlotSound:
    case kSlotDisplay:
    case kSlotGraphics:
      if (result == 2) m->SwitchPage(kSlotTop);
      return 0;
    case kSlotControls:
      if (result == 2) m->SwitchPage(kSlotTop);
      if (result == 1) m->SwitchPage(kSlotKeyAssign);
      return 0;
    case kSlotSaveLoad:
      if (result == 2) {
        m->SwitchPage(kSlotTop);
      } else if (result == 1) {
        const u32 entry = m->saveLoadPage->chosenEntry;
        // Entry 2 only changes the page; no request is left.
        if (entry > 1) {
          m->SwitchPage(kSlotPicture);
          return 0;
        }
        m->exitCode = entry == 0 ? kRequestSave : kRequestLoad;
        // The decide closed the page, so it is opened again here and remains the current page
        // while the flow state handles the request.
        m->saveLoadPage->OpenWithParam(m->param);
        return 1;
      }
      return 0;
    case kSlotPicture:
      // Cancel goes back one level, to the save-or-load page, not to the top.
      if (result == 2) m->SwitchPage(kSlotSaveLoad);
      return 0;
    case kSlotPadButton:
    case kSlotKeyAssign:
      // Cleared before the switch, so that EnterPage hands 0 to the controls page when it becomes
      // current again.
      if (result != 0) m->reload = 0;
      if (result == 2) m->SwitchPage(kSlotControls);
      return 0;
    default:
      return 0;
  }
}

// ---- factories --------------------------------------------------------------------------------------

COptionsMenu* CreateOptionsMenu(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<COptionsMenu>(allocator); }
CMenuWindow* CreateOptionsTopPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<COptionsTopPage>(allocator);
}
CMenuWindow* CreateSaveLoadChoicePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSaveLoadChoicePage>(allocator);
}
CMenuWindow* CreatePictureChoicePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPictureChoicePage>(allocator);
}
// Builds the same class as CreatePictureChoicePage but keeps the type, so the caller can read
// chosenAction without a cast.
CPictureChoicePage* CreateTitleSubPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPictureChoicePage>(allocator);
}
