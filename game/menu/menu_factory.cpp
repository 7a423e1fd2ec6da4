#include "game/menu/menu_factory.h"

#include "game/menu/common/scroll_cursor.h"

void CMenuStandInPage::UpdateInput(f32) { (void)ClosePageOnCancel(this); }

CMenuWindow* CreateMenuStandInPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMenuStandInPage>(allocator);
}

CMenuObject* CreateMenuStandInPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMenuStandInPart>(allocator);
}
