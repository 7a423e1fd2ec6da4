#pragma once
// CGlossaryList: the glossary page's list of terms, each row a value and a
// term with the term's name as its text. Sorted insertion orders rows by
// folded name: ASCII capitals lowered, a two-byte sequence starting 0xC5
// read as one letter (0x8C/0x8D "o", 0xAA/0xAB "u", any other "z"),
// compared byte by byte as unsigned, a prefix first; a new term goes
// before an equal one. Names are folded as they are compared, whole, so a
// name of any length compares right. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/menu/system/glossary_data.h"
#include "game/ui/lists/menu_list.h"

class CSpriteCell;

namespace glossary {
// <0, 0 or >0 as a's folded name sorts before, with or after b's.
int CompareFolded(const char* a, const char* b);
// The categories (0-3, in order) that have at least one known term; the count.
u32 FindKnownCategories(u32 out[kCategoryCount]);
// The category tab's label: entry 389 + category of list 6 of the menu bank.
constexpr u32 kCategoryLabelList = 6, kFirstCategoryLabel = 389;
}  // namespace glossary

class CGlossaryList : public CMenuListEx {
 public:
  static constexpr u32 kMaxRows = glossary::kTermCount;
  static constexpr i32 kFitWidth = 432;

  static constexpr u32 kMarkCells = 32;
  static constexpr f32 kMarkWidth = 96, kMarkHeight = 48;
  static constexpr f32 kMarkOffset[2] = {-28, -10};

  // Fit-to-width row texts; the new marks made and opened.
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // The list, then a new mark on each visible row whose term is new.
  void Draw(u32 layer) override;

  // Rows cleared (with the base's row reset).
  void ResetTerms();
  // Nothing once the list has 500 rows. Unsorted: appended; sorted: before
  // the first row whose folded name is greater than or equal to the term's.
  void AddTerm(u32 value, u32 term, bool sorted);
  // Every known term of the category, sorted, in term order.
  void FillCategory(u32 category);
  // The term of row n; -1 past the rows.
  i32 GetTerm(u32 row) const { return row < count ? static_cast<i32>(terms[row]) : -1; }

  u32 values[kMaxRows] = {};
  u32 terms[kMaxRows] = {};
  CSpriteCell* marks[kMarkCells] = {};
};

CGlossaryList* CreateGlossaryList(orgl::IMemoryAllocator* allocator);
