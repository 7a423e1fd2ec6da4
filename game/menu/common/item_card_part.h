#pragma once
// CItemCardPart: the product card of the craft page, the item detail panel
// (in its mode without the title row) showing one category-1 item, or
// nothing. Main thread only.
#include "game/menu/common/item_detail_panel.h"

class CItemCardPart : public CItemDetailPanel {
 public:
  // Category-1 index 0-55, or -1 (or any other index) for nothing; drawn
  // only while `shown`.
  void SetItem(i32 index, u32 isShown);
  void Draw(u32 layer) override;

  i32 index = -1;
  u32 shown = 0;
};

CItemCardPart* CreateItemCardPart(orgl::IMemoryAllocator* allocator);
