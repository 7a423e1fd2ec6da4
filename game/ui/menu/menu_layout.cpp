/*
 * Runs a menu screen as a set of pages, of which one is current and at most one more is tracked as
 * it closes. Init makes the arrays and the icon plate and then lets the screen fill in its pages;
 * OpenWithParam resets the page state before OnOpen picks the first page. On each Update the pages
 * step first and their results pass through the row handlers, then caption and icon plate are
 * matched to the current page, and last the layout's own opening or closing is advanced.
 * SwitchPage only changes indices and starts transitions; the following Update steps carry them
 * out.
 */
#include "game/ui/menu/menu_layout.h"

#include <cassert>

#include <cstring>

#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/icon_parts.h"

namespace {

// The caption bar is rendered in this layer whatever layer the layout itself is drawn in.
constexpr u32 kCaptionLayer = 8;

void NoHandler(CMenuLayout*) {}

// A count of 0 or less still allocates one element, so that null can only mean a failed allocation
// to AllocPages.
template <class T>
T* AllocZeroed(orgl::IMemoryAllocator* heap, i32 n) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  const u64 bytes = sizeof(T) * static_cast<u64>(n > 0 ? n : 1);
  void* memory = heap->AllocAligned(bytes, 16, &info);
  if (memory) std::memset(memory, 0, bytes);
  return static_cast<T*>(memory);
}

// A bar that is closing counts as not showing, so it is neither closed a second time nor taken as
// still displaying its message.
bool CaptionShows() { return g_pCaptionBar && !g_pCaptionBar->IsHidden() && !g_pCaptionBar->IsClosing(); }

}  // namespace

// On failure the arrays already made stay in their members, and Term frees those that are not
// null.
bool CMenuLayout::AllocPages(orgl::IMemoryAllocator* allocator, i32 n) {
  orgl::IMemoryAllocator* heap = HeapOf(allocator);
  pageCount = n;
  pages = AllocZeroed<CMenuWindow*>(heap, n);
  if (!pages) return false;
  overlays = AllocZeroed<CMenuWindow*>(heap, n);
  if (!overlays) return false;
  rows = AllocZeroed<CMenuLayoutRow>(heap, n);
  if (!rows) return false;
  for (i32 i = 0; i < n; ++i) rows[i] = CMenuLayoutRow{NoHandler, NoHandler, DefaultPageResult};
  return true;
}

// The arrays must exist before OnInit, which writes pages and rows into them. A false return
// releases nothing here.
bool CMenuLayout::Init(orgl::IMemoryAllocator* allocator) {
  m_allocator = allocator;
  if (!AllocPages(allocator, GetPageCount())) return false;
  iconPlate = CMenuObject::Create<CIconPlate>(allocator);
  if (!iconPlate) return false;
  return OnInit(allocator);
}

// OnTerm has to run while the arrays are alive, because the screen finds its pages through them.
void CMenuLayout::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, iconPlate);
  iconPlate = nullptr;
  OnTerm(allocator);
  pageCount = 0;
  orgl::IMemoryAllocator* heap = HeapOf(allocator);
  if (pages) heap->Free(pages);
  if (overlays) heap->Free(overlays);
  if (rows) heap->Free(rows);
  pages = overlays = nullptr;
  rows = nullptr;
}

void CMenuLayout::OnOpen(u32) {}
void CMenuLayout::DrawMain(u32) {}

void CMenuLayout::OpenWithParam(u32 value) {
  param = value;
  // Without this reset, reopening on the page that was current last time would make SwitchPage
  // return at once and leave it closed.
  currentPage = previousPage = -1;
  exitCode = kNoExit;
  OnOpen(value);
  Open();
}

// Both indices are updated before the handlers run, so onLeave and onEnter already see the new
// current page. The old page is left before the new one is entered.
void CMenuLayout::SwitchPage(i32 n) {
  if (n == currentPage) return;
  const i32 old = currentPage;
  previousPage = old;
  currentPage = n;
  if (IsValidPage(old)) {
    if (rows[old].onLeave) rows[old].onLeave(this);
    if (pages[old]) pages[old]->CloseWithResult(2);
  }
  if (IsValidPage(n)) {
    if (rows[n].onEnter) rows[n].onEnter(this);
    if (pages[n]) pages[n]->OpenWithParam(param);
  }
  pageSwitched = 1;
}

// The last loop overwrites all rows, so a screen that needs a special row must set it after this
// call.
bool CMenuLayout::MakePages(orgl::IMemoryAllocator* allocator, const PageFactory* factories,
                            const CMenuLayoutRow& row) {
  assert(pages && factories);
  for (i32 i = 0; i < pageCount; ++i) {
    pages[i] = factories[i](allocator);
    if (!pages[i]) return false;
  }
  for (i32 i = 0; i < pageCount; ++i) rows[i] = row;
  return true;
}

// Overlay slots hold the same pointers as the pages, so they are cleared here and not destroyed.
void CMenuLayout::DestroyPages(orgl::IMemoryAllocator* allocator) {
  if (!pages) return;
  for (i32 i = pageCount - 1; i >= 0; --i) {
    CMenuObject::Destroy(allocator, pages[i]);
    pages[i] = nullptr;
    // A failed AllocPages may have left the overlays unmade.
    if (overlays) overlays[i] = nullptr;
  }
}

