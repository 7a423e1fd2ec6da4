/*
 * Builds the battle selection screen from a table of pages and moves between them. The war page
 * and the goal page are the two tabs; a detail request on either leads OnPageResult to a sub-page,
 * OnPageEnter fills that page, and result 2 leads back to the tab. The overlay carries the tab
 * header and the guide. The driver's operations set chapter, tabs and locks, and Update also steps
 * the place focus sequence, which blocks input while it runs.
 */
#include "game/menu/battleentry/battle_select_layout.h"

#include <cassert>

#include "game/data/suspend_data.h"
#include "game/hud/fieldmenu/common_menu_part.h"
#include "game/menu/battleentry/goal_info_panel.h"
#include "game/menu/battleentry/goal_list_page.h"
#include "game/menu/battleentry/reward_list_page.h"
#include "game/menu/battleentry/tab_header.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_list_page.h"
#include "game/menu/menu_factory.h"
#include "game/menu/result/stage_reward_pages.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kSelectDetailCaption = 7;
constexpr u32 kGoalDetailTitleKind = 78;
constexpr u32 kPlaceClassWars = 5;

// The screen's pages in index order; page 3 (the war detail page, which no
// war list request reaches) stays a plain page.
const MenuPageFactory kBattleSelectPages[CBattleSelectLayout::kPages] = {
    [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateWarListPage(a); },
    [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateGoalListPage(a); },
    [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateStageRewardListPage(a); },
    CreateMenuStandInPage,
    [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateRewardListPage(a); },
    [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateGoalDetailPage(a); },
    [](orgl::IMemoryAllocator* a) -> CMenuWindow* { return CreateBattleSelectOverlay(a); },
};

// Yields a general menu part, which is why OnOpen tests for CCommonMenuPart before using that
// class's members.
const MenuPartFactory kBattleSelectGuidePart = CreateFieldMenuPart;

}  // namespace

// ---- the overlay -------------------------------------------------------------------------------------

bool CBattleSelectOverlay::OnInit(orgl::IMemoryAllocator* allocator) {
  tabHeader = CreateMenuObject<CBattleSelectTabHeader>(allocator);
  if (!tabHeader) return false;
  guidePart = kBattleSelectGuidePart(allocator);
  if (!guidePart) return false;
  // The two slots are filled by the two calls below; another part needs a larger number here as
  // well.
  if (!AllocChildren(allocator, 2)) return false;
  SetChild(0, tabHeader, kDefaultChildLayer, true, false, true, true);
  SetChild(1, guidePart, kDefaultChildLayer, true, false, true, true);
  return true;
}

// Takes the parts down in the reverse order of their creation and clears the pointers so that none
// is left dangling.
void CBattleSelectOverlay::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, guidePart);
  CMenuObject::Destroy(allocator, tabHeader);
  guidePart = nullptr;
  tabHeader = nullptr;
}

void CBattleSelectOverlay::OnOpen() {
  if (HeaderUsed()) {
    // The position has to be in place before the header opens.
    for (u32 k = 0; k < 4; ++k) tabHeader->rect[k] = kHeaderRect[k];
    tabHeader->Open();
  }
  // Values below kChapterNone are real chapters; without one the guide is neither opened nor
  // stepped nor drawn.
  if (chapter < kChapterNone) {
    if (auto* guide = dynamic_cast<CCommonMenuPart*>(guidePart)) {
      guide->OpenWithParam(chapter);
      guide->fieldMenuDisplay = 1;
      guide->MoveTo(kGuideX, kGuideY);
    } else {
      guidePart->Open();
    }
    showGuide = 1;
    guidePart->rect[0] = kGuideX;
    guidePart->rect[1] = kGuideY;
  }
}

u32 CBattleSelectOverlay::UpdateMain(f32 dt) {
  if (showHeader) tabHeader->Step(dt);
  // Does not ask showGuide, so the guide keeps running while the goal tab hides it and is up to
  // date when it returns.
  if (chapter < kChapterNone) guidePart->Step(dt);
  return stepResult;
}

