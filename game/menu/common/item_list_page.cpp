/*
 * Runs a page that lists materials, either those owned or those gained since a kept count. A Setup
 * function sets listKind and the closing rules, and OnOpen relies on them to fill the list and
 * choose the caption. While browsing, UpdateInput can close the page or open the detail panel;
 * while the panel is shown, it can only close the panel again. list->inputOn follows that state,
 * so the cursor stands still under the panel. DrawMain draws the list, points and detail panel
 * itself and leaves the reward panel to the window.
 */
#include "game/menu/common/item_list_page.h"

#include <cstdio>
#include <cstring>

#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/common/item_detail_panel.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/point_counter_part.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace item_list_page {

constexpr u32 kSeDetail = 5;
constexpr u32 kListLayer = 6, kDetailLayer = 8;
constexpr f32 kListAt[2] = {396, 312};
constexpr f32 kListWidth = 1122;
constexpr i32 kFontSize = 36, kRowHeight = 36;
constexpr f32 kRowGap = 12, kNameColumn = 120;
constexpr f32 kScrollAt[2] = {906, 90}, kScrollSize[2] = {24, 324};
// Black with alpha 212 of 255, so the list stays faintly visible behind the detail panel.
constexpr u8 kBackdrop[4] = {0, 0, 0, 212};
constexpr f32 kEmptyTextSize = 30;
constexpr i32 kEmptyTextColour = 2;

constexpr f32 kRewardBar[4] = {0, 0, 534, 72};
constexpr f32 kRewardCoin[4] = {0, 0, 84, 72};
constexpr f32 kRewardLabelAt[2] = {90, 21};
constexpr f32 kRewardValueRight[2] = {480, 21};
constexpr f32 kRewardTextSize = 30;
constexpr i32 kRewardTextColour = 1;

// The size is written out because rect is a pointer here, and sizeof rect would give the pointer's
// size.
void Place(CMenuObject* object, const f32 rect[4]) { std::memcpy(object->rect, rect, 4 * sizeof(f32)); }

}  // namespace item_list_page
namespace ilp = item_list_page;

// ---- the reward panel ------------------------------------------------------------------------------

CMaterialRewardPanel* CreateMaterialRewardPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMaterialRewardPanel>(allocator);
}

void CMaterialRewardPanel::Draw(u32 layer) {
  // The slide is added to the origin once, and bar, coin and texts are all placed from it, so they
  // move as one.
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  const f32 bar[4] = {ox + ilp::kRewardBar[0], oy + ilp::kRewardBar[1], ox + ilp::kRewardBar[2],
                      oy + ilp::kRewardBar[3]};
  DrawCommonBar85(bar, layer, alpha);
  if (const SUiSpriteRecord* coin = GetCommonSprite(kCoinSprite)) {
    const f32 r[4] = {ox + ilp::kRewardCoin[0], oy + ilp::kRewardCoin[1], ox + ilp::kRewardCoin[2],
                      oy + ilp::kRewardCoin[3]};
    g_Renderer2D.DrawSpriteInRect(*coin, r, layer, alpha, nullptr, true);
  }
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetColor(ilp::kRewardTextColour);
  p.SetAlpha(alpha);
  p.size = p.lineHeight = ilp::kRewardTextSize;
  if (const char* label = g_MenuTextBank.GetText(kLabelList, kLabelEntry))
    p.Print(label, ox + ilp::kRewardLabelAt[0], oy + ilp::kRewardLabelAt[1], layer);
  // The largest u32 has ten digits, so 16 bytes hold any value with its terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%u", value);
  p.alignment = 1;
  p.Print(number, ox + ilp::kRewardValueRight[0], oy + ilp::kRewardValueRight[1], layer);
  p.ResetStyle();
}

// ---- the page -----------------------------------------------------------------------------------------

CMenuWindow* CreateItemListPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CItemListPage>(allocator); }

// Each part is checked as soon as it is made. After a failure the earlier ones stay in their
// members, where OnTerm finds them.
bool CItemListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  scroll = CMenuScrollBar::Create(allocator);
  if (!scroll) return false;
  list = CreateItemList(allocator);
  if (!list) return false;
  detail = CreateItemDetailPanel(allocator);
  if (!detail) return false;
  points = CreatePointsPanel(allocator);
  if (!points) return false;
  reward = CreateMaterialRewardPanel(allocator);
  // Four children for five parts: the scroll bar is not among them, as FillList hands it to the
  // list.
  if (!reward || !AllocChildren(allocator, 4)) return false;
  // None is opened by the window; the page draws all but the reward panel.
  SetChild(0, list, ilp::kListLayer, true, false, false, true);
  SetChild(1, detail, ilp::kDetailLayer, true, false, false, true);
  SetChild(2, points, ilp::kListLayer, true, false, false, true);
  SetChild(3, reward, ilp::kListLayer, true, false, false, false);
  return true;
}

