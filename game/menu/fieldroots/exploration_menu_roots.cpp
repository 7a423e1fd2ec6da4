/*
 * Drives the exploration camp and pause menus as sets of pages switched by id. OnPageEnter turns
 * the page just left into a cursor entry and lets SetupPage fill the new page; when that page
 * closes, OnPageResult reads its choice and either looks up the next page in a table or goes back
 * to the parent page. Requests the owner must handle set exitCode and return 1, while moves inside
 * the menu return 0. Both handlers share the clock's state: leaving for certain pages hides it,
 * and entering others shows it again.
 */
#include "game/menu/fieldroots/exploration_menu_roots.h"

#include "game/battle/state/battle_state.h"
#include "game/data/suspend_data.h"
#include "game/hud/hud_clock_gauge.h"
#include "game/menu/camp/chara_info_page.h"
#include "game/menu/camp/item_set_page.h"
#include "game/menu/camp/mount_page.h"
#include "game/menu/camp/moves_chart.h"
#include "game/menu/camp/parts/unit_header.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/camp/skill_slots_page.h"
#include "game/menu/camp/skill_view_page.h"
#include "game/menu/camp/weapon_change_page.h"
#include "game/menu/camp/weapon_support_skill_page.h"
#include "game/menu/common/item_list_page.h"
#include "game/menu/field/battle_log_page.h"
#include "game/menu/field/field_top_pages.h"
#include "game/menu/field/officer_list_page.h"
#include "game/menu/field/war_status_pages.h"
#include "game/menu/fieldroots/root_page_factories.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/music_select_page.h"
#include "game/menu/result/exploration_goals_page.h"
#include "game/menu/system/picture_gallery_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/menu/system/tips_page.h"
#include "game/ui/menu/blink_pulse.h"

namespace exploration_roots_local {
using namespace field_root_pages;

// Indexed by page id, so the order must follow the page enum of CExplorationCampMenu.
constexpr MenuPageFactory kCampFactories[CExplorationCampMenu::kPageCount] = {
    &CreateExplorationCampTopPage, &MakePrepare,      &CreateSystemMenuPage, &CreateOfficerListPage,
    &CreateExplorationGoalsPage,   &MakeWeaponChange, &MakeMount,            &MakeItemSets,
    &MakeSkillSlots,               &MakeSupportSkill, &MakeCharaInfo,        &MakeMovesChart,
    &MakeSkillView,                &CreateTipsPage,   &CreatePictureGalleryPage, &MakeMusic,
    &CreateMenuStandInPage,
};

// Indexed by page id like the camp table. The last page hosts the map panel and is opened as an
// overlay, not switched to.
constexpr MenuPageFactory kPauseFactories[CExplorationPauseMenu::kPageCount] = {
    &CreateExplorationPauseTopPage, &CreateWarStatusPage, &CreateExplorationGoalsPage, &CreateItemListPage,
    &CreateSystemMenuPage,          &CreateMenuStandInPage, &CreateBattleLogPage,      &MakeCharaInfo,
    &MakeMovesChart,                &MakeSkillView,       &CreateTipsPage,             &CreatePictureGalleryPage,
    &CreatePauseMapPanelHost,
};

i32 Area() { return static_cast<i32>(ExplorationArea()); }
}  // namespace exploration_roots_local
namespace erl = exploration_roots_local;

// ---- exploration camp ---------------------------------------------------------------------------------------

CExplorationCampMenu::CExplorationCampMenu(const MenuPageFactory* factories) {
  // A caller can replace single pages: a null table, or a null entry in it, falls back to the
  // default factory for that page.
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : erl::kCampFactories[i];
}

CExplorationCampMenu* CreateExplorationCampMenu(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CExplorationCampMenu>(allocator, factories);
}

bool CExplorationCampMenu::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!CFieldMenuRoot::OnInit(allocator)) return false;
  // Every page shares the same two handlers, which tell pages apart by currentPage, so a new page
  // needs a case there rather than a row of its own.
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{&OnPageEnter, nullptr, &OnPageResult};
  return true;
}

void CExplorationCampMenu::OnTerm(orgl::IMemoryAllocator* allocator) { CFieldMenuRoot::OnTerm(allocator); }

void CExplorationCampMenu::OnOpen(u32) {
  SwitchPage(kTop);
  RememberPlayingTrack();
  g_BlinkPulse.Start();
}

