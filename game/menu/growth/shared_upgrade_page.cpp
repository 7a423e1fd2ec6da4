/*
 * Draws and runs the page that sells the roster-wide upgrade level, held in
 * g_RosterData.m_selectedValue. FillSharedUpgradeRows rebuilds the rows from that level and the
 * chapter limit, both on opening and after a purchase. UpdateInput checks the decided row,
 * switches list input off and shows a prompt, whose answer arrives in OnYes or OnNo; both switch
 * input back on. The list steps, draws and closes its rows itself, because they are not registered
 * as children.
 */
#include "game/menu/growth/shared_upgrade_page.h"

#include <algorithm>
#include <cstdio>

#include "game/data/chara_upgrades.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/menu_services.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace cpd = camp_panel;

namespace shared_upgrade_local {

constexpr u32 kLayer = 7;
constexpr u32 kLabelList = 6, kFirstLabel = 297;
constexpr u32 kNumberColour = 51, kShortColour = 3;
constexpr u32 kCoinSprite = 75, kDoneSprite = 43;
constexpr u32 kSeApplied = 6;

// True for an object that exists and is neither hidden nor on its way out, so a closing row counts
// as down and can be opened again.
bool IsUp(const CMenuObject* o) { return o && !o->IsHidden() && !o->IsClosing(); }

}  // namespace shared_upgrade_local
namespace sul = shared_upgrade_local;

// ---- rows -----------------------------------------------------------------------------------------

void CSharedUpgradeRow::Draw(u32 layer) {
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const f32 o[2] = {r[0], r[1]};
  const u8 alpha = GetAlpha();
  f32 box[4];
  cpd::At(box, o, 0, 0, CSharedUpgradePage::kRowWidth, CSharedUpgradePage::kRowHeight);
  DrawCommonBar54(box, layer, alpha);
  if (selected) {
    DrawCommonBar55(box, layer, alpha);
    QueueAdditiveRenderMode(layer);
    // Clamped before the cast, because converting a float outside the range of u8 is undefined. A
    // pulse of 0.5 gives 127.
    const f32 glow = std::clamp(g_BlinkPulse.pulseValue * 255.0f, 0.0f, 255.0f);
    DrawCommonBar55(box, layer, static_cast<u8>(glow));
    QueueNormalRenderMode(layer);
  }
  CTextPrinter& p = g_TextPrinter;
  cpd::BeginText(sul::kNumberColour, 36, 36, alpha);
  const char* label = g_MenuTextBank.GetText(sul::kLabelList, sul::kFirstLabel + step);
  p.Print(label ? label : "", o[0] + 54, o[1] + 18, layer);
  cpd::DrawCommonSpriteAt(sul::kCoinSprite, o, 354, 6, 420, 64, layer, alpha);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", price);
  // Money is read at each draw, so the colour follows a purchase without a refill. Money equal to
  // the price counts as enough.
  cpd::BeginText(g_RosterData.m_money >= price ? sul::kNumberColour : sul::kShortColour, 30, 30, alpha);
  p.alignment = 1;
  p.Print(digits, o[0] + 570, o[1] + 24, layer);
  p.ResetStyle();
  if (done) cpd::DrawCommonSpriteAt(sul::kDoneSprite, o, -24, 0, 48, 72, layer, alpha);
}

// ---- the list -------------------------------------------------------------------------------------

bool CSharedUpgradeList::Init(orgl::IMemoryAllocator* allocator) {
  if (!CMenuList::Init(allocator)) return false;
  for (CSharedUpgradeRow*& row : rows) {
    row = CreateMenuObject<CSharedUpgradeRow>(allocator);
    if (!row) return false;
  }
  return true;
}

