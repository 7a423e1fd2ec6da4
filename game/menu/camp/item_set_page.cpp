/*
 * Runs the menu page where a player picks the item set in use or changes the items held in a set's
 * places. CItemSetPage owns the two-entry top panel, the editor and the item list, and passes its
 * mode down to the editor. CItemSetEditor draws the sets as rows and moves through set, place and
 * item choices, with info boxes and a preview that follow its cursors. Choices go to g_RosterData
 * and, in the same step, to a second copy through the menu::Write calls. The widgets share
 * g_TextPrinter, so a style set by one piece of drawing stays until it is changed or reset.
 */
#include "game/menu/camp/item_set_page.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace is = item_sets;

namespace item_set_local {
constexpr u32 kTopList = 7, kLabelList = 6;
constexpr u32 kStockLabel = 357, kDescriptionLabel = 358;
constexpr u32 kEmptySprite = 134, kSlotCursorSprite = 132, kTakenSprite = 116, kChoiceSprite = 135;
constexpr i32 kNameColour = 65, kNameOutline = 66, kBodyColour = 51, kBoxNameColour = 67;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};
constexpr u8 kTitleTint[4] = {0x40, 0x18, 0x0C, 0xFF};
constexpr char kNone[] = "--";

u8 PulseAlpha() { return static_cast<u8>(std::clamp(g_BlinkPulse.pulseValue * 255.0f, 0.0f, 255.0f)); }

// All four edges are offsets from the origin, so r and b are not a width and height. With origin
// (100, 50), the offsets 24, 24, 660, 84 give the rectangle 124, 74, 760, 134.
void Offset(const f32 origin[2], f32 l, f32 t, f32 r, f32 b, f32 out[4]) {
  out[0] = origin[0] + l, out[1] = origin[1] + t, out[2] = origin[0] + r, out[3] = origin[1] + b;
}

void DrawCommon(u32 sprite, const f32 rect[4], u32 layer, u8 alpha, const u8* colour = nullptr) {
  if (const SUiSpriteRecord* record = GetCommonSprite(sprite)) {
    g_Renderer2D.DrawSpriteInRect(*record, rect, layer, alpha, colour, true);
  }
}

// Ids outside the item range draw nothing, which keeps the lookup inside the block of icons that
// starts at kFirstIcon.
void DrawIcon(u32 id, const f32 rect[4], u32 layer, u8 alpha, bool grey) {
  if (id >= is::kItems) return;
  if (const SUiSpriteRecord* record = g_ImageBank.GetSprite(is::kFirstIcon + id)) {
    g_Renderer2D.DrawSpriteInRect(*record, rect, layer, alpha, grey ? is::kGrey : nullptr, true);
  }
}

// Counts the copies of each item drawn so far: a copy past the stock is grey.
struct SCopyCounter {
  u32 drawn[is::kItems] = {};
  // Each call counts one more copy, so call it once per icon drawn and start a new counter for
  // each set. With a stock of 1 and the item in two places, the first call compares 0 with 1 and
  // stays normal, and the second compares 1 with 1 and turns grey. With a stock of 0 even the
  // first copy is grey.
  bool NextIsGrey(u32 id) {
    if (id >= is::kItems) return false;
    return drawn[id]++ >= is::Stock(id);
  }
};

// Printed at `size`, smaller a point at a time until no wider than maxWidth.
void PrintFitted(const char* text, f32 x, f32 y, f32 size, f32 maxWidth, u32 layer) {
  // The shared printer keeps the reduced size after the call, so later text has to set its own.
  // Colour, edge and alignment are the caller's to set beforehand. The loop ends at size 1 even if
  // the text is still too wide, and prints it anyway.
  CTextPrinter& p = g_TextPrinter;
  p.size = size;
  f32 width = 0;
  for (; p.size > 1; p.size -= 1) {
    (void)p.MeasureWidth(text, &width, nullptr, 0);
    if (width <= maxWidth) break;
  }
  p.Print(text, x, y, layer);
}

