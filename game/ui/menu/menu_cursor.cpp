/*
 * Moves a menu cursor by the pad, keeps the visible page and the scroll bar in step with it, and
 * runs countdowns for the items of a set. ApplyRule decides on a single step, Step passes the
 * result to the bar, the direction and the sound, and the public functions choose the buttons and
 * scroll the page. PageCursorByPad has its own rules for moving by pages. CMenuCursor keeps pad,
 * count and cursor between calls. CMenuItemSet ticks its timers before Update, so that Update sees
 * which ones have just run out.
 */
#include "game/ui/menu/menu_cursor.h"

#include <algorithm>

#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/ui_services.h"

namespace {

// Times below this count as zero, both for a timer that runs out and for a length that was not
// given.
constexpr f32 kCursorNoLength = 1.1920929e-5f;

// The rule along one axis: `back` moves toward 0, `forward` toward the end.
// Back is tested first; forward only when back is not held.
u32 ApplyRule(const S_UI_PAD& p, u32 c, u32 n, u32 back, u32 forward, bool wrapOnPress, i32* moved) {
  *moved = 0;
  // Also keeps the remainders below from dividing by zero.
  if (n == 0) return c;
  const u32 triggered = p.pressed | p.repeat;
  if (p.held & back) {
    // A held button repeats up to the end of the list and stops there; going round takes a fresh
    // press. With 5 entries at 0, a new press of back gives (0 + 5 - 1) % 5 = 4, while a repeat
    // stays at 0.
    if ((triggered & back) && (c != 0 || (wrapOnPress && (p.pressed & back)))) {
      *moved = -1;
      // Adding n first keeps the unsigned value from going below zero at entry 0.
      return (c + n - 1) % n;
    }
  } else if (p.held & forward) {
    if ((triggered & forward) && (c != n - 1 || (wrapOnPress && (p.pressed & forward)))) {
      *moved = 1;
      return (c + 1) % n;
    }
  }
  return c;
}

// The direction is written only on a move: 1 for back, 0 for forward. In a list of one entry a
// fresh press wraps onto itself, so the bar and direction react but no sound plays.
u32 Step(i32 pad, u32 c, u32 n, CMenuScrollBar* bar, u32 sound, u32* direction, u32 back, u32 forward,
         bool wrapOnPress) {
  i32 moved = 0;
  const u32 next = ApplyRule(UiGetPad(static_cast<u32>(pad)), c, n, back, forward, wrapOnPress, &moved);
  if (moved < 0) {
    if (bar) bar->StepBack();
    if (direction) *direction = 1;
  } else if (moved > 0) {
    if (bar) bar->StepForward();
    if (direction) *direction = 0;
  }
  if (sound && next != c) UiPlaySe(kSeCursor);
  return next;
}

// Scrolls just far enough to show c. With a page of 8, moving from row 7 to 8 turns first from 0
// into 1, and wrapping from 0 to 19 turns it into 12. Callers rule out a page of 0.
void KeepInPage(u32 c, u32 page, u32* first) {
  if (!first) return;
  if (c >= *first + page) *first = c - page + 1;
  if (c < *first) *first = c;
}

}  // namespace

u32 StepCursorByPad(i32 pad, u32 cursor, u32 count, CMenuScrollBar* bar, u32 sound, u32* direction) {
  return Step(pad, cursor, count, bar, sound, direction, kUiButtonUp, kUiButtonDown, true);
}

u32 StepCursorByPadH(i32 pad, u32 cursor, u32 count, CMenuScrollBar* bar, u32 sound, u32* direction,
                     u32 wrapOnPress) {
  return Step(pad, cursor, count, bar, sound, direction, kUiButtonLeft, kUiButtonRight, wrapOnPress != 0);
}

u32 StepCursorAndScroll(i32 pad, u32 cursor, u32 count, u32 pageSize, u32* firstRow, CMenuScrollBar* bar, u32 sound,
                        u32* direction) {
  // Without a page the cursor does not move at all, whereas StepAndScroll still moves it.
  if (pageSize == 0) return cursor;
  const u32 c = StepCursorByPad(pad, cursor, count, bar, sound, direction);
  KeepInPage(c, pageSize, firstRow);
  return c;
}

u32 StepCursorAndScrollH(i32 pad, u32 cursor, u32 count, u32 pageSize, u32* firstRow, CMenuScrollBar* bar,
                         u32 sound, u32* direction) {
  if (pageSize == 0) return cursor;
  const u32 c = StepCursorByPadH(pad, cursor, count, bar, sound, direction, 1);
  KeepInPage(c, pageSize, firstRow);
  return c;
}

