// The DirectInput-shaped keyboard and joystick devices, the XInput entry and
// the Headless backend's virtual devices.
#include "platform/input.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/detail/input_backend.h"
#include "platform/platform.h"
#include "platform/time.h"

namespace plat {

// Turns key events and controller readings from the current backend into what DirectInput- and
// XInput-shaped callers read. Keyboards are pushed to: DeliverKeyEvent updates a shared key table
// and hands the event to the registered keyboard devices, which buffer it while acquired.
// Joysticks are pulled from: Poll and GetDeviceState read the device's source and scale the result
// into a DIJOYSTATE2. A device needs SetDataFormat and then Acquire before a read succeeds, and a
// foreground device found without the focus must be acquired again. The Headless backend keeps
// virtual pads behind its own mutex, and the plat::test functions change them.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// SetDataFormat compares dwKind alone; GetDeviceState checks the caller's size against the same
// byte counts on its own.
const DIDATAFORMAT c_dfDIKeyboard = {1, 256};
const DIDATAFORMAT c_dfDIJoystick2 = {2, sizeof(DIJOYSTATE2)};

JoystickReading CenteredReading() {
  JoystickReading r{};
  // A hat of zero would read as pushed up, so zeroing the record is not enough to centre it.
  for (DWORD& hat : r.hats) hat = POV_CENTRED;
  return r;
}

namespace {

std::atomic<WindowFocusQuery> g_focusQuery{nullptr};

bool HasFocus(HWND window) {
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // replaces the query in between. Devices call this with their mutex held, and that mutex is not
  // recursive: a query that calls back into the same device would deadlock.
  WindowFocusQuery query = g_focusQuery.load();
  return query ? query(window) : detail::CurrentInputBackend()->DefaultFocus();
}

constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207u);
// Shares a bit with DIDFT_AXIS (0x3), which is how FindAxis recognises an axis id that EnumObjects
// handed out.
constexpr DWORD DIDFT_ABSAXIS = 0x2;
constexpr DWORD DIDFT_PSHBUTTON = 0x4;
constexpr DWORD DIDFT_POV = 0x10;
constexpr DWORD kDefaultRangeMax = 65535;

// Shared by both device kinds: reference count, data format, cooperative
// level and acquisition. A foreground device reads only while its window has
// the focus; losing the focus loses the acquisition, and the next read says so.
class DeviceBase : public IDirectInputDevice8 {
 public:
  u32 AddRef() override { return ++m_refs; }
  u32 Release() override {
    // The count is kept in a local because the object may be gone after the delete.
    const u32 left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    std::lock_guard lock(Mutex());
    if (!format || format->dwKind != ExpectedFormat()) return DIERR_INVALIDPARAM;
    // The format is fixed while the device is acquired; call Unacquire first to set it again.
    if (m_acquired) return DIERR_ACQUIRED;
    m_formatSet = true;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
    const bool foreground = (flags & DISCL_FOREGROUND) != 0, background = (flags & DISCL_BACKGROUND) != 0;
    // Exactly one flag of each pair must be set: 0x6 (non-exclusive, foreground) passes, 0x3 (both
    // sharing flags, no focus flag) fails. Of the two choices only foreground is stored and
    // changes how the device behaves.
    if (exclusive == shared || foreground == background) return DIERR_INVALIDPARAM;
    if (foreground && !window) return DIERR_INVALIDPARAM;
    std::lock_guard lock(Mutex());
    m_window = window;
    m_foreground = foreground;
    return DI_OK;
  }

  HRESULT Acquire() override {
    std::lock_guard lock(Mutex());
    // A format must have been set, but a cooperative level need not: without one the device acts
    // as a background device and the focus is not asked for.
    if (!m_formatSet) return DIERR_INVALIDPARAM;
    if (m_acquired) return DI_NOEFFECT;
    if (m_foreground && !HasFocus(m_window)) return DIERR_OTHERAPPHASPRIO;
    if (!OnAcquire()) return DIERR_UNPLUGGED;
    m_acquired = true;
    // Drops a loss no read has reported yet. Otherwise a later Unacquire followed by a read would
    // answer DIERR_INPUTLOST for that old loss instead of DIERR_NOTACQUIRED.
    m_lost = false;
    return DI_OK;
  }

