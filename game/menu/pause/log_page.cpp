/*
 * Turns the saved message ring into row objects when the page is made, then moves a window of rows
 * over them. OnOpen resets the cursor, its bar and the rows and lays out the first window. After
 * that UpdateMain steps the cursor first and lets its result move the window, so rows are placed
 * before they are stepped and drawn. The window is the pair firstVisible and lastVisible, with -1
 * for none; a row's position is rewritten only when the window moves over it.
 */
#include "game/menu/pause/log_page.h"

#include <cassert>
#include <cstring>

#include "game/data/names.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {
// Left, top, right, bottom on the screen. The rows and the bar are placed from its left top
// corner: rows start at x 564 - 75 = 489, the bar at 564 + 861 = 1425.
constexpr f32 lp_kCursorRect[4] = {564, 228, 1374, 918};
constexpr f32 lp_kBarAt[2] = {861, 18};  // from the cursor's rectangle
constexpr f32 lp_kBarSize[2] = {24, 654};
constexpr f32 lp_kRowLeft = -75;  // from the cursor's left
constexpr f32 lp_kUpArrow[4] = {372, 0, 420, 36};
constexpr f32 lp_kDownArrow[4] = {372, 654, 420, 690};
constexpr u32 lp_kLabelList = 6;
constexpr u32 lp_kTextLayer = 12;
// With the text starting 42 inside the row, 42 + 864 leaves the same 42 free at the right of the
// 948 wide frame.
constexpr i32 lp_kTextWrap = 864;
// An exclusive bound: fitting stops below it, so three lines are the most that pass.
constexpr u32 lp_kMaxTextLines = 4;

u8 lp_PulseAlpha() { return static_cast<u8>(static_cast<u32>(g_BlinkPulse.pulseValue * 255.0f) & 255u); }

// The box holds offsets of its left, top, right and bottom edges from the point, not a width and
// height.
void lp_Box(const f32 at[2], const f32 box[4], f32 out[4]) {
  out[0] = at[0] + box[0];
  out[1] = at[1] + box[1];
  out[2] = at[0] + box[2];
  out[3] = at[1] + box[3];
}
}  // namespace

// ---- the cursor ------------------------------------------------------------------------------------

CLogCursor* CreateLogCursor(orgl::IMemoryAllocator* allocator) { return CMenuObject::Create<CLogCursor>(allocator); }

void CLogCursor::Draw(u32 layer) {
  const bool above = bar && bar->firstVisible > 0;
  // The sign test must come before the cast: -1 as unsigned plus 1 is 0, which would count as rows
  // below. With 5 rows, a window ending at 3 gives 4 < 5 and an arrow; one ending at 4 gives none.
  const bool below = bar && bar->lastVisible >= 0 && static_cast<u32>(bar->lastVisible) + 1 < count;
  DrawBarAndArrows(layer, CLogPage::kPageRows, above, below, lp_kUpArrow, lp_kDownArrow);
}

// ---- a row -----------------------------------------------------------------------------------------

u32 CLogRow::Person() const {
  u32 person = 0;
  // Copied bytewise because the record is a plain byte array with no promise of alignment for a
  // u32.
  std::memcpy(&person, record.bytes, sizeof person);
  return person;
}

// Taking the array by reference fixes its size at compile time, so a shorter buffer does not
// compile.
void CLogRow::CopyText(char (&out)[kLogRecordSize - kTextOffset + 1]) const {
  // Saved data: the text need not be terminated inside its 256 bytes.
  std::memcpy(out, record.bytes + kTextOffset, kLogRecordSize - kTextOffset);
  out[kLogRecordSize - kTextOffset] = '\0';
}

// Finishes the slide in or out once its animation is done. The result is 0 in every state, so a
// row never ends the page.
u32 CLogRow::Update(f32) {
  if (state == kOpening && IsAnimDone()) Show();
  if (state == kClosing && IsAnimDone()) Hide();
  return 0;
}

// Measures with the shared printer's present style, so wrapWidth must be set first, and leaves the
// last size tried in it. Whole steps from 24 to 1 bound the loop at 24 measurements; a text still
// too long at 1 is returned as 1.
f32 CLogRow::FitTextSize(const char* text) {
  CTextPrinter& p = g_TextPrinter;
  f32 size = 24.0f;
  for (;;) {
    p.size = size;
    u32 lines = 0;
    p.MeasureF(text, nullptr, nullptr, &lines, 1);
    if (lines < lp_kMaxTextLines || size <= 1.0f) return size;
    size -= 1.0f;
  }
}