void CExplorationCampMenu::SetupPage(i32 page, u32 wantedId) {
  const u32 pad = param;
  switch (page) {
    case kTop:
      // The null check covers a page of another type, which a caller's factory table can supply;
      // such a page is left without set-up.
      if (auto* top = PageAs<CExplorationCampTopPage>(page)) {
        top->param = pad;
        top->Setup(mapPanel, wantedId);
      }
      break;
    case kSystem:
      // Mode and entry are kept on the root as well, even when the page itself is not a
      // CSystemMenuPage.
      systemSetupMode = kSystemMode;
      systemSetupEntry = wantedId;
      if (auto* system = PageAs<CSystemMenuPage>(page)) system->Setup(kSystemMode, wantedId);
      break;
    case kGoals:
      if (auto* goals = PageAs<CExplorationGoalsPage>(page)) goals->Setup(pad, erl::Area(), 1, 0);
      break;
    // Every page without a case of its own goes to the shared preparation set-up. The result is
    // ignored because pages such as the tips also land here.
    default:
      (void)SetupPreparationPage(page, pad, kCharaInfo, wantedId);
      break;
  }
}

void CExplorationCampMenu::OnPageEnter(CMenuLayout* layout) {
  // The handler is static and is registered only in this class's OnInit, which is what makes the
  // cast valid.
  auto* self = static_cast<CExplorationCampMenu*>(layout);
  const i32 previous = self->previousPage;
  switch (self->currentPage) {
    case kTop:
      self->ShowClock();
      // Looks up the page just left in the same table that led to it, so the cursor returns to the
      // entry the player chose.
      self->SetupPage(kTop, TablePosition(kTopTable, previous));
      break;
    case kPrepare:
      self->ShowClock();
      self->SetupPage(kPrepare, TablePosition(kPage1Table, previous));
      break;
    case kSystem:
      self->SetupPage(kSystem, TablePosition(kSystemTable, previous));
      break;
    // These pages ask for the clock on entry, whereas the default case leaves it as the previous
    // page's handler left it.
    case kGoals:
    case kItemSets:
      self->ShowClock();
      self->SetupPage(self->currentPage, 0);
      break;
    default:
      self->SetupPage(self->currentPage, 0);
      break;
  }
}

u32 CExplorationCampMenu::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CExplorationCampMenu*>(layout);
  const i32 current = self->currentPage;
  if (!self->IsValidPage(current) || (pageResult != 1 && pageResult != 2)) return 0;
  const i32 choice = pageResult == 1 ? ReadPageChoice(self->pages[current]) : -1;
  // A missing choice of -1 becomes entry 0 here; cast directly it would turn into a huge unsigned
  // value.
  const u32 wanted = static_cast<u32>(choice < 0 ? 0 : choice);
  if (pageResult == 1) {
    switch (current) {
      case kTop:
        // Tested before the table lookup because it leads to no page: it closes the whole menu
        // with 1, where cancel on the top page gives 2.
        if (choice == static_cast<i32>(CExplorationCampTopPage::kIdDepart)) {
          self->CloseAll(1);
          return 0;
        }
        // Entries 0 and 1 keep the clock on screen during the switch; any other choice hides it
        // first.
        if (choice != 0 && choice != 1) self->HideClock();
        self->SwitchOrReopen(TableTarget(kTopTable, choice, kPageCount), wanted);
        return 0;
      case kPrepare: {
        const i32 target = TableTarget(kPage1Table, choice, kPageCount);
        // Item sets is the one page reached from here that keeps the clock, matching its case in
        // OnPageEnter.
        if (target != kItemSets) self->HideClock();
        self->SwitchOrReopen(target, wanted);
        return 0;
      }
      case kSystem:
        // Entry 0 is left to the owner: exitCode names the request and the return of 1 reports it.
        // The system page is reopened at entry 0, so the menu still has a page when control comes
        // back.
        if (choice == 0) {
          self->exitCode = kExitSystem;
          self->ReopenPage(kSystem, 0);
          return 1;
        }
        self->SwitchOrReopen(TableTarget(kSystemTable, choice, kPageCount), wanted);
        return 0;
      case kCharaInfo:
        if (choice == 0 || choice == 1) self->SwitchPage(choice == 0 ? kMovesChart : kSkillView);
        return 0;
      default:
        return 0;
    }
  }
  // Only result 2 gets this far, since every case above returns. The top page is the parent unless
  // a range below says otherwise.
  i32 back = kTop;
  if (current == kTop) {
    self->CloseAll(2);
    return 0;
  }
  // The range tests depend on the enum order: weapons to support skill, and tips to music, must
  // stay contiguous. A page inserted into either range would back out to that range's parent.
  if (current == kCharaInfo || (current >= kWeapons && current <= kSupportSkill)) back = kPrepare;
  else if (current == kMovesChart || current == kSkillView) back = kCharaInfo;
  else if (current >= kTips && current <= kMusic) back = kSystem;
  self->SwitchPage(back);
  return 0;
}