  HRESULT Unacquire() override {
    std::lock_guard lock(Mutex());
    if (!m_acquired) return DI_NOEFFECT;
    m_acquired = false;
    OnUnacquire();
    return DI_OK;
  }

 protected:
  // Protected, so callers cannot delete a device and have to go through Release.
  virtual ~DeviceBase() = default;
  virtual DWORD ExpectedFormat() const = 0;
  // The lock that guards the device's state. Keyboards all return the hub's mutex, while a
  // joystick has one of its own.
  virtual std::mutex& Mutex() = 0;
  // Both hooks run under Mutex() and must not lock it again. Returning false here makes Acquire
  // fail with DIERR_UNPLUGGED and leaves the device unacquired.
  virtual bool OnAcquire() { return true; }
  virtual void OnUnacquire() {}

  // Under Mutex(): DI_OK when the device may be read now, else why not.
  HRESULT CheckReadable() {
    // The focus is looked at when the device is used, not watched. A focus that goes and comes
    // back between two uses goes unnoticed and the acquisition survives.
    if (m_acquired && m_foreground && !HasFocus(m_window)) LoseAcquisition();
    if (m_acquired) return DI_OK;
    // The loss is reported once; after that the device is simply not acquired.
    const bool lost = m_lost;
    m_lost = false;
    return lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
  }
  // Differs from Unacquire in setting m_lost, which makes the next CheckReadable answer
  // DIERR_INPUTLOST. The caller holds Mutex().
  void LoseAcquisition() {
    m_acquired = false;
    m_lost = true;
    OnUnacquire();
  }

  bool m_acquired = false;
  bool m_lost = false;
  bool m_formatSet = false;
  bool m_foreground = false;
  HWND m_window = nullptr;

 private:
  std::atomic<u32> m_refs{1};
};

// ---- keyboard ------------------------------------------------------------------

class KeyboardDevice;

// Every keyboard device and the keys the backend last reported down.
struct KeyboardHub {
  std::mutex mutex;
  std::vector<KeyboardDevice*> devices;
  BYTE keys[256] = {};
  // Counts key events for all keyboards together, so one event carries the same number in every
  // device that buffers it, and a device that was not acquired at the time sees a gap.
  DWORD sequence = 0;
};
KeyboardHub& Hub() {
  static KeyboardHub* hub = new KeyboardHub();  // outlives static teardown
  return *hub;
}

class KeyboardDevice : public DeviceBase {
 public:
  // Registers the device for DeliverKeyEvent at once, but TakeEvent ignores events until Acquire
  // succeeds.
  KeyboardDevice() {
    std::lock_guard lock(Hub().mutex);
    Hub().devices.push_back(this);
  }

  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps) return DIERR_INVALIDPARAM;
    *caps = DIDEVCAPS{sizeof(DIDEVCAPS), 1, DI8DEVCLASS_KEYBOARD, 0, 256, 0};
    return DI_OK;
  }
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK, void*, DWORD) override { return DI_OK; }

  HRESULT SetProperty(DWORD property, const DIPROPHEADER* header) override {
    if (!header || property != DIPROP_BUFFERSIZE || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
    std::lock_guard lock(Mutex());
    // The buffer is empty whenever the device is not acquired, so a new size never has to trim
    // queued events.
    if (m_acquired) return DIERR_ACQUIRED;
    m_bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (size != 256 || !data) return DIERR_INVALIDPARAM;
    std::lock_guard lock(Mutex());
    const HRESULT hr = CheckReadable();
    if (FAILED(hr)) return hr;
    std::memcpy(data, m_keys, 256);
    return DI_OK;
  }

  HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD) override {
    if (objectSize != sizeof(DIDEVICEOBJECTDATA) || !count) return DIERR_INVALIDPARAM;
    std::lock_guard lock(Mutex());
    // Tested before CheckReadable, which would use up the one report of a lost acquisition.
    if (m_bufferSize == 0) return DIERR_NOTBUFFERED;
    const HRESULT hr = CheckReadable();
    if (FAILED(hr)) {
      *count = 0;
      return hr;
    }
    const DWORD taken = std::min<DWORD>(*count, static_cast<DWORD>(m_events.size()));
    for (DWORD i = 0; i < taken; ++i) {
      // A null data pointer still removes the events, so a caller can flush the buffer by passing
      // null and a large count.
      if (data) data[i] = m_events[i];
    }
    m_events.erase(m_events.begin(), m_events.begin() + taken);
    *count = taken;
    // Reported once and then cleared. DI_BUFFEROVERFLOW is a success code: the events taken by
    // this call are valid even though later ones were dropped.
    const bool overflowed = m_overflow;
    m_overflow = false;
    return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
  }

  HRESULT Poll() override { return DI_NOEFFECT; }

  // Under the hub's lock.
  void TakeEvent(u8 scanCode, bool down, DWORD sequence) {
    if (!m_acquired) return;
    if (m_foreground && !HasFocus(m_window)) {
      LoseAcquisition();
      return;
    }
    m_keys[scanCode] = down ? 0x80 : 0x00;
    // A full buffer keeps its oldest events and drops the new one, but the key table above is
    // already up to date. With a size of 2 and three events, the third sets m_overflow. With size
    // 0 the test is true every time and no overflow is noted, as nothing was to be buffered.
    if (m_events.size() >= m_bufferSize) {
      m_overflow = m_bufferSize != 0;
      return;
    }
    m_events.push_back(DIDEVICEOBJECTDATA{scanCode, down ? 0x80u : 0x00u, GetTickCount(), sequence, 0});
  }

 protected:
  // Takes the hub's lock, so the last Release must not happen while that lock is held. Leaving the
  // list under the lock keeps DeliverKeyEvent from reaching a device that is being destroyed.
  ~KeyboardDevice() override {
    std::lock_guard lock(Hub().mutex);
    auto& list = Hub().devices;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  DWORD ExpectedFormat() const override { return c_dfDIKeyboard.dwKind; }
  std::mutex& Mutex() override { return Hub().mutex; }
  // A fresh acquisition starts from the keys down at that moment, with no events.
  bool OnAcquire() override {
    // A key already held shows in GetDeviceState straight away, though no buffered event announces
    // it.
    std::memcpy(m_keys, Hub().keys, 256);
    m_events.clear();
    m_overflow = false;
    return true;
  }
  void OnUnacquire() override {
    std::memset(m_keys, 0, sizeof(m_keys));
    m_events.clear();
    m_overflow = false;
  }

 private:
  DWORD m_bufferSize = 0;
  std::deque<DIDEVICEOBJECTDATA> m_events;
  bool m_overflow = false;
  BYTE m_keys[256] = {};
};

