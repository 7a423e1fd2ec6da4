#pragma once
// The keyboard as the game reads it: a buffered DirectInput keyboard taken
// each frame into down, pressed, released and repeat bytes per key code.
#include "platform/input.h"

class CKeyboard {
 public:
  static constexpr u32 kEventBufferSize = 10;

  // Creates the system keyboard on the window (exclusive, foreground) with
  // a buffer of 10 events and acquires it. False when the device cannot be set up.
  [[nodiscard]] bool Init(plat::IDirectInput8* directInput, plat::HWND window);
  void Term();
  // Takes this frame's events; `frameMode` (1 at 60 frames a second, 2 at
  // 30) is the number of 1/60-second ticks the hold timers advance.
  void Update(f32 frameMode);
  // Forgets every key state and hold timer.
  void Clear();

  bool IsDown(u32 key) const { return key < 256 && (m_current[key] & 0x80) != 0; }
  bool IsPressed(u32 key) const { return key < 256 && m_pressed[key] != 0; }
  bool IsReleased(u32 key) const { return key < 256 && m_released[key] != 0; }
  bool IsRepeat(u32 key) const { return key < 256 && m_repeat[key] != 0; }
  bool AnyPressed() const;
  bool AnyDown() const;
  bool IsValid() const { return m_valid != 0; }

  // Caps, num and scroll lock, kana, the convert keys, kanji, print screen,
  // pause and everything from the Windows keys up leave the key arrays alone.
  static bool IsIgnoredKey(u32 key);

 private:
  plat::IDirectInputDevice8* m_device = nullptr;
  plat::DIDEVICEOBJECTDATA m_events[kEventBufferSize] = {};
  u8 m_current[256] = {};
  u8 m_pressed[256] = {};
  u8 m_released[256] = {};
  u8 m_repeat[256] = {};
  u8 m_previous[256] = {};
  f64 m_holdTimers[256] = {};  // in 1/60-second ticks
  u32 m_valid = 0;
};
