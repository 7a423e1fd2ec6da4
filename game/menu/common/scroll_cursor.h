#pragma once
// The scroll-cursor family: a menu cursor with its own scroll bar and a
// stored result. The pad moves it (paging included) and it reports 3 after a
// move; cancel stores 2, plays the cancel sound and closes the bar and the
// cursor, and the stored result is reported once, when both are hidden.
// Also the shared page input (close on cancel) and teardown of two parts.
// Main thread only.
#include "game/ui/menu/menu_cursor.h"

class CMenuScrollBar;
class CMenuWindow;

class CScrollCursor : public CMenuCursor {
 public:
  static constexpr u32 kMoved = 3, kCancelled = 2;

  // The scroll bar; false when it cannot be had (Term frees what was made).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  // The cursor and its scroll bar.
  void Close() override;

  CMenuScrollBar* bar = nullptr;
  u32 result = 0;
  // 0: cancel is left to the page.
  u32 takesCancel = 1;

 protected:
  // With more rows than `pageRows`: the bar, then the up and down arrows
  // (boxes from the cursor's corner) while rows lie above or below.
  void DrawBarAndArrows(u32 layer, u32 pageRows, bool rowsAbove, bool rowsBelow, const f32 up[4],
                        const f32 down[4]);
};

// Cancel on the page player's pad closes the page with result 2 and plays
// the cancel sound; true when it did.
bool ClosePageOnCancel(CMenuWindow* page);
// The same, but only the page itself closes (its children close themselves)
// with close result 2.
bool ClosePageOnCancelAndResult(CMenuWindow* page);

// What a list page shows when it has no rows: `text` in the outlined
// 30-px style, centred on the screen.
void DrawEmptyPageText(const char* text, u32 layer);

// Destroys a page's two parts and clears both pointers.
template <class A, class B>
void DestroyPageParts(orgl::IMemoryAllocator* allocator, A*& first, B*& second) {
  CMenuObject::Destroy(allocator, first);
  first = nullptr;
  CMenuObject::Destroy(allocator, second);
  second = nullptr;
}
