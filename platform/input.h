#pragma once
// Keyboard and game controllers the way the game reads them: a DirectInput 8
// shaped interface (system keyboard with set-1 scan codes, buffered events;
// joysticks with capabilities, axis ranges and polled states) and XInput
// shaped pads for users 0-3.
//
// Real: SDL2 keyboard, joysticks and game controllers. Headless: a virtual
// keyboard and virtual pads driven by the hooks in plat::test.
#include <string>

#include "platform/types.h"
#include "platform/window_handle.h"

namespace plat {

// ---- identifiers and result codes -------------------------------------------

// The system keyboard. A joystick's product GUID has the USB vendor id in the
// low half of Data1 and the product id in the high half.
extern const GUID GUID_SysKeyboard;

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// Enumeration.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ALLDEVICES = 0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;
constexpr DWORD DIDFT_ALL = 0;
constexpr DWORD DIDFT_AXIS = 0x3;
// An object type word: the kind in the low byte, the instance in bits 8-23.
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }

// Properties and how they address an object.
constexpr DWORD DIPROP_BUFFERSIZE = 1;
constexpr DWORD DIPROP_AXISMODE = 2;
constexpr DWORD DIPROP_RANGE = 4;
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;

// ---- records ------------------------------------------------------------------

struct DIJOYSTATE2 {
  LONG lX, lY, lZ;
  LONG lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];  // hundredths of a degree clockwise from up; low word 0xFFFF = centred
  BYTE rgbButtons[128];
  LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  LONG rglVSlider[2];
  LONG lAX, lAY, lAZ, lARx, lARy, lARz;
  LONG rglASlider[2];
  LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

constexpr DWORD POV_CENTRED = 0xFFFFFFFFu;

// One buffered event: the key's scan code, 0x80 in the low byte when it went
// down, a millisecond time stamp and a sequence number.
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;
  DWORD dwData;
  DWORD dwTimeStamp;
  DWORD dwSequence;
  uptr uAppData;
};

struct DIDEVICEINSTANCE {
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;  // device class in the low byte
  char tszInstanceName[260];
  char tszProductName[260];
};

struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
};

struct DIDEVICEOBJECTINSTANCE {
  DWORD dwOfs;   // byte offset of the object in DIJOYSTATE2
  DWORD dwType;  // kind and instance (DIDFT_*)
  char tszName[260];
};

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

// The two data formats the game sets.
struct DIDATAFORMAT {
  DWORD dwKind;      // 1 keyboard, 2 joystick
  DWORD dwDataSize;  // bytes GetDeviceState fills
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIJoystick2;

using LPDIENUMDEVICESCALLBACK = BOOL (*)(const DIDEVICEINSTANCE* instance, void* context);
using LPDIENUMDEVICEOBJECTSCALLBACK = BOOL (*)(const DIDEVICEOBJECTINSTANCE* object, void* context);

// ---- interfaces ----------------------------------------------------------------

class IDirectInputDevice8 {
 public:
  virtual u32 AddRef() = 0;
  virtual u32 Release() = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* context, DWORD flags) = 0;
  virtual HRESULT SetProperty(DWORD property, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // The current state in the set data format (256 key bytes or DIJOYSTATE2).
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  // Takes up to *count buffered events (oldest first); *count gets the number taken.
  virtual HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT Poll() = 0;

 protected:
  virtual ~IDirectInputDevice8() = default;
};

class IDirectInput8 {
 public:
  virtual u32 AddRef() = 0;
  virtual u32 Release() = 0;
  virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8** device) = 0;
  virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACK callback, void* context, DWORD flags) = 0;

 protected:
  virtual ~IDirectInput8() = default;
};

// The backend chosen by plat::Init at the time of the call.
HRESULT DirectInput8Create(DWORD version, IDirectInput8** out);

// ---- XInput ------------------------------------------------------------------

constexpr DWORD XUSER_MAX_COUNT = 4;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

struct XINPUT_GAMEPAD {
  WORD wButtons;
  BYTE bLeftTrigger;
  BYTE bRightTrigger;
  i16 sThumbLX;
  i16 sThumbLY;  // up positive
  i16 sThumbRX;
  i16 sThumbRY;
};
struct XINPUT_STATE {
  DWORD dwPacketNumber;
  XINPUT_GAMEPAD Gamepad;
};

// ERROR_SUCCESS, or ERROR_DEVICE_NOT_CONNECTED (state untouched).
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);

// ---- focus ---------------------------------------------------------------------

// Whether `window` has the keyboard focus; foreground devices read only then.
// The window module installs its answer; without one the Real backend asks
// SDL whether any of our windows has the focus, and Headless uses
// test::SetInputFocus.
using WindowFocusQuery = bool (*)(HWND window);
void SetWindowFocusQuery(WindowFocusQuery query);
WindowFocusQuery GetWindowFocusQuery();

// ---- set-1 scan codes (the keyboard's DIK_* numbering) ----------------------------