// Wrapped at `wrap`, smaller a point at a time until at most three lines.
void PrintDescription(u32 id, f32 x, f32 y, f32 size, i32 wrap, f32 spacing, u32 layer) {
  char text[512];
  // Without a description nothing is printed and the printer is left untouched.
  if (!g_ItemTable.FormatDescription(id, text, sizeof text)) return;
  CTextPrinter& p = g_TextPrinter;
  p.wrapWidth = wrap;
  p.lineSpacing = spacing;
  p.size = size;
  for (; p.size > 1; p.size -= 1) {
    // Line height follows the size being tried, so it has to be set before measuring for the line
    // count to belong to that size.
    p.lineHeight = p.size;
    u32 lines = 0;
    (void)p.Measure(text, nullptr, nullptr, &lines, 0);
    if (lines <= 3) break;
  }
  p.Print(text, x, y, layer);
  // Wrapping is switched off again because the next text drawn with the shared printer may be a
  // single-line name. Size, line height and spacing stay as last set.
  p.wrapWidth = kNoWrap;
}

// The lookup can yield null, which the callers replace with an empty string before printing.
const char* ItemName(u32 id) { return g_ItemTable.GetName(230 + id); }
}  // namespace item_set_local
namespace isl = item_set_local;

// An id out of range counts as a stock of 0 instead of reading past the roster array.
u32 item_sets::Stock(u32 id) { return id < kItems ? g_RosterData.m_category1Stock[id] : 0; }

// Reads one place of a set and folds a bad set, a bad place and a stored value outside the item
// range into kEmpty. Callers recognise an empty place by testing the result against kItems, so
// kEmpty must never be a value below kItems.
u32 item_sets::SetPlace(u32 set, u32 place) {
  if (set >= kSets || place >= kPlaces) return kEmpty;
  const u32 id = g_RosterData.m_battleItemSets[set][place];
  return id < kItems ? id : kEmpty;
}

// ---- CBattleItemInfoBox --------------------------------------------------------------------------

namespace {
// Common update for the widgets here: it turns a finished opening into kOpen and a finished
// closing into kHidden. Other states, and animations still running, are left as they are.
u32 StepTransition(CMenuObject& o) {
  if (o.state == CMenuObject::kOpening && o.IsAnimDone()) {
    o.state = CMenuObject::kOpen;
  } else if (o.state == CMenuObject::kClosing && o.IsAnimDone()) {
    o.state = CMenuObject::kHidden;
  }
  return 0;
}
}  // namespace

u32 CBattleItemInfoBox::Update(f32) { return StepTransition(*this); }

void CBattleItemInfoBox::Draw(u32 layer) {
  if (!visible) return;
  const u8 alpha = GetAlpha();
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  f32 r[4];
  isl::Offset(o, 0, 0, kSize[0], kSize[1], r);
  DrawCommonFrame63(r, layer, alpha);
  isl::Offset(o, 24, 24, 660, 84, r);
  // The fourth component comes from the widget's current alpha, not from kTitleTint, so the title
  // strip fades together with the box.
  u8 tint[4] = {isl::kTitleTint[0], isl::kTitleTint[1], isl::kTitleTint[2], alpha};
  DrawNineSliceSprite(GetCommonSprite(56), r[0], r[1], r[2], r[3], 16, 8, 20, 16, tint, layer);
  isl::Offset(o, 150, 118, 642, 130, r);
  DrawCommonBar60(r, layer, alpha);
  CTextPrinter& p = g_TextPrinter;
  p.SetAlpha(alpha);
  const bool hasItem = item >= 0 && static_cast<u32>(item) < is::kItems;
  // For an item of -1 this cast gives a huge number, so id may be used only after the hasItem test
  // below.
  const u32 id = static_cast<u32>(item);
  // This rectangle serves both the empty sprite and the icon at the end of the method, so r must
  // not be reused in between.
  isl::Offset(o, 24, 90, 144, 210, r);
  if (!hasItem) {
    isl::DrawCommon(isl::kEmptySprite, r, layer, alpha);
    p.size = 36;
    p.SetEdge(3);
    (void)p.SetColor(isl::kNameColour);
    (void)p.SetOutlineColor(isl::kNameOutline);
    p.Print(isl::kNone, o[0] + 54, o[1] + 36, layer);
    p.ResetStyle();
    return;
  }
  p.size = 30;
  p.SetEdge(3);
  (void)p.SetColor(isl::kNameColour);
  (void)p.SetOutlineColor(isl::kNameOutline);
  const char* label = g_MenuTextBank.GetText(isl::kLabelList, isl::kDescriptionLabel);
  p.Print(label ? label : "", o[0] + 174, o[1] + 88, layer);
  (void)p.SetColor(isl::kBoxNameColour);
  p.SetEdge(0);
  const char* name = isl::ItemName(id);
  isl::PrintFitted(name ? name : "", o[0] + 54, o[1] + 36, 36, 360, layer);
  if (showStock) {
    const char* stockLabel = g_MenuTextBank.GetText(isl::kLabelList, isl::kStockLabel);
    isl::PrintFitted(stockLabel ? stockLabel : "", o[0] + 444, o[1] + 42, 30, 120, layer);
    char number[16];
    std::snprintf(number, sizeof number, "%u", is::Stock(id));
    p.size = 30;
    p.alignment = 1;
    p.Print(number, o[0] + 636, o[1] + 42, layer);
    // Alignment goes back to 0 at once, because the description that follows uses the same printer
    // and starts from its left edge.
    p.alignment = 0;
  }
  (void)p.SetColor(isl::kBodyColour);
  isl::PrintDescription(id, o[0] + 174, o[1] + 130, 24, 450, 4, layer);
  isl::DrawIcon(id, r, layer, alpha, false);
  p.ResetStyle();
}

