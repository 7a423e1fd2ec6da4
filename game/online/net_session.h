#pragma once
// The online session record and the records it owns: the connection with
// its two channels and the worker record. The session's requests, worker
// and pump live in net_session_worker.h; the room in net_room.h.
#include "platform/types.h"

class CNetRoom;
class CNetMessageRegistry;

// Channel states.
enum : u32 {
  kNetChannelIdle = 0,
  kNetChannelOpened = 1,
  kNetChannelOpening = 2,
  kNetChannelConnected = 3,
  kNetChannelClosing = 4,
  kNetChannelFailed = 5,
};

class CNetChannel {
 public:
  virtual ~CNetChannel() = default;
  // The platform service's events on this channel.
  virtual void Reset();
  virtual void OnConnectResult(u32 result);
  virtual void OnOpenResult(u32 result);
  virtual void OnCloseResult(u32 result);
  virtual i32 Query() { return 0; }

  u32 state = kNetChannelIdle;
  u32 closed = 0;
  u32 ready = 0;
};

// The session's two channels; their failure events mark the session's
// channel bits (6 for A, 7 for B).
class CNetChannelA final : public CNetChannel {
 public:
  void OnConnectResult(u32 result) override;
  void OnOpenResult(u32 result) override;
};

class CNetChannelB final : public CNetChannel {
 public:
  void OnConnectResult(u32 result) override;
  void OnOpenResult(u32 result) override;
};

// Connection states.
enum : u32 { kNetConnectionIdle = 0, kNetConnectionStarted = 1, kNetConnectionConfirmed = 3 };

class CNetConnection {
 public:
  virtual ~CNetConnection();

  CNetChannel* channelA = nullptr;
  CNetChannel* channelB = nullptr;
  u32 state = kNetConnectionIdle;
};

// Read in whole seconds from the engine counter; both ends all ones when reset.
struct NetStopwatch {
  u64 start = ~0ull;
  u64 stop = ~0ull;
};

struct CNetWorker {
  u32 state;          // 1-22
  u32 teardownPhase;  // 0-4
  i32 memberCount;
  i32 memberIndex;
  u32 needsTeardown;
  NetStopwatch stopwatch;
};

// sessionFlags bits.
enum : u32 {
  kNetSessionModuleUp = 0x1,     // cleared when the module shuts down
  kNetSessionCallbacksUp = 0x2,  // cleared when its callbacks stop
  kNetSessionServiceStarted = 0x4,
  kNetSessionConnectRequested = 0x20,
  kNetSessionConnectionStarted = 0x40,
};
// channelBits bits.
enum : u32 { kNetClosePending = 0x20, kNetChannelAClosed = 0x40, kNetChannelBClosed = 0x80 };

// The session's result flag word: bit 0 makes the connect dialog end with
// result 12 rather than 11; what sets it is not known.
constexpr u32 kNetResultUnknownBit0 = 1u << 0;

class CNetSessionBase {
 public:
  virtual ~CNetSessionBase() = default;
};

class CNetSession final : public CNetSessionBase {
 public:
  CNetMessageRegistry* messageRegistry = nullptr;
  CNetRoom* room = nullptr;
  CNetConnection* connection = nullptr;
  CNetWorker* worker = nullptr;
  u32 signInState = 0;    // platform: 0 none, 1 signed in, 2 failed
  u32 connectStatus = 0;  // platform: 0 pending, 1 connected, 2 failed
  u32 connectPending = 0;
  u32 holdTeardown = 0;
  u32 skipPump = 0;
  u32 resultFlags = 0;  // kNetResultUnknownBit0
  u32 onlineReady = 0;  // platform: 1 when the service is usable
  u32 isHost = 0;
  u32 joinWait = 0;
  u32 channelBits = 0;
  u32 sessionFlags = 0;
};

extern CNetSession g_NetSession;

// ---- Creators (null pointers stay null when the heap has no room) --------

// Each creates its record when missing; the answer is the record or null.
[[nodiscard]] CNetWorker* AllocWorker(CNetSession* session);
[[nodiscard]] CNetConnection* AllocConnection(CNetSession* session);
[[nodiscard]] CNetRoom* AllocRoom(CNetSession* session);
void FreeWorker(CNetSession* session);

// ---- Connection operations ------------------------------------------------

// Idle → started, and the session's connection-started bit.
void StartConnection(CNetSession* session);
// Started → confirmed and true; confirmed: true; otherwise false.
[[nodiscard]] bool ConfirmConnection(CNetSession* session);
// Only when started: frees both channels, clears the bit, idle again.
void ReleaseChannels(CNetSession* session);
// Create the channel when missing and ask the platform to open it; the
// platform's answer (0 here: refused).
i32 OpenChannelA(CNetSession* session);
i32 OpenChannelB(CNetSession* session);
