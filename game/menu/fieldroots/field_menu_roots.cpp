/*
 * Runs the field pause and camp menus, each as a root object that owns its pages, a map panel, a
 * row list, a status strip and a clock gauge. A page's result goes to the root's OnPageResult,
 * which reads the choice, looks it up in a table and switches page; OnPageEnter then shows the
 * parts the new page uses and fills it through SetupPage. A root ends by storing closeResult,
 * which its update returns once the closing animation is over, while requests made with the menu
 * still open go out as exitCode and a result of 1. SetMode belongs between OnInit and opening,
 * because it needs the clock and OnOpen reads what it sets.
 */
#include "game/menu/fieldroots/field_menu_roots.h"

#include <cassert>

#include "game/battle/state/battle_state.h"
#include "game/data/game_flags.h"
#include "game/data/names.h"
#include "game/data/progress_queries.h"
#include "game/hud/fieldmenu/common_menu_part.h"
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
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/field/battle_log_page.h"
#include "game/menu/field/field_command_page.h"
#include "game/menu/field/field_top_pages.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/field/objectives_page.h"
#include "game/menu/field/officer_list_page.h"
#include "game/menu/field/stage_overview_page.h"
#include "game/menu/field/war_info_pages.h"
#include "game/menu/field/war_items.h"
#include "game/menu/field/war_status_pages.h"
#include "game/menu/fieldroots/root_page_factories.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/music_select_page.h"
#include "game/menu/system/picture_gallery_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/menu/system/tips_page.h"
#include "game/ui/menu/choice_list.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"

namespace field_roots_local {
// Indices into g_UiResourceGroups for the two groups the clock gauge is created from.
constexpr u32 kClockHudGroup = 2, kClockCommonGroup = 1;

using namespace field_root_pages;

constexpr MenuPageFactory kPauseFactories[CFieldPauseMenu::kPageCount] = {
    &CreateFieldPauseTopPage, &CreateWarStatusPage, &CreateInfoMenuPage, &CreateFieldCommandPage,
    &CreateOfficerListPage,   &CreateSystemMenuPage, &CreateWarInfoPage,    &CreateStageOverviewPage,
    &CreateMenuStandInPage,   &CreateObjectivesPage, &MakeCharaInfo,        &MakeMovesChart,
    &MakeSkillView,           &CreateBattleLogPage, &CreateTipsPage,       &CreatePictureGalleryPage,
    &CreatePauseMapPanelHost,
};

// Same rule as the pause table. The back step in OnPageResult also tests ranges of page numbers,
// so entries 5 to 9 and 15 to 18 have to stay together.
constexpr MenuPageFactory kCampFactories[CFieldCampMenu::kPageCount] = {
    &CreateFieldCampTopPage, &MakePrepare,     &CreateInfoMenuPage,    &CreateOfficerListPage,
    &CreateSystemMenuPage,   &MakeWeaponChange, &MakeMount,            &MakeItemSets,
    &MakeSkillSlots,         &MakeSupportSkill, &MakeCharaInfo,        &MakeMovesChart,
    &MakeSkillView,          &CreateWarInfoPage,    &CreateStageOverviewPage, &CreateTipsPage,
    &CreatePictureGalleryPage, &CreateMenuStandInPage, &MakeMusic,     &CreateWarIntroPage,
    &CreateWarItemsPage,
};

// A negative list index becomes chapter 0; cast directly to u32 it would turn into a huge index.
u32 ChapterIndex() {
  const i32 chapter = GetCurrentChapterList();
  return chapter < 0 ? 0 : static_cast<u32>(chapter);
}
}  // namespace field_roots_local
namespace frl = field_roots_local;

// ---- choices --------------------------------------------------------------------------------------------

i32 ReadPageChoice(const CMenuWindow* page) {
  // Returns -1 for no page, or for a page of a kind not listed. The first matching type wins, so a
  // page that also implements IMenuPageChoice is read through its concrete class when that is
  // listed earlier.
  if (!page) return -1;
  if (const auto* top = dynamic_cast<const CMenuTopPage*>(page)) return top->SelectedId();
  if (const auto* system = dynamic_cast<const CSystemMenuPage*>(page)) return static_cast<i32>(system->GetChosenId());
  if (const auto* entries = dynamic_cast<const CStageEntryMenuPage*>(page)) return entries->GetSelectedId();
  if (const auto* prepare = dynamic_cast<const CPrepMenuPage*>(page)) return GetPanelSelectionId(prepare->panel);
  if (const auto* info = dynamic_cast<const CCharaInfoPage*>(page)) return static_cast<i32>(info->choice);
  if (const auto* other = dynamic_cast<const IMenuPageChoice*>(page)) return other->MenuPageChoice();
  return -1;
}