// Left and right go to the edge of the visible page first and turn the page only from there,
// without wrapping. The cursor is returned unchanged while up or down is held, so the two kinds of
// movement do not mix in one step.
u32 PageCursorByPad(i32 pad, u32 cursor, u32 count, u32 pageSize, u32* firstRow, CMenuScrollBar* bar, u32 sound,
                    u32* direction) {
  const S_UI_PAD p = UiGetPad(static_cast<u32>(pad));
  const u32 n = count, page = pageSize;
  if ((p.held & (kUiButtonUp | kUiButtonDown)) || n == 0 || page == 0 || !firstRow) return cursor;
  const u32 triggered = p.pressed | p.repeat;
  // Left wins when both are held.
  const bool left = (p.held & kUiButtonLeft) != 0, right = !left && (p.held & kUiButtonRight) != 0;
  const bool leftGo = left && (triggered & kUiButtonLeft), rightGo = right && (triggered & kUiButtonRight);
  u32& f = *firstRow;
  u32 c = cursor;
  auto barPosition = [&](u32 at) {
    if (bar) bar->SetPosition(static_cast<i32>(at));
  };
  auto barTop = [&](u32 at) {
    if (bar && bar->count > 0) bar->SetTop(static_cast<i32>(at));
  };
  auto setDirection = [&](u32 d) {
    if (direction) *direction = d;
  };
  if (c == f) {
    if (leftGo && c != 0) {
      // The old top row becomes the last row of the new page: from 12 with a page of 8 the cursor
      // and first row go to 5. Anything within the first page goes to 0, which also avoids an
      // unsigned underflow.
      c = c <= page - 1 ? 0 : c - page + 1;
      barPosition(c);
      setDirection(1);
      f = c;
      barTop(c);
    } else if (rightGo) {
      // The page stays put; the minimum matters when the list ends before the page does.
      c = std::min(f + page - 1, n - 1);
      barPosition(c);
    }
  } else if (c == f + page - 1) {
    if (leftGo) {
      c = f;
      barPosition(f);
    } else if (rightGo) {
      // n >= page is tested first because n - page is unsigned. With 20 entries and a page of 8,
      // cursor 8 goes to 15 and the first row to 8, so the old last row is now on top.
      if (n >= page && c < n - page) {
        c = c + page - 1;
        setDirection(0);
        f = c - page + 1;
        barPosition(c);
        barTop(f);
      } else if (c != n - 1) {
        // Less than a page is left: from 15 the cursor goes to 19 and the first row to 12, which
        // keeps the page full.
        c = n - 1;
        setDirection(0);
        f = n >= page ? std::min(n - page, c) : 0;
        barPosition(c);
        barTop(f);
      }
    }
  } else if (leftGo) {
    // From the middle of the page the cursor only goes to an edge, so neither the first row nor
    // the direction changes.
    c = f;
    barPosition(c);
  } else if (rightGo) {
    c = std::min(f + page - 1, n - 1);
    barPosition(c);
  }
  if (sound && c != cursor) UiPlaySe(kSeCursor);
  return c;
}

// ---- CMenuCursor ---------------------------------------------------------------------------------

u32 CMenuCursor::Update(f32) {
  if (count == 0) return 0;
  cursor = axis == 0 ? StepCursorByPad(pad, cursor, count, nullptr, 1, nullptr)
                     : StepCursorByPadH(pad, cursor, count, nullptr, 1, nullptr, 1);
  return 0;
}

// The values are stored as given, so c has to be below n.
void CMenuCursor::SetRange(i32 p, u32 n, u32 page, u32 c, u32 openNow, u32 a) {
  pad = p;
  count = n;
  pageSize = page;
  cursor = c;
  axis = a;
  if (openNow) Open();
}

void CMenuCursor::SetRangeWithScroll(i32 p, u32 n, u32 page, u32 c, CMenuScrollBar* bar, u32* firstRow, u32 openNow,
                                     u32 a) {
  SetRange(p, n, page, c, openNow, a);
  // Beyond the first page the cursor starts on the bottom row: with 20 entries, a page of 8 and
  // cursor 10, the first row is 3.
  if (firstRow) *firstRow = n <= page || c < page ? 0 : std::min(c - page + 1, n - page);
  if (!bar) return;
  if (n > page) {
    static constexpr f32 kOrigin[2] = {390, 200}, kSize[2] = {20, 300};
    bar->SetGeometry(kOrigin, kSize, static_cast<i32>(n), static_cast<i32>(page), 1, CMenuScrollBar::kStyleSprites);
    bar->SetPosition(static_cast<i32>(c));
    if (openNow) bar->Open();
  } else {
    // When everything fits on one page there is nothing to scroll.
    bar->Hide();
  }
}

