/*
 * Rewrites a controller's raw reading in place so that the input code can read one layout whatever
 * the product. SelectPadDriver picks the function for a product. A driver either reorders the
 * DirectInput buttons and derives the d-pad from hat, buttons or stick, or takes over an XInput
 * user's state and falls back on the DirectInput reading when no user answers. Several steps
 * overwrite values that others still need, so the order of lines inside a driver matters.
 */
#include "app/pad_drivers.h"

#include <cstring>

namespace {

using plat::DIJOYSTATE2;
using orgl::kPadButtonDown;
using orgl::kPadButtonLeft;
using orgl::kPadButtonRight;
using orgl::kPadButtonUp;

// Standard buttons 0-11 from the listed source buttons of the state as read.
void RemapButtons(DIJOYSTATE2* s, const u8 (&from)[12]) {
  // Sources and targets overlap, so the loop reads from a copy: with 0 and 2 swapped in place, the
  // second read would find the replaced button. Entries of `from` must be below 16.
  u8 old[16];
  std::memcpy(old, s->rgbButtons, sizeof(old));
  for (int i = 0; i < 12; ++i) s->rgbButtons[i] = old[from[i]];
}

void SetDpad(DIJOYSTATE2* s, bool up, bool right, bool down, bool left) {
  s->rgbButtons[kPadButtonUp] = up;
  s->rgbButtons[kPadButtonRight] = right;
  s->rgbButtons[kPadButtonDown] = down;
  s->rgbButtons[kPadButtonLeft] = left;
}

}  // namespace

void ApplyHatToDpad(DIJOYSTATE2* s) {
  const orgl::S_HAT_DIRECTIONS d = orgl::DecodeHat(s->rgdwPOV[0]);
  SetDpad(s, d.up, d.right, d.down, d.left);
}

void ApplyXInputState(const plat::XINPUT_GAMEPAD& pad, DIJOYSTATE2* s) {
  std::memset(s->rgbButtons, 0, sizeof(s->rgbButtons));
  const struct {
    u16 bit;
    u8 button;
  } kButtons[] = {
      {plat::XINPUT_GAMEPAD_X, 0},           {plat::XINPUT_GAMEPAD_Y, 1},
      {plat::XINPUT_GAMEPAD_A, 2},           {plat::XINPUT_GAMEPAD_B, 3},
      {plat::XINPUT_GAMEPAD_LEFT_SHOULDER, 4}, {plat::XINPUT_GAMEPAD_RIGHT_SHOULDER, 5},
      {plat::XINPUT_GAMEPAD_LEFT_THUMB, 8},  {plat::XINPUT_GAMEPAD_RIGHT_THUMB, 9},
      {plat::XINPUT_GAMEPAD_BACK, 10},       {plat::XINPUT_GAMEPAD_START, 11},
      {plat::XINPUT_GAMEPAD_DPAD_UP, 21},    {plat::XINPUT_GAMEPAD_DPAD_RIGHT, 22},
      {plat::XINPUT_GAMEPAD_DPAD_DOWN, 23},  {plat::XINPUT_GAMEPAD_DPAD_LEFT, 24},
  };
  for (const auto& b : kButtons) s->rgbButtons[b.button] = (pad.wButtons & b.bit) != 0;
  s->rgbButtons[6] = pad.bLeftTrigger != 0;
  s->rgbButtons[7] = pad.bRightTrigger != 0;
  s->lX = pad.sThumbLX / 256;
  // XInput's Y grows upward and DirectInput's downward, hence the sign. The division cuts toward
  // zero: -255 gives 0, -257 gives -1 and so 1.
  s->lY = -(pad.sThumbLY / 256);
  s->lZ = pad.sThumbRX / 256;
  s->lRz = -(pad.sThumbRY / 256);
}

// Leaves `s` untouched when it returns false; the callers' fallback drivers depend on that.
bool ApplyFirstXInputPad(DIJOYSTATE2* s) {
  for (plat::DWORD user = 0; user < plat::XUSER_MAX_COUNT; ++user) {
    plat::XINPUT_STATE state{};
    if (plat::XInputGetState(user, &state) == plat::ERROR_SUCCESS) {
      ApplyXInputState(state.Gamepad, s);
      return true;
    }
  }
  return false;
}