// ---- map panel host ---------------------------------------------------------------------------------------

CMenuWindow* CreatePauseMapPanelHost(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMapPanelHost>(allocator);
}

void CMapPanelHost::OnOpen() {
  // The panel is lent by CFieldPauseMenu::OnOpen, which sets the pointer before it opens this
  // page. Without a panel the host does nothing.
  if (!mapPanel) return;
  mapPanel->Open();
  mapPanel->visible = 1;
}

u32 CMapPanelHost::UpdateMain(f32 dt) {
  // FieldMenuRootUpdate steps the strip, the clock and the caption itself but not the map panel,
  // which gets its step from this host.
  if (mapPanel) mapPanel->Step(dt);
  return stepResult;
}

// ---- shared root ---------------------------------------------------------------------------------------------

bool CFieldMenuRoot::OnInit(orgl::IMemoryAllocator* allocator) {
  // The derived root supplies the table through a virtual call, and it must hold at least
  // pageCount entries. The first failed creation returns false at once and leaves the objects made
  // so far in their members for OnTerm.
  const MenuPageFactory* factories = Factories();
  for (i32 i = 0; i < pageCount; ++i) {
    // A null factory is not a failure: the slot just stays without a page, and ReopenPage and
    // SwitchOrReopen test for that.
    if (!factories[i]) continue;
    pages[i] = factories[i](allocator);
    if (!pages[i]) return false;
  }
  mapPanel = CreateMenuMapPanel(allocator);
  rowList = CMenuChoiceList::Create(allocator);
  if (!mapPanel || !rowList) return false;
  // Roots that report no strip leave statusStrip null, which is why the update, drawing and
  // OpenStrip all test the pointer.
  if (HasStatusStrip()) {
    statusStrip = (m_stripFactory ? m_stripFactory : &CreateFieldMenuPart)(allocator);
    if (!statusStrip) return false;
  }
  clock = CMenuObject::Create<CHudClockGauge>(allocator, &g_UiResourceGroups[frl::kClockHudGroup],
                                              &g_UiResourceGroups[frl::kClockCommonGroup]);
  return clock != nullptr;
}

void CFieldMenuRoot::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The layout has to be set while the panel still exists, so this comes before the destruction
  // below.
  if (mapPanel && CompactsMapOnTerm()) mapPanel->SetLayout(CMenuMapPanel::kCompactLayout);
  CMenuObject::Destroy(allocator, rowList);
  CMenuObject::Destroy(allocator, mapPanel);
  CMenuObject::Destroy(allocator, statusStrip);
  CMenuObject::Destroy(allocator, clock);
  rowList = nullptr;
  mapPanel = nullptr;
  statusStrip = nullptr;
  clock = nullptr;
  // Pages go last, after the map panel and row list that were lent to them, so a page must not
  // touch either during its own teardown.
  DestroyPages(allocator);
}

void CFieldMenuRoot::OpenStrip() {
  if (!statusStrip) return;
  // The chapter is sampled once per opening, so the strip is given the value from that moment.
  stripChapter = frl::ChapterIndex();
  auto* strip = dynamic_cast<CCommonMenuPart*>(statusStrip);
  // A strip from a custom factory may be of another class. It is then opened plainly, without the
  // position, chapter or display flag.
  if (!strip) {
    statusStrip->Open();
    return;
  }
  strip->MoveTo(kStripPosition[0], kStripPosition[1]);
  strip->OpenWithParam(stripChapter);
  strip->fieldMenuDisplay = 1;
}

void CFieldMenuRoot::ShowPart(CMenuObject* part) {
  // Opens only from the hidden state, so moving between pages that both want the part does not
  // start its opening again.
  if (part && part->IsHidden()) part->Open();
}

void CFieldMenuRoot::HidePart(CMenuObject* part) {
  if (part && !part->IsHidden()) part->Close();
}

