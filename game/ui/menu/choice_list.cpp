/*
 * Keeps and draws a menu's list of text choices, and draws a banner with a frame, portraits and a
 * fitted text. Entries go into fixed arrays, and count, firstRow, pageSize and cursor describe
 * which of them are in view. Opening starts a slide; Update lets the framed layout read the pad
 * once the slide has ended, and Draw shows the entries as a framed window, a column or a row. Both
 * classes print through the shared g_TextPrinter, so style changes have to be undone after use.
 */
#include "game/ui/menu/choice_list.h"

#include <bit>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

// ---- CMenuChoiceList ---------------------------------------------------------------------------------

CMenuChoiceList* CMenuChoiceList::Create(orgl::IMemoryAllocator* allocator) {
  return CMenuObject::Create<CMenuChoiceList>(allocator);
}

// Calling it again keeps the scroll bar that is there; false means that none could be made.
bool CMenuChoiceList::Init(orgl::IMemoryAllocator* allocator) {
  if (!scrollBar) scrollBar = CMenuScrollBar::Create(allocator);
  return scrollBar != nullptr;
}

void CMenuChoiceList::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, scrollBar);
  // The null lets a later Init create a new bar and makes the other methods skip it.
  scrollBar = nullptr;
}

// A full list refuses the entry and stays unchanged, and a null text is stored as an empty one.
// Outside the framed layout the page grows with the count, so all entries are in view.
bool CMenuChoiceList::AddEntry(const char* text, u32 a, u32 b) {
  if (count >= kMaxEntries) return false;
  CTextPrinter::CopyText(entries[count], kEntryBytes, text ? text : "");
  valueA[count] = a;
  valueB[count] = b;
  ++count;
  pageSize = layout == kLayoutFramed ? kFramedRows : count;
  return true;
}

// May come before or after the AddEntry calls: both set the framed page to kFramedRows.
void CMenuChoiceList::SetFramedLayout() {
  layout = kLayoutFramed;
  width = 474;
  rowHeight = 48;
  rowGap = 0;
  pageSize = kFramedRows;
  textSize = 36;
  lineHeight = 36;
}

// The range is taken as given, without a check against kMaxEntries; the methods that read entries
// test the index themselves. A later AddEntry replaces the page size set here.
void CMenuChoiceList::SetRangeAndOpen(i32 p, u32 n, u32 page, u32 c, u32 first) {
  pad = p;
  count = n;
  pageSize = page;
  cursor = c;
  firstRow = first;
  Open();
}

void CMenuChoiceList::Open() {
  state = kOpening;
  timer = 0.0f;
  if (scrollBar) scrollBar->Open();
}

void CMenuChoiceList::Close() {
  CMenuObject::Close();
  if (scrollBar) scrollBar->Close();
}

// List and bar get the same kind and both restart at 0, so that they slide together.
void CMenuChoiceList::SetSlideKind(u32 kind) {
  slideKind = kind;
  timer = 0.0f;
  if (!scrollBar) return;
  scrollBar->slideKind = kind;
  scrollBar->timer = 0.0f;
}

// Passes on the count of this moment, so it has to be called again after entries are added.
void CMenuChoiceList::SetUpScrollBar() {
  if (!scrollBar) return;
  const f32 at[2] = {rect[0] + 636.0f, rect[1] + 42.0f}, size[2] = {24.0f, 372.0f};
  scrollBar->SetGeometry(at, size, static_cast<i32>(count), static_cast<i32>(kFramedRows), 1,
                         CMenuScrollBar::kStyleSprites);
}

// Upward lists leave out untouched and just return the row. With rows 48 high and no gap, row 2 is
// anchored at 2.5 x 48 = 120 below the origin.
i32 CMenuChoiceList::GetCursorAnchor(f32 out[4]) const {
  const i32 row = static_cast<i32>(cursor) - static_cast<i32>(firstRow);
  if (!upward) {
    const f32 r = static_cast<f32>(row);
    out[0] = origin[0] + width;
    out[1] = (r + 0.5f) * rowHeight + origin[1] + r * rowGap;
    // This element carries the depth's bit pattern; converting the number to a float would change
    // it.
    out[2] = std::bit_cast<f32>(kDraw2DDefaultDepthBits);
    out[3] = 1.0f;
  }
  return row;
}

// Measures in the list's own text style, then puts back the three printer values it changed. An
// index past the arrays measures an empty text and still gets the padding.
void CMenuChoiceList::MeasureEntry(u32 i, f32 out[2]) const {
  CTextPrinter& p = g_TextPrinter;
  const f32 size = p.size, height = p.lineHeight, spacing = p.lineSpacing;
  p.size = textSize;
  p.lineHeight = lineHeight;
  p.lineSpacing = 3.0f;
  u32 w = 0, h = 0;
  p.MeasureSize(i < kMaxEntries ? entries[i] : "", &w, &h, 1);
  p.size = size;
  p.lineHeight = height;
  p.lineSpacing = spacing;
  out[0] = static_cast<f32>(w) + 36.0f;
  out[1] = static_cast<f32>(h) + 12.0f;
}

u32 CMenuChoiceList::Update(f32 dt) {
  if (scrollBar) scrollBar->Step(dt);
  return layout == kLayoutFramed ? UpdateFramed() : 0;
}

