/*
 * Runs one page over a term list and a term view, in a mode fixed at setup. Setup empties the list
 * and finds the tabs; event rows may then be added, and the opening fills the list in browse mode
 * or keeps the added rows in event mode. Input and update split by mode. In browse, viewState
 * decides whether a button acts on the list or on the open term; in event, input moves an index
 * and the next update notices that the view shows another term. Both modes show a term through
 * ShowTerm, which also marks it read.
 */
#include "game/menu/system/glossary_page.h"

#include <algorithm>
#include <iterator>

#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/menu/system/glossary_list.h"
#include "game/menu/system/glossary_term_view.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/menu_dialog.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kFadeWithoutSlide = 3;
constexpr u32 kChildLayer = 7;
constexpr f32 kBrowseViewRect[4] = {708, 318, 1872, 930};
constexpr f32 kDialogX = 168, kDialogY = 240;

}  // namespace

bool CGlossaryPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateGlossaryList(allocator);
  view = CreateGlossaryTermView(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  dialog = CreateMenuObject<CMenuDialog>(allocator);
  // The pointers are stored before this test, so after a failure the objects that were made are
  // still in the members for OnTerm to destroy.
  if (!list || !view || !scrollBar || !dialog || !AllocChildren(allocator, 2)) return false;
  const f32 bar[4] = {570, 289.5f, 570 + 24, 289.5f + 591};
  std::copy(std::begin(bar), std::end(bar), scrollBar->rect);
  // The page opens and draws both itself.
  SetChild(0, list, kChildLayer, true, false, false, true);
  SetChild(1, view, kChildLayer, true, false, false, true);
  selectedIndex = 0;
  timer = 0;
  return true;
}

void CGlossaryPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, dialog);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, view);
  CMenuObject::Destroy(allocator, list);
  dialog = nullptr;
  scrollBar = nullptr;
  view = nullptr;
  // GetSelectedIndex tests for this null and answers 0 in browse mode.
  list = nullptr;
}

void CGlossaryPage::Setup(u32 pageMode, u32 selection, u32 mask) {
  mode = pageMode;
  initialSelection = selection;
  closeMask = mask;
  viewState = kViewList;
  // Any mode other than event gets the browse place.
  const f32* at = mode == kModeEvent ? CGlossaryTermView::kEventRect : kBrowseViewRect;
  std::copy(at, at + 4, view->rect);
  // The rows are emptied here and not at the opening, because terms added after Setup have to last
  // until the page opens.
  list->ResetTerms();
  LayoutDialog();
}

void CGlossaryPage::AddTerm(u32 term, bool sorted) { list->AddTerm(term, term, sorted); }

u32 CGlossaryPage::GetCurrentCategory() const {
  // The bound keeps the -1 of an unused slot from being cast to a category.
  return dialog->index < categoryCount ? static_cast<u32>(categories[dialog->index]) : glossary::kCategoryCount;
}

void CGlossaryPage::LayoutDialog() {
  const f32 x = kDialogX, y = kDialogY;
  dialog->SetLayout(x + 69.490906f, y + 12, x + 96.218185f, y + 18, x + 165.70909f, y + 18, 256.58182f, 36,
                    x + 427.63635f, y + 18, x + 486.43637f, y + 12);
  dialog->SetRect(x, y, 588, 72);
  u32 found[glossary::kCategoryCount];
  categoryCount = glossary::FindKnownCategories(found);
  // `found` is filled only up to categoryCount; the rest is uninitialised, so those slots take -1
  // without reading it.
  for (u32 i = 0; i < glossary::kCategoryCount; ++i) categories[i] = i < categoryCount ? static_cast<i32>(found[i]) : -1;
  dialog->SetHighlight(static_cast<i32>(param), categoryCount, 1);
  ShowArrows(true);
  // The count is tested before found[0] is read, since with no known category it holds nothing. A
  // first category of 1 gives entry 389 + 1 = 390.
  dialog->SetLabel(categoryCount != 0 ? g_MenuTextBank.GetText(glossary::kCategoryLabelList,
                                                               glossary::kFirstCategoryLabel + found[0])
                                      : nullptr);
  dialog->slideKind = kSlideLeft;
  dialog->Open();
}

