/*
 * Runs the shop's buy, sell and craft pages, from filling a list to carrying out the chosen deal.
 * Fill builds the rows from the item table and the roster or chapter, UpdateMain copies the cursor
 * row into the side panels, and UpdateInput branches on list->quantityMode. A deal takes two
 * decides and a prompt: the first opens the quantity label, the second shows the prompt, and a
 * static callback then changes the roster and returns the list to row selection. list->inputOn is
 * 0 while a prompt is up or the craft page's material panel has the focus, and whoever clears it
 * must see it set again.
 */
#include "game/menu/shop/shop_pages.h"

#include <algorithm>

#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/world_sites.h"
#include "game/menu/common/item_card_part.h"
#include "game/menu/menu_services.h"
#include "game/menu/shop/shop_lists.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace shop_pages {

constexpr u32 kPromptList = 5, kLabelList = 6;
// Names are looked up by material id in the first list and by product id in the second; a recipe
// id must go through its record's product first.
constexpr u32 kMaterialNameList = 17, kProductNameList = 31;
// Bases of one flag per id: material 12 uses flag 6296 and recipe 12 uses flag 5375.
constexpr u32 kFlagMaterialNew = 6284, kFlagRecipeNew = 5363;
constexpr u32 kVoiceAfterPurchase = 2, kVoiceAfterCraft = 3;
// Left, top, right, bottom, written as origin plus size: this one is 180 by 84 and ends at 1188,
// 372.
constexpr f32 kLabelRect[4] = {1008, 288, 1008 + 180, 288 + 84};
constexpr f32 kRecipeLabelRect[4] = {732, 264, 732 + 180, 264 + 84};
constexpr f32 kCardRect[4] = {240, 720, 240 + 684, 720 + 216};
constexpr f32 kPanelX = 1002, kPanelY = 258;
constexpr f32 kRecipeListX = 174, kRecipeListY = 246, kRecipeListWidth = 846;

// The list's -1 for no row fails here, so an id that passes can index a table or be added to a
// flag base.
bool IsMaterial(i32 id) { return id >= 0 && static_cast<u32>(id) < kMaterialCount; }
bool IsRecipe(i32 id) { return id >= 0 && static_cast<u32>(id) < kRecipeCount; }

// List 5 text `prompt` with a name and a quantity.
void FormatPrompt(char* out, u32 size, u32 prompt, const char* name, u32 quantity) {
  // Integers and strings go in as separate arrays with their lengths, one of each here; a prompt
  // that needs more must grow both the array and its count.
  const i32 value = static_cast<i32>(quantity);
  const char* const strings[1] = {name};
  (void)FormatText(out, size, g_MenuTextBank.GetText(kPromptList, prompt), S_FORMAT_ARGS{&value, 1, strings, 1});
}

void PrintCentred(u32 text, u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30;
  p.alignment = 2;
  p.SetEdge(3);
  p.SetOutlineColor(0);
  p.SetColor(2);
  // Taking 15, half the line height of 30, from 540 centres the line vertically on 540.
  p.Print(g_MenuTextBank.GetText(kLabelList, text), 960, 540 - 15, layer);
  // The printer is shared by everything that draws text, so the style set here must not carry over
  // to the next caller.
  p.ResetStyle();
}

// Null for -1 or an id outside the table; callers fall back to an empty name or empty panels.
const S_RECIPE* Recipe(i32 r) { return IsRecipe(r) ? g_ItemTable.GetRecipe(static_cast<u32>(r)) : nullptr; }

}  // namespace shop_pages

namespace sp = shop_pages;

// ---- the material pages -------------------------------------------------------------------------

bool CShopMaterialPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateShopItemList(allocator);
  info = CreateShopItemInfoPart(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  if (!list || !info || !scrollBar || !AllocChildren(allocator, 3)) return false;
  info->SetPosition(kInfoX, kInfoY);
  list->SetQuantityLabelRect(sp::kLabelRect);
  SetChild(0, list, kDefaultChildLayer, true, false, false, true);
  SetChild(1, info, kDefaultChildLayer, true, false, false, true);
  return true;
}

void CShopMaterialPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The list just borrows the bar, which the page destroys itself below; detaching it first keeps
  // the list from holding a pointer to a destroyed bar.
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, info);
  CMenuObject::Destroy(allocator, scrollBar);
  list = nullptr;
  info = nullptr;
  scrollBar = nullptr;
}

// Folds a missing list, no row and an id outside the table into -1, so callers need one sign test
// before using the id as an index.
i32 CShopMaterialPage::CursorMaterial() const {
  const i32 id = list ? list->CursorId() : -1;
  return sp::IsMaterial(id) ? id : -1;
}

// The shared second half of both Fill methods. On false they must return at once, because count -
// 1 on an empty list would wrap round. On true any quantity choice has been dropped and the list
// takes input again.
bool CShopMaterialPage::ArrangeRows() {
  if (!list->HasRows()) return false;
  list->headerRow = 1;
  list->SetLayout(kListX, kListY, kListWidth, kVisibleRows, 36, 36, 12, 90, 0, 0, 0);
  list->scrollBar = scrollBar;
  list->SetQuantityMode(CShopItemList::kQuantityOff, -1);
  list->inputOn = 1;
  return true;
}

void CShopMaterialPage::ShowCursorMaterial() { info->Show(CursorMaterial(), 1); }

// Draws nothing for an empty list; the buy page overrides this to print a line of text instead.
void CShopMaterialPage::DrawMain(u32 layer) {
  if (!list->HasRows()) return;
  list->Render(layer);
  info->Render(layer);
}

// Handles a press while no quantity is being chosen. The result is true just when the page has
// been told to close, which lets the buy page finish its badge. maxCount supplies the limit, so
// buying and selling share this path.
bool CShopMaterialPage::ListInput(u32 pressed, u32 (*maxCount)(u32 material)) {
  if (pressed & menu::DecideButtonMask()) {
    if (!list->HasRows()) return false;
    const i32 material = CursorMaterial();
    // Zero stands for every reason to refuse: no valid material, a disabled row, or a limit of
    // none. maxCount is not asked for the first two, so it never receives a cast -1.
    const u32 max = material >= 0 && list->itemEnabled[list->cursor] ? maxCount(static_cast<u32>(material)) : 0;
    if (max == 0) {
      UiPlaySe(kSeRefuse);
      return false;
    }
    list->SetQuantityMode(CShopItemList::kQuantityOn, static_cast<i32>(max));
    UiPlaySe(kSeDecide);
    captionMessage = kQuantityCaption;
    return false;
  }
  if (!(pressed & menu::CancelButtonMask())) return false;
  CloseWithResult(2);
  UiPlaySe(kSeCancel);
  return true;
}

void CShopMaterialPage::QuantityInput(u32 pressed, u32 prompt, u32 caption, Callback yes) {
  if (pressed & menu::DecideButtonMask()) {
    const i32 material = CursorMaterial();
    char text[512];
    sp::FormatPrompt(text, sizeof text, prompt,
                     material >= 0 ? g_MainTextBank.GetText(sp::kMaterialNameList, static_cast<u32>(material)) : "",
                     list->quantity);
    ShowPrompt(text, yes, &CShopMaterialPage::OnPromptNo, 0, 0);
    UiPlaySe(kSeDecide);
    // Freezes the cursor and quantity while the prompt is up, so the callback deals in exactly
    // what the text named. Both answers set this back to 1.
    list->inputOn = 0;
  } else if (pressed & menu::CancelButtonMask()) {
    list->SetQuantityMode(CShopItemList::kQuantityOff, -1);
    UiPlaySe(kSeCancel);
    captionMessage = caption;
  }
}

void CShopMaterialPage::OnPromptNo(CMenuWindow* window) {
  // The quantity stays chosen: yes or cancel follow.
  static_cast<CShopMaterialPage*>(window)->list->inputOn = 1;
}

// ---- buy ----------------------------------------------------------------------------------------

