#pragma once
// How a controller that SDL knows as a game controller is shown to the game:
// as a DirectInput joystick in the button order the game expects of that
// product, and as an XInput pad.
#include "platform/input.h"

namespace plat::detail {

// A game controller's reading in SDL's terms (sticks down positive).
struct ControllerReading {
  i16 leftX, leftY, rightX, rightY;
  i16 leftTrigger, rightTrigger;  // 0..32767
  bool a, b, x, y, back, guide, start, leftStick, rightStick, leftShoulder, rightShoulder;
  bool up, down, left, right, touchpad;
};

enum class PadLayout {
  XInputClass,  // A B X Y LB RB Back Start LS RS; triggers share the Z axis; right stick on the rotations
  DualShock4,   // the Sony wireless pad's own order
  DualShock3,   // the older Sony pad: d-pad as buttons, no hat
};

PadLayout LayoutForProduct(u16 vendor, u16 product);
void DescribeLayout(PadLayout layout, u32* axisMask, u32* buttons, u32* hats);
void ControllerToJoystick(const ControllerReading& in, PadLayout layout, JoystickReading* out);
void ControllerToXInput(const ControllerReading& in, XINPUT_GAMEPAD* out);
// A hat value from the four directions (POV_CENTRED when none or opposed only).
DWORD HatFromDirections(bool up, bool right, bool down, bool left);

// SDL's scan code (a USB keyboard usage) to the set-1 code; 0 when unmapped.
u8 UsbKeyToSet1(u32 usage);

}  // namespace plat::detail

namespace plat::test {
// Desktop backend only: SDL virtual game controllers (ids are SDL instance
// ids; -1 on failure) and key events pushed into SDL's queue.
int AttachSdlVirtualController(u16 vendor, u16 product);
void SetSdlVirtualController(int id, const detail::ControllerReading& reading);
void DetachSdlVirtualController(int id);
void PushSdlKeyEvent(u32 usbScancode, bool down);
}  // namespace plat::test