void PadDriverXInputClass(DIJOYSTATE2* s, i32, i32, i32, i32) {
  static constexpr u8 kFrom[12] = {2, 3, 0, 1, 4, 5, 0, 0, 8, 9, 6, 7};  // 6 and 7: from the Z axis below
  RemapButtons(s, kFrom);
  // Both triggers share the Z axis.
  s->rgbButtons[6] = s->lZ > 30;
  s->rgbButtons[7] = s->lZ < -30;
  // The right stick's X replaces lZ here, so the trigger tests have to come first.
  s->lZ = s->lRx;
  s->lRz = s->lRy;
  s->lRx = 0;
  s->lRy = 0;
  ApplyHatToDpad(s);
}

void PadDriverXboxOne(DIJOYSTATE2* s, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh) {
  if (!ApplyFirstXInputPad(s)) PadDriverXInputClass(s, xLow, yLow, xHigh, yHigh);
}

void PadDriverDualShock4(DIJOYSTATE2* s, i32, i32, i32, i32) {
  static constexpr u8 kFrom[12] = {0, 3, 1, 2, 4, 5, 6, 7, 10, 11, 9, 13};
  RemapButtons(s, kFrom);
  ApplyHatToDpad(s);
}

void PadDriverDualShock3(DIJOYSTATE2* s, i32, i32, i32, i32) {
  // The d-pad comes as buttons 4-7 of the state as read.
  const bool up = s->rgbButtons[4], right = s->rgbButtons[5], down = s->rgbButtons[6], left = s->rgbButtons[7];
  static constexpr u8 kFrom[12] = {15, 12, 14, 13, 10, 11, 8, 9, 1, 2, 0, 3};
  // This overwrites buttons 4-7 with sources 10, 11, 8 and 9, which is why the d-pad was saved
  // beforehand.
  RemapButtons(s, kFrom);
  SetDpad(s, up, right, down, left);
}

void PadDriver0583A021(DIJOYSTATE2* s, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh) {
  static constexpr u8 kFrom[12] = {2, 3, 0, 1, 4, 5, 6, 7, 10, 11, 8, 9};
  RemapButtons(s, kFrom);
  // lRz has to move to lZ before the slider replaces it.
  s->lZ = s->lRz;
  s->lRz = s->rglSlider[0];
  // The left stick doubles as the d-pad, strictly outside the given bands: with xHigh 38, an X of
  // 38 gives nothing and 39 gives right.
  SetDpad(s, s->lY < yLow, s->lX > xHigh, s->lY > yHigh, s->lX < xLow);
}

void PadDriverHat(DIJOYSTATE2* s, i32, i32, i32, i32) { ApplyHatToDpad(s); }

void PadDriverXInputFirst(DIJOYSTATE2* s, i32 xLow, i32 yLow, i32 xHigh, i32 yHigh) {
  if (!ApplyFirstXInputPad(s)) PadDriverHat(s, xLow, yLow, xHigh, yHigh);
}

orgl::PadMapper SelectPadDriver(u32 productWord) {
  switch (productWord) {
    case 0x028E045E:
    case 0x02A1045E:
    case 0x02D1045E:
    case 0x11FF28DE:
    case 0xC21F046D: return PadDriverXInputClass;
    case 0x02FF045E: return PadDriverXboxOne;
    case 0x05C4054C: return PadDriverDualShock4;
    case 0x0268054C: return PadDriverDualShock3;
    case 0xA0210583: return PadDriver0583A021;
    case 0x50441241: return PadDriverHat;
    default: return PadDriverXInputFirst;
  }
}

void RegisterEnginePadMappers() {
  // These pairs repeat entries of SelectPadDriver, so a changed driver belongs in both places.
  orgl::CDX11StandardPad::SetGameMapper(0x0268054C, PadDriverDualShock3);
  orgl::CDX11StandardPad::SetGameMapper(0x028E045E, PadDriverXInputClass);
  orgl::CDX11StandardPad::SetGameMapper(0x02A1045E, PadDriverXInputClass);
  orgl::CDX11StandardPad::SetGameMapper(0xA0210583, PadDriver0583A021);
}
