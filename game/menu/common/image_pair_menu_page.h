#pragma once
// CImagePairMenuPage: the base of the camp screens' top pages. One
// image-pair panel (child 0, layer 7, not opened with the page: the page
// fills it and opens it by selecting) and the entry the root wants the
// cursor on when the page next opens. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/lists/image_pair_panel.h"

class CImagePairMenuPage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;

  // The entry (or entry id) the cursor starts on; set before the page opens.
  void SetPreselect(u32 entry) { preselect = entry; }

  CImagePairPanel* panel = nullptr;
  u32 preselect = 0;
};

// The id of the panel's selected entry, which every root's result handler
// reads; -1 without a panel or a selected entry.
i32 GetPanelSelectionId(const CImagePairPanel* panel);
