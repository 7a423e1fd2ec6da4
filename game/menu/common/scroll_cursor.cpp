#include "game/menu/common/scroll_cursor.h"

#include <cassert>

#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/ui_services.h"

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
  if (bar) (void)bar->Step(dt);
  switch (state) {
    case kOpening:
      if (IsAnimDone()) Show();
      return 0;
    case kOpen: {
      if (UiGetPad(static_cast<u32>(pad)).pressed & menu::CancelButtonMask()) {
        result = kCancelled;
        UiPlaySe(kSeCancel);
        Close();
        return 0;
      }
      if (count <= 1) return 0;
      if (bar) bar->SetPosition(static_cast<i32>(cursor));
      u32 next = StepCursorByPad(pad, cursor, count, bar, 0, nullptr);
      if (next == cursor) {
        u32 first = bar ? static_cast<u32>(bar->firstVisible > 0 ? bar->firstVisible : 0) : 0;
        next = PageCursorByPad(pad, cursor, count, pageSize, &first, bar, 0, nullptr);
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
        const u32 stored = result;
        result = 0;
        return stored;
      }
      return 0;
    default:
      return 0;
  }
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
  page->CMenuObject::Close();
  page->closeResult = 2;
  UiPlaySe(kSeCancel);
  return true;
}
