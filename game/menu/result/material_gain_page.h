#pragma once
// The result screen's material gain page (page 6): one row per material the
// battle raised, with the count gained, over a grey panel; button 0x2
// shows the item detail panel for the selected material and hides it
// again. The rows are filled when the page opens, from the roster's counts
// against those kept when the battle began. Main thread only.
#include "game/data/item_data.h"
#include "game/menu/menu_factory.h"
#include "game/ui/lists/menu_list.h"

class CItemDetailPanel;

struct SMaterialGainRow {
  i32 id = -1;  // material or item id; -1 none
  u32 count = 0;
  u32 spare = 0;
};

// The rows and their counts, each count right-aligned 576 px from the row's left.
class CMaterialGainList : public CMenuListEx {
 public:
  static constexpr u32 kRows = 286;

  // Every row back to {-1, 0, 0}, then the list's own Init.
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;

  // False (nothing added) when full.
  bool AddRow(u32 id, u32 count, const char* name);
  void ClearRows();
  // The id of the selected row; -1 without rows.
  i32 SelectedId() const;

  SMaterialGainRow rows[kRows];
  u32 rowCount = 0;
};

class CMaterialGainPage : public CMenuWindow {
 public:
  static constexpr u32 kDetailButton = 0x2;
  static constexpr f32 kDetailRect[4] = {606, 387, 606 + 708, 387 + 306};
  static constexpr u32 kSeDetail = 17;
  static constexpr u32 kVisibleRows = 12;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // One row per material whose count rose since the battle began (none
  // without the battle's counts), named from the item table.
  void FillRows();
  bool IsDetailShown() const;

  CMaterialGainList* list = nullptr;
  CItemDetailPanel* detail = nullptr;
};
CMenuWindow* CreateMaterialGainPage(orgl::IMemoryAllocator* allocator);