void CShopBuyPage::Fill(u32 cursor) {
  list->ClearRows();
  list->SetQuantityLabelEnabled(1);
  for (u32 n = 0; n < kMaterialCount; ++n) {
    // A negative chapter counts as chapter 0; cast directly, -1 would become 4294967295.
    if (!IsMaterialInShop(n, shopId, static_cast<u32>(std::max(chapter, 0)))) continue;
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(n);
    (void)list->AddRow(static_cast<i32>(n), item ? item->buyPrice : 0, 0, 0);
  }
  if (!ArrangeRows()) return;
  // Keeps the cursor on a real row: with 10 rows, a cursor of 12 becomes 9.
  list->SetSelection(static_cast<i32>(std::min(cursor, list->count - 1)), -1);
  // Starting from the current row keeps the first update from counting as a move, so this row's
  // badge stays until the cursor leaves it.
  lastItem = list->CursorId();
}

void CShopBuyPage::OnOpen() {
  Fill(0);
  if (list->HasRows()) {
    ShowCursorMaterial();
    info->Open();
  }
  captionMessage = kCaption;
  iconGroup = kIcon;
  iconIndex = -1;
}

void CShopBuyPage::ClearLastItemBadge() {
  if (sp::IsMaterial(lastItem)) SetGameFlag(sp::kFlagMaterialNew + static_cast<u32>(lastItem), 0);
}

u32 CShopBuyPage::UpdateMain(f32) {
  if (!list->HasRows()) return 0;
  ShowCursorMaterial();
  const i32 material = list->CursorId();
  // A badge goes when the cursor leaves its row, not when it arrives: moving from material 4 to 7
  // clears flag 6288 and leaves 6291 set until the next move.
  if (material != lastItem) {
    ClearLastItemBadge();
    lastItem = material;
  }
  return 0;
}

void CShopBuyPage::DrawMain(u32 layer) {
  if (list->HasRows()) {
    CShopMaterialPage::DrawMain(layer);
  } else {
    sp::PrintCentred(kEmptyText, layer);
  }
}

void CShopBuyPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Tested first and returned from, so a cancel that ends the quantity choice does not also close
  // the page in the same update.
  if (list->quantityMode == CShopItemList::kQuantityOn) {
    QuantityInput(pressed, kPrompt, kCaption, &CShopBuyPage::OnPurchase);
    return;
  }
  // Closing counts as leaving the row; UpdateMain would otherwise never see a move away from the
  // last one.
  if (ListInput(pressed, &GetMaxBuyCount)) ClearLastItemBadge();
}

// The prompt's yes callback; it is static, so the page comes back through the window argument.
void CShopBuyPage::OnPurchase(CMenuWindow* window) {
  auto* self = static_cast<CShopBuyPage*>(window);
  CShopItemList* list = self->list;
  const i32 material = self->CursorMaterial();
  // The quantity was bounded by the money and stock when it was chosen.
  if (material >= 0) BuyMaterial(static_cast<u32>(material), std::min(list->quantity, GetMaxBuyCount(static_cast<u32>(material))));
  // Must follow the purchase, because it puts the quantity back to 1. The rows are kept, unlike
  // after a sale, which fills the list again.
  list->SetQuantityMode(CShopItemList::kQuantityOff, -1);
  self->captionMessage = kCaption;
  if (list->HasRows()) self->ShowCursorMaterial();
  list->inputOn = 1;
  PlayCharaVoiceLine(self->shopId, sp::kVoiceAfterPurchase);
}

// ---- sell ---------------------------------------------------------------------------------------

