#pragma once
// The shop's lists and panels:
//   CShopItemList       the materials of the buy and sell pages: one row a
//                       material with its stars, price and new badge, and a
//                       quantity mode in which a number label beside the
//                       cursor row picks how many (a press wraps at the ends,
//                       a hold stops, left and right move by ten).
//   CShopRecipeList     the craft page's recipes, the same list with the
//                       recipe picture and the product's name.
//   CShopItemInfoPart   the name, owned count and description of the
//                       material under the cursor.
//   CRecipeMaterialList the materials a recipe needs, with the owned and
//                       needed counts; it takes the cursor while focused.
// Rows hold item or recipe ids from the tables; ids outside the tables
// draw nothing. Main thread only.
#include "game/ui/lists/menu_list.h"
#include "game/ui/parts/icon_parts.h"

class CUiNumberLabel;

struct SShopListRow {
  u32 noBadge;  // 1: the row never shows the new badge
  i32 id;       // item or recipe id; -1 free
  i32 value;    // the price shown; -1 free
  u32 altName;  // 1: the row's text is the list's alternative text
};

class CShopItemList : public CMenuListEx {
 public:
  static constexpr u32 kMaxRows = 130;
  static constexpr u32 kBadgeCells = 32;
  enum : u32 { kQuantityOff = 0, kQuantityOn = 1 };
  static constexpr u32 kMaxItemId = 285;

  CShopItemList();

  // The badge cells and the quantity label; rows cleared, quantity mode off.
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // The badge cells and the label, then the list's own update.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;
  // Quantity mode on: the quantity keys (3 when the quantity changed);
  // off: the list's cursor.
  using CMenuListEx::UpdateInput;
  u32 UpdateInput(u32 player) override;

  // The next row record and its text; false (nothing added) once 130 rows
  // exist. An id above 129 gets the empty text and a disabled row.
  bool AddRow(i32 id, i32 value, u32 altName, u32 noBadge);
  // Every record free, then the list's rows.
  void ClearRows();
  // Quantity 1; mode 1 opens the label beside the cursor row with the
  // maximum, mode 0 closes it.
  void SetQuantityMode(u32 mode, i32 maximum);
  void SetQuantityLabelEnabled(u32 on) { labelEnabled = on; }
  void SetQuantityLabelRect(const f32 r[4]);

  // The price row n shows: its value, times the quantity on the cursor row
  // while a quantity is chosen.
  i32 ShownPrice(u32 n) const;
  // The unit column (1) shows while no quantity is chosen.
  bool ShowsUnitColumn() const { return quantityMode == kQuantityOff; }
  // The id of the cursor row; -1 past the rows.
  i32 CursorId() const;
  bool HasRows() const { return count > 0; }

  SShopListRow rows[kMaxRows];
  CUiNumberLabel* quantityLabel = nullptr;
  CSpriteCell badges[kBadgeCells];
  u32 quantityMode = kQuantityOff;
  u32 quantity = 1;
  i32 quantityMax = -1;
  u32 labelEnabled = 0;
  const char* altText = "";

 protected:
  // Where the label goes beside the cursor row, relative to the list, and
  // the badge cells' first rectangle.
  f32 m_labelOrigin[2] = {672, 66};
  f32 m_badgeOrigin[2] = {-12, 84};
  // The row's text width limit in text heights.
  f32 m_widthInHeights = 10;

 private:
  void PlaceQuantityLabel();
};

class CShopRecipeList : public CShopItemList {
 public:
  static constexpr u32 kRecipeImageBase = 16353;

  CShopRecipeList();

  void Draw(u32 layer) override;
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;

  // Row {0, recipe, -1, 0}: the product's name, enabled while the recipe can
  // be made; a negative or unknown recipe gets the empty text, disabled.
  bool AddRecipeRow(i32 recipe);
  // Every row's enabled flag from the owned materials.
  void RefreshEnabled();
};

class CShopItemInfoPart : public CMenuPart {
 public:
  enum : i32 { kMaterial = 0, kCategory1 = 1, kFrameOnly = 2 };
  static constexpr f32 kWidth = 870, kHeight = 216;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Draw(u32 layer) override;
  // A material (-1: the frame and lines only).
  using CMenuObject::Show;
  void Show(i32 index, u32 isShown) {
    kind = kMaterial;
    index_ = index;
    shown = isShown;
  }
  void SetPosition(f32 x, f32 y);

  i32 kind = kMaterial;
  i32 index_ = -1;
  u32 shown = 0;
};

class CRecipeMaterialList : public CMenuCursor {
 public:
  static constexpr u32 kSlots = 4;
  static constexpr f32 kWidth = 750, kHeight = 480, kFocusedHeight = 606;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // The transition; while focused and open, the cursor over the used slots.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Stores both; the cursor runs over the recipe's used slots.
  void SetRecipe(i32 recipe, u32 quantity);
  void SetPosition(f32 x, f32 y);
  // The recipe's slots holding a material (ids of 130 or more are empty),
  // shown packed; 0 for none.
  u32 UsedSlots() const;
  // The owned count of the n-th used slot is below its needed count for one
  // product.
  bool IsShort(u32 n) const;

  i32 recipe = -1;
  u32 quantity = 0;
  u32 focused = 0;
};

CShopItemList* CreateShopItemList(orgl::IMemoryAllocator* allocator);
CShopRecipeList* CreateShopRecipeList(orgl::IMemoryAllocator* allocator);
CShopItemInfoPart* CreateShopItemInfoPart(orgl::IMemoryAllocator* allocator);
CRecipeMaterialList* CreateRecipeMaterialList(orgl::IMemoryAllocator* allocator);
