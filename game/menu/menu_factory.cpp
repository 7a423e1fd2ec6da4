#include "game/menu/menu_factory.h"

#include "game/menu/menu_services.h"
#include "game/ui/ui_services.h"

void CMenuStandInPage::UpdateInput(f32) {
  if (!(UiGetPad(param).pressed & menu::CancelButtonMask())) return;
  UiPlaySe(kSeCancel);
  CloseWithResult(2);
}

CMenuWindow* CreateMenuStandInPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMenuStandInPage>(allocator);
}

CMenuObject* CreateMenuStandInPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMenuStandInPart>(allocator);
}
