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

void RefreshSceneRenderSettings(u32 flag) {
  if (g_MenuServices.refreshSceneRenderSettings) g_MenuServices.refreshSceneRenderSettings(flag);
}

void StopVoice(u32 channel, u32 fadeMs, u32 flush) {
  if (g_MenuServices.stopVoice) g_MenuServices.stopVoice(channel, fadeMs, flush);
}

bool IsKeyDown(u32 code) { return g_MenuServices.isKeyDown && g_MenuServices.isKeyDown(code); }
bool AnyKeyDown() { return g_MenuServices.anyKeyDown && g_MenuServices.anyKeyDown(); }
u32 KeySlotCode(u32 slot) { return g_MenuServices.keySlotCode ? g_MenuServices.keySlotCode(slot) : 0; }

}  // namespace menu
