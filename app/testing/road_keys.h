#pragma once
// Player 1's keyboard on a whole-program road (app/testing/game_start_run.h):
// one game button at a time, down for a frame and up in the next, then a
// rest of a few frames, on the keys of player 1's default table.
#include <gtest/gtest.h>

#include "app/app_window.h"
#include "app/input_mapper.h"
#include "platform/input.h"
#include "platform/window.h"

namespace talv::testing {

// Player 1's menu buttons (the input mapper's map bits).
constexpr u32 kMenuRewardButton = 0x1, kMenuTabButton = 0x2, kMenuDecideButton = 0x4, kMenuCancelButton = 0x8;

// The key of player 1's default keyboard table for a game button.
inline u8 KeyFor(u32 bit) {
  for (u32 row = 0; row < kKeyTableRows; ++row)
    if (kKeyMapRows[row].bit == bit && kKeyMapRows[row].stick == 0) return GetDefaultKey(1, row);
  ADD_FAILURE() << "no key for button " << bit;
  return 0;
}

inline void CloseGameWindow() { plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0); }

struct S_ROAD_KEYS {
  static constexpr u32 kRestFrames = 3;
  u8 down = 0;
  u32 rest = 0;
  bool Busy() const { return down != 0 || rest != 0; }
  // Lets a key go and counts the rest down; true while busy.
  bool Step() {
    if (down) {
      plat::test::KeyEvent(down, false);
      down = 0;
      rest = kRestFrames;
      return true;
    }
    if (rest) --rest;
    return rest != 0;
  }
  void Press(u32 button) { PressKey(KeyFor(button)); }
  // A key by its code, mapped or not (a key the options bind, say).
  void PressKey(u8 code) {
    down = code;
    plat::test::KeyEvent(down, true);
  }
  // At a run's end: no key stays down for the next run.
  void Release() {
    if (down) plat::test::KeyEvent(down, false);
    down = 0;
    rest = 0;
  }
};

}  // namespace talv::testing