// Destroys in the reverse order of creation and clears the pointers, so RowCount answers 0
// afterwards.
void CItemListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, reward);
  CMenuObject::Destroy(allocator, points);
  CMenuObject::Destroy(allocator, detail);
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scroll);
  reward = nullptr;
  points = nullptr;
  detail = nullptr;
  list = nullptr;
  scroll = nullptr;
}

u32 CItemListPage::RowCount() const { return list ? list->count : 0; }

void CItemListPage::FillList() {
  list->ClearItemRows();
  // Detached first, so a list that turns out empty keeps no bar from an earlier filling. It is
  // attached again below once its geometry matches the new rows.
  list->scrollBar = nullptr;
  if (listKind == kOwned) {
    for (u32 id = 0; id < kItemCount; ++id) {
      const S_ITEM_RECORD* record = g_ItemTable.GetItem(id);
      // Materials are found by category over the whole table, so an id without a record is simply
      // passed over.
      if (!record || record->category != eITEM_MATERIAL) continue;
      const u32 owned = g_RosterData.GetItemCount(id);
      if (owned > 0) (void)list->AddRow(id, static_cast<i32>(owned), kBadge);
    }
  } else {
    // Without a kept count nothing counts as obtained.
    u16 before[kMaterialCount] = {};
    // When there is no snapshot the loop must not run: against the zeros in before, the entire
    // stock would count as obtained.
    const bool kept = menu::MaterialSnapshot(before);
    for (u32 m = 0; kept && m < kMaterialCount; ++m) {
      // The difference is signed, so a material that was used up in the meantime drops out: 3 now
      // against 5 before gives -2, while 7 against 5 lists 2. The index m serves as the item id.
      const i32 obtained = i32{g_RosterData.m_materialStock[m]} - i32{before[m]};
      if (obtained > 0) (void)list->AddRow(m, obtained, kBadge);
    }
  }
  if (list->count == 0) {
    // With no rows there is nothing to lay out or select, so input is switched off and the rest is
    // skipped.
    list->inputOn = 0;
    return;
  }
  // Variant 1 gives the owned list its own count header; the obtained list passes 0 and gets the
  // other text.
  list->SetMode(CItemList::kBrowse, CItemList::kStarColumns, listKind == kOwned ? 1 : 0);
  list->SetLayout(ilp::kListAt[0], ilp::kListAt[1], ilp::kListWidth, static_cast<i32>(kVisibleRows), ilp::kFontSize,
                  ilp::kRowHeight, ilp::kRowGap, ilp::kNameColumn, 0, 0, 0);
  // Needs the final row count, so it comes after all AddRow calls.
  scroll->SetGeometry(ilp::kScrollAt, ilp::kScrollSize, static_cast<i32>(list->count),
                      static_cast<i32>(kVisibleRows), 1, CMenuScrollBar::kStyleSprites);
  list->scrollBar = scroll;
  list->inputOn = 1;
  list->SetSelection(0, -1);
}

void CItemListPage::OnOpen() {
  // Depends on listKind, so a Setup function has to run before the page is opened.
  FillList();
  if (listKind == kOwned) {
    captionMessage = kOwnedCaption;
    iconGroup = static_cast<i32>(kOwnedIcon);
  } else {
    captionMessage = decideCloses ? kObtainedDecideCaption : kObtainedCaption;
    iconGroup = static_cast<i32>(kObtainedIcon);
  }
  iconIndex = -1;
  pageState = kBrowsing;
  // Matches the browsing state just set, in case the panel was still up when the page last closed.
  detail->Hide();
  // The same result that closing with cancel gives; it holds unless a close sets another.
  closeResult = 2;
}

void CItemListPage::OpenPanel(CMenuObject* panel, const f32 rect[4]) {
  ilp::Place(panel, rect);
  // Set back before Open, so a panel shown earlier does not start from its old time.
  panel->timer = 0.0f;
  panel->Open();
}

