#pragma once
// The pad as the mini-games read it: pad 0 only, from the UI's pads
// (g_UiServices.input), and the decide and cancel bits of the game's button
// setting (g_MiniGameServices.input).
#include "platform/types.h"

struct SMiniGamePad {
  u32 pressed = 0;  // went down this frame; cursors wrap at their ends
  u32 repeat = 0;   // pressed, then repeated while held; cursors stop
  f32 stickX = 0;   // left stick, -1..1 after the dead zone
  f32 stickY = 0;   // positive is up
};

// Bits besides decide and cancel.
constexpr u32 kMiniGameButton1 = 0x1, kMiniGameButton2 = 0x2, kMiniGameButton8 = 0x8;
constexpr u32 kMiniGameUp = 0x200000, kMiniGameRight = 0x400000, kMiniGameDown = 0x800000,
              kMiniGameLeft = 0x1000000;

// Pad 0 now (all zero without input).
SMiniGamePad MiniGamePad();
// 4 unless the setting says otherwise.
u32 MiniGameDecideBit();
// 4 when decide is 8, else 8.
u32 MiniGameCancelBit();
inline bool MiniGamePressed(const SMiniGamePad& pad, u32 bits) { return (pad.pressed & bits) != 0; }
