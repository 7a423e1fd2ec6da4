#pragma once
// Angle helpers the talk-script runner's files share.
#include <cmath>

#include "platform/types.h"

inline constexpr f32 kTalkDegToRad = 0.017453292f;

// Taken into -180..180 degrees.
inline f32 WrapTalkDegrees(f32 degrees) {
  f32 d = std::fmod(degrees, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}