void CFieldMenuRoot::ShowClock() { ShowPart(clock); }
void CFieldMenuRoot::HideClock() { HidePart(clock); }

void CFieldMenuRoot::CloseAll(u32 result) {
  HideStrip();
  HideClock();
  Close();
  // FieldMenuRootUpdate hands this value out once, on the frame the closing animation is done.
  // Until then the owner sees only ordinary step results.
  closeResult = result;
}

void CFieldMenuRoot::SetupClockGauge(u32 style) {
  // The style is kept even when there is no clock; only the gauge setup is skipped.
  clockStyle = style;
  if (!clock) return;
  SetupBattleClockGauge(clock, CHudClockGauge::CurrentPeriod(), GetCurrentScenarioId(), style);
  // Copied after the setup call, so kClockRect decides the final rectangle whatever the style.
  for (u32 i = 0; i < 4; ++i) clock->rect[i] = kClockRect[i];
}

void CFieldMenuRoot::ReopenPage(i32 page, u32 wantedId) {
  // Starts a page again without going through SwitchPage, so the current and previous page numbers
  // and the visible parts stay as they are. Setup comes before opening, and wantedId names the
  // entry to select.
  if (!IsValidPage(page) || !pages[page]) return;
  SetupPage(page, wantedId);
  pages[page]->OpenWithParam(param);
}

void CFieldMenuRoot::RememberPlayingTrack() {
  // The section, not its track: the page plays the track with its variant.
  const i32 track = menu::PlayingBgmSection();
  // The section number packs two values: 23 gives group 2 and variant 3. Both are -1 when nothing
  // is playing.
  musicGroup = track < 0 ? -1 : track / 10;
  musicVariant = track < 0 ? -1 : track % 10;
}

bool CFieldMenuRoot::SetupPreparationPage(i32 page, u32 pad, i32 charaInfoPage, u32 wantedId) {
  // The page is recognised by its class and not by its number, so menus that number the same pages
  // differently can share this. It returns false when the page is missing or its class has no
  // setup here.
  CMenuWindow* window = IsValidPage(page) ? pages[page] : nullptr;
  const auto* info = PageAs<CCharaInfoPage>(charaInfoPage);
  // The moves chart and skill view show the unit last selected on the character page, whose number
  // the caller passes in. Without such a page, slot 0 is used.
  const u32 slot = info ? info->playerSlot : 0;
  if (auto* prepare = dynamic_cast<CPrepMenuPage*>(window)) {
    prepare->param = pad;
    prepare->Setup(CPrepMenuPage::kModeCamp, static_cast<i32>(wantedId));
  } else if (auto* music = dynamic_cast<CMusicSelectPage*>(window)) {
    // The group and variant come from RememberPlayingTrack, taken when the camp menu opened. With
    // no track playing, the variant of -1 arrives as 0xFFFFFFFF after the cast.
    music->SetStart(ChosenMusicWord(), musicGroup, static_cast<u32>(musicVariant));
  } else if (auto* officers = dynamic_cast<COfficerListPage*>(window)) {
    // The page only borrows the map panel and row list; the root keeps ownership and destroys them
    // in OnTerm.
    officers->SetSharedParts(mapPanel, rowList);
  } else if (auto* weapons = dynamic_cast<CWeaponChangePage*>(window)) {
    weapons->Setup(pad, -1);
  } else if (auto* mounts = dynamic_cast<CMountPage*>(window)) {
    mounts->Setup(pad, -1);
  } else if (auto* sets = dynamic_cast<CItemSetPage*>(window)) {
    sets->param = pad;
    sets->Setup(0);
  } else if (auto* skills = dynamic_cast<CSkillSlotsPage*>(window)) {
    skills->param = pad;
    skills->Setup();
  } else if (auto* chart = dynamic_cast<CMovesChartPage*>(window)) {
    chart->OpenForUnit(pad, 0, 0, slot);
  } else if (auto* view = dynamic_cast<CSkillViewPage*>(window)) {
    view->param = pad;
    view->Setup(UnitSlotChara(slot));
  } else {
    return false;
  }
  return true;
}

