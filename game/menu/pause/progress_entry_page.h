#pragma once
// CProgressEntryPage: the campaign's started progress entries, those under
// way (states 2-3) before those finished (4 and above), each group by its
// sort key, highest first. The cursor's entry shows in a detail panel with
// its person and unlock texts. No decide; cancel (result 2) is the only end.
// The list is rebuilt each time the page opens. Main thread only.
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_window.h"

class CEntryDetailPanel;

class CMenuScrollBar;

// Bytes of a 44-byte progress entry row read by the page.
namespace progress_entry {
constexpr u32 kKindByte = 0, kPersonByte = 18, kDonePersonByte = 30, kListableByte = 40;
constexpr u32 kUnlockByte = 41, kDoneUnlockByte = 42, kSortKeyByte = 43;
constexpr u8 kNeverListedKind = 2, kListableBit = 0x80;
// Row byte n of entry `entry`; 0 without the table.
u8 RowByte(u32 entry, u32 n);
// Listed at all: listable bit, not kind 2, state 2 or more.
bool IsListed(u32 entry);
}  // namespace progress_entry

class CProgressEntryList : public CMenuCursor {
 public:
  static constexpr u32 kCapacity = 128;
  static constexpr u32 kVisibleRows = 12;
  static constexpr f32 kRowStep = 48;
  static constexpr f32 kNameRoom = 540;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator*) override { return true; }
  u32 Update(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void Draw(u32 layer) override;

  // The two groups, sorted, and the bar's range; the list opens.
  void Rebuild(u32 player);
  // The entry under the cursor; -1 when none.
  i32 CursorEntry() const;
  // The size (36 down) at which the name is at most 540 wide.
  static f32 FitNameSize(const char* name);

  i32 ids[kCapacity];
  CMenuScrollBar* bar = nullptr;  // the page's
  u32 player = 0;
  u32 topRow = 0;

 private:
  void Append(const u32* entries, u32 n);
};

class CProgressEntryDetail : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  void Set(i32 id, u32 entryState) {
    entry = id;
    state = entryState;
  }

  // The person record and unlock entry shown: bytes 30/42 in state 3, 18/41 otherwise.
  static u32 PersonRecordOf(u32 entry, u32 state);
  static u32 UnlockOf(u32 entry, u32 state);
  // The person's name; empty for a record past the person table.
  static void PersonText(u32 record, char* out, u32 outSize);

  i32 entry = -1;
  u32 state = 0;
};

class CProgressEntryPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 164;
  static constexpr i32 kIconGroup = 72;
  static constexpr u32 kEmptyText = 400;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  CProgressEntryList* list = nullptr;
  CProgressEntryDetail* detail = nullptr;
  // The field menu's entry detail panel, above the detail.
  CEntryDetailPanel* goalPanel = nullptr;
  CMenuScrollBar* bar = nullptr;
  u32 hasSelection = 0;

 private:
  void Select();
};

[[nodiscard]] CMenuWindow* CreateProgressEntryPage(orgl::IMemoryAllocator* allocator);
