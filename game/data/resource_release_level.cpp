/*
 * Keeps one counter, clamped to 0-9 and separate from the hold level, for callers on the main
 * thread.
 */
#include "game/data/resource_release_level.h"

namespace {
i32 s_releaseLevel = 0;  // main thread only
}  // namespace

void RaiseResourceReleaseLevel() {
  if (s_releaseLevel < kMaxResourceReleaseLevel) s_releaseLevel += 1;
}

void LowerResourceReleaseLevel() {
  if (s_releaseLevel > 0) s_releaseLevel -= 1;
}

i32 GetResourceReleaseLevel() { return s_releaseLevel; }
