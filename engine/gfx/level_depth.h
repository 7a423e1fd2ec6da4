#pragma once
// The depth of a 2-D primitive for a small draw level.
#include <bit>
#include <cmath>

#include "platform/types.h"

namespace orgl {

// One unit in the last place above 2^-24 (bits 0x33800001).
inline constexpr f32 kLevelDepthStep = std::bit_cast<f32>(0x33800001u);

// The level clamped to 0-10 (below 0 and NaN count as 0), times the step in
// single precision. Level 5 is the default depth of a 2-D sprite.
inline f32 Get2DLevelDepth(f32 level) {
  if (!(level >= 0.0f)) level = 0.0f;
  if (level > 10.0f) level = 10.0f;
  return level * kLevelDepthStep;
}

}  // namespace orgl
