#pragma once
// Pages 5 and 6 of the library screen. The war list: the wars of one
// chapter the player has opened (those not yet cleared listed but refused),
// each choosable war with its goals as achieved/total digit cells, the
// scenario panel of the war under the cursor and a chapter tab. The war
// record: one war's goals (at most 15) with names, badges, portraits and
// the description under the cursor, composed from the scenario's event
// data, a header to flip between the chapter's cleared wars, and the
// counters. Main thread only.
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/library/library_parts.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuScrollBar;
class CScenarioInfoPanel;

namespace library {
constexpr u32 kWarListRows = 10;  // the goal counters' rows
constexpr u32 kEventDataBytes = 131072;
constexpr u32 kMaxGoals = 15;
constexpr u32 kVisibleGoals = 7;
}  // namespace library

// The typed entry list with each choosable war's goal counts.
class CWarList : public CTypedEntryList {
 public:
  void Draw(u32 layer) override;

  u32 achieved[library::kWarListRows] = {};
  u32 totals[library::kWarListRows] = {};
  i32 firstShown = -1;
};

class CWarListHeader : public CMenuPart {
 public:
  void Draw(u32 layer) override;
};

class CLibraryWarListPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 261;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void OnClose() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The chapter shown and the cursor on the war of row `row` of the
  // chapter's war list (the list leaves unopened wars out).
  void SetChapter(i32 newChapter, i32 row);
  // The row of the selected war within the chapter's war list; 0 without one.
  u32 SelectedChapterRow() const;
  void FillWarList(i32 row);
  void BuildTab();
  // The war of the selected row; -1 without one.
  i32 SelectedWar() const;
  bool IsRowChoosable(u32 row) const;

  i32 chapter = -1;
  i32 shownWar = -1;
  i32 lastWar = -1;
  CMenuDialog tab;
  CWarListHeader* header = nullptr;
  CScenarioInfoPanel* panel = nullptr;
  CWarList* list = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  CCompletionPart* completion = nullptr;
  u32 tabChapters[13] = {};
  u32 tabCount = 0;
  u32 tabIndex = 0;

 private:
  void ShowSelectedWar();
};

// One goal row of the war record.
class CWarGoalRow : public CMenuObject {
 public:
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  u32 Goal() const { return firstGoal + goal; }
  bool IsRevealed() const;
  bool IsAchieved() const;

  u32 highlight = 0;
  f32 position[2] = {0, 0};
  u32 goal = 0;
  u32 firstGoal = 0;
  SMenuGoalText text = {};
};

// The goal cursor: 7 rows at a time, the frame, the separators, the heading,
// the achieved/total counter and, past 7 goals, the scroll bar.
class CWarGoalCursor : public CMenuCursor {
 public:
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // 3 when the cursor moved.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Setup(i32 player, u32 goals, u32 newAchieved, u32 newTotal);

  CMenuScrollBar* scrollBar = nullptr;
  u32 firstRow = 0;
  u32 achieved = 0;
  u32 total = 0;
};

// Where a scenario's event data comes from: the archive by file id, the
// extra content by event index. Each fills at most `capacity` bytes and
// answers the size read, 0 on failure.
struct SWarEventReader {
  u32 (*readArchiveFile)(u32 fileId, u8* buffer, u32 capacity);
  u32 (*readExtraContent)(u32 index, u8* buffer, u32 capacity);
};
SWarEventReader DefaultWarEventReader();

class CWarRecordPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 262;
  static constexpr u32 kRowSlots = 22;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  void SetWar(i32 newChapter, u32 newWar);
  // The row of the shown war within the chapter's list; 0 when not found.
  u32 GetWarRow() const;
  // Releases the lists, reads the scenario's event data (bounded to the
  // buffer) and hands it over; false when nothing was handed over.
  bool LoadScenarioEvents(u32 scenario);
  void LayoutWindow();
  void BuildHeader();

  i32 chapter = -1;
  u32 war = 0;
  CWarGoalCursor* cursor = nullptr;
  CWarGoalRow* rows[kRowSlots] = {};
  CCompletionPart* completion = nullptr;
  CMenuDialog header;
  i32 clearedWars[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  u32 clearedCount = 0;
  u32 shownIndex = 0;
  u32 goalCount = 0;
  i32 firstVisible = -1;
  i32 lastVisible = -1;
  u32 firstGoal = 0;
  u32 achieved = 0;
  u32 total = 0;
  SWarEventReader reader = DefaultWarEventReader();
  u32 lastLoadOk = 0;
};

CMenuWindow* CreateLibraryWarListPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateWarRecordPage(orgl::IMemoryAllocator* allocator);