void CBattleSelectOverlay::DrawMain(u32 layer) {
  if (showHeader) tabHeader->Render(layer);
  if (showGuide && chapter < kChapterNone) guidePart->Render(layer);
}

CBattleSelectOverlay* CreateBattleSelectOverlay(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CBattleSelectOverlay>(allocator);
}

// ---- building and the pages --------------------------------------------------------------------------

bool CBattleSelectLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  for (i32 n = 0; n < kPages; ++n) {
    pages[n] = kBattleSelectPages[n](allocator);
    // Stops at the first page that cannot be created, before the overlay or any row is set up.
    if (!pages[n]) return false;
  }
  ShowPageAsOverlay(kOverlayPage);
  for (i32 n = 0; n < kPages; ++n) {
    pageEnabled[n] = 1;
    // Each page gets the same two handlers, which tell the pages apart by currentPage.
    rows[n] = CMenuLayoutRow{&CBattleSelectLayout::OnPageEnter, nullptr, &CBattleSelectLayout::OnPageResult};
  }
  pages[kRewardListPage]->slideKind = kSlideNone;
  pages[kGoalDetailPage]->slideKind = kSlideNone;
  return true;
}

void CBattleSelectLayout::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The page arrays may not exist, and then there is nothing to take down.
  if (!pages) return;
  for (i32 n = 0; n < pageCount; ++n) {
    CMenuObject::Destroy(allocator, pages[n]);
    pages[n] = nullptr;
    // The overlay is also one of the pages, so this entry would otherwise point at a destroyed
    // object.
    overlays[n] = nullptr;
  }
}

// These three accessors need the pages built by OnInit; they check neither for null nor for the
// type.
CWarListPage* CBattleSelectLayout::WarPage() const { return static_cast<CWarListPage*>(pages[kWarPage]); }
CGoalListPage* CBattleSelectLayout::GoalPage() const { return static_cast<CGoalListPage*>(pages[kGoalPage]); }
CBattleSelectOverlay* CBattleSelectLayout::Overlay() const {
  return static_cast<CBattleSelectOverlay*>(pages[kOverlayPage]);
}

void CBattleSelectLayout::OnOpen(u32 pad) {
  // The overlay is opened separately, since SwitchPage below is given the start page only.
  pages[kOverlayPage]->OpenWithParam(pad);
  SwitchPage(static_cast<i32>(StartPageOf(startPage)));
}

// ---- the driver's operations -------------------------------------------------------------------------

void CBattleSelectLayout::SetupBattleSelect(u32 newChapter, u32 start, bool warTabAllowed, bool goalTabAllowed) {
  // kNoStartPage itself is a valid argument; only larger values are errors.
  assert(start <= kNoStartPage);
  chapter = newChapter;
  startPage = start;
  WarPage()->SetChapter(static_cast<i32>(newChapter));
  (void)GoalPage()->FillGoalList();
  Overlay()->chapter = newChapter;
  ShowPageAsOverlay(kOverlayPage);
  // A tab needs both the driver's permission and at least one entry: an allowed tab with an empty
  // list stays disabled.
  pageEnabled[kWarPage] = warTabAllowed && GetWarList()->count > 0 ? 1 : 0;
  pageEnabled[kGoalPage] = goalTabAllowed && GetGoalList()->count > 0 ? 1 : 0;
  for (i32 n = 0; n < kPages; ++n)
    rows[n] = CMenuLayoutRow{&CBattleSelectLayout::OnPageEnter, nullptr, &CBattleSelectLayout::OnPageResult};
  SwitchPage(static_cast<i32>(StartPageOf(start)));
}

// Locking ignores the tab button, passes the lock to both tab pages and hides the header.
// Unlocking sets all four values back, so the header is shown again whatever its state was before.
void CBattleSelectLayout::SetChapterSelectLock(bool lock) {
  tabsLocked = lock ? 1 : 0;
  WarPage()->warSelectMode = tabsLocked;
  GoalPage()->locked = tabsLocked;
  Overlay()->showHeader = lock ? 0 : 1;
}