// Returns 3 when the cursor moved, else 0. The frame that ends a slide returns early, so the pad
// counts from the next one.
u32 CMenuChoiceList::UpdateFramed() {
  if (state == kOpening) {
    if (IsAnimDone()) Show();
    return 0;
  }
  if (state == kClosing) {
    if (IsAnimDone()) Hide();
    return 0;
  }
  if (state != kOpen) return 0;
  u32 c = StepCursorAndScroll(pad, cursor, count, pageSize, &firstRow, scrollBar, 1, nullptr);
  // Paging is tried just when the single step left the cursor alone, so one frame cannot do both.
  if (c == cursor) c = PageCursorByPad(pad, cursor, count, pageSize, &firstRow, scrollBar, 1, nullptr);
  // Brings a cursor just below the window back into view: with firstRow 0 and a page of 8, cursor
  // 8 moves firstRow to 1. The first test keeps the unsigned subtraction from wrapping.
  if (c >= firstRow && c - firstRow >= pageSize) ++firstRow;
  const u32 result = c != cursor ? 3 : 0;
  cursor = c;
  return result;
}

void CMenuChoiceList::DrawFramedRow(u32 i, const f32 at[2], u32 layer) const {
  CTextPrinter& p = g_TextPrinter;
  const f32 L = at[0], T = at[1], dy = 48.0f * static_cast<f32>(i);
  const u32 e = firstRow + i;
  p.ResetStyle();
  p.SetColor(51);
  if (i + 1 != pageSize) {
    const f32 separator[4] = {L + 72, T + 78 + dy, L + 636, T + 90 + dy};
    DrawCommonBar61Wide(separator, layer, 255);
  }
  if (e == cursor) {
    const u8 alpha = GetAlpha();
    const f32 band[4] = {L + 60, T + 24 + dy, L + 648, T + 96 + dy};
    DrawCommonFrame57(band, layer, alpha);
    // The pulse peaks at 0.5, so b reaches 127 and the glow at most about half the band's alpha.
    const u32 b = static_cast<u32>(g_BlinkPulse.pulseValue * 255.0f);
    QueueAdditiveRenderMode(layer);
    DrawCommonFrame57(band, layer, static_cast<u8>(alpha * b / 255u));
    // Without this the texts and rows queued next on the layer would be added on too.
    QueueNormalRenderMode(layer);
  }
  if (e < count && e < kMaxEntries) {
    p.alignment = 2;
    p.size = textSize;
    p.lineHeight = lineHeight;
    p.Print(entries[e], L + 354, T + 60 + dy, layer);
  }
}

void CMenuChoiceList::Draw(u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  if (layout == kLayoutFramed) {
    const f32 frame[4] = {at[0], at[1], at[0] + 750, at[1] + 444};
    DrawCommonFrame64(frame, layer, 255);
  }
  f32 rowX = origin[0];  // the row layout's next entry starts here
  for (u32 i = 0; i < pageSize; ++i) {
    const u32 e = firstRow + i;
    const f32 fi = static_cast<f32>(i);
    if (layout == kLayoutFramed) {
      DrawFramedRow(i, at, layer);
      continue;
    }
    if (e >= count || e >= kMaxEntries) continue;
    p.alignment = 2;
    if (layout == kLayoutColumn) {
      p.SetColor(27);
      p.size = p.lineHeight = 36.0f;
      const f32 x = origin[0] + width / 2;
      // Row 0 is centred half a row below the origin in both directions; an upward list then
      // climbs, so with rows 48 high and no gap row 1 is at -24 instead of 72.
      const f32 y = upward ? origin[1] - (fi - 0.5f) * rowHeight - fi * rowGap
                           : (fi + 0.5f) * rowHeight + origin[1] + fi * rowGap;
      p.Print(entries[e], x, y - 3, layer);
    } else {
      f32 box[2];
      MeasureEntry(i, box);
      // Set after MeasureEntry, which puts the printer's previous size back.
      p.size = textSize;
      p.lineHeight = lineHeight;
      p.SetColor(44);
      p.Print(entries[e], rowX + box[0] / 2, origin[1] + box[1] / 2 - 3, layer);
      rowX += box[0] + 6.0f;
    }
  }
  p.ResetStyle();
  if (count >= 9 && scrollBar) scrollBar->Render(layer);
}

// ---- CPlayerBanner -----------------------------------------------------------------------------------

bool CPlayerBanner::Init(orgl::IMemoryAllocator*) {
  rect[0] = rect[1] = 0;
  rect[2] = 560;
  rect[3] = 84;
  return true;
}

void CPlayerBanner::Draw(u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  const f32 L = at[0], T = at[1];
  const u8 alpha = GetAlpha();
  if (const SUiSpriteRecord* frame = GetCommonSprite(109)) {
    const f32 r[4] = {L, T + 12, L + 560, T + 84};
    g_Renderer2D.DrawSpriteInRect(*frame, r, layer, alpha, nullptr, true);
  }
  const auto portrait = [&](u32 slot, f32 left) {
    const u32 person = UiPlayerPerson(slot);
    if (person == kNoPerson) return;
    if (const SUiSpriteRecord* sprite = UiCharacterPortrait(person, slot)) {
      const f32 r[4] = {L + left, T, L + left + 84, T + 84};
      g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
    }
  };
  portrait(0, 314);
  if (showSecondPlayer) portrait(1, 404);
  if (!text) return;
  CTextPrinter& p = g_TextPrinter;
  p.SetColor(68);
  p.SetOutlineColor(69);
  p.SetEdge(3);
  p.lineHeight = 30;
  // Tries sizes 30 down to 1 and stops at the first width of at most 210. Print uses the size left
  // by the last try, so at size 1 the text is printed even if it is still too wide.
  for (i32 i = 0; i < 30; ++i) {
    p.size = static_cast<f32>(30 - i);
    u32 w = 0, h = 0;
    p.MeasureSize(text, &w, &h, 1);
    if (w <= 210 || i + 1 == 30) break;
  }
  p.Print(text, L + 86, T + 32, layer);
  p.ResetStyle();
}