// ---- joystick ------------------------------------------------------------------

constexpr DWORD kAxisOffsets[8] = {
    offsetof(DIJOYSTATE2, lX),  offsetof(DIJOYSTATE2, lY),  offsetof(DIJOYSTATE2, lZ),
    offsetof(DIJOYSTATE2, lRx), offsetof(DIJOYSTATE2, lRy), offsetof(DIJOYSTATE2, lRz),
    offsetof(DIJOYSTATE2, rglSlider), offsetof(DIJOYSTATE2, rglSlider) + 4};

class JoystickDevice : public DeviceBase {
 public:
  JoystickDevice(const detail::JoystickInfo& info, std::unique_ptr<detail::JoystickSource> source)
      : m_info(info), m_source(std::move(source)) {
    // With this default range Scale just adds 32768: a raw 0 reads 32768 and a raw 32767 reads
    // 65535.
    for (auto& range : m_ranges) range = {0, static_cast<LONG>(kDefaultRangeMax)};
  }

  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps) return DIERR_INVALIDPARAM;
    if (m_info.capabilitiesFail) return E_FAIL;
    *caps = DIDEVCAPS{sizeof(DIDEVCAPS), 1, DI8DEVCLASS_GAMECTRL,
                      static_cast<DWORD>(__builtin_popcount(m_info.axisMask)), m_info.buttons, m_info.hats};
    return DI_OK;
  }

  // Reports axes, then buttons, then hats, until the callback answers DIENUM_STOP. No lock is
  // held, so the callback may call SetProperty on this same device; m_info does not change after
  // construction.
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* context, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // DIDFT_ALL is zero and has no bit to test, so it needs a comparison.
    const bool all = flags == DIDFT_ALL;
    DIDEVICEOBJECTINSTANCE object{};
    DWORD instance = 0;
    if (all || (flags & DIDFT_AXIS)) {
      for (DWORD slot = 0; slot < 8; ++slot) {
        if (!(m_info.axisMask & (1u << slot))) continue;
        object.dwOfs = kAxisOffsets[slot];
        // Instances number the axes present, not the slots. With slots 0, 2 and 5 present, slot 2
        // is instance 1 and its type is 0x102. FindAxis counts the same way and the two must stay
        // in step.
        object.dwType = DIDFT_ABSAXIS | (instance++ << 8);
        if (callback(&object, context) == DIENUM_STOP) return DI_OK;
      }
    }
    if (all || (flags & DIDFT_PSHBUTTON)) {
      for (DWORD i = 0; i < m_info.buttons; ++i) {
        object.dwOfs = static_cast<DWORD>(offsetof(DIJOYSTATE2, rgbButtons)) + i;
        // Button 5 gets offset 48 + 5 = 53 and type 0x504.
        object.dwType = DIDFT_PSHBUTTON | (i << 8);
        if (callback(&object, context) == DIENUM_STOP) return DI_OK;
      }
    }
    if (all || (flags & DIDFT_POV)) {
      for (DWORD i = 0; i < m_info.hats; ++i) {
        object.dwOfs = static_cast<DWORD>(offsetof(DIJOYSTATE2, rgdwPOV)) + 4 * i;
        object.dwType = DIDFT_POV | (i << 8);
        if (callback(&object, context) == DIENUM_STOP) return DI_OK;
      }
    }
    return DI_OK;
  }

  HRESULT SetProperty(DWORD property, const DIPROPHEADER* header) override {
    if (!header) return DIERR_INVALIDPARAM;
    std::lock_guard lock(m_mutex);
    if (property == DIPROP_AXISMODE) {
      // Controllers report positions only.
      if (header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
      return reinterpret_cast<const DIPROPDWORD*>(header)->dwData == DIPROPAXISMODE_ABS ? DI_OK : E_NOTIMPL;
    }
    if (property != DIPROP_RANGE) return DIERR_INVALIDPARAM;
    // The property id alone decides this cast, so the caller must pass a whole DIPROPRANGE; the
    // header's sizes are not checked.
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
    // An empty or reversed range is refused, so Scale has at least two values to map onto.
    if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
    if (header->dwHow == DIPH_DEVICE) {
      for (auto& r : m_ranges) r = {range->lMin, range->lMax};
      return DI_OK;
    }
    const int slot = FindAxis(header->dwHow, header->dwObj);
    if (slot < 0) return DIERR_INVALIDPARAM;
    m_ranges[slot] = {range->lMin, range->lMax};
    return DI_OK;
  }

  HRESULT Poll() override {
    std::lock_guard lock(m_mutex);
    const HRESULT hr = CheckReadable();
    if (FAILED(hr)) return hr;
    // Pumps the backend before reading. GetDeviceState reads the source too, but does not pump.
    detail::CurrentInputBackend()->Pump();
    return ReadSource() ? DI_OK : DIERR_INPUTLOST;
  }

  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (size != sizeof(DIJOYSTATE2) || !data) return DIERR_INVALIDPARAM;
    std::lock_guard lock(m_mutex);
    const HRESULT hr = CheckReadable();
    if (FAILED(hr)) return hr;
    if (!ReadSource()) return DIERR_INPUTLOST;
    std::memcpy(data, &m_state, sizeof(m_state));
    return DI_OK;
  }

  HRESULT GetDeviceData(DWORD, DIDEVICEOBJECTDATA*, DWORD* count, DWORD) override {
    if (count) *count = 0;
    return DIERR_NOTBUFFERED;
  }

 protected:
  DWORD ExpectedFormat() const override { return c_dfDIJoystick2.dwKind; }
  std::mutex& Mutex() override { return m_mutex; }

 private:
  struct Range {
    LONG min, max;
  };

  // The axis slot an object id or offset names, or -1.
  int FindAxis(DWORD how, DWORD object) const {
    DWORD instance = 0;
    for (int slot = 0; slot < 8; ++slot) {
      if (!(m_info.axisMask & (1u << slot))) continue;
      if (how == DIPH_BYOFFSET && object == kAxisOffsets[slot]) return slot;
      if (how == DIPH_BYID && (object & DIDFT_AXIS) && DIDFT_GETINSTANCE(object) == instance) return slot;
      ++instance;
    }
    return -1;
  }

  // The controller's -32768..32767 in even steps onto [min, max].
  static LONG Scale(i32 raw, const Range& range) {
    // The span counts both ends and is 64-bit, since a wide range would overflow a LONG. For
    // -128..127 it is 256: a raw 25600 gives -128 + 58368 * 256 / 65536 = 100, and a raw 32767
    // gives 127.
    const i64 span = static_cast<i64>(range.max) - range.min + 1;
    return static_cast<LONG>(range.min + ((static_cast<i64>(raw) + 32768) * span) / 65536);
  }

  // Under m_mutex. An unanswering controller loses the acquisition.
  bool ReadSource() {
    JoystickReading reading = CenteredReading();
    if (!m_source || !m_source->Read(&reading)) {
      LoseAcquisition();
      m_lost = false;  // reported by the caller now
      return false;
    }
    // Fields that are not filled below, such as velocities, forces and absent axes, read zero
    // whatever the range.
    std::memset(&m_state, 0, sizeof(m_state));
    LONG* axes[8] = {&m_state.lX,  &m_state.lY,  &m_state.lZ,           &m_state.lRx,
                     &m_state.lRy, &m_state.lRz, &m_state.rglSlider[0], &m_state.rglSlider[1]};
    for (int slot = 0; slot < 8; ++slot) {
      if (m_info.axisMask & (1u << slot)) {
        *axes[slot] = Scale(std::clamp(reading.axes[slot], -32768, 32767), m_ranges[slot]);
      }
    }
    // Hats the controller lacks must read centred, because zero would mean up.
    for (DWORD i = 0; i < 4; ++i) m_state.rgdwPOV[i] = i < m_info.hats ? reading.hats[i] : POV_CENTRED;
    for (DWORD i = 0; i < 128; ++i) m_state.rgbButtons[i] = i < m_info.buttons ? reading.buttons[i] : 0;
    return true;
  }

  std::mutex m_mutex;
  detail::JoystickInfo m_info;
  std::unique_ptr<detail::JoystickSource> m_source;
  Range m_ranges[8];
  DIJOYSTATE2 m_state{};
};

