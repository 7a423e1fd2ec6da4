/*
 * Runs the shop menu: a root layout switches between a top page and the craft, buy and sell pages,
 * with the money page laid over them. The top page lists the kinds open at the moment and closes
 * with 1 for a choice or 2 for leaving. The layout's result hook then reads the selected kind and
 * switches page or closes the whole menu. Its enter hook hands each page the shop id, so that id
 * must be set on the layout before it starts.
 */
#include "game/menu/shop/shop_layout.h"

#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/world_sites.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/menu_services.h"
#include "game/menu/shop/shop_pages.h"
#include "game/ui/ui_services.h"

namespace shop_layout {

constexpr u32 kLabelList = 7, kPromptList = 5;
// Bases of two flag runs: material n is marked new by flag 6284 + n, recipe r by 5363 + r.
constexpr u32 kFlagMaterialNew = 6284, kFlagRecipeNew = 5363;
constexpr i32 kSpecialPriority = 500;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};
struct SKind {
  u32 pair;
  u32 label;
};
// Indexed by kind, so the rows must stay in the order of the kind values; label is an entry of
// menu text list 7.
constexpr SKind kKinds[CShopTopPage::kKindCount] = {{27, 82}, {67, 81}, {28, 83}, {85, 84}, {29, 85}};

// Indexed by page number; the order must match the page constants, because the typed accessors
// cast by that position.
constexpr MenuPageFactory kOwnFactories[CShopLayout::kPageCount] = {
    &CreateShopTopPage, &CreateShopCraftPage, &CreateShopBuyPage, &CreateShopSellPage, &CreateShopMoneyPage,
};

// The shop id doubles as the character whose voice line the top page plays.
bool IsGreetingShop(u32 shop) { return shop == 2 || shop == 15 || shop == 16; }

// One material with both a price above 0 and stock is enough. Stock without a price doesn't count,
// and a missing item record is skipped.
bool HasSellableMaterial() {
  for (u32 n = 0; n < kMaterialCount; ++n) {
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(n);
    if (item && item->sellPrice > 0 && g_RosterData.m_materialStock[n] > 0) return true;
  }
  return false;
}

}  // namespace shop_layout

namespace sh = shop_layout;

// ---- the top page -------------------------------------------------------------------------------

bool CShopTopPage::OnInit(orgl::IMemoryAllocator* allocator) {
  // Reset here and not in OnOpen, so the greeting plays at most once in the page's life and not on
  // every return from another page.
  greetingPlayed = 0;
  return CImagePairMenuPage::OnInit(allocator);
}

// Rebuilds the list from the current progress and stock, then puts the cursor on kind k0. If that
// kind is hidden, the first entry is selected.
void CShopTopPage::Fill(u32 k0) {
  panel->Reset();
  craftNew = buyNew = 0;
  const u32 chapter = g_ProgressData.m_chapter;
  u32 selected = 0;
  for (u32 kind = 0; kind < kKindCount; ++kind) {
    if (kind == kBuy && g_ProgressData.IsMenuLockValueSet(kLockByte, kBuyLocked)) continue;
    if (kind == kSell && g_ProgressData.IsMenuLockValueSet(kLockByte, kSellLocked)) continue;
    if (kind == kSpecial && !HasAnyCostume()) continue;
    // The slot can differ from the kind, because hidden kinds leave no gap. The kind is stored as
    // the entry's id for GetSelectedKind, while slot values and permissions go by p.
    const u32 p = panel->count;
    if (p >= CImagePairPanel::kMaxEntries) break;
    panel->SetEntry(static_cast<i32>(kind), sh::kKinds[kind].pair, g_MenuTextBank.GetText(sh::kLabelList, sh::kKinds[kind].label),
                    0, sh::kNoRect);
    u32 available = 0;
    switch (kind) {
      case kBuy:
        for (u32 n = 0; n < kMaterialCount; ++n) {
          if (!IsMaterialInShop(n, shopId, chapter)) continue;
          available = 1;
          // The scan goes on after the first available material, since a later one may be the new
          // one.
          if (IsGameFlagSet(sh::kFlagMaterialNew + n)) buyNew = 1;
        }
        panel->SetSlotValue(p, buyNew);
        break;
      case kCraft:
        for (u32 r = 0; r < kRecipeCount; ++r) {
          const S_RECIPE* recipe = g_ItemTable.GetRecipe(r);
          if (!recipe || recipe->chapter > chapter) continue;
          available = 1;
          if (IsGameFlagSet(sh::kFlagRecipeNew + r)) craftNew = 1;
        }
        panel->SetSlotValue(p, craftNew);
        break;
      case kSell:
        available = sh::HasSellableMaterial() ? 1 : 0;
        break;
      default:
        available = 1;
        break;
    }
    // Each of the two params has its own permission, and other values share slot 0. UpdateInput
    // uses the same mapping, so the two must change together.
    panel->entries[p].allowed[param < 2 ? param : 0] = available;
    if (kind == k0) selected = p;
  }
  panel->inputOn = 1;
  panel->Select(static_cast<i32>(selected), -1);
}

// Gives kKindCount when nothing valid is selected, so callers must test for it before indexing by
// kind.
u32 CShopTopPage::GetSelectedKind() const {
  const i32 id = GetPanelSelectionId(panel);
  return id >= 0 && static_cast<u32>(id) < kKindCount ? static_cast<u32>(id) : kKindCount;
}