void CShopSellPage::Fill(u32 cursor) {
  list->ClearRows();
  list->SetQuantityLabelEnabled(1);
  for (u32 n = 0; n < kMaterialCount; ++n) {
    const S_ITEM_RECORD* item = g_ItemTable.GetItem(n);
    // A row needs both a sell price and a stock, so selling the last piece of a material makes its
    // row vanish on the next Fill.
    if (!item || item->sellPrice == 0 || g_RosterData.m_materialStock[n] == 0) continue;
    (void)list->AddRow(static_cast<i32>(n), item->sellPrice, 0, 1);
  }
  if (!ArrangeRows()) return;
  const u32 row = cursor >= list->count ? list->count - 1 : cursor;
  // A list not yet on screen gets its selection outright; one already showing, as after a sale, is
  // scrolled to the row instead.
  if (list->IsHidden() || list->IsClosing()) {
    list->SetSelection(static_cast<i32>(row), -1);
  } else {
    list->ScrollTo(static_cast<i32>(row), -1);
  }
}

void CShopSellPage::OnOpen() {
  Fill(0);
  if (list->HasRows()) {
    ShowCursorMaterial();
    info->Open();
  }
  captionMessage = kCaption;
  iconGroup = kIcon;
  iconIndex = -1;
}

// There is no badge to follow here, since Fill adds every row with noBadge set to 1.
u32 CShopSellPage::UpdateMain(f32) {
  if (list->HasRows()) ShowCursorMaterial();
  return 0;
}

void CShopSellPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (list->quantityMode == CShopItemList::kQuantityOn) {
    QuantityInput(pressed, kPrompt, kCaption, &CShopSellPage::OnSale);
    return;
  }
  (void)ListInput(pressed, &GetMaxSellCount);
}

// Sells, fills the list again, then puts the scroll window back where it was so the view does not
// jump. The material and quantity are read before the refill, after which the same cursor row may
// hold another material.
void CShopSellPage::OnSale(CMenuWindow* window) {
  auto* self = static_cast<CShopSellPage*>(window);
  CShopItemList* list = self->list;
  const i32 material = self->CursorMaterial();
  if (material >= 0) SellMaterial(static_cast<u32>(material), std::min(list->quantity, GetMaxSellCount(static_cast<u32>(material))));
  list->SetQuantityMode(CShopItemList::kQuantityOff, -1);
  list->inputOn = 1;
  self->captionMessage = kCaption;
  // These are taken before Fill rebuilds the list: the count shows whether a row vanished, the
  // other two where the window stood.
  const u32 before = list->count;
  i32 top = self->scrollBar->firstVisible;
  i32 first = static_cast<i32>(list->firstVisible);
  self->Fill(list->cursor);
  // The last material is sold out, so the page closes with the same result as a cancel.
  if (!list->HasRows()) {
    self->CloseWithResult(2);
    return;
  }
  // A row gone from a window at the list's end: the window moves up one so
  // it stays full (and the cursor inside it).
  const i32 rows = static_cast<i32>(list->count), visible = static_cast<i32>(list->pageSize);
  // With 6 visible rows, first at 4 and 10 rows, selling one out leaves 9: 4 + 6 is past 9, so
  // first becomes 3 and rows 3 to 8 fill the window. At first 0 there is nothing above to bring
  // in.
  if (list->count < before && first + visible > rows && first > 0) {
    --top;
    --first;
  }
  list->firstVisible = static_cast<u32>(first);
  // The bar is moved just when there is more than it can show. Its top was lowered on the strength
  // of the list's first row, not its own, hence the clamp at 0.
  if (self->scrollBar->count > self->scrollBar->visibleCount) {
    self->scrollBar->SetTop(std::max(top, 0));
    self->scrollBar->SetPosition(static_cast<i32>(list->cursor));
  }
  self->ShowCursorMaterial();
}

// ---- craft --------------------------------------------------------------------------------------

bool CShopCraftPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateShopRecipeList(allocator);
  card = CreateItemCardPart(allocator);
  materials = CreateRecipeMaterialList(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  if (!list || !card || !materials || !scrollBar || !AllocChildren(allocator, 3)) return false;
  std::copy(sp::kCardRect, sp::kCardRect + 4, card->rect);
  materials->SetPosition(sp::kPanelX, sp::kPanelY);
  list->SetQuantityLabelRect(sp::kRecipeLabelRect);
  SetChild(0, list, kDefaultChildLayer, true, false, true, true);
  SetChild(1, card, kDefaultChildLayer, true, false, false, true);
  SetChild(2, materials, kDefaultChildLayer, true, false, false, true);
  return true;
}

void CShopCraftPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (list) list->scrollBar = nullptr;
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, card);
  CMenuObject::Destroy(allocator, materials);
  CMenuObject::Destroy(allocator, scrollBar);
  list = nullptr;
  card = nullptr;
  materials = nullptr;
  scrollBar = nullptr;
}

i32 CShopCraftPage::CursorRecipe() const {
  const i32 id = list ? list->CursorId() : -1;
  return sp::IsRecipe(id) ? id : -1;
}

bool CShopCraftPage::IsPanelFocused() const { return materials && materials->focused; }

void CShopCraftPage::Fill(u32 cursor) {
  list->ClearRows();
  list->SetQuantityLabelEnabled(1);
  const u32 chapter = g_ProgressData.m_chapter;
  for (u32 r = 0; r < kRecipeCount; ++r) {
    const S_RECIPE* recipe = g_ItemTable.GetRecipe(r);
    // A recipe of chapter 4 is absent in chapter 3 and listed from 4 on. Missing materials do not
    // hide it; they disable its row.
    if (recipe && chapter >= recipe->chapter) (void)list->AddRecipeRow(static_cast<i32>(r));
  }
  // Must come before the selection below, where count - 1 would wrap on an empty list.
  if (!list->HasRows()) return;
  list->scrollBar = scrollBar;
  list->SetLayout(sp::kRecipeListX, sp::kRecipeListY, sp::kRecipeListWidth, 8, 36, 36, 12, 90, 0, 0, 0);
  list->SetQuantityMode(CShopItemList::kQuantityOff, -1);
  list->inputOn = 1;
  list->SetSelection(static_cast<i32>(std::min(cursor, list->count - 1)), -1);
  // The badge of a recipe is cleared once the cursor has been on it.
  lastRecipe = CursorRecipe();
}

// The card is given the product's id but the material panel the recipe's own. An unknown recipe
// empties both.
void CShopCraftPage::ShowRecipe(i32 recipe) {
  const S_RECIPE* record = sp::Recipe(recipe);
  card->SetItem(record ? static_cast<i32>(record->product) : -1, record ? 1 : 0);
  // Zero tells the panel that no quantity is being chosen. UpdateMain calls this on each update
  // without panel focus, so the panel follows the label as the number changes.
  const u32 q = list->quantityMode == CShopItemList::kQuantityOn ? list->quantity : 0;
  materials->SetRecipe(record ? recipe : -1, record ? q : 0);
}

void CShopCraftPage::OnOpen() {
  Fill(0);
  // Fill has just turned the list's input on, so the panel must start unfocused or both would take
  // the cursor keys.
  materials->focused = 0;
  if (list->HasRows()) {
    ShowRecipe(CursorRecipe());
    card->Open();
    materials->cursor = 0;
    // The panel reads its own pad, so it is given the one this page listens to.
    materials->pad = static_cast<i32>(param);
    materials->Open();
  }
  captionMessage = kCaption;
  iconGroup = kIcon;
  iconIndex = -1;
}

void CShopCraftPage::ClearRecipeBadge(i32 recipe) {
  if (sp::IsRecipe(recipe)) SetGameFlag(sp::kFlagRecipeNew + static_cast<u32>(recipe), 0);
}

u32 CShopCraftPage::UpdateMain(f32 dt) {
  if (!list->HasRows()) return 0;
  (void)list->Step(dt);
  // With the panel focused the list's input is off, so the recipe cannot have changed and the
  // panels keep what they show.
  if (IsPanelFocused()) return 0;
  const i32 r = CursorRecipe();
  ShowRecipe(r);
  if (r != lastRecipe) {
    ClearRecipeBadge(lastRecipe);
    lastRecipe = r;
  }
  return 0;
}

void CShopCraftPage::DrawMain(u32 layer) {
  if (!list->HasRows()) {
    sp::PrintCentred(kEmptyText, layer);
    return;
  }
  list->Render(layer);
  card->Render(layer);
  materials->Render(layer);
}