// ---- CItemSetRow ---------------------------------------------------------------------------------

u32 CItemSetRow::Update(f32) { return StepTransition(*this); }

// Takes a snapshot of the set. A later change to the roster shows in the row only if ids is
// updated too, as CItemSetEditor::Decide does.
void CItemSetRow::SetIds(u32 set) {
  for (u32 i = 0; i < is::kPlaces; ++i) ids[i] = is::SetPlace(set, i);
}

void CItemSetRow::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  f32 r[4];
  isl::Offset(o, 0, 0, kSize[0], kSize[1], r);
  DrawCommonFrame119(r, layer, alpha);
  // The row highlight belongs to set selection; while a place is being edited, the slot cursor
  // below takes over. The frame is drawn once normally and once additively with the pulse as its
  // alpha, and the render mode must be put back or later drawing on the layer would be additive
  // too.
  if (selected && rowMode == kPlain) {
    DrawCommonFrame120(r, layer, alpha);
    QueueAdditiveRenderMode(layer);
    DrawCommonFrame120(r, layer, isl::PulseAlpha());
    QueueNormalRenderMode(layer);
  }
  isl::SCopyCounter copies;
  for (u32 i = 0; i < is::kPlaces; ++i) {
    // Places are 132 apart and 120 wide, which leaves a gap of 12. For place 2, x is 264 and the
    // slot runs from 300 to 420.
    const f32 x = 132.0f * static_cast<f32>(i);
    f32 slot[4];
    isl::Offset(o, 36 + x, 18, 156 + x, 138, slot);
    if (ids[i] >= is::kItems) isl::DrawCommon(isl::kEmptySprite, slot, layer, alpha);
    if (rowMode != kPlain && i == slotCursor) {
      // The cursor sprite reaches 60 past the slot on all four sides.
      isl::Offset(o, -24 + x, -42, 216 + x, 198, r);
      isl::DrawCommon(isl::kSlotCursorSprite, r, layer, alpha);
      if (rowMode == kSlotPulsing) {
        QueueAdditiveRenderMode(layer);
        isl::DrawCommon(isl::kSlotCursorSprite, r, layer, isl::PulseAlpha());
        QueueNormalRenderMode(layer);
      }
    }
    // The icon is submitted after the slot cursor, while the empty sprite goes before it. The grey
    // test also advances the counter, so it must stay a single call per filled place.
    if (ids[i] < is::kItems) isl::DrawIcon(ids[i], slot, layer, alpha, copies.NextIsGrey(ids[i]));
  }
  if (taken && rowMode == kPlain) {
    isl::Offset(o, 504, -12, 624, 84, r);
    isl::DrawCommon(isl::kTakenSprite, r, layer, alpha);
  }
}

// ---- CItemSetPreview -----------------------------------------------------------------------------

u32 CItemSetPreview::Update(f32) { return StepTransition(*this); }

// Copies the set into signed ids, with -1 for an empty place. The preview does not follow the
// roster by itself, so the editor calls this again when the row cursor moves and when editing of a
// set ends.
void CItemSetPreview::ShowSet(u32 set) {
  for (u32 i = 0; i < is::kPlaces; ++i) {
    const u32 id = is::SetPlace(set, i);
    ids[i] = id < is::kItems ? static_cast<i32>(id) : -1;
  }
}

