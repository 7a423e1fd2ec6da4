/*
 * Runs the pause menu as numbered page slots of which one is current. Factories build the pages,
 * and all slots share the same two handlers: OnResult turns a page's result into the next slot,
 * SwitchTo changes to it, and OnEnter prepares the new page from the player and the page just
 * left. Result 2 goes back towards the top page and closes the menu there; result 1 goes forward.
 * Options, save and quit have no slot here; they are left in `request` and reported by returning
 * 1.
 */
#include "game/menu/pause/pause_menu_layout.h"

#include <iterator>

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
#include "game/menu/common/item_list_page.h"
#include "game/menu/menu_services.h"
#include "game/menu/pause/log_page.h"
#include "game/menu/pause/person_gauge_page.h"
#include "game/menu/pause/progress_entry_page.h"
#include "game/menu/pause/pause_top_page.h"
#include "game/menu/system/glossary_page.h"
#include "game/menu/system/picture_gallery_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/menu/system/tips_page.h"
#include "game/ui/parts/caption_bar.h"

namespace pause_menu_local {
constexpr u32 kPrepareMode = 1;
constexpr u32 kDialogListMode = 2;
// The captions the root gives the skill slots and item set pages, and the
// moves chart, over the ones they open with.
constexpr u32 kPrepareCaption = 155, kMovesChartCaption = 43;

// These wrappers have the exact signature the factory table stores. A derived pointer converts to
// CMenuWindow*, but a pointer to a function returning it does not.
CMenuWindow* MakePrepare(orgl::IMemoryAllocator* a) { return CreatePrepMenuPage(a); }
CMenuWindow* MakeWeaponChange(orgl::IMemoryAllocator* a) { return CreateWeaponChangePage(a); }
CMenuWindow* MakeMount(orgl::IMemoryAllocator* a) { return CreateMountPage(a); }
CMenuWindow* MakeSkillSlots(orgl::IMemoryAllocator* a) { return CreateSkillSlotsPage(a); }
CMenuWindow* MakeItemSets(orgl::IMemoryAllocator* a) { return CreateItemSetPage(a); }
CMenuWindow* MakeSupportSkill(orgl::IMemoryAllocator* a) { return CreateWeaponSupportSkillPage(a); }
CMenuWindow* MakeCharaInfo(orgl::IMemoryAllocator* a) { return CreateCharaInfoPage(a); }
CMenuWindow* MakeMovesChart(orgl::IMemoryAllocator* a) { return CreateMovesChartPage(a); }
CMenuWindow* MakeSkillView(orgl::IMemoryAllocator* a) { return CreateSkillViewPage(a); }

// Slot 19 reviews the pop-ups (the tips page), 20 is the picture gallery,
// both shared with the field menus; 17 and 18 stay empty.
constexpr MenuPageFactory kOwnFactories[CPauseMenuLayout::kPageCount] = {
    &CreatePauseTopPage,    &CreateItemListPage,    &CreateProgressEntryPage, &CreateLogPage,
    &CreatePersonGaugePage, &CreatePauseTopPage,    &CreatePauseTopPage,    &CreateSystemMenuPage,
    &MakePrepare,           &MakeWeaponChange,      &MakeMount,             &MakeSkillSlots,
    &MakeItemSets,          &MakeSupportSkill,      &MakeCharaInfo,         &MakeMovesChart,
    &MakeSkillView,         nullptr,                nullptr,                &CreateTipsPage,
    &CreatePictureGalleryPage, &CreateDialogListPage,
};

// The entry of `table` that leads to `slot`; -1 when none does.
template <size_t N>
i32 EntryLeadingTo(const i32 (&table)[N], i32 slot) {
  // The first match wins. Callers pass the page just left, so its parent can open with the entry
  // that led there selected.
  for (size_t e = 0; e < N; ++e)
    if (table[e] == slot) return static_cast<i32>(e);
  return -1;
}

// The slot an entry id leads to in `table`; kNoPage for ids outside it.
template <size_t N>
i32 SlotOfEntry(const i32 (&table)[N], i32 id) {
  // The sign is tested before the cast, as a negative id would turn into a huge index.
  return id >= 0 && static_cast<size_t>(id) < N ? table[id] : CPauseMenuLayout::kNoPage;
}
}  // namespace pause_menu_local
namespace pml = pause_menu_local;

// A null table or a null entry falls back to the built-in factory, so a caller can replace a
// single page and keep the rest.
CPauseMenuLayout::CPauseMenuLayout(const MenuPageFactory* factories) {
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : pml::kOwnFactories[i];
}

CPauseMenuLayout* CreatePauseMenuLayout(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CPauseMenuLayout>(allocator, factories);
}

