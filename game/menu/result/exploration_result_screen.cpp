/*
 * Runs the pages shown after an exploration one after another over a shared background.
 * SetSequence first queues the pages that apply, and opening the screen then takes the first of
 * them. Whenever a page answers 1, the next is taken from the queue, and an empty queue closes the
 * screen with result 1. Pages are set up as they are entered, through callbacks registered with
 * the layout when the pages are made.
 */
#include "game/menu/result/exploration_result_screen.h"

#include <cassert>

#include "game/data/person_data.h"
#include "game/data/suspend_data.h"
#include "game/hud/hud_common.h"
#include "game/menu/common/item_list_page.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_services.h"
#include "game/menu/result/exploration_goals_page.h"
#include "game/menu/result/growth_result_page.h"
#include "game/menu/result/skill_result_pages.h"
#include "game/menu/result/result_sequence.h"
#include "game/ui/draw2d/sprite_group.h"

namespace exploration_result_local {

constexpr u32 kExplorationMode = 3;
// Result codes 2 to 4 are partial outcomes and get only the first page.
constexpr u32 kResultCodeFirstPartial = 2, kResultCodeLastPartial = 4;

// These wrappers give the seven pages the one signature that the factory table needs.
CMenuWindow* MakeGrowth(orgl::IMemoryAllocator* a) { return CreateGrowthResultPage(a); }
CMenuWindow* MakeSkillGain(orgl::IMemoryAllocator* a) { return CreateSkillGainPage(a); }
CMenuWindow* MakeSkillList(orgl::IMemoryAllocator* a) { return CreateSkillListPage(a); }
CMenuWindow* MakeStandIn(orgl::IMemoryAllocator* a) { return CreateResultStandInPage(a); }
CMenuWindow* MakeItems(orgl::IMemoryAllocator* a) { return CreateItemListPage(a); }
CMenuWindow* MakeGoals(orgl::IMemoryAllocator* a) { return CreateExplorationGoalsPage(a); }
CMenuWindow* MakeBackground(orgl::IMemoryAllocator* a) { return CreateResultBackgroundPage(a); }

// Pages 0-2 are the battle result sequence's growth and skill pages; page 6
// is never shown.
constexpr MenuPageFactory kOwnFactories[CExplorationResultScreen::kPageCount] = {
    &MakeGrowth, &MakeSkillGain, &MakeSkillList, &MakeItems, &MakeGoals, &MakeBackground, &MakeStandIn,
};

}  // namespace exploration_result_local
namespace erl = exploration_result_local;

void CResultBackgroundPage::DrawMain(u32) {
  // Covers the whole 1920 x 1080 screen on its own fixed layer, whatever layer the caller passes.
  const f32 full[4] = {0, 0, 1920, 1080};
  DrawHudSprite(HudSprite(&g_UiResourceGroups[kHudGroup], kHudSheet, kSprite), full, kLayer, 255);
}

CMenuWindow* CreateResultBackgroundPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CResultBackgroundPage>(allocator);
}

// A missing table or a null entry falls back to the built-in factory, so a caller can replace
// single pages. The pointers are copied, so the caller's table need not outlive this call.
CExplorationResultScreen::CExplorationResultScreen(const MenuPageFactory* factories) {
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : erl::kOwnFactories[i];
}

CExplorationResultScreen* CreateExplorationResultScreen(orgl::IMemoryAllocator* allocator,
                                                        const MenuPageFactory* factories) {
  return CreateMenuObject<CExplorationResultScreen>(allocator, factories);
}

CExplorationResultScreen* OpenExplorationResultScreen(orgl::IMemoryAllocator* allocator,
                                                      const MenuPageFactory* factories) {
  CExplorationResultScreen* root = CreateExplorationResultScreen(allocator, factories);
  if (!root) return nullptr;
  IMenuBattleResults* results = menu::BattleResults();
  // Without a results service the code counts as 8, outside the partial range, so the full
  // sequence is chosen. SetSequence has to run before the screen opens, because OnOpen takes its
  // first page from the queue.
  const u32 code = results ? results->ResultCode() : 8u;
  const bool partial = code >= erl::kResultCodeFirstPartial && code <= erl::kResultCodeLastPartial;
  root->SetSequence(ExplorationArea(), -1, partial ? 0 : 1);
  root->OpenWithParam(0);
  return root;
}