void CItemSetPreview::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  f32 r[4];
  isl::Offset(o, 0, 0, 834, 612, r);
  DrawCommonFrame63(r, layer, alpha);
  CTextPrinter& p = g_TextPrinter;
  p.SetAlpha(alpha);
  isl::SCopyCounter copies;
  for (u32 i = 0; i < is::kPlaces; ++i) {
    const f32 e[2] = {o[0], o[1] + 144.0f * static_cast<f32>(i)};
    isl::Offset(e, 156, 59, 792, 71, r);
    DrawCommonBar60(r, layer, alpha);
    f32 icon[4];
    isl::Offset(e, 36, 30, 156, 150, icon);
    // The name style is set anew for each entry because the description of the one before switches
    // to the body colour and drops the edge.
    p.SetEdge(3);
    (void)p.SetColor(isl::kNameColour);
    (void)p.SetOutlineColor(isl::kNameOutline);
    if (ids[i] < 0 || static_cast<u32>(ids[i]) >= is::kItems) {
      isl::DrawCommon(isl::kEmptySprite, icon, layer, alpha);
      p.size = 30;
      p.Print(isl::kNone, e[0] + 174, e[1] + 29, layer);
      continue;
    }
    const u32 id = static_cast<u32>(ids[i]);
    const char* name = isl::ItemName(id);
    isl::PrintFitted(name ? name : "", e[0] + 174, e[1] + 29, 30, 360, layer);
    (void)p.SetColor(isl::kBodyColour);
    p.SetEdge(0);
    isl::PrintDescription(id, e[0] + 174, e[1] + 71, 24, 600, 6, layer);
    isl::DrawIcon(id, icon, layer, alpha, copies.NextIsGrey(id));
  }
  p.ResetStyle();
}

// ---- CBattleItemList -----------------------------------------------------------------------------

bool CBattleItemList::Init(orgl::IMemoryAllocator* allocator) {
  bar = CMenuScrollBar::Create(allocator);
  return bar != nullptr;
}

// The scroll bar belongs to the list: Init creates it and this releases it.
void CBattleItemList::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, bar);
  bar = nullptr;
}

// Collects the ids whose game flag is set, in ascending order. Stock plays no part, so a flagged
// item with none left is still listed with a 0. Cursor and scroll return to the top because old
// positions may lie beyond the new count.
void CBattleItemList::Fill(u32 padIndex) {
  pad = static_cast<i32>(padIndex);
  count = 0;
  for (u32 id = 0; id < is::kItems; ++id) {
    if (IsGameFlagSet(eFLAG_CATEGORY1 + id)) entries[count++] = id;
  }
  pageSize = kPageSize;
  cursor = 0;
  topRow = 0;
}

u32 CBattleItemList::Update(f32 dt) {
  if (bar) (void)bar->Step(dt);
  return StepTransition(*this);
}

void CBattleItemList::UpdateInput(f32) {
  // Besides ignoring input while inactive, this keeps an empty list away from count - 1 below,
  // which would wrap around to a huge unsigned value.
  if (!active || count == 0) return;
  u32 next = StepCursorAndScroll(pad, cursor, count, pageSize, &topRow, bar, kSeCursor, nullptr);
  // Paging is tried only if the single step left the cursor where it was, so one frame never
  // applies both moves. The result is then limited to the last entry.
  if (next == cursor) {
    next = PageCursorByPad(pad, cursor, count, std::min(count, pageSize), &topRow, bar, kSeCursor, nullptr);
    next = std::min(next, count - 1);
  }
  cursor = next;
  if (bar) bar->SetPosition(static_cast<i32>(cursor));
}

