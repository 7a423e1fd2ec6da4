#pragma once
// The hold level of the game resource cache (0-9): a flow state that owns a
// resource level raises it when it is made and lowers it when it ends.
#include "platform/types.h"

constexpr i32 kMaxResourceHoldLevel = 9;

// Adds 1 unless the level is 9.
void RaiseResourceHoldLevel();
// Subtracts 1 unless the level is 0.
void LowerResourceHoldLevel();
i32 GetResourceHoldLevel();