void CFieldMenuRoot::SwitchOrReopen(i32 target, u32 wantedId) {
  // Tables mark entries without a page by the page count, such as the 17 in CExplorationCampMenu's
  // 17-page tables. Such a target, or an empty slot, reopens the current page on the chosen entry,
  // so the menu does not stay on a page that has already finished.
  if (IsValidPage(target) && pages[target]) {
    SwitchPage(target);
    return;
  }
  ReopenPage(currentPage, wantedId);
}

u32 FieldMenuRootUpdate(CFieldMenuRoot* root, f32 dt) {
  // Taken before the pages step, because a page result may close the root inside StepPages. That
  // frame still runs the kOpen case, and the wait for the closing animation starts on the next
  // one.
  const u32 entry = root->state;
  u32 r = root->StepPages(dt);
  for (i32 i = 0; i < root->pageCount; ++i)
    if (root->overlays[i]) root->overlays[i]->Step(dt);
  // The caption keeps its text while a pop-up panel is up.
  if (IsPopupPanelHidden()) root->UpdateCaption();
  // The icon plate is synchronised before its step below, so it advances with this frame's state.
  root->SyncIconPlate();
  if (g_pCaptionBar) g_pCaptionBar->Step(dt);
  if (root->iconPlate) root->iconPlate->Step(dt);
  if (root->statusStrip) root->statusStrip->Step(dt);
  if (root->clock) root->clock->Step(dt);
  switch (entry) {
    case CMenuObject::kOpening:
      if (root->IsAnimDone()) root->state = CMenuObject::kOpen;
      break;
    case CMenuObject::kOpen:
      // Replaces whatever StepPages returned. The handlers in the pause and camp menus return 1
      // only on paths that do not switch page, so their requests do not meet this code.
      if (root->pageSwitched) r = 4;
      break;
    case CMenuObject::kClosing:
      if (root->IsAnimDone()) {
        root->state = CMenuObject::kHidden;
        root->pageSwitched = 0;
        // Leaves early so that closeResult replaces the step result. The state is now hidden, so
        // the next frame does not report it again.
        return root->closeResult;
      }
      break;
    default:
      break;
  }
  // Cleared every frame, so a switch is reported at most once. A switch made while the root is
  // still opening is dropped without a report.
  root->pageSwitched = 0;
  return r;
}

void FieldMenuRootDraw(CFieldMenuRoot* root, u32 layer) {
  // The qualified name bypasses virtual dispatch. A plain root->Draw would reach
  // CFieldMenuRoot::Draw, which calls this function again without end.
  root->CMenuLayout::Draw(layer);
  if (root->statusStrip) root->statusStrip->Render(layer);
  // The clock ignores the requested layer and is drawn on its own fixed one.
  if (root->clock) root->clock->Render(CFieldMenuRoot::kClockLayer);
}

u32 CFieldMenuRoot::Update(f32 dt) { return FieldMenuRootUpdate(this, dt); }
void CFieldMenuRoot::Draw(u32 layer) { FieldMenuRootDraw(this, layer); }

// ---- field pause menu -------------------------------------------------------------------------------------

CFieldPauseMenu::CFieldPauseMenu(const MenuPageFactory* factories, MenuPartFactory strip) {
  m_stripFactory = strip;
  // Defaults are filled in slot by slot, so a caller can replace a single page and leave the rest
  // null. The table is copied, so the caller's array need not outlive the constructor, but it must
  // have kPageCount entries.
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : frl::kPauseFactories[i];
}

CFieldPauseMenu* CreateFieldPauseMenu(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories,
                                      MenuPartFactory strip) {
  return CreateMenuObject<CFieldPauseMenu>(allocator, factories, strip);
}

bool CFieldPauseMenu::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!CFieldMenuRoot::OnInit(allocator)) return false;
  // All pages share the same two handlers, which tell them apart by currentPage. The middle
  // callback is unused.
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{&OnPageEnter, nullptr, &OnPageResult};
  // As an overlay the map host stays up beside whichever page is current, and FieldMenuRootUpdate
  // steps it with the other overlays.
  ShowPageAsOverlay(kMapHost);
  return true;
}

void CFieldPauseMenu::OnTerm(orgl::IMemoryAllocator* allocator) { CFieldMenuRoot::OnTerm(allocator); }

void CFieldPauseMenu::SetMode(u32 newMode, u32 newStartPage) {
  mode = newMode;
  startPage = newStartPage;
  SetupClockGauge(1);
  // Set after the gauge setup so that the setup cannot overwrite it.
  if (clock) clock->slideKind = kClockSlideKind;
}

