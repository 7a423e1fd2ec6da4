#pragma once
// The online steps of the event and talk scene states over the online
// layer: the wait for the peer's start bit, and the skip that both members
// must agree to (session notice 5 with the scene's number).
#include "platform/types.h"

// Online play is on (status 0x10) and a connection exists.
[[nodiscard]] bool IsSceneOnline();

// The state's wait for its peer: counted frames until the peer's start bit
// (status 0x80000); past 300 frames the wait gives up with error 0x90000009
// and the scene starts alone.
class CScenePeerWait {
 public:
  static constexpr i32 kMaxFrames = 300;
  static constexpr u32 kPeerStartBit = 0x80000;
  static constexpr u32 kGiveUpError = 0x90000009;

  // Ready at once unless `waiting`.
  void Begin(bool waiting) {
    m_ready = !waiting;
    m_frames = 0;
  }
  // One frame of the wait; true in the frame it ends (not again after).
  [[nodiscard]] bool Step();
  bool IsReady() const { return m_ready; }
  i32 GetFrames() const { return m_frames; }

 private:
  bool m_ready = true;
  i32 m_frames = 0;
};

// The online skip: a press asks the peer once (notice 5 with `value`; the
// connect state 0 -> 1, or 2 -> 3 when the peer asked first) and the skip
// is taken while the session agrees (both asked). Offline it is the press.
class CSceneOnlineSkip {
 public:
  static constexpr u32 kSkipNotice = 5;
  static constexpr u32 kStartNotice = 3;
  [[nodiscard]] static bool Take(bool pressed, u32 value);
  // Notice `kind` with `value` to the peer; false without a connection.
  static bool Send(u32 kind, u32 value);
  // The connect state back to 0 (the states' Leave).
  static void Reset();
};
