#pragma once
// CMenuChoiceList: short text entries over a cursor, drawn as a plain column
// of centred texts (layout 0), a framed list of eight rows with a
// highlighted row, separators, paging and a scroll bar (layout 1), or a row
// of entries side by side (layout 2). Each entry carries two values for
// the owner. In layouts 0 and 2 the owner moves the cursor and ends the
// transitions itself.
//
// CPlayerBanner: a strip with a frame, the portraits of the current player
// characters and one line of text shrunk to fit.
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/ui_services.h"

class CMenuChoiceList : public CMenuCursor {
 public:
  static constexpr u32 kMaxEntries = 64;
  static constexpr u32 kEntryBytes = 64;
  static constexpr u32 kFramedRows = 8;
  enum : u32 { kLayoutColumn = 0, kLayoutFramed = 1, kLayoutRow = 2 };

  // Allocated (tag 45), constructed and initialised; null when the
  // allocation fails or its scroll bar cannot be made.
  [[nodiscard]] static CMenuChoiceList* Create(orgl::IMemoryAllocator* allocator);

  // Makes the scroll bar; false without it.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // Steps the scroll bar; in layout 1 moves the cursor (3 when it moved).
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Open() override;
  void Close() override;

  // False (and nothing changes) past 64 entries; the text is cut to 63
  // bytes.
  bool AddEntry(const char* text, u32 valueA, u32 valueB);
  void SetFramedLayout();
  void ClearUpward() { upward = 0; }
  void SetRangeAndOpen(i32 pad, u32 count, u32 pageSize, u32 cursor, u32 firstRow);
  void SetSlideKind(u32 kind);
  void SetUpScrollBar();
  // The right end of the cursor row of layout 0 (x, y, depth, 1); nothing
  // is written when the rows go upward. The cursor's row.
  i32 GetCursorAnchor(f32 out[4]) const;
  // Entry i's box at the list's text style: width + 36, height + 12.
  void MeasureEntry(u32 i, f32 out[2]) const;

  u32 layout = kLayoutColumn;
  u32 upward = 0;  // layout 0: rows stack upward from the origin
  f32 origin[2] = {0, 0};
  f32 width = 180;
  f32 rowHeight = 48;
  f32 rowGap = 3;
  char entries[kMaxEntries][kEntryBytes] = {};
  u32 valueA[kMaxEntries] = {};
  f32 textSize = 36;
  f32 lineHeight = 36;
  CMenuScrollBar* scrollBar = nullptr;
  u32 firstRow = 0;
  u32 valueB[kMaxEntries] = {};

 private:
  u32 UpdateFramed();
  void DrawFramedRow(u32 i, const f32 at[2], u32 layer) const;
};

class CPlayerBanner : public CMenuPart {
 public:
  static constexpr u32 kNoPerson = kUiNoPerson;

  // Rectangle (0, 0)-(560, 84).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Draw(u32 layer) override;

  u32 showSecondPlayer = 0;
  // The fixed line of the second text bank; the owner keeps it alive.
  const char* text = nullptr;
};