void CLogRow::Draw(u32 layer) {
  // The slide is added only for drawing; position keeps the resting place that PlaceRows gave.
  const f32 at[2] = {position[0] + GetSlideX(slideKind), position[1] + GetSlideY(slideKind)};
  const u8 alpha = GetAlpha();
  const f32 frame[4] = {0, 0, kWidth, kHeight};
  f32 r[4];
  lp_Box(at, frame, r);
  DrawCommonFrame119(r, layer, alpha);
  // A row still sliding gets no highlight. The second, additive pass makes the frame glow with the
  // pulse, and normal mode is queued again so that the text is not drawn additively.
  if (highlight && IsOpen()) {
    DrawCommonFrame120(r, layer, alpha);
    QueueAdditiveRenderMode(layer);
    DrawCommonFrame120(r, layer, lp_PulseAlpha());
    QueueNormalRenderMode(layer);
  }
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  switch (Kind()) {
    case 0:
      if (Person() != kNoPerson) {
        char name[128] = {};
        GetPersonDisplayName(Person(), name, sizeof name, true, 0);
        p.size = p.lineHeight = 30;
        p.SetColor(174);
        p.Print(name, at[0] + 42, at[1] + 36, lp_kTextLayer);
      }
      break;
    case 1:
    case 2: {
      const char* label = g_MenuTextBank.GetText(lp_kLabelList, Kind() == 1 ? 398 : 399);
      p.size = p.lineHeight = 36;
      p.SetColor(187);
      p.SetAlpha(alpha);
      p.Print(label ? label : "", at[0] + 42, at[1] + 30, lp_kTextLayer);
      break;
    }
    default:  // no header of its own
      break;
  }
  // Drops the header's size and colour before the message is styled.
  p.ResetStyle();
  char text[kLogRecordSize - kTextOffset + 1];
  CopyText(text);
  // Wrap and spacing come before FitTextSize, which measures with them. The line height stays 24
  // when the size shrinks, so three lines start at 72, 102 and 132 inside the 186 high row.
  p.wrapWidth = lp_kTextWrap;
  p.lineHeight = 24.0f;
  p.lineSpacing = 6.0f;  // 30 from line to line
  p.size = FitTextSize(text);
  p.SetColor(51);
  p.SetAlpha(alpha);
  p.Print(text, at[0] + 42, at[1] + 72, lp_kTextLayer);
  p.ResetStyle();
}

// ---- the page --------------------------------------------------------------------------------------

bool CLogPage::OnInit(orgl::IMemoryAllocator* allocator) {
  cursor = CreateLogCursor(allocator);
  if (!cursor || !AllocChildren(allocator, 1)) return false;
  // The index is saved data and may exceed the ring: 200 becomes 0.
  const u32 newest = g_ProgressData.m_logIndex % kLogCount;
  rowCount = 0;
  for (u32 i = 0; i < kLogCount; ++i) {
    // Adding kLogCount keeps the unsigned subtraction from going below zero: newest 2 and i 3 give
    // (2 + 50 - 3) % 50 = 49.
    const S_LOG_RECORD& record = g_ProgressData.m_log[(newest + kLogCount - i) % kLogCount];
    if (record.bytes[4] == kLogEmpty) break;
    CLogRow* row = CreateMenuObject<CLogRow>(allocator);
    // Rows made so far are already in the array, where OnTerm finds them.
    if (!row) return false;
    row->record = record;
    row->page = this;
    rows[rowCount++] = row;
  }
  // Only the cursor is a child. The rows are not, so the page steps, renders and destroys them
  // itself.
  SetChild(0, cursor, kDefaultChildLayer, true, false, true, true);
  return true;
}

void CLogPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // Stopping at the first null is enough because OnInit fills the array without gaps.
  for (u32 i = 0; i < kLogCount && rows[i]; ++i) {
    CMenuObject::Destroy(allocator, rows[i]);
    rows[i] = nullptr;
  }
  rowCount = 0;
  CMenuObject::Destroy(allocator, cursor);
  cursor = nullptr;
}

// Puts up to n rows from `first` into window places from windowRow down. Rows 1 to 4 at place 0
// get y 228, 396, 564 and 732.
void CLogPage::PlaceRows(u32 first, u32 windowRow, u32 n) {
  const f32 left = cursor->rect[0] + lp_kRowLeft, top = cursor->rect[1];
  for (u32 i = 0; i < n && first + i < rowCount; ++i) {
    rows[first + i]->position[0] = left;
    rows[first + i]->position[1] = top + kRowStep * static_cast<f32>(windowRow + i);
  }
}

