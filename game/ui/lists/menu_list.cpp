/*
 * Keeps a scrolling window of rows over a longer array of text items and draws it, first as plain
 * bars and then as a framed variant. Filling comes first, then a selection records which players
 * take part, aligns window and scroll bar, and starts the opening transition. Once open, each
 * participating player's pad moves that player's cursor, while both share one window position and
 * one bar. Drawing maps row to item through that window position and styles text through the
 * global text printer, which is reset after each printed row.
 */
#include "game/ui/lists/menu_list.h"

#include <algorithm>

#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

// ---- CMenuList ---------------------------------------------------------------------------------------

bool CMenuList::Init(orgl::IMemoryAllocator*) {
  inputOn = 1;
  playerActive[0] = playerActive[1] = 0;
  ResetRows();
  return true;
}

// Old text pointers and rectangles stay in their arrays; the zeroed counts are what make them
// unreachable. The scroll bar is detached here, so attach it after this call, not before.
void CMenuList::ResetRows() {
  count = 0;
  pageSize = 0;
  firstVisible = 0;
  scrollBar = nullptr;
  textOffset[0] = 32;
  textOffset[1] = 18;
  textSize = 32;
  rowHeight = 32;
  std::fill(itemEnabled, itemEnabled + kMaxItems, 1u);
}

u32 CMenuList::AddItem(const char* text) {
  if (count >= kMaxItems) return kMaxItems;
  itemTexts[count] = text;
  return count++;
}

// pageSize is both the number of rectangles filled and the height of the scrolling window, so
// appending a row also widens the window.
bool CMenuList::AppendRect(const f32 rect[4]) {
  if (pageSize >= kMaxRows) return false;
  std::copy(rect, rect + 4, rowRects[pageSize]);
  ++pageSize;
  return true;
}

// Handing out a slot does not raise pageSize; a caller that fills slots directly has to set the
// row count itself.
f32* CMenuList::GetRowRectSlot(u32 n) { return n < kMaxRows ? rowRects[n] : nullptr; }

// Scrolls by the least amount that brings the item into view. With 3 rows and the window at 0,
// item 4 gives 4 - 3 + 1 = 2, so it lands on the last row.
void CMenuList::MoveWindowTo(u32 item) {
  if (item < firstVisible)
    firstVisible = item;
  else if (item >= firstVisible + pageSize)
    firstVisible = item - pageSize + 1;
}

// Player 1's item leads whenever player 1 takes part, because there is only one window. With no
// player, s is the cast of -1, and the last test keeps that huge value from moving the window.
void CMenuList::FollowSelection(i32 player1Item, i32 player2Item) {
  const u32 s = static_cast<u32>(playerActive[0] ? player1Item : player2Item);
  if (scrollBar) {
    scrollBar->SetRange(static_cast<i32>(count), static_cast<i32>(pageSize), 1, CMenuScrollBar::kStyleSprites);
    scrollBar->SetPosition(static_cast<i32>(s));
    scrollBar->slideKind = kSlideLeft;
    scrollBar->timer = 0.0f;
  }
  if (playerActive[0] || playerActive[1]) MoveWindowTo(s);
}

void CMenuList::SetSelection(i32 player1Item, i32 player2Item) {
  // These flags must be set before FollowSelection, which reads them to choose the item to follow.
  playerActive[0] = player1Item != -1;
  playerActive[1] = player2Item != -1;
  SetRange(player1Item == -1 ? 1 : 0, count, pageSize, 0, 1, 0);
  FollowSelection(player1Item, player2Item);
  // A player left out gets -1 cast to kNoCursor, which no row's item equals, so no row lights up
  // for that player.
  cursor = static_cast<u32>(player1Item);
  player2Cursor = static_cast<u32>(player2Item);
  slideKind = kSlideLeft;
  timer = 0.0f;
  Open();
}

// The participation flags are left alone, so the players of the last SetSelection still decide
// which item is followed.
void CMenuList::ScrollTo(i32 player1Item, i32 player2Item) {
  FollowSelection(player1Item, player2Item);
  player2Cursor = static_cast<u32>(player2Item);
  cursor = static_cast<u32>(player1Item);
}

void CMenuList::SetScrollTop(i32 n) {
  if (scrollBar) scrollBar->SetTop(n);
}

