/*
 * Shows items in a scrolling list where each entry of the base list has a record at the same index
 * in rows. AddRow writes both, and input and drawing find the record again through RowItem or
 * GetActiveSelection. SetMode chooses the colours and columns and switches between browsing and
 * count selection. In count selection UpdateInput changes chosenCount and passes it to countLabel,
 * which Draw places over the selected row in place of its plain count. The highest count is read
 * from the roster each time, not from the row.
 */
#include "game/menu/common/item_list.h"

#include <algorithm>

#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/number_label.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kListHeaderList = 6;
constexpr u32 kListHeaderEntries[3] = {33, 34, 35};
constexpr u32 kListHeaderOtherCount = 384;  // the count header of variants other than 1
constexpr f32 kListHeaderX[3] = {168, 582, 876};
constexpr f32 kListHeaderY = 48, kListHeaderSize = 30;
constexpr u32 kListHeaderColour = 65, kListHeaderOutline = 66;
constexpr u32 kListStarSprite = 39;
constexpr f32 kListStar[4] = {564, -6, 48, 48};  // x, y, w, h in the row
// The first rectangle is used without the stars column, the second with it: the stars begin at x
// 564, so the count has to move right.
constexpr f32 kListCount[2][4] = {{600, 0, 72, 36}, {834, 0, 108, 36}};
constexpr f32 kListLabelOffset[4] = {-36, -24, 180, 84};
constexpr f32 kListWideLabelShift = 36;  // owned 100 or more: three digits
constexpr u32 kListCountColour = 1, kListLimitColour = 3;
// Each triple is in the order SetMode reads it: highlight, highlight outline, normal.
constexpr u32 kListBrowseColours[3] = {54, 55, 51}, kListCountColours[3] = {54, 55, 6};

// Shared by DrawRowText and Draw, so the name and the count of the row change colour together.
bool IsLimitItemUsedUp(const SItemListRow& row) { return row.itemId == CItemList::kLimitItem && row.count == 0; }

}  // namespace

// Player 2's cursor counts only when player 1 is inactive and player 2 active. With both active,
// or neither, player 1's is used.
u32 GetActiveSelection(const CMenuList& list) {
  return !list.playerActive[0] && list.playerActive[1] ? list.player2Cursor : list.cursor;
}

CItemList::CItemList() { ResetItemRows(); }

void CItemList::ResetItemRows() {
  std::fill(rows, rows + kMaxRows, SItemListRow{kEmptyItem, 0, 0});
}

bool CItemList::OnInit(orgl::IMemoryAllocator* allocator) {
  ResetItemRows();
  listMode = kBrowse;
  // A label from an earlier OnInit is kept; making a second would lose the pointer to the first.
  if (!countLabel) countLabel = CreateNumberLabel(allocator);
  return countLabel != nullptr;
}

void CItemList::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, countLabel);
  // Cleared so that a later OnInit makes a new label and the null tests elsewhere skip the old
  // one.
  countLabel = nullptr;
}

bool CItemList::AddRow(u32 item, i32 itemCount, u32 badge) {
  // Checked before the name's look-up; the records hold one row per item.
  if (item >= kItemCount || count >= kMaxRows) return false;
  // The record goes in before AddItem moves count on, so that the record and the entry share an
  // index.
  rows[count] = {item, itemCount, badge};
  (void)AddItem(g_ItemTable.GetName(item));
  return true;
}

// kEmptyItem is 70, which is also an id inside the table, so the result does not tell whether a
// row is selected. Callers test count for that.
u32 CItemList::GetSelectedItemId() const {
  const u32 n = GetActiveSelection(*this);
  return n < kMaxRows ? rows[n].itemId : kEmptyItem;
}

i32 CItemList::GetSelectedOwnedCount() const {
  const u32 item = GetSelectedItemId();
  return item < kItemCount ? static_cast<i32>(g_RosterData.GetItemCount(item)) : 0;
}

void CItemList::SetMode(u32 mode, u32 columns, u32 header) {
  const u32* colours = mode == kCountSelect ? kListCountColours : kListBrowseColours;
  highlightColour = colours[0];
  highlightOutlineColour = colours[1];
  normalColour = colours[2];
  if (mode == kBrowse && countLabel) countLabel->Close();
  if (mode == kCountSelect) {
    // Only entering count selection starts again at 1; calling SetMode again while in it keeps the
    // number chosen. This is why listMode is assigned further down, after the test.
    if (listMode != kCountSelect) chosenCount = 1;
    if (countLabel) {
      // The maximum comes from the row selected at this moment, so the selection has to be set
      // before count selection is entered.
      countLabel->SetValue(chosenCount, GetSelectedOwnedCount());
      countLabel->Open();
    }
  }
  listMode = mode;
  if (columns == kPlainColumns) {
    // A header row reserved earlier stays reserved.
    starsAndHeader = 0;
  } else if (columns == kStarColumns) {
    // The stars column brings its header row along. A columns value that is neither of the two
    // constants changes nothing.
    starsAndHeader = 1;
    headerRow = 1;
  }
  headerVariant = header;
}

