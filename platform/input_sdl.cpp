// The desktop backend of the input devices: SDL's keyboard events, joysticks
// and game controllers.
#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/detail/input_backend.h"
#include "platform/detail/pad_layout.h"
#include "platform/detail/sdl_start.h"

namespace plat::detail {

namespace {

// ListJoysticks writes this into Data2 of an instance GUID and OpenJoystick turns away any GUID
// without it, so the SDL id in Data1 is used only when this backend issued it.
constexpr u16 kSdlInstanceTag = 0x5D12;

// SDL runs an event watch as an event is added to the queue, on the thread that adds it, and
// ignores the result, so every path returns 1. It takes no lock of the backend.
int KeyWatch(void*, SDL_Event* event) {
  if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return 1;
  if (event->key.repeat) return 1;  // the keyboard device reports changes only
  // SDL scancodes follow the USB keyboard usage numbers, which is why the cast is enough. A zero
  // code means the key has no translation, and the event is dropped.
  const u8 code = UsbKeyToSet1(static_cast<u32>(event->key.keysym.scancode));
  if (code) DeliverKeyEvent(code, event->type == SDL_KEYDOWN);
  return 1;
}

bool Button(SDL_GameController* c, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; }

// Takes the values left by SDL's last joystick update and does not update by itself. Sticks span
// -32768..32767 with down positive, triggers 0..32767.
ControllerReading ReadController(SDL_GameController* c) {
  ControllerReading r{};
  r.leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  r.leftY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
  r.rightX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  r.rightY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
  r.leftTrigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  r.rightTrigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  r.a = Button(c, SDL_CONTROLLER_BUTTON_A);
  r.b = Button(c, SDL_CONTROLLER_BUTTON_B);
  r.x = Button(c, SDL_CONTROLLER_BUTTON_X);
  r.y = Button(c, SDL_CONTROLLER_BUTTON_Y);
  r.back = Button(c, SDL_CONTROLLER_BUTTON_BACK);
  r.guide = Button(c, SDL_CONTROLLER_BUTTON_GUIDE);
  r.start = Button(c, SDL_CONTROLLER_BUTTON_START);
  r.leftStick = Button(c, SDL_CONTROLLER_BUTTON_LEFTSTICK);
  r.rightStick = Button(c, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
  r.leftShoulder = Button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  r.rightShoulder = Button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  r.up = Button(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
  r.down = Button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  r.left = Button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  r.right = Button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  r.touchpad = Button(c, SDL_CONTROLLER_BUTTON_TOUCHPAD);
  return r;
}

// Keeps SDL's open devices in one map keyed by instance id, which Refresh brings in line with what
// is plugged in. Public methods that touch the members take m_mutex, and the private helpers
// expect it held. The mutex is not recursive, so a helper must not call back into a locking
// method.
class SdlBackend : public InputBackend {
 public:
  std::vector<JoystickInfo> ListJoysticks() override {
    std::lock_guard lock(m_mutex);
    std::vector<JoystickInfo> list;
    if (!Refresh()) return list;
    for (const auto& [id, pad] : m_open) {
      JoystickInfo info{};
      info.instance = GUID{static_cast<u32>(id), kSdlInstanceTag, 0, {}};
      info.product = ProductGuid(SDL_JoystickGetVendor(pad.joystick), SDL_JoystickGetProduct(pad.joystick));
      const char* name = SDL_JoystickName(pad.joystick);
      info.name = name ? name : "Controller";
      if (pad.controller) {
        DescribeLayout(pad.layout, &info.axisMask, &info.buttons, &info.hats);
      } else {
        const int axes = SDL_JoystickNumAxes(pad.joystick);
        // One bit per axis, at most eight: 6 axes give (1 << 6) - 1 = 0x3F. Zero or a negative
        // error result gives an empty mask.
        info.axisMask = axes >= 8 ? 0xFFu : axes > 0 ? (1u << axes) - 1 : 0;
        // The limits of 128 buttons and 4 hats are those Source::Read applies. The lower bound
        // also keeps SDL's negative error result from becoming a huge unsigned count.
        info.buttons = static_cast<u32>(SDL_clamp(SDL_JoystickNumButtons(pad.joystick), 0, 128));
        info.hats = static_cast<u32>(SDL_clamp(SDL_JoystickNumHats(pad.joystick), 0, 4));
      }
      list.push_back(info);
    }
    return list;
  }

  // Does not refresh, so it finds only devices opened by an earlier Refresh, for instance through
  // ListJoysticks.
  std::unique_ptr<JoystickSource> OpenJoystick(const GUID& instance) override {
    if (instance.Data2 != kSdlInstanceTag) return nullptr;
    const auto id = static_cast<SDL_JoystickID>(instance.Data1);
    std::lock_guard lock(m_mutex);
    if (!m_open.count(id)) return nullptr;
    return std::make_unique<Source>(this, id);
  }

  bool GetXInput(DWORD user, XINPUT_STATE* out) override {
    std::lock_guard lock(m_mutex);
    // The range check comes first because user indexes m_users below. Refresh must precede
    // AssignUsers, which works from m_open.
    if (user >= XUSER_MAX_COUNT || !Refresh()) return false;
    AssignUsers();
    // A free user has id -1, which Refresh never stores, so the lookup fails and the user counts
    // as not connected. An id that is found belongs to an entry with a controller, as AssignUsers
    // frees the others.
    auto it = m_open.find(m_users[user].id);
    if (it == m_open.end()) return false;
    XINPUT_GAMEPAD pad;
    ControllerToXInput(ReadController(it->second.controller), &pad);
    // The packet number moves only when the state differs from the previous call: pressing A takes
    // it from 0 to 1, holding leaves it at 1, releasing makes it 2.
    if (std::memcmp(&pad, &m_users[user].last, sizeof(pad)) != 0) ++m_users[user].packet;
    m_users[user].last = pad;
    *out = XINPUT_STATE{m_users[user].packet, pad};
    return true;
  }

  bool DefaultFocus() override { return SDL_GetKeyboardFocus() != nullptr; }

  // Refreshes the device values without opening or closing anything. Before the first Refresh, or
  // after a failed start, it does nothing.
  void Pump() override {
    std::lock_guard lock(m_mutex);
    if (m_started && m_ok) SDL_JoystickUpdate();
  }

  void StartKeyboard() override {
    std::lock_guard lock(m_mutex);
    // A second registration would make SDL call KeyWatch twice for one key event.
    if (m_keyboardWatch) return;
    SDL_AddEventWatch(KeyWatch, nullptr);
    m_keyboardWatch = true;
  }

 private:
  // When controller is set, joystick is borrowed from it and goes away with it, so only one of the
  // two is ever closed.
  struct OpenPad {
    SDL_Joystick* joystick;
    SDL_GameController* controller;  // null for a plain joystick
    PadLayout layout;
  };
  struct User {
    SDL_JoystickID id = -1;
    DWORD packet = 0;
    XINPUT_GAMEPAD last{};
  };

  // Holds an id instead of an SDL handle, because Refresh may close the handle at any time between
  // two reads.
  class Source : public JoystickSource {
   public:
    Source(SdlBackend* owner, SDL_JoystickID id) : m_owner(owner), m_id(id) {}
    bool Read(JoystickReading* out) override {
      std::lock_guard lock(m_owner->m_mutex);
      auto it = m_owner->m_open.find(m_id);
      // An unplugged device stays in the map until the next Refresh, so attachment is tested as
      // well. SDL gives a replugged device a new id, so this source goes on failing and the device
      // has to be opened again.
      if (it == m_owner->m_open.end() || !SDL_JoystickGetAttached(it->second.joystick)) return false;
      const OpenPad& pad = it->second;
      if (pad.controller) {
        ControllerToJoystick(ReadController(pad.controller), pad.layout, out);
        return true;
      }
      *out = CenteredReading();
      // Axes, hats and buttons the device lacks keep the centred values set above.
      const int axes = SDL_min(SDL_JoystickNumAxes(pad.joystick), 8);
      for (int i = 0; i < axes; ++i) out->axes[i] = SDL_JoystickGetAxis(pad.joystick, i);
      const int hats = SDL_min(SDL_JoystickNumHats(pad.joystick), 4);
      for (int i = 0; i < hats; ++i) {
        const Uint8 h = SDL_JoystickGetHat(pad.joystick, i);
        out->hats[i] = HatFromDirections(h & SDL_HAT_UP, h & SDL_HAT_RIGHT, h & SDL_HAT_DOWN, h & SDL_HAT_LEFT);
      }
      const int buttons = SDL_min(SDL_JoystickNumButtons(pad.joystick), 128);
      for (int i = 0; i < buttons; ++i) out->buttons[i] = SDL_JoystickGetButton(pad.joystick, i) ? 0x80 : 0;
      return true;
    }

   private:
    SdlBackend* m_owner;
    SDL_JoystickID m_id;
  };

  // Under m_mutex: starts SDL's controller support once, closes what was
  // unplugged and opens what is new. False when SDL cannot serve controllers.
  bool Refresh() {
    if (!m_started) {
      // Set before the attempt, so a failed start is remembered through m_ok and not tried again.
      m_started = true;
      PrepareSdl();
      // Focus is the devices' business: SDL keeps reporting in the background.
      SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
      m_ok = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    if (!m_ok) return false;
    // Lets SDL notice plugging and unplugging before the attachment checks below.
    SDL_JoystickUpdate();
    for (auto it = m_open.begin(); it != m_open.end();) {
      if (SDL_JoystickGetAttached(it->second.joystick)) {
        ++it;
        continue;
      }
      // Closing the controller also releases the joystick it opened, so closing both would release
      // it twice.
      if (it->second.controller) SDL_GameControllerClose(it->second.controller);
      else SDL_JoystickClose(it->second.joystick);
      it = m_open.erase(it);
    }
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      // An id is negative when the index is no longer valid. Skipping known ids matters because
      // SDL counts opens, and a second open would need a second close.
      if (id < 0 || m_open.count(id)) continue;
      OpenPad pad{nullptr, nullptr, PadLayout::XInputClass};
      if (SDL_IsGameController(i)) {
        pad.controller = SDL_GameControllerOpen(i);
        pad.joystick = pad.controller ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
        pad.layout = LayoutForProduct(SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i));
      } else {
        pad.joystick = SDL_JoystickOpen(i);
      }
      // A device that failed to open is not stored, so the next Refresh tries it again.
      if (pad.joystick) m_open[id] = pad;
    }
    return true;
  }

  // Under m_mutex: a user keeps its controller while attached; a new
  // controller takes the lowest free user.
  void AssignUsers() {
    // Frees users before handing any out, so a slot vacated by an unplugged controller can be
    // reused in the same call. Resetting the whole User also restarts its packet count.
    for (User& user : m_users) {
      auto it = m_open.find(user.id);
      if (it == m_open.end() || !it->second.controller) user = User{};
    }
    for (const auto& [id, pad] : m_open) {
      if (!pad.controller) continue;
      bool assigned = false;
      // With ids 4 and 5 as users 0 and 1, unplugging 4 leaves 5 at user 1, and a new id 6 takes
      // user 0. When no user is free, the controller stays without one.
      for (const User& user : m_users) assigned = assigned || user.id == id;
      for (User& user : m_users) {
        if (assigned) break;
        if (user.id == -1) {
          user = User{};
          user.id = id;
          assigned = true;
        }
      }
    }
  }

  std::mutex m_mutex;
  bool m_started = false;
  bool m_ok = false;
  bool m_keyboardWatch = false;
  std::map<SDL_JoystickID, OpenPad> m_open;
  User m_users[XUSER_MAX_COUNT];
};

}  // namespace

InputBackend* RealInputBackend() {
  // Never deleted, which keeps the owner pointer in each Source valid.
  static SdlBackend* backend = new SdlBackend();  // SDL's handles live as long as the process
  return backend;
}

}  // namespace plat::detail

namespace plat::test {

// SDL's own virtual controllers stand in for real ones, so the desktop
// backend can be exercised without hardware.
int AttachSdlVirtualController(u16 vendor, u16 product) {
  detail::RealInputBackend()->ListJoysticks();  // starts SDL's controller support
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  // Axes and buttons are numbered as in SDL's controller enums, and SetSdlVirtualController relies
  // on that order.
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.nhats = 0;
  desc.vendor_id = vendor;
  desc.product_id = product;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return -1;
  SDL_Joystick* joystick = SDL_JoystickOpen(index);  // kept open to set its values
  return joystick ? SDL_JoystickInstanceID(joystick) : -1;
}

void SetSdlVirtualController(int id, const detail::ControllerReading& r) {
  SDL_Joystick* j = SDL_JoystickFromInstanceID(id);
  if (!j) return;
  // A virtual controller's triggers travel the whole axis; SDL halves them back.
  auto trigger = [](i16 t) { return static_cast<i16>(SDL_clamp(static_cast<int>(t) * 2 - 32767, -32768, 32767)); };
  // The doubling sends 0 to -32767 and 32767 to 32767. The clamp catches negative input: -1 would
  // give -32769, which does not fit i16.
  const i16 axes[] = {r.leftX, r.leftY, r.rightX, r.rightY, trigger(r.leftTrigger), trigger(r.rightTrigger)};
  for (int i = 0; i < 6; ++i) SDL_JoystickSetVirtualAxis(j, i, axes[i]);
  const bool buttons[] = {r.a,          r.b,           r.x,           r.y,            r.back,
                          r.guide,      r.start,       r.leftStick,   r.rightStick,   r.leftShoulder,
                          r.rightShoulder, r.up,       r.down,        r.left,         r.right};
  // These 15 follow SDL's button enum from A to the right direction. The touchpad comes later in
  // the enum, so it is set by its own constant.
  for (int i = 0; i < 15; ++i) SDL_JoystickSetVirtualButton(j, i, buttons[i]);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_TOUCHPAD, r.touchpad);
  // Virtual values become readable only with an update.
  SDL_JoystickUpdate();
}

void DetachSdlVirtualController(int id) {
  SDL_Joystick* j = SDL_JoystickFromInstanceID(id);
  if (!j) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // Detaching needs the device index, which shifts as devices come and go, so it is looked up
    // from the stable id.
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  // Gives back the handle opened at attach. The backend's own handle is closed by its next
  // Refresh.
  SDL_JoystickClose(j);
  SDL_JoystickUpdate();
}

// SDL_PushEvent calls the watches before it returns, so KeyWatch has seen the key by then. The
// zeroed event has repeat 0 and passes its repeat filter.
void PushSdlKeyEvent(u32 scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  SDL_PushEvent(&event);
}

}  // namespace plat::test
