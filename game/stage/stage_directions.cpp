#include "game/stage/stage_directions.h"

#include <cassert>
#include <cmath>

namespace {

i32 TruncatedYawSteps(f32 yaw) {
  const f32 offset = yaw >= 0.0f ? 0.62831855f : -0.62831855f;
  const f32 steps = (yaw + offset) * 8.0f / 6.2831855f;
  // Outside i32 (or NaN) the truncation has no value.
  if (!(std::fabs(steps) < 2147483520.0f)) return 0;
  return static_cast<i32>(steps);
}

}  // namespace

u32 GetYawOctant(f32 yaw) { return static_cast<u32>(TruncatedYawSteps(yaw)) & 7u; }

u32 GetYawOctantMinus2(f32 yaw) { return (static_cast<u32>(TruncatedYawSteps(yaw)) - 2u) & 7u; }

void GetOctantLaunchDirection(u32 octant, orgl::S_FLOAT_VECTOR4* out) {
  assert(octant < 8);
  constexpr f32 s = 0.70710677f;
  static constexpr f32 kHorizontal[8][2] = {{-1, 0}, {-s, s}, {0, 1}, {s, s}, {1, 0}, {s, -s}, {0, -1}, {-s, -s}};
  // (x, 1, z) with a unit horizontal part has length sqrt(2).
  const f32* h = kHorizontal[octant & 7u];
  *out = {h[0] * s, s, h[1] * s, 0.0f};
}
