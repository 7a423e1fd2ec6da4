#pragma once
// The store client's rooms and packets, as a loopback between two members:
// a member signs in once its link is up; one member creates a room (member
// 0, the host) with its entry (a value and a scenario), the other (member
// 1, the guest) asks for that entry and joins; both tell the room when they
// are ready; packets of up to 1,024 bytes go to the other member on one of
// two channels and are taken in order with their sender. The host may hand
// the other member data about a member (the room's member data), which
// arrives as that member's packet on channel 0.
//
// Two endpoints in one process meet directly (MakeLocalLoopbackPair); two
// processes meet over a local socket the caller names (OpenLoopbackSocket):
// nothing goes over a network. Everything received is outside data: the
// framing refuses what it cannot take and closes the link.
//
// An endpoint belongs to one thread; the socket's link comes up and its
// bytes are read in Pump, never blocking, except in WaitLinked and
// ExchangeTick, which a test harness uses to run two processes in step.
#include <memory>
#include <string>

#include "platform/types.h"

namespace plat {

constexpr u32 kLoopbackPacketLimit = 1024;
constexpr u32 kLoopbackChannels = 2;

enum class LoopbackRoomState : u32 {
  kNone,     // in no room
  kOpen,     // the host's room, waiting for its guest
  kListed,   // the guest knows the host's entry
  kJoining,  // the guest asked to join
  kFull,     // both members are in
  kClosed,   // the other member left, or the link broke
};

struct LoopbackEntry {
  u32 value = 0;
  u32 scenario = 0;
};

class LoopbackEndpoint {
 public:
  virtual ~LoopbackEndpoint() = default;

  // 0 for the member that hosts, 1 for the other.
  virtual u32 MemberIndex() const = 0;
  bool IsHost() const { return MemberIndex() == 0; }
  // Reads what the link has and, for a socket, brings the link up.
  virtual void Pump() = 0;
  virtual bool IsLinked() const = 0;

  // True once the link is up.
  [[nodiscard]] virtual bool SignIn() = 0;
  virtual bool IsSignedIn() const = 0;

  // The host's room; false for the guest or without sign-in.
  [[nodiscard]] virtual bool CreateRoom(const LoopbackEntry& entry) = 0;
  // The guest asks the host for its room's entry; false for the host.
  [[nodiscard]] virtual bool AskEntry() = 0;
  // The room's entry: the host's own, or the one the guest was told.
  [[nodiscard]] virtual bool GetEntry(LoopbackEntry* out) const = 0;
  // The guest joins the room whose entry it knows; false otherwise.
  [[nodiscard]] virtual bool Join() = 0;
  virtual LoopbackRoomState State() const = 0;
  virtual u32 MemberCount() const = 0;
  virtual void SetReady() = 0;
  virtual bool IsPeerReady() const = 0;
  // Leaves the room; the other member sees it closed. Sends are refused.
  virtual void Leave() = 0;

  // The bytes handed to the other member; -1 refused (no full room, a
  // channel other than 0 or 1, a length of 0 or above 1,024, a broken link).
  [[nodiscard]] virtual i32 Send(u32 channel, const u8* bytes, u32 length) = 0;
  // The host hands the other member a packet as member `member`'s; the
  // guest only its own. The same refusals as Send.
  [[nodiscard]] virtual i32 SendMemberData(u32 member, const u8* bytes, u32 length) = 0;
  // The next waiting packet of the channel into `buffer` with its sender:
  // its length, 0 when none waits. A packet longer than `capacity` is
  // dropped, never cut.
  [[nodiscard]] virtual u32 Receive(u32 channel, u8* buffer, u32 capacity, u32* sender) = 0;
  virtual bool HasData(u32 channel) const = 0;

  // Test harness: waits until the link is up; false after `timeoutMs`.
  [[nodiscard]] virtual bool WaitLinked(u32 timeoutMs) = 0;
  // Test harness: tells the other member that this one reached step `tick`
  // and waits until the other did too, keeping the packets that arrive
  // meanwhile; false after `timeoutMs` or when the link breaks.
  [[nodiscard]] virtual bool ExchangeTick(u32 tick, u32 timeoutMs) = 0;
};

// Two endpoints of one process, member 0 first.
struct LoopbackPair {
  std::unique_ptr<LoopbackEndpoint> host;
  std::unique_ptr<LoopbackEndpoint> guest;
};
LoopbackPair MakeLocalLoopbackPair();

// Member 0 listens on the local socket at `path` (a file path, replaced
// when one is there), member 1 connects to it; the link comes up in Pump.
// Null when the socket cannot be made.
std::unique_ptr<LoopbackEndpoint> OpenLoopbackSocket(const std::string& path, u32 member);

}  // namespace plat