void CMenuList::Open() {
  // The bar appears only when some items do not fit. It compares the counts FollowSelection gave
  // it, so that has to run before opening. The qualified call bypasses any override of Open.
  if (scrollBar && scrollBar->visibleCount < scrollBar->count) scrollBar->CMenuObject::Open();
  state = kOpening;
  timer = 0.0f;
}

void CMenuList::Close() {
  if (scrollBar) scrollBar->CMenuObject::Close();
  CMenuObject::Close();
}

u32 CMenuList::Update(f32 dt) {
  if (scrollBar) scrollBar->Step(dt);
  return UpdateTransition(dt);
}

u32 CMenuList::UpdateTransition(f32) {
  switch (state) {
    case kOpening:
      if (IsAnimDone()) Show();
      return 0;
    case kClosing:
      if (IsAnimDone()) Hide();
      return 0;
    case kOpen: {
      if (!inputOn) return 0;
      u32 result = 0;
      // Both players are polled even after the first has moved, so two moves in one frame both
      // take effect though 3 is returned once.
      for (u32 player = 0; player < 2; ++player)
        if (playerActive[player] && UpdateInput(player) == 3) result = 3;
      return result;
    }
    default:
      return 0;
  }
}

u32 CMenuList::UpdateInput(u32 player) {
  u32& c = player == 0 ? cursor : player2Cursor;
  const u32 old = c;
  const i32 pad = static_cast<i32>(player);
  u32 next = old;
  if (pagingOn) next = PageCursorByPad(pad, old, count, pageSize, &firstVisible, scrollBar, 1, nullptr);
  // A step is tried only if paging left the cursor where it was, so one frame never applies both.
  // Both calls get the shared firstVisible by address, so either player can scroll the window.
  if (next == old) next = StepCursorAndScroll(pad, old, count, pageSize, &firstVisible, scrollBar, 1, nullptr);
  c = next;
  return next != old ? 3 : 0;
}

void CMenuList::Draw(u32 layer) {
  if (scrollBar) scrollBar->Render(layer);
  const f32 offset[2] = {GetSlideX(slideKind), GetSlideY(slideKind)};
  DrawRows(offset, layer);
}

void CMenuList::DrawRows(const f32 offset[2], u32 layer) {
  // The second bound protects rowRects, since pageSize can be set by other routes than AppendRect.
  for (u32 r = 0; r < pageSize && r < kMaxRows; ++r) {
    const bool highlighted = IsHighlighted(RowItem(r));
    DrawRowBar(rowRects[r], offset, highlighted, r, layer);
    DrawRowText(rowRects[r], offset, highlighted, r, layer);
  }
}

u8 CMenuList::BlinkAlpha(u8 alpha) {
  // A pulse of 0.5 gives 127; at alpha 128 the result is 127 * 128 / 255 = 63, so the blink fades
  // together with the list.
  const u32 b = static_cast<u32>(g_BlinkPulse.pulseValue * 255.0f) & 255u;
  return static_cast<u8>(b * alpha / 255u);
}

void CMenuList::DrawRowBar(const f32 rect[4], const f32 offset[2], bool highlighted, u32, u32 layer) {
  const f32 moved[4] = {rect[0] + offset[0], rect[1] + offset[1], rect[2] + offset[0], rect[3] + offset[1]};
  const u8 alpha = GetAlpha();
  DrawCommonBar54(moved, layer, alpha);
  if (!highlighted || !inputOn || !blinkOn) return;
  QueueAdditiveRenderMode(layer);
  DrawCommonBar54(moved, layer, BlinkAlpha(alpha));
  // Normal mode is queued again so that what follows on this layer is not drawn additively.
  QueueNormalRenderMode(layer);
}

// Leaves its result in the global printer, so PrintRowText must follow before anything else
// changes the style. colourFirst decides whether edge and colours are set before or after the
// measuring loop.
void CMenuList::StyleRowText(u32 item, bool highlighted, f32 boxWidth, bool colourFirst) const {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = static_cast<f32>(textSize);
  p.lineHeight = static_cast<f32>(rowHeight);
  const auto colour = [&] {
    if (!itemEnabled[item]) {
      p.SetColor(kDisabledColour);
    } else if (highlighted) {
      p.SetEdge(3);
      p.SetOutlineColor(static_cast<i32>(highlightOutlineColour));
      p.SetColor(static_cast<i32>(highlightColour));
    } else {
      p.SetColor(static_cast<i32>(normalColour));
    }
    p.SetAlpha(GetAlpha());
  };
  if (colourFirst) colour();
  if (shrinkToFit) {
    i32 limit = widthLimit;
    // A box 400 wide with offset 32 and margin 10 gives a limit of 358.
    if (limit <= 0) limit = static_cast<i32>(boxWidth - textOffset[0]) - static_cast<i32>(rightMargin);
    for (i32 i = 0; i < textSize; ++i) {
      p.size = static_cast<f32>(textSize - i);
      u32 width = 0, height = 0, lines = 0;
      p.Measure(itemTexts[item], &width, &height, &lines, 1);
      // The signed 64-bit comparison keeps a negative limit negative. If no size fits, the loop
      // ends with the text at size 1.
      if (lines == 1 && static_cast<i64>(width) < limit) break;
    }
  }
  if (!colourFirst) colour();
}