// ---- the DirectInput object ----------------------------------------------------

void FillInstance(const detail::JoystickInfo& info, DIDEVICEINSTANCE* out) {
  // EnumDevices reuses one record for several devices, so whatever the previous one left is
  // cleared. Longer names are cut to 259 characters.
  std::memset(out, 0, sizeof(*out));
  out->guidInstance = info.instance;
  out->guidProduct = info.product;
  out->dwDevType = DI8DEVCLASS_GAMECTRL;
  std::snprintf(out->tszInstanceName, sizeof(out->tszInstanceName), "%s", info.name.c_str());
  std::snprintf(out->tszProductName, sizeof(out->tszProductName), "%s", info.name.c_str());
}

class DirectInput : public IDirectInput8 {
 public:
  u32 AddRef() override { return ++m_refs; }
  u32 Release() override {
    const u32 left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  // Gives the caller a device with one reference, or null on failure. The keyboard is built in;
  // other GUIDs must match a listed joystick.
  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8** device) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (instance == GUID_SysKeyboard) {
      detail::CurrentInputBackend()->StartKeyboard();
      *device = new KeyboardDevice();
      return DI_OK;
    }
    detail::InputBackend* backend = detail::CurrentInputBackend();
    for (const auto& info : backend->ListJoysticks()) {
      if (!(info.instance == instance)) continue;
      auto source = backend->OpenJoystick(instance);
      // The controller may have gone between the listing and the opening.
      if (!source) return DIERR_DEVICENOTREG;
      *device = new JoystickDevice(info, std::move(source));
      return DI_OK;
    }
    return DIERR_DEVICENOTREG;
  }

  HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACK callback, void* context, DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    DIDEVICEINSTANCE instance;
    if (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_KEYBOARD) {
      std::memset(&instance, 0, sizeof(instance));
      instance.guidInstance = instance.guidProduct = GUID_SysKeyboard;
      instance.dwDevType = DI8DEVCLASS_KEYBOARD;
      std::snprintf(instance.tszInstanceName, sizeof(instance.tszInstanceName), "Keyboard");
      std::snprintf(instance.tszProductName, sizeof(instance.tszProductName), "Keyboard");
      if (callback(&instance, context) == DIENUM_STOP) return DI_OK;
    }
    if (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_GAMECTRL) {
      // The list is returned by value, so a callback can create devices while the loop runs.
      for (const auto& info : detail::CurrentInputBackend()->ListJoysticks()) {
        FillInstance(info, &instance);
        if (callback(&instance, context) == DIENUM_STOP) return DI_OK;
      }
    }
    return DI_OK;
  }

 private:
  ~DirectInput() = default;
  std::atomic<u32> m_refs{1};
};

