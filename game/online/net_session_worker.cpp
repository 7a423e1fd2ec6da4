/*
 * Drives one online session in small steps: requests set flags on the global session, StepWorker
 * handles one worker state per call, and the front pump hands received packets to the message
 * handlers. A join runs from state 20 through 8, 7, 13, 14, 15, 16 and 22 to 19, opening channel B
 * before channel A. A failure enters state 11; if needsTeardown is set and the room offers no
 * retry, state 12 follows, where StepTeardown closes the channels and destroys the session objects
 * before the worker is freed. Callers have to keep stepping until the state or answer they wait
 * for appears.
 */
#include "game/online/net_session_worker.h"

#include <cstring>

#include "engine/core/maths.h"
#include "game/data/game_options.h"
#include "game/online/net_alloc.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_platform.h"
#include "game/online/net_room.h"
#include "game/online/net_senders.h"
#include "game/online/net_service_module.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_sync.h"
#include "game/online/net_text.h"
#include "platform/time.h"

namespace {

constexpr u32 kReceiveBufferSize = 1024;
// Compared with whole truncated seconds, so a wait of 19.999999 s reads as 19 and goes on.
constexpr i64 kRoomWaitSeconds = 20;
constexpr i32 kRoomLost = -1;
constexpr u32 kRoomReadyFlag = 0x2;
// Connect teardown progress: 0 start, 1 stepping, 2 done.
u32 g_connectTeardown = 0;

u64 Counter() {
  i64 c = 0;
  plat::QueryPerformanceCounter(&c);
  return static_cast<u64>(c);
}

CNetSession& WorkerSession() { return g_NetSession; }

// A missing room reads as 0, not as kRoomLost, which lets StepWorker sample the state before it
// looks at the pointer.
i32 RoomState() { return WorkerSession().room ? WorkerSession().room->state : 0; }

CNetChannel* ChannelA() { return WorkerSession().connection ? WorkerSession().connection->channelA : nullptr; }
CNetChannel* ChannelB() { return WorkerSession().connection ? WorkerSession().connection->channelB : nullptr; }

// Both tests are needed: a channel record can exist and be ready without being connected.
bool IsReceiving(const CNetChannel* c) { return c && c->ready && c->state == kNetChannelConnected; }

// Creates the room when missing and opens it for two members and fifty
// records; a room that cannot be had stays absent or closed.
void OpenSessionRoom() {
  // The result of Open is dropped here; the worker's later steps look at room->state instead.
  if (CNetRoom* room = AllocRoom(&WorkerSession())) (void)room->Open(2, 50);
}

void ConnectSession() {
  if (AllocConnection(&WorkerSession())) StartConnection(&WorkerSession());
}

// Starts a teardown with the worker's flag and moves it to state 12.
void BeginWorkerTeardown(CNetWorker* w) {
  // StartTeardown does nothing when a teardown is already running, and clearing the flag below
  // uses up the request.
  StartTeardown();
  w->needsTeardown = 0;
  w->state = kNetWorkerTeardown;
}

}  // namespace

// ---- Stopwatch ---------------------------------------------------------------

void ResetNetStopwatch(NetStopwatch* watch) { *watch = NetStopwatch{}; }
void StartNetStopwatch(NetStopwatch* watch) { watch->start = Counter(); }
void StopNetStopwatch(NetStopwatch* watch) { watch->stop = Counter(); }

// At 10 MHz a microsecond is 10 ticks, so 19,000,000 ticks give 1,900,000 microseconds and a
// result of 1. The difference is read as signed, so a stop before the start cannot turn into a
// huge wait.
i64 GetNetStopwatchSeconds(const NetStopwatch& watch) {
  i64 frequency = 1;
  plat::QueryPerformanceFrequency(&frequency);
  const i64 perMicrosecond = frequency / 1'000'000 > 0 ? frequency / 1'000'000 : 1;
  const f64 microseconds = static_cast<f64>(static_cast<i64>(watch.stop - watch.start)) / static_cast<f64>(perMicrosecond);
  return static_cast<i64>(microseconds / 1'000'000.0);
}

// ---- Requests ----------------------------------------------------------------

