#pragma once
// CItemList: the scrolling list of the item pages. One row per item (its
// name, with the stars column its rank stars, and the owned count); in
// count selection a number label beside the selected row picks how many of
// the item to use. The row records (item, count, badge) are the page's to
// fill through AddRow and to read back; the badge is never drawn.
//
// Also here, shared with other families: GetActiveSelection (the selection
// of a list), CreateNumberLabel and CreateItemList. The destructor every
// list class shares is the C++ one of CMenuList: nothing of its own.
// Main thread only.
#include "game/ui/lists/menu_list.h"

class CUiNumberLabel;

struct SItemListRow {
  u32 itemId;
  i32 count;
  u32 badge;
};

class CItemList : public CMenuListEx {
 public:
  static constexpr u32 kMaxRows = 286;  // one per item id
  static constexpr u32 kEmptyItem = 70;  // the item id of a row record not written
  enum : u32 { kBrowse = 0, kCountSelect = 1, kNotInitialised = 2 };
  enum : u32 { kPlainColumns = 0, kStarColumns = 1 };
  // The use-limit item: a count of 0 shows it in colour 3.
  static constexpr u32 kLimitItem = 102;

  CItemList();

  // Rows reset, browse mode, the count label made (false when it cannot be).
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // The base list's, then the count label's timers.
  u32 Update(f32 dt) override;
  // Without rows only the frame; else the rows, the header texts (stars
  // columns), each row's stars and count, and in count selection the count
  // label beside the selected row one layer up.
  void Draw(u32 layer) override;
  void DrawRows(const f32 offset[2], u32 layer) override;
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;
  // Browse: the base list's. Count selection: up and down step by one (a
  // press wraps, a repeat stops), left and right by ten (stopping at 1 and
  // the owned count); 3 when the chosen count changed.
  using CMenuListEx::UpdateInput;
  u32 UpdateInput(u32 player) override;

  // No rows and no row records (the base list's ResetRows keeps the records).
  void ClearItemRows() {
    ResetRows();
    ResetItemRows();
  }
  // Row n = the item count: the item's name goes into the entry table. False
  // (nothing added) for an item outside the table or past 286 rows.
  bool AddRow(u32 item, i32 count, u32 badge);
  // The item of the row at the active selection; 70 past the rows written.
  u32 GetSelectedItemId() const;
  // Browse or count selection, the column set and the header variant.
  void SetMode(u32 mode, u32 columns, u32 header);
  // The owned count the count selection runs to: the stock of the selected
  // item.
  i32 GetSelectedOwnedCount() const;

  SItemListRow rows[kMaxRows];
  i32 chosenCount = 0;
  u32 listMode = kNotInitialised;
  u32 starsAndHeader = 0;
  u32 headerVariant = 1;
  CUiNumberLabel* countLabel = nullptr;

 private:
  void ResetItemRows();
  // The count's rectangle (left, top, right, bottom) in row n of the page.
  void GetCountRect(i32 n, f32 out[4]) const;
};

// The player cursor the list is read by: player 1's, or player 2's when
// only player 2 takes part.
u32 GetActiveSelection(const CMenuList& list);

CUiNumberLabel* CreateNumberLabel(orgl::IMemoryAllocator* allocator);
CItemList* CreateItemList(orgl::IMemoryAllocator* allocator);