void CLogPage::LayOutUp() {
  if (rowCount == 0) return;
  const i32 at = static_cast<i32>(cursor->cursor);
  // An unset window (-1) falls through, which is how OnOpen gets its first layout.
  if (firstVisible >= 0 && firstVisible <= at) return;
  firstVisible = at;
  const u32 last = cursor->cursor + kPageRows - 1;
  lastVisible = static_cast<i32>(last < rowCount ? last : rowCount - 1);
  PlaceRows(cursor->cursor, 0, kPageRows);
}

void CLogPage::LayOutDown() {
  if (rowCount == 0) return;
  const i32 at = static_cast<i32>(cursor->cursor);
  if (lastVisible >= 0 && lastVisible >= at) return;
  lastVisible = at;
  // Ten rows with window 0 to 3 and the cursor on 4 give 1 to 4; a wrap to row 9 gives 6 to 9.
  firstVisible = at >= static_cast<i32>(kPageRows - 1) ? at - static_cast<i32>(kPageRows - 1) : 0;
  PlaceRows(static_cast<u32>(firstVisible), 0, kPageRows);
}

void CLogPage::OnOpen() {
  // Forgets the window of an earlier opening, or LayOutUp could return without placing anything.
  firstVisible = lastVisible = -1;
  std::memcpy(cursor->rect, lp_kCursorRect, sizeof lp_kCursorRect);
  cursor->result = 0;
  cursor->timer = 0.0f;
  cursor->SetRange(static_cast<i32>(param), rowCount, kPageRows, 0, 0, 0);
  if (CMenuScrollBar* bar = cursor->bar) {
    const f32 origin[2] = {cursor->rect[0] + lp_kBarAt[0], cursor->rect[1] + lp_kBarAt[1]};
    bar->SetGeometry(origin, lp_kBarSize, static_cast<i32>(rowCount), static_cast<i32>(kPageRows), 1,
                     CMenuScrollBar::kStyleSprites);
    bar->slideKind = kSlideLeft;
    bar->timer = 0.0f;
    // Four rows or fewer fit: the bar stays hidden as SetGeometry left it.
    if (rowCount > kPageRows) bar->Open();
  }
  cursor->slideKind = kSlideLeft;
  cursor->Open();
  m_cursorClosing = false;
  // Needs the cursor's rectangle and row, both set above.
  LayOutUp();
  // Rows outside the window are opened too, so they are ready when scrolled in.
  for (u32 i = 0; i < rowCount; ++i) {
    CLogRow* row = rows[i];
    row->page = this;
    row->highlight = 0;
    row->slideKind = kSlideLeft;
    row->timer = 0.0f;
    row->Open();
  }
  g_BlinkPulse.Start();
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

void CLogPage::UpdateInput(f32) { (void)ClosePageOnCancelAndResult(this); }

u32 CLogPage::UpdateMain(f32 dt) {
  const u32 before = cursor->cursor;
  const u32 result = cursor->Step(dt);
  // True only in the frame the cursor starts to close, so the banner, caption bar and rows are
  // closed once.
  if (cursor->IsClosing() && !m_cursorClosing) {
    if (g_pMenuBanner) g_pMenuBanner->Close();
    if (g_pCaptionBar) g_pCaptionBar->Close();
    for (u32 i = 0; i < rowCount; ++i) rows[i]->Close();
  }
  m_cursorClosing = cursor->IsClosing();
  if (result == CScrollCursor::kMoved) {
    // A wrap follows the same comparison: last row to 0 lays out from the top, 0 to the last row
    // from the bottom.
    if (cursor->cursor > before)
      LayOutDown();
    else
      LayOutUp();
  }
  for (u32 i = 0; i < rowCount; ++i) {
    CLogRow* row = rows[i];
    row->highlight = i == cursor->cursor ? 1 : 0;
    (void)row->Step(dt);
    row->highlight = 0;
  }
  return result;
}

void CLogPage::DrawMain(u32 layer) {
  if (cursor->IsHidden()) return;
  if (firstVisible >= 0) {
    CLogRow* chosen = nullptr;
    for (i32 i = firstVisible; i <= lastVisible && i < static_cast<i32>(rowCount); ++i) {
      // The chosen row is drawn after the others because rows are 186 high but 168 apart, and its
      // frame must lie over the 18 they share.
      if (static_cast<u32>(i) == cursor->cursor) {
        chosen = rows[i];
        continue;
      }
      rows[i]->Render(layer);
    }
    if (chosen) {
      chosen->highlight = 1;
      chosen->Render(layer);
      chosen->highlight = 0;
    }
  }
  cursor->Render(layer);
}

CMenuWindow* CreateLogPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CLogPage>(allocator); }
