#pragma once
// IEEE half floats for engine code (rounded to nearest even).
#include "platform/gpu/format.h"

namespace orgl {

inline u16 FloatToHalf(f32 value) { return plat::gpu::FloatToHalf(value); }
inline f32 HalfToFloat(u16 half) { return plat::gpu::HalfToFloat(half); }

}  // namespace orgl