void CFieldPauseMenu::OnOpen(u32) {
  OpenStrip();
  // Set when the menu opens straight on a page other than the top or system page. While it is set,
  // backing out of a page closes the whole menu instead of stepping up one level.
  directEntry = startPage != kTop && startPage != kSystem ? 1 : 0;
  // The host needs the panel before it opens on the next line, since its OnOpen opens the panel in
  // turn.
  if (auto* host = PageAs<CMapPanelHost>(kMapHost)) host->mapPanel = mapPanel;
  if (pages[kMapHost]) pages[kMapHost]->OpenWithParam(param);
  SwitchPage(static_cast<i32>(startPage));
}

void CFieldPauseMenu::SetupPage(i32 page, u32 wantedId) {
  const u32 pad = param;
  switch (page) {
    case kTop:
      if (auto* top = PageAs<CFieldPauseTopPage>(page)) {
        top->param = pad;
        top->Setup(mode, mapPanel, wantedId);
      }
      break;
    case kStatus:
      if (auto* status = PageAs<CWarStatusMenuPage>(page)) status->SetupThreeEntries(mapPanel, wantedId);
      break;
    case kInfo:
      if (auto* info = PageAs<CInfoMenuPage>(page)) info->Setup(mapPanel, wantedId);
      break;
    case kCommand:
      if (auto* command = PageAs<CFieldCommandPage>(page)) command->SetMapPanel(mapPanel);
      break;
    case kSystem:
      // Modes other than 0 and 1 set nothing up.
      if (mode > 1) break;
      // The mode and entry are also kept in the root, even if the page turns out to be of another
      // class.
      systemSetupMode = SystemPageMode();
      systemSetupEntry = wantedId;
      if (auto* system = PageAs<CSystemMenuPage>(page)) system->Setup(systemSetupMode, wantedId);
      break;
    case kOverview:
      if (auto* overview = PageAs<CStageOverviewPage>(page))
        overview->Setup(static_cast<i32>(frl::ChapterIndex()), menu::CurrentWarIndex(), mapPanel);
      break;
    case kWarInfo:
      WarInfoPageSetup(pages[page], static_cast<i32>(frl::ChapterIndex()), menu::CurrentWarIndex(), mapPanel, 0);
      break;
    case kObjectives:
      if (auto* objectives = PageAs<CObjectivesPage>(page)) objectives->SetMapPanel(mapPanel);
      break;
    case kBattleLog:
      if (auto* log = PageAs<CBattleLogPage>(page)) log->SetMapPanel(mapPanel);
      break;
    // Pages shared with the camp menu. A page with no setup of its own gives false, which is
    // ignored, and it opens as it is.
    default:
      (void)SetupPreparationPage(page, pad, kCharaInfo);
      break;
  }
}

void CFieldPauseMenu::OnPageEnter(CMenuLayout* layout) {
  auto* self = static_cast<CFieldPauseMenu*>(layout);
  // The page just left is looked up in the table that leads away from the new one, so the cursor
  // comes back on the entry that was used.
  const i32 previous = self->previousPage;
  switch (self->currentPage) {
    case kTop:
      // Returning to the top resets the system page to entry 5, the save entry in OnSystemDecided.
      // Coming back from the tips or gallery does not pass here, so the cursor stays where it was.
      self->savedSystemCursor = 5;
      self->ShowStrip();
      self->ShowClock();
      self->SetupPage(kTop, TablePosition(kTopTable, previous));
      break;
    case kStatus:
      self->ShowClock();
      self->SetupPage(kStatus, TablePosition(kStatusTable, previous));
      break;
    case kInfo:
      self->ShowStrip();
      self->ShowClock();
      self->SetupPage(kInfo, TablePosition(kInfoTable, previous));
      break;
    case kOfficers:
    case kObjectives:
    case kBattleLog:
      self->ShowClock();
      self->SetupPage(self->currentPage, 0);
      break;
    case kSystem:
      self->SetupPage(kSystem, self->savedSystemCursor);
      break;
    case kWarInfo:
    case kOverview:
      self->ShowStrip();
      self->ShowClock();
      self->SetupPage(self->currentPage, 0);
      break;
    default:
      self->SetupPage(self->currentPage, 0);
      break;
  }
}