void CBattleItemList::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  f32 frame[4] = {rect[0], rect[1], rect[2], rect[3]};
  ApplySlide(frame);
  DrawCommonFrame64(frame, layer, alpha);
  CTextPrinter& p = g_TextPrinter;
  p.SetAlpha(alpha);
  (void)p.SetColor(isl::kBodyColour);
  // Runs over the full page even when there are fewer items, so the separators still fill the
  // frame; rows past count stop before their name and icon. The last row has no separator, so a
  // page of n rows shows n - 1.
  for (u32 row = 0; row < pageSize; ++row) {
    const f32 o[2] = {frame[0], frame[1] + kRowPitch * static_cast<f32>(row)};
    f32 r[4];
    if (row + 1 < pageSize) {
      isl::Offset(o, 72, 78, 678, 90, r);
      DrawCommonBar61(r, layer, alpha);
    }
    const u32 n = topRow + row;
    if (active && n == cursor) {
      isl::Offset(o, 60, 24, 684, 96, r);
      DrawCommonFrame57(r, layer, alpha);
      QueueAdditiveRenderMode(layer);
      DrawCommonFrame57(r, layer, isl::PulseAlpha());
      QueueNormalRenderMode(layer);
    }
    if (n >= count) continue;
    const u32 id = entries[n];
    const char* name = isl::ItemName(id);
    isl::PrintFitted(name ? name : "", o[0] + 138, o[1] + 42, 36, 360, layer);
    char number[16];
    std::snprintf(number, sizeof number, "%u", is::Stock(id));
    p.size = 30;
    p.alignment = 1;
    p.Print(number, o[0] + 648, o[1] + 48, layer);
    p.alignment = 0;
    isl::Offset(o, 78, 27, 138, 87, r);
    isl::DrawIcon(id, r, layer, alpha, false);
  }
  p.ResetStyle();
  if (bar) bar->Render(layer);
}

// ---- CItemSetEditor ------------------------------------------------------------------------------

void CItemSetEditor::Term(orgl::IMemoryAllocator*) { list = nullptr; }

void CItemSetEditor::Setup(u32 padIndex, CBattleItemList* itemList) {
  list = itemList;
  pad = padIndex;
  // The saved choice is limited to the last set, since it is used later as an index into rows.
  chosenSet = std::min<u32>(g_RosterData.m_battleItemSet, is::kSets - 1);
  for (u32 r = 0; r < is::kSets; ++r) {
    rows[r].taken = r == chosenSet ? 1 : 0;
    rows[r].SetIds(r);
    rows[r].slideKind = kSlideRight;
    rows[r].timer = 0;
    rows[r].Open();
  }
  std::copy(std::begin(kPreviewRect), std::end(kPreviewRect), preview.rect);
  preview.Open();
  for (u32 b = 0; b < 2; ++b) std::copy(std::begin(kBoxRects[b]), std::end(kBoxRects[b]), boxes[b].rect);
  Open();
}

// Resets the cursors for the page's mode and loads set 0 into the preview when a set is to be
// chosen. Setup has to run first, because the edit branch places the list and its bar through the
// pointer stored there.
void CItemSetEditor::SetMode(u32 pageMode) {
  mode = pageMode;
  if (mode == CItemSetPage::kModeChoose) {
    rowCursor = 0;
    preview.ShowSet(0);
  } else if (mode == CItemSetPage::kModeEdit) {
    subState = kChooseSet;
    rowCursor = 0;
    for (CItemSetRow& row : rows) row.rowMode = row.slotCursor = 0;
    if (list) {
      std::copy(std::begin(kListRect), std::end(kListRect), list->rect);
      if (list->bar) {
        const f32 barOrigin[2] = {kListRect[0] + 684, kListRect[1] + 42}, barSize[2] = {24, 468};
        // The bar takes its range from the list's current count, so the list must have been filled
        // before edit mode is entered for the bar to match.
        list->bar->SetGeometry(barOrigin, barSize, static_cast<i32>(list->count), static_cast<i32>(list->pageSize),
                               0, CMenuScrollBar::kStyleSprites);
      }
      list->slideKind = kSlideLeft;
    }
    preview.ShowSet(0);
  } else {
    // No row has index -1, so Update marks none as selected while the top menu is in charge.
    rowCursor = -1;
    if (list) list->Close();
  }
}

// Computes a row's normal position from the editor's rectangle. Cancel uses it to bring back the
// row that Decide moved to kEditedRow.
void CItemSetEditor::PlaceRow(u32 r) {
  CItemSetRow& row = rows[r];
  row.rect[0] = rect[0];
  row.rect[1] = rect[1] + kRowPitch * static_cast<f32>(r);
  row.rect[2] = row.rect[0] + CItemSetRow::kSize[0];
  row.rect[3] = row.rect[1] + CItemSetRow::kSize[1];
}

void CItemSetEditor::SetRect(const f32 r[4]) {
  std::copy(r, r + 4, rect);
  for (u32 i = 0; i < is::kSets; ++i) PlaceRow(i);
}

void CItemSetEditor::Close() {
  CMenuObject::Close();
  for (CItemSetRow& row : rows) {
    // A row that is already closing is left to finish instead of being told to close a second
    // time.
    if (!row.IsClosing()) row.Close();
  }
}