// With fewer than two tabs there is nowhere to switch to, so a request to show the arrows is
// dropped.
void CGlossaryPage::ShowArrows(bool on) { dialog->arrowsOn = on && categoryCount > 1 ? 1 : 0; }

void CGlossaryPage::FillCategory() {
  const u32 category = GetCurrentCategory();
  if (category < glossary::kCategoryCount)
    list->FillCategory(category);
  else
    list->ResetTerms();
}

void CGlossaryPage::LayoutList() {
  list->scrollBar = scrollBar;
  list->SetLayout(144, 294, 696, 12, 36, 36, 12, 90, 0, 0, 0);
  // A tab change comes through here too, so the new tab starts at the initial selection and not at
  // the row the cursor had in the tab before.
  list->SetSelection(static_cast<i32>(initialSelection), -1);
  selectedIndex = initialSelection;
}

i32 CGlossaryPage::GetSelectedTerm() const {
  // The modes keep their place in different variables: event steps selectedIndex, browse follows
  // the list's own cursor.
  return list->GetTerm(mode == kModeEvent ? selectedIndex : list->cursor);
}

u32 CGlossaryPage::GetSelectedIndex() const {
  if (mode == kModeEvent) return selectedIndex;
  return list ? list->cursor : 0;
}

void CGlossaryPage::ShowTerm() {
  const i32 term = GetSelectedTerm();
  captionMessage = kCaptionTerm;
  viewState = kViewTerm;
  view->SetTerm(term, mode == kModeBrowse ? CGlossaryTermView::kBrowseLayout : 0);
  view->Open();
  // With no row at the selection the term is -1: the view still opens, but nothing is marked, as
  // the cast would make -1 a huge term number.
  if (term >= 0) glossary::MarkRead(static_cast<u32>(term));
}

void CGlossaryPage::OnOpen() {
  slideKind = kFadeWithoutSlide;
  dialog->pad = static_cast<i32>(param);
  // Event mode skips the fill and keeps the rows added since Setup.
  if (mode == kModeBrowse) FillCategory();
  // Must run before ShowTerm below, which in event mode reads the selectedIndex set here.
  LayoutList();
  captionMessage = mode == kModeEvent ? kCaptionTerm : kCaptionBrowse;
  if (mode == kModeBrowse) {
    iconGroup = kTitleIconGroup;
    iconIndex = -1;
    return;
  }
  iconGroup = -1;
  iconIndex = -1;
  ShowTerm();
  // ShowTerm has set kViewTerm. Event mode neither draws nor routes its input by viewState, so
  // putting it back does not hide the term.
  viewState = kViewList;
  UiPlaySe(kSeOpenTerm);
}

// ---- browse ------------------------------------------------------------------------------------------

void CGlossaryPage::UpdateBrowse(f32 dt) {
  // While a term is open the list takes no input, so the cursor is still on that term's row on the
  // return.
  list->inputOn = viewState == kViewList ? 1 : 0;
  if (dialog->Step(dt) != CMenuDialog::kChanged) return;
  // Read after Step, which may have moved the dialog's index to another tab.
  const u32 category = GetCurrentCategory();
  dialog->SetLabel(category < glossary::kCategoryCount
                       ? g_MenuTextBank.GetText(glossary::kCategoryLabelList, glossary::kFirstCategoryLabel + category)
                       : nullptr);
  FillCategory();
  LayoutList();
}

void CGlossaryPage::ReturnToList() {
  viewState = kViewList;
  view->Close();
  UiPlaySe(kSeCancel);
  captionMessage = kCaptionBrowse;
  ShowArrows(true);
}

void CGlossaryPage::InputBrowse(u32 pressed) {
  // This branch always returns, so the press that opens a term does not also leaf through it.
  if (viewState == kViewList) {
    if (pressed & menu::DecideButtonMask()) {
      // On an empty list the press has no effect and no sound.
      if (GetSelectedTerm() < 0) return;
      ShowTerm();
      UiPlaySe(kSeOpenTerm);
      ShowArrows(false);
    } else if (pressed & menu::CancelButtonMask()) {
      ShowArrows(false);
      CloseWithResult(2);
      captionMessage = kCaptionBrowse;
      UiPlaySe(kSeCancel);
    }
    return;
  }
  if (pressed & menu::CancelButtonMask()) {
    if (view->pageIndex == 0) {
      ReturnToList();
      return;
    }
    --view->pageIndex;
    UiPlaySe(kSeCursor);
  } else if (pressed & menu::DecideButtonMask()) {
    if (view->IsLastPage()) {
      ReturnToList();
      return;
    }
    ++view->pageIndex;
    UiPlaySe(kSeCursor);
  } else {
    return;
  }
  // Reached only after a page change. With three pages, decide from page 1 to 2 sets the last-page
  // caption, and cancel back to 1 sets the term caption again.
  captionMessage = view->IsLastPage() ? kCaptionLastPage : kCaptionTerm;
}

