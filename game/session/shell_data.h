#pragma once
// What the shell (app/) fills and the session reads as plain data: the two
// game heaps (carved from the game block by SetupHeaps), the players' pad
// records (UpdatePads) and the window's first-ready flag. Defined here so
// that nothing in the session reaches above it.
#include "engine/core/memory.h"
#include "engine/core/standard_pad.h"

extern orgl::CSafeMemoryAllocator g_MainHeap;   // global new, game objects
extern orgl::CSafeMemoryAllocator g_FileHeap;   // loaded files, archive buffers

// The main heap's largest free block as the flow states weigh it before a
// movie (its own answer unless a test reports another).
u64 MainHeapLargestFree();

namespace test {
// MainHeapLargestFree answers `bytes` (~0: the heap's own answer again).
void ReportMainHeapLargestFree(u64 bytes);
}  // namespace test

// Set by the title state when it is first entered; the window reads it.
extern u32 g_FirstReady;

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