// A fresh press wraps around the ends, while a held button stops there, so holding down does not
// run past the last set. From the last row a new press of down goes to 0, but a repeat leaves the
// cursor in place. The press is tested first and wins if both are reported in one frame.
void CItemSetEditor::StepRowCursor() {
  const S_UI_PAD p = UiGetPad(pad);
  const i32 before = rowCursor;
  const i32 last = static_cast<i32>(is::kSets) - 1;
  if (p.pressed & kUiButtonDown) {
    rowCursor = rowCursor >= last ? 0 : rowCursor + 1;
  } else if (p.repeat & kUiButtonDown) {
    if (rowCursor < last) ++rowCursor;
  } else if (p.pressed & kUiButtonUp) {
    rowCursor = rowCursor <= 0 ? last : rowCursor - 1;
  } else if (p.repeat & kUiButtonUp) {
    if (rowCursor >= 1) --rowCursor;
  }
  // Without movement, as with a repeat at either end, the preview is not reloaded and no sound
  // plays.
  if (rowCursor == before) return;
  preview.ShowSet(Row());
  UiPlaySe(kSeCursor);
}

void CItemSetEditor::StepSlotCursor() {
  const S_UI_PAD p = UiGetPad(pad);
  const u32 before = slotCursor;
  const u32 last = is::kPlaces - 1;
  if (p.pressed & kUiButtonRight) {
    slotCursor = slotCursor >= last ? 0 : slotCursor + 1;
  } else if (p.repeat & kUiButtonRight) {
    if (slotCursor < last) ++slotCursor;
  } else if (p.pressed & kUiButtonLeft) {
    slotCursor = slotCursor == 0 ? last : slotCursor - 1;
  } else if (p.repeat & kUiButtonLeft) {
    if (slotCursor >= 1) --slotCursor;
  }
  // The row draws from its own copy of the cursor, so the two must be kept equal.
  rows[Row()].slotCursor = slotCursor;
  if (slotCursor != before) UiPlaySe(kSeCursor);
}

// Choose mode saves the set under the cursor. Edit mode goes one step deeper per press, from set
// to place to item; confirming an item stores it and returns to the place choice, so another place
// can be filled straight away.
void CItemSetEditor::Decide() {
  CItemSetRow& row = rows[Row()];
  if (mode == CItemSetPage::kModeChoose) {
    // The old mark is cleared before the new one is set. If the player confirms the set already in
    // use, both lines touch the same row, and the reverse order would leave it unmarked.
    rows[chosenSet].taken = 0;
    chosenSet = Row();
    row.taken = 1;
    g_RosterData.m_battleItemSet = static_cast<u8>(chosenSet);
    // The roster and this copy are written together so that both hold the same choice.
    menu::WriteChosenItemSetCopy(chosenSet);
    UiPlaySe(kSeDecide);
    return;
  }
  if (mode != CItemSetPage::kModeEdit) return;
  if (subState == kChooseSet) {
    subState = kChooseSlot;
    slotCursor = 0;
    row.slotCursor = 0;
    row.rowMode = CItemSetRow::kSlotPulsing;
    // The chosen row moves to the editing position while the other rows close around it.
    std::copy(std::begin(kEditedRow), std::end(kEditedRow), row.rect);
    for (u32 r = 0; r < is::kSets; ++r) {
      if (r != Row()) rows[r].Close();
    }
    if (list) list->Open();
    // Empties the box before it opens, so it does not show an item left from an earlier edit;
    // Update then fills in the item at the slot cursor.
    boxes[0].SetItem(-1, 0);
    boxes[0].Open();
    UiPlaySe(kSeDecide);
  } else if (subState == kChooseSlot) {
    subState = kChooseItem;
    row.rowMode = CItemSetRow::kSlotStill;
    if (list) list->active = 1;
    boxes[1].SetItem(-1, 0);
    boxes[1].Open();
    UiPlaySe(kSeDecide);
  } else {
    const i32 id = list ? list->Selected() : -1;
    // With nothing selected the press is ignored and the item choice goes on. A null list also
    // gives -1, so past this line list is known to exist.
    if (id < 0) return;
    g_RosterData.m_battleItemSets[Row()][slotCursor] = static_cast<u8>(id);
    menu::WriteBattleItemSetCopy(Row(), slotCursor, static_cast<u32>(id));
    // The row holds a snapshot, so the new item is put there as well. Stock is not checked here;
    // copies beyond it are drawn grey by the row.
    row.ids[slotCursor] = static_cast<u32>(id);
    subState = kChooseSlot;
    row.rowMode = CItemSetRow::kSlotPulsing;
    list->active = 0;
    boxes[1].Close();
    UiPlaySe(kSeDecide);
  }
}