// ---- the Headless backend -----------------------------------------------------------

constexpr u16 kVirtualInstanceTag = 0x7E57;

struct VirtualJoystick {
  test::VirtualJoystickDesc desc;
  JoystickReading reading;
  bool failing = false;
};

// Its state is public because the plat::test functions edit it directly, holding m_mutex. A
// joystick read takes the device's mutex and then this one, so code holding m_mutex must not call
// into a device.
class HeadlessBackend : public detail::InputBackend {
 public:
  std::vector<detail::JoystickInfo> ListJoysticks() override {
    std::lock_guard lock(m_mutex);
    std::vector<detail::JoystickInfo> list;
    for (const auto& [id, pad] : m_pads) {
      detail::JoystickInfo info;
      // The pad's id travels in Data1 and the tag in Data2; OpenJoystick takes them apart again.
      info.instance = GUID{static_cast<u32>(id), kVirtualInstanceTag, 0, {}};
      info.product = detail::ProductGuid(pad.desc.vendor, pad.desc.product);
      info.name = pad.desc.name;
      // Six axes give 0x3F, the first six slots. Counts of eight and up take the full mask, which
      // also avoids shifting by 32 or more.
      info.axisMask = pad.desc.axes >= 8 ? 0xFFu : (1u << pad.desc.axes) - 1;
      // The limits here and for hats match the arrays in JoystickReading, which ReadSource indexes
      // by these counts.
      info.buttons = std::min<u32>(pad.desc.buttons, 128);
      info.hats = std::min<u32>(pad.desc.hats, 4);
      info.capabilitiesFail = pad.desc.failCapabilities;
      list.push_back(info);
    }
    return list;
  }

