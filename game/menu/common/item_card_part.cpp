/*
 * Maps a category-1 index to an item id for the inherited detail panel, and draws only while an
 * item is set and shown.
 */
#include "game/menu/common/item_card_part.h"

#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/menu/menu_factory.h"

void CItemCardPart::SetItem(i32 k, u32 isShown) {
  const bool known = k >= 0 && static_cast<u32>(k) < kCategory1Count;
  index = known ? k : -1;
  shown = isShown;
  // Index 5 becomes kFirstCategory1Id + 5.
  CItemDetailPanel::SetItem(0, known ? kFirstCategory1Id + static_cast<u32>(k) : static_cast<u32>(kNoItem));
}

void CItemCardPart::Draw(u32 layer) {
  if (shown && index >= 0) CItemDetailPanel::Draw(layer);
}

CItemCardPart* CreateItemCardPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CItemCardPart>(allocator);
}
