#pragma once
// Direction octants of stage objects: the octant of a yaw (for the two
// direction octants of a placed object) and the launch direction of an
// octant (45 degrees upward) for the pieces of destructible objects.
#include "engine/core/maths.h"
#include "platform/types.h"

// trunc((r +- 0.62831855) x 8 / 2 pi) AND 7, the sign of the offset
// following r; a yaw that does not fit an i32 gives 0.
u32 GetYawOctant(f32 yaw);
// The same truncation minus 2, AND 7.
u32 GetYawOctantMinus2(f32 yaw);
// The unit direction of octant 0-7 ((-1, 0, 0), (-s, 0, s), (0, 0, 1), ...
// turning through +z) raised to 45 degrees; w 0.
void GetOctantLaunchDirection(u32 octant, orgl::S_FLOAT_VECTOR4* out);
