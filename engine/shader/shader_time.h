#pragma once
// The shared shader time block of the global shader state manager: time,
// cycle count, period and the last step. Both the battle renderer and the
// war map's renderer step it.
#include "platform/types.h"

namespace orgl {

// Adds `step` to the time, wrapping it at the period and counting the
// cycles; nothing without a state manager.
void AdvanceShaderTime(f32 step);

}  // namespace orgl
