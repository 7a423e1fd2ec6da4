#pragma once
// CTypedEntryList: the list the battle-entry screens (and the library's war
// list) use for things placed on the war map: unlock-list entries, wars and
// goals. Each row keeps its kind, its index, its map place and three words
// (chained, shown, new); the list draws per-row signs (kind icon, portrait,
// attention sign, chain links, new badge, cleared sign) and, in war mode,
// the two section headers with every row from the first side war on 47 px
// lower. Row i is item i of the list base. Main thread only.
#include "game/ui/lists/menu_list.h"

class CSpriteCell;
struct SUiSpriteRecord;

// The battle-entry lists' rows: common bar 54, bar 55 on a cursor row with
// an additive blink while input is on, and the entry row text.
class CEntryMenuList : public CMenuList {
 public:
  void DrawRowBar(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;
};

class CTypedEntryList : public CEntryMenuList {
 public:
  static constexpr u32 kRowCapacity = 255;
  enum : u32 { kUnlockEntry = 0, kWar = 1, kGoal = 2, kFree = 3 };
  static constexpr f32 kSideShift = 47.0f;
  static constexpr u32 kHudSheet = 17221;

  struct SRow {
    u32 kind = kFree;
    i32 value = -1;
    i32 place = -1;
    u32 chained = 0;
    u32 shown = 1;
    u32 isNew = 0;
  };

  // Rows at their defaults, centred texts, the badge cell (a failure fails).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The scroll bar and the badge cell, the transitions, and the row
  // transition while open and input is allowed. Answers 0.
  u32 Update(f32 dt) override;
  void DrawRows(const f32 offset[2], u32 layer) override;

  void ClearRows();
  // Each appends a row and its text; false (nothing added) when the list or
  // the rows are full, or the index is out of its table's range.
  bool AddUnlockEntry(u32 entry);
  bool AddGoal(u32 goal);
  bool AddWar(u32 war);
  // The first row at `place` becomes current; no such row leaves the cursor.
  void SelectPlace(i32 place);
  void SetShownByPlace(i32 place, u32 shown);
  void SetNewByPlace(i32 place, u32 flag);

  // The row record of item n; null past the rows.
  SRow* Row(u32 n) { return n < kRowCapacity ? &rows[n] : nullptr; }
  const SRow* Row(u32 n) const { return n < kRowCapacity ? &rows[n] : nullptr; }
  // Whether item n is a war row; its war in *war.
  bool IsWarRow(u32 n, i32* war = nullptr) const;
  // The attention rule of a row.
  static bool NeedsAttention(const SRow& row);

  SRow rows[kRowCapacity];
  CSpriteCell* badge = nullptr;
  u32 warMode = 0;
  u32 inputAllowed = 1;
  u32 quiet = 0;

 protected:
  void DrawKindIcon(const SRow& row, f32 x, f32 y, u32 layer, u8 alpha) const;
  void DrawPortrait(const SRow& row, f32 x, f32 y, u32 layer, u8 alpha) const;
  void DrawAttention(const SRow& row, f32 x, f32 y, u32 layer, u8 alpha) const;

 private:
  bool AppendRow(u32 kind, i32 value, i32 place, const char* text);
};

// The battle-entry lists' row text: size and height from the list; a text
// wider than 11 heights shrinks a step at a time (at most height - 1
// steps); colour 6 disabled, the selected style on a cursor row, else the
// list's colour; centred in the rectangle for alignment 2, else at its
// corner plus the list's text offsets.
void DrawEntryRowText(const CMenuList& list, u32 item, const f32 rect[4], bool highlighted, u32 layer);

// Sprite n of the HUD group's sheet; null while the group lacks the sheet.
const SUiSpriteRecord* GetEntrySheetSprite(u32 sheet, u32 n);

// CreateMenuObject's list; null when it cannot be made.
CTypedEntryList* CreateTypedEntryList(orgl::IMemoryAllocator* allocator);