void CMenuList::PrintRowText(u32 item, f32 x, f32 y, u32 layer) const {
  CTextPrinter& p = g_TextPrinter;
  if (alignment == 2) {
    p.alignment = 2;
    // Centring is relative to widthLimit, not the row rectangle; a limit of 0 leaves x unshifted.
    x += static_cast<f32>(static_cast<u32>(widthLimit)) / 2.0f;
    y += static_cast<f32>(rowHeight) / 2.0f;
  }
  p.Print(itemTexts[item], x, y, layer);
  p.ResetStyle();
}

void CMenuList::DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) {
  // Rows past the items have no text (the slot would hold no pointer).
  const u32 item = RowItem(row);
  if (item >= count || !itemTexts[item]) return;
  StyleRowText(item, highlighted, rect[2] - rect[0], false);
  PrintRowText(item, rect[0] + offset[0] + textOffset[0], rect[1] + offset[1] + textOffset[1], layer);
}

// ---- CMenuListEx -------------------------------------------------------------------------------------

namespace {

constexpr f32 kFrameSlices[4] = {144, 48, 156, 36};
constexpr u32 kFrameSprite = 64;

}  // namespace

CMenuListEx::CMenuListEx() {
  headerRow = 0;
  playerActive[0] = playerActive[1] = 0;
}

void CMenuListEx::SetExDefaults() {
  textOffset[0] = 90;
  textOffset[1] = 0;
  textSize = 36;
  rowHeight = 36;
  rowSpacing = 12;
}

bool CMenuListEx::Init(orgl::IMemoryAllocator* allocator) {
  (void)CMenuList::Init(allocator);
  // Must come after the base Init, whose ResetRows call is not virtual and writes the plain list's
  // text offset and sizes.
  SetExDefaults();
  return OnInit(allocator);
}

void CMenuListEx::Term(orgl::IMemoryAllocator* allocator) { OnTerm(allocator); }

bool CMenuListEx::OnInit(orgl::IMemoryAllocator*) { return true; }
void CMenuListEx::OnTerm(orgl::IMemoryAllocator*) {}

void CMenuListEx::ResetRows() {
  CMenuList::ResetRows();
  SetExDefaults();
}

// Set headerRow first, because it changes the height. Five rows at pitch 36 + 12 = 48 give 5 * 48
// + 60 = 300, and a header makes it 348. The subtraction lets the header add just 48 at larger
// whole pitches too.
void CMenuListEx::SetLayout(f32 x, f32 y, f32 width, i32 rows, i32 size, i32 height, f32 spacing, f32 textX,
                            f32 textY, f32 spare, f32 extraHeight) {
  pageSize = static_cast<u32>(std::max(rows, 0));
  textSize = size;
  rowHeight = height;
  rowSpacing = spacing;
  textOffset[0] = textX;
  textOffset[1] = textY;
  layoutSpare = spare;
  const f32 n = static_cast<f32>(rows + (headerRow ? 1 : 0));
  const f32 pitch = static_cast<f32>(height) + spacing;
  f32 total = n * pitch + 42.0f + 18.0f + extraHeight;
  if (headerRow) total -= static_cast<f32>(static_cast<i32>(pitch) - 48);
  rect[0] = x;
  rect[1] = y;
  rect[2] = x + width;
  rect[3] = y + total;
}

// At pitch 48 with a header, row 0 shifts by 48 and row -1 by 0, which puts the header's separator
// where row 0's would be without one.
f32 CMenuListEx::RowShift(i32 n) const {
  const i32 pitch = Pitch();
  return static_cast<f32>(pitch * n + (headerRow ? pitch : 0));
}

