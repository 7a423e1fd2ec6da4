#pragma once
// The platform's online service (sign-in, rooms, channels, transport) as the
// layer asks it. The program installs the absent service: it answers every
// query with "not available", does nothing on every command and never
// writes into the session, so a connect waits at its sign-in step and
// nothing leaves the machine. With its launch option the program installs
// the loopback service instead (net_loopback_service.h); tests install a
// scripted one.
#include "platform/types.h"

class CNetSession;
class CNetRoom;
class CNetConnection;
class CNetChannel;

// Channel kinds as the platform names them.
enum : u32 { kNetChannelKindA = 0, kNetChannelKindB = 1 };

class INetPlatformService {
 public:
  virtual ~INetPlatformService() = default;

  virtual bool HasLink(CNetSession* session) = 0;
  virtual bool HasAccess(CNetSession* session) = 0;
  virtual bool IsAccessValid(CNetSession* session) = 0;
  // 1 accept, 2 cancel, 0 no answer yet.
  virtual u32 DialogResult(const void* dialog) = 0;
  virtual bool IsRestricted() = 0;

  virtual bool RoomIsHost(const CNetRoom* room) = 0;
  virtual u32 RoomGetLocalMemberIndex(const CNetRoom* room) = 0;
  // The room entry's value and scenario id; false when there is none.
  virtual bool RoomGetEntry(CNetRoom* room, u32* entry, u32* scenario) = 0;
  virtual bool RoomIsReady(CNetRoom* room) = 0;
  virtual bool RoomCanAccess(CNetConnection* connection, CNetRoom* room) = 0;
  virtual bool RoomCanRetry(CNetRoom* room) = 0;
  virtual bool RoomRequestJoin(CNetRoom* room) = 0;
  virtual bool RoomRequestMember(CNetRoom* room) = 0;
  // Non-zero when the request was taken.
  virtual u32 RoomRequestCreate(CNetRoom* room) = 0;
  virtual u32 RoomRequestEntry(CNetRoom* room) = 0;
  virtual bool RoomIsLeaving(CNetRoom* room) = 0;
  virtual void RoomUpdate(CNetRoom* room) = 0;

  // Asks an active channel to close; false when refused.
  virtual bool ConnectionClose(CNetConnection* connection, CNetChannel* channel) = 0;
  // Bytes of the next waiting packet (at most `capacity`), 0 when none.
  virtual u32 ConnectionReceive(CNetConnection* connection, u8* buffer, u32 capacity, u32* sender) = 0;
  virtual bool ChannelHasData(CNetChannel* channel) = 0;
  // Starts opening a channel of the kind; non-zero when the open was taken.
  virtual i32 OpenChannel(CNetChannel* channel, u32 kind) = 0;
  // Hands a packet to the transport: 0 or more taken, negative refused.
  virtual i32 Send(CNetConnection* connection, const u8* bytes, u32 length) = 0;
  // Hands a packet to the room as member `member`'s data, which the other
  // member takes as that member's packet (the room's host speaks for any
  // member). A service without member data sends it as a plain packet.
  virtual i32 SendMemberData(CNetConnection* connection, u32 member, const u8* bytes, u32 length) {
    (void)member;
    return Send(connection, bytes, length);
  }
  // The stop request of the service module's shut-down.
  virtual void StopModule() = 0;
};

// The service in use: never null (the absent service by default).
INetPlatformService* NetPlatform();
// Installs a service; null puts the absent service back.
void SetNetPlatformService(INetPlatformService* service);
// Whether a service other than the absent one is installed.
bool IsNetServicePresent();

// The layer's queries, by their names in the connect and worker steps.
inline bool NetPlatformHasLink(CNetSession* session) { return NetPlatform()->HasLink(session); }
inline bool NetPlatformHasAccess(CNetSession* session) { return NetPlatform()->HasAccess(session); }
inline bool NetPlatformIsAccessValid(CNetSession* session) { return NetPlatform()->IsAccessValid(session); }
inline u32 NetPlatformDialogResult(const void* dialog) { return NetPlatform()->DialogResult(dialog); }
inline bool NetPlatformIsRestricted() { return NetPlatform()->IsRestricted(); }
inline bool NetRoomGetEntry(CNetRoom* room, u32* entry, u32* scenario) {
  return NetPlatform()->RoomGetEntry(room, entry, scenario);
}
inline bool NetRoomIsReady(CNetRoom* room) { return NetPlatform()->RoomIsReady(room); }
inline bool NetRoomCanAccess(CNetConnection* connection, CNetRoom* room) {
  return NetPlatform()->RoomCanAccess(connection, room);
}
inline bool NetRoomCanRetry(CNetRoom* room) { return NetPlatform()->RoomCanRetry(room); }
inline bool NetRoomRequestJoin(CNetRoom* room) { return NetPlatform()->RoomRequestJoin(room); }
inline bool NetRoomRequestMember(CNetRoom* room) { return NetPlatform()->RoomRequestMember(room); }
inline bool NetRoomIsLeaving(CNetRoom* room) { return NetPlatform()->RoomIsLeaving(room); }
inline void NetRoomPlatformUpdate(CNetRoom* room) { NetPlatform()->RoomUpdate(room); }
inline bool NetConnectionClose(CNetConnection* connection, CNetChannel* channel) {
  return NetPlatform()->ConnectionClose(connection, channel);
}
inline u32 NetConnectionReceive(CNetConnection* connection, u8* buffer, u32 capacity, u32* sender) {
  return NetPlatform()->ConnectionReceive(connection, buffer, capacity, sender);
}
inline bool NetChannelHasData(CNetChannel* channel) { return NetPlatform()->ChannelHasData(channel); }

// ---- Capability table -----------------------------------------------------

// The four entries, each called with the table (which it ignores):
// 0 entry 1 or entry 3; 1 online (status 0x10 without 0x2); 2 a room whose
// word D is 1 (without 0x2); 3 local only (status 0x2).
using NetCapabilityEntry = bool (*)(const void* table);
constexpr u32 kNetCapabilityCount = 4;
extern const NetCapabilityEntry g_NetCapabilityTable[kNetCapabilityCount];

// Entry i (false past the table); 0 asks entries 1 and 3.
bool NetCapability(u32 index);
// Whether senders, command recorders and receipt handlers stand still:
// entry 2 or entry 3. The message is not looked at.
bool IsNetMessageBlocked(const void* message = nullptr);
