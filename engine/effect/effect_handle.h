#pragma once
// The handle through which game code steers a played effect.
#include "platform/types.h"

// Index 0-1023 names an instance slot; serial 0 is never issued.
struct EffectHandle {
  u32 serial;
  u32 index;
};
inline constexpr EffectHandle kInvalidEffectHandle{0, 0xFFFFFFFFu};
