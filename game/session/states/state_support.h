#pragma once
// What the title, save and scene states share: the system texts by role,
// the shared menu group set and the virtual screen.
#include "platform/types.h"

class CUiResourceGroup;
class CUiResourceGroupSet;

namespace states {

constexpr f32 kVirtualWidth = 1920.0f;
constexpr f32 kVirtualHeight = 1080.0f;
constexpr f32 kFadeSeconds = 0.25f;
constexpr u32 kMusicStopMs = 500;

// The UI system's HUD group (sheets 17218-17222, 16747, 18379).
constexpr u32 kHudGroupIndex = 2;
CUiResourceGroup& HudGroup();

// The system text of a role (ESystemTextRole); "" without a provider.
const char* SystemText(u32 role);

// The menu pages' on-demand pictures while the title runs: set up by the
// title, emptied by the screens that leave (the save screen, the title).
CUiResourceGroupSet& SharedMenuGroups();
void UnloadSharedMenuGroups();

}  // namespace states
