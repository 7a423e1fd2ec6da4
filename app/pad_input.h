#pragma once
// The game's pad input: one record a player with held, pressed and repeat
// words of game buttons, stick values with and without dead zone, and the
// hold counters behind the repeat rule (first frame, after 16 frames, then
// every 4).
#include "engine/core/standard_pad.h"
#include "game/session/shell_data.h"

// The pad-button table: game bit and standard button, in the order of the hold counters.
struct SPadButtonRow {
  u32 bit;
  u32 button;
};
extern const SPadButtonRow kPadButtonTable[16];

// Clears both records, opens a controller for each player with `desc` and
// picks its driver; always true.
[[nodiscard]] bool InitPads(const orgl::S_PAD_DESC* desc);
void UpdatePads();
// Drops each player's device.
void TermPads();
void SetPadVibration(PadInput* record, u32 motor, u32 frames, f32 strength);
// Sticks of a device (1/128 per step, y up positive); 0 inside the device's
// dead bands and for a device that is not connected.
void GetLeftStick(const orgl::CDX11StandardPad* device, f32* x, f32* y);
void GetRightStick(const orgl::CDX11StandardPad* device, f32* x, f32* y);
// The button, stick and stick-direction words of a record.
void ClearPadWords(PadInput* record);