enum : u8 {
  DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05, DIK_5 = 0x06, DIK_6 = 0x07,
  DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B, DIK_MINUS = 0x0C, DIK_EQUALS = 0x0D,
  DIK_BACK = 0x0E, DIK_TAB = 0x0F, DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12, DIK_R = 0x13, DIK_T = 0x14,
  DIK_Y = 0x15, DIK_U = 0x16, DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19, DIK_LBRACKET = 0x1A,
  DIK_RBRACKET = 0x1B, DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D, DIK_A = 0x1E, DIK_S = 0x1F, DIK_D = 0x20,
  DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23, DIK_J = 0x24, DIK_K = 0x25, DIK_L = 0x26, DIK_SEMICOLON = 0x27,
  DIK_APOSTROPHE = 0x28, DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A, DIK_BACKSLASH = 0x2B, DIK_Z = 0x2C,
  DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F, DIK_B = 0x30, DIK_N = 0x31, DIK_M = 0x32, DIK_COMMA = 0x33,
  DIK_PERIOD = 0x34, DIK_SLASH = 0x35, DIK_RSHIFT = 0x36, DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38,
  DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A, DIK_F1 = 0x3B, DIK_F2 = 0x3C, DIK_F3 = 0x3D, DIK_F4 = 0x3E,
  DIK_F5 = 0x3F, DIK_F6 = 0x40, DIK_F7 = 0x41, DIK_F8 = 0x42, DIK_F9 = 0x43, DIK_F10 = 0x44,
  DIK_NUMLOCK = 0x45, DIK_SCROLL = 0x46, DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49,
  DIK_SUBTRACT = 0x4A, DIK_NUMPAD4 = 0x4B, DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D, DIK_ADD = 0x4E,
  DIK_NUMPAD1 = 0x4F, DIK_NUMPAD2 = 0x50, DIK_NUMPAD3 = 0x51, DIK_NUMPAD0 = 0x52, DIK_DECIMAL = 0x53,
  DIK_OEM_102 = 0x56, DIK_F11 = 0x57, DIK_F12 = 0x58, DIK_F13 = 0x64, DIK_F14 = 0x65, DIK_F15 = 0x66,
  DIK_KANA = 0x70, DIK_ABNT_C1 = 0x73, DIK_CONVERT = 0x79, DIK_NOCONVERT = 0x7B, DIK_YEN = 0x7D,
  DIK_ABNT_C2 = 0x7E, DIK_NUMPADEQUALS = 0x8D, DIK_PREVTRACK = 0x90, DIK_KANJI = 0x94, DIK_STOP = 0x95,
  DIK_NEXTTRACK = 0x99, DIK_NUMPADENTER = 0x9C, DIK_RCONTROL = 0x9D, DIK_MUTE = 0xA0,
  DIK_CALCULATOR = 0xA1, DIK_PLAYPAUSE = 0xA2, DIK_MEDIASTOP = 0xA4, DIK_VOLUMEDOWN = 0xAE,
  DIK_VOLUMEUP = 0xB0, DIK_WEBHOME = 0xB2, DIK_NUMPADCOMMA = 0xB3, DIK_DIVIDE = 0xB5, DIK_SYSRQ = 0xB7,
  DIK_RMENU = 0xB8, DIK_PAUSE = 0xC5, DIK_HOME = 0xC7, DIK_UP = 0xC8, DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB,
  DIK_RIGHT = 0xCD, DIK_END = 0xCF, DIK_DOWN = 0xD0, DIK_NEXT = 0xD1, DIK_INSERT = 0xD2,
  DIK_DELETE = 0xD3, DIK_LWIN = 0xDB, DIK_RWIN = 0xDC, DIK_APPS = 0xDD, DIK_POWER = 0xDE,
  DIK_SLEEP = 0xDF, DIK_WAKE = 0xE3, DIK_WEBSEARCH = 0xE5, DIK_WEBFAVORITES = 0xE6,
  DIK_WEBREFRESH = 0xE7, DIK_WEBSTOP = 0xE8, DIK_WEBFORWARD = 0xE9, DIK_WEBBACK = 0xEA,
  DIK_MYCOMPUTER = 0xEB, DIK_MAIL = 0xEC, DIK_MEDIASELECT = 0xED,
};

// ---- raw controller readings ------------------------------------------------------

// What a controller reports before a device scales it: axes in the
// controller's own range -32768..32767 (v * 256 reads as v once the device's
// range is -128..127), hats in hundredths of a degree or POV_CENTRED, button
// bytes 0x80 when down.
struct JoystickReading {
  i32 axes[8];  // X, Y, Z, X rotation, Y rotation, Z rotation, slider 0, slider 1
  DWORD hats[4];
  BYTE buttons[128];
};
// Every axis at rest, every hat centred, no button down.
JoystickReading CenteredReading();

// ---- test hooks (Headless) -----------------------------------------------------

namespace test {

// Whether the (only) window has the focus; true at start.
void SetInputFocus(bool focused);

// A key of the virtual keyboard goes down or up (set-1 scan code).
void KeyEvent(u8 scanCode, bool down);


struct VirtualJoystickDesc {
  u16 vendor;
  u16 product;
  u32 axes = 6;
  u32 buttons = 12;
  u32 hats = 1;
  std::string name = "Virtual Pad";
  bool failCapabilities = false;  // GetCapabilities fails
};
// Plugs a controller in; returns its id (> 0).
int AddVirtualJoystick(const VirtualJoystickDesc& desc);
void SetVirtualJoystickReading(int id, const JoystickReading& reading);
// The next polls fail (as a pad that stops answering) until cleared.
void SetVirtualJoystickFailing(int id, bool failing);
void RemoveVirtualJoystick(int id);
// Unplugs every controller and XInput pad, clears keys and gives the focus back.
void ResetVirtualInput();

// An XInput pad for a user (null: not connected).
void SetVirtualXInputState(DWORD userIndex, const XINPUT_STATE* state);

}  // namespace test

}  // namespace plat
