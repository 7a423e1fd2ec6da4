/*
 * Keeps one counter between 0 and 9 that stops at both ends instead of wrapping.
 */
#include "game/data/resource_hold.h"

namespace {
i32 s_holdLevel = 0;  // main thread only
}  // namespace

void RaiseResourceHoldLevel() {
  if (s_holdLevel < kMaxResourceHoldLevel) s_holdLevel += 1;
}

void LowerResourceHoldLevel() {
  if (s_holdLevel > 0) s_holdLevel -= 1;
}

i32 GetResourceHoldLevel() { return s_holdLevel; }
