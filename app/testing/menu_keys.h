#pragma once
// A scripted player's menu keys for the whole-program road tests: one key
// at a time, down for a frame, up for the next, then a rest of three
// frames; the keys are player 1's default keys of the game's buttons.
#include <gtest/gtest.h>

#include "app/input_mapper.h"
#include "platform/input.h"

namespace talv::testing {

// Player 1's menu buttons (the input mapper's map bits).
constexpr u32 kMenuRewardButton = 0x1, kMenuTabButton = 0x2, kMenuDecideButton = 0x4, kMenuCancelButton = 0x8;

inline u8 MenuKeyFor(u32 bit) {
  for (u32 row = 0; row < kKeyTableRows; ++row)
    if (kKeyMapRows[row].bit == bit && kKeyMapRows[row].stick == 0) return GetDefaultKey(1, row);
  ADD_FAILURE() << "no key for button " << bit;
  return 0;
}

struct S_MENU_KEYS {
  u8 down = 0;
  u32 rest = 0;
  bool Busy() const { return down != 0 || rest != 0; }
  // Lets a key go and counts the rest down; true while busy.
  bool Step() {
    if (down) {
      plat::test::KeyEvent(down, false);
      down = 0;
      rest = 3;
      return true;
    }
    if (rest) --rest;
    return rest != 0;
  }
  void Press(u32 button) {
    down = MenuKeyFor(button);
    plat::test::KeyEvent(down, true);
  }
  // A key still down at the end of a run goes up.
  void Release() {
    if (down) plat::test::KeyEvent(down, false);
    down = 0;
    rest = 0;
  }
};

}  // namespace talv::testing