bool CPauseMenuLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  // Pages are made in the order of kMakeOrder, not by slot number.
  for (i32 slot : kMakeOrder) {
    // A slot without a factory keeps no page, which is why later code tests pages[slot] before
    // switching.
    if (!m_factories[slot]) continue;
    pages[slot] = m_factories[slot](allocator);
    // Pages already made stay in the array for OnTerm to destroy.
    if (!pages[slot]) return false;
  }
  // Every slot gets the same handlers, which tell the pages apart by currentPage.
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{&OnEnter, nullptr, &OnResult};
  return true;
}

void CPauseMenuLayout::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (!pages) return;
  for (i32 slot : kMakeOrder) {
    CMenuObject::Destroy(allocator, pages[slot]);
    pages[slot] = nullptr;
  }
}

void CPauseMenuLayout::Draw(u32 layer) {
  CMenuLayout::Draw(layer);
  // Drawn after the base has drawn the pages, on the same layer.
  if (g_pCaptionBar) g_pCaptionBar->Render(layer);
}

// kNoCaption means the page keeps the caption it opens with. Used twice: by OnEnter before the
// page is prepared and by SwitchTo after it has opened.
u32 CPauseMenuLayout::EntryCaption(i32 slot) {
  switch (slot) {
    case 11:
    case 12:
      return pml::kPrepareCaption;
    case kMovesChart:
      return pml::kMovesChartCaption;
    default:
      return CMenuWindow::kNoCaption;
  }
}

void CPauseMenuLayout::SwitchTo(i32 slot) {
  SwitchPage(slot);
  // The page's own opening set its caption over the one its enter handler
  // gave; the root's stands until the page changes step.
  const u32 caption = EntryCaption(slot);
  // Slots without a caption of their own leave here, as do invalid or empty ones.
  if (caption == CMenuWindow::kNoCaption || !IsValidPage(slot) || !pages[slot]) return;
  pages[slot]->captionMessage = caption;
  // The skill slots page shows its stored caption again at every input.
  if (auto* skills = dynamic_cast<CSkillSlotsPage*>(pages[slot])) skills->storedCaption = caption;
}

void CPauseMenuLayout::Open(u32 player) {
  // Stored before SwitchTo, because OnEnter hands it to the pages as their player.
  param = player;
  // No page was left, so a fresh opening does not carry over the selection of the last one.
  currentPage = previousPage = -1;
  request = kRequestNone;
  // An invalid startPage falls back to the top page.
  SwitchTo(IsValidPage(startPage) ? startPage : kTop);
  state = kOpening;
  timer = 0.0f;
}

// The parent depends on the slot alone, not on previousPage, so repeated cancels climb a fixed
// tree: from the moves chart to the character info, then prepare, then the top page.
i32 CPauseMenuLayout::BackOf(i32 n) {
  if ((n >= 9 && n <= 14) || n == kMaterials) return kPrepare;
  if (n == kMovesChart || n == kSkillView) return kCharaInfo;
  if (n == 19 || n == 20) return kSystem;
  return kTop;
}

void CPauseMenuLayout::OnEnter(CMenuLayout* layout) {
  auto* self = static_cast<CPauseMenuLayout*>(layout);
  CMenuWindow* page = self->pages[self->currentPage];
  // Holds the player given to Open.
  const u32 pad = self->param;
  // Given before the page is prepared.
  if (page && EntryCaption(self->currentPage) != CMenuWindow::kNoCaption)
    page->captionMessage = EntryCaption(self->currentPage);
  switch (self->currentPage) {
    case kMaterials:
      // The casts in this switch are checked because a caller's factory may supply another class;
      // such a page is then entered without this setup.
      if (auto* materials = dynamic_cast<CItemListPage*>(page)) materials->SetupOwnedMaterialList();
      break;
    case kTop:
      if (auto* top = dynamic_cast<CPauseTopPage*>(page)) {
        top->param = pad;
        // Coming back from a page selects the entry that leads to it.
        top->Rebuild(pml::EntryLeadingTo(kTopTable, self->previousPage));
      }
      // Entering the system menu from the top thus starts on save, while coming back to it from
      // slot 19 or 20 keeps the entry chosen there.
      self->lastSystemEntry = kSystemSave;
      break;
    case kSystem:
      if (auto* system = dynamic_cast<CSystemMenuPage*>(page)) system->Setup(kSystemMode, self->lastSystemEntry);
      break;
    case kPrepare:
      if (auto* prepare = dynamic_cast<CPrepMenuPage*>(page)) {
        prepare->param = pad;
        // Same idea as on the top page, with the prepare menu's own table.
        prepare->Setup(pml::kPrepareMode, pml::EntryLeadingTo(kPrepareTable, self->previousPage));
      }
      break;
    case 9:
      if (auto* weapons = dynamic_cast<CWeaponChangePage*>(page)) weapons->Setup(pad, -1);
      break;
    case 10:
      if (auto* mounts = dynamic_cast<CMountPage*>(page)) mounts->Setup(pad, -1);
      break;
    case 11:
      if (auto* skills = dynamic_cast<CSkillSlotsPage*>(page)) {
        skills->param = pad;
        skills->Setup();
      }
      break;
    case 12:
      if (auto* sets = dynamic_cast<CItemSetPage*>(page)) {
        sets->param = pad;
        sets->Setup(0);
      }
      break;
    case kMovesChart:
      if (auto* chart = dynamic_cast<CMovesChartPage*>(page)) {
        // The character info page still holds the slot the player was looking at, so the chart
        // shows that unit; 0 stands in when the page is of another class.
        const auto* info = dynamic_cast<CCharaInfoPage*>(self->pages[kCharaInfo]);
        chart->OpenForUnit(pad, 0, 0, info ? info->playerSlot : 0);
      }
      break;
    case kSkillView:
      if (auto* view = dynamic_cast<CSkillViewPage*>(page)) {
        const auto* info = dynamic_cast<CCharaInfoPage*>(self->pages[kCharaInfo]);
        view->param = pad;
        // Follows the character info page in the same way, but passes the character of that slot.
        view->Setup(UnitSlotChara(info ? info->playerSlot : 0));
      }
      break;
    case kDialogs:
      SetDialogListMode(page, pml::kDialogListMode);
      break;
    default:
      break;
  }
}

