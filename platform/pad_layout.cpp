/*
 * Translates a game controller reading and keyboard usage codes into the forms that DirectInput
 * and XInput callers read. LayoutForProduct picks a layout from the vendor and product numbers,
 * DescribeLayout reports which axes, buttons and hats that layout has, and ControllerToJoystick
 * fills a reading for it, so the last two switches have to agree. ControllerToXInput needs no
 * layout and builds the gamepad state directly. UsbKeyToSet1 stands apart and looks up DIK codes.
 * Nothing here keeps state that changes between calls.
 */
#include "platform/detail/pad_layout.h"

#include <cstring>

namespace plat::detail {

namespace {

constexpr u16 kSonyVendor = 0x054C;
constexpr u16 kDualShock4Product = 0x05C4;
constexpr u16 kDualShock3Product = 0x0268;

// Axis slots of JoystickReading::axes.
enum { kX, kY, kZ, kRx, kRy, kRz, kSlider0, kSlider1 };

// A trigger (0..32767) as a full-travel axis: released at the bottom.
i32 TriggerAxis(i16 trigger) { return static_cast<i32>(trigger) * 2 - 32768 + (trigger > 0 ? 1 : 0); }

BYTE Down(bool pressed) { return pressed ? 0x80 : 0x00; }

// XInput's sticks are up positive and cannot hold +32768.
i16 NegateStick(i16 v) { return v == -32768 ? i16{32767} : static_cast<i16>(-v); }

}  // namespace

// Both numbers have to match, so a listed product under another vendor is not recognised. Whatever
// is not listed falls back to XInputClass; there is no error result.
PadLayout LayoutForProduct(u16 vendor, u16 product) {
  if (vendor == kSonyVendor && product == kDualShock4Product) return PadLayout::DualShock4;
  if (vendor == kSonyVendor && product == kDualShock3Product) return PadLayout::DualShock3;
  return PadLayout::XInputClass;
}

// The counts mirror the slots that ControllerToJoystick writes: 10 buttons stands for b[0] to
// b[9], 17 for b[0] to b[16]. A button or axis added there needs its count or mask bit changed
// here too. All three pointers must be valid.
void DescribeLayout(PadLayout layout, u32* axisMask, u32* buttons, u32* hats) {
  switch (layout) {
    case PadLayout::XInputClass:
      *axisMask = (1u << kX) | (1u << kY) | (1u << kZ) | (1u << kRx) | (1u << kRy);
      *buttons = 10;
      *hats = 1;
      break;
    case PadLayout::DualShock4:
      *axisMask = (1u << kX) | (1u << kY) | (1u << kZ) | (1u << kRx) | (1u << kRy) | (1u << kRz);
      *buttons = 14;
      *hats = 1;
      break;
    // Without a hat, the four directions are among the 17 buttons. kRx and kRy stay out of the
    // mask because the triggers are reported as buttons alone.
    case PadLayout::DualShock3:
      *axisMask = (1u << kX) | (1u << kY) | (1u << kZ) | (1u << kRz);
      *buttons = 17;
      *hats = 0;
      break;
  }
}

// The result is an angle in hundredths of a degree, clockwise from up, so down and right together
// give 13500.
DWORD HatFromDirections(bool up, bool right, bool down, bool left) {
  // Opposite directions cancel before an angle is chosen. Up, down and right held together leave
  // right alone, 9000; up and down by themselves fall through to POV_CENTRED.
  if (up && down) up = down = false;
  if (left && right) left = right = false;
  // Straight up is 0, a real direction, so a result of zero must not be read as an idle hat.
  if (up) return right ? 4500 : left ? 31500 : 0;
  if (down) return right ? 13500 : left ? 22500 : 18000;
  if (right) return 9000;
  if (left) return 27000;
  return POV_CENTRED;
}

// The output is first set to the centred reading, so slots that a layout does not fill keep their
// resting value and nothing from an earlier call survives. Stick values keep their sign here,
// unlike in ControllerToXInput.
void ControllerToJoystick(const ControllerReading& in, PadLayout layout, JoystickReading* out) {
  *out = CenteredReading();
  i32* axes = out->axes;
  BYTE* b = out->buttons;
  const bool lt = in.leftTrigger > 8192;  // half-way counts as pulled
  const bool rt = in.rightTrigger > 8192;
  switch (layout) {
    // On the shared trigger axis a full left pull alone gives 32767 and a full right pull alone
    // -32767. Equal pulls cancel to 0, which cannot be told from both triggers being released.
    case PadLayout::XInputClass:
      axes[kX] = in.leftX;
      axes[kY] = in.leftY;
      // Both triggers share one axis: the left pulls it up, the right down.
      axes[kZ] = static_cast<i32>(in.leftTrigger) - static_cast<i32>(in.rightTrigger);
      axes[kRx] = in.rightX;
      axes[kRy] = in.rightY;
      b[0] = Down(in.a);
      b[1] = Down(in.b);
      b[2] = Down(in.x);
      b[3] = Down(in.y);
      b[4] = Down(in.leftShoulder);
      b[5] = Down(in.rightShoulder);
      b[6] = Down(in.back);
      b[7] = Down(in.start);
      b[8] = Down(in.leftStick);
      b[9] = Down(in.rightStick);
      out->hats[0] = HatFromDirections(in.up, in.right, in.down, in.left);
      break;
    case PadLayout::DualShock4:
      axes[kX] = in.leftX;
      axes[kY] = in.leftY;
      axes[kZ] = in.rightX;
      // Doubling the trigger and moving it down by 32768 spreads it over the whole axis: 0 gives
      // -32768, and 32767 gives 65534 - 32768 + 1 = 32767. Without the added one a full pull would
      // stop at 32766.
      axes[kRx] = TriggerAxis(in.leftTrigger);
      axes[kRy] = TriggerAxis(in.rightTrigger);
      axes[kRz] = in.rightY;
      b[0] = Down(in.x);  // square
      b[1] = Down(in.a);  // cross
      b[2] = Down(in.b);  // circle
      b[3] = Down(in.y);  // triangle
      b[4] = Down(in.leftShoulder);
      b[5] = Down(in.rightShoulder);
      // The triggers appear twice in this layout, as analogue axes above and as buttons here.
      b[6] = Down(lt);
      b[7] = Down(rt);
      b[8] = Down(in.back);   // share
      b[9] = Down(in.start);  // options
      b[10] = Down(in.leftStick);
      b[11] = Down(in.rightStick);
      b[12] = Down(in.guide);
      b[13] = Down(in.touchpad);
      out->hats[0] = HatFromDirections(in.up, in.right, in.down, in.left);
      break;
    case PadLayout::DualShock3:
      axes[kX] = in.leftX;
      axes[kY] = in.leftY;
      axes[kZ] = in.rightX;
      axes[kRz] = in.rightY;
      b[0] = Down(in.back);  // select
      b[1] = Down(in.leftStick);
      b[2] = Down(in.rightStick);
      b[3] = Down(in.start);
      // These are independent buttons, so opposite directions held together both show as pressed,
      // with no cancelling as on a hat.
      b[4] = Down(in.up);
      b[5] = Down(in.right);
      b[6] = Down(in.down);
      b[7] = Down(in.left);
      b[8] = Down(lt);
      b[9] = Down(rt);
      b[10] = Down(in.leftShoulder);
      b[11] = Down(in.rightShoulder);
      b[12] = Down(in.y);  // triangle
      b[13] = Down(in.b);  // circle
      b[14] = Down(in.a);  // cross
      b[15] = Down(in.x);  // square
      b[16] = Down(in.guide);
      break;
  }
}

void ControllerToXInput(const ControllerReading& in, XINPUT_GAMEPAD* out) {
  // The loop below only ORs bits into wButtons, so it relies on this clearing to start from zero.
  std::memset(out, 0, sizeof(*out));
  const struct {
    bool on;
    WORD bit;
  } buttons[] = {
      {in.up, XINPUT_GAMEPAD_DPAD_UP},
      {in.down, XINPUT_GAMEPAD_DPAD_DOWN},
      {in.left, XINPUT_GAMEPAD_DPAD_LEFT},
      {in.right, XINPUT_GAMEPAD_DPAD_RIGHT},
      {in.start, XINPUT_GAMEPAD_START},
      {in.back, XINPUT_GAMEPAD_BACK},
      {in.leftStick, XINPUT_GAMEPAD_LEFT_THUMB},
      {in.rightStick, XINPUT_GAMEPAD_RIGHT_THUMB},
      {in.leftShoulder, XINPUT_GAMEPAD_LEFT_SHOULDER},
      {in.rightShoulder, XINPUT_GAMEPAD_RIGHT_SHOULDER},
      {in.a, XINPUT_GAMEPAD_A},
      {in.b, XINPUT_GAMEPAD_B},
      {in.x, XINPUT_GAMEPAD_X},
      {in.y, XINPUT_GAMEPAD_Y},
  };
  for (const auto& button : buttons) {
    if (button.on) out->wButtons |= button.bit;
  }
  // Adding 32766 before dividing rounds up, so that a light touch is not lost: 1 gives (255 +
  // 32766) / 32767 = 1, and 32767 gives exactly 255. Zero and negative values give 0.
  auto trigger = [](i16 v) { return static_cast<BYTE>(v <= 0 ? 0 : (static_cast<i32>(v) * 255 + 32766) / 32767); };
  out->bLeftTrigger = trigger(in.leftTrigger);
  out->bRightTrigger = trigger(in.rightTrigger);
  out->sThumbLX = in.leftX;
  // The vertical axes change sign because the reading is down positive. NegateStick turns -32768
  // into 32767, since +32768 does not fit in 16 bits and would wrap back to -32768.
  out->sThumbLY = NegateStick(in.leftY);
  out->sThumbRX = in.rightX;
  out->sThumbRY = NegateStick(in.rightY);
}

// Returns 0 for a usage without a key code, so callers have to treat 0 as no key. The table works
// by position: an entry added or dropped in the middle would shift every later key, which is why
// gaps are filled with zeros.
u8 UsbKeyToSet1(u32 usage) {
  // Indexed by keyboard usage 0..231 (SDL's scan codes below 232).
  static const u8 kMain[232] = {
      // 0-3: none; 4-29: A-Z
      0, 0, 0, 0, DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M,
      DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z,
      // 30-39: 1-9, 0
      DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0,
      // 40-57: return, escape, backspace, tab, space, - = [ ] \ non-US # ; ' ` , . / caps lock
      DIK_RETURN, DIK_ESCAPE, DIK_BACK, DIK_TAB, DIK_SPACE, DIK_MINUS, DIK_EQUALS, DIK_LBRACKET,
      DIK_RBRACKET, DIK_BACKSLASH, DIK_BACKSLASH, DIK_SEMICOLON, DIK_APOSTROPHE, DIK_GRAVE, DIK_COMMA,
      DIK_PERIOD, DIK_SLASH, DIK_CAPITAL,
      // 58-69: F1-F12
      DIK_F1, DIK_F2, DIK_F3, DIK_F4, DIK_F5, DIK_F6, DIK_F7, DIK_F8, DIK_F9, DIK_F10, DIK_F11, DIK_F12,
      // 70-82: print screen, scroll lock, pause, insert, home, page up, delete, end, page down, arrows
      DIK_SYSRQ, DIK_SCROLL, DIK_PAUSE, DIK_INSERT, DIK_HOME, DIK_PRIOR, DIK_DELETE, DIK_END, DIK_NEXT,
      DIK_RIGHT, DIK_LEFT, DIK_DOWN, DIK_UP,
      // 83-99: num lock, keypad / * - + enter 1-9 0 .
      DIK_NUMLOCK, DIK_DIVIDE, DIK_MULTIPLY, DIK_SUBTRACT, DIK_ADD, DIK_NUMPADENTER, DIK_NUMPAD1,
      DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7, DIK_NUMPAD8,
      DIK_NUMPAD9, DIK_NUMPAD0, DIK_DECIMAL,
      // 100-106: non-US \, application, power, keypad =, F13-F15
      DIK_OEM_102, DIK_APPS, DIK_POWER, DIK_NUMPADEQUALS, DIK_F13, DIK_F14, DIK_F15,
      // 107-126: F16-F24 and editing keys the keyboard set lacks
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // 127-134: mute, volume up, volume down, locking keys, keypad comma, keypad = (AS/400)
      DIK_MUTE, DIK_VOLUMEUP, DIK_VOLUMEDOWN, 0, 0, 0, DIK_NUMPADCOMMA, 0,
      // 135-139: international 1-5 (ro, kana, yen, convert, no-convert)
      DIK_ABNT_C1, DIK_KANA, DIK_YEN, DIK_CONVERT, DIK_NOCONVERT,
      // 140-223: none
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // 224-231: left ctrl, shift, alt, GUI; right ctrl, shift, alt, GUI
      DIK_LCONTROL, DIK_LSHIFT, DIK_LMENU, DIK_LWIN, DIK_RCONTROL, DIK_RSHIFT, DIK_RMENU, DIK_RWIN};
  // The table ends at 231, and this test keeps larger values from reading past it. Usages 232 to
  // 257 match no case below and give 0.
  if (usage < 232) return kMain[usage];
  // SDL's media and application keys.
  switch (usage) {
    case 258: return DIK_NEXTTRACK;
    case 259: return DIK_PREVTRACK;
    case 260: return DIK_MEDIASTOP;
    case 261: return DIK_PLAYPAUSE;
    // Mute can arrive as usage 127 through the table or as 262 here; both give the same code.
    case 262: return DIK_MUTE;
    case 263: return DIK_MEDIASELECT;
    case 265: return DIK_MAIL;
    case 266: return DIK_CALCULATOR;
    case 267: return DIK_MYCOMPUTER;
    case 268: return DIK_WEBSEARCH;
    case 269: return DIK_WEBHOME;
    case 270: return DIK_WEBBACK;
    case 271: return DIK_WEBFORWARD;
    case 272: return DIK_WEBSTOP;
    case 273: return DIK_WEBREFRESH;
    case 274: return DIK_WEBFAVORITES;
    case 282: return DIK_SLEEP;
    default: return 0;
  }
}

}  // namespace plat::detail