  std::unique_ptr<detail::JoystickSource> OpenJoystick(const GUID& instance) override {
    if (instance.Data2 != kVirtualInstanceTag) return nullptr;
    const int id = static_cast<int>(instance.Data1);
    std::lock_guard lock(m_mutex);
    if (!m_pads.count(id)) return nullptr;
    return std::make_unique<Source>(this, id);
  }

  bool GetXInput(DWORD user, XINPUT_STATE* out) override {
    std::lock_guard lock(m_mutex);
    if (user >= XUSER_MAX_COUNT || !m_xinputConnected[user]) return false;
    *out = m_xinput[user];
    return true;
  }

  bool DefaultFocus() override { return m_focus.load(); }

  std::mutex m_mutex;
  std::map<int, VirtualJoystick> m_pads;
  // Never goes back, not even in ResetVirtualInput, so an id is not given out twice and an old
  // source cannot read a newer pad.
  int m_nextId = 1;
  bool m_xinputConnected[XUSER_MAX_COUNT] = {};
  XINPUT_STATE m_xinput[XUSER_MAX_COUNT] = {};
  // Atomic because DefaultFocus reads it without m_mutex.
  std::atomic<bool> m_focus{true};

 private:
  // Holds the pad's id and looks it up on each read, so removing a pad leaves no dangling pointer:
  // the next Read just fails.
  class Source : public detail::JoystickSource {
   public:
    Source(HeadlessBackend* owner, int id) : m_owner(owner), m_id(id) {}
    bool Read(JoystickReading* out) override {
      std::lock_guard lock(m_owner->m_mutex);
      auto it = m_owner->m_pads.find(m_id);
      if (it == m_owner->m_pads.end() || it->second.failing) return false;
      *out = it->second.reading;
      return true;
    }

   private:
    HeadlessBackend* m_owner;
    int m_id;
  };
};

HeadlessBackend& Headless() {
  static HeadlessBackend* backend = new HeadlessBackend();
  return *backend;
}

}  // namespace

