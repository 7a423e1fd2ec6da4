/*
 * Stands in for the platform's online service by carrying a loopback endpoint's state over to the
 * layer's session, worker, room and channels. Install supplies the heap, hooks two static
 * callbacks into the service module and selects the service; the frame callback then runs Step.
 * Room requests and Step share m_followed, the last endpoint state already dealt with, so that
 * each change reaches the room once. Uninstall must shut the session down before it takes the heap
 * away, since the session's records live there.
 */
#include "game/online/net_loopback_service.h"

#include <cassert>

#include "game/online/net_alloc.h"
#include "game/online/net_room.h"
#include "game/online/net_service_module.h"
#include "game/online/net_session.h"
#include "game/online/net_session_worker.h"
#include "game/online/net_shared_state.h"

namespace {

// The layer's heap: the session's records, the room and the registry.
constexpr size_t kLoopbackHeapBytes = 1u << 20;
// The module handler the layer's shut-down removes with the callbacks.
constexpr u32 kFrameHandlerId = 90;
// Room states the service sets while the loopback room moves on.
constexpr i32 kRoomWaitingForGuest = 2;
constexpr i32 kRoomWaitingForEntry = 3;
constexpr i32 kRoomJoining = 5;
constexpr i32 kLoopbackRoomLost = -1;
// Worker states of the service's own steps.
constexpr u32 kWorkerConnect = 2, kWorkerConfirm = 4, kWorkerRoomOpen = 5, kWorkerJoinRoom = 6;

// One service a process: the module's callbacks are plain functions.
CLoopbackNetService* g_service = nullptr;
// Static storage, because the module state keeps a pointer to this node between frames.
NetModuleHandler g_frameNode{nullptr, nullptr, kFrameHandlerId};
NetModuleState g_moduleState{};

bool IsStart(u32 command) { return command == kNetModuleStart || command == kNetModuleForcedStart; }
bool IsStop(u32 command) { return command == kNetModuleStop || command == kNetModuleForcedStop; }

}  // namespace

CLoopbackNetService::CLoopbackNetService(plat::LoopbackEndpoint* endpoint) : m_endpoint(endpoint) {
  assert(endpoint);
}

// A service whose Install was refused must not tear down the one in use.
CLoopbackNetService::~CLoopbackNetService() {
  if (g_service == this) Uninstall();
}

bool CLoopbackNetService::Install() {
  // Another service is turned away, but the same one may install again.
  if (g_service && g_service != this) return false;
  if (m_heap.empty()) m_heap.assign(kLoopbackHeapBytes, 0);
  // An allocator that is already initialized keeps its memory. On failure nothing global has been
  // changed yet.
  if (!g_NetAllocator.GetBaseAllocator()->IsInitialized() && !GiveNetLayerHeap(m_heap.data(), m_heap.size()))
    return false;
  g_service = this;
  // The records are the service's own: nothing to release.
  g_moduleState = NetModuleState{nullptr, &g_frameNode, 0, 0};
  g_frameNode = NetModuleHandler{nullptr, &OnModuleFrame, kFrameHandlerId};
  g_pNetModuleState = &g_moduleState;
  GetModuleCallbacks()->commandHandler = &OnModuleCommand;
  m_signingIn = false;
  m_pendingOpen[0] = m_pendingOpen[1] = false;
  // Starts from the present state, so only later changes are applied to the room.
  m_followed = m_endpoint->State();
  g_NetLayerSetUp = 1;
  SetNetPlatformService(this);
  return true;
}

void CLoopbackNetService::Uninstall() {
  if (g_service != this) return;
  // Skipped when the layer is no longer marked as set up.
  if (g_NetLayerSetUp) ShutdownNetSession(&g_NetSession);
  // The module state and the command handler are cleared only while they are still this service's
  // own.
  if (g_pNetModuleState == &g_moduleState) g_pNetModuleState = nullptr;
  if (GetModuleCallbacks()->commandHandler == &OnModuleCommand) *GetModuleCallbacks() = NetModuleCallbacks{};
  g_NetAllocator.Terminate();
  g_NetLayerSetUp = 0;
  SetNetPlatformService(nullptr);
  g_service = nullptr;
}

i32 CLoopbackNetService::OnModuleCommand(u32 command, u32, u32) {
  if (!g_service) return -1;
  if (IsStart(command)) {
    // Only notes the wish; Step does the signing in, because the endpoint may not manage it at
    // once.
    g_service->m_signingIn = true;
  } else if (IsStop(command)) {
    CNetSession& s = g_NetSession;
    g_service->m_signingIn = false;
    s.signInState = 0;
    s.onlineReady = 0;
    g_NetSharedState.NetStatusFlags &= ~kNetStatusOnline;
    // Signing out also gives up the loopback room.
    g_service->m_endpoint->Leave();
  }
  return 0;
}

void CLoopbackNetService::OnModuleFrame(CNetSession*, f32) {
  if (g_service) g_service->Step();
}

