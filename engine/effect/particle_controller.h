#pragma once
// Controllers: records of a particle effect body's fourth table, prepared
// with the body, advanced every update and reached by commands of group
// 0x94. A controller keeps a clock and four parameter values that commands
// set and preparation restores:
//   0 u32 size (at least 48)   4 u32 flags (kept)   8 f32 elapsed (run time)
//   12 f32 P0-P3 current       28 f32 P0-P3 initial 44 (reserved)
#include "platform/types.h"

namespace orgl {

struct S_EFFECT_PARAM;

constexpr u32 kControllerElapsed = 8;
constexpr u32 kControllerParams = 12;
constexpr u32 kControllerInitialParams = 28;
constexpr u32 kControllerMinSize = 48;

// Elapsed 0, current parameters from the initial ones.
void InitController(u8* controller);
// Op 1 prepares again; op 6 sets a parameter from the value record the
// argument points at (ids 0-3 current, 4-7 initial; others ignored).
void ControllerCommand(u8* controller, u32 op, const void* argument);
void AdvanceController(u8* controller, f32 step);

}  // namespace orgl