// Keeps focused and inputOn opposite, so one cursor moves at a time; change them together through
// here.
void CShopCraftPage::SetPanelFocus(bool on) {
  materials->focused = on ? 1 : 0;
  list->inputOn = on ? 0 : 1;
  captionMessage = on ? kMaterialsCaption : kCaption;
}

void CShopCraftPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (list->quantityMode == CShopItemList::kQuantityOn) {
    if (pressed & menu::DecideButtonMask()) {
      const S_RECIPE* recipe = sp::Recipe(CursorRecipe());
      char text[512];
      sp::FormatPrompt(text, sizeof text, kPrompt,
                       recipe ? g_MainTextBank.GetText(sp::kProductNameList, recipe->product) : "", list->quantity);
      ShowPrompt(text, &CShopCraftPage::OnCraft, &CShopCraftPage::OnPromptNo, 0, 0);
      list->inputOn = 0;
      UiPlaySe(kSeDecide);
    } else if (pressed & menu::CancelButtonMask()) {
      list->SetQuantityMode(CShopItemList::kQuantityOff, -1);
      UiPlaySe(kSeCancel);
      captionMessage = kCaption;
    }
    return;
  }
  if (pressed & menu::DecideButtonMask()) {
    if (IsPanelFocused() || !list->HasRows()) return;
    const i32 r = CursorRecipe();
    // The enabled flags are set by Fill and renewed after each craft; they decide the refusal, and
    // the maximum is worked out just for an enabled row.
    if (r < 0 || !list->itemEnabled[list->cursor]) {
      UiPlaySe(kSeRefuse);
      return;
    }
    list->SetQuantityMode(CShopItemList::kQuantityOn, static_cast<i32>(GetMaxCraftCount(static_cast<u32>(r))));
    UiPlaySe(kSeDecide);
    captionMessage = kQuantityCaption;
  } else if (pressed & menu::CancelButtonMask()) {
    // Cancel backs out one level at a time: the quantity above, then the panel's focus, then the
    // page.
    if (IsPanelFocused()) {
      SetPanelFocus(false);
      UiPlaySe(kSeCancel);
      return;
    }
    // The recipe under the cursor counts as seen when the page closes, though the cursor never
    // left it.
    ClearRecipeBadge(lastRecipe);
    lastRecipe = CursorRecipe();
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else if ((pressed & kFocusButton) && list->HasRows()) {
    // Reached just with no quantity being chosen, so the panel cannot take the focus in the middle
    // of a choice.
    const bool focus = !IsPanelFocused();
    SetPanelFocus(focus);
    UiPlaySe(focus ? kSeDecide : kSeCancel);
  }
}

void CShopCraftPage::OnCraft(CMenuWindow* window) {
  auto* self = static_cast<CShopCraftPage*>(window);
  CShopRecipeList* list = self->list;
  const i32 r = self->CursorRecipe();
  if (r >= 0) CraftRecipe(static_cast<u32>(r), list->quantity);
  // Recipes can share materials, so one craft may disable other rows too; all are checked again,
  // while the rows themselves stay.
  list->RefreshEnabled();
  list->SetQuantityMode(CShopItemList::kQuantityOff, -1);
  list->inputOn = 1;
  PlayCharaVoiceLine(self->shopId, sp::kVoiceAfterCraft);
  self->captionMessage = kCaption;
}

// Quantity mode is left on, so the player returns to the number already chosen.
void CShopCraftPage::OnPromptNo(CMenuWindow* window) { static_cast<CShopCraftPage*>(window)->list->inputOn = 1; }

// These return the base window type; a caller that needs SetShop or Fill must cast to the page's
// own class.
CMenuWindow* CreateShopBuyPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CShopBuyPage>(allocator); }
CMenuWindow* CreateShopSellPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CShopSellPage>(allocator); }
CMenuWindow* CreateShopCraftPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CShopCraftPage>(allocator);
}
