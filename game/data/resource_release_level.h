#pragma once
// The release level of the resource caches (0-9): a flow state that owns a
// resource level raises it when it is made and lowers it when it ends.
#include "platform/types.h"

constexpr i32 kMaxResourceReleaseLevel = 9;

// Adds 1 unless the level is 9.
void RaiseResourceReleaseLevel();
// Subtracts 1 unless the level is 0.
void LowerResourceReleaseLevel();
i32 GetResourceReleaseLevel();