u32 CFieldPauseMenu::OnSystemDecided(u32 entry) {
  // Stored before anything else, so that OnPageEnter selects this entry again when a sub-page
  // returns to the system page.
  savedSystemCursor = entry;
  switch (entry) {
    // Entries 0, 5, 7 and 8 are carried out by the owner: exitCode names the request, the 1
    // announces it, and the root is not closed here. Note the crossing: entry 8 is prompt 1 and
    // entry 7 is prompt 2.
    case 0:
      exitCode = kExitSystem;
      // The system screen runs over the menu: the page is back at once.
      ReopenPage(kSystem, 0);
      return 1;
    case 5:
      exitCode = kExitSave;
      return 1;
    case 8:
      exitCode = kExitPrompt1;
      return 1;
    case 7:
      exitCode = kExitPrompt2;
      return 1;
    default:
      SwitchOrReopen(TableTarget(kSystemTable, static_cast<i32>(entry), kPageCount), entry);
      return 0;
  }
}

u32 CFieldPauseMenu::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CFieldPauseMenu*>(layout);
  const i32 current = self->currentPage;
  // Only 1, decided, and 2, backed out, lead to an action.
  if (!self->IsValidPage(current) || (pageResult != 1 && pageResult != 2)) return 0;
  // Tested before the page switch below, so it overrides each page's normal way back.
  if (self->directEntry && pageResult == 2) {
    self->CloseAll(2);
    return 0;
  }
  // Backing out does not read the page, so choice is -1 then, as it also is when a decided page
  // offers no choice.
  const i32 choice = pageResult == 1 ? ReadPageChoice(self->pages[current]) : -1;
  switch (current) {
    case kTop:
      if (pageResult == 2) {
        self->CloseAll(2);
      } else if (choice == static_cast<i32>(CFieldPauseTopPage::kIdSwitch)) {
        // Closes with the same 2 as backing out, so the switch is known only through this request
        // and not through the close result.
        menu::RequestFieldSwitch();
        self->CloseAll(2);
      } else {
        // OnPageEnter only shows the strip and clock and never hides them, so parts the next page
        // does without must be hidden on the way out.
        if (choice != 3) self->HideStrip();
        if (choice != 0 && choice != 3 && choice != 4) self->HideClock();
        self->SwitchOrReopen(TableTarget(kTopTable, choice, kPageCount), static_cast<u32>(choice < 0 ? 0 : choice));
      }
      return 0;
    case kStatus:
      if (pageResult == 2) {
        self->SwitchPage(kTop);
      } else {
        const i32 target = TableTarget(kStatusTable, choice, kPageCount);
        // The other status pages keep the clock; the character page is entered through the default
        // case, which does not show it.
        if (target == kCharaInfo) self->HideClock();
        self->SwitchOrReopen(target, static_cast<u32>(choice < 0 ? 0 : choice));
      }
      return 0;
    case kInfo:
      if (pageResult == 2)
        self->SwitchPage(kTop);
      else
        self->SwitchOrReopen(TableTarget(kInfoTable, choice, kPageCount), static_cast<u32>(choice < 0 ? 0 : choice));
      return 0;
    case kSystem:
      if (pageResult == 2) {
        self->SwitchPage(kTop);
        return 0;
      }
      // No choice is dropped here; cast to u32, -1 would become a huge entry number.
      return choice < 0 ? 0 : self->OnSystemDecided(static_cast<u32>(choice));
    case kCharaInfo:
      if (pageResult == 2)
        self->SwitchPage(kStatus);
      else if (choice == 0 || choice == 1)
        self->SwitchPage(choice == 0 ? kMovesChart : kSkillView);
      return 0;
    default:
      break;
  }
  // The remaining pages have nothing to decide, so only backing out matters from here on.
  if (pageResult != 2) return 0;
  // Each page goes back one level. From the gallery, three steps back lead to the system page,
  // then the top page, and then close the menu with 2, unless directEntry ends it on the first.
  switch (current) {
    case kMovesChart:
    case kSkillView:
      self->SwitchPage(kCharaInfo);
      break;
    case kWarInfo:
    case kOverview:
      self->SwitchPage(kInfo);
      break;
    case 8:
    case kObjectives:
    case kBattleLog:
      self->SwitchPage(kStatus);
      break;
    case kTips:
    case kGallery:
      self->SwitchPage(kSystem);
      break;
    default:
      self->SwitchPage(kTop);
      break;
  }
  return 0;
}