// Returns 1 when a request was left and 0 when the choice led to another page or nowhere.
u32 CPauseMenuLayout::OnSystemDecided() {
  auto* system = dynamic_cast<CSystemMenuPage*>(pages[kSystem]);
  if (!system) return 0;
  const u32 id = system->GetChosenId();
  // Remembered before any switch, so that OnEnter can select this entry on the way back.
  lastSystemEntry = id;
  switch (id) {
    case kSystemOptions:
      request = kRequestOptions;
      // The options screen runs over the menu: the page is back at once.
      system->Setup(kSystemMode, kSystemOptions);
      // Opened again because its decision has ended it, and no other page takes its place.
      system->OpenWithParam(0);
      return 1;
    case kSystemSave:
      request = kRequestSave;
      return 1;
    case kSystemQuit:
      request = kRequestQuit;
      return 1;
    default: {
      // An id outside the table gives kNoPage; with no page to go to, nothing is switched.
      const i32 slot = pml::SlotOfEntry(kSystemTable, static_cast<i32>(id));
      if (IsValidPage(slot) && pages[slot]) SwitchTo(slot);
      return 0;
    }
  }
}

// Handles 2 as cancel and 1 as a decision; other results are ignored.
u32 CPauseMenuLayout::OnResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CPauseMenuLayout*>(layout);
  const i32 current = self->currentPage;
  if (pageResult == 2) {
    if (current != kTop) {
      self->SwitchTo(BackOf(current));
      return 0;
    }
    self->Close();
    if (g_pCaptionBar) g_pCaptionBar->Close();
    // The 2 is kept here while the handler returns 0, since the menu has only started to close.
    self->closeResult = 2;
    return 0;
  }
  if (pageResult != 1) return 0;
  // Called on the spot: the top and prepare pages each own a panel but are different classes, so
  // both are tried. Other pages give null.
  const auto* panelPage = [&]() -> const CImagePairPanel* {
    if (auto* top = dynamic_cast<CPauseTopPage*>(self->pages[current])) return top->panel;
    if (auto* prepare = dynamic_cast<CPrepMenuPage*>(self->pages[current])) return prepare->panel;
    return nullptr;
  }();
  i32 next = kNoPage;
  switch (current) {
    case kTop:
      next = pml::SlotOfEntry(kTopTable, GetPanelSelectionId(panelPage));
      break;
    case kPrepare:
      next = pml::SlotOfEntry(kPrepareTable, GetPanelSelectionId(panelPage));
      break;
    case kSystem:
      // The one branch that can return something other than 0, passing a request on.
      return self->OnSystemDecided();
    case kCharaInfo:
      // A choice other than these two leaves kNoPage, and the page stays current.
      if (const auto* info = dynamic_cast<CCharaInfoPage*>(self->pages[kCharaInfo]))
        next = info->choice == CCharaInfoPage::kChoiceMovesChart ? kMovesChart
               : info->choice == CCharaInfoPage::kChoiceSkillView ? kSkillView
                                                                  : kNoPage;
      break;
    default:
      break;
  }
  // Reached by the forward moves of the top, prepare and character info pages; an empty or unknown
  // slot leaves the current page in place.
  if (self->IsValidPage(next) && self->pages[next]) self->SwitchTo(next);
  return 0;
}
