/*
 * Creates the panel as the page's only child, destroys it at the end, and turns its cursor into an
 * entry id.
 */
#include "game/menu/common/image_pair_menu_page.h"

bool CImagePairMenuPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  // If this fails, a panel already created stays in the member for OnTerm.
  if (!panel || !AllocChildren(allocator, 1)) return false;
  SetChild(0, panel, kDefaultChildLayer, true, false, false, false);
  return true;
}

void CImagePairMenuPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  panel = nullptr;
}

i32 GetPanelSelectionId(const CImagePairPanel* panel) {
  return panel && panel->cursor < panel->count ? panel->entries[panel->cursor].value : -1;
}