bool CExplorationResultScreen::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!MakePages(allocator, m_factories, CMenuLayoutRow{&OnPageEnter, nullptr, &OnPageResult})) return false;
  ShowPageAsOverlay(kBackground);
  position = 0;
  return true;
}

void CExplorationResultScreen::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

// Returns false once the queue is full, and the page is then left out.
bool CExplorationResultScreen::AppendPage(u32 page) {
  assert(page < static_cast<u32>(kPageCount));
  if (length >= kSequenceSize) return false;
  sequence[length++] = page;
  return true;
}

// Each call uses up one entry, and past the end it keeps answering kNoPage, which GoTo turns into
// closing.
i32 CExplorationResultScreen::TakeNextPage() {
  if (position < 0 || position >= length) return kNoPage;
  return static_cast<i32>(sequence[position++]);
}

// Adds to whatever is already queued, so it is called once per screen. A full outcome in
// exploration mode with both rewards present queues five pages, and the goals page comes last.
// Without a results service the two reward pages are skipped, but the goals page can still follow.
void CExplorationResultScreen::SetSequence(u32 newArea, i32 word, u32 full) {
  area = newArea;
  secondWord = word;
  fullOutcome = full ? 1 : 0;
  (void)AppendPage(kFirst);
  if (!full) return;
  (void)AppendPage(kSecond);
  IMenuBattleResults* results = menu::BattleResults();
  // The battle's two reward counters, and materials above the battle's start.
  if (results && results->ObtainedSkills()) (void)AppendPage(kThird);
  if (results && results->MaterialGained()) (void)AppendPage(kObtainedItems);
  if (menu::GameModeWord() == erl::kExplorationMode) (void)AppendPage(kGoals);
}

void CExplorationResultScreen::GoTo(i32 page) {
  if (IsValidPage(page)) {
    SwitchPage(page);
    return;
  }
  Close();
  closeResult = 1;
}

void CExplorationResultScreen::OnOpen(u32 pad) {
  // The cast is checked because a caller's factory may supply another class for this slot. The
  // area is set before the background opens.
  if (auto* background = dynamic_cast<CResultBackgroundPage*>(pages[kBackground])) background->area = area;
  if (pages[kBackground]) pages[kBackground]->OpenWithParam(pad);
  const i32 first = TakeNextPage();
  // Nothing to show: Update closes the root once it is open.
  if (IsValidPage(first)) SwitchPage(first);
}

u32 CExplorationResultScreen::Update(f32 dt) {
  // Waits for the open state, so a screen without a valid page finishes opening before it closes.
  if (state == kOpen && !IsValidPage(currentPage)) GoTo(kNoPage);
  return CMenuLayout::Update(dt);
}

void CExplorationResultScreen::OnPageEnter(CMenuLayout* layout) {
  auto* self = static_cast<CExplorationResultScreen*>(layout);
  CMenuWindow* page = self->pages[self->currentPage];
  switch (self->currentPage) {
    case kFirst:
      if (auto* growth = dynamic_cast<CGrowthResultPage*>(page)) {
        growth->Reset(self->fullOutcome != 0);
        // A pair slot at or above kCharaNone holds nobody and adds no party member.
        for (u32 k = 0; k < 2; ++k)
          if (g_SelectionState.pair[k] < kCharaNone) growth->AddPartyMember(g_SelectionState.pair[k]);
      }
      break;
    case kObtainedItems:
      if (auto* items = dynamic_cast<CItemListPage*>(page)) items->SetupObtainedMaterialListWithDecide();
      break;
    case kGoals:
      if (auto* goals = dynamic_cast<CExplorationGoalsPage*>(page))
        goals->Setup(self->param, static_cast<i32>(ExplorationArea()), 1, 1);
      break;
    default:
      break;
  }
}

// Any answer other than 1, such as the 2 of a cancelled page, leaves the current page in place.
// After the last page the queue gives kNoPage, so GoTo closes the screen; this callback returns 0
// either way.
u32 CExplorationResultScreen::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CExplorationResultScreen*>(layout);
  // The result pages are left only by confirming.
  if (pageResult != 1 || !self->IsValidPage(self->currentPage)) return 0;
  self->GoTo(self->TakeNextPage());
  return 0;
}