bool RequestSignIn() {
  SetNetError(0);
  // Cleared before the module starts, so a poll of GetSignInState does not pick up the answer of
  // an earlier attempt.
  WorkerSession().signInState = 0;
  if (StartModule() != 0) return false;
  // Set only after a successful start; StopService likewise clears it only when the stop succeeds.
  WorkerSession().sessionFlags |= kNetSessionServiceStarted;
  return true;
}

// The parameter is ignored and the answer is 1 in every case; the outcome arrives later through
// connectPending and connectStatus.
u32 RequestConnect(u32) {
  WorkerSession().sessionFlags |= kNetSessionConnectRequested;
  // Status and pending flag change together: states 2 and 20 wait while the flag is up and then
  // take status 1 as success.
  WorkerSession().connectStatus = 0;
  WorkerSession().connectPending = 1;
  return 1;
}

bool StopService() {
  if (StopModuleCommands() != 0) return false;
  WorkerSession().sessionFlags &= ~kNetSessionServiceStarted;
  return true;
}

void ClearConnectFlags() {
  WorkerSession().sessionFlags &= ~kNetSessionConnectRequested;
  // Drops the closed bits of both channels and the close-pending bit together, so this must not
  // run while a teardown still waits on them.
  WorkerSession().channelBits = 0;
}

void StartHost() {
  // State 6 reads this to choose between creating a room and entering one.
  WorkerSession().isHost = 1;
  ResetNetSyncRecords();
}

void StartGuest() {
  WorkerSession().isHost = 0;
  ResetNetSyncRecords();
}

void StartWorker() {
  CNetWorker* w = AllocWorker(&WorkerSession());
  // A no-access code survives the start; other codes left from before are cleared.
  if (GetNetError() != kNetErrorNoAccess) SetNetError(0);
  // Without memory there is no worker, but the room, the connection and the messages are still
  // tried. StepWorker then answers 0.
  if (w) w->state = 1;
  OpenSessionRoom();
  ConnectSession();
  RegisterNetMessages();
}

// Only sets the state. The room and the connection are made by state 20 once the connect answer is
// in.
void SetWorkerJoin() {
  if (CNetWorker* w = AllocWorker(&WorkerSession())) w->state = kNetWorkerJoin;
}

bool StepWorkerAndCheckRoom() {
  (void)StepWorker(1.0f);
  // Read after the step, so the call that moves the worker from 22 to 19 can already answer true.
  const CNetWorker* w = WorkerSession().worker;
  const CNetChannel* a = ChannelA();
  return w && w->state == kNetWorkerInRoom && a && a->ready && WorkerSession().room &&
         WorkerSession().room->state == kNetRoomLeft;
}

bool IsWorkerState21() { return WorkerSession().worker && WorkerSession().worker->state == kNetWorkerMember; }
i32 GetRoomState() { return RoomState(); }
u32 GetSignInState() { return WorkerSession().signInState; }
u32 GetConnectStatus() { return WorkerSession().connectStatus; }
u32 IsOnlineReady() { return WorkerSession().onlineReady; }

