#pragma once
// CEquipTopPage: the equipment screen's menu. Five picture entries: raise
// or add attributes, remove attributes, make weapons, buy weapon copies and
// leave. Each entry is shown, greyed or hidden by the progress data
// (EquipMenuEntryState) and may carry a news badge (EquipMenuEntryHasNews).
// Decide on an available entry closes the page with 1 (the root reads the
// entry); cancel and the leave entry close it with 2; a greyed entry
// refuses. Main thread only.
#include "game/menu/common/image_pair_menu_page.h"

class CEquipTopPage : public CImagePairMenuPage {
 public:
  static constexpr u32 kEntryCount = 5;
  static constexpr u32 kLeaveEntry = 4;
  static constexpr u32 kCaption = 218;
  static constexpr i32 kIcon = 39;
  static constexpr i32 kHintStock = 83, kHintEnhance = 66;

  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  // The one-time hints of the stock and enhancement entries.
  u32 UpdateMain(f32 dt) override;

  // The entry under the cursor (0-4); 5 without one.
  u32 GetSelectedEntry() const;

  u32 entryState[kEntryCount] = {};
};

CMenuWindow* CreateEquipTopPage(orgl::IMemoryAllocator* allocator);
