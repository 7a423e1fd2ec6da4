#pragma once
// CMenuList: the menus' text list. Up to 512 items (a text and an enabled
// flag each) shown through at most 32 row rectangles as a window that
// scrolls over them; one or two players each move a cursor of their own
// with their own pad, and the rows under the cursors get a blinking bar and
// the highlight colours. An attached scroll bar follows the cursor.
//
// CMenuListEx: the framed list most pages use. Its rows are computed from a
// pitch inside a nine-slice frame, with separators, a highlight frame per
// cursor row, an optional header row and the scroll bar at the frame's right
// edge. It only fades; it does not slide.
//
// The list stores text pointers only: the page keeps the texts alive. It
// owns neither the texts nor the scroll bar. Main thread only.
#include "game/ui/menu/menu_cursor.h"

class CMenuList : public CMenuCursor {
 public:
  static constexpr u32 kMaxItems = 512;
  static constexpr u32 kMaxRows = 32;
  static constexpr u32 kNoCursor = ~0u;  // a player's cursor while the player takes no part
  static constexpr u32 kDisabledColour = 6;

  CMenuList() = default;

  // ---- the virtual operations
  // Input on, no player, no items or rows, the default text style, every
  // item enabled.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // The scroll bar first (so it lies under the rows), then the rows.
  void Draw(u32 layer) override;
  // Steps the scroll bar, ends the transitions, and while open and some
  // player takes part returns UpdateTransition's result.
  u32 Update(f32 dt) override;
  void Open() override;
  void Close() override;
  virtual void DrawRows(const f32 offset[2], u32 layer);
  virtual void DrawRowBar(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer);
  virtual void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer);
  // One player's pad: paging when on, else a step. 3 when the cursor moved.
  using CMenuObject::UpdateInput;
  virtual u32 UpdateInput(u32 player);

  // ---- filling
  // Rows and items gone, the default text style; input, players, colours
  // and the other style words stay.
  void ResetRows();
  // The index the item gets; kMaxItems (and nothing changes) when full.
  u32 AddItem(const char* text);
  // False (and nothing changes) past the 32nd row.
  bool AppendRect(const f32 rect[4]);
  // Row n's rectangle for owners that place rows themselves; null past 32.
  f32* GetRowRectSlot(u32 n);

  // ---- cursors: -1 leaves a player out
  // Takes the players, opens the list with a slide from the left and moves
  // the window (and the bar) to the chosen item.
  void SetSelection(i32 player1Item, i32 player2Item);
  // The window and the bar to the chosen item; the list's state stays.
  void ScrollTo(i32 player1Item, i32 player2Item);
  void SetScrollTop(i32 n);
  // Update without stepping the scroll bar (for pages that step it).
  u32 UpdateTransition(f32 dt);

  // Item shown in row r, and whether a cursor is on it.
  u32 RowItem(u32 row) const { return firstVisible + row; }
  bool IsHighlighted(u32 item) const { return item == cursor || item == player2Cursor; }
  u32 RowCount() const { return pageSize; }

  const char* itemTexts[kMaxItems] = {};
  u32 itemEnabled[kMaxItems] = {};
  f32 rowRects[kMaxRows][4] = {};
  u32 playerActive[2] = {0, 0};
  u32 player2Cursor = ~0u;  // player 2's item, ~0u for none (like the base's cursor)
  u32 inputOn = 0;  // 0: no pad moves a cursor and nothing blinks
  u32 firstVisible = 0;
  CMenuScrollBar* scrollBar = nullptr;
  f32 textOffset[2] = {32, 18};
  i32 textSize = 32;
  i32 rowHeight = 32;
  u32 alignment = 0;  // 2: centred in the text box
  i32 widthLimit = 0;  // 0 or less: derived from the row
  u32 pagingOn = 1;
  u32 blinkOn = 1;
  u32 highlightColour = 54;
  u32 highlightOutlineColour = 55;
  u32 normalColour = 51;
  u32 shrinkToFit = 0;
  f32 rightMargin = 10;

 protected:
  // The shared blink pulse's strength as an alpha byte, scaled by `alpha`.
  static u8 BlinkAlpha(u8 alpha);
  // Size, line height, colours and (when on) the shrink loop for the text
  // of `item` in a box `boxWidth` wide.
  void StyleRowText(u32 item, bool highlighted, f32 boxWidth, bool colourFirst) const;
  void PrintRowText(u32 item, f32 x, f32 y, u32 layer) const;

 private:
  void MoveWindowTo(u32 item);
  // Steps 3 to 5 of a selection: the bar and the window to the chosen item.
  void FollowSelection(i32 player1Item, i32 player2Item);
};

class CMenuListEx : public CMenuList {
 public:
  CMenuListEx();

  // As the base list's with text offset (90, 0), size and row height 36 and
  // spacing 12; then OnInit's answer.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The rows (frame, separators, highlights, texts), then the scroll bar
  // placed at the frame's right edge.
  void Draw(u32 layer) override;
  void DrawRows(const f32 offset[2], u32 layer) override;
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;
  [[nodiscard]] virtual bool OnInit(orgl::IMemoryAllocator* allocator);
  virtual void OnTerm(orgl::IMemoryAllocator* allocator);
  virtual void DrawHighlight(const f32 band[4], const f32 offset[2], bool highlighted, u32 row, u32 layer);

  void ResetRows();
  // The row style and the list's rectangle from the row count and pitch.
  void SetLayout(f32 x, f32 y, f32 width, i32 rows, i32 size, i32 height, f32 spacing, f32 textX, f32 textY,
                 f32 spare, f32 extraHeight);
  // Row n's text box, separator and highlight band; n may be -1 (the
  // header's separator).
  void GetRowRect(f32 out[4], i32 n) const;
  void GetSeparatorRect(f32 out[4], i32 n) const;
  void GetHighlightRect(f32 out[4], i32 n) const;
  i32 Pitch() const { return static_cast<i32>(static_cast<f32>(rowHeight) + rowSpacing); }

  f32 rowSpacing = 12;
  f32 layoutSpare = 0;
  u32 headerRow = 0;

 private:
  void SetExDefaults();
  // P x n + h: how far row n lies below row 0's place.
  f32 RowShift(i32 n) const;
};

// Allocated (tag 45), constructed and initialised; returned whatever Init
// answers. Null when the allocation fails.
CMenuListEx* CreateMenuListEx(orgl::IMemoryAllocator* allocator);
