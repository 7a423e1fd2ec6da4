#pragma once
// CLogPage: the campaign's message log (the progress data's 50-record ring),
// newest first, four rows at a time with a scroll cursor, its bar and up/down
// arrows. Each row shows who spoke (a person's name or one of two system
// labels) and the message, shrunk to fit in three lines. The rows are copied
// when the page is made, so the log shown is the ring as it stood when the
// pause menu opened. Cancel (result 2) is the page's only end.
// Main thread only.
#include "game/data/progress_data.h"
#include "game/menu/common/scroll_cursor.h"
#include "game/ui/menu/menu_window.h"

class CLogPage;

class CLogCursor : public CScrollCursor {
 public:
  // The bar with more than four rows; the arrows from five, while rows lie
  // above or below the bar's window.
  void Draw(u32 layer) override;
};

// A cursor without scroll bar, then its Init; null when either fails.
[[nodiscard]] CLogCursor* CreateLogCursor(orgl::IMemoryAllocator* allocator);

class CLogRow : public CMenuObject {
 public:
  static constexpr f32 kWidth = 948, kHeight = 186;
  static constexpr u32 kNoPerson = 1934;
  static constexpr u32 kTextOffset = 8;

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  u32 Person() const;
  u8 Kind() const { return record.bytes[4]; }
  // The message, ending at its terminator or at the record's end.
  void CopyText(char (&out)[kLogRecordSize - kTextOffset + 1]) const;
  // The text size (24 down to 1) that keeps the text under four lines.
  static f32 FitTextSize(const char* text);

  S_LOG_RECORD record{};
  CLogPage* page = nullptr;
  u32 highlight = 0;
  f32 position[2] = {0, 0};
};

class CLogPage : public CMenuWindow {
 public:
  static constexpr u32 kPageRows = 4;
  static constexpr f32 kRowStep = 168;
  static constexpr u32 kCaption = 84;
  static constexpr i32 kIconGroup = 30;

  // The cursor and one row a record, from the newest back to the first empty.
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Lays the window out so the cursor row is its first (up) or last (down)
  // row; nothing while the cursor is already inside it.
  void LayOutUp();
  void LayOutDown();

  CLogCursor* cursor = nullptr;
  CLogRow* rows[kLogCount] = {};
  u32 rowCount = 0;
  i32 firstVisible = -1;
  i32 lastVisible = -1;

 private:
  void PlaceRows(u32 first, u32 windowRow, u32 rows);
  bool m_cursorClosing = false;
};

[[nodiscard]] CMenuWindow* CreateLogPage(orgl::IMemoryAllocator* allocator);
