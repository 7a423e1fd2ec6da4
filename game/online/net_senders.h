#pragma once
// One sender per message type that game code calls to tell the other
// member what happened, the battle event system's six hooks, and the ring
// into which received event commands are written.
//
// Every sender: its guards first (a guard that fails answers 1, nothing to
// do now; a missing connection, or a room whose member is not the host
// where the host is needed, answers 0); then the message is built on the
// stack, written into a buffer of the type's size and handed to the
// transport. "Positive" senders answer 1 only for a transport result above
// 0, the others for 0 or more; on this platform the transport answers 0 or
// -1, and no connection is ever made, so nothing leaves the machine. A
// message that does not fit its buffer is not sent (0).
#include "game/online/net_battle.h"
#include "game/online/net_sync.h"
#include "platform/types.h"

class CNetConnection;

// The transport: 0 when the connection's channel A exists (the platform's
// answer), -1 otherwise.
i32 NetSend(CNetConnection* connection, const u8* buffer, u32 length);
// Tests see every packet handed to the platform (null: none).
using NetSendCapture = void (*)(const u8* bytes, u32 length, void* context);
void SetNetSendCapture(NetSendCapture capture, void* context);

// An action record of the battle event system as the action hook passes it.
struct NetEventActionRecord {
  u32 kind;
  i32 values[6];
};
constexpr u32 kNetEventActionPacked = 12;  // value 0 holds two 16-bit values

[[nodiscard]] u32 SendSessionNotice(u32 kind, u32 value);
// Member `member`'s entry of the room as the room's member data: the local
// member sends its own; the host also the other member's, with the
// session's values, which that member takes as its own info from the host.
struct NetSessionValues {
  u8 sessionByte = 0;  // the session's difficulty
  i8 gameMode = 0;
  u8 scenario = 0;  // low byte of the scenario id
};
[[nodiscard]] u32 SendMemberInfo(u32 member, const NetSessionValues& values);
// The local member's selection with its growth record (and, for person 69,
// the custom record) as the roster keeps them.
[[nodiscard]] u32 SendCharaData(bool resend);
[[nodiscard]] u32 SendSessionStart();
[[nodiscard]] u32 SendMemberSeed();
[[nodiscard]] u32 SendPlayerInfo();
[[nodiscard]] u32 SendBattleGo();

// The event system's hooks (it ignores their results).
u32 SendEventCommand(u16 entry, u8 argument, u32 event);
u32 SendEventBegin();
u32 SendEventAction(u16 actionId, const NetEventActionRecord& record);
u32 SendEventEnd();
u32 SendEventSkip();
u32 SendEventPhase(i8 phase);

// Troops, AI commands and attackers by record number (-1 none).
u32 SendTroopDefeat(u16 troop, u16 officer, u32 side, u8 special);
// Side 2 sends the troop's own side byte.
u32 SendTroopDefeatOf(i32 command, i32 attacker, u32 side);
u32 SendTroopKill(i32 troop, i32 attacker, u32 flag);
// At most once until ResetNetSyncRecords.
u32 SendRemoteSpecial();
u32 SendRemoteCancel();
u32 SendRemoteAction(i32 command, f32 x, f32 y, f32 z);
u32 SendTroopFlag(u32 troop, u16 value1, u16 value2, f32 x, f32 y, f32 z);
u32 SendForceCommand(u32 key, u16 command, u16 argument);
u32 SendOrder(u16 kind, u16 value);
u32 SendSideTally(u8 side, u32 amount);
u32 SendStageTrigger(u16 object);
u32 SendStageObject(u16 object, u16 argument, const f32 position[3], const f32 direction[3]);
// Types 27 and 28, which the protocol carries and no sender of its own
// sends: an officer's state record (a player's officer's full state, or
// another's life), and the life a command's character lost, from the
// command and the hitter's command (-1 none).
u32 SendOfficerState(u16 officer, const OfficerStateRecord& record);
u32 SendTroopDamage(i32 command, i32 hitter, f32 damage);

// Force commands 5-12 and 14-17 are repeated on the other member.
bool IsRelayedForceCommand(u32 command);
// Order kind 9 and kinds of 14 and more are repeated on the other member.
bool IsRelayedOrder(u32 kind);

// Event command ring kinds.
enum : u32 {
  kNetEventRingCommand = 0,
  kNetEventRingBegin = 1,
  kNetEventRingAction = 2,
  kNetEventRingEnd = 3,
  kNetEventRingSkip = 4,
};
// Writes an entry at the ring's index and moves it on; the 2001st entry
// replaces the oldest.
void PushEventCommand(u32 kind, const u16 values[8]);
