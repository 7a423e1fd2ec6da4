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
bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) {
  return g_MenuServices.moveMapCamera && g_MenuServices.moveMapCamera(x, y, z, seconds);
}

void SetMapIconShown(i32 place, u32 shown) {
  if (g_MenuServices.setMapIconShown) g_MenuServices.setMapIconShown(place, shown);
}

void FocusMapIcon(i32 place) {
  if (g_MenuServices.focusMapIcon) g_MenuServices.focusMapIcon(place);
}

u32 HudMapPins(u32 (&out)[8]) {
  if (!g_MenuServices.hudMapPins) return 0;
  const u32 n = g_MenuServices.hudMapPins(out);
  return n < 8 ? n : 8;
}

void QuitFromTitle() {
  if (g_MenuServices.quitFromTitle) g_MenuServices.quitFromTitle();
}

}  // namespace menu
