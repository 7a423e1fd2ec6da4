#pragma once
// The state the online layer shares with the battle code and the AI: one
// global record, reset as a whole at the start of every online session.
#include <atomic>
#include <cstddef>

#include "platform/types.h"

// NetStatusFlags bits. Other subsystems name the word by bit number: the
// application frame's "bit 1 of the session's status word" (its online
// status query) is kNetStatusLocalOnly (0x2); the battle rules read bits 1,
// 4 and 8 as kNetStatusLocalOnly, kNetStatusOnline and kNetStatusHost.
enum : u32 {
  kNetStatusLocalOnly = 0x2,  // nothing sets it here
  kNetStatusJoinAsGuest = 0x4,
  kNetStatusOnline = 0x10,  // nothing sets it here
  kNetStatusSession20 = 0x20,
  kNetStatusSession40 = 0x40,
  kNetStatusHost = 0x100,           // this member hosts the room
  kNetStatusNoticeRequest = 0x200,  // show notice kind 2
  kNetStatusNotice1000 = 0x1000,
  kNetStatusNotice2000 = 0x2000,
  kNetStatusNotice4000 = 0x4000,
  kNetStatusNotice8000 = 0x8000,
  kNetStatusRestrictedReceive = 0x20000,  // only message types 0-2 are handled
  kNetStatusAiSent = 0x40000,             // set by the AI, read by the senders
  kNetStatusRequestAgreed = 0x80000,      // both members agreed on the battle request id
  kNetStatusNotice100000 = 0x100000,
};

// One entry of the event command ring.
struct NetEventCommand {
  u32 kind;
  u16 values[8];
};
static_assert(sizeof(NetEventCommand) == 20);

constexpr u32 kNetEventRingSize = 2000;
constexpr u32 kNetOrderSlotCount = 4;
constexpr u32 kNetOrderEmpty = 0xFFFFFFFFu;

// The remote action mailbox's states.
enum : u32 { kNetMailboxEmpty = 0, kNetMailboxAction = 1, kNetMailboxCancel = 2 };

struct NetSharedState {
  u64 headWords[3];  // cleared by the session start set-up
  u32 headWord;
  const char* nameText;  // the other member's or a named notice's name
  char noticeName[17];   // a received named notice's name, terminated
  u32 selectionFlags[2];
  u32 entryValue;  // 65535 none
  i32 sessionByte;
  i32 slotCount;
  i32 slotIndex;
  u32 localMemberIndex;  // 0 or 1
  i32 gameModeCopy;      // 5 after a reset
  std::atomic<u32> NetStatusFlags;  // the session worker reads and sets it too
  u32 NetConnectState;  // kept by a reset
  char text[32];
  u32 sessionStarted;  // kept by a reset
  u32 orderSlots[kNetOrderSlotCount];
  i32 remoteComboCount;
  u32 mailboxState;
  u32 mailboxSpecial;
  u32 mailboxAction;
  f32 mailboxPosition[3];
  u16 eventRingIndex;  // 0-1999: the next entry
  NetEventCommand eventRing[kNetEventRingSize];
};

extern NetSharedState g_NetSharedState;

// Resets every field but the head words, NetConnectState and sessionStarted.
void ResetNetSharedState(NetSharedState* state);

inline bool IsNetStatusSet(u32 bits) { return (g_NetSharedState.NetStatusFlags & bits) != 0; }
