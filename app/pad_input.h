#pragma once
// The game's pad input: one record a player with held, pressed and repeat
// words of game buttons, stick values with and without dead zone, and the
// hold counters behind the repeat rule (first frame, after 16 frames, then
// every 4).
#include "engine/core/standard_pad.h"

// Game-button bits (pads and keyboard alike).
constexpr u32 kButtonSquare = 0x1;
constexpr u32 kButtonTriangle = 0x2;
constexpr u32 kButtonCross = 0x4;
constexpr u32 kButtonCircle = 0x8;
constexpr u32 kButtonL2 = 0x10;
constexpr u32 kButtonR2 = 0x20;
constexpr u32 kButtonL1 = 0x40;
constexpr u32 kButtonR1 = 0x80;
constexpr u32 kButtonL3 = 0x100;
constexpr u32 kButtonR3 = 0x200;
constexpr u32 kButtonSelect = 0x400;
constexpr u32 kButtonStart = 0x800;
constexpr u32 kButtonUp = 0x200000;
constexpr u32 kButtonRight = 0x400000;
constexpr u32 kButtonDown = 0x800000;
constexpr u32 kButtonLeft = 0x1000000;
constexpr u32 kButtonDpad = kButtonUp | kButtonRight | kButtonDown | kButtonLeft;

// Stick slots of the value arrays.
enum : u32 { kStickLeftX, kStickLeftY, kStickRightX, kStickRightY };

struct PadInput {
  u32 playerIndex;
  u32 held;            // down this frame
  u32 pressed;         // went down this frame, stick directions included
  u32 repeat;          // pressed plus auto-repeat of held buttons
  u32 pressedButtons;  // pressed without the stick directions
  f32 stick[4];        // dead-zoned, about -1..1, y up positive
  i32 stickInt[4];
  f32 rawStick[4];     // without dead zone
  i32 rawStickInt[4];
  orgl::CDX11StandardPad* device;
  u8 buttonHoldCounters[16];  // one per pad-button table row
  u8 stickHoldCounters[16];
  u32 stickHeld;  // direction bits from the left stick
  u32 stickPressed;
  u32 stickRepeat;
  u32 vibrationFrames[2];
  f32 vibrationStrength[2];
  u32 playerOption;  // per-player option byte of the system data
  u32 noDevice;      // 1 once a frame found no device: the player is skipped
};

// Player 1 and player 2.
extern PadInput g_PadInput[2];
extern u32 g_padsReady;
// Left-stick directions count as d-pad buttons (1 at start; flow states switch it).
extern u32 g_stickAsDpad;
// The decide button's bit (4); cancel is the other of 0x4 and 0x8.
extern u32 DecideButtonMask;
inline u32 CancelButtonMask() { return DecideButtonMask == kButtonCross ? kButtonCircle : kButtonCross; }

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