// Hides the screen and locks the input of each page. The layout's own UpdateInput does not depend
// on these locks, so the hide button can bring the screen back.
void CBattleSelectLayout::SetBattleSelectEnabled(bool on) {
  shown = on ? 1 : 0;
  for (i32 n = 0; n < kPages; ++n) pages[n]->inputLock = on ? 0 : 1;
}

// Prepares the focus sequence for a place and turns to the page that lists it. With a negative
// class the page stays as it is and the sequence gets no list.
void CBattleSelectLayout::FocusWarMapPlace(i32 place) {
  const i32 pageClass = GetPlacePageClass(place);
  CTypedEntryList* list = nullptr;
  if (pageClass >= 0) {
    // The screen opens on the announced place's page: its start page is
    // that page (a war's after the new-war scan, a goal's after a goal).
    const u32 page = static_cast<u32>(pageClass) < kPlaceClassWars ? u32{kGoalPage} : u32{kWarPage};
    startPage = page;
    SwitchPage(static_cast<i32>(page));
    list = page == kGoalPage ? GetGoalList() : GetWarList();
  }
  focus.Prepare(place, list);
}

void CBattleSelectLayout::StartPlaceFocus() {
  focus.Start();
  // Input comes back in Update, once the sequence reports its end.
  SetListsInputAllowed(0);
}

// Covers both tab pages but only the list of the current side, so the result depends on
// currentPage at the time of the call.
void CBattleSelectLayout::SetListsInputAllowed(u32 allowed) {
  WarPage()->mayOpen = allowed;
  GoalPage()->inputAllowed = allowed;
  GetCurrentList()->inputAllowed = allowed;
}

// ---- the driver's queries ----------------------------------------------------------------------------

CTypedEntryList* CBattleSelectLayout::GetWarList() const { return WarPage()->list; }
CTypedEntryList* CBattleSelectLayout::GetGoalList() const { return GoalPage()->list; }

// The goal page and its two sub-pages use the goal list; any other page index falls to the war
// list.
CTypedEntryList* CBattleSelectLayout::GetCurrentList() const {
  const bool goalSide = currentPage == static_cast<i32>(kGoalPage) ||
                        currentPage == static_cast<i32>(kRewardListPage) ||
                        currentPage == static_cast<i32>(kGoalDetailPage);
  return goalSide ? GetGoalList() : GetWarList();
}

i32 CBattleSelectLayout::GetCurrentEntryPlace() const {
  const CTypedEntryList* list = GetCurrentList();
  // An empty list fails the test with 0 < 0 and gives -1.
  return list->cursor < list->count ? list->rows[list->cursor].place : -1;
}

// Finds the place to focus, and may move the goal list's cursor on the way. A stored selection
// that is found in the goal list comes first, even when the war side is current; then the cursor's
// row on the goal side; then the war page's start row. The result is -1 when the row used lies
// past the end of its list.
i32 CBattleSelectLayout::GetFocusPlace() {
  CTypedEntryList* goals = GetGoalList();
  // The current selection: an unlock entry, else a goal row.
  u32 kind = CTypedEntryList::kFree;
  i32 value = -1;
  if (g_BattleEntryState.selectionEntry >= 0 &&
      static_cast<u32>(g_BattleEntryState.selectionEntry) < kUnlockListEntries) {
    kind = CTypedEntryList::kUnlockEntry;
    value = g_BattleEntryState.selectionEntry;
  } else if (g_SelectionState.selectedRow >= 0 && static_cast<u32>(g_SelectionState.selectedRow) < kGoalRows) {
    kind = CTypedEntryList::kGoal;
    value = g_SelectionState.selectedRow;
  }
  // kFree means that nothing is selected, and the search is skipped altogether. The capacity
  // limits the loop in addition to the count.
  for (u32 n = 0; kind != CTypedEntryList::kFree && n < goals->count && n < CTypedEntryList::kRowCapacity; ++n) {
    if (goals->rows[n].kind != kind || goals->rows[n].value != value) continue;
    goals->SetSelection(static_cast<i32>(n), -1);
    return goals->rows[n].place;
  }
  if (GetCurrentList() == goals) return GetCurrentEntryPlace();
  const CTypedEntryList* wars = GetWarList();
  const u32 row = WarPage()->StartRow();
  return row < wars->count ? wars->rows[row].place : -1;
}

