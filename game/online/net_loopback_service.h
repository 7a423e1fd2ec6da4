#pragma once
// The platform's online service over the platform layer's loopback room
// (platform/net_loopback.h): when it is selected its answers replace the
// absent service's, and it does what the platform's set-up would do: the
// layer's heap gets memory, the service module its state record, command
// handler and per-frame handler, and the layer counts as set up. Then a
// connect signs in, the worker joins or creates the loopback room, the
// channels open and the messages travel to the other member.
//
// What the service decides that the layer leaves to it:
// - sign-in is the start command of the module; the stop command signs out;
// - a connect is answered at once (connected while the link is up); the
//   service is usable (`onlineReady`, and status bit 0x10, online mode)
//   while a connect is asked and answered;
// - the worker's steps the service takes: 2 to 4 once the connection is
//   answered, 5 to 6 once the room is open;
// - the room's states follow the loopback room: the host's room waits (2)
//   until its guest is in (9); the guest's look at the host's entry waits
//   (3) until it is known (1, one member), its join waits (5) until it is
//   in (9); a room the other member left is lost (-1);
// - the two channels open at once (the open and connect events come with
//   the next frame); every message travels on channel 0 of the room, the
//   member channel carries nothing; channels close with the room;
// - the platform's dialog answers "accept".
#include <memory>
#include <vector>

#include "game/online/net_platform.h"
#include "platform/net_loopback.h"

class CLoopbackNetService final : public INetPlatformService {
 public:
  // The endpoint stays the caller's and must outlive the service.
  explicit CLoopbackNetService(plat::LoopbackEndpoint* endpoint);
  ~CLoopbackNetService() override;
  CLoopbackNetService(const CLoopbackNetService&) = delete;
  CLoopbackNetService& operator=(const CLoopbackNetService&) = delete;

  // The platform set-up: heap, module and set-up flag, and the service in
  // use; false when the heap cannot be had. Again after the game's shut-down
  // took the session down (a second run of the game in one process).
  [[nodiscard]] bool Install();
  // The absent service back; the layer's heap taken away.
  void Uninstall();
  // One frame of the service: the link read, the module's pending command
  // carried out, the session's answers written, the worker's and the
  // room's steps taken, the channels' events delivered.
  void Step();

  // The entry the host's room carries (its value and scenario).
  void SetRoomEntry(u32 value, u32 scenario) { m_entry = {value, scenario}; }
  plat::LoopbackEndpoint* Endpoint() const { return m_endpoint; }

  // ---- INetPlatformService
  bool HasLink(CNetSession*) override { return m_endpoint->IsLinked(); }
  bool HasAccess(CNetSession*) override { return true; }
  bool IsAccessValid(CNetSession*) override { return true; }
  u32 DialogResult(const void*) override { return 1; }
  bool IsRestricted() override { return false; }
  bool RoomIsHost(const CNetRoom*) override { return m_endpoint->IsHost(); }
  u32 RoomGetLocalMemberIndex(const CNetRoom*) override { return m_endpoint->MemberIndex(); }
  bool RoomGetEntry(CNetRoom* room, u32* entry, u32* scenario) override;
  bool RoomIsReady(CNetRoom* room) override;
  bool RoomCanAccess(CNetConnection* connection, CNetRoom* room) override;
  bool RoomCanRetry(CNetRoom*) override { return false; }
  bool RoomRequestJoin(CNetRoom* room) override;
  bool RoomRequestMember(CNetRoom*) override { return false; }
  u32 RoomRequestCreate(CNetRoom* room) override;
  u32 RoomRequestEntry(CNetRoom* room) override;
  bool RoomIsLeaving(CNetRoom* room) override;
  void RoomUpdate(CNetRoom* room) override;
  bool ConnectionClose(CNetConnection*, CNetChannel*) override { return false; }
  u32 ConnectionReceive(CNetConnection* connection, u8* buffer, u32 capacity, u32* sender) override;
  bool ChannelHasData(CNetChannel*) override { return false; }
  i32 OpenChannel(CNetChannel* channel, u32 kind) override;
  i32 Send(CNetConnection* connection, const u8* bytes, u32 length) override;
  i32 SendMemberData(CNetConnection* connection, u32 member, const u8* bytes, u32 length) override;
  void StopModule() override {}

 private:
  static i32 OnModuleCommand(u32 command, u32 parameter, u32 zero);
  static void OnModuleFrame(CNetSession* session, f32 step);
  static void ReleaseModuleBlock(void* block);
  void FollowRoom();

  plat::LoopbackEndpoint* m_endpoint;
  std::vector<u8> m_heap;
  plat::LoopbackEntry m_entry;
  bool m_signingIn = false;
  bool m_pendingOpen[2] = {};
  plat::LoopbackRoomState m_followed = plat::LoopbackRoomState::kNone;
};
