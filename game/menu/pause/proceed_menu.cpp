/*
 * Runs a picture menu page and a dialog list page under one root. The top page closes with 1 to go
 * on or 2 to go back, and OnPageResult combines that result with the panel's selection to switch
 * pages or end the root. The result does not name the entry, so the selection must stay unchanged
 * until the root has read it. On the way back, OnEnterPage sets the preselection that OnOpen then
 * uses to refill the panel.
 */
#include "game/menu/pause/proceed_menu.h"

#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/menu/system/glossary_page.h"
#include "game/ui/ui_services.h"

namespace proceed_menu_local {
constexpr u32 kLabelList = 7;
constexpr u32 kPromptList = 5;
constexpr u32 kDialogListMode = 2;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};
struct SEntry {
  u32 image;  // image pair k
  u32 label;  // entry of list 7 of the menu text bank
};
// Indexed by entry id, so the rows must keep the order of the page's enum: id 1 shows image pair
// 17 with label 57.
constexpr SEntry kEntries[CProceedMenuPage::kEntryCount] = {{45, 114}, {17, 57}, {47, 116}};

// The event scenes' dialog list, or the plain page while none is provided.
constexpr MenuPageFactory kOwnFactories[CProceedMenuLayout::kPageCount] = {&CreateProceedMenuPage,
                                                                           &CreateDialogListPage};
}  // namespace proceed_menu_local
namespace prml = proceed_menu_local;

// ---- the page -----------------------------------------------------------------------------------

CMenuWindow* CreateProceedMenuPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CProceedMenuPage>(allocator);
}

// An id that matches no entry leaves row 0 selected.
void CProceedMenuPage::Rebuild(u32 entryId) {
  panel->Reset();
  u32 selected = 0;
  for (u32 id = 0; id < kEntryCount; ++id) {
    // The row the next entry will get. If SetEntry adds none, count stays equal to row and the
    // check below keeps the write off an unused slot.
    const u32 row = panel->count;
    if (id == entryId) selected = row;
    panel->SetEntry(static_cast<i32>(id), prml::kEntries[id].image,
                    g_MenuTextBank.GetText(prml::kLabelList, prml::kEntries[id].label), 0, prml::kNoRect);
    // Every entry is available to both players.
    if (row < panel->count) panel->entries[row].allowed[0] = panel->entries[row].allowed[1] = 1;
  }
  panel->inputOn = 1;
  panel->Select(static_cast<i32>(selected), -1);
}

void CProceedMenuPage::OnOpen() {
  Rebuild(preselect);
  iconGroup = kIconGroup;
  iconIndex = -1;
  captionMessage = kCaption;
}

// The panel's input has been off since the question opened, so the proceed entry is still selected
// when OnPageResult sees this 1.
void CProceedMenuPage::OnProceedYes(CMenuWindow* window) {
  window->CloseWithResult(1);
  (void)menu::RequestSequenceType4(kSequencePriority);
}

// The page never closed for the question, so giving the panel its input back is enough to resume.
void CProceedMenuPage::OnProceedNo(CMenuWindow* window) {
  static_cast<CProceedMenuPage*>(window)->panel->inputOn = 1;
}

void CProceedMenuPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Tested before decide: with both pressed in one frame, cancel wins.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  const i32 id = GetPanelSelectionId(panel);
  // A negative id means nothing is selected. The permission table has two players, so a param of 2
  // or more is looked up as player 0.
  if (id < 0 || !panel->IsEntryAllowed(param < 2 ? param : 0, panel->cursor)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  switch (static_cast<u32>(id)) {
    case kEntryLeave:
      CloseWithResult(2);
      UiPlaySe(kSeCancel);
      break;
    case kEntryDialogs:
      // The same result as a yes to the question; the root tells them apart by the selected id.
      CloseWithResult(1);
      UiPlaySe(kSeDecide);
      break;
    default:
      UiPlaySe(kSeDecide);
      // Keeps the selection from moving while the question is open.
      panel->inputOn = 0;
      ShowPrompt(g_MenuTextBank.GetText(prml::kPromptList, kQuestion), &OnProceedYes, &OnProceedNo, 0, 0);
      break;
  }
}

// ---- the root -----------------------------------------------------------------------------------

CProceedMenuLayout::CProceedMenuLayout(const MenuPageFactory* factories) {
  // Copied entry by entry, so the caller's table need not outlive the constructor.
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : prml::kOwnFactories[i];
}

CProceedMenuLayout* CreateProceedMenuLayout(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CProceedMenuLayout>(allocator, factories);
}

bool CProceedMenuLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  // One row of callbacks serves both pages, which is why they branch on currentPage.
  return MakePages(allocator, m_factories, CMenuLayoutRow{&OnEnterPage, nullptr, &OnPageResult});
}

void CProceedMenuLayout::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

void CProceedMenuLayout::OnOpen(u32) { SwitchPage(kTop); }

void CProceedMenuLayout::OnEnterPage(CMenuLayout* layout) {
  auto* self = static_cast<CProceedMenuLayout*>(layout);
  CMenuWindow* page = self->pages[self->currentPage];
  if (self->currentPage == kTop) {
    u32 entry = 0;
    // Looks up the entry that leads to the page just left: back from page 1, kEntryTable {2, 1, 2}
    // gives entry 1. Without a match entry 0 is selected.
    for (u32 e = 0; e < CProceedMenuPage::kEntryCount; ++e) {
      if (kEntryTable[e] == self->previousPage) {
        entry = e;
        break;
      }
    }
    // A factory passed in may have made another type of page, which then gets no preselection.
    if (auto* top = dynamic_cast<CProceedMenuPage*>(page)) top->SetPreselect(entry);
  } else if (self->currentPage == kDialogs) {
    SetDialogListMode(page, prml::kDialogListMode);
  }
}

u32 CProceedMenuLayout::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CProceedMenuLayout*>(layout);
  const i32 current = self->currentPage;
  if (!self->IsValidPage(current)) return 0;
  if (current == kTop && pageResult == 1) {
    const auto* top = dynamic_cast<CProceedMenuPage*>(self->pages[kTop]);
    const i32 id = top ? GetPanelSelectionId(top->panel) : -1;
    // Must come before the table lookup: the table holds kNoPage for this entry, so the root would
    // stay open with its page closed.
    if (id == static_cast<i32>(CProceedMenuPage::kEntryProceed)) {
      self->Close();
      self->closeResult = 1;
      return 0;
    }
    const i32 next = id >= 0 && id < static_cast<i32>(CProceedMenuPage::kEntryCount) ? kEntryTable[id] : kNoPage;
    if (next < kNoPage) self->SwitchPage(next);
    return 0;
  }
  // Going back from the top page ends the root with 2; from the dialog list it only returns to the
  // top page.
  if (pageResult == 2) {
    if (current == kTop) {
      self->Close();
      self->closeResult = 2;
    } else {
      self->SwitchPage(kTop);
    }
  }
  return 0;
}