u32 CItemList::Update(f32 dt) {
  const u32 result = CMenuListEx::Update(dt);
  // The label's arrow bumps run out in its own update.
  if (countLabel) countLabel->Step(dt);
  return result;
}

u32 CItemList::UpdateInput(u32 player) {
  if (listMode != kCountSelect) return CMenuListEx::UpdateInput(player);
  const i32 max = GetSelectedOwnedCount();
  // With nothing owned there is no valid count from 1 to max, so input is ignored.
  if (max <= 0) return 0;
  const S_UI_PAD pad = UiGetPad(player);
  const i32 old = chosenCount;
  i32 next = old;
  bool vertical = false, up = false;
  // The first match wins, and new presses of up and down are tested before repeats. With max 5,
  // pressing up at 5 gives 1, while holding it stays at 5.
  if (pad.pressed & kUiButtonUp) {
    next = old >= max ? 1 : old + 1;
    vertical = up = true;
  } else if (pad.pressed & kUiButtonDown) {
    next = old <= 1 ? max : old - 1;
    vertical = true;
  } else if (pad.repeat & kUiButtonUp) {
    next = std::min(old + 1, max);
    up = true;
  } else if (pad.repeat & kUiButtonDown) {
    next = std::max(old - 1, 1);
  } else if ((pad.pressed | pad.repeat) & kUiButtonLeft) {
    // The step is cut at the ends: left from 7 gives 1, and right from 95 with 99 owned gives 99.
    next = std::max(old - 10, 1);
  } else if ((pad.pressed | pad.repeat) & kUiButtonRight) {
    next = std::min(old + 10, max);
  } else {
    return 0;
  }
  chosenCount = next;
  // A fresh press of up or down sounds and bumps the arrow even if the number stays, as when one
  // is owned and 1 wraps to 1. Repeats and steps of ten at their limit are silent.
  if (vertical || next != old) {
    UiPlaySe(kSeCursor);
    if (countLabel) {
      countLabel->SetValue(chosenCount, max);
      up ? countLabel->PulseUp() : countLabel->PulseDown();
    }
  }
  return next != old ? 3 : 0;
}

void CItemList::DrawRowText(const f32 box[4], const f32*, bool highlighted, u32 row, u32 layer) {
  const u32 n = RowItem(row);
  if (n >= count || n >= kMaxRows || !itemTexts[n]) return;
  const SItemListRow& r = rows[n];
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // Later choices override earlier ones: disabled beats highlighted, and the used-up limit item
  // beats both. A highlighted limit item still keeps its outline.
  u32 colour = normalColour;
  if (!itemEnabled[n]) {
    colour = kDisabledColour;
  } else if (highlighted) {
    colour = highlightColour;
    p.SetEdge(3);
    p.SetOutlineColor(static_cast<i32>(highlightOutlineColour));
  }
  if (IsLimitItemUsedUp(r)) colour = kListLimitColour;
  const u8 alpha = GetAlpha();
  // Condensed one glyph-width step at a time to 11 times the row's height.
  const f32 height = static_cast<f32>(textSize);
  p.size = p.lineHeight = height;
  f32 width = 0;
  p.MeasureWidth(itemTexts[n], &width, nullptr, 1);
  // At a text size of 36 the name may take 396 px. Only size shrinks, so the letters keep their
  // height, and the loop ends at width 1 whatever the text.
  while (width > 11.0f * height && p.size > 1.0f) {
    p.size -= 1.0f;
    p.MeasureWidth(itemTexts[n], &width, nullptr, 1);
  }
  const f32 x = box[0] + textOffset[0], y = box[1] + textOffset[1];
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(r.itemId);
  if (record && record->category == eITEM_MATERIAL) {
    DrawItemLabelSquare(r.itemId, x, y, p.size, height, layer + 1, colour, alpha);
  } else {
    p.SetColor(static_cast<i32>(colour));
    p.SetAlpha(alpha);
    p.Print(itemTexts[n], x, y, layer + 1);
  }
  p.ResetStyle();
}

void CItemList::DrawRows(const f32 offset[2], u32 layer) {
  // Without rows only the frame: no separators or highlight over nothing.
  const u32 visible = pageSize, header = headerRow;
  if (count == 0) pageSize = headerRow = 0;
  CMenuListEx::DrawRows(offset, layer);
  // The zeros were meant for the base call alone; the layout has to survive until rows are added.
  pageSize = visible;
  headerRow = header;
}