// ---- field camp menu --------------------------------------------------------------------------------------

CFieldCampMenu::CFieldCampMenu(const MenuPageFactory* factories, MenuPartFactory strip) {
  m_stripFactory = strip;
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : frl::kCampFactories[i];
}

CFieldCampMenu* CreateFieldCampMenu(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories,
                                    MenuPartFactory strip) {
  return CreateMenuObject<CFieldCampMenu>(allocator, factories, strip);
}

bool CFieldCampMenu::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!CFieldMenuRoot::OnInit(allocator)) return false;
  // Unlike the pause menu, no map overlay is set up here; the pages that need the map panel get it
  // through SetupPage.
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{&OnPageEnter, nullptr, &OnPageResult};
  return true;
}

void CFieldCampMenu::OnTerm(orgl::IMemoryAllocator* allocator) { CFieldMenuRoot::OnTerm(allocator); }

void CFieldCampMenu::SetMode(u32 intro, u32 guide) {
  introFlag = intro;
  guideFlag = guide;
  SetupClockGauge(2);
}

void CFieldCampMenu::OnOpen(u32) {
  OpenStrip();
  // With both flags set the intro comes first, and deciding there leads on to the guide. With
  // neither, the menu starts on its top page.
  if (introFlag || guideFlag) {
    ShowClock();
    ShowStrip();
    SwitchPage(introFlag ? kIntro : kGuide);
  } else {
    SwitchPage(kTop);
  }
  // Taken at opening, before the player can reach the music page and start another track from it.
  RememberPlayingTrack();
  g_BlinkPulse.Start();
}

void CFieldCampMenu::SetupPage(i32 page, u32 wantedId) {
  const u32 pad = param;
  switch (page) {
    case kTop:
      if (auto* top = PageAs<CFieldCampTopPage>(page)) {
        top->param = pad;
        top->Setup(mapPanel, wantedId);
      }
      break;
    case kInfo:
      if (auto* info = PageAs<CInfoMenuPage>(page)) info->Setup(mapPanel, wantedId);
      break;
    case kSystem:
      // The camp menu has one fixed system mode, where the pause menu derives its mode on each
      // setup.
      systemSetupMode = kSystemMode;
      systemSetupEntry = wantedId;
      if (auto* system = PageAs<CSystemMenuPage>(page)) system->Setup(kSystemMode, wantedId);
      break;
    case kOverview:
      if (auto* overview = PageAs<CStageOverviewPage>(page))
        overview->Setup(static_cast<i32>(frl::ChapterIndex()), menu::CurrentWarIndex(), mapPanel);
      break;
    case kWarInfo:
      WarInfoPageSetup(pages[page], static_cast<i32>(frl::ChapterIndex()), menu::CurrentWarIndex(), mapPanel, 0);
      break;
    case kIntro:
      WarIntroPageSetup(pages[page], 0, static_cast<i32>(frl::ChapterIndex()), menu::CurrentWarIndex(), 0);
      break;
    case kGuide:
      if (auto* guide = PageAs<CWarItemsPage>(page)) guide->Setup(menu::CurrentWarIndex(), 1, 1);
      break;
    default:
      (void)SetupPreparationPage(page, pad, kCharaInfo, wantedId);
      break;
  }
}

void CFieldCampMenu::OnPageEnter(CMenuLayout* layout) {
  auto* self = static_cast<CFieldCampMenu*>(layout);
  const i32 previous = self->previousPage;
  switch (self->currentPage) {
    case kTop:
      self->ShowStrip();
      self->ShowClock();
      self->SetupPage(kTop, TablePosition(kTopTable, previous));
      break;
    case kPrepare:
      self->ShowClock();
      self->SetupPage(kPrepare, TablePosition(kPage1Table, previous));
      break;
    case kInfo:
      self->ShowStrip();
      self->ShowClock();
      self->SetupPage(kInfo, TablePosition(kInfoTable, previous));
      break;
    case kOfficers:
    case kItemSets:
      self->ShowClock();
      self->SetupPage(self->currentPage, 0);
      break;
    case kSystem:
      // The entry comes from the page just left, with no saved cursor as in the pause menu.
      self->SetupPage(kSystem, TablePosition(kSystemTable, previous));
      break;
    case kWarInfo:
    case kOverview:
    case kIntro:
    case kGuide:
      self->ShowStrip();
      self->ShowClock();
      self->SetupPage(self->currentPage, 0);
      break;
    default:
      self->SetupPage(self->currentPage, 0);
      break;
  }
}