bool CBattleSelectLayout::IsUnlockEntryChosen() const {
  // On a sub-page the answer is false, whatever row the goal page stands on.
  return currentPage == static_cast<i32>(kGoalPage) && GoalPage()->IsUnlockRow();
}

bool CBattleSelectLayout::IsGoalEntryChosen() const {
  return currentPage == static_cast<i32>(kGoalPage) && GoalPage()->IsGoalRow();
}

bool CBattleSelectLayout::IsWarPageBusy() const { return WarPage()->revealState == 1; }

// ---- transitions -------------------------------------------------------------------------------------

void CBattleSelectLayout::OnPageEnter(CMenuLayout* base) {
  auto* layout = static_cast<CBattleSelectLayout*>(base);
  switch (static_cast<u32>(layout->currentPage)) {
    case kWarRewardPage:
      static_cast<CStageRewardListPage*>(layout->pages[kWarRewardPage])
          ->SetStageRewardList(CStageRewardListPage::kBrowseMode, GetCurrentEntryChapter(),
                               static_cast<i32>(layout->lastWarValue));
      break;
    case kRewardListPage:
      static_cast<CRewardListPage*>(layout->pages[kRewardListPage])->SetRewardGoal(layout->GoalPage()->GetChosenGoal());
      break;
    case kGoalDetailPage:
      if (auto* detail = dynamic_cast<CGoalDetailPage*>(layout->pages[kGoalDetailPage]))
        detail->SetupGoalDetail(0, layout->GoalPage()->GetChosenGoal());
      // Set outside the type test, so the caption and title appear even if the page is not a
      // CGoalDetailPage.
      layout->pages[kGoalDetailPage]->captionMessage = kSelectDetailCaption;
      ShowEntryTitle(kGoalDetailTitleKind, 0);
      break;
    default:
      break;
  }
}

void CBattleSelectLayout::CloseTabHeader() {
  CBattleSelectOverlay* overlay = Overlay();
  if (overlay->HeaderUsed()) overlay->tabHeader->Close();
}

void CBattleSelectLayout::OpenTabHeader() {
  CBattleSelectOverlay* overlay = Overlay();
  if (overlay->HeaderUsed()) overlay->tabHeader->Open();
}

// Decides where a page's result leads. Tab pages first go through the default handling and may
// then open a sub-page; sub-pages react to result 2 only.
u32 CBattleSelectLayout::OnPageResult(CMenuLayout* base, u32 result) {
  auto* layout = static_cast<CBattleSelectLayout*>(base);
  const u32 page = static_cast<u32>(layout->currentPage);
  u32 answer = 0;
  switch (page) {
    case kWarPage:
    case kGoalPage: {
      if (page == kWarPage) {
        const i32 war = layout->WarPage()->currentWar;
        // A negative war leaves the last one standing, so the reward page still has a value to
        // show.
        if (war >= 0) layout->lastWarValue = static_cast<u32>(war);
      }
      answer = DefaultPageResult(layout, result);
      // Results 1 and 2 are finished by the default handling, and a pending request is left alone.
      if (result == 1 || result == 2) break;
      u32& request = page == kWarPage ? layout->WarPage()->detailRequest : layout->GoalPage()->detailRequest;
      // 0 and 1 ask for a sub-page; 2 means no request.
      if (request > 1) break;
      const u32 base2 = page == kWarPage ? u32{kWarRewardPage} : u32{kRewardListPage};
      // The request is added to the first sub-page of the side, so each pair must have
      // neighbouring indices. On the goal page, request 1 gives 4 + 1 = 5, the goal detail page.
      layout->SwitchPage(static_cast<i32>(base2 + request));
      // request refers to the page's own field. Left at 0 or 1, it would open the sub-page again
      // at the next result.
      request = 2;
      layout->CloseTabHeader();
      break;
    }
    case kWarRewardPage:
    case kWarDetailPage:
    case kRewardListPage:
    case kGoalDetailPage:
      if (result == 2) {
        // The war side's sub-pages have the lower indices: 2 and 3 return to the war page, 4 and 5
        // to the goal page.
        layout->SwitchPage(page <= kWarDetailPage ? static_cast<i32>(kWarPage) : static_cast<i32>(kGoalPage));
        layout->OpenTabHeader();
      }
      break;
    default:
      answer = DefaultPageResult(layout, result);
      break;
  }
  // Only 3 is passed on; any other answer counts as 0.
  return answer == 3 ? 3 : 0;
}

