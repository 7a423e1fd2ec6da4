/*
 * Builds the equipment screen's six pages and routes between them. OnEnterPage prepares the page
 * being switched to, and OnPageResult turns a page's result into the next switch or into closing
 * the screen. Both are static callbacks that work on the root's currentPage and speaker. The
 * speaker has to be set before opening, since the greeting in OnOpen already uses it.
 */
#include "game/menu/equip/equip_layout.h"

#include <algorithm>

#include "game/data/equip_rules.h"
#include "game/data/world_sites.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/equip/attribute_enhance_page.h"
#include "game/menu/equip/attribute_remove_page.h"
#include "game/menu/equip/equip_top_page.h"
#include "game/menu/equip/weapon_make_page.h"
#include "game/menu/equip/weapon_stock_page.h"

namespace equip_layout {

constexpr u32 kMoneyCaption = 205;
constexpr i32 kMoneyIcon = 39;

// In the order of the page enum: the index of a factory is the number of its page.
constexpr MenuPageFactory kOwnFactories[CEquipLayout::kPageCount] = {
    &CreateEquipTopPage,   &CreateAttributeEnhancePage, &CreateAttributeRemovePage,
    &CreateWeaponMakePage, &CreateWeaponStockPage,      &CreateEquipMoneyPage,
};

}  // namespace equip_layout

CMenuWindow* CreateEquipMoneyPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMoneyOverlayPage>(allocator, equip_layout::kMoneyCaption, equip_layout::kMoneyIcon,
                                             static_cast<u32>(CMoneyOverlayPage::kCloseWithPart));
}

// A given array must hold all six entries, as each is read; a null one falls back to the screen's
// own factory.
CEquipLayout::CEquipLayout(const MenuPageFactory* factories) {
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : equip_layout::kOwnFactories[i];
}

bool CEquipLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  for (i32 i = 0; i < kPageCount; ++i) {
    pages[i] = m_factories[i](allocator);
    if (!pages[i]) return false;
  }
  ShowPageAsOverlay(kPageMoney);
  // The money page gets no callbacks, as it is an overlay and never switched to.
  for (i32 i = kPageTop; i <= kPageStock; ++i) rows[i] = CMenuLayoutRow{&OnEnterPage, nullptr, &OnPageResult};
  return true;
}

void CEquipLayout::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

// The default of 19 cannot be set through here: 18 stays 18, but 19, 0 and -1 all become 1.
void CEquipLayout::SetSpeaker(i32 n) { speaker = n >= 1 && n <= 18 ? static_cast<u32>(n) : 1u; }

// These casts give null when a factory supplied another kind of page, so callers check the result.
CEquipTopPage* CEquipLayout::TopPage() const { return dynamic_cast<CEquipTopPage*>(pages[kPageTop]); }
CMoneyOverlayPage* CEquipLayout::MoneyPage() const { return dynamic_cast<CMoneyOverlayPage*>(pages[kPageMoney]); }
CAttributeEnhancePage* CEquipLayout::EnhancePage() const {
  return dynamic_cast<CAttributeEnhancePage*>(pages[kPageEnhance]);
}
CAttributeRemovePage* CEquipLayout::RemovePage() const {
  return dynamic_cast<CAttributeRemovePage*>(pages[kPageRemove]);
}
CWeaponMakePage* CEquipLayout::MakePage() const { return dynamic_cast<CWeaponMakePage*>(pages[kPageMake]); }
CWeaponStockPage* CEquipLayout::StockPage() const { return dynamic_cast<CWeaponStockPage*>(pages[kPageStock]); }

void CEquipLayout::OnOpen(u32 value) {
  UnlockAttributeRows();
  SwitchPage(kPageTop);
  // The amount is brought up to date before the overlay opens, so the right sum shows from the
  // start.
  if (CMoneyOverlayPage* money = MoneyPage()) money->RefreshMoney();
  pages[kPageMoney]->OpenWithParam(value);
  if (HasWeaponToMake() || HasHighAttributeLevel()) PlayCharaVoiceLine(speaker, kGreeting);
}

void CEquipLayout::OnEnterPage(CMenuLayout* layout) {
  auto* self = static_cast<CEquipLayout*>(layout);
  switch (self->currentPage) {
    case kPageTop:
      if (CEquipTopPage* top = self->TopPage()) {
        // Finds the entry that leads to the page just left: coming back from page 4 puts the
        // cursor on entry 3. Without a match, the cursor goes to entry 0.
        u32 entry = 0;
        for (u32 e = 0; e < kEntryCount; ++e) {
          if (kEntryPages[e] == self->previousPage) {
            entry = e;
            break;
          }
        }
        top->SetPreselect(entry);
      }
      break;
    case kPageEnhance:
      if (CAttributeEnhancePage* page = self->EnhancePage()) page->Prepare(self->param, self->speaker);
      break;
    case kPageRemove:
      if (CAttributeRemovePage* page = self->RemovePage()) page->Prepare(self->param, self->speaker);
      break;
    case kPageMake:
      if (CWeaponMakePage* page = self->MakePage()) page->Setup(self->param, self->speaker);
      break;
    case kPageStock:
      if (CWeaponStockPage* page = self->StockPage()) page->Setup(self->param, self->speaker);
      break;
    default:
      break;
  }
}

u32 CEquipLayout::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CEquipLayout*>(layout);
  if (self->currentPage == kPageTop) {
    if (pageResult == 1) {
      const CEquipTopPage* top = self->TopPage();
      // Without a top page, kEntryCount serves as an entry that fails the range check below.
      const u32 entry = top ? top->GetSelectedEntry() : kEntryCount;
      if (entry < kEntryCount && self->IsValidPage(kEntryPages[entry])) self->SwitchPage(kEntryPages[entry]);
    } else if (pageResult == 2) {
      // No page switch touches the overlay, so it has to be closed together with the root.
      self->pages[kPageMoney]->Close();
      self->Close();
      self->closeResult = 2;
    }
    return 0;
  }
  // Other results of a work page are ignored and the page stays current.
  if (pageResult == 2) self->SwitchPage(kPageTop);
  return 0;
}

CEquipLayout* CreateEquipLayout(orgl::IMemoryAllocator* allocator) { return CreateEquipLayoutWith(allocator, nullptr); }

CEquipLayout* CreateEquipLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CEquipLayout>(allocator, factories);
}
