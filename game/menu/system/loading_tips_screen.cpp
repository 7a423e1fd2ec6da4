/*
 * Shows tips in random order while something loads, changing them on a timer. The mode picks one
 * of two pages; entering a page rebuilds its candidate list, and the page's OnOpen then takes the
 * first item from it, so the rebuild has to come first. After that UpdateMain counts frames and
 * either turns a page of the current item or picks another. The glossary page owns its view, while
 * the pop-up page borrows the global pop-up panel and works without one.
 */
#include "game/menu/system/loading_tips_screen.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "engine/core/maths.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/menu/system/glossary_term_view.h"
#include "game/ui/menu/popup_panel.h"

namespace {

constexpr u32 kIntervalWord = 92;
constexpr f32 kFramesPerSecond = 60;
constexpr u32 kViewLayer = 7;
// Any value other than kBrowseLayout selects the view's event layout, which matches the event rect
// set in OnOpen.
constexpr u32 kTipsLayout = 2;
constexpr u32 kSlideFadeOnly = 3;

}  // namespace

namespace loading_tips {

f32 GetIntervalFrames() {
  // A missing table or a word of 0 or below would change the tip every frame.
  const i32 seconds = static_cast<i32>(g_BattleParamTable.GetWord(kIntervalWord));
  return static_cast<f32>(seconds > 0 ? seconds : 1) * kFramesPerSecond;
}

// Tip byte 0 means game modes 1 and 2, byte 1 means mode 3, and byte 2 suits every mode. Bytes
// from 3 up suit none. A mode outside 1 to 3 accepts bytes 0, 1 and 2.
bool SuitsGameMode(u8 tipModes, u32 gameMode) {
  switch (gameMode) {
    case 1:
    case 2: return tipModes == 0 || tipModes == 2;
    case 3: return tipModes == 1 || tipModes == 2;
    default: return tipModes <= 2;
  }
}

}  // namespace loading_tips

// The body lives here and not in the header, so other source files cannot instantiate Take for a
// size of their own.
template <u32 N>
i32 STipCandidates<N>::Take() {
  assert(count != 0 && count <= N);
  const u32 i = RandomBelow(count);
  const i32 item = items[i];
  // Closes the gap and keeps the order. From {3, 40, 499} with i = 1 it answers 40 and leaves {3,
  // 499, -1} with count 2. Copying forwards is correct for this overlap because the target starts
  // before the source.
  std::copy(items + i + 1, items + count, items + i);
  items[--count] = -1;
  return item;
}

// ---- the glossary tips page ------------------------------------------------------------------------

bool CGlossaryTipsPage::OnInit(orgl::IMemoryAllocator* allocator) {
  view = CreateGlossaryTermView(allocator);
  if (!view || !AllocChildren(allocator, 1)) return false;
  SetChild(0, view, kViewLayer, true, false, false, true);
  candidates.Clear();
  return true;
}

void CGlossaryTipsPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, view);
  view = nullptr;
}

void CGlossaryTipsPage::OnOpen() {
  std::copy(std::begin(CGlossaryTermView::kEventRect), std::end(CGlossaryTermView::kEventRect), view->rect);
  slideKind = kSlideFadeOnly;
  elapsed = 0;
  PickNext();
}

void CGlossaryTipsPage::Rebuild() {
  candidates.Clear();
  // A term both known and read is appended once. The list has room for kTermCount items, so Append
  // drops none.
  for (u32 t = 0; t < glossary::kTermCount; ++t)
    if (glossary::IsKnown(t) || glossary::IsRead(t)) candidates.Append(t);
}

void CGlossaryTipsPage::PickNext() {
  if (candidates.count == 0) return;
  view->SetTerm(candidates.Take(), kTipsLayout);
  view->timer = 0;
  view->Open();
  // Refilling here, not at the next pick, keeps the count above zero while anything is eligible,
  // which HasTips relies on. The item just shown is back in the list, so it may open the next
  // round too.
  if (candidates.count == 0) Rebuild();
}

u32 CGlossaryTipsPage::UpdateMain(f32 dt) {
  // The test comes before the addition: at dt 1 and an interval of 120 the first change falls on
  // step 121 and later ones 120 steps apart. Time beyond the interval is dropped.
  if (elapsed >= loading_tips::GetIntervalFrames()) {
    elapsed = 0;
    if (view->pageCount != 0 && view->pageIndex + 1 < view->pageCount)
      ++view->pageIndex;
    else
      PickNext();
  }
  elapsed += dt;
  return 0;
}

void CGlossaryTipsPage::DrawMain(u32 layer) { view->Render(layer); }

