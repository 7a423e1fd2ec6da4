#pragma once
// The battle's sky as the battle and field frame steps keep it in the
// battle main object: the hour of day from the battle clock and the weather
// band of the battle's weather setting, a new band blended in over 5
// seconds; and the world's sky parameters made from it.
#include "engine/core/maths.h"
#include "platform/types.h"

struct SBattleSky;

// The hour of day of `clock`; the band of `weatherSetting`
// (MapSettingToBand). The battle's first update takes its band at once; a
// band that differs from the one the sky is going to (the band in effect
// while no blend runs) becomes the target with a 5-second blend from 0, and
// `step` seconds advance a running blend, whose end puts the target in
// effect. Asking for the band already aimed at changes nothing.
void UpdateBattleSky(SBattleSky* sky, f32 clock, u32 weatherSetting, f32 step);

// The world's sky parameters: {hour of day, band in effect, target band,
// blend progress} and the blend's length in seconds (0 while none runs).
void GetBattleSkyParams(const SBattleSky& sky, orgl::S_FLOAT_VECTOR4* vector, f32* scalar);