// ---- event -------------------------------------------------------------------------------------------

void CGlossaryPage::UpdateEvent() {
  list->inputOn = 0;
  // InputEvent only moves selectedIndex; this mismatch is what brings the new term into the view.
  // Stepping between two rows with the same term therefore does not reopen it.
  if (GetSelectedTerm() != view->term) ShowTerm();
}

void CGlossaryPage::InputEvent(u32 pressed, u32 stepping) {
  const auto closePage = [this] {
    view->Close();
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  };
  // Tested first, so a bit that is also decide or cancel closes the page instead of leafing.
  if (pressed & closeMask) {
    closePage();
    return;
  }
  if (pressed & menu::CancelButtonMask()) {
    if (view->pageIndex == 0) {
      closePage();
      return;
    }
    --view->pageIndex;
    UiPlaySe(kSeCursor);
  } else if (pressed & menu::DecideButtonMask()) {
    if (view->IsLastPage()) {
      closePage();
      return;
    }
    ++view->pageIndex;
    UiPlaySe(kSeCursor);
  }
  const u32 n = list->count;
  // One term has nowhere to step to, and an empty list would make the modulo below divide by zero.
  if (n < 2) return;
  if (stepping & kPreviousTerm) {
    // The index is reduced first because the initial selection is not checked against the count.
    // Adding n - 1 steps back without going below zero: with 3 rows, 0 becomes (0 + 3 - 1) % 3 =
    // 2.
    selectedIndex = (selectedIndex % n + n - 1) % n;
    UiPlaySe(kSeCursor);
  } else if (stepping & kNextTerm) {
    selectedIndex = (selectedIndex + 1) % n;
    UiPlaySe(kSeCursor);
  }
}

// ---- both --------------------------------------------------------------------------------------------

void CGlossaryPage::UpdateInput(f32) {
  // Decide, cancel and the close mask are read from pad 0, stepping from the pad numbered by
  // param. Repeats count only for stepping, so a held button turns one page but goes on changing
  // terms.
  const u32 pressed = UiGetPad(0).pressed;
  if (mode == kModeEvent) {
    const S_UI_PAD own = UiGetPad(param);
    InputEvent(pressed, own.pressed | own.repeat);
  } else {
    InputBrowse(pressed);
  }
}

u32 CGlossaryPage::UpdateMain(f32 dt) {
  if (mode == kModeEvent)
    UpdateEvent();
  else
    UpdateBrowse(dt);
  return stepResult;
}

void CGlossaryPage::DrawMain(u32 layer) {
  if (mode == kModeEvent) {
    view->Render(layer);
    if (g_pCaptionBar) g_pCaptionBar->Render(kOverlayLayer);
    return;
  }
  list->Render(layer);
  dialog->Render(layer);
  if (viewState == kViewTerm) {
    // Comes between the list and the open term: the list and the tabs are drawn at the page's
    // layer, then this fill and after it the view at the overlay layer.
    g_Renderer2D.FillRectXY(0, 0, 1920, 1080, GetBackdropColor(), kOverlayLayer, true);
    view->Render(kOverlayLayer);
  }
}

CGlossaryPage* CreateGlossaryPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGlossaryPage>(allocator);
}

CMenuWindow* CreateDialogListPage(orgl::IMemoryAllocator* allocator) { return CreateGlossaryPage(allocator); }

void SetDialogListMode(CMenuWindow* page, u32 mode) {
  // The cast also gives null for a null page, and then nothing happens. The close mask of 0
  // matches no press, so in event mode such a page is left only by its first or last page.
  if (auto* glossary = dynamic_cast<CGlossaryPage*>(page)) glossary->Setup(mode, 0, 0);
}
