/*
 * Creates and frees records owned by the session and turns platform results into channel state.
 * Opening a channel creates it on first use, keeps it in the connection and hands it to the
 * platform; results arrive through the channel's event methods, where 0 means success. Those
 * events work on the global g_NetSession, while the functions further down take the session as an
 * argument. The connection moves from idle to started to confirmed, and ReleaseChannels takes it
 * back to idle.
 */
#include "game/online/net_session.h"

#include "game/online/net_alloc.h"
#include "game/online/net_platform.h"
#include "game/online/net_room.h"

CNetSession g_NetSession;

namespace {

constexpr u32 kClosingRefused = 0x80501021;

// A failed open on a guest's room fails the channel.
bool OpenFailed(CNetChannel* channel, u32 result) {
  if (result == 0) {
    channel->state = kNetChannelOpened;
    return false;
  }
  const CNetRoom* room = g_NetSession.room;
  // For a host, or without a room, the state stays as it was, but the open still counts as failed.
  if (room && !room->IsHost()) {
    channel->state = kNetChannelFailed;
    channel->ready = 0;
  }
  return true;
}

// A refused connect while closing marks the channel closed.
bool ConnectFailedWhileClosing(CNetChannel* channel, u32 result) {
  if (result == 0) {
    // Named with its class to bypass virtual dispatch; a plain call would enter the derived
    // override, which calls this function again, without end.
    channel->CNetChannel::OnConnectResult(result);
    return false;
  }
  // Worked out before the state is overwritten. The refusal code in state 4 answers true, in state
  // 3 false; both end in state 5.
  const bool closing = result == kClosingRefused && channel->state == kNetChannelClosing;
  channel->state = kNetChannelFailed;
  return closing;
}

CNetChannel* NewChannel(u32 kind) {
  return kind == kNetChannelKindA ? static_cast<CNetChannel*>(NetNew<CNetChannelA>())
                                  : static_cast<CNetChannel*>(NetNew<CNetChannelB>());
}

i32 OpenChannel(CNetSession* session, CNetChannel* CNetConnection::*slot, u32 kind) {
  CNetConnection* c = session->connection;
  if (!c) return 0;
  // Kept for later calls, so a refused open can be tried again on the same channel.
  if (!(c->*slot)) c->*slot = NewChannel(kind);
  if (!(c->*slot)) return 0;
  return NetPlatform()->OpenChannel(c->*slot, kind);
}

}  // namespace

// The closed and ready flags keep their values.
void CNetChannel::Reset() { state = kNetChannelIdle; }

void CNetChannel::OnConnectResult(u32 result) {
  if (result == 0) {
    ready = 1;
    closed = 0;
    state = kNetChannelConnected;
  } else {
    state = kNetChannelFailed;
  }
}

void CNetChannel::OnOpenResult(u32 result) { (void)OpenFailed(this, result); }

void CNetChannel::OnCloseResult(u32 result) {
  // Success sets just the flag and leaves the state alone.
  if (result == 0)
    closed = 1;
  else
    state = kNetChannelFailed;
}

void CNetChannelA::OnConnectResult(u32 result) {
  if (ConnectFailedWhileClosing(this, result)) g_NetSession.channelBits |= kNetChannelAClosed;
}

void CNetChannelA::OnOpenResult(u32 result) {
  if (OpenFailed(this, result)) g_NetSession.channelBits |= kNetChannelAClosed;
}

void CNetChannelB::OnConnectResult(u32 result) {
  if (ConnectFailedWhileClosing(this, result)) g_NetSession.channelBits |= kNetChannelBClosed;
}

void CNetChannelB::OnOpenResult(u32 result) {
  if (OpenFailed(this, result)) g_NetSession.channelBits |= kNetChannelBClosed;
}

CNetConnection::~CNetConnection() {
  NetDelete(channelA);
  NetDelete(channelB);
}

CNetWorker* AllocWorker(CNetSession* session) {
  if (!session->worker) session->worker = NetNew<CNetWorker>();
  return session->worker;
}

CNetConnection* AllocConnection(CNetSession* session) {
  if (!session->connection) session->connection = NetNew<CNetConnection>();
  return session->connection;
}

CNetRoom* AllocRoom(CNetSession* session) {
  if (!session->room) session->room = NetNew<CNetRoom>();
  return session->room;
}

void FreeWorker(CNetSession* session) {
  NetDelete(session->worker);
  // Lets the next AllocWorker create a new record.
  session->worker = nullptr;
}

void StartConnection(CNetSession* session) {
  CNetConnection* c = session->connection;
  if (!c || c->state != kNetConnectionIdle) return;
  c->state = kNetConnectionStarted;
  session->sessionFlags |= kNetSessionConnectionStarted;
}

bool ConfirmConnection(CNetSession* session) {
  CNetConnection* c = session->connection;
  if (!c) return false;
  if (c->state == kNetConnectionStarted) c->state = kNetConnectionConfirmed;
  return c->state == kNetConnectionConfirmed;
}

void ReleaseChannels(CNetSession* session) {
  CNetConnection* c = session->connection;
  if (!c || c->state == kNetConnectionIdle) return;
  NetDelete(c->channelA);
  NetDelete(c->channelB);
  // Cleared so that the next open creates new channels and the destructor does not delete these
  // again.
  c->channelA = nullptr;
  c->channelB = nullptr;
  session->sessionFlags &= ~kNetSessionConnectionStarted;
  c->state = kNetConnectionIdle;
}

i32 OpenChannelA(CNetSession* session) { return OpenChannel(session, &CNetConnection::channelA, kNetChannelKindA); }
i32 OpenChannelB(CNetSession* session) { return OpenChannel(session, &CNetConnection::channelB, kNetChannelKindB); }