void CMenuLayout::ShowPageAsOverlay(i32 n) {
  if (IsValidPage(n)) overlays[n] = pages[n];
}

// The result of the closing page is dropped. The handler may call SwitchPage, which is why
// previousPage is read only afterwards. A page that becomes hidden is noticed on the following
// call, which sets previousPage to -1.
u32 CMenuLayout::StepPages(f32 dt) {
  u32 r = 0;
  if (IsValidPage(currentPage) && pages[currentPage]) {
    const u32 v = pages[currentPage]->Step(dt);
    if (rows[currentPage].onResult) r = rows[currentPage].onResult(this, v);
  }
  if (IsValidPage(previousPage) && pages[previousPage]) {
    if (pages[previousPage]->IsHidden()) {
      previousPage = -1;
      return r;
    }
    pages[previousPage]->Step(dt);
  }
  return r;
}

u32 CMenuLayout::Update(f32 dt) {
  // A page result can close the layout during StepPages. Using the state from the start of the
  // step leaves the closing to be handled from the next one.
  const u32 entry = state;
  u32 r = StepPages(dt);
  for (i32 i = 0; i < pageCount; ++i)
    if (overlays[i]) overlays[i]->Step(dt);
  // While the popup panel shows, the caption is left to it.
  if (IsPopupPanelHidden()) UpdateCaption();
  SyncIconPlate();
  if (UsesCaption() && g_pCaptionBar) g_pCaptionBar->Step(dt);
  if (iconPlate) iconPlate->Step(dt);
  switch (entry) {
    case kOpening:
      if (IsAnimDone()) state = kOpen;
      break;
    case kOpen:
      // A switch hides whatever the page returned in this step. The flag is also cleared while
      // opening, so the page chosen in OnOpen is not reported as 4.
      if (pageSwitched) r = 4;
      break;
    case kClosing:
      if (IsAnimDone()) {
        state = kHidden;
        // Reported once, since Step returns 0 without calling Update when the state is hidden.
        return closeResult;
      }
      break;
    default:
      break;
  }
  pageSwitched = 0;
  return r;
}

void CMenuLayout::Draw(u32 layer) {
  for (i32 i = 0; i < pageCount; ++i)
    if (overlays[i]) overlays[i]->Render(layer);
  if (IsValidPage(previousPage) && pages[previousPage]) pages[previousPage]->Render(layer);
  if (IsValidPage(currentPage) && pages[currentPage]) pages[currentPage]->Render(layer);
  DrawMain(layer);
  if (iconPlate) iconPlate->Render(layer);
  if (UsesCaption() && g_pCaptionBar) g_pCaptionBar->Render(kCaptionLayer);
}

void CMenuLayout::Close() {
  if (UsesCaption() && CaptionShows()) {
    g_pCaptionBar->messageId = CCaptionBar::kNoMessage;
    g_pCaptionBar->Close();
  }
  CMenuObject::Close();
}

// Results 1 and 2 return 0 for now; Update hands out closeResult when the closing transition ends.
u32 CMenuLayout::DefaultPageResult(CMenuLayout* layout, u32 pageResult) {
  switch (pageResult) {
    case 1:
    case 2:
      layout->Close();
      layout->closeResult = pageResult;
      return 0;
    case 3:
      return 3;
    default:
      return 0;
  }
}

void CMenuLayout::UpdateCaption() {
  if (!CaptionFollowsPage() || !IsValidPage(currentPage) || !pages[currentPage]) return;
  // Waiting until the page is open keeps the previous caption up during a switch.
  if (pages[currentPage]->IsOpen()) SetCaptionMessage(pages[currentPage]->captionMessage);
}

void CMenuLayout::SetCaptionMessage(u32 id) {
  if (!g_pCaptionBar) return;
  if (id == CCaptionBar::kNoMessage) {
    if (CaptionShows()) g_pCaptionBar->Close();
    return;
  }
  // This is reached on every step, so a message already showing is not set again; a closing or
  // hidden bar is set even for the same id.
  if (g_pCaptionBar->messageId != id || !CaptionShows()) g_pCaptionBar->SetMessage(id);
}

void CMenuLayout::SyncIconPlate() {
  if (!iconPlate) return;
  CMenuWindow* page = IsValidPage(currentPage) ? pages[currentPage] : nullptr;
  const bool plateAway = iconPlate->IsHidden() || iconPlate->IsClosing();
  // A page whose box is busy counts as well, so the plate need not wait for the open state.
  if (page && (page->IsOpen() || page->IsBoxBusy())) {
    if (iconPlate->group != static_cast<u32>(page->iconGroup) || plateAway) {
      iconPlate->group = static_cast<u32>(page->iconGroup);
      iconPlate->index = page->iconIndex;
      if (plateAway) iconPlate->Open();
    }
  } else if (!plateAway) {
    iconPlate->Close();
  }
}

void CMenuLayout::NotifyCurrentPage(u32 a, u32 b, u32 c) {
  // AllocPages sets pageCount before the array exists, so a valid index alone does not prove that
  // pages is not null.
  if (IsValidPage(currentPage) && pages && pages[currentPage]) pages[currentPage]->Notify(a, b, c);
}