// Undoes one step of Decide: from item to place, or from place to set. In choose mode, and in edit
// mode while a set is being chosen, it does nothing, because the page handles that cancel by
// returning to the top menu.
void CItemSetEditor::Cancel() {
  if (mode != CItemSetPage::kModeEdit) return;
  CItemSetRow& row = rows[Row()];
  if (subState == kChooseItem) {
    subState = kChooseSlot;
    row.rowMode = CItemSetRow::kSlotPulsing;
    if (list) list->active = 0;
    boxes[1].Close();
    UiPlaySe(kSeCancel);
  } else if (subState == kChooseSlot) {
    subState = kChooseSet;
    row.rowMode = 0;
    row.slotCursor = 0;
    PlaceRow(Row());
    for (u32 r = 0; r < is::kSets; ++r) {
      if (r != Row()) rows[r].Open();
    }
    // The set may have changed since the preview was last loaded, so it is read again before it
    // comes back into view.
    preview.ShowSet(Row());
    if (list) {
      list->cursor = 0;
      list->topRow = 0;
      list->Close();
    }
    boxes[0].Close();
    UiPlaySe(kSeCancel);
  }
}

void CItemSetEditor::UpdateInput(f32) {
  // The press that changed the page's mode this frame is the page's.
  if (holdInput) {
    // The hold lasts for a single input pass, so the next press reaches the editor as usual.
    holdInput = 0;
    return;
  }
  if (mode == CItemSetPage::kModeChoose || (mode == CItemSetPage::kModeEdit && subState == kChooseSet)) {
    StepRowCursor();
  } else if (mode == CItemSetPage::kModeEdit && subState == kChooseSlot) {
    StepSlotCursor();
  }
  // Buttons are read after the cursor has moved, so a direction and a decide in the same frame act
  // on the new position.
  const u32 pressed = UiGetPad(pad).pressed;
  if (pressed & menu::DecideButtonMask()) {
    Decide();
  } else if (pressed & menu::CancelButtonMask()) {
    Cancel();
  }
}

u32 CItemSetEditor::Update(f32 dt) {
  for (u32 r = 0; r < is::kSets; ++r) {
    (void)rows[r].Step(dt);
    rows[r].selected = static_cast<i32>(r) == rowCursor ? 1 : 0;
  }
  (void)preview.Step(dt);
  if (list) {
    (void)list->Step(dt);
  }
  // Also cleared here, so a hold that no input pass used up does not swallow a later press.
  holdInput = 0;
  if (mode == CItemSetPage::kModeEdit) {
    (void)boxes[0].Step(dt);
    // The boxes are refreshed on each update in edit mode: the first shows the item stored at the
    // slot cursor, the second the item selected in the list. Moving a cursor therefore needs no
    // call of its own to update them.
    const u32 inPlace = is::SetPlace(Row(), slotCursor);
    boxes[0].SetItem(inPlace < is::kItems ? static_cast<i32>(inPlace) : -1, 0);
    (void)boxes[1].Step(dt);
    boxes[1].SetItem(list ? list->Selected() : -1, 0);
  }
  return StepTransition(*this);
}

void CItemSetEditor::Draw(u32 layer) {
  for (CItemSetRow& row : rows) row.Render(layer);
  if (mode == CItemSetPage::kModeEdit) {
    if (list) list->Render(layer);
    boxes[0].Render(layer);
    boxes[1].Render(layer);
    if (subState == kChooseItem) {
      const f32 r[4] = {1230, 588, 1470, 720};
      isl::DrawCommon(isl::kChoiceSprite, r, layer, GetAlpha());
    }
  }
  // The preview is drawn only while a set is being chosen; from the place choice on, the list and
  // boxes take its role.
  if (mode == CItemSetPage::kModeChoose || (mode == CItemSetPage::kModeEdit && subState == kChooseSet)) {
    preview.Render(layer);
  }
}

// ---- CItemSetPage --------------------------------------------------------------------------------

CItemSetPage* CreateItemSetPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CItemSetPage>(allocator); }

