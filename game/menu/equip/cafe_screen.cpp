/*
 * Lets the player pick a chara to visit in the cafe and runs the visit as a handshake with the
 * menu services. Confirming the prompt closes the list; once it is hidden, the page posts the
 * chosen chara and waits until that value is cleared again. It then rebuilds the list on the same
 * chara and shows a message. The layout owns this single page and closes itself with 2 when the
 * page answers 2.
 */
#include "game/menu/equip/cafe_screen.h"

#include <algorithm>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

namespace cafe_local {
constexpr u32 kLayer = 7;
constexpr i32 kTextSize = 36;
CCharaGrowth* GrowthOf(u32 c) { return c < kRosterCharaCount ? &g_RosterData.m_growth[c] : nullptr; }
bool IsSeen(u32 c) {
  const CCharaGrowth* g = GrowthOf(c);
  // A chara without a growth record counts as seen, so it gets no new mark.
  return !g || (g->m_flags462 & CCafeCharaPage::kSeenFlag) != 0;
}
}  // namespace cafe_local
namespace cfl = cafe_local;

bool IsCafeCharaEnabled(u32 c) {
  const CCharaGrowth* g = cfl::GrowthOf(c);
  return g && ((g->m_flags462 & eGROWTH_JOINED) || (g->m_flags464 & kGrowthParty));
}

// ---- the page -----------------------------------------------------------------------------------

CMenuWindow* CreateCafeCharaPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CCafeCharaPage>(allocator);
}

bool CCafeCharaPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateCharaList(allocator);
  if (!list || !AllocChildren(allocator, 1)) return false;
  SetChild(0, list, cfl::kLayer, true, false, false, false);
  return true;
}

void CCafeCharaPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  list = nullptr;
}

// Gives kNoChara for an empty list or a selection outside the roster, so callers need one
// comparison.
u32 CCafeCharaPage::CursorChara() const {
  if (!list || list->count == 0) return kNoChara;
  const i32 c = GetCharaListSelection(*list);
  return c >= 0 && static_cast<u32>(c) < kRosterCharaCount ? static_cast<u32>(c) : kNoChara;
}

// Offers each representative once, even if several roster slots lead to the same one. The chara
// passed in gets the cursor; if it isn't offered, the first row does.
void CCafeCharaPage::Fill(u32 chara) {
  CMenuCharaList& l = *list;
  l.Reset();
  l.SetupBadges(IsGameFlagSet(eFLAG_POST_GAME) ? 1 : 0);
  u32 start = 0;
  for (u32 slot = 0; slot < kRosterCharaCount; ++slot) {
    if (!IsCharaVisitable(slot)) continue;
    const u32 c = GetVisitableRepresentative(slot);
    if (c >= kNoChara || l.HasCandidate(c)) continue;
    if (c == chara) start = l.GetCandidateCount();
    l.AddCandidate(c, 0, cfl::IsSeen(c) ? 0 : 1);
  }
  l.Commit();
  for (u32 row = 0; row < l.count && row < CMenuCharaList::kMaxRows; ++row) {
    // Charas that can't be visited yet stay listed but disabled. A decide on one explains why.
    l.itemEnabled[row] = IsCafeCharaEnabled(l.rows[row].chara) ? 1 : 0;
    // The commit sorts; the cursor follows the chara, not its place in the offer.
    if (l.rows[row].chara == chara) start = row;
  }
  if (l.count == 0) return;
  const i32 shown = static_cast<i32>(std::min(l.count, CMenuCharaList::kBadgeCells));
  l.SetLayout(kListRect[0], kListRect[1], kListRect[2], shown, cfl::kTextSize, static_cast<i32>(kListRect[3]), 0, 0, 0,
              0, 0);
  l.PlaceBadges();
  l.inputOn = 1;
  l.SetSelection(static_cast<i32>(std::min(start, l.count - 1)), -1);
}

void CCafeCharaPage::OnOpen() {
  Fill(preselect);
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  currentRow = list->count ? GetActiveSelection(*list) : 0;
  chosen = kNoChara;
}

void CCafeCharaPage::MarkSeen(u32 row) {
  if (row >= list->count || row >= CMenuCharaList::kMaxRows) return;
  if (CCharaGrowth* g = cfl::GrowthOf(list->rows[row].chara)) g->m_flags462 |= kSeenFlag;
}