u32 CFieldCampMenu::Update(f32 dt) {
  // The guide's tutorial pop-up, once the root is open, in scenario 0.
  if (currentPage == kGuide && state == kOpen && GetCurrentScenarioId() == 0 && g_pPopupPanel)
    g_pPopupPanel->Show(0, static_cast<i32>(kGuidePopup), 1, 1, 1, 1);
  // Runs after the pop-up request above, because the base update checks whether the panel is
  // hidden before it refreshes the caption.
  return CFieldMenuRoot::Update(dt);
}

u32 CFieldCampMenu::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CFieldCampMenu*>(layout);
  const i32 current = self->currentPage;
  if (!self->IsValidPage(current) || (pageResult != 1 && pageResult != 2)) return 0;
  const i32 choice = pageResult == 1 ? ReadPageChoice(self->pages[current]) : -1;
  // The entry to select if the page has to be reopened; no choice counts as entry 0.
  const u32 wanted = static_cast<u32>(choice < 0 ? 0 : choice);
  if (pageResult == 1) {
    switch (current) {
      case kTop:
        if (choice == static_cast<i32>(CFieldCampTopPage::kIdDepart)) {
          // Departing closes with 1, which sets it apart from the 2 of backing out.
          self->CloseAll(1);
          return 0;
        }
        if (choice != 1) self->HideStrip();
        if (choice != 0 && choice != 1 && choice != 2) self->HideClock();
        self->SwitchOrReopen(TableTarget(kTopTable, choice, kPageCount), wanted);
        return 0;
      case kPrepare: {
        const i32 target = TableTarget(kPage1Table, choice, kPageCount);
        // Of the pages reached from here, only the item sets page shows the clock again on entry,
        // so it keeps it and the others lose it.
        if (target != kItemSets) self->HideClock();
        self->SwitchOrReopen(target, wanted);
        return 0;
      }
      case kInfo:
        self->SwitchOrReopen(TableTarget(kInfoTable, choice, kPageCount), wanted);
        return 0;
      case kSystem:
        if (choice == 0) {
          // The root stays open: the 1 below tells the owner to read exitCode, and the system page
          // is started again at once on entry 0.
          self->exitCode = kExitSystem;
          self->ReopenPage(kSystem, 0);
          return 1;
        }
        self->SwitchOrReopen(TableTarget(kSystemTable, choice, kPageCount), wanted);
        return 0;
      case kCharaInfo:
        if (choice == 0 || choice == 1) self->SwitchPage(choice == 0 ? kMovesChart : kSkillView);
        return 0;
      case kIntro:
        // Only deciding leads to the guide. Backing out of the intro goes to the top page even
        // when guideFlag is set.
        self->SwitchPage(self->guideFlag ? kGuide : kTop);
        return 0;
      case kGuide:
        self->SwitchPage(kTop);
        return 0;
      default:
        return 0;
    }
  }
  // Every path for a decided page has returned above, so the rest handles backing out only.
  if (current == kTop) {
    // Back out: the strip and the root close; the clock goes with the root.
    self->HideStrip();
    self->Close();
    self->closeResult = 2;
    return 0;
  }
  // Pages not matched below go back to the top page, among them the officers, intro and guide
  // pages. The range tests rely on the page order: 5 to 9 return to the preparation page, and 16,
  // the gallery, to the system page.
  i32 back = kTop;
  if (current == kCharaInfo || (current >= kWeapons && current <= kSupportSkill)) back = kPrepare;
  else if (current == kMovesChart || current == kSkillView) back = kCharaInfo;
  else if (current == kWarInfo || current == kOverview) back = kInfo;
  // Page 17 has no page; its row is listed with the system page's.
  else if (current >= kTips && current <= kMusic) back = kSystem;
  self->SwitchPage(back);
  return 0;
}
