#pragma once
// CBattleLogPage: the battle's message log, newest first, four entries at a
// time beside the shared map panel. Each entry shows its battle time, its
// kind's label (or the speaker's name and icon) and its text; the entry
// under the cursor puts its markers on the map. The page copies the log when
// it is made and changes nothing; backing out (result 2) is its only end.
// Main thread only.
#include "game/menu/menu_battle.h"
#include "game/menu/common/scroll_cursor.h"
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_window.h"

class CMenuMapPanel;
class CMenuScrollBar;
class CBattleLogPage;

// The log's scroll cursor, drawn with the page's arrows.
class CBattleLogCursor : public CScrollCursor {
 public:
  void Draw(u32 layer) override;

  const CBattleLogPage* page = nullptr;
};

class CBattleLogEntryPart : public CMenuObject {
 public:
  static constexpr f32 kWidth = 936, kHeight = 186;
  static constexpr f32 kNameWidth = 240;
  static constexpr i32 kLongestTime = 3600;

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The entry's markers, up to the first kind 255 (at most 16).
  u32 MarkerCount() const;
  // The text size that keeps the text under four lines (24 down to 1).
  static f32 FitTextSize(const char* text, f32* lineSpacing);

  SMenuLogEntry entry{};
  CBattleLogPage* page = nullptr;
  u32 selected = 0;
  f32 position[2] = {0, 0};

 private:
  void DrawKind(const f32 at[2], u32 layer, u8 alpha) const;
};

class CBattleLogPage : public CMenuWindow {
 public:
  static constexpr u32 kPageRows = 4;
  static constexpr f32 kRowStep = 168;
  static constexpr f32 kLeft = 114, kTop = 228;
  static constexpr u32 kCaption = 84;
  static constexpr i32 kIconGroup = 30;
  static constexpr i32 kMapLayout = 1, kCancelledMapLayout = 2;

  // The cursor and one part a logged entry, newest first; false without the
  // battle's message log.
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  void SetMapPanel(CMenuMapPanel* panel) { mapPanel = panel; }
  static void SetupCursor(CBattleLogCursor* cursor, u32 count, i32 pad);
  // Lays the window out so the cursor entry is its first (up) or last
  // (down) row; nothing while the cursor is already inside it.
  void ScrollUp();
  void ScrollDown();

  // The ring slot of the newest entry for a write index (taken modulo 50).
  [[nodiscard]] static u32 NewestSlot(u32 writeIndex, bool firstSlotInUse);

  CBattleLogCursor* cursor = nullptr;
  CBattleLogEntryPart* entries[kMenuLogEntries] = {};
  CMenuMapPanel* mapPanel = nullptr;
  u32 entryCount = 0;
  i32 firstVisible = -1;
  i32 lastVisible = -1;

 private:
  void PlaceRows(u32 first, u32 rows);
  bool m_cursorClosing = false;
};

[[nodiscard]] CMenuWindow* CreateBattleLogPage(orgl::IMemoryAllocator* allocator);
