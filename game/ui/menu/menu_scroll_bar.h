#pragma once
// CMenuScrollBar: the scroll state of a list (current item, the visible
// window, wrap at the ends) and the bar that shows it: a vertical bar of two
// sprites of the common sheet (style 0) or a plain horizontal bar (style 1).
// It opens and closes with the common fade and hides itself whenever every
// item fits into the window.
#include "game/ui/menu/menu_object.h"

class CMenuScrollBar : public CMenuObject {
 public:
  enum : u32 { kStyleSprites = 0, kStylePlain = 1 };
  // Sprites of the common sheet 17217: thumb and track (24 x 48 texels).
  static constexpr u32 kThumbSprite = 49, kTrackSprite = 50;

  // Allocated (tag 45) and constructed; null when the allocation fails.
  [[nodiscard]] static CMenuScrollBar* Create(orgl::IMemoryAllocator* allocator) { return New<CMenuScrollBar>(allocator); }

  // Hides the bar when everything fits (position, window end and style
  // kept); otherwise position 0, the window from 0, opening.
  void SetGeometry(const f32 origin[2], const f32 size[2], i32 count, i32 visibleCount, u32 wrap, u32 style);
  // The same without geometry; when everything fits wrap and style are not
  // stored.
  void SetRange(i32 count, i32 visibleCount, u32 wrap, u32 style);
  void StepForward();
  void StepBack();
  // Only for 0 <= n < count.
  void SetPosition(i32 n);
  // The window from n (0 <= n < count), moved back to hold the position.
  void SetTop(i32 n);
  // Item n with up to k items showing after it, from a freshly set range:
  // the row of n in the window and the first visible item. n at or beyond
  // the count changes nothing (both outputs 0).
  void SeekCentred(u32 n, u32 k, u32* rowOut, u32* firstOut);

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  f32 origin[2] = {0, 0};
  f32 size[2] = {0, 0};
  f32 centre[2] = {0, 0};
  i32 visibleCount = 0;
  i32 count = 0;
  u32 wrap = 1;
  i32 position = 0;
  i32 firstVisible = 0;
  i32 lastVisible = 0;
  u32 style = kStyleSprites;

 private:
  // Moves the window to hold the position.
  void Settle();
  void DrawSprites(u32 layer, f32 x0, f32 y0);
  void DrawPlain(u32 layer, f32 x0, f32 y0);
};
