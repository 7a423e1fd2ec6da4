/*
 * Moves a list cursor by pad together with a scroll bar it owns, and supplies cancel handling and
 * an empty-list text for pages. While open, Update reports a move at once, but a cancel is only
 * stored and is returned after both the bar and the cursor have finished closing. The owner
 * therefore has to keep stepping the cursor after Close.
 */
#include "game/menu/common/scroll_cursor.h"

#include <cassert>

#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {
constexpr u32 sc_kUpArrowSprite = 26, sc_kDownArrowSprite = 23;

void sc_DrawArrow(u32 sprite, const f32 at[2], const f32 box[4], u32 layer, u8 alpha) {
  const SUiSpriteRecord* record = GetCommonSprite(sprite);
  if (!record) return;
  const f32 r[4] = {at[0] + box[0], at[1] + box[1], at[0] + box[2], at[1] + box[3]};
  g_Renderer2D.DrawSpriteInRect(*record, r, layer, alpha, nullptr, true);
}
}  // namespace

bool CScrollCursor::Init(orgl::IMemoryAllocator* allocator) {
  bar = CMenuScrollBar::Create(allocator);
  return bar != nullptr;
}

void CScrollCursor::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, bar);
  bar = nullptr;
}

void CScrollCursor::Close() {
  CMenuObject::Close();
  if (bar) bar->Close();
}

u32 CScrollCursor::Update(f32 dt) {
  // Stepped in every state, because the closing case below waits for the bar to become hidden.
  if (bar) (void)bar->Step(dt);
  switch (state) {
    case kOpening:
      if (IsAnimDone()) Show();
      return 0;
    case kOpen: {
      if (takesCancel && (UiGetPad(static_cast<u32>(pad)).pressed & menu::CancelButtonMask())) {
        result = kCancelled;
        UiPlaySe(kSeCancel);
        Close();
        return 0;
      }
      // Nothing to move to; this also keeps count - 1 below from wrapping when the list is empty.
      if (count <= 1) return 0;
      if (bar) bar->SetPosition(static_cast<i32>(cursor));
      u32 next = StepCursorByPad(pad, cursor, count, bar, 0, nullptr);
      // Paging is tried only when the single step left the cursor in place, so one update never
      // does both.
      if (next == cursor) {
        // A negative first row is taken as 0 before the conversion to unsigned.
        u32 first = bar ? static_cast<u32>(bar->firstVisible > 0 ? bar->firstVisible : 0) : 0;
        next = PageCursorByPad(pad, cursor, count, pageSize, &first, bar, 0, nullptr);
        // A page jump past the end lands on the last row: 12 of 10 rows becomes 9.
        if (next >= count) next = count - 1;
      }
      if (next == cursor) return 0;
      cursor = next;
      UiPlaySe(kSeCursor);
      return kMoved;
    }
    case kClosing:
      if ((!bar || bar->IsHidden()) && IsAnimDone()) {
        Hide();
        // Cleared before it is returned, so a later close without a cancel does not report this
        // one again.
        const u32 stored = result;
        result = 0;
        return stored;
      }
      return 0;
    default:
      return 0;
  }
}

void CScrollCursor::DrawBarAndArrows(u32 layer, u32 pageRows, bool rowsAbove, bool rowsBelow, const f32 up[4],
                                     const f32 down[4]) {
  if (count <= pageRows) return;
  if (bar) bar->Render(layer);
  const f32 at[2] = {rect[0], rect[1]};
  const u8 alpha = GetAlpha();
  if (rowsAbove) sc_DrawArrow(sc_kUpArrowSprite, at, up, layer, alpha);
  if (rowsBelow) sc_DrawArrow(sc_kDownArrowSprite, at, down, layer, alpha);
}

bool ClosePageOnCancel(CMenuWindow* page) {
  assert(page);
  if (!(UiGetPad(page->param).pressed & menu::CancelButtonMask())) return false;
  page->CloseWithResult(2);
  UiPlaySe(kSeCancel);
  return true;
}

bool ClosePageOnCancelAndResult(CMenuWindow* page) {
  assert(page);
  if (!(UiGetPad(page->param).pressed & menu::CancelButtonMask())) return false;
  // The qualified call bypasses the page's own Close override, which is what leaves the children
  // alone.
  page->CMenuObject::Close();
  page->closeResult = 2;
  UiPlaySe(kSeCancel);
  return true;
}

void DrawEmptyPageText(const char* text, u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30;
  p.SetEdge(3);
  p.SetOutlineColor(0);
  p.SetColor(2);
  f32 w = 0, h = 0;
  p.MeasureWidth(text, &w, &h, 1);
  // Centres on a 1920 by 1080 screen: a text 600 wide starts at x = 660.
  p.Print(text, (1920.0f - w) / 2, (1080.0f - h) / 2, layer);
  p.ResetStyle();
}
