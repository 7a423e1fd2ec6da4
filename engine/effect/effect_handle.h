#pragma once
// The handle through which game code steers an effect the game's effect
// manager plays. A plain value below every game folder, so that the stage
// and the battle hold handles without including the manager.
#include "platform/types.h"

// Index 0-1023 names an instance slot; serial 0 is never issued.
struct EffectHandle {
  u32 serial;
  u32 index;
};
inline constexpr EffectHandle kInvalidEffectHandle{0, 0xFFFFFFFFu};
