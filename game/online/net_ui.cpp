/*
 * Steps a text box through fading in, shown, fading out and closed without drawing it. Open and
 * Close start a fade, StepBox carries it on by the elapsed step, and Answer skips the fade and
 * closes at once.
 */
#include "game/online/net_ui.h"

#include <algorithm>
#include <cstdio>

INetUi* g_pNetUi = nullptr;
INetStatusIndicator* g_pNetStatusIndicator = nullptr;

void CNetStateBox::Stop() {
  m_state = kNetBoxIdle;
  m_timer = 0.0f;
}

void CNetStateBox::SetText(const char* text) {
  // Copied, as the menu boxes do: the shared message buffer changes.
  std::snprintf(m_text, sizeof(m_text), "%s", text ? text : "");
}

void CNetStateBox::Open() {
  m_state = kNetBoxFadingIn;
  m_timer = 0.0f;
}

void CNetStateBox::Close() {
  if (m_state >= kNetBoxFadingOut) return;
  m_state = kNetBoxFadingOut;
  m_timer = kFadeSeconds;
}

void CNetStateBox::StepBox(f32 step) {
  const f32 s = step / 60.0f;
  if (m_state == kNetBoxFadingIn) {
    if (m_timer < kFadeSeconds)
      m_timer = std::min(m_timer + s, kFadeSeconds);
    else
      m_state = kNetBoxShown;
  } else if (m_state == kNetBoxFadingOut) {
    if (m_timer > 0.0f)
      m_timer = std::max(m_timer - s, 0.0f);
    else
      m_state = kNetBoxClosed;
  }
}

bool CNetStateBox::IsActive() const {
  if (m_state == kNetBoxIdle) return false;
  // A closed prompt stays active while its answer is 0 or 1; SetAnswer with a larger value marks
  // it as read.
  return m_state != kNetBoxClosed || m_answer <= 1;
}

void CNetStateBox::Answer(u32 answer) {
  m_answer = answer;
  m_state = kNetBoxClosed;
  m_timer = 0.0f;
}