bool CItemSetPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  editor = CItemSetEditor::Create(allocator);
  list = CBattleItemList::Create(allocator);
  if (!panel || !editor || !list || !AllocChildren(allocator, 3)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, false, false);
  // The list is not registered as a child, since the editor steps and renders it. Registering it
  // too would run it twice.
  SetChild(1, editor, kDefaultChildLayer, true, false, false, false);
  return true;
}

void CItemSetPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  // The editor goes before the list because it holds a borrowed pointer to it.
  CMenuObject::Destroy(allocator, editor);
  CMenuObject::Destroy(allocator, list);
  panel = nullptr;
  editor = nullptr;
  list = nullptr;
}

void CItemSetPage::OnOpen() {
  captionMessage = kCaptionTop;
  iconGroup = kIconTop;
  iconIndex = -1;
}

// Entry 0 leads to choosing a set and entry 1 to editing, the order UpdateInput relies on when it
// reads the panel's cursor. Larger values of entry select 1.
void CItemSetPage::FillTopMenu(u32 entry) {
  panel->Reset();
  panel->SetEntry(0, 26, g_MenuTextBank.GetText(isl::kTopList, 13), 0, isl::kNoRect);
  panel->SetEntry(1, 58, g_MenuTextBank.GetText(isl::kTopList, 14), 0, isl::kNoRect);
  for (u32 k = 0; k < 2; ++k) panel->entries[k].allowed[0] = panel->entries[k].allowed[1] = 1;
  panel->inputOn = 1;
  panel->Select(static_cast<i32>(std::min<u32>(entry, 1)), -1);
}

void CItemSetPage::Setup(u32 entry) {
  FillTopMenu(entry);
  // This comes before SetMode and SetRect because it gives the editor its pad and list.
  editor->Setup(param, list);
  editor->SetMode(mode);
  editor->SetRect(kEditorAside);
  list->Fill(param);
}

void CItemSetPage::SetCaptionForMode() {
  // Both tables are indexed by mode, so their order must match the mode values: choose, edit, top.
  static constexpr u32 kCaptions[3] = {kCaptionChoose, kCaptionEdit, kCaptionTop};
  static constexpr i32 kIcons[3] = {kIconChoose, kIconEdit, kIconTop};
  const u32 m = std::min<u32>(mode, kModeTop);
  captionMessage = kCaptions[m];
  iconGroup = kIcons[m];
  iconIndex = -1;
}

u32 CItemSetPage::UpdateMain(f32) {
  if (IsAnimDone() && g_pPopupPanel && g_pPopupPanel->IsHidden()) {
    g_pPopupPanel->Show(param, static_cast<i32>(kTutorialPopup), CPopupPanel::kNormal, 1, 1, 1);
  }
  if (mode == kModeEdit) {
    static constexpr u32 kBySubState[3] = {29, kCaptionSlot, kCaptionItem};
    // In edit mode the caption follows the editor's current step, replacing the one
    // SetCaptionForMode set on entry.
    captionMessage = kBySubState[std::min<u32>(editor->subState, 2)];
  }
  return 0;
}

// Handles moves between the top menu and the two modes. It has to run before the editor's input in
// a frame: otherwise a cancel in the place choice would first take the editor back to the set
// choice, and the same press would then leave edit mode here.
void CItemSetPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const u32 before = mode;
  if (mode == kModeTop && (pressed & menu::DecideButtonMask())) {
    mode = panel->cursor == 1 ? kModeEdit : kModeChoose;
    panel->Close();
    editor->SetMode(mode);
    editor->SetRect(kEditorFront);
    editor->Open();
    UiPlaySe(kSeDecide);
  } else if (pressed & menu::CancelButtonMask()) {
    // Cancel in the place and item choices is the editor's, with its sound.
    if (mode == kModeEdit && editor->subState != CItemSetEditor::kChooseSet) return;
    UiPlaySe(kSeCancel);
    if (mode == kModeTop) {
      CloseWithResult(2);
    } else {
      mode = kModeTop;
      editor->SetMode(kModeTop);
      editor->SetRect(kEditorAside);
      panel->Select(static_cast<i32>(std::min<u32>(panel->cursor, 1)), -1);
    }
  }
  if (mode == before) return;
  // Reached only after a mode change. Without the hold, the decide press that opened a mode could
  // also confirm set 0 in the editor during the same frame.
  editor->holdInput = 1;
  SetCaptionForMode();
}