void CMenuCursor::StepByPad(u32 sound, u32* direction) {
  cursor = StepCursorByPad(pad, cursor, count, nullptr, sound, direction);
}

void CMenuCursor::StepAndScroll(u32* firstRow, CMenuScrollBar* bar, u32 sound, u32* direction) {
  cursor = StepCursorByPad(pad, cursor, count, bar, sound, direction);
  // Without a page size the cursor still moves and firstRow is left alone.
  if (pageSize) KeepInPage(cursor, pageSize, firstRow);
}

// ---- CMenuItemSet --------------------------------------------------------------------------------

bool CMenuItemSet::Init(orgl::IMemoryAllocator* allocator) {
  const u32 n = Count();
  if (n >= 1) {
    // A repeated Init keeps the array and only resets it, so Count() must not have grown since it
    // was allocated.
    if (!timers) {
      const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
      orgl::IMemoryAllocator* heap = HeapOf(allocator);
      timers = heap ? static_cast<f32*>(heap->Alloc(u64{sizeof(f32)} * n, &info)) : nullptr;
      if (!timers) return false;
    }
    std::fill(timers, timers + n, kIdle);
  } else {
    timers = nullptr;
  }
  // Runs after the timers exist, so a derived class can start some of them here.
  return OnInit(allocator);
}

void CMenuItemSet::Term(orgl::IMemoryAllocator* allocator) {
  // The reverse of Init: the derived class finishes while the timers are still there. The
  // allocator has to lead to the same heap as in Init.
  OnTerm(allocator);
  if (timers) HeapOf(allocator)->Free(timers);
  timers = nullptr;
}

bool CMenuItemSet::OnInit(orgl::IMemoryAllocator*) { return true; }
void CMenuItemSet::OnTerm(orgl::IMemoryAllocator*) {}

void CMenuItemSet::ResetItemTimer(u32 n) {
  if (timers && n < Count()) timers[n] = kIdle;
}

u32 CMenuItemSet::Step(f32 dt) {
  const u32 at = state;
  // A hidden set does nothing, so its item timers stand still as well.
  if (at == kHidden) return 0;
  if (at == kOpening) timer = std::min(timer + dt, kTransition);
  if (at == kClosing) timer = std::max(timer - dt, 0.0f);
  UpdateItemTimers(dt);
  return Update(dt);
}

void CMenuItemSet::UpdateItemTimers(f32 dt) {
  // The mask holds only the timers that ran out in this step, so it has to be read before the next
  // one.
  expiredMask = 0;
  if (!timers) return;
  // dt counts frames at 60 a second, while the timers are in seconds.
  const f32 seconds = dt / 60.0f;
  const u32 n = Count();
  for (u32 i = 0; i < n; ++i) {
    // A negative time marks a stopped timer, the same test as in IsItemRunning.
    if (timers[i] < 0.0f) continue;
    timers[i] -= seconds;
    if (timers[i] < kCursorNoLength) {
      // Items 32 apart share a bit: 3 and 35 both set bit 3.
      expiredMask |= 1u << (i % 32);
      timers[i] = kIdle;
    }
  }
}

void CMenuItemSet::SetItemTimer(u32 n, f32 seconds) {
  if (timers && n < Count()) timers[n] = seconds;
}

bool CMenuItemSet::IsItemRunning(u32 n) const { return timers && n < Count() && timers[n] >= 0.0f; }

// Timers count down, so the elapsed time is total minus what is left. With total 1, delay 0.25 and
// length 0.5, a timer at 0.5 gives (0.5 - 0.25) / 0.5 = 0.5. A stopped, negative timer reads as 1
// when delay and length fit within total.
f32 CMenuItemSet::GetItemProgress(u32 n, f32 total, f32 delay, f32 length) const {
  if (!timers || n >= Count()) return 0.0f;
  const f32 elapsed = total - timers[n];
  // If total is zero too, no elapsed time fits between delay and delay + length, so the division
  // is not reached.
  if (length < kCursorNoLength) length = total;
  if (elapsed <= delay) return 0.0f;
  if (elapsed < delay + length) return (elapsed - delay) / length;
  return 1.0f;
}