// The box is only textSize wide, and the text starts textOffset away from its left edge. With the
// top at 200 and pitch 48, row 1 spans 290 to 326.
void CMenuListEx::GetRowRect(f32 out[4], i32 n) const {
  const f32 shift = RowShift(n);
  out[0] = rect[0] + 12.0f;
  out[1] = rect[1] + 42.0f + shift;
  out[2] = rect[0] + 12.0f + static_cast<f32>(textSize);
  out[3] = rect[1] + 42.0f + static_cast<f32>(rowHeight) + shift;
}

void CMenuListEx::GetSeparatorRect(f32 out[4], i32 n) const {
  const f32 shift = RowShift(n);
  out[0] = rect[0] + 72.0f;
  out[1] = rect[1] + 78.0f + shift;
  out[2] = rect[2] - 120.0f;
  out[3] = rect[1] + 90.0f + shift;
}

void CMenuListEx::GetHighlightRect(f32 out[4], i32 n) const {
  const f32 shift = RowShift(n);
  out[0] = rect[0] + 60.0f;
  // The band grows upwards with the pitch: for a top of 200, row 0 starts at 224 with pitch 48 and
  // at 212 with pitch 60.
  out[1] = rect[1] + 24.0f + shift - static_cast<f32>(Pitch() - 48);
  out[2] = rect[2] - 114.0f;
  out[3] = rect[1] + 96.0f + shift;
}

void CMenuListEx::DrawRows(const f32 offset[2], u32 layer) {
  const u8 alpha = GetAlpha();
  const u8 white[4] = {255, 255, 255, alpha};
  DrawNineSliceSprite(GetCommonSprite(kFrameSprite), rect[0], rect[1], rect[2], rect[3], kFrameSlices[0],
                      kFrameSlices[1], kFrameSlices[2], kFrameSlices[3], white, layer);
  f32 box[4];
  if (headerRow) {
    GetSeparatorRect(box, -1);
    DrawCommonBar61(box, layer, alpha);
  }
  for (u32 r = 0; r < pageSize && r < kMaxRows; ++r) {
    const u32 item = RowItem(r);
    const bool highlighted = IsHighlighted(item);
    const i32 n = static_cast<i32>(r);
    // Separators lie between rows, so the last row has none.
    if (r + 1 != pageSize) {
      GetSeparatorRect(box, n);
      DrawCommonBar61(box, layer, alpha);
    }
    if (highlighted) {
      GetHighlightRect(box, n);
      DrawHighlight(box, offset, highlighted, r, layer);
    }
    if (item < count) {
      GetRowRect(box, n);
      DrawRowText(box, offset, highlighted, r, layer);
    }
  }
}

void CMenuListEx::DrawHighlight(const f32 band[4], const f32*, bool highlighted, u32, u32 layer) {
  const u8 alpha = GetAlpha();
  DrawCommonFrame57(band, layer, alpha);
  if (!highlighted || !inputOn || !blinkOn) return;
  QueueAdditiveRenderMode(layer);
  DrawCommonFrame57(band, layer, BlinkAlpha(alpha));
  QueueNormalRenderMode(layer);
}

void CMenuListEx::DrawRowText(const f32 box[4], const f32*, bool highlighted, u32 row, u32 layer) {
  const u32 item = RowItem(row);
  if (item >= count || !itemTexts[item]) return;
  StyleRowText(item, highlighted, box[2] - box[0], true);
  // Above the frame, separators and highlight on the list's layer.
  PrintRowText(item, box[0] + textOffset[0], box[1] + textOffset[1], layer + 1);
}

void CMenuListEx::Draw(u32 layer) {
  const f32 offset[2] = {GetSlideX(slideKind), GetSlideY(slideKind)};
  DrawRows(offset, layer);
  if (!scrollBar) return;
  // Placed anew on each draw, so the bar follows any change to rect or headerRow. For a frame from
  // (100, 200) to (900, 500) without header, it sits at (786, 242) and is 500 - 30 - 242 = 228
  // high.
  scrollBar->origin[0] = rect[2] - 114.0f;
  scrollBar->origin[1] = rect[1] + (headerRow ? 90.0f : 42.0f);
  scrollBar->size[0] = 24.0f;
  scrollBar->size[1] = rect[3] - 30.0f - scrollBar->origin[1];
  scrollBar->Render(layer);
}

CMenuListEx* CreateMenuListEx(orgl::IMemoryAllocator* allocator) {
  CMenuListEx* list = CMenuObject::New<CMenuListEx>(allocator);
  if (list) (void)list->Init(allocator);
  return list;
}