// The room state is sampled once at the top, so a change made during a step counts from the next
// one. The result alone does not reveal every failure: several failing paths return 1, and a
// missing worker returns 0, so callers should look at the worker state and the error code too.
u32 StepWorker(f32) {
  CNetSession& s = WorkerSession();
  CNetWorker* w = s.worker;
  if (!w) return 0;
  CNetRoom* room = s.room;
  const i32 roomState = RoomState();
  // Sets state and code but does not ask for a teardown; paths that need one call teardown() as
  // well.
  const auto fail = [&](u32 code) {
    w->state = kNetWorkerFailed;
    SetNetError(code);
  };
  // Only marks the wish; state 10 or 11 starts the actual teardown.
  const auto teardown = [&] { w->needsTeardown = 1; };
  // States 4-6: the room must stay open.
  const auto roomLostOrClosed = [&]() -> i32 {
    // A lost room answers 1 and any other room that is not open answers 0, with the same error
    // code. -1 means the room is open and the calling state may go on.
    if (roomState == kRoomLost) {
      teardown();
      fail(kNetErrorFailed);
      return 1;
    }
    if (roomState != kNetRoomOpened) {
      teardown();
      fail(kNetErrorFailed);
      return 0;
    }
    return -1;
  };

  switch (w->state) {
    case 1:
      w->state = 2;
      return 1;
    case 2:
      // Fails only once the connect has been answered with something other than 1, and sets no
      // error code of its own. After a good answer the worker stays in state 2.
      if (!s.connectPending && s.connectStatus != 1) {
        teardown();
        w->state = kNetWorkerFailed;
      }
      return 1;
    case 4:
      if (const i32 r = roomLostOrClosed(); r >= 0) return static_cast<u32>(r);
      if (ConfirmConnection(&s)) {
        w->state = 5;
      } else {
        teardown();
        fail(kNetErrorFailed);
      }
      return 1;
    case 5:
      if (const i32 r = roomLostOrClosed(); r >= 0) return static_cast<u32>(r);
      return 1;
    case 6: {
      if (const i32 r = roomLostOrClosed(); r >= 0) return static_cast<u32>(r);
      u32 joined = 0;
      if (s.isHost) {
        NetSharedState& shared = g_NetSharedState;
        // The count is cut first because the index limit comes from it: count 4 with index 3
        // becomes count 2 with index 1.
        if (shared.slotCount > 2) shared.slotCount = 2;
        if (shared.slotIndex > shared.slotCount - 1) shared.slotIndex = shared.slotCount - 1;
        joined = room->RequestCreate();
      } else {
        joined = room->RequestEntry(s.joinWait, g_NetSharedState.NetStatusFlags & kNetStatusJoinAsGuest);
      }
      if (joined) {
        w->state = 9;
      } else {
        teardown();
        fail(kNetErrorNotJoined);
      }
      return 1;
    }
    case 7:
      // Answers 0 but leaves the state alone, unlike the access failure below.
      if (!room) return 0;
      if (roomState == kNetRoomLeft) {
        if (!NetRoomCanAccess(s.connection, room)) {
          teardown();
          fail(kNetErrorNoAccessRoom);
          return 0;
        }
        w->state = 13;
      }
      return 1;
    case 8:
      if (roomState == kRoomLost) {
        // No teardown is asked for here, so state 11 moves on only if the room can retry or
        // needsTeardown was already set.
        fail(kNetErrorNoMember);
        return 1;
      }
      if (roomState == 5) {
        // Each step overwrites the stop time while the start stays fixed, so this measures the
        // time since the request without ending the wait.
        StopNetStopwatch(&w->stopwatch);
        if (GetNetStopwatchSeconds(w->stopwatch) < kRoomWaitSeconds) return 1;
        teardown();
        fail(kNetErrorFailed);
        return 0;
      }
      if (roomState == kNetRoomLeft) {
        w->state = 7;
        return 1;
      }
      fail(kNetErrorFailed);
      return 0;
    case 9:
      switch (roomState) {
        case kRoomLost:
          teardown();
          fail(kNetErrorRoomLost);
          return 1;
        case kNetRoomOpened:
          StartNetStopwatch(&w->stopwatch);
          w->memberCount = static_cast<i32>(room->memberCount);
          w->memberIndex = 0;
          if (w->memberCount > 0) {
            // With joinWait set the worker stays in 9 and reads the member count again in the next
            // step. Otherwise index -1 marks that no member is chosen yet, and state 21 waits for
            // one.
            if (!s.joinWait) {
              w->memberIndex = -1;
              w->state = kNetWorkerMember;
            }
          } else {
            teardown();
            fail(kNetErrorEmptyRoom);
          }
          return 1;
        case 2:
        case 3:
          return 1;
        case kNetRoomLeft:
          w->state = 7;
          NetRoomPlatformUpdate(room);
          return 1;
        default:
          teardown();
          fail(kNetErrorFailed);
          return 0;
      }
    case 10:
      // Waits until the room has settled as lost or open, then carries out a teardown still asked
      // for or goes idle in state 0.
      if (roomState == kRoomLost || roomState == kNetRoomOpened) {
        if (w->needsTeardown)
          BeginWorkerTeardown(w);
        else
          w->state = 0;
      }
      return 1;
    case kNetWorkerFailed:
      // A retry goes first and keeps needsTeardown for state 10. With neither a retry nor the flag
      // the worker stays in 11.
      if (room && NetRoomCanRetry(room))
        w->state = 10;
      else if (w->needsTeardown)
        BeginWorkerTeardown(w);
      return 1;
    case kNetWorkerTeardown:
      // The worker record is gone after FreeWorker, so w must not be touched past this point.
      if (StepTeardown()) FreeWorker(&s);
      return 1;
    case 13:
      if (OpenChannelB(&s) == 0) {
        fail(kNetErrorFailed);
        return 0;
      }
      w->state = 14;
      return 1;
    case 14:
    case 16: {
      // State 14 watches channel B and 16 watches channel A. A missing channel is treated as
      // failed, and a channel still on its way leaves the state unchanged.
      const CNetChannel* c = w->state == 14 ? ChannelB() : ChannelA();
      const u32 channelState = c ? c->state : kNetChannelFailed;
      if (channelState == kNetChannelConnected)
        w->state = w->state == 14 ? 15 : 22;
      else if (channelState > kNetChannelClosing)
        fail(kNetErrorFailed);
      return 1;
    }
    case 15:
      if (OpenChannelA(&s) == 0) {
        fail(kNetErrorFailed);
        return 0;
      }
      w->state = 16;
      return 1;
    case kNetWorkerJoin:
      if (s.connectPending) return 1;
      if (s.connectStatus == 1) {
        OpenSessionRoom();
        if (s.room) s.room->flags &= ~kNetRoomOwnInfo;
        ConnectSession();
        RegisterNetMessages();
        if (!ConfirmConnection(&s)) {
          teardown();
          fail(kNetErrorFailed);
        } else {
          // Started before the join request, so the limit in state 8 also covers the request
          // itself.
          StartNetStopwatch(&w->stopwatch);
          if (s.room && NetRoomRequestJoin(s.room)) {
            w->state = 8;
          } else {
            teardown();
            w->state = kNetWorkerFailed;
            // fail() is not used here because it would overwrite a join refusal with the general
            // code.
            if (GetNetError() != kNetErrorJoinRefused) SetNetError(kNetErrorNotJoined);
          }
        }
      } else {
        teardown();
        w->state = kNetWorkerFailed;
        // The link is asked about only after a failed connect, to tell a missing link from other
        // causes.
        SetNetError(NetPlatformHasLink(&s) ? kNetErrorFailed : kNetErrorNoLink);
      }
      return 1;
    case kNetWorkerMember:
      if (w->memberIndex >= 0) {
        // Restarted for the member request, so state 8 grants a fresh 20 seconds.
        StartNetStopwatch(&w->stopwatch);
        if (room && NetRoomRequestMember(room)) {
          w->state = 8;
        } else {
          teardown();
          fail(kNetErrorNoMember);
        }
      }
      return 1;
    case 22:
      w->state = kNetWorkerInRoom;
      // A restriction does not keep the worker out: it is in the room already, with the error code
      // set and the option byte cleared.
      if (NetPlatformIsRestricted()) {
        SetNetError(kNetErrorRestricted);
        g_GameOptions.m_bytes159[0] = 0;
      }
      return 1;
    default:  // 0, 3 and 17-19: nothing
      return 1;
  }
}