// ---- exploration pause ------------------------------------------------------------------------------------

CExplorationPauseMenu::CExplorationPauseMenu(const MenuPageFactory* factories) {
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : erl::kPauseFactories[i];
}

CExplorationPauseMenu* CreateExplorationPauseMenu(orgl::IMemoryAllocator* allocator,
                                                  const MenuPageFactory* factories) {
  return CreateMenuObject<CExplorationPauseMenu>(allocator, factories);
}

bool CExplorationPauseMenu::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!CFieldMenuRoot::OnInit(allocator)) return false;
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{&OnPageEnter, nullptr, &OnPageResult};
  // The map host stays up beside whichever page is current, so it is not reached through
  // SwitchPage; OnOpen opens it directly.
  ShowPageAsOverlay(kMapHost);
  return true;
}

void CExplorationPauseMenu::OnTerm(orgl::IMemoryAllocator* allocator) { CFieldMenuRoot::OnTerm(allocator); }

// Has to be called before the menu opens, because OnOpen reads startPage. The clock may still be
// null after its set-up, hence the check.
void CExplorationPauseMenu::SetStartPage(u32 page) {
  startPage = page;
  SetupClockGauge(1);
  if (clock) clock->slideKind = kClockSlideKind;
}

void CExplorationPauseMenu::OnOpen(u32) {
  // Any start page other than top or system counts as a direct entry, and cancel then closes the
  // whole menu instead of climbing to a parent page.
  directEntry = startPage != kTop && startPage != kSystem ? 1 : 0;
  // The host receives the map panel before it is opened, and both steps come before the first page
  // switch.
  if (auto* host = PageAs<CMapPanelHost>(kMapHost)) host->mapPanel = mapPanel;
  if (pages[kMapHost]) pages[kMapHost]->OpenWithParam(param);
  SwitchPage(static_cast<i32>(startPage));
}

void CExplorationPauseMenu::SetupPage(i32 page, u32 wantedId) {
  const u32 pad = param;
  switch (page) {
    case kTop:
      if (auto* top = PageAs<CExplorationPauseTopPage>(page)) {
        top->param = pad;
        top->Setup(mapPanel, wantedId);
      }
      break;
    case kStatus:
      // The two-entry form offers only ids 1 and 2, so these are the choices later looked up in
      // kStatusTable.
      if (auto* status = PageAs<CWarStatusMenuPage>(page)) status->SetupTwoEntries(mapPanel, wantedId);
      break;
    case kGoals:
      if (auto* goals = PageAs<CExplorationGoalsPage>(page)) goals->Setup(pad, erl::Area(), 1, 0);
      break;
    case kItems:
      if (auto* items = PageAs<CItemListPage>(page)) items->SetupObtainedMaterialList();
      break;
    case kSystem:
      systemSetupMode = kSystemMode;
      systemSetupEntry = wantedId;
      if (auto* system = PageAs<CSystemMenuPage>(page)) system->Setup(kSystemMode, wantedId);
      break;
    case kBattleLog:
      if (auto* log = PageAs<CBattleLogPage>(page)) log->SetMapPanel(mapPanel);
      break;
    default:
      (void)SetupPreparationPage(page, pad, kCharaInfo);
      break;
  }
}

void CExplorationPauseMenu::OnPageEnter(CMenuLayout* layout) {
  auto* self = static_cast<CExplorationPauseMenu*>(layout);
  const i32 previous = self->previousPage;
  switch (self->currentPage) {
    case kTop: {
      // Passing through the top page forgets the system entry, so the next visit starts at 0.
      // Coming back from tips or the gallery skips this step and finds the entry again.
      self->rememberedSystemEntry = 0;
      self->ShowClock();
      u32 wanted = TablePosition(kTopTable, previous);
      // Works once: the flag overrides the table position with entry 4 and is then cleared, so
      // later visits follow the previous page again.
      if (self->returnToEntry4) {
        wanted = 4;
        self->returnToEntry4 = 0;
      }
      self->SetupPage(kTop, wanted);
      break;
    }
    case kStatus:
      self->ShowClock();
      self->SetupPage(kStatus, TablePosition(kStatusTable, previous));
      break;
    case kGoals:
    case kBattleLog:
      self->ShowClock();
      self->SetupPage(self->currentPage, 0);
      break;
    case kSystem:
      // The stored entry is used instead of a table position because entries 5 and 8 lead to an
      // owner's prompt, not to a page that could be looked up.
      self->SetupPage(kSystem, self->rememberedSystemEntry);
      break;
    default:
      self->SetupPage(self->currentPage, 0);
      break;
  }
}