// ---- the pop-up tips page --------------------------------------------------------------------------

bool CPopupTipsPage::OnInit(orgl::IMemoryAllocator*) {
  candidates.Clear();
  elapsed = 0;
  return true;
}

void CPopupTipsPage::OnOpen() {
  // The panel is global and may still hold another pop-up, so that is ended before this page shows
  // its own.
  if (g_pPopupPanel) g_pPopupPanel->Term(nullptr);
  elapsed = 0;
  slideKind = kSlideFadeOnly;
  PickNext();
}

void CPopupTipsPage::OnClose() {
  if (g_pPopupPanel) g_pPopupPanel->Term(nullptr);
}

void CPopupTipsPage::Rebuild() {
  candidates.Clear();
  const u32 gameMode = GetGameMode();
  for (u32 n = 0; n < kEntryCount; ++n) {
    if (!IsGameFlagSet(CPopupPanel::kSeenFlag + n)) continue;
    // A seen entry without a record is skipped, as there is no tip byte to test.
    const S_HELP_TOPIC* row = g_HelpTopicTable.GetRecord(n);
    if (row && loading_tips::SuitsGameMode(row->tipModes, gameMode)) candidates.Append(n);
  }
}

void CPopupTipsPage::PickNext() {
  if (candidates.count == 0) return;
  const i32 entry = candidates.Take();
  // The entry is taken even without a panel, so the rounds and HasTips behave the same.
  if (g_pPopupPanel) g_pPopupPanel->Show(param, entry, CPopupPanel::kEmbedded, 0, 1, 0);
  if (candidates.count == 0) Rebuild();
}

u32 CPopupTipsPage::UpdateMain(f32 dt) {
  // The panel is not a child of this page, so it has to be stepped here and rendered in DrawMain.
  if (g_pPopupPanel) g_pPopupPanel->Step(dt);
  if (elapsed >= loading_tips::GetIntervalFrames()) {
    elapsed = 0;
    if (!g_pPopupPanel || g_pPopupPanel->IsLastPage())
      PickNext();
    else
      g_pPopupPanel->NextPage();
  }
  elapsed += dt;
  return 0;
}

void CPopupTipsPage::DrawMain(u32) {
  if (g_pPopupPanel) g_pPopupPanel->Render(kPanelLayer);
}

// ---- the screen -----------------------------------------------------------------------------------------

bool CLoadingTipsScreen::OnInit(orgl::IMemoryAllocator* allocator) {
  pages[kGlossaryPage] = CreateGlossaryTipsPage(allocator);
  pages[kPopupPage] = CreatePopupTipsPage(allocator);
  if (!pages[kGlossaryPage] || !pages[kPopupPage]) return false;
  for (i32 n = 0; n < 2; ++n) rows[n] = {&OnEnterPage, nullptr, &OnPageResult};
  return true;
}

void CLoadingTipsScreen::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (!pages) return;
  for (i32 n = 0; n < 2; ++n) {
    CMenuObject::Destroy(allocator, pages[n]);
    pages[n] = nullptr;
  }
}

// Mode and page numbers run opposite ways: mode 0 opens page 1, and any other mode opens page 0.
void CLoadingTipsScreen::OnOpen(u32) { SwitchPage(mode == kModePopups ? kPopupPage : kGlossaryPage); }

void CLoadingTipsScreen::OnEnterPage(CMenuLayout* layout) {
  auto* screen = static_cast<CLoadingTipsScreen*>(layout);
  if (screen->currentPage == kGlossaryPage)
    screen->GetGlossaryPage()->Rebuild();
  else if (screen->currentPage == kPopupPage)
    screen->GetPopupPage()->Rebuild();
}

u32 CLoadingTipsScreen::OnPageResult(CMenuLayout*, u32) { return 0; }

bool CLoadingTipsScreen::HasTips() const {
  if (currentPage == kGlossaryPage) return GetGlossaryPage()->candidates.count > 0;
  if (currentPage == kPopupPage) return GetPopupPage()->candidates.count > 0;
  return false;
}

void CLoadingTipsScreen::Close() {
  // Leaving the page runs its OnClose, which is what ends the pop-up panel.
  SwitchPage(kNoPage);
  CMenuLayout::Close();
}

CGlossaryTipsPage* CreateGlossaryTipsPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGlossaryTipsPage>(allocator);
}
CPopupTipsPage* CreatePopupTipsPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPopupTipsPage>(allocator);
}
CLoadingTipsScreen* CreateLoadingTipsScreen(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CLoadingTipsScreen>(allocator);
}