void CShopTopPage::OnOpen() {
  Fill(startKind);
  captionMessage = kCaption;
  iconGroup = kIcon;
  iconIndex = -1;
  // Fill has to run first, because it sets both marks; a locked buy entry is skipped there and so
  // can't cause a greeting.
  if ((craftNew || buyNew) && !greetingPlayed && sh::IsGreetingShop(shopId)) {
    PlayCharaVoiceLine(shopId, kGreeting);
    greetingPlayed = 1;
  }
}

void CShopTopPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested before decide, so pressing both in one frame cancels.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  const u32 kind = GetSelectedKind();
  if (kind >= kKindCount || !panel->IsEntryAllowed(param < 2 ? param : 0, panel->cursor)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  if (kind == kLeave) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else if (kind == kSpecial) {
    UiPlaySe(kSeDecide);
    ShowPrompt(g_MenuTextBank.GetText(sh::kPromptList, kSpecialPrompt), &OnShopSpecialConfirmed,
               &CShopTopPage::OnSpecialDeclined, 0, 0);
    // The list stays still while the prompt is up, which keeps the special kind selected for the
    // layout to read after a yes. A no turns input back on.
    panel->inputOn = 0;
  } else {
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
  }
}

void CShopTopPage::OnSpecialDeclined(CMenuWindow* window) { static_cast<CShopTopPage*>(window)->panel->inputOn = 1; }

void OnShopSpecialConfirmed(CMenuWindow* page) {
  page->CloseWithResult(1);
  (void)menu::RequestSequenceType15(sh::kSpecialPriority);
}

CMenuWindow* CreateShopTopPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CShopTopPage>(allocator); }

// ---- the root -----------------------------------------------------------------------------------

CShopLayout::CShopLayout(const MenuPageFactory* factories) {
  // The fallback is per page: a table with only one entry set replaces that page and keeps the
  // other four.
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : sh::kOwnFactories[i];
}

bool CShopLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!MakePages(allocator, m_factories, CMenuLayoutRow{&OnShopPageEnter, nullptr, &OnShopPageResult})) return false;
  ShowPageAsOverlay(kPageMoney);
  return true;
}

void CShopLayout::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

// Replaced factories may build other page types, in which case these accessors give null; callers
// check for that.
CShopTopPage* CShopLayout::TopPage() const { return dynamic_cast<CShopTopPage*>(pages[kPageTop]); }
CShopCraftPage* CShopLayout::CraftPage() const { return dynamic_cast<CShopCraftPage*>(pages[kPageCraft]); }
CShopBuyPage* CShopLayout::BuyPage() const { return dynamic_cast<CShopBuyPage*>(pages[kPageBuy]); }
CShopSellPage* CShopLayout::SellPage() const { return dynamic_cast<CShopSellPage*>(pages[kPageSell]); }
CMoneyOverlayPage* CShopLayout::MoneyPage() const { return dynamic_cast<CMoneyOverlayPage*>(pages[kPageMoney]); }

void CShopLayout::OnOpen(u32 value) { OnStart(value); }

void CShopLayout::OnStart(u32 value) {
  SwitchPage(kPageTop);
  if (CMoneyOverlayPage* money = MoneyPage()) money->RefreshMoney();
  pages[kPageMoney]->OpenWithParam(value);
}

void CShopLayout::OnShopPageEnter(CMenuLayout* layout) {
  auto* self = static_cast<CShopLayout*>(layout);
  switch (self->currentPage) {
    case kPageTop:
      if (CShopTopPage* top = self->TopPage()) {
        u32 kind = 0;
        // Coming back from a page puts the cursor on the entry that led there; with no match it
        // goes to kind 0.
        for (u32 k = 0; k < CShopTopPage::kKindCount; ++k) {
          if (kKindPages[k] == self->previousPage) {
            kind = k;
            break;
          }
        }
        top->startKind = kind;
        top->shopId = self->shopId;
      }
      break;
    case kPageCraft:
      if (CShopCraftPage* craft = self->CraftPage()) craft->shopId = self->shopId;
      break;
    case kPageBuy:
      // The chapter is read on every entry to the page, so the stock offered follows the current
      // progress.
      if (CShopBuyPage* buy = self->BuyPage()) buy->SetShop(self->shopId, static_cast<i32>(g_ProgressData.m_chapter));
      break;
    default:
      break;
  }
}

u32 CShopLayout::OnShopPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CShopLayout*>(layout);
  if (self->currentPage == kPageTop) {
    if (pageResult == 1) {
      const CShopTopPage* top = self->TopPage();
      // Without a top page of the expected type the kind is out of range, and neither branch below
      // acts.
      const u32 kind = top ? top->GetSelectedKind() : CShopTopPage::kKindCount;
      if (kind == CShopTopPage::kSpecial) {
        self->Close();
        self->closeResult = 1;
      } else if (kind < CShopTopPage::kKindCount && kKindPages[kind] < kNoPage) {
        self->SwitchPage(kKindPages[kind]);
      }
    } else if (pageResult == 2) {
      // The money page is an overlay and not the current page, so it is closed separately.
      self->pages[kPageMoney]->Close();
      self->Close();
      self->closeResult = 2;
    }
    return 0;
  }
  // Only a result of 2 leads back to the top page; the range test relies on craft, buy and sell
  // having consecutive page numbers.
  if (pageResult == 2 && self->currentPage >= kPageCraft && self->currentPage <= kPageSell) self->SwitchPage(kPageTop);
  return 0;
}

CShopLayout* CreateShopLayout(orgl::IMemoryAllocator* allocator) { return CreateShopLayoutWith(allocator, nullptr); }

CShopLayout* CreateShopLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CShopLayout>(allocator, factories);
}