void CItemListPage::SetupOwnedMaterialList() {
  listKind = kOwned;
  decideCloses = 0;
  cancelCloses = 1;
  // The points panel depends on a game flag here, not on an amount. It is hidden explicitly
  // otherwise, as an earlier set-up may have left it open.
  pointsShown = g_GameFlags.IsSet(kPointsFlag) ? 1 : 0;
  if (pointsShown) {
    points->ResetPointCounter();
    OpenPanel(points, kPointsRect);
  } else {
    points->Hide();
  }
  reward->Hide();
}

void CItemListPage::SetupObtainedMaterialList() {
  listKind = kObtained;
  decideCloses = 0;
  cancelCloses = 1;
  // Shows the points gained in the battle, not the total; with none gained the panel is left out.
  const u32 gained = menu::BattlePointsGained();
  pointsShown = gained >= 1 ? 1 : 0;
  if (pointsShown) {
    points->ShowValue(gained);
    OpenPanel(points, kPointsRect);
  } else {
    points->Hide();
  }
  reward->SetValue(menu::BattleRewardCounter());
  OpenPanel(reward, kRewardRect);
}

void CItemListPage::SetupObtainedMaterialListWithDecide() {
  listKind = kObtained;
  // The reverse of the other two set-ups: only decide closes the page, with result 1, and cancel
  // does nothing while browsing.
  decideCloses = 1;
  cancelCloses = 0;
  pointsShown = 0;
  points->Hide();
  reward->SetValue(menu::BattleRewardCounter());
  OpenPanel(reward, kRewardRect);
}

void CItemListPage::CloseDetail() {
  detail->Close();
  // Undoes what UpdateInput did on opening; without it the cursor would stay frozen.
  list->inputOn = 1;
  pageState = kBrowsing;
  UiPlaySe(kSeCancel);
}

void CItemListPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const u32 decide = menu::DecideButtonMask(), cancel = menu::CancelButtonMask();
  // Returns whether or not a button matched, so no press can close the page while the panel covers
  // it. The detail button works as a toggle.
  if (pageState == kDetailShown) {
    if (pressed & (kDetailButton | cancel)) CloseDetail();
    return;
  }
  if (decideCloses && (pressed & decide)) {
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
    return;
  }
  if (cancelCloses && (pressed & cancel)) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  // Tested after the closing buttons, so an empty page can still be left.
  if (!(pressed & kDetailButton) || list->count == 0) return;
  const u32 row = GetActiveSelection(*list);
  if (row >= list->count) {
    UiPlaySe(kSeRefuse);
    return;
  }
  list->inputOn = 0;
  detail->rect[0] = kDetailAt[0];
  detail->rect[1] = kDetailAt[1];
  detail->rect[2] = kDetailAt[0] + CItemDetailPanel::kWidth;
  detail->rect[3] = kDetailAt[1] + CItemDetailPanel::kHeight;
  // Mode 0 leaves the title row out, so the frame is 276 high inside the 306 px rectangle set
  // above.
  detail->SetItem(0, list->GetSelectedItemId());
  detail->timer = 0.0f;
  detail->Open();
  pageState = kDetailShown;
  UiPlaySe(ilp::kSeDetail);
}

u32 CItemListPage::UpdateMain(f32) {
  if (list->count > 0) {
    // Keeps the panel's item in step with the cursor even while it is hidden. The count test
    // matters because an empty list would report item 70, an id the panel can draw.
    const u32 item = list->GetSelectedItemId();
    if (static_cast<i32>(item) != detail->itemId) detail->SetItem(0, item);
  }
  return stepResult;
}

void CItemListPage::DrawMain(u32 layer) {
  (void)layer;
  // The points panel is drawn only together with rows; an empty list shows just the message.
  if (list->count > 0) {
    list->Render(ilp::kListLayer);
    if (pointsShown) points->Render(ilp::kListLayer);
  } else {
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.size = p.lineHeight = ilp::kEmptyTextSize;
    p.alignment = 2;
    p.SetEdge(0);
    p.SetColor(ilp::kEmptyTextColour);
    p.SetAlpha(GetAlpha());
    // 960, 540 is the middle of the 1920 x 1080 screen.
    p.Print(listKind == kOwned ? kEmptyOwnedText : kEmptyObtainedText, 960, 540,
            ilp::kListLayer);
    p.ResetStyle();
  }
  if (!detail->IsHidden()) {
    // The list prints its names on layer 7, so layer 8 covers them. The backdrop and the panel
    // share that layer, and the backdrop goes first so that it darkens the list and not the panel.
    g_Renderer2D.FillRectXY(0, 0, 1920, 1080, ilp::kBackdrop, ilp::kDetailLayer, true);
    detail->Render(ilp::kDetailLayer);
  }
}
