#pragma once
// CItemDetailPanel: the panel item pages show beside their list for the
// item under the cursor: the name on a name plate, a material's rank stars,
// and the description over three ruled lines. Mode 1 adds a title row
// above the plate; any other mode leaves it out and draws everything 30 px
// higher. The owner places it by overwriting its rectangle (left, top; the
// panel is 708 x 306) and hands it an item with SetItem; an item outside the
// table (-1 before the first) draws nothing at all. Main thread only.
#include "game/ui/menu/menu_object.h"

class CItemDetailPanel : public CMenuPart {
 public:
  static constexpr i32 kNoItem = -1;
  static constexpr f32 kWidth = 708, kHeight = 306;
  static constexpr u32 kTitleMode = 1;

  // The rectangle 0, 0 to 708, 306.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Draw(u32 layer) override;

  // Shown from the next Draw on.
  void SetItem(u32 newMode, u32 item) {
    mode = newMode;
    itemId = static_cast<i32>(item);
  }

  i32 itemId = kNoItem;
  u32 mode = 0;
};

// CreateMenuObject's panel; null when it cannot be made.
CItemDetailPanel* CreateItemDetailPanel(orgl::IMemoryAllocator* allocator);
