/*
 * Builds and runs a result page that lists the materials whose stock went up since the battle
 * began. Opening it subtracts the battle-start snapshot from the roster's present stock and fills
 * the list, which keeps its own row array in step with the base list's items. From then on
 * UpdateInput shares the pad between closing the page and toggling the detail panel, while
 * UpdateMain switches the list's input to match. The page creates both children in OnInit and
 * destroys them in OnTerm.
 */
#include "game/menu/result/material_gain_page.h"

#include <algorithm>
#include <cstdio>

#include "game/data/roster_data.h"
#include "game/menu/common/item_detail_panel.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace material_gain_local {
constexpr f32 kPanel[4] = {360, 200, 360 + 1200, 200 + 750};
constexpr u8 kGrey = 200;
// The list starts 36 px inside the panel's left edge and leaves the same on the right: 396 + 1128
// = 1524, against the panel's 1560.
constexpr f32 kListAt[2] = {396, 240}, kListWidth = 1128;
constexpr i32 kFontSize = 32, kRowHeight = 32;
constexpr f32 kRowGap = 12, kNameColumn = 90;
constexpr f32 kCountRight = 576;
constexpr i32 kCountColour = 2, kCountOutline = 0;
constexpr u32 kListLayer = 6, kDetailLayer = 8;
}  // namespace material_gain_local
namespace mgl = material_gain_local;

// ---- list --------------------------------------------------------------------------------------------

bool CMaterialGainList::OnInit(orgl::IMemoryAllocator* allocator) {
  ClearRows();
  return CMenuListEx::OnInit(allocator);
}

// The row array and the base list's items are emptied together, because a list position doubles as
// an index into rows.
void CMaterialGainList::ClearRows() {
  std::fill(std::begin(rows), std::end(rows), SMaterialGainRow{});
  rowCount = 0;
  ResetRows();
}

bool CMaterialGainList::AddRow(u32 id, u32 count, const char* name) {
  // The array's own limit is tested first, so a full array adds no item to the base list that
  // would lack a row.
  if (rowCount >= kRows || AddItem(name ? name : "") >= kMaxItems) return false;
  rows[rowCount++] = SMaterialGainRow{static_cast<i32>(id), count, 0};
  return true;
}

i32 CMaterialGainList::SelectedId() const { return cursor < rowCount ? rows[cursor].id : -1; }

void CMaterialGainList::DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) {
  CMenuListEx::DrawRowText(rect, offset, highlighted, row, layer);
  const u32 item = RowItem(row);
  if (item >= rowCount) return;
  char text[16];
  // Capped at 2147483647 so the cast to int cannot turn negative; ten digits and the terminator
  // fit in text.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(std::min<u32>(rows[item].count, 0x7FFFFFFF)));
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = static_cast<f32>(mgl::kFontSize);
  p.lineHeight = static_cast<f32>(mgl::kFontSize);
  p.alignment = 1;
  p.SetColor(mgl::kCountColour);
  p.SetOutlineColor(mgl::kCountOutline);
  p.SetEdge(2);
  p.SetAlpha(GetAlpha());
  (void)p.Print(text, rect[0] + offset[0] + mgl::kCountRight, rect[1] + offset[1], layer);
  p.ResetStyle();
}

// ---- page --------------------------------------------------------------------------------------------

CMenuWindow* CreateMaterialGainPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMaterialGainPage>(allocator);
}

bool CMaterialGainPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CMaterialGainList>(allocator);
  detail = CreateItemDetailPanel(allocator);
  if (!list || !detail || !AllocChildren(allocator, 3)) return false;
  // Neither is waited for when the page opens; the page opens both itself.
  SetChild(1, list, mgl::kListLayer, true, false, false, false);
  SetChild(2, detail, mgl::kDetailLayer, true, false, false, false);
  return true;
}

void CMaterialGainPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, detail);
  list = nullptr;
  detail = nullptr;
}

void CMaterialGainPage::FillRows() {
  // Cleared before the snapshot is asked for, so without one the page shows no rows left from an
  // earlier opening.
  list->ClearRows();
  u16 before[kMaterialCount] = {};
  if (!menu::MaterialSnapshot(before)) return;
  for (u32 m = 0; m < kMaterialCount; ++m) {
    // Signed, so a drop is negative instead of a huge unsigned count: 5 to 9 gives 4 and a row, 4
    // to 2 gives -2 and none.
    const i32 gained = i32{g_RosterData.m_materialStock[m]} - i32{before[m]};
    if (gained > 0) (void)list->AddRow(m, static_cast<u32>(gained), g_ItemTable.GetName(m));
  }
}

void CMaterialGainPage::OnOpen() {
  // The rows come first, since the input switch and the selection below depend on rowCount.
  FillRows();
  detail->Hide();
  list->SetLayout(mgl::kListAt[0], mgl::kListAt[1], mgl::kListWidth, static_cast<i32>(kVisibleRows), mgl::kFontSize,
                  mgl::kRowHeight, mgl::kRowGap, mgl::kNameColumn, 0, 0, 0);
  list->inputOn = list->rowCount > 0 ? 1 : 0;
  if (list->rowCount > 0)
    list->SetSelection(0, -1);
  else
    list->Open();
}

// A closing panel no longer counts as shown, so the page's buttons work again while it closes; the
// list's own input waits until it is hidden.
bool CMaterialGainPage::IsDetailShown() const { return detail && !detail->IsHidden() && !detail->IsClosing(); }

void CMaterialGainPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (IsDetailShown()) {
    if (pressed & kDetailButton) detail->Close();
    return;
  }
  // Tested before the detail button, so the page closes when both are pressed in the same frame.
  if (pressed & (menu::DecideButtonMask() | menu::CancelButtonMask())) {
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
    return;
  }
  if (!(pressed & kDetailButton)) return;
  std::copy(std::begin(kDetailRect), std::end(kDetailRect), detail->rect);
  const i32 id = list->SelectedId();
  detail->SetItem(0, static_cast<u32>(id));
  detail->timer = 0;
  detail->Open();
  UiPlaySe(kSeDetail);
}

u32 CMaterialGainPage::UpdateMain(f32) {
  // The list takes the pad only while the detail panel is hidden.
  list->inputOn = list->rowCount > 0 && detail->IsHidden() ? 1 : 0;
  return 0;
}

void CMaterialGainPage::DrawMain(u32 layer) {
  // The panel stays translucent at full page alpha: 255 gives 164, and 128 gives 82.
  const u8 c[4] = {mgl::kGrey, mgl::kGrey, mgl::kGrey, static_cast<u8>(GetAlpha() * 164 / 255)};
  (void)g_Renderer2D.FillRectXY(mgl::kPanel[0], mgl::kPanel[1], mgl::kPanel[2], mgl::kPanel[3], c, layer, true);
}