// ---- Teardown ---------------------------------------------------------------

void ResetTeardown() { g_connectTeardown = 0; }

void StartTeardown() {
  CNetSession& s = WorkerSession();
  CNetWorker* w = s.worker;
  // A phase other than 0 means a teardown is under way; closing the channels again would disturb
  // the closed bits it waits for.
  if (!w || w->teardownPhase != 0) return;
  u32 refused = 0;
  if (CNetConnection* c = s.connection) {
    const struct {
      CNetChannel* channel;
      u32 bit;
    } channels[] = {{c->channelA, kNetChannelAClosed}, {c->channelB, kNetChannelBClosed}};
    for (const auto& [channel, bit] : channels) {
      if (!channel || channel->state == kNetChannelIdle || channel->state == kNetChannelOpened ||
          channel->state == kNetChannelClosing)
        continue;
      // A refused close counts as closed at once, since there is nothing to wait for. An accepted
      // one clears the bit, and StepTeardown waits until it is set again.
      if (!NetConnectionClose(c, channel)) {
        s.channelBits |= bit;
        ++refused;
      } else if (channel->state != kNetChannelOpened) {
        s.channelBits &= ~bit;
      }
    }
  }
  // Left out only when both closes were refused. With one refusal the other channel may still have
  // to finish.
  if (refused < 2) s.channelBits |= kNetClosePending;
  w->teardownPhase = 1;
}

