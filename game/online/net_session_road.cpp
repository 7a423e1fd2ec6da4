/*
 * Steps through connecting, room set-up and the exchange of member data, advanced by one Update
 * per frame. Start must come first: it resets the road, stores the choice and starts the connect
 * dialog. Each Update runs the dialog, then checks its result or the room for what the current
 * step waits for. Sends that fail are repeated in later frames until the m_sent flags mark them as
 * done.
 */
#include "game/online/net_session_road.h"

#include "game/online/net_connect_dialog.h"
#include "game/online/net_platform.h"
#include "game/online/net_room.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"

namespace {

constexpr u32 kResultConnected = 1, kResultListed = 3, kResultInRoom = 5, kResultStarted = 6;
// Made for a room of two: local index 0 looks up 1, and 1 looks up 0. Masking with & 1 keeps the
// lookup inside the table.
constexpr u32 kPeer[2] = {1, 0};

CNetRoom* Room() { return g_NetSession.room; }

bool PeerJoined(const CNetRoom& room, u32 local) {
  const NetRoomMember* peer = room.GetMember(kPeer[local & 1]);
  return peer && (peer->entryFlags & kNetMemberJoined) && room.IsSelectionReceived(kPeer[local & 1]);
}

}  // namespace

void CNetSessionRoad::Start(const NetSessionChoice& choice) {
  // Must come before the choice is stored, since it replaces the whole object.
  Reset();
  m_choice = choice;
  // The platform says who hosts: the member that creates the room.
  m_host = NetPlatform()->RoomIsHost(nullptr);
  (void)g_NetConnectDialog.ResetErrors();
  (void)g_NetConnectDialog.StartConnect(0, 0);
  m_step = Step::kConnect;
}

CNetSessionRoad::Step CNetSessionRoad::Update(f32 step) {
  CNetConnectDialog& d = g_NetConnectDialog;
  (void)d.Update(step);
  // The dialog has been updated by now even if the road is idle or has ended.
  if (!IsRunning()) return m_step;
  if (d.result == kNetResultFailed) {
    m_step = Step::kFailed;
    return m_step;
  }
  switch (m_step) {
    case Step::kConnect:
      if (d.result != kResultConnected) break;
      d.StartPhase(m_host ? kNetConnectHost : kNetConnectGuest);
      m_step = Step::kRoom;
      break;
    case Step::kRoom:
      if (m_host && d.result == kResultInRoom) {
        d.StartPhase(kNetConnectSessionStart);
        m_step = Step::kStart;
      } else if (!m_host && d.result == kResultListed) {
        d.StartPhase(kNetConnectJoin);
        m_step = Step::kJoin;
      }
      break;
    case Step::kJoin:
      if (d.result != kResultInRoom) break;
      d.StartPhase(kNetConnectSessionStart);
      m_step = Step::kStart;
      break;
    case Step::kStart:
      // Remembered, so that the guest's wait for the seed does not depend on the dialog's result
      // staying 6.
      if (d.result == kResultStarted) m_started = true;
      if (!m_started) {
        // The room's readiness timed out: no session.
        if (d.state == kNetConnectDone) m_step = Step::kFailed;
        break;
      }
      // The guest goes on once it took the host's seed.
      if (!m_host && !(Room() && (Room()->flags & kNetRoomStarted))) break;
      // Falls through so that introductions begin in the same frame.
      m_step = Step::kIntroduce;
      [[fallthrough]];
    case Step::kIntroduce:
      Introduce();
      if (!Introduced()) break;
      if (m_host) m_sentPlayerInfo = SendPlayerInfo() != 0;
      // Moves on even if the host's first send failed; the next step repeats it.
      m_step = Step::kPlayerInfo;
      break;
    case Step::kPlayerInfo:
      if (m_host && !m_sentPlayerInfo) m_sentPlayerInfo = SendPlayerInfo() != 0;
      if (Room() && (Room()->flags & kNetRoomPlayerInfo)) m_step = Step::kDone;
      break;
    default:
      break;
  }
  return m_step;
}

void CNetSessionRoad::Introduce() {
  CNetRoom* room = Room();
  if (!room) return;
  const u32 local = room->GetLocalMemberIndex();
  if (!m_sentOwn) {
    const u32 words[6] = {m_choice.person, 0, 0, 0, 1, 1};
    room->SetSelection(local, words);
    // Character data is tried only after the member info went out; if it fails, both are sent
    // again next frame.
    m_sentOwn = SendMemberInfo(local, m_choice.values) != 0 && SendCharaData(false) != 0;
  }
  // The host tells the other member its own entry once it is in.
  if (m_host && !m_sentPeerInfo) {
    const NetRoomMember* peer = room->GetMember(kPeer[local & 1]);
    if (peer && (peer->entryFlags & kNetMemberJoined))
      m_sentPeerInfo = SendMemberInfo(kPeer[local & 1], m_choice.values) != 0;
  }
}

bool CNetSessionRoad::Introduced() const {
  const CNetRoom* room = Room();
  if (!room || !m_sentOwn || !PeerJoined(*room, room->GetLocalMemberIndex())) return false;
  return m_host ? m_sentPeerInfo : (room->flags & kNetRoomOwnInfo) != 0;
}
