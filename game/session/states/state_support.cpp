/*
 * Gives the screens a system text that is never null, the HUD group from a fixed slot of a global
 * array, and one menu group set built on first use.
 */
#include "game/session/states/state_support.h"

#include "game/session/boot_states.h"
#include "game/ui/draw2d/sprite_group.h"

namespace states {

const char* SystemText(u32 role) {
  const char* text = g_BootServices.getSystemText ? g_BootServices.getSystemText(role) : nullptr;
  return text ? text : "";
}

CUiResourceGroup& HudGroup() { return g_UiResourceGroups[kHudGroupIndex]; }

CUiResourceGroupSet& SharedMenuGroups() {
  static CUiResourceGroupSet set;
  return set;
}

void UnloadSharedMenuGroups() {
  CUiResourceGroupSet& set = SharedMenuGroups();
  if (set.IsInitialized()) set.UnloadAll();
}

}  // namespace states