// The result points into the page's own buffer and is overwritten by the next call.
const char* CCafeCharaPage::FormatWithName(u32 entry, u32 chara) {
  char name[256] = {};
  GetPersonName(chara, name, sizeof name, true, 0);
  const char* strings[1] = {name};
  S_FORMAT_ARGS args;
  args.strings = strings;
  args.stringCount = 1;
  const char* format = g_MenuTextBank.GetText(kTextList, entry);
  (void)FormatText(m_text, sizeof m_text, format ? format : "", args);
  return m_text;
}

// Cancel works even while the list's input is off; decide needs it on. After a decide the input
// goes off, and the box's callback turns it on again unless the visit is confirmed.
void CCafeCharaPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::CancelButtonMask()) {
    MarkSeen(currentRow);
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask()) || !list->inputOn || list->count == 0) return;
  const u32 c = CursorChara();
  if (c >= kNoChara) return;
  if (IsCafeCharaEnabled(c)) {
    ShowPrompt(FormatWithName(kPromptEntry, c), &OnVisitConfirmed, &OnListBack, 0, 0);
    UiPlaySe(kSeDecide);
  } else {
    ShowMessage(FormatWithName(kNotJoinedEntry, c), &OnListBack, 0);
    UiPlaySe(kSeRefuse);
  }
  list->inputOn = 0;
}

void CCafeCharaPage::OnListBack(CMenuWindow* window) { static_cast<CCafeCharaPage*>(window)->list->inputOn = 1; }

void CCafeCharaPage::OnVisitConfirmed(CMenuWindow* window) {
  auto* self = static_cast<CCafeCharaPage*>(window);
  self->MarkSeen(self->currentRow);
  // Read before the list closes. The visit itself starts in UpdateMain once the list is hidden.
  self->chosen = self->CursorChara();
  self->list->Close();
  self->list->inputOn = 0;
  if (ICampaignAchievements* achievements = g_CampaignServices.achievements) {
    if (!g_ProgressData.IsAchievementLockedChapter()) achievements->RequestUnlock(kCafeAchievement);
  }
}

// Leaving a row marks its chara as seen and clears the row's mark. The row under the cursor keeps
// its mark until the cursor moves, the page is cancelled or the visit is confirmed.
u32 CCafeCharaPage::UpdateMain(f32) {
  if (list->count > 0) {
    const u32 row = GetActiveSelection(*list);
    if (row != currentRow) {
      MarkSeen(currentRow);
      if (currentRow < list->count) list->SetRowValues(currentRow, 0, 0);
      currentRow = row;
    }
  }
  if (chosen < kNoChara && list->IsHidden()) {
    menu::SetCafeVisitChara(chosen);
    chosen = kNoChara;
    waiting = 1;
  }
  // The posted chara is below kNoChara, so this waits until the visit's side sets it back.
  if (waiting && menu::CafeVisitChara() >= kNoChara) {
    // Read before the refill, which resets the list and its selection.
    const u32 c = CursorChara();
    // The list comes back on the chara that was visited.
    Fill(c);
    currentRow = list->count ? GetActiveSelection(*list) : 0;
    ShowMessage(FormatWithName(kVisitedEntry, c), nullptr, kSeOpen);
    list->inputOn = 1;
    waiting = 0;
  }
  return 0;
}

// ---- the root -----------------------------------------------------------------------------------

CCafeLayout* CreateCafeLayout(orgl::IMemoryAllocator* allocator, MenuPageFactory factory) {
  return CreateMenuObject<CCafeLayout>(allocator, factory);
}

bool CCafeLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  pages[0] = m_factory(allocator);
  if (!pages[0]) return false;
  rows[0] = CMenuLayoutRow{&OnEnterCafePage, nullptr, &OnCafePageResult};
  return true;
}

void CCafeLayout::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (!pages) return;
  CMenuObject::Destroy(allocator, pages[0]);
  pages[0] = nullptr;
}

void CCafeLayout::OnOpen(u32) { SwitchPage(0); }

void OnEnterCafePage(CMenuLayout* layout) {
  if (layout->currentPage != 0) return;
  // Chara 0 is preselected on entry. A page of another type from the factory is left alone.
  if (auto* page = dynamic_cast<CCafeCharaPage*>(layout->pages[0])) page->preselect = 0;
}

// Results other than 2 are ignored. The layout's own result is set here, while the return value
// stays 0.
u32 OnCafePageResult(CMenuLayout* layout, u32 pageResult) {
  if (pageResult != 2) return 0;
  if (layout->currentPage == 0) {
    layout->Close();
    layout->closeResult = 2;
  } else {
    layout->SwitchPage(0);
  }
  return 0;
}
