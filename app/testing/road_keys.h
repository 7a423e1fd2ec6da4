#pragma once
// Player 1's keyboard on a whole-program road (app/testing/game_start_run.h):
// one game button at a time, down for a frame and up in the next, then a
// rest of a few frames, on the keys of player 1's default table.
#include <gtest/gtest.h>

#include "app/app_window.h"
#include "app/input_mapper.h"
#include "app/pad_input.h"
#include "engine/core/standard_pad.h"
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

// Player 1's controller while a road has one plugged in (S_ROAD_PAD): game
// buttons are pressed on it instead of on the keyboard.
inline int g_roadPad = 0;

// The reading of a controller of the common class (vendor 0x045E, product
// 0x028E) that the game's driver for it reads as `button` alone: face,
// shoulder and menu buttons come remapped, both triggers share the Z axis
// and the d-pad is the hat.
inline plat::JoystickReading PadReadingFor(u32 button) {
  plat::JoystickReading reading = plat::CenteredReading();
  u32 standard = ~0u;
  for (const SPadButtonRow& row : kPadButtonTable)
    if (row.bit == button) standard = row.button;
  static constexpr i32 kRawButton[12] = {2, 3, 0, 1, 4, 5, -1, -1, 8, 9, 6, 7};
  switch (standard) {
    case orgl::kPadButtonUp: reading.hats[0] = 0; break;
    case orgl::kPadButtonRight: reading.hats[0] = 9000; break;
    case orgl::kPadButtonDown: reading.hats[0] = 18000; break;
    case orgl::kPadButtonLeft: reading.hats[0] = 27000; break;
    case 6: reading.axes[2] = 32767; break;
    case 7: reading.axes[2] = -32768; break;
    default:
      if (standard < 12) {
        reading.buttons[kRawButton[standard]] = 0x80;
      } else {
        ADD_FAILURE() << "no pad button for " << button;
      }
  }
  return reading;
}

// Which reading player 1's presses take: the common class's buttons, or the
// XInput state of user 0 (the game's driver for 0x045E:0x02FF reads that
// one when it is there).
enum class ERoadPad { kCommonClass, kXInput };
inline ERoadPad g_roadPadKind = ERoadPad::kCommonClass;

// User 0's XInput state that the game reads as `button` alone.
inline plat::XINPUT_STATE XInputStateFor(u32 button) {
  plat::XINPUT_STATE state{};
  u32 standard = ~0u;
  for (const SPadButtonRow& row : kPadButtonTable)
    if (row.bit == button) standard = row.button;
  static constexpr plat::WORD kBits[12] = {
      plat::XINPUT_GAMEPAD_X,          plat::XINPUT_GAMEPAD_Y,          plat::XINPUT_GAMEPAD_A,
      plat::XINPUT_GAMEPAD_B,          plat::XINPUT_GAMEPAD_LEFT_SHOULDER, plat::XINPUT_GAMEPAD_RIGHT_SHOULDER,
      0,                               0,                               plat::XINPUT_GAMEPAD_LEFT_THUMB,
      plat::XINPUT_GAMEPAD_RIGHT_THUMB, plat::XINPUT_GAMEPAD_BACK,      plat::XINPUT_GAMEPAD_START};
  switch (standard) {
    case orgl::kPadButtonUp: state.Gamepad.wButtons = plat::XINPUT_GAMEPAD_DPAD_UP; break;
    case orgl::kPadButtonRight: state.Gamepad.wButtons = plat::XINPUT_GAMEPAD_DPAD_RIGHT; break;
    case orgl::kPadButtonDown: state.Gamepad.wButtons = plat::XINPUT_GAMEPAD_DPAD_DOWN; break;
    case orgl::kPadButtonLeft: state.Gamepad.wButtons = plat::XINPUT_GAMEPAD_DPAD_LEFT; break;
    case 6: state.Gamepad.bLeftTrigger = 255; break;
    case 7: state.Gamepad.bRightTrigger = 255; break;
    default:
      if (standard < 12) {
        state.Gamepad.wButtons = kBits[standard];
      } else {
        ADD_FAILURE() << "no XInput button for " << button;
      }
  }
  return state;
}

// A controller plugged in for the scope: player 1's presses go through it
// (the program opens it at its start). The common class by default; for
// kXInput a 0x045E:0x02FF controller with user 0's XInput state connected.
struct S_ROAD_PAD {
  explicit S_ROAD_PAD(ERoadPad kind = ERoadPad::kCommonClass) {
    g_roadPadKind = kind;
    if (kind == ERoadPad::kXInput) {
      const plat::XINPUT_STATE rest{};
      plat::test::SetVirtualXInputState(0, &rest);
      g_roadPad = plat::test::AddVirtualJoystick({0x045E, 0x02FF, 6, 12, 1, "Road Pad"});
    } else {
      g_roadPad = plat::test::AddVirtualJoystick({0x045E, 0x028E, 6, 12, 1, "Road Pad"});
    }
  }
  ~S_ROAD_PAD() {
    plat::test::RemoveVirtualJoystick(g_roadPad);
    if (g_roadPadKind == ERoadPad::kXInput) plat::test::SetVirtualXInputState(0, nullptr);
    g_roadPad = 0;
    g_roadPadKind = ERoadPad::kCommonClass;
  }
  S_ROAD_PAD(const S_ROAD_PAD&) = delete;
  S_ROAD_PAD& operator=(const S_ROAD_PAD&) = delete;
};

inline void CloseGameWindow() { plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0); }

struct S_ROAD_KEYS {
  static constexpr u32 kRestFrames = 3;
  u8 down = 0;
  bool padDown = false;
  u32 rest = 0;
  bool Busy() const { return down != 0 || padDown || rest != 0; }
  // Lets a key go and counts the rest down; true while busy.
  bool Step() {
    if (down || padDown) {
      LetGo();
      rest = kRestFrames;
      return true;
    }
    if (rest) --rest;
    return rest != 0;
  }
  void Press(u32 button) {
    if (!g_roadPad) return PressKey(KeyFor(button));
    padDown = true;
    if (g_roadPadKind == ERoadPad::kXInput) {
      const plat::XINPUT_STATE state = XInputStateFor(button);
      plat::test::SetVirtualXInputState(0, &state);
      return;
    }
    plat::test::SetVirtualJoystickReading(g_roadPad, PadReadingFor(button));
  }
  // A key by its code, mapped or not (a key the options bind, say).
  void PressKey(u8 code) {
    down = code;
    plat::test::KeyEvent(down, true);
  }
  // At a run's end: no key stays down for the next run.
  void Release() {
    LetGo();
    rest = 0;
  }

 private:
  void LetGo() {
    if (down) plat::test::KeyEvent(down, false);
    if (padDown && g_roadPad && g_roadPadKind == ERoadPad::kXInput) {
      const plat::XINPUT_STATE rest{};
      plat::test::SetVirtualXInputState(0, &rest);
    } else if (padDown && g_roadPad) {
      plat::test::SetVirtualJoystickReading(g_roadPad, plat::CenteredReading());
    }
    down = 0;
    padDown = false;
  }
};

}  // namespace talv::testing
