#pragma once
// CMenuCharaList: the one list of playable charas every character choice
// shows. A column of rows 72 high (portrait, name, optional cost, optional
// value column, new or animated badges) over the extended list's cursor,
// entry table and enabled flags, with its own scroll bar and ten badge
// cells.
//
// Filling, in this order: Reset, one of the eight set-ups (style flags),
// AddCandidate for each chara offered, Commit (sorted by display order into
// the rows), then the base's SetSelection on the row to preselect, and
// PlaceBadges when animated badges show. AppendChara and AppendPerson add
// rows directly instead. Without duplicates kept, the charas of one link
// group share one row: the player-slot chara (the selection state's pair)
// takes its group's row. A page reads its choice with
// GetCharaListSelection. Main thread only.
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/icon_parts.h"

struct SCharaListRow {
  static constexpr u32 kNameBytes = 256;
  char name[kNameBytes];  // UTF-8, terminated; cut on a character boundary
  u32 chara;              // 70: none
  i32 personRecord;       // in the person index table; -1: none
  u32 valueA;             // the value column (or pips)
  u32 valueB;             // non-zero: a new or animated badge
};

class CMenuCharaList : public CMenuListEx {
 public:
  static constexpr u32 kMaxRows = 256;
  static constexpr u32 kMaxCandidates = 69;
  static constexpr u32 kBadgeCells = 10;  // also the most rows shown
  static constexpr u32 kNoChara = 70;
  static constexpr f32 kRowHeight = 72;
  static constexpr u32 kCaptionList = 6;

  CMenuCharaList();

  // Every row's chara 70, then the plain list's Init.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator*) override {}
  // The scroll bar, the badge cells (animated badges), then the list's
  // transitions and both cursors' input.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // ---- filling
  // Rows, candidates and order emptied, no caption, the default flags
  // (image-bank portraits, titled names, duplicates kept), the base's rows.
  void Reset();
  // The eight set-ups: each sets its style flags, opens and attaches the
  // scroll bar and empties the candidates.
  void SetupPortraits();               // equipment pages
  void SetupBadges(u32 nameMode);      // non-zero: titled names
  void SetupTitledBadges();            // costume screen
  void SetupValueColumn(u32 kind);     // caption kind 0-3 (2: pips)
  void SetupImagePortraits(u32 nameMode);
  void SetupPlain();
  void SetupCosts();
  void SetupCharaPortraits();
  // Adds chara with its values, or lets it take its group's place; the same
  // chara twice, and a 70th candidate, are refused.
  void AddCandidate(u32 chara, u32 valueA, u32 valueB);
  bool HasCandidate(u32 chara) const;
  // The candidates by display order (equal orders as offered) into the rows.
  void Commit();
  // A row appended as it is; false past 256 rows.
  bool AppendChara(u32 chara, u32 valueA, u32 valueB);
  bool AppendPerson(i32 personRecord);
  void SetRowValues(u32 row, u32 valueA, u32 valueB);
  // At most 10 (one badge cell a row shown).
  void SetVisibleRows(u32 n);
  // Badge cell i beside shown row i, shown.
  void PlaceBadges();

  u32 GetCandidateCount() const { return candidateCount; }
  const SCharaListRow& GetCandidate(u32 n) const { return candidates[n < kMaxCandidates ? n : 0]; }

  SCharaListRow rows[kMaxRows];
  CMenuScrollBar listBar;
  CSpriteCell badges[kBadgeCells];
  const char* caption = nullptr;  // the value column's
  u32 showCosts = 0;
  u32 showPortraits = 0;
  u32 bankPortraits = 1;
  u32 showValues = 0;
  u32 valuesAsPips = 0;
  u32 showNewBadges = 0;
  u32 showAnimatedBadges = 0;
  u32 titledNames = 1;
  u32 keepDuplicates = 1;
  u32 personRows = 0;
  u32 candidateCount = 0;
  u32 visibleLimit = kBadgeCells;
  u32 order[kMaxCandidates];
  SCharaListRow candidates[kMaxCandidates];

 private:
  void AttachBar();
  // The row of chara c: its person record and its name (titled or plain).
  void FillCharaRow(SCharaListRow& row, u32 chara, u32 valueA, u32 valueB, bool titled) const;
  // Cursor and bar ranges after the rows changed.
  void SetRowRange(bool cursorToTop);
  const SUiSpriteRecord* GetPortrait(const SCharaListRow& row) const;
  void DrawRow(const SCharaListRow& row, u32 n, u32 i, f32 x, f32 y, bool active, u8 alpha, u32 layer);
};

// The width a page gives the list: size x 6 + 300, 216 more for each column.
f32 CalcCharaListWidth(f32 textSize, bool columnA, bool columnB);

CMenuCharaList* CreateCharaList(orgl::IMemoryAllocator* allocator);
// The chara of the row at the list's active selection; 70 past the rows.
i32 GetCharaListSelection(const CMenuCharaList& list);