// ---- the frame ---------------------------------------------------------------------------------------

bool CBattleSelectLayout::InputBlocked() const {
  for (i32 n = 0; n < kPages; ++n)
    if (pages[n]->IsBoxBusy()) return true;
  if (focus.IsRunning() || IsWarPageBusy()) return true;
  const CWarListPage* wars = WarPage();
  if (wars->chosen && wars->IsClosing()) return true;
  const CGoalListPage* goals = GoalPage();
  return goals->closingChosen && goals->IsClosing();
}

void CBattleSelectLayout::UpdateInput(f32) {
  if (InputBlocked()) return;
  const bool onTab = currentPage == static_cast<i32>(kWarPage) || currentPage == static_cast<i32>(kGoalPage);
  if (!onTab) return;
  const u32 pressed = UiGetPad(param).pressed;
  // Hidden or locked tabs ignore the button entirely, without even the header's flash.
  if (shown && !tabsLocked && (pressed & kButtonTab)) {
    const u32 enabled[2] = {pageEnabled[kWarPage], pageEnabled[kGoalPage]};
    const u32 next = NextSelectTab(static_cast<u32>(currentPage), enabled);
    // With no other tab to go to, the page stays and no sound plays, but the header still flashes.
    if (next != static_cast<u32>(currentPage)) {
      SwitchPage(static_cast<i32>(next));
      UiPlaySe(kSeCursor);
    }
    Overlay()->tabHeader->Flash();
  }
  if (pressed & kButtonHide) {
    // Independent of shown, so the same button hides the screen and brings it back.
    SetBattleSelectEnabled(!shown);
    UiPlaySe(kSeHide);
  }
}

// Sets the header's tab and the guide, advances the focus sequence and then runs the base update.
// On a sub-page neither branch applies, so the header and guide keep the state of the tab it was
// opened from.
u32 CBattleSelectLayout::Update(f32 dt) {
  CBattleSelectOverlay* overlay = Overlay();
  if (currentPage == static_cast<i32>(kWarPage)) {
    overlay->tabHeader->tab = CBattleSelectTabHeader::kWarTab;
    overlay->showGuide = 1;
  } else if (currentPage == static_cast<i32>(kGoalPage)) {
    overlay->tabHeader->tab = CBattleSelectTabHeader::kGoalTab;
    overlay->showGuide = 0;
  }
  if (focus.IsRunning()) {
    // Taken before the step, so the list that was current then gets its input back even if the
    // current page differs afterwards.
    CTypedEntryList* list = GetCurrentList();
    const u32 did = focus.Step(dt);
    // did is a set of bits, and one step may report both events, so the two are tested separately.
    if ((did & CPlaceFocusSequence::kRowsShown) && currentPage == static_cast<i32>(kGoalPage))
      GoalPage()->OpenWithParam(param);
    if (did & CPlaceFocusSequence::kEnded) {
      SetListsInputAllowed(1);
      list->inputAllowed = 1;
    }
  }
  return CMenuLayout::Update(dt);
}

void CBattleSelectLayout::Draw(u32 layer) {
  // Hiding stops the drawing only; Update goes on, which keeps the hide button working.
  if (shown) CMenuLayout::Draw(layer);
}

CBattleSelectLayout* CreateBattleSelectLayout(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CBattleSelectLayout>(allocator);
}