void CSharedUpgradeList::Term(orgl::IMemoryAllocator* allocator) {
  for (CSharedUpgradeRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  CMenuList::Term(allocator);
}

u32 CSharedUpgradeList::Update(f32 dt) {
  const u32 result = UpdateTransition(dt);
  const u32 active = GetActiveSelection(*this);
  for (u32 i = 0; i < kRows; ++i) {
    rows[i]->selected = i == active ? 1 : 0;
    (void)rows[i]->Step(dt);
  }
  return result;
}

void CSharedUpgradeList::Draw(u32 layer) {
  for (CSharedUpgradeRow* row : rows) row->Render(layer);
}

void CSharedUpgradeList::Close() {
  for (CSharedUpgradeRow* row : rows)
    if (sul::IsUp(row)) row->Close();
  CMenuList::Close();
}

// ---- the page -------------------------------------------------------------------------------------

void FillSharedUpgradeRows(CSharedUpgradePage* page) {
  CSharedUpgradeList& list = *page->list;
  // Read before ResetRows, so that the cursor can return to its row after the refill.
  const u32 previous = list.count > 0 ? GetActiveSelection(list) : 0;
  list.ResetRows();
  const u32 level = g_RosterData.m_selectedValue;
  const u32 limit = GetSharedUpgradeChapterLimit();
  // Done steps plus the next one, capped at the last step: level 0 gives 1, level 1 gives 2 and
  // level 2 still gives 2.
  const u32 steps = std::min<u32>(level + 1, CSharedUpgradePage::kMaxLevel);
  u32 n = 0;
  for (u32 i = 0; i < steps && n < CSharedUpgradeList::kRows; ++i) {
    // Once i reaches the limit the rest are skipped too, so a row's index equals its step.
    // UpdateInput relies on this when it compares the cursor with the level.
    if (limit <= i) continue;
    CSharedUpgradeRow& row = *list.rows[n];
    row.step = i;
    row.price = GetFacilityCost(i + 1);
    row.done = level > i ? 1 : 0;
    row.selected = n == previous ? 1 : 0;
    row.rect[0] = CSharedUpgradePage::kListRect[0];
    row.rect[1] = CSharedUpgradePage::kListRect[1] + CSharedUpgradePage::kRowHeight * static_cast<f32>(n);
    row.rect[2] = row.rect[0] + CSharedUpgradePage::kRowWidth;
    row.rect[3] = row.rect[1] + CSharedUpgradePage::kRowHeight;
    if (!sul::IsUp(&row)) row.Open();
    ++n;
  }
  for (u32 i = n; i < CSharedUpgradeList::kRows; ++i)
    if (sul::IsUp(list.rows[i])) list.rows[i]->Close();
  list.rowCount = n;
  list.count = n;
  list.pageSize = n;
  // With no rows the list is not opened here. Leaving now also keeps n - 1 below from wrapping.
  if (n == 0) return;
  const i32 sel = static_cast<i32>(std::min(previous, n - 1));
  // Param 1 uses the second selection slot; -1 fills the slot that is not in use.
  const bool second = page->param == 1;
  if (sul::IsUp(&list)) {
    list.ScrollTo(second ? -1 : sel, second ? sel : -1);
  } else {
    list.SetSelection(second ? -1 : sel, second ? sel : -1);
  }
  list.inputOn = 1;
}

bool CSharedUpgradePage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateMenuObject<CSharedUpgradeList>(allocator);
  money = CreateMoneyPart(allocator);
  if (!list || !money || !AllocChildren(allocator, 2)) return false;
  SetChild(0, list, sul::kLayer, true, false, false, false);
  SetChild(1, money, sul::kLayer, false, false, false, false);
  std::copy(kListRect, kListRect + 4, list->rect);
  money->rect[0] = kMoneyRect[0];
  money->rect[1] = kMoneyRect[1];
  // kMoneyRect holds width and height, so the edges are summed: right 1302 + 534 = 1836, bottom 54
  // + 84 = 138.
  money->rect[2] = kMoneyRect[0] + kMoneyRect[2];
  money->rect[3] = kMoneyRect[1] + kMoneyRect[3];
  return true;
}

void CSharedUpgradePage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, money);
  list = nullptr;
  money = nullptr;
}

void CSharedUpgradePage::OnOpen() {
  FillSharedUpgradeRows(this);
  money->SnapToValue();
  captionMessage = kCaption;
  iconGroup = kHeader;
  iconIndex = -1;
}

void CSharedUpgradePage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  // Cancel is tested first and wins when both buttons arrive in one update.
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  const u32 level = g_RosterData.m_selectedValue;
  const u32 next = std::min<u32>(level + 1, kMaxLevel);
  // Only the row whose index equals the level is the next step. At level 2 the rows are 0 and 1,
  // so no row matches and decide is refused.
  const bool onNext = sul::IsUp(list) && list->count > 0 && GetActiveSelection(*list) == level;
  if (!onNext || g_RosterData.m_money < GetFacilityCost(next) || !CanUpgradeFacility()) {
    UiPlaySe(kSeRefuse);
    return;
  }
  const i32 values[1] = {static_cast<i32>(next)};
  const char* format = g_MenuTextBank.GetText(kTextList, kPromptEntry);
  (void)FormatValues(text, sizeof text, format ? format : "", values, 1);
  ShowPrompt(text, &OnYes, &OnNo, 0, 0);
  UiPlaySe(kSeDecide);
  // Holds the cursor still while the prompt is open; OnYes and OnNo set it back.
  list->inputOn = 0;
}

void CSharedUpgradePage::OnYes(CMenuWindow* window) {
  auto* self = static_cast<CSharedUpgradePage*>(window);
  UpgradeFacility();
  // Read after UpgradeFacility, so the message names the level just reached.
  const u32 level = g_RosterData.m_selectedValue;
  const i32 values[1] = {static_cast<i32>(level)};
  const char* format = g_MenuTextBank.GetText(kTextList, kMessageEntry);
  (void)FormatValues(self->text, sizeof self->text, format ? format : "", values, 1);
  self->ShowMessage(self->text, nullptr, 0);
  UiPlaySe(sul::kSeApplied);
  self->captionMessage = kCaption;
  FillSharedUpgradeRows(self);
  if (self->list->count > 0) {
    // The refill kept the old row, so the cursor is moved on to the next step: going from 0 to 1
    // with two rows gives min(2 - 1, 1) = row 1. After the last step min(1, 2) keeps it on row 1.
    const i32 row = static_cast<i32>(std::min(self->list->count - 1, level));
    const bool second = self->param == 1;
    self->list->ScrollTo(second ? -1 : row, second ? row : -1);
  }
  self->list->inputOn = 1;
}

void CSharedUpgradePage::OnNo(CMenuWindow* window) {
  auto* self = static_cast<CSharedUpgradePage*>(window);
  self->captionMessage = kCaption;
  self->list->inputOn = 1;
}

CMenuWindow* CreateSharedUpgradePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSharedUpgradePage>(allocator);
}