u32 CExplorationPauseMenu::OnSystemDecided(u32 entry) {
  // Stored before the switch so that the system page finds it on its next entry, whichever branch
  // is taken.
  rememberedSystemEntry = entry;
  switch (entry) {
    case 0:
      exitCode = kExitSystem;
      ReopenPage(kSystem, 0);
      return 1;
    case 5:
      exitCode = kExitPrompt2;
      return 1;
    case 8:
      exitCode = kExitPrompt1;
      return 1;
    default:
      // Entries other than 0, 5 and 8 stay inside the menu: the table gives their page, and the
      // return of 0 reports nothing to the owner.
      SwitchOrReopen(TableTarget(kSystemTable, static_cast<i32>(entry), kPageCount), entry);
      return 0;
  }
}

u32 CExplorationPauseMenu::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CExplorationPauseMenu*>(layout);
  const i32 current = self->currentPage;
  if (!self->IsValidPage(current) || (pageResult != 1 && pageResult != 2)) return 0;
  // Checked before any parent is worked out, so it holds for every page. After a direct start on
  // the character page, cancel closes the menu with 2 instead of showing the status page.
  if (self->directEntry && pageResult == 2) {
    self->CloseAll(2);
    return 0;
  }
  const i32 choice = pageResult == 1 ? ReadPageChoice(self->pages[current]) : -1;
  const u32 wanted = static_cast<u32>(choice < 0 ? 0 : choice);
  if (pageResult == 1) {
    switch (current) {
      case kTop:
        // The menu stays alive under the owner's prompt, which shares its exit code with system
        // entry 5. The flag is set before the reopening because the enter handler reads it.
        if (choice == 4) {
          self->exitCode = kExitPrompt2;
          self->HideClock();
          self->returnToEntry4 = 1;
          // Kept until page 0 is next entered (after the owner's prompt).
          self->ReopenPage(kTop, 4);
          return 1;
        }
        // The switch is requested before the menu closes. The result 2 is the same as for cancel,
        // so the result alone does not tell the two apart.
        if (choice == static_cast<i32>(CExplorationPauseTopPage::kIdSwitch)) {
          menu::RequestFieldSwitch();
          self->CloseAll(2);
          return 0;
        }
        // Here entries 0 and 2 keep the clock, unlike the camp menu's 0 and 1.
        if (choice != 0 && choice != 2) self->HideClock();
        self->SwitchOrReopen(TableTarget(kTopTable, choice, kPageCount), wanted);
        return 0;
      case kSystem:
        // A missing choice must stop here, because wanted has already turned it into 0, which
        // would set off entry 0's exit.
        return choice < 0 ? 0 : self->OnSystemDecided(wanted);
      case kStatus: {
        const i32 target = TableTarget(kStatusTable, choice, kPageCount);
        // The battle log shows the clock on entry, so hiding it first is skipped for that page
        // alone.
        if (target != kBattleLog) self->HideClock();
        self->SwitchOrReopen(target, wanted);
        return 0;
      }
      case kCharaInfo:
        if (choice == 0 || choice == 1) self->SwitchPage(choice == 0 ? kMovesChart : kSkillView);
        return 0;
      default:
        return 0;
    }
  }
  if (current == kTop) {
    self->CloseAll(2);
    return 0;
  }
  i32 back = kTop;
  // The character page's parent is the status page here, not the preparation page as in camp.
  // Without a direct entry, backing out from the skill view passes the character, status and top
  // pages, so the fourth cancel closes the menu.
  if (current == kCharaInfo || current == kBattleLog) back = kStatus;
  else if (current == kMovesChart || current == kSkillView) back = kCharaInfo;
  else if (current == kTips || current == kGallery) back = kSystem;
  self->SwitchPage(back);
  return 0;
}
