#pragma once
// The seam between the DirectInput/XInput shaped devices and what backs them
// (the virtual devices of the Headless backend, SDL on the desktop).
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"

namespace plat::detail {

struct JoystickInfo {
  GUID instance;
  GUID product;
  std::string name;
  u32 axisMask;  // bit n: axis slot n of JoystickReading::axes is present
  u32 buttons;
  u32 hats;
  bool capabilitiesFail;
};

class JoystickSource {
 public:
  virtual ~JoystickSource() = default;
  // False once the controller no longer answers (unplugged or failing).
  virtual bool Read(JoystickReading* out) = 0;
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual std::vector<JoystickInfo> ListJoysticks() = 0;
  virtual std::unique_ptr<JoystickSource> OpenJoystick(const GUID& instance) = 0;
  virtual bool GetXInput(DWORD user, XINPUT_STATE* out) = 0;
  // Focus when the window module has installed no query.
  virtual bool DefaultFocus() = 0;
  // Lets the backend take in controller changes before a poll.
  virtual void Pump() {}
  // Starts delivering keyboard events (first keyboard device).
  virtual void StartKeyboard() {}
};

InputBackend* HeadlessInputBackend();
InputBackend* RealInputBackend();
InputBackend* CurrentInputBackend();

// A key changed (set-1 code): every acquired keyboard device takes the event.
void DeliverKeyEvent(u8 scanCode, bool down);

// The product GUID of a USB controller.
GUID ProductGuid(u16 vendor, u16 product);

}  // namespace plat::detail