// Handles one phase per call, going 1, 3, 4 and back to 0, so a started teardown needs at least
// three calls before it answers true. Phase 0 means nothing is running and counts as done.
bool StepTeardown() {
  CNetSession& s = WorkerSession();
  CNetWorker* w = s.worker;
  if (!w) return true;
  switch (w->teardownPhase) {
    case 0:
      return true;
    case 1: {
      if (s.channelBits & kNetClosePending) {
        // Each channel that exists needs its closed bit; a missing channel holds nothing up.
        if ((ChannelA() && !(s.channelBits & kNetChannelAClosed)) ||
            (ChannelB() && !(s.channelBits & kNetChannelBClosed)))
          return false;
        s.channelBits &= ~kNetClosePending;
      }
      if (CNetRoom* room = s.room) {
        switch (room->state) {
          case 6:
          case 8:
            return false;
          case 10:
          // The room is moved to its left state here and looked at again in the next call.
          case 12:
            (void)room->SetLeftState();
            return false;
          case kRoomLost:
          case kNetRoomLeft:
          case 11:
            if (NetRoomIsLeaving(room)) return false;
            break;
          default:
            break;
        }
      }
      // Reached only when neither the channels nor the room hold the teardown back. The flags go
      // last, because the wait above reads channelBits.
      ReleaseChannels(&s);
      if (s.room) s.room->Close();
      ClearConnectFlags();
      w->teardownPhase = 3;
      return false;
    }
    case 3:
      // Stalls the teardown with room and connection still allocated, for as long as the flag is
      // up.
      if (s.holdTeardown) return false;
      (void)TakeModuleError();
      ReleaseNetMessages();
      DestroySessionObjects();
      w->teardownPhase = 4;
      return false;
    default:  // 4
      w->state = 0;
      w->teardownPhase = 0;
      return true;
  }
}

// Finishes one call after StepTeardown does: that call only records progress 2, and the next frees
// the worker and rearms the counter for another teardown.
bool StepConnectTeardown() {
  CNetSession& s = WorkerSession();
  switch (g_connectTeardown) {
    case 0:
      if (!s.worker) return true;
      StartTeardown();
      g_connectTeardown = 1;
      return false;
    case 1:
      if (StepTeardown()) g_connectTeardown = 2;
      return false;
    default:
      FreeWorker(&s);
      g_connectTeardown = 0;
      return true;
  }
}

bool CheckRoomReady() {
  CNetRoom* room = WorkerSession().room;
  // No room counts as ready, so a caller waiting on this does not hang without one.
  if (!room) return true;
  if (!NetRoomIsReady(room)) return false;
  room->flags |= kRoomReadyFlag;
  return true;
}

void DestroySessionObjects() {
  CNetSession& s = WorkerSession();
  // Phase 3 of the teardown has already released the messages, so this has to accept a second
  // call.
  ReleaseNetMessages();
  NetDelete(s.connection);
  NetDelete(s.room);
  // The accessors above and StepWorker take null to mean absent, so neither pointer may be left
  // dangling.
  s.connection = nullptr;
  s.room = nullptr;
}

// ---- Session ----------------------------------------------------------------

