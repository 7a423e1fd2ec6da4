#pragma once
// Cursors moved by the pad with the game's one rule: a fresh press at an
// end wraps around, a held (repeating) direction stops there. CMenuCursor
// holds a cursor over a range of items; the free functions apply the rule
// to any cursor variable, keep a scroll bar and a first visible row in step,
// play the cursor sound and report the direction (1 toward 0, 0 toward the
// end). CMenuItemSet gives an object one countdown timer per item.
#include "game/ui/menu/menu_object.h"

class CMenuScrollBar;

u32 StepCursorByPad(i32 pad, u32 cursor, u32 count, CMenuScrollBar* bar, u32 sound, u32* direction);
// Left and right; at an end a fresh press wraps only with wrapOnPress.
u32 StepCursorByPadH(i32 pad, u32 cursor, u32 count, CMenuScrollBar* bar, u32 sound, u32* direction,
                     u32 wrapOnPress);
// The step, then the first row moved so the cursor stays inside the page.
// A page of 0 leaves the cursor unchanged.
u32 StepCursorAndScroll(i32 pad, u32 cursor, u32 count, u32 pageSize, u32* firstRow, CMenuScrollBar* bar, u32 sound,
                        u32* direction);
u32 StepCursorAndScrollH(i32 pad, u32 cursor, u32 count, u32 pageSize, u32* firstRow, CMenuScrollBar* bar,
                         u32 sound, u32* direction);
// Left and right page through the rows. A page of 0 leaves the cursor.
u32 PageCursorByPad(i32 pad, u32 cursor, u32 count, u32 pageSize, u32* firstRow, CMenuScrollBar* bar, u32 sound,
                    u32* direction);

class CMenuCursor : public CMenuObject {
 public:
  // Moves the cursor by the pad (count 0: nothing); result 0. It does not
  // end transitions.
  u32 Update(f32 dt) override;
  // A bare cursor draws nothing.
  void Draw(u32) override {}
  virtual void SetRange(i32 pad, u32 count, u32 pageSize, u32 cursor, u32 openNow, u32 axis);
  // With the scroll bar: the first row out, the bar's geometry (origin 390,
  // 200; 20 x 300; wrap; style 0), position and opening, or its hiding when
  // everything fits.
  virtual void SetRangeWithScroll(i32 pad, u32 count, u32 pageSize, u32 cursor, CMenuScrollBar* bar, u32* firstRow,
                                  u32 openNow, u32 axis);

  void StepByPad(u32 sound, u32* direction);
  void StepAndScroll(u32* firstRow, CMenuScrollBar* bar, u32 sound, u32* direction);

  u32 count = 0;
  u32 pageSize = 0;
  u32 cursor = 0;
  i32 pad = 0;
  u32 axis = 0;  // 0 up and down; otherwise left and right
};

class CMenuItemSet : public CMenuObject {
 public:
  static constexpr f32 kIdle = -1.0f;

  // GetCount idle timers (tag 45; false when they cannot be had), then OnInit.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The transition timer, then the item timers, then Update; never
  // UpdateInput. Nothing at all while hidden.
  u32 Step(f32 dt) override;

  [[nodiscard]] virtual bool OnInit(orgl::IMemoryAllocator* allocator);
  virtual void OnTerm(orgl::IMemoryAllocator* allocator);
  virtual void StartTransition(u32 n) = 0;
  virtual void ResetItemTimer(u32 n);
  virtual i32 GetCount() const = 0;

  // Counts each running timer down by dt / 60 s; those that run out set
  // their bit (i mod 32) of the expired mask and go idle.
  void UpdateItemTimers(f32 dt);
  void SetItemTimer(u32 n, f32 seconds);
  bool IsItemRunning(u32 n) const;
  bool IsItemExpired(u32 n) const { return (expiredMask >> (n % 32)) & 1; }
  // The ramp of item n started at `total`: 0 until `delay` has passed,
  // then up to 1 over `length` (a length below 1.1920929e-5 counts as total).
  f32 GetItemProgress(u32 n, f32 total, f32 delay, f32 length) const;
  f32 GetItemTimer(u32 n) const { return timers && n < Count() ? timers[n] : kIdle; }

  f32* timers = nullptr;
  u32 expiredMask = 0;

 private:
  u32 Count() const {
    const i32 n = GetCount();
    return n > 0 ? static_cast<u32>(n) : 0;
  }
};
