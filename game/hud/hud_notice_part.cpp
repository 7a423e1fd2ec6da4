/*
 * Post appends and Reset alone moves the queue's head into view, so five notices fit: one up and
 * four waiting.
 */
#include "game/hud/hud_notice_part.h"

#include <algorithm>

bool CHudNoticePart::Post(u32 entry) {
  if (entry >= kEntryCount || m_waiting == kQueueSize) return false;
  m_queue[m_waiting++] = entry;
  if (m_word == 0) Reset();
  return true;
}

void CHudNoticePart::Reset() {
  if (m_waiting == 0) {
    m_word = 0;
    m_timer = 0.0f;
    m_entry = 0;
    return;
  }
  m_entry = m_queue[0];
  // std::copy may overlap here because the destination starts before the source.
  std::copy(m_queue + 1, m_queue + m_waiting, m_queue);
  --m_waiting;
  m_word = 1;
  m_timer = kShowFrames;
}

void CHudNoticePart::Step(f32 frames) {
  if (m_word == 0) return;
  m_timer -= frames;
  if (m_timer <= 0.0f) Reset();
}