namespace detail {

InputBackend* HeadlessInputBackend() { return &Headless(); }
// Chosen anew on each call, so callers do not hold on to a backend from before the mode was set.
InputBackend* CurrentInputBackend() { return IsHeadless() ? HeadlessInputBackend() : RealInputBackend(); }

void DeliverKeyEvent(u8 scanCode, bool down) {
  KeyboardHub& hub = Hub();
  std::lock_guard lock(hub.mutex);
  hub.keys[scanCode] = down ? 0x80 : 0x00;
  ++hub.sequence;
  // A device may lose its acquisition during this loop, but that does not alter the list. The lock
  // keeps devices from joining or leaving it.
  for (KeyboardDevice* device : hub.devices) device->TakeEvent(scanCode, down, hub.sequence);
}

GUID ProductGuid(u16 vendor, u16 product) {
  // The vendor and product ids, then the tag that marks a USB product id.
  return GUID{static_cast<u32>(vendor) | (static_cast<u32>(product) << 16), 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

}  // namespace detail

HRESULT DirectInput8Create(DWORD version, IDirectInput8** out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
  *out = new DirectInput();
  return DI_OK;
}

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
  if (!state || userIndex >= XUSER_MAX_COUNT) return ERROR_BAD_ARGUMENTS;
  XINPUT_STATE read{};
  if (!detail::CurrentInputBackend()->GetXInput(userIndex, &read)) return ERROR_DEVICE_NOT_CONNECTED;
  *state = read;
  return ERROR_SUCCESS;
}

// Null removes the query and hands the question back to the backend.
void SetWindowFocusQuery(WindowFocusQuery query) { g_focusQuery.store(query); }
WindowFocusQuery GetWindowFocusQuery() { return g_focusQuery.load(); }

namespace test {

// Has no effect on devices while a window focus query is installed, since HasFocus asks that
// first.
void SetInputFocus(bool focused) { Headless().m_focus.store(focused); }

void KeyEvent(u8 scanCode, bool down) { detail::DeliverKeyEvent(scanCode, down); }

int AddVirtualJoystick(const VirtualJoystickDesc& desc) {
  HeadlessBackend& b = Headless();
  std::lock_guard lock(b.m_mutex);
  const int id = b.m_nextId++;
  b.m_pads[id] = VirtualJoystick{desc, CenteredReading(), false};
  return id;
}

void SetVirtualJoystickReading(int id, const JoystickReading& reading) {
  HeadlessBackend& b = Headless();
  std::lock_guard lock(b.m_mutex);
  auto it = b.m_pads.find(id);
  if (it != b.m_pads.end()) it->second.reading = reading;
}

// A read during the failure costs the device its acquisition, so clearing the flag is not enough:
// the reader must call Acquire again.
void SetVirtualJoystickFailing(int id, bool failing) {
  HeadlessBackend& b = Headless();
  std::lock_guard lock(b.m_mutex);
  auto it = b.m_pads.find(id);
  if (it != b.m_pads.end()) it->second.failing = failing;
}

void RemoveVirtualJoystick(int id) {
  HeadlessBackend& b = Headless();
  std::lock_guard lock(b.m_mutex);
  b.m_pads.erase(id);
}

void SetVirtualXInputState(DWORD userIndex, const XINPUT_STATE* state) {
  if (userIndex >= XUSER_MAX_COUNT) return;
  HeadlessBackend& b = Headless();
  std::lock_guard lock(b.m_mutex);
  b.m_xinputConnected[userIndex] = state != nullptr;
  b.m_xinput[userIndex] = state ? *state : XINPUT_STATE{};
}

void ResetVirtualInput() {
  {
    HeadlessBackend& b = Headless();
    std::lock_guard lock(b.m_mutex);
    b.m_pads.clear();
    // The old states can stay, because GetXInput tests these flags first.
    for (bool& connected : b.m_xinputConnected) connected = false;
  }
  BYTE keys[256];
  {
    // Copies the table and lets go of the lock, since DeliverKeyEvent takes the same one and would
    // deadlock. Held keys are then released through the normal path, so acquired devices see them
    // go up.
    std::lock_guard lock(Hub().mutex);
    std::memcpy(keys, Hub().keys, sizeof(keys));
  }
  for (int key = 0; key < 256; ++key) {
    if (keys[key]) detail::DeliverKeyEvent(static_cast<u8>(key), false);
  }
  // Done last, so a foreground device that is sent a key-up above while unfocused loses its
  // acquisition instead of buffering the event.
  SetInputFocus(true);
}

}  // namespace test

}  // namespace plat
