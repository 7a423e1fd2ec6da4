#include "game/menu/menu_services.h"

SMenuServices g_MenuServices{};

namespace menu {

u32 DecideButtonMask() {
  const u32 mask = g_MenuServices.decideButtonMask ? g_MenuServices.decideButtonMask() : 0;
  return mask ? mask : 4;
}
u32 CancelButtonMask() { return DecideButtonMask() == 4 ? 8 : 4; }

const SUiSpriteRecord* CustomCharaPortrait() {
  return g_MenuServices.customCharaPortrait ? g_MenuServices.customCharaPortrait() : nullptr;
}

}  // namespace menu
