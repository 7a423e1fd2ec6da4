/*
 * Counts frames until the peer's start bit or the limit, and turns skip presses into notices
 * tracked in the shared connect state, which Reset must clear between scenes.
 */
#include "game/event/scene/scene_online.h"

#include "game/online/net_connect_dialog.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"

bool IsSceneOnline() { return IsNetStatusSet(kNetStatusOnline) && g_NetConnectDialog.connected != 0; }

bool CScenePeerWait::Step() {
  if (m_ready) return false;
  ++m_frames;
  if (IsNetStatusSet(kPeerStartBit)) {
    m_ready = true;
  } else if (m_frames > kMaxFrames) {
    SetNetError(kGiveUpError);
    m_ready = true;
  }
  return m_ready;
}

bool CSceneOnlineSkip::Take(bool pressed, u32 value) {
  if (!IsSceneOnline()) return pressed;
  u32& connect = g_NetSharedState.NetConnectState;
  // The state rises only if Send succeeds, so a failed notice can be tried again on a later press.
  if (pressed && (connect == 0 || connect == 2) && Send(kSkipNotice, value)) ++connect;
  return IsNetSessionOk(&g_NetConnectDialog);
}

bool CSceneOnlineSkip::Send(u32 kind, u32 value) { return SendSessionNotice(kind, value) != 0; }

void CSceneOnlineSkip::Reset() { g_NetSharedState.NetConnectState = 0; }
