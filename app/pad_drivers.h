#pragma once
// The pad drivers: each rewrites a controller's freshly read state in place
// into the standard layout (face buttons 0-3, shoulders 4-5, triggers 6-7,
// stick presses 8-9, back 10, start 11, d-pad 21-24; left stick on X/Y,
// right stick on Z / Z rotation). One is chosen per controller by its
// product word (USB vendor id | product id << 16).
#include "engine/core/standard_pad.h"

void PadDriverXInputClass(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);
void PadDriverXboxOne(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);
void PadDriverDualShock4(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);
void PadDriverDualShock3(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);
void PadDriver0583A021(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);
void PadDriverHat(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);
void PadDriverXInputFirst(plat::DIJOYSTATE2* state, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh);

orgl::PadMapper SelectPadDriver(u32 productWord);
// Hands the engine the drivers for the products its own table leaves to the game.
void RegisterEnginePadMappers();

// Buttons 21-24 from the first hat.
void ApplyHatToDpad(plat::DIJOYSTATE2* state);
// The XInput pad's buttons and sticks in the standard layout (every other
// button cleared; sticks / 256 with Y negated).
void ApplyXInputState(const plat::XINPUT_GAMEPAD& pad, plat::DIJOYSTATE2* state);
// ApplyXInputState with the first XInput user (0-3) that answers; false when none does.
bool ApplyFirstXInputPad(plat::DIJOYSTATE2* state);
