/*
 * Clamps cloud sizes, limits, levels and counts into range and turns rates into finite factors,
 * with 0 standing in where a division has no usable result.
 */
#include "game/stage/stage_cloud_inputs.h"

#include <cmath>

namespace {

f32 Clamp(f32 v, f32 lo, f32 hi) {
  if (!(v >= lo)) return lo;  // NaN too
  return v > hi ? hi : v;
}

}  // namespace

f32 ClampCloudSize(f32 size) { return size >= kStageCloudMinSize ? size : kStageCloudMinSize; }

f32 CloudSizeRatio(f32 newSize, f32 oldSize) { return ClampCloudSize(newSize) / ClampCloudSize(oldSize); }

f32 CloudAngleTurns(f32 degrees, f32 size) { return degrees * 0.017453292f / 6.2831855f * size; }

f32 CloudRateRatio(f32 value, f32 oldRate) {
  if (oldRate == 0.0f) return 0.0f;
  const f32 r = value / oldRate;
  // A tiny old rate can still overflow the quotient to infinity.
  return std::isfinite(r) ? r : 0.0f;
}

f32 CloudParticleRate(f32 value) {
  if (value == 0.0f) return 0.0f;
  const f32 r = 1.0f / (value * 30.0f);
  return std::isfinite(r) ? r : 0.0f;
}

void ClampCloudLimits(f32 limits[4]) {
  limits[3] = Clamp(limits[3], 0.0f, 1.0f);
  // Runs downwards because each limit is capped by the already clamped one above it: {0.5, 0.2,
  // 0.3, 2.0} becomes {0.2, 0.2, 0.3, 1.0}.
  for (i32 i = 2; i >= 0; --i) limits[i] = Clamp(limits[i], 0.0f, limits[i + 1]);
}

f32 ClampCloudAmount(f32 amount) { return Clamp(amount, 0.0f, 1.0f); }

u32 ClampCloudLevel(i32 level) {
  // Tested before the cast, which would turn -1 into a huge level.
  if (level < 0) return 0;
  return u32(level) > kStageCloudMaxLevel ? kStageCloudMaxLevel : u32(level);
}

u32 ClampCloudParticleCount(u32 count, u32 capacity) { return count < capacity ? count : capacity; }
