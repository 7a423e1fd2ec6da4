/*
 * Holds the pointer through which the online layer reaches its platform service, and answers a few
 * yes/no questions about the current mode. The pointer starts at a built-in service that does
 * nothing, and returns to it when a null service is installed, so callers need no null check. The
 * mode questions do not ask the service: they read the shared status flags and the session's room
 * through a small table of functions. Receipt handlers use the last of them to decide whether to
 * ignore a message.
 */
#include "game/online/net_platform.h"

#include "game/online/net_room.h"
#include "game/online/net_session.h"
#include "game/online/net_shared_state.h"

namespace {

// The service as this platform has it: not there.
class CAbsentNetService final : public INetPlatformService {
 public:
  bool HasLink(CNetSession*) override { return false; }
  bool HasAccess(CNetSession*) override { return false; }
  bool IsAccessValid(CNetSession*) override { return false; }
  u32 DialogResult(const void*) override { return 0; }
  bool IsRestricted() override { return false; }
  // Unlike the refusals around it, this answers true: without a service the local side counts as
  // host, with member index 0.
  bool RoomIsHost(const CNetRoom*) override { return true; }
  u32 RoomGetLocalMemberIndex(const CNetRoom*) override { return 0; }
  bool RoomGetEntry(CNetRoom*, u32*, u32*) override { return false; }
  bool RoomIsReady(CNetRoom*) override { return false; }
  bool RoomCanAccess(CNetConnection*, CNetRoom*) override { return false; }
  bool RoomCanRetry(CNetRoom*) override { return false; }
  bool RoomRequestJoin(CNetRoom*) override { return false; }
  bool RoomRequestMember(CNetRoom*) override { return false; }
  u32 RoomRequestCreate(CNetRoom*) override { return 0; }
  u32 RoomRequestEntry(CNetRoom*) override { return 0; }
  bool RoomIsLeaving(CNetRoom*) override { return false; }
  void RoomUpdate(CNetRoom*) override {}
  bool ConnectionClose(CNetConnection*, CNetChannel*) override { return false; }
  u32 ConnectionReceive(CNetConnection*, u8*, u32, u32*) override { return 0; }
  bool ChannelHasData(CNetChannel*) override { return false; }
  i32 OpenChannel(CNetChannel*, u32) override { return 0; }
  // By the interface 0 means taken, so the packet is dropped without the caller seeing a refusal.
  i32 Send(CNetConnection*, const u8*, u32) override { return 0; }
  void StopModule() override {}
};

CAbsentNetService g_absentService;
INetPlatformService* g_pService = &g_absentService;

// Local only overrides online when both bits are set.
bool OnlineEntry(const void*) {
  return !IsNetStatusSet(kNetStatusLocalOnly) && IsNetStatusSet(kNetStatusOnline);
}

bool RoomEntry(const void*) {
  const CNetRoom* room = g_NetSession.room;
  return !IsNetStatusSet(kNetStatusLocalOnly) && room && room->wordD == 1;
}

bool LocalOnlyEntry(const void*) { return IsNetStatusSet(kNetStatusLocalOnly); }

// Entries 1 and 3 do not call NetCapability themselves, so this lookup back into the table ends
// after one step.
bool AnyModeEntry(const void*) { return NetCapability(1) || NetCapability(3); }

}  // namespace

INetPlatformService* NetPlatform() { return g_pService; }

// Only the pointer is kept. The caller owns the service and must put another one, or null, in
// place before destroying it.
void SetNetPlatformService(INetPlatformService* service) { g_pService = service ? service : &g_absentService; }

bool IsNetServicePresent() { return g_pService != &g_absentService; }

// The position is the index that callers pass as a bare number, so the order must stay.
const NetCapabilityEntry g_NetCapabilityTable[kNetCapabilityCount] = {AnyModeEntry, OnlineEntry, RoomEntry,
                                                                     LocalOnlyEntry};

bool NetCapability(u32 index) {
  if (index >= kNetCapabilityCount) return false;
  return g_NetCapabilityTable[index](g_NetCapabilityTable);
}

bool IsNetMessageBlocked(const void*) { return NetCapability(2) || NetCapability(3); }
