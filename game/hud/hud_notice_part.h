#pragma once
// CHudNoticePart: the HUD's notice, a pop-up entry waiting for the player to
// open it with start. The word stands while a notice is up; its timer
// (frames) counts down and, run out, the next waiting notice comes up (or
// none). Notices wait in arrival order; a full queue takes nothing.
#include "platform/types.h"

class CHudNoticePart {
 public:
  static constexpr u32 kQueueSize = 4;
  static constexpr u32 kEntryCount = 98;       // the pop-up table's size
  static constexpr f32 kShowFrames = 600.0f;   // ten seconds at 60 frames

  // Queues pop-up entry `entry`, up at once when no notice is; false for an
  // entry past the pop-up table or when the queue is full.
  [[nodiscard]] bool Post(u32 entry);
  // The notice comes down and the next waiting one comes up.
  void Reset();
  // The timer counts down by `frames`; run out, Reset.
  void Step(f32 frames);

  [[nodiscard]] u32 Word() const { return m_word; }
  [[nodiscard]] f32 Timer() const { return m_timer; }
  [[nodiscard]] u32 Entry() const { return m_entry; }
  [[nodiscard]] u32 Waiting() const { return m_waiting; }

 private:
  u32 m_word = 0;
  f32 m_timer = 0.0f;
  u32 m_entry = 0;
  u32 m_queue[kQueueSize] = {};
  u32 m_waiting = 0;
};