void SessionStartSetup() {
  CNetRoom* room = WorkerSession().room;
  // Without a room nothing is published, and the shared state keeps its old values.
  if (!room) return;
  NetSharedState& shared = g_NetSharedState;
  const bool host = room->IsHost();
  if (host)
    shared.NetStatusFlags |= kNetStatusHost;
  else
    shared.NetStatusFlags &= ~kNetStatusHost;
  const u32 local = room->GetLocalMemberIndex();
  shared.localMemberIndex = local;
  for (u32 i = 0; i < 2; ++i) {
    const NetRoomSelection* sel = room->GetSelection(i);
    // In local-only mode just the member's own selection counts as received; otherwise the room
    // decides. A selection not received, or null, is published as 0.
    const bool received = IsNetStatusSet(kNetStatusLocalOnly) ? local == i : room->IsSelectionReceived(i) != 0;
    shared.selectionFlags[i] = received && sel ? sel->selectionFlag : 0;
  }
  if (host) {
    // Only the host picks the seed, and the room holds it before the session start is sent.
    room->seed = g_sharedRandomState.load(std::memory_order_relaxed);
    (void)SendSessionStart();
  }
  // The host takes member 1's name and a guest member 0's. Only the pointer is kept, so it is
  // valid no longer than the text behind it.
  shared.nameText = room->GetMemberName(host ? 1 : 0);
  shared.headWords[0] = shared.headWords[1] = shared.headWords[2] = 0;
  shared.headWord = 0;
}

namespace {

void DrainChannels(CNetSession& s, u8* buffer) {
  for (const CNetChannel* c : {ChannelA(), ChannelB()}) {
    if (!IsReceiving(c)) continue;
    u32 sender = 0;
    // The receive takes the connection, not the channel, so the channel only decides whether to
    // read at all. An answer of 0 ends the loop.
    while (NetConnectionReceive(s.connection, buffer, kReceiveBufferSize, &sender) > 0) {
    }
  }
}

void DispatchChannels(CNetSession& s, u8* buffer) {
  for (const CNetChannel* c : {ChannelA(), ChannelB()}) {
    if (!IsReceiving(c)) continue;
    u32 sender = 0;
    // The length passed on is capped at the buffer size: an answer of 1500 would be handled as
    // 1024 bytes.
    for (u32 n; (n = NetConnectionReceive(s.connection, buffer, kReceiveBufferSize, &sender)) > 0;)
      (void)ReceiveNetMessage(buffer, n < kReceiveBufferSize ? n : kReceiveBufferSize, static_cast<i32>(sender));
  }
}

// Packets of the member channel are read and not dispatched, until one comes
// from a member with flag B.
void ReadMemberChannel(CNetSession& s, CNetRoom* room, u8* buffer) {
  CNetChannel* b = ChannelB();
  if (!b || !NetChannelHasData(b)) return;
  room->pendingMember = 0;
  const u32 local = room->GetLocalMemberIndex();
  for (;;) {
    std::memset(buffer, 0, kReceiveBufferSize);
    u32 sender = 0;
    if (NetConnectionReceive(s.connection, buffer, kReceiveBufferSize, &sender) == 0) return;
    // The local member's own flag ends the loop too, then after a single packet. The packet just
    // read is dropped either way.
    if (room->HasMemberFlagB(sender) || room->HasMemberFlagB(local)) return;
  }
}

}  // namespace

i32 NetFrontPump(CNetSession* session, f32 step, u32 noReceive) {
  if (!g_NetLayerSetUp) return -1;
  // The skip lasts for one call: the flag is cleared and the next pump runs normally.
  if (session->skipPump) {
    session->skipPump = 0;
    return -1;
  }
  RunModuleHandlers(session, step);
  if (noReceive) return 0;
  // Fetched after the module handlers have run, so a room they create or remove is seen in this
  // same call.
  CNetRoom* room = session->room;
  if (!room) return 0;
  NetRoomPlatformUpdate(room);
  u8 buffer[kReceiveBufferSize];
  // Packets for a lost room are still read, so they do not wait in the queue, but they reach no
  // handler.
  if (room->state == kRoomLost)
    DrainChannels(*session, buffer);
  else
    DispatchChannels(*session, buffer);
  ReadMemberChannel(*session, room, buffer);
  return 0;
}

void ShutdownNetSession(CNetSession* session) {
  // The session objects go before the module and the allocator are shut down. g_NetLayerSetUp
  // falls last, and from then on the pump answers -1.
  DestroySessionObjects();
  if (StopModuleCallbacks() == 0) session->sessionFlags &= ~kNetSessionCallbacksUp;
  if (ShutdownModule() == 0) session->sessionFlags &= ~kNetSessionModuleUp;
  session->channelBits = 0;
  session->sessionFlags = 0;
  g_NetAllocator.Terminate();
  g_NetLayerSetUp = 0;
}