void CItemList::GetCountRect(i32 n, f32 out[4]) const {
  f32 row[4];
  GetRowRect(row, n);
  // With stars, the count of a row starting at x 400 runs from 1234 to 1342.
  const f32* c = kListCount[starsAndHeader ? 1 : 0];
  out[0] = row[0] + c[0];
  out[1] = row[1] + c[1];
  out[2] = out[0] + c[2];
  out[3] = out[1] + c[3];
}

void CItemList::Draw(u32 layer) {
  CMenuListEx::Draw(layer);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  if (count == 0) return;
  const u8 alpha = GetAlpha();
  // Both are needed because SetMode can leave the header row reserved after the stars are switched
  // off; the row then stays blank.
  if (headerRow && starsAndHeader) {
    const u32 entries[3] = {kListHeaderEntries[0], kListHeaderEntries[1],
                            headerVariant == 1 ? kListHeaderEntries[2] : kListHeaderOtherCount};
    for (u32 k = 0; k < 3; ++k) {
      const char* text = g_MenuTextBank.GetText(kListHeaderList, entries[k]);
      p.ResetStyle();
      p.size = p.lineHeight = kListHeaderSize;
      if (k == 2) {
        // Squeezed to at most five times its height.
        f32 width = 0;
        p.MeasureWidth(text, &width, nullptr, 1);
        // Five times 30 allows 150 px; the other two headers are printed at full width.
        while (width > 5.0f * kListHeaderSize && p.size > 1.0f) {
          p.size -= 1.0f;
          p.MeasureWidth(text, &width, nullptr, 1);
        }
      }
      p.SetEdge(3);
      p.SetOutlineColor(kListHeaderOutline);
      p.SetColor(kListHeaderColour);
      p.SetAlpha(alpha);
      p.Print(text, rect[0] + kListHeaderX[k], rect[1] + kListHeaderY, layer + 1);
    }
    p.ResetStyle();
  }

  const u32 selected = GetActiveSelection(*this);
  const SUiSpriteRecord* star = GetCommonSprite(kListStarSprite);
  for (u32 r = 0; r < pageSize; ++r) {
    const u32 n = RowItem(r);
    // Rows are filled from the top, so the first one past the end means the rest of the page is
    // empty.
    if (n >= count || n >= kMaxRows) break;
    const SItemListRow& row = rows[n];
    f32 box[4];
    GetRowRect(box, static_cast<i32>(r));
    const S_ITEM_RECORD* record = g_ItemTable.GetItem(row.itemId);
    if (starsAndHeader && star && record) {
      // Grade 0 still gives one star. Unlike in the detail panel, they run right from a fixed x,
      // and an item of any category gets them.
      for (u32 k = 0; k <= record->grade; ++k) {
        const f32 x = box[0] + kListStar[0] + 36.0f * static_cast<f32>(k), y = box[1] + kListStar[1];
        const f32 s[4] = {x, y, x + kListStar[2], y + kListStar[3]};
        g_Renderer2D.DrawSpriteInRect(*star, s, layer + 1, alpha, nullptr, true);
      }
    }
    f32 c[4];
    GetCountRect(static_cast<i32>(r), c);
    if (listMode == kCountSelect && n == selected && countLabel) {
      // From 100 owned on, the label starts 72 px left of the count's rectangle instead of 36; its
      // width stays 180.
      const f32 shift = GetSelectedOwnedCount() >= 100 ? kListWideLabelShift : 0.0f;
      countLabel->rect[0] = c[0] + kListLabelOffset[0] - shift;
      countLabel->rect[1] = c[1] + kListLabelOffset[1];
      countLabel->rect[2] = countLabel->rect[0] + kListLabelOffset[2];
      countLabel->rect[3] = countLabel->rect[1] + kListLabelOffset[3];
      // The one label is shared by all rows, so its rectangle is set again before each render to
      // follow the selection and the scrolling.
      countLabel->Render(layer + 1);
    } else if (row.count >= 0) {
      // A negative count is skipped and leaves the field blank. Ten digits and the terminator fit
      // in 16 bytes.
      char text[16];
      const i32 value = row.count;
      (void)FormatValues(text, sizeof text, "%d", &value, 1);
      p.ResetStyle();
      p.size = p.lineHeight = c[3] - c[1];
      p.alignment = 1;
      p.SetColor(IsLimitItemUsedUp(row) ? kListLimitColour : kListCountColour);
      p.SetAlpha(alpha);
      // Anchored at the right edge of the rectangle, so counts of different lengths line up on
      // their last digit.
      p.Print(text, c[2], c[1], layer + 1);
      p.ResetStyle();
    }
  }
}

CUiNumberLabel* CreateNumberLabel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CUiNumberLabel>(allocator);
}

CItemList* CreateItemList(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CItemList>(allocator); }
