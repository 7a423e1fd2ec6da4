/*
 * Turns buffered keyboard events into key state that lasts from frame to frame. Update reads the
 * device once a frame: down bytes persist between calls, pressed and released flags are rebuilt
 * from that frame's events, and the hold timers then decide the repeats. A failed read drops the
 * key state and acquires the device again for the next call.
 */
#include "app/keyboard.h"

#include <cstring>

namespace {
constexpr f64 kRepeatDelayTicks = 16.0;
constexpr f64 kRepeatIntervalEnd = 20.0;  // after the delay: every 4 ticks
}  // namespace

bool CKeyboard::Init(plat::IDirectInput8* directInput, plat::HWND window) {
  if (!directInput) return false;
  if (plat::FAILED(directInput->CreateDevice(plat::GUID_SysKeyboard, &m_device)) || !m_device) return false;
  plat::DIPROPDWORD buffer{};
  buffer.diph = {sizeof(buffer), sizeof(buffer.diph), 0, plat::DIPH_DEVICE};
  buffer.dwData = kEventBufferSize;
  // DirectInput accepts the data format and buffer size only while the device is not acquired, so
  // this comes before Acquire.
  if (plat::FAILED(m_device->SetDataFormat(&plat::c_dfDIKeyboard)) ||
      plat::FAILED(m_device->SetCooperativeLevel(window, plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND)) ||
      plat::FAILED(m_device->SetProperty(plat::DIPROP_BUFFERSIZE, &buffer.diph))) {
    Term();
    return false;
  }
  // Without the focus this fails; the first read acquires again.
  m_device->Acquire();
  m_valid = 0;
  return true;
}

void CKeyboard::Term() {
  if (!m_device) return;
  m_device->Unacquire();
  m_device->Release();
  m_device = nullptr;
}

bool CKeyboard::IsIgnoredKey(u32 key) {
  switch (key) {
    case plat::DIK_CAPITAL:
    case plat::DIK_NUMLOCK:
    case plat::DIK_SCROLL:
    case plat::DIK_KANA:
    case plat::DIK_ABNT_C1:
    case plat::DIK_CONVERT:
    case plat::DIK_NOCONVERT:
    case plat::DIK_KANJI:
    case plat::DIK_SYSRQ:
    case plat::DIK_PAUSE: return true;
    default: return key >= plat::DIK_LWIN;
  }
}

void CKeyboard::Update(f32 frameMode) {
  std::memset(m_events, 0, sizeof(m_events));
  m_valid = 0;
  plat::DWORD count = kEventBufferSize;
  const plat::HRESULT hr =
      m_device ? m_device->GetDeviceData(sizeof(plat::DIDEVICEOBJECTDATA), m_events, &count, 0) : plat::E_FAIL;
  if (plat::FAILED(hr)) {
    // Lost or never acquired: try again for the next frame and let every key go.
    if (m_device) m_device->Acquire();
    std::memcpy(m_previous, m_current, sizeof(m_current));
    std::memset(m_current, 0, sizeof(m_current));
    std::memset(m_pressed, 0, sizeof(m_pressed));
    std::memset(m_released, 0, sizeof(m_released));
    std::memset(m_repeat, 0, sizeof(m_repeat));
    std::memset(m_holdTimers, 0, sizeof(m_holdTimers));
    return;
  }

  std::memcpy(m_previous, m_current, sizeof(m_current));
  std::memset(m_pressed, 0, sizeof(m_pressed));
  std::memset(m_released, 0, sizeof(m_released));
  for (plat::DWORD i = 0; i < count && i < kEventBufferSize; ++i) {
    const u32 key = m_events[i].dwOfs;
    // This also bounds the index: codes from DIK_LWIN (219) up are ignored, so nothing above 218
    // reaches the 256-entry arrays.
    if (IsIgnoredKey(key)) continue;
    const u8 data = static_cast<u8>(m_events[i].dwData);
    m_current[key] = data;
    // A press and release within one frame set both flags, and the later event leaves the key up.
    if (data < 0x80) m_released[key] = 1;
    else m_pressed[key] = 1;
  }
  m_valid = 1;

  const f64 step = frameMode;
  for (u32 key = 0; key < 256; ++key) {
    f64& timer = m_holdTimers[key];
    if (!(m_current[key] & 0x80)) {
      m_repeat[key] = 0;
      timer = 0.0;
    } else if (timer == 0.0) {
      // A timer of 0 means the hold starts now, so the press frame itself counts as a repeat.
      m_repeat[key] = 1;
      timer = step;
    } else {
      const f64 next = timer + step;
      if (timer < kRepeatDelayTicks) {
        // At step 1 the timer goes from 15 to 16 in the hold's 16th frame, the first repeat after
        // the delay.
        m_repeat[key] = next >= kRepeatDelayTicks;
        timer = next;
      } else if (next >= kRepeatIntervalEnd) {
        m_repeat[key] = 1;
        // Returning to 16 instead of 0 skips the long delay: at step 2 the timer runs 16, 18, then
        // repeats at 20.
        timer = kRepeatDelayTicks;
      } else {
        m_repeat[key] = 0;
        timer = next;
      }
    }
  }
}

void CKeyboard::Clear() {
  std::memset(m_current, 0, sizeof(m_current));
  std::memset(m_pressed, 0, sizeof(m_pressed));
  std::memset(m_released, 0, sizeof(m_released));
  std::memset(m_repeat, 0, sizeof(m_repeat));
  std::memset(m_previous, 0, sizeof(m_previous));
  std::memset(m_holdTimers, 0, sizeof(m_holdTimers));
  m_valid = 0;
}

bool CKeyboard::AnyDown() const {
  for (u8 c : m_current) {
    if (c & 0x80) return true;
  }
  return false;
}

bool CKeyboard::AnyPressed() const {
  for (u8 p : m_pressed) {
    if (p) return true;
  }
  return false;
}