void CLoopbackNetService::Step() {
  // Pumped first, so that everything below reads this frame's endpoint state.
  m_endpoint->Pump();
  // Runs before the sign-in check, so a start command carried out here can sign in within the same
  // frame.
  RunPendingModuleCommand();
  CNetSession& s = g_NetSession;
  // Tried again each frame until the endpoint accepts, then the request is dropped.
  if (m_signingIn && m_endpoint->SignIn()) {
    s.signInState = 1;
    m_signingIn = false;
  }
  if (s.connectPending) {
    // 1 means connected, 2 means refused; a pending connect never waits for a later frame.
    s.connectStatus = m_endpoint->IsSignedIn() && m_endpoint->IsLinked() ? 1 : 2;
    s.connectPending = 0;
  }
  // Usable while a connect is asked and answered: online mode.
  const bool usable = s.signInState == 1 && s.connectStatus == 1 && (s.sessionFlags & kNetSessionConnectRequested);
  s.onlineReady = usable ? 1 : 0;
  // Only raised here; the stop command is what lowers it.
  if (usable) g_NetSharedState.NetStatusFlags |= kNetStatusOnline;
  if (CNetWorker* w = s.worker) {
    if (w->state == kWorkerConnect && s.connection && !s.connectPending && s.connectStatus == 1)
      w->state = kWorkerConfirm;
    else if (w->state == kWorkerRoomOpen && s.room && s.room->state == kNetRoomOpened)
      w->state = kWorkerJoinRoom;
  }
  // Comes after the worker's step, so a room opened here moves the worker on at the next Step.
  FollowRoom();
  // The channels asked to open are open with this frame.
  if (CNetConnection* c = s.connection) {
    CNetChannel* channels[2] = {c->channelA, c->channelB};
    for (u32 kind = 0; kind < 2; ++kind) {
      // A request stays pending until its channel object exists.
      if (!m_pendingOpen[kind] || !channels[kind]) continue;
      // Cleared before the events, so an open asked for during them would be kept for the next
      // frame.
      m_pendingOpen[kind] = false;
      channels[kind]->OnOpenResult(0);
      channels[kind]->OnConnectResult(0);
    }
  }
}

void CLoopbackNetService::FollowRoom() {
  const plat::LoopbackRoomState now = m_endpoint->State();
  if (now == m_followed) return;
  // Noted before the room is checked, so a change that finds no room, or a closed one, is not
  // replayed later.
  m_followed = now;
  CNetRoom* room = g_NetSession.room;
  if (!room || room->state == kNetRoomClosed) return;
  switch (now) {
    case plat::LoopbackRoomState::kOpen:
      room->state = kRoomWaitingForGuest;
      room->memberCount = 1;
      break;
    case plat::LoopbackRoomState::kListed:
      room->state = kNetRoomOpened;
      room->memberCount = 1;
      break;
    case plat::LoopbackRoomState::kJoining:
      room->state = kRoomJoining;
      break;
    case plat::LoopbackRoomState::kFull:
      // This is the state a room with both members in takes.
      room->state = kNetRoomLeft;
      room->memberCount = 2;
      break;
    case plat::LoopbackRoomState::kClosed:
      room->state = kLoopbackRoomLost;
      break;
    case plat::LoopbackRoomState::kNone:
      break;
  }
}

bool CLoopbackNetService::RoomGetEntry(CNetRoom*, u32* entry, u32* scenario) {
  plat::LoopbackEntry e;
  if (!m_endpoint->GetEntry(&e)) return false;
  *entry = e.value;
  *scenario = e.scenario;
  return true;
}

// Asking also declares this side ready, so the answer turns true once the other side has done the
// same.
bool CLoopbackNetService::RoomIsReady(CNetRoom*) {
  m_endpoint->SetReady();
  return m_endpoint->IsPeerReady();
}

bool CLoopbackNetService::RoomCanAccess(CNetConnection*, CNetRoom*) {
  return m_endpoint->State() == plat::LoopbackRoomState::kFull;
}

bool CLoopbackNetService::RoomRequestJoin(CNetRoom* room) {
  if (!m_endpoint->Join()) return false;
  room->state = kRoomJoining;
  // The join's own state is marked as handled, leaving FollowRoom to react only to what comes
  // next.
  m_followed = m_endpoint->State();
  return true;
}

u32 CLoopbackNetService::RoomRequestCreate(CNetRoom* room) {
  if (!m_endpoint->CreateRoom(m_entry)) return 0;
  room->state = kRoomWaitingForGuest;
  // The host itself is the one member.
  room->memberCount = 1;
  m_followed = m_endpoint->State();
  return 1;
}

// m_followed is left alone, so the endpoint's later move to listed is picked up and opens the
// room.
u32 CLoopbackNetService::RoomRequestEntry(CNetRoom* room) {
  if (!m_endpoint->AskEntry()) return 0;
  room->state = kRoomWaitingForEntry;
  return 1;
}

// Carries out the leave itself and is finished on return, hence the false.
bool CLoopbackNetService::RoomIsLeaving(CNetRoom*) {
  m_endpoint->Leave();
  m_followed = m_endpoint->State();
  return false;
}

// May run in the same frame as Step; m_followed keeps a state from being applied twice.
void CLoopbackNetService::RoomUpdate(CNetRoom*) {
  m_endpoint->Pump();
  FollowRoom();
}

u32 CLoopbackNetService::ConnectionReceive(CNetConnection*, u8* buffer, u32 capacity, u32* sender) {
  const u32 n = m_endpoint->Receive(0, buffer, capacity, sender);
  // One message per call: channel 1 is read only when channel 0 has nothing, so callers repeat
  // until 0.
  return n ? n : m_endpoint->Receive(1, buffer, capacity, sender);
}

i32 CLoopbackNetService::OpenChannel(CNetChannel*, u32 kind) {
  // The kind indexes m_pendingOpen, so larger values are refused before the write.
  if (kind > kNetChannelKindB) return 0;
  m_pendingOpen[kind] = true;
  return 1;
}

i32 CLoopbackNetService::Send(CNetConnection*, const u8* bytes, u32 length) {
  return m_endpoint->Send(0, bytes, length);
}

i32 CLoopbackNetService::SendMemberData(CNetConnection*, u32 member, const u8* bytes, u32 length) {
  return m_endpoint->SendMemberData(member, bytes, length);
}
